// MapTrustedSite and its wrappers against test objects (ZoneFakes.h) that log every call,
// and against the system's own objects of the Wine prefix.
#include "actions/TrustedSiteActions.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <string>
#include <vector>

#include "actions/ZoneFakes.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

// Zone attribute flag that MapTrustedSite clears on zone 2 before mapping and sets again
// afterwards. In the log of the test objects it appears as 47 read, 43 written, and 47 written
// back.
constexpr DWORD kVerify = ZAFLAGS_REQUIRE_VERIFICATION;

// Each test gets one ZoneLog shared by both test objects, which hold its address. Reassigning log_
// later resets what they see without rebuilding them.
class TrustedSiteServiceTest : public ::testing::Test {
 protected:
  ZoneLog log_;
  TestSecurityManager security_{&log_};
  TestZoneManager zones_{&log_};
  // The interface pair handed to the functions under test in place of the system's objects.
  ZoneInterfaces objects_{&security_, &zones_};
  using Calls = std::vector<std::wstring>;
};

TEST_F(TrustedSiteServiceTest, VerificationIsLiftedAroundTheMappingAndSetAgain) {
  log_.zoneFlags = 0x47;
  // Expected order: read the zone, write it with kVerify cleared (0x47 becomes 0x43), map with
  // flag 0, then write the read flags back. Hex prints numbers without a prefix, so "43" stands
  // for 0x43.
  EXPECT_EQ(SETUP_OK, MapTrustedSite(L"http://intranet.example", false, &objects_));
  EXPECT_EQ((Calls{L"get 2", L"set 2 43", L"map 2 http://intranet.example 0", L"set 2 47"}),
            log_.calls);
  // flagsWhileMapping is captured inside SetZoneMapping. This shows the bit was off at the moment
  // of mapping, not merely at some point during the call.
  EXPECT_EQ(0u, log_.flagsWhileMapping & kVerify);
  EXPECT_EQ(0x47u, log_.zoneFlags);
  // The rest of the record goes back as it was read.
  const ZONEATTRIBUTES expected = SampleAttributes(0x47);
  // The test object fills every read with SampleAttributes. Equality of the whole record therefore
  // shows that only dwFlags changed between the read and the final write.
  EXPECT_EQ(0, memcmp(&expected, &log_.lastWritten, sizeof(expected)));
  // Borrowed objects keep their references.
  EXPECT_EQ(1u, security_.refs());
  EXPECT_EQ(1u, zones_.refs());
}

TEST_F(TrustedSiteServiceTest, RemovalUsesTheDeleteFlag) {
  log_.zoneFlags = 0x47;
  EXPECT_EQ(SETUP_OK, RemoveTrustedSiteMapping(L"*.example.com", &objects_));
  EXPECT_EQ((Calls{L"get 2", L"set 2 43", L"map 2 *.example.com 1", L"set 2 47"}), log_.calls);
}

TEST_F(TrustedSiteServiceTest, FailedMappingStillSetsVerificationAgain) {
  log_.zoneFlags = 0x47;
  log_.mapResult = E_ACCESSDENIED;
  // Once the flags have been restored, the mapping's own error is what the call returns.
  EXPECT_EQ(static_cast<SetupResult>(E_ACCESSDENIED),
            MapTrustedSite(L"http://intranet.example", false, &objects_));
  EXPECT_EQ(0x47u, log_.zoneFlags);
  // Four calls with the restore last: a failed mapping does not skip the second write.
  ASSERT_EQ(4u, log_.calls.size());
  EXPECT_EQ(L"set 2 47", log_.calls.back());
}

TEST_F(TrustedSiteServiceTest, AFailureToSetVerificationAgainFailsTheCall) {
  const HRESULT kRefused = E_ACCESSDENIED;
  // Whatever the mapping gave, the zone left weakened is what the call reports.
  const HRESULT mappings[] = {S_OK, static_cast<HRESULT>(kTrustedSiteExists), E_INVALIDARG};
  for (HRESULT mapped : mappings) {
    // A fresh ZoneLog also empties writeAnswers, whose entries the test object consumes one per
    // write.
    log_ = ZoneLog();
    log_.zoneFlags = 0x47;
    log_.mapResult = mapped;
    log_.writeAnswers = {S_OK, kRefused};  // lifted, then not set again
    EXPECT_EQ(static_cast<SetupResult>(kRefused),
              AddTrustedSiteMapping(L"http://intranet.example", &objects_))
        << std::hex << mapped;
    // The restore is still attempted and logged, even though the test object refuses it.
    EXPECT_EQ((Calls{L"get 2", L"set 2 43", L"map 2 http://intranet.example 0", L"set 2 47"}),
              log_.calls);
    // A refused write leaves the test object's flags at the lifted value, 0x43.
    EXPECT_EQ(0x43u, log_.zoneFlags);
  }
  log_ = ZoneLog();
  log_.zoneFlags = 0x47;
  log_.writeAnswers = {S_OK, kRefused};
  // Removal reports the refused restore the same way adding does.
  EXPECT_EQ(static_cast<SetupResult>(kRefused),
            RemoveTrustedSiteMapping(L"*.example.com", &objects_));
}

