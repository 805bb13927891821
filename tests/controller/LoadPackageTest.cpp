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

std::string Script(const std::string& setupInfo) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n<SetupInfo>" + setupInfo +
         "</SetupInfo>\n<CustomInfo><Bin>$(InstallDir)\\bin</Bin></CustomInfo>\n</Config>\n";
}

const char kValues[] =
    "<ProductCode>{C0FFEE00-1111-2222-3333-444444444444}</ProductCode>"
    "<ProductName>Demo</ProductName><Publisher>Zelvane &amp; Co</Publisher>"
    "<InstallDir>$(pf)\\Demo</InstallDir>";

// A copy of the probe with a package holding the script and one data file.
std::wstring ProbeWithPackage(const TempDir& dir, const std::string& script) {
  const std::wstring exe = dir / L"probe.exe";
  if (!CopyFileW(ProbePath().c_str(), exe.c_str(), FALSE)) return L"";
  PackageNode root = PackageNode::Directory("");
  root.children.push_back(PackageNode::Directory(
      "PackageFiles", {PackageNode::File("SetupScript.xml", script),
                       PackageNode::Directory("bin", {PackageNode::File("tool.exe", "MZ")})}));
  std::vector<uint8_t> package;
  if (!PackageWriter::Build(root, &package, nullptr)) return L"";
  if (EmbedPackageResource(exe.c_str(), package) != 0) return L"";
  return exe;
}

std::string Field(const std::string& line, const std::string& name) {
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

  const std::wstring folder = FromUtf8(line.substr(line.find("dir=") + 4, line.find(" code=") - line.find("dir=") - 4));
  EXPECT_NE(std::wstring::npos, folder.find(L"ZelvanePackage_")) << line;
  EXPECT_EQ(L'\\', folder.back());
  EXPECT_EQ("1", Field(line, "extracted"));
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
    EXPECT_EQ(1, RunProcess(exe, L"--load", log)) << script;
    std::string line;
    ASSERT_TRUE(WaitForLogLine(log, "load=0", 1000, &line)) << script;
    // The extraction folder was made and is gone after the cleanup.
    const std::wstring folder = FromUtf8(line.substr(line.find("dir=") + 4, line.find(" code=") - line.find("dir=") - 4));
    EXPECT_FALSE(folder.empty());
    EXPECT_FALSE(DirectoryExists(folder));
  }
}

TEST(LoadPackageTest, WithoutAPackageNothingLoads) {
  TempDir dir;
  const std::wstring log = dir / L"probe.log";
  EXPECT_EQ(1, RunProcess(ProbePath(), L"--load", log));
  EXPECT_TRUE(WaitForLogLine(log, "load=0", 1000));
}

}  // namespace
}  // namespace zelvane
