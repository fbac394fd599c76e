// Application events: the records the application's event function
// receives, made from the engine's information and error events, from the
// handle's numbered handlers and from the printing requests.
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/core/os_hooks.h"
#include "libraries/platform/kelda_context.h"

void SimpleLib_send(SimpleLib *lib, const SimpleLib_Event *event) {
  if (lib == nullptr || lib->eventFn == nullptr || event == nullptr) return;
  if (lib->exclusion != nullptr)
    for (const int *code = lib->exclusion; *code != SimpleLib_Event_ListEnd; code++)
      if (*code == event->code) return;
  lib->eventFn(lib->eventUserData, (const intptr_t *)event);
}

int SimpleLib_sendCallback(SimpleLib *lib, const SimpleLib_Event *event) {
  if (lib == nullptr || lib->eventFn == nullptr || event == nullptr) return Error_BadArgument;
  SimpleLib_send(lib, event);
  return 0;
}

void SimpleLib_sendLoadFailed(SimpleLib *lib, void *view, int code) {
  if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
  QuarelErrorData data = {(Quarel_View *)view,
                          code == Error_OutOfMemory ? QuarelErrorCause_OutOfMemory : QuarelErrorCause_Unknown, code};
  OsHooks_sendErrorEvent(lib->core, QuarelDocumentError_DocumentTranslationFailed, &data);
}

namespace {

SimpleLib_Event record(int code) {
  SimpleLib_Event e;
  memset(&e, 0, sizeof e);
  e.code = code;
  return e;
}

void copyWords(SimpleLib_Event *e, int to, const intptr_t *d, int from, int count) {
  for (int i = 0; i < count; i++) e->payload[to - 2 + i] = d[from + i];
}

// Edit results of information 0x10018: value, application code.
int editResult(intptr_t value) {
  static const intptr_t map[][2] = {{0, 0},      {1, 1},      {20, 2},     {21, 3},     {22, 4},    {0x1000, 5},
                                    {0x1001, 6}, {0x1002, 7}, {0x1003, 8}, {0x1004, 9}, {0x1005, 10}};
  for (const auto &row : map)
    if (row[0] == value) return (int)row[1];
  return -1;
}

} // namespace

int SimpleLib_infoEvent(Quarel_Context *core, int code, void *data, void *userData) {
  auto *lib = (SimpleLib *)userData;
  const intptr_t *d = (const intptr_t *)data;
  static const intptr_t none[13] = {};
  if (d == nullptr) d = none;
  if (code == 0x1002A && core != nullptr) AppEvent_setPointerThreshold(OsHooks_getEventQueue(core), (int)d[0]);
  if (lib == nullptr || lib->eventFn == nullptr) return 0;
  SimpleLib_Event e = record(0);
  switch (code) {
  case 0x10027: e = record(0); e.payload[0] = d[1]; break;
  case 0x10003: e = record(1); e.payload[0] = d[1]; break;
  case 0x1000F: e = record(2); copyWords(&e, 2, d, 1, 3); break;
  case 0x10039: e = record(3); break;
  case 0x10006: e = record(5); copyWords(&e, 2, d, 0, 5); break;
  case 0x14000:
    if (d[2] != 1 && d[2] != 0x10000) return 0;
    e = record(6);
    e.payload[0] = d[1];
    break;
  case 0x10023:
    if (d[1] == 0) return 0;
    e = record(7);
    e.payload[0] = d[1];
    break;
  case 0x10015: e = record(8); copyWords(&e, 2, d, 0, 12); break;
  case 0x10016: e = record(9); e.payload[0] = d[1]; break;
  case 0x1000A: e = record(10); copyWords(&e, 2, d, 0, 4); break;
  case 0x1000B: e = record(11); e.payload[0] = d[1]; break;
  case 0x10030:
    if (d[1] < 0 || d[1] > 3) return 0;
    e = record(12);
    e.payload[0] = d[1];
    e.payload[1] = d[2];
    e.payload[2] = d[4] != 0;
    break;
  case 0x15001: e = record(13); copyWords(&e, 2, d, 0, 4); break;
  case 0x11000:
    e = record(16);
    copyWords(&e, 2, d, 0, 4);
    e.payload[4] = -1;
    e.payload[5] = -1;
    e.payload[6] = 0;
    break;
  case 0x11001: e = record(16); copyWords(&e, 2, d, 0, 7); break;
  case 0x10037: e = record(17); break;
  case 0x1F000: e = record(20); copyWords(&e, 2, d, 1, 12); break;
  case 0x10018: {
    int mapped = editResult(d[0]);
    if (mapped < 0) return 0;
    e = record(22);
    e.payload[0] = mapped;
    break;
  }
  case 0x1002B: e = record(23); break;
  case 0x1002C: e = record(23); e.payload[0] = 1; break;
  case 0x1002A:
    // The threshold alone: no loading event without a URL follows.
    return 0;
  default:
    return 0;
  }
  SimpleLib_send(lib, &e);
  return 0;
}

