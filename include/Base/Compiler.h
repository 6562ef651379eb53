// Compiler-specific spellings, in one place, so the same sources build with GCC and Clang on
// Linux, GCC (mingw-w64) on Windows, and keep an MSVC build possible. The DLL that mingw-w64
// builds has the GNU C++ ABI: its C++ callers must use the same compiler family and runtime.
#pragma once

// Exports. BASE_API marks every exported class, function and datum: dllexport while the library
// itself is compiled, dllimport for its users, nothing for users of the static archive;
// default visibility on ELF systems, where the library builds with hidden visibility.
// BASE_TEMPLATE_API marks a class template whose chosen instantiations the library exports;
// on Windows the instantiation itself carries BASE_API instead (an "extern template class
// BASE_API X<T>;" for each), so instantiations that clients make for their own types stay in the
// clients.
#if defined(_WIN32)
#if defined(BASE_STATIC_DEFINE)
#define BASE_API
#elif defined(BASE_BUILDING_LIBRARY)
#define BASE_API __declspec(dllexport)
#else
#define BASE_API __declspec(dllimport)
#endif
#define BASE_TEMPLATE_API
#elif defined(BASE_STATIC_DEFINE)
#define BASE_API
#define BASE_TEMPLATE_API
#else
#define BASE_API __attribute__((visibility("default")))
#define BASE_TEMPLATE_API BASE_API
#endif

// A class that stays inside the library although an exported class declares it (ELF gives a
// nested class the visibility of the class around it; a DLL exports only what BASE_API marks).
#if defined(__GNUC__) && !defined(_WIN32)
#define BASE_INTERNAL __attribute__((visibility("hidden")))
#else
#define BASE_INTERNAL
#endif

// A symbol an ELF module shows whatever its build's default visibility (functions that take the
// place of the C library's own), and code the sanitizers leave uninstrumented.
#if defined(__GNUC__)
#define BASE_VISIBLE __attribute__((visibility("default")))
#define BASE_NO_SANITIZE(...) __attribute__((no_sanitize(__VA_ARGS__)))
#else
#define BASE_VISIBLE
#define BASE_NO_SANITIZE(...)
#endif

// printf/scanf argument checks. mingw-w64's C++ runtime formats with its own ISO C printf
// (%zu, %lld), so the checks follow GNU rules there, not msvcrt's.
#if defined(__GNUC__) && defined(__MINGW32__)
#define BASE_PRINTF_FORMAT(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#define BASE_SCANF_FORMAT(fmt, args) __attribute__((format(gnu_scanf, fmt, args)))
#elif defined(__GNUC__)
#define BASE_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#define BASE_SCANF_FORMAT(fmt, args) __attribute__((format(scanf, fmt, args)))
#else
#define BASE_PRINTF_FORMAT(fmt, args)
#define BASE_SCANF_FORMAT(fmt, args)
#endif

#if defined(__GNUC__)
#define BASE_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define BASE_NOINLINE __declspec(noinline)
#else
#define BASE_NOINLINE
#endif

// 1 where the build runs under the address checker (GCC and Clang spell it differently).
#if defined(__SANITIZE_ADDRESS__)
#define BASE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BASE_ADDRESS_SANITIZER 1
#endif
#endif
#if !defined(BASE_ADDRESS_SANITIZER)
#define BASE_ADDRESS_SANITIZER 0
#endif

// x86-64 code paths chosen at run time: BASE_TARGET("avx2") compiles one function for those
// instruction sets without raising the baseline of the rest (MSVC needs no such mark);
// BASE_CPU_INIT() readies the processor query (a host's static constructor may run first) and
// BASE_CPU_SUPPORTS("avx2") asks it, the system's saving of the wider registers included.
#if defined(__x86_64__) || defined(_M_X64)
#define BASE_HAS_X86_SIMD 1
#else
#define BASE_HAS_X86_SIMD 0
#endif
#if defined(__GNUC__)
#define BASE_TARGET(features) __attribute__((target(features)))
#define BASE_CPU_INIT() __builtin_cpu_init()
#define BASE_CPU_SUPPORTS(feature) (__builtin_cpu_supports(feature) != 0)
#else
#define BASE_TARGET(features)
#define BASE_CPU_INIT() ((void)0)
#define BASE_CPU_SUPPORTS(feature) false
#endif

// Bit scans of a nonzero value (the number of trailing zero bits), and population count.
#if defined(__GNUC__)
#define BASE_CTZ32(x) __builtin_ctz(x)
#define BASE_CTZ64(x) __builtin_ctzll(x)
#define BASE_POPCOUNT32(x) __builtin_popcount(x)
#endif

// Byte order reversal of 64 bits.
#if defined(__GNUC__)
#define BASE_BSWAP64(x) __builtin_bswap64(x)
#elif defined(_MSC_VER)
#define BASE_BSWAP64(x) _byteswap_uint64(x)
#endif

// A hint to bring the cache line at p in for writing, ahead of its use.
#if defined(__GNUC__)
#define BASE_PREFETCH_FOR_WRITE(p) __builtin_prefetch((p), 1)
#else
#define BASE_PREFETCH_FOR_WRITE(p) ((void)(p))
#endif

// The processor's hint that the thread is spinning in a wait (nothing where there is none).
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define BASE_CPU_PAUSE() __builtin_ia32_pause()
#elif defined(_MSC_VER) && defined(_M_X64)
#define BASE_CPU_PAUSE() _mm_pause()
#else
#define BASE_CPU_PAUSE() ((void)0)
#endif
