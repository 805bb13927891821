// The SetAppTaskScheduler action and its service: create, delete, start or end a scheduled task
// through the Task Scheduler 1.0 COM interfaces (ITaskScheduler, ITask) (TaskSchedulerAction.h).
#include "actions/TaskSchedulerAction.h"

#include <objbase.h>
#include <objidl.h>

#include <cwchar>
#include <new>

#include "actions/SystemStoreUndo.h"
#include "engine/SetupContext.h"
#include "platform/ComScope.h"
#include "platform/RegistryData.h"

namespace zelvane {

namespace {

// Identifiers published by the system, spelled out so no import library is needed for them.
constexpr CLSID kTaskSchedulerClass = {0x148BD52A, 0xA2AB, 0x11CE,
                                       {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
// These identifiers are the system's published ones for the Task Scheduler class, its
// ITaskScheduler interface, the task class, ITask and IPersistFile; an error in any byte makes
// CoCreateInstance, Activate, NewWorkItem or QueryInterface fail.
constexpr IID kTaskSchedulerIid = {0x148BD527, 0xA2AB, 0x11CE,
                                   {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
constexpr CLSID kTaskClass = {0x148BD520, 0xA2AB, 0x11CE,
                              {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
constexpr IID kTaskIid = {0x148BD524, 0xA2AB, 0x11CE,
                          {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
constexpr IID kPersistFileIid = {0x0000010B, 0x0000, 0x0000,
                                 {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Uses the header's constant, so the checks in CreateTask and ManageScheduledTask match what
// DeleteScheduledTask returns for a name the scheduler does not hold.
constexpr HRESULT kNoSuchTask = kNoSuchScheduledTask;
constexpr HRESULT kSharingViolation = static_cast<HRESULT>(0x80070020);

// Only failing codes pass through; every success code, S_FALSE included, becomes SETUP_OK.
SetupResult AsResult(HRESULT hr) { return FAILED(hr) ? static_cast<SetupResult>(hr) : SETUP_OK; }

HRESULT CreateTask(ITaskScheduler* scheduler, const wchar_t* name, const wchar_t* program,
                   const wchar_t* parameters, uint32_t intervalMinutes, const wchar_t* comment) {
  // Any old task of that name goes first. A missing one is not an error, so a new name proceeds.
  // Any other failure, such as a sharing violation that outlasts the retries, returns before a new
  // task is made.
  HRESULT hr = DeleteScheduledTask(scheduler, name);
  if (FAILED(hr) && hr != kNoSuchTask) return hr;

  ComRef<ITask> task;
  hr = NewScheduledTask(scheduler, name, task.typed());
  if (FAILED(hr)) return hr;

  // ITask is an IScheduledWorkItem by inheritance, so its flags are set through it; Wine's
  // task object answers no QueryInterface for IScheduledWorkItem.
  DWORD flags = 0;
  // GetFlags' result is not checked; flags stays 0 if it fails, and the OR still sets the
  // logged-on flag.
  task->GetFlags(&flags);
  task->SetFlags(flags | TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);

  // The outcome of these four is not part of the result: a task without them still runs.
  task->SetApplicationName(program);
  task->SetParameters(parameters ? parameters : L"");
  wchar_t user[MAX_PATH] = {};
  DWORD userLength = MAX_PATH;
  // If GetUserNameW fails, an empty account name is passed instead of a partial one.
  if (!GetUserNameW(user, &userLength)) user[0] = L'\0';
  // No password is given; the task carries the run-only-if-logged-on flag set above.
  task->SetAccountInformation(user, nullptr);
  task->SetComment(comment ? comment : L"");

  ComRef<ITaskTrigger> trigger;
  WORD triggerIndex = 0;
  // A trigger failure returns before SaveScheduledTask, so this new task is never stored, though
  // any old one is already deleted.
  hr = task->CreateTrigger(&triggerIndex, trigger.typed());
  if (FAILED(hr)) return hr;
  SYSTEMTIME today = {};
  // The begin date comes from UTC, so near midnight it can differ by a day from the local date.
  GetSystemTime(&today);
  TASK_TRIGGER settings = MakeDailyTaskTrigger(today, intervalMinutes);
  hr = trigger->SetTrigger(&settings);
  if (FAILED(hr)) return hr;

  // Until this save the task exists only in this process.
  return SaveScheduledTask(task.get());
}

HRESULT RunTask(ITaskScheduler* scheduler, const wchar_t* name) {
  ComRef<ITask> task;
  HRESULT hr = OpenScheduledTask(scheduler, name, task.typed());
  if (FAILED(hr)) return hr;
  return task->Run();
}

HRESULT EndTask(ITaskScheduler* scheduler, const wchar_t* name) {
  ComRef<ITask> task;
  HRESULT hr = OpenScheduledTask(scheduler, name, task.typed());
  if (FAILED(hr)) return hr;
  HRESULT status = S_OK;
  hr = task->GetStatus(&status);
  if (FAILED(hr)) return hr;
  // Only a running task is terminated; an idle task, or one that never ran, gives S_OK without a
  // Terminate call.
  if (status != SCHED_S_TASK_RUNNING) return S_OK;
  return task->Terminate();
}

}  // namespace

HRESULT CreateTaskScheduler(ITaskScheduler** scheduler) {
  *scheduler = nullptr;
  // The out pointer is cleared first, so the caller's ComRef holds null when creation fails.
  return CoCreateInstance(kTaskSchedulerClass, nullptr, CLSCTX_INPROC_SERVER, kTaskSchedulerIid,
                          reinterpret_cast<void**>(scheduler));
}

// The scheduler service reads a task's file as soon as it is written, and while it does, the
// file cannot be deleted: such a deletion is retried for up to about a second.
HRESULT DeleteScheduledTask(ITaskScheduler* scheduler, const wchar_t* name) {
  HRESULT hr = scheduler->Delete(name);
  // At most 11 Delete calls: the first plus 10 retries 100 ms apart. Any result other than a
  // sharing violation, success or kNoSuchTask included, ends the loop.
  for (int attempt = 0; hr == kSharingViolation && attempt < 10; ++attempt) {
    Sleep(100);
    hr = scheduler->Delete(name);
  }
  return hr;
}

HRESULT OpenScheduledTask(ITaskScheduler* scheduler, const wchar_t* name, ITask** task) {
  *task = nullptr;
  return scheduler->Activate(name, kTaskIid, reinterpret_cast<IUnknown**>(task));
}

HRESULT NewScheduledTask(ITaskScheduler* scheduler, const wchar_t* name, ITask** task) {
  *task = nullptr;
  return scheduler->NewWorkItem(name, kTaskClass, kTaskIid, reinterpret_cast<IUnknown**>(task));
}

HRESULT SaveScheduledTask(ITask* task) {
  ComRef<IPersistFile> file;
  // Saving goes through the task's IPersistFile. A null file name with TRUE writes the file the
  // task already has under its name, and SaveCompleted is called whatever Save returned.
  HRESULT hr = task->QueryInterface(kPersistFileIid, file.out());
  if (FAILED(hr)) return hr;
  hr = file->Save(nullptr, TRUE);
  file->SaveCompleted(nullptr);
  return hr;
}

TaskOperation TaskOperationFromType(const wchar_t* type) {
  // Null counts as Create, as unknown text does. The match is case-sensitive, so "delete" also
  // gives Create.
  if (!type) return TaskOperation::Create;
  if (std::wcscmp(type, L"Delete") == 0) return TaskOperation::Delete;
  if (std::wcscmp(type, L"Run") == 0) return TaskOperation::Run;
  if (std::wcscmp(type, L"End") == 0) return TaskOperation::End;
  return TaskOperation::Create;
}

TASK_TRIGGER MakeDailyTaskTrigger(const SYSTEMTIME& todayUtc, uint32_t intervalMinutes) {
  TASK_TRIGGER trigger = {};
  trigger.cbTriggerSize = sizeof(TASK_TRIGGER);
  trigger.wBeginYear = todayUtc.wYear;
  trigger.wBeginMonth = todayUtc.wMonth;
  trigger.wBeginDay = todayUtc.wDay;
  // Runs start at 00:01 and repeat every intervalMinutes for 1440 minutes, that is 24 hours. For
  // example, 60 gives runs at 00:01, 01:01 and so on up to 23:01.
  trigger.wStartHour = 0;
  trigger.wStartMinute = 1;
  trigger.MinutesDuration = 1440;
  trigger.MinutesInterval = intervalMinutes;
  // With no flags, TASK_TRIGGER_FLAG_HAS_END_DATE is clear, so the trigger has no end date.
  trigger.rgFlags = 0;
  trigger.TriggerType = TASK_TIME_TRIGGER_DAILY;
  trigger.Type.Daily.DaysInterval = 1;
  return trigger;
}

SetupResult ManageScheduledTask(const wchar_t* name, const wchar_t* program,
                                const wchar_t* parameters, uint32_t intervalMinutes,
                                TaskOperation operation, const wchar_t* comment,
                                UndoJournal* journal) {
  // These early returns come before COM and the journal, so skipped work records nothing.
  if (!name || !*name) return SETUP_OK;
  if (operation == TaskOperation::Create && (!program || !*program || intervalMinutes == 0)) {
    return SETUP_OK;
  }
  // The apartment is declared before the ComRefs, so the scheduler is released before COM is
  // uninitialised.
  ScopedComApartment apartment;
  if (!apartment.usable()) return static_cast<SetupResult>(apartment.result());

  ComRef<ITaskScheduler> scheduler;
  HRESULT hr = CreateTaskScheduler(scheduler.typed());
  if (FAILED(hr)) return static_cast<SetupResult>(hr);
  // Recording needs the scheduler to read the task as it is now, and comes before any change; a
  // journal failure returns with the machine unchanged.
  const SetupResult recorded = RecordScheduledTask(journal, scheduler.get(), name, operation);
  if (recorded != SETUP_OK) return recorded;

  switch (operation) {
    case TaskOperation::Create:
      hr = CreateTask(scheduler.get(), name, program, parameters, intervalMinutes, comment);
      break;
    case TaskOperation::Delete:
      hr = DeleteScheduledTask(scheduler.get(), name);
      if (hr == kNoSuchTask) hr = S_OK;
      break;
    case TaskOperation::Run:
      hr = RunTask(scheduler.get(), name);
      break;
    case TaskOperation::End:
      hr = EndTask(scheduler.get(), name);
      break;
  }
  return AsResult(hr);
}

SetupResult SetAppTaskSchedulerAction::Describe(ScriptNode* descriptionRoot, SetupContext*,
                                                DualString* description) {
  // Every placeholder counts in the entry's own text too, as in the other action types; the
  // bracketed part is the values themselves, so a value is never read as a placeholder.
  const SetupResult result =
      DescribeWith(descriptionRoot, description,
                   {{L"$[name]", &name_}, {L"$[type]", &type_}, {L"$[AppPath]", &appPath_},
                    {L"$[Param]", &param_}});
  if (result != SETUP_OK) return result;
  // Same case-sensitive test as TaskOperationFromType. For example, AppPath "app.exe" with Param
  // "/q" appends "[app.exe /q]".
  if (std::wcscmp(type_.Wide(), L"Create") == 0) {
    *description += L"[";
    *description += appPath_;
    *description += L" ";
    *description += param_;
    *description += L"]";
  }
  return SETUP_OK;
}

SetupResult SetAppTaskSchedulerAction::Execute(SetupContext* context) {
  // A load failure returns before COM or the journal are touched.
  const SetupResult loaded = Load(0);
  if (loaded != SETUP_OK) return loaded;
  // The action's description becomes the task's comment. Without a context no journal is passed,
  // and no entry is recorded.
  return ManageScheduledTask(name_.Wide(), appPath_.Wide(), param_.Wide(), intervalMinutes_,
                             TaskOperationFromType(type_.Wide()), description_.Wide(),
                             context ? context->undo : nullptr);
}

SetupAction* CreateSetAppTaskSchedulerAction(ScriptNode* element) {
  // The factory gets null, not an exception, when allocation fails.
  return new (std::nothrow) SetAppTaskSchedulerAction(element);
}

}  // namespace zelvane
