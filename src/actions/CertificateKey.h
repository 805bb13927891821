// Classification of a certificate's key as RSA or SM2, read from the certificate's DER bytes
// alone. It walks the X.509 structure just far enough to see the signature algorithm, the
// signature's shape, the version element and the subject public key; it verifies nothing and
// touches nothing on the machine. Pure byte-level code: it never reads outside the bytes it
// is given, whatever they hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvane {

// The key type that UnRegCert selects certificates by.
enum class CertKeyType : uint32_t {
  Rsa = 1,
  Sm2 = 2,
};

// Sm2 when the bytes are one DER certificate (lengths of at most two length bytes) signed
// with a recognised algorithm, carrying the version element, and holding an SM2-group key
// of 64 coordinate bytes in an uncompressed point; Rsa for everything else, including bytes
// that do not decode. Null or empty input is Rsa.
CertKeyType ClassifyCertificateKey(const uint8_t* der, size_t length);

}  // namespace zelvane
