// A task that carries the name its poster gave its kind, so loop reports and traces can name
// the task types of hosts that post through the C interface (where every task has one C++ type).
#pragma once

#include "Base/MessageLoop.h"

namespace Base {
namespace details {

// Mixed into a task class beside CTask; the loop finds it with a cross-cast of the task.
class CTaskTypeName {
 public:
  explicit CTaskTypeName(const char* pszName) : m_pszName(pszName) {}
  virtual ~CTaskTypeName() = default;
  // The poster's static name, null when none was given.
  const char* TypeName() const { return m_pszName; }

 private:
  const char* m_pszName;
};

// The name pTask's poster gave it, null for a task without one.
inline const char* TaskTypeName(const CTask* pTask) {
  const auto* pNamed = dynamic_cast<const CTaskTypeName*>(pTask);
  return pNamed != nullptr ? pNamed->TypeName() : nullptr;
}

}  // namespace details
}  // namespace Base
