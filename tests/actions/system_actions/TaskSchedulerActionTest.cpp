// SetAppTaskScheduler through the runner against the Task Scheduler of the Wine prefix: a
// task is created, started, ended and deleted by script elements and read back through
// ITaskScheduler. The task starts zl_task_program.exe (built beside this test), which writes
// a marker file and then waits.
#include <gtest/gtest.h>
#include <mstask.h>
#include <objbase.h>
#include <windows.h>

#include <string>
#include <vector>

#include "actions/TaskSchedulerProbe.h"
#include "support/ActionListRun.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

// Must match the Name attribute in TaskScript and the name the base fixture looks the task up by.
constexpr wchar_t kTaskName[] = L"ZelvaneActionTask";

// Converts to UTF-8, then replaces each quote and ampersand by its entity so a path holding either
// still parses, e.g. a&b becomes a&amp;b.
std::string Escape(const std::wstring& text) {
  std::string out;
  for (char c : ToUtf8(text)) {
    if (c == '"') {
      out += "&quot;";
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

// Elements named after the lists "Create", "Run", "End", "Delete" and "Odd".
std::string TaskScript(const std::wstring& program, const std::wstring& marker) {
  // Ends in a space so the Type attribute can follow directly.
  const std::string task = "<SetAppTaskScheduler Name=\"ZelvaneActionTask\" ";
  // Tool and Marker reach the attributes through $(Tool) and $(Marker); the marker is quoted in
  // Param because its name holds a space, and 60 is the program's waiting time. "Odd" holds an
  // interval of 0, a non-numeric interval and a lower-case type.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"
         "<SetupInfo><ProductName>Zelvane Tasks</ProductName><Version>1.0.0.0</Version>"
         "</SetupInfo>"
         "<CustomInfo><Tool>" + Escape(program) + "</Tool><Marker>" + Escape(marker) +
         "</Marker></CustomInfo>"
         // The entry's trailing space goes as the script's text is read: the bracketed part
         // follows the type directly.
         "<ActionDescString><SetAppTaskScheduler>Task $[name]: $[type] </SetAppTaskScheduler>"
         "</ActionDescString>"
         "<Action name=\"Create\">" + task + "Type=\"Create\" AppPath=\"$(Tool)\" "
         "Param=\"&quot;$(Marker)&quot; 60\" Interval=\"30\" Description=\"Example\"/></Action>"
         "<Action name=\"Run\">" + task + "Type=\"Run\"/></Action>"
         "<Action name=\"End\">" + task + "Type=\"End\"/></Action>"
         "<Action name=\"Delete\">" + task + "Type=\"Delete\"/>" + task + "Type=\"Delete\"/></Action>"
         "<Action name=\"Odd\">" +
         task + "Type=\"Create\" AppPath=\"$(Tool)\" Interval=\"0\"/>" +
         task + "Type=\"Create\" AppPath=\"$(Tool)\" Interval=\"soon\"/>" +
         task + "Type=\"create\"/>" +
         "</Action>"
         "</Config>";
}

class TaskSchedulerActionTest : public ScheduledTaskTest {
 protected:
  TaskSchedulerActionTest() : ScheduledTaskTest(kTaskName) {}

  // The base must run first; a fatal failure there only leaves its own SetUp, so this one returns
  // too.
  void SetUp() override {
    ScheduledTaskTest::SetUp();
    if (HasFatalFailure()) return;
    program_ = HelperPath(L"zl_task_program.exe");
    ASSERT_TRUE(FileExists(program_)) << ToUtf8(program_);
    // The marker lives in the temporary folder, whose path also serves as the task's working
    // folder.
    marker_ = temp_ / L"task ran.txt";
    ASSERT_EQ(SETUP_OK, run_.LoadText(TaskScript(program_, marker_)));
  }
  void TearDown() override {
    // Only when the base has a scheduler, so a failed SetUp leaves nothing to end; the program is
    // ended before the base tears down.
    if (scheduler_) EndStartedProgram();
    ScheduledTaskTest::TearDown();
  }

  // The program the task started, by the process id it wrote.
  void EndStartedProgram() {
    std::string id;
    // A missing or empty marker means the program never started, so there is nothing to end.
    if (!ReadBytes(marker_, &id) || id.empty()) return;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, std::stoul(id));
    if (!process) return;
    TerminateProcess(process, 0);
    CloseHandle(process);
  }
  bool WaitForMarker(DWORD ms) {
    // Polls every 100 ms, so 20000 gives up to 200 reads; the program writes its id before
    // sleeping.
    for (DWORD waited = 0; waited < ms; waited += 100) {
      std::string id;
      if (ReadBytes(marker_, &id) && !id.empty()) return true;
      Sleep(100);
    }
    return false;
  }

  TempDir temp_;
  std::wstring program_;
  std::wstring marker_;
  ActionListRun run_;
};

TEST_F(TaskSchedulerActionTest, CreateRunEndAndDeleteThroughTheScript) {
  ASSERT_EQ(SETUP_OK, run_.Run("Create"));
  ASSERT_EQ((std::vector<SetupResult>{SETUP_OK}), run_.Results());
  // The parameters as the task should store them: the quoted marker, then 60.
  const std::wstring param = L"\"" + marker_ + L"\" 60";
  // The entry's trailing space is gone and the bracketed application and parameters follow the
  // type directly.
  EXPECT_EQ(L"Task ZelvaneActionTask: Create[" + program_ + L" " + param + L"]",
            run_.Descriptions()[0]);
  {
    HRESULT hr = S_OK;
    ITask* task = Open(&hr);
    ASSERT_NE(nullptr, task) << std::hex << hr;
    LPWSTR text = nullptr;
    ASSERT_EQ(S_OK, task->GetApplicationName(&text));
    EXPECT_EQ(program_, Take(text));
    ASSERT_EQ(S_OK, task->GetParameters(&text));
    EXPECT_EQ(param, Take(text));
    ASSERT_EQ(S_OK, task->GetComment(&text));
    EXPECT_EQ(L"Example", Take(text));
    DWORD flags = 0;
    ASSERT_EQ(S_OK, task->GetFlags(&flags));
    EXPECT_NE(0u, flags & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
    ITaskTrigger* trigger = nullptr;
    ASSERT_EQ(S_OK, task->GetTrigger(0, &trigger));
    // The size field must be set before GetTrigger fills the structure.
    TASK_TRIGGER t = {};
    t.cbTriggerSize = sizeof(t);
    ASSERT_EQ(S_OK, trigger->GetTrigger(&t));
    trigger->Release();
    task->Release();
    EXPECT_EQ(30u, t.MinutesInterval);
    // 1440 minutes is a whole day, so the 30-minute repetition covers every day of the daily
    // trigger.
    EXPECT_EQ(1440u, t.MinutesDuration);
    EXPECT_EQ(TASK_TIME_TRIGGER_DAILY, t.TriggerType);
  }

  // Wine's scheduler service starts a task's program only with a working folder, which the
  // action leaves unset (Windows uses its own default); give the stored task one.
  {
    HRESULT hr = S_OK;
    ITask* task = Open(&hr);
    ASSERT_NE(nullptr, task) << std::hex << hr;
    ASSERT_EQ(S_OK, task->SetWorkingDirectory(temp_.path().c_str()));
    IPersistFile* file = nullptr;
    ASSERT_EQ(S_OK, task->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
    // A null name saves to the task's own file, so the scheduler sees the working folder.
    EXPECT_EQ(S_OK, file->Save(nullptr, TRUE));
    file->Release();
    task->Release();
  }

  ASSERT_EQ(SETUP_OK, run_.Run("Run"));
  ASSERT_EQ((std::vector<SetupResult>{SETUP_OK}), run_.Results());
  EXPECT_EQ(L"Task ZelvaneActionTask: Run", run_.Descriptions()[0]) << "no bracketed part";
  EXPECT_TRUE(WaitForMarker(20000)) << "the task's program started";

  ASSERT_EQ(SCHED_S_TASK_RUNNING, Status());
  std::string id;
  ASSERT_TRUE(ReadBytes(marker_, &id));
  // The handle is opened before End so the wait below can see the program exit; a zero-timeout
  // wait giving WAIT_TIMEOUT shows it still runs.
  HANDLE program = OpenProcess(SYNCHRONIZE, FALSE, std::stoul(id));
  ASSERT_NE(nullptr, program);
  ASSERT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(program, 0));

  ASSERT_EQ(SETUP_OK, run_.Run("End"));
  ASSERT_EQ((std::vector<SetupResult>{SETUP_OK}), run_.Results());
  // The scheduler service ends the program on its own thread.
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(program, 15000))
      << "End ended the running task's program";
  CloseHandle(program);
  HRESULT status = Status();
  // Up to 100 polls 100 ms apart, about ten seconds, for the status to leave running.
  for (int i = 0; i < 100 && status == SCHED_S_TASK_RUNNING; ++i) {
    Sleep(100);
    status = Status();
  }
  EXPECT_NE(SCHED_S_TASK_RUNNING, status);
  // Ending a task that no longer runs changes nothing.
  ASSERT_EQ(SETUP_OK, run_.Run("End"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK}), run_.Results());
  EXPECT_EQ(status, Status());

  // The second Delete element finds no task left.
  ASSERT_EQ(SETUP_OK, run_.Run("Delete"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK}), run_.Results())
      << "a missing task counts as deleted";
  HRESULT hr = S_OK;
  EXPECT_EQ(nullptr, Open(&hr));
  EXPECT_EQ(kNoSuchTask, hr);
}

