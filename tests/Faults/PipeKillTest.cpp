// Pipe lines whose peer process is killed at a random point of a transfer. The surviving side (this
// process) must come back from every blocked read or write within the hang bound, report the
// failure, keep no descriptor or handle of the dead channel, and every message or block it
// reported as received must be whole and in order. Every cycle creates the pipe under the same
// name again, so a name left behind by a killed peer must be usable at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Base/PipeLine.h"
#include "tests/Faults/FaultSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Peer.h"
#include "tests/support/Platform.h"
#include "tests/support/TempDir.h"

namespace {

using Base::CMessagePipeLine;
using Base::CPipeLine;
using Base::CStreamPipeLine;
using Clock = std::chrono::steady_clock;

constexpr int kStreamType = 7;
constexpr size_t kMaxText = 8000;

// ---- What travels: texts and bytes that the receiver can check -----------------------------

// Message n: "n:LENGTH:" followed by LENGTH letters that follow from n.
std::string MessageText(uint64_t n, size_t nLength) {
  std::string text = std::to_string(n) + ":" + std::to_string(nLength) + ":";
  for (size_t i = 0; i < nLength; ++i) text += static_cast<char>('a' + (n * 7 + i) % 26);
  return text;
}

// The sequence number of a whole, undamaged message; -1 for anything else.
long long CheckedSequence(const std::string& text) {
  const size_t iFirst = text.find(':');
  const size_t iSecond = iFirst == std::string::npos ? iFirst : text.find(':', iFirst + 1);
  if (iSecond == std::string::npos) return -1;
  const unsigned long long n = std::strtoull(text.substr(0, iFirst).c_str(), nullptr, 10);
  const size_t nLength = std::strtoull(text.substr(iFirst + 1).c_str(), nullptr, 10);
  if (text != MessageText(n, nLength)) return -1;
  return static_cast<long long>(n);
}

// Byte i of the stream a writer sends.
char StreamByte(uint64_t i) { return static_cast<char>((i ^ (i >> 8) ^ (i >> 17)) * 31); }

void FillStream(std::vector<char>& buffer, uint64_t iOffset, size_t nLength) {
  buffer.resize(nLength);
  for (size_t i = 0; i < nLength; ++i) buffer[i] = StreamByte(iOffset + i);
}

// Counts what a reader reported as received and whether it came whole and in order.
class CReceiveCheck {
 public:
  void Message(const std::string& text) {
    const long long n = CheckedSequence(text);
    if (n < 0 || static_cast<uint64_t>(n) < m_iNext) {
      ++m_iBroken;
    } else {
      m_iBroken += static_cast<uint64_t>(n) - m_iNext;  // a gap: messages lost between
      m_iNext = static_cast<uint64_t>(n) + 1;
    }
    m_iReceived.fetch_add(1);
  }
  void Block(int type, const char* data, size_t length) {
    if (type != kStreamType || data == nullptr || length == 0 || length == SIZE_MAX) {
      ++m_iBroken;
    } else {
      for (size_t i = 0; i < length; ++i) {
        if (data[i] != StreamByte(m_iNext + i)) {
          ++m_iBroken;
          break;
        }
      }
      m_iNext += length;
    }
    m_iReceived.fetch_add(1);
  }
  uint64_t Received() const { return m_iReceived.load(); }
  uint64_t Broken() const { return m_iBroken; }

 private:
  uint64_t m_iNext = 0;
  uint64_t m_iBroken = 0;
  std::atomic<uint64_t> m_iReceived{0};
};

class CMessageCheck : public CMessagePipeLine::CListener {
 public:
  explicit CMessageCheck(CReceiveCheck* pCheck) : m_pCheck(pCheck) {}
  void OnReceiveMessage(const std::string& message) override { m_pCheck->Message(message); }

 private:
  CReceiveCheck* m_pCheck;
};

class CStreamCheck : public CStreamPipeLine::CListener {
 public:
  explicit CStreamCheck(CReceiveCheck* pCheck) : m_pCheck(pCheck) {}
  void OnReceiveStream(int type, const char* data, size_t length) override {
    m_pCheck->Block(type, data, length);
  }
  void OnReceiveEnd() override { m_bEnded.store(true); }
  bool Ended() const { return m_bEnded.load(); }

