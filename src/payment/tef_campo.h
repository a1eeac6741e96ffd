// What the TEF field dialog does with the text while the operator types: the amount kinds (digits read
// as cents, "R$ 1.234,56" or "1234,56" on screen, "1234.56" as the answer), masks ("@" or "*" a typed
// place, anything else a fixed part), the character filter of each kind and the length checks.
//
// Invariants:
// - An amount answer always has exactly two decimals and "." as separator.
// - A masked answer never contains the mask's fixed characters.
#pragma once

#include <QChar>
#include <QString>
#include <optional>

namespace kv::payment {

enum class TTipoCampo { tcoString, tcoNumeric, tcoCurrency, tcoAlfa, tcoAlfaNum, tcoDecimal };

inline bool CampoValor(TTipoCampo t) { return t == TTipoCampo::tcoCurrency || t == TTipoCampo::tcoDecimal; }
// "@" becomes "*", as the dialog stores masks.
QString NormalizarMascara(const QString& mascara);
QString RemoverMascara(const QString& texto, const QString& mascara);
QString AplicarMascara(const QString& bruto, const QString& mascara);
// The amount text as shown ("R$ 1.234,56" for currency, "1234,56" for decimal) from what was typed.
QString TextoValorDigitado(const QString& texto, TTipoCampo tipo);
// The answer the dialog gives for the shown text.
QString RespostaCampo(const QString& texto, TTipoCampo tipo, const QString& mascara);
// The character as the kind accepts it (letters upper-cased for the letter kinds); none when refused.
std::optional<QChar> FiltrarCaractere(QChar c, TTipoCampo tipo);
// The refusal of an OK close for the length limits (0: no limit); none when accepted.
std::optional<QString> VerificarTamanho(const QString& resposta, int minimo, int maximo);
// The field kind for a mask and an input type (tedTodos 1, tedNumerico 2, ...).
TTipoCampo TipoCampoDaMascara(const QString& mascara, int tipoDeEntrada);

}  // namespace kv::payment
