// The COM scope of the system-object services: whose apartment it is, what it ends, and the
// reference it owns. Each case runs on a thread of its own, so the test thread's COM state
// is never part of the answer.
#include "platform/ComScope.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace zelvane {
namespace {

// How a second single-threaded initialisation answers: S_OK when the thread had no COM,
// S_FALSE when it already has the single-threaded apartment, RPC_E_CHANGED_MODE in the
// multithreaded one. The probe's own initialisation is undone again.
HRESULT ProbeApartment() {
  const HRESULT hr = CoInitialize(nullptr);
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr;
}

struct ApartmentSeen {
  bool preInitialisedMta = false;
  bool usable = false;
  HRESULT result = E_FAIL;
  HRESULT inside = E_FAIL;  // ProbeApartment while the scope exists
  HRESULT after = E_FAIL;   // ProbeApartment after it is gone
};

DWORD WINAPI ObserveScope(void* parameter) {
  auto* seen = static_cast<ApartmentSeen*>(parameter);
  if (seen->preInitialisedMta && FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  {
    ScopedComApartment apartment;
    seen->usable = apartment.usable();
    seen->result = apartment.result();
    seen->inside = ProbeApartment();
  }
  seen->after = ProbeApartment();
  if (seen->preInitialisedMta) CoUninitialize();
  return 0;
}

ApartmentSeen RunOnOwnThread(bool preInitialisedMta) {
  ApartmentSeen seen;
  seen.preInitialisedMta = preInitialisedMta;
  HANDLE thread = CreateThread(nullptr, 0, ObserveScope, &seen, 0, nullptr);
  EXPECT_NE(nullptr, thread);
  if (!thread) return seen;
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
  DWORD exitCode = 99;
  GetExitCodeThread(thread, &exitCode);
  CloseHandle(thread);
  EXPECT_EQ(0u, exitCode);
  return seen;
}

TEST(ComScopeTest, AThreadWithoutComGetsASingleThreadedApartmentForTheScopeOnly) {
  const ApartmentSeen seen = RunOnOwnThread(false);
  EXPECT_TRUE(seen.usable);
  EXPECT_EQ(S_OK, seen.result);
  EXPECT_EQ(S_FALSE, seen.inside);
  EXPECT_EQ(S_OK, seen.after);  // uninitialised again
}

TEST(ComScopeTest, AThreadInTheMultithreadedApartmentKeepsIt) {
  const ApartmentSeen seen = RunOnOwnThread(true);
  EXPECT_TRUE(seen.usable);
  EXPECT_EQ(RPC_E_CHANGED_MODE, seen.result);
  EXPECT_EQ(RPC_E_CHANGED_MODE, seen.inside);
  EXPECT_EQ(RPC_E_CHANGED_MODE, seen.after);  // the thread's own COM was not ended
}

// Counts the references it is given back.
class CountedObject : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  ULONG references = 1;
};

TEST(ComScopeTest, ComRefReleasesTheReferenceItWasGivenOnce) {
  CountedObject object;
  {
    ComRef<IUnknown> held;
    EXPECT_EQ(nullptr, held.get());
    *held.typed() = &object;
    EXPECT_EQ(&object, held.get());
    EXPECT_EQ(1u, object.references);
  }
  EXPECT_EQ(0u, object.references);
  {
    ComRef<IUnknown> empty;  // nothing to release
  }
  EXPECT_EQ(0u, object.references);
}

}  // namespace
}  // namespace zelvane
