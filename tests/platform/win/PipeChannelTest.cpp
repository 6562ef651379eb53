// The pipe channel as a Win32 named pipe: names in the pipe namespace, one instance, a busy
// instance for a second client and the wait for it, one message per read on the client's end as
// well, a cancel that stops a read started after it, and an access list for this user and the
// system only.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/PipeChannel.h"
#include "tests/support/Platform.h"
#include "tests/support/WinAccess.h"

namespace {

using Base::platform::CPipeChannel;
using Base::platform::PipeChannelType;
using Base::platform::PipeIoStatus;
using Base::platform::PipeOpenStatus;
using Clock = std::chrono::steady_clock;

// A pipe name of this test process's own (pipe names are machine-wide).
std::string Name(const std::string& name) {
  return "\\\\.\\pipe\\base-channel-" + std::to_string(::GetCurrentProcessId()) + "-" + name;
}

// Reads one message; empty when the read fails.
std::string ReadMessage(CPipeChannel& channel) {
  char buffer[64];
  const auto result = channel.Read(buffer, sizeof(buffer));
  return result.eStatus == PipeIoStatus::kOk ? std::string(buffer, result.nBytes) : "";
}

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

TEST(PipeChannelWinTest, NamesOutsideThePipeNamespaceAndTakenNamesAreRefused) {
  CPipeChannel plain;
  EXPECT_FALSE(plain.Create("no-prefix", PipeChannelType::kMessage));
  EXPECT_FALSE(plain.IsOpen());
  EXPECT_EQ(PipeOpenStatus::kNoServer, plain.Open(Name("nobody"), PipeChannelType::kMessage));

  CPipeChannel server;
  ASSERT_TRUE(server.Create(Name("one"), PipeChannelType::kMessage));
  EXPECT_NE(INVALID_HANDLE_VALUE, server.NativeHandle());
  CPipeChannel second;
  // One instance: a second server of the name is refused (by FILE_FLAG_FIRST_PIPE_INSTANCE on
  // Windows; Wine may ignore the flag, but the instance count of one refuses it as well).
  EXPECT_FALSE(second.Create(Name("one"), PipeChannelType::kMessage));

  CPipeChannel client;
  ASSERT_EQ(PipeOpenStatus::kOpened, client.Open(Name("one"), PipeChannelType::kMessage));
  ASSERT_TRUE(server.Accept());
  // The one instance is taken: ERROR_PIPE_BUSY for the next client.
  CPipeChannel late;
  EXPECT_EQ(PipeOpenStatus::kBusy, late.Open(Name("one"), PipeChannelType::kMessage));
}

TEST(PipeChannelWinTest, EveryReadTakesOneMessageOnBothEnds) {
  CPipeChannel server;
  ASSERT_TRUE(server.Create(Name("msg"), PipeChannelType::kMessage));
  CPipeChannel client;
  ASSERT_EQ(PipeOpenStatus::kOpened, client.Open(Name("msg"), PipeChannelType::kMessage));
  ASSERT_TRUE(server.Accept());
  for (CPipeChannel* pFrom : {&server, &client}) {
    CPipeChannel* pTo = pFrom == &server ? &client : &server;
    SCOPED_TRACE(pFrom == &server ? "to the client" : "to the server");
    ASSERT_EQ(PipeIoStatus::kOk, pFrom->Write("first", 5).eStatus);
    ASSERT_EQ(PipeIoStatus::kOk, pFrom->Write("second!", 7).eStatus);
    EXPECT_EQ("first", ReadMessage(*pTo));
    EXPECT_EQ("second!", ReadMessage(*pTo));
    // A message larger than the buffer is discarded whole, not split.
    ASSERT_EQ(PipeIoStatus::kOk, pFrom->Write("0123456789", 10).eStatus);
    ASSERT_EQ(PipeIoStatus::kOk, pFrom->Write("ok", 2).eStatus);
    char small[4];
    EXPECT_EQ(PipeIoStatus::kTooLarge, pTo->Read(small, sizeof(small)).eStatus);
    EXPECT_EQ("ok", ReadMessage(*pTo));
  }
}

// A stream block goes out as a header and a payload. A reader already waiting takes what one
// write brings, so both spans must leave in one write to reach it as one piece: else it gets
// the header alone, and a pipe line logs every block as incomplete.
TEST(PipeChannelWinTest, TwoSpansReachAWaitingReaderInOneRead) {
  CPipeChannel server;
  ASSERT_TRUE(server.Create(Name("spans"), PipeChannelType::kStream));
  CPipeChannel client;
  ASSERT_EQ(PipeOpenStatus::kOpened, client.Open(Name("spans"), PipeChannelType::kStream));
  ASSERT_TRUE(server.Accept());
  const std::string header("pkg\x01\xF8\x8F\x01\x00", 8);
  for (size_t nPayload : {size_t{100}, size_t{5000}, size_t{102392}}) {
    SCOPED_TRACE(nPayload);
    const std::string payload(nPayload, 'p');
    std::string received(102400, '\0');
    size_t nRead = 0;
    std::thread reader([&] { nRead = client.Read(&received[0], received.size()).nBytes; });
    // Long enough for the read to be waiting when the write comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto result = server.Write(header.data(), header.size(), payload.data(), nPayload);
    EXPECT_EQ(PipeIoStatus::kOk, result.eStatus);
    EXPECT_EQ(header.size() + nPayload, result.nBytes);
    reader.join();
    ASSERT_EQ(header.size() + nPayload, nRead);
    EXPECT_EQ(header + payload, received.substr(0, nRead));
  }
}

TEST(PipeChannelWinTest, CancelStopsTheBlockedReadAndEveryLaterOne) {
  CPipeChannel server;
  ASSERT_TRUE(server.Create(Name("cancel"), PipeChannelType::kMessage));
  CPipeChannel client;
  ASSERT_EQ(PipeOpenStatus::kOpened, client.Open(Name("cancel"), PipeChannelType::kMessage));
  ASSERT_TRUE(server.Accept());
  char buffer[16];
  PipeIoStatus eBlocked = PipeIoStatus::kOk;
  std::thread reader([&] { eBlocked = client.Read(buffer, sizeof(buffer)).eStatus; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  client.Cancel();
  reader.join();
  EXPECT_EQ(PipeIoStatus::kCancelled, eBlocked);
  // Started after the cancel, with a message waiting: cancelled all the same.
  ASSERT_EQ(PipeIoStatus::kOk, server.Write("late", 4).eStatus);
  EXPECT_EQ(PipeIoStatus::kCancelled, client.Read(buffer, sizeof(buffer)).eStatus);
  EXPECT_EQ(PipeIoStatus::kCancelled, client.Write("x", 1).eStatus);
}

// Read back from the server's handle and from a client's: the pipe's one list allows this user
// and the system all rights, and nobody else (no Everyone S-1-1-0, no anonymous S-1-5-7). Remote
// clients are refused, which a local client does not notice.
TEST(PipeChannelWinTest, OnlyTheUserAndTheSystemMayOpenThePipe) {
  ASSERT_FALSE(testsupport::ProcessUserSid().empty());
  for (const PipeChannelType eType : {PipeChannelType::kMessage, PipeChannelType::kStream}) {
    const bool bMessage = eType == PipeChannelType::kMessage;
    SCOPED_TRACE(bMessage ? "message" : "stream");
    CPipeChannel server;
    ASSERT_TRUE(server.Create(Name(bMessage ? "acl-msg" : "acl-stream"), eType));
    CPipeChannel client;
    ASSERT_EQ(PipeOpenStatus::kOpened,
              client.Open(Name(bMessage ? "acl-msg" : "acl-stream"), eType));
    ASSERT_TRUE(server.Accept());
    for (const CPipeChannel* pEnd : {&server, &client}) {
      SCOPED_TRACE(pEnd == &server ? "server's handle" : "client's handle");
      const testsupport::AccessList list = testsupport::ReadAccessList(pEnd->NativeHandle());
      ASSERT_TRUE(list.bRead);
      ASSERT_TRUE(list.bPresent) << "no access list: everyone may open the pipe";
      EXPECT_EQ(testsupport::OwnerAndSystemOnly(), list.entries);
    }
    const char kByte = 'x';
    EXPECT_EQ(PipeIoStatus::kOk, (bMessage ? client : server).Write(&kByte, 1).eStatus);
  }
}

// How long a wait for a free instance lasts: not at all for a missing pipe or a free instance,
// the whole time-out for a busy one (0 is 1 ms, not the server's default of 5 s), and until the
// pipe goes when its server closes meanwhile.
TEST(PipeChannelWinTest, WaitForFreeInstanceEndsWhenFreeTimedOutOrGone) {
  const std::string name = Name("wait");
  EXPECT_FALSE(CPipeChannel::WaitForFreeInstance(name, 1000)) << "no pipe";
  auto server = std::make_unique<CPipeChannel>();
  ASSERT_TRUE(server->Create(name, PipeChannelType::kMessage));
  Clock::time_point start = Clock::now();
  EXPECT_TRUE(CPipeChannel::WaitForFreeInstance(name, 1000)) << "a free instance";
  EXPECT_LT(MsSince(start), 900);

  CPipeChannel first;
  ASSERT_EQ(PipeOpenStatus::kOpened, first.Open(name, PipeChannelType::kMessage));
  struct Case {
    uint32_t nTimeoutMs;
    long long iAtLeastMs;
    long long iAtMostMs;
  };
  const Case kCases[] = {{1000, 900, 4000}, {0, 0, 900}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nTimeoutMs);
    start = Clock::now();
    EXPECT_FALSE(CPipeChannel::WaitForFreeInstance(name, c.nTimeoutMs));
    EXPECT_GE(MsSince(start), c.iAtLeastMs);
    EXPECT_LE(MsSince(start), c.iAtMostMs);
  }

  start = Clock::now();
  bool bFree = true;
  std::thread waiting([&] { bFree = CPipeChannel::WaitForFreeInstance(name, 10000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  first.Close();
  server.reset();
  waiting.join();
  EXPECT_FALSE(bFree);
  EXPECT_LT(MsSince(start), 5000) << "the wait outlasted its pipe";
}
