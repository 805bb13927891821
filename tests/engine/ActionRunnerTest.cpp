/*
 * Tests how action lists from a small script are run through RunActionListNamed and
 * RunFinishListNamed, using Probe actions that record each describe, execute and destroy in the
 * shared Probes() log. Load parses and expands a script and registers three element names that
 * share one creator but differ in failure rule. Run bundles the fixture's script, factory,
 * context, cancel flag and outcome vector into one ActionRun. Recorder keeps each progress report
 * and replays scripted answers. Each test then checks the order of events, the progress numbers or
 * the recorded outcomes against what the runner should do.
 */
#include "engine/ActionRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ProbeAction.h"
#include "script/ScriptDocument.h"

namespace zelvane {
namespace {

using testing::Probes;

// Only the "Insall" list and the descriptions vary from test to test. The default descriptions
// give Probe the text "Probe $[id]" in three languages, so an action with Id a is described as
// "Probe a".
std::string Script(const std::string& installList, const std::string& descriptions =
                       "<Probe><en_us>Probe $[id]</en_us><zh_cn>Probe $[id]</zh_cn>"
                       "<zh_tw>Probe $[id]</zh_tw></Probe>") {
  // Every script carries the same "Install Finish" list, with the unknown Bogus between f1 and f2
  // and f2 returning 7. The finish-list test relies on this to show the skip and the stop.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"
         "<SetupInfo><ProductName>P</ProductName></SetupInfo>"
         "<ActionDescString>" + descriptions + "</ActionDescString>"
         "<Action name=\"Insall\">" + installList + "</Action>"
         "<Action name=\"Install Finish\"><Probe Id=\"f1\"/><Bogus/><Probe Id=\"f2\" Result=\"7\"/>"
         "<Probe Id=\"f3\"/></Action>"
         "</Config>";
}

// One progress report, with names narrowed to std::string so tests can compare them with plain
// literals.
struct Call {
  std::string action;
  std::string description;
  uint32_t total, done;
  int32_t executed, result;
};

// Records every report and answers as scripted (front to back, then kContinue).
struct Recorder : ActionListObserver {
  std::vector<Call> calls;
  std::vector<ProgressAnswer> answers;

  ProgressAnswer OnProgress(const ActionProgress& progress) override {
    calls.push_back({progress.actionName.Narrow(), progress.description.Narrow(), progress.total,
                     progress.done, progress.executed, progress.result});
    // With no scripted answers left, every later report goes on.
    if (answers.empty()) return kContinue;
    const ProgressAnswer answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
};

class ActionRunnerTest : public ::testing::Test {
 protected:
  // Some tests call this more than once on the same fixture. Re-registering the same names must
  // therefore succeed, and the shared probe log is cleared on each call.
  void Load(const std::string& text) {
    ASSERT_EQ(SETUP_OK, script_.LoadText(text.data(), text.size()));
    ASSERT_TRUE(script_.SetFolderMacros("C:\\pkg\\"));
    ASSERT_EQ(SETUP_OK, script_.Expand());
    // All three names build a ProbeAction and differ only in rule. Probe has the default rule,
    // Lenient goes on after any failure, and Tidy goes on after result 2 but not after result 5,
    // as the rule table test shows.
    ASSERT_TRUE(factory_.RegisterActionType("Probe", testing::CreateProbeAction));
    ASSERT_TRUE(factory_.RegisterActionType("Lenient", testing::CreateProbeAction,
                                            FailureRule::kGoesOn));
    ASSERT_TRUE(factory_.RegisterActionType("Tidy", testing::CreateProbeAction,
                                            FailureRule::kGoesOnWhenNotFound));
    // The log and hook are process-wide statics, so a hook set by an earlier test would otherwise
    // fire here.
    Probes().events.clear();
    Probes().onExecute = nullptr;
  }

  // The list name may be nullptr; the missing-list test checks that this gives SETUP_E_NOT_FOUND.
  SetupResult Run(Recorder* recorder, const char* list = "Insall") {
    const ActionRun run = {&script_, &factory_, &context_, &cancel_, &outcomes_};
    return RunActionListNamed(run, list, recorder);
  }

