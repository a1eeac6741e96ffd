/*
 * Separates SQL code from literals, quoted identifiers and comments, and turns named parameters
 * into '?' markers. ParseNamedParams first asks ParamsEnd how far markers may appear, then copies
 * the text up to that point, stepping over non-code spans with SkipNonCode. ParamsEnd reads the
 * statement's words through CodeWords, which relies on the same skipping, so a keyword inside a
 * comment cannot change the result.
 */
#include "core/db/sql_text.h"

#include <cctype>

namespace kv::db {

namespace detail {

// Reads sql[i] unchecked, so i must be below sql.size(). It must also lie outside any literal or
// comment, since a closing quote would be taken for an opening one. Unterminated spans run to the
// end of the text.
size_t SkipNonCode(std::string_view sql, size_t i) {
  const size_t n = sql.size();
  char c = sql[i];
  if (c == '\'') {
    size_t j = i + 1;
    while (j < n) {
      if (sql[j] == '\'') {
        // A doubled quote is an escaped one and does not close the literal: 'a''b' gives length 6,
        // not 3.
        if (j + 1 < n && sql[j + 1] == '\'') {
          j += 2;
          continue;
        }
        return j + 1 - i;
      }
      ++j;
    }
    return n - i;
  }
  if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
    size_t j = sql.find('\n', i);
    return (j == std::string_view::npos ? n : j + 1) - i;
  }
  if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
    size_t j = sql.find("*/", i + 2);
    return (j == std::string_view::npos ? n : j + 2) - i;
  }
  // Alternative string literal: q'{...}' with a chosen delimiter.
  if ((c == 'q' || c == 'Q') && i + 2 < n && sql[i + 1] == '\'' && (i == 0 || !IsIdentChar(sql[i - 1]))) {
    char open = sql[i + 2];
    char close = open == '(' ? ')' : open == '{' ? '}' : open == '[' ? ']' : open == '<' ? '>' : open;
    // Only the closing delimiter directly followed by a quote ends the literal, so q'{it's}'
    // passes the inner quote and gives 9.
    for (size_t j = i + 3; j + 1 < n; ++j) {
      if (sql[j] == close && sql[j + 1] == '\'') return j + 2 - i;
    }
    return n - i;
  }
  if (c == '"') {
    size_t j = i + 1;
    while (j < n) {
      if (sql[j] == '"') {
        if (j + 1 < n && sql[j + 1] == '"') {
          j += 2;
          continue;
        }
        return j + 1 - i;
      }
      ++j;
    }
    return n - i;
  }
  return 0;
}

}  // namespace detail

namespace {

// Upper-case words of code (outside literals and comments) with their start positions.
std::vector<std::pair<std::string, size_t>> CodeWords(std::string_view sql, size_t limit) {
  std::vector<std::pair<std::string, size_t>> words;
  size_t i = 0;
  while (i < sql.size() && words.size() < limit) {
    if (size_t k = detail::SkipNonCode(sql, i)) {
      i += k;
      continue;
    }
    if (detail::IsIdentStart(sql[i]) && (i == 0 || !detail::IsIdentChar(sql[i - 1]))) {
      size_t j = i;
      std::string w;
      while (j < sql.size() && detail::IsIdentChar(sql[j])) w += char(std::toupper((unsigned char)sql[j++]));
      words.emplace_back(std::move(w), i);
      i = j;
      continue;
    }
    ++i;
  }
  return words;
}

// Where parameter markers end: inside the body of a block, procedure, function or trigger a
// ':name' is one of its variables, not a parameter of the statement.
size_t ParamsEnd(std::string_view sql) {
  // Six words are enough to reach the object kind in CREATE OR ALTER PROCEDURE, where it is the
  // fourth.
  auto w = CodeWords(sql, 6);
  if (w.size() >= 2 && w[0].first == "EXECUTE" && w[1].first == "BLOCK") {
    // Only the block's input list, before its AS, takes parameters.
    for (auto& [word, pos] : CodeWords(sql, size_t(-1)))
      if (word == "AS") return pos;
    return sql.size();
  }
  bool ddl = !w.empty() && (w[0].first == "CREATE" || w[0].first == "ALTER" || w[0].first == "RECREATE");
  if (ddl)
    for (auto& [word, pos] : w)
      if (word == "PROCEDURE" || word == "TRIGGER" || word == "FUNCTION" || word == "PACKAGE") return 0;
  return sql.size();
}

}  // namespace

ParsedSql ParseNamedParams(std::string_view sql) {
  ParsedSql r;
  r.text.reserve(sql.size());
  size_t i = 0;
  const size_t n = ParamsEnd(sql);
  while (i < n) {
    if (size_t k = detail::SkipNonCode(sql, i)) {
      r.text.append(sql.substr(i, k));
      i += k;
      continue;
    }
    char c = sql[i];
    // Both colons are consumed together; otherwise the second one in a::b would start a parameter
    // named b.
    if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
      r.text += "::";
      i += 2;
      continue;
    }
    if (c == ':' && i + 1 < n && (detail::IsIdentStart(sql[i + 1]) || sql[i + 1] == '"')) {
      size_t j = i + 1;
      std::string name;
      if (sql[j] == '"') {
        size_t e = sql.find('"', j + 1);
        if (e == std::string_view::npos) e = n;
        name = std::string(sql.substr(j + 1, e - j - 1));
        j = e < n ? e + 1 : n;
      } else {
        while (j < n && detail::IsIdentChar(sql[j])) ++j;
        name = std::string(sql.substr(i + 1, j - i - 1));
      }
      // One entry per marker, repeats included: ':a + :a' becomes '? + ?' with params a, a.
      r.params.push_back(std::move(name));
      r.text += '?';
      i = j;
      continue;
    }
    r.text += c;
    ++i;
  }
  // The part past the limit, such as a block's body from AS onwards, is copied with its colons
  // untouched.
  r.text.append(sql.substr(n));
  return r;
}

}  // namespace kv::db
