// ScriptDocument: the loaded setup script (ScriptDocument.h).
#include "script/ScriptDocument.h"

#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/NumberText.h"
#include "script/Language.h"
#include "script/VariableExpansion.h"
#include "script/XmlAccess.h"

namespace zelvane {

namespace {

// Expansion works in two buffers of twice the script's size; scripts are tens of
// kilobytes, so anything near this is not a script.
constexpr long long kMaxScriptBytes = 64LL * 1024 * 1024;

// LoadFile's own result codes, outside the SETUP_E set: 2 when the file cannot be opened, and -2,
// cast to SetupResult, for any failed seek or tell and for a short read.
constexpr SetupResult kOpenFailed = 2;
constexpr SetupResult kShortRead = static_cast<SetupResult>(-2);

// 64-bit file positions, under each system's own name.
int Seek64(FILE* file, long long offset, int origin) {
#ifdef _WIN32
  return _fseeki64(file, offset, origin);
#else
  return fseeko(file, static_cast<off_t>(offset), origin);
#endif
}

// Returns -1 when the position cannot be read; LoadOpenFile treats any negative size as a short
// read.
long long Tell64(FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return static_cast<long long>(ftello(file));
#endif
}

// Parse collects into fresh stores with Add. Expand collects again into stores that already hold
// those names, so it uses SetOrAdd and a later value replaces the earlier one.
enum class StoreMode { Add, SetOrAdd };

// Stores the element's text under name. A failure from XmlGetText is passed on unchanged, and
// nothing is stored in that case.
SetupResult Store(ValueStore* store, StoreMode mode, const tinyxml2::XMLElement* element,
                  const char* name) {
  const char* text = nullptr;
  const SetupResult result = XmlGetText(element, &text);
  if (result != SETUP_OK) return result;
  // An element without text defines the empty value, so that a later empty definition
  // still overrides an earlier one and never fails the collection.
  if (!text) text = "";
  return mode == StoreMode::Add ? store->Add(name, text) : store->SetOrAdd(name, text);
}

// Collects the values of every SetupInfo, CustomInfo, CustomString and ActionDescString
// section of document into store. Localized entries contribute the child named after the
// language's key. Stops at the first failing store operation.
SetupResult CollectValues(tinyxml2::XMLDocument* document, ValueStore* store, StoreMode mode,
                          int32_t languageCode) {
  // Config's children are listed in two passes. The first call, with a null array, only yields the
  // count; the second fills a vector of that size.
  if (!document || !store) return SETUP_E_NO_DATA;
  tinyxml2::XMLElement* config = nullptr;
  SetupResult result = XmlFirstChildElement(document, "Config", &config);
  if (result != SETUP_OK) return result;
  // A document without a Config element is reported as an invalid argument, not as missing data.
  if (!config) return SETUP_E_INVALID_ARG;
  uint32_t count = 0;
  result = XmlListChildElements(config, nullptr, &count);
  if (result != SETUP_OK) return result;
  std::vector<tinyxml2::XMLElement*> sections(count);
  result = XmlListChildElements(config, sections.data(), &count);
  if (result != SETUP_OK) return result;

  // In CustomString and ActionDescString, each entry contributes every child named key, all stored
  // under the entry's name. For example, an entry Greeting holding a child named key with the text
  // Hello stores Greeting = Hello. Children named after other languages are skipped.
  const char* key = LanguageKey(languageCode);
  for (tinyxml2::XMLElement* section : sections) {
    const char* sectionName = section->Name();
    const bool plain = std::strcmp(sectionName, "SetupInfo") == 0 ||
                       std::strcmp(sectionName, "CustomInfo") == 0;
    const bool localized = std::strcmp(sectionName, "CustomString") == 0 ||
                           std::strcmp(sectionName, "ActionDescString") == 0;
    if (!plain && !localized) continue;
    for (auto* entry = section->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
      if (plain) {
        result = Store(store, mode, entry, entry->Name());
        if (result != SETUP_OK) return result;
        continue;
      }
      for (auto* text = entry->FirstChildElement(key); text;
           text = text->NextSiblingElement(key)) {
        result = Store(store, mode, text, entry->Name());
        if (result != SETUP_OK) return result;
      }
    }
  }
  return SETUP_OK;
}

// Closes the file at every return of LoadFile. It is only built after fopen succeeded, so file_ is
// never null here.
class FileCloser {
 public:
  explicit FileCloser(FILE* file) : file_(file) {}
  ~FileCloser() { std::fclose(file_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  FILE* file_;
};

// Redirection goes back on at every way out of the 64-bit queries.
class RedirectionOffScope {
 public:
  // Passing true turns redirection off for the scope's lifetime; the destructor's false turns it
  // back on, even on an early return from the queries.
  explicit RedirectionOffScope(FolderMacroSystem& system) : system_(system) {
    system_.SwitchFsRedirection(true);
  }
  ~RedirectionOffScope() { system_.SwitchFsRedirection(false); }
  RedirectionOffScope(const RedirectionOffScope&) = delete;
  RedirectionOffScope& operator=(const RedirectionOffScope&) = delete;

 private:
  FolderMacroSystem& system_;
};

}  // namespace

// LoadFile and LoadText call Clear, which takes the language from the system again, so a language
// set before loading does not survive the load.
ScriptDocument::ScriptDocument() : languageCode_(SystemLanguageCode()) {}

ScriptDocument::~ScriptDocument() {
  FreeExpanded();
  if (unexpanded_) XmlFreeDocument(unexpanded_);
}

uint32_t ScriptDocument::CodePage() const { return CodePageForEncoding(encodingCode_); }

void ScriptDocument::FreeExpanded() {
  if (expanded_) XmlFreeDocument(expanded_);
  expanded_ = nullptr;
}

void ScriptDocument::Clear() {
  FreeExpanded();
  if (unexpanded_) XmlFreeDocument(unexpanded_);
  unexpanded_ = nullptr;
  rawValues_.reset();
  expandedValues_.reset();
  rawText_.clear();
  // Releases the raw text's memory, not just its contents.
  rawText_.shrink_to_fit();
  hasRawText_ = false;
  encodingCode_ = kEncodingUnknown;
  languageCode_ = SystemLanguageCode();
}

SetupResult ScriptDocument::LoadFile(const char* ansiPath) {
  // Clear runs before the null check, so even a rejected call drops the previously loaded state.
  Clear();
  if (!ansiPath) return SETUP_E_INVALID_ARG;
  FILE* file = std::fopen(ansiPath, "rb");
  if (!file) return kOpenFailed;
  FileCloser closer(file);
  return LoadOpenFile(file);
}

#ifdef _WIN32
SetupResult ScriptDocument::LoadFile(const std::wstring& path) {
  Clear();
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return kOpenFailed;
  FileCloser closer(file);
  return LoadOpenFile(file);
}
#endif

// The size comes from seeking to the end and reading the position. A file over kMaxScriptBytes is
// refused before any buffer is allocated.
SetupResult ScriptDocument::LoadOpenFile(FILE* file) {
  if (Seek64(file, 0, SEEK_END) != 0) return kShortRead;
  const long long size = Tell64(file);
  if (size < 0 || Seek64(file, 0, SEEK_SET) != 0) return kShortRead;
  if (size > kMaxScriptBytes) return SETUP_E_OUT_OF_MEMORY;
  std::string bytes;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return SETUP_E_OUT_OF_MEMORY;
  }
  // An empty file skips fread and reaches LoadText with length 0, since &bytes[0] would not be
  // usable on an empty string.
  if (size > 0 && std::fread(&bytes[0], 1, bytes.size(), file) != bytes.size()) {
    return kShortRead;
  }
  return LoadText(bytes.data(), bytes.size());
}

SetupResult ScriptDocument::LoadText(const char* bytes, size_t length) {
  Clear();
  // A null pointer with length 0 is accepted as empty text; a null pointer with a nonzero length
  // is not.
  if (!bytes && length) return SETUP_E_INVALID_ARG;
  // Checked here as well because LoadText is public and can be reached without LoadOpenFile's
  // check.
  if (static_cast<long long>(length) > kMaxScriptBytes) return SETUP_E_OUT_OF_MEMORY;
  try {
    rawText_.assign(bytes ? bytes : "", length);
  } catch (const std::bad_alloc&) {
    return SETUP_E_OUT_OF_MEMORY;
  }
  // Set before the mark is stripped and before parsing, so a failed Parse can be retried on the
  // same raw text.
  hasRawText_ = true;
  // At most one mark is removed: the three-byte UTF-8 mark or the two-byte little-endian UTF-16
  // mark, tested in that order. Any later bytes are left as they are.
  if (rawText_.size() >= 3 && static_cast<unsigned char>(rawText_[0]) == 0xEF &&
      static_cast<unsigned char>(rawText_[1]) == 0xBB &&
      static_cast<unsigned char>(rawText_[2]) == 0xBF) {
    rawText_.erase(0, 3);
  } else if (rawText_.size() >= 2 && static_cast<unsigned char>(rawText_[0]) == 0xFF &&
             static_cast<unsigned char>(rawText_[1]) == 0xFE) {
    rawText_.erase(0, 2);
  }
  return Parse();
}

// Resets all derived state but keeps rawText_. After a failure IsLoaded is false and both stores
// are null.
SetupResult ScriptDocument::Parse() {
  if (!hasRawText_) return SETUP_E_NO_DATA;
  FreeExpanded();
  if (unexpanded_) XmlFreeDocument(unexpanded_);
  unexpanded_ = nullptr;
  rawValues_.reset();
  expandedValues_.reset();
  encodingCode_ = kEncodingUnknown;

  tinyxml2::XMLDocument* document = nullptr;
  SetupResult result = XmlParseText(rawText_.c_str(), rawText_.size(), &document);
  if (result != SETUP_OK) return result;
  // The unique_ptr owns the new parse, so every early return below frees it. It is only released
  // once all steps have succeeded.
  std::unique_ptr<tinyxml2::XMLDocument> parsed(document);
  int32_t encoding = kEncodingUnknown;
  result = XmlGetEncoding(document, &encoding);
  if (result != SETUP_OK) return result;
  // Both stores take the parsed encoding. The expanded store stays empty apart from macros until
  // Expand fills it.
  auto rawValues = std::make_unique<ValueStore>(encoding);
  auto expandedValues = std::make_unique<ValueStore>(encoding);
  result = CollectValues(document, rawValues.get(), StoreMode::Add, languageCode_);
  if (result != SETUP_OK) return result;

  // Only a complete parse becomes the loaded state.
  unexpanded_ = parsed.release();
  rawValues_ = std::move(rawValues);
  expandedValues_ = std::move(expandedValues);
  encodingCode_ = encoding;
  return SETUP_OK;
}

SetupResult ScriptDocument::Expand() {
  // The old expanded document is freed first. After any failure IsExpanded is false, and handles
  // from FindSection made before the call point into freed elements.
  FreeExpanded();
  // Empty raw text counts as nothing loaded, just like missing stores or a missing parse.
  if (!hasRawText_ || rawText_.empty() || !unexpanded_ || !rawValues_ || !expandedValues_) {
    return SETUP_E_NO_DATA;
  }
  try {
    // Values may have changed with the language; the last definition of a name wins.
    SetupResult result =
        CollectValues(unexpanded_, rawValues_.get(), StoreMode::SetOrAdd, languageCode_);
    if (result != SETUP_OK) return result;

    std::string text;
    // Expansion reads rawValues_, which also holds the folder macros written by DefineMacro. The
    // output is capped at twice the raw size: a 10,000-byte script may expand to at most 20,000
    // bytes.
    result = ExpandReferences(rawText_.c_str(), rawText_.size(), 2 * rawText_.size(),
                              *rawValues_, &text);
    if (result != SETUP_OK) return result;

    tinyxml2::XMLDocument* document = nullptr;
    result = XmlParseText(text.c_str(), text.size(), &document);
    if (result != SETUP_OK) return result;
    std::unique_ptr<tinyxml2::XMLDocument> parsed(document);
    int32_t encoding = kEncodingUnknown;
    result = XmlGetEncoding(document, &encoding);
    if (result != SETUP_OK) return result;
    // The values are collected again from the expanded parse, so a value written with $(name) is
    // stored in expandedValues_ with the reference already replaced.
    result = CollectValues(document, expandedValues_.get(), StoreMode::SetOrAdd, languageCode_);
    if (result != SETUP_OK) return result;
    expanded_ = parsed.release();
    return SETUP_OK;
  } catch (const std::bad_alloc&) {
    return SETUP_E_OUT_OF_MEMORY;
  }
}

SetupResult ScriptDocument::SetLanguage(int32_t languageCode) {
  // The code is kept even when Expand then fails. Either store is skipped while it does not exist.
  languageCode_ = languageCode;
  const std::string text = NumberText(languageCode);
  if (rawValues_) rawValues_->SetOrAdd("language", text.c_str());
  if (expandedValues_) expandedValues_->SetOrAdd("language", text.c_str());
  return Expand();
}

// Config's children are listed into a fixed array whose capacity is passed as count. A Config with
// more children fails the listing, and the lookup returns null.
ScriptNode* ScriptDocument::FindSection(const char* elementName, const char* nameValue) const {
  if (!expanded_) return nullptr;
  tinyxml2::XMLElement* config = nullptr;
  if (XmlFirstChildElement(expanded_, "Config", &config) != SETUP_OK || !config) return nullptr;
  tinyxml2::XMLElement* sections[kMaxConfigChildren];
  uint32_t count = kMaxConfigChildren;
  if (XmlListChildElements(config, sections, &count) != SETUP_OK) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    tinyxml2::XMLElement* section = sections[i];
    if (elementName && std::strcmp(section->Name(), elementName) != 0) continue;
    if (nameValue) {
      const char* name = nullptr;
      // When nameValue is given, a section without a name attribute is skipped rather than ending
      // the search.
      if (XmlGetAttribute(section, "name", &name) != SETUP_OK) continue;
      if (std::strcmp(name, nameValue) != 0) continue;
    }
    // An allocation failure also gives null, which the caller cannot tell apart from no match. The
    // handle gets the encoding read by Parse and the current language.
    return new (std::nothrow) ScriptNode(section, encodingCode_, languageCode_, nullptr);
  }
  return nullptr;
}

SetupResult ScriptDocument::GetString(const char* name, DualString* text) const {
  if (!name || !text) return SETUP_E_INVALID_ARG;
  // Only expanded values are read. Between Parse and Expand this store holds nothing but macros
  // defined by DefineMacro.
  const char* value = expandedValues_ ? expandedValues_->Get(name) : nullptr;
  if (!value) return SETUP_E_NOT_FOUND;
  *text = DualString(value, CodePage(), kCodePageUtf8);
  return SETUP_OK;
}

bool ScriptDocument::SetFolderMacros(const char* folder) {
  return DefineFolderMacros(folder, RealFolderMacroSystem());
}

bool ScriptDocument::SetFolderMacros(const DualString& folder) {
  return DefineFolderMacros(folder, RealFolderMacroSystem());
}

bool ScriptDocument::DefineMacro(const char* name, DualString value) {
  if (!rawValues_ || !expandedValues_) return false;
  // The value is converted to the script's code page. The same narrow bytes then go into both
  // stores. Without stores, before a successful Parse, nothing is defined.
  if (!value.SetTargetCodePage(CodePage())) return false;
  return rawValues_->SetOrAdd(name, value.Narrow()) == SETUP_OK &&
         expandedValues_->SetOrAdd(name, value.Narrow()) == SETUP_OK;
}

bool ScriptDocument::DefineFolderMacros(const char* folder, FolderMacroSystem& system) {
  if (!folder || !*folder) return false;
  return DefineFolderMacros(DualString(folder, kCodePageAnsi, kCodePageUtf8), system);
}

bool ScriptDocument::DefineFolderMacros(const DualString& folder, FolderMacroSystem& system) {
  if (folder.IsEmpty()) return false;
  const uint32_t codePage = CodePage();
  DualString path;
  // Every query writes into the one shared path. Each DefineMacro takes its own copy by value, so
  // path can be reused by the next query.
  auto query = [&](int csidl) { return system.QueryFolder(csidl, codePage, &path) == SETUP_OK; };

  if (system.IsSystem64Bit()) {
    // The native folders are only visible to this 32-bit process with redirection off.
    RedirectionOffScope redirectionOff(system);
    // On a 64-bit system pf32 and pf both name the x86 Program Files folder.
    if (!query(kCsidlProgramFilesX86) || !DefineMacro("pf32", path) || !DefineMacro("pf", path)) {
      return false;
    }
    if (!query(kCsidlProgramFiles)) return false;
    // Turns the queried path into the native one by text replacement, for example C:\Program Files
    // (x86) into C:\Program Files.
    path.ReplaceAll(L"Program Files (x86)", L"Program Files");
    if (!DefineMacro("pf64", path)) return false;
    if (!query(kCsidlSystemX86)) return false;
    // Both letter cases are replaced, so C:\Windows\system32 becomes C:\Windows\SysWow64 for sys32
    // and sys.
    path.ReplaceAll(L"System32", L"SysWow64");
    path.ReplaceAll(L"system32", L"SysWow64");
    if (!DefineMacro("sys32", path) || !DefineMacro("sys", path)) return false;
    if (!query(kCsidlSystem)) return false;
    // The replacement in the other direction yields the native System32 folder for sys64.
    path.ReplaceAll(L"SysWow64", L"System32");
    if (!DefineMacro("sys64", path)) return false;
  } else {
    // On a 32-bit system pf32, pf and pf64 all name one folder, and sys32, sys and sys64 likewise.
    if (!query(kCsidlProgramFiles) || !DefineMacro("pf32", path) || !DefineMacro("pf", path) ||
        !DefineMacro("pf64", path)) {
      return false;
    }
    if (!query(kCsidlSystem) || !DefineMacro("sys32", path) || !DefineMacro("sys", path) ||
        !DefineMacro("sys64", path)) {
      return false;
    }
  }

  // The scope has ended by this point, so these queries run with redirection back on. Any failure
  // leaves the macros already written in place.
  if (!query(kCsidlWindows) || !DefineMacro("win", path)) return false;
  if (!query(kCsidlAppData) || !DefineMacro("userappdata", path)) return false;
  if (!query(kCsidlCommonAppData) || !DefineMacro("commonappdata", path)) return false;
  // usercommon is the parent of the common desktop folder; a failure to step up ends the
  // definitions there.
  if (!query(kCsidlCommonDesktop) || !ParentFolder(&path) || !DefineMacro("usercommon", path)) {
    return false;
  }
  if (!query(kCsidlPrograms) || !DefineMacro("userprograms", path)) return false;
  if (!query(kCsidlCommonPrograms) || !DefineMacro("commonprograms", path)) return false;
  // srcroot is the folder argument itself, not a queried folder.
  if (!DefineMacro("srcroot", folder)) return false;
  if (!query(kCsidlDesktop) || !DefineMacro("userdesktop", path)) return false;
  if (!query(kCsidlCommonDesktop) || !DefineMacro("commondesktop", path)) return false;
  DualString module;
  if (!system.ModulePath(&module) || !DefineMacro("srcexe", module)) return false;
  // language is written last, from the code current at this call.
  return DefineMacro("language", DualString(languageCode_));
}

}  // namespace zelvane
