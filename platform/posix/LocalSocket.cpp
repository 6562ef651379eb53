// Local sockets in place of named pipes: one listener per name, one client per listener.
#include "platform/posix/LocalSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/UniqueFd.h"

namespace Base::platform {

namespace {

int SocketType(LocalSocketType eType) {
  return eType == LocalSocketType::kMessage ? SOCK_SEQPACKET : SOCK_STREAM;
}

bool MakeAddress(const std::string& strPath, sockaddr_un* pAddr) {
  std::memset(pAddr, 0, sizeof(*pAddr));
  pAddr->sun_family = AF_UNIX;
  if (strPath.empty() || strPath.size() >= sizeof(pAddr->sun_path)) return false;
  std::memcpy(pAddr->sun_path, strPath.c_str(), strPath.size());
  return true;
}

// The name of a listening server is held by a socket in the abstract namespace. The kernel drops
// it with its last descriptor, so a crashed server never leaves it behind, and testing for a live
// server never has to connect to it (which would take its one client slot).
CUniqueFd LockServerName(const std::string& strPath) {
  uint64_t iHash = 1469598103934665603ull;  // FNV-1a over the path
  for (unsigned char c : strPath) {
    iHash ^= c;
    iHash *= 1099511628211ull;
  }
  char szName[64];
  int n = std::snprintf(szName, sizeof(szName), "base-pipe-lock/%u/%016llx",
                        static_cast<unsigned>(::geteuid()), static_cast<unsigned long long>(iHash));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, szName, static_cast<size_t>(n));  // sun_path[0] = 0: abstract
  CUniqueFd lock(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!lock.IsValid()) return lock;
  socklen_t iLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  if (::bind(lock.Get(), reinterpret_cast<sockaddr*>(&addr), iLen) != 0) lock.Reset();
  return lock;
}

// A socket file that no socket is bound to any more is left by a dead server; a server of
// another program that still listens there (or is bound, about to listen) keeps the name. The
// probe is a datagram socket: the kernel refuses it for a stream or message socket without
// queueing anything, so the server's one client slot stays free.
bool IsStaleSocketFile(const std::string& strPath) {
  struct stat st {};
  if (::lstat(strPath.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  sockaddr_un addr;
  if (!MakeAddress(strPath, &addr)) return false;
  CUniqueFd probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!probe.IsValid()) return false;
  if (::connect(probe.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return false;
  return errno == ECONNREFUSED;
}

// A name beside strPath for binding before the socket listens; as short as the folder allows.
std::string TempSiblingPath(const std::string& strPath) {
  static std::atomic<unsigned> s_iCounter{0};
  const size_t nSlash = strPath.rfind('/');
  const std::string strDir = nSlash == std::string::npos ? "." : strPath.substr(0, nSlash);
  char szName[48];
  std::snprintf(szName, sizeof(szName), "/.b%lx-%x", static_cast<unsigned long>(::getpid()),
                s_iCounter.fetch_add(1));
  return strDir + szName;
}

bool IsPeerGone(int iErrno) {
  return iErrno == EPIPE || iErrno == ECONNRESET || iErrno == ENOTCONN || iErrno == ESHUTDOWN;
}

}  // namespace

CLocalSocket::~CLocalSocket() { Close(); }

// A client that finds the file must find a listener behind it, so the socket is bound under a
// private name, made to listen, and only then renamed into place (which also replaces a stale
// file in one step).
bool CLocalSocket::Listen(const std::string& strPipeName, LocalSocketType eType) {
  if (IsOpen()) return false;
  const std::string strPath = LocalSocketPath(strPipeName);
  sockaddr_un addr;
  if (!MakeAddress(strPath, &addr)) return false;
  if (!PrepareLocalSocketDir(strPipeName, true)) return false;

  CUniqueFd lock = LockServerName(strPath);
  if (!lock.IsValid()) return false;
  const int iType = SocketType(eType);
  struct stat existing {};
  if (::lstat(strPath.c_str(), &existing) == 0 && !IsStaleSocketFile(strPath)) return false;

  CUniqueFd fd(::socket(AF_UNIX, iType | SOCK_CLOEXEC, 0));
  if (!fd.IsValid()) return false;
  // A path too long for a private name beside it is bound in place: the stale file goes first.
  std::string strBind = TempSiblingPath(strPath);
  sockaddr_un bindAddr;
  if (!MakeAddress(strBind, &bindAddr)) {
    strBind = strPath;
    bindAddr = addr;
  }
  ::unlink(strBind.c_str());
  if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&bindAddr), sizeof(bindAddr)) != 0) return false;
  struct stat st {};
  // The kernel queues one connection more than the backlog: 0 lets exactly one client in, so a
  // second one finds the pipe busy instead of a connection that the server drops on accepting.
  if (::chmod(strBind.c_str(), 0600) != 0 || ::stat(strBind.c_str(), &st) != 0 ||
      ::listen(fd.Get(), 0) != 0 ||
      (strBind != strPath && ::rename(strBind.c_str(), strPath.c_str()) != 0)) {
    ::unlink(strBind.c_str());
    return false;
  }
  m_bCancelled.store(false);
  m_eType = eType;
  m_strPath = strPath;
  m_iFileIno = st.st_ino;
  m_iFileDev = st.st_dev;
  m_iLockFd = lock.Release();
  m_iFd = fd.Release();
  m_bListening = true;
  return true;
}

