// The exported file, drive, GUID, version, format-code and password functions exactly
// as clients compile against them: a signature that drifts breaks every client that names it,
// so each one is pinned here.
#include <cstdint>
#include <string>
#include <type_traits>

#include "Base/DiskDriveUtil.h"
#include "Base/EncryptLevel.h"
#include "Base/FileUtil.h"
#include "Base/FormSwitch.h"
#include "Base/GuidUtil.h"
#include "Base/VersionUtil.h"
#include "tests/support/PinSignature.h"

namespace {

// A short local name, undefined again at the end of the list.
#define PIN BASE_PIN_SIGNATURE

PIN(bool (*)(const char*), Base::FileUtil::DeleteDir);
PIN(void (*)(const char*), Base::FileUtil::MakeFullPathDir);
PIN(std::string (*)(), Base::FileUtil::GetCurExeDir);
PIN(std::string (*)(), Base::FileUtil::GetCurExeDirUtf8);
PIN(void (*)(const std::string&), Base::FileUtil::InitCurExeDirUtf8);
// The strings are taken by value. Changing them to const references would still compile in most
// callers, but it changes the exported symbol, so already built clients would no longer link.
PIN(std::string (*)(std::string, int), Base::GetLibraryPath);
PIN(std::string (*)(std::string, int), Base::GetclippingPath);

namespace DD = Base::DiskDriveUtil;
PIN(int (*)(unsigned int, char*), DD::GetLocalDriveString);
PIN(int (*)(const char*, Base::U_LARGE_PART*, Base::U_LARGE_PART*), DD::GetLocalDriveSpace);
PIN(unsigned int (*)(const char*), DD::GetLocalDriveType);
// The type fixes the number and types of the arguments, not their meaning: two of the five texts
// could trade places unnoticed here.
PIN(int (*)(int, const char*, const char*, const char*, const char*, const char*),
    DD::MapNetworkDriveToLocal);
PIN(int (*)(const char*, int), DD::MapCancelLocalTarget);
// Eight bytes in total means that the two halves overlay QuadPart and do not follow it.
static_assert(sizeof(Base::U_LARGE_PART) == 8);
// The low half comes first, which matches a 64-bit value on a little-endian machine, and HighPart
// must sit at the same offset directly and through u.
static_assert(offsetof(Base::U_LARGE_PART, LowPart) == 0 &&
              offsetof(Base::U_LARGE_PART, HighPart) == 4 &&
              offsetof(Base::U_LARGE_PART, u.HighPart) == 4);

PIN(std::string (*)(), Base::GuidUtil::CreateGuid);
// unsigned long has 32 bits on 64-bit Windows and 64 on 64-bit Linux, so the type is pinned, not a
// width.
PIN(unsigned long (*)(std::string, char*), Base::GetVersionInfo);
// The result is a pointer to non-const char; adding const would break clients that store it in a
// char*.
PIN(char* (*)(), Base::BaseLibVersion);
PIN(int (*)(int), Base::SystemFormSwitch);
PIN(int (*)(int), Base::VideoFormSwitch);
PIN(int (*)(int), Base::AudioFormSwitch);
PIN(unsigned long long (*)(const std::string&, const std::string&),
    Base::EncryptLevel::GetEnCryptLevel);

#undef PIN

}  // namespace
