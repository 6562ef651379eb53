#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/PipeLine.h"
#include "platform/PipeChannel.h"
#include "tests/PipeLine/PipeTestSupport.h"
#include "tests/support/Peer.h"

namespace {

using Base::CPipeLine;
using Base::CStreamPipeLine;

// Byte i of a test stream; blocks are checked against it, so order and content both count.
char Pattern(size_t i) { return static_cast<char>((i * 131 + (i >> 16)) & 0xFF); }

std::vector<char> PatternData(size_t n) {
  std::vector<char> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = Pattern(i);
  return data;
}

struct Block {
  int iType;
  bool bNullData;
  size_t nLength;
  bool bPatternOk;  // payload equals the pattern, continuing from the previous block of its run
};

class CRecordingListener : public CStreamPipeLine::CListener {
 public:
  void OnReceiveStream(int type, const char* data, size_t length) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool bOk = data != nullptr;
    if (type != m_iLastType) m_nOffset = 0;
    for (size_t i = 0; bOk && i < length; ++i) bOk = data[i] == Pattern(m_nOffset + i);
    if (data != nullptr) m_nOffset += length;
    m_iLastType = type;
    m_blocks.push_back({type, data == nullptr, length, bOk});
    m_nBytes += data != nullptr ? length : 0;
  }
  void OnReceiveEnd() override { ++m_iEnds; }

  std::vector<Block> Blocks() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks;
  }
  std::atomic<int> m_iEnds{0};
  std::atomic<size_t> m_nBytes{0};

 private:
  std::mutex m_mutex;
  std::vector<Block> m_blocks;
  int m_iLastType = -1;
  size_t m_nOffset = 0;
};

// Server peer: args = pipe name, mode, marker file.
BASE_TEST_PEER(StreamServer) {
  CStreamPipeLine server(args[0], CPipeLine::SERVER_SIDE, nullptr);
  if (!server.Connect()) return 2;
  const std::string& mode = args[1];
  if (mode == "blocks") {
    const std::vector<char> data = PatternData(250000);
    if (!server.TransStream(7, data.data(), 250000)) return 3;
    if (!server.TransStream(5, nullptr, 4294967295u)) return 4;
    if (!server.TransStream(300, data.data(), 1)) return 5;
    if (!server.TransStream(8, data.data(), 0)) return 6;
    if (!server.TransStream(9, data.data(), 102392)) return 7;
    if (!server.TransStream(10, data.data(), 102393)) return 8;
    if (server.TransStream(11, nullptr, 10)) return 9;
    if (!server.TransStream(12, nullptr, SIZE_MAX)) return 10;  // not the empty-block request
    return 0;
  }
  if (mode == "flood") {
    const std::vector<char> data = PatternData(1 << 20);
    while (server.TransStream(1, data.data(), data.size())) {
    }
    return 0;
  }
  if (mode == "huge") {
    // Pages are only touched where a block starts, so the 2 GiB stay mostly unmapped.
    const size_t n = (size_t{1} << 31) + 1000;
    std::unique_ptr<char[]> data(new char[n]);
    for (size_t i = 0; i < n; i += 102392) std::memcpy(&data[i], &i, sizeof(i));
    return server.TransStream(3, data.get(), n) ? 0 : 3;
  }
  // "silent": the connection stays quiet until the test is done with it.
  pipetest::WaitUntil([&] { return pipetest::FileExists(args[2]); }, 15000);
  return 0;
}

// Raw server peer writing one 10008-byte block in two parts: args = path name, split, marker.
BASE_TEST_PEER(RawStreamServer) {
  Base::platform::CPipeChannel server;
  if (!server.Create(args[0], Base::platform::PipeChannelType::kStream) || !server.Accept())
    return 2;
  const size_t nSplit = std::stoul(args[1]);
  const std::vector<char> payload = PatternData(10000);
  std::vector<char> block = {'p', 'k', 'g', 42, 0x10, 0x27, 0, 0};  // 10000 bytes
  block.insert(block.end(), payload.begin(), payload.end());
  if (server.Write(block.data(), nSplit).eStatus != Base::platform::PipeIoStatus::kOk) return 3;
  if (!pipetest::WaitUntil([&] { return pipetest::FileExists(args[2]); })) return 4;
  if (server.Write(block.data() + nSplit, block.size() - nSplit).eStatus !=
      Base::platform::PipeIoStatus::kOk)
    return 5;
  return 0;
}

