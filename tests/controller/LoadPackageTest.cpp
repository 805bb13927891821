/*
 * Tests package loading through separate probe processes. Each test copies the probe into a
 * temporary folder and embeds a package built from a PackageNode tree. It runs that copy with
 * --load or --run, then reads back the one line the probe appends to its log. Field pulls single
 * values out of that line. The checks cover the product values read from the script, the expansion
 * of $(pf), the removal of the extraction folder by the cleanup, failure on bad scripts, and how
 * much of the package --run writes out.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ProbeProcess.h"
#include "package/PackageEmbedding.h"
#include "package/PackageNode.h"
#include "package/PackageWriter.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

// The setup info is wrapped in a Config document with an XML declaration; the CustomInfo entry
// refers to $(InstallDir).
std::string Script(const std::string& setupInfo) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n<SetupInfo>" + setupInfo +
         "</SetupInfo>\n<CustomInfo><Bin>$(InstallDir)\\bin</Bin></CustomInfo>\n</Config>\n";
}

// "&amp;" reads back as "&", and $(pf) expands to the 32-bit Program Files folder, as the first
// test checks.
const char kValues[] =
    "<ProductCode>{C0FFEE00-1111-2222-3333-444444444444}</ProductCode>"
    "<ProductName>Demo</ProductName><Publisher>Zelvane &amp; Co</Publisher>"
    "<InstallDir>$(pf)\\Demo</InstallDir>";

// A copy of the probe with a package holding the script and one data file.
std::wstring ProbeWithPackage(const TempDir& dir, const std::string& script) {
  const std::wstring exe = dir / L"probe.exe";
  // An empty return means failure; every caller asserts on it.
  if (!CopyFileW(ProbePath().c_str(), exe.c_str(), FALSE)) return L"";
  // The unnamed root holds PackageFiles\SetupScript.xml and PackageFiles\bin\tool.exe, whose
  // content is the two bytes "MZ".
  PackageNode root = PackageNode::Directory("");
  root.children.push_back(PackageNode::Directory(
      "PackageFiles", {PackageNode::File("SetupScript.xml", script),
                       PackageNode::Directory("bin", {PackageNode::File("tool.exe", "MZ")})}));
  std::vector<uint8_t> package;
  if (!PackageWriter::Build(root, &package, nullptr)) return L"";
  // EmbedPackageResource returns nonzero on failure.
  if (EmbedPackageResource(exe.c_str(), package) != 0) return L"";
  return exe;
}

std::string Field(const std::string& line, const std::string& name) {
  // Prefixing a space to both the line and the key matches only a whole key at the start or after
  // a space. With line "load=1 extracted=0" and name "load", at is 0 and start is 5, which points
  // at "1". The value runs to the next space, so values containing spaces are checked with find
  // instead.
  const size_t at = (" " + line).find(" " + name + "=");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 1;
  const size_t end = line.find(" ", start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(LoadPackageTest, ExtractsExpandsAndReadsTheProductValues) {
  TempDir dir;
  const std::wstring log = dir / L"probe.log";
  const std::wstring exe = ProbeWithPackage(dir, Script(std::string(kValues) + "<Version>1.2.10.0</Version>"));
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(0, RunProcess(exe, L"--load", log));
  std::string line;
  ASSERT_TRUE(WaitForLogLine(log, "load=", 1000, &line));
  EXPECT_EQ("1", Field(line, "load")) << line;
  EXPECT_EQ("{C0FFEE00-1111-2222-3333-444444444444}", Field(line, "code"));
  EXPECT_EQ("Demo", Field(line, "name"));
  EXPECT_EQ("1.2.10.0", Field(line, "version"));
  EXPECT_NE(std::string::npos, line.find("publisher=Zelvane & Co"));
  EXPECT_NE(std::string::npos, line.find("install=C:\\Program Files (x86)\\Demo")) << line;

  // The folder path may contain spaces, so it is cut out between "dir=" and " code=" rather than
  // read with Field.
  const std::wstring folder = FromUtf8(line.substr(line.find("dir=") + 4, line.find(" code=") - line.find("dir=") - 4));
  EXPECT_NE(std::wstring::npos, folder.find(L"ZelvanePackage_")) << line;
  EXPECT_EQ(L'\\', folder.back());
  // Loading writes out only the script, so tool.exe is not yet on disk.
  EXPECT_EQ("0", Field(line, "extracted"));  // loading writes out the script alone
  EXPECT_FALSE(DirectoryExists(folder));  // the cleanup removed it
}

TEST(LoadPackageTest, CleanupRemovesTheExtractionFolder) {
  TempDir dir;
  const std::wstring log = dir / L"probe.log";
  const std::wstring exe = ProbeWithPackage(dir, Script(std::string(kValues) + "<Version>1.0.0.0</Version>"));
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(0, RunProcess(exe, L"--load", log));
  std::string line;
  ASSERT_TRUE(WaitForLogLine(log, "load=1", 1000, &line));
  const std::wstring folder = FromUtf8(line.substr(line.find("dir=") + 4, line.find(" code=") - line.find("dir=") - 4));
  EXPECT_FALSE(DirectoryExists(folder)) << line;
}

TEST(LoadPackageTest, AMissingOrMalformedProductValueFailsTheLoad) {
  const std::string scripts[] = {
      Script(kValues),                                           // no Version
      Script(std::string(kValues) + "<Version>1.0.0</Version>"),  // three fields
      Script("<ProductName>Demo</ProductName><Version>1.0.0.0</Version>"),  // no ProductCode
      "<Config/>",                                               // no declaration
  };
  for (const std::string& script : scripts) {
    TempDir dir;
    const std::wstring log = dir / L"probe.log";
    const std::wstring exe = ProbeWithPackage(dir, script);
    ASSERT_FALSE(exe.empty());
    // A failed load exits with 1 and logs load=0, but it still reports the folder it made.
    EXPECT_EQ(1, RunProcess(exe, L"--load", log)) << script;
    std::string line;
    ASSERT_TRUE(WaitForLogLine(log, "load=0", 1000, &line)) << script;
    // The extraction folder was made and is gone after the cleanup.
    const std::wstring folder = FromUtf8(line.substr(line.find("dir=") + 4, line.find(" code=") - line.find("dir=") - 4));
    EXPECT_FALSE(folder.empty());
    EXPECT_FALSE(DirectoryExists(folder));
  }
}

// A product whose package holds a bundled program (a command script) that reads a file
// beside it, and scripts that name or never name the extraction folder.
std::wstring RunProbe(const TempDir& dir, const std::string& lists, const std::wstring& switches,
                      std::string* line) {
  // The package carries tool\copy.cmd, which copies the data.txt in its own folder (%~dp0) to the
  // path given as its first argument. The script adds descriptions for StartProcess and DelDir in
  // three languages, followed by the caller's action lists.
  const std::wstring exe = dir / L"probe.exe";
  if (!CopyFileW(ProbePath().c_str(), exe.c_str(), FALSE)) return L"";
  const std::string script =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n<SetupInfo>" + std::string(kValues) +
      "<Version>1.0.0.0</Version></SetupInfo>\n<ActionDescString>"
      "<StartProcess><en_us>Run</en_us><zh_cn>Run</zh_cn><zh_tw>Run</zh_tw></StartProcess>"
      "<DelDir><en_us>Del</en_us><zh_cn>Del</zh_cn><zh_tw>Del</zh_tw></DelDir>"
      "</ActionDescString>\n" + lists + "</Config>\n";
  PackageNode root = PackageNode::Directory("");
  root.children.push_back(PackageNode::Directory(
      "PackageFiles",
      {PackageNode::File("SetupScript.xml", script),
       PackageNode::Directory("tool", {PackageNode::File("copy.cmd",
                                                         "@copy /y \"%~dp0data.txt\" %1 >nul\r\n"),
                                       PackageNode::File("data.txt", "next to the program")})}));
  std::vector<uint8_t> package;
  if (!PackageWriter::Build(root, &package, nullptr)) return L"";
  if (EmbedPackageResource(exe.c_str(), package) != 0) return L"";
  const std::wstring log = dir / L"probe.log";
  // Neither the exit code nor the wait is checked here; if no line arrives, *line stays empty and
  // the callers' Field checks fail.
  RunProcess(exe, L"--run " + switches, log);
  WaitForLogLine(log, "run=", 1000, line);
  return exe;
}

TEST(LoadPackageTest, AnUninstallThatNeverNamesTheFolderExtractsOnlyTheScript) {
  TempDir dir;
  const std::wstring scratch = dir / L"scratch";
  CreateDirectoryW(scratch.c_str(), nullptr);
  // The Uninstall list only deletes the scratch folder and never uses $(srcroot), so only the
  // script is extracted.
  const std::string lists = "<Action name=\"Uninstall\"><DelDir Src=\"" + ToUtf8(scratch) +
                            "\"/></Action>\n";
  std::string line;
  ASSERT_FALSE(RunProbe(dir, lists, L"/UNINSTALL /VERYSILENT", &line).empty());
  EXPECT_EQ("1", Field(line, "run")) << line;
  EXPECT_EQ("PackageFiles\\SetupScript.xml", Field(line, "files")) << line;
  EXPECT_FALSE(DirectoryExists(scratch));
}

TEST(LoadPackageTest, AProgramRunFromTheFolderFindsTheWholePackageBesideIt) {
  TempDir dir;
  const std::wstring copied = dir / L"copied.txt";
  // Naming $(srcroot) makes the whole package appear in the extraction folder. The destination is
  // quoted with &quot; so it survives as a single argument.
  const std::string lists =
      "<Action name=\"Insall\"><StartProcess Src=\"$(srcroot)\\PackageFiles\\tool\\copy.cmd\" "
      "CmdLine=\"&quot;" + ToUtf8(copied) + "&quot;\" Silent=\"true\" Wait=\"true\"/></Action>\n";
  std::string line;
  ASSERT_FALSE(RunProbe(dir, lists, L"/VERYSILENT", &line).empty());
  EXPECT_EQ("1", Field(line, "run")) << line;
  EXPECT_EQ("PackageFiles\\SetupScript.xml|PackageFiles\\tool\\copy.cmd|PackageFiles\\tool\\data.txt",
            Field(line, "files"))
      << line;
  // The copied text proves copy.cmd found data.txt beside it in the extraction folder.
  EXPECT_EQ("next to the program", Bytes(copied));
}

TEST(LoadPackageTest, WithoutAPackageNothingLoads) {
  TempDir dir;
  const std::wstring log = dir / L"probe.log";
  // The unmodified probe carries no package, so --load fails with exit code 1.
  EXPECT_EQ(1, RunProcess(ProbePath(), L"--load", log));
  EXPECT_TRUE(WaitForLogLine(log, "load=0", 1000));
}

}  // namespace
}  // namespace zelvane
