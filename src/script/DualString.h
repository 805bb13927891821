// DualString: the engine's one text type. Holds a text as UTF-16 (authoritative), in the
// ANSI code page and in a target code page (UTF-8 unless set), all three rebuilt eagerly on
// every change. An empty text is the all-empty state; accessors never return null.
// Unmappable characters become the code page's replacement character.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Utf8Text.h"

namespace zelvane {

constexpr uint32_t kCodePageUtf8 = 65001;
constexpr uint32_t kCodePageGbk = 936;
// The system's ANSI code page (CP_ACP).
constexpr uint32_t kCodePageAnsi = 0;

class DualString {
 public:
  DualString() = default;
  DualString(const char* text, uint32_t sourceCodePage, uint32_t targetCodePage);
  DualString(const wchar_t* text, uint32_t targetCodePage);
  explicit DualString(int32_t number);
  DualString(const DualString& other);
  DualString& operator=(const DualString& other);
  DualString& operator=(const char* ansiText);
  DualString& operator=(const wchar_t* text);
  ~DualString() = default;

  const wchar_t* Wide() const { return wide_.c_str(); }
  const char* Ansi() const { return ansi_.c_str(); }
  const char* Narrow() const { return narrow_.c_str(); }
  uint32_t TargetCodePage() const { return targetCodePage_; }
  bool IsEmpty() const { return wide_.empty(); }

  void AppendNarrow(const char* text, uint32_t sourceCodePage, uint32_t targetCodePage);
  void AppendWide(const wchar_t* text, uint32_t targetCodePage);
  DualString& operator+=(const char* ansiText);
  DualString& operator+=(const wchar_t* text);
  DualString& operator+=(const DualString& other);

  void Clear();
  bool SetTargetCodePage(uint32_t codePage);
  void ReplaceAll(const wchar_t* search, const wchar_t* replacement);
  void ReplaceAll(const DualString& search, const DualString& replacement);

 private:
  // The UTF-16 text becomes `text`; both narrow forms are rebuilt, or all is cleared.
  void Rebuild(std::wstring text, uint32_t targetCodePage);

  std::wstring wide_;
  std::string ansi_;
  std::string narrow_;
  uint32_t targetCodePage_ = kCodePageUtf8;
};

// Conversions with flags 0 and no default character. False when the input is empty or the
// system converts nothing.
bool ToWide(const char* text, uint32_t codePage, std::wstring* out);
bool ToMultiByte(const wchar_t* text, uint32_t codePage, std::string* out);

}  // namespace zelvane
