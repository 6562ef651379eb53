// basetool pipe: stream a file between two terminals, or exchange text messages.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Base/PipeLine.h"
#include "platform/WholeFile.h"
#include "platform/tilo.h"
#include "tools/basetool/Command.h"
#include "tools/basetool/InputFile.h"
#include "tools/basetool/Interrupt.h"
#include "tools/basetool/Progress.h"

namespace basetool {

namespace {

const char kUsage[] =
    "usage: basetool pipe serve NAME FILE      send FILE (\"-\": standard input) to the\n"
    "                                          receiver of pipe NAME\n"
    "       basetool pipe recv [--wait SECONDS] NAME [OUT]\n"
    "                                          receive a stream from pipe NAME into OUT\n"
    "                                          (standard output by default); --wait keeps\n"
    "                                          trying that long for a server to appear\n"
    "       basetool pipe serve --messages NAME  print the texts a sender sends on NAME\n"
    "       basetool pipe send NAME TEXT...    send each TEXT as one message on NAME\n"
    "\n"
    "NAME is a pipe name such as \\\\.\\pipe\\video, or a bare name (the prefix is added).\n"
    "Progress and the rate in MB/s go to standard error. recv writes OUT under a temporary\n"
    "name beside it and gives it its name once the whole stream has arrived: on a failure,\n"
    "Ctrl-C or a termination request OUT is left as it was and the temporary file removed.\n";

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

// Why a server could not create the pipe, as far as the name tells: longer than the system
// takes (Windows: 256 characters of the full name; elsewhere the socket's path in the pipe
// folder, 107 bytes), or else most likely held by another server.
std::string CreateFailure(const std::string& name) {
  const std::string full = PipeName(name);
  const bool bWindows = std::filesystem::path::preferred_separator == '\\';
  size_t iLength = full.size();
  size_t iLimit = 256;
  const std::string prefix = "\\\\.\\pipe\\";
  if (!bWindows && full.compare(0, prefix.size(), prefix) == 0) {
    const char* pszDir = std::getenv("BASE_PIPE_DIR");
    const char* pszRuntime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir = "/tmp/base-pipes-0";  // the shortest user id: a lower bound
    if (pszDir != nullptr && *pszDir != '\0') {
      dir = pszDir;
    } else if (pszRuntime != nullptr && *pszRuntime != '\0') {
      dir = std::string(pszRuntime) + "/base-pipes";
    }
    iLength = dir.size() + 1 + full.size() - prefix.size();
    iLimit = 107;
  } else if (!bWindows && !full.empty() && full[0] == '/') {
    iLimit = 107;
  }
  if (iLength > iLimit) {
    return "cannot create pipe '" + name + "': the name is too long (" + std::to_string(iLength) +
           " characters where the system takes " + std::to_string(iLimit) + ")";
  }
  return "cannot create pipe '" + name + "': another server may hold it";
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
    std::fprintf(stderr, "basetool pipe: %s\n", CreateFailure(name).c_str());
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

// Opens the client side, trying again for iWaitSeconds while no server has created the pipe
// (each attempt of the library waits about two seconds of its own).
std::unique_ptr<Base::CStreamPipeLine> OpenReceiver(const std::string& name, int iWaitSeconds,
                                                    CFileSink* pSink) {
  const int64_t iDeadline = TILO_GetTimeTick64() + int64_t{iWaitSeconds} * 1000;
  for (;;) {
    auto pPipe = std::make_unique<Base::CStreamPipeLine>(PipeName(name),
                                                         Base::CPipeLine::CLIENT_SIDE, pSink);
    if (pPipe->IsConnect() || Interrupted() || TILO_GetTimeTick64() >= iDeadline) return pPipe;
    pPipe.reset();
    TILO_Sleep(50);
  }
}

int Receive(const std::string& name, const std::string& out, int iWaitSeconds) {
  // Ctrl-C must not leave the temporary file behind: the wait below polls for it, and the
  // output's destructor removes the file.
  CInterruptible interruptible;
  COutput output;
  if (!output.Open(out)) {
    std::fprintf(stderr, "basetool pipe: cannot write '%s': %s\n", out.c_str(),
                 output.Reason().c_str());
    return kExitBadInput;
  }
  const std::string kept = out.empty() ? "" : "; '" + out + "' is left as it was";
  TILO_Event hEnded = TILO_CreateEvent(1);
  int iResult = kExitOk;
  {
    CFileSink sink(&output, hEnded);
    std::unique_ptr<Base::CStreamPipeLine> pPipe = OpenReceiver(name, iWaitSeconds, &sink);
    if (Interrupted()) {
      std::fprintf(stderr, "basetool pipe: interrupted before a server came%s\n", kept.c_str());
      iResult = kExitFailure;
    } else if (!pPipe->IsConnect()) {
      std::fprintf(stderr, "basetool pipe: no pipe '%s' to receive from\n", name.c_str());
      iResult = kExitFailure;
    } else {
      while (TILO_WaitForSingleObject(hEnded, 100) != 0 && !Interrupted()) {
      }
      pPipe->Close();
      const std::string done = sink.Finish();
      if (Interrupted()) {
        std::fprintf(stderr, "basetool pipe: interrupted after %llu bytes%s\n",
                     static_cast<unsigned long long>(sink.Bytes()), kept.c_str());
        iResult = kExitFailure;
      } else if (!sink.Whole()) {
        std::fprintf(stderr, "basetool pipe: the sender went away after %llu bytes%s\n",
                     static_cast<unsigned long long>(sink.Bytes()), kept.c_str());
        iResult = kExitFailure;
      } else if (!output.Finish()) {
        std::fprintf(stderr, "basetool pipe: cannot write '%s': %s\n",
                     out.empty() ? "standard output" : out.c_str(), output.Reason().c_str());
        iResult = kExitFailure;
      } else {
        std::fprintf(stderr, "received %s\n", done.c_str());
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
    std::fprintf(stderr, "basetool pipe: %s\n", CreateFailure(name).c_str());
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

// Takes "--wait SECONDS" from the front of args. False when the value is not a whole number of
// seconds from 0 to 86400.
bool TakeWait(std::vector<std::string>& args, int* pSeconds) {
  if (args.empty() || args[0] != "--wait") return true;
  if (args.size() < 2) return false;
  const std::string& value = args[1];
  if (value.empty() || value.size() > 5 ||
      value.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *pSeconds = std::stoi(value);
  if (*pSeconds > 86400) return false;
  args.erase(args.begin(), args.begin() + 2);
  return true;
}

int PipeMain(const std::vector<std::string>& args) {
  if (WantsHelp(args) || (args.size() == 1 && args[0] == "help")) {
    std::printf("%s", kUsage);
    return kExitOk;
  }
  if (args.size() == 3 && args[0] == "serve" && args[1] == "--messages") {
    return ServeMessages(args[2]);
  }
  if (args.size() == 3 && args[0] == "serve") return ServeFile(args[1], args[2]);
  if (!args.empty() && args[0] == "recv") {
    std::vector<std::string> rest(args.begin() + 1, args.end());
    int iWait = 0;
    if (!TakeWait(rest, &iWait)) {
      return UsageError("pipe", "--wait takes a whole number of seconds (0 to 86400)");
    }
    if (rest.size() == 1 || rest.size() == 2) {
      return Receive(rest[0], rest.size() == 2 ? rest[1] : "", iWait);
    }
    return UsageError("pipe", "recv takes NAME and at most OUT");
  }
  if (args.size() >= 3 && args[0] == "send") {
    return Send(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  }
  if (args.empty()) return UsageError("pipe", "missing subcommand");
  if (args[0] == "serve")
    return UsageError("pipe", "serve takes NAME and FILE, or --messages NAME");
  if (args[0] == "send") return UsageError("pipe", "send takes NAME and at least one TEXT");
  return UsageError("pipe", "unknown subcommand '" + args[0] + "'");
}

}  // namespace

}  // namespace basetool

BASETOOL_COMMAND(Pipe, "pipe", "stream a file or send messages between two terminals",
                 &basetool::PipeMain);
