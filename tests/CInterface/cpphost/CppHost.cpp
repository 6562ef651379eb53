// A host written against the library's C++ names, compiled with the header-only classes over
// the C interface (include/msvc first on the include path), as an MSVC host's code is. Built by
// mingw-w64 here (no MSVC is on these machines), it must import only the C interface's unmangled
// names from Base.dll, and every check below must hold under Wine.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "Base/Base64.h"
#include "Base/CircularBuffer.h"
#include "Base/Error.h"
#include "Base/MessageLoop.h"
#include "Base/PipeLine.h"
#include "Base/ProcessUtil.h"
#include "Base/StringUtil.h"
#include "Base/TimeUtil.h"
#include "Base/VpConfig.h"

namespace {

int g_iFailures = 0;

void Check(bool bOk, const char* pszWhat) {
  if (bOk) return;
  ++g_iFailures;
  std::printf("cpphost: FAILED: %s\n", pszWhat);
}

struct CCounts {
  std::atomic<int> iRuns{0};
  std::atomic<int> iDeleted{0};
  std::atomic<int> iNamed{0};
};

class CCountTask : public Base::CTask {
 public:
  explicit CCountTask(CCounts* pCounts) : m_pCounts(pCounts) {}
  ~CCountTask() override { m_pCounts->iDeleted.fetch_add(1); }
  bool Run() override {
    const char* pszName = base_loop_CurrentTaskName();
    if (pszName != nullptr && std::strcmp(pszName, TaskTypeName()) == 0) m_pCounts->iNamed++;
    m_pCounts->iRuns.fetch_add(1);
    return true;
  }

 private:
  CCounts* m_pCounts;
};

class CThrowTask : public Base::CTask {
 public:
  bool Run() override { throw std::runtime_error("from the host's task"); }
  const char* TaskTypeName() const override { return "cpphost.throw"; }
};

class CStopTask : public Base::CDelayTask {
 public:
  explicit CStopTask(Base::CMessageLoopMainThread* pLoop) : m_pLoop(pLoop) {}
  bool Run() override {
    if (++m_iPasses == 2) {
      m_bStillDelay = false;
      m_pLoop->Stop();
    }
    return true;
  }

