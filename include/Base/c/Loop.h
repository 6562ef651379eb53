/* Message loops through the C interface: a loop runs posted tasks on one thread, serving a
 * priority queue before every task, the ordinary queue in whole batches and a delayed queue in
 * passes at least 100 ms apart (the rules of Base/MessageLoop.h, which this interface drives).
 *
 * A task is a run callback, an optional release callback, a context pointer and the host's
 * name for the task's type. From a post on, the task belongs to the loop whatever the post
 * returns: the loop calls release exactly once when it is done with the task (after its run,
 * or unrun when the loop refuses, stops or is destroyed), on whichever thread deletes it. */
#ifndef BASE_C_LOOP_H
#define BASE_C_LOOP_H

#include "Base/c/Common.h"

BASE_C_BEGIN

typedef struct base_loop base_loop;

/* The task's own return values. A run callback returns BASE_TASK_DONE; a delayed task returns
 * BASE_TASK_STILL_DELAY to be run again in the next delayed pass (BASE_TASK_DONE ends it).
 * BASE_E_CALLBACK means the task failed as a C++ task whose Run() throws: the loop deletes the
 * task and its serving Run() ends there (base_loop_Run returns BASE_E_CALLBACK; on a worker
 * loop's own thread the process ends, as for a throwing C++ task there). */
#define BASE_TASK_DONE 0
#define BASE_TASK_STILL_DELAY 1

typedef int32_t(BASE_CALL* base_task_run_fn)(void* context);
typedef void(BASE_CALL* base_task_release_fn)(void* context);

typedef struct base_task {
  /* The host's name for this kind of task, kept (not copied) for the task's life; may be NULL. */
  const char* name;
  base_task_run_fn run;         /* required */
  base_task_release_fn release; /* may be NULL */
  void* context;
} base_task;

/* The six process-wide named loops. BASE_LOOP_MAIN is served by a thread of the host's choosing
 * (base_loop_Run); the other five own their threads. */
#define BASE_LOOP_MAIN 0
#define BASE_LOOP_CLEANUP 1
#define BASE_LOOP_NETSDK 2
#define BASE_LOOP_NOTIFY 3
#define BASE_LOOP_REGISTER 4
#define BASE_LOOP_SENDLINKINFO 5

/* A new stopped loop that owns its thread (start it with base_loop_Start). */
BASE_API base_result BASE_CALL base_loop_CreateWorkThread(base_loop** loop);
/* A new stopped loop served by the host's thread in base_loop_Run. */
BASE_API base_result BASE_CALL base_loop_CreateMainThread(base_loop** loop);
/* Destroys a loop made above: a worker loop is stopped and its thread joined; queued tasks are
 * released unrun. Named loops are not destroyed here (base_loop_FreeNamed). NULL is ignored. */
BASE_API void BASE_CALL base_loop_Destroy(base_loop* loop);

/* A handle to named loop `which` (BASE_LOOP_*), valid for the life of the process: every call
 * through it reaches the current instance, created stopped on first use. */
BASE_API base_result BASE_CALL base_loop_GetNamed(int32_t which, base_loop** loop);
/* Deletes the named loop's instance (a worker loop is stopped and joined); the next call through
 * its handle makes a new one. From a task on that loop it returns at once. */
BASE_API base_result BASE_CALL base_loop_FreeNamed(int32_t which);

/* Lets the loop accept posts. A worker loop starts its thread and returns once the thread serves
 * the loop; BASE_E_STATE while it runs, BASE_E_NO_RESOURCES when no thread can be made. */
BASE_API base_result BASE_CALL base_loop_Start(base_loop* loop);
/* Serves a main-thread loop on the calling thread until it is stopped or quit. BASE_E_CALLBACK
 * when a task returned it (the rest of the queue stays for the next run), BASE_E_INVALID_ARG
 * for a worker loop. */
BASE_API base_result BASE_CALL base_loop_Run(base_loop* loop);
/* Sets the stop flag: later posts are refused, the queued tasks are released unrun. A worker
 * loop's call waits for its thread (not from a task on the loop itself). */
BASE_API base_result BASE_CALL base_loop_Stop(base_loop* loop);
/* Posts a quit behind the queued tasks: they run, then the loop stops. A worker loop's call
 * waits for that (not from a task on the loop itself). */
BASE_API base_result BASE_CALL base_loop_Quit(base_loop* loop);

/* Queue a copy of *task (ordinary, priority or delayed). BASE_E_REFUSED for a stopped loop and
 * BASE_E_NO_MEMORY when no memory is left; the task is released before such a return.
 * BASE_E_INVALID_ARG for a NULL loop or task or a task without run (released when it has a
 * release). Safe from any thread. */
BASE_API base_result BASE_CALL base_loop_PostTask(base_loop* loop, const base_task* task);
BASE_API base_result BASE_CALL base_loop_PostPriorityTask(base_loop* loop, const base_task* task);
BASE_API base_result BASE_CALL base_loop_PostDelayTask(base_loop* loop, const base_task* task);
/* Posts a task that stops the main named loop when it runs, on whichever loop. */
BASE_API base_result BASE_CALL base_loop_PostExitTask(base_loop* loop);

/* The counts of Base/MessageLoop.h: ordinary tasks not yet finished, delayed tasks held, queued
 * priority tasks. */
BASE_API base_result BASE_CALL base_loop_GetWorkTaskCount(base_loop* loop, uint32_t* count);
BASE_API base_result BASE_CALL base_loop_GetWorkDelayTaskCount(base_loop* loop, uint32_t* count);
BASE_API base_result BASE_CALL base_loop_GetPriorityTaskCount(base_loop* loop, uint32_t* count);
/* Kernel thread id of the thread serving the loop; 0 when stopped or never run. */
BASE_API base_result BASE_CALL base_loop_GetRunThreadID(base_loop* loop, int32_t* id);

/* The name the host gave the task running on the calling thread's loop, NULL when the thread
 * runs no task posted through this interface (or it has no name). */
BASE_API const char* BASE_CALL base_loop_CurrentTaskName(void);

BASE_C_END

#endif
