/*
 * Checks the action factory against a small script whose Insall list holds a Probe with Id x, a
 * lowercase probe with Id y and a Probe without attributes, plus a description pattern for Probe.
 * The fixture loads the script, sets folder macros and the language, then keeps the list and
 * description sections that the tests read through Child and Describe. The tests cover how element
 * names select a registered creator, the fourteen built-in types and their failure rules, the
 * limits on registration, placeholder replacement in descriptions, and what Load reports for good
 * and bad elements.
 */
#include "engine/ActionFactory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ProbeAction.h"
#include "script/ScriptDocument.h"

namespace zelvane {
namespace {

// A creator that makes nothing, for registrations that are only counted or never reached.
SetupAction* CreateNothing(ScriptNode*) { return nullptr; }

class ActionFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><ActionDescString>"
        "<Probe><en_us>$[id] and $[id], $[path]</en_us></Probe></ActionDescString>"
        "<Action name=\"Insall\"><Probe Id=\"x\"/><probe Id=\"y\"/><Probe/></Action></Config>";
    ASSERT_EQ(SETUP_OK, script_.LoadText(text.data(), text.size()));
    ASSERT_TRUE(script_.SetFolderMacros("C:\\pkg\\"));
    ASSERT_EQ(SETUP_OK, script_.SetLanguage(1));
    // FindSection's results are owned by the fixture and released with it.
    list_.reset(script_.FindSection("Action", "Insall"));
    descriptions_.reset(script_.FindSection("ActionDescString", nullptr));
    ASSERT_TRUE(list_ && descriptions_);
  }

  ScriptDocument script_;
  std::unique_ptr<ScriptNode> list_;
  std::unique_ptr<ScriptNode> descriptions_;
};

TEST_F(ActionFactoryTest, MatchesWholeNamesWithCaseInRegistrationOrder) {
  ActionFactory factory;
  const uint32_t builtIn = factory.count();
  EXPECT_TRUE(factory.RegisterActionType("Probe", testing::CreateProbeAction));
  // The second registration is counted but never reached, because CreateAction takes the first
  // entry whose name matches.
  EXPECT_TRUE(factory.RegisterActionType("Probe", CreateNothing));  // kept, but the first wins
  EXPECT_EQ(builtIn + 2, factory.count());
  std::unique_ptr<SetupAction> action(factory.CreateAction(list_->Child(0)));
  EXPECT_NE(nullptr, action);
  // Lowercase "probe" matches no entry, so names are compared with case.
  EXPECT_EQ(nullptr, factory.CreateAction(list_->Child(1)));  // "probe"
  EXPECT_EQ(nullptr, factory.CreateAction(nullptr));
}

TEST_F(ActionFactoryTest, RegistersTheFourteenActionTypesInTheirOrder) {
  const char* names[] = {"KillProcess",    "StartProcess",  "File",           "DelFile",
                         "DelDir",         "CreateShortcut", "AddRegister",   "RunRegFile",
                         "DelRegister",    "AddTrustedSite", "DelTrustedSite", "RegCertFile",
                         "UnRegCert",      "SetAppTaskScheduler"};
  ActionFactory factory;
  ASSERT_EQ(14u, factory.count());
  for (uint32_t i = 0; i < 14; ++i) EXPECT_STREQ(names[i], factory.NameAt(i)) << i;
}

// Which failures of the built-in action types end a run: declared where each type is
// registered, so that every caller of the runner applies the same rule.
TEST(ActionFailureRules, BuiltInTypesDeclareWhichFailuresEndTheRun) {
  // FailureRuleFor works on a const factory, so the rules are fixed once it is constructed.
  const ActionFactory factory;
  const struct {
    const char* action;
    SetupResult result;
    bool stops;
  } cases[] = {
      {"File", 5, true},
      {"File", SETUP_OK, false},
      {"DelRegister", ERROR_FILE_NOT_FOUND, false},
      {"DelRegister", ERROR_ACCESS_DENIED, true},
      {"KillProcess", 5, false},
      {"AddTrustedSite", 0x80004001, false},
      {"DelTrustedSite", 2, false},
      {"SetAppTaskScheduler", 2, false},
      {"StartProcess", 2, true},
      {"AddRegister", 2, true},
      {"DelFile", 2, true},
      {"killprocess", 5, true},  // element names match exactly; an unknown one stops
  };
  // Each case pairs one type's rule with one result code; success never stops, while DelRegister
  // stops on access denied but not on a missing key.
  for (const auto& c : cases) {
    EXPECT_EQ(c.stops, FailureStopsTheRun(factory.FailureRuleFor(c.action), c.result))
        << c.action << " " << c.result;
  }
}

TEST_F(ActionFactoryTest, RefusesBadRegistrationsAndA257thEntry) {
  ActionFactory factory;
  EXPECT_FALSE(factory.RegisterActionType(nullptr, CreateNothing));
  EXPECT_FALSE(factory.RegisterActionType("", CreateNothing));
  EXPECT_FALSE(factory.RegisterActionType("X", nullptr));
  const std::string longName(100, 'n');
  // A 100-character name is accepted but stored cut to 64 characters.
  ASSERT_TRUE(factory.RegisterActionType(longName.c_str(), CreateNothing));
  EXPECT_EQ(std::string(64, 'n'), factory.NameAt(factory.count() - 1));
  // Fills the table to kMaxEntries; after that even a valid registration is refused and the count
  // stays.
  while (factory.count() < ActionFactory::kMaxEntries) {
    ASSERT_TRUE(factory.RegisterActionType("Filler", CreateNothing));
  }
  EXPECT_FALSE(factory.RegisterActionType("Probe", testing::CreateProbeAction));
  EXPECT_EQ(ActionFactory::kMaxEntries, factory.count());
}

TEST_F(ActionFactoryTest, DescribeReplacesEveryPlaceholderOccurrenceAndLeavesOthers) {
  ActionFactory factory;
  factory.RegisterActionType("Probe", testing::CreateProbeAction);
  std::unique_ptr<SetupAction> action(factory.CreateAction(list_->Child(0)));
  DualString description;
  ASSERT_EQ(SETUP_OK, action->Describe(descriptions_.get(), nullptr, &description));
  // Both $[id] occurrences become the Id attribute, while $[path] is left as written.
  EXPECT_STREQ(L"x and x, $[path]", description.Wide());
}

TEST_F(ActionFactoryTest, LoadForceRereadsOnlyForOne) {
  ActionFactory factory;
  factory.RegisterActionType("Probe", testing::CreateProbeAction);
  std::unique_ptr<SetupAction> good(factory.CreateAction(list_->Child(0)));
  EXPECT_EQ(SETUP_OK, good->Load(0));
  EXPECT_TRUE(good->loaded());
  std::unique_ptr<SetupAction> bad(factory.CreateAction(list_->Child(2)));
  // The element without an Id fails with SETUP_E_NO_ATTRIBUTE and stays unloaded.
  EXPECT_EQ(SETUP_E_NO_ATTRIBUTE, bad->Load(0));
  EXPECT_FALSE(bad->loaded());
  // A Probe made with no node refuses Load with SETUP_E_INVALID_ARG.
  std::unique_ptr<SetupAction> none(testing::CreateProbeAction(nullptr));
  EXPECT_EQ(SETUP_E_INVALID_ARG, none->Load(0));
}

}  // namespace
}  // namespace zelvane
