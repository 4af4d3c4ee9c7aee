// Paths for the files a test writes: in a folder of this test process inside the test folder, so
// that test runs of several builds on one machine never share a file, while names stay as given.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline std::string TestTempPath(const std::string& name) {
    const std::string folder = ::testing::TempDir() + "lumenar-test-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    return folder + name;
}
