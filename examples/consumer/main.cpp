// A host of the Base library: a named worker loop, a message pipe pair and the time functions.
#include <Base/MessageLoop.h>
#include <Base/PipeLine.h>
#include <Base/TimeUtil.h>
#include <Base/Version.h>
#include <Base/VersionUtil.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::atomic<int> g_iRan{0};

class CCountTask : public Base::CTask {
 public:
  bool Run() override {
    g_iRan.fetch_add(1);
    return true;
  }
};

class CPrintListener : public Base::CMessagePipeLine::CListener {
 public:
  void OnReceiveMessage(const std::string& message) override { m_strLast = message; }
  std::string m_strLast;
};

}  // namespace

static_assert(BASE_VERSION_MAJOR == 4, "this example is written for Base 4");

int main() {
  // The headers' version and the loaded library's.
  const bool bVersion = std::strcmp(Base::BaseLibVersion(), BASE_VERSION_STRING) == 0;
  std::printf("version: headers %s (%d), library %s\n", BASE_VERSION_STRING, BASE_VERSION,
              Base::BaseLibVersion());

  // A named worker loop: post three tasks, then let them finish.
  auto* pLoop = singleton<Base::CMessageLoopForNotify>::instance();
  pLoop->Start();
  for (int i = 0; i < 3; ++i) pLoop->PostTask(new CCountTask);
  pLoop->Quit();
  singleton<Base::CMessageLoopForNotify>::free();
  std::printf("loop: %d tasks ran\n", g_iRan.load());

  // A message pipe pair inside one process: the client connects from a second thread.
  const std::string name = "\\\\.\\pipe\\base-example";
  CPrintListener listener;
  Base::CMessagePipeLine server(name, Base::CPipeLine::SERVER_SIDE, &listener);
  std::thread client([&name] {
    Base::CMessagePipeLine peer(name, Base::CPipeLine::CLIENT_SIDE, nullptr);
    peer.TransMessage("hello from the client");
  });
  const bool bConnected = server.Connect();
  server.Read();
  client.join();
  std::printf("pipe: connected=%d, received \"%s\"\n", bConnected, listener.m_strLast.c_str());

  // The time functions.
  const __int64 iMs = Base::TimeUtil::ISOTimeToTimeT("2024-10-10T09:00:00.250+08:00");
  std::printf("time: %lld ms, UTC %s\n", static_cast<long long>(iMs),
              Base::TimeUtil::TimeT2StrUTCDatetime(iMs / 1000).c_str());

  const bool bOk = bVersion && g_iRan.load() == 3 && bConnected &&
                   listener.m_strLast == "hello from the client" && iMs == 1728522000250LL;
  std::printf("%s\n", bOk ? "example: ok" : "example: FAILED");
  return bOk ? 0 : 1;
}
