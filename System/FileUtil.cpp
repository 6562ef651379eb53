#include "Base/FileUtil.h"

#include <cstring>

#include "Base/Runtime.h"
#include "Base/StringUtil.h"
#include "platform/PathSeparator.h"
#include "platform/tilo.h"

namespace Base {
namespace FileUtil {
namespace {

// The UTF-8 directory and its lock, built at load.
TILO_Mutex g_utf8DirMutex;
std::string g_strUtf8Dir;

// Closes a directory handle on every path out of DeleteDir.
class CDirHandle {
 public:
  explicit CDirHandle(void* hDir) : m_hDir(hDir) {}
  ~CDirHandle() { TILO_CloseDir(m_hDir); }
  CDirHandle(const CDirHandle&) = delete;
  CDirHandle& operator=(const CDirHandle&) = delete;
  void* Get() const { return m_hDir; }

 private:
  void* m_hDir;
};

}  // namespace

bool DeleteDir(const char* path) {
  if (path == nullptr) return false;
  // A symbolic link does not open as a directory, so it is unlinked like a file.
  void* hDir = TILO_OpenDir(path);
  if (hDir == nullptr) return TILO_DeleteFile(path) == 0;
  {
    CDirHandle dir(hDir);
    TILO_DirEntry entry;
    while (TILO_FindFileInDir(dir.Get(), &entry) == 0) {
      if (std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0) continue;
      const std::string strChild = StringUtil::str_fmt("%s/%s", path, entry.name);
      if (!DeleteDir(strChild.c_str())) return false;
    }
  }
  return TILO_RemoveDir(path) == 0;
}

// "\" separates levels exactly as "/" does. A path on a drive that this system does not have
// names no place: nothing is created, rather than folders called "D:" in the working directory.
void MakeFullPathDir(const char* path) {
  if (path == nullptr) return;
  std::string strPath(path);
  if (platform::IsForeignDrivePath(strPath)) return;
  for (char& c : strPath) {
    if (c == '\\') c = '/';
  }
  for (size_t i = strPath.find('/'); i != std::string::npos; i = strPath.find('/', i + 1)) {
    if (i == 0) continue;  // the root itself
    platform::MakeDirectoryUtf8(strPath.substr(0, i));
  }
}

std::string GetCurExeDir() {
  static TILO_Mutex s_cacheMutex;
  static std::string s_strCache;
  TILO_Guard guard(&s_cacheMutex);
  if (s_strCache.empty()) {
    char szPath[1040];
    TILO_ZeroMemory(szPath, sizeof(szPath));
    TILO_GetCurExePath(szPath, sizeof(szPath));
    const std::string strPath(szPath);
    const size_t iSeparator = strPath.find_last_of("/\\");
    if (iSeparator != std::string::npos) s_strCache = strPath.substr(0, iSeparator + 1);
  }
  return s_strCache;
}

std::string GetCurExeDirUtf8() {
  TILO_Guard guard(&g_utf8DirMutex);
  return g_strUtf8Dir;
}

void InitCurExeDirUtf8(const std::string& dir) {
  TILO_Guard guard(&g_utf8DirMutex);
  if (g_strUtf8Dir.empty()) g_strUtf8Dir = dir;
}

}  // namespace FileUtil
}  // namespace Base
