/*
 * Gives each test an open database in a temporary directory, which Reopen can close and open again
 * to show what survives.
 */
#pragma once
#include <memory>

#include <gtest/gtest.h>

#include "db/open.h"
#include "support/temp_dir.h"

namespace ledgora::testing {

// A migrated database in a fresh data directory.
class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::Open(dir.path());
    ASSERT_TRUE(opened) << opened.error().message;
    database = *opened;
  }
  // Connections or statements taken from the old database must not be used afterwards.
  void Reopen() {
    database->Close();
    auto opened = db::Open(dir.path());
    ASSERT_TRUE(opened) << opened.error().message;
    database = *opened;
  }

  TempDir dir;
  std::shared_ptr<db::Db> database;
};

}  // namespace ledgora::testing
