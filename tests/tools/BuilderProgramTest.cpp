// zelvane-build as a black box under Wine: the exit code, the fault lines on stderr and the
// files it leaves, for faulty scripts, bad command lines and sound products; and the
// installer it writes, whose embedded package lists back exactly the product's tree.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ChildProcess.h"
#include "ScriptFixture.h"
#include "engine/ActionFactory.h"
#include "package/FileListPackage.h"
#include "support/BitmapBytes.h"
#include "support/TestSupport.h"
#include "zelvane-build/BuildExitCode.h"
#include "zelvane-build/EmbeddedPackage.h"

namespace zelvane::build {
namespace {

using testing::ActionTypesOf;
using testing::BaseScript;
using testing::ExampleFolder;
using testing::EditedScript;
using testing::ProgramRun;
using testing::RunProgram;
using testing::ScriptEdit;
using testing::TempDir;

// Cast once to DWORD so it compares directly with the exit code that ProgramRun reports.
constexpr DWORD kExitScriptFaults = static_cast<DWORD>(BuildExitCode::kScriptFaults);
constexpr char kInstall[] = "<!-- install -->";

// Paths of the builder under test and of the setup executable it uses as the installer template,
// both found through HelperPath.
std::wstring BuilderPath() { return testing::HelperPath(L"..\\tools\\zelvane-build.exe"); }
std::wstring SetupPath() { return testing::HelperPath(L"..\\src\\app\\setup.exe"); }

// Splits on '\n', drops a trailing '\r' from each piece so CRLF output matches, and drops empty
// lines, so a blank or trailing newline never counts as a line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The fault lines of stderr: "SetupScript.xml:<line>: ..." without warnings.
std::vector<std::string> FaultLines(const std::string& err) {
  // A line counts as a fault when it starts with the script's file name (rfind at position 0 is a
  // prefix test) and does not carry the ": warning: " tag.
  std::vector<std::string> faults;
  for (const std::string& line : Lines(err)) {
    if (line.rfind("SetupScript.xml:", 0) == 0 && line.find(": warning: ") == std::string::npos) {
      faults.push_back(line);
    }
  }
  return faults;
}

// One expected fault: the script line it must name and a piece of text its message must contain.
struct ExpectedLine {
  uint32_t line;
  std::string fragment;
};

class BuilderProgramTest : public ::testing::Test {
 protected:
  // Both executables must exist before any case runs, and a failed ASSERT here stops the test. The
  // output folder is created empty so OutputFolderEmpty can later prove that nothing was written
  // to it. The product folder itself is left to WriteProductFolder.
  void SetUp() override {
    ASSERT_TRUE(testing::FileExists(BuilderPath())) << testing::ToUtf8(BuilderPath());
    ASSERT_TRUE(testing::FileExists(SetupPath())) << testing::ToUtf8(SetupPath());
    product_ = temp_ / L"product";
    outputFolder_ = temp_ / L"out";
    output_ = outputFolder_ + L"\\Setup.exe";
    ASSERT_TRUE(CreateDirectoryW(outputFolder_.c_str(), nullptr));
  }

  // Writes the product folder with the given script, then runs the builder with its three
  // positional arguments: product folder, template, output installer.
  ProgramRun Build(const std::string& script) {
    EXPECT_TRUE(testing::WriteProductFolder(product_, script));
    return RunProgram(BuilderPath(), {product_, SetupPath(), output_});
  }

