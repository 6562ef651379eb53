// basetool pipe: stream a file between two terminals, or exchange text messages.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/PipeLine.h"
#include "platform/WholeFile.h"
#include "platform/tilo.h"
#include "tools/basetool/Command.h"
#include "tools/basetool/InputFile.h"
#include "tools/basetool/Progress.h"

namespace basetool {

namespace {

const char kUsage[] =
    "usage: basetool pipe serve NAME FILE      send FILE (\"-\": standard input) to the\n"
    "                                          receiver of pipe NAME\n"
    "       basetool pipe recv NAME [OUT]      receive a stream from pipe NAME into OUT\n"
    "                                          (standard output by default)\n"
    "       basetool pipe serve --messages NAME  print the texts a sender sends on NAME\n"
    "       basetool pipe send NAME TEXT...    send each TEXT as one message on NAME\n"
    "\n"
    "NAME is a pipe name such as \\\\.\\pipe\\video, or a bare name (the prefix is added).\n"
    "Progress and the rate in MB/s go to standard error. recv writes OUT under a temporary\n"
    "name beside it and gives it its name once the whole stream has arrived: on a failure\n"
    "OUT is left as it was.\n";

constexpr size_t kChunk = 1 << 20;
// The file travels in blocks of type 2; one block of type 3 holding the byte count (8 bytes,
// little-endian) follows the last, so that the receiver can tell a whole file from a sender
// that went away.
constexpr int kDataType = 2;
constexpr int kEndType = 3;
constexpr size_t kEndLength = 8;

void PutCount(uint64_t iCount, char* pOut) {
  for (size_t i = 0; i < kEndLength; ++i) pOut[i] = static_cast<char>(iCount >> (8 * i));
}

uint64_t GetCount(const char* pIn) {
  uint64_t iCount = 0;
  for (size_t i = 0; i < kEndLength; ++i) {
    iCount |= static_cast<uint64_t>(static_cast<unsigned char>(pIn[i])) << (8 * i);
  }
  return iCount;
}

std::string PipeName(const std::string& name) {
  if (name.find('\\') != std::string::npos || name.find('/') != std::string::npos) return name;
  return "\\\\.\\pipe\\" + name;
}

int ServeFile(const std::string& name, const std::string& path) {
  CInputFile in;
  std::error_code ec;
  const uintmax_t iSize = std::filesystem::file_size(path, ec);
  if (!in.Open(path)) {
    std::fprintf(stderr, "basetool pipe: cannot open '%s': %s\n", path.c_str(),
                 in.Reason().c_str());
    return kExitBadInput;
  }
  const uint64_t iTotal = ec ? 0 : static_cast<uint64_t>(iSize);
  Base::CStreamPipeLine pipe(PipeName(name), Base::CPipeLine::SERVER_SIDE, nullptr);
  if (!pipe.IsConnect()) {
    std::fprintf(stderr, "basetool pipe: cannot create pipe '%s' (in use?)\n", name.c_str());
    return kExitFailure;
  }
  std::fprintf(stderr, "waiting for a receiver on %s ...\n", PipeName(name).c_str());
  if (!pipe.Connect()) {
    std::fprintf(stderr, "basetool pipe: no receiver connected\n");
    return kExitFailure;
  }
  CProgress progress("sending", iTotal);
  std::vector<char> chunk(kChunk);
  uint64_t iSent = 0;
  for (;;) {
    const size_t n = in.Read(chunk.data(), chunk.size());
    if (n == 0) break;
    if (!pipe.TransStream(kDataType, chunk.data(), n)) {
      std::fprintf(stderr, "\nbasetool pipe: the receiver went away after %llu bytes\n",
                   static_cast<unsigned long long>(iSent));
      return kExitFailure;
    }
    iSent += n;
    progress.Update(iSent);
  }
  if (in.Failed()) {
    std::fprintf(stderr, "\nbasetool pipe: cannot read '%s' after %llu bytes: %s\n", path.c_str(),
                 static_cast<unsigned long long>(iSent), in.Reason().c_str());
    return kExitFailure;
  }
  char end[kEndLength];
  PutCount(iSent, end);
  if (!pipe.TransStream(kEndType, end, sizeof(end))) {
    std::fprintf(stderr, "\nbasetool pipe: the receiver went away at the end\n");
    return kExitFailure;
  }
  std::fprintf(stderr, "sent %s\n", progress.Finish(iSent).c_str());
  return kExitOk;
}

// Where a received stream goes: standard output, or a new file that takes OUT's place only
// once the whole stream is in.
class COutput {
 public:
  // False, with the reason, when OUT cannot be written (nothing is created then).
  bool Open(const std::string& path) {
    if (path.empty()) return true;
    m_bFile = true;
    return Check(m_file.Open(path));
  }
  void Write(const char* pData, size_t iLength) {
    if (!m_strReason.empty()) return;
    if (m_bFile) {
      Check(m_file.Write(pData, iLength));
    } else if (std::fwrite(pData, 1, iLength, stdout) != iLength) {
      Check(false);
    }
  }
  bool Finish() {
    if (!m_strReason.empty()) return false;
    return m_bFile ? Check(m_file.Commit()) : Check(std::fflush(stdout) == 0);
  }
  const std::string& Reason() const { return m_strReason; }

