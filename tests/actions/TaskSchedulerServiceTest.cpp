/*
 * Tests of the scheduled-task action. They cover how operation text maps to TaskOperation, the
 * daily trigger MakeDailyTaskTrigger builds, and ManageScheduledTask creating, replacing,
 * deleting, running and ending a task. The service tests share ScheduledTaskTest, bound to
 * kTaskName, so every test starts with no task of that name. Success is judged from what the
 * machine's own scheduler reads back, not from the action's results alone.
 */
#include "actions/TaskSchedulerAction.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <string>

#include "actions/TaskSchedulerProbe.h"

namespace zelvane {
namespace {

constexpr wchar_t kTaskName[] = L"ZelvaneTestTask";
// The program is never created on disk; the scheduler stores the path as given, spaces included.
constexpr wchar_t kProgram[] = L"C:\\Program Files\\Zelvane Example\\tool.exe";
using testing::kNoSuchTask;

class TaskSchedulerServiceTest : public testing::ScheduledTaskTest {
 protected:
  TaskSchedulerServiceTest() : ScheduledTaskTest(kTaskName) {}
};

// Matching is exact and case-sensitive. Lower-case, empty, unknown and null text all fall back to
// Create.
TEST(TaskOperationTest, TypeTextMapsExactlyWithCreateForAnythingElse) {
  EXPECT_EQ(TaskOperation::Create, TaskOperationFromType(L"Create"));
  EXPECT_EQ(TaskOperation::Delete, TaskOperationFromType(L"Delete"));
  EXPECT_EQ(TaskOperation::Run, TaskOperationFromType(L"Run"));
  EXPECT_EQ(TaskOperation::End, TaskOperationFromType(L"End"));
  for (const wchar_t* other : {L"create", L"delete", L"END", L"", L"Remove"}) {
    EXPECT_EQ(TaskOperation::Create, TaskOperationFromType(other));
  }
  EXPECT_EQ(TaskOperation::Create, TaskOperationFromType(nullptr));
}

// Traced: on 2024-02-29 at 17:45 with interval 30, the trigger begins that day at 00:01 rather
// than 17:45. It lasts 1440 minutes (24 hours), repeats every 30 minutes and has no end date. The
// leap day is copied as given.
TEST(TaskOperationTest, TriggerRunsDailyFromOneMinutePastMidnightAllDay) {
  SYSTEMTIME today = {};
  today.wYear = 2024;
  today.wMonth = 2;
  today.wDay = 29;
  today.wHour = 17;
  today.wMinute = 45;
  const TASK_TRIGGER t = MakeDailyTaskTrigger(today, 30);
  EXPECT_EQ(48, t.cbTriggerSize);
  EXPECT_EQ(2024, t.wBeginYear);
  EXPECT_EQ(2, t.wBeginMonth);
  EXPECT_EQ(29, t.wBeginDay);
  // A zero sum means all three end fields are zero, so no end date is set.
  EXPECT_EQ(0, t.wEndYear + t.wEndMonth + t.wEndDay);
  EXPECT_EQ(0, t.wStartHour);
  EXPECT_EQ(1, t.wStartMinute);
  EXPECT_EQ(1440u, t.MinutesDuration);
  EXPECT_EQ(30u, t.MinutesInterval);
  EXPECT_EQ(0u, t.rgFlags);
  EXPECT_EQ(TASK_TIME_TRIGGER_DAILY, t.TriggerType);
  EXPECT_EQ(1, t.Type.Daily.DaysInterval);
  EXPECT_EQ(0, t.Reserved1);
  EXPECT_EQ(0, t.Reserved2);
  EXPECT_EQ(0, t.wRandomMinutesInterval);
}

TEST_F(TaskSchedulerServiceTest, CreatedTaskReadsBackWithProgramCommentFlagsAndTrigger) {
  SYSTEMTIME before = {};
  // before and after bracket the call, both in UTC.
  GetSystemTime(&before);
  ASSERT_EQ(SETUP_OK, ManageScheduledTask(kTaskName, kProgram, L"/auto", 30,
                                          TaskOperation::Create, L"Example"));
  SYSTEMTIME after = {};
  GetSystemTime(&after);

  HRESULT hr = S_OK;
  ITask* task = Open(&hr);
  ASSERT_NE(nullptr, task) << std::hex << hr;
  LPWSTR text = nullptr;
  ASSERT_EQ(S_OK, task->GetApplicationName(&text));
  EXPECT_EQ(std::wstring(kProgram), Take(text));
  ASSERT_EQ(S_OK, task->GetParameters(&text));
  EXPECT_EQ(L"/auto", Take(text));
  ASSERT_EQ(S_OK, task->GetComment(&text));
  EXPECT_EQ(L"Example", Take(text));
  DWORD flags = 0;
  ASSERT_EQ(S_OK, task->GetFlags(&flags));
  // Only the logged-on bit is checked; other flags may also be set.
  EXPECT_EQ(static_cast<DWORD>(TASK_FLAG_RUN_ONLY_IF_LOGGED_ON),
            flags & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);

  WORD count = 0;
  ASSERT_EQ(S_OK, task->GetTriggerCount(&count));
  ASSERT_EQ(1, count);
  ITaskTrigger* trigger = nullptr;
  ASSERT_EQ(S_OK, task->GetTrigger(0, &trigger));
  TASK_TRIGGER t = {};
  t.cbTriggerSize = sizeof(t);
  ASSERT_EQ(S_OK, trigger->GetTrigger(&t));
  trigger->Release();
  task->Release();

  EXPECT_EQ(TASK_TIME_TRIGGER_DAILY, t.TriggerType);
  EXPECT_EQ(1, t.Type.Daily.DaysInterval);
  EXPECT_EQ(0, t.wStartHour);
  EXPECT_EQ(1, t.wStartMinute);
  EXPECT_EQ(1440u, t.MinutesDuration);
  EXPECT_EQ(30u, t.MinutesInterval);
  EXPECT_EQ(0, t.wEndYear);
  // Today's UTC date (the run may straddle midnight).
  const bool isBefore = t.wBeginYear == before.wYear && t.wBeginMonth == before.wMonth &&
                        t.wBeginDay == before.wDay;
  const bool isAfter = t.wBeginYear == after.wYear && t.wBeginMonth == after.wMonth &&
                       t.wBeginDay == after.wDay;
  EXPECT_TRUE(isBefore || isAfter) << t.wBeginYear << "-" << t.wBeginMonth << "-" << t.wBeginDay;
}

// Replacement is total. Null parameters and comment read back empty rather than keeping /auto and
// First, and there is still one trigger, now every 15 minutes.
TEST_F(TaskSchedulerServiceTest, CreatingAgainReplacesTheTask) {
  ASSERT_EQ(SETUP_OK, ManageScheduledTask(kTaskName, kProgram, L"/auto", 30,
                                          TaskOperation::Create, L"First"));
  ASSERT_EQ(SETUP_OK, ManageScheduledTask(kTaskName, L"C:\\other.exe", nullptr, 15,
                                          TaskOperation::Create, nullptr));
  HRESULT hr = S_OK;
  ITask* task = Open(&hr);
  ASSERT_NE(nullptr, task) << std::hex << hr;
  LPWSTR text = nullptr;
  ASSERT_EQ(S_OK, task->GetApplicationName(&text));
  EXPECT_EQ(L"C:\\other.exe", Take(text));
  ASSERT_EQ(S_OK, task->GetParameters(&text));
  EXPECT_EQ(L"", Take(text));
  ASSERT_EQ(S_OK, task->GetComment(&text));
  EXPECT_EQ(L"", Take(text));
  WORD count = 0;
  ASSERT_EQ(S_OK, task->GetTriggerCount(&count));
  EXPECT_EQ(1, count);
  ITaskTrigger* trigger = nullptr;
  ASSERT_EQ(S_OK, task->GetTrigger(0, &trigger));
  TASK_TRIGGER t = {};
  t.cbTriggerSize = sizeof(t);
  ASSERT_EQ(S_OK, trigger->GetTrigger(&t));
  EXPECT_EQ(15u, t.MinutesInterval);
  trigger->Release();
  task->Release();
}

// Each case lacks an interval, a program or a name. The call still returns SETUP_OK but stores
// nothing.
TEST_F(TaskSchedulerServiceTest, CreateWithoutProgramOrIntervalDoesNothing) {
  const struct {
    const wchar_t* name;
    const wchar_t* program;
    uint32_t interval;
  } cases[] = {
      {kTaskName, kProgram, 0},
      {kTaskName, L"", 30},
      {kTaskName, nullptr, 30},
      {L"", kProgram, 30},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SETUP_OK, ManageScheduledTask(c.name, c.program, nullptr, c.interval,
                                            TaskOperation::Create, nullptr));
    HRESULT hr = S_OK;
    EXPECT_EQ(nullptr, Open(&hr));
    // kNoSuchTask is what Activate returns when no task of the name exists. For the empty-name
    // case, this shows that kTaskName was not created instead.
    EXPECT_EQ(kNoSuchTask, hr);
  }
}

// Deleting twice must succeed both times: a task that is already gone is not an error.
TEST_F(TaskSchedulerServiceTest, DeleteRemovesTheTaskAndAMissingOneIsFine) {
  ASSERT_EQ(SETUP_OK, ManageScheduledTask(kTaskName, kProgram, nullptr, 30,
                                          TaskOperation::Create, nullptr));
  EXPECT_EQ(SETUP_OK, ManageScheduledTask(kTaskName, nullptr, nullptr, 0,
                                          TaskOperation::Delete, nullptr));
  HRESULT hr = S_OK;
  EXPECT_EQ(nullptr, Open(&hr));
  EXPECT_EQ(kNoSuchTask, hr);
  EXPECT_EQ(SETUP_OK, ManageScheduledTask(kTaskName, nullptr, nullptr, 0,
                                          TaskOperation::Delete, nullptr));
}

TEST_F(TaskSchedulerServiceTest, DeleteRightAfterCreateSucceeds) {
  // The scheduler service reads a job file as soon as it is written.
  for (int i = 0; i < 15; ++i) {
    // Fifteen rounds give the scheduler service repeated chances to be reading the file at the
    // moment of deletion, and each deletion must still succeed.
    ASSERT_EQ(SETUP_OK, ManageScheduledTask(kTaskName, kProgram, nullptr, 30,
                                            TaskOperation::Create, nullptr)) << i;
    ASSERT_EQ(SETUP_OK, ManageScheduledTask(kTaskName, nullptr, nullptr, 0,
                                            TaskOperation::Delete, nullptr)) << i;
  }
}

// The freshly created task is first checked to be not running, so End is shown to change nothing
// rather than to stop something.
TEST_F(TaskSchedulerServiceTest, EndOfATaskThatIsNotRunningChangesNothing) {
  ASSERT_EQ(SETUP_OK, ManageScheduledTask(kTaskName, kProgram, L"/auto", 30,
                                          TaskOperation::Create, L"Example"));
  HRESULT hr = S_OK;
  ITask* task = Open(&hr);
  ASSERT_NE(nullptr, task);
  HRESULT statusBefore = S_OK;
  ASSERT_EQ(S_OK, task->GetStatus(&statusBefore));
  task->Release();
  ASSERT_NE(SCHED_S_TASK_RUNNING, statusBefore);

  EXPECT_EQ(SETUP_OK, ManageScheduledTask(kTaskName, nullptr, nullptr, 0, TaskOperation::End,
                                          nullptr));
  task = Open(&hr);
  ASSERT_NE(nullptr, task);
  HRESULT statusAfter = S_OK;
  ASSERT_EQ(S_OK, task->GetStatus(&statusAfter));
  task->Release();
  EXPECT_EQ(statusBefore, statusAfter);
}

// Exit code 10 means COM could not be set up, and 11 means the call changed this thread's COM
// state. Otherwise the thread returns the SetupResult, which the test expects to be 0.
DWORD WINAPI CreateFromMultithreadedApartment(void*) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 10;
  const SetupResult result =
      ManageScheduledTask(kTaskName, kProgram, L"/mta", 30, TaskOperation::Create, nullptr);
  // The thread's own COM must still be there: a second initialisation only counts up.
  const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Undoes the count added by a successful second call; the next line undoes the thread's own
  // initialisation.
  if (SUCCEEDED(again)) CoUninitialize();
  CoUninitialize();
  if (again != S_FALSE) return 11;
  return result;
}

