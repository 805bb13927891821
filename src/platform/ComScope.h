// COM for one call: ScopedComApartment initialises COM on the calling thread (single-threaded
// apartment) for its lifetime and uninitialises it only when it was its own initialisation;
// ComRef owns one interface reference and releases it. A thread that is already in the
// multithreaded apartment keeps it: the system's objects work there too, and that COM is not
// ours to end.
#pragma once

#include <objbase.h>

namespace zelvane {

class ScopedComApartment {
 public:
  ScopedComApartment() : result_(CoInitialize(nullptr)) {}
  ~ScopedComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ScopedComApartment(const ScopedComApartment&) = delete;
  ScopedComApartment& operator=(const ScopedComApartment&) = delete;

  // True when COM can be used on this thread: initialised here, or earlier by the thread
  // itself in either apartment.
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
  // What CoInitialize answered; the failure to report when the apartment is not usable.
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (ptr_ != nullptr) ptr_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T* operator->() const { return ptr_; }
  T* get() const { return ptr_; }
  // Where a creating call stores the new reference; only for an empty ComRef.
  void** out() { return reinterpret_cast<void**>(&ptr_); }
  T** typed() { return &ptr_; }

 private:
  T* ptr_ = nullptr;
};

}  // namespace zelvane
