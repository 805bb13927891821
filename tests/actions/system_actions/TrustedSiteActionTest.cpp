// AddTrustedSite and DelTrustedSite through the runner against the system's own URL security
// and zone managers of the Wine prefix. Wine does not implement SetZoneMapping, so both
// actions report its E_NOTIMPL; the setup dialog lets a run go on after such failures, as the
// continuing callback here does. The zone's attributes must come out as they went in.
#include <gtest/gtest.h>
#include <objbase.h>
#include <urlmon.h>
#include <windows.h>

#include <string>
#include <vector>

#include "RegistryProbe.h"
#include "support/ActionListRun.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

const char kScript[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"
    "<SetupInfo><ProductName>Zelvane Sites</ProductName><Version>1.0.0.0</Version></SetupInfo>"
    "<CustomInfo><Site>intranet.zelvane.example</Site></CustomInfo>"
    "<ActionDescString>"
    "<AddTrustedSite>Trusting $[url]</AddTrustedSite>"
    "<DelTrustedSite>Distrusting $[url] ($[URL])</DelTrustedSite>"
    "<AddRegister>Writing $[path]</AddRegister>"
    "</ActionDescString>"
    "<Action name=\"Insall\">"
    "<AddTrustedSite Url=\"http://$(Site)\"/>"
    "<AddTrustedSite Url=\"http://$(Site)\"/>"
    "<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"SOFTWARE\\ZelvaneActionTests\" "
    "ValueName=\"AfterSites\" ValueType=\"REG_SZ\" ValueData=\"reached\" Key64=\"true\"/>"
    "</Action>"
    "<Action name=\"Uninstall\">"
    "<DelTrustedSite Url=\"*.$(Site)\"/>"
    "<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"SOFTWARE\\ZelvaneActionTests\" "
    "ValueName=\"AfterRemoval\" ValueType=\"REG_SZ\" ValueData=\"reached\" Key64=\"true\"/>"
    "</Action>"
    "</Config>";

constexpr SetupResult kNotImplemented = 0x80004001;  // E_NOTIMPL
constexpr DWORD kTrustedZone = 2;

// The Trusted sites zone's flags as the system's zone manager reports them.
DWORD TrustedZoneFlags() {
  IInternetZoneManager* zones = nullptr;
  if (FAILED(CoCreateInstance(CLSID_InternetZoneManager, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IInternetZoneManager, reinterpret_cast<void**>(&zones)))) {
    return 0xFFFFFFFF;
  }
  ZONEATTRIBUTES attributes = {};
  attributes.cbSize = sizeof(attributes);
  const HRESULT hr = zones->GetZoneAttributes(kTrustedZone, &attributes);
  zones->Release();
  return SUCCEEDED(hr) ? attributes.dwFlags : 0xFFFFFFFF;
}

class TrustedSiteActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RemoveActionScratch();
    ASSERT_EQ(SETUP_OK, run_.LoadText(kScript));
    flagsBefore_ = TrustedZoneFlags();
    ASSERT_NE(0xFFFFFFFFu, flagsBefore_);
  }
  void TearDown() override {
    RemoveActionScratch();
    CoUninitialize();
  }

  ActionListRun run_;
  DWORD flagsBefore_ = 0;
};

TEST_F(TrustedSiteActionTest, AddReportsTheSystemsFailureAndTheRunGoesOn) {
  ASSERT_NE(0u, flagsBefore_ & ZAFLAGS_REQUIRE_VERIFICATION)
      << "the prefix's Trusted sites zone requires verification";
  ASSERT_EQ(SETUP_OK, run_.Run("Insall"));
  EXPECT_EQ((std::vector<SetupResult>{kNotImplemented, kNotImplemented, SETUP_OK}),
            run_.Results());
  EXPECT_EQ(L"reached", ReadValue(kActionScratch, L"AfterSites", kView64).Text());
  // Verification was lifted only around the mapping call.
  EXPECT_EQ(flagsBefore_, TrustedZoneFlags());
  ASSERT_EQ(3u, run_.Descriptions().size());
  EXPECT_EQ(L"Trusting http://intranet.zelvane.example", run_.Descriptions()[0]);
}

TEST_F(TrustedSiteActionTest, RemoveReportsTheSystemsFailureAndTheRunGoesOn) {
  ASSERT_EQ(SETUP_OK, run_.Run("Uninstall"));
  EXPECT_EQ((std::vector<SetupResult>{kNotImplemented, SETUP_OK}), run_.Results());
  EXPECT_EQ(L"reached", ReadValue(kActionScratch, L"AfterRemoval", kView64).Text());
  EXPECT_EQ(flagsBefore_, TrustedZoneFlags());
  ASSERT_EQ(2u, run_.Descriptions().size());
  EXPECT_EQ(L"Distrusting *.intranet.zelvane.example ($[URL])", run_.Descriptions()[0]);
}

}  // namespace
}  // namespace zelvane
