// SetupLog: the log of one run ("/LOG=<path>", or "/LOG" alone for a file in the temporary
// folder named after the product and the time). UTF-8 lines, each handed to the system as
// one append the moment it is written, so a run that is killed leaves its log up to the last
// line; an uninstall copy started by this process appends to the same file. A log that
// cannot be opened is dropped without a word: it never stops or changes the run. Texts are
// in the script's language. Any thread may write; lines of one process never interleave.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/LogText.h"

namespace zelvane {

// Starts the log. path empty: lines are kept until NameSetupLog gives the file its name.
void StartSetupLog(const std::wstring& path);
// For "/LOG" alone: opens "<name>_Setup_<start time>.log" in the temporary folder and writes
// what was kept. Does nothing when the file is open already or there is no log.
void NameSetupLog(const std::wstring& name);
// The full path of the open log file; empty when there is none (yet).
std::wstring SetupLogPath();
// True from StartSetupLog to EndSetupLog, whether or not the file could be opened.
bool SetupLogActive();
// "zh_cn", "zh_tw" or "en_us": the language of the lines written from now on.
void SetSetupLogLanguage(const char* languageKey);
// Writes one line: the message in the log's language with its arguments (UTF-8).
void Log(LogMessage message, std::initializer_list<std::string> arguments = {});
// A message without arguments in the log's language, for use as an argument.
std::string LogWord(LogMessage message);
// The system's text for a result code, in the log's language where the system has it; the
// engine's own codes by name. Empty while there is no log.
std::string ResultText(uint32_t code);
// The line that describes the system: version and kind, bitness, language, code page.
void LogSystem();
// No line is written after this; the file is closed.
void EndSetupLog();

}  // namespace zelvane
