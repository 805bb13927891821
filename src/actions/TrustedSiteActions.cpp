// The AddTrustedSite and DelTrustedSite actions and their service: map a site pattern into, or
// out of, the Trusted sites zone (zone 2) through the system's URL security manager and zone
// manager, never by writing the registry directly (TrustedSiteActions.h).
#include "actions/TrustedSiteActions.h"

#include <objbase.h>

#include <new>

#include "actions/SystemStoreUndo.h"
#include "engine/SetupContext.h"
#include "platform/ComScope.h"

namespace zelvane {

namespace {

// These identifiers are the system's published ones for the security manager class and interface
// and the zone manager class and interface.
constexpr CLSID kSecurityManagerClass = {0x7B8A2D94, 0x0AC9, 0x11D1,
                                         {0x89, 0x6C, 0x00, 0xC0, 0x4F, 0xB6, 0xBF, 0xC4}};
constexpr IID kSecurityManagerIid = {0x79EAC9EE, 0xBAF9, 0x11CE,
                                     {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
constexpr CLSID kZoneManagerClass = {0x7B8A2D95, 0x0AC9, 0x11D1,
                                     {0x89, 0x6C, 0x00, 0xC0, 0x4F, 0xB6, 0xBF, 0xC4}};
constexpr IID kZoneManagerIid = {0x79EAC9EF, 0xBAF9, 0x11CE,
                                 {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};

constexpr DWORD kTrustedZone = 2;  // URLZONE_TRUSTED

// The caller's interface when it supplied one, else a new in-process object held by created.
template <typename T>
HRESULT Obtain(T* supplied, const CLSID& clsid, const IID& iid, ComRef<T>* created, T** used) {
  *used = supplied;
  // A supplied interface is used as is, with no AddRef; created stays empty, so nothing is
  // released for it.
  if (supplied) return S_OK;
  // *used is read from created even when creation fails, giving null; callers check hr before
  // using it.
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, created->out());
  *used = created->get();
  return hr;
}

HRESULT MapWithObjects(IInternetSecurityManager* security, IInternetZoneManager* zones,
                       const wchar_t* pattern, bool remove) {
  // The same path serves both directions; only the SetZoneMapping flag differs.
  const DWORD flags = remove ? SZM_DELETE : SZM_CREATE;
  ZONEATTRIBUTES attributes = {};
  attributes.cbSize = sizeof(attributes);
  // A failed read leaves the record cleared, so no flag is seen and nothing is written.
  zones->GetZoneAttributes(kTrustedZone, &attributes);
  // Only a zone that demands verification has its attributes written; otherwise one SetZoneMapping
  // call is the whole change.
  if (!(attributes.dwFlags & ZAFLAGS_REQUIRE_VERIFICATION)) {
    return security->SetZoneMapping(kTrustedZone, pattern, flags);
  }
  // Lifted only around the mapping, so that a site without a secure connection can be added.
  attributes.dwFlags &= ~static_cast<DWORD>(ZAFLAGS_REQUIRE_VERIFICATION);
  // This call's result is not checked; the mapping is attempted either way.
  zones->SetZoneAttributes(kTrustedZone, &attributes);
  const HRESULT mapped = security->SetZoneMapping(kTrustedZone, pattern, flags);
  attributes.dwFlags |= ZAFLAGS_REQUIRE_VERIFICATION;
  // Written back from the record read above, so the zone's other attributes return unchanged.
  const HRESULT restored = zones->SetZoneAttributes(kTrustedZone, &attributes);
  // A zone left without its verification requirement is worse than a missing mapping: that
  // failure is the one reported.
  return FAILED(restored) ? restored : mapped;
}

}  // namespace

SetupResult MapTrustedSite(const wchar_t* pattern, bool remove, const ZoneInterfaces* supplied) {
  // An empty pattern is rejected before COM is touched.
  if (!pattern || !*pattern) return SETUP_E_INVALID_ARG;
  ScopedComApartment apartment;
  // Declared before the ComRefs, so created objects are released before COM is uninitialised.
  if (!apartment.usable()) return static_cast<SetupResult>(apartment.result());
  ComRef<IInternetSecurityManager> createdSecurity;
  ComRef<IInternetZoneManager> createdZones;
  IInternetSecurityManager* security = nullptr;
  IInternetZoneManager* zones = nullptr;
  HRESULT hr = Obtain(supplied ? supplied->securityManager : nullptr, kSecurityManagerClass,
                      kSecurityManagerIid, &createdSecurity, &security);
  if (FAILED(hr)) return static_cast<SetupResult>(hr);
  hr = Obtain(supplied ? supplied->zoneManager : nullptr, kZoneManagerClass, kZoneManagerIid,
              &createdZones, &zones);
  // If the zone manager cannot be had, the security manager created above is released on return
  // and nothing is mapped.
  if (FAILED(hr)) return static_cast<SetupResult>(hr);
  hr = MapWithObjects(security, zones, pattern, remove);
  // Every success becomes SETUP_OK. kTrustedSiteExists goes out as a failure, for
  // AddTrustedSiteMapping to accept.
  return FAILED(hr) ? static_cast<SetupResult>(hr) : SETUP_OK;
}

SetupResult IsTrustedSiteMapped(const wchar_t* pattern, bool* mapped,
                                const ZoneInterfaces* supplied) {
  *mapped = false;
  if (!pattern || !*pattern) return SETUP_E_INVALID_ARG;
  ScopedComApartment apartment;
  if (!apartment.usable()) return static_cast<SetupResult>(apartment.result());
  ComRef<IInternetSecurityManager> createdSecurity;
  IInternetSecurityManager* security = nullptr;
  HRESULT hr = Obtain(supplied ? supplied->securityManager : nullptr, kSecurityManagerClass,
                      kSecurityManagerIid, &createdSecurity, &security);
  if (FAILED(hr)) return static_cast<SetupResult>(hr);
  ComRef<IEnumString> mappings;
  hr = security->GetZoneMappings(kTrustedZone, mappings.typed(), 0);
  if (FAILED(hr)) return static_cast<SetupResult>(hr);
  // A successful call with no enumerator is read as no mappings.
  if (!mappings.get()) return SETUP_OK;
  LPOLESTR text = nullptr;
  while (!*mapped && mappings->Next(1, &text, nullptr) == S_OK) {
    *mapped = text && CompareStringOrdinal(text, -1, pattern, -1, TRUE) == CSTR_EQUAL;
    CoTaskMemFree(text);
    text = nullptr;
  }
  return SETUP_OK;
}

SetupResult AddTrustedSiteMapping(const wchar_t* pattern, const ZoneInterfaces* supplied) {
  const SetupResult result = MapTrustedSite(pattern, false, supplied);
  // An existing mapping counts as added, so repeating the add succeeds.
  return result == kTrustedSiteExists ? SETUP_OK : result;
}

SetupResult RemoveTrustedSiteMapping(const wchar_t* pattern, const ZoneInterfaces* supplied) {
  // Removal gets no such allowance; an unmapped pattern fails with whatever the system returns.
  return MapTrustedSite(pattern, true, supplied);
}

SetupResult AddTrustedSiteAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                           DualString* description) {
  return DescribeWith(descriptionRoot, description, {{L"$[url]", &url_}});
}

SetupResult AddTrustedSiteAction::Execute(SetupContext* context) {
  const SetupResult loaded = Load(0);
  if (loaded != SETUP_OK) return loaded;
  // The prior state is recorded before the mapping changes; without a context there is no journal,
  // and nothing is recorded.
  const SetupResult recorded =
      RecordTrustedSite(context ? context->undo : nullptr, url_.Wide(), zones_);
  if (recorded != SETUP_OK) return recorded;
  return AddTrustedSiteMapping(url_.Wide(), zones_);
}

SetupResult DelTrustedSiteAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                           DualString* description) {
  return DescribeWith(descriptionRoot, description, {{L"$[url]", &url_}});
}

SetupResult DelTrustedSiteAction::Execute(SetupContext* context) {
  const SetupResult loaded = Load(0);
  if (loaded != SETUP_OK) return loaded;
  // Same order as the add: record first, and a journal failure leaves the zone untouched.
  const SetupResult recorded =
      RecordTrustedSite(context ? context->undo : nullptr, url_.Wide(), zones_);
  if (recorded != SETUP_OK) return recorded;
  return RemoveTrustedSiteMapping(url_.Wide(), zones_);
}

SetupAction* CreateAddTrustedSiteAction(ScriptNode* element) {
  // Factory-made actions get no ZoneInterfaces, so they use the system's objects.
  return new (std::nothrow) AddTrustedSiteAction(element);
}

SetupAction* CreateDelTrustedSiteAction(ScriptNode* element) {
  return new (std::nothrow) DelTrustedSiteAction(element);
}

}  // namespace zelvane
