// RefCounted: common base of the engine's objects (script document and nodes, actions, the
// factory, progress records). A virtual destructor, then AddRef and Release over one atomic
// count that starts at 0. The engine's own flows create these objects and delete them
// directly; Release destroys the object only when the count drops to 0.
#pragma once

#include <atomic>
#include <cstdint>

namespace zelvane {

class RefCounted {
 public:
  RefCounted() = default;
  virtual ~RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  // Increments the count; returns the new count.
  virtual int32_t AddRef() { return ++refCount_; }

  // Decrements the count, deletes the object when it reaches 0; returns the new count.
  virtual int32_t Release() {
    const int32_t count = --refCount_;
    if (count == 0) delete this;
    return count;
  }

 private:
  std::atomic<int32_t> refCount_{0};
};

}  // namespace zelvane
