// The "Http" file-system service: http and https URLs read through the
// file API, each open file a fetch of the network manager; see
// network_fss.h.
#include <string.h>

#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/network/http_veneer.h"
#include "libraries/network/netman.h"
#include "libraries/network/network_fss.h"
#include "libraries/network/network_slot.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Offline is also what openWith returns when no network manager exists. LoanOut reports that bytes
// are still lent to the caller, and NoLoan that a loan was ended without one being open.
enum { Offline = 827, LoanOut = 776, NoLoan = 777, BadMode = 769, UnknownItem = 771 };

// State of one open file, reached through file->serviceHandle from openWith until HttpFss_close.
// It owns the strings and the buffer that destroyRecord frees; the fetch is closed separately by
// NetMan_close.
struct HttpFssFile {
  NetMan_Fetch *fetch;
  // Set only by HttpFss_unifiedOpen. HttpFss_openAsync hands its callback straight to the network
  // manager and leaves this null.
  File_NonBlockCallback gateway;
  void *gatewayData;
  // Buffer lent out by HttpFss_read. Its first held bytes have been fetched but not yet consumed,
  // and capacity is its allocated size.
  unsigned char *loan;
  size_t capacity;
  size_t held;
  // Nonzero once NetMan_getInfo has succeeded; from then on HttpFss_getInfo answers from the
  // fields below without asking for them again.
  int infoRead;
  int64_t contentLength;
  uint16_t *mimeType;
  uint16_t *charset;
  uint16_t *fileName;
  int64_t lastModified;
  // The 32-bit form handed to callers, with 0xFFFFFFFF standing for a negative, unknown time.
  uint32_t lastModified32;
  char *etag;
  int certState;
  HttpVeneer_CertInfo *certDetails;
  int status;
  char *statusText;
  char *headerText;   // the last header value or header block handed out
  uint16_t *listedName;
  size_t listPosition; // bytes of the loan already searched; 0: none
  // While this is 0, HttpFss_enumerateDirectory treats all held bytes as already searched and
  // drops them.
  int listPositionSet;
  HttpFss_ProgressCallback progress;
  void *progressData;
  // Highest total passed to the progress callback so far; a total that does not exceed it is
  // reported as 0.
  uint64_t largestTotal;
  uint64_t reported;
  // Bytes counted since the last report the callback accepted; reported holds those before it.
  uint32_t pending;
  int64_t position;   // bytes consumed by the reader
};

// Converts UTF-8 to a zero-terminated UTF-16 string that the caller frees. Each step uses up at
// least one byte and writes one unit, so length + 1 units are enough. Sequences of up to three
// bytes are decoded.
uint16_t *utf16Of(const char *text, size_t length) {
  auto *out = (uint16_t *)Pal_Mem_malloc((length + 1) * sizeof(uint16_t));
  if (out == nullptr) return nullptr;
  size_t o = 0;
  for (size_t i = 0; i < length;) {
    uint32_t cp = 0;
    unsigned char c = (unsigned char)text[i];
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : -1;
    // A lead byte of another form, or a sequence running past the end, becomes U+FFFD. Only one
    // byte is skipped, so decoding resumes at the very next byte.
    if (extra < 0 || i + (size_t)extra >= length + (extra == 0 ? 1 : 0)) {
      out[o++] = 0xFFFD;
      i++;
      continue;
    }
    // The mask strips the length bits from the lead byte. For C3 A9, extra is 1, so C3 & 0x1F
    // gives 3, and (3 << 6) | 0x29 gives 0xE9.
    cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; k++) cp = (cp << 6) | ((unsigned char)text[i + (size_t)k] & 0x3F);
    out[o++] = (uint16_t)cp;
    i += (size_t)extra + 1;
  }
  out[o] = 0;
  return out;
}

// Null for a null file and for one already closed, since HttpFss_close clears the handle; callers
// test for it before using the record.
HttpFssFile *record(File *file) { return file != nullptr ? (HttpFssFile *)file->serviceHandle : nullptr; }
bool offline(Kelda_Context *ctx) { return Fs_HttpFss_getOfflineMode(ctx) != 0; }
NetMan *manager(Kelda_Context *ctx) { return ctx != nullptr ? Network_slot(ctx)->netMan : nullptr; }

