// Where a package's bytes are read from. The setup reads its package where it lies, in the
// executable file, in bounded pieces, so that a run's memory does not grow with the product;
// tests and the builder read packages held in memory. No system calls here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvane {

class PackageSource {
 public:
  virtual ~PackageSource() = default;
  // Number of bytes in the package.
  virtual uint64_t length() const = 0;
  // Copies size bytes at offset into buffer. False when the range leaves the package or the
  // read fails.
  virtual bool Read(uint64_t offset, void* buffer, size_t size) const = 0;
  // The whole package when it lies in this process's memory, else null.
  virtual const uint8_t* Direct() const { return nullptr; }
};

// A package held in memory by its caller, who keeps the bytes alive.
class MemoryPackageSource : public PackageSource {
 public:
  MemoryPackageSource(const uint8_t* data, uint64_t length)
      : data_(data), length_(data ? length : 0) {}
  uint64_t length() const override { return length_; }
  bool Read(uint64_t offset, void* buffer, size_t size) const override;
  const uint8_t* Direct() const override { return data_; }

 private:
  const uint8_t* data_;
  uint64_t length_;
};

}  // namespace zelvane