 private:
  CReceiveCheck* m_pCheck;
  std::atomic<bool> m_bEnded{false};
};

// ---- Peers: the side that gets killed ------------------------------------------------------

void SignalReady(const std::string& marker) { testsupport::WriteFileText(marker, "1"); }

[[noreturn]] void SleepForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

CPipeLine::Mode ModeOf(const std::string& side) {
  return side == "server" ? CPipeLine::SERVER_SIDE : CPipeLine::CLIENT_SIDE;
}

// args: pipe name, side, ready marker, seed. Sends numbered texts until a write fails.
BASE_TEST_PEER(FaultMessageWriter) {
  CMessagePipeLine pipe(args.at(0), ModeOf(args.at(1)), nullptr);
  if (!pipe.IsConnect()) return 2;
  SignalReady(args.at(2));
  if (args.at(1) == "server" && !pipe.Connect()) return 3;
  std::mt19937_64 random(std::strtoull(args.at(3).c_str(), nullptr, 10));
  for (uint64_t n = 0;; ++n) {
    if (!pipe.TransMessage(MessageText(n, faults::Uniform(random, 0, kMaxText)))) return 0;
  }
}

// args: pipe name, side, ready marker, count. Reads count messages, then stops reading.
BASE_TEST_PEER(FaultMessageStalledReader) {
  CMessagePipeLine pipe(args.at(0), ModeOf(args.at(1)), nullptr);
  if (!pipe.IsConnect()) return 2;
  SignalReady(args.at(2));
  if (args.at(1) == "server" && !pipe.Connect()) return 3;
  const uint64_t nCount = std::strtoull(args.at(3).c_str(), nullptr, 10);
  for (uint64_t i = 0; i < nCount; ++i) pipe.Read();
  SleepForever();
}

// args: pipe name, ready marker, seed. A stream server that sends until a write fails.
BASE_TEST_PEER(FaultStreamWriter) {
  CStreamPipeLine pipe(args.at(0), CPipeLine::SERVER_SIDE, nullptr);
  if (!pipe.IsConnect()) return 2;
  SignalReady(args.at(1));
  if (!pipe.Connect()) return 3;
  std::mt19937_64 random(std::strtoull(args.at(2).c_str(), nullptr, 10));
  std::vector<char> buffer;
  for (uint64_t iOffset = 0;;) {
    // Now and then more than one block's worth, so that one call writes several blocks.
    const size_t nLength = faults::Uniform(random, 0, 9) == 0 ? faults::Uniform(random, 1, 250000)
                                                              : faults::Uniform(random, 1, 60000);
    FillStream(buffer, iOffset, nLength);
    if (!pipe.TransStream(kStreamType, buffer.data(), nLength)) return 0;
    iOffset += nLength;
  }
}

// A listener that takes count blocks and then blocks the receive thread for good.
class CStallingListener : public CStreamPipeLine::CListener {
 public:
  explicit CStallingListener(uint64_t nCount) : m_nCount(nCount) {}
  void OnReceiveStream(int, const char*, size_t) override {
    if (++m_nSeen > m_nCount) SleepForever();
  }

