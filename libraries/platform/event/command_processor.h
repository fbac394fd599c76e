// Command processors: soft threads that execute posted commands one at a
// time, in posting order, with a context value their owner sets.
//
// A command carries an execute function, a dispose function, its data and a
// name. execute(data, context) returns 0 (done), 1 (done, but out of memory
// was met), Error_CmdProc_NotReady (0x9501: put it at the back of the queue
// and try again after the others) or any other value (done). A processor
// created, then started, runs commands as they arrive; frozen, it refuses
// posts and gives up commands that are not ready after one more try;
// stopping, it destroys the remaining commands unexecuted. A blocking post
// returns once its command has been executed and destroyed; it must not be
// made from the processor's own thread.
#pragma once

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"

enum {
  Error_CmdProc_Frozen = Error_CmdProc + 0,  // the processor refuses posts
  Error_CmdProc_NotReady = Error_CmdProc + 1 // from execute: try again after the others
};

typedef int (*Command_ExecuteFn)(void *data, void *context);
typedef void (*Command_DisposeFn)(void *data);

typedef struct Command {
  Command_ExecuteFn execute;
  Command_DisposeFn dispose; // may be null
  void *data;
  const char *name; // not copied
} Command;

// Null when execute is null or memory fails.
Command *Command_create(Command_ExecuteFn execute, Command_DisposeFn dispose, void *data,
                        const char *name);
// execute(data, context), or 16 for a null command.
int Command_execute(Command *cmd, void *context);
// dispose(data) when set, then frees the command. Null does nothing.
void Command_destroy(Command *cmd);
// "UNKNOWN" for null.
const char *Command_getName(Command *cmd);
int Command_initialise(void);
void Command_finalise(void);

typedef struct CommandProcessor CommandProcessor;

typedef struct CommandProcessor_Options {
  unsigned stackSize; // 0xC000 by default
  unsigned priority;  // 1 by default
} CommandProcessor_Options;

void CommandProcessor_Options_initialise(CommandProcessor_Options *options);
// The thread is created at once but executes nothing before
// CommandProcessor_start. Null options mean the defaults; name is not
// copied. 0, 1, 16 (null ctx or out) or the failing initialisation's code.
int CommandProcessor_create(Kelda_Context *ctx, const CommandProcessor_Options *options,
                            const char *name, CommandProcessor **out);
void CommandProcessor_start(CommandProcessor *p);
// On success the processor owns *cmd and *cmd is nulled; otherwise the
// caller keeps it. 0, 1, 16 (null p, cmd or *cmd) or 0x9500 (frozen).
int CommandProcessor_post(CommandProcessor *p, Command **cmd);
// As above, returning once the command has been executed and destroyed.
int CommandProcessor_postBlocking(CommandProcessor *p, Command **cmd);
// Refuses further posts; with stopThread nonzero also asks the thread to
// shut down (the queued commands are then destroyed unexecuted).
void CommandProcessor_freeze(CommandProcessor *p, int stopThread);
// Releases the thread if it was never started, then waits until the queue
// is empty.
void CommandProcessor_wait(CommandProcessor *p);
// Disposes of the previous context with its destructor, then stores these.
void CommandProcessor_setContext(CommandProcessor *p, void *context, void (*destructor)(void *));
void *CommandProcessor_getContext(CommandProcessor *p);
void CommandProcessor_destroy(CommandProcessor *p);
