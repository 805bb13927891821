// Attribute errors of the file and process actions surface through Describe and end the
// action list before anything is done: no progress report, and no later element runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "FileActionSupport.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

// Builds a list of the tested element followed by a File copy of a.txt into copied\a.txt, so
// whether any later element ran shows on disk. withDelDirEntry=false leaves out the DelDir
// description.
std::string ListScript(const std::string& element, bool withDelDirEntry = true) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Config>"
                     "<ActionDescString>"
                     "<KillProcess>k $[pname]</KillProcess><StartProcess>s $[src]</StartProcess>"
                     "<File>f $[src] $[dest]</File><DelFile>d $[src]</DelFile>") +
         (withDelDirEntry ? "<DelDir>r $[src]</DelDir>" : "") +
         "</ActionDescString><Action name=\"Insall\">" + element +
         "<File Src=\"$(srcroot)a.txt\" Dest=\"$(srcroot)copied\\a.txt\"/>"
         "</Action></Config>";
}

// An absent attribute yields SETUP_E_NO_ATTRIBUTE and an empty one SETUP_E_INVALID_ARG; names are
// matched by case, so src and dest count as absent.
TEST(FileActionAttributeErrorsTest, AbsentAndEmptyRequiredAttributesStopTheListFirst) {
  const struct {
    std::string element;
    SetupResult expected;
  } cases[] = {
      {"<File Src=\"$(srcroot)a.txt\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<File Dest=\"$(srcroot)b.txt\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<File Register=\"true\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<File Src=\"\" Dest=\"$(srcroot)b.txt\"/>", SETUP_E_INVALID_ARG},
      {"<File Src=\"$(srcroot)a.txt\" Dest=\"\"/>", SETUP_E_INVALID_ARG},
      // Dest is read first: its error wins.
      {"<File Dest=\"\"/>", SETUP_E_INVALID_ARG},
      {"<File Src=\"\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<File src=\"$(srcroot)a.txt\" dest=\"$(srcroot)b.txt\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<DelFile Unregister=\"true\" os=\"os64\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<DelFile Src=\"\"/>", SETUP_E_INVALID_ARG},
      {"<DelDir CheckIsEmpty=\"false\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<DelDir Src=\"\" CheckIsEmpty=\"false\"/>", SETUP_E_INVALID_ARG},
      {"<KillProcess/>", SETUP_E_NO_ATTRIBUTE},
      // A process id alone is not enough.
      {"<KillProcess Pid=\"1234\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<KillProcess Name=\"\"/>", SETUP_E_INVALID_ARG},
      {"<StartProcess CmdLine=\"/x\" Wait=\"false\"/>", SETUP_E_NO_ATTRIBUTE},
      {"<StartProcess Src=\"\" CmdLine=\"/x\"/>", SETUP_E_INVALID_ARG},
  };
  // A fresh folder for each case keeps one case's files from hiding another's.
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / L"a.txt", "a"));
    ActionListRun run;
    ASSERT_EQ(SETUP_OK, run.LoadText(ListScript(c.element), dir.path() + L"\\"));
    EXPECT_EQ(c.expected, run.Run("Insall")) << c.element;
    EXPECT_TRUE(run.reports().empty()) << c.element << ": no progress before the failure";
    EXPECT_FALSE(FileExists(dir / L"b.txt")) << c.element;
    EXPECT_FALSE(DirectoryExists(dir / L"copied")) << c.element << ": a later element ran";
  }

  // The same list with sound elements runs to the end.
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / L"a.txt", "a"));
  ActionListRun run;
  // KillProcess of a name that is not running and DelDir of a missing folder both succeed, so the
  // copy runs as the third element.
  ASSERT_EQ(SETUP_OK, run.LoadText(ListScript("<KillProcess Name=\"zl-no-such-program.exe\"/>"
                                              "<DelDir Src=\"$(srcroot)none\"/>"),
                                   dir.path() + L"\\"));
  EXPECT_EQ(SETUP_OK, run.Run("Insall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK, SETUP_OK}), run.Results());
  EXPECT_EQ("a", Bytes(dir / L"copied\\a.txt"));
}

// Without a DelDir description the run stops with SETUP_E_NO_DESCRIPTION before deleting the
// folder or copying the file.
TEST(FileActionAttributeErrorsTest, AnElementWithoutItsDescriptionEntryStopsTheList) {
  TempDir dir;
  ASSERT_TRUE(WriteBytes(dir / L"a.txt", "a"));
  ASSERT_TRUE(CreateDirectoryW((dir / L"keep").c_str(), nullptr));
  ActionListRun run;
  ASSERT_EQ(SETUP_OK, run.LoadText(ListScript("<DelDir Src=\"$(srcroot)keep\"/>", false),
                                   dir.path() + L"\\"));
  EXPECT_EQ(SETUP_E_NO_DESCRIPTION, run.Run("Insall"));
  EXPECT_TRUE(DirectoryExists(dir / L"keep"));
  EXPECT_FALSE(DirectoryExists(dir / L"copied"));
}

}  // namespace
}  // namespace zelvane
