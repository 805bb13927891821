// SetupController: the one engine object of the process (SetupController.h).
#include "controller/SetupController.h"

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "actions/UndoSteps.h"
#include "controller/ObjectNamespace.h"
#include "controller/SelfDeletion.h"
#include "controller/SetupVersion.h"
#include "engine/ActionFactory.h"
#include "engine/ActionRunner.h"
#include "engine/UndoJournal.h"
#include "package/PackageResource.h"
#include "package/PackageStage.h"
#include "platform/SecureTemp.h"
#include "platform/FileServices.h"
#include "platform/LongPath.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessServices.h"
#include "platform/SetupLog.h"
#include "script/Language.h"
#include "script/ScriptDocument.h"
#include "script/ScriptKeys.h"
#include "script/SwitchValue.h"

namespace zelvane {

namespace {

// How many names of the product's mutex a run tries before it goes on without one.
constexpr int kInstanceMutexNames = 8;

std::mutex g_instanceLock;
// Owns the controller until process exit; its destructor runs the cleanup once more.
std::unique_ptr<SetupController> g_instance;
SetupController* volatile g_instancePointer = nullptr;

}  // namespace

SetupController* SetupController::GetInstance() {
  if (!g_instancePointer) {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instancePointer) {
      g_instance.reset(new SetupController());
      g_instancePointer = g_instance.get();
    }
  }
  return g_instancePointer;
}

SetupController::SetupController() : script_(new ScriptDocument()) {
  StartSupportLibrary();
  factory_.reset(new ActionFactory());
  const std::wstring temp = TempFolderPath();
  if (!temp.empty()) SetCurrentDirectoryW(temp.c_str());
  cancelRequested_ = 0;
  instanceMutex_ = nullptr;
  char guid[kGuidTextBuffer] = {};
  NewGuidString(guid);
  runId_ = guid;
  context_.runId = runId_;
}

SetupController::~SetupController() {
  factory_.reset();
  Cleanup();
}

namespace {

LogMessage ModeWord(SetupMode mode) {
  switch (mode) {
    case Repair: return LogMessage::kModeRepair;
    case Upgrade: return LogMessage::kModeUpgrade;
    case UninstallRelaunch: return LogMessage::kModeUninstallRelaunch;
    case Uninstall: return LogMessage::kModeUninstall;
    default: return LogMessage::kModeInstall;
  }
}

std::string VersionText(const ProductVersion& version) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i) text += '.';
    text += std::to_string(version.fields[i]);
  }
  return text;
}

}  // namespace

void SetupController::StartLog(const CommandLineChoice& choice) {
  StartSetupLog(choice.logPath);
  SetSetupLogLanguage(LanguageKey(SystemLanguageCode()));
  Log(LogMessage::kStarted, {kSetupVersion});
  Log(LogMessage::kCommandLine, {EscapeControlCharacters(Utf8FromWide(GetCommandLineW()))});
  std::string switches;
  if (choice.silent && !choice.unattended) switches += "/S ";
  if (choice.unattended) switches += "/VERYSILENT ";
  switches += choice.logPath.empty() ? "/LOG" : "/LOG=" + Utf8FromWide(choice.logPath.c_str());
  Log(LogMessage::kModeAndSwitches,
      {LogWord(ModeWord(choice.mode)), EscapeControlCharacters(switches)});
  LogSystem();
}

bool SetupController::HandleCmdLine(int32_t* relaunched) {
  const std::wstring modulePath = ModuleFilePath();
  return HandleCmdLine(ProcessArguments(), modulePath.c_str(), relaunched);
}

bool SetupController::HandleCmdLine(const std::vector<std::wstring>& arguments,
                                    const wchar_t* modulePath, int32_t* relaunched) {
  if (relaunched) *relaunched = 0;
  const CommandLineChoice choice = ReadCommandLine(arguments, modulePath);
  mode_ = choice.mode;
  context_.mode = choice.mode;
  silent_ = choice.silent ? 1 : 0;
  context_.silent = silent_;
  unattended_ = choice.unattended;
  if (choice.log) StartLog(choice);
  if (mode_ != UninstallRelaunch) return true;
  if (relaunched) *relaunched = 1;
  return RelaunchForUninstall();
}

