// ProductVersion: the installer's version resource from the setup script's product values
// (ProductName, Publisher, Version), expanded as the setup expands them (against the
// builder's neutral machine), one string table for each language the setup speaks.
// FileDescription is "<ProductName> Setup". Reads nothing but the script's bytes.
#pragma once

#include <string>

#include "zelvane-build/InstallerImage.h"

namespace zelvane::build {

// Fills contents' version fields and tables. False, with a reason, when the script does not
// load or expand or its Version is not four numbers (the script check reports these first).
bool ReadProductVersion(const std::string& scriptBytes, InstallerContents* contents,
                        std::string* error);

}  // namespace zelvane::build
