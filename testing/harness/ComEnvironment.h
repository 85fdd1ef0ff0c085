// COM initialised on the test thread for the whole run of a test executable
// (one registration however many of its files include this).
#pragma once
#include <gtest/gtest.h>
#include <objbase.h>

namespace host {

struct ComEnvironment : ::testing::Environment {
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override { CoUninitialize(); }
};

inline ::testing::Environment* const comEnvironment = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

}  // namespace host
