#include <windows.h>

#include <string>

#include "platform/WholeFile.h"
#include "platform/win/UniqueHandle.h"

namespace Base::platform {

namespace {

bool WriteAll(HANDLE hFile, const char* p, size_t iLength) {
  while (iLength > 0) {
    const DWORD dwWant = iLength > 0x40000000 ? 0x40000000 : static_cast<DWORD>(iLength);
    DWORD dwWritten = 0;
    if (!::WriteFile(hFile, p, dwWant, &dwWritten, nullptr) || dwWritten == 0) return false;
    p += dwWritten;
    iLength -= dwWritten;
  }
  return true;
}

// A name beside strPath that no other writer uses at the same time.
std::string TemporaryNameFor(const std::string& strPath) {
  static volatile LONG s_iCounter = 0;
  return strPath + ".tmp." + std::to_string(::GetCurrentProcessId()) + "." +
         std::to_string(::InterlockedIncrement(&s_iCounter));
}

}  // namespace

bool ReadWholeFile(const std::string& strPath, std::string& strBytes) {
  strBytes.clear();
  CUniqueHandle file(::CreateFileA(strPath.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid() || ::GetFileType(file.Get()) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  // The size is a hint: a file that grows or shrinks while being read is read to its end.
  const uint64_t iSize = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  strBytes.resize(static_cast<size_t>(iSize) + 1);
  size_t iDone = 0;
  for (;;) {
    if (iDone == strBytes.size()) strBytes.resize(strBytes.size() * 2);
    const size_t iRoom = strBytes.size() - iDone;
    const DWORD dwWant = iRoom > 0x40000000 ? 0x40000000 : static_cast<DWORD>(iRoom);
    DWORD dwRead = 0;
    if (!::ReadFile(file.Get(), &strBytes[iDone], dwWant, &dwRead, nullptr)) {
      strBytes.clear();
      return false;
    }
    if (dwRead == 0) break;
    iDone += dwRead;
  }
  strBytes.resize(iDone);
  return true;
}

// Windows has no permission bits: a new file takes the access rules of its folder, an existing
// one is replaced by a file with the same rules (the folder's), so iNewMode has no meaning here.
bool ReplaceFileAtomically(const std::string& strPath, const std::string& strBytes,
                           unsigned int /*iNewMode*/) {
  if (strPath.empty()) return false;
  const std::string strTemp = TemporaryNameFor(strPath);
  CUniqueHandle file(::CreateFileA(strTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return false;
  const bool bWritten = WriteAll(file.Get(), strBytes.data(), strBytes.size()) &&
                        ::FlushFileBuffers(file.Get()) != FALSE;
  file.Reset();
  if (!bWritten || !::MoveFileExA(strTemp.c_str(), strPath.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileA(strTemp.c_str());
    return false;
  }
  return true;
}

}  // namespace Base::platform
