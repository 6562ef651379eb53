// Directory removal and creation, the executable's and loaded modules' directories, and path
// trimming. Paths may use "/" or "\" as separators (on Linux "\" separates levels only where a
// function below says so); paths built here are joined with the system's separator, "\" on
// Windows and "/" on Linux.
#pragma once

#include <string>

#include "Base/Portability.h"

namespace Base {
namespace FileUtil {

// Deletes path with everything below it. A symbolic link (on Windows also a junction) is removed
// itself, never what it points to. Stops at the first entry that cannot be deleted and leaves the
// rest; true when everything was deleted. False for a null path. On Windows a read-only file
// cannot be deleted and stops the walk there.
BASE_API bool DeleteDir(const char* path);

// Creates every directory level of path that ends before a "/" or "\", from the left, from UTF-8
// text; the text after the last separator is not created ("a/b/c" makes a and a/b, "a/b/c/" also
// c). "\" and "/" separate levels alike on both systems, so "x\y\z\" builds the same tree as
// "x/y/z/". Levels that exist already are left alone. On Windows "D:\x\y\" creates D:\x and
// D:\x\y on drive D (the drive itself fails harmlessly); on Linux, which has no drives, a path
// that starts with a drive letter ("D:\p\", "d:p/") names no place and nothing is created.
// Reports nothing; null does nothing.
BASE_API void MakeFullPathDir(const char* path);

// The running executable's directory with its trailing separator ("C:\app\" on Windows,
// "/opt/app/" on Linux). Computed once and cached; empty (and tried again next time) when the
// path cannot be fetched. Safe from any thread.
BASE_API std::string GetCurExeDir();

// The text stored by InitCurExeDirUtf8, empty before. Safe from any thread.
BASE_API std::string GetCurExeDirUtf8();

// Stores dir when nothing is stored yet (the stored text is empty); otherwise does nothing.
// Safe from any thread.
BASE_API void InitCurExeDirUtf8(const std::string& dir);

}  // namespace FileUtil

// The full path of the loaded module name (the executable when name is empty) with levels + 1
// trailing components removed: 0 gives the module's directory, 1 the one above. Empty when name
// is not loaded. Nothing is loaded. On Windows name is what GetModuleHandleA takes ("Base.dll",
// "Base", or a path) and the path is GetModuleFileNameA's; on Linux name is a loaded object's
// path or file name, "libX.so" also finding "libX.so.N".
BASE_API std::string GetLibraryPath(std::string name, int levels);

// path with levels trailing components removed, each cut before the last "/" or "\"; stops
// when no separator is left ("C:\A\B\C" with 2 gives "C:\A", with 5 "C:"). levels of 0 or
// less leave path unchanged.
BASE_API std::string GetclippingPath(std::string path, int levels);

}  // namespace Base
