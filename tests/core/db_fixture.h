// A fresh database file per test, in the process's scratch folder, with one read-write connection.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "support/test_env.h"

namespace kv::test {

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = NewTempDir("db");
    path = dir + "/T.FDB";
    conn = std::make_unique<db::Connection>("test");
    conn->Params().database = path;
    conn->Params().createIfMissing = true;
    conn->Connect();
  }
  void TearDown() override { conn.reset(); }

  // Runs a statement outside any transaction (it commits on its own).
  void Exec(const std::string& sql) {
    db::Query q(*conn);
    q.ExecSQL(sql);
  }
  int64_t Scalar(const std::string& sql) {
    db::Query q(*conn);
    q.Open(sql);
    return q.Fields(0).AsLargeInt();
  }

  std::string dir, path;
  std::unique_ptr<db::Connection> conn;
};

}  // namespace kv::test