// The open functions call this before they allocate a record or file, so a refusal leaves them
// nothing to release.
int checkIfHttpPermitted(Kelda_Context *ctx, const Url *url) {
  if (ctx->deterministicClock == 1) {
    static const char prefix[] = "http://testdocs.kelda.invalid/%7Etestcgi/";
    char *text = Url_toUtf8String(url, Url_All);
    if (text == nullptr) return File_Err_Open;
    size_t n = sizeof prefix - 1;
    bool ok = strlen(text) >= n;
    for (size_t i = 0; ok && i < n; i++) {
      char a = text[i], b = prefix[i];
      if (a >= 'A' && a <= 'Z') a = (char)(a + 32);
      ok = a == b;
    }
    Pal_Mem_free(text);
    if (!ok) return File_Err_Open;
  }
  return offline(ctx) ? Offline : 0;
}

// The pointers are cleared because HttpFss_getInfo calls this before a new query, and
// destroyRecord will free the same fields again later.
void freeInfo(HttpFssFile *r) {
  Pal_Mem_free(r->mimeType);
  Pal_Mem_free(r->charset);
  Pal_Mem_free(r->fileName);
  Pal_Mem_free(r->etag);
  r->mimeType = r->charset = r->fileName = nullptr;
  r->etag = nullptr;
}

// Does not touch r->fetch, so a fetch that was opened must be closed before this is called.
void destroyRecord(HttpFssFile *r) {
  if (r == nullptr) return;
  freeInfo(r);
  HttpVeneer_freeCertInfo(r->certDetails);
  Pal_Mem_free(r->statusText);
  Pal_Mem_free(r->headerText);
  Pal_Mem_free(r->listedName);
  Pal_Mem_free(r->loan);
  Pal_Mem_free(r);
}

// Adds the new bytes to pending and reports them with a total, or with 0 when the total has not
// grown. For a known length of 1000, chunks of 200 and 300 are reported as (200, 1000) and (300,
// 0). For an unknown length the running sum serves as total, giving (200, 200) and (300, 500).
int updateProgress(Kelda_Context *ctx, void *data, uint32_t bytes, int64_t) {
  auto *r = (HttpFssFile *)data;
  r->pending += bytes;
  int64_t length = -1;
  int err = NetMan_getContentLength(r->fetch, &length, 1);
  if (err != 0) return err;
  uint64_t total = 0;
  if (length >= 0) total = (uint64_t)length > r->largestTotal ? (uint64_t)length : 0;
  else total = r->reported + r->pending > r->largestTotal ? r->reported + r->pending : 0;
  if (r->progress == nullptr) return 0;
  int answer = r->progress(ctx, r->progressData, r->pending, (uint32_t)(total > 0xFFFFFFFFu ? 0xFFFFFFFFu : total));
  // A nonzero answer goes back to the network manager before the counters change, so the same
  // bytes are counted again in the next report.
  if (answer != 0) return answer;
  if (total > 0) r->largestTotal = total;
  r->reported += r->pending;
  r->pending = 0;
  return 0;
}

// Passes fetch events to the callback given to HttpFss_unifiedOpen. The callback data is the File,
// not the record, so the record is looked up afresh and a file without one yields 1.
int callbackHTTPGateway(void *fetch, int event, void *data, HttpFss_FetchEvent *argument) {
  auto *file = (File *)data;
  HttpFssFile *r = record(file);
  if (r == nullptr || r->gateway == nullptr) return 1;
  (void)fetch;
  return r->gateway(r->gatewayData, (uint32_t)event, argument);
}

int openWith(File *file, HttpFssFile *r, NetMan_OpenRequest *request, uint32_t *granted, Kelda_Context *ctx) {
  NetMan *nm = manager(ctx);
  if (nm == nullptr) return Offline;
  // Set before NetMan_open because callbackHTTPGateway finds the record through this handle, even
  // if an event arrives while the open is still running.
  file->serviceHandle = r;
  int err = NetMan_open(nm, &r->fetch, granted, request);
  // After a failed NetMan_open the record is gone and the handle cleared, so callers must not use
  // r again; they release at most the File.
  if (err != 0) {
    file->serviceHandle = nullptr;
    destroyRecord(r);
  }
  return err;
}

} // namespace

