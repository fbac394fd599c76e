// A server's bytes through a function-based connection: read as a body (with
// the header queries), as an HTML listing, as the answer to a request with
// credentials (a 401's challenge parsed and answered), and as the answer to
// a request for several byte ranges.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/url.h"
#include "libraries/network/http_internal.h"
#include "libraries/network/network_fss.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/network/network_slot.h"

namespace {

// Plays the server's side of one HTTP exchange per input. The first two bytes choose the mode and
// the piece size, and the rest is the response, which the connection pulls through readInput from
// the cursor kept in these globals. They must therefore be set before the request reads anything.
// Each mode shares the same read loop and header queries and differs in the URL, the ranges or
// what is done with the body afterwards.
const uint8_t *input;
size_t inputSize, inputPos, piece;

// Hands the input out in pieces of a size chosen by the input.
int readInput(void *, void *destination, int *length) {
  // inputPos never passes inputSize, so this cannot wrap; once the input is spent, the call still
  // succeeds with a length of 0.
  size_t n = inputSize - inputPos;
  if (n > piece) n = piece;
  if (n > (size_t)*length) n = (size_t)*length;
  memcpy(destination, input + inputPos, n);
  inputPos += n;
  *length = (int)n;
  return 0;
}

int handler(HttpVeneer_ConnEvent *, int) { return 0; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err == 0) err = HttpVeneer_initialise(KeldaTest_context());
  if (err == 0) TcpCache_setReadFunction(KeldaTest_context(), readInput, nullptr);
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > 1 << 20) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  int mode = data[0] % 4;
  // Ranges from 1 to 6112 bytes: a second byte of 2 gives 1 + 2 * 97 = 195, and 64 wraps round to
  // 1.
  piece = 1 + data[1] % 64 * 97;
  input = data + 2;
  inputSize = size - 2;
  inputPos = 0;
  Url *url = Url_createFromUtf8(mode == 2 ? "http://u:p@fuzz.invalid/dir/doc" : "http://fuzz.invalid/dir/doc");
  HttpVeneerRequest *req = nullptr;
  uint32_t granted = 0;
  if (url == nullptr || HttpVeneer_open(&req, url, 1, &granted, ctx) != 0) {
    Url_destroy(url);
    return 0;
  }
  if (mode == 3) {
    static const HttpVeneer_Range ranges[] = {{0, 5}, {10, 5}, {20, 100}, {3, 2}};
    HttpVeneer_RangeList list = {4, ranges};
    HttpVeneer_setInfo(req, 4096, &list);
  }
  TcpBuffer *tb = nullptr;
  int isNew = 0;
  if (TcpCache_createConnection(ctx, "fuzz.invalid", 80, 0, "fuzz.invalid", 80, &isNew, 1, &tb) == 0) {
    HttpVeneer_setConnection(req, tb);
    HttpVeneer_markRequestWritten(req);
    if (mode == 2) HttpVeneer_setConnectionHandler(req, handler, nullptr);
    char *body = (char *)Pal_Mem_malloc(1 << 20);
    size_t held = 0;
    int err = 0;
    for (int round = 0; round < 1024 && body != nullptr; round++) {
      char buf[4096];
      size_t n = sizeof buf;
      err = HttpVeneer_read(req, buf, &n, nullptr);
      // A chunk that would pass 1 MiB is dropped whole while reading goes on, so the reader is
      // still exercised. Bytes that arrive together with an error are kept, because err is tested
      // only after the copy.
      if (held + n <= (1u << 20)) {
        memcpy(body + held, buf, n);
        held += n;
      }
      if (err != 0 || n == 0) break;
    }
    char *text = nullptr;
    HttpVeneer_getAllHeaders(req, &text);
    Pal_Mem_free(text);
    HttpVeneer_getHeader(req, "Content-Type:", &text);
    Pal_Mem_free(text);
    HttpVeneer_getStatusText(req, &text);
    Pal_Mem_free(text);
    int64_t length = -1, modified = -1;
    uint16_t *mime = nullptr, *charset = nullptr, *name = nullptr;
    char *etag = nullptr;
    int status = 0;
    HttpVeneer_getInfo(req, &length, &mime, &charset, &name, &modified, &etag, &status);
    uint16_t *safe = HttpFss_safeFileName(name);
    Pal_Mem_free(safe);
    Pal_Mem_free(mime);
    Pal_Mem_free(charset);
    Pal_Mem_free(name);
    Pal_Mem_free(etag);
    if (mode == 1 && body != nullptr) {
      size_t at = 0;
      for (int links = 0; links < 100000 && at < held; links++) {
        size_t start = 0, targetLength = 0, next = 0;
        int found = HttpFss_findLink(body + at, held - at, &start, &targetLength, &next);
        if (!found && next == 0) break;
        // next counts from at, not from the start of the body: at 100 with next 40 moves to 140. A
        // link found with next 0 would not advance, and the link limit ends that case.
        at += next;
      }
    }
    // err still holds the result of the last read.
    if (mode == 2 && err == Http_Err_AuthRetry && req->serverCreds != nullptr) {
      HttpRequestBuffer b;
      if (httpVeneer_String_create(&b) == 0) {
        httpVeneer_writeAuthHeader(req, &b, req->serverCreds, 1);
        httpVeneer_String_destroy(&b);
      }
    }
    Pal_Mem_free(body);
    HttpVeneer_connRelease(req);
  }
  HttpVeneer_close(req);
  Url_destroy(url);
  // Credentials are held in the context, beyond the request, so they are dropped here to keep one
  // input from affecting the next.
  httpVeneer_Creds_forgetAll(Network_slot(ctx)->httpVeneer);
  return 0;
}
