// The environment texts that the library's setenv and putenv have seen, kept so that a dump
// can leave them out after the program has replaced or removed the variables: the C library
// keeps every text setenv made on its heap for the life of the process, and a text handed to
// putenv belongs to the program. Private to the crash handler.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Base::platform::crash {

// An address range [iStart, iEnd) of the process's memory.
struct EnvTextRange {
  uint64_t iStart;
  uint64_t iEnd;
};

// Notes the text "NAME=value" at pText, its terminating NUL included, for the life of the
// process. Any thread; not signal-safe (it may map memory for the list). A text that cannot be
// noted (no memory) is left out silently.
void NoteEnvironmentText(const char* pText);

// Signal-safe: the number of texts noted so far, and up to iMax of them copied to pOut; returns
// how many were copied.
size_t EnvironmentTextCount();
size_t CopyEnvironmentTexts(EnvTextRange* pOut, size_t iMax);

// Tells the zone hook (SetZoneChangeHook) that the variable pszName was set or removed; only
// "TZ" counts. Not signal-safe.
void NoteVariableChanged(const char* pszName);

}  // namespace Base::platform::crash