  ScriptDocument script_;
  ActionFactory factory_;
  SetupContext context_;
  // Setting this to nonzero asks the runner to stop before the next action.
  volatile LONG cancel_ = 0;
  std::vector<ActionOutcome> outcomes_;
};

TEST_F(ActionRunnerTest, AnEmptyListSucceedsWithoutCallingBack) {
  Load(Script(""));
  Recorder recorder;
  EXPECT_EQ(SETUP_OK, Run(&recorder));
  EXPECT_TRUE(recorder.calls.empty());
}

// With two actions the runner reports four times: before a (done 0, executed 0), after a (done 1,
// result 0), before b (done 1), and after b (done 2, result 5). Each action is destroyed before
// the next one is described.
TEST_F(ActionRunnerTest, ReportsBeforeAndAfterEachExecution) {
  Load(Script("<Probe Id=\"a\"/><Probe Id=\"b\" Result=\"5\"/>"));
  Recorder recorder;
  EXPECT_EQ(5u, Run(&recorder));  // the failed action's own error ends the run
  ASSERT_EQ(4u, recorder.calls.size());
  EXPECT_EQ("Probe", recorder.calls[0].action);
  EXPECT_EQ("Probe a", recorder.calls[0].description);
  const uint32_t done[] = {0, 1, 1, 2};
  const int32_t executed[] = {0, 1, 0, 1};
  const int32_t result[] = {0, 0, 0, 5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(2u, recorder.calls[i].total);
    EXPECT_EQ(done[i], recorder.calls[i].done) << i;
    EXPECT_EQ(executed[i], recorder.calls[i].executed) << i;
    EXPECT_EQ(result[i], recorder.calls[i].result) << i;
  }
  EXPECT_EQ((std::vector<std::string>{"describe:a", "execute:a", "destroy:a", "describe:b",
                                      "execute:b", "destroy:b"}),
            Probes().events);
}

// The reports for a and b make four calls. The fifth names Bogus with result -1 and done still 2,
// and c never runs.
TEST_F(ActionRunnerTest, AnUnknownElementMidListEndsTheRunWithNotFound) {
  Load(Script("<Probe Id=\"a\"/><Probe Id=\"b\"/><Bogus/><Probe Id=\"c\"/>"));
  Recorder recorder;
  EXPECT_EQ(SETUP_E_NOT_FOUND, Run(&recorder));
  ASSERT_EQ(5u, recorder.calls.size());
  EXPECT_EQ("Bogus", recorder.calls[4].action);
  EXPECT_EQ(-1, recorder.calls[4].result);
  EXPECT_EQ(2u, recorder.calls[4].done);
}

TEST_F(ActionRunnerTest, RetryTwiceThenContinueCountsTheActionOnce) {
  Load(Script("<Probe Id=\"a\" FailFirst=\"2\"/><Probe Id=\"b\"/>"));
  Recorder recorder;
  // The answers are consumed in order: before a, continue; after the first failure, retry; before,
  // continue; after the second failure, retry; before, continue; after the success, continue. The
  // answers then run out, so both of b's reports go on.
  recorder.answers = {kContinue, kRetry, kContinue, kRetry, kContinue, kContinue};
  EXPECT_EQ(SETUP_OK, Run(&recorder));
  EXPECT_EQ((std::vector<std::string>{"describe:a", "execute:a", "describe:a", "execute:a",
                                      "describe:a", "execute:a", "destroy:a", "describe:b",
                                      "execute:b", "destroy:b"}),
            Probes().events);
  // After the third execution of a, done is 1; b then runs as the second action.
  ASSERT_EQ(8u, recorder.calls.size());
  // Call 1 is the first failure: done has already counted a, then call 2 drops back to 0 for the
  // retry.
  EXPECT_EQ(5, recorder.calls[1].result);
  EXPECT_EQ(1u, recorder.calls[1].done);
  EXPECT_EQ(0u, recorder.calls[2].done);
  EXPECT_EQ(0, recorder.calls[5].result);
  EXPECT_EQ(1u, recorder.calls[5].done);
  EXPECT_EQ(2u, recorder.calls[7].done);
}

TEST_F(ActionRunnerTest, CancelBeforeTheFirstExecutionRunsNothing) {
  Load(Script("<Probe Id=\"a\"/><Probe Id=\"b\"/>"));
  Recorder recorder;
  recorder.answers = {kCancel};
  EXPECT_EQ(SETUP_E_CANCELLED, Run(&recorder));
  // A cancel answered before execution still destroys the described action and returns
  // SETUP_E_CANCELLED.
  EXPECT_EQ((std::vector<std::string>{"describe:a", "destroy:a"}), Probes().events);
}

// A global, because onExecute is a plain function pointer and a captureless lambda cannot reach
// the fixture's cancel_.
volatile LONG* g_cancelDuring = nullptr;

TEST_F(ActionRunnerTest, ACancelRequestDuringAnActionEndsTheRunBeforeTheNext) {
  Load(Script("<Probe Id=\"1\"/><Probe Id=\"2\"/><Probe Id=\"3\"/><Probe Id=\"4\"/>"
              "<Probe Id=\"5\"/>"));
  g_cancelDuring = &cancel_;
  Probes().onExecute = [](const std::string& id) {
    if (id == "2") *g_cancelDuring = 1;
  };
  Recorder recorder;
  // A cancel flag raised mid-run ends the list with SETUP_OK, unlike a kCancel answer, which
  // returns SETUP_E_CANCELLED.
  EXPECT_EQ(SETUP_OK, Run(&recorder));
  // The reports before and after 1 and 2 make four calls. The flag is seen only after action 2's
  // after-report, so action 3 is never described.
  EXPECT_EQ(4u, recorder.calls.size());  // action 2 completes and its callback happens
  EXPECT_EQ((std::vector<std::string>{"describe:1", "execute:1", "destroy:1", "describe:2",
                                      "execute:2", "destroy:2"}),
            Probes().events);
}

// The descriptions hold only a File entry and nothing for Probe, so describing a fails before any
// report is made.
TEST_F(ActionRunnerTest, AMissingDescriptionEndsTheRunBeforeTheActionRuns) {
  Load(Script("<Probe Id=\"a\"/>", "<File><en_us>x</en_us></File>"));
  Recorder recorder;
  EXPECT_EQ(SETUP_E_NO_DESCRIPTION, Run(&recorder));
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ((std::vector<std::string>{"describe:a", "destroy:a"}), Probes().events);
}

// Both codes come from RequiredAttribute in ProbeAction::ReadAttributes and are passed on through
// Describe; no observer is given.
TEST_F(ActionRunnerTest, AttributeErrorsSurfaceThroughDescribe) {
  Load(Script("<Probe/>"));
  EXPECT_EQ(SETUP_E_NO_ATTRIBUTE, Run(nullptr));
  Load(Script("<Probe Id=\"\"/>"));
  EXPECT_EQ(SETUP_E_INVALID_ARG, Run(nullptr));
}

// Neither "Uninstall" nor a null name is in the script, so both lookups give SETUP_E_NOT_FOUND.
TEST_F(ActionRunnerTest, MissingListsAndModesWithoutAList) {
  Load(Script("<Probe Id=\"a\"/>"));
  EXPECT_EQ(SETUP_E_NOT_FOUND, Run(nullptr, "Uninstall"));
  EXPECT_EQ(SETUP_E_NOT_FOUND, Run(nullptr, nullptr));
  EXPECT_STREQ("Insall", ActionListForMode(Install));
  EXPECT_STREQ("Uninstall Finish", FinishListForMode(Uninstall));
  EXPECT_STREQ("Repair", ActionListForMode(Repair));
  EXPECT_STREQ("Upgrade Finish", FinishListForMode(Upgrade));
  // UninstallRelaunch has no action list.
  EXPECT_EQ(nullptr, ActionListForMode(UninstallRelaunch));
}

// The rule of the failed action's type decides, the same with an observer that would go on
// and without any; what each action did is recorded in list order.
TEST_F(ActionRunnerTest, TheFailureRuleOfTheActionTypeDecidesWithOrWithoutAnObserver) {
  // One row per first action, giving its result, the run's expected result and whether b runs
  // after it.
  const struct {
    const char* first;  // the first action; a Probe follows it
    SetupResult firstResult;
    SetupResult code;
    bool secondRuns;
  } cases[] = {
      {"<Probe Id=\"a\" Result=\"5\"/>", 5, 5, false},
      {"<Lenient Id=\"a\" Result=\"5\"/>", 5, SETUP_OK, true},
      {"<Tidy Id=\"a\" Result=\"2\"/>", 2, SETUP_OK, true},
      {"<Tidy Id=\"a\" Result=\"5\"/>", 5, 5, false},
  };
  const std::string descriptions =
      "<Probe><en_us>P</en_us></Probe><Lenient><en_us>L</en_us></Lenient>"
      "<Tidy><en_us>T</en_us></Tidy>";
  // A Recorder with no answers always continues, so the observed and unobserved runs must agree.
  for (const auto& c : cases) {
    for (bool observed : {true, false}) {
      SCOPED_TRACE(std::string(c.first) + (observed ? " observed" : " unobserved"));
      Load(Script(std::string(c.first) + "<Probe Id=\"b\"/>", descriptions));
      Recorder recorder;
      EXPECT_EQ(c.code, Run(observed ? &recorder : nullptr));
      const bool secondRan = std::find(Probes().events.begin(), Probes().events.end(),
                                       "execute:b") != Probes().events.end();
      EXPECT_EQ(c.secondRuns, secondRan);
      // One outcome per action reached, in list order.
      ASSERT_EQ(c.secondRuns ? 2u : 1u, outcomes_.size());
      EXPECT_TRUE(outcomes_[0].executed);
      EXPECT_EQ(c.firstResult, outcomes_[0].result);
      EXPECT_EQ(!c.secondRuns, outcomes_[0].stoppedTheRun);
      if (c.secondRuns) {
        EXPECT_EQ("Probe", outcomes_[1].name);
        EXPECT_EQ(SETUP_OK, outcomes_[1].result);
      }
    }
  }
}

// An element with no registered type is still recorded: it was not executed, it gives
// SETUP_E_NOT_FOUND, and it is marked as ending the run.
TEST_F(ActionRunnerTest, AnUnknownElementIsRecordedAsWhatEndedTheRun) {
  Load(Script("<Probe Id=\"a\"/><Bogus/><Probe Id=\"c\"/>"));
  EXPECT_EQ(SETUP_E_NOT_FOUND, Run(nullptr));
  ASSERT_EQ(2u, outcomes_.size());
  EXPECT_EQ("Probe", outcomes_[0].name);
  EXPECT_FALSE(outcomes_[0].stoppedTheRun);
  EXPECT_EQ("Bogus", outcomes_[1].name);
  EXPECT_FALSE(outcomes_[1].executed);
  EXPECT_EQ(SETUP_E_NOT_FOUND, outcomes_[1].result);
  EXPECT_TRUE(outcomes_[1].stoppedTheRun);
}

TEST_F(ActionRunnerTest, FinishListSkipsUnknownElementsAndStopsAtAFailure) {
  Load(Script(""));
  const ActionRun run = {&script_, &factory_, &context_, &cancel_};
  // No describe events appear in a finish list. Bogus is skipped, f2's 7 becomes the result, and
  // f3 is never created.
  EXPECT_EQ(7u, RunFinishListNamed(run, "Install Finish"));
  EXPECT_EQ((std::vector<std::string>{"execute:f1", "destroy:f1", "execute:f2", "destroy:f2"}),
            Probes().events);
  Probes().events.clear();
  // With the cancel flag already set, the finish list creates nothing and reports SETUP_OK.
  cancel_ = 1;
  EXPECT_EQ(SETUP_OK, RunFinishListNamed(run, "Install Finish"));
  EXPECT_TRUE(Probes().events.empty());
  // The script has no "Uninstall Finish" list.
  EXPECT_EQ(SETUP_E_NOT_FOUND, RunFinishListNamed(run, "Uninstall Finish"));
}

}  // namespace
}  // namespace zelvane
