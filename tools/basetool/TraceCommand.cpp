// basetool trace FILE: what a loop trace (BASE_TRACE_FILE) holds, per loop: its task types by
// the time they took in all and at longest, and the tasks the backlog rule deleted unrun.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/basetool/Command.h"
#include "tools/basetool/JsonReader.h"

namespace {

struct STypeTimes {
  uint64_t iCount = 0;
  double dTotalUs = 0;
  double dLongestUs = 0;
};

struct SLoopTimes {
  std::map<std::string, STypeTimes> types;
  double dTotalUs = 0;
  uint64_t iTasks = 0;
  uint64_t iDeleted = 0;
  uint64_t iDropBatches = 0;
};

using EKind = basetool::CJsonValue::EKind;

const basetool::CJsonValue* Member(const basetool::CJsonValue& object, const char* pszKey,
                                   EKind kind) {
  if (object.kind != EKind::kObject || !object.Has(pszKey)) return nullptr;
  const basetool::CJsonValue& value = object[pszKey];
  return value.kind == kind ? &value : nullptr;
}

// The loop an event belongs to: the name it carries, else its thread's name, else its thread.
std::string LoopOf(const basetool::CJsonValue& event, const std::map<double, std::string>& names) {
  if (const auto* pArgs = Member(event, "args", EKind::kObject)) {
    if (const auto* pLoop = Member(*pArgs, "loop", EKind::kString)) return pLoop->strValue;
  }
  const auto* pTid = Member(event, "tid", EKind::kNumber);
  if (pTid == nullptr) return "(no thread)";
  const auto it = names.find(pTid->dValue);
  if (it != names.end()) return it->second;
  return "thread " + std::to_string(static_cast<long long>(pTid->dValue));
}

void Tally(const basetool::CJsonValue& event, const std::map<double, std::string>& names,
           std::map<std::string, SLoopTimes>& loops) {
  const auto* pPhase = Member(event, "ph", EKind::kString);
  if (pPhase == nullptr) return;
  if (pPhase->strValue == "X") {
    const auto* pName = Member(event, "name", EKind::kString);
    const auto* pDur = Member(event, "dur", EKind::kNumber);
    if (pName == nullptr || pDur == nullptr) return;
    SLoopTimes& loop = loops[LoopOf(event, names)];
    STypeTimes& type = loop.types[pName->strValue];
    ++type.iCount;
    type.dTotalUs += pDur->dValue;
    type.dLongestUs = std::max(type.dLongestUs, pDur->dValue);
    loop.dTotalUs += pDur->dValue;
    ++loop.iTasks;
    return;
  }
  const auto* pCat = Member(event, "cat", EKind::kString);
  const auto* pArgs = Member(event, "args", EKind::kObject);
  if (pPhase->strValue != "i" || pCat == nullptr || pCat->strValue != "backlog" || !pArgs) return;
  const auto* pDeleted = Member(*pArgs, "deleted", EKind::kNumber);
  if (pDeleted == nullptr) return;
  SLoopTimes& loop = loops[LoopOf(event, names)];
  loop.iDeleted += static_cast<uint64_t>(pDeleted->dValue);
  ++loop.iDropBatches;
}

void Print(const std::map<std::string, SLoopTimes>& loops) {
  for (const auto& [name, loop] : loops) {
    std::printf("%s: %llu tasks, %.3f ms in all\n", name.c_str(),
                static_cast<unsigned long long>(loop.iTasks), loop.dTotalUs / 1000);
    std::vector<std::pair<std::string, STypeTimes>> types(loop.types.begin(), loop.types.end());
    std::sort(types.begin(), types.end(), [](const auto& a, const auto& b) {
      return a.second.dTotalUs != b.second.dTotalUs ? a.second.dTotalUs > b.second.dTotalUs
                                                    : a.first < b.first;
    });
    if (!types.empty())
      std::printf("  %12s %12s %10s  %s\n", "total ms", "longest ms", "tasks", "type");
    for (const auto& [type, times] : types) {
      std::printf("  %12.3f %12.3f %10llu  %s\n", times.dTotalUs / 1000, times.dLongestUs / 1000,
                  static_cast<unsigned long long>(times.iCount), type.c_str());
    }
    if (loop.iDropBatches != 0) {
      std::printf("  backlog: %llu tasks deleted unrun in %llu batch(es)\n",
                  static_cast<unsigned long long>(loop.iDeleted),
                  static_cast<unsigned long long>(loop.iDropBatches));
    }
  }
}

int TraceMain(const std::vector<std::string>& args) {
  if (basetool::WantsHelp(args)) {
    std::printf(
        "usage: basetool trace FILE\n\nReads a loop trace (the file BASE_TRACE_FILE names, written "
        "when the process ends)\nand prints per loop its task types by total and longest time, and "
        "the tasks\nthat the backlog rule deleted unrun.\n");
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? basetool::kExitOk
                                                            : basetool::kExitFailure;
  }
  if (args.size() != 1) return basetool::UsageError("trace", "give one FILE");
  std::ifstream file(args[0], std::ios::binary);
  std::ostringstream text;
  if (!file || !(text << file.rdbuf())) {
    std::fprintf(stderr, "basetool trace: cannot read %s\n", args[0].c_str());
    return basetool::kExitFailure;
  }
  basetool::CJsonValue root;
  basetool::CJsonReader reader;
  if (!reader.Parse(text.str(), &root)) {
    std::fprintf(stderr, "basetool trace: %s is not JSON: %s\n", args[0].c_str(),
                 reader.Error().c_str());
    return basetool::kExitFailure;
  }
  // The format allows the events alone, as an array, or an object holding them.
  const basetool::CJsonValue* pEvents = root.kind == EKind::kArray ? &root : nullptr;
  if (pEvents == nullptr) pEvents = Member(root, "traceEvents", EKind::kArray);
  if (pEvents == nullptr) {
    std::fprintf(stderr, "basetool trace: %s holds no trace events\n", args[0].c_str());
    return basetool::kExitFailure;
  }
  std::map<double, std::string> names;
  for (const basetool::CJsonValue& event : pEvents->items) {
    const auto* pPhase = Member(event, "ph", EKind::kString);
    const auto* pTid = Member(event, "tid", EKind::kNumber);
    const auto* pArgs = Member(event, "args", EKind::kObject);
    const auto* pName = pArgs ? Member(*pArgs, "name", EKind::kString) : nullptr;
    if (pPhase && pPhase->strValue == "M" && pTid && pName) names[pTid->dValue] = pName->strValue;
  }
  std::map<std::string, SLoopTimes> loops;
  for (const basetool::CJsonValue& event : pEvents->items) Tally(event, names, loops);
  if (loops.empty()) std::printf("no tasks in %s\n", args[0].c_str());
  Print(loops);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "basetool trace: cannot write the output\n");
    return basetool::kExitFailure;
  }
  return basetool::kExitOk;
}

}  // namespace

BASETOOL_COMMAND(Trace, "trace", "summarise a loop trace file per loop and task type", &TraceMain);
