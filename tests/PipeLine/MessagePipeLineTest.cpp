#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Base/PipeLine.h"
#include "Base/VpConfig.h"
#include "platform/PipeChannel.h"
#include "tests/PipeLine/PipeTestSupport.h"
#include "Base/StringUtil.h"
#include "tests/support/Peer.h"
#include "tests/support/Platform.h"

namespace {

using Base::CMessagePipeLine;
using Base::CPipeLine;

// The two strings differ only where a text is longer than 8191 bytes or holds a NUL.
struct TextCase {
  std::string strSent;
  std::string strReceived;
};

// What the client peer sends, and what the server must receive for each.
const std::vector<TextCase>& TextCases() {
  // 9000 bytes arrive as 8191, and the five bytes "ab", NUL, "cd" arrive as "ab". The explicit
  // length 5 is needed, since a plain literal would already stop at the NUL here. "last" must stay
  // the final entry and appear nowhere else, because ServeClientPeer stops reading at it.
  static const std::vector<TextCase> kCases = {
      {"", ""},
      {"a", "a"},
      {std::string(8191, 'x'), std::string(8191, 'x')},
      {std::string(9000, 'y'), std::string(8191, 'y')},
      {std::string("ab\0cd", 5), "ab"},
      {"last", "last"},
  };
  return kCases;
}

// Keeps the received texts in order of arrival. OnReceiveEnd is not overridden, so the end of a
// connection leaves no entry.
class CCollectingListener : public CMessagePipeLine::CListener {
 public:
  void OnReceiveMessage(const std::string& message) override { m_messages.push_back(message); }
  std::vector<std::string> m_messages;
};

// Client peer: args = pipe name, marker file, mode ("texts" or "hook").
BASE_TEST_PEER(MessageClient) {
  // Declared before the pipe line that holds its address, so it is destroyed after it. The tests
  // below keep the same order.
  CCollectingListener listener;
  CMessagePipeLine client(args[0], CPipeLine::CLIENT_SIDE, &listener);
  if (!client.IsConnect()) return 2;
  if (args[2] == "texts") {
    // All of them queue up before the server accepts.
    for (const TextCase& c : TextCases())
      if (!client.TransMessage(c.strSent)) return 3;
  } else {
    // With the switch at 1, a text holding both words must be refused, while each word alone still
    // passes. Back at 0, the same combined text must go through.
    CVpConfig::m_iReStartDpErrType = 1;
    if (client.TransMessage("request:enter_digital_zoom")) return 4;
    if (!client.TransMessage("request") || !client.TransMessage("enter_digital_zoom")) return 5;
    CVpConfig::m_iReStartDpErrType = 0;
    if (!client.TransMessage("request:enter_digital_zoom")) return 6;
    if (!client.TransMessage("last")) return 7;
  }
  // Touched only after the last send, because the server takes this file as the sign that
  // everything is queued.
  pipetest::TouchFile(args[1]);
  // One read must deliver exactly "ack", the answer the server sends once it has read up to
  // "last".
  client.Read();
  return listener.m_messages == std::vector<std::string>{"ack"} ? 0 : 8;
}

// Server peer that never accepts: args = pipe name. It waits to be killed.
BASE_TEST_PEER(IdleMessageServer) {
  // No listener is needed, as this peer never reads.
  CMessagePipeLine server(args[0], CPipeLine::SERVER_SIDE, nullptr);
  if (!server.IsConnect()) return 2;
  // The condition never holds, so the peer stays for 15 seconds at most and then ends by itself if
  // nobody kills it.
  pipetest::WaitUntil([] { return false; }, 15000);
  return 0;
}

using Base::platform::CPipeChannel;
using Base::platform::PipeChannelType;
using Base::platform::PipeIoStatus;

// The bytes a channel puts on the wire for each text it sends: the text up to its first NUL and
// 8191 bytes, then zeros up to the text's size plus one, at most 8192.
struct WireCase {
  // The text as passed to TransMessage.
  std::string strText;
  // The exact message expected at the other end, padding included.
  std::string strWire;
};

const std::vector<WireCase>& WireCases() {
  // "ab", NUL, "cd" has size 5, so 6 bytes go out: "ab" and four zeros, with "cd" left out. For
  // 9000 bytes the size plus one is 9001, which is capped at 8192: 8191 bytes of text and one NUL.
  static const std::vector<WireCase> kCases = {
      {"abc", std::string("abc\0", 4)},
      {"", std::string(1, '\0')},
      {std::string("ab\0cd", 5), std::string("ab\0\0\0\0", 6)},
      {std::string(8191, 'w'), std::string(8191, 'w') + '\0'},
      {std::string(9000, 'z'), std::string(8191, 'z') + '\0'},
  };
  return kCases;
}

// Reads one message from a bare channel; false unless it is exactly strWire.
bool ReceiveExactly(CPipeChannel& socket, const std::string& strWire) {
  // Larger than the longest expected message of 8192 bytes, so a message that is too long shows up
  // as extra bytes. The filler is not zero, so bytes that were never written cannot pass for the
  // expected padding.
  std::string buffer(9000, 'u');
  const Base::platform::PipeIoResult result = socket.Read(&buffer[0], buffer.size());
  return result.eStatus == PipeIoStatus::kOk && buffer.substr(0, result.nBytes) == strWire;
}

// Sends the bytes as they are, adding no NUL, which lets the raw cases include an empty message
// and one without a terminator.
bool SendRaw(CPipeChannel& socket, const std::string& strBytes) {
  return socket.Write(strBytes.data(), strBytes.size()).eStatus == PipeIoStatus::kOk;
}

// Messages a bare peer sends, and what a channel's Read() calls hand over: an empty message is
// read past, a message without NUL is taken whole, a NUL ends the text.
const std::vector<std::string>& RawSent() {
  // Four messages go out but three texts come back: "hi", then "no-nul" after the empty message is
  // passed over, then "a" from the four bytes "a", NUL, "b", NUL.
  static const std::vector<std::string> kSent = {std::string("hi\0", 3), "", "no-nul",
                                                 std::string("a\0b\0", 4)};
  return kSent;
}
// Its size is also the number of Read() calls the test makes, so it must match what RawSent()
// yields.
const std::vector<std::string>& RawDelivered() {
  static const std::vector<std::string> kDelivered = {"hi", "no-nul", "a"};
  return kDelivered;
}

// Bare client peer (a bare channel, not a pipe line): args = pipe name.
BASE_TEST_PEER(RawMessageClient) {
  CPipeChannel raw;
  // The pipe must already exist at this point; the test constructs its server channel before
  // starting this peer.
  if (raw.Open(args[0], PipeChannelType::kMessage) != Base::platform::PipeOpenStatus::kOpened)
    return 2;
  for (const std::string& bytes : RawSent())
    if (!SendRaw(raw, bytes)) return 3;
  // The exit code is 10 plus the index of the failing wire case, for example 13 for the 8191-byte
  // text, which keeps it apart from codes 2 and 3.
  for (size_t i = 0; i < WireCases().size(); ++i)
    if (!ReceiveExactly(raw, WireCases()[i].strWire)) return 10 + static_cast<int>(i);
  return 0;
}

// Bare server peer: args = pipe name. Checks the client's texts, then answers.
BASE_TEST_PEER(RawMessageServer) {
  CPipeChannel raw;
  // Create() makes the pipe visible to the waiting test, and Accept() then takes its client.
  if (!raw.Create(args[0], PipeChannelType::kMessage) || !raw.Accept()) return 2;
  for (size_t i = 0; i < WireCases().size(); ++i)
    if (!ReceiveExactly(raw, WireCases()[i].strWire)) return 10 + static_cast<int>(i);
  for (const std::string& bytes : RawSent())
    if (!SendRaw(raw, bytes)) return 3;
  return 0;
}

// INVALID_HANDLE_VALUE as the log lines print it (the C runtimes spell %p differently).
std::string NoHandle() { return Base::StringUtil::str_fmt("%p", INVALID_HANDLE_VALUE); }

class CMessagePipeLineTest : public pipetest::CPipeDirTest {
 protected:
  // Serves one client peer in the given mode; returns what the server received up to "last".
  std::vector<std::string> ServeClientPeer(const std::string& mode) {
    CCollectingListener listener;
    CMessagePipeLine server(PipeName("msg"), CPipeLine::SERVER_SIDE, &listener);
    EXPECT_TRUE(server.IsConnect());
    testsupport::CChildProcess peer;
    EXPECT_TRUE(
        testsupport::StartPeer(peer, "MessageClient", {PipeName("msg"), Marker("sent"), mode}));
    // The client has connected and written everything before the server accepts it (on Windows
    // a writer waits once the pipe's 8192-byte buffer is full: there the texts queue up as far
    // as it holds, and the rest follows as the server reads).
    if (!testsupport::kWindows) {
      EXPECT_TRUE(pipetest::WaitUntil([&] { return pipetest::FileExists(Marker("sent")); }));
    }
    EXPECT_TRUE(server.Connect());
    EXPECT_FALSE(PipeOpenToAClient("msg"));
    while (listener.m_messages.size() < 20 &&
           (listener.m_messages.empty() || listener.m_messages.back() != "last")) {
      const size_t nBefore = listener.m_messages.size();
      server.Read();
      if (listener.m_messages.size() == nBefore) break;
    }
    EXPECT_TRUE(server.TransMessage("ack"));
    EXPECT_TRUE(peer.Wait(10000));
    EXPECT_EQ(0, peer.ExitCode());
    // The peer is gone: writes fail without ending this process, reads end without a callback.
    const size_t nReceived = listener.m_messages.size();
    EXPECT_FALSE(server.TransMessage("late"));
    server.Read();
    EXPECT_EQ(nReceived, listener.m_messages.size());
    return listener.m_messages;
  }
};

// All texts are queued before the server accepts, so this also shows that message boundaries
// survive: six sends give six separate texts, the empty one included.
TEST_F(CMessagePipeLineTest, QueuedTextsArriveOneByOneAndCutAtNulOr8191) {
  const std::vector<std::string> received = ServeClientPeer("texts");
  ASSERT_EQ(TextCases().size(), received.size());
  for (size_t i = 0; i < received.size(); ++i) {
    SCOPED_TRACE(i);
    // Comparing the sizes and then a plain bool keeps thousands of characters out of the output
    // when a case fails.
    EXPECT_EQ(TextCases()[i].strReceived.size(), received[i].size());
    EXPECT_TRUE(TextCases()[i].strReceived == received[i]);
  }
}

// The peer sends the combined text twice. The first is refused and must not arrive; the one
// expected here is the second, sent after the switch went back to 0.
TEST_F(CMessagePipeLineTest, DigitalZoomSwitchRefusesOnlyTextsWithBothWords) {
  const std::vector<std::string> expected = {"request", "enter_digital_zoom",
                                             "request:enter_digital_zoom", "last"};
  EXPECT_EQ(expected, ServeClientPeer("hook"));
}

// The constructor itself does the retrying, so timing it measures the whole wait. Afterwards the
// object is usable but not connected, and sending fails.
TEST_F(CMessagePipeLineTest, ClientWithoutServerGivesUpAfterFortyAttempts) {
  pipetest::CLogCollector log(kolog::kInfo);
  const auto start = std::chrono::steady_clock::now();
  CMessagePipeLine client(PipeName("nobody"), CPipeLine::CLIENT_SIDE, nullptr);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(client.IsConnect());
  EXPECT_FALSE(client.TransMessage("x"));
  // Forty pauses of 50 ms.
  EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
  EXPECT_EQ(40u, log.Count("- CreatePipeLine start"));
  EXPECT_EQ(40u, log.Count("]CreatePipeLine failed,retry count="));
  // The retry count starts at 0, so the fortieth and last attempt logs 39.
  EXPECT_EQ(1u, log.Count("[Base::CMessagePipeLineImpl::CreatePipeLine line=442] - "
                          "[m_strPipeName=" +
                          PipeName("nobody") + "]CreatePipeLine failed,retry count=39"));
  EXPECT_EQ(40u, log.Count("[Base::CMessagePipeLineImpl::CreatePipeLine line=447] - "
                           "WaitNamedPipeA timeout.The pipe name is [" +
                           PipeName("nobody") + "]"));
}

// The retries must pick up a server that appears while the client is still being constructed.
TEST_F(CMessagePipeLineTest, ClientConnectsOnLaterAttemptWhenServerComesLate) {
  pipetest::CLogCollector log(kolog::kInfo);
  CCollectingListener listener;
  std::unique_ptr<CMessagePipeLine> client;
  // The constructor blocks while it retries, so it runs on its own thread and leaves this one free
  // to create the server.
  std::thread connecting([&] {
    client.reset(new CMessagePipeLine(PipeName("late"), CPipeLine::CLIENT_SIDE, nullptr));
  });
  // The count starts at 0, so seeing 1 means that two attempts have already failed before the
  // server exists.
  ASSERT_TRUE(pipetest::WaitUntil([&] { return log.Count("retry count=1") > 0; }));
  CMessagePipeLine server(PipeName("late"), CPipeLine::SERVER_SIDE, &listener);
  // The thread writes the client pointer, so it must be joined before the pointer is read here.
  connecting.join();
  ASSERT_TRUE(client->IsConnect());
  EXPECT_TRUE(server.Connect());
  EXPECT_EQ(1u, log.Count("[Base::CMessagePipeLineImpl::ServerSideConnect line=503] - "
                          "ConnectNamedPipe [" +
                          PipeName("late") + "] successfully."));
  bool bSucceedLogged = false;
  // Which attempt succeeds depends on timing. Attempts 0 and 1 have failed by now and 39 is the
  // last one, so any i from 2 to 39 is accepted.
  for (int i = 2; i < 40; ++i)
    if (log.Count("[m_strPipeName=" + PipeName("late") + ", i=" + std::to_string(i) +
                  "]CreatePipeLine succeed") == 1)
      bSucceedLogged = true;
  EXPECT_TRUE(bSucceedLogged);
  EXPECT_TRUE(client->TransMessage("hello"));
  server.Read();
  EXPECT_EQ(std::vector<std::string>{"hello"}, listener.m_messages);
}

TEST_F(CMessagePipeLineTest, ServerSideStatesAndRepeatedClose) {
  pipetest::CLogCollector log;
  CCollectingListener listener;
  CMessagePipeLine server(PipeName("s"), CPipeLine::SERVER_SIDE, &listener);
  EXPECT_TRUE(server.IsConnect());
  EXPECT_EQ(PipeName("s"), server.PipeName());
  EXPECT_TRUE(PipeExists("s"));
  // A second server of the name is refused while the first one listens.
  CMessagePipeLine second(PipeName("s"), CPipeLine::SERVER_SIDE, nullptr);
  EXPECT_FALSE(second.IsConnect());
  EXPECT_FALSE(second.Connect());

  CMessagePipeLine client(PipeName("s"), CPipeLine::CLIENT_SIDE, nullptr);
  ASSERT_TRUE(client.IsConnect());
  EXPECT_FALSE(client.Connect());
  ASSERT_TRUE(server.Connect());
  EXPECT_TRUE(server.Connect());  // already connected

  server.Close();
  EXPECT_FALSE(server.IsConnect());
  EXPECT_FALSE(server.Connect());
  EXPECT_FALSE(server.TransMessage("x"));
  server.Read();
  EXPECT_TRUE(listener.m_messages.empty());
  EXPECT_EQ(1u, log.Count("[Base::CPipeLine::CPipeLineImpl::Close line=167] - CloseHandle called "
                          "in CPipeLine::CPipeLineImpl::Close. m_strPipeName:" +
                          PipeName("s") + "."));
  log.Clear();
  server.Close();
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_NE(std::string::npos,
            lines[0].find("KodecTrace|1|[Base::CPipeLine::CPipeLineImpl::WaitForThread line=184] "
                          "- [m_hPipe=" +
                          NoHandle() +
                          "]CPipeLine::CPipeLineImpl::WaitForThread "
                          "called."));
  EXPECT_NE(std::string::npos, lines[1].find("line=196] - [m_hPipe=" + NoHandle() +
                                             "]CPipeLine::"
                                             "CPipeLineImpl::WaitForThread end."));
  // The client sees the server gone.
  EXPECT_FALSE(client.TransMessage("x"));
}

// Destroying an open server logs the thread wait twice, but cancels and closes the handle only
// once.
TEST_F(CMessagePipeLineTest, DestructionClosesOnceAndWaitsOnceMore) {
  pipetest::CLogCollector log;
  { CMessagePipeLine server(PipeName("d"), CPipeLine::SERVER_SIDE, nullptr); }
  EXPECT_EQ(2u, log.Count("]CPipeLine::CPipeLineImpl::WaitForThread called."));
  EXPECT_EQ(2u, log.Count("]CPipeLine::CPipeLineImpl::WaitForThread end."));
  EXPECT_EQ(1u, log.Count("- CancelIoEx called in CPipeLine::CPipeLineImpl::Close."));
  EXPECT_EQ(1u, log.Count("- CancelIoEx end in CPipeLine::CPipeLineImpl::Close."));
  EXPECT_EQ(1u, log.Count("- CloseHandle called in CPipeLine::CPipeLineImpl::Close."));
  const std::string cl = "KodecTrace|1|[Base::CPipeLine::CPipeLineImpl::Close line=";
  const std::string wt = "KodecTrace|1|[Base::CPipeLine::CPipeLineImpl::WaitForThread line=";
  const std::string name = PipeName("d");
  // The counts above look for fragments; these match whole lines, with %p standing for the handle
  // value, which changes from run to run.
  pipetest::ExpectLineCounts(
      log,
      {{cl + "163] - CancelIoEx called in CPipeLine::CPipeLineImpl::Close. m_strPipeName:" + name +
            ", m_hPipe:%p.",
        1},
       {cl + "165] - CancelIoEx end in CPipeLine::CPipeLineImpl::Close. m_strPipeName:" + name +
            ", m_hPipe:%p.",
        1},
       {cl + "167] - CloseHandle called in CPipeLine::CPipeLineImpl::Close. m_strPipeName:" + name +
            ".",
        1},
       {wt + "184] - [m_hPipe=%p]CPipeLine::CPipeLineImpl::WaitForThread called.", 2},
       {wt + "196] - [m_hPipe=%p]CPipeLine::CPipeLineImpl::WaitForThread end.", 2}});
}

// A server destroyed without ever calling Connect() must still take its pipe away, so that the
// name is free for the next server.
TEST_F(CMessagePipeLineTest, ServerClosedBeforeAnyClientRemovesItsPipe) {
  {
    CMessagePipeLine server(PipeName("gone"), CPipeLine::SERVER_SIDE, nullptr);
    ASSERT_TRUE(PipeExists("gone"));
  }
  EXPECT_FALSE(PipeExists("gone"));
  CMessagePipeLine again(PipeName("gone"), CPipeLine::SERVER_SIDE, nullptr);
  EXPECT_TRUE(again.IsConnect());
}

TEST_F(CMessagePipeLineTest, PipeLeftByKilledServerIsReused) {
  testsupport::CChildProcess peer;
  ASSERT_TRUE(testsupport::StartPeer(peer, "IdleMessageServer", {PipeName("kill")}));
  ASSERT_TRUE(pipetest::WaitUntil([&] { return PipeExists("kill"); }));
  // While the peer lives, its name is taken.
  CMessagePipeLine refused(PipeName("kill"), CPipeLine::SERVER_SIDE, nullptr);
  EXPECT_FALSE(refused.IsConnect());
  ASSERT_TRUE(peer.Kill());
  // A dead server leaves its socket file on POSIX systems; Windows removes its pipe.
  ASSERT_EQ(!testsupport::kWindows, PipeExists("kill"));

  CCollectingListener listener;
  CMessagePipeLine server(PipeName("kill"), CPipeLine::SERVER_SIDE, &listener);
  ASSERT_TRUE(server.IsConnect());
  CMessagePipeLine client(PipeName("kill"), CPipeLine::CLIENT_SIDE, nullptr);
  ASSERT_TRUE(client.IsConnect());
  ASSERT_TRUE(server.Connect());
  EXPECT_TRUE(client.TransMessage("again"));
  server.Read();
  EXPECT_EQ(std::vector<std::string>{"again"}, listener.m_messages);
}

TEST_F(CMessagePipeLineTest, InvalidNamesFailLikeMissingPipes) {
  struct Case {
    std::string strName;
    bool bRefusedByWindows;  // else a pipe name there, tested as such elsewhere
  };
  const Case kCases[] = {
      {"\\\\.\\pipe\\a/b", false},
      {"\\\\.\\pipe\\..", false},
      {"\\\\.\\pipe\\.", false},
      {"\\\\.\\pipe\\", false},
      {"plain", true},
      {"\\\\.\\pipe\\" + std::string(120, 'n'), false},  // longer than a socket path holds
      {"\\\\.\\pipe\\" + std::string(300, 'n'), true},   // longer than a pipe name may be
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.strName);
    if (testsupport::kWindows && !c.bRefusedByWindows) continue;
    CMessagePipeLine server(c.strName, CPipeLine::SERVER_SIDE, nullptr);
    EXPECT_FALSE(server.IsConnect());
    EXPECT_FALSE(server.Connect());
  }
  if (testsupport::kWindows) return;
  // The prefix is compared without case, and a "/" name is the socket path.
  CMessagePipeLine upper("\\\\?\\PIPE\\" + Unique("up"), CPipeLine::SERVER_SIDE, nullptr);
  EXPECT_TRUE(upper.IsConnect());
  EXPECT_TRUE(PipeExists("up"));
  const std::string path = m_dir.File("direct.sock");
  CMessagePipeLine direct(path, CPipeLine::SERVER_SIDE, nullptr);
  EXPECT_TRUE(direct.IsConnect());
  EXPECT_TRUE(pipetest::FileExists(path));
}

