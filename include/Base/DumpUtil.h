// Crash dumps: a process that calls RunCrashHandler writes a minidump file when it crashes
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT on any thread, an uncaught C++ exception
// included). Then the signal goes to the handler it had before RunCrashHandler, as crash
// reporters chain; when it had none (its default action, or ignored) the process ends by it.
//
// Dump file: "Dump_" + executable name + "_" + local crash time "YYYYMMDDHHMMSS" + ".dmp".
// The executable name is the file name of /proc/self/exe; a trailing ".exe" (any case) is
// dropped, any other name is kept whole. The file is always created new: when a file (or a
// link) of that name exists, it is left alone and "_1" to "_99" goes before ".dmp"
// ("Dump_Client_20241010010203_1.dmp"). Folders, by mode:
//   small, no path set:  <executable's folder>/log   keeps SetDumpNumber(false, n) dumps (3)
//   small, path set:     <path>/log                  keeps SetDumpNumber(false, n) dumps (3)
//   full, path set:      <path>                      keeps SetDumpNumber(true, n) dumps (1)
//   full, no path set:   $XDG_DATA_HOME/Corvane/dump, else $HOME/.local/share/Corvane/dump,
//                        created when missing; nothing is deleted there; no dump when neither
//                        variable is set.
// "Keeps n" counts the new dump: before writing it, the oldest files whose name contains
// ".dmp" (by modification time; of several with the same time only the first one listed
// counts) are deleted until n - 1 remain. Files without ".dmp" in their name are never deleted.
//
// No dump is written into a folder that other users may write into, unless only a file's
// owner may remove or rename files there (the sticky bit): one writable by others, or by a
// group other than the process's own. Nothing is deleted there either.
//
// The settings may be changed from any thread before or after RunCrashHandler; the crash
// handler reads them when it runs. Every failure on the crash path silently leaves the dump
// out. Dump files are created readable by their owner only: they hold process memory.
#pragma once

#include "Base/Portability.h"

namespace Base {
namespace DumpUtil {

// false (the default): small dump - system information, the crash signal with the crashing
// thread's registers, every thread with its registers and stack, the modules, and the Linux
// maps, status and cpuinfo texts. true: full dump - the same and every readable private
// writable mapping (of mappings over 64 MiB only the resident pages; mappings over 4 GiB,
// address-space reservations, are left out). The environment's texts never enter a dump:
// neither those in environ nor the block the process started with, where variables the
// program has since unset or replaced live on.
BASE_API void SetDumpParam(bool bFullDump);

// The dump folder (see above). A null pointer is ignored; an empty text clears the setting.
BASE_API void SetDumpPath(const char* pszPath);

// How many dump files remain in the folder of a mode after a crash, the new one included.
// Defaults: full (true) 1, small (false) 3. A count of 0 or less deletes every old dump.
BASE_API void SetDumpNumber(bool bFullDump, int iCount);

// Installs the crash handler for the whole process (idempotent) and the guard that keeps other
// code from replacing it. The handlers the five signals had before the first call are kept and
// get the signal after the dump (see above).
//
// The guard: from then on every call of sigaction, signal, sigset, bsd_signal or sysv_signal
// that would change the handling of one of the five signals changes nothing, reports success
// and reports the default action as the previous one, whatever it asked for (a handler, SIG_IGN
// or SIG_DFL alike); a sigaction call that only asks for the current action gets the true one.
// The guard lasts for the life of the process, until a crash has been dumped and handed on.
//
// To ask the other threads for their registers the handler takes a real-time signal the host
// does not use (its action is the default and the calling thread does not block it), from
// SIGRTMAX down; it asks no thread through a signal the host has taken over since. Threads
// created afterwards get an alternate signal stack, so a stack overflow is dumped too, as it
// is on the calling thread. Nothing is reported when the handler cannot be installed.
BASE_API void RunCrashHandler();

}  // namespace DumpUtil
}  // namespace Base
