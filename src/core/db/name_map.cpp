/*
 * Shortens names too long for the engine and finds the long form again. One registry, built on
 * first use from the schema, holds a table for each direction; the public functions are thin calls
 * into it, and MapStatement sends it the long identifiers of a statement.
 */
#include "core/db/name_map.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "core/db/schema.h"
#include "core/db/sql_text.h"

namespace kv::db::names {

namespace {

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

// 32-bit FNV-1a; the product wraps modulo 2^32 by unsigned arithmetic. Stored names depend on
// these constants.
uint32_t Fnv1a(std::string_view s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::string Shorten(const std::string& upper) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", Fnv1a(upper));
  // 31 - 9 = 22 characters of the name, plus '_' and 8 digits, fill the limit of 31 bytes exactly.
  return upper.substr(0, kMaxIdentifier - 9) + "_" + hex;
}

class Registry {
 public:
  static Registry& Get() {
    static Registry r;
    return r;
  }

  std::string Physical(std::string_view logical) {
    std::string up = Upper(logical);
    if (up.size() <= kMaxIdentifier) return up;
    {
      std::shared_lock lk(mu_);
      auto it = toPhysical_.find(up);
      if (it != toPhysical_.end()) return it->second;
    }
    // Another thread may add the same name once the shared lock is gone; both compute the same
    // short form and emplace keeps the first entry.
    return Add(up);
  }

  std::string Logical(std::string_view physical) {
    std::string up = Upper(physical);
    std::shared_lock lk(mu_);
    auto it = toLogical_.find(up);
    return it == toLogical_.end() ? std::string(physical) : it->second;
  }

  bool IsShortened(std::string_view physical) {
    std::shared_lock lk(mu_);
    return toLogical_.count(Upper(physical)) > 0;
  }

 private:
  Registry() {
    for (const TableDef& t : SchemaTables()) {
      Add(t.name);
      for (const ColumnDef& c : t.columns) Add(c.name);
      for (const ForeignKeyDef& f : t.foreignKeys) Add(f.name);
    }
    for (const IndexDef& i : SchemaIndexes()) Add(i.name);
    for (const std::string& i : ObsoleteIndexes()) Add(i);
  }

  std::string Add(std::string_view logical) {
    std::string up = Upper(logical);
    // Short names stay out of both tables, so Logical hands them back as given.
    if (up.size() <= kMaxIdentifier) return up;
    std::string phys = Shorten(up);
    std::unique_lock lk(mu_);
    toPhysical_.emplace(up, phys);
    toLogical_.emplace(phys, up);
    return phys;
  }

  std::shared_mutex mu_;
  std::unordered_map<std::string, std::string> toPhysical_;
  std::unordered_map<std::string, std::string> toLogical_;
};

}  // namespace

std::string Physical(std::string_view logical) { return Registry::Get().Physical(logical); }
std::string Logical(std::string_view physical) { return Registry::Get().Logical(physical); }
bool IsShortened(std::string_view physical) { return Registry::Get().IsShortened(physical); }

std::string MapStatement(std::string_view sql) {
  // Fast path: nothing long enough to need a map.
  size_t run = 0, longest = 0;
  // Measures the longest run of identifier characters, counting literals and comments too; a long
  // run there merely costs the full rewrite.
  for (char c : sql) {
    run = detail::IsIdentChar(c) ? run + 1 : 0;
    if (run > longest) longest = run;
  }
  if (longest <= kMaxIdentifier) return std::string(sql);
  Registry& r = Registry::Get();
  return RewriteIdentifiers(sql, [&](const std::string& w) {
    return w.size() > kMaxIdentifier ? r.Physical(w) : w;
  });
}

}  // namespace kv::db::names
