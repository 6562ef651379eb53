// Error records and the per-thread last error. Nothing inside the library sets or reads these
// records; they are offered to the modules that link against it.
#pragma once

#include <map>
#include <string>
#include <thread>

#include "Base/Portability.h"

namespace Base {

struct BASE_API Error {
  // One error: two main codes, a third code, free texts and keyed extension information.
  // Every constructor stores the two keys "sub_system" (decimal text) and
  // "cascading_error_info" (the error of a lower layer that caused this one). Not
  // synchronised: threads that share one record lock it themselves.
  struct BASE_API ErrorCode {
    ErrorCode();
    ErrorCode(int iCode1, int iCode2);
    ErrorCode(int iSubSystem, int iCode1, int iCode2);
    ErrorCode(int iCode1, int iCode2, const std::string& strCascading);
    // Note the order: sub-system first, then the two codes, then the cascading text.
    ErrorCode(int iSubSystem, int iCode1, int iCode2, const std::string& strCascading);
    ErrorCode(const ErrorCode& other);
    ErrorCode(ErrorCode&& other);
    ErrorCode& operator=(const ErrorCode& other);
    ErrorCode& operator=(ErrorCode&& other);
    ~ErrorCode();

    // The "sub_system" entry read as a decimal integer. A missing entry is created empty; an
    // empty text, or one that does not start with a decimal integer, gives 0; a number beyond
    // the 32-bit range gives the nearest limit.
    int GetSubSystemErrorCode();
    // Stores the decimal text of iSubSystem under "sub_system".
    void SetSubSystemErrorCode(int iSubSystem);
    // A copy of the "cascading_error_info" entry; a missing entry is created empty.
    std::string GetCasadingErrorInfo();
    // Replaces the "cascading_error_info" entry.
    void SetCasadingErrorInfo(const std::string& strInfo);

    int m_iCode1;
    int m_iCode2;
    int m_iCode3;
    std::string m_strText1;
    std::map<std::string, std::string> m_mapExtInfo;
    std::string m_strText2;
    std::string m_strText3;
  };

  Error() = default;
  Error(const Error&) = default;
  // Both assignments do nothing but return the target: Error holds no data.
  Error& operator=(const Error& other);
  Error& operator=(Error&& other);

  // The calling thread's record (or that of thread `id`), as a copy; a default record when
  // the thread has none. Safe from any thread.
  static ErrorCode GetLastError();
  static ErrorCode GetLastError(std::thread::id id);
  // Stores a copy of `code` as the record of the calling thread (or of thread `id`),
  // replacing an earlier one. A record lives until DeleteThread() on that thread: a thread
  // that ends without it leaves its record to a later thread with the same id.
  static void SetLastError(const ErrorCode& code);
  static void SetLastError(std::thread::id id, const ErrorCode& code);
  // "(a, b)": the usual form of cascading information.
  static std::string MakeCascadingErrorStr(int a, int b);
  // Removes the calling thread's record; nothing happens when it has none.
  static void DeleteThread();
};

}  // namespace Base
