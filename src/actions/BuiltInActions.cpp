// The system's action types, registered in their fixed order: the one place that knows every
// action family, kept with them so that the engine knows none.
#include "actions/CertificateActions.h"
#include "actions/DeleteActions.h"
#include "actions/FileAction.h"
#include "actions/ProcessActions.h"
#include "actions/RegFileAction.h"
#include "actions/RegistryActions.h"
#include "actions/ShortcutAction.h"
#include "actions/TaskSchedulerAction.h"
#include "actions/TrustedSiteActions.h"
#include "engine/ActionFactory.h"

namespace zelvane {

// The fixed registration order of the system's action types.
void RegisterBuiltInActions(ActionFactory& factory) {
  factory.RegisterActionType("KillProcess", CreateKillProcessAction);
  factory.RegisterActionType("StartProcess", CreateStartProcessAction);
  factory.RegisterActionType("File", CreateFileAction);
  factory.RegisterActionType("DelFile", CreateDelFileAction);
  factory.RegisterActionType("DelDir", CreateDelDirAction);
  factory.RegisterActionType("CreateShortcut", CreateCreateShortcutAction);
  factory.RegisterActionType("AddRegister", CreateAddRegisterAction);
  factory.RegisterActionType("RunRegFile", CreateRunRegFileAction);
  factory.RegisterActionType("DelRegister", CreateDelRegisterAction);
  factory.RegisterActionType("AddTrustedSite", CreateAddTrustedSiteAction);
  factory.RegisterActionType("DelTrustedSite", CreateDelTrustedSiteAction);
  factory.RegisterActionType("RegCertFile", CreateRegCertFileAction);
  factory.RegisterActionType("UnRegCert", CreateUnRegCertAction);
  factory.RegisterActionType("SetAppTaskScheduler", CreateSetAppTaskSchedulerAction);
}

}  // namespace zelvane