int HttpFss_initialise(Kelda_Context *ctx) {
  int err = HttpVeneer_initialise(ctx);
  // An existing manager is kept, so a repeated call does not replace one that open files depend
  // on.
  if (err == 0 && Network_slot(ctx)->netMan == nullptr) err = NetMan_initialise(ctx, &Network_slot(ctx)->netMan);
  if (err != 0) HttpVeneer_finalise(ctx);
  return err;
}

void HttpFss_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr) return;
  // The manager goes first and the veneer last, the reverse of the order in HttpFss_initialise.
  NetMan_finalise(&Network_slot(ctx)->netMan);
  HttpVeneer_finalise(ctx);
}

int HttpFss_open(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, Kelda_Context *ctx) {
  if (grantedMode != nullptr) *grantedMode = 0;
  uint32_t low = mode & 15;
  // Exactly one of the four low mode bits must be set: 1 or 8 passes, while 0 or 3 is refused.
  if (low != 1 && low != 2 && low != 4 && low != 8) return BadMode;
  int err = checkIfHttpPermitted(ctx, url);
  if (err != 0) return err;
  auto *r = (HttpFssFile *)Pal_Mem_calloc(1, sizeof(HttpFssFile));
  if (r == nullptr) return Error_OutOfMemory;
  r->lastModified = -1;
  NetMan_OpenRequest request = {};
  request.url = (Url *)url;
  request.file = file;
  // The mask lets bits 0 to 4, 7 and 20 through to the network manager and drops the rest. A
  // conditionTime of -1 means no time condition.
  request.mode = mode & 0x10009F;
  request.conditionTime = -1;
  return openWith(file, r, &request, grantedMode, ctx);
}

int HttpFss_openConditional(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, Kelda_Context *ctx,
                            uint32_t lastModified, const char *entityTag, int *modified) {
  if (grantedMode != nullptr) *grantedMode = 0;
  // Preset to 1, so a caller that gets an early error sees "modified" and does not take an old
  // copy as current.
  if (modified != nullptr) *modified = 1;
  int err = checkIfHttpPermitted(ctx, url);
  if (err != 0) return err;
  auto *r = (HttpFssFile *)Pal_Mem_calloc(1, sizeof(HttpFssFile));
  if (r == nullptr) return Error_OutOfMemory;
  r->lastModified = -1;
  NetMan_OpenRequest request = {};
  request.url = (Url *)url;
  request.file = file;
  request.mode = mode & 0x100011;
  // 0xFFFFFFFF is the caller's way of giving no time. It is turned into -1 here, since a plain
  // widening would make it a real date.
  request.conditionTime = lastModified == 0xFFFFFFFFu ? -1 : (int64_t)lastModified;
  request.conditionValue = entityTag;
  request.conditionalResult = 1;
  err = openWith(file, r, &request, grantedMode, ctx);
  // Read back from the request, where the network manager leaves its verdict; the value stays 1 if
  // nothing changes it.
  if (modified != nullptr) *modified = request.conditionalResult;
  return err;
}

int HttpFss_unifiedOpen(File *file, File_OpenRequest *args) {
  if (file == nullptr || args == nullptr) return File_Err_BadArgument;
  Kelda_Context *ctx = args->context;
  int err = checkIfHttpPermitted(ctx, args->url);
  if (err != 0) return err;
  auto *r = (HttpFssFile *)Pal_Mem_calloc(1, sizeof(HttpFssFile));
  if (r == nullptr) return Error_OutOfMemory;
  r->lastModified = -1;
  NetMan_OpenRequest request = {};
  request.url = (Url *)args->url;
  request.file = file;
  request.mode = args->mode & 0x10009F;
  request.conditionTime = -1;
  // The test uses args->mode rather than the masked request.mode, so it does not depend on the
  // mask keeping this bit.
  if (args->mode & File_Mode_Conditional) {
    request.conditionTime = args->lastModified;
    request.conditionValue = args->entityTag;
  }
  // With a callback, events pass through callbackHTTPGateway. updateProgress is installed too, but
  // r->progress stays null here, so it counts bytes and reports nothing.
  if (args->nonBlockCallback != nullptr) {
    r->gateway = args->nonBlockCallback;
    r->gatewayData = args->nonBlockData;
    request.callback = callbackHTTPGateway;
    request.eventMask = 31;
    request.callbackData = file;
    request.progress = updateProgress;
    request.progressData = r;
  }
  return openWith(file, r, &request, &args->grantedMode, ctx);
}

