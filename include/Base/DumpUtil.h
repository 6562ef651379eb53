// Crash dumps: a process that calls RunCrashHandler writes a minidump file when it dies.
//   Linux:   SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT on any thread (an uncaught C++ exception
//            and abort() included). Then the signal goes to the handler it had before
//            RunCrashHandler, as crash reporters chain; when it had none (its default action, or
//            ignored) the process ends by it.
//   Windows: an exception that no handler takes (access violations, stack overflows, ...) on
//            any thread, through the top-level exception filter: the process then ends with the
//            exception's code and without the system's error report. abort(), and so an uncaught
//            C++ exception (mingw-w64's runtime ends those through std::terminate and abort()),
//            through a SIGABRT handler of the C runtime: the dump records the aborting thread
//            with the code STATUS_FATAL_APP_EXIT (0x40000015), and abort() then ends the process
//            with exit code 3 as it would have. The dump is written by a thread the handler
//            starts for it, never on the crashing thread, which waits (after a stack overflow it
//            has next to no stack left). From RunCrashHandler on the library stays loaded.
//
// Dump file: "Dump_" + executable name + "_" + local crash time "YYYYMMDDHHMMSS" + ".dmp".
// The executable name is the file name of the running executable (/proc/self/exe on Linux,
// GetModuleFileNameA on Windows); a trailing ".exe" (any case) is dropped, any other name is
// kept whole. The local time is that of the zone the process has at the crash where the system
// allows finding it without the C runtime's locks, which the crashing thread may hold:
//   Linux:   the zone TZ names; its offsets are captured when RunCrashHandler runs and again each
//            time TZ is set or removed through setenv, putenv or unsetenv. A zone changed in any
//            other way (environ edited by hand, /etc/localtime replaced) is not followed.
//   Windows: the zone the C runtime would read if it refreshed its zone at the crash, read then
//            from the environment block and the system: TZ in the runtime's own form when it is
//            set ("IST-5:30"; a daylight name after the offset means the United States' rules,
//            as the runtime documents), else the system's zone with its rules.
// The file is always created new: when a file (or a link) of that name exists, it is left
// alone and "_1" to "_99" goes before ".dmp" ("Dump_Client_20241010010203_1.dmp"). Folders,
// by mode, with the system's separator:
//   small, no path set:  <executable's folder>/log   keeps SetDumpNumber(false, n) dumps (3)
//   small, path set:     <path>/log                  keeps SetDumpNumber(false, n) dumps (3)
//   full, path set:      <path>                      keeps SetDumpNumber(true, n) dumps (1)
//   full, no path set:   Linux: $XDG_DATA_HOME/Corvane/dump, else
//                        $HOME/.local/share/Corvane/dump; Windows: the folder
//                        "%c:\%s\AppData\Local\Corvane" + "\dump" from the drive of the
//                        Windows directory and the variable "homepath". Created when missing;
//                        nothing is deleted there; no dump when the variables are not set.
// "Keeps n" counts the new dump: before writing it, the oldest files whose name contains
// ".dmp" (by modification time; of several with the same time only the first one listed
// counts) are deleted until n - 1 remain. Files without ".dmp" in their name are never deleted.
//
// Who else may change the dump folder: no dump is written (and nothing deleted) where another
// user could take a dump out or keep the process from writing one, that is where another
// account owns the folder or may remove or rename entries in it; others may be allowed to add
// files of their own, since they can never touch the dump.
//   Linux:   the folder is owned by the caller or by root (root may change any folder anyway,
//            and an installer's folders are root's), and is writable by nobody else (by its group
//            only when that is the caller's own group) unless it has the sticky bit, where only
//            a file's owner may remove or rename it.
//   Windows: the folder is owned by the caller, the system account or the administrators, and
//            its access list grants no other account the right to remove entries
//            (FILE_DELETE_CHILD), to change the list or the owner, or all rights. Adding files
//            does not count: a folder made below a drive root ("C:\App\log") inherits
//            "Authenticated Users: Modify", which lets other users add files and rename the
//            folder, not take a dump out of it, and gets dumps. A folder without an access list
//            gets none.
// Dump files are created readable by their owner only: mode 0600 on Linux; on Windows an
// access list of their own (the caller, the system account, the administrators) that ignores
// what the folder would hand down. They hold process memory.
//
// The settings may be changed from any thread before or after RunCrashHandler; the crash
// handler reads them when it runs. Every failure on the crash path silently leaves the dump
// out.
#pragma once

#include "Base/Portability.h"

namespace Base {
namespace DumpUtil {

// false (the default): small dump. Linux: system information, the crash signal with the
// crashing thread's registers, every thread with its registers and stack, the modules, and the
// Linux maps, status and cpuinfo texts. Windows: MiniDumpWriteDump's MiniDumpNormal.
// true: full dump. Linux: the same and every readable private writable mapping (of mappings
// over 64 MiB only the resident pages; mappings over 4 GiB, address-space reservations, are
// left out). Windows: MiniDumpWithFullMemory, with handle data, unloaded modules, memory and
// thread information.
// On Linux the environment's texts never enter a dump: neither those in environ, nor the block
// the process started with, nor the texts that setenv made or putenv was handed, where
// variables the program has since unset or replaced live on (texts set before the library was
// loaded are out of reach). On Windows a full dump holds the whole memory, the environment
// included.
BASE_API void SetDumpParam(bool bFullDump);

// The dump folder (see above). A null pointer is ignored; an empty text clears the setting.
BASE_API void SetDumpPath(const char* pszPath);

// How many dump files remain in the folder of a mode after a crash, the new one included.
// Defaults: full (true) 1, small (false) 3. A count of 0 or less deletes every old dump.
BASE_API void SetDumpNumber(bool bFullDump, int iCount);

// Installs the crash handler for the whole process (idempotent) and the guard that keeps other
// code from replacing it. Nothing is reported when the handler cannot be installed.
//
// Windows: sets the top-level exception filter and a SIGABRT handler, and starts the thread
// that writes the dump. The guard overwrites the start of SetUnhandledExceptionFilter at every
// entry a module can reach (kernel32's export, kernelbase's implementation behind it, the
// error-handling API sets that resolve to it), so that every later call changes nothing and
// returns null. A later signal(SIGABRT, ...) is not guarded.
//
// Linux: the handlers the five signals had before the first call are kept and get the signal
// after the dump (see above). The guard: from then on every call of sigaction, signal, sigset,
// bsd_signal or sysv_signal that would change the handling of one of the five signals changes
// nothing, reports success and reports the default action as the previous one, whatever it asked
// for (a handler, SIG_IGN or SIG_DFL alike); a sigaction call that only asks for the current action
// gets the true one. The guard lasts for the life of the process, until a crash has been dumped and
// handed on.
//
// To ask the other threads for their registers the handler takes a real-time signal the host
// does not use (its action is the default and the calling thread does not block it), from
// SIGRTMAX down; it asks no thread through a signal the host has taken over since. Threads
// created afterwards get an alternate signal stack, so a stack overflow is dumped too, as it
// is on the calling thread.
BASE_API void RunCrashHandler();

}  // namespace DumpUtil
}  // namespace Base