// Follows the client's channel as its holders change: copies keep it open, and it closes when the
// last one goes.
TEST_F(CMessagePipeLineTest, CopiesShareOneChannelClosedByTheLast) {
  CCollectingListener listener;
  CMessagePipeLine server(PipeName("copy"), CPipeLine::SERVER_SIDE, &listener);
  std::unique_ptr<CMessagePipeLine> client(
      new CMessagePipeLine(PipeName("copy"), CPipeLine::CLIENT_SIDE, nullptr));
  ASSERT_TRUE(server.Connect());
  CMessagePipeLine copy(*client);
  CMessagePipeLine assigned(PipeName("other"), CPipeLine::SERVER_SIDE, nullptr);
  // The channel moves in from the copy, and the one this object held before loses its only holder.
  assigned = copy;
  // Assigning an object to itself must not release the channel on the way; the send of "two" below
  // depends on it.
  assigned = assigned;
  // The original goes, leaving two holders. Both write to the same channel, so their texts arrive
  // in the order sent.
  client.reset();
  EXPECT_TRUE(copy.TransMessage("one"));
  EXPECT_TRUE(assigned.TransMessage("two"));
  server.Read();
  server.Read();
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), listener.m_messages);
  // The channel replaced by the assignment was closed: its pipe is gone.
  EXPECT_FALSE(PipeExists("other"));
  {
    // A third holder. The next assignments move the other two over to the pipe "third", so by the
    // last send in this block only this object holds the client's channel, and the end of the
    // block closes it.
    CMessagePipeLine last(copy);
    copy = CMessagePipeLine(PipeName("third"), CPipeLine::SERVER_SIDE, nullptr);
    EXPECT_TRUE(assigned.IsConnect());
    assigned = copy;
    EXPECT_TRUE(last.TransMessage("three"));
  }
  // A stream channel assigned through the base class is not sent texts.
  CMessagePipeLine other(PipeName("kind"), CPipeLine::SERVER_SIDE, nullptr);
  // The assignment replaces the implementation, so the object is still a message pipe line by type
  // but holds a stream channel. The temporary dies at once, and the channel stays open through the
  // shared hold.
  static_cast<CPipeLine&>(other) =
      Base::CStreamPipeLine(PipeName("stream"), CPipeLine::SERVER_SIDE, nullptr);
  EXPECT_TRUE(other.IsConnect());
  EXPECT_FALSE(other.TransMessage("x"));
  // The last copy of the client went: the server sees the end.
  server.Read();
  // The third text is "three", written before the last holder went: what was sent stays readable
  // after the sender closes.
  EXPECT_EQ(3u, listener.m_messages.size());
  EXPECT_FALSE(server.TransMessage("x"));
}

