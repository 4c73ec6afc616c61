// What the settings cases need from the machine they run on: a fresh folder
// and raw access to its files. The simulator and real Windows each provide
// one (SimPlace.cpp here, the Wine program's own beside it), so the same
// cases run against both sets of profile functions.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace place {

// A new empty folder for one case, as a Windows path without a trailing backslash.
std::string FreshDir();
// Where a Windows path lies for the test's own file access.
std::filesystem::path Host(const std::string& windowsPath);

}  // namespace place

class IniTest : public ::testing::Test {
protected:
    void SetUp() override { dir = place::FreshDir(); }

    std::string Path(const std::string& name) const { return dir + "\\" + name; }

    void WriteRaw(const std::string& windowsPath, const std::string& bytes) const {
        std::ofstream f(place::Host(windowsPath), std::ios::binary | std::ios::trunc);
        f << bytes;
    }
    std::string ReadRaw(const std::string& windowsPath) const {
        std::ifstream f(place::Host(windowsPath), std::ios::binary);
        std::ostringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    bool Exists(const std::string& windowsPath) const {
        std::error_code ec;
        return std::filesystem::exists(place::Host(windowsPath), ec);
    }
    void MakeDir(const std::string& windowsPath) const {
        std::filesystem::create_directories(place::Host(windowsPath));
    }

    std::string dir;
};