TEST_F(TrustedSiteServiceTest, WithoutVerificationTheAttributesAreNeverWritten) {
  // With 0x43 the verification bit is already off, and with a failed read nothing is known. In
  // both cases the zone is only read, and the mapping goes ahead without any write.
  for (HRESULT read : {S_OK, E_FAIL}) {
    log_ = ZoneLog();
    log_.zoneFlags = 0x43;
    log_.readResult = read;
    EXPECT_EQ(SETUP_OK, MapTrustedSite(L"http://intranet.example", false, &objects_));
    EXPECT_EQ((Calls{L"get 2", L"map 2 http://intranet.example 0"}), log_.calls);
  }
  // An unreadable zone counts as one without the flag, whatever it really has.
  log_ = ZoneLog();
  log_.zoneFlags = 0x47;
  log_.readResult = E_FAIL;
  // true as the second argument is logged as map flag 1, the same flag RemoveTrustedSiteMapping
  // uses.
  EXPECT_EQ(SETUP_OK, MapTrustedSite(L"http://intranet.example", true, &objects_));
  EXPECT_EQ((Calls{L"get 2", L"map 2 http://intranet.example 1"}), log_.calls);
}

TEST_F(TrustedSiteServiceTest, AnExistingMappingCountsAsAddedButNotAsRemoved) {
  // AddTrustedSiteMapping turns this particular mapping result into SETUP_OK, while MapTrustedSite
  // and RemoveTrustedSiteMapping pass it on unchanged.
  log_.mapResult = static_cast<HRESULT>(0x80070050);
  EXPECT_EQ(0x80070050u, MapTrustedSite(L"http://intranet.example", false, &objects_));
  EXPECT_EQ(SETUP_OK, AddTrustedSiteMapping(L"http://intranet.example", &objects_));
  EXPECT_EQ(0x80070050u, RemoveTrustedSiteMapping(L"http://intranet.example", &objects_));
  // Any other mapping failure still reaches the caller of AddTrustedSiteMapping.
  log_.mapResult = E_INVALIDARG;
  EXPECT_EQ(static_cast<SetupResult>(E_INVALIDARG),
            AddTrustedSiteMapping(L"http://intranet.example", &objects_));
}

TEST_F(TrustedSiteServiceTest, EmptyPatternTouchesNothing) {
  EXPECT_EQ(SETUP_E_INVALID_ARG, MapTrustedSite(L"", false, &objects_));
  EXPECT_EQ(SETUP_E_INVALID_ARG, MapTrustedSite(nullptr, true, &objects_));
  EXPECT_EQ(SETUP_E_INVALID_ARG, AddTrustedSiteMapping(L"", &objects_));
  // No call was logged: the pattern is checked before the zone is even read.
  EXPECT_TRUE(log_.calls.empty());
}

// Reads the flags of zone 2 through the system's zone manager. It returns 0xFFFFFFFF when the
// object cannot be created or the read fails, so a caller can tell an unreadable zone apart.
DWORD RealTrustedZoneFlags() {
  // COM is initialized and uninitialized within the helper, so each call stands on its own.
  CoInitialize(nullptr);
  IInternetZoneManager* zones = nullptr;
  DWORD flags = 0xFFFFFFFF;
  if (SUCCEEDED(CoCreateInstance(CLSID_InternetZoneManager, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IInternetZoneManager, reinterpret_cast<void**>(&zones)))) {
    ZONEATTRIBUTES a = {};
    a.cbSize = sizeof(a);
    if (SUCCEEDED(zones->GetZoneAttributes(2, &a))) flags = a.dwFlags;
    zones->Release();
  }
  CoUninitialize();
  return flags;
}

TEST(TrustedSiteSystemTest, SystemObjectsReportWhatTheMappingReturns) {
  const DWORD before = RealTrustedZoneFlags();
  // Without a readable zone that requires verification, the final comparison could not show that
  // the flag was put back.
  ASSERT_NE(0xFFFFFFFFu, before);
  ASSERT_NE(0u, before & kVerify);  // Wine's Trusted sites zone requires verification
  // Wine does not implement SetZoneMapping: its E_NOTIMPL is the result, never success.
  EXPECT_EQ(static_cast<SetupResult>(E_NOTIMPL),
            AddTrustedSiteMapping(L"http://intranet.example", nullptr));
  EXPECT_EQ(static_cast<SetupResult>(E_NOTIMPL),
            RemoveTrustedSiteMapping(L"http://intranet.example", nullptr));
  // Even with the mapping unimplemented, both calls leave the real zone's flags as they found
  // them.
  EXPECT_EQ(before, RealTrustedZoneFlags());
}

}  // namespace
}  // namespace zelvane