// A bare channel on the other end, in either role: the texts on the wire are exactly the
// documented bytes, and what the bare peer sends arrives as texts.
TEST_F(CMessagePipeLineTest, RawPeerExchangesTextsInBothRoles) {
  for (const CPipeLine::Mode eMode : {CPipeLine::SERVER_SIDE, CPipeLine::CLIENT_SIDE}) {
    SCOPED_TRACE(eMode);
    const std::string name = PipeName(eMode == CPipeLine::SERVER_SIDE ? "raws" : "rawc");
    pipetest::CLogCollector log(kolog::kDebug);
    CCollectingListener listener;
    testsupport::CChildProcess peer;
    std::unique_ptr<CMessagePipeLine> channel;
    if (eMode == CPipeLine::SERVER_SIDE) {
      channel.reset(new CMessagePipeLine(name, eMode, &listener));
      ASSERT_TRUE(testsupport::StartPeer(peer, "RawMessageClient", {name}));
      ASSERT_TRUE(channel->Connect());
    } else {
      ASSERT_TRUE(testsupport::StartPeer(peer, "RawMessageServer", {name}));
      ASSERT_TRUE(pipetest::WaitUntil([&] { return PipeExists("rawc"); }));
      channel.reset(new CMessagePipeLine(name, eMode, &listener));
      ASSERT_TRUE(channel->IsConnect());
    }
    for (const WireCase& c : WireCases()) EXPECT_TRUE(channel->TransMessage(c.strText));
    for (size_t i = 0; i < RawDelivered().size(); ++i) channel->Read();
    EXPECT_EQ(RawDelivered(), listener.m_messages);
    EXPECT_TRUE(peer.Wait(10000));
    EXPECT_EQ(0, peer.ExitCode());

    const std::string fn = "KodecDebug|2|[Base::CMessagePipeLineImpl::TransMessage line=";
    const std::string rd = "KodecDebug|2|[Base::CPipeLine::CPipeLineImpl::Read line=";
    pipetest::ExpectLineCounts(
        log,
        {{fn + "525] - m_hPipe:%p, p:abc, dwBuffWrite:0, m_strPipeName:" + name +
              ", WriteFile start. ",
          1},
         {fn + "529] - bOK:1, m_hPipe:%p, p:abc, dwBuffWrite:4, m_strPipeName:" + name +
              ", WriteFile end. ",
          1},
         {fn + "529] - bOK:1, m_hPipe:%p, p:ab, dwBuffWrite:6, m_strPipeName:" + name +
              ", WriteFile end. ",
          1},
         // Four messages in three Read() calls: the empty one is read past within the second.
         {rd + "220] - ReadFile start. m_strPipeName:" + name + ", m_hPipe:%p.", 4},
         {rd + "222] - ReadFile end.bOK:1, buffRead:0, m_strPipeName:" + name + ", m_hPipe:%p.", 1},
         {rd + "222] - ReadFile end.bOK:1, buffRead:3, m_strPipeName:" + name + ", m_hPipe:%p.",
          1}});

    // A closed channel's read fails at once, logged, without a callback.
    channel->Close();
    log.Clear();
    channel->Read();
    EXPECT_EQ(RawDelivered().size(), listener.m_messages.size());
    EXPECT_EQ(
        (std::vector<std::string>{
            rd + "220] - ReadFile start. m_strPipeName:" + name + ", m_hPipe:" + NoHandle() + ".",
            rd + "222] - ReadFile end.bOK:0, buffRead:0, m_strPipeName:" + name +
                ", m_hPipe:" + NoHandle() + "."}),
        log.Lines());
  }
}

