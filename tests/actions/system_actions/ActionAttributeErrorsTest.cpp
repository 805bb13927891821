// Attribute errors of the registry, registry-file, trusted-site and task actions surface
// through Describe and end the action list before anything is done: the element's own work
// and every later element's.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "RegistryProbe.h"
#include "support/ActionListRun.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

// The element under test is followed by a sound AddRegister that writes Next="ran" under the
// scratch key in the native view; that value shows whether the list went past the first element,
// and the faulty AddRegister cases aim at the subkey Bad under the same key.
std::string ListScript(const std::string& element) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"
         "<SetupInfo><ProductName>P</ProductName><Version>1.0.0.0</Version></SetupInfo>"
         "<ActionDescString>"
         "<AddRegister>a $[path]</AddRegister><DelRegister>d $[path]</DelRegister>"
         "<RunRegFile>r $[src]</RunRegFile><AddTrustedSite>t $[url]</AddTrustedSite>"
         "<DelTrustedSite>u $[url]</DelTrustedSite>"
         "<SetAppTaskScheduler>s $[name]</SetAppTaskScheduler>"
         "</ActionDescString>"
         "<Action name=\"Insall\">" + element +
         "<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"SOFTWARE\\ZelvaneActionTests\" "
         "ValueName=\"Next\" ValueType=\"REG_SZ\" ValueData=\"ran\" Key64=\"true\"/>"
         "</Action></Config>";
}

// An absent required attribute gives SETUP_E_NO_ATTRIBUTE and a present but empty one gives
// SETUP_E_INVALID_ARG. The task cases show that an empty Param, AppPath or Interval is refused
// even for Delete, which needs none of them.
TEST(ActionAttributeErrorsTest, AbsentAndEmptyRequiredAttributesStopTheListFirst) {
  // These openings already hold the earlier required attributes, so each case varies only what
  // follows them.
  const std::string add = "<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"SOFTWARE\\ZelvaneActionTests\\Bad\" ";
  const std::string del = "<DelRegister Root=\"HKEY_LOCAL_MACHINE\" ";
  const std::string task = "<SetAppTaskScheduler Name=\"ZelvaneBadTask\" ";
  // Attribute names are matched with their case: the DelTrustedSite case that writes URL for Url
  // counts as having no Url at all.
  const struct {
    std::string element;
    SetupResult expected;
  } cases[] = {
      {"<AddRegister SubKey=\"SOFTWARE\\ZelvaneActionTests\\Bad\" ValueType=\"REG_SZ\" ValueData=\"x\"/>",
       SETUP_E_NO_ATTRIBUTE},
      {"<AddRegister Root=\"\" SubKey=\"SOFTWARE\\ZelvaneActionTests\\Bad\" ValueType=\"REG_SZ\" ValueData=\"x\"/>",
       SETUP_E_INVALID_ARG},
      {"<AddRegister Root=\"HKEY_LOCAL_MACHINE\" ValueType=\"REG_SZ\" ValueData=\"x\"/>",
       SETUP_E_NO_ATTRIBUTE},
      {"<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"\" ValueType=\"REG_SZ\" ValueData=\"x\"/>",
       SETUP_E_INVALID_ARG},
      {add + "ValueName=\"V\" ValueType=\"REG_SZ\"/>", SETUP_E_NO_ATTRIBUTE},
      {add + "ValueName=\"V\" ValueType=\"REG_SZ\" ValueData=\"\"/>", SETUP_E_INVALID_ARG},
      {"<DelRegister SubKey=\"SOFTWARE\\ZelvaneActionTests\"/>", SETUP_E_NO_ATTRIBUTE},
      {del + "SubKey=\"\"/>", SETUP_E_INVALID_ARG},
      {del + "/>", SETUP_E_NO_ATTRIBUTE},
      {"<RunRegFile Key64=\"true\" os=\"os64\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<RunRegFile Src=\"\" Key64=\"true\" os=\"os64\"/>", SETUP_E_INVALID_ARG},
      {"<AddTrustedSite/>", SETUP_E_NO_ATTRIBUTE},
      {"<AddTrustedSite Url=\"\"/>", SETUP_E_INVALID_ARG},
      {"<DelTrustedSite URL=\"http://x.example\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<DelTrustedSite Url=\"\"/>", SETUP_E_INVALID_ARG},
      {"<SetAppTaskScheduler Type=\"Delete\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<SetAppTaskScheduler Name=\"\" Type=\"Delete\"/>", SETUP_E_INVALID_ARG},
      {task + "/>", SETUP_E_NO_ATTRIBUTE},
      {task + "Type=\"\"/>", SETUP_E_INVALID_ARG},
      {task + "Type=\"Create\" Interval=\"30\"/>", SETUP_E_NO_ATTRIBUTE},
      {task + "Type=\"Create\" AppPath=\"C:\\tool.exe\"/>", SETUP_E_NO_ATTRIBUTE},
      {task + "Type=\"Delete\" Param=\"\"/>", SETUP_E_INVALID_ARG},
      {task + "Type=\"Delete\" AppPath=\"\"/>", SETUP_E_INVALID_ARG},
      {task + "Type=\"Delete\" Interval=\"\"/>", SETUP_E_INVALID_ARG},
      {task + "Type=\"Create\" AppPath=\"C:\\tool.exe\" Param=\"\" Interval=\"30\"/>",
       SETUP_E_INVALID_ARG},
  };
  for (const auto& c : cases) {
    // Clears the scratch key in both views, so each case's checks see only what this run wrote.
    RemoveActionScratch();
    ActionListRun run;
    ASSERT_EQ(SETUP_OK, run.LoadText(ListScript(c.element)));
    // The list stops at the faulty element, so the run's code is that element's error.
    EXPECT_EQ(c.expected, run.Run("Insall")) << c.element;
    // An empty report list means the callback was never called, not even for the element's
    // description.
    EXPECT_TRUE(run.reports().empty()) << c.element << ": no progress before the failure";
    // The native view catches the witness element. The 32-bit view, checked next, is where the
    // faulty AddRegister cases would have made their Bad subkey, since they carry no Key64.
    EXPECT_FALSE(KeyExists(kActionScratch, kView64)) << c.element << ": later elements run";
    EXPECT_FALSE(KeyExists(kActionScratch, kView32)) << c.element;
  }
  // The same list with a sound element runs to the end.
  ActionListRun run;
  // A Delete carrying every required attribute passes the checks and runs, so both elements report
  // SETUP_OK and the witness value is written.
  ASSERT_EQ(SETUP_OK, run.LoadText(ListScript(
                          "<SetAppTaskScheduler Name=\"ZelvaneBadTask\" Type=\"Delete\"/>")));
  EXPECT_EQ(SETUP_OK, run.Run("Insall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK}), run.Results());
  EXPECT_EQ(L"ran", ReadValue(kActionScratch, L"Next", kView64).Text());
  // Removes the witness, so later tests start without the scratch key.
  RemoveActionScratch();
}

}  // namespace
}  // namespace zelvane
