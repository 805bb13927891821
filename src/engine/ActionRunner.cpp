#include "engine/ActionRunner.h"

#include <memory>

namespace zelvane {

const char* ActionListForMode(SetupMode mode) {
  switch (mode) {
    case Install: return "Insall";
    case Uninstall: return "Uninstall";
    case Repair: return "Repair";
    case Upgrade: return "Upgrade";
    default: return nullptr;
  }
}

const char* FinishListForMode(SetupMode mode) {
  switch (mode) {
    case Install: return "Install Finish";
    case Uninstall: return "Uninstall Finish";
    case Repair: return "Repair Finish";
    case Upgrade: return "Upgrade Finish";
    default: return nullptr;
  }
}

SetupResult RunActionListNamed(const ActionRun& run, const char* listName,
                               ProgressCallback callback, void* userData) {
  ActionProgress progress;
  std::unique_ptr<ScriptNode> descriptions(run.script->FindSection("ActionDescString", nullptr));
  if (!descriptions) return SETUP_E_NOT_FOUND;
  std::unique_ptr<ScriptNode> list(listName ? run.script->FindSection("Action", listName) : nullptr);
  if (!list) return SETUP_E_NOT_FOUND;

  progress.total = list->Count();
  progress.done = 0;
  SetupResult code = SETUP_OK;
  for (uint32_t i = 0; i < list->Count(); ++i) {
    if (*run.cancelRequested == 1) {
      code = SETUP_OK;
      break;
    }
    ScriptNode* element = list->Child(i);
    progress.actionName = DualString(element->ElementName(), element->CodePage(), kCodePageUtf8);
    std::unique_ptr<SetupAction> action(run.factory->CreateAction(element));
    if (!action) {
      progress.result = -1;
      if (callback) callback(&progress, userData);
      code = SETUP_E_NOT_FOUND;
      break;
    }
    bool stop = false;
    for (;;) {
      progress.executed = 0;
      progress.result = 0;
      progress.description.Clear();
      const SetupResult described = action->Describe(descriptions.get(), run.context, &progress.description);
      if (described != SETUP_OK) {
        code = described;
        stop = true;
        break;
      }
      if (callback && callback(&progress, userData) == kCancel) {
        code = SETUP_E_CANCELLED;
        stop = true;
        break;
      }
      const SetupResult executed = action->Execute(run.context);
      progress.result = static_cast<int32_t>(executed);
      progress.executed = 1;
      ++progress.done;
      code = executed;
      if (!callback) break;
      const int32_t answer = callback(&progress, userData);
      if (answer == kRetry) {
        --progress.done;
        code = SETUP_OK;
        continue;
      }
      if (answer == kCancel) {
        code = SETUP_E_CANCELLED;
        stop = true;
      } else {
        code = SETUP_OK;
      }
      break;
    }
    if (stop) break;
  }
  progress.Reset();
  return code;
}

SetupResult RunFinishListNamed(const ActionRun& run, const char* listName) {
  std::unique_ptr<ScriptNode> list(listName ? run.script->FindSection("Action", listName) : nullptr);
  if (!list) return SETUP_E_NOT_FOUND;
  for (uint32_t i = 0; i < list->Count(); ++i) {
    if (*run.cancelRequested == 1) return SETUP_OK;
    std::unique_ptr<SetupAction> action(run.factory->CreateAction(list->Child(i)));
    if (!action) continue;
    const SetupResult result = action->Execute(run.context);
    if (result != SETUP_OK) return result;
  }
  return SETUP_OK;
}

}  // namespace zelvane
