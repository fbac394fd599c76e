/*
 * Loads a document as a background job. Cde_loadDoc claims the document, fills a heap record and
 * hands it to Edr_startDa with translate as the work and cleanup as the ending. translate opens
 * the source, has a format agent picked and run, and leaves its outcome in the record. cleanup
 * turns that outcome into events and frees the record with whatever it still owns. The record is
 * how the two functions share state, so a pointer in it is cleared once its object belongs to
 * someone else.
 */
#include "libraries/edr/loading/cde_load.h"

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/core/version.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/loading/cde_ondemand.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/reserve_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustring.h"

namespace {

enum { SmallRemote = 204800, ModeRead = 0x2000011, ModeTop = 0x4000000 };

// Allocated zeroed, and the zeros count: result 0 with started 0 is how cleanup recognises a job
// that ended before translate ran.
struct CdeTranslation {
  Kelda_Context *context;
  Url *url;
  Edr *doc;
  Edr_Obj root;
  Kelda_AgentLoadData *loadData;
  int started;
  DocumentAgent *agent;
  File *file;
  const uint16_t *mimeType;
  int result;
  int flags;
  int serving; // the document already loads on demand: the run only serves pages
};

// A document fetched over HTTP is the body of a successful answer (or the
// cached copy a 304 confirmed): an error page (404, 500 ...) or the bytes
// after a 204 are no document. 0, File_Err_NotFound for 404,
// File_Err_RequestFailed for any other status that is not a success; a
// file without an HTTP status gives 0.
int answerResult(File *file) {
  void *value = nullptr;
  if (File_getInfo(file, File_Info_HttpStatus, &value) != 0 || value == nullptr) return 0;
  int32_t status = *(const int32_t *)value;
  if (status == 0 || status == 304 || (status >= 200 && status <= 299 && status != 204)) return 0;
  return status == 404 ? File_Err_NotFound : File_Err_RequestFailed;
}

// Codes reported in error category 4, by cleanup and by a failed start in Cde_loadDoc alike.
bool encrypted(int code) {
  return code == 12808 || code == 3846 || code == 6145 || code == 5981 || code == 17669 || code == 27909;
}

bool damaged(int code) { return code == 12800 || code == 3840 || code == 30209 || code == 6144 || code == 27904; }

uint16_t *generic(Kelda_Context *ctx) { return Event_Mem_ustrdup(ctx, Error_format()); }

// A failure to send cannot be passed on from cleanup, so it goes no further than the out-of-memory
// signal.
void sendError(Kelda_Context *ctx, Edr *doc, int category, int code, uint16_t *message) {
  Error_signalOomIfOom(Edr_Event_dispatchErrorActual(doc, ctx, category, code, message));
}

void translate(void *data) {
  CdeTranslation *t = (CdeTranslation *)data;
  Kelda_Context *ctx = t->context;
  Edr *doc = t->doc;
  // Serving pages is no new load: the application hears of none.
  if (!t->serving) Error_signalOomIfOom(Edr_Event_dispatchInfoActual(ctx, 0, doc, 0));
  t->started = 1;
  Url *referrer = nullptr;
  int result = 0;
  // Returning early is fine here because cleanup frees the record. Once referrer exists, every
  // exit must reach Url_destroy at the end, hence the breaks below.
  if (Edr_isAbortedDa(doc)) {
    t->result = Cde_Error_Aborted;
    return;
  }
  const char *referrerText = t->url == nullptr ? nullptr : Url_getReferer(t->url);
  if (referrerText != nullptr) {
    referrer = Url_createFromUtf8(referrerText);
    if (referrer == nullptr) {
      t->result = Error_OutOfMemory;
      return;
    }
    // Must come before the open, which works from this url. The parsed copy is kept in either case
    // and is still shown to the load hook.
    if (!Edr_checkSendHttpReferrer(doc, t->url, referrer)) Url_setReferer(t->url, nullptr);
  }
  do {
    // An on-demand document skips opening and translating, and with result still 0 goes straight
    // to Cde_onDemandProcess below.
    if (Edr_getOnDemandLoading(doc)) break;
    uint32_t mode = ModeRead | (Edr_isTop(doc) ? ModeTop : 0);
    uint32_t granted = 0;
    bool remote = File_isRemoteUrl(ctx, t->url) != 0;
    if (remote)
      result = DocTracker_openResource(ctx, doc, t->url, mode, &t->file, &granted, nullptr, nullptr, 2);
    else
      result = File_open(t->url, mode, &t->file, &granted, ctx);
    if (result == 0 && remote) result = answerResult(t->file);
    if (result != 0) break;

    Cde *cde = Edr_slot(ctx)->cde;
    if (Edr_isTop(doc) && cde != nullptr && cde->loadHook != nullptr) {
      // The flag is bit 7 of the load flags: 0x81 gives 1, 33 gives 0.
      Cde_LoadHookRecord record = {t->url, t->file, referrer, (t->flags >> 7) & 1, 0};
      int err = cde->loadHook(ctx, &record, doc);
      // handled is tested before err, so a hook that took the document stops the run even when it
      // returned 0. That 0 becomes Cde_Error_HandledExternally, as a plain 0 would be reported as
      // a finished load.
      if (record.handled) {
        result = err != 0 ? err : Cde_Error_HandledExternally;
        break;
      }
      if (err != 0) {
        result = err;
        break;
      }
    }

    uint64_t length = 0;
    bool known = false;
    void *value = nullptr;
    // A source of unknown length passes without a size check, and later gets no duplicate handle.
    if (File_getInfo(t->file, File_Info_Length, &value) == 0 && value != nullptr) {
      length = *(const uint64_t *)value;
      known = true;
      uint32_t limit = 0xFFFFFFFFu;
      if (ctx->properties != nullptr) limit = Pal_Properties_getInt(ctx, ctx->properties, "translateFileSize", limit);
      // A length equal to the limit passes. Without properties the limit is 0xFFFFFFFF, so
      // 4294967295 bytes are accepted and one more is refused.
      if (length >= 0x100000000ull || length > limit) {
        result = Cde_Error_TooLarge;
        break;
      }
    }

    result = Edr_setSourceUrl(doc, t->url);
    if (result != 0) break;
    result = AgentList_evaluateContent(ctx, t->file, &t->mimeType, &t->agent);
    if (result != 0) break;
    Edr_setMatchedAgent(doc, t->agent);

    Edr_ConfirmRecord confirm = {};
    confirm.kind = 0;
    confirm.word = 1;
    confirm.answer = 1; // a receiver refuses the load by answering otherwise
    result = Edr_Event_dispatchEdrConfirm(doc, ctx, &confirm);
    if (result != 0) break;
    if (confirm.answer != 1) {
      result = Cde_Error_Aborted;
      break;
    }
    if (t->mimeType != nullptr) {
      int n = ustrlen(t->mimeType);
      result = Edr_setMime(doc, t->mimeType, (int32_t)File_getTypeFromMimeString(t->mimeType, (size_t)n));
      if (result != 0) break;
    }

    // The second handle has to be taken before translate, which consumes the first. Failing to get
    // it does not fail the load.
    File *duplicate = nullptr;
    if (remote && known && length < SmallRemote) {
      int err = File_duplicateHandle(t->file, &duplicate);
      if (err != 0) {
        Error_signalOomIfOom(err);
        duplicate = nullptr;
      }
    }
    result = ReserveMem_requireBegin(ctx, 3);
    if (result != 0) {
      ReserveMem_requireEnd(ctx);
      File_close(duplicate);
      break;
    }
    File *file = t->file;
    t->file = nullptr; // the agent owns it now
    result = t->agent->translate(ctx, t->agent, t->loadData, file, doc, t->root);
    ReserveMem_requireEnd(ctx);
    if (duplicate != nullptr) {
      uint32_t size[2];
      // The duplicate is kept only after a successful translation, when the document's size has a
      // zero second word and a first word below 204800. Otherwise it is closed here.
      Edr_getSize(doc, size);
      if (result != 0 || size[1] != 0 || size[0] >= SmallRemote)
        File_close(duplicate);
      else
        Edr_setFileHandle(doc, duplicate);
    }
  } while (false);
  // Asked again because the document may have become on-demand during translation; its pages are
  // then served in this same run.
  if (result == 0 && Edr_getOnDemandLoading(doc)) result = Cde_onDemandProcess(doc);
  Url_destroy(referrer);
  t->result = result;
}

void cleanup(void *data) {
  CdeTranslation *t = (CdeTranslation *)data;
  Kelda_Context *ctx = t->context;
  Edr *doc = t->doc;
  int code = t->result;
  // During shutdown any failure is reported as 51, in category 5. The original code is signalled
  // first so that an out-of-memory is not lost.
  if (code != 0 && Pal_Thread_testShutdown(ctx) != 0) {
    Error_signalOomIfOom(code);
    code = 51;
  }
  Edr_Obj_releaseHandle(doc, t->root);
  t->root = nullptr;
  bool finished = false;
  if (code == 0 && t->serving) {
    // Pages served, or nothing to serve: the document's load ended long ago.
  } else if ((code == 0 && t->started) || code == 25088) {
    // 25088 counts as a finished load and is turned into 0 below.
    finished = true;
  } else if (code == 0) {
    sendError(ctx, doc, 5, 0, Event_Mem_ustrdupchar(ctx, "Aborted"));
  } else if (code == 20736) {
    sendError(ctx, doc, 3, code, Event_Mem_ustrdupchar(ctx, "No mimetype available"));
  } else if (code == 20737 || code == 20739) {
    sendError(ctx, doc, 0, code, t->mimeType == nullptr ? nullptr : Event_Mem_ustrdup(ctx, t->mimeType));
  } else if (code == 20738) {
    sendError(ctx, doc, 1, code, Event_Mem_ustrdupchar(ctx, "No data received"));
  } else if (code == 20740) {
    sendError(ctx, doc, 2, code, Event_Mem_ustrdupchar(ctx, "Received HTTP Status 205 from server"));
  } else if (code == 51 || code == Cde_Error_Aborted) {
    sendError(ctx, doc, 5, code, generic(ctx));
  } else if (code == Cde_Error_HandledExternally) {
    sendError(ctx, doc, 7, code, generic(ctx));
  } else if (code == Error_OutOfMemory) {
    // sendError signals only its own dispatch failure, so the load's out-of-memory needs this
    // separate call.
    Error_signalOomIfOom(code);
    sendError(ctx, doc, 3, code, generic(ctx));
  } else if (encrypted(code)) {
    sendError(ctx, doc, 4, code, generic(ctx));
  } else if (code == 28419) {
    sendError(ctx, doc, 18, code, generic(ctx));
  } else if (damaged(code)) {
    // These codes send both events: information event 9 first, then the error in category 24.
    Error_signalOomIfOom(Edr_Event_dispatchInfoActual(ctx, 9, doc, 0));
    sendError(ctx, doc, 24, code, generic(ctx));
  } else {
    sendError(ctx, doc, 3, code, generic(ctx));
  }
  if (finished) {
    Error_signalOomIfOom(Edr_Event_dispatchInfoActual(ctx, 9, doc, 0));
    code = 0;
  }
  t->result = code;
  Edr_clearDaActive(doc);
  // Still set only when the run stopped before the agent took the file, for example on a refused
  // HTTP status.
  if (t->file != nullptr) Error_signalOomIfOom(File_close(t->file));
  Url_destroy(t->url);
  Kelda_AgentLoadData_destroy(&t->loadData);
  Pal_Mem_free(t);
}

} // namespace

