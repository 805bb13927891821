// DelFile and DelDir through the runner: the fixture's product installed and removed again
// (clean, installed, removed while in use, clean), files in use left for the next restart,
// folders checked for being empty, and elements marked for 64-bit systems.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "FileActionSupport.h"
#include "platform/RestartState.h"
#include "platform/ScopedHandle.h"
#include "platform/file_services/FileServicesTestSupport.h"
#include "support/TestSupport.h"
#include "support/UnixLinks.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

// The trailing backslash lets callers append a name prefix straight onto the folder, as
// CarriedAway does with "_@".
std::wstring WindowsTempFolder() { return WindowsFolder() + L"\\TEMP\\"; }

// The deferred deletion of a file carried into the Windows TEMP folder whose bytes are these.
std::wstring CarriedAway(const std::string& bytes) {
  // Takes the first pending rename that is a deletion (empty target) of a file named with the
  // Windows TEMP folder and "_@" in any letter case, and whose current bytes equal the given ones.
  // Comparing bytes picks the one library out of others left there by earlier runs.
  for (const PendingRename& rename : ReadPendingRenames()) {
    if (rename.target.empty() && StartsWithNoCase(rename.source, WindowsTempFolder() + L"_@") &&
        Bytes(rename.source) == bytes) {
      return rename.source;
    }
  }
  // An empty result means no such deferred deletion exists; callers test for it rather than for a
  // path.
  return L"";
}

// Each test gets a fresh temporary root with the package made in it and FileActions.xml loaded
// against that root. company_, app_ and shared_ are the folders that the fixture's actions write
// to and remove under it.
class DeleteActionsTest : public ::testing::Test {
 protected:
  // The expected lines name System32's regsvr32 for every library, which holds only for a native
  // process on a 64-bit system.
  void SetUp() override {
    ASSERT_TRUE(IsSystem64Bit()) << "the tests run under 64-bit Wine";
    root_ = dir_.path();
    company_ = root_ + L"\\Program Files\\Zelvane";
    app_ = company_ + L"\\Tools 2.0";
    shared_ = root_ + L"\\Common Files\\Zelvane";
    ASSERT_TRUE(MakePackage(root_));
    ASSERT_EQ(SETUP_OK, run_.LoadFile(FileActionFixtures() + L"FileActions.xml", root_ + L"\\"));
  }

  std::string Line(const char* what, const std::wstring& name, const std::wstring& program) {
    const std::wstring module = app_ + L"\\" + name;
    if (name == L"server.exe") {
      return ServerLine(what, "program", module, L"\"" + module + L"\" " + FromUtf8(what));
    }
    return ServerLine(what, "1.0.0.0", module,
                      program + (std::string(what) == "unregister" ? L" /u " : L"") + L" /s \"" +
                          module + L"\"");
  }

  // Members are built in the order they are declared, so dir_ has to come first: pending_ and log_
  // take their paths from it.
  TempDir dir_;
  PendingRenameScope pending_{{dir_.path()}};
  std::wstring root_, company_, app_, shared_;
  ActionListRun run_;
  ServerLogScope log_{dir_ / L"com.log"};
  // Used for every library here because the fixture runs in the real 64-bit, native process.
  const std::wstring regsvr32_ = WindowsFolder() + L"\\System32\\regsvr32.exe";
};

