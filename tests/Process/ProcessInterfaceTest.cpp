// The exported process functions and types exactly as clients compile against them: a signature
// that drifts breaks every client that names it, so each one is pinned here.
#include <cstdint>
#include <string>
#include <type_traits>

#include "Base/ProcessUtil.h"
#include "tests/support/PinSignature.h"

namespace {

#define PIN BASE_PIN_SIGNATURE

namespace PU = Base::ProcessUtil;
using Base::CProcess;

static_assert(std::is_same_v<decltype(CProcess::m_handle), HANDLE> &&
              std::is_same_v<HANDLE, void*>);
static_assert(std::is_constructible_v<CProcess> && std::is_constructible_v<CProcess, void*>);
PIN(CProcess& (CProcess::*)(const CProcess&), CProcess::operator=);
PIN(CProcess& (CProcess::*)(CProcess&&), CProcess::operator=);
PIN(CProcess (*)(), CProcess::Current);
PIN(unsigned long (CProcess::*)() const, CProcess::Pid);

PIN(bool (PU::CProcessFilter::*)(const PROCESSENTRY32W&) const, PU::CProcessFilter::Includes);
static_assert(std::is_abstract_v<PU::CProcessFilter>);
static_assert(std::is_base_of_v<PU::CProcessIterator, PU::CNamedProcessIterator> &&
              std::is_convertible_v<PU::CNamedProcessIterator*, PU::CProcessIterator*>);
static_assert(std::has_virtual_destructor_v<PU::CProcessIterator>);
static_assert(!std::is_copy_constructible_v<PU::CProcessIterator>);
PIN(const PROCESSENTRY32W* (PU::CProcessIterator::*)(), PU::CProcessIterator::NextProcessEntry);
// The process id is a 32-bit unsigned field (DWORD: unsigned long on Windows).
static_assert(sizeof(PROCESSENTRY32W::th32ProcessID) == 4 &&
              std::is_unsigned_v<decltype(PROCESSENTRY32W::th32ProcessID)> &&
              std::is_same_v<decltype(PROCESSENTRY32W::szExeFile), wchar_t[MAX_PATH]>);

PIN(bool (*)(const std::string&, bool, bool, void**), PU::LaunchApp);
PIN(bool (*)(void*, int, bool), PU::KillProcess);
PIN(bool (*)(unsigned long, int, bool), PU::KillProcessById);
PIN(bool (*)(const std::string&, int, const PU::CProcessFilter*), PU::KillProcesses);
PIN(bool (*)(unsigned long), PU::IsAliveProcessId);
PIN(bool (*)(const std::string&), PU::IsExistingProcess);
PIN(void* (*)(unsigned long), PU::GetProcessHandleById);
PIN(void (*)(void*), PU::CloseProcessHandle);
PIN(unsigned long (*)(void*), PU::GetProcId);
PIN(bool (*)(void*, unsigned __int64), PU::WaitForSingleProcessExist);
static_assert(sizeof(unsigned __int64) == 8);

#undef PIN

}  // namespace
