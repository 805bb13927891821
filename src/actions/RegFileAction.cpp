// The RunRegFile action and its service: imports a .reg file by running the system's registry
// editor silently and waiting for it (RegFileAction.h).
#include "actions/RegFileAction.h"

#include <windows.h>

#include <cwchar>
#include <new>

#include "platform/PlatformServices.h"
#include "platform/ProcessServices.h"

namespace zelvane {

SetupResult FormRegEditCommand(const wchar_t* windowsDir, bool system64, bool key64,
                               const wchar_t* regFilePath, RegEditCommand* command) {
  if (!command || !windowsDir || !*windowsDir || !regFilePath || !*regFilePath) {
    return SETUP_E_INVALID_ARG;
  }
  // A quotation mark inside the path would end the quoted word early.
  if (std::wcschr(regFilePath, L'"')) return SETUP_E_INVALID_ARG;

  std::wstring program = windowsDir;
  if (program.back() == L'\\') program.pop_back();
  program += (system64 && !key64) ? L"\\SysWOW64\\regedit.exe" : L"\\regedit.exe";
  std::wstring parameters = L" /s \"";
  parameters += regFilePath;
  parameters += L"\"";
  if (program.size() > kMaxRegEditText || parameters.size() > kMaxRegEditText) {
    return SETUP_E_BUFFER_TOO_SMALL;
  }
  command->program.swap(program);
  command->parameters.swap(parameters);
  return SETUP_OK;
}

SetupResult GetRegEditCommand(const wchar_t* regFilePath, bool key64, RegEditCommand* command) {
  wchar_t windowsDir[MAX_PATH] = {};
  const UINT length = GetSystemWindowsDirectoryW(windowsDir, MAX_PATH);
  if (length == 0) return static_cast<SetupResult>(GetLastError());
  if (length >= MAX_PATH) return SETUP_E_BUFFER_TOO_SMALL;
  return FormRegEditCommand(windowsDir, IsSystem64Bit(), key64, regFilePath, command);
}

bool RegFileAppliesToThisSystem(const wchar_t* osAttribute) {
  return IsOs64Mark(osAttribute) == IsSystem64Bit();
}

SetupResult ImportRegFile(const wchar_t* regFilePath, bool key64) {
  if (!regFilePath || !*regFilePath) return SETUP_E_INVALID_ARG;
  RegEditCommand command;
  const SetupResult formed = GetRegEditCommand(regFilePath, key64, &command);
  if (formed != SETUP_OK) return formed;
  return StartProgram(command.program.c_str(), command.parameters.c_str(), true, INFINITE);
}

SetupResult RunRegFileAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                       DualString* description) {
  return DescribeWith(descriptionRoot, description, {{L"$[src]", &src_}});
}

SetupResult RunRegFileAction::Execute(SetupContext*) {
  const SetupResult loaded = Load(0);
  if (loaded != SETUP_OK) return loaded;
  if (!RegFileAppliesToThisSystem(os_.Wide())) return SETUP_OK;
  // Redirection stays off for the start: a 32-bit process asking for the Windows folder's
  // regedit.exe is otherwise handed the one in SysWOW64, which writes the 32-bit view.
  return ImportRegFile(src_.Wide(), key64_);
}

SetupAction* CreateRunRegFileAction(ScriptNode* element) {
  return new (std::nothrow) RunRegFileAction(element);
}

}  // namespace zelvane
