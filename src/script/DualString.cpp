// DualString: the engine's one text type (DualString.h).
#include "script/DualString.h"

#include "platform/HostSystem.h"
#include "platform/NumberText.h"

namespace zelvane {

bool ToWide(const char* text, uint32_t codePage, std::wstring* out) {
  return HostToWide(text, codePage, out);
}

bool ToMultiByte(const wchar_t* text, uint32_t codePage, std::string* out) {
  return HostToMultiByte(text, codePage, out);
}

DualString::DualString(const char* text, uint32_t sourceCodePage, uint32_t targetCodePage) {
  AppendNarrow(text, sourceCodePage, targetCodePage);
}

DualString::DualString(const wchar_t* text, uint32_t targetCodePage) {
  AppendWide(text, targetCodePage);
}

DualString::DualString(int32_t number) {
  AppendNarrow(NumberText(number).c_str(), kCodePageAnsi, kCodePageUtf8);
}

// Both narrow forms are rebuilt from the other's wide text and target code page, not copied.
DualString::DualString(const DualString& other) {
  AppendWide(other.Wide(), other.targetCodePage_);
}

DualString& DualString::operator=(const DualString& other) {
  // Without this check, Clear would empty the source before it is read.
  if (this == &other) return *this;
  Clear();
  AppendWide(other.Wide(), other.targetCodePage_);
  return *this;
}

DualString& DualString::operator=(const char* ansiText) {
  Clear();
  AppendNarrow(ansiText, kCodePageAnsi, kCodePageUtf8);
  return *this;
}

DualString& DualString::operator=(const wchar_t* text) {
  Clear();
  AppendWide(text, kCodePageUtf8);
  return *this;
}

void DualString::AppendNarrow(const char* text, uint32_t sourceCodePage, uint32_t targetCodePage) {
  std::wstring converted;
  // ToWide fails on empty input, so an empty or unconvertible text leaves the string as it was.
  if (!ToWide(text, sourceCodePage, &converted)) return;
  // If either narrow conversion of the joined text fails, Rebuild clears the whole string, earlier
  // text included.
  Rebuild(wide_ + converted, targetCodePage);
}

void DualString::AppendWide(const wchar_t* text, uint32_t targetCodePage) {
  if (!text || !*text) return;
  // A non-empty append adopts targetCodePage, so += with plain text switches the target back to
  // UTF-8.
  Rebuild(wide_ + text, targetCodePage);
}

DualString& DualString::operator+=(const char* ansiText) {
  AppendNarrow(ansiText, kCodePageAnsi, kCodePageUtf8);
  return *this;
}

DualString& DualString::operator+=(const wchar_t* text) {
  AppendWide(text, kCodePageUtf8);
  return *this;
}

DualString& DualString::operator+=(const DualString& other) {
  // Appending a string to itself must read the text before it changes.
  const std::wstring copy = other.wide_;
  AppendWide(copy.c_str(), other.targetCodePage_);
  return *this;
}

// The old state stays untouched until both conversions succeed; then all four members change
// together.
void DualString::Rebuild(std::wstring text, uint32_t targetCodePage) {
  std::string ansi;
  std::string narrow;
  if (!ToMultiByte(text.c_str(), kCodePageAnsi, &ansi) ||
      !ToMultiByte(text.c_str(), targetCodePage, &narrow)) {
    Clear();  // the text is lost rather than left half-built
    return;
  }
  wide_ = std::move(text);
  ansi_ = std::move(ansi);
  narrow_ = std::move(narrow);
  targetCodePage_ = targetCodePage;
}

void DualString::Clear() {
  wide_.clear();
  ansi_.clear();
  narrow_.clear();
  targetCodePage_ = kCodePageUtf8;
}

bool DualString::SetTargetCodePage(uint32_t codePage) {
  // An empty string refuses every target, UTF-8 included, so the all-empty state keeps target
  // UTF-8.
  if (IsEmpty()) return false;
  if (codePage == targetCodePage_) return true;
  std::string narrow;
  // On failure the narrow text and the target stay as they were.
  if (!ToMultiByte(wide_.c_str(), codePage, &narrow)) return false;
  narrow_ = std::move(narrow);
  targetCodePage_ = codePage;
  return true;
}

void DualString::ReplaceAll(const wchar_t* search, const wchar_t* replacement) {
  if (!search || !*search || IsEmpty()) return;
  const std::wstring needle(search);
  const std::wstring with(replacement ? replacement : L"");
  std::wstring work = wide_;
  size_t pos = 0;
  while ((pos = work.find(needle, pos)) != std::wstring::npos) {
    work.replace(pos, needle.size(), with);
    // Skipping past the inserted text keeps a replacement that holds the needle from being matched
    // again: "a" to "aa" in "aa" gives "aaaa" and stops.
    pos += with.size();
  }
  // Saved because Clear resets the target to UTF-8.
  const uint32_t target = targetCodePage_;
  Clear();
  AppendWide(work.c_str(), target);
}

void DualString::ReplaceAll(const DualString& search, const DualString& replacement) {
  // An empty search text gives an empty needle, which leaves the string unchanged.
  const std::wstring needle = search.wide_;
  const std::wstring with = replacement.wide_;
  ReplaceAll(needle.c_str(), with.c_str());
}

}  // namespace zelvane