TEST_F(DeleteActionsTest, InstallThenUninstallWhileInUseThenUninstallAgainLeavesNothing) {
  // Installed.
  ASSERT_EQ(SETUP_OK, run_.Run("Insall"));
  // All seven elements of "Insall" succeed; TreeListing marks folders with a trailing backslash.
  EXPECT_EQ(std::vector<SetupResult>(7, SETUP_OK), run_.Results());
  EXPECT_EQ((std::vector<std::wstring>{L"bin\\", L"bin\\zl-fa-tool.exe", L"comsrv.dll",
                                       L"data.v1\\", L"data.v1\\deep\\", L"data.v1\\deep\\leaf.txt",
                                       L"data.v1\\table.bin", L"hidden.dat", L"readme.txt",
                                       L"server.exe", L"shell64.dll"}),
            TreeListing(app_));
  EXPECT_TRUE(HoldsHelper(L"zl_ver_2000.dll", shared_ + L"\\shared.dll"));
  // Registration follows the list's order: the 64-bit library, the library, then the program with
  // its own switch.
  const std::vector<std::string> registered = {Line("register", L"shell64.dll", regsvr32_),
                                               Line("register", L"comsrv.dll", regsvr32_),
                                               Line("/regserver", L"server.exe", L"")};
  EXPECT_EQ(registered, log_.Lines());
  // The tool was started hidden and waited for: its report is there at once.
  EXPECT_EQ(0u, Bytes(root_ + L"\\started.txt")
                    .find("show=0\nargs=--report \"" + ToUtf8(root_) + "\\started.txt\"\ncwd="))
      << Bytes(root_ + L"\\started.txt");

  // In use: the tool runs, the test holds one library loaded and one data file open.
  ChildProcess tool;
  ASSERT_TRUE(tool.Start(app_ + L"\\bin\\zl-fa-tool.exe", L"--window", root_ + L"\\tool"));
  // A loaded library and an open handle are the two kinds of use that the uninstall must handle
  // differently.
  HMODULE loaded = LoadLibraryW((app_ + L"\\comsrv.dll").c_str());
  ASSERT_NE(nullptr, loaded);
  ScopedHandle held(HoldOpen(app_ + L"\\data.v1\\table.bin"));
  ASSERT_TRUE(held.valid());

  ASSERT_EQ(SETUP_OK, run_.Run("Uninstall"));
  // Every element still reports success although three things are in use; what could not go now is
  // deferred.
  EXPECT_EQ(std::vector<SetupResult>(8, SETUP_OK), run_.Results());
  // The tool was asked to close, then terminated.
  EXPECT_NE(static_cast<DWORD>(STILL_ACTIVE), tool.WaitExitCode(5000));
  EXPECT_TRUE(FileExists(root_ + L"\\tool.closed"));
  // The log only grows: the uninstall's three unregistrations follow the three registrations.
  std::vector<std::string> all = registered;
  all.insert(all.end(), {Line("unregister", L"shell64.dll", regsvr32_),
                         Line("unregister", L"comsrv.dll", regsvr32_),
                         Line("/unregserver", L"server.exe", L"")});
  EXPECT_EQ(all, log_.Lines());
  // The loaded library left at once for the Windows TEMP folder; the open file stays, with
  // its folders, until the restart; the company folder is not empty and stays.
  EXPECT_EQ((std::vector<std::wstring>{L"data.v1\\", L"data.v1\\table.bin"}), TreeListing(app_));
  // The library's helper bytes identify the copy that was moved into the TEMP folder.
  const std::wstring moved = CarriedAway(HelperBytes(L"zl_fa_comsrv_1.dll"));
  EXPECT_FALSE(moved.empty()) << "the loaded library waits in the Windows TEMP folder";
  // The moved file lies outside the root, so it joins the scope explicitly.
  pending_.Add(moved.empty() ? L"<none>" : moved);
  const std::vector<PendingRename> ops = PendingRenamesTouching({root_});
  // Four deferred steps in this order: the open file is renamed into TEMP, that TEMP name is
  // deleted, then data.v1 and app_, so each folder is removed after what it holds.
  ASSERT_EQ(4u, ops.size());
  EXPECT_EQ(app_ + L"\\data.v1\\table.bin", ops[0].source);
  EXPECT_EQ(ops[0].target, ops[1].source);
  EXPECT_EQ(L"", ops[1].target);
  EXPECT_EQ(app_ + L"\\data.v1", ops[2].source);
  EXPECT_EQ(L"", ops[2].target);
  EXPECT_EQ(app_, ops[3].source);
  EXPECT_TRUE(DirectoryExists(company_));
  EXPECT_FALSE(DirectoryExists(root_ + L"\\Common Files\\Zelvane"));
  EXPECT_TRUE(RestartRequired());

  // Nothing in use any more: the second run removes the rest, and with it the company
  // folder. Files that are gone are not unregistered again.
  FreeLibrary(loaded);
  held.Reset();
  // The second run finds the company folder empty and removes it, but stops there: Program Files
  // stays.
  ASSERT_EQ(SETUP_OK, run_.Run("Uninstall"));
  EXPECT_EQ(std::vector<SetupResult>(8, SETUP_OK), run_.Results());
  EXPECT_FALSE(DirectoryExists(company_));
  EXPECT_TRUE(DirectoryExists(root_ + L"\\Program Files"));
  // The log is unchanged, so files already gone start no unregistration.
  EXPECT_EQ(all, log_.Lines());
}

