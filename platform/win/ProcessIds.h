// The ids of the system's processes as K32EnumProcesses lists them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

namespace Base::platform::win {

// The ids K32EnumProcesses lists, into a zeroed array of iFirstCount ids (at least one) that is
// made twice as large and filled again as long as a listing fills it, since a full array may
// have left ids out. False, with *pIds untouched and K32EnumProcesses's error as the thread's
// last error, when a listing fails.
bool ListProcessIds(size_t iFirstCount, std::vector<DWORD>* pIds);

}  // namespace Base::platform::win