// Creates the File itself and hands it over through *out on success only; on failure *out stays
// null and the File is destroyed here. The same data pointer goes to both the event callback and
// the progress callback.
int HttpFss_openAsync(Kelda_Context *ctx, const Url *url, int fetchValue, uint32_t mode, uint32_t eventMask,
                      HttpFss_FetchCallback callback, void *data, uint32_t validatorTime, const char *validatorTag,
                      HttpFss_ProgressCallback progress, File **out) {
  if (out != nullptr) *out = nullptr;
  if (ctx == nullptr || url == nullptr || out == nullptr) return File_Err_BadArgument;
  int err = checkIfHttpPermitted(ctx, url);
  if (err != 0) return err;
  File *file = nullptr;
  err = fs_createFcb(url, &file);
  if (err != 0) return err;
  file->slot = Fs_Slot_Http;
  file->context = ctx;
  file->mode = mode | 0x11;
  auto *r = (HttpFssFile *)Pal_Mem_calloc(1, sizeof(HttpFssFile));
  if (r == nullptr) {
    fs_destroyFcb(file);
    return Error_OutOfMemory;
  }
  r->lastModified = -1;
  r->progress = progress;
  r->progressData = data;
  NetMan_OpenRequest request = {};
  // The request uses the File's own url rather than the caller's argument.
  request.url = file->url;
  request.file = file;
  request.mode = file->mode & 0x10009F;
  request.priority = (uint32_t)(fetchValue < 0 ? 0 : fetchValue);
  // Both 0 and 0xFFFFFFFF mean that there is no validator time, unlike HttpFss_openConditional,
  // where 0 counts as a time.
  request.conditionTime = validatorTime == 0xFFFFFFFFu || validatorTime == 0 ? -1 : (int64_t)validatorTime;
  request.conditionValue = validatorTag;
  request.callback = callback;
  request.eventMask = eventMask;
  request.callbackData = data;
  request.progress = updateProgress;
  request.progressData = r;
  uint32_t granted = 0;
  err = openWith(file, r, &request, &granted, ctx);
  if (err != 0) {
    fs_destroyFcb(file);
    return err;
  }
  *out = file;
  return 0;
}

// Closing a file that has no record succeeds with 0, so a second close does no harm while the File
// itself still exists.
int HttpFss_close(File *file) {
  HttpFssFile *r = record(file);
  if (r == nullptr) return 0;
  int loan = (file->mode & File_Mode_LoanOut) != 0;
  // The fetch may hold r as its progress data, so it is closed before r is freed. The record is
  // released even if this fails or a loan is open; an open loan then takes precedence in the
  // result.
  int err = NetMan_close(r->fetch);
  destroyRecord(r);
  file->serviceHandle = nullptr;
  return loan ? LoanOut : err;
}

// Lends up to maximum bytes from the front of the buffer. They stay valid until HttpFss_readDone,
// because further reads and seeks are refused while the loan is out. A length of 0 with result 0
// means the end of the data, provided maximum was not 0.
int HttpFss_read(File *file, size_t maximum, const unsigned char **data, size_t *length) {
  *data = nullptr;
  *length = 0;
  HttpFssFile *r = record(file);
  if (r == nullptr) return File_Err_BadArgument;
  if (offline(file->context)) return Offline;
  if (file->mode & File_Mode_LoanOut) return LoanOut;
  if (r->capacity < maximum || r->loan == nullptr) {
    // At least one byte is allocated, so a read of 0 bytes still gets a real buffer and a null
    // from realloc can only mean failure.
    size_t want = maximum > 0 ? maximum : 1;
    auto *grown = (unsigned char *)Pal_Mem_realloc(r->loan, want);
    if (grown == nullptr) return Error_OutOfMemory;
    r->loan = grown;
    r->capacity = want;
  }
  // Bytes left from earlier reads count first: with 100 held and a maximum of 256, only 156 are
  // requested. The loop runs on because one NetMan_read may bring fewer. On an error the bytes
  // gathered so far remain held for the next read.
  while (r->held < maximum) {
    size_t n = maximum - r->held;
    int err = NetMan_read(r->fetch, r->loan + r->held, &n);
    if (err != 0) return err;
    if (n == 0) break;
    r->held += n;
  }
  file->mode |= File_Mode_LoanOut;
  *data = r->loan;
  *length = r->held < maximum ? r->held : maximum;
  return 0;
}

