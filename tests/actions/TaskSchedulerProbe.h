// The fixture of the task tests: reads tasks back through the Task Scheduler of the machine
// itself, so that nothing of the service under test checks itself. COM is initialised on the
// test thread, and the task of the fixture's name is removed before and after each test.
#pragma once

#include <gtest/gtest.h>
#include <mstask.h>
#include <objbase.h>
#include <windows.h>

#include <string>

namespace zelvane::testing {

constexpr HRESULT kNoSuchTask = static_cast<HRESULT>(0x80070002);

class ScheduledTaskTest : public ::testing::Test {
 protected:
  explicit ScheduledTaskTest(const wchar_t* taskName) : taskName_(taskName) {}

  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ITaskScheduler, reinterpret_cast<void**>(&scheduler_)));
    RemoveTask();
  }
  void TearDown() override {
    if (scheduler_) {
      RemoveTask();
      scheduler_->Release();
      scheduler_ = nullptr;
    }
    CoUninitialize();
  }

  // The scheduler service may still be reading a file just written.
  void RemoveTask() {
    for (int i = 0; i < 20 && scheduler_->Delete(taskName_) == static_cast<HRESULT>(0x80070020);
         ++i) {
      Sleep(100);
    }
  }
  // The stored task, or null with *hr set.
  ITask* Open(HRESULT* hr) {
    ITask* task = nullptr;
    *hr = scheduler_->Activate(taskName_, IID_ITask, reinterpret_cast<IUnknown**>(&task));
    return SUCCEEDED(*hr) ? task : nullptr;
  }
  // The task's status (SCHED_S_TASK_RUNNING, ...), or the failure to read it.
  HRESULT Status() {
    HRESULT hr = S_OK;
    ITask* task = Open(&hr);
    if (!task) return hr;
    HRESULT status = S_OK;
    hr = task->GetStatus(&status);
    task->Release();
    return FAILED(hr) ? hr : status;
  }
  static std::wstring Take(LPWSTR text) {
    std::wstring out = text ? text : L"";
    CoTaskMemFree(text);
    return out;
  }

  const wchar_t* const taskName_;
  ITaskScheduler* scheduler_ = nullptr;
};

}  // namespace zelvane::testing
