/*
 * Probe action of the tests. ReadAttributes takes the required Id and the optional Result and
 * FailFirst. Describe expands $[id] to the Id text. Execute fails with 5 for the first FailFirst
 * executions and then returns Result. Describe, Execute and the destructor each append an event to
 * the one static log from Probes(), and Execute also calls its hook.
 */
#include "ProbeAction.h"

namespace zelvane::testing {

// This static is shared by every test in the process, which is why the fixtures clear it.
ProbeLog& Probes() {
  static ProbeLog log;
  return log;
}

namespace {

class ProbeAction : public SetupAction {
 public:
  using SetupAction::SetupAction;
  ~ProbeAction() override { Probes().events.push_back("destroy:" + id_); }

  SetupResult Describe(ScriptNode* root, SetupContext*, DualString* description) override {
    // The event is logged even when describing fails, as the missing-description test expects.
    const SetupResult result = DescribeWith(root, description, {{L"$[id]", &idText_}});
    Probes().events.push_back("describe:" + id_);
    return result;
  }

  SetupResult Execute(SetupContext*) override {
    // A failure from Load is returned before any event is logged.
    const SetupResult loaded = Load(0);
    if (loaded != SETUP_OK) return loaded;
    Probes().events.push_back("execute:" + id_);
    if (Probes().onExecute) Probes().onExecute(id_);
    // The count lives on the object, and a retry reuses that object (one destroy per action). With
    // FailFirst 2, the executions return 5, 5, then Result.
    if (failuresLeft_ > 0) {
      --failuresLeft_;
      return 5;
    }
    return static_cast<SetupResult>(result_);
  }

 protected:
  SetupResult ReadAttributes() override {
    const SetupResult result = RequiredAttribute("Id", &idText_);
    if (result != SETUP_OK) return result;
    id_ = idText_.Narrow();
    // Missing attributes default to 0, so a plain Probe succeeds and never fails first.
    result_ = element()->GetAttributeInt("Result", 0);
    failuresLeft_ = element()->GetAttributeInt("FailFirst", 0);
    return SETUP_OK;
  }

 private:
  DualString idText_;
  std::string id_;
  int32_t result_ = 0;
  int32_t failuresLeft_ = 0;
};

}  // namespace

// The object is deleted by whoever runs it; that deletion is what logs "destroy".
SetupAction* CreateProbeAction(ScriptNode* element) { return new ProbeAction(element); }

}  // namespace zelvane::testing