// Ends the loan and consumes used bytes, capped at what is held. With 256 held and 100 used, the
// other 156 move to the front, position grows by 100, and the next read starts with those 156.
int HttpFss_readDone(File *file, size_t used) {
  HttpFssFile *r = record(file);
  if (r == nullptr || (file->mode & File_Mode_LoanOut) == 0) return NoLoan;
  if (used > r->held) used = r->held;
  int err = NetMan_readDone(r->fetch, 0);
  memmove(r->loan, r->loan + used, r->held - used);
  r->held -= used;
  r->position += (int64_t)used;
  file->mode &= ~(uint32_t)File_Mode_LoanOut;
  return err;
}

// No buffer is ever lent for writing; both outputs are cleared whatever the result.
int HttpFss_write(File *file, size_t, unsigned char **buffer, size_t *available) {
  *buffer = nullptr;
  *available = 0;
  if (offline(file->context)) return Offline;
  if (file->mode & File_Mode_LoanOut) return LoanOut;
  return 9;
}

int HttpFss_writeDone(File *file, size_t) {
  if ((file->mode & File_Mode_LoanOut) == 0) return NoLoan;
  file->mode &= ~(uint32_t)File_Mode_LoanOut;
  return 9;
}

// Counts consumed bytes, not fetched ones: after a read of 256 and a readDone of 100 the position
// is 100.
int HttpFss_getPos(File *file, uint64_t *position) {
  *position = 0;
  HttpFssFile *r = record(file);
  if (r == nullptr) return File_Err_BadArgument;
  if (offline(file->context)) return Offline;
  if (file->mode & File_Mode_LoanOut) return LoanOut;
  *position = (uint64_t)r->position;
  return 0;
}

int HttpFss_setPos(File *file, uint64_t position) {
  HttpFssFile *r = record(file);
  if (r == nullptr) return File_Err_BadArgument;
  if (offline(file->context)) return Offline;
  if (file->mode & File_Mode_LoanOut) return LoanOut;
  if (position == (uint64_t)r->position) return 0;
  // Forward within the bytes already here, or by reading on.
  if (position < (uint64_t)r->position) return File_Err_Seek;
  uint64_t skip = position - (uint64_t)r->position;
  // Each round drops held bytes or refills an empty buffer. From position 100 with 156 held, a
  // seek to 5000 drops 156, then 4096, then 648 bytes. If the data ends first, the result is
  // File_Err_Seek and the position stays where the data ended.
  while (skip > 0) {
    if (r->held == 0) {
      const unsigned char *data = nullptr;
      size_t n = 0;
      int err = HttpFss_read(file, 4096, &data, &n);
      // HttpFss_read marks a loan, but these bytes stay inside this function; the mark would make
      // the next refill fail with LoanOut.
      file->mode &= ~(uint32_t)File_Mode_LoanOut;
      if (err != 0) return err;
      if (n == 0) return File_Err_Seek;
    }
    size_t drop = skip < r->held ? (size_t)skip : r->held;
    memmove(r->loan, r->loan + drop, r->held - drop);
    r->held -= drop;
    r->position += (int64_t)drop;
    skip -= drop;
  }
  return 0;
}

