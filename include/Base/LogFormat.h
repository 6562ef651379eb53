// Builds the message text of a log line: "<names> [tag] - text", parts left out when empty.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "Base/Portability.h"

// The forms carry no printf format attribute: an empty format is a valid call (the text is then
// empty), and the attribute would report it as a warning, an error in a -Werror build. The
// library's own log lines have their formats checked in Text/LogLine.h instead.
namespace lpclog {

// "<a,b> [tag] - text". Only pszFormat is a printf format. The result is cut to 4096
// characters; an all-empty input gives an empty result.
BASE_API std::string MakeStringFormat(std::vector<std::string> names, const std::string& tag,
                                      const char* pszFormat, ...);

// The list form for names written as a braced list ({"a", "b"}), which the text form's
// std::string would otherwise make ambiguous.
BASE_API std::string MakeStringFormat(std::initializer_list<std::string> names,
                                      const std::string& tag, const char* pszFormat, ...);

// "<name> [code] - text": the code part is always present. The text is cut to 4095 characters.
BASE_API std::string MakeStringFormat(std::string name, const int& code, const char* pszFormat,
                                      ...);

// "<name> [tag] - text", or "- text" with an empty name and tag. The text is cut to 4095
// characters.
BASE_API std::string MakeStringFormat(std::string name, const std::string& tag,
                                      const char* pszFormat, ...);

}  // namespace lpclog
