// The Windows backend's test seam of the settings-file save: the call that swaps the new file in
// for the old one. Tests put a stand-in here that fails as Microsoft documents ReplaceFileA can
// fail (and moves the files as each documented failure leaves them), which the file system under
// test cannot be made to do on demand.
#pragma once

#include <windows.h>

namespace Base::platform::details {

using ReplaceFileFunction = BOOL(WINAPI*)(LPCSTR pszReplaced, LPCSTR pszReplacement,
                                          LPCSTR pszBackup, DWORD dwFlags, LPVOID pExclude,
                                          LPVOID pReserved);

// Makes every later CAtomicFileWriter::Commit (and so ReplaceFileAtomically) over an existing
// file call pfnReplace instead of ReplaceFileA; nullptr restores ReplaceFileA. For tests only:
// call it while no save runs.
void SetReplaceFileForTesting(ReplaceFileFunction pfnReplace);

}  // namespace Base::platform::details
