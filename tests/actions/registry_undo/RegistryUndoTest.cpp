// AddRegister, DelRegister and RunRegFile run through the runner with an undo journal, then
// taken back: the registry of the Wine prefix below a scratch key (both views of the
// machine's hive, and the user's) is read whole before the run and after the undo, and must
// be the same, while the run itself must leave what a run without a journal leaves.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "actions/RegistryUndo.h"
#include "actions/UndoSteps.h"
#include "engine/UndoJournal.h"
#include "support/ActionListRun.h"
#include "support/SystemKindScope.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

constexpr wchar_t kScratch[] = L"SOFTWARE\\ZelvaneUndoTests";

// Where a test writes: the machine's hive in either view, or the user's.
enum Hive { k64, k32, kUser };
struct HiveInfo {
  HKEY root;
  REGSAM view;
  const char* name;
};
const HiveInfo kHives[] = {{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "HKLM64"},
                           {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "HKLM32"},
                           {HKEY_CURRENT_USER, 0, "HKCU"}};

std::wstring Below(const wchar_t* relative) {
  return *relative ? std::wstring(kScratch) + L"\\" + relative : std::wstring(kScratch);
}

// One key, or one value of it (name not null), made before the run.
struct Seed {
  Hive hive;
  const wchar_t* key;  // below the scratch key
  const wchar_t* name;
  DWORD type;
  std::string bytes;
};

std::string Sz(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
}
std::string Dw(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
std::string Qw(uint64_t value) { return std::string(reinterpret_cast<const char*>(&value), 8); }

void Plant(const Seed& seed) {
  const HiveInfo& hive = kHives[seed.hive];
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(hive.root, Below(seed.key).c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS | hive.view, nullptr, &key, nullptr));
  if (seed.name) {
    EXPECT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, seed.name, 0, seed.type,
                             reinterpret_cast<const BYTE*>(seed.bytes.data()),
                             static_cast<DWORD>(seed.bytes.size())));
  }
  RegCloseKey(key);
}

void RemoveScratch() {
  for (const HiveInfo& hive : kHives) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(hive.root, kScratch, 0, KEY_ALL_ACCESS | hive.view, &key) == ERROR_SUCCESS) {
      RegDeleteTreeW(key, nullptr);
      RegCloseKey(key);
    }
    RegDeleteKeyExW(hive.root, kScratch, hive.view, 0);
  }
}

std::string Hex(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}
std::string Hex(const std::string& bytes) {
  return Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Every key and value below path, one line each, names sorted (the registry keeps values
// in the order they were written, which an undo need not repeat).
void DumpKey(const HiveInfo& hive, const std::wstring& path, std::string* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(hive.root, path.c_str(), 0, KEY_READ | hive.view, &key) != ERROR_SUCCESS) {
    return;
  }
  *out += std::string(hive.name) + " " + ToUtf8(path) + "\n";
  std::vector<std::string> values;
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD nameLength = 512;
    BYTE data[4096];
    DWORD size = sizeof(data);
    DWORD type = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) {
      break;
    }
    values.push_back("  [" + ToUtf8(std::wstring(name, nameLength)) + "] " +
                     std::to_string(type) + ":" + Hex(data, size) + "\n");
  }
  std::vector<std::wstring> subkeys;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    subkeys.emplace_back(name, nameLength);
  }
  RegCloseKey(key);
  std::sort(values.begin(), values.end());
  std::sort(subkeys.begin(), subkeys.end());
  for (const std::string& value : values) *out += value;
  for (const std::wstring& subkey : subkeys) DumpKey(hive, path + L"\\" + subkey, out);
}

std::string Dump() {
  std::string out;
  for (const HiveInfo& hive : kHives) DumpKey(hive, kScratch, &out);
  return out;
}

