// Certificate services against the real system stores of the Wine prefix: the current
// user's MY and a store of the tests' own name, and the local machine's ROOT. Every test
// removes the fixture certificates from those stores when it ends.
//
// Wine 8 does not carry a deletion made through a system store (a collection of physical
// stores) into the registry: the certificate is gone from that store handle but back when
// the store is opened again. Deletions are therefore checked on the handle they were made
// on, and the tests clean up through the registry provider, which does persist them.
#include "actions/CertificateActions.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "actions/CertificateKey.h"
#include "support/TestSupport.h"

namespace zelvane {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr DWORD kCurrentUser = CERT_SYSTEM_STORE_CURRENT_USER;
constexpr DWORD kLocalMachine = CERT_SYSTEM_STORE_LOCAL_MACHINE;
const wchar_t* const kOwnStore = L"ZelvaneTestStore";

const wchar_t* const kFixtures[] = {L"rsa.cer", L"rsa2.cer", L"rsa3.cer", L"sm2.cer", L"sm2b.cer",
                                    L"sm2_v1.cer", L"sm2_ecdsa_signed.cer"};

std::wstring FixturePath(const std::wstring& name) {
  return testing::TestDataDir() + L"\\actions\\certs\\" + name;
}

Bytes ReadFixture(const std::wstring& name) {
  std::string text;
  EXPECT_TRUE(testing::ReadBytes(FixturePath(name), &text)) << testing::ToUtf8(name);
  return Bytes(text.begin(), text.end());
}

HCERTSTORE OpenExact(DWORD location, const wchar_t* name) {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location, name);
}

bool SameBytes(PCCERT_CONTEXT cert, const Bytes& der) {
  return cert->cbCertEncoded == der.size() &&
         std::equal(der.begin(), der.end(), cert->pbCertEncoded);
}

// How many certificates in the store have exactly these bytes.
int CountIn(HCERTSTORE store, const Bytes& der) {
  int count = 0;
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
    if (SameBytes(cert, der)) ++count;
  }
  return count;
}

int CountIn(DWORD location, const wchar_t* name, const Bytes& der) {
  ScopedCertStore store(OpenExact(location, name));
  EXPECT_TRUE(store) << "cannot open " << testing::ToUtf8(name);
  return store ? CountIn(store.get(), der) : -1;
}

void RemoveAllCopies(DWORD location, const wchar_t* name, const Bytes& der) {
  ScopedCertStore store(CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0,
                                      location | CERT_STORE_OPEN_EXISTING_FLAG, name));
  if (!store) return;
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = CertEnumCertificatesInStore(store.get(), cert)) != nullptr) {
    if (SameBytes(cert, der)) {
      CertDeleteCertificateFromStore(cert);
      cert = nullptr;
    }
  }
}

void RemoveFixtures() {
  for (const wchar_t* fixture : kFixtures) {
    const Bytes der = ReadFixture(fixture);
    RemoveAllCopies(kCurrentUser, L"MY", der);
    RemoveAllCopies(kLocalMachine, L"ROOT", der);
    RemoveAllCopies(kLocalMachine, L"TRUST", der);
    RemoveAllCopies(kLocalMachine, L"CA", der);
    RemoveAllCopies(kCurrentUser, kOwnStore, der);
  }
}

class CertificateStoreTest : public ::testing::Test {
 protected:
  // A run that was interrupted may have left fixtures behind.
  void SetUp() override { RemoveFixtures(); }
  void TearDown() override {
    RemoveFixtures();
    // Opening the store of the tests' own name made its key, for the machine too when a
    // test looked there.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      RegDeleteTreeW(root, L"Software\\Microsoft\\SystemCertificates\\ZelvaneTestStore");
    }
  }
};