// One block on the wire: the 8-byte header (the length field as given), then the payload.
std::vector<char> WireBlock(unsigned char iType, uint32_t nLengthField, size_t nPayload) {
  std::vector<char> block = {'p',
                             'k',
                             'g',
                             static_cast<char>(iType),
                             static_cast<char>(nLengthField & 0xFF),
                             static_cast<char>((nLengthField >> 8) & 0xFF),
                             static_cast<char>((nLengthField >> 16) & 0xFF),
                             static_cast<char>(nLengthField >> 24)};
  const std::vector<char> payload = PatternData(nPayload);
  block.insert(block.end(), payload.begin(), payload.end());
  return block;
}

// A stream written in parts: each part after the first is sent once the client has logged the
// incomplete rest of the one before, so every part is one read. Parts stay below the size the
// kernel queues as one piece.
struct PartsCase {
  const char* pszName;
  std::vector<std::vector<char>> parts;
  std::vector<int> findNext;  // "FindNext is failed.[N]" after each part but the last
  std::vector<std::pair<int, size_t>> blocks;
};

std::vector<PartsCase> PartsCases() {
  std::vector<PartsCase> cases;
  {
    // A block over three reads: every incomplete read logs all the bytes held.
    const std::vector<char> a = WireBlock(42, 10000, 10000);
    cases.push_back({"three reads",
                     {{a.begin(), a.begin() + 5000},
                      {a.begin() + 5000, a.begin() + 7000},
                      {a.begin() + 7000, a.end()}},
                     {5000, 7000},
                     {{42, 10000}}});
  }
  {
    // The read completing a block brings the start of the next one too.
    std::vector<char> ab = WireBlock(42, 10000, 10000);
    const std::vector<char> b = WireBlock(43, 20, 20);
    ab.insert(ab.end(), b.begin(), b.end());
    cases.push_back({"rest and next start",
                     {{ab.begin(), ab.begin() + 5000},
                      {ab.begin() + 5000, ab.begin() + 10011},
                      {ab.begin() + 10011, ab.end()}},
                     {5000, 10011},
                     {{42, 10000}, {43, 20}}});
  }
  {
    // A length field that can never be met: the bytes pile up until the next read would
    // overflow the 204800-byte collection, which then starts afresh with that read.
    PartsCase c{"corrupt length", {}, {}, {{44, 10000}}};
    std::vector<char> first = WireBlock(9, 0xFFFFFFFFu, 0);
    first.resize(30000, 'f');
    c.parts.push_back(first);
    for (int i = 1; i < 6; ++i) c.parts.push_back(std::vector<char>(30000, 'f'));
    c.parts.push_back(std::vector<char>(20000, 'f'));
    c.parts.push_back(WireBlock(44, 10000, 10000));
    for (int n = 30000; n <= 180000; n += 30000) c.findNext.push_back(n);
    c.findNext.push_back(200000);
    cases.push_back(c);
  }
  return cases;
}

// Raw server peer (a bare channel, not a channel): args = path name, case index, marker prefix.
BASE_TEST_PEER(RawStreamParts) {
  Base::platform::CPipeChannel server;
  if (!server.Create(args[0], Base::platform::PipeChannelType::kStream) || !server.Accept())
    return 2;
  const PartsCase c = PartsCases()[std::stoul(args[1])];
  for (size_t i = 0; i < c.parts.size(); ++i) {
    if (i > 0 &&
        !pipetest::WaitUntil([&] { return pipetest::FileExists(args[2] + std::to_string(i)); }))
      return 3;
    if (server.Write(c.parts[i].data(), c.parts[i].size()).eStatus !=
        Base::platform::PipeIoStatus::kOk)
      return 4;
  }
  return 0;
}

class CStreamPipeLineTest : public pipetest::CPipeDirTest {
 protected:
  // Starts a server peer and waits until its pipe exists.
  void StartServer(const char* pszPeer, const std::vector<std::string>& args) {
    StartServer(m_peer, pszPeer, args);
  }
  void StartServer(Base::platform::CChildProcess& peer, const char* pszPeer,
                   const std::vector<std::string>& args) {
    ASSERT_TRUE(testsupport::StartPeer(peer, pszPeer, args));
    ASSERT_TRUE(pipetest::WaitUntil([&] { return PipeExists("st"); }));
  }