// A tree with values of many types, in the view given.
std::vector<Seed> Tree(Hive hive, const wchar_t* tag) {
  const std::wstring text = std::wstring(L"text ") + tag;
  return {
      {hive, L"Tree", L"", REG_SZ, Sz(L"default " + std::wstring(tag))},
      {hive, L"Tree", L"Text", REG_SZ, Sz(text)},
      {hive, L"Tree", L"Number", REG_DWORD, Dw(0x12345678)},
      {hive, L"Tree", L"Bytes", REG_BINARY, std::string("\x00\x01\xFF\x00", 4)},
      {hive, L"Tree", L"Empty", REG_BINARY, std::string()},
      {hive, L"Tree", L"Multi", REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10)},
      {hive, L"Tree", L"Expand", REG_EXPAND_SZ, Sz(L"%SystemRoot%\\x")},
      {hive, L"Tree", L"Big", REG_QWORD, Qw(0x0102030405060708ull)},
      {hive, L"Tree\\Sub\\Deeper", L"V", REG_SZ, Sz(text)},
      {hive, L"Tree\\Sub", L"W", REG_DWORD, Dw(3)},
      {hive, L"Tree\\Hollow", nullptr, 0, {}},
  };
}

std::vector<Seed> Joined(std::vector<std::vector<Seed>> groups) {
  std::vector<Seed> all;
  for (auto& group : groups) all.insert(all.end(), group.begin(), group.end());
  return all;
}