 private:
  Base::CMessageLoopMainThread* m_pLoop;
  int m_iPasses = 0;
};

void CheckLoops() {
  CCounts counts;
  {
    Base::CMessageLoopWorkThread worker;
    Check(!worker.PostTask(new CCountTask(&counts)), "a stopped loop refuses the post");
    Check(worker.Start(), "worker started");
    for (int i = 0; i < 100; ++i) worker.PostTask(new CCountTask(&counts));
    worker.Quit();
  }
  Check(counts.iRuns == 100 && counts.iDeleted == 101, "every task ran and was deleted once");
  Check(counts.iNamed == 100, "the loop knew each task's type name");

  Base::CMessageLoopMainThread main;
  main.Start();
  main.PostTask(new CThrowTask);
  bool bCaught = false;
  try {
    main.Run();
  } catch (const std::runtime_error& error) {
    bCaught = std::strcmp(error.what(), "from the host's task") == 0;
  }
  Check(bCaught, "the task's exception left Run() on the host's side");
  main.PostDelayTask(new CStopTask(&main));
  main.Run();
  Check(main.GetWorkDelayTaskCount() == 0, "the delayed task ended its passes");

  CCounts named;
  Base::CMessageLoopForNotify* pNotify = singleton<Base::CMessageLoopForNotify>::instance();
  Check(pNotify->Start(), "named loop started");
  Check(pNotify->GetRunThreadID() != 0, "named loop runs");
  pNotify->PostTask(new CCountTask(&named));
  pNotify->Quit();
  singleton<Base::CMessageLoopForNotify>::free();
  Check(named.iRuns == 1 && named.iDeleted == 1, "the named loop ran the task");

  Base::CMessageLoop* pMain = singleton<Base::CMessageLoop>::instance();
  pMain->Start();
  pMain->PostTask(new CCountTask(&named));
  pMain->PostTask(Base::CMessageLoop::MakeExitTask());
  pMain->Run();
  Check(named.iRuns == 2, "the exit task stopped the main loop after the task before it");
  singleton<Base::CMessageLoop>::free();
}

class CReplies : public Base::CMessagePipeLine::CListener {
 public:
  void OnReceiveMessage(const std::string& message) override {
    if (message == "throw") throw std::logic_error("from the listener");
    m_strLast = message;
  }
  std::string m_strLast;
};

class CBlocks : public Base::CStreamPipeLine::CListener {
 public:
  void OnReceiveStream(int type, const char*, size_t length) override {
    if (type == 1) m_iBytes += length;
  }
  void OnReceiveEnd() override { m_bEnded = true; }
  std::atomic<size_t> m_iBytes{0};
  std::atomic<bool> m_bEnded{false};
};

void CheckPipes() {
  const std::string name =
      "\\\\.\\pipe\\base-cpphost-" + std::to_string(Base::CProcess::Current().Pid());
  CReplies serverReplies;
  Base::CMessagePipeLine server(name, Base::CPipeLine::SERVER_SIDE, &serverReplies);
  std::thread peer([&] {
    CReplies clientReplies;
    Base::CMessagePipeLine client(name, Base::CPipeLine::CLIENT_SIDE, &clientReplies);
    client.TransMessage("hello");
    client.TransMessage("throw");
    client.Read();
    Base::CMessagePipeLine copy(client);
    copy.TransMessage("back:" + clientReplies.m_strLast);
  });
  Check(server.Connect(), "client connected");
  server.Read();
  Check(serverReplies.m_strLast == "hello", "message arrived");
  bool bCaught = false;
  try {
    server.Read();
  } catch (const std::logic_error&) {
    bCaught = true;
  }
  Check(bCaught, "the listener's exception left Read()");
  server.TransMessage("reply");
  server.Read();
  Check(serverReplies.m_strLast == "back:reply", "the reply went both ways");
  Check(server.PipeName() == name, "pipe name");
  peer.join();

  const std::string streamName = name + "-stream";
  Base::CStreamPipeLine sender(streamName, Base::CPipeLine::SERVER_SIDE, nullptr);
  CBlocks blocks;
  std::thread receiver([&] {
    Base::CStreamPipeLine client(streamName, Base::CPipeLine::CLIENT_SIDE, &blocks);
    while (blocks.m_iBytes < 300000 && client.IsConnect()) std::this_thread::yield();
    client.Close();
  });
  Check(sender.Connect(), "stream client connected");
  const std::string data(300000, 'd');
  Check(sender.TransStream(1, data.data(), data.size()), "stream sent");
  receiver.join();
  Check(blocks.m_iBytes == 300000 && blocks.m_bEnded, "every byte arrived, then the end");
}

void CheckSettingsAndValues() {
  int32_t iValue = 0;
  base_config_GetInt("m_iDisplayErrorRate", &iValue);
  Check(CVpConfig::m_iDisplayErrorRate == iValue, "settings field read by its name");
  const int iSaved = CVpConfig::s_iFrameDrag;
  CVpConfig::s_iFrameDrag = 4242;
  base_config_GetInt("s_iFrameDrag", &iValue);
  Check(iValue == 4242, "settings field written by its name");
  CVpConfig::s_iFrameDrag = iSaved;
  {
    TILO_Guard guard(&CVpConfig::configFileMutex);
    Check(!CVpConfig::GetIsThread() && !CVpConfig::m_bIsStartThread, "no monitor runs");
  }

  Check(Base::TimeUtil::TimeT2StrUTCDatetime(1000000000) == "2001-09-09T01:46:40Z", "time text");
  Check(Base::TimeUtil::ISOTimeToTimeT("2001-09-09T09:46:40.250+08:00") == 1000000000250LL,
        "ISO time");
  Check(Base::TimeUtil::TimeDifference2Str(-59) == "-00:00", "offset text");
  std::string encoded;
  Check(Base::Base64Encode(encoded, std::string("hello")) && encoded == "aGVsbG8=", "Base64");
  std::string decoded;
  Check(Base::Base64Decode(decoded, encoded) && decoded == "hello", "Base64 back");
  Check(!Base::Base64Decode(decoded, "abc") && decoded == "hello", "strict Base64");
  char* pText = nullptr;
  Check(Base::base64_encode("hi", 2, &pText) == 4 && std::strcmp(pText, "aGk=") == 0,
        "base64_encode");
  Base::FreeEncoder(pText);
  Check(Base::StringUtil::str_fmt("%d-%s", 42, "x") == "42-x", "str_fmt");
  Check(Base::StringUtil::StringReplace(std::string("ab"), "", "-") == "-a-b-", "StringReplace");
  Check(Base::vStringSplit("a,,b", ",").size() == 3, "vStringSplit");

  Base::Error::ErrorCode code(7, 1, 2, "(3, 4)");
  code.m_strText1 = "one";
  Base::Error::SetLastError(code);
  Base::Error::ErrorCode last = Base::Error::GetLastError();
  Check(last.m_iCode1 == 1 && last.m_strText1 == "one" && last.GetSubSystemErrorCode() == 7 &&
            last.GetCasadingErrorInfo() == "(3, 4)",
        "the last error kept the record");
  Base::Error::DeleteThread();

  Base::CCircularBuffer buffer(4);
  const unsigned char abc[] = {'a', 'b', 'c'};
  buffer.WriteBuffer(abc, 3);
  buffer.WriteBuffer(abc, 3);
  Check(buffer.GetBufferSize() == 4 && std::memcmp(buffer.Linearize(), "cabc", 4) == 0,
        "circular buffer");
  Check(Base::ProcessUtil::IsAliveProcessId(Base::CProcess::Current().Pid()), "this process");
}

}  // namespace

// A task's exception on a worker loop's own thread ends the process, as with the library's own
// headers there.
int ThrowOnWorker() {
  Base::CMessageLoopWorkThread worker;
  worker.Start();
  worker.PostTask(new CThrowTask);
  std::this_thread::sleep_for(std::chrono::seconds(20));
  std::printf("cpphost: still running\n");
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--throw-on-worker") == 0) return ThrowOnWorker();
  CheckLoops();
  CheckPipes();
  CheckSettingsAndValues();
  std::printf(g_iFailures == 0 ? "cpphost: ok\n" : "cpphost: failures\n");
  return g_iFailures == 0 ? 0 : 1;
}
