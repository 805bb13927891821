// The File action: copies a file or a folder tree into place (from the package where it lies
// there), and registers a COM server when asked.
#include "actions/FileAction.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwchar>
#include <new>

#include "actions/FileUndo.h"
#include "package/PackagePath.h"
#include "package/PackageResource.h"
#include "package/PackageStage.h"
#include "platform/FileReplacement.h"
#include "platform/FileTree.h"
#include "platform/LastErrorCode.h"
#include "platform/LongPath.h"
#include "platform/RestartOperations.h"

namespace zelvane {

namespace {

// How long a registration program may take before the action goes on without it.
constexpr DWORD kRegistrationWaitMs = 5000;

// The text without its last character, in the same target code page.
DualString WithoutLastCharacter(const DualString& text) {
  std::wstring wide = text.Wide();
  if (!wide.empty()) wide.pop_back();
  return DualString(wide.c_str(), text.TargetCodePage());
}

class ProcessHandles {
 public:
  ProcessHandles() = default;
  ~ProcessHandles() {
    if (info.hThread) CloseHandle(info.hThread);
    if (info.hProcess) CloseHandle(info.hProcess);
  }
  ProcessHandles(const ProcessHandles&) = delete;
  ProcessHandles& operator=(const ProcessHandles&) = delete;

  PROCESS_INFORMATION info = {};
};

}  // namespace

SetupResult FormComServerCommand(const wchar_t* windowsDir, const wchar_t* path, bool element64,
                                 bool registering, bool processWow64, bool system64,
                                 std::wstring* commandLine) {
  if (!commandLine || !path || !*path) return SETUP_E_INVALID_ARG;
  std::wstring line;
  if (HasExeExtension(path)) {
    // An out-of-process server registers itself.
    line = L"\"";
    line += path;
    line += registering ? L"\" /regserver" : L"\" /unregserver";
  } else {
    if (!windowsDir || !*windowsDir) return SETUP_E_INVALID_ARG;
    if (element64 && !system64) return SETUP_E_FAILED;
    line = windowsDir;
    if (line.back() == L'\\') line.pop_back();
    // With redirection off, System32 is the native folder: 64-bit regsvr32 on a 64-bit system.
    line += processWow64 && !element64 ? L"\\SysWow64\\regsvr32.exe" : L"\\System32\\regsvr32.exe";
    if (!registering) line += L" /u ";
    line += L" /s \"";
    line += path;
    line += L"\"";
  }
  // A cut line would run the program on another, shorter path.
  if (line.size() >= kComServerCommandChars) return SETUP_E_BUFFER_TOO_SMALL;
  commandLine->swap(line);
  return SETUP_OK;
}

bool DestinationFolder(const wchar_t* destination, std::wstring* folder) {
  const size_t length = std::wcslen(destination);
  if (length < MAX_PATH) {
    wchar_t buffer[MAX_PATH];
    wmemcpy(buffer, destination, length + 1);
    if (!PathRemoveFileSpecW(buffer) || !*buffer) return false;
    *folder = buffer;
    return true;
  }
  // Past the shell's limit the path is a full one: its folder ends at the last backslash,
  // the drive's root keeping its own.
  const std::wstring path = destination;
  const size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash == 0) return false;
  *folder = path.substr(0, path[slash - 1] == L':' ? slash + 1 : slash);
  return true;
}

