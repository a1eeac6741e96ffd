// The table groups the schema is assembled from. Each group lists its tables with their columns in
// creation order, their key and their company reference; schema_data.cpp puts the groups together in
// the database's creation order. Internal to the schema description.
#pragma once

#include <string>
#include <vector>

#include "core/db/schema.h"

// The group files list columns as {name, type[, notNull[, default]]}; the omitted members keep their
// defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kv::db::schema_data {

// The reference every company-owned table makes from its company column to empresa(emp_idpk):
// deleting or renumbering a company carries over to its rows.
inline ForeignKeyDef CompanyReference(const std::string& constraint, const std::string& column) {
  return ForeignKeyDef{constraint, {column}, "empresa", {"emp_idpk"}, "CASCADE", "CASCADE"};
}

std::vector<TableDef> DeviceAndLogTables();
std::vector<TableDef> CompanyPeopleAndUserTables();
std::vector<TableDef> CatalogueTables();
std::vector<TableDef> SalesAndCashTables();
std::vector<TableDef> FiscalTables();

}  // namespace kv::db::schema_data
