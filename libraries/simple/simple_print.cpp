// Printing: the search for printers and the printing of a document, each a
// request put to the host without blocking. The request records the host
// sees are the host interface's own (the framework's fields follow them),
// so that a host that writes every field of its record stays inside the
// block. The answers arrive on the core thread and become application
// events: one per printer found and the search's end (28, 29), and the
// print's end (25). A handle destroyed meanwhile hears nothing.
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/core/user_request.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

SimpleLib *registered(SimpleLib *lib, Quarel_Context *core) {
  return lib != nullptr && SimpleContext_self(core) == lib ? lib : nullptr;
}

intptr_t resultWord(QuarelUserRequest_Result result) {
  return result == QuarelUserRequest_Result_Accepted || result == QuarelUserRequest_Result_Rejected ? result
                                                                                                     : 0x10002;
}

void sendEvent(SimpleLib *lib, int code, const intptr_t *words, int count) {
  SimpleLib_Event e;
  memset(&e, 0, sizeof e);
  e.code = code;
  for (int i = 0; i < count; i++) e.payload[i] = words[i];
  SimpleLib_send(lib, &e);
}

/* ---- the search for printers ----------------------------------------------------------- */

struct PrinterSearch {
  QuarelUserRequest_SearchForPrinters host; // first: what the host fills
  QuarelPrint_PrinterInfo *printers;        // the copy of the host's answer
  unsigned count;
  SimpleLib *lib;
  Quarel_Context *core;
};

void freePrinters(QuarelPrint_PrinterInfo *printers, unsigned count) {
  for (unsigned i = 0; printers != nullptr && i < count; i++) {
    Pal_Mem_free((char *)printers[i].identifier);
    Pal_Mem_free((char *)printers[i].name);
    Pal_Mem_free((char *)printers[i].description);
  }
  Pal_Mem_free(printers);
}

char *copyText(const char *text, bool *failed) {
  if (text == nullptr) return nullptr;
  char *copy = Ustring_strdup(text);
  if (copy == nullptr) *failed = true;
  return copy;
}

// On the worker: the host's list, copied out of the host's memory.
void printerSearchCopyFn(void *requestData, QuarelUserRequest_Request *request, void *) {
  auto *s = (PrinterSearch *)requestData;
  if (s == nullptr || request->result != QuarelUserRequest_Result_Accepted || s->host.printers == nullptr ||
      s->host.numPrinters == 0)
    return;
  unsigned n = s->host.numPrinters;
  auto *copy = (QuarelPrint_PrinterInfo *)Pal_Mem_calloc(n, sizeof(QuarelPrint_PrinterInfo));
  bool failed = copy == nullptr;
  for (unsigned i = 0; !failed && i < n; i++) {
    const QuarelPrint_PrinterInfo &from = s->host.printers[i];
    copy[i].identifier = copyText(from.identifier, &failed);
    copy[i].name = copyText(from.name, &failed);
    copy[i].description = copyText(from.description, &failed);
    copy[i].emulation = from.emulation;
    copy[i].colour = from.colour;
  }
  if (failed) {
    freePrinters(copy, n);
    Error_setIgnoreErrOom();
    request->result = QuarelUserRequest_Result_Error;
    return;
  }
  freePrinters(s->printers, s->count);
  s->printers = copy;
  s->count = n;
}

void printerSearchDone(QuarelUserRequest_Request *request, void *userData, void *) {
  auto *s = (PrinterSearch *)userData;
  SimpleLib *lib = registered(s->lib, s->core);
  if (lib == nullptr) return;
  if (request->result == QuarelUserRequest_Result_Accepted) {
    for (unsigned i = 0; i < s->count; i++) {
      const QuarelPrint_PrinterInfo &p = s->printers[i];
      intptr_t words[5] = {(intptr_t)p.identifier, (intptr_t)p.name, (intptr_t)p.description, (intptr_t)p.emulation,
                           (intptr_t)(p.colour & 0xFF)};
      sendEvent(lib, 28, words, 5);
    }
  }
  intptr_t end[1] = {resultWord(request->result)};
  sendEvent(lib, 29, end, 1);
}

void printerSearchDestroy(void *requestData, void *) {
  auto *s = (PrinterSearch *)requestData;
  if (s == nullptr) return;
  freePrinters(s->printers, s->count);
  Pal_Mem_free(s);
}

/* ---- printing a document ---------------------------------------------------------------- */

struct PrintJob {
  QuarelUserRequest_PrintDocument host; // first: what the host reads and fills
  SimpleLib *lib;
  Quarel_Context *core;
};

void printDone(QuarelUserRequest_Request *request, void *userData, void *) {
  auto *job = (PrintJob *)userData;
  SimpleLib *lib = registered(job->lib, job->core);
  if (lib == nullptr) return;
  intptr_t words[2] = {resultWord(request->result), (intptr_t)job->host.message};
  sendEvent(lib, 25, words, 2);
}

void printDestroy(void *requestData, void *) {
  auto *job = (PrintJob *)requestData;
  if (job == nullptr) return;
  Pal_Mem_free(job->host.pages);
  Pal_Mem_free((char *)job->host.identifier);
  Pal_Mem_free(job);
}

} // namespace

int SimpleLib_searchForPrinters(SimpleLib *lib) {
  if (lib == nullptr) return Error_BadArgument;
  SimpleLib_EntryLock guard(lib);
  auto *s = (PrinterSearch *)Pal_Mem_calloc(1, sizeof(PrinterSearch));
  if (s == nullptr) return Error_OutOfMemory;
  s->lib = lib;
  s->core = lib->core;
  CommonUserRequest_requestNonBlock(lib->core, nullptr, QuarelUserRequest_Type_SearchForPrinters, s,
                                    printerSearchCopyFn, printerSearchDestroy, printerSearchDone, s);
  return 0;
}

int SimpleLib_printDocument(SimpleLib *lib, const int32_t *pages, int count, intptr_t options, const char *name,
                            uint8_t byteOption, intptr_t value1, intptr_t value2) {
  if (lib == nullptr) return Error_BadArgument;
  SimpleLib_EntryLock guard(lib);
  if (count < 0 || (count > 0 && pages == nullptr)) return Error_BadArgument;
  auto *job = (PrintJob *)Pal_Mem_calloc(1, sizeof(PrintJob));
  if (job == nullptr) return Error_OutOfMemory;
  job->lib = lib;
  job->core = lib->core;
  if (count > 0) {
    job->host.pages = (unsigned *)Pal_Mem_malloc((size_t)count * sizeof(unsigned));
    if (job->host.pages == nullptr) {
      Pal_Mem_free(job);
      return Error_OutOfMemory;
    }
    for (int i = 0; i < count; i++) job->host.pages[i] = (unsigned)pages[i];
  }
  if (name != nullptr) {
    job->host.identifier = Ustring_strdup(name);
    if (job->host.identifier == nullptr) {
      printDestroy(job, nullptr);
      return Error_OutOfMemory;
    }
  }
  job->host.numPages = (unsigned)count;
  job->host.numCopies = (unsigned)options;
  job->host.colour = byteOption;
  job->host.emulation = (QuarelPrint_Emulation)value1;
  job->host.quality = (unsigned)value2;
  // The request's end reports through printDone; one that could not be
  // made has already been answered Error (and freed) by the broker, and the
  // result says so.
  QuarelUserRequest_Request *request = CommonUserRequest_requestNonBlock(
      lib->core, nullptr, QuarelUserRequest_Type_PrintDocument, job, nullptr, printDestroy, printDone, job);
  return request != nullptr ? 0 : Error_OutOfMemory;
}