// A flag is appended to a description only when it is set: shared.dll carries none, and
// CheckIsEmpty shows as "True" whatever case the script used.
TEST_F(DeleteActionsTest, DescriptionsCarryTheFlags) {
  ASSERT_EQ(SETUP_OK, run_.Run("Uninstall"));
  const std::vector<std::wstring> texts = run_.Descriptions();
  ASSERT_EQ(8u, texts.size());
  EXPECT_EQ(L"Deleting file " + app_ + L"\\comsrv.dll UnRegister=\"True\"", texts[2]);
  EXPECT_EQ(L"Deleting file " + shared_ + L"\\shared.dll", texts[4]);
  EXPECT_EQ(L"Deleting folder " + app_, texts[5]);
  EXPECT_EQ(L"Deleting folder " + company_ + L" CheckIsEmpty=\"True\"", texts[6]);
}

// A different helper version (zl_fa_comsrv_2) than the fixture's keeps CarriedAway from matching a
// copy left by another test.
TEST_F(DeleteActionsTest, DelFileOfALoadedLibraryMovesItAsideForTheNextRestart) {
  const std::wstring dll = app_ + L"\\comsrv.dll";
  ASSERT_TRUE(MakeFolders(app_));
  ASSERT_TRUE(CopyHelper(L"zl_fa_comsrv_2.dll", dll));
  HMODULE loaded = LoadLibraryW(dll.c_str());
  ASSERT_NE(nullptr, loaded);
  const std::string script =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><ActionDescString>"
      "<DelFile>d $[src]</DelFile></ActionDescString><Action name=\"Uninstall\">"
      "<DelFile Src=\"" + ToUtf8(dll) + "\"/></Action></Config>";
  ActionListRun run;
  ASSERT_EQ(SETUP_OK, run.LoadText(script, root_ + L"\\"));
  ASSERT_EQ(SETUP_OK, run.Run("Uninstall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK}), run.Results());
  EXPECT_FALSE(FileExists(dll));
  const std::wstring moved = CarriedAway(HelperBytes(L"zl_fa_comsrv_2.dll"));
  EXPECT_FALSE(moved.empty());
  // The moved path is recorded only when found.
  if (!moved.empty()) pending_.Add(moved);
  // The library stays loaded until the run is over, so the file is in use for its whole duration.
  FreeLibrary(loaded);
}

// Unlike a loaded library, a file held open cannot be moved now: it stays in place with its bytes,
// and two deferred steps are registered, first a rename into TEMP, then the deletion of that TEMP
// name.
TEST_F(DeleteActionsTest, DelFileOfAFileHeldOpenRegistersItsDeletionForTheNextRestart) {
  const std::wstring file = app_ + L"\\held.txt";
  ASSERT_TRUE(MakeFolders(app_));
  ASSERT_TRUE(WriteBytes(file, "held"));
  ScopedHandle held(HoldOpen(file));
  ASSERT_TRUE(held.valid());
  const std::string script =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><ActionDescString>"
      "<DelFile>d $[src]</DelFile></ActionDescString><Action name=\"Uninstall\">"
      "<DelFile Src=\"" + ToUtf8(file) + "\"/></Action></Config>";
  ActionListRun run;
  ASSERT_EQ(SETUP_OK, run.LoadText(script, root_ + L"\\"));
  ASSERT_EQ(SETUP_OK, run.Run("Uninstall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK}), run.Results());
  EXPECT_EQ("held", Bytes(file));
  const std::vector<PendingRename> ops = PendingRenamesTouching({root_});
  ASSERT_EQ(2u, ops.size());
  EXPECT_EQ(file, ops[0].source);
  EXPECT_TRUE(StartsWithNoCase(ops[0].target, WindowsTempFolder() + L"_@")) << ToUtf8(ops[0].target);
  EXPECT_EQ(ops[0].target, ops[1].source);
  EXPECT_EQ(L"", ops[1].target);
}

TEST_F(DeleteActionsTest, MarkedDeletesAndMissingFiles) {
  // Both passes reuse the same folder, so the files are made again each time.
  for (const bool system32 : {true, false}) {
    SCOPED_TRACE(system32 ? "32-bit system" : "64-bit system");
    ASSERT_TRUE(MakeFolders(app_ + L"\\bin"));
    ASSERT_TRUE(CopyHelper(L"zl_ver_1000.dll", app_ + L"\\shell64.dll"));
    ASSERT_TRUE(CopyHelper(L"zl_ver_1000.dll", app_ + L"\\comsrv.dll"));
    {
      SystemKindScope kind(system32 ? SystemKind::Native32 : SystemKind::Real);
      // Without this, the failing fourth element would stop the list.
      run_.GoOnAfterFailures();
      ASSERT_EQ(SETUP_OK, run_.Run("MarkedDeletes"));
    }
    // A folder is no file to delete; a missing file is no failure and starts nothing.
    EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK, SETUP_OK, SETUP_E_INVALID_ARG}),
              run_.Results());
    // shell64.dll is marked for 64-bit systems: on the 32-bit pass it is skipped and survives.
    EXPECT_EQ(system32, FileExists(app_ + L"\\shell64.dll"));
    EXPECT_FALSE(FileExists(app_ + L"\\comsrv.dll")) << "\"OS64\" is no mark";
    EXPECT_TRUE(DirectoryExists(app_ + L"\\bin"));
    // Neither pass records anything in the server log.
    EXPECT_TRUE(log_.Lines().empty());
  }
}

TEST_F(DeleteActionsTest, DelDirChecksForAnEmptyFolderUnlessToldOtherwise) {
  const std::wstring group = root_ + L"\\Start Menu\\Zelvane\\Tools";
  const std::wstring parent = root_ + L"\\Start Menu\\Zelvane";
  const std::wstring file = root_ + L"\\Start Menu\\note.txt";
  auto script = [&](const std::string& elements) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><ActionDescString>"
           "<DelDir>r $[src]</DelDir></ActionDescString><Action name=\"Uninstall\">" +
           elements + "</Action></Config>";
  };
  // CheckIsEmpty is given as "false" and "TRUE": both spellings are accepted, and the description
  // prints "True".
  const std::string groupFirst = "<DelDir Src=\"" + ToUtf8(group) + "\" CheckIsEmpty=\"false\"/>"
                                 "<DelDir Src=\"" + ToUtf8(parent) + "\" CheckIsEmpty=\"TRUE\"/>";
  const std::string parentOnly = "<DelDir Src=\"" + ToUtf8(parent) + "\"/>";

  // The group goes with its contents; the parent only when nothing else is left in it.
  for (const bool somethingElse : {true, false}) {
    SCOPED_TRACE(somethingElse ? "the parent holds another file" : "the parent holds only the group");
    ASSERT_TRUE(MakeFolders(group + L"\\sub"));
    ASSERT_TRUE(WriteBytes(group + L"\\a.lnk", "a") && WriteBytes(group + L"\\sub\\b.lnk", "b"));
    if (somethingElse) {
      ASSERT_TRUE(WriteBytes(parent + L"\\other.lnk", "other"));
    }
    ActionListRun run;
    ASSERT_EQ(SETUP_OK, run.LoadText(script(groupFirst), root_ + L"\\"));
    ASSERT_EQ(SETUP_OK, run.Run("Uninstall"));
    EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK}), run.Results());
    EXPECT_FALSE(DirectoryExists(group));
    // The parent survives only when the other file is in it.
    EXPECT_EQ(somethingElse, DirectoryExists(parent));
    EXPECT_EQ((std::vector<std::wstring>{L"r " + group, L"r " + parent + L" CheckIsEmpty=\"True\""}),
              run.Descriptions());
    // Clears the parent so the next pass starts from nothing.
    if (somethingElse) DeleteFileW((parent + L"\\other.lnk").c_str());
    RemoveDirectoryW(parent.c_str());
  }

  // Without CheckIsEmpty the check is on: a folder holding a file, a missing folder and a
  // file are left alone.
  ASSERT_TRUE(MakeFolders(parent) && WriteBytes(parent + L"\\other.lnk", "other"));
  ASSERT_TRUE(WriteBytes(file, "note"));
  ActionListRun run;
  ASSERT_EQ(SETUP_OK, run.LoadText(script(parentOnly + "<DelDir Src=\"" + ToUtf8(group) + "\"/>" +
                                          "<DelDir Src=\"" + ToUtf8(file) + "\" CheckIsEmpty=\"true\"/>"),
                                   root_ + L"\\"));
  ASSERT_EQ(SETUP_OK, run.Run("Uninstall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK, SETUP_OK}), run.Results());
  EXPECT_EQ("other", Bytes(parent + L"\\other.lnk"));
  EXPECT_EQ("note", Bytes(file));
  // Leaving something alone also schedules nothing for the restart.
  EXPECT_TRUE(PendingRenamesTouching({root_}).empty());
}

// CheckIsEmpty="no" switches the check off. A plain file is then kept for now and given a single
// deferred deletion, with no rename into TEMP; the missing folder is no failure.
TEST_F(DeleteActionsTest, DelDirWithoutTheCheckOnAFileSchedulesItForTheNextRestart) {
  const std::wstring file = root_ + L"\\note.txt";
  ASSERT_TRUE(WriteBytes(file, "note"));
  const std::string script =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><ActionDescString>"
      "<DelDir>r $[src]</DelDir></ActionDescString><Action name=\"Uninstall\">"
      "<DelDir Src=\"" + ToUtf8(file) + "\" CheckIsEmpty=\"no\"/>"
      "<DelDir Src=\"" + ToUtf8(root_ + L"\\missing") + "\" CheckIsEmpty=\"false\"/></Action></Config>";
  ActionListRun run;
  ASSERT_EQ(SETUP_OK, run.LoadText(script, root_ + L"\\"));
  ASSERT_EQ(SETUP_OK, run.Run("Uninstall"));
  EXPECT_EQ((std::vector<SetupResult>{SETUP_OK, SETUP_OK}), run.Results());
  EXPECT_EQ("note", Bytes(file));
  const std::vector<PendingRename> ops = PendingRenamesTouching({root_});
  ASSERT_EQ(1u, ops.size());
  EXPECT_EQ(file, ops[0].source);
  EXPECT_EQ(L"", ops[0].target);
  EXPECT_EQ(L"r " + file, run.Descriptions()[0]);
}

// A user who made the company folder under the common application data before the install
// puts a link in place of the product's folder (Wine's only links are Unix symbolic links,
// support/UnixLinks.h): neither action deletes, nor unregisters, anything through it.
TEST_F(DeleteActionsTest, DelFileAndDelDirGoThroughNoLinkThatOthersCouldHavePlanted) {
  // Without a Unix path the root is not under Wine, and no link can be made.
  if (UnixPath(root_).empty()) GTEST_SKIP() << "not under Wine";
  const std::wstring company = root_ + L"\\ProgramData\\Holbrenn";
  const std::wstring victim = root_ + L"\\System";
  ASSERT_TRUE(MakeFolders(company) && MakeFolders(victim));
  ASSERT_TRUE(CopyHelper(L"zl_fa_comsrv_1.dll", victim + L"\\comsrv.dll"));
  ASSERT_TRUE(WriteBytes(victim + L"\\Settings.ini", "system"));
  ASSERT_TRUE(LetOthersWrite(company));
  // The product's path becomes a Unix symbolic link to another folder, inside a folder that others
  // may write to.
  ASSERT_TRUE(PlantLink(company + L"\\Marvick", victim));
  const std::wstring product = company + L"\\Marvick";
  const std::string script =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><Config><ActionDescString>"
      "<DelFile>d $[src]</DelFile><DelDir>r $[src]</DelDir></ActionDescString>"
      "<Action name=\"Uninstall\">"
      "<DelFile Src=\"" + ToUtf8(product) + "\\comsrv.dll\" Unregister=\"true\"/>"
      "<DelFile Src=\"" + ToUtf8(product) + "\\Settings.ini\"/>"
      "<DelDir Src=\"" + ToUtf8(product) + "\" CheckIsEmpty=\"false\"/></Action></Config>";
  ActionListRun run;
  run.GoOnAfterFailures();
  ASSERT_EQ(SETUP_OK, run.LoadText(script, root_ + L"\\"));
  // The run's own result is not checked; each element's result is.
  run.Run("Uninstall");
  // All three elements, the unregistering DelFile included, stop with ERROR_CANT_ACCESS_FILE, and
  // the linked folder's contents stay intact.
  const SetupResult refused = static_cast<SetupResult>(ERROR_CANT_ACCESS_FILE);
  EXPECT_EQ((std::vector<SetupResult>{refused, refused, refused}), run.Results());
  EXPECT_TRUE(FileExists(victim + L"\\comsrv.dll"));
  EXPECT_EQ("system", Bytes(victim + L"\\Settings.ini"));
  EXPECT_TRUE(log_.Lines().empty()) << "nothing unregistered";
  RemoveAsUnixSeesIt(company);
}

}  // namespace
}  // namespace zelvane
