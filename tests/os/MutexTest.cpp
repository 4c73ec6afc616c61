// The named mutex's rules, the ones the program's start relies on. Only
// os:: calls: the same cases run against the real kernel under Wine.
#include <gtest/gtest.h>

#include "os/os.h"

namespace {

constexpr const char* kName = "Local\\PointrixMutexTest-4b0e6f7a";

TEST(MutexTest, TheFirstCreatesTheNextOpenAndTheLastCloseRemovesIt) {
    os::SetLastError(os::ERROR_ACCESS_DENIED_);   // a stale error must not read as "exists"
    const os::Handle first = os::CreateMutex(kName);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_SUCCESS_);

    const os::Handle second = os::CreateMutex(kName);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(os::GetLastError(), os::ERROR_ALREADY_EXISTS_);

    // Names are case-sensitive.
    const os::Handle other = os::CreateMutex("Local\\pointrixmutextest-4b0e6f7a");
    ASSERT_NE(other, 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_SUCCESS_);

    EXPECT_TRUE(os::CloseHandle(first));
    const os::Handle third = os::CreateMutex(kName);
    EXPECT_EQ(os::GetLastError(), os::ERROR_ALREADY_EXISTS_);   // the second still holds it

    EXPECT_TRUE(os::CloseHandle(second));
    EXPECT_TRUE(os::CloseHandle(third));
    const os::Handle again = os::CreateMutex(kName);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_SUCCESS_);
    EXPECT_TRUE(os::CloseHandle(again));
    EXPECT_TRUE(os::CloseHandle(other));
}

}  // namespace
