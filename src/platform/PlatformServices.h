// Small operating-system services shared across the engine: 64-bit detection, the calling
// thread's WOW64 file-system redirection, token privileges, the OS version code, GUID text
// and dotted version text. Free functions; the only state is one process-wide redirection
// slot, so only one thread at a time may hold redirection off.
#pragma once

#include <cstdint>

namespace zelvane {

// True when the native processor architecture is AMD64 or IA64.
bool IsSystem64Bit();

// True when this process runs under WOW64.
bool IsProcessWow64();

// Switches WOW64 file-system redirection of the calling thread off (true) or back on
// (false). Every switch-off must be matched by its switch-on before the next one.
// Does nothing on a 32-bit system.
void SwitchFsRedirection(bool off);

// Enables or disables a privilege of the process token; true when it is now in that state.
bool EnablePrivilege(const wchar_t* privilegeName, bool enable);

// The system's own version numbering (0x1000 for 10.0, 0x603 for 6.3, ...);
// 0xFFFFFFFF when the version is not recognised.
constexpr uint32_t kOsVersionUnknown = 0xFFFFFFFF;
uint32_t GetOsVersionCode();

// Maps a reported version to the code; pure, so every row can be tested.
// productType: VER_NT_WORKSTATION (1) or a server type.
uint32_t OsVersionCodeFromRtl(uint32_t major, uint32_t minor);
uint32_t OsVersionCodeFromVersionInfo(uint32_t major, uint32_t minor, uint32_t platformId,
                                      uint8_t productType);

// Writes a fresh GUID as 36 lower-case characters (8-4-4-4-12, no braces) into buffer,
// which holds at least 64 bytes.
constexpr int kGuidTextBuffer = 64;
void NewGuidString(char* buffer);

// Parses "a.b.c.d" (spaces ignored, commas read as full stops) into
// a<<48 | b<<32 | c<<16 | d, each field kept modulo 65536. False leaves *packed untouched.
bool ParseVersionText(const wchar_t* text, uint64_t* packed);

// The 64-bit rules of the script: the "os" mark, and the registry view added by Key64.
bool IsOs64Mark(const wchar_t* osAttribute);
// True when an action marked "os64" meets a 32-bit system: File, DelFile, AddRegister and
// DelRegister then succeed without doing anything.
bool SkippedByOsMark(const wchar_t* osAttribute);
uint32_t RegistryViewFlag(bool key64);

// RAII for "redirection is off while the action exists": switches it off on a 64-bit
// system at construction and back on at destruction.
class ScopedFsRedirectionOff {
 public:
  ScopedFsRedirectionOff();
  ~ScopedFsRedirectionOff();
  ScopedFsRedirectionOff(const ScopedFsRedirectionOff&) = delete;
  ScopedFsRedirectionOff& operator=(const ScopedFsRedirectionOff&) = delete;
  bool switched() const { return switched_; }

 private:
  bool switched_;
};

// Redirection back on for a span inside an action that holds it off, around work that
// touches no redirected path but loads DLLs on the way (COM, the shell): a 32-bit process
// with redirection off could be handed the native 64-bit DLLs. Not for program starts by
// path: the system redirects some paths outside System32 too (the Windows folder's
// regedit.exe). Switches only when off switched, so the pairs on the one slot stay matched.
class ScopedFsRedirectionOn {
 public:
  explicit ScopedFsRedirectionOn(const ScopedFsRedirectionOff& off) : switched_(off.switched()) {
    if (switched_) SwitchFsRedirection(false);
  }
  ~ScopedFsRedirectionOn() {
    if (switched_) SwitchFsRedirection(true);
  }
  ScopedFsRedirectionOn(const ScopedFsRedirectionOn&) = delete;
  ScopedFsRedirectionOn& operator=(const ScopedFsRedirectionOn&) = delete;

 private:
  bool switched_;
};

#ifdef ZELVANE_TEST_SEAM
// Test builds only: make IsSystem64Bit and IsProcessWow64 answer as another kind of
// system would. Never compiled into the product.
enum class SystemKind { Real, Native64, Native32, Wow64 };
void SetSystemKindForTesting(SystemKind kind);
SystemKind GetSystemKindForTesting();
#endif

}  // namespace zelvane
