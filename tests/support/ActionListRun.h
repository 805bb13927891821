// Runs one action list of a setup script the way the setup does: the script loaded (from a
// file through its ANSI path, or from text), folder macros defined with a chosen "srcroot",
// expanded, and the list walked by RunActionListNamed with a factory whose own registrations
// come before the built-in ones (so a test's creator wins over the system's; the failure rule
// stays the built-in type's). The observer records every report and lets the run go on unless
// the test scripted its answers; a failed action ends the run as its type's rule says.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/ActionFactory.h"
#include "engine/ActionProgress.h"
#include "engine/ActionRunner.h"
#include "script/ScriptDocument.h"
#include "support/ScriptFixtures.h"

namespace zelvane::testing {

// The built-in factory, with the test's registrations looked at first.
class TestActionFactory : public ActionFactory {
 public:
  void Override(const char* name, ActionCreator creator) { overrides_.push_back({name, creator}); }
  void GoOnAfterFailures() { goOn_ = true; }

  FailureRule FailureRuleFor(const char* name) const override {
    return goOn_ ? FailureRule::kGoesOn : ActionFactory::FailureRuleFor(name);
  }

  SetupAction* CreateAction(ScriptNode* element) const override {
    if (element != nullptr && element->ElementName() != nullptr) {
      for (const auto& entry : overrides_) {
        if (entry.first == element->ElementName()) return entry.second(element);
      }
    }
    return ActionFactory::CreateAction(element);
  }

 private:
  std::vector<std::pair<std::string, ActionCreator>> overrides_;
  bool goOn_ = false;
};

struct ActionReport {
  std::string action;
  std::wstring description;
  int32_t executed;
  SetupResult result;
};

class ActionListRun : public ActionListObserver {
 public:
  ActionListRun() = default;
  ActionListRun(const ActionListRun&) = delete;
  ActionListRun& operator=(const ActionListRun&) = delete;

  void Register(const char* name, ActionCreator creator) { factory_.Override(name, creator); }
  // For a list that holds several failing cases side by side: every action runs whatever
  // the ones before it did (the run's own rules are the engine tests' to show).
  void GoOnAfterFailures() { factory_.GoOnAfterFailures(); }

  // Loads the script file, makes folder (with its trailing backslash) "srcroot", expands.
  SetupResult LoadFile(const std::wstring& path, const std::wstring& folder) {
    const SetupResult loaded = script_.LoadFile(AnsiPath(path).c_str());
    return loaded != SETUP_OK ? loaded : Prepare(folder);
  }

  // The same from UTF-8 text.
  SetupResult LoadText(const std::string& text, const std::wstring& folder = L"C:\\pkg\\") {
    const SetupResult loaded = script_.LoadText(text.data(), text.size());
    return loaded != SETUP_OK ? loaded : Prepare(folder);
  }

  // Runs the list; the run's code. The callback lets the run go on unless answers say
  // otherwise (consumed one per report, then kContinue).
  SetupResult Run(const char* listName, std::vector<ProgressAnswer> answers = {}) {
    reports_.clear();
    inside_.clear();
    answers_ = std::move(answers);
    const ActionRun run = {&script_, &factory_, &context_, &cancel_};
    return RunActionListNamed(run, listName, this);
  }

  const std::vector<ActionReport>& reports() const { return reports_; }
  // What the reports inside actions (executed 2) said: bytes done and total.
  const std::vector<std::pair<uint64_t, uint64_t>>& inside() const { return inside_; }
  SetupContext& context() { return context_; }

  // The results of the executions, in order.
  std::vector<SetupResult> Results() const {
    std::vector<SetupResult> results;
    for (const ActionReport& report : reports_) {
      if (report.executed == 1) results.push_back(report.result);
    }
    return results;
  }

  // The descriptions shown before the executions, in order.
  std::vector<std::wstring> Descriptions() const {
    std::vector<std::wstring> texts;
    for (const ActionReport& report : reports_) {
      if (!report.executed) texts.push_back(report.description);
    }
    return texts;
  }

 private:
  SetupResult Prepare(const std::wstring& folder) {
    if (!script_.SetFolderMacros(AnsiPath(folder).c_str())) return SETUP_E_FAILED;
    return script_.Expand();
  }

  ProgressAnswer OnProgress(const ActionProgress& progress) override {
    if (progress.executed == 2) {
      inside_.emplace_back(progress.bytesDone, progress.bytesTotal);
      return kContinue;
    }
    reports_.push_back({progress.actionName.Narrow(), progress.description.Wide(),
                        progress.executed, static_cast<SetupResult>(progress.result)});
    if (answers_.empty()) return kContinue;
    const ProgressAnswer answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
  }

  ScriptDocument script_;
  TestActionFactory factory_;
  SetupContext context_;
  volatile LONG cancel_ = 0;
  std::vector<ActionReport> reports_;
  std::vector<std::pair<uint64_t, uint64_t>> inside_;
  std::vector<ProgressAnswer> answers_;
};

// tests\actions\<family>\, the fixtures of one family of action tests, with a trailing
// backslash.
inline std::wstring ActionFixtures(const wchar_t* family) {
  return TestDataDir() + L"\\actions\\" + family + L"\\";
}

}  // namespace zelvane::testing
