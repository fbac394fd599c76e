// Timed redirection of a document to another address (a refresh header or
// its markup form): after the delay a job on the worker pool navigates the
// frame showing the document to the target, so the event thread never waits
// for a load.
#pragma once

#include "libraries/edr/edr.h"
#include "libraries/platform/thread/pal_thread.h"

struct Url;
struct Worker;

// The timer handler (event thread), the job and cancel (any thread) meet
// under mutex: the handler starts the job and clears the timer id in one
// step, so a cancel either removes a timer that has not fired, waiting for
// a call already running, or finds the job and joins it.
typedef struct Edr_Redirection {
  int delay;         // ms
  struct Url *target; // owned until the navigation takes it
  struct Worker *job;
  int timerId;
  Pal_Thread_Mutex mutex;
} Edr_Redirection;

// The record, made with the document (1) and cancelled and freed with it.
int Edr_Redirection_initialise(Edr *doc);
void Edr_Redirection_finalise(Edr *doc);
// Arms a redirection to target (taken over) after delay ms (0 counts as 1),
// replacing one armed before. 0, or the timer's error (target freed).
int Edr_Redirection_setTimed(Edr *doc, int delay, struct Url *target);
// Removes the timer, stops and waits for the job, frees the target.
void Edr_Redirection_cancel(Edr *doc);