 private:
  bool Check(bool bOk) {
    if (!bOk && m_strReason.empty()) m_strReason = ReasonOf(errno != 0 ? errno : EIO);
    return bOk;
  }
  bool m_bFile = false;
  Base::platform::CAtomicFileWriter m_file;
  std::string m_strReason;
};

class CFileSink : public Base::CStreamPipeLine::CListener {
 public:
  CFileSink(COutput* pOut, TILO_Event hEnded)
      : m_pOut(pOut), m_hEnded(hEnded), m_progress("receiving", 0) {}
  void OnReceiveStream(int type, const char* data, size_t length) override {
    if (data == nullptr || length == SIZE_MAX) return;
    if (type == kEndType && length == kEndLength) {
      m_bWhole = GetCount(data) == m_iBytes;
      return;
    }
    m_bWhole = false;
    m_pOut->Write(data, length);
    m_iBytes += length;
    m_progress.Update(m_iBytes);
  }
  void OnReceiveEnd() override { TILO_SetEvent(m_hEnded); }
  std::string Finish() { return m_progress.Finish(m_iBytes); }
  // Whether the sender's end block came after every byte it announced.
  bool Whole() const { return m_bWhole; }
  uint64_t Bytes() const { return m_iBytes; }

 private:
  std::atomic<bool> m_bWhole{false};
  COutput* m_pOut;
  TILO_Event m_hEnded;
  CProgress m_progress;
  std::atomic<uint64_t> m_iBytes{0};
};

int Receive(const std::string& name, const std::string& out) {
  COutput output;
  if (!output.Open(out)) {
    std::fprintf(stderr, "basetool pipe: cannot write '%s': %s\n", out.c_str(),
                 output.Reason().c_str());
    return kExitBadInput;
  }
  TILO_Event hEnded = TILO_CreateEvent(1);
  int iResult = kExitOk;
  {
    CFileSink sink(&output, hEnded);
    Base::CStreamPipeLine pipe(PipeName(name), Base::CPipeLine::CLIENT_SIDE, &sink);
    if (!pipe.IsConnect()) {
      std::fprintf(stderr, "basetool pipe: no pipe '%s' to receive from\n", name.c_str());
      iResult = kExitFailure;
    } else {
      while (TILO_WaitForSingleObject(hEnded, 1000) != 0) {
      }
      pipe.Close();
      std::fprintf(stderr, "received %s\n", sink.Finish().c_str());
      if (!sink.Whole()) {
        std::fprintf(stderr, "basetool pipe: the sender went away after %llu bytes%s\n",
                     static_cast<unsigned long long>(sink.Bytes()),
                     out.empty() ? "" : ("; '" + out + "' is left as it was").c_str());
        iResult = kExitFailure;
      } else if (!output.Finish()) {
        std::fprintf(stderr, "basetool pipe: cannot write '%s': %s\n",
                     out.empty() ? "standard output" : out.c_str(), output.Reason().c_str());
        iResult = kExitFailure;
      }
    }
  }
  TILO_CloseEvent(hEnded);
  return iResult;
}

class CPrinter : public Base::CMessagePipeLine::CListener {
 public:
  void OnReceiveMessage(const std::string& message) override {
    std::printf("%s\n", message.c_str());
    std::fflush(stdout);
    m_bGot = true;
  }
  bool m_bGot = false;
};

int ServeMessages(const std::string& name) {
  CPrinter printer;
  Base::CMessagePipeLine pipe(PipeName(name), Base::CPipeLine::SERVER_SIDE, &printer);
  if (!pipe.IsConnect()) {
    std::fprintf(stderr, "basetool pipe: cannot create pipe '%s' (in use?)\n", name.c_str());
    return kExitFailure;
  }
  std::fprintf(stderr, "waiting for a sender on %s ...\n", PipeName(name).c_str());
  if (!pipe.Connect()) return kExitFailure;
  // Read() returns without a text once the sender has gone.
  do {
    printer.m_bGot = false;
    pipe.Read();
  } while (printer.m_bGot);
  return kExitOk;
}

int Send(const std::string& name, const std::vector<std::string>& texts) {
  Base::CMessagePipeLine pipe(PipeName(name), Base::CPipeLine::CLIENT_SIDE, nullptr);
  if (!pipe.IsConnect()) {
    std::fprintf(stderr, "basetool pipe: no pipe '%s' to send to\n", name.c_str());
    return kExitFailure;
  }
  for (const std::string& text : texts) {
    if (!pipe.TransMessage(text)) {
      std::fprintf(stderr, "basetool pipe: sending failed\n");
      return kExitFailure;
    }
  }
  return kExitOk;
}

int PipeMain(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::printf("%s", kUsage);
    return kExitOk;
  }
  if (args.size() == 3 && args[0] == "serve" && args[1] == "--messages") {
    return ServeMessages(args[2]);
  }
  if (args.size() == 3 && args[0] == "serve") return ServeFile(args[1], args[2]);
  if ((args.size() == 2 || args.size() == 3) && args[0] == "recv") {
    return Receive(args[1], args.size() == 3 ? args[2] : "");
  }
  if (args.size() >= 3 && args[0] == "send") {
    return Send(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  }
  return UsageError("pipe", args.empty() ? "missing subcommand" : "wrong arguments");
}

}  // namespace

}  // namespace basetool

BASETOOL_COMMAND(Pipe, "pipe", "stream a file or send messages between two terminals",
                 &basetool::PipeMain);