TEST_F(TaskSchedulerActionTest, CreateWithoutAUsableIntervalOrInOtherCaseDoesNothing) {
  ASSERT_EQ(SETUP_OK, run_.Run("Odd"));
  // All three elements report success while none creates a task.
  EXPECT_EQ(std::vector<SetupResult>(3, SETUP_OK), run_.Results());
  HRESULT hr = S_OK;
  EXPECT_EQ(nullptr, Open(&hr));
  EXPECT_EQ(kNoSuchTask, hr);
  ASSERT_EQ(3u, run_.Descriptions().size());
  // No Param in the first Odd element, so the bracket holds the application, a space and nothing
  // after it.
  EXPECT_EQ(L"Task ZelvaneActionTask: Create[" + program_ + L" ]", run_.Descriptions()[0]);
  // The lower-case type gets no bracketed part.
  EXPECT_EQ(L"Task ZelvaneActionTask: create", run_.Descriptions()[2]);
}

TEST_F(TaskSchedulerActionTest, EveryPlaceholderIsReplacedInTheEntrysOwnTextToo) {
  // Interval 0: the create does nothing, only the description matters here.
  const std::string script =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"
      "<SetupInfo><ProductName>Zelvane Tasks</ProductName><Version>1.0.0.0</Version></SetupInfo>"
      "<ActionDescString><SetAppTaskScheduler>$[name]/$[type] runs $[AppPath] with $[Param]:"
      "</SetAppTaskScheduler></ActionDescString>"
      "<Action name=\"Insall\"><SetAppTaskScheduler Name=\"ZelvaneActionTask\" Type=\"Create\" "
      "AppPath=\"C:\\Tools\\tool.exe\" Param=\"/auto\" Interval=\"0\"/>"
      "<SetAppTaskScheduler Name=\"ZelvaneActionTask\" Type=\"Delete\" "
      "AppPath=\"C:\\Tools\\tool.exe\"/></Action></Config>";
  // A separate run with its own script; the fixture's run_ is not used here.
  ActionListRun run;
  ASSERT_EQ(SETUP_OK, run.LoadText(script));
  ASSERT_EQ(SETUP_OK, run.Run("Insall"));
  // $[AppPath] and $[Param] in the entry's own text are replaced as well; the Delete element has
  // no Param, so it becomes empty and no bracketed part follows.
  EXPECT_EQ((std::vector<std::wstring>{
                L"ZelvaneActionTask/Create runs C:\\Tools\\tool.exe with /auto:"
                L"[C:\\Tools\\tool.exe /auto]",
                L"ZelvaneActionTask/Delete runs C:\\Tools\\tool.exe with :"}),
            run.Descriptions());
}

}  // namespace
}  // namespace zelvane
