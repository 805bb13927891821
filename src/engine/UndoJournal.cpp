// UndoJournal: the run's undo journal on disk, the files it keeps, and the taking back of its
// entries (UndoJournal.h).
#include "engine/UndoJournal.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "package/DataChecksum.h"
#include "platform/FileTree.h"
#include "platform/LastErrorCode.h"
#include "platform/LinkGuard.h"
#include "platform/LogText.h"
#include "platform/LongPath.h"
#include "platform/SecureTemp.h"
#include "platform/SetupLog.h"
#include "platform/Utf8Text.h"

namespace zelvane {
namespace {

constexpr wchar_t kJournalFolderName[] = L"Zelvane Undo";
constexpr wchar_t kJournalSuffix[] = L".journal";
constexpr wchar_t kKeptSuffix[] = L".kept\\";
// Entries wait in memory up to this much before they are written, flushed or not.
constexpr size_t kBufferLimit = 64 * 1024;

bool ReadAt(HANDLE file, uint64_t offset, void* bytes, size_t count) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  return ReadFile(file, bytes, static_cast<DWORD>(count), &read, &at) && read == count;
}

// The folder part of a path, backslash included.
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::string Describe(const UndoRecord& record) {
  static const char* const kWords[] = {
      "", "start of the run", "remove the new file", "put back the file", "remove the new folder",
      "make again the folder", "unregister", "register again", "put back the value",
      "remove the new key", "make again the key", "remove the certificate",
      "put back the certificate", "put back the trusted site", "put back the task",
      "cannot be undone", "put back what was deleted", "remove the new folder tree"};
  std::string text = kWords[static_cast<int>(record.kind)];
  text += ' ';
  text += Utf8FromWide(record.text1.c_str());
  if (record.kind == UndoKind::kRegistryValue) {
    text += " \"" + Utf8FromWide(record.text2.c_str()) + "\"";
    text += (record.flags & kUndo64Bit) ? " (64-bit)" : " (32-bit)";
  }
  return text;
}

}  // namespace

UndoJournal::~UndoJournal() = default;

std::wstring UndoJournal::PathFor(const std::wstring& productCode) {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                              SHGFP_TYPE_CURRENT, folder))) {
    return L"";
  }
  std::wstring path = folder;
  if (path.empty()) return L"";
  if (path.back() != L'\\') path += L'\\';
  return PathIn(path + kJournalFolderName, productCode);
}

std::wstring UndoJournal::PathIn(const std::wstring& folder, const std::wstring& productCode) {
  std::wstring name;
  for (wchar_t c : productCode) {
    const bool plain = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') ||
                       (c >= L'a' && c <= L'z') || c == L'-';
    if (name.size() < 64) name += plain ? c : L'_';
  }
  name += L'-';
  name += Hex8(DataChecksum::Of(productCode.data(), productCode.size() * sizeof(wchar_t)));
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path + name + kJournalSuffix;
}

SetupResult UndoJournal::Begin(const std::wstring& path, const std::wstring& productCode,
                               const std::wstring& runId) {
  if (path.empty()) return SETUP_E_INVALID_ARG;
  const uint32_t folder = CreateCheckedFolderChain(FolderOf(path));
  if (folder != 0) return folder;
  path_ = path;
  // What a committed run could not delete of its kept files goes now.
  DeleteTree(KeptFolderFor(path_).c_str());
  keptFolders_.clear();
  file_.Reset(CreateFileW(LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_.valid()) return LastErrorCode();
  size_ = 0;
  entries_ = 0;
  UndoRecord start;
  start.kind = UndoKind::kRunStarted;
  start.text1 = productCode;
  start.text2 = runId;
  return AddNow(start);
}

SetupResult UndoJournal::Add(const UndoRecord& record) {
  if (!file_.valid()) return SETUP_E_FAILED;
  EncodeUndoRecord(record, &buffer_);
  ++entries_;
  return buffer_.size() >= kBufferLimit ? WriteBuffer() : SETUP_OK;
}

SetupResult UndoJournal::WriteBuffer() {
  if (buffer_.empty()) return SETUP_OK;
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(size_);
  at.OffsetHigh = static_cast<DWORD>(size_ >> 32);
  DWORD written = 0;
  if (!WriteFile(file_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), &written, &at) ||
      written != buffer_.size()) {
    return LastErrorCode();
  }
  size_ += buffer_.size();
  buffer_.clear();
  return SETUP_OK;
}

