/*
 * Starts a program from an argument list and hands back its process handle as an int, or waits for
 * the program and returns its exit code. SpawnProcess resolves argv[0] to a file through
 * FindProgram, then relies on the win helpers for the environment block, the command line and the
 * start itself. RunProgram is built on SpawnProcess and takes the handle back into an owner.
 */
#include <windows.h>

#include <cstdint>

#include "platform/ProcessSpawn.h"
#include "platform/win/ProcessStart.h"

namespace Base::platform {

namespace {

// With no path in it, the program is looked up in the given directories, or on PATH when there
// are none (".exe" added when it has no extension).
std::string SearchProgram(const std::string& argv0, const std::vector<std::string>& dirs) {
  char szFound[MAX_PATH];
  if (dirs.empty()) {
    if (::SearchPathA(nullptr, argv0.c_str(), ".exe", MAX_PATH, szFound, nullptr) > 0)
      return szFound;
    return std::string();
  }
  // Directories are tried in the order given and the first match wins; PATH is not consulted as a
  // fallback.
  for (const std::string& dir : dirs) {
    if (::SearchPathA(dir.c_str(), argv0.c_str(), ".exe", MAX_PATH, szFound, nullptr) > 0)
      return szFound;
  }
  return std::string();
}

}  // namespace

std::string FindProgram(const std::string& argv0, const std::vector<std::string>& searchDirs) {
  if (argv0.empty()) return std::string();
  // A slash, backslash or colon makes argv0 a path: it must name an existing non-directory as
  // written, so "bin\tool" is not found when only "bin\tool.exe" exists.
  if (argv0.find_first_of("/\\:") != std::string::npos) {
    const DWORD dwAttributes = ::GetFileAttributesA(argv0.c_str());
    const bool bFile =
        dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return bFile ? argv0 : std::string();
  }
  return SearchProgram(argv0, searchDirs);
}

bool SpawnProcess(const SSpawnOptions& options, int* pPid, int* pPidFd) {
  if (options.argv.empty()) return false;
  std::vector<std::string> argv = options.argv;
  argv[0] = FindProgram(argv[0], options.searchDirs);
  if (argv[0].empty()) return false;
  const std::vector<char> environment = win::EnvironmentBlock(options.setEnv, options.unsetEnv);
  CUniqueHandle process;
  unsigned long iPid = 0;
  if (!win::StartProcess(win::JoinCommandLine(argv), &environment, &process, &iPid)) return false;
  *pPid = static_cast<int>(iPid);
  // Kernel handles are 32 bits wide in value, so the descriptor slot carries the handle.
  *pPidFd = static_cast<int>(reinterpret_cast<intptr_t>(process.Release()));
  return true;
}

int RunProgram(const SSpawnOptions& options) {
  int iPid = 0;
  int iHandle = -1;
  if (!SpawnProcess(options, &iPid, &iHandle)) return 127;
  // SpawnProcess released ownership, so this owner is what closes the handle on return.
  CUniqueHandle process(reinterpret_cast<HANDLE>(static_cast<intptr_t>(iHandle)));
  ::WaitForSingleObject(process.Get(), INFINITE);
  // Stays the result if the exit code cannot be read, the same value as for a failed start.
  DWORD dwCode = 127;
  ::GetExitCodeProcess(process.Get(), &dwCode);
  return static_cast<int>(dwCode);
}

void WriteStandardErrorLine(const std::string& text) {
  HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  const std::string line = text + "\n";
  DWORD dwWritten = 0;
  ::WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &dwWritten, nullptr);
}

}  // namespace Base::platform
