// Saving, exporting and sending the current document. The request
// functions build a SimpleSave_Request and queue it on the core thread;
// the queued work writes the document into a new temporary file beside the
// target, and the engine's end of the save moves the temporary over the
// target with one rename (never deleting the target first: when both the
// rename and a copy fail, the target stays as it was and the temporary is
// kept). A send attaches the written file to a message the host composes;
// an unedited document is sent by copying its file. Progress and results
// reach the application as edit results (information 0x10018).
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/core/os_hooks.h"
#include "libraries/core/user_request.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/files/file.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

namespace {

const uint16_t TempPrefix[] = {'s', 'a', 'v', 'e', 0};
const uint16_t SendPrefix[] = {'s', 'e', 'n', 'd', 0};

// For steps whose error has no caller left to receive it: running out of memory is recorded with
// the error module, and other errors are dropped here.
void ignoreOom(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// Exports report through this second event, besides the edit results, as a plain 1 or 0. A null
// handle sends nothing.
void sendExportResult(SimpleLib *lib, int ok) {
  intptr_t d[1] = {ok ? 1 : 0};
  if (lib != nullptr) OsHooks_sendInfoEvent(lib->core, 0x1F100, d);
}

char *dupText(const char *s) { return s != nullptr ? Ustring_strdup(s) : nullptr; }

// The 8-bit settings folder ("Quarel_settingsPath"), or null.
char *settingsFolder(SimpleLib *lib) {
  // Null stands for a missing handle, an unset or empty setting, and a failed conversion alike;
  // callers can't tell these apart. A non-null result is the caller's to free.
  if (lib == nullptr || lib->ctx == nullptr || lib->ctx->properties == nullptr) return nullptr;
  uint16_t *wide = Pal_Properties_getString(lib->ctx, lib->ctx->properties, "Quarel_settingsPath", nullptr);
  if (wide == nullptr) return nullptr;
  char *text = nullptr;
  if (wide[0] != 0) ignoreOom(Uconv_fromUnicode(wide, &text, Uconv_Encoding_Utf8, lib->ctx));
  Pal_Mem_free(wide);
  return text;
}

// Runs in place of the queued function when the event is discarded, so that the request is still
// freed. The second data word holds the argument that was given when the event was queued.
void queuedDestroy(OsHooks_CoreEvent *record) {
  if (record != nullptr) SimpleSave_freeRequest((SimpleSave_Request *)record->data[1]);
}

// The handle is looked up afresh from the core, not carried in the request, because it may have
// been destroyed between queueing and running. From here saveDocument owns the request and frees
// it or passes it on to the engine.
void runSave(Quarel_Context *core, void *arg) {
  auto *request = (SimpleSave_Request *)arg;
  SimpleLib *lib = SimpleContext_self(core);
  if (lib == nullptr) {
    SimpleSave_freeRequest(request);
    return;
  }
  saveDocument(lib, request);
}

// The counterpart of runSave for an unedited document being sent: same lookup and same handover of
// the request, but the file is copied and the engine does no saving.
void runCopy(Quarel_Context *core, void *arg) {
  auto *request = (SimpleSave_Request *)arg;
  SimpleLib *lib = SimpleContext_self(core);
  if (lib == nullptr) {
    SimpleSave_freeRequest(request);
    return;
  }
  copyDocument(lib, request);
}

// Takes the request over whatever the result: the queued function or queuedDestroy frees it later,
// or it is freed here when queueing fails. Callers must not touch the request after this call.
int queue(SimpleLib *lib, SimpleSave_Request *request, OsHooks_CustomFn fn) {
  int err = OsHooks_queueCustomEventCompLock(lib->core, fn, request, queuedDestroy);
  if (err != 0) SimpleSave_freeRequest(request);
  return err;
}

// A null name is valid and leaves fileName null, which saveDocument takes to mean the document's
// own source. The error is written in both cases, so callers need to test only the returned
// pointer.
SimpleSave_Request *newRequest(const char *name, int *err) {
  auto *r = (SimpleSave_Request *)Pal_Mem_calloc(1, sizeof(SimpleSave_Request));
  if (r != nullptr && name != nullptr) {
    r->fileName = Ustring_strdup(name);
    if (r->fileName == nullptr) {
      Pal_Mem_free(r);
      r = nullptr;
    }
  }
  *err = r == nullptr ? Error_OutOfMemory : 0;
  return r;
}

// The end of a save, on the core thread.
void saveEnded(Quarel_Context *core, void *arg) {
  // The request comes back from the engine here and is freed at the end of this function on each
  // path. The handle may be null by now; the file work is still carried out then, with a null
  // context, and only the reporting and document updates are skipped.
  auto *request = (SimpleSave_Request *)arg;
  SimpleLib *lib = SimpleContext_self(core);
  Kelda_Context *ctx = lib != nullptr ? lib->ctx : nullptr;
  int result = request->result;
  // The edit result to report: 20 for a finished save, 21 for a failed one, 22 for any other
  // outcome. A finished save can still drop to 21 below when the file can't be put in place or the
  // message can't be made.
  int edit = 20;
  if (result == Edr_Save_Failed)
    edit = 21;
  else if (result != Edr_Save_Done)
    edit = 22;
  if (result == Edr_Save_Done) {
    // One rename replaces the target (the old file stays whole until the
    // new one takes its name); a copy is the fall-back across services.
    int err = File_rename(ctx, request->temporary, request->target);
    if (err == 0) {
      // After the rename nothing is left under the temporary name, so the URL is cleared to keep
      // the deletion further down from running on it.
      Url_destroy(request->temporary);
      request->temporary = nullptr;
    } else if (File_copy(ctx, request->temporary, request->target) != 0) {
      // Both failed: the target is untouched; the written file is kept.
      edit = 21;
      // Clearing the URL without deleting the file is what keeps the written data: the deletion
      // below tests this field.
      Url_destroy(request->temporary);
      request->temporary = nullptr;
    }
    // The slot may have gone while the engine wrote.
    SimpleDocument *doc = lib != nullptr ? SimpleDocument_fromQuarelView(lib, (void *)(uintptr_t)request->viewKey)
                                         : nullptr;
    // Both the view key and the slot's address must match those noted when the save began. A
    // closed document, or another one that now answers to the key, is thus never marked as saved.
    if (doc != request->document) doc = nullptr;
    if (edit == 20 && lib != nullptr && request->send) {
      // The export flag doubles as the choice of MIME type: an exported file is sent as PDF, while
      // a saved one gets the type of its document. The slot may be null here.
      if (sendDocumentUserRequest(ctx, lib, doc, request->target, request->exportFlag, request->targetCreated) != 0)
        edit = 21;
    } else if (edit == 20 && lib != nullptr && !request->exportFlag && doc != nullptr && doc->doc != nullptr) {
      // Only a plain save changes the open document: it is now unedited and its source is the file
      // just written. An export leaves both alone, since the document still belongs to its earlier
      // file.
      ignoreOom(Edr_setEditedFlag(doc->doc, 0));
      ignoreOom(Edr_setSourceUrl(doc->doc, request->target));
      // The slot takes over the URL it is given, while the request frees its own target at the
      // end, so each needs a separate one.
      Url *copy = Url_copy(request->target);
      if (copy != nullptr)
        SimpleDocument_setUrl(doc, copy);
      else
        Error_setIgnoreErrOom();
    }
  }
  // Still set in two cases: the copy succeeded after a failed rename, so the temporary is a
  // duplicate, or the engine did not finish and the file is no use.
  if (request->temporary != nullptr) (void)File_delete(ctx, request->temporary); // a file left behind is harmless
  if (lib != nullptr) {
    // The outcome goes first and the closing 1 after it. A successful save therefore reports 0,
    // 20, 1 in all, the 0 having been sent by saveDocument.
    AppSimple_sendEditResult(lib, edit);
    AppSimple_sendEditResult(lib, 1);
    if (request->exportFlag) sendExportResult(lib, result == Edr_Save_Done);
  }
  SimpleSave_freeRequest(request);
}

void endedDestroy(OsHooks_CoreEvent *record) {
  if (record == nullptr) return;
  auto *request = (SimpleSave_Request *)record->data[1];
  // Never run: the written file is the only copy of the save; keep it.
  if (request != nullptr) {
    // Destroying the URL frees only the name in memory; the file on disk stays.
    Url_destroy(request->temporary);
    request->temporary = nullptr;
  }
  SimpleSave_freeRequest(request);
}

/* ---- the message request --------------------------------------------------------------------- */

struct MessageData {
  QuarelUserRequest_MessageEdit host; // first: what the host reads
  SimpleLib *lib;
  // Kept beside the handle because the answer may come after the handle is gone: the callback asks
  // the core for its current handle and uses the stored one only if the two are equal.
  Quarel_Context *core;
  int deleteAfter; // the attachment was made for this send
};

void freeConstString(const char *text) { Pal_Mem_free((char *)text); }

// Also copes with a half-built record, where the arrays may be null and the attachment count still
// 0. The record is passed to the request both as its data and as its user data, so the second
// parameter is ignored to avoid freeing it twice.
void destroyMessageEditData(void *record, void *) {
  auto *m = (MessageData *)record;
  if (m == nullptr) return;
  freeConstString(m->host.from);
  freeConstString(m->host.to);
  freeConstString(m->host.cc);
  freeConstString(m->host.bcc);
  freeConstString(m->host.subject);
  freeConstString(m->host.message);
  for (unsigned i = 0; i < m->host.attachmentCount; i++) {
    if (m->host.attachments != nullptr) freeConstString(m->host.attachments[i]);
    if (m->host.mimetypes != nullptr) freeConstString(m->host.mimetypes[i]);
  }
  Pal_Mem_free((void *)m->host.attachments);
  Pal_Mem_free((void *)m->host.mimetypes);
  Pal_Mem_free(m->host.resultMessage);
  Pal_Mem_free(m);
}

void reqMessageEditCallbackFn(QuarelUserRequest_Request *request, void *userData, void *) {
  auto *m = (MessageData *)userData;
  if (m == nullptr) return;
  SimpleLib *lib = SimpleContext_self(m->core) == m->lib ? m->lib : nullptr;
  // The attachment is deleted whatever the answer was, and even when the handle has gone; the
  // deletion then runs with a null context.
  if (m->deleteAfter) {
    for (unsigned i = 0; i < m->host.attachmentCount; i++) {
      Url *url = nullptr;
      if (m->host.attachments[i] != nullptr && Url_fromFilename(m->host.attachments[i], &url, 0) == 0) {
        (void)File_delete(lib != nullptr ? lib->ctx : nullptr, url); // a file left behind is harmless
        Url_destroy(url);
      }
    }
  }
  if (lib == nullptr) return;
  intptr_t result = request->result;
  // The application is told of just three outcomes: accepted and rejected pass through unchanged,
  // and any other result becomes 0x10002.
  if (result != QuarelUserRequest_Result_Accepted && result != QuarelUserRequest_Result_Rejected) result = 0x10002;
  // The result message is lent to the handler for the call; the record still owns it and frees it
  // in destroyMessageEditData.
  intptr_t d[2] = {result, (intptr_t)m->host.resultMessage};
  Handler_call(lib, Handler_Send, d);
}

} // namespace

/* ---- requests ------------------------------------------------------------------------------- */

void SimpleSave_freeRequest(SimpleSave_Request *request) {
  // Frees memory only and never deletes a file. Code that wants the temporary or target removed
  // from disk has to do so before calling this.
  if (request == nullptr) return;
  Pal_Mem_free(request->fileName);
  Url_destroy(request->target);
  Url_destroy(request->temporary);
  Pal_Mem_free(request->pages);
  Pal_Mem_free(request);
}

// Values sent from this code: 0 when a save starts, 20, 21 or 22 for its outcome, and 1 once it is
// over.
void AppSimple_sendEditResult(SimpleLib *lib, int value) {
  intptr_t d[1] = {value};
  if (lib != nullptr) OsHooks_sendInfoEvent(lib->core, 0x10018, d);
}

// A result of 0 means only that the save was queued; how it went arrives later as edit results. A
// null name saves to the document's present source.
int AppSimple_saveDocument(SimpleLib *lib, const char *fileName) {
  if (lib == nullptr) return Error_MissingArgument;
  int err = 0;
  SimpleSave_Request *request = newRequest(fileName, &err);
  if (request == nullptr) return err;
  return queue(lib, request, runSave);
}

int AppSimple_setDocumentSource(SimpleLib *lib, const char *fileName) {
  if (lib == nullptr || fileName == nullptr) return Error_MissingArgument;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  if (doc == nullptr || doc->doc == nullptr) return SimpleLib_Err_NoDocument;
  Url *url = nullptr;
  int err = Url_fromFilename(fileName, &url, 1);
  if (err == 0) err = Edr_setSourceUrl(doc->doc, url);
  // Until the slot takes the URL over below, it belongs to this function and must be destroyed on
  // failure. The slot is changed last, so a refusal by the engine leaves its URL as it was.
  if (err != 0) {
    Url_destroy(url);
    return err;
  }
  SimpleDocument_setUrl(doc, url);
  return 0;
}

int exportDocument(SimpleLib *lib, const char *fileName, int option, int send, const int32_t *pages, int count) {
  if (lib == nullptr) return Error_MissingArgument;
  // A count of 0 is valid with or without a page array; a positive count needs one.
  if (fileName == nullptr || count < 0 || (count > 0 && pages == nullptr)) return Error_BadArgument;
  int err = 0;
  SimpleSave_Request *request = newRequest(fileName, &err);
  if (request == nullptr) return err;
  request->exportFlag = 1;
  request->exportOption = option;
  request->send = send;
  if (count > 0) {
    // The caller's array may be gone by the time the queued work runs, so the request carries its
    // own copy. With no pages given, the engine receives a null array and a count of 0.
    request->pages = (int32_t *)Pal_Mem_malloc((size_t)count * sizeof(int32_t));
    if (request->pages == nullptr) {
      SimpleSave_freeRequest(request);
      return Error_OutOfMemory;
    }
    memcpy(request->pages, pages, (size_t)count * sizeof(int32_t));
    request->pageCount = count;
  }
  return queue(lib, request, runSave);
}

int AppSimple_exportDocument(SimpleLib *lib, const char *fileName, int option, const int32_t *pages, int count) {
  return exportDocument(lib, fileName, option, 0, pages, count);
}

namespace {
// A send's name is one file of the folder: not empty, no separator, no
// parent step.
bool safeSendName(const char *name) {
  // Two dots in a row are refused anywhere in the name, so "a..b.pdf" is rejected as well as "..".
  return name != nullptr && name[0] != 0 && strchr(name, '/') == nullptr && strchr(name, '\\') == nullptr &&
         strstr(name, "..") == nullptr;
}
} // namespace

char *AppSimple_joinSendName(const char *folder, const char *name) {
  if (folder == nullptr || !safeSendName(name)) return nullptr;
  size_t f = strlen(folder), n = strlen(name);
  bool slash = f > 0 && folder[f - 1] == '/';
  // Room for both texts, a separator and the ending zero. Joining "/a" and "b.txt" needs 2 + 5 + 2
  // = 9 bytes for "/a/b.txt"; one byte stays unused when the folder already ends in a slash.
  auto *out = (char *)Pal_Mem_malloc(f + n + 2);
  if (out == nullptr) return nullptr;
  memcpy(out, folder, f);
  size_t at = f;
  if (!slash) out[at++] = '/';
  // Copying n + 1 bytes brings the name's ending zero along.
  memcpy(out + at, name, n + 1);
  return out;
}

int AppSimple_exportAndSendDocument(SimpleLib *lib, const char *fileName) {
  if (lib == nullptr) return Error_MissingArgument;
  char *folder = settingsFolder(lib);
  if (folder == nullptr) return Error_OutOfMemory;
  char *target = safeSendName(fileName) ? AppSimple_joinSendName(folder, fileName) : nullptr;
  Pal_Mem_free(folder);
  // The join returns null both for a bad name and for lack of memory, so the name is tested again
  // to return the right error.
  if (target == nullptr) return safeSendName(fileName) ? Error_OutOfMemory : Error_BadArgument;
  int err = exportDocument(lib, target, 0, 1, nullptr, 0);
  // The request made its own copy of the path, so this one is freed whether or not queueing
  // worked.
  Pal_Mem_free(target);
  return err;
}

int AppSimple_sendDocument(SimpleLib *lib, const char *fileName) {
  if (lib == nullptr) return Error_MissingArgument;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  if (doc == nullptr || doc->doc == nullptr) return Error_BadArgument;
  char *target = nullptr;
  // Stays null when no name was given or no settings folder is set; in both cases the copy goes to
  // a temporary file instead. A given name is still checked in the second case, although it isn't
  // used.
  char *folder = fileName != nullptr ? settingsFolder(lib) : nullptr;
  if (folder != nullptr) {
    target = AppSimple_joinSendName(folder, fileName);
    Pal_Mem_free(folder);
    if (target == nullptr) return Error_BadArgument;
  } else if (fileName != nullptr && !safeSendName(fileName)) {
    return Error_BadArgument;
  }
  int err = 0;
  SimpleSave_Request *request = newRequest(nullptr, &err);
  if (request == nullptr) {
    Pal_Mem_free(target);
    return err;
  }
  // Hands the joined path to the request without copying; from here freeing the request frees it
  // too.
  request->fileName = target;
  request->send = 1;
  // The file sent is always a copy made for the send: in the settings
  // folder under the given name, else a new file in the temporary folder.
  if (target == nullptr) {
    uint16_t *base = nullptr;
    err = File_getBaseTempUrl(lib->ctx, &base);
    Url *folderUrl = base != nullptr ? Url_create(base) : nullptr;
    uint16_t *folderText = nullptr;
    if (err == 0 && folderUrl == nullptr) err = Error_OutOfMemory;
    if (err == 0) {
      folderText = Url_toString(folderUrl, Url_Path);
      if (folderText == nullptr) err = Error_OutOfMemory;
    }
    Url *temp = nullptr;
    if (err == 0) err = File_getTempUrl(lib->ctx, folderText, SendPrefix, &temp);
    // The steps above are chained through err, so these texts and URLs are released in one place
    // whether the chain succeeded or stopped halfway.
    Pal_Mem_free(base);
    Pal_Mem_free(folderText);
    Url_destroy(folderUrl);
    if (err == 0) {
      request->fileName = Url_toUtf8String(temp, Url_Path);
      if (request->fileName == nullptr) err = Error_OutOfMemory;
      // Marks the file as made for this send, which lets it be deleted once the message request
      // has been answered or if the copy fails.
      request->targetCreated = 1;
    }
    Url_destroy(temp);
    if (err != 0) {
      SimpleSave_freeRequest(request);
      return err;
    }
  } else {
    Url *url = nullptr;
    int exists = 0;
    // A file that already stood under this name is overwritten but not deleted after the send. If
    // the check itself fails, the flag stays 0 and the file is kept.
    if (Url_fromFilename(target, &url, 0) == 0 && File_exists(lib->ctx, url, &exists) == 0)
      request->targetCreated = !exists;
    Url_destroy(url);
  }
  // An edited document differs from its file, so the engine must write it out; an unedited one can
  // be sent by copying the file byte for byte.
  return queue(lib, request, SimpleDocument_checkFlags(doc, SimpleDoc_Edited) ? runSave : runCopy);
}

/* ---- the queued save ------------------------------------------------------------------------ */

void saveDocument(SimpleLib *lib, SimpleSave_Request *request) {
  if (request == nullptr) return;
  if (lib == nullptr) {
    SimpleSave_freeRequest(request);
    return;
  }
  // Sent before any step that can fail, so that the 21 and 1 of the failure path follow a start as
  // well.
  AppSimple_sendEditResult(lib, 0);
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  UnidispDocView *view = doc != nullptr ? SimpleDocument_getDocView(doc) : nullptr;
  Edr *edr = nullptr;
  int err = 0;
  // The document shown by the view is preferred; the slot's own is used when there is no view or
  // the view yields none.
  if (view == nullptr || CommonDocView_getDocAndPage(view, &edr, nullptr) == 0 || edr == nullptr) {
    edr = doc != nullptr ? doc->doc : nullptr;
    if (edr == nullptr) err = Error_BadArgument;
  }
  if (err == 0) {
    if (request->fileName != nullptr) {
      err = Url_fromFilename(request->fileName, &request->target, 1);
    } else {
      // No name was given, so the document's source becomes the target, and the file name is
      // derived from it. A document without a source can't be saved this way.
      err = Edr_getSourceUrl(edr, &request->target);
      if (err == 0 && request->target == nullptr) err = Error_BadArgument;
      if (err == 0) {
        request->fileName = Url_toUtf8String(request->target, Url_Path);
        if (request->fileName == nullptr) err = Error_OutOfMemory;
      }
    }
  }
  if (err == 0) {
    Edr_saveOverOriginal(edr, request->target);
    // Beside the target, so that the rename that ends the save stays on
    // one file system and replaces the target in one step.
    err = File_getTempUrlBeside(lib->ctx, request->target, TempPrefix, &request->temporary);
  }
  if (err == 0) {
    // Noted for saveEnded, which compares them with the slot it finds then. The core is stored
    // too, because the engine's callback needs it to queue the end of the save.
    request->document = doc;
    request->viewKey = doc != nullptr ? doc->viewKey : 0;
    request->core = lib->core;
    err = request->exportFlag ? Edr_export(edr, request->temporary, request->exportOption, (intptr_t)request->pages,
                                           request->pageCount, request, saveResultInfoHandler)
                              : Edr_save(edr, request->temporary, request, saveResultInfoHandler);
    // The engine accepted the save, so the request now belongs to saveResultInfoHandler, which may
    // already be running on the worker. Nothing here may touch it any more.
    if (err == 0) return;
  }
  ignoreOom(err);
  if (request->temporary != nullptr) (void)File_delete(lib->ctx, request->temporary); // a file left behind is harmless
  AppSimple_sendEditResult(lib, 21);
  AppSimple_sendEditResult(lib, 1);
  if (request->exportFlag) sendExportResult(lib, 0);
  SimpleSave_freeRequest(request);
}

// Runs on the save's worker: the rest of the end happens on the core thread.
void saveResultInfoHandler(void *userData, int *result) {
  auto *request = (SimpleSave_Request *)userData;
  if (request == nullptr || result == nullptr) return;
  // Must be stored before queueing: saveEnded can run on the core thread at once, reads this field
  // and then frees the request.
  request->result = *result;
  if (OsHooks_queueCustomEventCompLock(request->core, saveEnded, request, endedDestroy) != 0) {
    Error_setIgnoreErrOom();
    // Handled like a discarded end event: the request goes, while the written file stays on disk.
    Url_destroy(request->temporary);
    request->temporary = nullptr;
    SimpleSave_freeRequest(request);
  }
}

/* ---- sending by copy ------------------------------------------------------------------------- */

int SimpleSave_copyFile(File *from, File *to) {
  for (;;) {
    const unsigned char *data = nullptr;
    size_t length = 0;
    int err = File_read(from, 4096, &data, &length);
    if (err != 0) return err;
    // Only an empty loan ends the file: a short one may be followed by more.
    if (length == 0) return File_readDone(from, 0);
    size_t done = 0;
    while (done < length) {
      unsigned char *buffer = nullptr;
      size_t available = 0;
      // The writer may lend less than was asked for. With 4096 bytes read and loans of 1000, the
      // pieces are 1000 four times and then 96, the last one cut to what remains.
      size_t want = length - done < 4096 ? length - done : 4096;
      err = File_write(to, want, &buffer, &available);
      if (err != 0) break;
      size_t piece = available < length - done ? available : length - done;
      if (piece == 0) {
        (void)File_writeDone(to, 0); // the failure to tell is the short buffer
        err = Error_BadArgument;
        break;
      }
      memcpy(buffer, data + done, piece);
      err = File_writeDone(to, piece);
      if (err != 0) break;
      done += piece;
    }
    // The reader's loan is returned even after a failed write, with the count of bytes really
    // passed on. The write error is then reported in preference to one from this call.
    int done2 = File_readDone(from, done);
    if (err != 0) return err;
    if (done2 != 0) return done2;
  }
}

void copyDocument(SimpleLib *lib, SimpleSave_Request *request) {
  if (request == nullptr) return;
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  Url *source = doc != nullptr ? SimpleDocument_getUrl(doc) : nullptr;
  int err = source == nullptr || request->fileName == nullptr ? Error_BadArgument : 0;
  Url *target = nullptr;
  if (err == 0) err = Url_fromFilename(request->fileName, &target, 0);
  File *in = nullptr, *out = nullptr;
  if (err == 0) err = File_open(source, File_Mode_Read, &in, nullptr, lib->ctx);
  if (err == 0) err = File_open(target, File_Mode_Write, &out, nullptr, lib->ctx);
  if (err == 0) err = SimpleSave_copyFile(in, out);
  // Both files are closed before the message is made, so that the host finds a complete
  // attachment. A failure to close counts as a failed copy, but an earlier error is the one kept.
  int closeIn = File_close(in), closeOut = File_close(out);
  if (err == 0) err = closeOut != 0 ? closeOut : closeIn;
  // The message takes its path from the target as text, so the URL can be destroyed below. The
  // duty to delete a file made for the send passes on with targetCreated.
  if (err == 0) err = sendDocumentUserRequest(lib->ctx, lib, doc, target, 0, request->targetCreated);
  else if (request->targetCreated && target != nullptr)
    (void)File_delete(lib->ctx, target); // a file left behind is harmless
  ignoreOom(err);
  Url_destroy(target);
  SimpleSave_freeRequest(request);
}

int sendDocumentUserRequest(Kelda_Context *, SimpleLib *lib, SimpleDocument *doc, const Url *fileUrl, int isPdf,
                            int deleteAfter) {
  if (lib == nullptr || fileUrl == nullptr) return Error_OutOfMemory;
  auto *m = (MessageData *)Pal_Mem_calloc(1, sizeof(MessageData));
  if (m == nullptr) return Error_OutOfMemory;
  m->lib = lib;
  m->core = lib->core;
  m->deleteAfter = deleteAfter;
  m->host.type = MessageEdit_Type_Email;
  bool failed = false;
  // These fields are given empty texts of their own and not left null, so each can be freed like
  // the others in destroyMessageEditData.
  const char **fields[5] = {&m->host.from, &m->host.to, &m->host.cc, &m->host.bcc, &m->host.message};
  for (const char **field : fields) {
    *field = dupText("");
    failed = failed || *field == nullptr;
  }
  char *path = Url_toUtf8String(fileUrl, Url_Path);
  m->host.attachments = (const char **)Pal_Mem_calloc(1, sizeof(char *));
  m->host.mimetypes = (const char **)Pal_Mem_calloc(1, sizeof(char *));
  failed = failed || path == nullptr || m->host.attachments == nullptr || m->host.mimetypes == nullptr;
  if (!failed) {
    m->host.attachmentCount = 1;
    m->host.attachments[0] = path;
    // The attachment array now owns the path. Clearing the variable turns the free below into one
    // that matters only when an allocation failed before this point.
    path = nullptr;
    const char *slash = strrchr(m->host.attachments[0], '/');
    // The subject is the last part of the path: "/tmp/a.docx" gives "a.docx", and a path without a
    // slash is used whole.
    m->host.subject = dupText(slash != nullptr ? slash + 1 : m->host.attachments[0]);
    char *mime = nullptr;
    if (isPdf)
      mime = dupText("application/pdf");
    else
      AppSimple_getFileMime(doc, &mime);
    m->host.mimetypes[0] = mime;
    // An unknown type is sent as an empty text; only a failure to allocate that text makes the
    // whole request fail.
    if (m->host.mimetypes[0] == nullptr) m->host.mimetypes[0] = dupText("");
    failed = m->host.subject == nullptr || m->host.mimetypes[0] == nullptr;
  }
  Pal_Mem_free(path);
  if (failed) {
    m->deleteAfter = 0;
    destroyMessageEditData(m, nullptr);
    return Error_OutOfMemory;
  }
  // From here the record belongs to the request, which frees it through destroyMessageEditData.
  // The call doesn't wait, so the 0 returned means that the question was put, not that the message
  // was sent; the answer reaches reqMessageEditCallbackFn.
  CommonUserRequest_requestNonBlock(lib->core, nullptr, QuarelUserRequest_Type_MessageEdit, m, nullptr,
                                    destroyMessageEditData, reqMessageEditCallbackFn, m);
  return 0;
}
