// Test objects for the trusted-site code: a URL security manager and a zone manager that
// log every call into a ZoneLog, keep the zone's flags and mapped patterns there, and answer
// as the test sets. Wine implements neither SetZoneMapping nor GetZoneMappings, so what the
// trusted-site code does with them can only be seen through these objects.
#pragma once

#include <objbase.h>
#include <urlmon.h>
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace zelvane::testing {

// A list of texts handed out as IEnumString; it deletes itself with its last reference.
class TestStringList final : public IEnumString {
 public:
  // Copies the set, so an enumerator keeps the patterns as they were when it was made, in the
  // set's sorted order, whatever later mapping calls do.
  explicit TestStringList(const std::set<std::wstring>& texts)
      : texts_(texts.begin(), texts.end()) {}
  virtual ~TestStringList() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IEnumString) {
      *out = static_cast<IEnumString*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // Starts at one reference, owned by whoever created the list. The last Release deletes the
  // object, so only heap-allocated lists may be released to zero.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // Hands out up to count strings from the current position, each a new CoTaskMemAlloc copy with
  // its terminator, which the caller frees. With three texts and count 2, the first call gives 2
  // and S_OK, the second gives 1 and S_FALSE, and a third gives 0 and S_FALSE.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, LPOLESTR* out, ULONG* fetched) override {
    ULONG given = 0;
    for (; given < count && next_ < texts_.size(); ++given, ++next_) {
      const std::wstring& text = texts_[next_];
      out[given] = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
      std::memcpy(out[given], text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }
    // fetched may be null; the count is only written when it is given.
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  // Skipping past the end is allowed: next_ then exceeds the size, the answer is S_FALSE, and Next
  // returns nothing until Reset.
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    next_ += count;
    return next_ <= texts_.size() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumString**) override { return E_NOTIMPL; }

 private:
  std::vector<std::wstring> texts_;
  size_t next_ = 0;
  ULONG refs_ = 1;
};

// What the two test objects saw, in order, and how they answer.
struct ZoneLog {
  // Entries in call order, for example "get 2", "set 2 43", "map 2 <pattern> 0" or "list 2". Any
  // other interface method adds an "unexpected" entry.
  std::vector<std::wstring> calls;
  // Read by GetZoneAttributes and replaced by every accepted SetZoneAttributes, so it shows the
  // flags the zone would hold now.
  DWORD zoneFlags = 0x47;          // the zone's current flags
  // A failing value makes GetZoneAttributes return it without touching the caller's record.
  HRESULT readResult = S_OK;       // answer of GetZoneAttributes
  HRESULT mapResult = S_OK;        // answer of SetZoneMapping
  // Consumed front first, one entry per write; once the list is empty, every write succeeds. For
  // example, {S_OK, E_ACCESSDENIED} accepts the first write and refuses the second.
  std::vector<HRESULT> writeAnswers;  // answers of SetZoneAttributes in turn, then S_OK
  // The flags at the moment SetZoneMapping ran; 0xFFFFFFFF means no mapping was attempted.
  DWORD flagsWhileMapping = 0xFFFFFFFF;
  // A copy of the last accepted write; refused writes leave it unchanged.
  ZONEATTRIBUTES lastWritten = {};
  // The patterns mapped to a zone, changed by mapping calls that succeed and listed by
  // GetZoneMappings (answering listResult).
  std::set<std::wstring> mapped;
  // A failing value makes GetZoneMappings return it with a null list.
  HRESULT listResult = S_OK;
};

// Lowercase hex without a prefix, as the call log prints numbers: 0x47 gives "47" and 0 gives "0".
// A DWORD needs at most eight digits, well inside the buffer.
inline std::wstring Hex(DWORD value) {
  wchar_t text[16];
  swprintf(text, 16, L"%lx", static_cast<unsigned long>(value));
  return text;
}

// The names and template levels are the same every time; only the flags vary. Zero-filling first
// leaves the unused ends of the text arrays zero, so two records built from equal flags compare
// equal byte for byte.
inline ZONEATTRIBUTES SampleAttributes(DWORD flags) {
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
  // Answers QueryInterface only for IUnknown and the one interface the object implements, adding a
  // reference on success.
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
  // Counts down without deleting, so one Release too many shows in refs() as a wrapped count
  // instead of freeing a fixture member.
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the stack
  ULONG refs() const { return refs_; }

 protected:
  // Shared with the other test object and not owned; it must outlive both.
  ZoneLog* log_;

 private:
  ULONG refs_ = 1;
};

class TestSecurityManager : public TestObject<IInternetSecurityManager> {
 public:
  using TestObject::TestObject;
  // Logs first, so even a failing mapping appears in calls. The pattern must be non-null, since it
  // is joined into the log text.
  HRESULT STDMETHODCALLTYPE SetZoneMapping(DWORD zone, LPCWSTR pattern, DWORD flags) override {
    log_->calls.push_back(L"map " + Hex(zone) + L" " + pattern + L" " + Hex(flags));
    // Records the zone's flags as they stand during the mapping, letting a test check that the
    // verification bit was lifted at that moment.
    log_->flagsWhileMapping = log_->zoneFlags;
    // Only a mapping that succeeds changes the mapped set. SZM_DELETE erases and anything else
    // inserts, and a duplicate or absent pattern raises no error.
    if (SUCCEEDED(log_->mapResult)) {
      if (flags & SZM_DELETE) {
        log_->mapped.erase(pattern);
      } else {
        log_->mapped.insert(pattern);
      }
    }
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
  HRESULT STDMETHODCALLTYPE GetZoneMappings(DWORD zone, IEnumString** list, DWORD) override {
    log_->calls.push_back(L"list " + Hex(zone));
    *list = nullptr;
    if (FAILED(log_->listResult)) return log_->listResult;
    *list = new TestStringList(log_->mapped);
    return S_OK;
  }

 private:
  // Any other security method lands here and adds an entry that breaks an exact comparison of the
  // call list.
  HRESULT Unused() {
    log_->calls.push_back(L"unexpected security call");
    return E_NOTIMPL;
  }
};

class TestZoneManager : public TestObject<IInternetZoneManager> {
 public:
  using TestObject::TestObject;
  // Ignores the caller's cbSize and overwrites the whole record with the sample for the current
  // flags.
  HRESULT STDMETHODCALLTYPE GetZoneAttributes(DWORD zone, ZONEATTRIBUTES* a) override {
    log_->calls.push_back(L"get " + Hex(zone));
    if (FAILED(log_->readResult)) return log_->readResult;
    *a = SampleAttributes(log_->zoneFlags);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetZoneAttributes(DWORD zone, ZONEATTRIBUTES* a) override {
    // Logs the requested flags before deciding, so a refused write still shows in calls.
    log_->calls.push_back(L"set " + Hex(zone) + L" " + Hex(a->dwFlags));
    HRESULT answer = S_OK;
    if (!log_->writeAnswers.empty()) {
      answer = log_->writeAnswers.front();
      log_->writeAnswers.erase(log_->writeAnswers.begin());
    }
    // A refused write changes neither zoneFlags nor lastWritten.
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


}  // namespace zelvane::testing
