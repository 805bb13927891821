// The attributes of each action type: what Load reads and checks (required attributes, empty
// ones refused, defaults), apart from what the action does. Each action class derives from
// its attributes class, and the installer builder checks a script with these same classes
// on any system, so a rule lives in one place. System-neutral: no Windows headers.
#pragma once

#include <cstdint>

#include "engine/SetupAction.h"
#include "script/DualString.h"

namespace zelvane {

// The system's action types in their fixed registration order, by element name, each with
// how its failure counts for the run (FailureRule): X(name, rule). The action of element E
// is class EAction (created by CreateEAction), its attributes EAttributes. Ending processes,
// the trusted sites and the scheduled task are best effort: a machine without them installs
// the product all the same. A registry value to delete that is already gone is no failure.
#define ZELVANE_BUILT_IN_ACTION_TYPES(X)        \
  X(KillProcess, kGoesOn)                       \
  X(StartProcess, kStopsTheRun)                 \
  X(File, kStopsTheRun)                         \
  X(DelFile, kStopsTheRun)                      \
  X(DelDir, kStopsTheRun)                       \
  X(CreateShortcut, kStopsTheRun)               \
  X(AddRegister, kStopsTheRun)                  \
  X(RunRegFile, kStopsTheRun)                   \
  X(DelRegister, kGoesOnWhenNotFound)           \
  X(AddTrustedSite, kGoesOn)                    \
  X(DelTrustedSite, kGoesOn)                    \
  X(RegCertFile, kStopsTheRun)                  \
  X(UnRegCert, kStopsTheRun)                    \
  X(SetAppTaskScheduler, kGoesOn)

// <KillProcess Name/>: ending a process by its id alone is not offered.
class KillProcessAttributes : public SetupAction {
 public:
  using SetupAction::SetupAction;

 protected:
  SetupResult ReadAttributes() override;
  DualString name_;
};

// <StartProcess Src [CmdLine] [Silent] [Wait]/>
class StartProcessAttributes : public SetupAction {
 public:
  using SetupAction::SetupAction;

 protected:
  SetupResult ReadAttributes() override;
  DualString source_;
  DualString commandLine_;
  bool silent_ = true;
  bool wait_ = true;
};

// <File Src Dest [Register] [CmpVer] [os]/>
class FileAttributes : public SetupAction {
 public:
  using SetupAction::SetupAction;

 protected:
  SetupResult ReadAttributes() override;
  DualString source_;
  DualString destination_;
  DualString os_;
  bool register_ = false;
  bool compareVersions_ = false;
};

// <DelFile Src [Unregister] [os]/>
class DelFileAttributes : public SetupAction {
 public:
  using SetupAction::SetupAction;

 protected:
  SetupResult ReadAttributes() override;
  DualString source_;
  DualString os_;
  bool unregister_ = false;
};

// <DelDir Src [CheckIsEmpty]/>: the check is on unless the element turns it off.
class DelDirAttributes : public SetupAction {
 public:
  using SetupAction::SetupAction;

 protected:
  SetupResult ReadAttributes() override;
  DualString source_;
  bool checkEmpty_ = true;
};

// <CreateShortcut RootPath Name Src [SubDirName] [Icon] [Index] [CmdLine]/>
class CreateShortcutAttributes : public SetupAction {
 public:
  using SetupAction::SetupAction;

 protected:
  SetupResult ReadAttributes() override;
  DualString rootPath_;
  DualString subFolder_;
  DualString name_;
  DualString target_;
  DualString icon_;
  DualString arguments_;
  int32_t iconIndex_ = 0;
};

// <AddRegister Root SubKey [ValueName] [ValueType] ValueData [Key64] [os]/>
class AddRegisterAttributes : public SetupAction {
 public:
  using SetupAction::SetupAction;

 protected:
  SetupResult ReadAttributes() override;
  DualString root_;
  DualString subKey_;
  DualString valueName_;
  DualString valueType_;
  DualString valueData_;
  DualString os_;
  bool key64_ = false;
};

// <RunRegFile Src [Key64] [os]/>
class RunRegFileAttributes : public SetupAction {
 public:
  using SetupAction::SetupAction;

 protected:
  SetupResult ReadAttributes() override;
  DualString src_;
  DualString os_;
  bool key64_ = false;
};

// <DelRegister Root SubKey [ValueName] [Key64] [os]/>
class DelRegisterAttributes : public SetupAction {
 public:
  using SetupAction::SetupAction;

 protected:
  SetupResult ReadAttributes() override;
  DualString root_;
  DualString subKey_;
  DualString valueName_;
  DualString os_;
  bool key64_ = false;
};

// <AddTrustedSite Url/> and <DelTrustedSite Url/>
class TrustedSiteAttributes : public SetupAction {
 public:
  using SetupAction::SetupAction;

 protected:
  SetupResult ReadAttributes() override;
  DualString url_;
};
using AddTrustedSiteAttributes = TrustedSiteAttributes;
using DelTrustedSiteAttributes = TrustedSiteAttributes;

// <RegCertFile Src [StoreName]/>: StoreName absent means "MY", present but empty is
// SETUP_E_INVALID_ARG.
class RegCertFileAttributes : public SetupAction {
 public:
  using SetupAction::SetupAction;

 protected:
  SetupResult ReadAttributes() override;
  DualString src_;
  DualString storeName_;
};

// <UnRegCert StoreName CertType KeySpec [CspName] [CntName]/>
class UnRegCertAttributes : public SetupAction {
 public:
  using SetupAction::SetupAction;

 protected:
  SetupResult ReadAttributes() override;
  DualString storeName_;
  DualString certType_;
  DualString keySpec_;
  DualString providerName_;
  DualString containerName_;
};

// <SetAppTaskScheduler Name Type [AppPath] [Param] [Interval] [Description]/>: AppPath and
// Interval are required when Type is exactly "Create"; AppPath, Param and Interval may not
// be present and empty.
class SetAppTaskSchedulerAttributes : public SetupAction {
 public:
  using SetupAction::SetupAction;

 protected:
  SetupResult ReadAttributes() override;
  DualString name_;
  DualString type_;
  DualString appPath_;
  DualString param_;
  DualString description_;
  uint32_t intervalMinutes_ = 0;
};

}  // namespace zelvane
