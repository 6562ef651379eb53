// Starting programs from a command line, without a shell.
#pragma once

#include <string>
#include <vector>

#include "Base/Portability.h"

namespace Base::platform {

// How the child's first window is shown, where programs have windows.
enum class EWindowShow { kDefault, kShown, kHidden };

struct SSpawnOptions {
  // The program and its arguments as one text, read by the system's own rules for a command
  // line (the backend says which). A program named without a folder is looked up in
  // searchDirs, or where the system looks for programs when searchDirs is empty.
  std::string commandLine;
  // "NAME=VALUE" entries set in the child's environment (replacing the caller's value of NAME).
  std::vector<std::string> setEnv;
  // Names removed from the child's environment (before setEnv applies).
  std::vector<std::string> unsetEnv;
  // When not empty, the only folders searched for the program, in order.
  std::vector<std::string> searchDirs;
  // The child gets none of the caller's open files beyond its standard input, output and
  // error.
  bool bInheritNothing = false;
  // The child has no terminal or console of the caller's to prompt on.
  bool bDetached = false;
  EWindowShow eWindow = EWindowShow::kDefault;
  // When not empty, the file the child's standard input reads, and those its standard output
  // and error write (created, or emptied when they exist).
  std::string strStdIn;
  std::string strStdOut;
  std::string strStdErr;
};

// The path a program name resolves to as StartProcess looks it up (in searchDirs, or where the
// system looks for programs when searchDirs is empty); a name with a folder is taken as it
// is. Empty when no executable is found.
std::string FindProgram(const std::string& program,
                        const std::vector<std::string>& searchDirs = {});

// Starts the program with the caller's environment (as changed by the options) and current
// directory. On success the handle of the new process (for the calls of ProcessHandle.h, closed
// with CloseProcess; its exit code stays readable until then) and its id in *pPid. Null when
// the command line names no program, or the program is not found or cannot be started; nothing
// is left running then.
void* StartProcess(const SSpawnOptions& options, unsigned long* pPid);

// Starts the program and waits for it without time limit. Its exit code, or -1 when it could
// not be started or its code could not be read.
int RunProgram(const SSpawnOptions& options);

// The words joined into one command line that StartProcess reads back into exactly these
// words (each quoted as the system's rules need).
std::string QuoteCommandLine(const std::vector<std::string>& words);

// Writes text and a line feed to the standard error stream, bypassing any buffering.
void WriteStandardErrorLine(const std::string& text);

}  // namespace Base::platform
