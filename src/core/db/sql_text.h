// Lexical walk over SQL text that tells code apart from string literals, quoted identifiers and
// comments. Named parameters and long identifiers are only ever recognised in code, so a ':x' or a
// long word inside a literal or comment is left exactly as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv::db {

struct ParsedSql {
  std::string text;                 // the statement with every ':name' replaced by '?'
  std::vector<std::string> params;  // parameter names in order of their positions (repeats kept)
};

// Replaces named parameters (':name', outside literals and comments) by positional markers.
// A '::' or a ':' not followed by a name is kept.
ParsedSql ParseNamedParams(std::string_view sql);

// Calls `fn(word)` for each identifier-like word outside literals and comments and replaces it by
// the result. Words written inside double quotes are passed without the quotes, and written back
// quoted.
template <class Fn>
std::string RewriteIdentifiers(std::string_view sql, Fn&& fn);

namespace detail {
// Length of the literal or comment starting at sql[i], or 0 when none starts there.
size_t SkipNonCode(std::string_view sql, size_t i);
inline bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '$'; }
}  // namespace detail

template <class Fn>
std::string RewriteIdentifiers(std::string_view sql, Fn&& fn) {
  std::string out;
  out.reserve(sql.size());
  size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '"') {
      size_t j = i + 1;
      std::string word;
      while (j < sql.size()) {
        if (sql[j] == '"') {
          if (j + 1 < sql.size() && sql[j + 1] == '"') {
            word += '"';
            j += 2;
            continue;
          }
          break;
        }
        word += sql[j++];
      }
      if (j >= sql.size()) {  // unterminated: leave as is
        out.append(sql.substr(i));
        break;
      }
      std::string mapped = fn(word);
      out += '"';
      for (char m : mapped) {
        out += m;
        if (m == '"') out += '"';
      }
      out += '"';
      i = j + 1;
      continue;
    }
    if (size_t n = detail::SkipNonCode(sql, i)) {
      out.append(sql.substr(i, n));
      i += n;
      continue;
    }
    if (detail::IsIdentStart(c) && (i == 0 || !detail::IsIdentChar(sql[i - 1]))) {
      size_t j = i;
      while (j < sql.size() && detail::IsIdentChar(sql[j])) ++j;
      // A parameter name (':name') is not an identifier of the database.
      if (i > 0 && sql[i - 1] == ':') {
        out.append(sql.substr(i, j - i));
      } else {
        out += fn(std::string(sql.substr(i, j - i)));
      }
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace kv::db
