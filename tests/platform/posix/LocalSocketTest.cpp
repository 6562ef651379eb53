/*
 * Runs CLocalSocket servers and clients against each other in one process, using pipe names that
 * map to socket files in a temporary folder. A server listens, a client connects, and the accept
 * turns the server's object into its end of that one connection and removes the file. The tests
 * follow this cycle through stale files, rival servers, message boundaries, half-closed
 * connections and cancelling from another thread. The order of calls matters, since a connect
 * succeeds before the accept and later clients get a different status before and after it.
 */
#include "platform/posix/LocalSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/TempDir.h"

namespace {

using Base::platform::CLocalSocket;
using Base::platform::LocalConnectStatus;
using Base::platform::LocalIoStatus;
using Base::platform::LocalSocketType;

// Gives each test its own pipe folder through BASE_PIPE_DIR, so short names such as "one" cannot
// meet sockets outside the test. The variable holds for the whole process, so these tests cannot
// share a process in parallel.
class CLocalSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("BASE_PIPE_DIR", m_dir.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("BASE_PIPE_DIR"); }

  static std::string Pipe(const std::string& name) { return "\\\\.\\pipe\\" + name; }

  // Created before SetUp and removed after TearDown, so the variable does not outlive the folder
  // it names.
  testsupport::CTempDir m_dir;
};

TEST_F(CLocalSocketTest, PipeNamesMapIntoThePipeFolder) {
  struct Case {
    std::string strName;
    std::string strPath;  // empty: refused
  };
  const std::string dir = m_dir.Path();
  // The prefix is matched without regard to case, with "." or "?" in it. What follows must be a
  // single file name: "/", "." and ".." are refused, while a backslash is an ordinary character.
  // The name with the zero byte is 9 characters of prefix plus 3, hence the explicit length 12. Of
  // the plain paths, 1 + 106 = 107 characters still fit and 108 do not, because a Linux socket
  // address has 108 bytes for the path and its terminator.
  const Case kCases[] = {
      {"\\\\.\\pipe\\abc", dir + "/abc"},
      {"\\\\?\\PiPe\\abc", dir + "/abc"},
      {"\\\\.\\pipe\\a\\b", dir + "/a\\b"},
      {"/run/x.sock", "/run/x.sock"},
      {"\\\\.\\pipe\\", ""},
      {"\\\\.\\pipe\\.", ""},
      {"\\\\.\\pipe\\..", ""},
      {"\\\\.\\pipe\\a/b", ""},
      {"\\\\.\\pip\\abc", ""},
      {"\\\\x\\pipe\\abc", ""},
      {"abc", ""},
      {"", ""},
      {std::string("\\\\.\\pipe\\a\0b", 12), ""},
      {"/" + std::string(106, 'p'), "/" + std::string(106, 'p')},
      {"/" + std::string(107, 'p'), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.strName);
    EXPECT_EQ(c.strPath, Base::platform::LocalSocketPath(c.strName));
  }
}

TEST_F(CLocalSocketTest, FolderFallbacksAndRefusedFolders) {
  ::unsetenv("BASE_PIPE_DIR");
  const char* pszOld = std::getenv("XDG_RUNTIME_DIR");
  // Copied at once, because the setenv that follows may invalidate the pointer getenv returned.
  const std::string old = pszOld != nullptr ? pszOld : "";
  ::setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
  EXPECT_EQ(m_dir.Path() + "/base-pipes/n", Base::platform::LocalSocketPath(Pipe("n")));
  EXPECT_TRUE(Base::platform::PrepareLocalSocketDir(Pipe("n"), true));
  const auto perms = std::filesystem::status(m_dir.Path() + "/base-pipes").permissions();
  EXPECT_EQ(std::filesystem::perms::owner_all, perms);
  ::unsetenv("XDG_RUNTIME_DIR");
  // A find result of 0 means the path starts with this text; what comes after the prefix is left
  // open.
  EXPECT_EQ(0u, Base::platform::LocalSocketPath(Pipe("n")).find("/tmp/base-pipes-"));
  if (!old.empty()) ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);

  // A folder others may write is refused, on both sides.
  const std::string open = m_dir.File("open");
  std::filesystem::create_directory(open);
  // Set in a separate step because the umask would limit the mode given at creation.
  std::filesystem::permissions(open, std::filesystem::perms::all);
  ::setenv("BASE_PIPE_DIR", open.c_str(), 1);
  EXPECT_FALSE(Base::platform::PrepareLocalSocketDir(Pipe("n"), true));
  CLocalSocket server;
  EXPECT_FALSE(server.Listen(Pipe("n"), LocalSocketType::kStream));
  CLocalSocket client;
  // To a client, a refused folder looks the same as a server that is not there.
  EXPECT_EQ(LocalConnectStatus::kNoServer, client.Connect(Pipe("n"), LocalSocketType::kStream));
}

