// Names below the temporary folder that nobody else can plant or swap: drawn from the
// cryptographic generator, never an existing folder or file, protected, and held.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/SecureTemp.h"
#include "support/DiskTree.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

// Clears the queue of drawn numbers whatever the test's outcome.
struct QueuedNumbers {
  explicit QueuedNumbers(const std::vector<uint32_t>& numbers) { QueueRandomNumbersForTesting(numbers); }
  ~QueuedNumbers() { QueueRandomNumbersForTesting({}); }
};

std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return L"?";
  std::wstring out = text;
  LocalFree(text);
  return out;
}

TEST(SecureTempTest, ATakenNameIsNeverUsedAnotherIsDrawn) {
  const std::wstring temp = TempFolderPath();
  ASSERT_FALSE(temp.empty());
  // Planted under the first two numbers: a folder with a file in it, and a file.
  const std::wstring plantedFolder = temp + L"ZelvanePackage_0BAD0001";
  const std::wstring plantedFile = temp + L"ZelvanePackage_0BAD0002";
  ASSERT_TRUE(CreateDirectoryW(plantedFolder.c_str(), nullptr));
  ASSERT_TRUE(testing::WriteBytes(plantedFolder + L"\\SetupScript.xml", "planted"));
  ASSERT_TRUE(testing::WriteBytes(plantedFile, "planted"));

  std::wstring path;
  ScopedHandle held;
  {
    QueuedNumbers numbers({0x0BAD0001, 0x0BAD0002, 0x0BAD0003});
    ASSERT_EQ(0u, CreateProtectedTempItem(L"ZelvanePackage_", L"\\", &path, &held));
  }
  EXPECT_EQ(temp + L"ZelvanePackage_0BAD0003\\", path);
  EXPECT_TRUE(testing::Snapshot(path.substr(0, path.size() - 1)).empty());
  EXPECT_EQ("planted", testing::Bytes(plantedFolder + L"\\SetupScript.xml"));
  EXPECT_EQ("planted", testing::Bytes(plantedFile));

  // The same for the uninstaller's copy, a file.
  const std::wstring plantedCopy = temp + L"Uninstallation_0BAD0004.exe";
  ASSERT_TRUE(testing::WriteBytes(plantedCopy, "planted"));
  std::wstring copyPath;
  ScopedHandle copy;
  {
    QueuedNumbers numbers({0x0BAD0004, 0x0BAD0005});
    ASSERT_EQ(0u, CreateProtectedTempItem(L"Uninstallation_", L".exe", &copyPath, &copy));
  }
  EXPECT_EQ(temp + L"Uninstallation_0BAD0005.exe", copyPath);
  EXPECT_EQ("planted", testing::Bytes(plantedCopy));

  held.Reset();
  copy.Reset();
  RemoveDirectoryW(path.c_str());
  DeleteFileW(copyPath.c_str());
  testing::RemoveTree(plantedFolder);
  DeleteFileW(plantedFile.c_str());
  DeleteFileW(plantedCopy.c_str());
}

TEST(SecureTempTest, NamesComeFromTheGeneratorAndDiffer) {
  std::wstring first;
  std::wstring second;
  ScopedHandle a;
  ScopedHandle b;
  ASSERT_EQ(0u, CreateProtectedTempItem(L"ZelvanePackage_", L"\\", &first, &a));
  ASSERT_EQ(0u, CreateProtectedTempItem(L"ZelvanePackage_", L"\\", &second, &b));
  EXPECT_NE(first, second);
  a.Reset();
  b.Reset();
  RemoveDirectoryW(first.c_str());
  RemoveDirectoryW(second.c_str());
}

// The grants of a DACL as "<sid>:<mask>:<inheritance flags>".
std::vector<std::wstring> Grants(PACL dacl) {
  std::vector<std::wstring> grants;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) break;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) {
      grants.push_back(L"not an allow entry");
      continue;
    }
    grants.push_back(SidText(&allowed->SidStart) + L":" + std::to_wstring(allowed->Mask) + L":" +
                     std::to_wstring(allowed->Header.AceFlags & 0x0F));
  }
  return grants;
}

TEST(SecureTempTest, TheFolderIsMadeForSystemAndAdministratorsAloneAndCannotBeSwapped) {
  // What the folder is created with: a protected DACL granting SYSTEM and Administrators.
  PSECURITY_DESCRIPTOR given = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedDacl, SDDL_REVISION_1,
                                                                   &given, nullptr));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(given, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the temporary folder's entries would be inherited";
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL givenDacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(given, &present, &givenDacl, &defaulted));
  const std::wstring full = std::to_wstring(FILE_ALL_ACCESS) + L":3";
  EXPECT_EQ((std::vector<std::wstring>{L"S-1-5-18:" + full, L"S-1-5-32-544:" + full}),
            Grants(givenDacl));
  LocalFree(given);

  // What the system keeps: Wine 8 stores no DACL for folders and answers with its owner and
  // SYSTEM; Windows answers with the DACL given. Either way nobody else is granted anything.
  std::wstring path;
  ScopedHandle held;
  ASSERT_EQ(0u, CreateProtectedTempItem(L"ZelvanePackage_", L"\\", &path, &held));
  const std::wstring folder = path.substr(0, path.size() - 1);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PSID owner = nullptr;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &owner,
                                  nullptr, &dacl, nullptr, &descriptor));
  const std::wstring ownerSid = SidText(owner);
  for (const std::wstring& grant : Grants(dacl)) {
    const std::wstring sid = grant.substr(0, grant.find(L':'));
    EXPECT_TRUE(sid == L"S-1-5-18" || sid == L"S-1-5-32-544" || sid == ownerSid)
        << testing::ToUtf8(grant);
  }
  LocalFree(descriptor);

  // Held open by its maker: it can be neither renamed nor removed meanwhile.
  const std::wstring moved = folder + L"-moved";
  EXPECT_FALSE(MoveFileW(folder.c_str(), moved.c_str()));
  EXPECT_FALSE(RemoveDirectoryW(folder.c_str()));
  held.Reset();
  EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
}

TEST(SecureTempTest, AnExistingFolderOrLinkIsNeverTakenForANewOne) {
  testing::TempDir dir;
  ScopedHandle held;
  EXPECT_EQ(static_cast<uint32_t>(ERROR_ALREADY_EXISTS), CreateProtectedFolder(dir.path(), &held));
  EXPECT_FALSE(held.valid());
  const std::wstring file = dir / L"file";
  ASSERT_TRUE(testing::WriteBytes(file, "x"));
  EXPECT_EQ(static_cast<uint32_t>(ERROR_ALREADY_EXISTS), CreateProtectedFolder(file, &held));
  EXPECT_EQ(0u, CreateProtectedFolder(dir / L"fresh", &held));
  EXPECT_TRUE(held.valid());
}

}  // namespace
}  // namespace zelvane
