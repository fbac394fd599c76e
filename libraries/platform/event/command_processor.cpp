#include "libraries/platform/event/command_processor.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/intrusive_lists.h"

namespace {

struct Entry {
  DblList_Node links; // first: an entry is its node
  Command *command;
  Pal_Thread_Semaphore *doneSignal; // the blocking poster's, or null
};

} // namespace

struct CommandProcessor {
  Kelda_Context *ctx;
  Pal_Thread *thread;
  Pal_Thread_Semaphore startSignal;
  Pal_Thread_Semaphore workCount;
  Pal_Thread_Semaphore emptySignal;
  DblList queue;
  int started;
  int frozen;
  void *context;
  void (*contextDestructor)(void *);
  int postCount;
  const char *name;
};

/* ---- commands ------------------------------------------------------------------- */

Command *Command_create(Command_ExecuteFn execute, Command_DisposeFn dispose, void *data,
                        const char *name) {
  if (execute == nullptr) return nullptr;
  Command *cmd = (Command *)Pal_Mem_malloc(sizeof *cmd);
  if (cmd == nullptr) return nullptr;
  *cmd = Command{execute, dispose, data, name};
  return cmd;
}

int Command_execute(Command *cmd, void *context) {
  if (cmd == nullptr) return Error_MissingArgument;
  return cmd->execute(cmd->data, context);
}

void Command_destroy(Command *cmd) {
  if (cmd == nullptr) return;
  if (cmd->dispose != nullptr) cmd->dispose(cmd->data);
  Pal_Mem_free(cmd);
}

const char *Command_getName(Command *cmd) { return cmd != nullptr ? cmd->name : "UNKNOWN"; }

int Command_initialise(void) { return 0; }

void Command_finalise(void) {}

/* ---- the processor ---------------------------------------------------------------- */

namespace {

// Destroys the entry's command, releases its poster and frees the entry.
void finish(CommandProcessor *p, Entry *e) {
  Command_destroy(e->command);
  if (e->doneSignal != nullptr) Pal_Thread_semaphoreSignal(e->doneSignal);
  DblList_remove(&p->queue, &e->links);
  Pal_Mem_free(e);
}

void processorThread(void *data) {
  CommandProcessor *p = (CommandProcessor *)data;
  if (Pal_Thread_semaphoreWaitInterruptible(&p->startSignal) == 0) {
    while (Pal_Thread_semaphoreWaitInterruptible(&p->workCount) == 0) {
      Entry *e = (Entry *)p->queue.first;
      if (e == nullptr) continue;
      int r = Command_execute(e->command, p->context);
      if (r == Error_CmdProc_NotReady && !p->frozen) {
        DblList_remove(&p->queue, &e->links);
        DblList_insertTail(&p->queue, &e->links);
        Pal_Thread_semaphoreSignal(&p->workCount);
        Pal_Thread_yield(p->ctx);
        continue;
      }
      if (r == Error_CmdProc_NotReady) Pal_Thread_yield(p->ctx);
      if (r == Error_OutOfMemory) Error_setIgnoreErrOom();
      finish(p, e);
      if (p->queue.first == nullptr) Pal_Thread_semaphoreSignal(&p->emptySignal);
      Pal_Thread_yield(p->ctx);
    }
  }
  while (p->queue.first != nullptr) finish(p, (Entry *)p->queue.first);
  Pal_Thread_semaphoreSignal(&p->emptySignal);
}

int post(CommandProcessor *p, Command **cmd, bool blocking) {
  if (p == nullptr || cmd == nullptr || *cmd == nullptr) return Error_MissingArgument;
  p->postCount++;
  Pal_Thread_Semaphore done;
  if (blocking) Pal_Thread_semaphoreInit(p->ctx, &done, 0, 1);
  int r = 0;
  if (p->frozen) {
    r = Error_CmdProc_Frozen;
  } else {
    Entry *e = (Entry *)Pal_Mem_calloc(1, sizeof *e);
    if (e == nullptr) {
      r = Error_OutOfMemory;
    } else {
      e->command = *cmd;
      e->doneSignal = blocking ? &done : nullptr;
      *cmd = nullptr;
      DblList_insertTail(&p->queue, &e->links);
      Pal_Thread_semaphoreSignal(&p->workCount);
    }
  }
  if (blocking) {
    if (r == 0) Pal_Thread_semaphoreWait(&done);
    Pal_Thread_semaphoreDestroy(&done);
  }
  return r;
}

} // namespace

void CommandProcessor_Options_initialise(CommandProcessor_Options *options) {
  options->stackSize = 0xC000;
  options->priority = 1;
}

int CommandProcessor_create(Kelda_Context *ctx, const CommandProcessor_Options *options,
                            const char *name, CommandProcessor **out) {
  if (ctx == nullptr || out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  CommandProcessor_Options defaults;
  CommandProcessor_Options_initialise(&defaults);
  if (options == nullptr) options = &defaults;
  CommandProcessor *p = (CommandProcessor *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return Error_OutOfMemory;
  p->name = name;
  p->ctx = ctx;
  DblList_initialise(&p->queue);
  int r = Pal_Thread_semaphoreInit(ctx, &p->startSignal, 0, 1);
  if (r == 0) r = Pal_Thread_semaphoreInit(ctx, &p->emptySignal, 0, 1);
  if (r == 0) r = Pal_Thread_semaphoreInit(ctx, &p->workCount, 0, 0x7FFFFFFF);
  if (r == 0)
    r = Pal_Thread_create(ctx, &p->thread, options->priority, processorThread, p,
                          "command processor", options->stackSize);
  if (r != 0) {
    Pal_Mem_free(p);
    return r;
  }
  *out = p;
  return 0;
}

void CommandProcessor_start(CommandProcessor *p) {
  if (p == nullptr) return;
  p->started = 1;
  Pal_Thread_semaphoreSignal(&p->startSignal);
}

int CommandProcessor_post(CommandProcessor *p, Command **cmd) { return post(p, cmd, false); }

int CommandProcessor_postBlocking(CommandProcessor *p, Command **cmd) {
  return post(p, cmd, true);
}

void CommandProcessor_freeze(CommandProcessor *p, int stopThread) {
  if (p == nullptr) return;
  p->frozen = 1;
  if (stopThread) Pal_Thread_shutdown(p->thread);
}

void CommandProcessor_wait(CommandProcessor *p) {
  if (p == nullptr) return;
  Pal_Thread_semaphoreSignal(&p->startSignal);
  while (p->queue.first != nullptr) Pal_Thread_semaphoreWait(&p->emptySignal);
}

void CommandProcessor_setContext(CommandProcessor *p, void *context, void (*destructor)(void *)) {
  if (p == nullptr) return;
  if (p->contextDestructor != nullptr) p->contextDestructor(p->context);
  p->context = context;
  p->contextDestructor = destructor;
}

void *CommandProcessor_getContext(CommandProcessor *p) {
  return p != nullptr ? p->context : nullptr;
}

void CommandProcessor_destroy(CommandProcessor *p) {
  if (p == nullptr) return;
  CommandProcessor_freeze(p, 1);
  CommandProcessor_wait(p);
  if (p->contextDestructor != nullptr) p->contextDestructor(p->context);
  p->context = nullptr;
  p->contextDestructor = nullptr;
  Error_signalOomIfOom(Pal_Thread_join(p->thread));
  Pal_Thread_semaphoreDestroy(&p->startSignal);
  Pal_Thread_semaphoreDestroy(&p->workCount);
  Pal_Thread_semaphoreDestroy(&p->emptySignal);
  Pal_Mem_free(p);
}
