// Replacing files that may be in use (FileReplacement.h): the copy written beside the
// destination, the program of an .exe ended, a destination in use moved aside to a discard
// name or exchanged at the next restart.
#include "platform/FileReplacement.h"

#include <windows.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "platform/EngineCodes.h"
#include "platform/FileCalls.h"
#include "platform/FileNames.h"
#include "platform/FileTree.h"
#include "platform/FileVersion.h"
#include "platform/LastErrorCode.h"
#include "platform/LongPath.h"
#include "platform/ProcessServices.h"
#include "platform/RestartOperations.h"
#include "platform/ScopedHandle.h"

namespace zelvane {

using namespace filecalls;

namespace {

// Makes the new file beside the destination ("<destination>~zlvnew") with write: one that
// fails (a full disk) leaves the old file as it was, and what follows is renames only.
uint32_t WriteBeside(const wchar_t* destination, const std::function<bool(const wchar_t*)>& write,
                     std::wstring* written) {
  *written = std::wstring(destination) + kReplacementSuffix;
  RemoveWritten(written->c_str());
  if (write(written->c_str())) return 0;
  const uint32_t error = LastErrorCode();
  RemoveWritten(written->c_str());
  return error;
}

// The first discard name beside destination that is free; false when none is.
bool FindFreeDiscardName(const wchar_t* destination, std::wstring* out) {
  std::vector<wchar_t> name(wcslen(destination) + 32);
  for (unsigned n = 1; n <= 0x7FFFFFFFu; ++n) {
    if (!FormatDiscardName(destination, n, name.data(), name.size())) return false;
    if (!PathExists(name.data())) {
      *out = name.data();
      return true;
    }
  }
  return false;
}

}  // namespace

uint32_t CopyFileReplacing(const wchar_t* source, const wchar_t* destination,
                           bool compareVersions) {
  if (!source || !*source || !destination || !*destination) return SETUP_E_INVALID_ARG;
  if (!PathExists(source)) return ERROR_FILE_NOT_FOUND;
  if (IsDirectoryPath(source) || IsDirectoryPath(destination)) return SETUP_E_INVALID_ARG;

  if (!PathExists(destination)) {
    return Copy(source, destination) ? 0 : LastErrorCode();
  }
  if (compareVersions) {
    FileVersion sourceVersion;
    FileVersion destinationVersion;
    if (ReadFileVersion(source, &sourceVersion) == 0 &&
        ReadFileVersion(destination, &destinationVersion) == 0 &&
        CompareVersions(sourceVersion, destinationVersion) < 0) {
      return 0;
    }
  }
  std::wstring written;
  if (const uint32_t error = WriteBeside(destination, [&](const wchar_t* to) { return Copy(source, to); },
                                         &written)) {
    return error;
  }
  return ReplaceWithWrittenFile(written.c_str(), destination);
}

bool CopyOpenFile(void* from, const wchar_t* to) {
  ScopedHandle out(CreateFileW(LongPath(to).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!out.valid()) return false;
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t position = 0;
  for (;;) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, &at)) {
      if (GetLastError() != ERROR_HANDLE_EOF) return false;
      got = 0;
    }
    if (got == 0) break;
    position += got;
    DWORD put = 0;
    if (!WriteFile(out.get(), buffer.data(), got, &put, nullptr)) return false;
    if (put != got) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
  }
  return CloseHandle(out.Release()) != FALSE;
}

uint32_t CopyOpenFileReplacing(void* source, const wchar_t* destination, bool compareVersions) {
  if (!source || !destination || !*destination) return SETUP_E_INVALID_ARG;
  if (IsDirectoryPath(destination)) return SETUP_E_INVALID_ARG;
  if (!PathExists(destination)) {
    if (CopyOpenFile(source, destination)) return 0;
    const uint32_t error = LastErrorCode();
    RemoveWritten(destination);
    return error;
  }
  std::wstring written;
  if (const uint32_t error = WriteBeside(
          destination, [&](const wchar_t* to) { return CopyOpenFile(source, to); }, &written)) {
    return error;
  }
  if (compareVersions) {
    FileVersion writtenVersion;
    FileVersion destinationVersion;
    if (ReadFileVersion(written.c_str(), &writtenVersion) == 0 &&
        ReadFileVersion(destination, &destinationVersion) == 0 &&
        CompareVersions(writtenVersion, destinationVersion) < 0) {
      RemoveWritten(written.c_str());
      return 0;
    }
  }
  return ReplaceWithWrittenFile(written.c_str(), destination);
}

uint32_t ReplaceWithWrittenFile(const wchar_t* written, const wchar_t* destination) {
  if (!written || !*written || !destination || !*destination) return SETUP_E_INVALID_ARG;
  SetAttributes(destination, FILE_ATTRIBUTE_NORMAL);
  if (HasExeExtension(destination)) KillProcessesByPath(destination);
  if (Move(written, destination, MOVEFILE_REPLACE_EXISTING)) return 0;

  // In use. The old file is never deleted before the new one is in its place: a deletion
  // while someone holds the file with delete sharing only marks it, the name stays taken,
  // and the old file would vanish later with the new one nowhere.
  std::wstring aside;
  if (!FindFreeDiscardName(destination, &aside)) {
    RemoveWritten(written);
    return SETUP_E_BUFFER_TOO_SMALL;
  }
  if (Move(destination, aside.c_str(), 0)) {
    if (Move(written, destination, 0)) {
      // Goes now, or when its last user lets go of it, or at the next restart.
      if (DeleteFileOrDefer(aside.c_str()) != 0) ScheduleForRestart(aside.c_str(), nullptr);
      return 0;
    }
    const uint32_t error = LastErrorCode();
    // The old file back in its place; should even that fail, both files stay as they are.
    if (Move(aside.c_str(), destination, 0)) RemoveWritten(written);
    return error;
  }

  // Not even a rename is allowed now (open without delete sharing): the old file leaves at
  // the next restart and the new one follows it in.
  DeleteFileOrDefer(destination);
  if (!PathExists(destination) && Move(written, destination, 0)) return 0;
  if (!Move(written, aside.c_str(), 0)) {
    const uint32_t error = LastErrorCode();
    // Kept when the old file has gone already: then it is the only copy left.
    if (PathExists(destination)) RemoveWritten(written);
    return error;
  }
  // The restart deletes before it moves, in the order registered.
  if (!ScheduleForRestart(destination, nullptr)) return LastErrorCode();
  if (!ScheduleForRestart(aside.c_str(), destination)) return LastErrorCode();
  return 0;
}

bool FormatDiscardName(const wchar_t* destination, unsigned n, wchar_t* out, size_t outChars) {
  wchar_t reversed[16];
  int count = 0;
  do {
    reversed[count++] = static_cast<wchar_t>(L'0' + n % 10);
    n /= 10;
  } while (n);
  wchar_t digits[16];
  for (int i = 0; i < count; ++i) digits[i] = reversed[count - 1 - i];
  digits[count] = L'\0';
  return JoinInto(out, outChars, {destination, L"_Discard_", digits});
}

}  // namespace zelvane
