// The pipe channel over local sockets: what the POSIX backend answers to a wait for a free
// instance.
#include "platform/PipeChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/support/TempDir.h"

namespace {

using Base::platform::CPipeChannel;
using Base::platform::PipeChannelType;
using Base::platform::PipeOpenStatus;

// A socket server takes one client and then goes: a busy or missing pipe never has an instance
// to wait for, so the answer comes at once.
TEST(PipeChannelPosixTest, NoFreeInstanceIsEverWaitedFor) {
  testsupport::CTempDir dir;
  ::setenv("BASE_PIPE_DIR", dir.Path().c_str(), 1);
  const std::string name = "\\\\.\\pipe\\wait";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(CPipeChannel::WaitForFreeInstance(name, 1000)) << "no pipe";
  CPipeChannel server;
  ASSERT_TRUE(server.Create(name, PipeChannelType::kMessage));
  CPipeChannel first;
  ASSERT_EQ(PipeOpenStatus::kOpened, first.Open(name, PipeChannelType::kMessage));
  CPipeChannel second;
  ASSERT_EQ(PipeOpenStatus::kBusy, second.Open(name, PipeChannelType::kMessage));
  EXPECT_FALSE(CPipeChannel::WaitForFreeInstance(name, 1000)) << "busy";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  ::unsetenv("BASE_PIPE_DIR");
}

}  // namespace
