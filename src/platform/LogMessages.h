// The message catalogue of the setup log: every message's number and its texts in the three
// script languages (UTF-8). LogText.h lays them out as lines.
#pragma once

#include <cstdint>

namespace zelvane {

// Values never change meaning; a retired message stays as a comment.
enum class LogMessage : int32_t {
  kStarted = 1,             // %1 setup version
  kCommandLine = 2,         // %1 command line
  kModeAndSwitches = 3,     // %1 mode, %2 switches
  kSystem = 4,              // %1 OS version, %2 kind, %3 bitness, %4 language id, %5 code page
  kWorkstation = 5,
  kServer = 6,
  kSystem64 = 7,
  kSystem32 = 8,
  kProduct = 9,             // %1 name, %2 version, %3 code, %4 publisher
  kExtractionFolder = 10,   // %1 folder
  kLoadFailed = 11,
  kAnotherInstance = 12,
  kNotInstalled = 13,
  kInstalledVersion = 14,   // %1 version, %2 relation
  kInstalledSame = 15,
  kInstalledOlder = 16,
  kInstalledNewer = 17,
  kInstalledUnreadable = 18,  // %1 code, %2 message
  kNewerGoOn = 19,
  kNewerDeclined = 20,
  kNoAdministrator = 21,
  kListStarted = 22,        // %1 list, %2 count
  kListMissing = 23,        // %1 list
  kActionStarted = 24,      // %1 n, %2 total, %3 name, %4 description
  kActionResult = 25,       // %1 n, %2 total, %3 name, %4 code, %5 message, %6 policy
  kContinued = 26,
  kRetried = 27,
  kStopped = 28,
  kCancelledByUser = 29,
  kUnknownAction = 30,      // %1 n, %2 total, %3 name
  kDescribeFailed = 31,     // %1 n, %2 total, %3 name, %4 code, %5 message
  kCancelledBefore = 32,    // %1 n, %2 total
  kListEnded = 33,          // %1 list, %2 code, %3 message
  kRestartMove = 34,        // %1 path, %2 target
  kRestartDelete = 35,      // %1 path
  kFinishStarted = 36,      // %1 list, %2 count
  kFinishAction = 37,       // %1 n, %2 total, %3 name, %4 code, %5 message
  kFinishSkipped = 38,      // %1 n, %2 total, %3 name
  kFinishMissing = 39,      // %1 list
  kCleanup = 40,            // %1 folder
  kSelfDeletion = 41,
  kRelaunched = 42,         // %1 copy, %2 parameters
  kRelaunchFailed = 43,
  kExitCode = 44,           // %1 code
  kModeInstall = 45,
  kModeRepair = 46,
  kModeUpgrade = 47,
  kModeUninstallRelaunch = 48,
  kModeUninstall = 49,
  kNoSwitches = 50,
  kCleanupKept = 51,        // %1 folder
  kBeforeAction = 52,       // %1 n, %2 total, %3 name: the callback stopped it before it ran
  kSilentNotAsked = 53,
  kPackageDamaged = 54,     // %1 path in the package
  kOwnFileNotPinned = 55,   // %1 path
  kFinishNotRun = 56,       // %1 list: the main list did not succeed
  kUndoStarted = 57,        // %1 entries
  kUndoStep = 58,           // %1 n, %2 total, %3 what, %4 code, %5 message
  kUndoEnded = 59,          // %1 steps that failed
  kUndoNotPossible = 60,    // %1 what was done
  kUnfinishedRunFound = 61, // %1 journal
  kJournalFailed = 62,      // %1 journal, %2 code, %3 message
  kRollbackOff = 63,
};

// The message's pattern in the language whose script key is languageKey ("zh_cn", "zh_tw";
// anything else gives English). Never null.
const char* LogMessagePattern(LogMessage message, const char* languageKey);

}  // namespace zelvane