TEST_F(CLocalSocketTest, OneInstanceStaleFilesAndLiveServers) {
  const std::string file = m_dir.File("one");
  {
    CLocalSocket closed;
    ASSERT_TRUE(closed.Listen(Pipe("one"), LocalSocketType::kMessage));
    EXPECT_TRUE(std::filesystem::is_socket(file));
  }
  // Destroying a listening socket removes its file, so the name is free for the next block.
  EXPECT_FALSE(std::filesystem::exists(file));
  {
    // A server gone without cleaning up leaves a socket file nobody listens on: moved away
    // while listening, its file survives the close.
    CLocalSocket stale;
    ASSERT_TRUE(stale.Listen(Pipe("one"), LocalSocketType::kMessage));
    std::filesystem::rename(file, file + ".stale");
  }
  std::filesystem::rename(file + ".stale", file);
  ASSERT_TRUE(std::filesystem::is_socket(file));

  CLocalSocket server;
  // Succeeds although a socket file is in the way, because nobody listens on it any more.
  ASSERT_TRUE(server.Listen(Pipe("one"), LocalSocketType::kMessage));
  CLocalSocket second;
  EXPECT_FALSE(second.Listen(Pipe("one"), LocalSocketType::kMessage));
  // The name is held whatever the socket type, so asking for a stream does not get round the
  // message server.
  EXPECT_FALSE(second.Listen(Pipe("one"), LocalSocketType::kStream));
  // A live server reached by its path under another spelling is kept too.
  EXPECT_FALSE(second.Listen(file, LocalSocketType::kMessage));

  CLocalSocket client;
  // The connection is complete before the server accepts; until then it waits in the server's
  // queue.
  ASSERT_EQ(LocalConnectStatus::kConnected, client.Connect(Pipe("one"), LocalSocketType::kMessage));
  // The one client slot is taken until the server accepts; then the name is gone.
  CLocalSocket busy;
  EXPECT_EQ(LocalConnectStatus::kBusy, busy.Connect(Pipe("one"), LocalSocketType::kMessage));
  ASSERT_TRUE(server.Accept());
  EXPECT_FALSE(std::filesystem::exists(file));
  CLocalSocket late;
  EXPECT_EQ(LocalConnectStatus::kNoServer, late.Connect(Pipe("one"), LocalSocketType::kMessage));

  // Message boundaries hold both ways; a message too big for the buffer is refused whole.
  EXPECT_EQ(LocalIoStatus::kOk, client.Send("ab", 2, "cd", 2).eStatus);
  EXPECT_EQ(LocalIoStatus::kOk, client.Send("", 0).eStatus);
  EXPECT_EQ(LocalIoStatus::kOk, client.Send("0123456789", 10).eStatus);
  // Eight bytes hold "abcd", sent above in two parts but received as one message, and the empty
  // message, but not the one of 10 bytes.
  char szBuf[8] = {};
  auto result = server.Receive(szBuf, sizeof(szBuf));
  EXPECT_EQ(LocalIoStatus::kOk, result.eStatus);
  EXPECT_EQ("abcd", std::string(szBuf, result.nBytes));
  result = server.Receive(szBuf, sizeof(szBuf));
  EXPECT_EQ(LocalIoStatus::kOk, result.eStatus);
  EXPECT_EQ(0u, result.nBytes);
  EXPECT_EQ(LocalIoStatus::kTooLarge, server.Receive(szBuf, sizeof(szBuf)).eStatus);
  // Receiving can end alone: the peer may no longer send, but still receives.
  server.ShutdownReceive();
  EXPECT_EQ(LocalIoStatus::kClosed, server.Receive(szBuf, sizeof(szBuf)).eStatus);
  // The server's receiving side is shut down, so the client's send fails while the opposite
  // direction still carries "y".
  EXPECT_EQ(LocalIoStatus::kClosed, client.Send("x", 1).eStatus);
  EXPECT_EQ(LocalIoStatus::kOk, server.Send("y", 1).eStatus);
  EXPECT_EQ(1u, client.Receive(szBuf, sizeof(szBuf)).nBytes);
  client.Close();
  // Sending to a peer that has gone must come back as a status and not end the process through
  // SIGPIPE.
  EXPECT_EQ(LocalIoStatus::kClosed, server.Send("x", 1).eStatus);
}