// Most results point into the record and must not be freed or used after HttpFss_close. Missing
// values, such as an unknown length, give a null *value with result 0.
int HttpFss_getInfo(File *file, uint32_t item, void **value) {
  *value = nullptr;
  HttpFssFile *r = record(file);
  if (r == nullptr) return File_Err_BadArgument;
  if (offline(file->context)) return Offline;
  // infoRead is set only after success, so a failed query is tried again on the next call;
  // freeInfo first releases whatever that attempt left behind.
  if (!r->infoRead) {
    freeInfo(r);
    r->contentLength = -1;
    int err = NetMan_getInfo(r->fetch, &r->contentLength, &r->mimeType, &r->charset, &r->fileName, &r->lastModified,
                             &r->etag, &r->status);
    if (err != 0) return err;
    r->lastModified32 = r->lastModified < 0 ? 0xFFFFFFFFu : (uint32_t)r->lastModified;
    r->infoRead = 1;
  }
  int err = NetMan_getCertInfo(r->fetch, &r->certState, &r->certDetails);
  if (err != 0) return err;
  switch (item) {
  case File_Info_MimeType: *value = r->mimeType; return 0;
  case File_Info_Charset: *value = r->charset; return 0;
  case File_Info_EntityTag: *value = r->etag; return 0;
  case 64: *value = &r->certState; return 0;
  case 128: *value = r->certDetails; return 0;
  // Unlike the other items this is a new string on each call, which the record does not keep, so
  // the caller has to free it.
  case File_Info_SuggestedName: {
    if (r->fileName == nullptr) return 0;
    *value = HttpFss_safeFileName(r->fileName);
    return *value != nullptr ? 0 : Error_OutOfMemory;
  }
  case File_Info_HttpStatus: *value = &r->status; return 0;
  case File_Info_Length: *value = r->contentLength >= 0 ? &r->contentLength : nullptr; return 0;
  case File_Info_ModificationTime: *value = &r->lastModified32; return 0;
  case File_Info_StatusText:
    // Fetched anew each time, so an earlier status text pointer is invalid after this.
    Pal_Mem_free(r->statusText);
    r->statusText = nullptr;
    err = NetMan_getStatusText(r->fetch, &r->statusText);
    *value = r->statusText;
    return err;
  default: return UnknownItem;
  }
}

int HttpFss_setInfo(File *file, uint32_t item, void *value) {
  HttpFssFile *r = record(file);
  if (r == nullptr) return File_Err_BadArgument;
  if (offline(file->context)) return Offline;
  return NetMan_setInfo(r->fetch, (int)item, value);
}

// One header's value (name given) or the whole header block, kept by the
// file until the next such call.
static int headerText(File *file, const char *name, const char **out) {
  *out = nullptr;
  HttpFssFile *r = record(file);
  if (r == nullptr) return File_Err_BadArgument;
  if (offline(file->context)) return Offline;
  // Single headers and the full block share this one string, so asking for either ends the life of
  // the other.
  Pal_Mem_free(r->headerText);
  r->headerText = nullptr;
  int err = name != nullptr ? NetMan_getHeader(r->fetch, name, &r->headerText)
                            : NetMan_getAllHeaders(r->fetch, &r->headerText);
  *out = r->headerText;
  return err;
}

int HttpFss_getHeader(File *file, const char *name, const char **value) {
  // A null name is refused here because headerText would take it as a request for the whole header
  // block.
  if (name == nullptr) {
    *value = nullptr;
    return File_Err_BadArgument;
  }
  return headerText(file, name, value);
}

int HttpFss_getAllHeaders(File *file, const char **text) { return headerText(file, nullptr, text); }

// The next link target of an HTML listing: anchors written <A HREF=" or
// <a href=", targets neither empty nor starting with "?".
int HttpFss_enumerateDirectory(File *file, const uint16_t **name) {
  *name = nullptr;
  HttpFssFile *r = record(file);
  if (r == nullptr) return File_Err_BadArgument;
  if (offline(file->context)) return Offline;
  Pal_Mem_free(r->listedName);
  r->listedName = nullptr;
  for (;;) {
    if (r->held > 0) {
      size_t consumed = r->listPositionSet ? r->listPosition : r->held;
      // HttpFss_readDone refuses to consume without a loan, so the mark is set by hand just for
      // this call, which clears it again.
      file->mode |= File_Mode_LoanOut;
      HttpFss_readDone(file, consumed);
      r->listPosition = 0;
      r->listPositionSet = 0;
    }
    const unsigned char *data = nullptr;
    size_t length = 0;
    // Unsearched bytes stay at the front and are topped up to 256, so an anchor split between two
    // reads is seen whole the next time.
    int err = HttpFss_read(file, 256, &data, &length);
    file->mode &= ~(uint32_t)File_Mode_LoanOut;
    if (err != 0 || length == 0) {
      r->listPositionSet = 0;
      return err;
    }
    size_t start = 0, targetLength = 0, next = 0;
    int found = HttpFss_findLink((const char *)r->loan, r->held, &start, &targetLength, &next);
    // Fewer than nine bytes cannot hold an anchor opening, and findLink then gives 0. Dropping
    // them all keeps the loop moving: at the end of the data the last 8 bytes are consumed here
    // and the next read returns length 0.
    if (!found && next == 0) next = r->held; // nothing more can come of these bytes
    r->listPosition = next;
    r->listPositionSet = 1;
    if (found) {
      r->listedName = utf16Of((const char *)r->loan + start, targetLength);
      if (r->listedName == nullptr) return Error_OutOfMemory;
      *name = r->listedName;
      return 0;
    }
  }
}

