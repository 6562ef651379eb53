// Helpers shared by the settings tests: a settings directory, fields back at their load values,
// and race-free access to the switches the monitor shares.
#pragma once

#include <string>

#include "Base/VpConfig.h"
#include "Config/SharedField.h"
#include "tests/support/TempDir.h"

namespace vpconfigtest {

// Every static setting back at its value at library load.
void ResetSettings();

// <?xml?><config>lines</config>, lines ending in CR LF.
std::string ConfigWith(const std::string& strLines);

// The monitor shares the fields with the tests' threads: access them as the library does.
using Base::details::LoadShared;
using Base::details::StoreShared;
template <class T>
T Load(const T& field) {
  return LoadShared(field);
}
template <class T>
void Store(T& field, T value) {
  StoreShared(field, value);
}

// The value of attribute strAttribute in the first line of strText that holds "<strElement ".
std::string AttributeInFile(const std::string& strText, const std::string& strElement,
                            const std::string& strAttribute);

}  // namespace vpconfigtest