  Base::platform::CChildProcess m_peer;
  CRecordingListener m_listener;
};

TEST_F(CStreamPipeLineTest, BlocksArriveSplitTypedAndInOrder) {
  StartServer("StreamServer", {PipeName("st"), "blocks", ""});
  CStreamPipeLine client(PipeName("st"), CPipeLine::CLIENT_SIDE, &m_listener);
  ASSERT_TRUE(client.IsConnect());
  EXPECT_FALSE(client.Connect());
  // The client only reads; a call that writes nothing still succeeds.
  EXPECT_FALSE(client.TransStream(1, "abc", 3));
  EXPECT_FALSE(client.TransStream(1, nullptr, 4294967295u));
  EXPECT_TRUE(client.TransStream(1, "abc", 0));
  ASSERT_TRUE(m_peer.Wait(10000));
  EXPECT_EQ(0, m_peer.ExitCode());
  // The server's end closed: the loop ends by itself.
  ASSERT_TRUE(pipetest::WaitUntil([&] { return m_listener.m_iEnds.load() == 1; }));
  client.Close();
  EXPECT_EQ(1, m_listener.m_iEnds.load());

  struct Expected {
    int iType;
    bool bNull;
    size_t nLength;
  };
  const Expected kExpected[] = {{7, false, 102392},  {7, false, 102392}, {7, false, 45216},
                                {2, true, SIZE_MAX}, {44, false, 1},     {9, false, 102392},
                                {10, false, 102392}, {10, false, 1}};
  const std::vector<Block> blocks = m_listener.Blocks();
  ASSERT_EQ(std::size(kExpected), blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kExpected[i].iType, blocks[i].iType);
    EXPECT_EQ(kExpected[i].bNull, blocks[i].bNullData);
    EXPECT_EQ(kExpected[i].nLength, blocks[i].nLength);
    if (!kExpected[i].bNull) {
      EXPECT_TRUE(blocks[i].bPatternOk);
    }
  }
}

TEST_F(CStreamPipeLineTest, BlockSplitOverTwoReadsIsDeliveredOnceAfterTheSecond) {
  for (const char* pszSplit : {"3", "5000"}) {
    SCOPED_TRACE(pszSplit);
    pipetest::CLogCollector log(kolog::kInfo);
    CRecordingListener listener;
    const std::string marker = Marker(std::string("more") + pszSplit);
    Base::platform::CChildProcess peer;
    StartServer(peer, "RawStreamServer", {PipeName("st"), pszSplit, marker});
    CStreamPipeLine client(PipeName("st"), CPipeLine::CLIENT_SIDE, &listener);
    ASSERT_TRUE(client.IsConnect());
    const std::string findNext =
        "[Base::CStreamPipeLineImpl::DoReceiveData line=811] - FindNext "
        "is failed.[" +
        std::string(pszSplit) + "]";
    ASSERT_TRUE(pipetest::WaitUntil([&] { return log.Count(findNext) == 1; }));
    EXPECT_TRUE(listener.Blocks().empty());
    pipetest::TouchFile(marker);
    ASSERT_TRUE(pipetest::WaitUntil([&] { return listener.m_iEnds.load() == 1; }));
    client.Close();
    const std::vector<Block> blocks = listener.Blocks();
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(42, blocks[0].iType);
    EXPECT_EQ(10000u, blocks[0].nLength);
    EXPECT_TRUE(blocks[0].bPatternOk);
    EXPECT_TRUE(peer.Wait(10000));
    EXPECT_EQ(0, peer.ExitCode());
    EXPECT_EQ(1u, log.Count("[Base::CStreamPipeLineImpl::CreatePipeLine line=681] - "
                            "CreatePipeLine pipe [" +
                            PipeName("st") + "] succ, the mode is 1."));
  }
}

