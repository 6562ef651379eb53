// The demo's settings step: default file, read, an edit seen by the monitor, a capture file.
#include <cstdio>
#include <string>

#include "Base/FileUtil.h"
#include "Base/VpConfig.h"
#include "platform/WholeFile.h"
#include "platform/tilo.h"
#include "tools/basetool/Demo.h"

namespace basetool {

namespace {

bool WaitForSwitch(int iValue, int iTimeoutMs) {
  const int64_t iStart = TILO_GetTimeTick64();
  while (TILO_GetTimeTick64() - iStart < iTimeoutMs) {
    if (__atomic_load_n(&CVpConfig::m_iIsWriteWholeStream, __ATOMIC_ACQUIRE) == iValue) {
      return true;
    }
    TILO_Sleep(20);
  }
  return false;
}

}  // namespace

bool DemoConfig(const std::string& work, CDemoCapture* pCapture) {
  std::printf(
      "\n[2] settings file and monitor (tools/basetool/DemoConfig.cpp)\n"
      "  calls: FileUtil::MakeFullPathDir, CVpConfig::ReadConfigFile,\n"
      "  CVpConfig::WriteStreamOrLogCreateThread, CVpConfig::GetMp4FileName\n");
  // Capture files go two levels above the settings directory: keep them inside work.
  const std::string dir = work + "/site/client/cfg";
  Base::FileUtil::MakeFullPathDir((dir + "/").c_str());
  if (TILO_AccessFile(dir.c_str(), 0) != 0) {
    std::printf("  cannot create %s\n", dir.c_str());
    return false;
  }
  CVpConfig::ReadConfigFile(dir);
  const std::string file = dir + "/Config_vp.xml";
  std::string text;
  if (!Base::platform::ReadWholeFile(file, text)) {
    std::printf("  the default file was not written\n");
    return false;
  }
  std::printf(
      "  default %s written (%zu bytes) and read: DrawCallbak=%d StreamControl=%d "
      "max_filesize=%d MB effectivetime=%d min\n",
      file.c_str(), text.size(), CVpConfig::m_iIsOpenDrawCallbak, CVpConfig::m_iIsOpenStreamControl,
      CVpConfig::m_iMaxFileSizeWholeStreamOrLog, CVpConfig::m_iXmlEffectiveTimeWholeStreamOrLog);

  CVpConfig::WriteStreamOrLogCreateThread(dir);
  const std::string from = "write_whole_stream = \"0\"";
  const size_t iPos = text.find(from);
  if (iPos == std::string::npos) {
    std::printf("  the file has no write_whole_stream switch\n");
    return false;
  }
  text.replace(iPos, from.size(), "write_whole_stream = \"1\"");
  Base::platform::ReplaceFileAtomically(file, text);
  const bool bSeen = WaitForSwitch(1, 5000);
  std::printf("  edited write_whole_stream to \"1\": the monitor %s\n",
              bSeen ? "saw the switch turn on" : "did NOT see the change within 5 s");
  if (!bSeen) return false;

  pCapture->bOpen = pCapture->file.GetMp4FileName("demo", 1);
  if (pCapture->bOpen) {
    // The monitor thread may re-read the file and assign the folder meanwhile.
    TILO_Guard guard(&CVpConfig::configFileMutex);
    pCapture->path = CVpConfig::m_cWriteStreamOrLogPath + "/record";
    std::printf("  capture file opened in %s\n", pCapture->path.c_str());
  }
  return pCapture->bOpen;
}

bool DemoCaptureResult(CDemoCapture* pCapture) {
  std::printf(
      "\n[4] capture file (tools/basetool/DemoConfig.cpp)\n"
      "  calls: CVpConfig::CloseMp4File, CVpConfig::WriteStreamOrLogDelThread\n");
  const int iClosed = pCapture->bOpen ? pCapture->file.CloseMp4File() : -1;
  CVpConfig::WriteStreamOrLogDelThread();
  const uint64_t iCap = static_cast<uint64_t>(CVpConfig::m_iMaxFileSizeWholeStreamOrLog) << 20;
  if (pCapture->bSwitchedOff && pCapture->iWritten > iCap) {
    std::printf(
        "  max_filesize=%d MB: once the file had passed %llu bytes, WriteMp4File (checkSize 1)\n"
        "  turned the whole-stream switch off, in Config_vp.xml too; it still wrote that block\n"
        "  and refused the rest of the stream\n",
        CVpConfig::m_iMaxFileSizeWholeStreamOrLog, static_cast<unsigned long long>(iCap));
  } else if (pCapture->bSwitchedOff) {
    std::printf(
        "  the monitor turned the whole-stream switch off (effectivetime=%d min ran out) before\n"
        "  the file reached max_filesize=%d MB; WriteMp4File refused the rest of the stream\n",
        CVpConfig::m_iXmlEffectiveTimeWholeStreamOrLog, CVpConfig::m_iMaxFileSizeWholeStreamOrLog);
  } else if (pCapture->bOpen) {
    std::printf("  the stream stayed within max_filesize=%d MB, so the cap did not apply\n",
                CVpConfig::m_iMaxFileSizeWholeStreamOrLog);
  }
  std::printf("  %llu bytes saved into the capture file, closed: %s; monitor stopped\n",
              static_cast<unsigned long long>(pCapture->iWritten), iClosed == 0 ? "yes" : "no");
  return pCapture->bOpen && iClosed == 0 && !pCapture->bWriteFailed && pCapture->iWritten > 0;
}

}  // namespace basetool