 private:
  uint64_t m_nCount;
  uint64_t m_nSeen = 0;
};

// args: pipe name, ready marker, count. A stream client that stops taking blocks after count.
BASE_TEST_PEER(FaultStreamStalledReader) {
  CStallingListener listener(std::strtoull(args.at(2).c_str(), nullptr, 10));
  CStreamPipeLine pipe(args.at(0), CPipeLine::CLIENT_SIDE, &listener);
  if (!pipe.IsConnect()) return 2;
  SignalReady(args.at(1));
  SleepForever();
}

// ---- The surviving side ----------------------------------------------------------------------

enum class Variant {
  kMessageReadServer,  // this process reads as the server; the peer writes as the client
  kMessageReadClient,
  kMessageWriteServer,  // this process writes as the server; the peer reads a little, then stalls
  kMessageWriteClient,
  kStreamRead,   // this process is the stream client; the peer server writes
  kStreamWrite,  // this process is the stream server; the peer client stalls
};

bool IsServer(Variant v) {
  return v == Variant::kMessageReadServer || v == Variant::kMessageWriteServer ||
         v == Variant::kStreamWrite;
}
bool IsStream(Variant v) { return v == Variant::kStreamRead || v == Variant::kStreamWrite; }

// The survivor's thread: what it has reached, for the controller that kills the peer.
struct CSurvivor {
  std::atomic<bool> bInConnect{false};
  std::atomic<bool> bDone{false};
  std::atomic<uint64_t> iProgress{0};  // messages or blocks sent
  Clock::time_point doneAt;
};

class CPipeKillScenario {
 public:
  CPipeKillScenario(bool bStream, std::vector<Variant> variants)
      : m_bStream(bStream),
        m_variants(std::move(variants)),
        m_random(faults::MakeRandom(bStream ? "pipe-kill/stream" : "pipe-kill/message")) {
#if !defined(_WIN32)
    ::setenv("BASE_PIPE_DIR", m_dir.Path().c_str(), 1);
#endif
    m_strName = "\\\\.\\pipe\\base-faults-" + std::to_string(std::random_device{}()) +
                (bStream ? "-stream" : "-message");
  }
  ~CPipeKillScenario() {
#if !defined(_WIN32)
    ::unsetenv("BASE_PIPE_DIR");
#endif
  }

  faults::CFigures Run(uint64_t iShortCycles) {
    faults::CBudget budget(iShortCycles);
    long iBaseline = -1;
    while (budget.More(m_figures.iCycles) && !m_bAbandoned) {
      const Variant v = m_variants[m_figures.iCycles % m_variants.size()];
      Cycle(v, m_figures.iCycles);
      ++m_figures.iCycles;
      // The first cycle opens what the process keeps for good (the pipe folder, the log sink);
      // every later one must give back all it took.
      const long iNow = faults::OpenHandleCount();
      if (iBaseline < 0) iBaseline = iNow;
      if (iNow > iBaseline) {
        m_figures.iLeaked += static_cast<uint64_t>(iNow - iBaseline);
        iBaseline = iNow;
      }
    }
    return m_figures;
  }

  // What the figure line adds: how much moved before the kills, and how often the name of a
  // killed peer's pipe could not be taken again (counted as lost too).
  std::string Note() const {
    return "moved before the kills " + std::to_string(m_iMoved) +
           (m_bStream ? " blocks" : " messages") + ", pipes refused after a kill " +
           std::to_string(m_iRefused);
  }

 private:
  std::string Marker(uint64_t iCycle) const {
    return m_dir.File("ready-" + std::to_string(iCycle));
  }