TEST_F(CStreamPipeLineTest, KilledServerEndsTheLoopOnce) {
  StartServer("StreamServer", {PipeName("st"), "flood", ""});
  CStreamPipeLine client(PipeName("st"), CPipeLine::CLIENT_SIDE, &m_listener);
  ASSERT_TRUE(client.IsConnect());
  ASSERT_TRUE(pipetest::WaitUntil([&] { return m_listener.m_nBytes.load() > (4u << 20); }));
  ASSERT_TRUE(m_peer.Kill());
  ASSERT_TRUE(pipetest::WaitUntil([&] { return m_listener.m_iEnds.load() == 1; }));
  client.Close();
  EXPECT_EQ(1, m_listener.m_iEnds.load());
  for (const Block& block : m_listener.Blocks()) ASSERT_EQ(1, block.iType);
}

TEST_F(CStreamPipeLineTest, CloseWithSilentServerEndsTheLoopOnce) {
  pipetest::CLogCollector log;
  StartServer("StreamServer", {PipeName("st"), "silent", Marker("done")});
  {
    CStreamPipeLine client(PipeName("st"), CPipeLine::CLIENT_SIDE, &m_listener);
    ASSERT_TRUE(client.IsConnect());
    // The receive thread is blocked in its read (or just about to start it).
    ASSERT_TRUE(pipetest::WaitUntil([&] { return log.Count("ReadFile start.") > 0; }));
    CStreamPipeLine copy(client);
    client.Close();
    EXPECT_EQ(1, m_listener.m_iEnds.load());
    EXPECT_FALSE(copy.IsConnect());
  }
  EXPECT_EQ(1, m_listener.m_iEnds.load());
  EXPECT_EQ(1u, log.Count("CloseHandle called in CPipeLine::CPipeLineImpl::Close."));
  pipetest::TouchFile(Marker("done"));
  EXPECT_TRUE(m_peer.Wait(10000));
}

TEST_F(CStreamPipeLineTest, CloseRightAfterOpeningNeverHangs) {
  // The cancel may come before the receive thread starts its first read.
  for (int i = 0; i < 20; ++i) {
    CStreamPipeLine server(PipeName("race"), CPipeLine::SERVER_SIDE, nullptr);
    CRecordingListener listener;
    CStreamPipeLine client(PipeName("race"), CPipeLine::CLIENT_SIDE, &listener);
    ASSERT_TRUE(client.IsConnect());
    client.Close();
    EXPECT_EQ(1, listener.m_iEnds.load());
  }
}

TEST_F(CStreamPipeLineTest, LengthOf2GiBAndMoreGoesOutWholeAndInOrder) {
#if defined(__SANITIZE_THREAD__)
  // The thread checker maps shadow for the whole 2 GiB buffer, which takes longer than the test
  // may; the case holds no threading of its own.
  GTEST_SKIP();
#endif
  StartServer("StreamServer", {PipeName("st"), "huge", ""});
  constexpr size_t kSize = (size_t{1} << 31) + 1000;
  struct CCounting : CStreamPipeLine::CListener {
    void OnReceiveStream(int type, const char* data, size_t length) override {
      size_t iIndex = 0;
      std::memcpy(&iIndex, data, sizeof(iIndex));
      bOk = bOk && type == 3 && iIndex == nTotal && (length == 102392 || nTotal + length == kSize);
      nTotal += length;
    }
    void OnReceiveEnd() override { bEnded = true; }
    size_t nTotal = 0;
    bool bOk = true;
    std::atomic<bool> bEnded{false};
  } listener;
  CStreamPipeLine client(PipeName("st"), CPipeLine::CLIENT_SIDE, &listener);
  ASSERT_TRUE(client.IsConnect());
  ASSERT_TRUE(m_peer.Wait(60000));
  EXPECT_EQ(0, m_peer.ExitCode());
  ASSERT_TRUE(pipetest::WaitUntil([&] { return listener.bEnded.load(); }, 60000));
  client.Close();
  EXPECT_TRUE(listener.bOk);
  EXPECT_EQ(kSize, listener.nTotal);
}

