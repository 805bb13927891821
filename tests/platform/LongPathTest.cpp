// The "\\?\" form of paths as the system resolves them under Wine: at and around the
// 248-character limit of a folder's path, UNC paths, paths already in the extended or device
// form, relative paths (measured by the folder they are relative to), forward slashes, "."
// and "..". Wine takes paths of any length in either form, so only the text shows whether a
// long path was given its extended form.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/LongPath.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using namespace zelvane::testing;

// prefix followed by "\"-separated names of letters, exactly length characters in all.
std::wstring PathOfLength(const std::wstring& prefix, size_t length) {
  std::wstring path = prefix;
  wchar_t letter = L'a';
  while (path.size() < length) {
    const bool separated = !path.empty() && path.back() != L'\\';
    if (separated) path += L'\\';
    const size_t room = length - path.size();
    // Never leave room for a single character only: it would have to be a separator.
    const size_t name = room <= 40 ? room : std::min<size_t>(30, room - 2);
    path.append(name, letter);
    letter = letter == L'z' ? L'a' : static_cast<wchar_t>(letter + 1);
  }
  return path;
}

std::wstring Slashed(std::wstring path) {
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

std::wstring CurrentFolder() {
  std::wstring folder(32768, L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), &folder[0]));
  return folder;
}

// Makes folder the current one for its lifetime, and the one before it current again after.
class CurrentFolderScope {
 public:
  explicit CurrentFolderScope(const std::wstring& folder) : before_(CurrentFolder()) {
    entered_ = SetCurrentDirectoryW(folder.c_str()) != FALSE;
  }
  ~CurrentFolderScope() { SetCurrentDirectoryW(before_.c_str()); }
  bool entered() const { return entered_; }

 private:
  std::wstring before_;
  bool entered_ = false;
};

const std::wstring kExtended = L"\\\\?\\";

struct Case {
  const char* what;
  std::wstring path;
  std::wstring expected;
};

void ExpectConversions(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf8(c.expected), ToUtf8(ExtendedLengthPath(c.path)))
        << c.what << " (" << c.path.size() << " characters)";
  }
}

TEST(LongPath, FullPathsTakeTheExtendedFormFromTheFolderLimitOn) {
  const std::wstring at = PathOfLength(L"C:\\", kLongPathThreshold);
  const std::wstring under = PathOfLength(L"C:\\", kLongPathThreshold - 1);
  const std::wstring over = PathOfLength(L"C:\\", 400);
  const std::wstring beyondFileLimit = PathOfLength(L"D:\\", MAX_PATH + 20);
  const std::wstring unc = PathOfLength(L"\\\\server\\share\\", 300);
  const std::wstring uncAt = PathOfLength(L"\\\\server\\share\\", kLongPathThreshold);
  const std::wstring uncUnder = PathOfLength(L"\\\\server\\share\\", kLongPathThreshold - 1);
  ASSERT_EQ(kLongPathThreshold, at.size());
  ASSERT_EQ(kLongPathThreshold - 1, under.size());
  ASSERT_EQ(kLongPathThreshold, uncAt.size());
  ExpectConversions({
      {"a short path", L"C:\\Program Files\\Holbrenn\\app.exe",
       L"C:\\Program Files\\Holbrenn\\app.exe"},
      {"one character under the limit", under, under},
      {"at the limit", at, kExtended + at},
      {"over the limit", over, kExtended + over},
      {"past the limit of a file's path", beyondFileLimit, kExtended + beyondFileLimit},
      {"a long path with forward slashes", Slashed(over), kExtended + over},
      {"a short path with forward slashes", Slashed(under), Slashed(under)},
      {"a UNC path", unc, kExtended + L"UNC\\" + unc.substr(2)},
      {"a UNC path at the limit", uncAt, kExtended + L"UNC\\" + uncAt.substr(2)},
      {"a UNC path under the limit", uncUnder, uncUnder},
      {"a UNC path with forward slashes", Slashed(unc), kExtended + L"UNC\\" + unc.substr(2)},
      {"an empty path", L"", L""},
  });
}

