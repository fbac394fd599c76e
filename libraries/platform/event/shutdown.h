// Shutdown callbacks and observer lists.
//
// Three small callback lists:
// - the core shutdown list (Shutdown_*), kept by the core context: modules
//   that must release something when the core shuts down register a
//   function; the core runs them, most recent first, in its shutdown handler.
//   It has no lock: one thread at a time uses it.
// - the engine shutdown callbacks (ShutdownCallbacks_*), kept in the engine
//   context's shutdown-callbacks slot: modules that own soft threads register
//   a function that stops and joins them. Each runs at most once, in
//   registration order, and can be withdrawn by id from any soft thread. A
//   callback may register or deregister other entries but never its own.
// - observer lists (Observe_*): a subject keeps a list of observers, each
//   with an argument of its own, and notifies them all with a message, the
//   most recently attached first.
#pragma once

#include "libraries/platform/alien_types.h"

/* ---- core shutdown list ------------------------------------------------------ */

typedef void (*Shutdown_Fn)(Quarel_Context *core, void *data);

typedef struct Shutdown_Entry Shutdown_Entry;
struct Shutdown_Entry {
  Shutdown_Fn callback;
  void *data;
  int id;
  Shutdown_Entry *next;
};

typedef struct Shutdown_List Shutdown_List;
struct Shutdown_List {
  Quarel_Context *core;
  Shutdown_Entry *head;
  int nextId; // starts at 1
};

// A new, empty list for ctx's core context, or null when memory fails. The
// caller stores it (the core keeps it in its shutdownList word).
Shutdown_List *Shutdown_initialise(Kelda_Context *ctx);
// Adds callback at the head and stores its id (1, 2, ...) in *id. 0, or 1
// for no memory or a null list or callback (nothing registered, *id 0).
int Shutdown_register(Shutdown_List *list, Shutdown_Fn callback, void *data, int *id);
// Removes the entry with *id and sets *id to 0; an unknown id or a null list
// does nothing.
void Shutdown_deregister(Shutdown_List *list, int *id);
// Runs and frees every entry, the most recently registered first.
void Shutdown_runCallbacks(Shutdown_List *list);
// Frees the list (its entries must have been run) and nulls *list.
void Shutdown_finalise(Shutdown_List **list);

/* ---- engine shutdown callbacks ------------------------------------------------- */

typedef void (*ShutdownCallbacks_Fn)(Kelda_Context *ctx, void *data);
typedef struct Shutdown_Callbacks ShutdownCallbacks;

// Creates ctx's list. 0, 1 (memory), 16 (null ctx) or the mutex's code.
int ShutdownCallbacks_initialise(Kelda_Context *ctx);
// Registers callback(ctx, data); *id gets a new id (never 0). 0, 1 (memory;
// *id 0) or 16 (null ctx, no list, null callback or null id).
int ShutdownCallbacks_register(Kelda_Context *ctx, ShutdownCallbacks_Fn callback, void *data,
                               int *id);
// Retires the entry with *id, so that it never runs; waits while it is
// running. An id of 0, a null ctx or no list does nothing; *id is unchanged.
void ShutdownCallbacks_deregister(Kelda_Context *ctx, int *id);
// Runs every entry not yet retired, in registration order, and retires it.
void ShutdownCallbacks_run(Kelda_Context *ctx);
// Removes every retired entry from the list.
void ShutdownCallbacks_flush(Kelda_Context *ctx);
// Runs what is left, then frees the list and clears ctx's slot.
void ShutdownCallbacks_finalise(Kelda_Context *ctx);

/* ---- observer lists -------------------------------------------------------------- */

typedef struct Observe_Node Observe_Node;
// A subject: the first observer node, null when there is none.
typedef Observe_Node *Observe_Subject;

typedef struct Observe_Observer Observe_Observer;
struct Observe_Observer {
  int (*update)(void *userData, Observe_Subject *subject, void *argument, void *message);
  void *userData;
};

struct Observe_Node {
  Observe_Observer *observer;
  void *argument;
  Observe_Node *next;
};

void Observe_Subject_initialise(Observe_Subject *subject);
// Attaches observer at the head with its argument. 0 or 1 (memory).
int Observe_Subject_attach(Observe_Subject *subject, void *argument, Observe_Observer *observer);
// Removes the first (most recent) node of observer; nothing when absent.
void Observe_Subject_detach(Observe_Subject *subject, Observe_Observer *observer);
// Calls every observer, head first; their results are not used.
void Observe_Subject_notify(Observe_Subject *subject, void *message);
int Observe_Observer_update(Observe_Observer *observer, Observe_Subject *subject, void *argument,
                            void *message);
// Detaches every observer.
void Observe_Subject_finalise(Observe_Subject *subject);