  // Nothing at all was written into the output folder (no installer, no part file).
  bool OutputFolderEmpty() const {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((outputFolder_ + L"\\*").c_str(), &data);
    // A folder that cannot be listed counts as empty.
    if (find == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do {
      const std::wstring name = data.cFileName;
      // Every listing holds "." and ".."; only other names mean something was written.
      if (name != L"." && name != L"..") empty = false;
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return empty;
  }

  // Checks the full rejection contract: the script-faults exit code, exactly the expected fault
  // lines in order, each starting with its line prefix and containing its fragment, a closing
  // summary that counts the faults, nothing on stdout and an empty output folder.
  void ExpectRejected(const char* name, const std::string& script,
                      const std::vector<ExpectedLine>& expected) {
    const ProgramRun run = Build(script);
    ASSERT_TRUE(run.finished) << name;
    EXPECT_EQ(run.exitCode, kExitScriptFaults) << name << "\n" << run.err;
    const std::vector<std::string> faults = FaultLines(run.err);
    EXPECT_EQ(faults.size(), expected.size()) << name << "\n" << run.err;
    // The loop stops at the shorter list, so a count mismatch, already reported above, still shows
    // the faults that line up without indexing past either vector.
    for (size_t i = 0; i < faults.size() && i < expected.size(); ++i) {
      const std::string prefix = "SetupScript.xml:" + std::to_string(expected[i].line) + ": ";
      EXPECT_EQ(faults[i].rfind(prefix, 0), 0u) << name << ": " << faults[i];
      EXPECT_NE(faults[i].find(expected[i].fragment), std::string::npos)
          << name << ": expected \"" << expected[i].fragment << "\" in " << faults[i];
    }
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_FALSE(lines.empty()) << name;
    // The summary count comes from the expected list, so with three expected faults the last line
    // must read "zelvane-build: 3 fault(s) in SetupScript.xml; nothing was written".
    EXPECT_EQ(lines.back(), "zelvane-build: " + std::to_string(expected.size()) +
                                " fault(s) in SetupScript.xml; nothing was written")
        << name;
    EXPECT_TRUE(run.out.empty()) << name << ": " << run.out;
    EXPECT_TRUE(OutputFolderEmpty()) << name;
  }

  TempDir temp_;
  std::wstring product_;
  std::wstring outputFolder_;
  std::wstring output_;
};

TEST_F(BuilderProgramTest, FaultyScriptsFailWithEachFaultOnItsLineAndWriteNothing) {
  struct Case {
    const char* name;
    std::vector<ScriptEdit> edits;
    std::vector<ExpectedLine> expected;
  };
  // Each case edits the base script by text replacement, and the expected line numbers are
  // positions in that edited base script. The last case combines five edits to show that every
  // fault is reported, in line order, in one run rather than stopping at the first.
  const std::vector<Case> cases = {
      {"not well-formed", {{"</Action>", "</Actions>"}}, {{35, "the XML is not well-formed"}}},
      {"no declaration",
       {{"<?xml version=\"1.0\" encoding=\"utf-8\"?>", ""}},
       {{1, "does not begin with an XML declaration"}}},
      {"unknown encoding", {{"utf-8", "koi8-r"}}, {{1, "unknown encoding \"koi8-r\""}}},
      {"no Config", {{"<Config>", "<Setup>"}, {"</Config>", "</Setup>"}}, {{2, "no <Config>"}}},
      {"no ProductCode",
       {{"<ProductCode>{0C1D3F55-7A2B-4C11-9E0D-5B6A7C8D9E01}</ProductCode>", ""}},
       {{3, "no ProductCode value"}}},
      {"no InstallDir",
       {{"<InstallDir>$(pf)\\Zelvane Tests\\$(ProductName)</InstallDir>", ""}},
       {{3, "no InstallDir value"}}},
      {"version of two fields", {{"3.1.4.15", "3.1"}}, {{7, "is not four numbers"}}},
      {"element no action type knows",
       {{kInstall, "<CopyEverything Src=\"x\"/>"}},
       {{36, "no action type is named <CopyEverything>"}}},
      {"undefined name",
       {{"<Tag>$(ProductName) $(Version)</Tag>", "<Tag>$(pf)\\$(Vendor)</Tag>"}},
       {{11, "$(Vendor) is not defined"}}},
      {"no IDS_BTN_FININSH",
       {{"<IDS_BTN_FININSH>", "<IDS_BTN_DONE>"}, {"</IDS_BTN_FININSH>", "</IDS_BTN_DONE>"}},
       {{13, "IDS_BTN_FININSH is not defined for zh_cn, zh_tw, en_us"}}},
      {"IDS_BTN_FININSH in English only",
       {{"<IDS_BTN_FININSH><zh_cn>完成</zh_cn><zh_tw>完成</zh_tw>", "<IDS_BTN_FININSH>"}},
       {{13, "IDS_BTN_FININSH is not defined for zh_cn, zh_tw"}}},
      {"several faults at once",
       {{"<Publisher>Zelvane Tests</Publisher>", ""},
        {"<Tag>$(ProductName) $(Version)</Tag>", "<Tag>$(Vendor)</Tag>"},
        {"<IDS_BTN_FININSH>", "<IDS_BTN_DONE>"},
        {"</IDS_BTN_FININSH>", "</IDS_BTN_DONE>"},
        {"<Action name=\"Uninstall\">", "<Action name=\"Remove\">"},
        {"<!-- finish -->", "<Launch/>"}},
       {{3, "no Publisher value"},
        {11, "$(Vendor) is not defined"},
        {13, "IDS_BTN_FININSH is not defined"},
        {38, "the <Action> list \"Remove\" is never run"},
        {42, "no action type is named <Launch>"}}},
  };
  // One unedited base script, and each case applies only its own edits to it.
  const std::string base = BaseScript();
  for (const Case& c : cases) ExpectRejected(c.name, EditedScript(base, c.edits), c.expected);
}

// An action type the setup registers, with an element that satisfies it.
struct KnownAction {
  const char* name;
  const char* soundElement;
};

TEST_F(BuilderProgramTest, ActionsReadTheirAttributesWithTheSetupsOwnRules) {
  // Each candidate carries an element with the attributes it needs; the test uses the first one,
  // in this order, that the factory registers.
  const KnownAction candidates[] = {
      {"DelDir", "<DelDir Src=\"C:\\Zelvane Tests\"/>"},
      {"DelFile", "<DelFile Src=\"C:\\Zelvane Tests\\x.txt\"/>"},
      {"AddRegister",
       "<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"SOFTWARE\\Zelvane Tests\" ValueData=\"1\"/>"},
      {"AddTrustedSite", "<AddTrustedSite Url=\"https://zelvane.example\"/>"},
  };
  ActionFactory factory;
  const KnownAction* known = nullptr;
  for (const KnownAction& candidate : candidates) {
    // Once a match is found, the !known condition ends the inner loop for every later candidate,
    // so array order decides which action is tested.
    for (uint32_t i = 0; i < factory.count() && !known; ++i) {
      if (std::string(factory.NameAt(i)) == candidate.name) known = &candidate;
    }
  }
  // Skipped, not failed, while the factory registers none of these types.
  if (!known) GTEST_SKIP() << "none of DelDir, DelFile, AddRegister, AddTrustedSite is registered yet";

  const std::string name = known->name;
  const std::string base = BaseScript();
  // A bare element produces two faults on the same line: the missing attribute, then the missing
  // description. With sound attributes only the description fault remains, which shows that
  // attributes are checked by the action's own rules.
  ExpectRejected("no attributes", EditedScript(base, {{kInstall, "<" + name + "/>"}}),
                 {{36, "<" + name + "> lacks a required attribute (it has none)"},
                  {36, "<" + name + "> has no entry under <ActionDescString>"}});
  // Sound attributes, but no description in the base script.
  ExpectRejected("no description", EditedScript(base, {{kInstall, known->soundElement}}),
                 {{36, "<" + name + "> has no entry under <ActionDescString>"}});
}

// One file or empty folder, from either the disk walk or the package listing. Ordering uses the
// path alone, so sorted vectors line up entry by entry. Equality also compares the directory flag
// and the bytes, so a vector comparison checks the contents too.
struct TreeEntry {
  std::wstring path;  // as the package lists it
  bool directory;
  std::string bytes;
  bool operator<(const TreeEntry& other) const { return path < other.path; }
  bool operator==(const TreeEntry& other) const {
    return std::tie(path, directory, bytes) == std::tie(other.path, other.directory, other.bytes);
  }
};

// What a package of folder must list: every file, and every empty folder with a trailing
// backslash, below "\PackageFiles".
void WalkTree(const std::wstring& folder, const std::wstring& listed, std::vector<TreeEntry>* out) {
  // Reads each file's bytes under its listed path. Folders are recursed into, and a folder with no
  // entries at all is recorded once as "path\" with directory set. A folder that holds only
  // subfolders is not itself recorded: docs is not listed but docs\Unused is.
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  // ASSERT in a void helper returns from the helper only; the caller sees the failure through the
  // test's fatal-failure state.
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  bool empty = true;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    empty = false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      WalkTree(folder + L"\\" + name, listed + L"\\" + name, out);
    } else {
      TreeEntry entry{listed + L"\\" + name, false, {}};
      ASSERT_TRUE(testing::ReadBytes(folder + L"\\" + name, &entry.bytes));
      out->push_back(entry);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  if (empty) out->push_back({listed + L"\\", true, {}});
}

std::vector<TreeEntry> ListedTree(const std::vector<uint8_t>& package) {
  // Lists the package's entries and collects each file's bytes by streaming its data into
  // item.bytes, chunk by chunk. Folders carry no bytes. The result is sorted by path to match
  // ProductTree.
  std::vector<TreeEntry> listed;
  PackageEntryList entries;
  FileListPackage reader(package.data(), static_cast<uint32_t>(package.size()));
  EXPECT_TRUE(reader.ListEntries(&entries));
  for (const PackageEntry& entry : entries) {
    TreeEntry item{entry.path, entry.IsDirectory(), {}};
    if (!entry.IsDirectory()) {
      EXPECT_EQ(PackageReadResult::kOk,
                reader.StreamEntryData(entry, [&](const uint8_t* bytes, size_t count) {
                  item.bytes.append(reinterpret_cast<const char*>(bytes), count);
                  return true;
                }))
          << testing::ToUtf8(entry.path);
    }
    listed.push_back(item);
  }
  std::sort(listed.begin(), listed.end());
  return listed;
}

// The disk side of the comparison: the tree below PackageFiles, listed with the same
// "\PackageFiles" prefix the package uses, sorted by path.
std::vector<TreeEntry> ProductTree(const std::wstring& product) {
  std::vector<TreeEntry> tree;
  WalkTree(product + L"\\PackageFiles", L"\\PackageFiles", &tree);
  std::sort(tree.begin(), tree.end());
  return tree;
}

// Path and byte count of each entry, one per line, for failure messages.
std::string Describe(const std::vector<TreeEntry>& tree) {
  std::string text;
  for (const TreeEntry& entry : tree) {
    text += "\n  " + testing::ToUtf8(entry.path) + " (" + std::to_string(entry.bytes.size()) + ")";
  }
  return text;
}

bool HasResource(const std::wstring& executable, const wchar_t* type, const wchar_t* name) {
  // Loading as a data file and image resource maps the executable only to read its resources,
  // without running any of its code.
  HMODULE image = LoadLibraryExW(executable.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!image) return false;
  // FindResourceW takes the name before the type.
  const bool found = FindResourceW(image, name, type) != nullptr;
  FreeLibrary(image);
  return found;
}

TEST_F(BuilderProgramTest, TheInstallersPackageListsBackExactlyTheProductTree) {
  ASSERT_TRUE(testing::WriteProductFolder(product_, BaseScript()));
  const std::wstring files = product_ + L"\\PackageFiles";
  // Parents come before children in this list because CreateDirectoryW makes only the last folder
  // of a path.
  for (const wchar_t* folder : {L"\\bin", L"\\docs", L"\\docs\\guide", L"\\docs\\guide\\deep",
                                L"\\Empty", L"\\docs\\Unused"}) {
    ASSERT_TRUE(CreateDirectoryW((files + folder).c_str(), nullptr));
  }
  std::string binary;
  // 64 rounds of all 256 byte values give a 16384-byte file containing every byte value, including
  // zero and CR/LF.
  for (int round = 0; round < 64; ++round) {
    for (int byte = 0; byte < 256; ++byte) binary += static_cast<char>(byte);
  }
  ASSERT_TRUE(testing::WriteBytes(files + L"\\bin\\tool.dat", binary));
  ASSERT_TRUE(testing::WriteBytes(files + L"\\bin\\empty.dat", ""));
  ASSERT_TRUE(testing::WriteBytes(files + L"\\docs\\readme.txt", "Read me.\r\n"));
  ASSERT_TRUE(testing::WriteBytes(files + L"\\docs\\guide\\deep\\note.txt", "three levels down"));

  // The template's bytes are kept so the test can show later that the builder wrote a copy and
  // left the template untouched.
  std::string templateBefore;
  ASSERT_TRUE(testing::ReadBytes(SetupPath(), &templateBefore));
  const ProgramRun run = RunProgram(BuilderPath(), {product_, SetupPath(), output_});
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_TRUE(FaultLines(run.err).empty()) << run.err;
  EXPECT_NE(run.out.find("zelvane-build: wrote "), std::string::npos) << run.out;

  // The package comes back from the installer's resources, as the setup reads it.
  std::vector<uint8_t> package;
  ASSERT_TRUE(ReadEmbeddedPackage(output_, &package));
  const std::vector<TreeEntry> expected = ProductTree(product_);
  const std::vector<TreeEntry> listed = ListedTree(package);
  // Five files (the four written above plus the script) and two empty folders, Empty and
  // docs\Unused. docs, guide and deep are not listed because each holds something.
  EXPECT_EQ(listed.size(), 7u) << Describe(listed);  // 5 files, 2 empty folders
  EXPECT_TRUE(listed == expected) << "listed:" << Describe(listed) << "\nexpected:" << Describe(expected);

  // A copy of the setup executable with its own resources, the template unchanged.
  EXPECT_TRUE(HasResource(output_, RT_DIALOG, MAKEINTRESOURCEW(102)));
  EXPECT_TRUE(HasResource(output_, RT_MANIFEST, MAKEINTRESOURCEW(1)));
  std::string templateAfter;
  ASSERT_TRUE(testing::ReadBytes(SetupPath(), &templateAfter));
  EXPECT_TRUE(templateAfter == templateBefore);
  // No file with the .part suffix is left beside the installer.
  EXPECT_FALSE(testing::FileExists(output_ + L".part"));

  // A second build replaces the installer and its package.
  ASSERT_TRUE(testing::WriteBytes(files + L"\\docs\\readme.txt", "Read me again, it changed.\r\n"));
  // After the second build the product has one empty folder fewer and a changed readme, and the
  // package must follow both changes (six entries).
  RemoveDirectoryW((files + L"\\Empty").c_str());
  const ProgramRun again = RunProgram(BuilderPath(), {product_, SetupPath(), output_});
  ASSERT_EQ(again.exitCode, 0u) << again.err;
  ASSERT_TRUE(ReadEmbeddedPackage(output_, &package));
  EXPECT_TRUE(ListedTree(package) == ProductTree(product_)) << Describe(ListedTree(package));
}

// The package must end with the marker followed by four more bytes. The size check first keeps the
// subtraction from going below zero on a package shorter than length + 4.
bool EndsWithMarker(const std::vector<uint8_t>& package, const char* marker, uint32_t length) {
  return package.size() >= length + 4 &&
         std::memcmp(package.data() + package.size() - 4 - length, marker, length) == 0;
}

TEST_F(BuilderProgramTest, CompressedByDefaultStoredOnRequestAndEveryLevelListsBack) {
  ASSERT_TRUE(testing::WriteProductFolder(product_, BaseScript()));
  const std::wstring files = product_ + L"\\PackageFiles";
  std::string text;
  // Lines cycle through 97 numbers until the text reaches 200000 bytes, so it compresses well.
  // b.txt is the same text minus its first 1000 bytes.
  for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i % 97) + " of text\r\n";
  ASSERT_TRUE(CreateDirectoryW((files + L"\\docs").c_str(), nullptr));
  ASSERT_TRUE(testing::WriteBytes(files + L"\\docs\\a.txt", text));
  ASSERT_TRUE(testing::WriteBytes(files + L"\\docs\\b.txt", text.substr(1000)));
  ASSERT_TRUE(testing::WriteBytes(files + L"\\empty.dat", ""));

  struct Case {
    std::vector<std::wstring> options;
    bool solid;
    const char* summary;
  };
  // No option means compression at level 9; levels 1 and 19 are accepted here, and 0 and 23 are
  // rejected in the command-line test. Each compressed build must end with the solid-package
  // marker, and --store must end with the plain one.
  const Case cases[] = {
      {{}, true, "compressed at level 9"},
      {{L"--level", L"1"}, true, "compressed at level 1"},
      {{L"--level", L"19"}, true, "compressed at level 19"},
      {{L"--store"}, false, "stored"},
  };
  // Both sizes are set inside the loop by their own cases, so the order of the cases does not
  // matter for the comparison after it.
  uint64_t storedSize = 0;
  uint64_t defaultSize = 0;
  for (const Case& c : cases) {
    std::vector<std::wstring> arguments = c.options;
    arguments.insert(arguments.end(), {product_, SetupPath(), output_});
    const ProgramRun run = RunProgram(BuilderPath(), arguments);
    ASSERT_EQ(run.exitCode, 0u) << c.summary << "\n" << run.err;
    EXPECT_NE(run.out.find(c.summary), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ratio"), std::string::npos) << run.out;
    std::vector<uint8_t> package;
    ASSERT_TRUE(ReadEmbeddedPackage(output_, &package));
    EXPECT_TRUE(c.solid ? EndsWithMarker(package, kSolidPackageMarker, kSolidPackageMarkerLength)
                        : EndsWithMarker(package, kPackageMarker, kPackageMarkerLength))
        << c.summary;
    EXPECT_TRUE(ListedTree(package) == ProductTree(product_)) << c.summary;
    if (!c.solid) storedSize = package.size();
    if (c.options.empty()) defaultSize = package.size();
  }
  // The default compressed package must be more than ten times smaller than the stored one; with a
  // 5 MB stored package, the default must be under 500 KB.
  EXPECT_LT(defaultSize * 10, storedSize);
}

// The setup reads its script, and its dialog the banner, as it starts: in a compressed package
// both stay out of the blocks, so that neither waits for the decompression of the product
// that lies before it in package order (the script comes last there).
TEST_F(BuilderProgramTest, TheScriptAndTheBannerStayOutOfTheCompressedBlocks) {
  // The same large payload is built twice: once with the base script's fixed banner path, and once
  // with a script whose Banner element names the other picture. Each time, the picture the dialog
  // reads must be outside the solid blocks, and the other picture must be inside them.
  const std::wstring files = product_ + L"\\PackageFiles";
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += "line " + std::to_string(i % 97) + " of text\r\n";
  const std::string fixedBanner = "ProgramFiles(x86)\\Holbrenn\\Marvick\\Res\\Logo_Long.bmp";
  const std::string namedBanner = "art\\Top.bmp";
  const std::string named = EditedScript(
      BaseScript(), {{"  </SetupInfo>", "  <Banner>$(srcroot)PackageFiles\\" + namedBanner +
                                            "</Banner>\n  </SetupInfo>"}});
  struct Case {
    std::string script;
    std::string plainBanner;  // the banner the dialog reads; the other picture is payload
    std::string otherPicture;
  };
  for (const Case& c : {Case{BaseScript(), fixedBanner, namedBanner},
                        Case{named, namedBanner, fixedBanner}}) {
    ASSERT_TRUE(testing::WriteProductFolder(product_, c.script));
    for (const wchar_t* folder : {L"\\art", L"\\ProgramFiles(x86)", L"\\ProgramFiles(x86)\\Holbrenn",
                                  L"\\ProgramFiles(x86)\\Holbrenn\\Marvick",
                                  L"\\ProgramFiles(x86)\\Holbrenn\\Marvick\\Res"}) {
      // Return values are ignored here; RemoveTree at the end of each case means every pass starts
      // with a fresh product folder.
      CreateDirectoryW((files + folder).c_str(), nullptr);
    }
    // Both paths get identical picture bytes, so only the script decides which one is the banner.
    const std::string picture = testing::BitmapBytes(64, 32, 0x20, 0x40, 0x80);
    for (const std::string& name : {fixedBanner, namedBanner}) {
      // The narrow path is widened byte by byte, which works because these names are ASCII.
      ASSERT_TRUE(testing::WriteBytes(files + L"\\" + std::wstring(name.begin(), name.end()), picture));
    }
    ASSERT_TRUE(testing::WriteBytes(files + L"\\a.txt", text));

    const ProgramRun run = RunProgram(BuilderPath(), {product_, SetupPath(), output_});
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    std::vector<uint8_t> package;
    ASSERT_TRUE(ReadEmbeddedPackage(output_, &package));
    FileListPackage reader(package.data(), static_cast<uint32_t>(package.size()));
    PackageEntryList entries;
    ASSERT_TRUE(reader.ListEntries(&entries));
    ASSERT_TRUE(reader.solid());
    // Maps each listed path to whether its data sits in the compressed blocks.
    std::map<std::wstring, bool> solid;
    for (const PackageEntry& e : entries) solid[e.path] = e.solid;
    auto path = [](const std::string& below) {
      return L"\\PackageFiles\\" + std::wstring(below.begin(), below.end());
    };
    // The script must be listed exactly once before its flag is read.
    ASSERT_EQ(1u, solid.count(path("SetupScript.xml")));
    EXPECT_FALSE(solid[path("SetupScript.xml")]);
    EXPECT_FALSE(solid[path(c.plainBanner)]) << c.plainBanner;
    EXPECT_TRUE(solid[path(c.otherPicture)]) << c.otherPicture;
    EXPECT_TRUE(solid[path("a.txt")]);
    testing::RemoveTree(product_);
  }
}

TEST_F(BuilderProgramTest, AFaultyScriptLeavesAnEarlierInstallerAlone) {
  // A good first build leaves an installer; the faulty second build (a one-field version) must
  // fail without touching those bytes or leaving a .part file.
  ASSERT_EQ(Build(BaseScript()).exitCode, 0u);
  std::string before;
  ASSERT_TRUE(testing::ReadBytes(output_, &before));
  const ProgramRun run = Build(EditedScript(BaseScript(), {{"3.1.4.15", "3"}}));
  EXPECT_EQ(run.exitCode, kExitScriptFaults);
  std::string after;
  ASSERT_TRUE(testing::ReadBytes(output_, &after));
  EXPECT_TRUE(after == before);
  EXPECT_FALSE(testing::FileExists(output_ + L".part"));
}

TEST_F(BuilderProgramTest, CheckOnlyWritesNothing) {
  ASSERT_TRUE(testing::WriteProductFolder(product_, BaseScript()));
  // With --check only the product folder is given and no template or output. A sound script
  // reports no faults, and the output folder stays empty.
  const ProgramRun run = RunProgram(BuilderPath(), {L"--check", product_});
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_NE(run.out.find("SetupScript.xml has no faults"), std::string::npos) << run.out;
  EXPECT_TRUE(OutputFolderEmpty());
  const ProgramRun faulty = [&] {
    EXPECT_TRUE(testing::WriteProductFolder(product_, EditedScript(BaseScript(), {{"3.1.4.15", ""}})));
    return RunProgram(BuilderPath(), {L"--check", product_});
  }();
  EXPECT_EQ(faulty.exitCode, kExitScriptFaults);
  EXPECT_EQ(FaultLines(faulty.err), std::vector<std::string>{"SetupScript.xml:7: Version is empty"});
}

uint32_t Get32(const std::string& b, size_t at) {
  // Reads four bytes as a little-endian value: 78 56 34 12 gives 0x12345678. The top byte is
  // widened to uint32_t before the 24-bit shift so the shift never goes through the sign bit of
  // int.
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
         static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
void Put32(std::string& b, size_t at, uint32_t v) {
  // Inverse of Get32: writes v as four little-endian bytes in place.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// The setup executable with its resource section's header changed by edit(header of .rsrc,
// header of the section before it).
std::wstring EditedSetup(const std::wstring& path,
                         const std::function<void(std::string&, size_t, size_t)>& edit) {
  std::string bytes;
  // Always reads the real template and writes the edited copy to path. In the PE layout, 0x3C
  // holds the offset of the PE signature, the section count sits 6 bytes past it, and the optional
  // header's size sits 20 bytes past it. The section table starts after the 24-byte signature and
  // file header plus that optional header, with 40 bytes per section.
  EXPECT_TRUE(testing::ReadBytes(SetupPath(), &bytes));
  const size_t pe = Get32(bytes, 0x3C);
  const size_t count = static_cast<uint8_t>(bytes[pe + 6]) | static_cast<uint8_t>(bytes[pe + 7]) << 8;
  const size_t table = pe + 24 + (static_cast<uint8_t>(bytes[pe + 20]) | static_cast<uint8_t>(bytes[pe + 21]) << 8);
  // Starting at 1 guarantees that a section exists before .rsrc, and that section is passed to
  // edit as well.
  for (size_t i = 1; i < count; ++i) {
    if (bytes.compare(table + 40 * i, 5, ".rsrc") == 0) edit(bytes, table + 40 * i, table + 40 * (i - 1));
  }
  EXPECT_TRUE(testing::WriteBytes(path, bytes));
  return path;
}

TEST_F(BuilderProgramTest, BadCommandLinesAndInputsHaveTheirOwnExitCodes) {
  ASSERT_TRUE(testing::WriteProductFolder(product_, BaseScript()));
  const std::wstring noScript = temp_ / L"noscript";
  ASSERT_TRUE(CreateDirectoryW(noScript.c_str(), nullptr));
  const std::wstring notAnExecutable = temp_ / L"setup.txt";
  ASSERT_TRUE(testing::WriteBytes(notAnExecutable, "not a program"));
  // Templates whose resource section cannot be rewritten alone: its bytes at offset 0 (the
  // new section would be written over the headers, past the end of the builder's buffer),
  // and the bytes shared with the section before it.
  const std::wstring resourcesAtZero = EditedSetup(
      temp_ / L"atzero.exe", [](std::string& b, size_t rsrc, size_t) { Put32(b, rsrc + 20, 0); });
  const std::wstring sharedResources =
      EditedSetup(temp_ / L"shared.exe", [](std::string& b, size_t rsrc, size_t before) {
        // Gives the preceding section the same raw-data offset as .rsrc, so the two claim the same
        // bytes.
        Put32(b, before + 20, Get32(b, rsrc + 20));
      });

  struct Case {
    const char* name;
    std::vector<std::wstring> arguments;
    BuildExitCode code;
  };
  // Each bad input maps to its own exit code. Unreadable inputs (missing folder, script or
  // template) return kInputUnreadable. A template that exists but cannot be rewritten returns
  // kOutputFailed. Malformed options and argument counts return kUsage. Only --help succeeds.
  const std::vector<Case> cases = {
      {"help", {L"--help"}, BuildExitCode::kOk},
      {"no arguments", {}, BuildExitCode::kUsage},
      {"two arguments", {product_, SetupPath()}, BuildExitCode::kUsage},
      {"check with an output", {L"--check", product_, output_}, BuildExitCode::kUsage},
      {"template is the output", {product_, SetupPath(), SetupPath()}, BuildExitCode::kUsage},
      {"no product folder", {temp_ / L"missing", SetupPath(), output_}, BuildExitCode::kInputUnreadable},
      {"no script", {noScript, SetupPath(), output_}, BuildExitCode::kInputUnreadable},
      {"no template", {product_, temp_ / L"missing.exe", output_}, BuildExitCode::kInputUnreadable},
      {"template not an executable", {product_, notAnExecutable, output_}, BuildExitCode::kOutputFailed},
      {"template's resources at offset 0", {product_, resourcesAtZero, output_}, BuildExitCode::kOutputFailed},
      {"template's sections share bytes", {product_, sharedResources, output_}, BuildExitCode::kOutputFailed},
      {"level 0", {L"--level", L"0", product_, SetupPath(), output_}, BuildExitCode::kUsage},
      {"level 23", {L"--level", L"23", product_, SetupPath(), output_}, BuildExitCode::kUsage},
      {"level not a number", {L"--level", L"9x", product_, SetupPath(), output_}, BuildExitCode::kUsage},
      {"level without a number", {L"--level"}, BuildExitCode::kUsage},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(BuilderPath(), c.arguments);
    ASSERT_TRUE(run.finished) << c.name;
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(c.code)) << c.name << "\n" << run.err;
    // No case may write into the output folder, and every failing case must explain itself on
    // stderr.
    EXPECT_TRUE(OutputFolderEmpty()) << c.name;
    if (c.code != BuildExitCode::kOk) {
      EXPECT_FALSE(run.err.empty()) << c.name;
    }
  }
}

TEST_F(BuilderProgramTest, TheExampleProductBuildsIntoAnInstaller) {
  std::string script;
  ASSERT_TRUE(testing::ReadBytes(ExampleFolder() + L"\\PackageFiles\\SetupScript.xml", &script));
  // Skips, rather than fails, while the example script uses action types the factory does not
  // register yet; the skip message names those missing types.
  ActionFactory factory;
  std::string missing;
  for (const std::string& type : ActionTypesOf(script)) {
    bool found = false;
    for (uint32_t i = 0; i < factory.count(); ++i) found |= type == factory.NameAt(i);
    if (!found) missing += " " + type;
  }
  if (!missing.empty()) GTEST_SKIP() << "the setup does not register these yet:" << missing;

  const ProgramRun run = RunProgram(BuilderPath(), {ExampleFolder(), SetupPath(), output_});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  // An empty stderr means no warnings as well as no faults.
  EXPECT_TRUE(run.err.empty()) << run.err;  // no faults, no warnings
  std::vector<uint8_t> package;
  ASSERT_TRUE(ReadEmbeddedPackage(output_, &package));
  // The example's own PackageFiles tree must come back from the package entry for entry, bytes
  // included.
  EXPECT_TRUE(ListedTree(package) == ProductTree(ExampleFolder()));
}

}  // namespace
}  // namespace zelvane::build
