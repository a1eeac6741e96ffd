// The program-wide pt-BR number and date conventions: decimal comma, thousands point, day/month/year
// dates, 24-hour times. Every screen, printout and record conversion formats and parses through
// these routines, never through the system locale, so results do not depend on the machine.
//
// Invariants:
// - Numbers are first taken to 15 significant digits, then rounded half away from zero to the
//   places a pattern asks for (FormatFloat("0.00", 1.005) is "1,01").
// - A value that rounds to zero is written without a minus sign.
// - Parsers never raise: the Try* forms answer false, the others a fallback.
// - The zero date is 30/12/1899; a date-time of the zero date means "no date".
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <string>

#include "core/numero_br.h"

namespace kv::core {

// Delphi-style number pattern: sections "positive;negative;zero"; '0' digit, '#' optional digit,
// '.' decimal point (written ','), ',' anywhere in the integer part turns on thousands points;
// quoted texts and other characters before or after the digits are written as they stand.
// An empty pattern gives FloatToStrBR.
std::string FormatFloat(const std::string& pattern, double value);

// Shortest general form with at most 15 significant digits and a decimal comma ("0,3", "12", "1E20").
std::string FloatToStrBR(double value);

// Money as shown everywhere: "R$ 1.234,56" ("-R$ 5,00" for negatives).
std::string FormatarMoedaBR(double value);

// Integer parse of a trimmed decimal text ("  42 " -> 42); false for anything else or out of range.
bool TryStrToInt(const std::string& text, int& out);
bool TryStrToInt64(const std::string& text, long long& out);

// The zero date 30/12/1899 (00:00:00 for the date-time).
QDate DataZero();
QDateTime DataHoraZero();

// Delphi-style date pattern: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz, "m" right
// after an hour meaning minutes, quoted texts literal, other characters as they stand.
std::string FormatDateTimeBR(const std::string& pattern, const QDateTime& value);

std::string DateToStrBR(const QDate& d);           // "dd/mm/yyyy"; empty for an invalid date
std::string TimeToStrBR(const QTime& t);           // "hh:nn:ss"
std::string DateTimeToStrBR(const QDateTime& dt);  // "dd/mm/yyyy hh:nn:ss", the time left out at midnight

// Parses day/month/year ("5/3/2024", "05/03/24", "05-03-2024") and also ISO "2024-03-05".
bool TryStrToDateBR(const std::string& text, QDate& out);
// The same followed by an optional time "hh:nn[:ss[.zzz]]" (a "T" may separate ISO forms).
bool TryStrToDateTimeBR(const std::string& text, QDateTime& out);
bool TryStrToTimeBR(const std::string& text, QTime& out);

// Days since the zero date as a floating-point number (the fraction is the time of day), and back.
double DateTimeToDouble(const QDateTime& dt);
QDateTime DoubleToDateTime(double days);

}  // namespace kv::core