TEST_F(TaskSchedulerServiceTest, WorksOnAThreadAlreadyInTheMultithreadedApartment) {
  // No argument is passed: the thread uses the shared task name and program constants.
  HANDLE thread = CreateThread(nullptr, 0, CreateFromMultithreadedApartment, nullptr, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
  DWORD exitCode = 99;
  GetExitCodeThread(thread, &exitCode);
  CloseHandle(thread);
  EXPECT_EQ(0u, exitCode) << std::hex << exitCode;
  HRESULT hr = S_OK;
  ITask* task = Open(&hr);
  ASSERT_NE(nullptr, task) << std::hex << hr;
  LPWSTR text = nullptr;
  ASSERT_EQ(S_OK, task->GetParameters(&text));
  // The /mta parameter shows the stored task came from the thread's call.
  EXPECT_EQ(L"/mta", Take(text));
  task->Release();
}

TEST_F(TaskSchedulerServiceTest, RunAndEndOfAMissingTaskReportTheFailure) {
  for (TaskOperation operation : {TaskOperation::Run, TaskOperation::End}) {
    // The scheduler's failure passes through unchanged: the result is kNoSuchTask itself, cast to
    // SetupResult.
    EXPECT_EQ(static_cast<SetupResult>(kNoSuchTask),
              ManageScheduledTask(kTaskName, nullptr, nullptr, 0, operation, nullptr));
  }
}

}  // namespace
}  // namespace zelvane
