// The process exit code of each way a run can end.
#include "controller/SetupExitCode.h"

#include <gtest/gtest.h>

namespace zelvane {
namespace {

TEST(SetupExitCode, MapsEveryOutcome) {
  EXPECT_EQ(0, ExitCodeFor(RunOutcome::Succeeded, false));
  EXPECT_EQ(3010, ExitCodeFor(RunOutcome::Succeeded, true));
  EXPECT_EQ(1602, ExitCodeFor(RunOutcome::Cancelled, false));
  EXPECT_EQ(1602, ExitCodeFor(RunOutcome::Declined, false));
  EXPECT_EQ(1602, ExitCodeFor(RunOutcome::NotRun, false));
  EXPECT_EQ(1603, ExitCodeFor(RunOutcome::Failed, true));
  EXPECT_EQ(1603, ExitCodeFor(RunOutcome::LoadFailed, false));
}

}  // namespace
}  // namespace zelvane
