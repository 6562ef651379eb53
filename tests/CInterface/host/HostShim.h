/* The few things the C host needs beside the library: text output, small text helpers and the
 * program's entry. With the MSVC target the host links no C runtime at all (nothing of MSVC is
 * on these machines), so there the entry and the output are kernel32's own, and memset and
 * memcpy, which the compiler may call for structure copies, are defined here. */
#ifndef BASE_CHOST_SHIM_H
#define BASE_CHOST_SHIM_H

#include <stddef.h>
#include <stdint.h>

int HostMain(int argc, const char* const* argv);

static size_t HostLength(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

/* dest = a + b + c, cut to size - 1 bytes; a may be dest itself. */
static void HostJoin(char* dest, size_t size, const char* a, const char* b, const char* c) {
  const char* parts[3];
  size_t n = 0;
  int i;
  parts[0] = a;
  parts[1] = b;
  parts[2] = c;
  if (a == dest) {
    n = HostLength(dest);
    parts[0] = "";
  }
  for (i = 0; i < 3; ++i) {
    const char* p = parts[i];
    while (*p != '\0' && n + 1 < size) dest[n++] = *p++;
  }
  dest[n] = '\0';
}

static void HostFormatUnsigned(uint32_t value, char* out) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  *out = '\0';
}

#if defined(_MSC_VER)

__declspec(dllimport) void* __stdcall GetStdHandle(uint32_t which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, uint32_t size,
                                              uint32_t* written, void* overlapped);
__declspec(dllimport) const char* __stdcall GetCommandLineA(void);
__declspec(dllimport) uint32_t __stdcall GetModuleFileNameA(void* module, char* out, uint32_t size);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(uint32_t code);

void* memset(void* dest, int value, size_t size);
void* memcpy(void* dest, const void* src, size_t size);

void* memset(void* dest, int value, size_t size) {
  volatile unsigned char* d = (volatile unsigned char*)dest;
  while (size-- > 0) *d++ = (unsigned char)value;
  return dest;
}

void* memcpy(void* dest, const void* src, size_t size) {
  volatile unsigned char* d = (volatile unsigned char*)dest;
  const unsigned char* s = (const unsigned char*)src;
  while (size-- > 0) *d++ = *s++;
  return dest;
}

static void HostPrint(const char* text) {
  uint32_t written = 0;
  WriteFile(GetStdHandle((uint32_t)-11), text, (uint32_t)HostLength(text), &written, NULL);
}

/* argv[0] is the module's path; the rest are the command line's words after the program (no
 * quotes inside them: the host passes none). */
void __cdecl HostStart(void);
void __cdecl HostStart(void) {
  static char self[1024];
  static char words[1024];
  const char* argv[8];
  int argc = 1;
  const char* line = GetCommandLineA();
  size_t n = 0;
  GetModuleFileNameA(NULL, self, sizeof(self));
  argv[0] = self;
  if (*line == '"') {
    ++line;
    while (*line != '\0' && *line != '"') ++line;
    if (*line == '"') ++line;
  } else {
    while (*line != '\0' && *line != ' ') ++line;
  }
  while (*line != '\0' && argc < 8 && n + 1 < sizeof(words)) {
    while (*line == ' ') ++line;
    if (*line == '\0') break;
    argv[argc++] = &words[n];
    while (*line != '\0' && *line != ' ' && n + 1 < sizeof(words)) words[n++] = *line++;
    words[n++] = '\0';
  }
  ExitProcess((uint32_t)HostMain(argc, argv));
}

#else

#include <stdio.h>

static void HostPrint(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

int main(int argc, char** argv) { return HostMain(argc, (const char* const*)argv); }

#endif

#endif