// The pipe has one instance: while a client holds it (waiting to be accepted, say), another finds
// it busy, waits for it (up to a second per attempt on Windows) and gives up when the pipe goes.
TEST_F(CMessagePipeLineTest, SecondClientFindsTheOneInstanceTaken) {
  CCollectingListener listener;
  auto server =
      std::make_unique<CMessagePipeLine>(PipeName("one"), CPipeLine::SERVER_SIDE, &listener);
  CMessagePipeLine first(PipeName("one"), CPipeLine::CLIENT_SIDE, nullptr);
  ASSERT_TRUE(first.IsConnect());
  pipetest::CLogCollector log(kolog::kInfo);
  std::unique_ptr<CMessagePipeLine> second;
  std::thread opening([&] {
    second.reset(new CMessagePipeLine(PipeName("one"), CPipeLine::CLIENT_SIDE, nullptr));
  });
  const bool bFailedOnce =
      pipetest::WaitUntil([&] { return log.Count("WaitNamedPipeA timeout") > 0; });
  ASSERT_TRUE(server->Connect());
  EXPECT_TRUE(first.TransMessage("first"));
  server->Read();
  EXPECT_EQ(std::vector<std::string>{"first"}, listener.m_messages);
  server.reset();
  opening.join();
  EXPECT_TRUE(bFailedOnce);
  EXPECT_FALSE(second->IsConnect());
  EXPECT_EQ(0u, log.Count("CreatePipeLine succeed"));
}

