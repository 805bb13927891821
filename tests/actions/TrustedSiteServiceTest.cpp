#include "actions/TrustedSiteActions.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <string>
#include <vector>

namespace zelvane {
namespace {

constexpr DWORD kVerify = ZAFLAGS_REQUIRE_VERIFICATION;

// What the two test objects saw, in order.
struct ZoneLog {
  std::vector<std::wstring> calls;
  DWORD zoneFlags = 0x47;          // the zone's current flags
  HRESULT readResult = S_OK;       // answer of GetZoneAttributes
  HRESULT mapResult = S_OK;        // answer of SetZoneMapping
  std::vector<HRESULT> writeAnswers;  // answers of SetZoneAttributes in turn, then S_OK
  DWORD flagsWhileMapping = 0xFFFFFFFF;
  ZONEATTRIBUTES lastWritten = {};
};

std::wstring Hex(DWORD value) {
  wchar_t text[16];
  swprintf(text, 16, L"%lx", static_cast<unsigned long>(value));
  return text;
}

ZONEATTRIBUTES SampleAttributes(DWORD flags) {
  ZONEATTRIBUTES a = {};
  a.cbSize = sizeof(a);
  wcscpy(a.szDisplayName, L"Trusted sites");
  wcscpy(a.szDescription, L"Sites you trust");
  a.dwTemplateMinLevel = 0x10000;
  a.dwTemplateRecommended = 0x10500;
  a.dwTemplateCurrentLevel = 0x10500;
  a.dwFlags = flags;
  return a;
}

template <typename Interface>
class TestObject : public Interface {
 public:
  explicit TestObject(ZoneLog* log) : log_(log) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == __uuidof(Interface)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the stack
  ULONG refs() const { return refs_; }

 protected:
  ZoneLog* log_;

 private:
  ULONG refs_ = 1;
};

class TestSecurityManager : public TestObject<IInternetSecurityManager> {
 public:
  using TestObject::TestObject;
  HRESULT STDMETHODCALLTYPE SetZoneMapping(DWORD zone, LPCWSTR pattern, DWORD flags) override {
    log_->calls.push_back(L"map " + Hex(zone) + L" " + pattern + L" " + Hex(flags));
    log_->flagsWhileMapping = log_->zoneFlags;
    return log_->mapResult;
  }
  HRESULT STDMETHODCALLTYPE SetSecuritySite(IInternetSecurityMgrSite*) override { return Unused(); }
  HRESULT STDMETHODCALLTYPE GetSecuritySite(IInternetSecurityMgrSite**) override { return Unused(); }
  HRESULT STDMETHODCALLTYPE MapUrlToZone(LPCWSTR, DWORD*, DWORD) override { return Unused(); }
  HRESULT STDMETHODCALLTYPE GetSecurityId(LPCWSTR, BYTE*, DWORD*, DWORD_PTR) override {
    return Unused();
  }
  HRESULT STDMETHODCALLTYPE ProcessUrlAction(LPCWSTR, DWORD, BYTE*, DWORD, BYTE*, DWORD, DWORD,
                                             DWORD) override {
    return Unused();
  }
  HRESULT STDMETHODCALLTYPE QueryCustomPolicy(LPCWSTR, REFGUID, BYTE**, DWORD*, BYTE*, DWORD,
                                              DWORD) override {
    return Unused();
  }
  HRESULT STDMETHODCALLTYPE GetZoneMappings(DWORD, IEnumString**, DWORD) override {
    return Unused();
  }

