// What the certificate, trusted-site and scheduled-task actions write into the run's undo
// journal before they change anything, and how those entries are taken back:
//   - a certificate a store did not hold is removed again (found by its SHA-1); one that is
//     deleted or replaced is kept serialized with its properties and added again;
//   - a trusted-site pattern is mapped or unmapped until it is as it was;
//   - a scheduled task the run made is deleted; one it replaced or deleted is made again
//     from what was read of it (program, parameters, folder, comment, creator, flags, limits,
//     account and triggers).
// Every recording function does nothing without a journal (rollback off) and returns 0
// then; otherwise it returns 0 once the entry is on disk, or why it is not (the action then
// changes nothing).
//
// Caveats: a task that ran under another account with a password comes back under that
// account without the password, which the system does not give out. Wine lists no zone
// mappings (E_NOTIMPL), so there the trusted-site entries cannot be recorded.
#pragma once

#include <windows.h>
#include <wincrypt.h>
#include <mstask.h>

#include "actions/TaskSchedulerAction.h"
#include "actions/TrustedSiteActions.h"
#include "engine/UndoJournal.h"
#include "engine/UndoRecord.h"
#include "platform/EngineCodes.h"

namespace zelvane {

// cert is about to be added to store, opened by storeName (OpenCertStoreByName), replacing
// an equal one.
SetupResult RecordCertificateAddition(UndoJournal* journal, HCERTSTORE store,
                                      const wchar_t* storeName, PCCERT_CONTEXT cert);

// cert, in the store opened by storeName, is about to be deleted.
SetupResult RecordCertificateDeletion(UndoJournal* journal, const wchar_t* storeName,
                                      PCCERT_CONTEXT cert);

// The pattern's mapping to the Trusted sites zone is about to change; read through
// supplied (may be null: the system's objects).
SetupResult RecordTrustedSite(UndoJournal* journal, const wchar_t* pattern,
                              const ZoneInterfaces* supplied);

// The task of that name is about to be created or replaced (Create), deleted (Delete; a
// missing task gives no entry), or started or ended (Run, End: noted as not undoable).
SetupResult RecordScheduledTask(UndoJournal* journal, ITaskScheduler* scheduler,
                                const wchar_t* name, TaskOperation operation);

// Takes back a kTrustedSite entry through supplied (may be null: the system's objects).
SetupResult TakeBackTrustedSite(const UndoRecord& record, const ZoneInterfaces* supplied);

}  // namespace zelvane