namespace {

bool IsOwnExecutable(const std::wstring& path) {
  const std::wstring own = UsualFormOfPath(ModuleFilePath());
  const std::wstring named = UsualFormOfPath(path);
  return !own.empty() && CompareStringOrdinal(own.c_str(), static_cast<int>(own.size()), named.c_str(),
                                              static_cast<int>(named.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool RegisterComServer(const wchar_t* path, bool element64, bool registering) {
  wchar_t windowsDir[kPathBufferChars] = {};
  const UINT length = GetSystemWindowsDirectoryW(windowsDir, kPathBufferChars);
  if (length == 0) return false;
  if (length >= kPathBufferChars) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::wstring line;
  const SetupResult formed = FormComServerCommand(windowsDir, path, element64, registering,
                                                  IsProcessWow64(), IsSystem64Bit(), &line);
  if (formed != SETUP_OK) {
    SetLastError(formed);
    return false;
  }
  wchar_t commandLine[kComServerCommandChars] = {};
  wmemcpy(commandLine, line.c_str(), line.size() + 1);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  ProcessHandles child;
  if (!CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &child.info)) {
    return false;
  }
  // The outcome is not examined: a slow server is left running after the wait.
  WaitForSingleObject(child.info.hProcess, kRegistrationWaitMs);
  DWORD exitCode = 0;
  GetExitCodeProcess(child.info.hProcess, &exitCode);
  return true;
}

SetupResult FileAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                 DualString* description) {
  const SetupResult result = DescribeWith(descriptionRoot, description,
                                          {{L"$[src]", &source_}, {L"$[dest]", &destination_}});
  if (result != SETUP_OK) return result;
  if (register_) *description += L"Register=\"True\"";
  if (compareVersions_) *description += L"CmpVer=\"True\"";
  return SETUP_OK;
}

SetupResult FileAction::Execute(SetupContext* context) {
  SetupResult result = Load(0);
  if (result != SETUP_OK) return result;

  if (SkippedByOsMark(os_.Wide())) return SETUP_OK;
  const bool element64 = IsOs64Mark(os_.Wide());

  // A source in the extraction folder comes straight from the package while the package
  // has not been written out.
  PackageStage* package = context ? context->package : nullptr;
  UndoJournal* const undo = context ? context->undo : nullptr;
  std::wstring inPackage;
  auto fromPackage = [&] {
    return package && !package->extractedAll() && package->InPackage(source_.Wide(), &inPackage);
  };
  const InstallProgress progress = [context](uint64_t done, uint64_t total) {
    if (context && context->reportProgress) context->reportProgress(done, total);
  };

  const std::wstring source = source_.Wide();
  const wchar_t last = source.back();
  if (last == L'*' || last == L'\\') {
    if (last == L'*') {
      // Kept in the members: a retry sees the source ending in a backslash and copies the
      // same way without cutting the destination again.
      source_ = WithoutLastCharacter(source_);
      destination_ = WithoutLastCharacter(destination_);
    }
    // Also for an existing destination, whole ('.' or not): the chain checks that no link
    // of someone else's leads there. A missing one is made as before.
    std::wstring chain = destination_.Wide();
    if (IsDirectoryPath(chain.c_str())) chain += L'\\';
    bool newTree = false;
    result = RecordTreeFolderChain(undo, chain, &newTree);
    if (result != SETUP_OK) return result;
    result = CreateDirectoryChain(chain.c_str());
    if (result != SETUP_OK) return result;
    // Everything the tree writes is in the journal, flushed once, before the first write;
    // into a folder the run has just made, the folder's own entry says it all.
    UndoJournal* const eachFile = newTree ? nullptr : undo;
    TreeWriteRecorder recorder(eachFile, destination_.Wide());
    if (fromPackage()) {
      TreeWriteNotice notice;
      if (eachFile) {
        notice = [&recorder](const std::wstring& relative, bool folder) -> uint32_t {
          return relative.empty() ? recorder.Finish() : recorder.Entry(relative, folder);
        };
      }
      return package->InstallTree(inPackage, destination_.Wide(), progress, notice);
    }
    if (eachFile) {
      result = WalkFolder(source_.Wide(), [&recorder](const std::wstring& relative, bool folder) {
        return recorder.Entry(relative, folder);
      });
      if (result == SETUP_OK) result = recorder.Finish();
      if (result != SETUP_OK) return result;
    }
    return CopyTree(source_.Wide(), destination_.Wide());
  }

  const wchar_t* destination = destination_.Wide();
  std::wstring folderPath;
  if (!DestinationFolder(destination, &folderPath)) return SETUP_E_NO_DATA;
  // The destination's folder is a folder, whatever full stops its path holds
  // ("App 2.0\bin", a user named john.doe): the trailing backslash tells the chain so.
  if (folderPath.back() != L'\\') folderPath += L'\\';
  result = RecordFolderChain(undo, folderPath);
  if (result != SETUP_OK) return result;
  result = CreateDirectoryChain(folderPath.c_str());
  if (result != SETUP_OK) return result;
  result = RecordFileWrite(undo, destination);
  if (result != SETUP_OK) return result;
  if (fromPackage()) {
    result = package->InstallFile(inPackage, destination, compareVersions_, progress);
  } else if (IsOwnExecutable(source)) {
    // The running executable is copied from the file that was started, never from whatever
    // is at its path now: that could be another program put there since.
    void* const started = PinnedOwnImageFile();
    result = started ? CopyOpenFileReplacing(started, destination, compareVersions_)
                     : ERROR_INVALID_DATA;
  } else {
    result = CopyFileReplacing(source_.Wide(), destination, compareVersions_);
  }
  if (result != SETUP_OK) return result;
  // A newer file kept by the version comparison is registered all the same.
  if (register_) {
    result = RecordComRegistration(undo, destination, element64, true);
    if (result != SETUP_OK) return result;
    if (!RegisterComServer(destination, element64, true)) return LastErrorCode();
  }
  return SETUP_OK;
}

SetupAction* CreateFileAction(ScriptNode* element) {
  return new (std::nothrow) FileAction(element);
}

}  // namespace zelvane