TEST_F(CertificateStoreTest, StoreNamesOpenTheirStoresInTheirLocations) {
  const Bytes der = ReadFixture(L"rsa.cer");
  const struct {
    const wchar_t* scriptName;
    DWORD location;
    const wchar_t* storeName;
  } cases[] = {
      {nullptr, kCurrentUser, L"MY"},     {L"", kCurrentUser, L"MY"},
      {L"MY", kCurrentUser, L"MY"},       {L"my", kCurrentUser, L"MY"},
      {L"ROOT", kLocalMachine, L"ROOT"},  {L"root", kLocalMachine, L"ROOT"},
      {L"Root", kLocalMachine, L"ROOT"},  {L"trust", kLocalMachine, L"TRUST"},
      {L"Ca", kLocalMachine, L"CA"},      {kOwnStore, kCurrentUser, kOwnStore},
  };
  for (const auto& c : cases) {
    const std::string label = c.scriptName ? testing::ToUtf8(c.scriptName) : "(null)";
    {
      ScopedCertStore store(OpenCertStoreByName(c.scriptName));
      ASSERT_TRUE(store) << label << " error " << GetLastError();
      ASSERT_TRUE(CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(),
                                                   static_cast<DWORD>(der.size()),
                                                   CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
          << label;
    }
    EXPECT_EQ(1, CountIn(c.location, c.storeName, der)) << label;
    if (c.location == kCurrentUser) {
      // Present for the user only, not in the machine's store of that name.
      EXPECT_EQ(0, CountIn(kLocalMachine, c.storeName, der)) << label;
    }
    RemoveAllCopies(c.location, c.storeName, der);
    ASSERT_EQ(0, CountIn(c.location, c.storeName, der)) << label;
  }
}

TEST_F(CertificateStoreTest, AddsDerBytesAndRefusesOthers) {
  const Bytes der = ReadFixture(L"sm2.cer");
  EXPECT_EQ(SETUP_E_INVALID_ARG, AddCertificateToStore(nullptr, 10, L"MY"));
  EXPECT_EQ(SETUP_E_INVALID_ARG, AddCertificateToStore(der.data(), 0, L"MY"));

  ASSERT_EQ(SETUP_OK, AddCertificateToStore(der.data(), static_cast<uint32_t>(der.size()), L"my"));
  EXPECT_EQ(1, CountIn(kCurrentUser, L"MY", der));

  for (const wchar_t* bad : {L"sm2.pem", L"sm2_truncated.cer", L"sm2_damaged.cer"}) {
    const Bytes bytes = ReadFixture(bad);
    const SetupResult result =
        AddCertificateToStore(bytes.data(), static_cast<uint32_t>(bytes.size()), L"MY");
    EXPECT_NE(SETUP_OK, result) << testing::ToUtf8(bad);
    EXPECT_EQ(0, CountIn(kCurrentUser, L"MY", bytes)) << testing::ToUtf8(bad);
  }
}

TEST_F(CertificateStoreTest, ImportingIntoRootTwiceLeavesOneCopy) {
  const Bytes der = ReadFixture(L"rsa.cer");
  ASSERT_EQ(0, CountIn(kLocalMachine, L"ROOT", der));
  EXPECT_EQ(SETUP_OK, ImportCertificateFile(FixturePath(L"rsa.cer").c_str(), L"ROOT"));
  EXPECT_EQ(SETUP_OK, ImportCertificateFile(FixturePath(L"rsa.cer").c_str(), L"root"));
  EXPECT_EQ(1, CountIn(kLocalMachine, L"ROOT", der));
}

TEST_F(CertificateStoreTest, ImportsIntoThePersonalStoreByDefault) {
  const Bytes sm2 = ReadFixture(L"sm2.cer");
  const Bytes rsa = ReadFixture(L"rsa2.cer");
  EXPECT_EQ(SETUP_OK, ImportCertificateFile(FixturePath(L"sm2.cer").c_str(), nullptr));
  EXPECT_EQ(SETUP_OK, ImportCertificateFile(FixturePath(L"rsa2.cer").c_str(), L""));
  EXPECT_EQ(1, CountIn(kCurrentUser, L"MY", sm2));
  EXPECT_EQ(1, CountIn(kCurrentUser, L"MY", rsa));

  EXPECT_EQ(SETUP_OK, ImportCertificateFile(FixturePath(L"rsa2.cer").c_str(), kOwnStore));
  EXPECT_EQ(1, CountIn(kCurrentUser, kOwnStore, rsa));
}

TEST_F(CertificateStoreTest, ImportFailuresAddNothing) {
  testing::TempDir dir;
  const std::wstring empty = dir / L"empty.cer";
  ASSERT_TRUE(testing::WriteBytes(empty, ""));

  EXPECT_EQ(SETUP_E_INVALID_ARG, ImportCertificateFile(nullptr, L"MY"));
  EXPECT_EQ(SETUP_E_INVALID_ARG, ImportCertificateFile(L"", L"MY"));
  EXPECT_EQ(static_cast<SetupResult>(ERROR_FILE_NOT_FOUND),
            ImportCertificateFile((dir / L"missing.cer").c_str(), L"MY"));
  EXPECT_EQ(SETUP_E_NO_DATA, ImportCertificateFile(empty.c_str(), L"MY"));

  const SetupResult pem = ImportCertificateFile(FixturePath(L"sm2.pem").c_str(), L"MY");
  EXPECT_NE(SETUP_OK, pem);
  EXPECT_NE(SETUP_E_FAILED, pem) << "the system's decoding error is passed on";
  EXPECT_EQ(0, CountIn(kCurrentUser, L"MY", ReadFixture(L"sm2.pem")));
}

TEST_F(CertificateStoreTest, ImportOfAFileHeldOpenFailsWithTheSharingError) {
  testing::TempDir dir;
  const std::wstring copy = dir / L"held.cer";
  ASSERT_TRUE(CopyFileW(FixturePath(L"rsa3.cer").c_str(), copy.c_str(), FALSE));
  HANDLE held = CreateFileW(copy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_EQ(static_cast<SetupResult>(ERROR_SHARING_VIOLATION),
            ImportCertificateFile(copy.c_str(), L"MY"));
  CloseHandle(held);
  EXPECT_EQ(0, CountIn(kCurrentUser, L"MY", ReadFixture(L"rsa3.cer")));

  // Once it is closed the same file imports; the import itself keeps no handle open.
  EXPECT_EQ(SETUP_OK, ImportCertificateFile(copy.c_str(), L"MY"));
  EXPECT_TRUE(DeleteFileW(copy.c_str()));
}

// ---- Deletion

struct KeyBinding {
  const wchar_t* file;
  bool hasProperty;
  const wchar_t* provider;  // may be null: the property then names no provider
  const wchar_t* container;
  DWORD keySpec;
};

// Types: rsa*, sm2_v1 and sm2_ecdsa_signed classify as RSA; sm2 and sm2b as SM2.
const KeyBinding kBindings[] = {
    {L"rsa.cer", true, L"Zelvane Test CSP", L"Alpha", AT_KEYEXCHANGE},
    {L"rsa2.cer", true, L"Zelvane Test CSP", L"Beta", AT_SIGNATURE},
    {L"sm2.cer", true, L"Zelvane Test CSP", L"Alpha", AT_SIGNATURE},
    {L"sm2b.cer", true, L"Other CSP", L"Gamma", AT_KEYEXCHANGE},
    {L"sm2_v1.cer", true, L"Zelvane Test CSP", L"Delta", AT_SIGNATURE},
    {L"sm2_ecdsa_signed.cer", true, nullptr, L"Delta", 0},
    {L"rsa3.cer", false, nullptr, nullptr, 0},
};

// Puts every bound certificate into the store, with its key-provider property.
void FillStore(DWORD location, const wchar_t* name) {
  ScopedCertStore store(OpenExact(location, name));
  ASSERT_TRUE(store);
  for (const KeyBinding& b : kBindings) {
    const Bytes der = ReadFixture(b.file);
    PCCERT_CONTEXT cert =
        CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    ASSERT_NE(nullptr, cert) << testing::ToUtf8(b.file);
    if (b.hasProperty) {
      CRYPT_KEY_PROV_INFO info{};
      info.pwszContainerName = const_cast<wchar_t*>(b.container);
      info.pwszProvName = const_cast<wchar_t*>(b.provider);
      info.dwProvType = PROV_RSA_FULL;
      info.dwKeySpec = b.keySpec;
      EXPECT_TRUE(CertSetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, 0, &info))
          << testing::ToUtf8(b.file);
    }
    EXPECT_TRUE(CertAddCertificateContextToStore(store.get(), cert, CERT_STORE_ADD_REPLACE_EXISTING,
                                                 nullptr))
        << testing::ToUtf8(b.file);
    CertFreeCertificateContext(cert);
  }
}

std::string Remaining(HCERTSTORE store) {
  std::string left;
  for (const KeyBinding& b : kBindings) {
    if (CountIn(store, ReadFixture(b.file)) > 0) left += testing::ToUtf8(b.file) + " ";
  }
  return left;
}

std::string Join(const std::set<std::wstring>& names) {
  std::string out;
  for (const KeyBinding& b : kBindings) {
    if (names.count(b.file) != 0) out += testing::ToUtf8(b.file) + " ";
  }
  return out;
}

const std::string kAllBound = Join({L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2b.cer", L"sm2_v1.cer",
                                    L"sm2_ecdsa_signed.cer", L"rsa3.cer"});

TEST_F(CertificateStoreTest, FixtureKeyTypesAreAsTheBindingsAssume) {
  for (const wchar_t* sm2 : {L"sm2.cer", L"sm2b.cer"}) {
    const Bytes der = ReadFixture(sm2);
    EXPECT_EQ(CertKeyType::Sm2, ClassifyCertificateKey(der.data(), der.size()));
  }
  for (const wchar_t* rsa :
       {L"rsa.cer", L"rsa2.cer", L"rsa3.cer", L"sm2_v1.cer", L"sm2_ecdsa_signed.cer"}) {
    const Bytes der = ReadFixture(rsa);
    EXPECT_EQ(CertKeyType::Rsa, ClassifyCertificateKey(der.data(), der.size()));
  }
}

TEST_F(CertificateStoreTest, DeletesExactlyTheSelectedCertificates) {
  const uint32_t both = kCertTypeMaskRsa | kCertTypeMaskSm2;
  const uint32_t anyKind = kKeyKindMaskKeyExchange | kKeyKindMaskSignature;
  const struct {
    const char* name;
    uint32_t typeMask;
    uint32_t kindMask;
    const wchar_t* provider;
    const wchar_t* container;
    std::set<std::wstring> remaining;
  } cases[] = {
      {"every key of one provider", both, anyKind, L"Zelvane Test CSP", nullptr,
       {L"sm2b.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      {"provider name ignoring case", both, anyKind, L"zelvane TEST csp", L"",
       {L"sm2b.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      {"RSA only keeps the SM2 certificate", kCertTypeMaskRsa, anyKind, L"Zelvane Test CSP",
       nullptr, {L"sm2.cer", L"sm2b.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      {"SIGNATURE only keeps the key-exchange key", both, kKeyKindMaskSignature,
       L"Zelvane Test CSP", nullptr,
       {L"rsa.cer", L"sm2b.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      {"no provider and no container: every bound certificate", both, anyKind, nullptr, nullptr,
       {L"rsa3.cer"}},
      {"empty names count as none", both, anyKind, L"", L"", {L"rsa3.cer"}},
      {"SM2 only, any provider", kCertTypeMaskSm2, anyKind, nullptr, nullptr,
       {L"rsa.cer", L"rsa2.cer", L"sm2_v1.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      {"provider and container", both, anyKind, L"Zelvane Test CSP", L"ALPHA",
       {L"rsa2.cer", L"sm2b.cer", L"sm2_v1.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"}},
      {"container alone", both, anyKind, nullptr, L"Delta",
       {L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2b.cer", L"rsa3.cer"}},
      {"no key kind: only other key specifications go", both, 0, nullptr, nullptr,
       {L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2b.cer", L"sm2_v1.cer", L"rsa3.cer"}},
      {"no key type: nothing goes", 0, anyKind, nullptr, nullptr,
       {L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2b.cer", L"sm2_v1.cer", L"sm2_ecdsa_signed.cer",
        L"rsa3.cer"}},
      {"unknown provider: nothing goes", both, anyKind, L"Nobody's CSP", nullptr,
       {L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2b.cer", L"sm2_v1.cer", L"sm2_ecdsa_signed.cer",
        L"rsa3.cer"}},
  };
  for (const auto& c : cases) {
    RemoveFixtures();
    FillStore(kCurrentUser, L"MY");
    // Opened afresh, so the properties come from the persisted store.
    ScopedCertStore store(OpenCertStoreByName(L"My"));
    ASSERT_TRUE(store);
    ASSERT_EQ(kAllBound, Remaining(store.get())) << c.name;
    const size_t deleted =
        DeleteMatchingCertificates(store.get(), c.typeMask, c.kindMask, c.provider, c.container);
    EXPECT_EQ(Join(c.remaining), Remaining(store.get())) << c.name;
    EXPECT_EQ(7 - c.remaining.size(), deleted) << c.name;
  }
}

TEST_F(CertificateStoreTest, DeletesFromTheMachineRootStore) {
  FillStore(kLocalMachine, L"ROOT");
  ScopedCertStore store(OpenCertStoreByName(L"root"));
  ASSERT_TRUE(store);
  EXPECT_EQ(1u, DeleteMatchingCertificates(store.get(), kCertTypeMaskSm2,
                                           kKeyKindMaskKeyExchange | kKeyKindMaskSignature,
                                           L"Other CSP", nullptr));
  EXPECT_EQ(0, CountIn(store.get(), ReadFixture(L"sm2b.cer")));
  EXPECT_EQ(1, CountIn(store.get(), ReadFixture(L"sm2.cer")));
}

TEST_F(CertificateStoreTest, DeleteCertificatesReportsOnlyAStoreThatCannotBeOpened) {
  FillStore(kCurrentUser, L"MY");
  EXPECT_EQ(SETUP_OK, DeleteCertificates(3, 3, L"Zelvane Test CSP", nullptr, L"MY"));
  EXPECT_EQ(SETUP_OK, DeleteCertificates(3, 3, L"Nobody's CSP", nullptr, nullptr));
  EXPECT_EQ(SETUP_OK, DeleteCertificates(3, 3, nullptr, nullptr, kOwnStore));
  // A name the registry cannot hold.
  const std::wstring tooLong(300, L'x');
  EXPECT_EQ(static_cast<SetupResult>(ERROR_INVALID_PARAMETER),
            DeleteCertificates(3, 3, nullptr, nullptr, tooLong.c_str()));
  const Bytes der = ReadFixture(L"rsa.cer");
  EXPECT_EQ(static_cast<SetupResult>(ERROR_INVALID_PARAMETER),
            AddCertificateToStore(der.data(), static_cast<uint32_t>(der.size()), tooLong.c_str()));
}

DWORD WINAPI DeleteFromReadOnlyStore(void* parameter) {
  auto* deleted = static_cast<size_t*>(parameter);
  ScopedCertStore store(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                      kCurrentUser | CERT_STORE_READONLY_FLAG, L"MY"));
  if (!store) return 1;
  *deleted = DeleteMatchingCertificates(store.get(), 3, 3, nullptr, nullptr);
  return Remaining(store.get()) == kAllBound ? 0 : 2;
}

TEST_F(CertificateStoreTest, CertificatesThatCannotBeDeletedArePassedOverOnce) {
  FillStore(kCurrentUser, L"MY");
  size_t deleted = 12345;
  HANDLE thread = CreateThread(nullptr, 0, DeleteFromReadOnlyStore, &deleted, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  const DWORD wait = WaitForSingleObject(thread, 30000);
  if (wait != WAIT_OBJECT_0) {
    TerminateThread(thread, 3);
    CloseHandle(thread);
    FAIL() << "deletion from a read-only store did not end";
  }
  DWORD exitCode = 99;
  GetExitCodeThread(thread, &exitCode);
  CloseHandle(thread);
  EXPECT_EQ(0u, exitCode) << "1: store not opened, 2: certificates went missing";
  EXPECT_EQ(0u, deleted);
}

}  // namespace
}  // namespace zelvane
