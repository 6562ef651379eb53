// Command lines as the POSIX backend reads them: words split as a POSIX shell splits them,
// without a shell, and words quoted so that they split back unchanged.
#pragma once

#include <string>
#include <vector>

namespace Base::platform::posix {

// Splits commandLine into words as a POSIX shell splits them, and expands nothing: blanks
// (space, tab, line feed) separate words; '...' keeps everything literally; "..." keeps
// everything but \$ \` \" \\ and \<newline>; outside quotes a backslash keeps the next character
// and a backslash-newline joins lines. $, *, ~, ;, |, <, > and # are ordinary characters (no
// shell runs). False, with *pWords untouched, for an unterminated quote.
bool SplitCommandLine(const std::string& commandLine, std::vector<std::string>* pWords);

}  // namespace Base::platform::posix
