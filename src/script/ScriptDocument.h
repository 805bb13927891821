// ScriptDocument: the loaded setup script. Holds the raw bytes (byte-order mark removed),
// their parse (unexpanded document), the parse after $(name) expansion (expanded
// document), and two value stores: raw values as written, and expanded values; both also
// hold the folder macros. Everything after loading reads the expanded forms.
//
// Order of use: LoadFile (or LoadText), SetFolderMacros, Expand; SetLanguage re-expands.
// Each Expand replaces the expanded document: section handles made before it must be
// deleted first. Not thread-safe; built on one thread, then only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/EngineCodes.h"
#include "script/DualString.h"
#include "script/FolderMacros.h"
#include "script/ScriptNode.h"
#include "script/ValueStore.h"

namespace tinyxml2 {
class XMLDocument;
}  // namespace tinyxml2

namespace zelvane {

// FindSection lists at most this many children of Config; more make every lookup fail.
constexpr uint32_t kMaxConfigChildren = 128;

class ScriptDocument {
 public:
  ScriptDocument();
  ~ScriptDocument();
  ScriptDocument(const ScriptDocument&) = delete;
  ScriptDocument& operator=(const ScriptDocument&) = delete;

  // Defines the folder macros in both value stores; folder (ANSI code page) becomes
  // "srcroot". True when every macro was defined; the first failure leaves the rest
  // undefined. Null or empty folder: false, nothing defined.
  virtual bool SetFolderMacros(const char* folder);
  // The same with the folder as UTF-16, so that a name beyond the ANSI code page stays whole
  // (the setup's extraction folder is below the user's temporary folder).
  bool SetFolderMacros(const DualString& folder);
  // The same against a given system (tests watch redirection and queries through it).
  bool DefineFolderMacros(const char* folder, FolderMacroSystem& system);
  bool DefineFolderMacros(const DualString& folder, FolderMacroSystem& system);

  // Back to empty: documents, stores and raw text gone, encoding -1, language from the system.
  void Clear();

  // Clear, read the file (opened through its ANSI path, "rb"), drop a byte-order mark, Parse.
  // 2 when the file cannot be opened, -2 when it reads short, SETUP_E_OUT_OF_MEMORY.
  SetupResult LoadFile(const char* ansiPath);
#ifdef _WIN32
  // As LoadFile, the file opened through its UTF-16 path: the setup's path holds the user's
  // name, which the ANSI code page may lack or map to another name that looks alike.
  SetupResult LoadFile(const std::wstring& path);
#endif
  // As LoadFile, from bytes in memory.
  SetupResult LoadText(const char* bytes, size_t length);

  // Parses the raw text, records the encoding, makes both (empty) value stores and collects
  // the raw values. SETUP_E_XML_PARSE, SETUP_E_NO_DATA (no declaration or no text),
  // SETUP_E_INVALID_ARG (no Config).
  SetupResult Parse();

  // Expands every $(name) of the raw text into the expanded document and value store.
  // SETUP_E_NO_DATA (nothing loaded, undefined name, "$(" without ")"),
  // SETUP_E_BUFFER_TOO_SMALL (text outgrows twice the raw size), or the parse's code.
  SetupResult Expand();

  // Stores the language code, writes "language" into both stores and re-expands.
  // Returns Expand's result (SETUP_E_NO_DATA before anything is loaded).
  SetupResult SetLanguage(int32_t languageCode);

  // A new handle on the first child of Config (expanded document) whose name equals
  // elementName and whose "name" attribute equals nameValue (each criterion only when
  // given); null when none matches, nothing is expanded or Config has more than 128
  // children. The caller deletes the handle.
  ScriptNode* FindSection(const char* elementName, const char* nameValue) const;

  // The expanded value of name, read in the script's code page, target code page 65001.
  // SETUP_E_NOT_FOUND, *text unchanged, when it is not defined.
  SetupResult GetString(const char* name, DualString* text) const;

  int32_t EncodingCode() const { return encodingCode_; }
  uint32_t CodePage() const;
  int32_t LanguageCode() const { return languageCode_; }
  const char* RawText() const { return rawText_.c_str(); }
  size_t RawLength() const { return rawText_.size(); }
  bool IsLoaded() const { return unexpanded_ != nullptr; }
  bool IsExpanded() const { return expanded_ != nullptr; }
  tinyxml2::XMLDocument* UnexpandedDocument() const { return unexpanded_; }
  tinyxml2::XMLDocument* ExpandedDocument() const { return expanded_; }
  // Null when nothing is loaded.
  const ValueStore* RawValues() const { return rawValues_.get(); }
  const ValueStore* ExpandedValues() const { return expandedValues_.get(); }

 private:
  // Writes one macro into both stores, in the script's code page.
  bool DefineMacro(const char* name, DualString value);
  void FreeExpanded();
  // LoadFile's reading and parsing of an opened file (closed by the caller).
  SetupResult LoadOpenFile(std::FILE* file);

  std::string rawText_;
  bool hasRawText_ = false;
  tinyxml2::XMLDocument* unexpanded_ = nullptr;
  tinyxml2::XMLDocument* expanded_ = nullptr;
  std::unique_ptr<ValueStore> rawValues_;
  std::unique_ptr<ValueStore> expandedValues_;
  int32_t encodingCode_ = -1;
  int32_t languageCode_;
};

}  // namespace zelvane
