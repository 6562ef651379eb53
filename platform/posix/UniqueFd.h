// Move-only owner of a file descriptor.
#pragma once

#include <unistd.h>

namespace Base::platform {

// Owns one descriptor, with -1 standing for none, and closes it on destruction, on Reset and when
// another is moved in. Both moves take the descriptor through Release, so the source is left empty
// and closes nothing.
class CUniqueFd {
 public:
  explicit CUniqueFd(int iFd = -1) : m_iFd(iFd) {}
  CUniqueFd(CUniqueFd&& other) noexcept : m_iFd(other.Release()) {}
  CUniqueFd& operator=(CUniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  CUniqueFd(const CUniqueFd&) = delete;
  CUniqueFd& operator=(const CUniqueFd&) = delete;
  ~CUniqueFd() { Reset(); }

  int Get() const { return m_iFd; }
  bool IsValid() const { return m_iFd >= 0; }
  int Release() {
    int iFd = m_iFd;
    m_iFd = -1;
    return iFd;
  }
  void Reset(int iFd = -1) {
    if (m_iFd >= 0) ::close(m_iFd);
    m_iFd = iFd;
  }

 private:
  int m_iFd;
};

}  // namespace Base::platform
