// The pipe channel as a Win32 named pipe: names in the pipe namespace, one instance, a busy
// instance for a second client, one message per read on the client's end as well, and a cancel
// that stops a read started after it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "platform/PipeChannel.h"
#include "tests/support/Platform.h"

namespace {

using Base::platform::CPipeChannel;
using Base::platform::PipeChannelType;
using Base::platform::PipeIoStatus;
using Base::platform::PipeOpenStatus;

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