int SimpleLib_errorEvent(Quarel_Context *, int code, void *data, void *userData) {
  auto *lib = (SimpleLib *)userData;
  if (lib == nullptr || lib->eventFn == nullptr) return 0;
  int kind;
  switch (code) {
  case QuarelDocumentError_AgentMatchFailed:
  case QuarelDocumentError_AgentMatchFailedNoData: kind = 3; break;
  case QuarelDocumentError_DocumentTranslationFailed: kind = 1; break;
  case QuarelDocumentError_InternalError: kind = 4; break;
  case QuarelDocumentError_DocumentPasswordProtected: kind = 2; break;
  case QuarelError_OutOfMemory: kind = 5; break;
  default: return 0;
  }
  SimpleLib_Event e = record(4);
  e.payload[0] = kind;
  auto *error = (const QuarelErrorData *)data;
  e.payload[1] = error != nullptr && error->errorCause == QuarelErrorCause_OutOfMemory;
  // The engine's own code of the failure, when it is known.
  e.payload[2] = error != nullptr ? error->engineError : 0;
  // Errors are not filtered by the exclusion list.
  lib->eventFn(lib->eventUserData, (const intptr_t *)&e);
  return 0;
}

/* ---- handlers that report to the application -------------------------------------------- */

namespace {
// The handle registered in the handle's core (a destroyed handle is no longer there).
SimpleLib *registered(SimpleLib *lib) {
  return lib != nullptr && SimpleContext_self(lib->core) == lib ? lib : nullptr;
}
void sendTwo(SimpleLib *lib, int code, const intptr_t *h, int first, int second) {
  if ((lib = registered(lib)) == nullptr) return;
  SimpleLib_Event e = record(code);
  if (h != nullptr) {
    if (first >= 0) e.payload[0] = h[first];
    if (second >= 0) e.payload[1] = h[second];
  }
  SimpleLib_send(lib, &e);
}
} // namespace

void SimpleLib_pageChangedHandler(SimpleLib *lib, void *data) { sendTwo(lib, 14, (const intptr_t *)data, 0, 2); }
void SimpleLib_refreshThumbnailHandler(SimpleLib *lib, void *data) { sendTwo(lib, 15, (const intptr_t *)data, 0, -1); }
void SimpleLib_hqRenderCompleteHandler(SimpleLib *lib, void *) { sendTwo(lib, 18, nullptr, -1, -1); }
void SimpleLib_documentFlagsHandler(SimpleLib *lib, void *) {
  if ((lib = registered(lib)) == nullptr) return;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  SimpleLib_Event e = record(21);
  if (doc != nullptr)
    e.payload[0] = (SimpleDocument_checkFlags(doc, SimpleDoc_Edited) ? 1 : 0) |
                   (SimpleDocument_checkFlags(doc, SimpleDoc_Info40) ? 2 : 0) |
                   (SimpleDocument_checkFlags(doc, SimpleDoc_Displayed) ? 4 : 0);
  SimpleLib_send(lib, &e);
}
void SimpleLib_transactionChangedHandler(SimpleLib *lib, void *data) { sendTwo(lib, 27, (const intptr_t *)data, 1, 2); }
void SimpleLib_sendHandler(SimpleLib *lib, void *data) { sendTwo(lib, 24, (const intptr_t *)data, 0, 1); }
void SimpleLib_printProgressHandler(SimpleLib *lib, void *data) { sendTwo(lib, 26, (const intptr_t *)data, 0, 1); }
void SimpleLib_movePointerToFocusHandler(SimpleLib *lib, void *) { sendTwo(lib, 19, nullptr, -1, -1); }
void SimpleLib_movePointerToFocusOnEndZoom(SimpleLib *lib, void *data) {
  auto *h = (const intptr_t *)data;
  if (h != nullptr && h[1] == 1) sendTwo(lib, 19, nullptr, -1, -1);
}