// On success gives the target's place in text and, in next, the offset after the closing quote and
// bracket; otherwise next is where a later search should resume. For <A HREF="a.txt"> at offset 0,
// start is 9, length 5 and next 16.
int HttpFss_findLink(const char *text, size_t n, size_t *start, size_t *length, size_t *next) {
  *start = *length = 0;
  size_t from = 0;
  for (;;) {
    const char *anchor = nullptr;
    // The opening is nine bytes long, so at most its first eight can be hidden in the tail; that
    // is why n - 8 is the resume point, 248 for 256 bytes.
    for (size_t i = from; i + 9 <= n && anchor == nullptr; i++)
      if (memcmp(text + i, "<A HREF=\"", 9) == 0) anchor = text + i;
    for (size_t i = from; anchor == nullptr && i + 9 <= n; i++)
      if (memcmp(text + i, "<a href=\"", 9) == 0) anchor = text + i;
    if (anchor == nullptr) {
      // The tail may hold the start of an anchor: searched again with more text.
      *next = n > 8 && n - 8 > from ? n - 8 : from;
      return 0;
    }
    size_t at = (size_t)(anchor - text);
    size_t s = at + 9;
    size_t e = s;
    while (e + 1 < n && !(text[e] == '"' && text[e + 1] == '>')) e++;
    bool closed = e + 1 < n;
    if (closed && e > s && text[s] != '?') {
      *start = s;
      *length = e - s;
      *next = e + 2;
      return 1;
    }
    if (!closed) {
      // An anchor cut off by the end: kept for the next text, unless it
      // already starts the text (then it cannot grow and is passed over).
      *next = at > 0 ? at : s;
      return 0;
    }
    // The target was empty or began with "?", so the search goes on behind this opening; from
    // grows each time, which ends the loop.
    from = s;
  }
}

void Fs_HttpFss_setOfflineMode(Kelda_Context *ctx, int on) {
  Fs *fs = Fs_get(ctx);
  if (fs != nullptr) fs->offline = on != 0;
}

int Fs_HttpFss_reenableLoading(Kelda_Context *ctx) {
  if (manager(ctx) != nullptr) NetMan_reenableLoading(manager(ctx));
  return 0;
}

int Fs_HttpFss_shutdownWorkers(Kelda_Context *ctx) {
  NetMan_shutdownWorkers(manager(ctx));
  return 0;
}

// Returns a new string for the caller to free, or null for a null name or lack of memory. Both
// slash kinds separate components, so "a/b\c.txt" gives "c.txt", and a name ending in a slash
// gives an empty string.
uint16_t *HttpFss_safeFileName(const uint16_t *name) {
  if (name == nullptr) return nullptr;
  // The last path component, without control characters; ".." and "."
  // alone name nothing.
  const uint16_t *start = name;
  for (const uint16_t *p = name; *p != 0; p++)
    if (*p == '/' || *p == '\\') start = p + 1;
  size_t n = 0;
  while (start[n] != 0) n++;
  auto *out = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (out == nullptr) return nullptr;
  size_t o = 0;
  for (size_t i = 0; i < n; i++)
    if (start[i] >= 0x20 && start[i] != 0x7F) out[o++] = start[i];
  out[o] = 0;
  // Tested after control characters are removed, so dots with such characters between them are
  // caught as well. Any run of dots, "..." included, becomes an empty string.
  bool dots = o > 0;
  for (size_t i = 0; i < o; i++) dots = dots && out[i] == '.';
  if (dots) out[0] = 0;
  return out;
}

// The fetch still belongs to the file and is closed by HttpFss_close; null means the file has no
// record.
NetMan_Fetch *HttpFss_fetchOf(File *file) {
  HttpFssFile *r = record(file);
  return r != nullptr ? r->fetch : nullptr;
}
