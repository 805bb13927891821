// SetupController: the one engine object of the process. Owns the setup script, the action
// factory and the run context; reads the command line, extracts the package and loads the
// script, guards against a second instance of the same product, checks administrator
// rights, runs the action list of the run mode and its finish list, and cleans up: the
// extraction folder is deleted and, after an uninstall that succeeded (or in the temporary
// relaunch copy, whatever the outcome), the executable has itself deleted once its process
// has ended. The order of these steps, and what a failure of each means, is RunSession's.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "controller/CommandLine.h"
#include "engine/ActionProgress.h"
#include "engine/ActionRunner.h"
#include "engine/SetupContext.h"
#include "package/PackageLayout.h"
#include "platform/EngineCodes.h"
#include "script/DualString.h"

namespace zelvane {

class ScriptDocument;
class ActionFactory;
class PackageStage;
class UndoJournal;

enum InstalledState : int32_t {
  NotInstalled = 0,
  SameVersionInstalled = 1,
  OlderVersionInstalled = 2,
  NewerVersionInstalled = 3,
};


// Access check of an impersonation token against a descriptor that grants access to the
// Administrators group only; a group present only for deny fails.
bool TokenPassesAdministratorCheck(HANDLE token);

class SetupController {
 public:
  // The one controller, created on first use under a process-wide lock.
  static SetupController* GetInstance();

  virtual ~SetupController();

  // Reads the process command line into mode and silent flags; in mode UninstallRelaunch
  // starts the temporary copy (relaunched = 1) and returns whether that worked.
  bool HandleCmdLine(int32_t* relaunched);
  // The same from given arguments and module path (tests).
  bool HandleCmdLine(const std::vector<std::wstring>& arguments, const wchar_t* modulePath,
                     int32_t* relaunched);

  // Copies the file this process was started from into the temporary folder, as
  // "Uninstallation_%08X.exe" in a fresh, protected folder "ZelvaneUninstall_%08X" of its own,
  // and starts it with "/UNINSTALL" (plus " /S", or " /VERYSILENT" when unattended).
  bool RelaunchForUninstall();

  bool SetLanguage(uint32_t languageCode);
  // Opens the package where it lies, writes out the script, loads and expands it and reads
  // the product values. The rest of the package is written as actions need it.
  bool LoadPackage(uint32_t resourceId, const wchar_t* scriptPath, int32_t scriptOnly);
  // True when no other instance of this product runs; this process then holds the mutex.
  bool CheckSingleInstance(const char* name);
  bool CheckInstalledVersion(InstalledState* state);
  bool IsAdministrator();
  // Runs the action list of the mode, reporting to observer (may be null) and recording what
  // each action did into outcomes (may be null); true when the run ended with code 0. Rights
  // are the caller's to check first (RunSession).
  bool RunActionList(ActionListObserver* observer, std::vector<ActionOutcome>* outcomes);
  // Whether the script lets a failed or cancelled list be taken back (on by default).
  bool RollbackOn();
  // The code the last RunActionList ended with.
  SetupResult lastRunResult() const { return lastRunResult_; }
  bool GetString(const DualString& key, DualString* text);
  // Writes one more file of the package (path relative to the extraction folder, e.g. the
  // banner) into the extraction folder. 0, ERROR_FILE_NOT_FOUND when the package has none,
  // ERROR_INVALID_DATA when its data are damaged, or the system's error of the write.
  uint32_t ExtractPackageFile(const wchar_t* path);
  bool GetPackageFolder(DualString* folder);
  void RequestCancel();
  bool RunFinishActions();
  void Cleanup();
  bool DeleteSelf();

  SetupMode mode() const { return mode_; }
  int32_t silent() const { return silent_; }
  bool unattended() const { return unattended_; }
  // True when LoadPackage failed because the script's data in the package are damaged.
  bool scriptDamaged() const { return scriptDamaged_; }
  bool cancelRequested() const { return cancelRequested_ != 0; }
  SetupContext& context() { return context_; }
  ScriptDocument& script() { return *script_; }
  ActionFactory& factory() { return *factory_; }

  // Tests drive a fresh controller of their own; the product uses GetInstance.
  SetupController();
  SetupController(const SetupController&) = delete;
  SetupController& operator=(const SetupController&) = delete;

 private:
  std::unique_ptr<ScriptDocument> script_;
  std::unique_ptr<ActionFactory> factory_;
  std::unique_ptr<PackageStage> package_;
  SetupContext context_;
  HANDLE instanceMutex_ = nullptr;
  volatile LONG cancelRequested_ = 0;
  SetupMode mode_ = Install;
  DualString runId_;
  int32_t silent_ = 0;
  bool unattended_ = false;
  bool scriptDamaged_ = false;
  SetupResult lastRunResult_ = 0;
  std::unique_ptr<UndoJournal> journal_;  // the last list's, until the cleanup
  bool runSucceeded_ = false;  // the action list ran to the end with 0 and nobody cancelled
  bool cleanupLogged_ = false;
  bool selfDeletionLogged_ = false;

  void StartLog(const CommandLineChoice& choice);
  bool RunsAsRelaunchCopy() const;
  bool LoadPackageAndScript(uint32_t resourceId, const wchar_t* scriptPath, int32_t scriptOnly);
};

}  // namespace zelvane
