// Tasks that carry a name their host gave them (tasks made for hosts that post callbacks
// instead of C++ task classes): the loop-health lines and the trace show that name instead of
// the task's C++ type, which is the same for every such task.
#pragma once

#include "Base/MessageLoop.h"

namespace Base {
namespace details {

class CHostNamedTask : public CTask {
 public:
  // The host's name for the task; not null. Read on the loop's thread while the task lives.
  virtual const char* HostTaskName() const = 0;
};

}  // namespace details
}  // namespace Base