// The refusal comes before any write: nothing is logged, nothing reaches the peer.
TEST_F(CMessagePipeLineTest, DigitalZoomRefusalWritesAndLogsNothing) {
  CCollectingListener listener;
  CMessagePipeLine server(PipeName("zoom"), CPipeLine::SERVER_SIDE, &listener);
  CMessagePipeLine client(PipeName("zoom"), CPipeLine::CLIENT_SIDE, nullptr);
  ASSERT_TRUE(server.Connect());
  // The switch is a static shared by the whole process, so its value is saved and put back for the
  // tests that run later.
  const int iOld = CVpConfig::m_iReStartDpErrType;
  CVpConfig::m_iReStartDpErrType = 1;
  {
    // Collects at trace level, the collector's default, and only within this block, so that the
    // later successful send adds no lines.
    pipetest::CLogCollector log;
    // The words come in the opposite order to the peer's text and with another separator; the
    // refusal must not depend on either.
    EXPECT_FALSE(client.TransMessage("enter_digital_zoom;request"));
    EXPECT_TRUE(log.Lines().empty());
  }
  CVpConfig::m_iReStartDpErrType = iOld;
  EXPECT_TRUE(client.TransMessage("next"));
  // Had the refused text been written, this first read would deliver it in place of "next".
  server.Read();
  EXPECT_EQ(std::vector<std::string>{"next"}, listener.m_messages);
}

}  // namespace
