// The AddTrustedSite and DelTrustedSite actions and their service: map a site pattern into,
// or out of, the Trusted sites zone (zone 2) through the system's URL security manager and
// zone manager, never by writing the registry directly.
//
// Changes on the machine: the zone mapping of the pattern (recorded first in the run's undo
// journal when there is one: whether the pattern was mapped). When the zone requires server
// verification, that requirement is lifted only around the mapping call and set again
// whatever the call returned (a failure to set it again fails the call, whatever the mapping
// gave); when it does not, the zone's attributes are never written.
//
// Caveats: COM is initialised (single-threaded apartment) on the calling thread for the
// length of a call; a thread already in the multithreaded apartment keeps it. Wine does not
// implement SetZoneMapping or GetZoneMappings (E_NOTIMPL comes back), so with an undo
// journal an action fails before it maps anything. The actions leave file-system redirection
// alone.
#pragma once

#include <windows.h>
#include <urlmon.h>

#include "actions/ActionAttributes.h"
#include "engine/SetupAction.h"
#include "platform/EngineCodes.h"
#include "script/DualString.h"

namespace zelvane {

// Result of SetZoneMapping for a pattern that is mapped already.
constexpr SetupResult kTrustedSiteExists = 0x80070050;  // HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)

// The two system objects the mapping goes through. A null member is created from the
// system's class; a test supplies its own objects. References are borrowed, not taken.
struct ZoneInterfaces {
  IInternetSecurityManager* securityManager = nullptr;
  IInternetZoneManager* zoneManager = nullptr;
};

// Adds (remove false) or removes the pattern in the Trusted sites zone. 0 or a failing
// HRESULT; SETUP_E_INVALID_ARG for an empty pattern. supplied may be null.
SetupResult MapTrustedSite(const wchar_t* pattern, bool remove,
                           const ZoneInterfaces* supplied = nullptr);

// MapTrustedSite to add, with an existing mapping counting as added.
SetupResult AddTrustedSiteMapping(const wchar_t* pattern,
                                  const ZoneInterfaces* supplied = nullptr);

// MapTrustedSite to remove; a pattern that is not mapped gives the system's failure.
SetupResult RemoveTrustedSiteMapping(const wchar_t* pattern,
                                     const ZoneInterfaces* supplied = nullptr);

// Whether the pattern is among the Trusted sites zone's mappings (compared ignoring case),
// as the security manager lists them. 0 or a failing HRESULT (Wine's E_NOTIMPL).
SetupResult IsTrustedSiteMapped(const wchar_t* pattern, bool* mapped,
                                const ZoneInterfaces* supplied = nullptr);

// <AddTrustedSite Url/>: 0 also when the pattern is mapped already. zones (borrowed, may be
// null) replaces the system's objects.
class AddTrustedSiteAction : public AddTrustedSiteAttributes {
 public:
  explicit AddTrustedSiteAction(ScriptNode* element, const ZoneInterfaces* zones = nullptr)
      : AddTrustedSiteAttributes(element), zones_(zones) {}

  // "$[url]" becomes Url.
  SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                       DualString* description) override;
  SetupResult Execute(SetupContext* context) override;

 private:
  const ZoneInterfaces* zones_;
};

// <DelTrustedSite Url/>: the system's failure for a pattern that is not mapped.
class DelTrustedSiteAction : public DelTrustedSiteAttributes {
 public:
  explicit DelTrustedSiteAction(ScriptNode* element, const ZoneInterfaces* zones = nullptr)
      : DelTrustedSiteAttributes(element), zones_(zones) {}

  // "$[url]" becomes Url.
  SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                       DualString* description) override;
  SetupResult Execute(SetupContext* context) override;

 private:
  const ZoneInterfaces* zones_;
};

// Creators for the action factory; null when the object cannot be allocated.
SetupAction* CreateAddTrustedSiteAction(ScriptNode* element);
SetupAction* CreateDelTrustedSiteAction(ScriptNode* element);

}  // namespace zelvane
