// The SetAppTaskScheduler action and its service: create, delete, start or end a scheduled
// task through the Task Scheduler 1.0 COM interfaces (ITaskScheduler, ITask).
//
// Changes on the machine: a created task is stored by the Task Scheduler under its name
// (replacing any task of that name) and starts its program every day from 00:01 for 24 hours
// at the given interval, as the current user and only while that user is logged on. A create
// that fails after the old task was deleted leaves no task of that name.
//
// Caveats: COM is initialised (single-threaded apartment) on the calling thread for the
// length of each call; a thread already in the multithreaded apartment keeps it. Success
// codes other than S_OK come back as 0. A deletion that meets a sharing violation (the
// scheduler service reading the task's file) is retried for about a second before it fails.
// The action leaves file-system redirection alone. With an undo journal, Create and Delete
// record the task as it was (SystemStoreUndo.h) and Run and End that they cannot be taken
// back, before they change anything.
#pragma once

#include <windows.h>
#include <mstask.h>

#include <cstdint>

#include "actions/ActionAttributes.h"
#include "engine/SetupAction.h"
#include "platform/EngineCodes.h"
#include "script/DualString.h"

namespace zelvane {

class UndoJournal;

// The scheduler's answer for a task name it does not hold.
constexpr HRESULT kNoSuchScheduledTask = static_cast<HRESULT>(0x80070002);

// The system's Task Scheduler (COM must be usable on the thread). S_OK or a failing HRESULT.
HRESULT CreateTaskScheduler(ITaskScheduler** scheduler);
// Deletes the task, retrying while the scheduler service holds its file; kNoSuchScheduledTask
// when there is none.
HRESULT DeleteScheduledTask(ITaskScheduler* scheduler, const wchar_t* name);
// The stored task of that name, or a new one not yet saved.
HRESULT OpenScheduledTask(ITaskScheduler* scheduler, const wchar_t* name, ITask** task);
HRESULT NewScheduledTask(ITaskScheduler* scheduler, const wchar_t* name, ITask** task);
// Stores the task under its name.
HRESULT SaveScheduledTask(ITask* task);

enum class TaskOperation : int32_t { Create = 0, Delete = 1, Run = 2, End = 3 };

// "Create", "Delete", "Run", "End" (exact case); any other text is Create.
TaskOperation TaskOperationFromType(const wchar_t* type);

// The trigger of a created task: daily from todayUtc's date at 00:01, for 1440 minutes,
// repeating every intervalMinutes, no end date.
TASK_TRIGGER MakeDailyTaskTrigger(const SYSTEMTIME& todayUtc, uint32_t intervalMinutes);

// Performs the operation on the task called name. program, parameters and comment are used
// by Create only (parameters and comment may be null). Returns 0 without doing anything for
// an empty name, or for Create with an empty program or a zero interval. Delete of a missing
// task and End of a task that is not running return 0. Otherwise 0 or a failing HRESULT, or
// the journal's failure (then nothing was changed).
SetupResult ManageScheduledTask(const wchar_t* name, const wchar_t* program,
                                const wchar_t* parameters, uint32_t intervalMinutes,
                                TaskOperation operation, const wchar_t* comment,
                                UndoJournal* journal = nullptr);

// <SetAppTaskScheduler Name Type [AppPath] [Param] [Interval] [Description]/>. AppPath and
// Interval are required when Type is exactly "Create"; AppPath, Param and Interval may not
// be present and empty.
class SetAppTaskSchedulerAction : public SetAppTaskSchedulerAttributes {
 public:
  explicit SetAppTaskSchedulerAction(ScriptNode* element) : SetAppTaskSchedulerAttributes(element) {}

  // "$[name]", "$[type]", "$[AppPath]" and "$[Param]" replaced; for Type "Create"
  // "[AppPath Param]" is appended.
  SetupResult Describe(ScriptNode* descriptionRoot, SetupContext* context,
                       DualString* description) override;
  // ManageScheduledTask with the operation of Type.
  SetupResult Execute(SetupContext* context) override;
};

// Creator for the action factory; null when the object cannot be allocated.
SetupAction* CreateSetAppTaskSchedulerAction(ScriptNode* element);

}  // namespace zelvane