LocalConnectStatus CLocalSocket::Connect(const std::string& strPipeName, LocalSocketType eType) {
  if (IsOpen()) return LocalConnectStatus::kError;
  const std::string strPath = LocalSocketPath(strPipeName);
  sockaddr_un addr;
  if (!MakeAddress(strPath, &addr)) return LocalConnectStatus::kError;
  if (!PrepareLocalSocketDir(strPipeName, false)) return LocalConnectStatus::kNoServer;
  // Non-blocking, so a server whose queue is full answers at once instead of holding us.
  CUniqueFd fd(::socket(AF_UNIX, SocketType(eType) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.IsValid()) return LocalConnectStatus::kError;
  int iResult;
  do {
    iResult = ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  } while (iResult != 0 && errno == EINTR);
  if (iResult != 0) {
    if (errno == EAGAIN) return LocalConnectStatus::kBusy;
    if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR)
      return LocalConnectStatus::kNoServer;
    return LocalConnectStatus::kError;
  }
  const int iFlags = ::fcntl(fd.Get(), F_GETFL);
  if (iFlags < 0 || ::fcntl(fd.Get(), F_SETFL, iFlags & ~O_NONBLOCK) != 0)
    return LocalConnectStatus::kError;
  m_bCancelled.store(false);
  m_eType = eType;
  m_bListening = false;
  m_iFd = fd.Release();
  return LocalConnectStatus::kConnected;
}

bool CLocalSocket::Accept() {
  if (!IsOpen() || m_bCancelled.load()) return false;
  if (!m_bListening) return true;
  int iClient;
  do {
    iClient = ::accept4(m_iFd, nullptr, nullptr, SOCK_CLOEXEC);
  } while (iClient < 0 && errno == EINTR && !m_bCancelled.load());
  if (iClient < 0) return false;
  CUniqueFd client(iClient);
  // The client takes the listener's descriptor number; that closes the listener.
  if (::dup3(client.Get(), m_iFd, O_CLOEXEC) < 0) return false;
  m_bListening = false;
  ReleaseListenerFile();
  // A cancel that came while accepting shut the listener down, not this connection.
  if (m_bCancelled.load()) {
    ::shutdown(m_iFd, SHUT_RDWR);
    return false;
  }
  return true;
}