TEST_F(CLocalSocketTest, CancelWakesBlockedCallsAndEveryLaterOne) {
  for (LocalSocketType eType : {LocalSocketType::kMessage, LocalSocketType::kStream}) {
    SCOPED_TRACE(eType == LocalSocketType::kMessage ? "message" : "stream");
    CLocalSocket server;
    ASSERT_TRUE(server.Listen(Pipe("c"), eType));
    std::thread accepting([&] { EXPECT_FALSE(server.Accept()); });
    // The thread may not have reached Accept yet. The test passes either way, because a cancel
    // also applies to calls made after it.
    server.Cancel();
    accepting.join();
    // Frees the name "c", which the next listener takes; while a live server holds it, Listen
    // fails.
    server.Close();

    CLocalSocket listener;
    ASSERT_TRUE(listener.Listen(Pipe("c"), eType));
    CLocalSocket client;
    ASSERT_EQ(LocalConnectStatus::kConnected, client.Connect(Pipe("c"), eType));
    ASSERT_TRUE(listener.Accept());
    char szBuf[16];
    std::thread reading([&] {
      // The listener never sends anything, so the cancel is what ends this call.
      EXPECT_EQ(LocalIoStatus::kCancelled, client.Receive(szBuf, sizeof(szBuf)).eStatus);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it block (not required)
    client.Cancel();
    reading.join();
    // Nothing after the cancel reads or writes.
    EXPECT_EQ(LocalIoStatus::kCancelled, client.Receive(szBuf, sizeof(szBuf)).eStatus);
    EXPECT_EQ(LocalIoStatus::kCancelled, client.Send("y", 1).eStatus);
    EXPECT_FALSE(client.Accept());
    // The peer sees the connection end.
    EXPECT_EQ(LocalIoStatus::kClosed, listener.Receive(szBuf, sizeof(szBuf)).eStatus);
  }
}

TEST_F(CLocalSocketTest, EmptyMessageOfAPeerThatWentIsNotTheEnd) {
  CLocalSocket server;
  ASSERT_TRUE(server.Listen(Pipe("e"), LocalSocketType::kMessage));
  CLocalSocket client;
  ASSERT_EQ(LocalConnectStatus::kConnected, client.Connect(Pipe("e"), LocalSocketType::kMessage));
  ASSERT_TRUE(server.Accept());
  for (const char* pszMessage : {"", "", "x"})
    ASSERT_EQ(LocalIoStatus::kOk, client.Send(pszMessage, std::strlen(pszMessage)).eStatus);
  // Closed before the server reads, so all three messages are still queued and must be delivered
  // ahead of the end.
  client.Close();
  char szBuf[8];
  for (size_t nExpected : {0u, 0u, 1u}) {
    SCOPED_TRACE(nExpected);
    // A receive of zero bytes is also how a socket reports the end of a connection, so the status
    // has to tell them apart: kOk with 0, 0 and 1 bytes, then kClosed.
    const auto result = server.Receive(szBuf, sizeof(szBuf));
    EXPECT_EQ(LocalIoStatus::kOk, result.eStatus);
    EXPECT_EQ(nExpected, result.nBytes);
  }
  EXPECT_EQ(LocalIoStatus::kClosed, server.Receive(szBuf, sizeof(szBuf)).eStatus);
}

// Testing whether a server found under another spelling of its path still lives must not take
// its one client slot: the client that comes next is the one it accepts.
TEST_F(CLocalSocketTest, ProbingALiveServerLeavesItsClientSlotFree) {
  for (LocalSocketType eType : {LocalSocketType::kMessage, LocalSocketType::kStream}) {
    SCOPED_TRACE(eType == LocalSocketType::kMessage ? "message" : "stream");
    CLocalSocket server;
    ASSERT_TRUE(server.Listen(Pipe("probe"), eType));
    CLocalSocket other;
    // The same file under a different text, so comparing names cannot reveal the live server; the
    // socket itself has to be tested.
    EXPECT_FALSE(other.Listen(m_dir.Path() + "/./probe", eType));
    CLocalSocket client;
    // Would give kBusy if the test made by the other socket had used up the one client slot.
    ASSERT_EQ(LocalConnectStatus::kConnected, client.Connect(Pipe("probe"), eType));
    ASSERT_TRUE(server.Accept());
    ASSERT_EQ(LocalIoStatus::kOk, client.Send("hello", 5).eStatus);
    char szBuf[5];
    const auto result = server.Receive(szBuf, sizeof(szBuf), true);
    EXPECT_EQ(LocalIoStatus::kOk, result.eStatus);
    // Getting this client's bytes shows that the accepted connection is its own and not one left
    // by the other socket.
    EXPECT_EQ("hello", std::string(szBuf, result.nBytes));
  }
}

}  // namespace
