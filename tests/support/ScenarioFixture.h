// The state a setup scenario starts from: a scratch folder holding the installers and the
// product's folder, a fresh product code (parallel runs never meet), a product name made from
// it, and a scratch registry key the scripts may write to. The product's uninstall entry is
// removed when the test ends, whatever the test got to.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenarios/SetupRunner.h"
#include "support/TestSupport.h"

namespace zelvane::testing {

class ScenarioFixture : public ::testing::Test {
 protected:
  // productKind names the scenario in the product's name ("Zelvane <kind> 1A2B").
  explicit ScenarioFixture(const std::wstring& productKind)
      : productCode_(NewGuid()),
        productName_(L"Zelvane " + productKind + L" " + productCode_.substr(1, 4)),
        productDir_(dir_ / L"Product") {}
  ~ScenarioFixture() override { RemoveUninstallEntry(productCode_); }

  // The product's script with empty action lists.
  ScenarioScript Script() const {
    ScenarioScript script;
    script.productCode = productCode_;
    script.productName = productName_;
    script.installDir = productDir_;
    return script;
  }

  // An installer of script in the scratch folder, named name; its path.
  std::wstring Installer(const ScenarioScript& script, const std::vector<PackageNode>& files = {},
                         const std::wstring& name = L"ScenarioSetup.exe") {
    const std::wstring path = dir_ / name;
    MakeInstaller(path, ScriptXml(script), files);
    return path;
  }

  // A text of the script in the system's language, for this product.
  std::wstring Text(const char* key) const { return ExpectedText(key, productName_); }

  TempDir dir_;
  ScratchKey key_;
  const std::wstring productCode_;
  const std::wstring productName_;
  const std::wstring productDir_;
};

}  // namespace zelvane::testing