TEST_F(CStreamPipeLineTest, OneWayChannelsAndChannelsWithoutPeer) {
  {
    CRecordingListener listener;
    CStreamPipeLine noServer(PipeName("none"), CPipeLine::CLIENT_SIDE, &listener);
    EXPECT_FALSE(noServer.IsConnect());
    noServer.Close();
    EXPECT_EQ(0, listener.m_iEnds.load());
  }

  CStreamPipeLine server(PipeName("lonely"), CPipeLine::SERVER_SIDE, nullptr);
  EXPECT_TRUE(server.IsConnect());
  EXPECT_FALSE(server.TransStream(1, "abc", 3));  // no client accepted yet
  {
    CStreamPipeLine second(PipeName("lonely"), CPipeLine::SERVER_SIDE, nullptr);
    EXPECT_FALSE(second.IsConnect());
    EXPECT_FALSE(second.TransStream(1, "abc", 3));
  }
  {
    CStreamPipeLine client(PipeName("lonely"), CPipeLine::CLIENT_SIDE, &m_listener);
    ASSERT_TRUE(server.Connect());
    server.Read();  // the server only writes: returns at once
    EXPECT_TRUE(server.TransStream(1, "abc", 3));
    ASSERT_TRUE(pipetest::WaitUntil([&] { return m_listener.Blocks().size() == 1; }));
  }
  EXPECT_EQ(1, m_listener.m_iEnds.load());
  CStreamPipeLine bad(PipeName("../x"), CPipeLine::SERVER_SIDE, nullptr);
  EXPECT_FALSE(bad.IsConnect());
}

TEST_F(CStreamPipeLineTest, ReadsEndingAnywhereLogHeldBytesAndDeliverEachBlockOnce) {
  const std::vector<PartsCase> cases = PartsCases();
  for (size_t iCase = 0; iCase < cases.size(); ++iCase) {
    const PartsCase& c = cases[iCase];
    SCOPED_TRACE(c.pszName);
    pipetest::CLogCollector log(kolog::kInfo);
    CRecordingListener listener;
    const std::string marker = Marker("part" + std::to_string(iCase) + "-");
    Base::platform::CChildProcess peer;
    StartServer(peer, "RawStreamParts", {PipeName("st"), std::to_string(iCase), marker});
    CStreamPipeLine client(PipeName("st"), CPipeLine::CLIENT_SIDE, &listener);
    ASSERT_TRUE(client.IsConnect());
    std::vector<std::string> expectedLog = {
        "KodecInfo|3|[Base::CStreamPipeLineImpl::CreatePipeLine line=681] - CreatePipeLine pipe "
        "[" +
        PipeName("st") + "] succ, the mode is 1."};
    for (size_t i = 0; i < c.findNext.size(); ++i) {
      expectedLog.push_back(
          "KodecInfo|3|[Base::CStreamPipeLineImpl::DoReceiveData line=811] - FindNext is "
          "failed.[" +
          std::to_string(c.findNext[i]) + "]");
      ASSERT_TRUE(pipetest::WaitUntil([&] { return log.Lines() == expectedLog; }))
          << "after part " << i << ", " << log.Lines().size() << " lines";
      pipetest::TouchFile(marker + std::to_string(i + 1));
    }
    ASSERT_TRUE(pipetest::WaitUntil([&] { return listener.m_iEnds.load() == 1; }));
    client.Close();
    EXPECT_TRUE(peer.Wait(10000));
    EXPECT_EQ(0, peer.ExitCode());
    const std::vector<Block> blocks = listener.Blocks();
    ASSERT_EQ(c.blocks.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(c.blocks[i].first, blocks[i].iType);
      EXPECT_EQ(c.blocks[i].second, blocks[i].nLength);
      EXPECT_TRUE(blocks[i].bPatternOk);
    }
    // The last read completed everything: nothing more was logged at this level.
    EXPECT_EQ(expectedLog, log.Lines());
  }
}

