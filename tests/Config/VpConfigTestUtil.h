// Helpers shared by the settings tests: a settings directory, fields back at their load values,
// and race-free access to the switches the monitor shares.
#pragma once

#include <string>

#include "Base/VpConfig.h"
#include "tests/support/TempDir.h"

namespace vpconfigtest {

// Every static setting back at its value at library load.
void ResetSettings();

// <?xml?><config>lines</config>, lines ending in CR LF.
std::string ConfigWith(const std::string& strLines);

template <class T>
T Load(const T& field) {
  return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}
template <class T>
void Store(T& field, T value) {
  __atomic_store_n(&field, value, __ATOMIC_RELEASE);
}

// The value of attribute strAttribute in the first line of strText that holds "<strElement ".
std::string AttributeInFile(const std::string& strText, const std::string& strElement,
                            const std::string& strAttribute);

}  // namespace vpconfigtest
