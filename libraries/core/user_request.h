// The user-request broker: whenever the engine needs an answer from the user
// it makes a request, and the broker puts one request at a time to a
// handler registered for its type or to the host, and calls the
// requester's answer function exactly once, with the answer or with the
// result Error. Requests block the caller, wait while the core thread
// handles them, or run on a worker; preset answers are used instead of
// asking.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

struct CommonUserRequest;

// (request, user data, answer value); the value is only given when the
// answer is delivered on the answering thread.
typedef void (*CommonUserRequest_AnswerFn)(QuarelUserRequest_Request *request, void *userData, void *value);
// Deferred requests: copies the answer out of the answering side's memory.
typedef void (*CommonUserRequest_CopyFn)(void *requestData, QuarelUserRequest_Request *request, void *value);
// Frees the requester's request data when the request is freed.
typedef void (*CommonUserRequest_CleanupFn)(void *requestData, void *userData);
// A registered handler: (core, request, user data). It claims a reference
// of its own when it answers later.
typedef void (*CommonUserRequest_HandlerFn)(Quarel_Context *core, QuarelUserRequest_Request *request,
                                            void *userData);
typedef void (*CommonUserRequest_TerminateFn)(Quarel_Context *core, void *userData);

// 1 on success or when the broker exists, 0 on failure.
int CommonUserRequest_initialise(Quarel_Context *core);
void CommonUserRequest_finalise(Quarel_Context *core);

// Blocking: puts the request to the host (or answers from a preset) and
// waits. 1 when the result is Accepted, else 0.
int CommonUserRequest_request(Quarel_Context *core, Quarel_View *view, QuarelUserRequest_Type type,
                              void *requestData, CommonUserRequest_AnswerFn answer, void *userData);
// Handled on the core thread while the caller waits: 1 when it completed
// (answered Accepted or Rejected); 0 when it failed (result Error: refused,
// or dropped because the core queue shut down) or the wait was cut short.
// Never call this on the core thread.
int CommonUserRequest_requestWait(Quarel_Context *core, Quarel_View *view, QuarelUserRequest_Type type,
                                  void *requestData, CommonUserRequest_CopyFn copy,
                                  CommonUserRequest_CleanupFn cleanup, CommonUserRequest_AnswerFn answer,
                                  void *userData);
// Handled on a worker; the request, or null when none was made (then the
// answer, from a preset or Error, and the clean-up have already run). The
// request's reference belongs to the worker: a caller that keeps the
// request (to withdraw it) claims a reference of its own before it lets
// another thread run, and withdrawing drops that one.
QuarelUserRequest_Request *CommonUserRequest_requestNonBlock(
    Quarel_Context *core, Quarel_View *view, QuarelUserRequest_Type type, void *requestData,
    CommonUserRequest_CopyFn copy, CommonUserRequest_CleanupFn cleanup, CommonUserRequest_AnswerFn answer,
    void *userData);
// Delivers an answer (the answering side has set result and the data's
// out fields): 1 when delivered or queued, 0 when queueing failed.
int CommonUserRequest_internalNotify(Quarel_Context *core, QuarelUserRequest_Request *request, void *value);
// The host's answers arrive here (handler slot 28): (core, request, result).
int CommonUserRequest_hostNotify(Quarel_Context *core, intptr_t request, intptr_t result, intptr_t c,
                                 intptr_t d, intptr_t e);
// Withdraws a request: its answer function is not called; drops a reference.
void CommonUserRequest_requestTerminate(Quarel_Context *core, QuarelUserRequest_Request *request);
void CommonUserRequest_claimReference(QuarelUserRequest_Request *request);
void CommonUserRequest_releaseReference(QuarelUserRequest_Request *request);
// Queued to the core thread: 1 when queued, 0 for a null function or no
// memory. A second handler for a type replaces the first.
int CommonUserRequest_registerHandler(Quarel_Context *core, QuarelUserRequest_Type type,
                                      CommonUserRequest_HandlerFn handler, CommonUserRequest_TerminateFn terminate,
                                      void *userData);
int CommonUserRequest_deRegisterHandler(Quarel_Context *core, QuarelUserRequest_Type type);
// Presets of the next answer (copies); 1 out of memory, else 0. The string
// preset has its backslash escapes undone.
int CommonUserRequest_setNextPassword(Quarel_Context *core, const char *text);
int CommonUserRequest_setNextFileName(Quarel_Context *core, const char *text);
int CommonUserRequest_setNextString(Quarel_Context *core, const char *text);
