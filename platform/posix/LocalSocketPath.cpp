// Where pipe names live on disk, and the private folder that holds them.
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/LocalSocket.h"

namespace Base::platform {

namespace {

constexpr size_t kPrefixLength = 9;  // "\\.\pipe\" and "\\?\pipe\"
// sun_path holds 108 bytes with the terminating NUL.
constexpr size_t kMaxPathLength = sizeof(sockaddr_un::sun_path) - 1;

// For "\\.\pipe\x" the checks fall on indexes 0-1 (backslashes), 2 (dot or question mark), 3
// (backslash), 4-7 ("pipe") and 8 (backslash). Case is folded for ASCII letters only, independent
// of the locale.
bool HasPipePrefix(const std::string& strName) {
  if (strName.size() < kPrefixLength) return false;
  if (strName[0] != '\\' || strName[1] != '\\') return false;
  if (strName[2] != '.' && strName[2] != '?') return false;
  if (strName[3] != '\\' || strName[8] != '\\') return false;
  static const char kPipe[] = "pipe";
  for (size_t i = 0; i < 4; ++i) {
    char c = strName[4 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPipe[i]) return false;
  }
  return true;
}

// The size test keeps the root folder "/" from becoming an empty string.
std::string StripTrailingSlashes(std::string strPath) {
  while (strPath.size() > 1 && strPath.back() == '/') strPath.pop_back();
  return strPath;
}

// A variable that is set but empty counts as unset. The environment is read again on each call, so
// server and client agree on a path only while they see the same values.
std::string PipeDir() {
  const char* pszDir = std::getenv("BASE_PIPE_DIR");
  if (pszDir != nullptr && *pszDir != '\0') return StripTrailingSlashes(pszDir);
  const char* pszRuntime = std::getenv("XDG_RUNTIME_DIR");
  if (pszRuntime != nullptr && *pszRuntime != '\0')
    return StripTrailingSlashes(pszRuntime) + "/base-pipes";
  return "/tmp/base-pipes-" + std::to_string(::geteuid());
}

// A folder someone else owns or may write could hold a socket planted there to impersonate the
// peer, so it is refused.
bool IsPrivateDir(const std::string& strDir) {
  struct stat st {};
  if (::stat(strDir.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != ::geteuid()) return false;
  // Only write access for others matters here: 0755 passes, 0775 is refused.
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string LocalSocketPath(const std::string& strPipeName) {
  // System calls stop at the first NUL, so such a name would reach a different path from the one
  // checked here.
  if (strPipeName.find('\0') != std::string::npos) return std::string();
  std::string strPath;
  if (!strPipeName.empty() && strPipeName[0] == '/') {
    strPath = strPipeName;
  } else {
    if (!HasPipePrefix(strPipeName)) return std::string();
    const std::string strName = strPipeName.substr(kPrefixLength);
    if (strName.empty() || strName == "." || strName == "..") return std::string();
    if (strName.find('/') != std::string::npos) return std::string();
    strPath = PipeDir() + "/" + strName;
  }
  // Applies to both forms of name. A path of 107 bytes passes; one of 108 gives an empty result
  // instead of a shortened path, which could name another socket.
  if (strPath.size() > kMaxPathLength) return std::string();
  return strPath;
}

bool PrepareLocalSocketDir(const std::string& strPipeName, bool bCreate) {
  if (!strPipeName.empty() && strPipeName[0] == '/') return true;
  const std::string strDir = PipeDir();
  // An existing folder is no failure, but its owner and mode are unknown, so it goes through the
  // same check as a new one. mkdir creates the last component only: a missing parent makes this
  // fail.
  if (bCreate && ::mkdir(strDir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsPrivateDir(strDir);
}

}  // namespace Base::platform
