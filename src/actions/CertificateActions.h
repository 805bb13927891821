// Certificate services of the RegCertFile and UnRegCert actions: opening a system store by
// the script's store name, adding a DER certificate (from memory or a file) to a store, and
// deleting the certificates bound to a key provider and container, chosen by key kind and
// key type. They change the current user's stores or the local machine's ROOT, TRUST and CA
// stores. A certificate without a key-provider property is never deleted.
// Caveat: Wine 8 does not persist a deletion made through a system store (it is gone from
// that handle only); Windows does.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstddef>
#include <cstdint>

#include "platform/EngineCodes.h"

namespace zelvane {

// Bits of the certificate type mask (by ClassifyCertificateKey).
constexpr uint32_t kCertTypeMaskRsa = 1;
constexpr uint32_t kCertTypeMaskSm2 = 2;
// Bits of the key kind mask (by the key-provider property's key specification).
constexpr uint32_t kKeyKindMaskKeyExchange = 1;
constexpr uint32_t kKeyKindMaskSignature = 2;

// Opens a system store for reading and writing. The name is compared ignoring case: empty
// (or null) and "MY" give the current user's MY; "ROOT", "TRUST" and "CA" the local
// machine's store of that name; any other name the current user's store of that name.
// Null on failure, with the system's last error; the caller closes the store.
HCERTSTORE OpenCertStoreByName(const wchar_t* storeName);

// Owns an open store and closes it.
class ScopedCertStore {
 public:
  explicit ScopedCertStore(HCERTSTORE store) : store_(store) {}
  ~ScopedCertStore();
  ScopedCertStore(const ScopedCertStore&) = delete;
  ScopedCertStore& operator=(const ScopedCertStore&) = delete;

  HCERTSTORE get() const { return store_; }
  explicit operator bool() const { return store_ != nullptr; }

 private:
  HCERTSTORE store_;
};

// Adds one DER certificate to the named store, replacing an equal one already there.
// 0, SETUP_E_INVALID_ARG for no bytes, or the system error of opening the store, decoding
// the certificate or adding it.
SetupResult AddCertificateToStore(const uint8_t* bytes, uint32_t length, const wchar_t* storeName);

// Reads a file that holds exactly one DER certificate and adds it with AddCertificateToStore.
// 0; SETUP_E_INVALID_ARG for an empty path; 2 for a missing file; SETUP_E_NO_DATA for an
// empty file; SETUP_E_OUT_OF_MEMORY; the system's error of opening or reading the file
// (it is opened without sharing); or the result of AddCertificateToStore.
SetupResult ImportCertificateFile(const wchar_t* path, const wchar_t* storeName);

// Deletes from an open store every certificate whose key-provider property matches:
// provider and container names equal ignoring case when given (null or empty: any), key
// specification AT_KEYEXCHANGE / AT_SIGNATURE allowed by kindMask (other values pass), and
// key type allowed by typeMask. A matching certificate that cannot be deleted is passed
// over. Returns how many were deleted.
size_t DeleteMatchingCertificates(HCERTSTORE store, uint32_t typeMask, uint32_t kindMask,
                                  const wchar_t* providerName, const wchar_t* containerName);

// DeleteMatchingCertificates on the store opened by OpenCertStoreByName. 0, or the system
// error of opening the store; failed deletions are not reported.
SetupResult DeleteCertificates(uint32_t typeMask, uint32_t kindMask, const wchar_t* providerName,
                               const wchar_t* containerName, const wchar_t* storeName);

}  // namespace zelvane
