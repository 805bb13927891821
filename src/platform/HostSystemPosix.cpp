// HostSystem off Windows (HostSystem.h), for the native builder: POSIX calls, glibc's iconv
// for code pages, wide paths held as UTF-8 on disk, and the locale read the way Wine reads
// it, so that the builder gives the same results as the Windows builder under Wine.
#include "platform/HostSystem.h"

#include <errno.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "platform/HostFileOpen.h"

namespace zelvane {

namespace {

// The language part of the locale ("zh_CN" of "zh_CN.UTF-8"), as Wine takes it.
std::string LocaleName() {
  // The first of LC_ALL, LC_CTYPE and LANG that is set and not empty, returned whole with its
  // encoding; "C" when none is.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "C";
}

// A prefix test, so "zh_CN.UTF-8" matches "zh_CN".
bool LocaleIs(const std::string& locale, const char* prefix) {
  return locale.compare(0, std::strlen(prefix), prefix) == 0;
}

// Code page 0 becomes the host's ANSI code page, 65001 becomes "UTF-8" and any other n becomes
// "CPn" (936 gives "CP936").
std::string IconvName(uint32_t codePage) {
  if (codePage == 0) codePage = HostAnsiCodePage();
  if (codePage == 65001) return "UTF-8";
  return "CP" + std::to_string(codePage);
}

// Owns one iconv descriptor: ok() is false when iconv_open failed, and the destructor then closes
// nothing; copying is deleted so the descriptor is closed once.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : handle_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of in; at units that do not convert, substitute(out, at, unitsLeft) says
  // how many to skip (having added what stands for them), or 0 to fail the conversion.
  template <class In, class Out, class Substitute>
  bool Run(const In* in, size_t count, Out* out, Substitute substitute) {
    char* source = const_cast<char*>(reinterpret_cast<const char*>(in));
    size_t sourceLeft = count * sizeof(In);
    char buffer[4096];
    while (sourceLeft > 0) {
      char* target = buffer;
      size_t targetLeft = sizeof(buffer);
      // Output is appended from a 4096-byte buffer after every call; E2BIG only means the buffer
      // filled, so the loop goes on from where iconv stopped.
      const size_t done = iconv(handle_, &source, &sourceLeft, &target, &targetLeft);
      out->append(reinterpret_cast<const typename Out::value_type*>(buffer),
                  (sizeof(buffer) - targetLeft) / sizeof(typename Out::value_type));
      if (done != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // Any other stop hands the unconverted rest to substitute; after a skip the conversion state
      // is reset before going on.
      const size_t skip =
          substitute(out, reinterpret_cast<const In*>(source), sourceLeft / sizeof(In));
      if (skip == 0) return false;
      source += skip * sizeof(In);
      sourceLeft -= skip * sizeof(In);
      iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
  }

 private:
  iconv_t handle_;
};

// Wide text to a code page: exact fails at the first character that does not convert; otherwise
// each such character becomes one replacement mark and conversion goes on.
bool Narrow(const wchar_t* text, uint32_t codePage, std::string* out, bool exact) {
  Converter converter(IconvName(codePage), "WCHAR_T");
  if (!converter.ok()) return false;
  const bool utf8 = IconvName(codePage) == "UTF-8";
  std::string result;
  const bool ok = converter.Run(text, std::wcslen(text), &result,
                                [&](std::string* o, const wchar_t*, size_t) -> size_t {
    if (exact) return 0;
    o->append(utf8 ? "\xEF\xBF\xBD" : "?");
    return 1;
  });
  if (!ok) return false;
  result.resize(std::strlen(result.c_str()));
  *out = std::move(result);
  return true;
}

// A lead byte and its trail byte in a double-byte code page (936, 950): Windows' tables give
// every such pair a character (private-use ones where the standard assigns none), glibc's
// only the assigned ones. 2 for such a pair, 0 otherwise.
size_t DoubleBytePair(uint32_t codePage, const char* at, size_t left) {
  // Lead 0x81 with trail 0x40 gives 2; with trail 0x7F, or as the last byte, it gives 0; lead 0x80
  // gives 0.
  if (codePage != 936 && codePage != 950) return 0;
  const unsigned char lead = static_cast<unsigned char>(at[0]);
  if (left < 2 || lead < 0x81 || lead > 0xFE) return 0;
  const unsigned char trail = static_cast<unsigned char>(at[1]);
  return trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 0;
}

// Backslashes become slashes before the text is made UTF-8: L"a\b" gives "a/b"; an empty path or
// one that does not convert gives an empty string.
std::string Utf8Path(const std::wstring& path) {
  std::wstring slashed = path;
  for (wchar_t& c : slashed) {
    if (c == L'\\') c = L'/';
  }
  std::string bytes;
  if (!slashed.empty()) Narrow(slashed.c_str(), 65001, &bytes, false);
  return bytes;
}

std::wstring WidePath(const std::string& bytes) {
  std::wstring wide;
  HostToWide(bytes.c_str(), 65001, &wide);
  return wide;
}

// Same length and each character equal after towlower, which follows the current C locale.
bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The system's language and ANSI code page as Wine takes them from the locale.
struct LocaleSystem {
  uint16_t languageId;
  uint32_t codePage;
};

// Reads the environment on every call: LANG=zh_HK.UTF-8 gives 0x0404 and 950, while "C" or any
// unlisted locale gives 0x0409 and 1252.
LocaleSystem SystemOfLocale() {
  const std::string locale = LocaleName();
  for (const char* simplified : {"zh_CN", "zh_SG"}) {
    if (LocaleIs(locale, simplified)) return {0x0804, 936};
  }
  for (const char* traditional : {"zh_TW", "zh_HK", "zh_MO"}) {
    if (LocaleIs(locale, traditional)) return {0x0404, 950};
  }
  return {0x0409, 1252};
}

uint32_t HostAnsiCodePage() { return SystemOfLocale().codePage; }

uint16_t HostLanguageId() { return SystemOfLocale().languageId; }

bool HostToWide(const char* text, uint32_t codePage, std::wstring* out) {
  if (!text || !*text || !out) return false;
  const std::string from = IconvName(codePage);
  Converter converter("WCHAR_T", from);
  if (!converter.ok()) return false;
  const bool utf8 = from == "UTF-8";
  // Code page 0 also counts when it resolves to 1252, since IconvName resolves it first.
  const bool singleByte = from == "CP1252";
  const uint32_t resolved = codePage == 0 ? HostAnsiCodePage() : codePage;
  std::wstring result;
  // The substitute never fails, so Run's answer is not needed: a bad 1252 byte passes as its own
  // value; otherwise one replacement stands for a whole double-byte pair or a single byte.
  converter.Run(text, std::strlen(text), &result,
                [&](std::wstring* o, const char* at, size_t left) -> size_t {
    // Windows gives the five bytes that 1252 leaves undefined as the same code points.
    if (singleByte) {
      o->push_back(static_cast<wchar_t>(static_cast<unsigned char>(*at)));
      return 1;
    }
    o->push_back(utf8 ? L'\xFFFD' : L'?');
    const size_t pair = DoubleBytePair(resolved, at, left);
    return pair ? pair : 1;
  });
  // Cut at the first NUL; if nothing is left, the answer is false.
  result.resize(std::wcslen(result.c_str()));
  if (result.empty()) return false;
  *out = std::move(result);
  return true;
}

bool HostToMultiByte(const wchar_t* text, uint32_t codePage, std::string* out) {
  if (!text || !*text || !out) return false;
  return Narrow(text, codePage, out, false);
}

bool HostToMultiByteExact(const wchar_t* text, uint32_t codePage, std::string* out) {
  // Unlike HostToMultiByte, empty text succeeds with an empty out.
  if (!text || !out) return false;
  return Narrow(text, codePage, out, true);
}

bool HostIsText(const char* bytes, size_t length, uint32_t codePage) {
  Converter converter("WCHAR_T", IconvName(codePage));
  const uint32_t resolved = codePage == 0 ? HostAnsiCodePage() : codePage;
  std::wstring ignored;
  // The length is tested before converter.ok and Run. A byte that does not convert counts as text
  // only as a pair that DoubleBytePair accepts; otherwise Run fails.
  return length > 0 && converter.ok() &&
         converter.Run(bytes, length, &ignored, [&](std::wstring*, const char* at, size_t left) {
           return DoubleBytePair(resolved, at, left);
         });
}

HostPathKind HostPathKindOf(const std::wstring& path) {
  struct stat status;
  // stat follows links, so a dangling link is Missing; anything other than a folder counts as
  // File.
  if (stat(Utf8Path(path).c_str(), &status) != 0) return HostPathKind::Missing;
  return S_ISDIR(status.st_mode) ? HostPathKind::Folder : HostPathKind::File;
}

std::wstring HostFullPath(const std::wstring& path) {
  std::error_code error;
  // absolute and then lexically_normal resolve "." and ".." as text without reading the disk:
  // "/a/b/../c" gives "/a/c".
  const std::filesystem::path full = std::filesystem::absolute(Utf8Path(path), error);
  if (error) return path;
  return WidePath(full.lexically_normal().string());
}

std::wstring HostJoinPath(const std::wstring& folder, const std::wstring& relative) {
  std::wstring path = folder;
  // A slash is added unless the folder ends in one, so an empty folder gives a path rooted at "/";
  // "out" and L"a\b" give "out/a/b".
  if (path.empty() || path.back() != L'/') path += L'/';
  for (wchar_t c : relative) path.push_back(c == L'\\' ? L'/' : c);
  return path;
}

std::wstring HostFindPath(const std::wstring& folder, const std::wstring& relative) {
  std::wstring path = folder;
  size_t from = 0;
  // Runs once past the last separator so the final component is taken; empty components are
  // skipped, and an empty relative returns folder unchanged.
  while (from <= relative.size()) {
    size_t end = relative.find_first_of(L"\\/", from);
    if (end == std::wstring::npos) end = relative.size();
    const std::wstring component = relative.substr(from, end - from);
    from = end + 1;
    if (component.empty()) continue;
    std::wstring found = component;
    // The folder is listed only when the name as written is missing, and the first match in
    // listing order wins; later components are sought under the name found, so "Data\FILE.txt"
    // finds data/file.txt.
    if (HostPathKindOf(HostJoinPath(path, component)) == HostPathKind::Missing) {
      std::vector<HostFolderItem> items;
      HostListFolder(path, &items);
      for (const HostFolderItem& item : items) {
        if (SameIgnoringCase(item.name, component)) {
          found = item.name;
          break;
        }
      }
    }
    path = HostJoinPath(path, found);
  }
  return path;
}

bool HostSamePathText(const std::wstring& a, const std::wstring& b) { return a == b; }

FILE* OpenHostFile(const std::wstring& path, bool write) {
  // Reading a folder "succeeds" here, unlike on Windows.
  if (!write && HostPathKindOf(path) != HostPathKind::File) return nullptr;
  // Cleared so that LastHostFileError reports this open rather than an earlier failure.
  errno = 0;
  return std::fopen(Utf8Path(path).c_str(), write ? "wb" : "rb");
}

uint32_t LastHostFileError() { return static_cast<uint32_t>(errno); }

void HostDeleteFile(const std::wstring& path) { std::remove(Utf8Path(path).c_str()); }

bool HostMoveReplacing(const std::wstring& from, const std::wstring& to, uint32_t* error) {
  const std::string source = Utf8Path(from);
  const std::string target = Utf8Path(to);
  // rename replaces an existing target; across file systems it fails with EXDEV, and the file is
  // then copied over the target and the source removed unchecked.
  if (std::rename(source.c_str(), target.c_str()) == 0) return true;
  std::error_code failure;
  if (errno == EXDEV &&
      std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing,
                                 failure)) {
    std::remove(source.c_str());
    return true;
  }
  if (error) *error = static_cast<uint32_t>(errno);
  return false;
}

bool HostListFolder(const std::wstring& folder, std::vector<HostFolderItem>* items) {
  items->clear();
  std::error_code error;
  std::filesystem::directory_iterator it(Utf8Path(folder), error);
  if (error) return false;
  // increment stores a failure in error and ends the loop, so a listing cut short returns false
  // and keeps the items read so far.
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code kindError;
    // is_directory follows links, so a link to a folder counts as a folder; kind errors leave the
    // defaults, and size stays 0 for folders or unreadable sizes.
    HostFolderItem item{WidePath(it->path().filename().string()), it->is_directory(kindError)};
    item.link = it->is_symlink(kindError);
    if (!item.folder) {
      const uintmax_t size = it->file_size(kindError);
      item.size = kindError ? 0 : static_cast<uint64_t>(size);
    }
    items->push_back(item);
  }
  return !error;
}

std::wstring HostRealPath(const std::wstring& path) {
  std::error_code error;
  // canonical needs the path to exist and resolves every link; any error gives an empty string.
  const std::filesystem::path real = std::filesystem::canonical(Utf8Path(path), error);
  return error ? std::wstring() : WidePath(real.string());
}

}  // namespace zelvane