  void Cycle(Variant v, uint64_t iCycle) {
    std::unique_ptr<CReceiveCheck> pCheck(new CReceiveCheck);
    CReceiveCheck& check = *pCheck;
    auto pSurvivor = std::make_shared<CSurvivor>();
    testsupport::CChildProcess peer;
    const std::string marker = Marker(iCycle);
    const std::string seed = std::to_string(m_random());
    const std::string count = std::to_string(faults::Uniform(m_random, 0, 40));
    // A server of this process exists before its peer starts; a client is made once the peer's
    // server is there.
    std::unique_ptr<CMessagePipeLine> pMessage;
    std::unique_ptr<CStreamPipeLine> pStream;
    std::unique_ptr<CMessageCheck> pMessageListener(new CMessageCheck(&check));
    std::unique_ptr<CStreamCheck> pStreamListener(new CStreamCheck(&check));
    if (IsServer(v)) {
      if (IsStream(v)) {
        pStream.reset(new CStreamPipeLine(m_strName, CPipeLine::SERVER_SIDE, nullptr));
      } else {
        pMessage.reset(
            new CMessagePipeLine(m_strName, CPipeLine::SERVER_SIDE, pMessageListener.get()));
      }
      if (!(pStream ? pStream->IsConnect() : pMessage->IsConnect())) {
        ++m_iRefused;  // the name of the last cycle's pipe could not be taken again
        ++m_figures.iLost;
        return;
      }
    }
    bool bStarted = false;
    switch (v) {
      case Variant::kMessageReadServer:
        bStarted =
            testsupport::StartPeer(peer, "FaultMessageWriter", {m_strName, "client", marker, seed});
        break;
      case Variant::kMessageReadClient:
        bStarted =
            testsupport::StartPeer(peer, "FaultMessageWriter", {m_strName, "server", marker, seed});
        break;
      case Variant::kMessageWriteServer:
        bStarted = testsupport::StartPeer(peer, "FaultMessageStalledReader",
                                          {m_strName, "client", marker, count});
        break;
      case Variant::kMessageWriteClient:
        bStarted = testsupport::StartPeer(peer, "FaultMessageStalledReader",
                                          {m_strName, "server", marker, count});
        break;
      case Variant::kStreamRead:
        bStarted = testsupport::StartPeer(peer, "FaultStreamWriter", {m_strName, marker, seed});
        break;
      case Variant::kStreamWrite:
        bStarted =
            testsupport::StartPeer(peer, "FaultStreamStalledReader", {m_strName, marker, count});
        break;
    }
    ASSERT_TRUE(bStarted);
    if (!IsServer(v)) {
      // The peer's server must be there before the client tries; a slow start is no fault.
      if (!faults::WaitFor([&] { return testsupport::ReadFileText(marker) == "1"; },
                           std::chrono::seconds(60))) {
        ADD_FAILURE() << "the peer never created its pipe";
        peer.Kill();
        return;
      }
      if (IsStream(v)) {
        pStream.reset(
            new CStreamPipeLine(m_strName, CPipeLine::CLIENT_SIDE, pStreamListener.get()));
      } else {
        pMessage.reset(
            new CMessagePipeLine(m_strName, CPipeLine::CLIENT_SIDE, pMessageListener.get()));
      }
      if (!(pStream ? pStream->IsConnect() : pMessage->IsConnect())) {
        ++m_iRefused;
        ++m_figures.iLost;
        peer.Kill();
        return;
      }
    }

    std::thread survivor;
    if (v != Variant::kStreamRead) {
      survivor = std::thread(&CPipeKillScenario::Survive, v, pMessage.get(), pStream.get(), &check,
                             m_random(), pSurvivor);
    }
    // The kill point: after a random number of messages or blocks (none at all now and then, so
    // that the peer also dies while connecting), then a random pause below two milliseconds.
    const uint64_t iTarget =
        faults::Uniform(m_random, 0, 3) == 0 ? 0 : faults::Uniform(m_random, 1, 60);
    // A transfer that stands still (a stalled peer whose pipe is full) has reached its kill
    // point too.
    uint64_t iLast = 0;
    Clock::time_point lastMove = Clock::now();
    faults::WaitFor(
        [&] {
          const uint64_t iNow = check.Received() + pSurvivor->iProgress.load();
          if (iNow != iLast) {
            iLast = iNow;
            lastMove = Clock::now();
          }
          return iNow >= iTarget || pSurvivor->bDone ||
                 (iNow > 0 && Clock::now() - lastMove > std::chrono::milliseconds(30));
        },
        std::chrono::seconds(20));
    std::this_thread::sleep_for(std::chrono::microseconds(faults::Uniform(m_random, 0, 2000)));
    peer.Kill();
    ++m_figures.iFaults;
    Clock::time_point killedAt = Clock::now();

    bool bReturned = false;
    if (v == Variant::kStreamRead) {
      bReturned = faults::WaitFor([&] { return pStreamListener->Ended(); }, faults::kHangBound);
    } else {
      // A server still waiting for a client that never came is no hang: a client of this
      // process comes, and the bound counts from then.
      if (faults::WaitFor([&] { return pSurvivor->bDone.load(); },
                          std::chrono::milliseconds(200))) {
        bReturned = true;
      } else if (pSurvivor->bInConnect.load()) {
        killedAt = Clock::now();
        RescueConnect(v);
        bReturned = faults::WaitFor([&] { return pSurvivor->bDone.load(); }, faults::kHangBound);
      } else {
        bReturned = faults::WaitFor([&] { return pSurvivor->bDone.load(); }, Left(killedAt));
      }
    }
    if (!bReturned) {
      ++m_figures.iHung;
      // The blocked thread keeps the channel: both are left behind, and the run ends here.
      if (survivor.joinable()) survivor.detach();
      pMessage.release();
      pStream.release();
      pMessageListener.release();
      pStreamListener.release();
      pCheck.release();
      m_bAbandoned = true;
      return;
    }
    if (survivor.joinable()) survivor.join();
    const Clock::time_point closeStart = Clock::now();
    pMessage.reset();
    pStream.reset();
    if (Clock::now() - closeStart > faults::kHangBound) ++m_figures.iHung;
    m_figures.iLost += check.Broken();
    m_iMoved += check.Received() + pSurvivor->iProgress.load();
  }

