// Splitting a command line into program arguments.
#pragma once

#include <string>
#include <vector>

namespace Base::details {

// Splits commandLine into words as a POSIX shell splits them, and expands nothing: blanks
// (space, tab, line feed) separate words; '...' keeps everything literally; "..." keeps
// everything but \$ \` \" \\ and \<newline>; outside quotes a backslash keeps the next character
// and a backslash-newline joins lines. $, *, ~, ;, |, <, > and # are ordinary characters (no
// shell runs). False, with *pWords untouched, for an unterminated quote.
bool SplitCommandLine(const std::string& commandLine, std::vector<std::string>* pWords);

}  // namespace Base::details
