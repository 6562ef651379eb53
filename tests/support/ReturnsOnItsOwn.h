// A guard against code that may deadlock: the code runs on a thread of its own, and the test
// goes on (and fails) when it has not returned in time.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace testsupport {

// Runs body on a thread of its own and waits up to 10 s for it: false when it has not
// returned (a lock that deadlocks). The thread is then left behind, blocked, with whatever it
// uses, so a caller keeps such objects alive (leaks them) on failure.
inline bool ReturnsOnItsOwn(std::function<void()> body) {
  auto pDone = std::make_shared<std::promise<void>>();
  std::future<void> done = pDone->get_future();
  std::thread([pDone, body = std::move(body)] {
    body();
    pDone->set_value();
  }).detach();
  return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

}  // namespace testsupport
