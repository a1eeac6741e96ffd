#include "core/db/sql_text.h"

namespace kv::db {

namespace detail {

size_t SkipNonCode(std::string_view sql, size_t i) {
  const size_t n = sql.size();
  char c = sql[i];
  if (c == '\'') {
    size_t j = i + 1;
    while (j < n) {
      if (sql[j] == '\'') {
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

ParsedSql ParseNamedParams(std::string_view sql) {
  ParsedSql r;
  r.text.reserve(sql.size());
  size_t i = 0;
  const size_t n = sql.size();
  while (i < n) {
    if (size_t k = detail::SkipNonCode(sql, i)) {
      r.text.append(sql.substr(i, k));
      i += k;
      continue;
    }
    char c = sql[i];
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
      r.params.push_back(std::move(name));
      r.text += '?';
      i = j;
      continue;
    }
    r.text += c;
    ++i;
  }
  return r;
}

}  // namespace kv::db
