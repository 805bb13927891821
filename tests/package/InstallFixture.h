// The installing tests' shared ground: a package in memory attached to a stage with an
// extraction folder of the test's own, a target folder, and patterned file contents.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PackageBytes.h"
#include "package/PackageStage.h"
#include "support/TestSupport.h"

namespace zelvane {

using N = PackageNode;
using testing::TempDir;

inline std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return bytes;
}

// A package in memory, attached to an extraction folder of the test's own.
class InstallFixture : public ::testing::Test {
 protected:
  // A solid package gets blocks of 1 MiB, so that big files cross block boundaries.
  void Attach(const N& root, bool solid = false) {
    bytes_ = solid ? testing::BuildSolidPackage(root, 1u << 20) : testing::BuildPackage(root);
    ASSERT_FALSE(bytes_.empty());
    source_.reset(new testing::StreamedPackageSource(bytes_));
    ASSERT_TRUE(stage_.Attach(source_.get(), extraction_.path() + L"\\"));
  }
  std::wstring Root() const { return extraction_.path() + L"\\"; }

  TempDir extraction_;
  TempDir target_;
  std::vector<uint8_t> bytes_;
  std::unique_ptr<testing::StreamedPackageSource> source_;
  PackageStage stage_;
};

}  // namespace zelvane
