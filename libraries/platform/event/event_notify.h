// Ready-made dispatchers of three event types that deep-copy the sender's
// data into the event, so that the sender's own record may go away as soon
// as the call returns:
//   - notify events (type 4): one-way reports; the texts the kind owns are
//     duplicated;
//   - confirmation events (type 3): a question whose sender blocks until it
//     has been answered and every copy of the event has been released, and
//     then receives the answer (and, for kinds 2 and 4, a text);
//   - authentication events (type 7): a two-word payload with the sender's
//     own copy and destroy functions.
//
// A confirmation's copies share one rendezvous: a reference count, a
// semaphore the sender waits on, the answer word and a result-text slot.
// A handler answers by writing through the payload's answer pointer (and,
// for kinds 2 and 4, by storing an engine-heap text through the result
// slot pointer); an application that answers later keeps a copy of the
// event and destroys it once the answer is written. A confirmation must
// not be dispatched from the thread that processes its event system.
#pragma once

#include <stdint.h>

#include "libraries/platform/event/event.h"
#include "libraries/platform/thread/pal_thread.h"

// Payload of a notify event. Owned texts by kind: 0: word 4; 1, 3, 4, 5, 6
// and 8: word 3; 2: words 2 and 3; 7: word 2; others none.
struct NotifyEvent {
  int kind;
  void *word[6]; // words 1 to 6
};

typedef struct ConfirmEvent_Sync ConfirmEvent_Sync;

// Kind-5 payload functions, stored in words 7 (copy) and 6 (destroy).
typedef int (*ConfirmEvent_CopyFn)(const struct ConfirmEvent *source,
                                   struct ConfirmEvent *destination);
typedef void (*ConfirmEvent_DestroyFn)(struct ConfirmEvent *payload);

// Payload of a confirmation. Words 4 to 9 by kind:
//   0: texts in 6, 7, 8 (each optional), duplicated;
//   1: texts in 4 and 5 (both required), duplicated;
//   2: text in 5 (optional), duplicated; word 6 the result-text slot pointer;
//   3: nothing;
//   4: word 4 the result-text slot pointer;
//   5: word 7 a copy function called once at dispatch, word 6 a destroy
//      function called with the last reference (both optional).
struct ConfirmEvent {
  int kind;
  void *identifier;        // what the question is about (not copied)
  int *answer;             // the sender's answer word
  ConfirmEvent_Sync *sync; // set by the dispatcher
  void *word[6];           // words 4 to 9
};

struct ConfirmEvent_Sync {
  Pal_Thread_Mutex refMutex;
  int refs;
  Pal_Thread_Semaphore done; // the sender waits here
  Pal_Thread_Mutex handover; // held by a waking sender until it has the answer
  int answer;
  char *resultText; // kinds 2 and 4; engine heap
};

// 0, 1, a text-copy error or Event_dispatch's result.
int Event_dispatchNotify(Event_Context *ec, const NotifyEvent *notify);
// The destination gets its own payload with its own texts. 0 or 1.
int NotifyEvent_copy(Event *source, Event *destination);
void NotifyEvent_destroy(Event *event, void *dataWord);

// Blocks until answered and released. 0 (the answer stored through the
// sender's answer pointer), 1, 16 (a required text missing), a copy error,
// Event_dispatch's result, or 51 when the waiting thread was asked to shut
// down (no answer stored).
int Event_dispatchConfirm(Event_Context *ec, const ConfirmEvent *confirm);
// A byte copy of the payload sharing the texts; the rendezvous gains a
// reference. 0 or 1.
int ConfirmEvent_copy(Event *source, Event *destination);
// Releases the event's reference; the last one wakes the sender and
// releases the kind's data and the rendezvous.
void ConfirmEvent_destroy(Event *event, void *dataWord);

// words is copied into event memory; copy (optional) is called once as
// copy(event, null) to prepare the event's own payload. 0, 1, the copy
// function's error or Event_dispatch's result.
int Event_dispatchAuth(Event_Context *ec, void *const words[2], Event_DestroyFn destroy,
                       Event_CopyFn copy);