 private:
  HRESULT Unused() {
    log_->calls.push_back(L"unexpected security call");
    return E_NOTIMPL;
  }
};

class TestZoneManager : public TestObject<IInternetZoneManager> {
 public:
  using TestObject::TestObject;
  HRESULT STDMETHODCALLTYPE GetZoneAttributes(DWORD zone, ZONEATTRIBUTES* a) override {
    log_->calls.push_back(L"get " + Hex(zone));
    if (FAILED(log_->readResult)) return log_->readResult;
    *a = SampleAttributes(log_->zoneFlags);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetZoneAttributes(DWORD zone, ZONEATTRIBUTES* a) override {
    log_->calls.push_back(L"set " + Hex(zone) + L" " + Hex(a->dwFlags));
    HRESULT answer = S_OK;
    if (!log_->writeAnswers.empty()) {
      answer = log_->writeAnswers.front();
      log_->writeAnswers.erase(log_->writeAnswers.begin());
    }
    if (FAILED(answer)) return answer;
    log_->zoneFlags = a->dwFlags;
    log_->lastWritten = *a;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetZoneCustomPolicy(DWORD, REFGUID, BYTE**, DWORD*, URLZONEREG) override {
    return Unused();
  }
  HRESULT STDMETHODCALLTYPE SetZoneCustomPolicy(DWORD, REFGUID, BYTE*, DWORD, URLZONEREG) override {
    return Unused();
  }
  HRESULT STDMETHODCALLTYPE GetZoneActionPolicy(DWORD, DWORD, BYTE*, DWORD, URLZONEREG) override {
    return Unused();
  }
  HRESULT STDMETHODCALLTYPE SetZoneActionPolicy(DWORD, DWORD, BYTE*, DWORD, URLZONEREG) override {
    return Unused();
  }
  HRESULT STDMETHODCALLTYPE PromptAction(DWORD, HWND, LPCWSTR, LPCWSTR, DWORD) override {
    return Unused();
  }
  HRESULT STDMETHODCALLTYPE LogAction(DWORD, LPCWSTR, LPCWSTR, DWORD) override { return Unused(); }
  HRESULT STDMETHODCALLTYPE CreateZoneEnumerator(DWORD*, DWORD*, DWORD) override { return Unused(); }
  HRESULT STDMETHODCALLTYPE GetZoneAt(DWORD, DWORD, DWORD*) override { return Unused(); }
  HRESULT STDMETHODCALLTYPE DestroyZoneEnumerator(DWORD) override { return Unused(); }
  HRESULT STDMETHODCALLTYPE CopyTemplatePoliciesToZone(DWORD, DWORD, DWORD) override {
    return Unused();
  }

 private:
  HRESULT Unused() {
    log_->calls.push_back(L"unexpected zone call");
    return E_NOTIMPL;
  }
};

class TrustedSiteServiceTest : public ::testing::Test {
 protected:
  ZoneLog log_;
  TestSecurityManager security_{&log_};
  TestZoneManager zones_{&log_};
  ZoneInterfaces objects_{&security_, &zones_};
  using Calls = std::vector<std::wstring>;
};

TEST_F(TrustedSiteServiceTest, VerificationIsLiftedAroundTheMappingAndSetAgain) {
  log_.zoneFlags = 0x47;
  EXPECT_EQ(SETUP_OK, MapTrustedSite(L"http://intranet.example", false, &objects_));
  EXPECT_EQ((Calls{L"get 2", L"set 2 43", L"map 2 http://intranet.example 0", L"set 2 47"}),
            log_.calls);
  EXPECT_EQ(0u, log_.flagsWhileMapping & kVerify);
  EXPECT_EQ(0x47u, log_.zoneFlags);
  // The rest of the record goes back as it was read.
  const ZONEATTRIBUTES expected = SampleAttributes(0x47);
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
  EXPECT_EQ(static_cast<SetupResult>(E_ACCESSDENIED),
            MapTrustedSite(L"http://intranet.example", false, &objects_));
  EXPECT_EQ(0x47u, log_.zoneFlags);
  ASSERT_EQ(4u, log_.calls.size());
  EXPECT_EQ(L"set 2 47", log_.calls.back());
}

TEST_F(TrustedSiteServiceTest, AFailureToSetVerificationAgainFailsTheCall) {
  const HRESULT kRefused = E_ACCESSDENIED;
  // Whatever the mapping gave, the zone left weakened is what the call reports.
  const HRESULT mappings[] = {S_OK, static_cast<HRESULT>(kTrustedSiteExists), E_INVALIDARG};
  for (HRESULT mapped : mappings) {
    log_ = ZoneLog();
    log_.zoneFlags = 0x47;
    log_.mapResult = mapped;
    log_.writeAnswers = {S_OK, kRefused};  // lifted, then not set again
    EXPECT_EQ(static_cast<SetupResult>(kRefused),
              AddTrustedSiteMapping(L"http://intranet.example", &objects_))
        << std::hex << mapped;
    EXPECT_EQ((Calls{L"get 2", L"set 2 43", L"map 2 http://intranet.example 0", L"set 2 47"}),
              log_.calls);
    EXPECT_EQ(0x43u, log_.zoneFlags);
  }
  log_ = ZoneLog();
  log_.zoneFlags = 0x47;
  log_.writeAnswers = {S_OK, kRefused};
  EXPECT_EQ(static_cast<SetupResult>(kRefused),
            RemoveTrustedSiteMapping(L"*.example.com", &objects_));
}

TEST_F(TrustedSiteServiceTest, WithoutVerificationTheAttributesAreNeverWritten) {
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
  EXPECT_EQ(SETUP_OK, MapTrustedSite(L"http://intranet.example", true, &objects_));
  EXPECT_EQ((Calls{L"get 2", L"map 2 http://intranet.example 1"}), log_.calls);
}

TEST_F(TrustedSiteServiceTest, AnExistingMappingCountsAsAddedButNotAsRemoved) {
  log_.mapResult = static_cast<HRESULT>(0x80070050);
  EXPECT_EQ(0x80070050u, MapTrustedSite(L"http://intranet.example", false, &objects_));
  EXPECT_EQ(SETUP_OK, AddTrustedSiteMapping(L"http://intranet.example", &objects_));
  EXPECT_EQ(0x80070050u, RemoveTrustedSiteMapping(L"http://intranet.example", &objects_));
  log_.mapResult = E_INVALIDARG;
  EXPECT_EQ(static_cast<SetupResult>(E_INVALIDARG),
            AddTrustedSiteMapping(L"http://intranet.example", &objects_));
}

TEST_F(TrustedSiteServiceTest, EmptyPatternTouchesNothing) {
  EXPECT_EQ(SETUP_E_INVALID_ARG, MapTrustedSite(L"", false, &objects_));
  EXPECT_EQ(SETUP_E_INVALID_ARG, MapTrustedSite(nullptr, true, &objects_));
  EXPECT_EQ(SETUP_E_INVALID_ARG, AddTrustedSiteMapping(L"", &objects_));
  EXPECT_TRUE(log_.calls.empty());
}

DWORD RealTrustedZoneFlags() {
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
  ASSERT_NE(0xFFFFFFFFu, before);
  ASSERT_NE(0u, before & kVerify);  // Wine's Trusted sites zone requires verification
  // Wine does not implement SetZoneMapping: its E_NOTIMPL is the result, never success.
  EXPECT_EQ(static_cast<SetupResult>(E_NOTIMPL),
            AddTrustedSiteMapping(L"http://intranet.example", nullptr));
  EXPECT_EQ(static_cast<SetupResult>(E_NOTIMPL),
            RemoveTrustedSiteMapping(L"http://intranet.example", nullptr));
  EXPECT_EQ(before, RealTrustedZoneFlags());
}

}  // namespace
}  // namespace zelvane
