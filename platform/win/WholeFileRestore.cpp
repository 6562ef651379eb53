#include <windows.h>

#include <string>

#include "platform/WholeFile.h"

namespace Base::platform {

namespace {

// Closes a FindFirstFileA search.
class CFind {
 public:
  CFind(const std::string& strPattern, WIN32_FIND_DATAA* pData)
      : m_hFind(::FindFirstFileA(strPattern.c_str(), pData)) {}
  ~CFind() {
    if (m_hFind != INVALID_HANDLE_VALUE) ::FindClose(m_hFind);
  }
  CFind(const CFind&) = delete;
  CFind& operator=(const CFind&) = delete;
  bool Found() const { return m_hFind != INVALID_HANDLE_VALUE; }
  bool Next(WIN32_FIND_DATAA* pData) { return ::FindNextFileA(m_hFind, pData) != FALSE; }

 private:
  HANDLE m_hFind;
};

std::string FolderOf(const std::string& strPath) {
  const size_t iSlash = strPath.find_last_of("\\/");
  return iSlash == std::string::npos ? std::string() : strPath.substr(0, iSlash + 1);
}

bool Later(const FILETIME& a, const FILETIME& b) { return ::CompareFileTime(&a, &b) > 0; }

}  // namespace

// The replace moves the old file to "<name>.bak.*" and then the new one to the name: a process
// ended between the two leaves the name missing and the old content, whole, under the backup
// name. The newest such content is the last one saved.
bool RestoreInterruptedReplace(const std::string& strPath) {
  if (strPath.empty() || ::GetFileAttributesA(strPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  WIN32_FIND_DATAA data{};
  CFind find(strPath + ".bak.*", &data);
  if (!find.Found()) return false;
  std::string strNewest;
  FILETIME newest{};
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (strNewest.empty() || Later(data.ftLastWriteTime, newest)) {
      strNewest = data.cFileName;
      newest = data.ftLastWriteTime;
    }
  } while (find.Next(&data));
  if (strNewest.empty()) return false;
  // Without replacing: a save that completes meanwhile has put newer content under the name.
  return ::MoveFileExA((FolderOf(strPath) + strNewest).c_str(), strPath.c_str(),
                       MOVEFILE_WRITE_THROUGH) != FALSE;
}

}  // namespace Base::platform
