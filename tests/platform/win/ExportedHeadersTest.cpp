// A host that includes the library's headers before the system's own gets from <windows.h> what
// it gives alone: the headers preset none of its macros, so a lean or min/max-free <windows.h>
// stays the host's choice.
// The C++ runtime's own configuration comes first: mingw-w64's sets NOMINMAX for every program.
#include <cstddef>
#ifdef NOMINMAX
#define RUNTIME_SETS_NOMINMAX 1
#else
#define RUNTIME_SETS_NOMINMAX 0
#endif

#include "AllExportedHeaders.h"

#if defined(WIN32_LEAN_AND_MEAN) || (defined(NOMINMAX) && !RUNTIME_SETS_NOMINMAX)
#error "an exported header set a macro that changes <windows.h>"
#endif

#include <windows.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace {

TEST(ExportedHeadersTest, WindowsHeaderIncludedAfterThemIsWhole) {
  // timeGetTime (mmsystem.h) and SOCKET (winsock.h) come only with the whole <windows.h>.
  static_assert(std::is_same<decltype(&::timeGetTime), DWORD(WINAPI*)()>::value,
                "timeGetTime is declared");
  static_assert(sizeof(SOCKET) == sizeof(UINT_PTR), "SOCKET is declared");
  EXPECT_NE(INVALID_SOCKET, static_cast<SOCKET>(0));
  EXPECT_EQ(sizeof(PROCESSENTRY32W), 568u);
}

}  // namespace