// A bare channel reading what a server channel writes sees exactly the documented blocks.
TEST_F(CStreamPipeLineTest, RawClientReadsTheExactBlockBytes) {
  StartServer("StreamServer", {PipeName("st"), "blocks", ""});
  Base::platform::CPipeChannel raw;
  ASSERT_EQ(Base::platform::PipeOpenStatus::kOpened,
            raw.Open(PipeName("st"), Base::platform::PipeChannelType::kStream));
  std::vector<char> wire;
  std::vector<char> chunk(65536);
  for (;;) {
    const Base::platform::PipeIoResult result = raw.Read(chunk.data(), chunk.size());
    if (result.eStatus != Base::platform::PipeIoStatus::kOk) break;
    wire.insert(wire.end(), chunk.begin(), chunk.begin() + result.nBytes);
  }
  ASSERT_TRUE(m_peer.Wait(10000));
  EXPECT_EQ(0, m_peer.ExitCode());

  const std::vector<char> data = PatternData(250000);
  std::vector<char> expected;
  auto append = [&](unsigned char iType, size_t nFrom, size_t nLength) {
    std::vector<char> block = WireBlock(iType, static_cast<uint32_t>(nLength), 0);
    block.insert(block.end(), data.begin() + nFrom, data.begin() + nFrom + nLength);
    expected.insert(expected.end(), block.begin(), block.end());
  };
  append(7, 0, 102392);
  append(7, 102392, 102392);
  append(7, 204784, 45216);
  append(5, 0, 0);
  append(44, 0, 1);
  append(9, 0, 102392);
  append(10, 0, 102392);
  append(10, 102392, 1);
  ASSERT_EQ(expected.size(), wire.size());
  EXPECT_TRUE(expected == wire);
  // The headers spelled out: "pkg", the type byte, the little-endian length.
  const char kFirst[] = {'p', 'k', 'g', 7, static_cast<char>(0xF8), static_cast<char>(0x8F), 1, 0};
  EXPECT_EQ(0, std::memcmp(wire.data(), kFirst, 8));
  const char kEmpty[] = {'p', 'k', 'g', 5, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(wire.data() + 3 * 8 + 250000, kEmpty, 8));
}

// Every write and read of a stream channel pair in one process, line by line as logged.
TEST_F(CStreamPipeLineTest, WritesAndReadsAreLoggedWithTheirCounts) {
  pipetest::CLogCollector log;
  const std::string name = PipeName("logs");
  CStreamPipeLine server(name, CPipeLine::SERVER_SIDE, nullptr);
  CStreamPipeLine client(name, CPipeLine::CLIENT_SIDE, &m_listener);
  ASSERT_TRUE(server.Connect());
  const std::vector<char> data = PatternData(3);
  EXPECT_TRUE(server.TransStream(1, data.data(), 3));
  EXPECT_TRUE(server.TransStream(6, nullptr, 4294967295u));
  ASSERT_TRUE(pipetest::WaitUntil([&] { return m_listener.Blocks().size() == 2; }));
  server.Close();
  ASSERT_TRUE(pipetest::WaitUntil([&] { return m_listener.m_iEnds.load() == 1; }));
  client.Close();

  const std::string ts = "KodecTrace|1|[Base::CStreamPipeLineImpl::TransStream line=";
  const std::string rd = "KodecTrace|1|[Base::CPipeLine::CPipeLineImpl::AsynReceiveData line=";
  pipetest::ExpectLineCounts(
      log,
      {
          {ts + "764] - WriteFile start. m_hPipe:%p, dwBuffWrite:0, m_strPipeName:" + name + ".",
           1},
          {ts + "766] - WriteFile end. bOK:1, m_hPipe:%p, dwBuffWrite:11, m_strPipeName:" + name +
               ".",
           1},
          {ts + "740] - WriteFile start. m_hPipe:%p, dwBuffWrite:0, m_strPipeName:" + name + ".",
           1},
          {ts + "742] - WriteFile end. bOK:1, m_hPipe:%p, dwBuffWrite:8, m_strPipeName:" + name +
               ".",
           1},
          // The server's end closed: the last read fails and ends the loop.
          {rd + "309] - ReadFile end. bOK:0, m_strPipeName:" + name + ", m_hPipe:%p.", 1},
          {"KodecInfo|3|[Base::CStreamPipeLineImpl::CreatePipeLine line=681] - CreatePipeLine pipe "
           "[" +
               name + "] succ, the mode is 1.",
           1},
      });
  const size_t nReads =
      log.CountExact(rd + "307] - ReadFile start. m_strPipeName:" + name + ", m_hPipe:%p.");
  EXPECT_GE(nReads, 2u);
  EXPECT_EQ(nReads - 1, log.CountExact(rd + "309] - ReadFile end. bOK:1, m_strPipeName:" + name +
                                       ", m_hPipe:%p."));
}

}  // namespace