bool SetupController::RelaunchForUninstall() {
  // The copy gets a name nobody can have prepared, in a folder of its own created
  // exclusively with a DACL for SYSTEM and Administrators (so that nobody else can rename it
  // or put anything beside it while it runs), and is started from what this process wrote.
  std::wstring folder;
  ScopedHandle folderGuard;
  if (CreateProtectedTempItem(kRelaunchFolderPrefix, L"\\", &folder, &folderGuard) != 0) return false;
  const std::wstring target = RelaunchCopyPath(folder);
  const std::wstring self = OwnExecutablePath();
  // Copied from the file this process was started from, never from whatever is at its path
  // now: another file put there after the elevation prompt would run with these rights.
  const HANDLE source = PinnedOwnImageFile();
  bool copied = source && CopyOpenFile(source, target.c_str());
  // Held for reading without write or delete sharing until the copy runs: nobody can
  // change or swap it in between.
  ScopedHandle guard;
  if (copied) {
    guard.Reset(CreateFileW(LongPath(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr));
    copied = guard.valid();
  }
  if (!copied) {
    guard.Reset();
    DeleteFileW(LongPath(target).c_str());
    folderGuard.Reset();
    RemoveDirectoryW(LongPath(folder).c_str());
    return false;
  }
  std::wstring parameters = L"/UNINSTALL";
  if (unattended_) {
    parameters += L" /VERYSILENT";
  } else if (silent_) {
    parameters += L" /S";
  }
  if (SetupLogActive()) {
    // The copy appends to this log; with "/LOG" alone the file is named here, after this
    // executable, as the product is not known before the package is read.
    if (SetupLogPath().empty()) {
      std::wstring stem = self.substr(self.find_last_of(L"\\/") + 1);
      const size_t dot = stem.rfind(L'.');
      if (dot != std::wstring::npos) stem.resize(dot);
      NameSetupLog(stem);
    }
    const std::wstring logPath = SetupLogPath();
    if (!logPath.empty()) parameters += L" \"/LOG=" + logPath + L"\"";
  }
  const bool started = StartProgram(target.c_str(), parameters.c_str(), silent_ != 0, 0) == 0;
  if (started) {
    Log(LogMessage::kRelaunched, {Utf8FromWide(target.c_str()), Utf8FromWide(parameters.c_str())});
  } else {
    Log(LogMessage::kRelaunchFailed);
  }
  return started;
}

bool SetupController::SetLanguage(uint32_t languageCode) {
  return script_->SetLanguage(static_cast<int32_t>(languageCode)) == SETUP_OK;
}

bool SetupController::LoadPackage(uint32_t resourceId, const wchar_t* scriptPath,
                                  int32_t scriptOnly) {
  const bool loaded = LoadPackageAndScript(resourceId, scriptPath, scriptOnly);
  if (!SetupLogActive()) return loaded;
  if (!context_.productName.IsEmpty()) NameSetupLog(context_.productName.Wide());
  if (script_->IsLoaded()) SetSetupLogLanguage(LanguageKey(script_->LanguageCode()));
  if (!context_.packageDir.IsEmpty()) {
    Log(LogMessage::kExtractionFolder, {Utf8FromWide(context_.packageDir.Wide())});
  }
  if (loaded) {
    Log(LogMessage::kProduct, {Utf8FromWide(context_.productName.Wide()), VersionText(context_.version),
                               Utf8FromWide(context_.productCode.Wide()),
                               Utf8FromWide(context_.publisher.Wide())});
  } else {
    Log(LogMessage::kLoadFailed);
  }
  return loaded;
}

bool SetupController::LoadPackageAndScript(uint32_t resourceId, const wchar_t* scriptPath,
                                           int32_t scriptOnly) {
  if (!scriptPath || !*scriptPath) return false;
  // The package stays where it is; only the script is written out now. Files that actions
  // need come straight from the package, or with a whole extraction before an action that
  // needs the folder (ActionRunner).
  (void)scriptOnly;
  if (package_) package_->Close();
  package_.reset(new PackageStage());
  context_.package = package_.get();
  if (!package_->Open(resourceId, &context_.packageDir)) return false;
  scriptDamaged_ = false;
  if (const uint32_t extracted = package_->ExtractOne(scriptPath)) {
    scriptDamaged_ = extracted == ERROR_INVALID_DATA;
    return false;
  }

  DualString fullPath(context_.packageDir);
  fullPath += scriptPath;
  if (script_->LoadFile(fullPath.Wide()) != SETUP_OK) return false;
  script_->SetFolderMacros(context_.packageDir);
  if (script_->Expand() != SETUP_OK) return false;

  if (script_->GetString(kKeyProductCode, &context_.productCode) != SETUP_OK) return false;
  if (script_->GetString(kKeyProductName, &context_.productName) != SETUP_OK) return false;
  if (script_->GetString(kKeyPublisher, &context_.publisher) != SETUP_OK) return false;
  DualString versionText;
  if (script_->GetString(kKeyVersion, &versionText) != SETUP_OK) return false;
  uint64_t packed = 0;
  if (!ParseVersionText(versionText.Wide(), &packed)) {
    context_.version = ProductVersion();
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    context_.version.fields[i] = static_cast<uint32_t>((packed >> (48 - 16 * i)) & 0xFFFF);
  }
  return script_->GetString(kKeyInstallDir, &context_.installDir) == SETUP_OK;
}

bool SetupController::CheckSingleInstance(const char* name) {
  DualString objectName;
  if (name && *name) {
    objectName = name;
  } else {
    objectName = context_.productCode;
  }
  const std::string prefix = NamespacePrefix(GetOsVersionCode(), PrivateNamespaceOpen());
  // A name taken by something that no setup made (any user can make objects in "Global") is
  // passed over for the next one of a fixed row, where the runs of this product meet again;
  // were all of them taken, the run goes on unguarded rather than not at all.
  for (int attempt = 0; attempt < kInstanceMutexNames; ++attempt) {
    std::string object = objectName.Ansi();
    if (attempt > 0) object += "#" + std::to_string(attempt);
    void* created = nullptr;
    switch (ClaimInstanceMutex(MutexName(prefix, object.c_str()), &created)) {
      case MutexClaim::kCreated:
        if (instanceMutex_) CloseHandle(instanceMutex_);
        instanceMutex_ = created;
        return true;
      case MutexClaim::kHeldBySetup:
        Log(LogMessage::kAnotherInstance);
        return false;
      case MutexClaim::kNotASetups:
        continue;
      case MutexClaim::kFailed:
        return false;
    }
  }
  return true;
}

namespace {

// Takes back everything the journal holds, newest first.
void TakeBackAll(UndoJournal& journal, const UndoProgress& progress) {
  UndoSteps steps;
  journal.Undo([&steps](const UndoRecord& record) { return steps(record); }, progress);
}

}  // namespace

bool SetupController::RollbackOn() {
  DualString value;
  bool on = true;
  if (script_->GetString(kKeyRollback, &value) == SETUP_OK) ParseSwitchValue(value.Wide(), &on);
  return on;
}

bool SetupController::RunActionList(ActionListObserver* observer,
                                    std::vector<ActionOutcome>* outcomes) {
  const UndoProgress undoProgress = [observer](uint64_t left, uint64_t total) {
    if (observer) observer->OnUndo(left, total);
  };
  const std::wstring path = UndoJournal::PathFor(context_.productCode.Wide());
  // A run of this product that never ended is taken back before this one starts, whatever
  // this script says of rollback: the journal is the other run's.
  UndoJournal unfinished;
  if (unfinished.Recover(path) == SETUP_OK) {
    Log(LogMessage::kUnfinishedRunFound, {Utf8FromWide(path.c_str())});
    TakeBackAll(unfinished, undoProgress);
  }
  journal_.reset(new UndoJournal());
  UndoJournal& journal = *journal_;
  const bool rollback = RollbackOn();
  if (rollback) {
    const SetupResult begun = journal.Begin(path, context_.productCode.Wide(), context_.runId.Wide());
    if (begun != SETUP_OK) {
      // Without a journal the run could not be taken back: it does not start.
      Log(LogMessage::kJournalFailed, {Utf8FromWide(path.c_str()), HexCode(begun), ResultText(begun)});
      lastRunResult_ = begun;
      runSucceeded_ = false;
      return false;
    }
    context_.undo = &journal;
  } else {
    Log(LogMessage::kRollbackOff);
  }
  const ActionRun run = {script_.get(), factory_.get(), &context_, &cancelRequested_, outcomes};
  lastRunResult_ = RunActionListNamed(run, ActionListForMode(context_.mode), observer);
  context_.undo = nullptr;
  // A cancel that came after the last action still reports the run as cancelled.
  runSucceeded_ = lastRunResult_ == SETUP_OK && cancelRequested_ == 0;
  if (rollback) {
    if (runSucceeded_) {
      journal.Commit();
    } else {
      TakeBackAll(journal, undoProgress);
    }
  }
  return lastRunResult_ == SETUP_OK;
}

bool SetupController::GetString(const DualString& key, DualString* text) {
  if (!text) return false;
  return script_->GetString(key.Ansi(), text) == SETUP_OK;
}

uint32_t SetupController::ExtractPackageFile(const wchar_t* path) {
  if (!package_ || !path) return ERROR_FILE_NOT_FOUND;
  std::wstring listed = path;
  if (listed.empty() || listed[0] != L'\\') listed.insert(0, 1, L'\\');
  return package_->ExtractOne(listed);
}

bool SetupController::GetPackageFolder(DualString* folder) {
  if (folder) *folder = context_.packageDir;
  return true;
}

void SetupController::RequestCancel() { InterlockedExchange(&cancelRequested_, 1); }

bool SetupController::RunFinishActions() {
  const ActionRun run = {script_.get(), factory_.get(), &context_, &cancelRequested_};
  return RunFinishListNamed(run, FinishListForMode(context_.mode)) == SETUP_OK;
}

void SetupController::Cleanup() {
  // What a run that succeeded kept for its undo; its deferrals are not the product's.
  if (journal_) journal_->DiscardKept();
  journal_.reset();
  if (instanceMutex_) {
    ReleaseMutex(instanceMutex_);
    CloseHandle(instanceMutex_);
    instanceMutex_ = nullptr;
  }
  // The package and the folder's guard go first, or the folder could not be removed.
  if (package_) package_->Close();
  if (!context_.packageDir.IsEmpty()) {
    const bool logged = cleanupLogged_;
    cleanupLogged_ = true;
    const bool removed = DeleteTree(context_.packageDir.Wide()) == 0;
    if (!logged) {
      Log(removed ? LogMessage::kCleanup : LogMessage::kCleanupKept,
          {Utf8FromWide(context_.packageDir.Wide())});
    }
  }
  // A failed, cancelled or never started uninstall keeps the executable that was run, so that
  // it can be run again; the temporary relaunch copy goes whatever the outcome.
  if (context_.mode == Uninstall && (runSucceeded_ || RunsAsRelaunchCopy()) && DeleteSelf() &&
      !selfDeletionLogged_) {
    selfDeletionLogged_ = true;
    Log(LogMessage::kSelfDeletion);
  }
}

bool SetupController::RunsAsRelaunchCopy() const {
  return IsRelaunchCopy(TempFolderPath(), ModuleFilePath());
}

bool SetupController::DeleteSelf() {
  const std::wstring module = ModuleFilePath();
  if (module.empty()) return false;
  const LongPath path(module);
  if (MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) && !selfDeletionLogged_) {
    Log(LogMessage::kRestartDelete, {Utf8FromWide(module.c_str())});
  }
  // A relaunch copy's folder goes with it (after it, in the restart's list too).
  std::wstring folder;
  if (RunsAsRelaunchCopy()) {
    folder = module.substr(0, module.find_last_of(L'\\'));
    MoveFileExW(LongPath(folder).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
  wchar_t systemFolder[MAX_PATH] = {};
  const UINT systemLength = GetSystemDirectoryW(systemFolder, MAX_PATH);
  if (systemLength == 0 || systemLength >= MAX_PATH) return false;
  // Empty for a path the command processor cannot be given safely; the deletion at the next
  // restart then stays the only one.
  std::wstring commandLine = SelfDeletionCommand(systemFolder, path.str(), folder);
  if (commandLine.empty()) return false;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                      nullptr, nullptr, &startup, &process)) {
    return false;
  }
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  SetPriorityClass(process.hProcess, IDLE_PRIORITY_CLASS);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace zelvane
