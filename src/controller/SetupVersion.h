// The setup program's own version, as its log names it. Raised with every release that
// changes what the setup does.
#pragma once

namespace zelvane {

constexpr char kSetupVersion[] = "1.1.0";

}  // namespace zelvane