LocalIoResult CLocalSocket::Receive(void* pBuffer, size_t nSize, bool bWaitAll) {
  if (!IsOpen()) return {LocalIoStatus::kInvalid, 0};
  if (m_bCancelled.load(std::memory_order_relaxed)) return {LocalIoStatus::kCancelled, 0};
  if (m_bListening) return {LocalIoStatus::kError, 0};
  const bool bMessage = m_eType == LocalSocketType::kMessage;
  // MSG_TRUNC makes a message socket report the message's whole length.
  const int iFlags = bMessage ? MSG_TRUNC : (bWaitAll ? MSG_WAITALL : 0);
  ssize_t n;
  do {
    n = ::recv(m_iFd, pBuffer, nSize, iFlags);
  } while (n < 0 && errno == EINTR && !m_bCancelled.load());
  if (m_bCancelled.load() && n <= 0) return {LocalIoStatus::kCancelled, 0};
  if (n < 0) {
    if (IsPeerGone(errno)) return {LocalIoStatus::kClosed, 0};
    return {errno == EBADF ? LocalIoStatus::kInvalid : LocalIoStatus::kError, 0};
  }
  if (bMessage && static_cast<size_t>(n) > nSize) return {LocalIoStatus::kTooLarge, 0};
  if (n > 0) return {LocalIoStatus::kOk, static_cast<size_t>(n)};
  if (!bMessage) return {LocalIoStatus::kClosed, 0};
  // A message socket returns 0 both for an empty message and at the end. The end needs the peer
  // gone; a peer that sent messages before it went still has their bytes queued (the count
  // covers every queued message), behind however many empty ones.
  pollfd pfd{m_iFd, POLLIN | POLLRDHUP, 0};
  if (::poll(&pfd, 1, 0) != 1 || (pfd.revents & (POLLHUP | POLLRDHUP)) == 0)
    return {LocalIoStatus::kOk, 0};
  int iQueued = 0;
  if (::ioctl(m_iFd, FIONREAD, &iQueued) == 0 && iQueued > 0) return {LocalIoStatus::kOk, 0};
  return {LocalIoStatus::kClosed, 0};
}

LocalIoResult CLocalSocket::Send(const void* pFirst, size_t nFirst, const void* pSecond,
                                 size_t nSecond) {
  if (!IsOpen()) return {LocalIoStatus::kInvalid, 0};
  if (m_bCancelled.load(std::memory_order_relaxed)) return {LocalIoStatus::kCancelled, 0};
  if (m_bListening) return {LocalIoStatus::kError, 0};
  iovec iov[2] = {{const_cast<void*>(pFirst), nFirst}, {const_cast<void*>(pSecond), nSecond}};
  msghdr msg{};
  msg.msg_iov = iov;
  msg.msg_iovlen = nSecond > 0 ? 2 : 1;
  size_t nSent = 0;
  const size_t nTotal = nFirst + nSecond;
  for (;;) {
    ssize_t n = ::sendmsg(m_iFd, &msg, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR && !m_bCancelled.load()) continue;
      if (m_bCancelled.load()) return {LocalIoStatus::kCancelled, nSent};
      if (IsPeerGone(errno)) return {LocalIoStatus::kClosed, nSent};
      return {errno == EBADF ? LocalIoStatus::kInvalid : LocalIoStatus::kError, nSent};
    }
    nSent += static_cast<size_t>(n);
    if (nSent >= nTotal || m_eType == LocalSocketType::kMessage) return {LocalIoStatus::kOk, nSent};
    // A stream socket may take part of the bytes: go on behind them.
    size_t nSkip = static_cast<size_t>(n);
    while (msg.msg_iovlen > 0 && nSkip >= msg.msg_iov[0].iov_len) {
      nSkip -= msg.msg_iov[0].iov_len;
      ++msg.msg_iov;
      --msg.msg_iovlen;
    }
    msg.msg_iov[0].iov_base = static_cast<char*>(msg.msg_iov[0].iov_base) + nSkip;
    msg.msg_iov[0].iov_len -= nSkip;
  }
}

void CLocalSocket::ShutdownReceive() {
  if (IsConnected()) ::shutdown(m_iFd, SHUT_RD);
}

void CLocalSocket::Cancel() {
  m_bCancelled.store(true);
  // shutdown wakes a blocked accept, recv or send and makes every later one return at once, so
  // no call that starts after this line can block: there is no window to repeat the cancel for.
  const int iFd = m_iFd;
  if (iFd >= 0) ::shutdown(iFd, SHUT_RDWR);
}

void CLocalSocket::Close() {
  if (m_bListening) ReleaseListenerFile();
  m_bListening = false;
  if (m_iFd >= 0) ::close(m_iFd);
  m_iFd = -1;
}

void CLocalSocket::ReleaseListenerFile() {
  struct stat st {};
  // Another server may have taken the name over after ours stopped listening: keep its file.
  if (!m_strPath.empty() && ::lstat(m_strPath.c_str(), &st) == 0 && st.st_ino == m_iFileIno &&
      st.st_dev == m_iFileDev)
    ::unlink(m_strPath.c_str());
  m_strPath.clear();
  if (m_iLockFd >= 0) ::close(m_iLockFd);
  m_iLockFd = -1;
}

}  // namespace Base::platform
