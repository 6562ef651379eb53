// The text of the default Config_vp.xml.
#pragma once

#include <string>

namespace Base::details {

// The default settings file, filled with the defaults, lines ending in CR LF.
std::string DefaultConfigFileText();

}  // namespace Base::details
