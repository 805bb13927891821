// What the file services leave for the next restart, carried out by a simulated restart of
// the Wine prefix ("wineboot -r" performs PendingFileRenameOperations). Runs alone: the
// restart would also carry out what other tests of the prefix still check.
#include <gtest/gtest.h>
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "file_services/FileServicesTestSupport.h"
#include "platform/FileServices.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::Bytes;
using testing::DirectoryExists;
using testing::FileExists;
using testing::HelperPath;
using testing::HoldOpen;
using testing::PendingRename;
using testing::PendingRenameScope;
using testing::PendingRenamesTouching;
using testing::TempDir;
using testing::WriteBytes;

// Runs "wineboot -r" and waits for it; its exit code, or a failure code of its own.
DWORD SimulateRestart() {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  const std::wstring exe = std::wstring(system) + L"\\wineboot.exe";
  std::wstring commandLine = L"\"" + exe + L"\" -r";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return 0xDEAD0001;
  }
  DWORD exitCode = 0xDEAD0002;
  if (WaitForSingleObject(info.hProcess, 120000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(info.hProcess, &exitCode);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return exitCode;
}

void Show(const std::vector<PendingRename>& ops) {
  std::cout << "PendingFileRenameOperations registered by the services:\n";
  for (const PendingRename& op : ops) {
    std::cout << "  " << testing::ToUtf8(op.rawSource) << "  ->  "
              << (op.rawTarget.empty() ? std::string("(delete)") : testing::ToUtf8(op.rawTarget))
              << "\n";
  }
}

TEST(FileServicesRestartTest, TheRestartCompletesEveryDeferredReplacementAndDeletion) {
  TempDir dir;
  PendingRenameScope pending({dir.path()});

  // A file held open without delete sharing: deletion deferred.
  const std::wstring heldDelete = dir / L"delete-me.txt";
  ASSERT_TRUE(WriteBytes(heldDelete, "old"));
  HANDLE holdDelete = HoldOpen(heldDelete);
  ASSERT_NE(INVALID_HANDLE_VALUE, holdDelete);
  // A destination held open: replacement deferred through the discard file.
  const std::wstring heldReplace = dir / L"replace-me.txt";
  ASSERT_TRUE(WriteBytes(heldReplace, "old"));
  ASSERT_TRUE(WriteBytes(dir / L"new.txt", "new"));
  HANDLE holdReplace = HoldOpen(heldReplace);
  ASSERT_NE(INVALID_HANDLE_VALUE, holdReplace);
  // A file path handed to the tree removal, and a tree with a file held open in it.
  const std::wstring treeFile = dir / L"tree-file.txt";
  ASSERT_TRUE(WriteBytes(treeFile, "x"));
  const std::wstring tree = dir / L"tree";
  ASSERT_EQ(0u, CreateDirectoryChain((tree + L"\\sub\\").c_str()));
  ASSERT_TRUE(WriteBytes(tree + L"\\sub\\held.txt", "held"));
  HANDLE holdTree = HoldOpen(tree + L"\\sub\\held.txt");
  ASSERT_NE(INVALID_HANDLE_VALUE, holdTree);
  // A loaded library: moved into the Windows TEMP folder now, deleted at the restart.
  const std::wstring library = dir / L"loaded.dll";
  ASSERT_TRUE(testing::CopyHelper(L"zl_ver_1000.dll", library));
  HMODULE module = LoadLibraryW(library.c_str());
  ASSERT_NE(nullptr, module);

  EXPECT_EQ(0u, DeleteFileOrDefer(heldDelete.c_str()));
  EXPECT_EQ(0u, CopyFileReplacing((dir / L"new.txt").c_str(), heldReplace.c_str(), false));
  EXPECT_EQ(0u, DeleteTree(treeFile.c_str()));
  EXPECT_EQ(0u, DeleteTree(tree.c_str()));
  EXPECT_EQ(0u, DeleteFileOrDefer(library.c_str()));

  // Before the restart everything is still in place (the library already left).
  EXPECT_EQ("old", Bytes(heldDelete));
  EXPECT_EQ("old", Bytes(heldReplace));
  EXPECT_EQ("new", Bytes(heldReplace + L"_Discard_1"));
  EXPECT_TRUE(FileExists(treeFile));
  EXPECT_TRUE(FileExists(tree + L"\\sub\\held.txt"));
  EXPECT_FALSE(FileExists(library));

  std::vector<PendingRename> ops = PendingRenamesTouching({dir.path()});
  std::wstring movedLibrary;
  for (const PendingRename& op : testing::ReadPendingRenames()) {
    if (op.target.empty() && Bytes(op.source) == Bytes(HelperPath(L"zl_ver_1000.dll"))) {
      movedLibrary = op.source;
      ops.push_back(op);
    }
  }
  Show(ops);
  // delete-me: 2, replace-me: 4, tree-file: 1, tree: 4, the library: 1.
  EXPECT_EQ(12u, ops.size());
  ASSERT_FALSE(movedLibrary.empty());
  pending.Add(movedLibrary);

  CloseHandle(holdDelete);
  CloseHandle(holdReplace);
  CloseHandle(holdTree);
  FreeLibrary(module);

  ASSERT_EQ(0u, SimulateRestart());

  EXPECT_FALSE(FileExists(heldDelete));
  EXPECT_EQ("new", Bytes(heldReplace));
  EXPECT_FALSE(FileExists(heldReplace + L"_Discard_1"));
  EXPECT_FALSE(FileExists(treeFile));
  EXPECT_FALSE(DirectoryExists(tree));
  EXPECT_FALSE(FileExists(movedLibrary));
  // Nothing of ours waits any longer, and no carrier file was left behind.
  EXPECT_TRUE(PendingRenamesTouching({dir.path(), movedLibrary}).empty());
  for (const PendingRename& op : ops) {
    if (!op.target.empty() && op.target != heldReplace) {
      EXPECT_FALSE(FileExists(op.target)) << testing::ToUtf8(op.target);
    }
  }
  EXPECT_TRUE(testing::ReadPendingRenames().empty());
}

}  // namespace
}  // namespace zelvane
