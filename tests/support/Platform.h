// What a test needs to know about the system it runs on.
#pragma once

#include <string>

namespace testsupport {

#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// True under Wine (its ntdll exports wine_get_version), where a few known details differ from
// Windows; a test skips only those assertions.
bool IsWine();

// Readies the test process before any test runs. On Windows the zone a process runs in is the
// one it started with (under Wine: from the TZ Wine was started with); TZ itself is taken out
// of the process's environment, since the C runtime there reads TZ by rules of its own (and
// misreads names such as "Asia/Shanghai"), and kept for StartupTimeZone.
void PrepareTestProcess();

// The TZ the process started with (empty when none): on Windows the zone it runs in.
const std::string& StartupTimeZone();

}  // namespace testsupport
