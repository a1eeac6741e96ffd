/*
 * Reads table, column and index metadata from Firebird's system tables. Each call builds its own
 * query on the caller's connection and keeps nothing between calls, so a result reflects the
 * catalogue as that query sees it. Lookups by name first turn the given name into its physical
 * form, since that is what the system tables store.
 */
#include "core/db/catalogue.h"

#include "core/db/name_map.h"
#include "core/db/query.h"

namespace kv::db {

namespace {
// Only the first column of each row is read, so `sql` must select the name there.
std::vector<std::string> Names(Connection& c, const char* sql) {
  Query q(c);
  q.Open(sql);
  std::vector<std::string> r;
  for (q.First(); !q.Eof(); q.Next()) r.push_back(q.Fields(0).AsString());
  return r;
}
}  // namespace

std::vector<std::string> TableNames(Connection& c) {
  return Names(c,
               "select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
               "and rdb$view_blr is null order by 1");
}

std::vector<std::string> IndexNames(Connection& c) {
  return Names(c, "select trim(rdb$index_name) from rdb$indices where coalesce(rdb$system_flag, 0) = 0 order by 1");
}

std::vector<CatalogueColumn> TableColumns(Connection& c, const std::string& table) {
  Query q(c);
  // A column's own null flag and default win over those of its domain; a type without a character
  // length falls back to its length in bytes.
  q.SetSQL(
      "select trim(rf.rdb$field_name) as name, f.rdb$field_type as type, f.rdb$field_sub_type as sub_type, "
      "coalesce(f.rdb$character_length, f.rdb$field_length) as len, f.rdb$field_precision as prec, "
      "f.rdb$field_scale as scale, coalesce(rf.rdb$null_flag, f.rdb$null_flag, 0) as not_null, "
      "coalesce(rf.rdb$default_source, f.rdb$default_source) as default_source "
      "from rdb$relation_fields rf join rdb$fields f on rf.rdb$field_source = f.rdb$field_name "
      "where rf.rdb$relation_name = :tbl order by rf.rdb$field_position");
  q.ParamByName("tbl").SetValue(names::Physical(table));
  q.Open();
  std::vector<CatalogueColumn> r;
  for (q.First(); !q.Eof(); q.Next()) {
    CatalogueColumn col;
    col.name = q.FieldByName("name").AsString();
    col.type = q.FieldByName("type").AsInteger();
    col.subType = q.FieldByName("sub_type").AsInteger();
    col.length = q.FieldByName("len").AsInteger();
    col.precision = q.FieldByName("prec").AsInteger();
    // Firebird stores decimal scale as zero or negative: NUMERIC(15,2) has -2, which becomes 2
    // here.
    col.scale = -q.FieldByName("scale").AsInteger();
    col.notNull = q.FieldByName("not_null").AsInteger() != 0;
    col.defaultSource = q.FieldByName("default_source").AsString();
    r.push_back(std::move(col));
  }
  return r;
}

// Unlike TableNames, this filters nothing, so a view or system table also counts as existing.
bool TableExists(Connection& c, const std::string& table) {
  Query q(c);
  q.SetSQL("select count(*) from rdb$relations where rdb$relation_name = :n");
  q.ParamByName("n").SetValue(names::Physical(table));
  q.Open();
  return q.Fields(0).AsInteger() > 0;
}

bool IndexExists(Connection& c, const std::string& index) {
  Query q(c);
  q.SetSQL("select count(*) from rdb$indices where rdb$index_name = :n");
  q.ParamByName("n").SetValue(names::Physical(index));
  q.Open();
  return q.Fields(0).AsInteger() > 0;
}

}  // namespace kv::db
