// Runs the ISO readers' scanner and the C library's sscanf on one text and pattern, for the
// differential test and the fuzz target.
#pragma once

#include <cstdio>
#include <string>

#include "Time/TimeUtilDetails.h"

namespace testsupport {

struct CScanResult {
  static constexpr int kFields = 9;
  static constexpr int kUnset = 0x5A5A5A5A;
  int iCount = 0;
  int fields[kFields] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};

  bool operator==(const CScanResult& other) const {
    for (int i = 0; i < kFields; ++i) {
      if (fields[i] != other.fields[i]) return false;
    }
    return iCount == other.iCount;
  }
};

inline CScanResult OurScan(const std::string& text, const char* pszPattern) {
  CScanResult r;
  int* pFields[CScanResult::kFields];
  for (int i = 0; i < CScanResult::kFields; ++i) pFields[i] = &r.fields[i];
  r.iCount = Base::details::ScanDecimals(text.c_str(), pszPattern, pFields, CScanResult::kFields);
  return r;
}

inline CScanResult ReferenceScan(const std::string& text, const char* pszPattern) {
  CScanResult r;
  int* f = r.fields;
  r.iCount = std::sscanf(text.c_str(), pszPattern, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6],
                         &f[7], &f[8]);
  return r;
}

}  // namespace testsupport
