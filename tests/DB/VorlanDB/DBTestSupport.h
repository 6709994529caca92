/*
 * Gives database tests a private folder, named after suite and test, and thin helpers that create
 * the file, run SQL and query it. SetUp must run before the helpers, since it fills path_.
 */
#pragma once

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <string>

#include "HostDatabase.h"

// A fresh folder per test case under the test's root, holding its own database file.
class DatabaseFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            // Parameterised test names contain slashes, which would otherwise nest folders.
            if (c == '/') {
                c = '_';
            }
        }
        folder_ = boost::filesystem::current_path() / "db" / name;
        // Wiping first lets a test call SetUp again for a clean start.
        boost::filesystem::remove_all(folder_);
        boost::filesystem::create_directories(folder_);
        path_ = (folder_ / "database.db").string();
    }

    void CreateDatabase(hostdb::Variant variant = hostdb::Variant::kStandard) {
        ASSERT_EQ("", hostdb::Create(path_, variant));
    }
    void Exec(const std::string& sql) { ASSERT_EQ("", hostdb::Execute(path_, sql)); }
    std::string Query(const std::string& sql) { return hostdb::QueryText(path_, sql); }

    boost::filesystem::path folder_;
    std::string path_;
};
