// Reference-count bases, weak references and the marker bases for client classes.
#pragma once

#include "Base/Portability.h"

namespace Base {

// Derive from it to forbid copying.
class BASE_API CNoncopyable {
 protected:
  CNoncopyable() {}
  ~CNoncopyable() {}

 private:
  CNoncopyable(const CNoncopyable&) = delete;
  CNoncopyable& operator=(const CNoncopyable&) = delete;
};

// Marks a class as meant for one thread; the check is a formality that always passes.
class BASE_API CNonThreadSafe {
 public:
  CNonThreadSafe() {}
  ~CNonThreadSafe() {}
  CNonThreadSafe& operator=(const CNonThreadSafe&) { return *this; }

  bool CalledOnValidThread() const { return true; }
};

}  // namespace Base
