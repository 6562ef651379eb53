// basetool pipe: stream a file between two terminals, or exchange text messages.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Base/PipeLine.h"
#include "platform/tilo.h"
#include "tools/basetool/Command.h"
#include "tools/basetool/Progress.h"

namespace basetool {

namespace {

const char kUsage[] =
    "usage: basetool pipe serve NAME FILE      send FILE to the receiver of pipe NAME\n"
    "       basetool pipe recv NAME [OUT]      receive a stream from pipe NAME into OUT\n"
    "                                          (standard output by default)\n"
    "       basetool pipe serve --messages NAME  print the texts a sender sends on NAME\n"
    "       basetool pipe send NAME TEXT...    send each TEXT as one message on NAME\n"
    "\n"
    "NAME is a pipe name such as \\\\.\\pipe\\video, or a bare name (the prefix is added).\n"
    "Progress and the rate in MB/s go to standard error.\n";

constexpr size_t kChunk = 1 << 20;

std::string PipeName(const std::string& name) {
  if (name.find('\\') != std::string::npos || name.find('/') != std::string::npos) return name;
  return "\\\\.\\pipe\\" + name;
}

int ServeFile(const std::string& name, const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    std::fprintf(stderr, "basetool pipe: cannot read '%s'\n", path.c_str());
    return kExitBadInput;
  }
  const uint64_t iTotal = static_cast<uint64_t>(in.tellg());
  in.seekg(0);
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
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const size_t n = static_cast<size_t>(in.gcount());
    if (n == 0) break;
    if (!pipe.TransStream(2, chunk.data(), n)) {
      std::fprintf(stderr, "\nbasetool pipe: the receiver went away after %llu bytes\n",
                   static_cast<unsigned long long>(iSent));
      return kExitFailure;
    }
    iSent += n;
    progress.Update(iSent);
  }
  std::fprintf(stderr, "sent %s\n", progress.Finish(iSent).c_str());
  return kExitOk;
}

class CFileSink : public Base::CStreamPipeLine::CListener {
 public:
  CFileSink(FILE* pOut, TILO_Event hEnded)
      : m_pOut(pOut), m_hEnded(hEnded), m_progress("receiving", 0) {}
  void OnReceiveStream(int, const char* data, size_t length) override {
    if (data == nullptr || length == SIZE_MAX) return;
    if (std::fwrite(data, 1, length, m_pOut) != length) m_bWriteFailed = true;
    m_iBytes += length;
    m_progress.Update(m_iBytes);
  }
  void OnReceiveEnd() override { TILO_SetEvent(m_hEnded); }
  uint64_t Bytes() const { return m_iBytes; }
  bool WriteFailed() const { return m_bWriteFailed; }
  std::string Finish() { return m_progress.Finish(m_iBytes); }

 private:
  FILE* m_pOut;
  TILO_Event m_hEnded;
  CProgress m_progress;
  std::atomic<uint64_t> m_iBytes{0};
  std::atomic<bool> m_bWriteFailed{false};
};

int Receive(const std::string& name, const std::string& out) {
  FILE* pOut = out.empty() ? stdout : std::fopen(out.c_str(), "wb");
  if (pOut == nullptr) {
    std::fprintf(stderr, "basetool pipe: cannot write '%s'\n", out.c_str());
    return kExitBadInput;
  }
  TILO_Event hEnded = TILO_CreateEvent(1);
  int iResult = kExitOk;
  {
    CFileSink sink(pOut, hEnded);
    Base::CStreamPipeLine pipe(PipeName(name), Base::CPipeLine::CLIENT_SIDE, &sink);
    if (!pipe.IsConnect()) {
      std::fprintf(stderr, "basetool pipe: no pipe '%s' to receive from\n", name.c_str());
      iResult = kExitFailure;
    } else {
      while (TILO_WaitForSingleObject(hEnded, 1000) != 0) {
      }
      pipe.Close();
      std::fprintf(stderr, "received %s\n", sink.Finish().c_str());
      if (sink.WriteFailed()) iResult = kExitFailure;
    }
  }
  TILO_CloseEvent(hEnded);
  if (pOut != stdout) std::fclose(pOut);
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