// The scratch key's text in a .reg file.
const char kRegScratch[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ZelvaneUndoTests";

// Adds a key chain and values, replaces and deletes values, and deletes a tree.
std::string ImportedFile() {
  const std::string s = kRegScratch;
  return "Windows Registry Editor Version 5.00\r\n\r\n"
         "[" + s + "\\Reg\\New\\Deeper]\r\n"
         "\"Text\"=\"imported\"\r\n"
         "@=\"default\"\r\n\r\n"
         "[" + s + "\\Reg\\Kept]\r\n"
         "\"Count\"=dword:0000002a\r\n"
         "\"Gone\"=-\r\n"
         "\"Bytes\"=hex:01,02,03\r\n\r\n"
         "[-" + s + "\\Tree]\r\n";
}

std::vector<Seed> ImportSeeds(Hive hive, Hive other) {
  return Joined({Tree(hive, L"here"), Tree(other, L"other"),
                 {{hive, L"Reg\\Kept", L"Count", REG_SZ, Sz(L"old")},
                  {hive, L"Reg\\Kept", L"Gone", REG_BINARY, std::string("\x07", 1)},
                  {hive, L"Reg\\Kept", L"Stays", REG_DWORD, Dw(1)},
                  {other, L"Reg\\Kept", L"Gone", REG_SZ, Sz(L"other view")}}});
}

// The system the case runs on: the 64-bit one of the prefix, the same when the prefix has
// the 32-bit editor (else the case is skipped), or a 32-bit one as the setup sees it.
enum System { k64Bit, k64BitWithEditor32, k32Bit };

struct Case {
  const char* name;
  std::vector<Seed> seeds;
  std::string actions;  // the list's elements; "$(S)" is the scratch key
  System system;
};

const Case kCases[] = {
    {"DwordReplacedByText64",
     {{k64, L"Tool", L"Count", REG_DWORD, Dw(7)}, {k32, L"Tool", L"Count", REG_DWORD, Dw(9)}},
     R"(<AddRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(S)\Tool" ValueName="Count" ValueType="REG_SZ" ValueData="seven" Key64="true"/>)", k64Bit},
    {"TextReplacedByBinary32",
     {{k32, L"Tool", L"Title", REG_SZ, Sz(L"old")}, {k64, L"Tool", L"Title", REG_SZ, Sz(L"64")}},
     R"(<AddRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(S)\Tool" ValueName="Title" ValueType="REG_BINARY" ValueData="0a0b"/>)", k64Bit},
    {"NewValue32",
     {{k32, L"Tool", L"Other", REG_SZ, Sz(L"stays")}},
     R"(<AddRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(S)\Tool" ValueName="Fresh" ValueType="REG_DWORD" ValueData="5"/>)", k64Bit},
    {"DefaultValueReplaced64",
     {{k64, L"Tool", L"", REG_DWORD, Dw(1)}, {k32, L"Tool", nullptr, 0, {}}},
     R"(<AddRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(S)\Tool" ValueType="REG_SZ" ValueData="default" Key64="true"/>)", k64Bit},
    {"NewKeyPath64",
     {{k64, L"", L"Keep", REG_SZ, Sz(L"keep")}},
     R"(<AddRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(S)\New\Deeper\Deepest" ValueName="V" ValueType="REG_SZ" ValueData="x" Key64="true"/>)", k64Bit},
    {"NewKeyPath32",
     {{k32, L"", L"Keep", REG_SZ, Sz(L"keep")}, {k64, L"New", nullptr, 0, {}}},
     R"(<AddRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(S)\New\Deeper" ValueName="V" ValueType="REG_DWORD" ValueData="1"/>)", k64Bit},
    {"ValueDeleted32",
     {{k32, L"Tool", L"Gone", REG_BINARY, std::string("\x01\x02", 2)},
      {k64, L"Tool", L"Gone", REG_SZ, Sz(L"64")}},
     R"(<DelRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(S)\Tool" ValueName="Gone"/>)", k64Bit},
    {"TreeDeleted64", Joined({Tree(k64, L"64"), Tree(k32, L"32")}),
     R"(<DelRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(S)\Tree" Key64="true"/>)", k64Bit},
    {"TreeDeleted32", Joined({Tree(k32, L"32"), Tree(k64, L"64")}),
     R"(<DelRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(S)\Tree"/>)", k64Bit},
    {"UserHive",
     {{kUser, L"Tool", L"Gone", REG_SZ, Sz(L"user")}, {kUser, L"Tool", L"Kept", REG_DWORD, Dw(2)}},
     R"(<AddRegister Root="HKEY_CURRENT_USER" SubKey="$(S)\New\Key" ValueName="V" ValueType="REG_SZ" ValueData="x"/>
        <DelRegister Root="HKEY_CURRENT_USER" SubKey="$(S)\Tool" ValueName="Gone"/>)", k64Bit},
    // Later changes over earlier ones in one run: a tree written into, deleted, written again.
    {"OneKeyChangedThreeTimes", Tree(k64, L"64"),
     R"(<AddRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(S)\Tree\Added" ValueName="A" ValueType="REG_SZ" ValueData="a" Key64="true"/>
        <AddRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(S)\Tree" ValueName="Number" ValueType="REG_SZ" ValueData="n" Key64="true"/>
        <DelRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(S)\Tree" Key64="true"/>
        <AddRegister Root="HKEY_LOCAL_MACHINE" SubKey="$(S)\Tree\Sub" ValueName="W" ValueType="REG_DWORD" ValueData="4" Key64="true"/>)", k64Bit},
    {"Import64", ImportSeeds(k64, k32),
     R"(<RunRegFile Src="$(srcroot)import.reg" Key64="true" os="os64"/>)", k64Bit},
    {"Import32", ImportSeeds(k32, k64), R"(<RunRegFile Src="$(srcroot)import.reg" os="os64"/>)",
     k64BitWithEditor32},
    // The editor of the Windows folder, whatever Key64 says, in the only view there is (the
    // prefix's native one).
    {"ImportOnA32BitSystem", ImportSeeds(k64, k32),
     R"(<RunRegFile Src="$(srcroot)import.reg"/>)", k32Bit},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string Script(const std::string& actions) {
  std::string list = actions;
  for (size_t at; (at = list.find("$(S)")) != std::string::npos;) {
    list.replace(at, 4, "SOFTWARE\\ZelvaneUndoTests");
  }
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config><SetupInfo>"
         "<ProductCode>{6A0E2C71-93B4-4D58-8F21-0B7C5E9D3A46}</ProductCode>"
         "<ProductName>Zelvane Registry Undo</ProductName><Version>1.0.0.0</Version>"
         "</SetupInfo><ActionDescString>"
         "<AddRegister><en_us>Writing $[path]</en_us></AddRegister>"
         "<DelRegister><en_us>Deleting $[path]</en_us></DelRegister>"
         "<RunRegFile><en_us>Importing $[src]</en_us></RunRegFile>"
         "</ActionDescString><Action name=\"Run\">" + list + "</Action></Config>";
}

class RegistryUndoTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { RemoveScratch(); }
  void TearDown() override { RemoveScratch(); }

  void Reset() {
    RemoveScratch();
    for (const Seed& seed : GetParam().seeds) Plant(seed);
  }

  // Runs the list with the journal given (may be null); every action must succeed.
  void Run(UndoJournal* journal) {
    ActionListRun run;
    ASSERT_EQ(SETUP_OK, run.LoadText(Script(GetParam().actions), folder_.path() + L"\\"));
    run.context().undo = journal;
    ASSERT_EQ(SETUP_OK, run.Run("Run"));
    const std::vector<SetupResult> results = run.Results();
    ASSERT_FALSE(results.empty());
    for (SetupResult result : results) ASSERT_EQ(SETUP_OK, result);
  }

  TempDir folder_;
};

TEST_P(RegistryUndoTest, TheRunDoesWhatItDoesWithoutAJournalAndTheUndoRestoresEverything) {
  SystemKindScope system(GetParam().system == k32Bit ? SystemKind::Native32 : SystemKind::Real);
  if (GetParam().system == k64BitWithEditor32) {
    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(0u, GetSystemWindowsDirectoryW(windows, MAX_PATH));
    if (!FileExists(std::wstring(windows) + L"\\SysWOW64\\regedit.exe")) {
      GTEST_SKIP() << "a prefix without 32-bit Wine has no 32-bit editor";
    }
  }
  ASSERT_TRUE(WriteBytes(folder_ / L"import.reg", ImportedFile()));

  Reset();
  const std::string before = Dump();
  Run(nullptr);
  const std::string plain = Dump();
  ASSERT_NE(before, plain) << "the run changes nothing to take back";

  Reset();
  ASSERT_EQ(before, Dump());
  UndoJournal journal;
  ASSERT_EQ(SETUP_OK, journal.Begin(UndoJournal::PathIn(folder_ / L"journal", L"{undo test}"),
                                    L"{undo test}", L"run"));
  Run(&journal);
  EXPECT_EQ(plain, Dump()) << "the journal changes what the run does";

  EXPECT_EQ(0u, journal.Undo(TakeBack, nullptr));
  EXPECT_EQ(before, Dump());
}

INSTANTIATE_TEST_SUITE_P(Changes, RegistryUndoTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// A key the run made that holds something new when the undo comes stays; an entry for a
// root no entry can name is refused.
TEST(RegistryUndoSteps, AKeyTheRunMadeStaysWhileSomethingElseIsInIt) {
  RemoveScratch();
  const std::wstring path = Below(L"Made\\Inner");
  RegistryLocation location;
  location.root = HKEY_LOCAL_MACHINE;
  location.subKeyPath = path.c_str();
  location.valueName = L"V";
  location.key64 = true;
  TempDir folder;
  UndoJournal journal;
  ASSERT_EQ(SETUP_OK, journal.Begin(UndoJournal::PathIn(folder / L"journal", L"{keys}"),
                                    L"{keys}", L"run"));
  ASSERT_EQ(SETUP_OK, RecordRegistryValueChange(&journal, location));
  ASSERT_EQ(SETUP_OK, WriteRegString(&location, L"x"));
  Plant({k64, L"Made", L"Later", REG_SZ, Sz(L"someone else's")});
  EXPECT_EQ(0u, journal.Undo(TakeBack, nullptr));
  EXPECT_EQ("HKLM64 SOFTWARE\\ZelvaneUndoTests\n"
            "HKLM64 SOFTWARE\\ZelvaneUndoTests\\Made\n"
            "  [Later] 1:" + Hex(Sz(L"someone else's")) + "\n",
            Dump());
  RemoveScratch();

  UndoRecord record;
  record.kind = UndoKind::kRegistryKeyDeleted;
  record.number = 99;
  record.text1 = path;
  EXPECT_EQ(SETUP_E_INVALID_ARG, TakeBack(record));
}

}  // namespace
}  // namespace zelvane
