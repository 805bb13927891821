// The AddRegister and DelRegister actions: write one registry value, or delete one value or a
// whole key tree, through the registry access layer. Install scripts use them for the
// product's uninstall entry, autorun entries and provider registrations; uninstall scripts
// remove the same entries.
//
// Changes on the machine: AddRegister creates the missing keys of its path and sets the
// value; DelRegister deletes the value, or the key with everything below it when no value
// name is given. On a 64-bit system Key64 chooses the registry view (native when true,
// 32-bit when false); an element marked os="os64" is skipped on a 32-bit system. With an
// undo journal, what the change replaces is recorded first (RegistryUndo.h).
//
// Caveats: file-system redirection of the calling thread is off while an action object
// exists (on a 64-bit system), so only one of them may live at a time. A ValueType other
// than "REG_SZ", "REG_DWORD" or "REG_BINARY" (exact case) writes nothing and succeeds.
#pragma once

#include "actions/ActionAttributes.h"
#include "engine/SetupAction.h"
#include "platform/PlatformServices.h"
#include "platform/Registry.h"
#include "script/DualString.h"

namespace zelvane {

// <AddRegister Root SubKey [ValueName] [ValueType] ValueData [Key64] [os]/>
class AddRegisterAction : public AddRegisterAttributes {
 public:
  explicit AddRegisterAction(ScriptNode* element) : AddRegisterAttributes(element) {}

  // "$[path]" becomes Root\SubKey\ValueName.
  SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                       DualString* description) override;
  // 0, the registry's error, or SETUP_E_INVALID_ARG for malformed "REG_BINARY" text
  // (nothing is written then).
  SetupResult Execute(SetupContext* context) override;

 private:
  ScopedFsRedirectionOff redirectionOff_;  // first: on before, off after everything else
};

// <DelRegister Root SubKey [ValueName] [Key64] [os]/>
class DelRegisterAction : public DelRegisterAttributes {
 public:
  explicit DelRegisterAction(ScriptNode* element) : DelRegisterAttributes(element) {}

  // "$[path]" becomes Root\SubKey\ValueName, then " m_b64Key=true" or " m_b64Key=false".
  SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                       DualString* description) override;
  // 0, or the registry's error: 2 when the key or value does not exist.
  SetupResult Execute(SetupContext* context) override;

 private:
  ScopedFsRedirectionOff redirectionOff_;  // first: on before, off after everything else
};

// Creators for the action factory; null when the object cannot be allocated.
SetupAction* CreateAddRegisterAction(ScriptNode* element);
SetupAction* CreateDelRegisterAction(ScriptNode* element);

}  // namespace zelvane
