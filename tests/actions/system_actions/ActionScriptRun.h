// Runs an action list of a setup script the way the setup does (expanded script, own factory,
// recording progress callback), for the registry, registry-file, trusted-site and task
// actions. Each report is one call of the callback.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "actions/RegFileAction.h"
#include "actions/RegistryActions.h"
#include "actions/TaskSchedulerAction.h"
#include "actions/TrustedSiteActions.h"
#include "engine/ActionFactory.h"
#include "engine/ActionProgress.h"
#include "engine/ActionRunner.h"
#include "script/ScriptDocument.h"
#include "support/ScriptFixtures.h"
#include "support/TestSupport.h"

namespace zelvane::testing {

struct ProgressReport {
  std::string action;
  std::wstring description;
  int32_t executed;
  SetupResult result;
};

class ActionScriptRun {
 public:
  ActionScriptRun() {
    factory_.RegisterActionType("AddRegister", CreateAddRegisterAction);
    factory_.RegisterActionType("RunRegFile", CreateRunRegFileAction);
    factory_.RegisterActionType("DelRegister", CreateDelRegisterAction);
    factory_.RegisterActionType("AddTrustedSite", CreateAddTrustedSiteAction);
    factory_.RegisterActionType("DelTrustedSite", CreateDelTrustedSiteAction);
    factory_.RegisterActionType("SetAppTaskScheduler", CreateSetAppTaskSchedulerAction);
  }

  // Loads the script file, makes folder the "srcroot" macro and expands.
  SetupResult LoadFile(const std::wstring& path, const std::wstring& folder) {
    const SetupResult loaded = script_.LoadFile(AnsiPath(path).c_str());
    if (loaded != SETUP_OK) return loaded;
    return Prepare(folder);
  }

  // The same from UTF-8 text.
  SetupResult LoadText(const std::string& text, const std::wstring& folder = L"C:\\pkg\\") {
    const SetupResult loaded = script_.LoadText(text.data(), text.size());
    if (loaded != SETUP_OK) return loaded;
    return Prepare(folder);
  }

  // Runs the list with a callback that always lets the run go on; the run's code.
  SetupResult Run(const char* listName) {
    reports_.clear();
    const ActionRun run = {&script_, &factory_, &context_, &cancel_};
    return RunActionListNamed(run, listName, &ActionScriptRun::Record, this);
  }

  const std::vector<ProgressReport>& reports() const { return reports_; }

  // The results of the executions, in order.
  std::vector<SetupResult> Results() const {
    std::vector<SetupResult> results;
    for (const ProgressReport& report : reports_) {
      if (report.executed) results.push_back(report.result);
    }
    return results;
  }

  // The descriptions shown before the executions, in order.
  std::vector<std::wstring> Descriptions() const {
    std::vector<std::wstring> texts;
    for (const ProgressReport& report : reports_) {
      if (!report.executed) texts.push_back(report.description);
    }
    return texts;
  }

 private:
  SetupResult Prepare(const std::wstring& folder) {
    if (!script_.SetFolderMacros(AnsiPath(folder).c_str())) return SETUP_E_FAILED;
    return script_.Expand();
  }

  static int32_t Record(ActionProgress* progress, void* userData) {
    auto* self = static_cast<ActionScriptRun*>(userData);
    self->reports_.push_back({progress->actionName.Narrow(), progress->description.Wide(),
                              progress->executed, static_cast<SetupResult>(progress->result)});
    return kContinue;
  }

  ScriptDocument script_;
  ActionFactory factory_;
  SetupContext context_;
  volatile LONG cancel_ = 0;
  std::vector<ProgressReport> reports_;
};

// The folder of this family's fixtures, with a trailing backslash.
inline std::wstring SystemActionFixtures() {
  return TestDataDir() + L"\\actions\\system_actions\\";
}

}  // namespace zelvane::testing
