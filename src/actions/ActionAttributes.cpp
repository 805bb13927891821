// The attributes of each action type: what Load reads and checks (required attributes, empty ones
// refused, defaults), apart from what the action does (ActionAttributes.h).
#include "actions/ActionAttributes.h"

#include <cwchar>

#include "platform/RegistryData.h"

namespace zelvane {

namespace {

// An attribute that may be absent but, when present, not empty. *present tells which.
SetupResult NonEmptyIfPresent(const ScriptNode* element, const char* name, DualString* value,
                              bool* present) {
  // Cleared before the read, so the value starts empty on every call whatever an earlier read left
  // in it.
  value->Clear();
  *present = element->GetAttribute(name, value) == SETUP_OK;
  // Absent gives SETUP_OK with *present false, present and empty gives SETUP_E_INVALID_ARG, and
  // present with text gives SETUP_OK; any GetAttribute result other than SETUP_OK counts as
  // absent.
  return *present && value->IsEmpty() ? SETUP_E_INVALID_ARG : SETUP_OK;
}

}  // namespace

SetupResult KillProcessAttributes::ReadAttributes() {
  return RequiredAttribute("Name", &name_);
}

SetupResult StartProcessAttributes::ReadAttributes() {
  // commandLine_ is filled by appending below, so it is emptied first; a second read then yields
  // the same text instead of adding to it.
  source_.Clear();
  commandLine_.Clear();
  // Src is checked first: without it the method returns before CmdLine, Silent and Wait are read,
  // leaving those members as they were.
  const SetupResult result = RequiredAttribute("Src", &source_);
  if (result != SETUP_OK) return result;
  // The command line's bytes are taken in the system's code page, whatever the script's.
  commandLine_.AppendNarrow(element()->GetAttributeRaw("CmdLine", ""), kCodePageAnsi,
                            kCodePageUtf8);
  // Silent and Wait are on unless the element turns them off.
  silent_ = BoolAttribute("Silent", true);
  wait_ = BoolAttribute("Wait", true);
  return SETUP_OK;
}

SetupResult FileAttributes::ReadAttributes() {
  // Dest is checked before Src, so an element lacking both fails on the Dest check.
  SetupResult result = RequiredAttribute("Dest", &destination_);
  if (result != SETUP_OK) return result;
  result = RequiredAttribute("Src", &source_);
  if (result != SETUP_OK) return result;
  // Register and CmpVer are off unless given; the result of the optional os read is not checked.
  register_ = BoolAttribute("Register", false);
  compareVersions_ = BoolAttribute("CmpVer", false);
  OptionalAttribute("os", &os_);
  return SETUP_OK;
}

SetupResult DelFileAttributes::ReadAttributes() {
  const SetupResult result = RequiredAttribute("Src", &source_);
  if (result != SETUP_OK) return result;
  unregister_ = BoolAttribute("Unregister", false);
  OptionalAttribute("os", &os_);
  return SETUP_OK;
}

SetupResult DelDirAttributes::ReadAttributes() {
  const SetupResult result = RequiredAttribute("Src", &source_);
  if (result != SETUP_OK) return result;
  // Emptiness is checked unless the element turns it off.
  checkEmpty_ = BoolAttribute("CheckIsEmpty", true);
  return SETUP_OK;
}

SetupResult CreateShortcutAttributes::ReadAttributes() {
  // RootPath, Name and Src are required in that order; Src is kept as the shortcut's target.
  SetupResult result = RequiredAttribute("RootPath", &rootPath_);
  if (result != SETUP_OK) return result;
  result = RequiredAttribute("Name", &name_);
  if (result != SETUP_OK) return result;
  result = RequiredAttribute("Src", &target_);
  if (result != SETUP_OK) return result;
  OptionalAttribute("SubDirName", &subFolder_);
  OptionalAttribute("Icon", &icon_);
  OptionalAttribute("CmdLine", &arguments_);
  // Index falls back to 0 when the element has none.
  iconIndex_ = element()->GetAttributeInt("Index", 0);
  return SETUP_OK;
}

SetupResult AddRegisterAttributes::ReadAttributes() {
  SetupResult result = RequiredAttribute("Root", &root_);
  if (result != SETUP_OK) return result;
  result = RequiredAttribute("SubKey", &subKey_);
  if (result != SETUP_OK) return result;
  OptionalAttribute("ValueName", &valueName_);
  OptionalAttribute("ValueType", &valueType_);
  // ValueData is required even though ValueName and ValueType are optional, and it is checked
  // after both of them.
  result = RequiredAttribute("ValueData", &valueData_);
  if (result != SETUP_OK) return result;
  key64_ = BoolAttribute("Key64", false);
  OptionalAttribute("os", &os_);
  return SETUP_OK;
}

SetupResult RunRegFileAttributes::ReadAttributes() {
  const SetupResult result = RequiredAttribute("Src", &src_);
  if (result != SETUP_OK) return result;
  key64_ = BoolAttribute("Key64", false);
  OptionalAttribute("os", &os_);
  return SETUP_OK;
}

SetupResult DelRegisterAttributes::ReadAttributes() {
  SetupResult result = RequiredAttribute("Root", &root_);
  if (result != SETUP_OK) return result;
  result = RequiredAttribute("SubKey", &subKey_);
  if (result != SETUP_OK) return result;
  OptionalAttribute("ValueName", &valueName_);
  key64_ = BoolAttribute("Key64", false);
  OptionalAttribute("os", &os_);
  return SETUP_OK;
}

// One class serves both AddTrustedSite and DelTrustedSite, so both need the same Url.
SetupResult TrustedSiteAttributes::ReadAttributes() { return RequiredAttribute("Url", &url_); }

SetupResult RegCertFileAttributes::ReadAttributes() {
  SetupResult result = RequiredAttribute("Src", &src_);
  if (result != SETUP_OK) return result;
  // StoreName is read directly, so that absence and emptiness can differ: absent gives "MY", empty
  // gives SETUP_E_INVALID_ARG, and any other read error is returned unchanged.
  DualString storeName;
  result = element()->GetAttribute("StoreName", &storeName);
  if (result == SETUP_E_NO_ATTRIBUTE) {
    storeName_ = L"MY";
    return SETUP_OK;
  }
  if (result != SETUP_OK) return result;
  if (storeName.IsEmpty()) return SETUP_E_INVALID_ARG;
  storeName_ = storeName;
  return SETUP_OK;
}

SetupResult UnRegCertAttributes::ReadAttributes() {
  SetupResult result = RequiredAttribute("StoreName", &storeName_);
  if (result != SETUP_OK) return result;
  result = RequiredAttribute("CertType", &certType_);
  if (result != SETUP_OK) return result;
  result = RequiredAttribute("KeySpec", &keySpec_);
  if (result != SETUP_OK) return result;
  OptionalAttribute("CspName", &providerName_);
  OptionalAttribute("CntName", &containerName_);
  return SETUP_OK;
}

SetupResult SetAppTaskSchedulerAttributes::ReadAttributes() {
  SetupResult result = RequiredAttribute("Name", &name_);
  if (result != SETUP_OK) return result;
  result = RequiredAttribute("Type", &type_);
  if (result != SETUP_OK) return result;
  // An exact, case-sensitive comparison: "create" or "CREATE" count as some other type, for which
  // AppPath and Interval may be absent.
  const bool create = std::wcscmp(type_.Wide(), L"Create") == 0;

  // One flag serves every read and each read overwrites it, so the check after AppPath sees
  // AppPath alone: a Create element with Param but no AppPath fails with SETUP_E_NO_ATTRIBUTE.
  bool present = false;
  result = NonEmptyIfPresent(element(), "Param", &param_, &present);
  if (result != SETUP_OK) return result;
  result = NonEmptyIfPresent(element(), "AppPath", &appPath_, &present);
  if (result != SETUP_OK) return result;
  if (!present && create) return SETUP_E_NO_ATTRIBUTE;
  OptionalAttribute("Description", &description_);

  DualString interval;
  result = NonEmptyIfPresent(element(), "Interval", &interval, &present);
  if (result != SETUP_OK) return result;
  if (!present && create) return SETUP_E_NO_ATTRIBUTE;
  // Read as atoi reads it, the same conversion as a REG_DWORD text.
  intervalMinutes_ = present ? ParseRegDwordText(interval.Ansi()) : 0;
  return SETUP_OK;
}

}  // namespace zelvane