SetupResult UndoJournal::Sync() {
  if (!file_.valid()) return SETUP_E_FAILED;
  const SetupResult written = WriteBuffer();
  if (written != SETUP_OK) return written;
  return FlushFileBuffers(file_.get()) ? SETUP_OK : LastErrorCode();
}

SetupResult UndoJournal::AddNow(const UndoRecord& record) {
  const SetupResult added = Add(record);
  return added != SETUP_OK ? added : Sync();
}

std::wstring UndoJournal::KeptFolderFor(const std::wstring& path) {
  const std::wstring ownFolder = path_.substr(0, path_.size() - wcslen(kJournalSuffix)) + kKeptSuffix;
  if (path == path_) return ownFolder;
  const std::wstring volume = VolumeRootOf(FullPathOf(path));
  auto found = keptFolders_.find(volume);
  if (found != keptFolders_.end()) return found->second;
  std::wstring folder;
  if (volume.empty() || volume == VolumeRootOf(path_)) {
    folder = ownFolder;
  } else {
    folder = volume + kJournalFolderName + L"\\" +
             ownFolder.substr(FolderOf(path_).size());
  }
  // A folder that cannot be had leaves the file to be copied into the journal's own.
  if (CreateCheckedFolderChain(folder) != 0) folder.clear();
  keptFolders_[volume] = folder;
  return folder;
}

std::wstring UndoJournal::FreeName(const std::wstring& folder) {
  // A kept file of an earlier run that is still in use (it goes at the next restart) keeps
  // its name: the numbers go on past it.
  std::wstring name;
  do {
    name = std::to_wstring(++keptCount_);
  } while (GetFileAttributesW(LongPath(folder + name).c_str()) != INVALID_FILE_ATTRIBUTES);
  return name;
}

SetupResult UndoJournal::KeepFile(const std::wstring& path, std::wstring* kept) {
  if (!file_.valid()) return SETUP_E_FAILED;
  const std::wstring folder = KeptFolderFor(path);
  const std::wstring own = KeptFolderFor(path_);
  const std::wstring name = FreeName(folder.empty() ? own : folder);
  if (!folder.empty()) {
    *kept = folder + name;
    if (CreateHardLinkW(LongPath(*kept).c_str(), LongPath(path).c_str(), nullptr)) return SETUP_OK;
  } else if (CreateCheckedFolderChain(own) != 0) {
    return LastErrorCode();
  } else {
    *kept = own + name;
  }
  // A volume without links: a copy, on the file's own volume where it has a kept folder.
  if (CopyFileW(LongPath(path).c_str(), LongPath(*kept).c_str(), TRUE)) return SETUP_OK;
  return LastErrorCode();
}

std::wstring UndoJournal::AsideNameFor(const std::wstring& path) {
  if (!file_.valid()) return L"";
  const std::wstring folder = KeptFolderFor(path);
  return folder.empty() ? folder : folder + FreeName(folder);
}

