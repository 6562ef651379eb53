// The exported names and types of the tasks, loops, named loops and single worker threads exactly
// as clients compile against them: a signature or access level that drifts breaks every client
// that names it, so each one is pinned here.
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "Base/MessageLoop.h"
#include "Base/SingleBaseThread.h"
#include "tests/support/PinSignature.h"

namespace {

using Base::CCancelableTask;
using Base::CDelayTask;
using Base::CMessageLoop;
using Base::CMessageLoopBase;
using Base::CMessageLoopMainThread;
using Base::CMessageLoopWorkThread;
using Base::CSingleBaseThread;
using Base::CSingleBaseThreadNoAssert;
using Base::CTask;

// The short name lives until the end of this namespace. It is used both at namespace scope and
// inside constexpr function bodies, so its expansion has to be valid in both places.
#define PIN BASE_PIN_SIGNATURE

// Detects a Run() that code outside the class hierarchy may call.
template <class T, class = void>
struct HasPublicRun : std::false_type {};
// Chosen only when the call expression is well formed for T. Access is checked during
// substitution, so a protected Run() falls back to the false case above instead of failing the
// build. declval supplies a T& without constructing anything, which lets abstract loops and loops
// with protected constructors be tested.
template <class T>
struct HasPublicRun<T, std::void_t<decltype(std::declval<T&>().Run())>> : std::true_type {};

// A loop takes tasks as base pointers and deletes them itself, so the destructor has to be
// virtual.
static_assert(std::is_abstract_v<CTask> && std::has_virtual_destructor_v<CTask>);
PIN(bool (CTask::*)(), CTask::Run);
static_assert(std::is_base_of_v<CTask, CCancelableTask> && std::is_abstract_v<CCancelableTask>);

// Derived tasks reach the delay flag, as a task that ends its own repetition does.
struct SDelayClient : CDelayTask {
  // Overriding Run() makes this client concrete. The copy checks below depend on it, because an
  // abstract class is never copy constructible to the type trait.
  bool Run() override { return true; }
  using CDelayTask::m_bStillDelay;
};
static_assert(std::is_base_of_v<CTask, CDelayTask> && std::is_abstract_v<CDelayTask>);
PIN(bool (CDelayTask::*)(), CDelayTask::IsStillDelay);
// decltype reads the declared type without needing an object, and the using-declaration in the
// client makes the protected flag nameable here.
static_assert(std::is_same_v<decltype(SDelayClient::m_bStillDelay), bool>);
static_assert(std::is_copy_constructible_v<SDelayClient> &&
              std::is_copy_assignable_v<SDelayClient>);

// Derived loops reach the engine's protected members as the library's own loops do.
struct SLoopClient : CMessageLoopBase {
  using CMessageLoopBase::m_bStop;
  using CMessageLoopBase::m_iWaitTime;
  using CMessageLoopBase::m_runMutex;
  using CMessageLoopBase::ProcessPriorityQue;
  using CMessageLoopBase::ReloadWorkQueue;
  using CMessageLoopBase::Run;
};
static_assert(std::is_polymorphic_v<CMessageLoopBase>);
// These traits judge from an unrelated context, so a protected member counts as absent.
static_assert(!std::is_default_constructible_v<CMessageLoopBase> &&
                  !std::is_destructible_v<CMessageLoopBase>,
              "constructor and destructor are protected");
// Unlike the destructible trait, this one ignores access, so it holds although the destructor is
// protected.
static_assert(std::has_virtual_destructor_v<CMessageLoopBase>);
PIN(bool (CMessageLoopBase::*)(CTask*), CMessageLoopBase::PostTask);
PIN(bool (CMessageLoopBase::*)(CTask*), CMessageLoopBase::PostPriorityTask);
// The parameter is the delayed type, so posting an ordinary CTask as a delayed one is a compile
// error.
PIN(bool (CMessageLoopBase::*)(CDelayTask*), CMessageLoopBase::PostDelayTask);
// The three counts are const and the two thread id getters further down are not, so code holding a
// const loop can ask for the counts only.
PIN(unsigned int (CMessageLoopBase::*)() const, CMessageLoopBase::GetWorkTaskCount);
PIN(unsigned int (CMessageLoopBase::*)() const, CMessageLoopBase::GetWorkDelayTaskCount);
PIN(unsigned int (CMessageLoopBase::*)() const, CMessageLoopBase::GetPriorityTaskCount);
PIN(void (CMessageLoopBase::*)(), CMessageLoopBase::Stop);
PIN(void (CMessageLoopBase::*)(), CMessageLoopBase::Quit);
PIN(int (CMessageLoopBase::*)(), CMessageLoopBase::GetRunThreadID);
PIN(unsigned long (CMessageLoopBase::*)(), CMessageLoopBase::ThreadID);
// A using-declaration changes access but not membership: the address taken through the client
// still has CMessageLoopBase in its type.
PIN(void (CMessageLoopBase::*)(), SLoopClient::Run);
PIN(void (CMessageLoopBase::*)(), SLoopClient::ReloadWorkQueue);
PIN(void (CMessageLoopBase::*)(), SLoopClient::ProcessPriorityQue);
// Most reads and writes would still compile against a plain bool, so the exact type is compared.
static_assert(std::is_same_v<decltype(SLoopClient::m_bStop), std::atomic<bool>>);
static_assert(std::is_same_v<decltype(SLoopClient::m_iWaitTime), uint32_t>);
static_assert(!HasPublicRun<CMessageLoopBase>::value);

static_assert(std::is_base_of_v<CMessageLoopBase, CMessageLoopMainThread>);
static_assert(std::is_default_constructible_v<CMessageLoopMainThread> &&
              std::is_destructible_v<CMessageLoopMainThread>);
PIN(bool (CMessageLoopMainThread::*)(), CMessageLoopMainThread::Start);
PIN(void (CMessageLoopMainThread::*)(), CMessageLoopMainThread::Run);
static_assert(HasPublicRun<CMessageLoopMainThread>::value);

static_assert(std::is_base_of_v<CMessageLoopBase, CMessageLoopWorkThread>);
static_assert(std::is_default_constructible_v<CMessageLoopWorkThread> &&
              std::is_destructible_v<CMessageLoopWorkThread>);
PIN(bool (CMessageLoopWorkThread::*)(), CMessageLoopWorkThread::Start);
PIN(void (CMessageLoopWorkThread::*)(), CMessageLoopWorkThread::Stop);
PIN(void (CMessageLoopWorkThread::*)(), CMessageLoopWorkThread::Quit);
PIN(int (CMessageLoopWorkThread::*)(), CMessageLoopWorkThread::GetRunThreadID);
// A caller serves the main-thread loop by calling Run(); this one runs tasks after Start() alone
// and keeps Run() out of clients' reach.
static_assert(!HasPublicRun<CMessageLoopWorkThread>::value);

// singleton<T>: the global template; its statics are reachable from classes deriving from it.
template <class T>
struct SSingletonClient : singleton<T> {
  using singleton<T>::instance_;
  using singleton<T>::free_;
  using singleton<T>::lock_;
};

// T is the named loop and TLoopBase the engine class it must build on. The checks sit in the body
// and depend on T, so they are made only when the template is instantiated. It returns true so
// that a static_assert can call it, which forces that instantiation for each loop listed below.
template <class T, class TLoopBase>
constexpr bool PinNamedLoop() {
  static_assert(std::is_base_of_v<TLoopBase, T> && std::is_base_of_v<singleton<T>, T>);
  static_assert(!std::is_default_constructible_v<T>, "only the singleton creates the loop");
  // The loop itself can be destroyed from outside, while its singleton<T> base, checked next,
  // cannot.
  static_assert(std::is_destructible_v<T> && std::has_virtual_destructor_v<T>);
  static_assert(
      !std::is_default_constructible_v<singleton<T>> && !std::is_destructible_v<singleton<T>>,
      "constructor and destructor are protected");
  static_assert(std::is_polymorphic_v<singleton<T>> && std::has_virtual_destructor_v<singleton<T>>);
  // Static members have plain function pointer types with no class part. The result is T*, so
  // callers reach the loop's own members without a cast.
  PIN(T * (*)(), singleton<T>::instance);
  PIN(void (*)(), singleton<T>::free);
  static_assert(std::is_same_v<decltype(SSingletonClient<T>::instance_), std::atomic<T*>>);
  static_assert(std::is_same_v<decltype(SSingletonClient<T>::free_), bool>);
  static_assert(std::is_same_v<decltype(SSingletonClient<T>::lock_), tilo::tilo_mutex>);
  return true;
}
// CMessageLoop is the one named loop here built on the main-thread engine; the five after it use
// the worker engine.
static_assert(PinNamedLoop<CMessageLoop, CMessageLoopMainThread>());
static_assert(PinNamedLoop<Base::CMessageLoopForCleanup, CMessageLoopWorkThread>());
static_assert(PinNamedLoop<Base::CMessageLoopForNetSDK, CMessageLoopWorkThread>());
static_assert(PinNamedLoop<Base::CMessageLoopForNotify, CMessageLoopWorkThread>());
static_assert(PinNamedLoop<Base::CMessageLoopForRegister, CMessageLoopWorkThread>());
static_assert(PinNamedLoop<Base::CMessageLoopForSendLinkInfo, CMessageLoopWorkThread>());
PIN(CTask* (*)(), CMessageLoop::MakeExitTask);

// Works like PinNamedLoop: calling it in a static_assert instantiates the checks for one thread
// class.
template <class T>
constexpr bool PinSingleThread() {
  // A protected, non-virtual destructor means code outside the hierarchy cannot delete a thread
  // object through this base, which would skip the derived destructor.
  static_assert(std::is_abstract_v<T> && !std::has_virtual_destructor_v<T>);
  static_assert(!std::is_destructible_v<T>, "the destructor is protected");
  static_assert(!std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T>);
  PIN(bool(T::*)(int), T::BeginThread);
  PIN(void(T::*)(), T::EndThread);
  PIN(void(T::*)(), T::WakeupOnce);
  PIN(bool(T::*)(), T::ThreadRun);
  return true;
}
static_assert(PinSingleThread<CSingleBaseThread>());
static_assert(PinSingleThread<CSingleBaseThreadNoAssert>());
// Both classes pass the same checks above, so this pair of assertions is what tells them apart:
// one must derive from CNonThreadSafe and the other must not.
static_assert(std::is_base_of_v<Base::CNonThreadSafe, CSingleBaseThread>);
static_assert(!std::is_base_of_v<Base::CNonThreadSafe, CSingleBaseThreadNoAssert>);

#undef PIN

}  // namespace
