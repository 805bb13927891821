// The fixture of the registry action tests: the script fixture RegistryActions.xml loaded
// with its own folder as "srcroot" and expanded, over a scratch key (both views) that is
// removed before each test and again after it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "RegistryProbe.h"
#include "platform/PlatformServices.h"
#include "support/ActionListRun.h"

namespace zelvane::testing {

// tests\actions\system_actions\ with a trailing backslash.
inline std::wstring SystemActionFixtures() { return ActionFixtures(L"system_actions"); }

class RegistryScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(IsSystem64Bit()) << "the tests run under 64-bit Wine";
    RemoveActionScratch();
    ASSERT_EQ(SETUP_OK, run_.LoadFile(SystemActionFixtures() + L"RegistryActions.xml",
                                      SystemActionFixtures()));
  }
  void TearDown() override { RemoveActionScratch(); }

  ActionListRun run_;
};

}  // namespace zelvane::testing
