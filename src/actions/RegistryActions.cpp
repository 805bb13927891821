// The AddRegister and DelRegister actions: write one registry value, or delete one value or a
// whole key tree, through the registry access layer (RegistryActions.h).
#include "actions/RegistryActions.h"

#include <cstring>
#include <new>
#include <vector>

#include "actions/RegistryUndo.h"
#include "engine/SetupContext.h"
#include "platform/RegistryData.h"

namespace zelvane {

namespace {

// Root\SubKey\ValueName as the status line shows it.
DualString RegistryPathText(const DualString& root, const DualString& subKey,
                            const DualString& valueName) {
  // The three parts are joined with single backslashes and nothing is trimmed, so root "HKLM",
  // subKey "Software\X" and an empty value name give "HKLM\Software\X\" with a trailing backslash.
  DualString path = root;
  path += L"\\";
  path += subKey;
  path += L"\\";
  path += valueName;
  return path;
}

RegistryLocation LocationOf(const DualString& root, const DualString& subKey,
                            const DualString& valueName, bool key64) {
  RegistryLocation location;
  location.root = RegRootFromName(root.Wide());
  location.subKeyPath = subKey.Wide();
  location.valueName = valueName.Wide();
  location.key64 = key64;
  return location;
}

}  // namespace

SetupResult AddRegisterAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                        DualString* description) {
  // The attributes are loaded again on every call, and a load error comes back before any text is
  // formed.
  const SetupResult loaded = Load(0);
  if (loaded != SETUP_OK) return loaded;
  const DualString path = RegistryPathText(root_, subKey_, valueName_);
  return DescribeWith(descriptionRoot, description, {{L"$[path]", &path}});
}

SetupResult AddRegisterAction::Execute(SetupContext* context) {
  const SetupResult loaded = Load(0);
  if (loaded != SETUP_OK) return loaded;
  // The os mark is checked only after loading, so os_ holds the element's own text; a skipped
  // element counts as success.
  if (SkippedByOsMark(os_.Wide())) return SETUP_OK;

  const RegistryLocation location = LocationOf(root_, subKey_, valueName_, key64_);
  const char* type = valueType_.Ansi();
  // The comparisons are exact, so "reg_sz" matches none of the three types and falls to the silent
  // return below.
  const bool text = std::strcmp(type, "REG_SZ") == 0;
  const bool number = std::strcmp(type, "REG_DWORD") == 0;
  const bool binary = std::strcmp(type, "REG_BINARY") == 0;
  // Types the script cannot spell are not written, and that is not an error.
  if (!text && !number && !binary) return SETUP_OK;
  std::vector<uint8_t> bytes;
  // Binary text is parsed before anything is recorded, so malformed data returns without a journal
  // entry and without a write.
  if (binary) {
    const SetupResult parsed = ParseRegBinaryText(valueData_.Ansi(), &bytes);
    if (parsed != SETUP_OK) return parsed;
  }
  // The previous state is recorded before the write, and a recording failure stops the action with
  // the registry untouched. Without a context there is no journal; the recorder then returns 0 and
  // writes nothing.
  const SetupResult recorded =
      RecordRegistryValueChange(context ? context->undo : nullptr, location);
  if (recorded != SETUP_OK) return recorded;
  if (text) return WriteRegString(&location, valueData_.Wide());
  if (number) return WriteRegDword(&location, ParseRegDwordText(valueData_.Ansi()));
  // The parsed byte count is narrowed to the 32-bit size the write takes.
  return WriteRegBinary(&location, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

SetupResult DelRegisterAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                        DualString* description) {
  const SetupResult loaded = Load(0);
  if (loaded != SETUP_OK) return loaded;
  const DualString path = RegistryPathText(root_, subKey_, valueName_);
  const SetupResult result = DescribeWith(descriptionRoot, description, {{L"$[path]", &path}});
  if (result != SETUP_OK) return result;
  // The view is part of the status line, so that a deletion in the wrong view can be seen.
  *description += key64_ ? L" m_b64Key=true" : L" m_b64Key=false";
  return SETUP_OK;
}

SetupResult DelRegisterAction::Execute(SetupContext* context) {
  const SetupResult loaded = Load(0);
  if (loaded != SETUP_OK) return loaded;
  if (SkippedByOsMark(os_.Wide())) return SETUP_OK;

  const RegistryLocation location = LocationOf(root_, subKey_, valueName_, key64_);
  UndoJournal* const undo = context ? context->undo : nullptr;
  // A value name means only that value is deleted. An empty one deletes the key with everything
  // below it, and that whole tree is recorded first.
  if (!valueName_.IsEmpty()) {
    const SetupResult recorded = RecordRegistryValueChange(undo, location);
    if (recorded != SETUP_OK) return recorded;
    return DeleteRegValue(&location);
  }
  const SetupResult recorded = RecordRegistryKeyDeletion(undo, location);
  if (recorded != SETUP_OK) return recorded;
  return DeleteRegKeyTree(&location);
}

SetupAction* CreateAddRegisterAction(ScriptNode* element) {
  // nothrow allocation gives null instead of throwing, which the factory treats as a failed
  // allocation.
  return new (std::nothrow) AddRegisterAction(element);
}

SetupAction* CreateDelRegisterAction(ScriptNode* element) {
  return new (std::nothrow) DelRegisterAction(element);
}

}  // namespace zelvane
