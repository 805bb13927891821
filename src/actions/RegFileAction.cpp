// The RunRegFile action and its service: imports a .reg file by running the system's registry
// editor silently and waiting for it (RegFileAction.h).
#include "actions/RegFileAction.h"

#include <windows.h>

#include <cwchar>
#include <new>
#include <string>

#include "actions/RegFileContents.h"
#include "actions/RegistryUndo.h"
#include "engine/SetupContext.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessServices.h"
#include "platform/Registry.h"
#include "platform/ScopedHandle.h"

namespace zelvane {

namespace {

// The roots a .reg file's sections may name (upper case): the long names the editor reads
// (those of the registry actions), and the short ones, which cost one needless entry at
// worst where an editor refuses them.
HKEY RegFileRoot(const std::wstring& name) {
  if (const HKEY root = RegRootFromName(name.c_str())) return root;
  static const struct {
    const wchar_t* text;
    HKEY root;
  } kNames[] = {
      {L"HKLM", HKEY_LOCAL_MACHINE}, {L"HKCU", HKEY_CURRENT_USER}, {L"HKCR", HKEY_CLASSES_ROOT},
      {L"HKU", HKEY_USERS},          {L"HKCC", HKEY_CURRENT_CONFIG},
  };
  for (const auto& entry : kNames) {
    if (name == entry.text) return entry.root;
  }
  return nullptr;
}

std::wstring AnsiLine(const char* bytes, size_t size) {
  if (size == 0) return std::wstring();
  const int units = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(size), nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring text(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(size), &text[0], units);
  return text;
}

// The whole file; false when it cannot be read (the editor cannot read it either).
bool ReadWholeFile(const wchar_t* path, std::string* bytes) {
  ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
  bytes->assign(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes->empty() &&
      (!ReadFile(file.get(), &(*bytes)[0], static_cast<DWORD>(bytes->size()), &read, nullptr) ||
       read != bytes->size())) {
    return false;
  }
  return true;
}

}  // namespace

SetupResult RecordRegFileImport(UndoJournal* journal, const wchar_t* regFilePath, bool key64) {
  if (!journal || !regFilePath || !*regFilePath) return SETUP_OK;
  std::string bytes;
  if (!ReadWholeFile(regFilePath, &bytes)) return SETUP_OK;
  RegistryChangeRecorder recorder(journal);
  SetupResult result = SETUP_OK;
  ReadRegFileTouches(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), AnsiLine,
      [&](const RegFileTouch& touch) {
        const HKEY root = RegFileRoot(touch.root);
        if (result != SETUP_OK || !root) return;
        RegistryLocation location;
        location.root = root;
        location.subKeyPath = touch.subKey.c_str();
        location.valueName = touch.valueName.c_str();
        location.key64 = key64;
        switch (touch.kind) {
          case RegFileTouch::Kind::kKey:
            result = recorder.KeyChain(location);
            break;
          case RegFileTouch::Kind::kDeletedKey:
            result = recorder.KeyDeletion(location);
            break;
          case RegFileTouch::Kind::kValue:
          case RegFileTouch::Kind::kDeletedValue:
            result = recorder.ValueChange(location);
            break;
        }
      });
  return result != SETUP_OK ? result : recorder.Finish();
}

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

SetupResult RunRegFileAction::Execute(SetupContext* context) {
  const SetupResult loaded = Load(0);
  if (loaded != SETUP_OK) return loaded;
  if (!RegFileAppliesToThisSystem(os_.Wide())) return SETUP_OK;
  // The editor writes the 64-bit view when Key64 is set on a 64-bit system and the 32-bit
  // view otherwise: the view that key64 chooses for any registry change.
  const SetupResult recorded =
      RecordRegFileImport(context ? context->undo : nullptr, src_.Wide(), key64_);
  if (recorded != SETUP_OK) return recorded;
  // Redirection stays off for the start: a 32-bit process asking for the Windows folder's
  // regedit.exe is otherwise handed the one in SysWOW64, which writes the 32-bit view.
  return ImportRegFile(src_.Wide(), key64_);
}

SetupAction* CreateRunRegFileAction(ScriptNode* element) {
  return new (std::nothrow) RunRegFileAction(element);
}

}  // namespace zelvane
