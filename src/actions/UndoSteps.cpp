// Taking back one entry of the undo journal by the family of actions that wrote it
// (UndoSteps.h).
#include "actions/UndoSteps.h"

#include "actions/FileUndo.h"
#include "platform/PlatformServices.h"

namespace zelvane {

SetupResult TakeBack(const UndoRecord& record) { return UndoSteps()(record); }

SetupResult UndoSteps::operator()(const UndoRecord& record) {
  if (record.kind != UndoKind::kFileCreated) folder_.Release();
  switch (record.kind) {
    case UndoKind::kFileCreated:
    case UndoKind::kFileKept:
    case UndoKind::kFolderCreated:
    case UndoKind::kFolderDeleted:
    case UndoKind::kComRegistered:
    case UndoKind::kComUnregistered:
    case UndoKind::kMovedAside:
    case UndoKind::kTreeCreated: {
      // Paths were recorded as the actions saw them, with redirection off.
      ScopedFsRedirectionOff redirectionOff;
      return TakeBackFileRecord(record, &folder_);
    }
    case UndoKind::kRegistryValue:
    case UndoKind::kRegistryKeyCreated:
    case UndoKind::kRegistryKeyDeleted:
      return TakeBackRegistryRecord(record);
    case UndoKind::kCertificateAdded:
    case UndoKind::kCertificateRemoved:
    case UndoKind::kTrustedSite:
    case UndoKind::kTask:
      return TakeBackSystemStoreRecord(record);
    case UndoKind::kRunStarted:
    case UndoKind::kNotUndoable:
      return SETUP_OK;
  }
  return SETUP_E_INVALID_ARG;
}

}  // namespace zelvane