  // What is left of the hang bound that started at since.
  static std::chrono::milliseconds Left(Clock::time_point since) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(faults::kHangBound -
                                                                            (Clock::now() - since));
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
  }

  // Opens a client of this process on the survivor's server and lets it go again.
  void RescueConnect(Variant v) {
    if (IsStream(v)) {
      CStreamPipeLine client(m_strName, CPipeLine::CLIENT_SIDE, nullptr);
      return;
    }
    CMessagePipeLine client(m_strName, CPipeLine::CLIENT_SIDE, nullptr);
  }

  // The survivor's blocking calls, on a thread of their own: connect (server), then read or
  // write until a call reports the failure.
  static void Survive(Variant v, CMessagePipeLine* pMessage, CStreamPipeLine* pStream,
                      const CReceiveCheck* pCheck, uint64_t iSeed,
                      std::shared_ptr<CSurvivor> pState) {
    std::mt19937_64 random(iSeed);
    CPipeLine* pPipe = pMessage != nullptr ? static_cast<CPipeLine*>(pMessage) : pStream;
    if (IsServer(v)) {
      pState->bInConnect.store(true);
      const bool bConnected = pPipe->Connect();
      pState->bInConnect.store(false);
      if (!bConnected) {
        pState->bDone.store(true);
        return;
      }
    }
    if (v == Variant::kMessageReadServer || v == Variant::kMessageReadClient) {
      // A read that brings nothing to the listener is the reported failure.
      for (;;) {
        const uint64_t iBefore = pCheck->Received();
        pMessage->Read();
        if (pCheck->Received() == iBefore) break;
      }
    } else if (pStream != nullptr) {
      std::vector<char> buffer;
      for (uint64_t iOffset = 0;;) {
        const size_t nLength = faults::Uniform(random, 1, 120000);
        FillStream(buffer, iOffset, nLength);
        if (!pStream->TransStream(kStreamType, buffer.data(), nLength)) break;
        iOffset += nLength;
        pState->iProgress.fetch_add(1);
      }
    } else {
      for (uint64_t n = 0;; ++n) {
        if (!pMessage->TransMessage(MessageText(n, faults::Uniform(random, 0, kMaxText)))) break;
        pState->iProgress.fetch_add(1);
      }
    }
    pState->bDone.store(true);
  }

  bool m_bStream;
  std::vector<Variant> m_variants;
  std::mt19937_64 m_random;
  testsupport::CTempDir m_dir;
  std::string m_strName;
  faults::CFigures m_figures;
  uint64_t m_iRefused = 0;
  uint64_t m_iMoved = 0;
  bool m_bAbandoned = false;
};

// On Windows the client's end of a message pipe reads in byte mode, where one read may bring
// several messages (of which the first is delivered) or part of one: a client there is a writer
// only in this scenario.
std::vector<Variant> MessageVariants() {
  if (testsupport::kWindows) {
    return {Variant::kMessageReadServer, Variant::kMessageWriteServer,
            Variant::kMessageWriteClient};
  }
  return {Variant::kMessageReadServer, Variant::kMessageReadClient, Variant::kMessageWriteServer,
          Variant::kMessageWriteClient};
}

}  // namespace

TEST(PipeKillTest, MessageLinesSurviveTheirPeer) {
  CPipeKillScenario scenario(false, MessageVariants());
  const faults::CFigures figures = scenario.Run(testsupport::kWindows ? 8 : 40);
  faults::PrintFigures("pipe-kill/message", figures, scenario.Note());
  faults::ExpectClean(figures);
}

TEST(PipeKillTest, StreamLinesSurviveTheirPeer) {
  CPipeKillScenario scenario(true, {Variant::kStreamRead, Variant::kStreamWrite});
  const faults::CFigures figures = scenario.Run(testsupport::kWindows ? 6 : 40);
  faults::PrintFigures("pipe-kill/stream", figures, scenario.Note());
  faults::ExpectClean(figures);
}