void UndoJournal::RemoveJournalFile() {
  // The journal goes first: once it is gone nothing can take the run back, and what is left
  // of the kept files is only waste (the next Begin removes it).
  file_.Reset();
  buffer_.clear();
  if (path_.empty()) return;
  if (!DeleteFileW(LongPath(path_).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    MoveFileExW(LongPath(path_).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

void UndoJournal::DiscardKept() {
  if (!path_.empty()) DeleteTree(KeptFolderFor(path_).c_str());
  for (const auto& volume : keptFolders_) {
    if (volume.second.empty()) continue;
    DeleteTree(volume.second.c_str());
    RemoveDirectoryW(LongPath(FolderOf(volume.second.substr(0, volume.second.size() - 1))).c_str());
  }
  keptFolders_.clear();
  // The journals' folder goes when no other product's journal is in it.
  if (!path_.empty()) RemoveDirectoryW(LongPath(FolderOf(path_)).c_str());
}

void UndoJournal::Commit() { RemoveJournalFile(); }

SetupResult UndoJournal::Recover(const std::wstring& path) {
  path_ = path;
  if (GetFileAttributesW(LongPath(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return ERROR_FILE_NOT_FOUND;
  }
  // Only a journal in a folder nobody else could have made or written is taken back.
  const uint32_t folder = CreateCheckedFolderChain(FolderOf(path));
  if (folder != 0) return folder;
  file_.Reset(CreateFileW(LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_.valid()) return LastErrorCode();
  LARGE_INTEGER fileSize = {};
  GetFileSizeEx(file_.get(), &fileSize);
  const uint64_t end = static_cast<uint64_t>(fileSize.QuadPart);
  uint64_t position = 0;
  entries_ = 0;
  std::vector<uint8_t> bytes;
  while (end - position >= kUndoRecordMinSize) {
    uint8_t field[4];
    if (!ReadAt(file_.get(), position, field, 4)) break;
    const size_t size = UndoRecordSizeField(field, static_cast<size_t>(
        std::min<uint64_t>(end - position, kUndoRecordMaxSize)));
    if (size == 0) break;
    bytes.resize(size);
    UndoRecord record;
    if (!ReadAt(file_.get(), position, bytes.data(), size) ||
        !DecodeUndoRecord(bytes.data(), size, &record)) {
      break;
    }
    if (position == 0 && record.kind != UndoKind::kRunStarted) break;
    position += size;
    ++entries_;
  }
  // A torn or damaged tail was never acted on: its entry reached the disk before its change,
  // and the change could not begin before the entry was whole.
  LARGE_INTEGER cut = {};
  cut.QuadPart = static_cast<LONGLONG>(position);
  if (position != end) {
    SetFilePointerEx(file_.get(), cut, nullptr, FILE_BEGIN);
    SetEndOfFile(file_.get());
  }
  size_ = position;
  return SETUP_OK;
}

uint64_t UndoJournal::Undo(const UndoStep& step, const UndoProgress& progress) {
  if (!file_.valid()) return 0;
  WriteBuffer();
  const uint64_t total = entries_;
  Log(LogMessage::kUndoStarted, {std::to_string(total)});
  uint64_t position = size_;
  uint64_t left = total;
  uint64_t failed = 0;
  std::vector<uint8_t> bytes;
  if (progress) progress(left, total);
  while (position >= kUndoRecordMinSize && left > 0) {
    uint8_t field[4];
    if (!ReadAt(file_.get(), position - 4, field, 4)) break;
    const size_t size = UndoRecordSizeField(field, static_cast<size_t>(
        std::min<uint64_t>(position, kUndoRecordMaxSize)));
    if (size == 0) break;
    bytes.resize(size);
    UndoRecord record;
    if (!ReadAt(file_.get(), position - size, bytes.data(), size) ||
        !DecodeUndoRecord(bytes.data(), size, &record)) {
      break;
    }
    position -= size;
    --left;
    if (record.kind == UndoKind::kFileKept || record.kind == UndoKind::kMovedAside) {
      // Kept files on other volumes: their folder goes with the journal.
      const std::wstring folder = FolderOf(record.text2);
      const std::wstring volume = VolumeRootOf(record.text2);
      if (!folder.empty() && keptFolders_.find(volume) == keptFolders_.end()) {
        keptFolders_[volume] = folder;
      }
    }
    if (record.kind != UndoKind::kRunStarted) {
      SetupResult result = SETUP_OK;
      if (record.kind == UndoKind::kNotUndoable) {
        Log(LogMessage::kUndoNotPossible, {Utf8FromWide(record.text1.c_str())});
      } else {
        result = step ? step(record) : SETUP_OK;
        if (result != SETUP_OK) ++failed;
      }
      // The step's words cost more than many a step: only for a log that is written.
      if (SetupLogActive()) {
        Log(LogMessage::kUndoStep, {std::to_string(total - left), std::to_string(total),
                                    Describe(record), HexCode(result), ResultText(result)});
      }
    }
    if (progress) progress(left, total);
  }
  Log(LogMessage::kUndoEnded, {std::to_string(failed)});
  RemoveJournalFile();
  DiscardKept();
  return failed;
}

}  // namespace zelvane
