/* A host written in C99 against the C interface only: it runs loops, both pipe lines between
 * itself and a second copy of itself, the settings file, time conversions and Base64, and ends
 * with status 0 when every check held. On Linux it is built by GCC against libBase.so; in the
 * Windows stage by clang for the MSVC target, linked by lld-link against Base.lib without any C
 * runtime (HostShim.h gives the few system calls it needs). */
#include "Base/c/Base.h"
#include "HostShim.h"

static int g_failures = 0;

static void Check(int ok, const char* what) {
  if (ok) return;
  ++g_failures;
  HostPrint("chost: FAILED: ");
  HostPrint(what);
  HostPrint("\n");
}

static int Same(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

static int SameBytes(const char* a, const char* b, size_t n) {
  size_t i;
  for (i = 0; i < n; ++i) {
    if (a[i] != b[i]) return 0;
  }
  return 1;
}

/* ---- Loops ---- */

typedef struct CountState {
  int32_t runs;
  int32_t releases;
  int32_t unnamed;
} CountState;

static int32_t BASE_CALL CountRun(void* context) {
  CountState* state = (CountState*)context;
  const char* name = base_loop_CurrentTaskName();
  ++state->runs;
  if (name == NULL || !Same(name, "chost.count")) ++state->unnamed;
  return BASE_TASK_DONE;
}

static void BASE_CALL CountRelease(void* context) { ++((CountState*)context)->releases; }

static void CheckWorkerLoop(void) {
  base_loop* loop = NULL;
  CountState state = {0, 0, 0};
  base_task task;
  int i;
  int32_t posted = 0;
  task.name = "chost.count";
  task.run = CountRun;
  task.release = CountRelease;
  task.context = &state;
  Check(base_loop_CreateWorkThread(&loop) == BASE_OK, "worker loop created");
  Check(base_loop_PostTask(loop, &task) == BASE_E_REFUSED, "a stopped loop refuses posts");
  Check(base_loop_Start(loop) == BASE_OK, "worker loop started");
  Check(base_loop_Start(loop) == BASE_E_STATE, "a running loop does not start twice");
  /* Fewer than the 200 a batch keeps, so none is dropped by the backlog rule. */
  for (i = 0; i < 100; ++i) {
    if (base_loop_PostTask(loop, &task) == BASE_OK) ++posted;
  }
  Check(base_loop_Quit(loop) == BASE_OK, "worker loop quit");
  Check(posted == 100, "every post accepted");
  Check(state.runs == 100, "every task ran before the quit");
  Check(state.releases == 101, "every task released once, the refused one included");
  Check(state.unnamed == 0, "every task saw its name");
  base_loop_Destroy(loop);
}

typedef struct MainState {
  base_loop* loop;
  char order[8];
  int32_t length;
  int32_t passes;
} MainState;

static int32_t BASE_CALL MarkOrdinary(void* context) {
  MainState* state = (MainState*)context;
  state->order[state->length++] = 'o';
  return BASE_TASK_DONE;
}

static int32_t BASE_CALL MarkPriority(void* context) {
  MainState* state = (MainState*)context;
  state->order[state->length++] = 'p';
  return BASE_TASK_DONE;
}

static int32_t BASE_CALL DelayThenStop(void* context) {
  MainState* state = (MainState*)context;
  if (++state->passes < 3) return BASE_TASK_STILL_DELAY;
  base_loop_Stop(state->loop);
  return BASE_TASK_DONE;
}

static int32_t BASE_CALL Fail(void* context) {
  (void)context;
  return BASE_E_CALLBACK;
}

static void CheckMainLoop(void) {
  MainState state;
  base_task task;
  uint32_t count = 0;
  state.loop = NULL;
  state.length = 0;
  state.passes = 0;
  task.name = "chost.main";
  task.release = NULL;
  task.context = &state;
  Check(base_loop_CreateMainThread(&state.loop) == BASE_OK, "main-thread loop created");
  Check(base_loop_Start(state.loop) == BASE_OK, "main-thread loop started");
  task.run = MarkOrdinary;
  Check(base_loop_PostTask(state.loop, &task) == BASE_OK, "ordinary post");
  task.run = MarkPriority;
  Check(base_loop_PostPriorityTask(state.loop, &task) == BASE_OK, "priority post");
  task.run = DelayThenStop;
  Check(base_loop_PostDelayTask(state.loop, &task) == BASE_OK, "delayed post");
  Check(base_loop_GetWorkTaskCount(state.loop, &count) == BASE_OK && count == 1,
        "one ordinary task waits");
  Check(base_loop_GetPriorityTaskCount(state.loop, &count) == BASE_OK && count == 1,
        "one priority task waits");
  Check(base_loop_Run(state.loop) == BASE_OK, "the loop ran until its delayed task stopped it");
  Check(state.length == 2 && state.order[0] == 'p' && state.order[1] == 'o',
        "the priority task ran first");
  Check(state.passes == 3, "the delayed task ran in three passes");

  Check(base_loop_Start(state.loop) == BASE_OK, "main-thread loop started again");
  task.run = Fail;
  Check(base_loop_PostTask(state.loop, &task) == BASE_OK, "failing task posted");
  Check(base_loop_Run(state.loop) == BASE_E_CALLBACK, "a failing task ends Run with its result");
  base_loop_Stop(state.loop);
  base_loop_Destroy(state.loop);
}

/* ---- Pipe lines: the peer is this program started with "--peer NAME" ---- */

#define BLOCK_SIZE 150000
static char g_block[BLOCK_SIZE];
/* What the parent's receive thread gathered of the type-2 blocks (sent in pieces of at most
 * 102400 bytes). */
static char g_received[BLOCK_SIZE];
static size_t g_receivedLength = 0;

typedef struct ParentState {
  base_loop* loop;
  char message[64];
  size_t messageLength;
  int32_t blocks;
  int32_t goodBlocks;
} ParentState;

static void BASE_CALL OnMessage(void* context, const char* text, size_t length) {
  ParentState* state = (ParentState*)context;
  size_t n = length < sizeof(state->message) - 1 ? length : sizeof(state->message) - 1;
  size_t i;
  for (i = 0; i < n; ++i) state->message[i] = text[i];
  state->message[n] = '\0';
  state->messageLength = length;
}

static int32_t BASE_CALL StopLoop(void* context) {
  base_loop_Stop((base_loop*)context);
  return BASE_TASK_DONE;
}

/* On the receive thread: the last block hands the results to the parent's main loop. */
static void BASE_CALL OnStream(void* context, int32_t type, const char* data, size_t length) {
  ParentState* state = (ParentState*)context;
  base_task stop;
  ++state->blocks;
  if (type == 1 && length == 5 && SameBytes(data, "first", 5)) ++state->goodBlocks;
  if (type == 2 && length <= BLOCK_SIZE - g_receivedLength) {
    size_t i;
    for (i = 0; i < length; ++i) g_received[g_receivedLength + i] = data[i];
    g_receivedLength += length;
    if (length > 102400) ++state->goodBlocks; /* no piece may be longer */
  }
  if (type != 3) return;
  stop.name = "chost.stop";
  stop.run = StopLoop;
  stop.release = NULL;
  stop.context = state->loop;
  base_loop_PostTask(state->loop, &stop);
}

static void FillBlock(void) {
  size_t i;
  for (i = 0; i < BLOCK_SIZE; ++i) g_block[i] = (char)(i * 7 + 3);
}

/* The two pipes' names, from the parent's process id. */
static void PipeNames(const char* pidText, char* name, size_t nameSize, char* streamName,
                      size_t streamNameSize) {
  HostJoin(name, nameSize, "\\\\.\\pipe\\base-chost-", pidText, "");
  HostJoin(streamName, streamNameSize, name, "-s", "");
}

static int RunPeer(const char* pidText) {
  static char name[128];
  static char streamName[160];
  base_pipe* message = NULL;
  base_pipe* stream = NULL;
  base_pipe_listener listener;
  ParentState state;
  FillBlock();
  PipeNames(pidText, name, sizeof(name), streamName, sizeof(streamName));
  state.messageLength = 0;
  listener.name = "chost.peer";
  listener.on_message = OnMessage;
  listener.on_stream = NULL;
  listener.on_end = NULL;
  listener.context = &state;
  if (base_pipe_CreateStream(streamName, BASE_PIPE_SERVER_SIDE, NULL, &stream) != BASE_OK) return 2;
  if (base_pipe_CreateMessage(name, BASE_PIPE_CLIENT_SIDE, &listener, &message) != BASE_OK) {
    return 3;
  }
  if (base_pipe_TransMessage(message, "hello", 5) != BASE_OK) return 4;
  if (base_pipe_Connect(stream) != BASE_OK) return 5;
  if (base_pipe_TransStream(stream, 1, "first", 5) != BASE_OK) return 6;
  if (base_pipe_TransStream(stream, 2, g_block, BLOCK_SIZE) != BASE_OK) return 7;
  if (base_pipe_TransStream(stream, 3, "end", 3) != BASE_OK) return 8;
  if (base_pipe_TransMessage(message, "streamed", 8) != BASE_OK) return 9;
  base_pipe_Read(message);
  base_pipe_Destroy(stream);
  base_pipe_Destroy(message);
  return Same(state.message, "bye") ? 0 : 10;
}

static void CheckPipes(const char* self) {
  static char name[128];
  static char streamName[160];
  static char command[800];
  char pidText[16];
  base_pipe* message = NULL;
  base_pipe* stream = NULL;
  base_pipe_listener listener;
  ParentState state;
  void* peer = NULL;
  uint32_t pid = 0;
  int32_t connected = 0;
  size_t required = 0;
  base_process_GetProcId(base_process_Current(), &pid);
  HostFormatUnsigned(pid, pidText);
  FillBlock();
  PipeNames(pidText, name, sizeof(name), streamName, sizeof(streamName));
  state.loop = NULL;
  state.messageLength = 0;
  state.blocks = 0;
  state.goodBlocks = 0;
  listener.name = "chost.parent";
  listener.on_message = OnMessage;
  listener.on_stream = OnStream;
  listener.on_end = NULL;
  listener.context = &state;

  Check(base_pipe_CreateMessage(name, BASE_PIPE_SERVER_SIDE, &listener, &message) == BASE_OK,
        "message server created");
  Check(base_pipe_IsConnect(message, &connected) == BASE_OK && connected == 1,
        "the server's pipe is open");
  Check(base_pipe_PipeName(message, NULL, 0, &required) == BASE_E_BUFFER_TOO_SMALL &&
            required == HostLength(name),
        "the pipe name's size is asked first");
  HostJoin(command, sizeof(command), "\"", self, "\" --peer ");
  HostJoin(command, sizeof(command), command, pidText, "");
  Check(base_process_LaunchApp(command, 0, 1, &peer) == BASE_OK, "peer started");
  Check(base_pipe_Connect(message) == BASE_OK, "peer connected");
  base_pipe_Read(message);
  Check(Same(state.message, "hello"), "peer said hello");

  Check(
      base_loop_CreateMainThread(&state.loop) == BASE_OK && base_loop_Start(state.loop) == BASE_OK,
      "result loop ready");
  Check(base_pipe_CreateStream(streamName, BASE_PIPE_CLIENT_SIDE, &listener, &stream) == BASE_OK,
        "stream client created");
  Check(base_pipe_IsConnect(stream, &connected) == BASE_OK && connected == 1,
        "stream client connected");
  base_pipe_Read(message);
  Check(Same(state.message, "streamed"), "peer streamed");
  if (connected == 1) Check(base_loop_Run(state.loop) == BASE_OK, "the last block arrived");
  Check(state.blocks == 4 && state.goodBlocks == 1, "the blocks arrived in pieces of 102400");
  Check(g_receivedLength == BLOCK_SIZE && SameBytes(g_received, g_block, BLOCK_SIZE),
        "the long block arrived whole");
  Check(base_pipe_TransMessage(message, "bye", 3) == BASE_OK, "said bye");
  Check(base_process_WaitForSingleProcessExist(peer, 20000) == BASE_OK, "peer ended");
  base_process_CloseProcessHandle(peer);
  base_pipe_Close(stream);
  base_pipe_Destroy(stream);
  base_pipe_Destroy(message);
  base_loop_Destroy(state.loop);
}

/* ---- Settings file ---- */

static void CheckSettings(void) {
  static char dir[700];
  static char exeDir[600];
  char pidText[16];
  uint32_t pid = 0;
  int32_t value = 0;
  int32_t* field = NULL;
  size_t required = 0;
  base_process_GetProcId(base_process_Current(), &pid);
  HostFormatUnsigned(pid, pidText);
  Check(base_system_GetCurExeDir(exeDir, sizeof(exeDir), &required) == BASE_OK,
        "executable folder");
  HostJoin(dir, sizeof(dir), exeDir, "chost-settings-", pidText);
  HostJoin(dir, sizeof(dir), dir, "/", "");
  Check(base_system_MakeFullPathDir(dir) == BASE_OK, "settings folder made");
  Check(base_config_ReadConfigFile(dir) == BASE_OK, "settings read (default file written)");
  Check(base_config_GetInt("m_iDisplayErrorRate", &value) == BASE_OK && value == 20,
        "m_iDisplayErrorRate from the default file");
  Check(base_config_GetInt("m_iNoSuchField", &value) == BASE_E_INVALID_ARG, "unknown field");
  Check(base_config_UpdateQualityAnalysTime(7, 1) == BASE_OK, "quality analysis time saved");
  Check(base_config_SetInt("m_qualityAnalys_cycleTime", 3) == BASE_OK, "field set");
  Check(base_config_IntField("m_qualityAnalys_cycleTime", &field) == BASE_OK && *field == 3,
        "the field's own storage");
  Check(base_config_GetCycle_time(&value) == BASE_OK && value == 7,
        "the saved cycle read back from the file");
  Check(*field == 7, "the field follows the file");
  Check(base_system_DeleteDir(dir) == BASE_OK, "settings folder removed");
}

/* ---- Time and Base64 ---- */

static void CheckTime(void) {
  char text[64];
  size_t required = 0;
  int64_t t = 0;
  base_date_time record;
  Check(base_time_TimeT2StrUTCDatetime(1000000000, text, sizeof(text), &required) == BASE_OK &&
            Same(text, "2001-09-09T01:46:40Z") && required == 20,
        "TimeT2StrUTCDatetime");
  Check(base_time_TimeT2StrUTCTimeStamp(-1, text, sizeof(text), NULL) == BASE_OK &&
            Same(text, "0000-00-00 00:00:00"),
        "TimeT2StrUTCTimeStamp of a negative time");
  Check(base_time_TimeT2StrUTCDatetime(0, text, 20, &required) == BASE_E_BUFFER_TOO_SMALL &&
            required == 20,
        "a buffer one byte short is refused");
  Check(base_time_ISOTimeToTimeT("2001-09-09T09:46:40.250+08:00", &t) == BASE_OK &&
            t == 1000000000250LL,
        "ISOTimeToTimeT");
  Check(base_time_TimeDifference2Str(-59, text, sizeof(text), NULL) == BASE_OK &&
            Same(text, "-00:00"),
        "TimeDifference2Str");
  Check(base_time_DVRTime2TimeT(NULL, &t) == BASE_E_INVALID_ARG, "null record");
  Check(base_time_TimeT2DVRTime(-5, &record) == BASE_OK && record.year == 0 && record.day == 0,
        "TimeT2DVRTime of a negative time");
}

static void CheckBase64(void) {
  char text[16];
  char bytes[16];
  size_t required = 0;
  int32_t decoded = 0;
  Check(base_base64_EncodeText("hello", 5, text, sizeof(text), &required) == BASE_OK &&
            Same(text, "aGVsbG8=") && required == 8,
        "Base64 encode");
  Check(base_base64_DecodeText("aGVsbG8=", 8, bytes, sizeof(bytes), &required) == BASE_OK &&
            required == 5 && SameBytes(bytes, "hello", 5),
        "Base64 decode");
  Check(base_base64_DecodeText("aGV", 3, bytes, sizeof(bytes), &required) == BASE_E_FAILED,
        "strict decode refuses a cut group");
  Check(base_base64_base64_decode("aGVsbG8=", NULL, &decoded) == BASE_OK && decoded == 5,
        "base64_decode asked for the size");
}

int HostMain(int argc, const char* const* argv) {
  if (argc == 3 && Same(argv[1], "--peer")) return RunPeer(argv[2]);
  CheckWorkerLoop();
  CheckMainLoop();
  CheckPipes(argv[0]);
  CheckSettings();
  CheckTime();
  CheckBase64();
  Check(Same(base_system_BaseLibVersion(), "4.0.0.0"), "library version");
  HostPrint(g_failures == 0 ? "chost: ok\n" : "chost: failures\n");
  return g_failures == 0 ? 0 : 1;
}
