// A fresh folder for each test case, removed after it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace quexal {

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        // Named for the test and the process: other builds' test runs may
        // share the temporary folder.
        dir = std::filesystem::path(::testing::TempDir()) /
              ("quexal_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
};

}  // namespace quexal
