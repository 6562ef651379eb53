// Owner of a Win32 kernel handle, move-only; closes it on destruction.
#pragma once

#include <windows.h>

namespace Base::platform {

class CUniqueHandle {
 public:
  explicit CUniqueHandle(HANDLE h = nullptr) : m_h(h) {}
  CUniqueHandle(CUniqueHandle&& other) noexcept : m_h(other.Release()) {}
  CUniqueHandle& operator=(CUniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  CUniqueHandle(const CUniqueHandle&) = delete;
  CUniqueHandle& operator=(const CUniqueHandle&) = delete;
  ~CUniqueHandle() { Reset(); }

  HANDLE Get() const { return m_h; }
  // True for a real handle (neither null nor INVALID_HANDLE_VALUE).
  bool IsValid() const { return m_h != nullptr && m_h != INVALID_HANDLE_VALUE; }
  HANDLE Release() {
    HANDLE h = m_h;
    m_h = nullptr;
    return h;
  }
  void Reset(HANDLE h = nullptr) {
    if (IsValid()) ::CloseHandle(m_h);
    m_h = h;
  }

 private:
  HANDLE m_h;
};

}  // namespace Base::platform
