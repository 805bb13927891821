// The certificate fixtures of tests/actions/certs and what the certificate tests do with the
// prefix's system stores: put the fixtures in with key-provider properties, count copies,
// and remove them again.
//
// Wine 8 does not carry a deletion made through a system store (a collection of physical
// stores) into the registry: the certificate is gone from that store handle but back when
// the store is opened again. Removal therefore goes through the registry provider, which
// does persist it.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions/CertificateActions.h"
#include "support/TestSupport.h"

namespace zelvane::testing {

using CertBytes = std::vector<uint8_t>;

constexpr DWORD kCurrentUser = CERT_SYSTEM_STORE_CURRENT_USER;
constexpr DWORD kLocalMachine = CERT_SYSTEM_STORE_LOCAL_MACHINE;
// A current-user store of the tests' own name.
inline const wchar_t* const kOwnStore = L"ZelvaneTestStore";

inline const wchar_t* const kCertFixtures[] = {
    L"rsa.cer", L"rsa2.cer", L"rsa3.cer", L"sm2.cer", L"sm2b.cer", L"sm2_v1.cer",
    L"sm2_ecdsa_signed.cer"};

// The fixture folder, with a trailing backslash.
inline std::wstring CertFixtureDir() { return TestDataDir() + L"\\actions\\certs\\"; }
inline std::wstring CertFixturePath(const std::wstring& name) { return CertFixtureDir() + name; }

inline CertBytes ReadCertFixture(const std::wstring& name) {
  std::string text;
  EXPECT_TRUE(ReadBytes(CertFixturePath(name), &text)) << ToUtf8(name);
  return CertBytes(text.begin(), text.end());
}

inline HCERTSTORE OpenSystemStore(DWORD location, const wchar_t* name) {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location, name);
}

inline bool SameBytes(PCCERT_CONTEXT cert, const CertBytes& der) {
  return cert->cbCertEncoded == der.size() &&
         std::equal(der.begin(), der.end(), cert->pbCertEncoded);
}

// How many certificates in the store have exactly these bytes.
inline int CountIn(HCERTSTORE store, const CertBytes& der) {
  int count = 0;
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
    if (SameBytes(cert, der)) ++count;
  }
  return count;
}

// The same in the system store as it is opened afresh.
inline int CountIn(DWORD location, const wchar_t* name, const CertBytes& der) {
  ScopedCertStore store(OpenSystemStore(location, name));
  EXPECT_TRUE(store) << "cannot open " << ToUtf8(name);
  return store ? CountIn(store.get(), der) : -1;
}

inline void RemoveAllCopies(DWORD location, const wchar_t* name, const CertBytes& der) {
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

// Every fixture out of every store the tests use; the own store's keys go too.
inline void RemoveCertFixtures() {
  for (const wchar_t* fixture : kCertFixtures) {
    const CertBytes der = ReadCertFixture(fixture);
    RemoveAllCopies(kCurrentUser, L"MY", der);
    RemoveAllCopies(kLocalMachine, L"ROOT", der);
    RemoveAllCopies(kLocalMachine, L"TRUST", der);
    RemoveAllCopies(kLocalMachine, L"CA", der);
    RemoveAllCopies(kCurrentUser, kOwnStore, der);
  }
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    RegDeleteTreeW(root, L"Software\\Microsoft\\SystemCertificates\\ZelvaneTestStore");
  }
}

// How a fixture is bound to a key. Types: rsa*, sm2_v1 and sm2_ecdsa_signed classify as
// RSA; sm2 and sm2b as SM2.
struct KeyBinding {
  const wchar_t* file;
  bool hasProperty;
  const wchar_t* provider;  // may be null: the property then names no provider
  const wchar_t* container;
  DWORD keySpec;
};

inline const KeyBinding kKeyBindings[] = {
    {L"rsa.cer", true, L"Zelvane Test CSP", L"Alpha", AT_KEYEXCHANGE},
    {L"rsa2.cer", true, L"Zelvane Test CSP", L"Beta", AT_SIGNATURE},
    {L"sm2.cer", true, L"Zelvane Test CSP", L"Alpha", AT_SIGNATURE},
    {L"sm2b.cer", true, L"Other CSP", L"Gamma", AT_KEYEXCHANGE},
    {L"sm2_v1.cer", true, L"Zelvane Test CSP", L"Delta", AT_SIGNATURE},
    {L"sm2_ecdsa_signed.cer", true, nullptr, L"Delta", 0},
    {L"rsa3.cer", false, nullptr, nullptr, 0},
};

// Puts every bound fixture into the system store, with its key-provider property.
inline void FillStore(DWORD location, const wchar_t* name) {
  ScopedCertStore store(OpenSystemStore(location, name));
  ASSERT_TRUE(store);
  for (const KeyBinding& b : kKeyBindings) {
    const CertBytes der = ReadCertFixture(b.file);
    PCCERT_CONTEXT cert =
        CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    ASSERT_NE(nullptr, cert) << ToUtf8(b.file);
    if (b.hasProperty) {
      CRYPT_KEY_PROV_INFO info{};
      info.pwszContainerName = const_cast<wchar_t*>(b.container);
      info.pwszProvName = const_cast<wchar_t*>(b.provider);
      info.dwProvType = PROV_RSA_FULL;
      info.dwKeySpec = b.keySpec;
      EXPECT_TRUE(CertSetCertificateContextProperty(cert, CERT_KEY_PROV_INFO_PROP_ID, 0, &info))
          << ToUtf8(b.file);
    }
    EXPECT_TRUE(CertAddCertificateContextToStore(store.get(), cert, CERT_STORE_ADD_REPLACE_EXISTING,
                                                 nullptr))
        << ToUtf8(b.file);
    CertFreeCertificateContext(cert);
  }
}

// The bound fixtures present in the store, in binding order, each followed by a space.
inline std::string Remaining(HCERTSTORE store) {
  std::string left;
  for (const KeyBinding& b : kKeyBindings) {
    if (CountIn(store, ReadCertFixture(b.file)) > 0) left += ToUtf8(b.file) + " ";
  }
  return left;
}

// The named fixtures in the same form.
inline std::string Join(const std::set<std::wstring>& names) {
  std::string out;
  for (const KeyBinding& b : kKeyBindings) {
    if (names.count(b.file) != 0) out += ToUtf8(b.file) + " ";
  }
  return out;
}

inline const std::string& AllBound() {
  static const std::string all = Join({L"rsa.cer", L"rsa2.cer", L"sm2.cer", L"sm2b.cer",
                                       L"sm2_v1.cer", L"sm2_ecdsa_signed.cer", L"rsa3.cer"});
  return all;
}

}  // namespace zelvane::testing
