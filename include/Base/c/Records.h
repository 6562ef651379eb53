// C++ only: the C interface's records to and from the C++ interface's (date-time records, the C
// runtime's tm, the process entry), field by field. Shared by the library's C entries and the
// header-only C++ classes, so both sides of the interface copy the same fields.
#pragma once

#include <cstring>
#include <ctime>

#include "Base/Portability.h"
#include "Base/c/Process.h"
#include "Base/c/Time.h"

namespace Base {
namespace crecords {

inline base_date_time FromDvr(const LINKDEV_TIME& in) {
  return base_date_time{in.year, in.month, in.day, in.hour, in.minute, in.second, 0};
}

inline base_date_time FromSystem(const MAKO_SYSTEM_TIME& in) {
  return base_date_time{in.year, in.month, in.day, in.hour, in.minute, in.second, in.millisecond};
}

template <typename Record>
Record ToRecord(const base_date_time& in) {
  Record out;
  out.year = in.year;
  out.month = in.month;
  out.day = in.day;
  out.hour = in.hour;
  out.minute = in.minute;
  out.second = in.second;
  return out;
}

inline LINKDEV_TIME ToDvr(const base_date_time& in) { return ToRecord<LINKDEV_TIME>(in); }

inline MAKO_SYSTEM_TIME ToSystem(const base_date_time& in) {
  MAKO_SYSTEM_TIME out = ToRecord<MAKO_SYSTEM_TIME>(in);
  out.millisecond = in.millisecond;
  return out;
}

inline base_tm FromTm(const tm& in) {
  return base_tm{in.tm_sec,  in.tm_min,  in.tm_hour, in.tm_mday, in.tm_mon,
                 in.tm_year, in.tm_wday, in.tm_yday, in.tm_isdst};
}

// Sets the nine members of out; any others of the runtime's tm stay as they were.
inline void ToTm(const base_tm& in, tm& out) {
  out.tm_sec = in.tm_sec;
  out.tm_min = in.tm_min;
  out.tm_hour = in.tm_hour;
  out.tm_mday = in.tm_mday;
  out.tm_mon = in.tm_mon;
  out.tm_year = in.tm_year;
  out.tm_wday = in.tm_wday;
  out.tm_yday = in.tm_yday;
  out.tm_isdst = in.tm_isdst;
}

static_assert(sizeof(base_process_entry::szExeFile) == sizeof(PROCESSENTRY32W::szExeFile),
              "the executable name has the system's size");

template <typename To, typename From>
To CopyEntry(const From& in) {
  To out;
  out.dwSize = in.dwSize;
  out.cntUsage = in.cntUsage;
  out.th32ProcessID = in.th32ProcessID;
  out.th32DefaultHeapID = in.th32DefaultHeapID;
  out.th32ModuleID = in.th32ModuleID;
  out.cntThreads = in.cntThreads;
  out.th32ParentProcessID = in.th32ParentProcessID;
  out.pcPriClassBase = in.pcPriClassBase;
  out.dwFlags = in.dwFlags;
  std::memcpy(out.szExeFile, in.szExeFile, sizeof(out.szExeFile));
  return out;
}

inline base_process_entry FromEntry(const PROCESSENTRY32W& in) {
  return CopyEntry<base_process_entry>(in);
}

inline PROCESSENTRY32W ToEntry(const base_process_entry& in) {
  return CopyEntry<PROCESSENTRY32W>(in);
}

}  // namespace crecords
}  // namespace Base