int Cde_loadDoc(Kelda_Context *ctx, Edr *doc, Url *url, Kelda_AgentLoadData *loadData, int flags) {
  if (ctx == nullptr || doc == nullptr) {
    Url_destroy(url);
    Kelda_AgentLoadData_destroy(&loadData);
    return Error_BadArgument;
  }
  if (!Edr_lockDaWorker(doc)) {
    Url_destroy(url);
    Kelda_AgentLoadData_destroy(&loadData);
    return 0;
  }
  Edr_endDa(doc);
  Edr_lockDaWorker(doc); // ending the previous job let go of the claim
  CdeTranslation *t = (CdeTranslation *)Pal_Mem_calloc(1, sizeof(CdeTranslation));
  if (t == nullptr) {
    Edr_unlockDaWorker(doc);
    Url_destroy(url);
    Kelda_AgentLoadData_destroy(&loadData);
    return Error_OutOfMemory;
  }
  t->context = ctx;
  t->url = url;
  t->doc = doc;
  t->loadData = loadData;
  t->flags = flags;
  // Read before the run starts. If translation itself switches the document to on-demand, serving
  // stays 0 and the load is still reported as finished.
  t->serving = Edr_getOnDemandLoading(doc);
  int err = Edr_getRoot(doc, &t->root);
  // A missing root without an error gets a code of its own, so that it takes the failure path.
  if (err == 0 && t->root == nullptr) err = 0x601;
  if (err == 0) {
    err = Edr_startDa(doc, translate, t, cleanup);
    // From here the job owns the record and cleanup may already have freed it, so t must not be
    // touched.
    if (err == 0) return 0;
    Edr_Obj_releaseHandle(doc, t->root);
  }
  int result = Edr_Event_dispatchErrorActual(doc, ctx, encrypted(err) ? 4 : 3, err, generic(ctx));
  // The caller gets the result of sending the event, not err, so a failed start returns 0 once
  // reported. If even the event fails, the activity is completed directly, except when only pages
  // were to be served.
  if (result != 0 && !t->serving) Edr_DocManager_activityCompleted(doc);
  Edr_unlockDaWorker(doc);
  Url_destroy(url);
  Kelda_AgentLoadData_destroy(&t->loadData);
  Pal_Mem_free(t);
  return result;
}
