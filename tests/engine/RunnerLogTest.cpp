// What the runner writes into the setup log, for the answers the setup's own dialog never
// gives: a retried action and a run without a callback. One log per process, so one test.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ProbeAction.h"
#include "engine/ActionRunner.h"
#include "platform/SetupLog.h"
#include "script/ScriptDocument.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

// Keeps each log line's text after its first "] ". If the last line has no CRLF, end is npos and
// substr takes the rest, after which find from npos ends the loop.
std::vector<std::string> Texts(const std::wstring& path) {
  std::string bytes;
  EXPECT_TRUE(testing::ReadBytes(path, &bytes));
  std::vector<std::string> texts;
  for (size_t at = bytes.find("] "), end; at != std::string::npos; at = bytes.find("] ", end)) {
    end = bytes.find("\r\n", at);
    texts.push_back(bytes.substr(at + 2, end - at - 2));
  }
  return texts;
}

// Answers the reports after executions as scripted, then goes on.
struct Answers : ActionListObserver {
  std::vector<ProgressAnswer> answers;
  // Only reports made after an execution take an answer; reports before one always go on.
  ProgressAnswer OnProgress(const ActionProgress& progress) override {
    if (progress.executed != 1 || answers.empty()) return kContinue;
    const ProgressAnswer answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
};

TEST(RunnerLog, EachRetryIsLoggedWithTheActionStartedAgain) {
  testing::TempDir dir;
  const std::wstring path = dir / L"runner.log";
  // The log lives for the whole process, so it is started here once and ended before it is read.
  StartSetupLog(path);
  SetSetupLogLanguage("en_us");

  const std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"
      "<ActionDescString><Probe><en_us>Probe $[id]</en_us></Probe></ActionDescString>"
      "<Action name=\"Insall\"><Probe Id=\"a\" FailFirst=\"2\"/><Probe Id=\"b\"/></Action>"
      "</Config>";
  ScriptDocument script;
  ASSERT_EQ(SETUP_OK, script.LoadText(text.data(), text.size()));
  ASSERT_TRUE(script.SetFolderMacros("C:\\pkg\\"));
  ASSERT_EQ(SETUP_OK, script.Expand());
  ActionFactory factory;
  ASSERT_TRUE(factory.RegisterActionType("Probe", testing::CreateProbeAction));
  SetupContext context;
  volatile LONG cancel = 0;
  const ActionRun run = {&script, &factory, &context, &cancel};
  Answers answers;
  // Two retries for a's two failures, then continue after its third, successful execution.
  answers.answers = {kRetry, kRetry, kContinue};
  // The second run builds a new action, so a's FailFirst count starts over and its first failure,
  // with no observer, stops that run with 5.
  ASSERT_EQ(SETUP_OK, RunActionListNamed(run, "Insall", &answers));
  // Without an observer the action type's rule decides all the same: the failure is logged
  // and ends the run.
  ASSERT_EQ(5u, RunActionListNamed(run, "Insall", nullptr));
  EndSetupLog();

  const std::vector<std::string> texts = Texts(path);
  std::string all;
  // All lines are joined into one text, used only for failure messages.
  for (const std::string& t : texts) all += "\n  " + t;
  const std::vector<std::string> expected = {
      "Action list \"Insall\", actions: 2",
      "Action 1/2 Probe started: Probe a",
      "Action 1/2 Probe result 0x00000005 (",
      "Action 1/2 Probe started: Probe a",
      "Action 1/2 Probe result 0x00000005 (",
      "Action 1/2 Probe started: Probe a",
      "Action 1/2 Probe result 0x00000000 (",
      "Action 2/2 Probe started: Probe b",
      "Action 2/2 Probe result 0x00000000 (",
      "Action list \"Insall\" ended: 0x00000000 (",
      "Action list \"Insall\", actions: 2",
      "Action 1/2 Probe started: Probe a",
      "Action 1/2 Probe result 0x00000005 (",
  };
  ASSERT_GE(texts.size(), expected.size()) << all;
  for (size_t i = 0; i < expected.size(); ++i) {
    // find returning 0 means the line begins with the expected text; what follows "(" is not
    // checked here.
    EXPECT_EQ(0u, texts[i].find(expected[i])) << i << all;
  }
  // Indices into texts: 2 and 4 are a's failures, 6 and 8 the two successes of the first run, and
  // 12 the failure of the run without an observer.
  const std::vector<std::pair<size_t, std::string>> endings = {
      {2, "): retried"}, {4, "): retried"}, {6, "): continued"}, {8, "): continued"}, {12, "): stopped"}};
  for (const auto& ending : endings) {
    const std::string& line = texts[ending.first];
    EXPECT_EQ(ending.second, line.substr(line.size() - ending.second.size())) << all;
  }
}

}  // namespace
}  // namespace zelvane
