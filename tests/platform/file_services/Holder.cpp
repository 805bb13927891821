// Another program that has a file open while it is replaced, sharing reading, writing and
// deletion with everyone (as indexers and virus scanners do).
//   --hold <path>     the file to keep open
//   --marker <path>   writes <path>.ready with what it read through its handle once it holds
//                     the file, waits for <path>.release (at most a minute), then writes
//                     <path>.done with what it reads through the same handle and lets go
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string ReadAll(HANDLE file) {
  std::string bytes;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got) bytes.append(buffer, got);
  return bytes;
}

void WriteMarker(const std::wstring& path, const std::string& bytes) {
  // Written under another name first, so a reader never sees half of it.
  const std::wstring partial = path + L".part";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD put = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(file);
  MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring hold;
  std::wstring marker;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--hold") hold = argv[++i];
    else if (arg == L"--marker") marker = argv[++i];
  }
  if (hold.empty() || marker.empty()) return 2;
  HANDLE file = CreateFileW(hold.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  WriteMarker(marker + L".ready", ReadAll(file));
  const std::wstring release = marker + L".release";
  for (int waited = 0; waited < 60000; waited += 20) {
    if (GetFileAttributesW(release.c_str()) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(20);
  }
  WriteMarker(marker + L".done", ReadAll(file));
  CloseHandle(file);
  return 0;
}
