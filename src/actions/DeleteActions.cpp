// The DelFile and DelDir actions: remove single files and whole folders that an installation put
// on disk (DeleteActions.h).
#include "actions/DeleteActions.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwchar>
#include <new>

#include "actions/FileAction.h"
#include "actions/FileUndo.h"
#include "platform/FileTree.h"
#include "platform/LinkGuard.h"
#include "platform/LongPath.h"
#include "platform/RestartOperations.h"
#include "platform/ScopedHandle.h"

namespace zelvane {

namespace {

// PathIsDirectoryEmptyW at any length: false for a missing path and for a file.
bool IsEmptyFolder(const wchar_t* path) {
  if (!IsDirectoryPath(path)) return false;
  std::wstring pattern = path;
  if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  ScopedFindHandle find(FindFirstFileW(LongPath(pattern).c_str(), &data));
  if (!find.valid()) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0) return false;
  } while (FindNextFileW(find.get(), &data));
  return true;
}

}  // namespace

SetupResult DelFileAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                    DualString* description) {
  const SetupResult result = DescribeWith(descriptionRoot, description, {{L"$[src]", &source_}});
  if (result != SETUP_OK) return result;
  if (unregister_) *description += L" UnRegister=\"True\"";
  return SETUP_OK;
}

SetupResult DelFileAction::Execute(SetupContext* context) {
  SetupResult result = Load(0);
  if (result != SETUP_OK) return result;
  if (SkippedByOsMark(os_.Wide())) return SETUP_OK;
  const bool element64 = IsOs64Mark(os_.Wide());

  const wchar_t* path = source_.Wide();
  UndoJournal* const undo = context ? context->undo : nullptr;
  // Only a file that is there can be unregistered; whatever the server answers, the file
  // goes. Unregistering loads the file: never one reached through a link of someone else's.
  if (unregister_ && GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES &&
      !IsDirectoryPath(path)) {
    const uint32_t checked = CheckFilePath(path);
    if (checked == kRefusedLinkError) return static_cast<SetupResult>(checked);
    if (checked == 0) {
      result = RecordComRegistration(undo, path, element64, false);
      if (result != SETUP_OK) return result;
      RegisterComServer(path, element64, false);
    }
  }
  // With a journal the file is moved aside, and deleted for good only if the run succeeds.
  bool moved = false;
  result = MoveAsideForDeletion(undo, path, &moved);
  if (result != SETUP_OK || moved) return result;
  result = RecordFileDeletion(undo, path);
  if (result != SETUP_OK) return result;
  return DeleteFileOrDefer(path);
}

SetupResult DelDirAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                   DualString* description) {
  const SetupResult result = DescribeWith(descriptionRoot, description, {{L"$[src]", &source_}});
  if (result != SETUP_OK) return result;
  if (checkEmpty_) *description += L" CheckIsEmpty=\"True\"";
  return SETUP_OK;
}

SetupResult DelDirAction::Execute(SetupContext* context) {
  SetupResult result = Load(0);
  if (result != SETUP_OK) return result;
  // False also for a missing path and for a file: nothing to do then.
  if (checkEmpty_ && !IsEmptyFolder(source_.Wide())) return SETUP_OK;
  UndoJournal* const undo = context ? context->undo : nullptr;
  bool moved = false;
  result = MoveAsideForDeletion(undo, source_.Wide(), &moved);
  if (result != SETUP_OK || moved) return result;
  result = RecordTreeDeletion(undo, source_.Wide());
  if (result != SETUP_OK) return result;
  return DeleteTree(source_.Wide());
}

SetupAction* CreateDelFileAction(ScriptNode* element) {
  return new (std::nothrow) DelFileAction(element);
}

SetupAction* CreateDelDirAction(ScriptNode* element) {
  return new (std::nothrow) DelDirAction(element);
}

}  // namespace zelvane
