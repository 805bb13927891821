// The action-list runner: walks one action list of the script element by element, turning each
// into an action, having it describe itself and execute, and reporting to an observer before and
// after each execution (ActionRunner.h).
#include "engine/ActionRunner.h"

#include <memory>

#include "package/PackageStage.h"
#include "platform/SetupLog.h"

namespace zelvane {
namespace {

// The package is written out whole, once, before the first action that names a path in the
// extraction folder and does not read the package itself: a .reg or certificate file, a
// program that may read its neighbours. 0, or why the extraction failed.
SetupResult PreparePackage(ScriptNode* element, const SetupAction& action, SetupContext* context) {
  // Nothing to extract without a package, once extractedAll() reports it done, or for an action
  // that reads the package where it lies.
  if (!context || !context->package || context->package->extractedAll() ||
      action.ReadsPackageItself()) {
    return SETUP_OK;
  }
  // Any attribute value the package reports as naming its folder triggers one whole extraction,
  // and that result becomes the action's.
  for (const DualString& value : element->AttributeValues()) {
    if (context->package->MentionedIn(value.Wide())) return context->package->ExtractAll();
  }
  return SETUP_OK;
}

// Runs the action with its progress inside reported to the observer, at most once per
// thousandth of its work.
SetupResult ExecuteReporting(SetupAction* action, SetupContext* context, ActionProgress* progress,
                             ActionListObserver* observer) {
  // Without a context there is no reportProgress to set, so the action runs with no progress
  // inside it.
  if (!context) return action->Execute(context);
  // Starts at a value no permille can reach, so the first report always goes out, even at 0.
  uint64_t shown = ~0ull;
  context->reportProgress = [&](uint64_t done, uint64_t total) {
    if (!observer || total == 0) return;
    // Example: 1500 of 3000 bytes gives 500, and a following 1501 also gives 500, so it is not
    // reported again; done past total is held at 1000.
    const uint64_t permille = done >= total ? 1000 : done * 1000 / total;
    if (permille == shown) return;
    shown = permille;
    progress->executed = 2;
    progress->bytesDone = done;
    progress->bytesTotal = total;
    // The answer is dropped here, so a cancel only takes effect at the report after Execute.
    observer->OnProgress(*progress);
    // Put back to 0 so the report before the next action does not carry 2.
    progress->executed = 0;
  };
  const SetupResult result = action->Execute(context);
  context->reportProgress = nullptr;
  // Zeroed so that later reports do not show this action's bytes.
  progress->bytesDone = progress->bytesTotal = 0;
  return result;
}

std::string Utf8(const DualString& text) { return Utf8FromWide(text.Wide()); }

}  // namespace

SetupResult RunActionListNamed(const ActionRun& run, const char* listName,
                               ActionListObserver* observer) {
  std::vector<ActionOutcome> unrecorded;
  // Without a caller's vector the outcomes go into a local that is thrown away; either way each
  // run starts from empty.
  std::vector<ActionOutcome>& outcomes = run.outcomes ? *run.outcomes : unrecorded;
  outcomes.clear();
  ActionProgress progress;
  // The descriptions section is required before the list is even looked up, and is owned here for
  // the whole run.
  std::unique_ptr<ScriptNode> descriptions(run.script->FindSection("ActionDescString", nullptr));
  if (!descriptions) {
    Log(LogMessage::kListMissing, {"ActionDescString"});
    return SETUP_E_NOT_FOUND;
  }
  std::unique_ptr<ScriptNode> list(listName ? run.script->FindSection("Action", listName) : nullptr);
  if (!list) {
    Log(LogMessage::kListMissing, {listName ? listName : ""});
    return SETUP_E_NOT_FOUND;
  }
  Log(LogMessage::kListStarted, {listName, std::to_string(list->Count())});

  progress.total = list->Count();
  progress.done = 0;
  // Gives actions that wait the same flag the loop polls.
  if (run.context) run.context->cancelRequested = run.cancelRequested;
  SetupResult code = SETUP_OK;
  const std::string total = std::to_string(list->Count());
  for (uint32_t i = 0; i < list->Count(); ++i) {
    const std::string number = std::to_string(i + 1);
    // A cancel seen between elements ends the run with SETUP_OK, not SETUP_E_CANCELLED.
    if (*run.cancelRequested == 1) {
      Log(LogMessage::kCancelledBefore, {number, total});
      code = SETUP_OK;
      break;
    }
    ScriptNode* element = list->Child(i);
    progress.actionName = DualString(element->ElementName(), element->CodePage(), kCodePageUtf8);
    const std::string name = Utf8(progress.actionName);
    // Recorded before the action is created, so an unknown element still has an outcome. The
    // reference stays valid because nothing more is pushed in this pass.
    outcomes.push_back({name});
    ActionOutcome& outcome = outcomes.back();
    std::unique_ptr<SetupAction> action(run.factory->CreateAction(element));
    if (!action) {
      Log(LogMessage::kUnknownAction, {number, total, name});
      // -1 tells the observer there is no action; the run then ends with SETUP_E_NOT_FOUND.
      progress.result = -1;
      if (observer) observer->OnProgress(progress);
      code = SETUP_E_NOT_FOUND;
      outcome.result = code;
      outcome.stoppedTheRun = true;
      break;
    }
    const FailureRule rule = run.factory->FailureRuleFor(element->ElementName());
    bool stop = false;
    // Each pass describes again and reports again before executing, so a retry is announced like a
    // first run.
    for (;;) {
      progress.executed = 0;
      progress.result = 0;
      progress.description.Clear();
      const SetupResult described = action->Describe(descriptions.get(), run.context, &progress.description);
      if (described != SETUP_OK) {
        Log(LogMessage::kDescribeFailed, {number, total, name, HexCode(described), ResultText(described)});
        code = described;
        stop = true;
        break;
      }
      // A cancel here skips Execute, and outcome.executed stays false.
      if (observer && observer->OnProgress(progress) == kCancel) {
        Log(LogMessage::kBeforeAction, {number, total, name});
        code = SETUP_E_CANCELLED;
        stop = true;
        break;
      }
      Log(LogMessage::kActionStarted, {number, total, name, Utf8(progress.description)});
      // A failed extraction stands as the action's result, and Execute is not called.
      SetupResult executed = PreparePackage(element, *action, run.context);
      if (executed == SETUP_OK) {
        executed = ExecuteReporting(action.get(), run.context, &progress, observer);
      }
      progress.result = static_cast<int32_t>(executed);
      progress.executed = 1;
      ++progress.done;
      outcome.executed = true;
      outcome.result = executed;
      const ProgressAnswer answer = observer ? observer->OnProgress(progress) : kContinue;
      LogMessage policy = LogMessage::kContinued;
      // The observer's retry or cancel is weighed before the failure rule, so a retry also
      // overrides a failure that would stop the run.
      if (answer == kRetry) {
        policy = LogMessage::kRetried;
      } else if (answer == kCancel) {
        policy = LogMessage::kStopped;
        code = SETUP_E_CANCELLED;
        stop = true;
      } else if (FailureStopsTheRun(rule, executed)) {
        policy = LogMessage::kStopped;
        code = executed;
        stop = true;
      } else {
        // A tolerated failure resets the code, so the run's code reflects only the action that
        // stopped it.
        code = SETUP_OK;
      }
      std::string what = LogWord(policy);
      if (policy == LogMessage::kStopped && *run.cancelRequested == 1) {
        what = LogWord(LogMessage::kCancelledByUser);
      }
      Log(LogMessage::kActionResult,
          {number, total, name, HexCode(executed), ResultText(executed), what});
      if (answer == kRetry) {
        --progress.done;
        continue;
      }
      break;
    }
    if (stop) {
      // Keeps Execute's error; fills in the code when the stop came from Describe or from a cancel
      // after a successful Execute.
      if (outcome.result == SETUP_OK) outcome.result = code;
      outcome.stoppedTheRun = true;
      break;
    }
  }
  Log(LogMessage::kListEnded, {listName, HexCode(code), ResultText(code)});
  return code;
}

// The finish-list variant takes no observer and no descriptions and writes no outcomes. A cancel
// between elements returns SETUP_OK, and unknown elements are logged and passed over.
SetupResult RunFinishListNamed(const ActionRun& run, const char* listName) {
  std::unique_ptr<ScriptNode> list(listName ? run.script->FindSection("Action", listName) : nullptr);
  if (!list) {
    Log(LogMessage::kFinishMissing, {listName ? listName : ""});
    return SETUP_E_NOT_FOUND;
  }
  Log(LogMessage::kFinishStarted, {listName, std::to_string(list->Count())});
  if (run.context) run.context->cancelRequested = run.cancelRequested;
  const std::string total = std::to_string(list->Count());
  for (uint32_t i = 0; i < list->Count(); ++i) {
    const std::string number = std::to_string(i + 1);
    if (*run.cancelRequested == 1) {
      Log(LogMessage::kCancelledBefore, {number, total});
      return SETUP_OK;
    }
    ScriptNode* element = list->Child(i);
    const std::string name =
        Utf8(DualString(element->ElementName(), element->CodePage(), kCodePageUtf8));
    std::unique_ptr<SetupAction> action(run.factory->CreateAction(element));
    if (!action) {
      Log(LogMessage::kFinishSkipped, {number, total, name});
      continue;
    }
    SetupResult result = PreparePackage(element, *action, run.context);
    if (result == SETUP_OK) result = action->Execute(run.context);
    Log(LogMessage::kFinishAction, {number, total, name, HexCode(result), ResultText(result)});
    // The first failure, extraction or Execute, is returned at once, and the rest of the list does
    // not run.
    if (result != SETUP_OK) return result;
  }
  return SETUP_OK;
}

}  // namespace zelvane
