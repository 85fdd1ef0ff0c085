// COM initialised on the test thread for the whole test program; a test file
// registers it with ::testing::AddGlobalTestEnvironment(new ComEnvironment).
#pragma once
#include <windows.h>
#include <objbase.h>
#include <gtest/gtest.h>

struct ComEnvironment : ::testing::Environment {
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override { CoUninitialize(); }
};
