// The host's thread service, as the engine's thread model uses it.
//
// Every soft thread of the engine is backed by one host thread and one
// semaphore. A switch posts the semaphore of the thread that is to run and
// parks the caller on its own, so exactly one of them is ever out of its
// wait. The host side (whichever host thread entered the engine under the
// host mutex) is represented by a record of its own, the main record, to
// which the engine returns with AlienThread_switch(ac, null).
//
// Every call is made by the thread that currently runs engine code, with the
// host mutex held by the host thread that entered the engine.
#pragma once

#include "libraries/platform/alien_types.h"

struct AlienThread;
typedef struct AlienThread AlienThread;

// Body of a backing thread: runs the first time the thread is switched to.
typedef void (*AlienThread_StartFunc)(void *data);

// Creates a parked backing thread that runs startFn(startData) when first
// switched to; null startFn makes a record that stands for the calling
// thread. stackSize is not honoured on this host (default stacks). Null on
// failure, with nothing left behind.
AlienThread *AlienThread_create(Alien_Context *ac, AlienThread_StartFunc startFn,
                                void *startData, unsigned long stackSize);

// Ends a backing thread (parked, or never run: its start function then never
// runs), waits for it and frees its record. Destroying the main record only
// frees it. Null context or thread does nothing.
void AlienThread_destroy(Alien_Context *ac, AlienThread *thread);

// Hands the processor to thread (null: the main record) and parks the caller
// until something switches back to it.
void AlienThread_switch(Alien_Context *ac, AlienThread *thread);

// Free stack reported to the engine: always 1 MiB on this host.
unsigned long AlienThread_getFreeStack(Alien_Context *ac);

// Destroys every record, the main record included. Null context does nothing.
void AlienThread_abort(Alien_Context *ac);
