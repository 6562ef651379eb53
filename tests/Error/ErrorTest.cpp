/*
 * Checks the error record and the per-thread store behind Error. A record keeps its main codes in
 * plain members, while the sub-system code and the cascading text live as strings in its map,
 * where the getters look them up. SetLastError and GetLastError work on the calling thread's
 * record or on that of a given thread id, and DeleteThread drops the caller's record so that the
 * default is read again. Tests that store on the main thread delete the record at the end, because
 * later tests expect to find none there.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/Error.h"

namespace {

using Base::Error;

// Takes a copy because the getters are not const and may add missing map entries. Even a default
// record has two entries, the sub-system code and the cascading text.
void ExpectDefault(Error::ErrorCode code) {
  EXPECT_EQ(0, code.m_iCode1);
  EXPECT_EQ(0, code.m_iCode2);
  EXPECT_EQ(0, code.m_iCode3);
  EXPECT_EQ(0, code.GetSubSystemErrorCode());
  EXPECT_EQ("", code.GetCasadingErrorInfo());
  EXPECT_EQ(2u, code.m_mapExtInfo.size());
}

// The meaning of the first number depends on the constructor: in (7, 5) the 7 is m_iCode1, but in
// (7, 5, 3) it is the sub-system code and 5 and 3 become m_iCode1 and m_iCode2.
TEST(ErrorCodeTest, ConstructorsStoreCodesInTheirOrder) {
  struct Case {
    const char* pszName;
    Error::ErrorCode code;
    int iSub, iCode1, iCode2;
    const char* pszCascading;
  };
  const Case kCases[] = {
      {"none", Error::ErrorCode(), 0, 0, 0, ""},
      {"two", Error::ErrorCode(7, 5), 0, 7, 5, ""},
      {"three", Error::ErrorCode(7, 5, 3), 7, 5, 3, ""},
      {"two+text", Error::ErrorCode(7, 5, std::string("(1, 2)")), 0, 7, 5, "(1, 2)"},
      {"four", Error::ErrorCode(-3, 5, 3, std::string("low")), -3, 5, 3, "low"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszName);
    // The table is const and the getters are not, so they are called on a copy.
    Error::ErrorCode code = c.code;
    EXPECT_EQ(c.iCode1, code.m_iCode1);
    EXPECT_EQ(c.iCode2, code.m_iCode2);
    EXPECT_EQ(0, code.m_iCode3);
    EXPECT_TRUE(code.m_strText1.empty() && code.m_strText2.empty() && code.m_strText3.empty());
    // Stops here if an entry is missing, before at() would throw.
    ASSERT_EQ(2u, code.m_mapExtInfo.size());
    EXPECT_EQ(std::to_string(c.iSub), code.m_mapExtInfo.at("sub_system"));
    EXPECT_EQ(c.pszCascading, code.m_mapExtInfo.at("cascading_error_info"));
    EXPECT_EQ(c.iSub, code.GetSubSystemErrorCode());
    EXPECT_EQ(c.pszCascading, code.GetCasadingErrorInfo());
  }
}

TEST(ErrorCodeTest, SubSystemRoundTripsAsDecimalText) {
  Error::ErrorCode code;
  for (int iValue : {-3, 0, 12, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(iValue);
    code.SetSubSystemErrorCode(iValue);
    EXPECT_EQ(std::to_string(iValue), code.m_mapExtInfo["sub_system"]);
    EXPECT_EQ(iValue, code.GetSubSystemErrorCode());
  }
}

// Callers may write the map entry themselves, so the getter has to cope with any text. Leading
// blanks are skipped and reading stops at the first character that fits no number, so "12abc"
// gives 12. Text without a number gives 0, and a value out of range is held at the nearest limit:
// "2147483648", one above INT_MAX, gives INT_MAX.
TEST(ErrorCodeTest, SubSystemTextWrittenByCallerReadsAsStreamExtraction) {
  struct Case {
    const char* pszText;
    int iExpected;
  };
  const Case kCases[] = {
      {"abc", 0},
      {"", 0},
      {" 42", 42},
      {"12abc", 12},
      {"+7", 7},
      {"-3x", -3},
      {"2147483648", INT_MAX},
      {"-2147483649", INT_MIN},
      {"99999999999999999999", INT_MAX},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszText);
    Error::ErrorCode code;
    code.m_mapExtInfo["sub_system"] = c.pszText;
    EXPECT_EQ(c.iExpected, code.GetSubSystemErrorCode());
  }
}

// The 4 is lost with the map, which shows that no second copy of it is kept.
TEST(ErrorCodeTest, ClearedMapReadsDefaultsAndRecreatesEntries) {
  Error::ErrorCode code(4, 1, 2, "x");
  code.m_mapExtInfo.clear();
  EXPECT_EQ(0, code.GetSubSystemErrorCode());
  EXPECT_EQ("", code.GetCasadingErrorInfo());
  // The entries are back only because the two getters above ran: reading a missing entry creates
  // it.
  EXPECT_EQ(1u, code.m_mapExtInfo.count("sub_system"));
  EXPECT_EQ(1u, code.m_mapExtInfo.count("cascading_error_info"));
}

TEST(ErrorCodeTest, CopyAndMoveCarryEveryMember) {
  Error::ErrorCode source(9, 1, 2, "cause");
  source.m_iCode3 = 3;
  source.m_strText1 = "t1";
  source.m_strText2 = "t2";
  source.m_strText3 = "t3";
  source.m_mapExtInfo["extra"] = "e";

  // By value, since the getters and operator[] need a modifiable record; the record passed in
  // stays as it was.
  auto expectSame = [](Error::ErrorCode code) {
    EXPECT_EQ(1, code.m_iCode1);
    EXPECT_EQ(2, code.m_iCode2);
    EXPECT_EQ(3, code.m_iCode3);
    EXPECT_EQ("t1", code.m_strText1);
    EXPECT_EQ("t2", code.m_strText2);
    EXPECT_EQ("t3", code.m_strText3);
    EXPECT_EQ("e", code.m_mapExtInfo["extra"]);
    EXPECT_EQ(9, code.GetSubSystemErrorCode());
    EXPECT_EQ("cause", code.GetCasadingErrorInfo());
  };
  Error::ErrorCode copied(source);
  expectSame(copied);
  Error::ErrorCode assigned;
  assigned = source;
  expectSame(assigned);
  // copied is moved from here, as assigned is below, and neither is read again.
  Error::ErrorCode moved(std::move(copied));
  expectSame(moved);
  Error::ErrorCode moveAssigned;
  moveAssigned = std::move(assigned);
  expectSame(moveAssigned);
  // Checked last, to show that copying from the source and moving its copies left it intact.
  expectSame(source);
}

TEST(ErrorCodeTest, SetCascadingReplacesEntry) {
  Error::ErrorCode code(1, 2, "old");
  code.SetCasadingErrorInfo(Error::MakeCascadingErrorStr(3, 4));
  EXPECT_EQ("(3, 4)", code.GetCasadingErrorInfo());
  // Still two entries: the setter overwrote the old text under the same key.
  EXPECT_EQ(2u, code.m_mapExtInfo.size());
}

TEST(ErrorTest, MakeCascadingErrorStrFormatsBothIntegers) {
  EXPECT_EQ("(-1, 0)", Error::MakeCascadingErrorStr(-1, 0));
  EXPECT_EQ("(12, 345)", Error::MakeCascadingErrorStr(12, 345));
  // The longest possible result, 26 characters: two numbers of 11 with their signs, and four for
  // the brackets, comma and blank.
  EXPECT_EQ("(-2147483648, -2147483648)", Error::MakeCascadingErrorStr(INT_MIN, INT_MIN));
}

TEST(ErrorTest, ThreadWithoutRecordReadsDefault) {
  // A new thread is used because the main thread may have stored a record before.
  std::thread worker([] { ExpectDefault(Error::GetLastError()); });
  worker.join();
}

TEST(ErrorTest, SecondStoreReplacesFirstAndDeleteRestoresDefault) {
  Error::SetLastError(Error::ErrorCode(1, 2, 3, "a"));
  Error::SetLastError(Error::ErrorCode(4, 5, 6, "b"));
  Error::ErrorCode code = Error::GetLastError();
  EXPECT_EQ(5, code.m_iCode1);
  EXPECT_EQ(6, code.m_iCode2);
  EXPECT_EQ(4, code.GetSubSystemErrorCode());
  EXPECT_EQ("b", code.GetCasadingErrorInfo());

  Error::DeleteThread();
  ExpectDefault(Error::GetLastError());
  Error::DeleteThread();  // no record any more: nothing changes
  ExpectDefault(Error::GetLastError());
}

// The worker stores and deletes a record of its own; the main thread's record must survive both.
TEST(ErrorTest, RecordsAreKeptPerThread) {
  Error::SetLastError(Error::ErrorCode(1, 1));
  std::thread worker([] {
    ExpectDefault(Error::GetLastError());
    Error::SetLastError(Error::ErrorCode(2, 2));
    Error::DeleteThread();
  });
  worker.join();
  EXPECT_EQ(1, Error::GetLastError().m_iCode1);
  Error::DeleteThread();
}

// The worker publishes its id and waits, the main thread stores a record under that id, and the
// worker then reads it as its own last error.
TEST(ErrorTest, StoreForAnotherThreadIsSeenThereAndByItsId) {
  // A default id belongs to no running thread, so it serves as the sign that the worker has not
  // started yet.
  std::thread::id workerId;
  Error::ErrorCode seen;
  bool bReady = false;
  // The worker stores nothing itself: it waits until the main thread has stored its record.
  std::mutex mutex;
  std::condition_variable cv;
  std::thread worker([&] {
    std::unique_lock<std::mutex> lock(mutex);
    workerId = std::this_thread::get_id();
    cv.notify_all();
    // Waiting releases the mutex, which lets the main thread go on. The condition is tested under
    // the lock, so a notification sent before the other side waits is not missed.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return bReady; }));
    seen = Error::GetLastError();
    Error::DeleteThread();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return workerId != std::thread::id(); }));
    Error::SetLastError(workerId, Error::ErrorCode(8, 6, 7, "far"));
    EXPECT_EQ(6, Error::GetLastError(workerId).m_iCode1);
    // Storing for the worker must not touch the caller's own record.
    ExpectDefault(Error::GetLastError());
    bReady = true;
    cv.notify_all();
  }
  // After the join, seen can be read without the mutex.
  worker.join();
  EXPECT_EQ(6, seen.m_iCode1);
  EXPECT_EQ(7, seen.m_iCode2);
  EXPECT_EQ(8, seen.GetSubSystemErrorCode());
  EXPECT_EQ("far", seen.GetCasadingErrorInfo());
}

TEST(ErrorTest, ConcurrentStoresAndReadsStayPerThread) {
  std::vector<std::thread> workers;
  std::atomic<int> iMismatches{0};
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the workers run.
    workers.emplace_back([t, &iMismatches] {
      for (int i = 0; i < 2000; ++i) {
        Error::SetLastError(Error::ErrorCode(t, i));
        Error::ErrorCode code = Error::GetLastError();
        // Each thread uses its own t as first code, so a record from another thread shows up as a
        // mismatch. They are counted and checked once after the join.
        if (code.m_iCode1 != t || code.m_iCode2 != i) ++iMismatches;
      }
      Error::DeleteThread();
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(0, iMismatches.load());
}

TEST(ErrorTest, AssignmentsReturnTarget) {
  Error a;
  Error b;
  EXPECT_EQ(&a, &(a = b));
  EXPECT_EQ(&a, &(a = std::move(b)));
}

}  // namespace