TEST(LongPath, ExtendedAndDevicePathsAreLeftAlone) {
  const std::wstring extended = kExtended + PathOfLength(L"C:\\", 300);
  const std::wstring extendedUnc = kExtended + PathOfLength(L"UNC\\server\\share\\", 300);
  // Taken literally by the system: nothing in them is resolved, not even "..".
  const std::wstring extendedDots = kExtended + PathOfLength(L"C:\\x\\..\\", 300);
  const std::wstring device = L"\\\\.\\" + PathOfLength(L"C:\\", 300);
  ExpectConversions({
      {"an extended path", extended, extended},
      {"an extended UNC path", extendedUnc, extendedUnc},
      {"an extended path with ..", extendedDots, extendedDots},
      {"a short extended path", L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
      {"a device path", device, device},
      {"a short device path", L"\\\\.\\pipe\\zelvane", L"\\\\.\\pipe\\zelvane"},
  });
}

TEST(LongPath, DotsAndDoubledSeparatorsAreResolvedBeforeTheExtendedForm) {
  // The extended form is taken literally, so what the usual form resolves must be resolved
  // in the text first.
  const std::wstring tail = PathOfLength(L"C:\\base\\", 300).substr(8);
  ExpectConversions({
      {"..", L"C:\\base\\gone\\..\\" + tail, kExtended + L"C:\\base\\" + tail},
      {".", L"C:\\base\\.\\" + tail, kExtended + L"C:\\base\\" + tail},
      {"a doubled separator", L"C:\\base\\\\" + tail, kExtended + L"C:\\base\\" + tail},
      {"mixed separators", L"C:/base\\" + Slashed(tail), kExtended + L"C:\\base\\" + tail},
  });
}

TEST(LongPath, RelativePathsAreMeasuredByTheirFullPath) {
  TempDir dir;
  // A current folder of 230 characters (within what any system takes as one).
  const std::wstring folder = PathOfLength(dir.path() + L"\\", 230);
  for (size_t at = folder.find(L'\\', dir.path().size() + 1); at != std::wstring::npos;
       at = folder.find(L'\\', at + 1)) {
    ASSERT_TRUE(CreateDirectoryW(folder.substr(0, at).c_str(), nullptr));
  }
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  CurrentFolderScope scope(folder);
  ASSERT_TRUE(scope.entered());
  ASSERT_EQ(ToUtf8(folder), ToUtf8(CurrentFolder()));

  const std::wstring drive = folder.substr(0, 2);
  const std::wstring shortName = L"a.txt";                    // 236 in full
  const std::wstring reachingLimit = L"sub\\file-name.txt";   // 248 in full
  const std::wstring parent = folder.substr(0, folder.find_last_of(L'\\'));
  const std::wstring besideName = PathOfLength(L"", kLongPathThreshold - parent.size());
  const std::wstring longRelative = PathOfLength(L"", 300);
  const std::wstring rooted = PathOfLength(L"\\", 300);
  ASSERT_EQ(kLongPathThreshold, folder.size() + 1 + reachingLimit.size());
  ExpectConversions({
      {"a short name in the folder", shortName, shortName},
      {"a short name whose full path reaches the limit", reachingLimit,
       kExtended + folder + L"\\" + reachingLimit},
      {"the same with forward slashes", Slashed(reachingLimit),
       kExtended + folder + L"\\" + reachingLimit},
      {"a short name beside the folder reaching the limit", L"..\\" + besideName,
       kExtended + parent + L"\\" + besideName},
      {"a long relative path", longRelative, kExtended + folder + L"\\" + longRelative},
      {"a long path from the drive's root", rooted, kExtended + drive + rooted},
      {"a short path from the drive's root", L"\\Windows", L"\\Windows"},
  });
}

TEST(LongPath, UsualFormUndoesTheExtendedForm) {
  const std::wstring full = PathOfLength(L"C:\\", 300);
  const std::wstring unc = PathOfLength(L"\\\\server\\share\\", 300);
  struct UsualCase {
    std::wstring path;
    std::wstring expected;
  } cases[] = {
      {L"\\\\?\\C:\\x", L"C:\\x"},
      {L"\\\\?\\UNC\\server\\share\\x", L"\\\\server\\share\\x"},
      {L"\\\\?\\unc\\server\\share\\x", L"\\\\server\\share\\x"},
      {L"C:\\x", L"C:\\x"},
      {L"\\\\server\\share\\x", L"\\\\server\\share\\x"},
      {L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
      {ExtendedLengthPath(full), full},
      {ExtendedLengthPath(unc), unc},
  };
  for (const UsualCase& c : cases) {
    EXPECT_EQ(ToUtf8(c.expected), ToUtf8(UsualFormOfPath(c.path))) << ToUtf8(c.path);
  }
}

TEST(LongPath, ExtendedFormOfAFullPathIsTextOnly) {
  const struct {
    const wchar_t* path;
    const wchar_t* expected;
  } cases[] = {
      {L"C:\\x", L"\\\\?\\C:\\x"},
      {L"C:/x/y", L"\\\\?\\C:\\x\\y"},
      {L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
      {L"//server/share/x", L"\\\\?\\UNC\\server\\share\\x"},
      {L"\\\\?\\C:\\x", L"\\\\?\\C:\\x"},
      {L"\\\\.\\COM1", L"\\\\.\\COM1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(c.expected), ToUtf8(ExtendedFormOfFullPath(c.path))) << ToUtf8(c.path);
  }
}

TEST(LongPath, LongPathHoldsTheExtendedForm) {
  const std::wstring over = PathOfLength(L"C:\\", 300);
  EXPECT_EQ(ToUtf8(kExtended + over), ToUtf8(LongPath(over).str()));
  EXPECT_EQ(ToUtf8(kExtended + over), ToUtf8(std::wstring(LongPath(over.c_str()).c_str())));
  EXPECT_STREQ(L"", LongPath(static_cast<const wchar_t*>(nullptr)).c_str());
}

}  // namespace
}  // namespace zelvane
