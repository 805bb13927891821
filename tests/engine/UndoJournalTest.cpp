// The undo journal on disk: entries read back newest first and each handed to the step, a
// failing step not stopping the rest, a journal left by a run that never ended found and
// taken back (a torn last entry dropped), files kept by a link that outlives their
// replacement, and everything the journal kept gone after a commit or an undo. The entry's
// bytes: whole entries read back as written, damaged ones refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/UndoJournal.h"
#include "engine/UndoRecord.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using testing::TempDir;

UndoRecord Entry(UndoKind kind, const std::wstring& text1, const std::string& data = "") {
  UndoRecord record;
  record.kind = kind;
  record.text1 = text1;
  record.text2 = L"second \u00e9\u4e2d";
  record.flags = kUndoExisted;
  record.number = 0x12345678;
  record.data = data;
  return record;
}

class UndoJournalTest : public ::testing::Test {
 protected:
  std::wstring JournalPath() const { return UndoJournal::PathIn(dir_.path(), L"{TEST-CODE}"); }
  bool Exists(const std::wstring& path) const {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  TempDir dir_;
};

TEST(UndoRecordTest, EntriesReadBackAsWrittenAndDamagedOnesAreRefused) {
  std::string bytes;
  const UndoRecord written = Entry(UndoKind::kRegistryValue, L"SOFTWARE\\Key", std::string("\0\1\2", 3));
  EncodeUndoRecord(written, &bytes);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  UndoRecord read;
  ASSERT_TRUE(DecodeUndoRecord(data, bytes.size(), &read));
  EXPECT_EQ(written.kind, read.kind);
  EXPECT_EQ(written.text1, read.text1);
  EXPECT_EQ(written.text2, read.text2);
  EXPECT_EQ(written.data, read.data);
  EXPECT_EQ(written.flags, read.flags);
  EXPECT_EQ(written.number, read.number);
  for (size_t at : {size_t{0}, size_t{4}, size_t{12}, bytes.size() / 2, bytes.size() - 6, bytes.size() - 1}) {
    std::string damaged = bytes;
    damaged[at] ^= 0x20;
    EXPECT_FALSE(DecodeUndoRecord(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(), &read))
        << "byte " << at;
  }
  EXPECT_FALSE(DecodeUndoRecord(data, bytes.size() - 1, &read));
}

TEST_F(UndoJournalTest, UndoHandsEveryEntryNewestFirstAndGoesOnAfterAFailingStep) {
  UndoJournal journal;
  ASSERT_EQ(0u, journal.Begin(JournalPath(), L"{TEST-CODE}", L"run"));
  for (int i = 0; i < 300; ++i) {
    // Large enough that the entries are written in several pieces.
    ASSERT_EQ(0u, journal.Add(Entry(UndoKind::kFileCreated, L"file" + std::to_wstring(i),
                                    std::string(500, 'x'))));
  }
  ASSERT_EQ(0u, journal.Sync());
  std::vector<std::wstring> seen;
  std::vector<uint64_t> left;
  const uint64_t failed = journal.Undo(
      [&](const UndoRecord& record) -> SetupResult {
        seen.push_back(record.text1);
        return record.text1 == L"file150" ? ERROR_ACCESS_DENIED : SETUP_OK;
      },
      [&](uint64_t entriesLeft, uint64_t) { left.push_back(entriesLeft); });
  EXPECT_EQ(1u, failed);
  ASSERT_EQ(300u, seen.size());
  EXPECT_EQ(L"file299", seen.front());
  EXPECT_EQ(L"file0", seen.back());
  EXPECT_EQ(0u, left.back());
  EXPECT_FALSE(Exists(JournalPath())) << "the journal outlives its undo";
}

TEST_F(UndoJournalTest, AJournalLeftBehindIsFoundAndItsTornLastEntryDropped) {
  {
    UndoJournal journal;
    ASSERT_EQ(0u, journal.Begin(JournalPath(), L"{TEST-CODE}", L"run"));
    ASSERT_EQ(0u, journal.AddNow(Entry(UndoKind::kFileCreated, L"first")));
    ASSERT_EQ(0u, journal.AddNow(Entry(UndoKind::kFileCreated, L"second")));
    // The object goes without Commit or Undo, as a killed process leaves it.
  }
  // Half an entry at the end: the process ended while writing it.
  std::string torn;
  EncodeUndoRecord(Entry(UndoKind::kFileCreated, L"torn"), &torn);
  std::string bytes;
  ASSERT_TRUE(testing::ReadBytes(JournalPath(), &bytes));
  ASSERT_TRUE(testing::WriteBytes(JournalPath(), bytes + torn.substr(0, torn.size() / 2)));

  UndoJournal found;
  ASSERT_EQ(0u, found.Recover(JournalPath()));
  std::vector<std::wstring> seen;
  EXPECT_EQ(0u, found.Undo([&](const UndoRecord& r) { seen.push_back(r.text1); return SETUP_OK; },
                           nullptr));
  EXPECT_EQ((std::vector<std::wstring>{L"second", L"first"}), seen);
  EXPECT_FALSE(Exists(JournalPath()));
  UndoJournal none;
  EXPECT_EQ(static_cast<SetupResult>(ERROR_FILE_NOT_FOUND), none.Recover(JournalPath()));
}

TEST_F(UndoJournalTest, AKeptFileHoldsTheOldBytesAfterTheFileIsReplacedAndGoesAfterTheCommit) {
  const std::wstring file = dir_ / L"data.txt";
  ASSERT_TRUE(testing::WriteBytes(file, "old bytes"));
  UndoJournal journal;
  ASSERT_EQ(0u, journal.Begin(JournalPath(), L"{TEST-CODE}", L"run"));
  std::wstring kept;
  ASSERT_EQ(0u, journal.KeepFile(file, &kept));
  // Replaced the way the setup replaces files: another file moved over it.
  const std::wstring written = dir_ / L"data.txt~new";
  ASSERT_TRUE(testing::WriteBytes(written, "new bytes"));
  ASSERT_TRUE(MoveFileExW(written.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ("old bytes", testing::Bytes(kept));
  journal.Commit();
  EXPECT_FALSE(Exists(JournalPath())) << "the run can still be taken back";
  journal.DiscardKept();
  EXPECT_FALSE(Exists(kept));
  EXPECT_EQ("new bytes", testing::Bytes(file));
}

TEST_F(UndoJournalTest, ANewJournalWhileAnotherIsThereIsRefused) {
  UndoJournal first;
  ASSERT_EQ(0u, first.Begin(JournalPath(), L"{TEST-CODE}", L"run"));
  UndoJournal second;
  EXPECT_NE(0u, second.Begin(JournalPath(), L"{TEST-CODE}", L"run 2"));
  first.Commit();
}

TEST(UndoJournalPathTest, ProductCodesNeverShareAJournal) {
  const std::wstring a = UndoJournal::PathIn(L"C:\\J", L"{A/B}");
  const std::wstring b = UndoJournal::PathIn(L"C:\\J", L"{A\\B}");
  EXPECT_NE(a, b);
  EXPECT_EQ(std::wstring::npos, a.find(L'/'));
  EXPECT_EQ(0u, a.find(L"C:\\J\\_A_B_-"));
}

}  // namespace
}  // namespace zelvane
