// UTF-8 <-> wide text and GBK local text -> UTF-8, against ICU and the C library's iconv.
// Every benchmark converts the same 4 MiB text into an output buffer it reuses, and counts the
// bytes of the narrow side.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Base/StringUtil.h"
#include "bench/support/Compare.h"

namespace {

// The local text below is GBK: fix the ANSI set before anything resolves it.
[[maybe_unused]] const int kAnsiOverride = setenv("BASE_ANSI_CODEPAGE", "936", 1);

constexpr size_t kTextBytes = 4u << 20;

// 0: ASCII log text; 1: words of ASCII and CJK, about a third of the characters CJK.
std::string MakeUtf8(int iKind) {
  std::mt19937 rng(7);
  std::string text;
  while (text.size() < kTextBytes) {
    for (unsigned i = 1 + rng() % 11; i > 0; --i) text += static_cast<char>('a' + rng() % 26);
    text += ' ';
    if (iKind == 0) continue;
    for (unsigned i = 1 + rng() % 5; i > 0; --i) {
      const unsigned c = 0x4E00 + rng() % (0x9FA5 - 0x4E00);
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

const std::string& Utf8Text(int iKind) {
  static const std::string s_texts[2] = {MakeUtf8(0), MakeUtf8(1)};
  return s_texts[iKind];
}

const std::wstring& WideText(int iKind) {
  static const std::wstring s_texts[2] = {Base::UTF8ToWide(Utf8Text(0)),
                                          Base::UTF8ToWide(Utf8Text(1))};
  return s_texts[iKind];
}

std::u16string Utf16Of(const std::string& utf8) {
  std::u16string text(utf8.size(), u'\0');
  int32_t iLength = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8(&text[0], static_cast<int32_t>(text.size()), &iLength, utf8.data(),
                static_cast<int32_t>(utf8.size()), &err);
  text.resize(static_cast<size_t>(iLength));
  return text;
}

const std::u16string& Utf16Text(int iKind) {
  static const std::u16string s_texts[2] = {Utf16Of(Utf8Text(0)), Utf16Of(Utf8Text(1))};
  return s_texts[iKind];
}

const std::string& GbkText() {
  static const std::string s_text = Base::UTF8ToLocal(Utf8Text(1));
  return s_text;
}

// Converts all of in through cd into out (sized generously); returns the bytes written.
size_t IconvAll(iconv_t cd, const char* pIn, size_t iIn, char* pOut, size_t iOut) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(pIn);
  char* out = pOut;
  size_t iOutLeft = iOut;
  iconv(cd, &in, &iIn, &out, &iOutLeft);
  return iOut - iOutLeft;
}

// ---- UTF-8 to wide ----------------------------------------------------------------------

void BM_UTF8ToWide_Ours(benchmark::State& state) {
  const std::string& text = Utf8Text(static_cast<int>(state.range(0)));
  std::wstring out;
  for (auto _ : state) {
    Base::UTF8ToWide(text.data(), text.size(), &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UTF8ToWide_Ours)->Arg(0)->Arg(1);

void BM_UTF8ToWide_Icu(benchmark::State& state) {
  const std::string& text = Utf8Text(static_cast<int>(state.range(0)));
  std::vector<UChar> out(text.size() + 1);
  for (auto _ : state) {
    int32_t iLength = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &iLength, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &err);
    benchmark::DoNotOptimize(iLength);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UTF8ToWide_Icu)->Arg(0)->Arg(1);

void BM_UTF8ToWide_Iconv(benchmark::State& state) {
  const std::string& text = Utf8Text(static_cast<int>(state.range(0)));
  std::vector<wchar_t> out(text.size() + 1);
  iconv_t cd = iconv_open("WCHAR_T", "UTF-8");
  for (auto _ : state) {
    benchmark::DoNotOptimize(IconvAll(cd, text.data(), text.size(),
                                      reinterpret_cast<char*>(out.data()),
                                      out.size() * sizeof(wchar_t)));
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UTF8ToWide_Iconv)->Arg(0)->Arg(1);

// ---- Wide to UTF-8 ----------------------------------------------------------------------

void BM_WideToUTF8_Ours(benchmark::State& state) {
  const int iKind = static_cast<int>(state.range(0));
  const std::wstring& text = WideText(iKind);
  std::string out;
  for (auto _ : state) {
    Base::WideToUTF8(text.data(), text.size(), &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Utf8Text(iKind).size()));
}
BENCHMARK(BM_WideToUTF8_Ours)->Arg(0)->Arg(1);

void BM_WideToUTF8_Icu(benchmark::State& state) {
  const int iKind = static_cast<int>(state.range(0));
  const std::u16string& text = Utf16Text(iKind);
  std::vector<char> out(Utf8Text(iKind).size() + 1);
  for (auto _ : state) {
    int32_t iLength = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &iLength, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &err);
    benchmark::DoNotOptimize(iLength);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Utf8Text(iKind).size()));
}
BENCHMARK(BM_WideToUTF8_Icu)->Arg(0)->Arg(1);

void BM_WideToUTF8_Iconv(benchmark::State& state) {
  const int iKind = static_cast<int>(state.range(0));
  const std::wstring& text = WideText(iKind);
  std::vector<char> out(Utf8Text(iKind).size() + 1);
  iconv_t cd = iconv_open("UTF-8", "WCHAR_T");
  for (auto _ : state) {
    benchmark::DoNotOptimize(IconvAll(cd, reinterpret_cast<const char*>(text.data()),
                                      text.size() * sizeof(wchar_t), out.data(), out.size()));
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Utf8Text(iKind).size()));
}
BENCHMARK(BM_WideToUTF8_Iconv)->Arg(0)->Arg(1);

// ---- GBK local text to UTF-8 ------------------------------------------------------------

void BM_LocalToUTF8_Ours(benchmark::State& state) {
  const std::string& text = GbkText();
  std::string out;
  for (auto _ : state) {
    Base::LocalToUTF8(text.data(), text.size(), &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LocalToUTF8_Ours);

void BM_LocalToUTF8_Icu(benchmark::State& state) {
  const std::string& text = GbkText();
  std::vector<char> out(text.size() * 2);
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("GBK", &err);
  for (auto _ : state) {
    err = U_ZERO_ERROR;
    benchmark::DoNotOptimize(ucnv_toAlgorithmic(UCNV_UTF8, cnv, out.data(),
                                                static_cast<int32_t>(out.size()), text.data(),
                                                static_cast<int32_t>(text.size()), &err));
  }
  ucnv_close(cnv);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LocalToUTF8_Icu);

void BM_LocalToUTF8_Iconv(benchmark::State& state) {
  const std::string& text = GbkText();
  std::vector<char> out(text.size() * 2);
  iconv_t cd = iconv_open("UTF-8", "GBK");
  for (auto _ : state) {
    benchmark::DoNotOptimize(IconvAll(cd, text.data(), text.size(), out.data(), out.size()));
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LocalToUTF8_Iconv);

using benchsupport::Metric;
BASE_BENCH_COMPARE(U2wAsciiIcu, "UTF8ToWide ASCII", "BM_UTF8ToWide_Ours/0", "ICU",
                   "BM_UTF8ToWide_Icu/0", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(U2wAsciiIconv, "UTF8ToWide ASCII", "BM_UTF8ToWide_Ours/0", "iconv",
                   "BM_UTF8ToWide_Iconv/0", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(U2wMixedIcu, "UTF8ToWide mixed CJK", "BM_UTF8ToWide_Ours/1", "ICU",
                   "BM_UTF8ToWide_Icu/1", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(U2wMixedIconv, "UTF8ToWide mixed CJK", "BM_UTF8ToWide_Ours/1", "iconv",
                   "BM_UTF8ToWide_Iconv/1", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(W2uAsciiIcu, "WideToUTF8 ASCII", "BM_WideToUTF8_Ours/0", "ICU",
                   "BM_WideToUTF8_Icu/0", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(W2uAsciiIconv, "WideToUTF8 ASCII", "BM_WideToUTF8_Ours/0", "iconv",
                   "BM_WideToUTF8_Iconv/0", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(W2uMixedIcu, "WideToUTF8 mixed CJK", "BM_WideToUTF8_Ours/1", "ICU",
                   "BM_WideToUTF8_Icu/1", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(W2uMixedIconv, "WideToUTF8 mixed CJK", "BM_WideToUTF8_Ours/1", "iconv",
                   "BM_WideToUTF8_Iconv/1", Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(L2uIcu, "LocalToUTF8 GBK", "BM_LocalToUTF8_Ours", "ICU", "BM_LocalToUTF8_Icu",
                   Metric::kBytesPerSecond, "", "");
BASE_BENCH_COMPARE(L2uIconv, "LocalToUTF8 GBK", "BM_LocalToUTF8_Ours", "iconv",
                   "BM_LocalToUTF8_Iconv", Metric::kBytesPerSecond, "", "");

}  // namespace
