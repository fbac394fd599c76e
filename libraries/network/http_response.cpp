// Reading HTTP responses: status and headers, the keep-alive verdict,
// lengths and ranges, chunked and gzip bodies, redirects, the first answer
// to 401 and 407, and the information queries; see http_veneer.h.
#include <string.h>

#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/network/cloud/oauth_client.h"
#include "libraries/network/cookies.h"
#include "libraries/network/http_internal.h"
#include "libraries/network/network_slot.h"
#include "libraries/network/redirect_policy.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/time/time_text.h"


// Tells readChunkSize where the size of a chunk ends. The ranges are spelled out in ASCII, so the
// C locale has no say in what counts as a digit.
static bool isHexDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A request that carries the caller's own Authorization line (a signed
// request): its 401 answer goes back to the caller, who alone can answer it.
static bool signedByCaller(const HttpVeneerRequest *req) {
  static const char kName[] = "Authorization:";
  return req->customHeaders != nullptr &&
         Fs_httpHeaderScan(req->customHeaders, strlen(req->customHeaders), kName, sizeof kName - 1) != nullptr;
}

namespace {

// One known header name in lower case, with its length stored so that header_scan can reject most
// candidates without comparing text. The length leaves out the colon, which httpVeneer_headerValue
// steps over with its + 1.
struct FieldName {
  int length;
  const char *name;
};
// Indexed by the Hdr_ constants, and headerPos runs parallel to it, so the order here must follow
// those constants. A new entry needs the right length too: a wrong one makes the header
// unfindable.
const FieldName fieldData[Http_HeaderCount] = {
    {4, "date"},           {7, "expires"},          {3, "age"},
    {13, "cache-control"}, {6, "pragma"},           {8, "location"},
    {19, "content-disposition"}, {14, "content-length"}, {13, "content-range"},
    {16, "content-encoding"}, {12, "content-type"},  {17, "transfer-encoding"},
    {13, "last-modified"}, {4, "etag"},             {16, "www-authenticate"},
    {7, "refresh"},        {7, "x-image"},          {18, "proxy-authenticate"}};

// Keeps a chunk's size within an int. HttpVeneer_readData relies on this when it casts chunkRemain
// to int for a read.
const int64_t MaxChunk = 0x7FFFFFFF;
// Bounds the bytes read for one line, not the bytes stored: callers keep far less and let the rest
// of a long line go by.
const int MaxLine = 64 * 1024;

// Changes ASCII letters and nothing else, so header names compare alike under any locale.
int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
bool blank(int c) { return c == ' ' || c == '\t'; }

} // namespace

/* ---- small parsers ------------------------------------------------------------------------ */

int httpVeneer_statusCode(const char *text, int length) {
  // The length test comes first so that memcmp and the read of text[8] stay inside the text.
  // Anything that is not HTTP/1.x gives 0, which read_some_bytes turns into a protocol error.
  if (text == nullptr || length <= 8 || memcmp(text, "HTTP/1.", 7) != 0) return 0;
  // "HTTP/1.x", one space, three digits, then a space or the line's end:
  // a longer number or one outside 100 to 599 is no status.
  if (length < 12 || text[8] != ' ') return 0;
  int code = 0;
  // The digits sit at fixed places: in "HTTP/1.1 404 Not Found" positions 9 to 11 hold 4, 0 and 4,
  // and code grows 4, 40, 404.
  for (int i = 9; i < 12; i++) {
    if (text[i] < '0' || text[i] > '9') return 0;
    code = code * 10 + text[i] - '0';
  }
  if (length > 12 && text[12] != ' ' && text[12] != '\r' && text[12] != '\n') return 0;
  return code >= 100 && code <= 599 ? code : 0;
}

// Returns how many bytes the line end at the start of text takes: 2 for CR LF or LF CR, 1 for a
// lone CR or LF, 0 for anything else. The pair is tested first, or "\r\n" would count as two line
// ends.
int httpParser_startWithEol(const char *text, int n) {
  if (n <= 0) return 0;
  if (n >= 2 && ((text[0] == '\r' && text[1] == '\n') || (text[0] == '\n' && text[1] == '\r'))) return 2;
  return text[0] == '\r' || text[0] == '\n' ? 1 : 0;
}

// Length of the white space at the start, where a line end counts only if a blank follows it (a
// folded header line). "\r\n  x" gives 4, "  x" gives 2, and "\r\nx" gives 0 because that line end
// closes the header.
int httpParser_startWithLWS(const char *text, int n) {
  int eol = httpParser_startWithEol(text, n);
  int i = eol;
  while (i < n && blank(text[i])) i++;
  if (eol > 0 && i == eol) return 0;
  return i;
}

// A checked decimal: blanks, digits, then the end or a non-digit. 0 when it
// fits in 63 bits and is not negative.
int header_scanInt64(const char *text, int64_t *value) {
  *value = 0;
  while (blank(*text)) text++;
  // Signs are refused along with everything else that is not a digit, so the result cannot be
  // negative. An empty value is an error here, not zero.
  if (*text < '0' || *text > '9') return Http_Err_Protocol;
  int64_t v = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    // Tests before multiplying, as signed overflow would be undefined. With v at
    // 922337203685477580 a next digit of 7 gives exactly INT64_MAX and passes, while 8 lowers the
    // bound to 922337203685477579 and is refused.
    if (v > (INT64_MAX - (*text - '0')) / 10) return Http_Err_Protocol;
    v = v * 10 + (*text - '0');
  }
  *value = v;
  return 0;
}

// A tiny scanf for one number: returns 1 when the text matches the format up to %d and a number
// could be read, else 0 with *value at 0. "bytes %d" on "bytes 500-999/1234" gives 500. What
// follows the number is not looked at.
int header_scanInt(const char *text, int offset, const char *format, int64_t *value) {
  *value = 0;
  if (text == nullptr || format == nullptr || offset < 0) return 0;
  const char *p = text + offset;
  for (const char *f = format; *f != 0; f++) {
    if (f[0] == '%' && f[1] == 'd') return header_scanInt64(p, value) == 0 ? 1 : 0;
    // A blank in the format matches any run of blanks in the text, including none, so "bytes500"
    // would match "bytes %d" as well.
    if (blank(*f)) {
      while (blank(*p)) p++;
    } else if (*p == '\r' || *p == '\n' || lower((unsigned char)*p++) != lower((unsigned char)*f)) {
      return 0;
    }
  }
  return 0;
}

void sendStatusCode(HttpVeneerRequest *req) {
  int status = req->status;
  // The third argument says whether a body is to be expected. A 205 is reported as having none
  // even when it states a length, in line with read_some_bytes, which drains such a body and
  // delivers nothing.
  httpVeneer_notify(req, 0, status, status != 205 && (req->contentLength > 0 || req->chunked) ? 1 : 0, 4);
}

void reportRedirectionError(HttpVeneerRequest *req, int value, int status) {
  httpVeneer_notify(req, 3, value, status, 3);
}

/* ---- headers ---------------------------------------------------------------------------- */

void httpVeneer_resetHeaderBuffer(HttpVeneerRequest *req) {
  req->headerLen = 0;
  req->headersComplete = 0;
  req->headersProcessed = 0;
  req->scanLen = 0;
  for (int &p : req->headerPos) p = -1;
  if (req->headerBuf != nullptr) req->headerBuf[0] = 0;
}

// Returns the offset of a known header's name in headerBuf, or -1. All the positions are found in
// one pass and kept until headerLen changes, so later lookups cost nothing. When a header is
// repeated, the last line wins.
int header_scan(HttpVeneerRequest *req, int index) {
  if (req->headerBuf == nullptr || index < 0 || index >= Http_HeaderCount) return -1;
  if (req->headerLen != req->scanLen) {
    for (int &p : req->headerPos) p = -1;
    const char *t = req->headerBuf;
    for (int i = 0; i < req->headerLen; i++) {
      if (t[i] != ':') continue;
      int start = i;
      while (start > 0 && ((lower(t[start - 1]) >= 'a' && lower(t[start - 1]) <= 'z') || t[start - 1] == '-')) start--;
      int n = i - start;
      // Only a name at the start of a line.
      if (n == 0 || (start > 0 && t[start - 1] != '\n')) continue;
      // Offsets are stored, not pointers, because headerAppend may move the buffer when it grows.
      for (int k = 0; k < Http_HeaderCount; k++)
        if (fieldData[k].length == n && http_strncaseEQ(t + start, fieldData[k].name, n)) req->headerPos[k] = start;
    }
    req->scanLen = req->headerLen;
  }
  return req->headerPos[index];
}

// Returns a pointer into headerBuf, not a copy: it is not NUL-terminated at *length and goes stale
// once the buffer is reset or grown. Callers that need a string copy it with httpVeneer_strndup. A
// header with an empty value gives a non-null pointer and length 0, unlike a missing one.
const char *httpVeneer_headerValue(HttpVeneerRequest *req, int index, int *length) {
  *length = 0;
  int at = header_scan(req, index);
  if (at < 0) return nullptr;
  const char *p = req->headerBuf + at + fieldData[index].length + 1;
  const char *end = req->headerBuf + req->headerLen;
  while (p < end && blank(*p)) p++;
  const char *q = p;
  while (q < end && *q != '\r' && *q != '\n') q++;
  *length = (int)(q - p);
  return p;
}

// Appends one byte to the header text; 808 past the limit.
static int headerAppend(HttpVeneerRequest *req, char c) {
  // Room is needed for the new byte and the NUL after it, hence the 2. The capacity goes 513,
  // 1026, 2052 and so on, and the limit is tested before growing, so a peer that never ends its
  // headers cannot make the buffer grow without bound.
  if (req->headerLen + 2 > req->headerCap) {
    int cap = req->headerCap == 0 ? 513 : req->headerCap * 2;
    if (req->headerLen + 2 > Http_MaxHeaderBlock + 8) return Http_Err_Protocol;
    // The result goes to a separate pointer first: if the allocation fails, headerBuf still refers
    // to the old block and can be freed later.
    char *grown = (char *)Pal_Mem_realloc(req->headerBuf, (size_t)cap);
    if (grown == nullptr) return Error_OutOfMemory;
    req->headerBuf = grown;
    req->headerCap = cap;
  }
  req->headerBuf[req->headerLen++] = c;
  // Kept terminated after each byte, so the text can be handed to string functions at any moment.
  req->headerBuf[req->headerLen] = 0;
  return req->headerLen > Http_MaxHeaderBlock ? Http_Err_Protocol : 0;
}

// Looks at the last bytes alone. That is enough because HttpVeneer_readHeaders calls it after each
// appended byte, so the blank line is noticed the moment it is complete.
static bool blockEnded(const char *t, int n) {
  if (n >= 2 && t[n - 2] == '\n' && t[n - 1] == '\n') return true;
  if (n >= 4 && (memcmp(t + n - 4, "\r\n\r\n", 4) == 0 || memcmp(t + n - 4, "\n\r\n\r", 4) == 0)) return true;
  return false;
}

// Reads the status line and headers into headerBuf up to the blank line. Returning 0 does not by
// itself mean that headers came: with *retry set, the connection has been dropped and the caller
// must connect and send again. Otherwise headersComplete is 1.
int HttpVeneer_readHeaders(HttpVeneerRequest *req, int *retry) {
  notifyNetworkActivity(req, 2, 0);
  *retry = 0;
  if (req->headerBuf == nullptr) {
    // Appending a NUL and setting the length back to 0 allocates the buffer up front, so the code
    // below can look at headerBuf without a null test.
    int err = headerAppend(req, 0);
    if (err != 0) return err;
    req->headerLen = 0;
  }
  for (;;) {
    char c = 0;
    // One byte is asked for at a time, so that nothing past the blank line is taken: what follows
    // is the body, which HttpVeneer_readData reads from the same connection.
    int n = 1;
    int err = req->conn != nullptr ? TcpBuffer_read(req->conn, &c, &n) : Tcp_Err_NoConnection;
    // Timeouts are returned as they are, without a retry and without dropping the connection here.
    // HttpVeneer_read keeps the connection after a receive timeout when the request has a handler,
    // so the headers read so far remain and reading can go on.
    if (err == Tcp_Err_SendTimeout || err == Tcp_Err_ReceiveTimeout || err == Tcp_Err_TooSlow) return err;
    if (err == Error_Shutdown) {
      httpVeneer_killConnection(req, 1);
      return err;
    }
    // Other read failures are not reported as errors: the connection is dropped and *retry set,
    // and read_some_bytes decides whether a second attempt is allowed.
    if (err != 0) {
      Error_signalOomIfOom(err);
      httpVeneer_killConnection(req, 1);
      *retry = 1;
      return 0;
    }
    // The partial flag is taken before httpVeneer_killConnection, which sets headerLen to 0; read
    // afterwards it would always be false.
    if (n == 0) {
      // Closed before the blank line: an answer cut short is no answer. A
      // connection closed before any byte (a stale keep-alive one) is
      // tried again.
      bool partial = req->headerLen > 0;
      httpVeneer_killConnection(req, 1);
      if (partial) return Tcp_Err_Closed;
      *retry = 1;
      return 0;
    }
    err = headerAppend(req, c);
    if (err != 0) return err;
    // An answer is HTTP from its first bytes on: bytes without a status
    // line (or with "http/" in another case) are no answer to a request.
    if (req->headerLen == 5 && memcmp(req->headerBuf, "HTTP/", 5) != 0 && !req->connSupplied &&
        req->status != 206)
      return Http_Err_Protocol;
    // Empty lines ahead of the status line are skipped by starting the buffer over. Without this
    // and the next test, a stray line end left after an earlier body would become part of this
    // answer.
    if (req->headerLen == 2 && req->headerBuf[0] == '\r' && req->headerBuf[1] == '\n') {
      req->headerLen = 0;
      continue;
    }
    if (req->headerLen == 1 && req->headerBuf[0] == '\n') {
      req->headerLen = 0;
      continue;
    }
    if (blockEnded(req->headerBuf, req->headerLen)) {
      req->headersComplete = 1;
      return 0;
    }
  }
}

// The Connection verdict: 1 close, 2 keep-alive, 0 none.
static int findConnectionValue(const char *t, int n) {
  int end = n;
  static const char *const ends[] = {"\r\n\r\n", "\n\r\n\r", "\n\n", "\r\r"};
  for (const char *e : ends) {
    const char *hit = nullptr;
    size_t el = strlen(e);
    for (int i = 0; i + (int)el <= n && hit == nullptr; i++)
      if (memcmp(t + i, e, el) == 0) hit = t + i;
    if (hit != nullptr) {
      end = (int)(hit - t);
      break;
    }
  }
  // Stays 0 when neither word is found. The callers then go by the minor version: HTTP/1.1 keeps
  // the connection, HTTP/1.0 does not.
  int verdict = 0;
  for (int i = 0; i + 11 <= end; i++) {
    if (!http_strncaseEQ(t + i, "connection:", 11)) continue;
    int p = i + 11;
    for (;;) {
      while (p < end && t[p] != '\r' && t[p] != '\n') {
        unsigned char c = (unsigned char)t[p];
        // Splits the value into words: blanks, control characters, bytes from 0x7F up and
        // separators are stepped over. The range tests come before strchr, which would otherwise
        // report a match for a NUL byte.
        if (c <= ' ' || c >= 0x7F || strchr("()<>@,;:\\\"/[]?={}", c) != nullptr) {
          p++;
          continue;
        }
        int s = p;
        while (p < end && (unsigned char)t[p] > ' ' && (unsigned char)t[p] < 0x7F &&
               strchr("()<>@,;:\\\"/[]?={}", t[p]) == nullptr)
          p++;
        // The exact length is required, so "closed" or "close-notify" is not taken for close.
        if (p - s == 5 && http_strncaseEQ(t + s, "close", 5)) return 1;
        if (p - s == 10 && http_strncaseEQ(t + s, "keep-alive", 10)) {
          verdict = 2;
          goto next;
        }
      }
      {
        int eol = httpParser_startWithEol(t + p, end - p);
        // A line that begins with a blank continues the value of the one before, so the words on
        // it are examined too.
        if (eol > 0 && p + eol < end && blank(t[p + eol])) {
          p += eol;
          continue;
        }
      }
      break;
    }
  next:
    i = p;
  }
  return verdict;
}

// Matches the text anywhere in the value, with no regard to word limits. That finds no-store in
// "max-age=0, no-store" and private in private="x-name" without parsing the directives.
static bool containsToken(const char *value, int length, const char *token) {
  int n = (int)strlen(token);
  for (int i = 0; i + n <= length; i++)
    if (http_strncaseEQ(value + i, token, n)) return true;
  return false;
}

// A 206 answer to several ranges is multipart/byteranges: its boundary
// (1 to 70 characters, quoted or not) is kept. 808 without one, or for a
// multipart answer nobody asked for.
static int findBoundary(HttpVeneerRequest *req) {
  // The boundary of an earlier answer goes first, so that a return below never leaves an old one
  // beside the new headers.
  Pal_Mem_free(req->boundary);
  req->boundary = nullptr;
  req->multipart = 0;
  int length = 0;
  const char *value = httpVeneer_headerValue(req, Hdr_ContentType, &length);
  // 20 is the length of "multipart/byteranges". Any other content type is the ordinary case and
  // returns 0 with multipart left at 0.
  if (value == nullptr || length < 20 || !http_strncaseEQ(value, "multipart/byteranges", 20)) return 0;
  if (req->rangeCount == 0) return Http_Err_Protocol;
  for (int i = 20; i + 9 <= length; i++) {
    if (!http_strncaseEQ(value + i, "boundary=", 9)) continue;
    const char *b = value + i + 9;
    int rest = length - i - 9, n = 0;
    // A quoted boundary runs to the closing quote and may hold blanks or semicolons; a missing
    // closing quote is an error. An unquoted one ends at the first semicolon or blank. For
    // boundary="a b" the result is a b, of length 3.
    if (rest > 0 && b[0] == '"') {
      b++, rest--;
      while (n < rest && b[n] != '"') n++;
      if (n == rest) return Http_Err_Protocol;
    } else {
      while (n < rest && b[n] != ';' && !blank(b[n])) n++;
    }
    if (n < 1 || n > 70) return Http_Err_Protocol;
    req->boundary = httpVeneer_strndup(b, (size_t)n);
    if (req->boundary == nullptr) return Error_OutOfMemory;
    req->multipart = 1;
    return 0;
  }
  return Http_Err_Protocol;
}

// Whether every Content-Length line of the header text (and every item of
// a comma-separated one) gives the same value: an answer whose lengths
// differ cannot be framed.
static bool lengthsAgree(const char *t, int n) {
  const char *first = nullptr;
  int firstLength = 0;
  for (int i = 0; i + 15 <= n; i++) {
    // The name must stand at the start of a line, so "X-Content-Length:" is not taken for it.
    if ((i > 0 && t[i - 1] != '\n') || !http_strncaseEQ(t + i, "content-length:", 15)) continue;
    int p = i + 15;
    for (;;) {
      while (p < n && (blank(t[p]) || t[p] == ',')) p++;
      if (p >= n || t[p] == '\r' || t[p] == '\n') break;
      int start = p;
      while (p < n && t[p] != ',' && t[p] != '\r' && t[p] != '\n') p++;
      int end = p;
      while (end > start && blank(t[end - 1])) end--;
      while (end - start > 1 && t[start] == '0') start++; // 007 is 7
      // The first value becomes the reference and later ones are compared with it as text. With
      // the leading zeros gone equal numbers have equal text, so "5, 05" agrees, "5, 6" does not,
      // and no value is too long to compare.
      if (first == nullptr) {
        first = t + start;
        firstLength = end - start;
      } else if (end - start != firstLength || memcmp(first, t + start, (size_t)firstLength) != 0) {
        return false;
      }
    }
    i = p;
  }
  return true;
}

// Turns the headers into the framing state that HttpVeneer_readData works from. Positions are
// offsets in the whole entity: responseStart is where this answer begins, and contentLength is
// where it ends, not how many bytes it carries. -1 means the end is unknown.
int scanLengthAndEncoding(HttpVeneerRequest *req, int status) {
  int length = 0;
  const char *value = nullptr;
  if (status == 206) {
    value = httpVeneer_headerValue(req, Hdr_ContentRange, &length);
    if (value != nullptr) {
      // Copied because the scanners below need a terminated string, and strchr on the raw buffer
      // could find a slash in a later header.
      char *text = httpVeneer_strndup(value, (size_t)length);
      if (text == nullptr) return Error_OutOfMemory;
      int64_t first = 0, total = -1;
      int err = header_scanInt(text, 0, "bytes %d", &first) == 1 ? 0 : Http_Err_Protocol;
      const char *slash = strchr(text, '/');
      // With boundedRange the entity's full size comes from the part after the slash: "bytes
      // 0-99/5000" gives contentLength 5000, though this answer carries 100 bytes. A size of *
      // leaves it at -1.
      if (err == 0 && req->boundedRange && slash != nullptr && slash[1] != '*') err = header_scanInt64(slash + 1, &total);
      Pal_Mem_free(text);
      if (err != 0) return err;
      req->responseStart = first;
      if (req->boundedRange) req->contentLength = total;
    } else if (req->rangeCount == 0 || req->responseStart < 0) {
      req->responseStart = req->rangeCount == 0 ? 0 : req->readPos;
    }
    int err = findBoundary(req);
    if (err != 0) return err;
  } else {
    // The answer is not a partial one although a later start was expected, so ranges are marked as
    // unavailable. The body then counts from byte 0, and HttpVeneer_readData discards what lies
    // before readPos.
    if (req->responseStart > 0) {
      req->rangeAllowed = 0;
      req->boundedRange = 0;
    }
    req->responseStart = 0;
  }
  req->serverPos = req->responseStart;
  req->chunked = req->readingChunkSize = req->lastChunk = req->chunkDataDone = 0;
  req->chunkRemain = 0;
  value = httpVeneer_headerValue(req, Hdr_TransferEncoding, &length);
  // Chunk framing overrules Content-Length, which is ignored below when this is set.
  // readingChunkSize makes the first body read begin with a size line.
  if (value != nullptr && length >= 7 && http_strncaseEQ(value, "chunked", 7)) req->chunked = req->readingChunkSize = 1;
  if (!lengthsAgree(req->headerBuf, req->headerLen)) return Http_Err_Protocol;
  if (!req->boundedRange) {
    value = httpVeneer_headerValue(req, Hdr_ContentLength, &length);
    if (value != nullptr && !req->chunked) {
      char *text = httpVeneer_strndup(value, (size_t)length);
      if (text == nullptr) return Error_OutOfMemory;
      int64_t n = 0;
      int err = header_scanInt64(text, &n);
      Pal_Mem_free(text);
      // The second test keeps the sum on the next line from overflowing. A part that starts at 500
      // with Content-Length 100 gives contentLength 600.
      if (err != 0 || n > INT64_MAX - req->responseStart) return Http_Err_Protocol;
      req->contentLength = n + req->responseStart;
    } else {
      req->contentLength = -1;
    }
  }
  value = httpVeneer_headerValue(req, Hdr_ContentEncoding, &length);
  // An answer to a HEAD request names the encoding but carries no body, so no inflater is made for
  // it. The old inflater and its counters are cleared first, because the request may already have
  // decoded an earlier answer.
  if (value != nullptr && length >= 4 && http_strncaseEQ(value, "gzip", 4) && !req->head) {
    ZLib_inflateFin(req->inflater);
    req->inflater = nullptr;
    req->zfill = 0;
    req->gzipDone = 0;
    int err = ZLib_inflateGzipInit(&req->inflater);
    if (err != 0) return err;
  }
  value = httpVeneer_headerValue(req, Hdr_CacheControl, &length);
  if (value != nullptr && (containsToken(value, length, "private") || containsToken(value, length, "no-store")))
    req->privateAnswer = 1;
  // readPartHeader reads delimiters and part headers straight from the entity bytes, past the
  // inflater, so compressed multipart answers cannot be taken apart.
  if (req->multipart && req->inflater != nullptr) return Http_Err_Protocol;
  return 0;
}

/* ---- response state ------------------------------------------------------------------------- */

void httpVeneer_killConnection(HttpVeneerRequest *req, int close) {
  if (close) HttpVeneer_destroyConnection(req);
  if (req->inExchange) {
    req->inExchange = 0;
    // waitForHeaders reads this flag: once an exchange has ended, asking for its headers does not
    // send the request again.
    req->exchangeDone = 1;
  }
  // -1 means no answer is under way. read_some_bytes writes a new request when it sees this and
  // requestWritten is 0.
  req->responseStart = -1;
  req->serverPos = 0;
  httpVeneer_resetHeaderBuffer(req);
  ZLib_inflateFin(req->inflater);
  req->inflater = nullptr;
  req->zfill = 0;
  req->gzipDone = 0;
  req->gzipLeftover = 0;
  req->lastChunk = 0;
  req->chunkRemain = 0;
  req->chunked = req->readingChunkSize = req->chunkDataDone = 0;
  req->after100 = 0;
}

// Marks the connection so that it will not be reused, without dropping it now: req->conn stays set
// and the rest of the answer can still be read through it.
static void markClosing(HttpVeneerRequest *req) {
  if (req->conn == nullptr) return;
  TcpCache_connClosePending(req->ctx, req->conn);
  HttpVeneer_notifyManagedConnection(req, HttpVeneer_ConnClosing);
}

/* ---- the body ------------------------------------------------------------------------------- */

// One line of at most MaxLine bytes into line (NUL-terminated, line end
// dropped); *closed when the peer ended first.
static int readLine(HttpVeneerRequest *req, char *line, int capacity, int *length, int *closed) {
  *length = 0;
  *closed = 0;
  for (int total = 0;; total++) {
    // Counts the bytes read, including those not stored, so an endless line is an error even
    // though the buffer never fills past its capacity.
    if (total > MaxLine) return Http_Err_Protocol;
    char c = 0;
    int n = 1;
    int err = TcpBuffer_read(req->conn, &c, &n);
    if (err != 0) return err;
    if (n == 0) {
      *closed = 1;
      return 0;
    }
    if (c == '\n') break;
    // Leaves room for the terminator. What does not fit is dropped without an error, which suits
    // long chunk extensions and trailer lines whose text is not used.
    if (*length + 1 < capacity) line[(*length)++] = c;
  }
  if (*length > 0 && line[*length - 1] == '\r') (*length)--;
  line[*length] = 0;
  return 0;
}

// The size line of the next chunk; the last one's trailers are read to the
// empty line.
static int readChunkSize(HttpVeneerRequest *req) {
  char line[80];
  int length = 0, closed = 0;
  int err = 0;
  // The line end after a chunk's data belongs to the framing and must be taken before the next
  // size line. If anything else stands there, the chunk size did not match the data, and the
  // answer is refused.
  if (req->chunkDataDone) {
    err = readLine(req, line, sizeof line, &length, &closed);
    if (err == 0 && !closed && length != 0) err = Http_Err_Protocol;
    req->chunkDataDone = 0;
    if (err != 0 || closed) return err != 0 ? err : Tcp_Err_Closed;
  }
  err = readLine(req, line, sizeof line, &length, &closed);
  if (err != 0) return err;
  if (closed) return Tcp_Err_Closed;
  int64_t size = 0;
  int i = 0;
  for (; i < length && isHexDigit((unsigned char)line[i]); i++) {
    int c = lower(line[i]);
    // "1a" gives 1, then 1 * 16 + 10 = 26. The limit is checked after each digit, so size is at
    // most 0x7FFFFFFF before it is multiplied and cannot overflow, however many digits come.
    size = size * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
    if (size > MaxChunk) return Http_Err_Protocol;
  }
  // At least one digit is required, and the number must be followed by the line's end, a blank, or
  // the semicolon of an extension: "1a;name=x" is 26, "1ag" is refused.
  if (i == 0 || (i < length && line[i] != ';' && !blank(line[i]))) return Http_Err_Protocol;
  req->readingChunkSize = 0;
  req->chunkRemain = size;
  if (size > 0) return 0;
  // A size of 0 marks the last chunk. The trailer lines are read and discarded, at most about a
  // thousand of them, and the peer closing at this point counts as the end, as all the data has
  // arrived.
  req->lastChunk = 1;
  for (int total = 0;; total++) {
    if (total > 1024) return Http_Err_Protocol;
    err = readLine(req, line, sizeof line, &length, &closed);
    if (err != 0) return err;
    if (closed || length == 0) break;
  }
  req->endOfData = 1;
  return 0;
}

// One byte of the entity, through the chunk framing when there is one;
// *n is 0 at the entity's end.
static int entityByte(HttpVeneerRequest *req, char *c, int *n) {
  if (req->chunked) {
    if (req->readingChunkSize || req->chunkDataDone) {
      int err = readChunkSize(req);
      if (err != 0) return err;
    }
    if (req->lastChunk) {
      *n = 0;
      return 0;
    }
  }
  int err = TcpBuffer_read(req->conn, c, n);
  // When the chunk's last byte has been taken the flag is set, and the next call reads the line
  // end and the next size before any data. The decrement happens only for a chunked answer that
  // gave a byte.
  if (err == 0 && *n == 1 && req->chunked && --req->chunkRemain == 0) req->chunkDataDone = 1;
  return err;
}

// Reads the delimiter and header lines of the next part of a
// multipart/byteranges answer; the part's bytes then span
// responseStart..contentLength. 1 after the closing delimiter; 808 when the
// delimiter is not the answer's or the part has no sound Content-Range.
static int readPartHeader(HttpVeneerRequest *req) {
  if (req->conn == nullptr) return Tcp_Err_NoConnection;
  size_t boundaryLength = strlen(req->boundary);
  bool delimiter = false;
  int64_t first = -1, last = -1;
  for (int lines = 0;; lines++) {
    // Limits the lines of one part header, as MaxLine limits the bytes of one line, so a peer
    // cannot hold the reader here for ever.
    if (lines > 64) return Http_Err_Protocol;
    char line[256];
    int length = 0;
    for (int total = 0;; total++) {
      if (total > MaxLine) return Http_Err_Protocol;
      char c = 0;
      int n = 1;
      int err = entityByte(req, &c, &n);
      if (err != 0) return err;
      if (n == 0) return Http_Err_Protocol; // the answer ended before the range came
      if (c == '\n') break;
      // Stores at most 255 characters. A boundary has 70 at most, so a delimiter line fits whole,
      // while longer header lines are cut short.
      if (length + 1 < (int)sizeof line) line[length++] = c;
    }
    if (length > 0 && line[length - 1] == '\r') length--;
    line[length] = 0;
    if (!delimiter) {
      if (length == 0) continue; // the line end after the previous part's bytes
      // The line must be two hyphens and then the exact boundary. The length is checked first,
      // which keeps memcmp within the bytes just read.
      if ((size_t)length < boundaryLength + 2 || line[0] != '-' || line[1] != '-' ||
          memcmp(line + 2, req->boundary, boundaryLength) != 0)
        return Http_Err_Protocol;
      const char *tail = line + 2 + boundaryLength;
      if (tail[0] == '-' && tail[1] == '-') return 1; // the closing delimiter: no more parts
      while (blank(*tail)) tail++;
      if (*tail != 0) return Http_Err_Protocol;
      delimiter = true;
      continue;
    }
    if (length == 0) break;
    if (length > 14 && http_strncaseEQ(line, "content-range:", 14)) {
      const char *v = line + 14;
      while (blank(*v)) v++;
      if (!http_strncaseEQ(v, "bytes", 5) || !blank(v[5])) return Http_Err_Protocol;
      v += 6;
      if (header_scanInt64(v, &first) != 0) return Http_Err_Protocol;
      while (blank(*v)) v++;
      while (*v >= '0' && *v <= '9') v++;
      // The bound of 2^62 keeps last + 1 and later sums of positions well inside 63 bits.
      if (*v != '-' || header_scanInt64(v + 1, &last) != 0 || last < first || last >= ((int64_t)1 << 62))
        return Http_Err_Protocol;
    }
  }
  if (first < 0) return Http_Err_Protocol;
  req->responseStart = first;
  req->serverPos = first;
  // The end is kept as one past the last byte: "bytes 500-999/1234" gives responseStart 500 and
  // contentLength 1000, so 500 bytes are available. endOfData is cleared because the end of the
  // previous part may have set it.
  req->contentLength = last + 1;
  req->endOfData = 0;
  return 0;
}

// Delivers body bytes from readPos on, through chunk framing and gzip when present. serverPos
// counts bytes as they come from the connection, responseStart and readPos count decoded ones;
// without gzip they advance alike. *delivered and *rawCount are added to, not set, and may have
// grown even when an error is returned.
int HttpVeneer_readData(HttpVeneerRequest *req, unsigned char *dst, size_t want, size_t *delivered,
                        size_t *rawCount) {
  unsigned char scratch[512];
  while (want > 0 && !req->endOfData) {
    if (req->conn == nullptr) return Tcp_Err_NoConnection;
    if (req->chunked && (req->readingChunkSize || req->chunkDataDone)) {
      int err = readChunkSize(req);
      if (err != 0) {
        markClosing(req);
        return err;
      }
      if (req->endOfData) break;
    }
    // An unknown length counts as unlimited, and then the chunk framing or the peer's close ends
    // the body. A negative value means more was received than contentLength allows.
    int64_t available = req->contentLength >= 0 ? req->contentLength - req->serverPos : INT64_MAX;
    if (available < 0) return Http_Err_Protocol;
    if (req->chunked) {
      int64_t chunk = req->lastChunk ? 0 : req->chunkRemain;
      if (chunk < available) available = chunk;
    }
    // The answer starts past the wanted byte, and what lies before it cannot be had from this
    // connection.
    if (req->responseStart > req->readPos) return Http_Err_Protocol;
    // Bytes ahead of the wanted position have to be read and thrown away. With responseStart 0,
    // readPos 1000 and a large want, the passes discard 512 and then 488 bytes, and the third one
    // delivers.
    int64_t skip = req->readPos - req->responseStart;

    if (req->inflater == nullptr) {
      if (available == 0) {
        // The chunk is used up but the answer is not. The loop goes round to read the next size
        // line instead of taking this for the end.
        if (req->chunked && !req->lastChunk && req->chunkRemain == 0) {
          req->readingChunkSize = 1;
          continue;
        }
        req->endOfData = 1;
        notifyNetworkActivity(req, 3, 0);
        break;
      }
      int64_t n64 = (int64_t)want < available ? (int64_t)want : available;
      unsigned char *into = dst;
      if (skip > 0) {
        // A pass either discards or delivers, never both. Stopping exactly at skip makes the next
        // pass begin at the wanted byte, so dst never receives earlier data.
        if (n64 > skip) n64 = skip;
        if (n64 > (int64_t)sizeof scratch) n64 = sizeof scratch;
        into = scratch;
      }
      // The read takes its count as an int, while want and available may be far larger. The loop
      // fetches the rest.
      if (n64 > 0x40000000) n64 = 0x40000000;
      int n = (int)n64;
      int err = TcpBuffer_read(req->conn, into, &n);
      if (err != 0) {
        markClosing(req);
        if (req->handler != nullptr) req->endOfData = 1;
        return err;
      }
      // A short count is taken as the peer having closed. With neither a length nor chunks that is
      // the normal end of the body. Otherwise it is an error, returned here when nothing came, or
      // below after the bytes that did come have been counted and delivered.
      if (n < (int)n64) {
        // The peer ended early: a body shorter than it said is not complete.
        req->endOfData = 1;
        markClosing(req);
        if (req->contentLength >= 0 || req->chunked) {
          if (n == 0) return Tcp_Err_Closed;
        }
      }
      req->serverPos += n;
      if (rawCount != nullptr) *rawCount += (size_t)n;
      if (req->chunked) {
        req->chunkRemain -= n;
        if (req->chunkRemain == 0) req->chunkDataDone = 1;
      }
      if (skip == 0) {
        *delivered += (size_t)n;
        req->readPos += n;
        dst += n;
        want -= (size_t)n;
      }
      // Moves on for discarded bytes too, which is how skip shrinks to 0.
      req->responseStart += n;
      if (n < (int)n64 && (req->contentLength >= 0 || req->chunked)) return Tcp_Err_Closed;
      continue;
    }

    // gzip: compressed bytes through the request's buffer.
    bool shortRead = false;
    // Refilled only when few bytes are waiting, so the buffer is not topped up with tiny reads.
    // Nothing more is read into it once the gzip stream has ended.
    if (!req->gzipDone && available > 0 && req->zfill <= 255) {
      int64_t room = (int64_t)sizeof req->zbuf - req->zfill;
      int n = (int)(available < room ? available : room);
      int asked = n;
      int err = TcpBuffer_read(req->conn, req->zbuf + req->zfill, &n);
      if (err != 0) {
        markClosing(req);
        return err;
      }
      shortRead = n < asked;
      req->zfill += n;
      req->serverPos += n;
      if (rawCount != nullptr) *rawCount += (size_t)n;
      if (req->chunked) {
        req->chunkRemain -= n;
        if (req->chunkRemain == 0) req->chunkDataDone = 1;
      }
      if (shortRead && (req->contentLength >= 0 || req->chunked)) {
        markClosing(req);
        return Tcp_Err_Closed;
      }
    }
    // Goes in as the number of compressed bytes waiting and comes back as the number not used;
    // space works the same way for the output. Hence the two subtractions below.
    size_t inCount = (size_t)req->zfill;
    unsigned char *out = skip > 0 ? scratch : dst;
    // Output is capped at skip while discarding, for the same reason as without gzip: the first
    // wanted byte must be the first one written to dst.
    size_t space = skip > 0 ? (size_t)(skip < (int64_t)sizeof scratch ? skip : (int64_t)sizeof scratch) : want;
    size_t before = space;
    int finished = 0;
    int err = req->gzipDone ? 0 : ZLib_inflateStep(req->zbuf, &inCount, out, &space, &finished, req->inflater);
    if (err != 0) return err;
    size_t used = (size_t)req->zfill - inCount;
    size_t produced = before - space;
    if (req->gzipDone) used = (size_t)req->zfill, produced = 0;
    // Unused input moves to the front of the buffer, so the next refill is appended directly
    // behind it. memmove is needed because the two areas may overlap.
    memmove(req->zbuf, req->zbuf + used, inCount);
    req->zfill = (int)inCount;
    int64_t leftover = 0;
    if (finished && !req->gzipDone) {
      req->gzipDone = 1;
      leftover = req->zfill; // bytes after the gzip stream are dropped
      req->zfill = 0;
      req->gzipLeftover = leftover;
    }
    if (skip == 0) {
      *delivered += produced;
      req->readPos += (int64_t)produced;
      dst += produced;
      want -= produced;
    }
    req->responseStart += (int64_t)produced;
    // Reached on the pass after the one that delivered the last decoded bytes, or at once if that
    // pass produced nothing. endOfData may therefore be set only by a later call, when the last
    // bytes exactly filled dst.
    if (req->gzipDone && produced == 0) {
      // Whatever of the entity is left after the gzip stream is dropped.
      if (!req->chunked) {
        int64_t rest = req->contentLength >= 0 ? req->contentLength - req->serverPos : 0;
        // A little padding after the stream is tolerated and read away, so the connection stays in
        // step. 200 left in the buffer and 300 still to come make 500 and are dropped; 200 and 312
        // make 512 and are refused.
        if (rest + req->gzipLeftover >= 512) return Http_Err_GzipTrailing;
        while (rest > 0) {
          int n = (int)rest;
          err = TcpBuffer_read(req->conn, scratch, &n);
          if (err != 0) return err;
          if (n == 0) break;
          rest -= n;
          req->serverPos += n;
        }
        req->endOfData = 1;
        notifyNetworkActivity(req, 3, 0);
        break;
      }
      if (req->chunkRemain + req->gzipLeftover >= 512) return Http_Err_GzipTrailing;
      if (req->chunkRemain > 0) {
        int n = (int)req->chunkRemain;
        err = TcpBuffer_read(req->conn, scratch, &n);
        if (err != 0) return err;
        req->chunkRemain -= n;
        if (n == 0) return Tcp_Err_Closed;
        if (req->chunkRemain == 0) req->chunkDataDone = 1;
      } else if (!req->lastChunk) {
        // The chunk is empty, so the next size is read. Going on to the last chunk also takes its
        // trailers and sets endOfData.
        req->readingChunkSize = 1;
      }
      continue;
    }
    if (produced == 0 && used == 0) {
      // The inflater could do nothing because this chunk is used up. More input can only come
      // after the next size line.
      if (req->chunked && available == 0 && !req->lastChunk) {
        req->readingChunkSize = 1;
        continue;
      }
      if (shortRead || available == 0) {
        // Compressed data ended before its stream did.
        if (req->contentLength >= 0 || req->chunked) return ZLib_Error_Inflate;
        req->endOfData = 1;
        break;
      }
    }
  }
  return 0;
}

// Reads the rest of the answer into nothing, so that the connection stands at the start of the
// next one. Callers run limitDrain first, which may set endOfData and so turn this into a plain
// reset. The state is reset on failure too, and the error is still returned.
int HttpVeneer_suckData(HttpVeneerRequest *req) {
  int err = 0;
  unsigned char scratch[256];
  while (!req->endOfData && err == 0) {
    size_t got = 0;
    err = HttpVeneer_readData(req, scratch, sizeof scratch, &got, nullptr);
    // No progress, no error and no end would otherwise loop for ever.
    if (err == 0 && got == 0 && !req->endOfData) break;
  }
  httpVeneer_killConnection(req, 0);
  req->readPos = 0;
  req->contentLength = -1;
  return err;
}

/* ---- redirects -------------------------------------------------------------------------------- */

static int maxRedirects(Kelda_Context *ctx) {
  // The limit can be set in the properties and is 8 without them. As redirect increments its
  // counter before comparing, eight redirects are followed and the ninth is refused.
  return ctx->properties != nullptr ? (int)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_maxHttpRedirections", 8)
                                    : 8;
}

// Copies header text without Authorization and Proxy-Authorization lines.
static char *withoutAuthorization(const char *text) {
  size_t n = strlen(text);
  char *out = (char *)Pal_Mem_malloc(n + 1);
  if (out == nullptr) return nullptr;
  size_t o = 0;
  for (size_t i = 0; i < n;) {
    size_t e = i;
    while (e < n && text[e] != '\n') e++;
    // The line feed is kept with its line, so a dropped line vanishes whole and leaves no empty
    // one behind, which would end the header block early.
    if (e < n) e++;
    bool drop = http_strncaseEQ(text + i, "Authorization:", 14) || http_strncaseEQ(text + i, "Proxy-Authorization:", 20);
    if (!drop) {
      memcpy(out + o, text + i, e - i);
      o += e - i;
    }
    i = e;
  }
  out[o] = 0;
  return out;
}

// The scheme counts as well as the authority: going from http to https on the same host is a
// change of origin and loses the authorisation lines.
static bool sameOrigin(const Url *a, const Url *b) {
  return Url_getScheme(a) == Url_getScheme(b) && Url_cmp(a, b, Url_Authority) == 0;
}

static void limitDrain(HttpVeneerRequest *req);

// 307 and 308 send the same request on, body and method kept.
static bool keepsMethod(int status) { return status == 307 || status == 308; }

// Whether a Location value's authority, when it has one, is a host and an
// optional port of at most five digits below 65536. The parser of
// addresses is lenient; a target it would make something of otherwise is
// refused here.
static bool locationParses(const char *t, int n) {
  int p = 0;
  // Steps over a scheme when there is one. If the run of letters does not end in a colon, p stays
  // 0 and the value is looked at as a relative one.
  if (n > 0 && ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z'))) {
    int q = 1;
    while (q < n && ((t[q] >= 'a' && t[q] <= 'z') || (t[q] >= 'A' && t[q] <= 'Z') || (t[q] >= '0' && t[q] <= '9') ||
                     t[q] == '+' || t[q] == '-' || t[q] == '.'))
      q++;
    if (q < n && t[q] == ':') p = q + 1;
  }
  if (!(p + 1 < n && t[p] == '/' && t[p + 1] == '/')) return true; // no authority
  p += 2;
  int end = p;
  while (end < n && t[end] != '/' && t[end] != '?' && t[end] != '#' && t[end] != '\\') end++;
  int host = p;
  // The host begins after the last @, so in "user:1@host:80" the colon of the user part is not
  // mistaken for the one before the port.
  for (int i = p; i < end; i++)
    if (t[i] == '@') host = i + 1;
  int colon = -1;
  // An address in brackets may contain colons, so the port is looked for after the closing
  // bracket. "[]", a missing bracket, or text other than a colon after it are refused.
  if (host < end && t[host] == '[') {
    int close = host;
    while (close < end && t[close] != ']') close++;
    if (close == end || close == host + 1) return false;
    if (close + 1 < end && t[close + 1] != ':') return false;
    if (close + 1 < end) colon = close + 1;
  } else {
    for (int i = host; i < end; i++)
      if (t[i] == ':') {
        // A second colon outside brackets leaves it unclear where the port begins, so the value is
        // refused.
        if (colon >= 0) return false;
        colon = i;
      }
    if ((colon >= 0 ? colon : end) == host) return false; // no host
  }
  if (colon < 0) return true;
  int digits = end - colon - 1;
  // Refusing more than five digits first also keeps the sum below from overflowing: it is at most
  // 99999.
  if (digits > 5) return false;
  long port = 0;
  for (int i = colon + 1; i < end; i++) {
    if (t[i] < '0' || t[i] > '9') return false;
    port = port * 10 + (t[i] - '0');
  }
  // "host:" with nothing after the colon is accepted, while ports 0 and 65536 are not.
  return digits == 0 || (port > 0 && port <= 65535);
}

// 0 to go on (the 3xx answer is the response), 1 followed (loop again), or
// an error (828, 835, 836 when the caller is to act).
static int redirect(HttpVeneerRequest *req, int status) {
  int length = 0;
  const char *value = httpVeneer_headerValue(req, Hdr_Location, &length);
  int n = 0;
  while (value != nullptr && n < length && (unsigned char)value[n] > ' ') n++;
  // Without a usable Location there is nowhere to go, so the 3xx is treated as an ordinary answer
  // and its body is delivered.
  if (value == nullptr || n == 0) {
    reportRedirectionError(req, 1, status);
    return 0;
  }
  req->pendingRedirect = 0;
  if (++req->redirectCount > maxRedirects(req->ctx)) {
    reportRedirectionError(req, 0, status);
    req->pendingRedirect = Http_Err_TooManyRedirects;
  }
  Url *target = nullptr;
  if (req->pendingRedirect == 0 && !locationParses(value, n)) {
    reportRedirectionError(req, 2, status);
    req->pendingRedirect = Http_Err_RedirectRefused;
  }
  if (req->pendingRedirect == 0) {
    char *text = httpVeneer_strndup(value, (size_t)n);
    if (text == nullptr) return Error_OutOfMemory;
    Url *relative = Url_createFromUtf8(text);
    Pal_Mem_free(text);
    target = relative != nullptr ? Url_resolve(req->url, relative) : nullptr;
    Url_destroy(relative);
    if (target == nullptr || (Url_getSegmentsPresent(target) & (Url_Scheme | Url_Authority)) != (Url_Scheme | Url_Authority)) {
      reportRedirectionError(req, 2, status);
      req->pendingRedirect = Http_Err_RedirectRefused;
    } else if (Url_getScheme(target) != Url_SchemeHttp && Url_getScheme(target) != Url_SchemeHttps) {
      reportRedirectionError(req, 3, status);
      req->pendingRedirect = Http_Err_RedirectRefused;
    } else {
      Url_copyReferer(target, req->url);
      // A POST is sent on only with the host's consent, whatever the status:
      // as a POST for 307 and 308, as a GET for the others.
      if (!Event_validateRedirection(req->ctx, req->url, target, status, req->isPost))
        req->pendingRedirect = Http_Err_RedirectRefused;
    }
  }
  // A refused redirect still leaves a body on the connection. It is drained if limitDrain permits,
  // or the connection is closed if that fails, and then the reason for the refusal is returned
  // instead of the drain's own result.
  if (req->pendingRedirect != 0) {
    Url_destroy(target);
    int err = scanLengthAndEncoding(req, status);
    if (err == 0) {
      limitDrain(req);
      err = HttpVeneer_suckData(req);
    }
    if (err != 0) {
      httpVeneer_killConnection(req, 1);
    }
    err = req->pendingRedirect;
    req->pendingRedirect = 0;
    return err;
  }
  // Header text goes with the redirect; authorisation only to the same origin.
  const char *header = Url_getHeader(req->url);
  const char *postHeader = nullptr;
  const unsigned char *body = nullptr;
  uint32_t bodyLength = 0;
  int isPost = Url_getPostBuffer(req->url, nullptr, &postHeader, &body, &bodyLength) != 0;
  if (postHeader != nullptr) header = postHeader;
  bool same = sameOrigin(req->url, target);
  if (header != nullptr) {
    char *copy = same ? httpVeneer_strdup(header) : withoutAuthorization(header);
    if (copy == nullptr) {
      Url_destroy(target);
      return Error_OutOfMemory;
    }
    // For 307 and 308 the target gets its own copies of header text and body, because the old
    // address is destroyed below. Once handed to Url_setPostBuffer they are not freed here: the
    // target owns them.
    if (keepsMethod(status) && isPost) {
      unsigned char *bodyCopy = nullptr;
      if (bodyLength > 0) {
        bodyCopy = (unsigned char *)Pal_Mem_malloc(bodyLength);
        if (bodyCopy == nullptr) {
          Pal_Mem_free(copy);
          Url_destroy(target);
          return Error_OutOfMemory;
        }
        memcpy(bodyCopy, body, bodyLength);
      }
      Url_setPostBuffer(target, nullptr, copy, bodyCopy, bodyLength);
      Url_setMethod(target, 1);
      Url_setFileData(target, Url_copyFileData(Url_getFileData(req->url)));
    } else {
      // For the other statuses the header text alone goes along; no body or method is set on the
      // target. This branch frees its copy itself.
      int err = copy[0] != 0 ? Url_addHeaders(target, copy) : 0;
      Pal_Mem_free(copy);
      if (err != 0) {
        Url_destroy(target);
        return Error_OutOfMemory;
      }
    }
  } else if (keepsMethod(status) && isPost) {
    unsigned char *bodyCopy = bodyLength > 0 ? (unsigned char *)Pal_Mem_malloc(bodyLength) : nullptr;
    if (bodyLength > 0 && bodyCopy == nullptr) {
      Url_destroy(target);
      return Error_OutOfMemory;
    }
    if (bodyCopy != nullptr) memcpy(bodyCopy, body, bodyLength);
    Url_setPostBuffer(target, nullptr, nullptr, bodyCopy, bodyLength);
    Url_setMethod(target, 1);
  }
  Url_setIdentifier(target, Url_getIdentifier(req->url));
  Url_setCacheRule(target, Url_getCacheRule(req->url));
  Url_destroy(req->redirectFrom);
  // The address that redirected is kept with its status as redirectFrom and redirectStatus,
  // replacing that of an earlier hop.
  req->redirectFrom = Url_copy(req->url);
  req->redirectStatus = status;
  // Swapping changes the address behind req->url while the pointer stays the same. target then
  // holds the old address, and destroying it frees that one.
  Url_swap(req->url, target);
  Url_destroy(target);
  if (req->redirectFrom == nullptr) return Error_OutOfMemory;
  // The new address is signed as the first was.
  if (Network_slot(req->ctx)->oauthSigner != nullptr) {
    // Signing comes after the swap, since it must cover the new address, and before
    // httpVeneer_setupFromUrl takes the request's settings from it.
    int err = OAuthSigner_signUrl(Network_slot(req->ctx)->oauthSigner, req->url);
    if (err != 0) return err;
  }

  // With a handler the next step is the caller's: the answer is drained, the connection given
  // back, and Http_Err_Redirected returned. Without one the connection is closed, and the 1
  // returned makes read_some_bytes go round again at the new address.
  if (req->handler != nullptr) {
    int err = scanLengthAndEncoding(req, status);
    if (err == 0) {
      limitDrain(req);
      err = HttpVeneer_suckData(req);
    }
    HttpVeneer_connRelease(req);
    HttpVeneer_notifyManagedConnection(req, HttpVeneer_ConnChanged);
    if (err == 0) err = httpVeneer_setupFromUrl(req);
    return err != 0 ? err : Http_Err_Redirected;
  }
  httpVeneer_killConnection(req, 1);
  int err = httpVeneer_setupFromUrl(req);
  return err != 0 ? err : 1;
}

/* ---- the read loop ---------------------------------------------------------------------------- */

// Whether an answer's body may be drained to keep its connection.
static void limitDrain(HttpVeneerRequest *req) {
  HttpVeneerState *s = httpVeneer_state(req->ctx);
  int64_t limit = s != nullptr && s->drainLimit > 0 ? s->drainLimit : 64 * 1024;
  // There is no point in draining a connection that will close anyway: the server said close, or
  // it speaks HTTP/1.0 and did not say keep-alive.
  bool keep = !(req->verdict == 1 || (req->minor == 0 && req->verdict != 2));
  if (!keep || req->head) {
    req->endOfData = 1;
    return;
  }
  // A body of unknown size could go on without end, and a large one costs more than a new
  // connection. With the default limit, 70000 bytes left means closing, 60000 means draining.
  if (req->chunked || req->contentLength < 0 || req->contentLength - req->serverPos > limit) {
    markClosing(req);
    req->endOfData = 1;
  }
}

// Hands every Set-Cookie value of the answer to the cookie store, which
// decides (and may ask the host) whether to keep it for the address the
// answer came from.
static void keepCookies(HttpVeneerRequest *req) {
  // The raw text is walked because Set-Cookie is commonly repeated and header_scan keeps one
  // position for a name. It runs before redirect swaps the address, so the cookies of a 3xx answer
  // are stored for the host that sent them.
  if (Network_slot(req->ctx)->cookies == nullptr || req->headerBuf == nullptr) return;
  const char *t = req->headerBuf;
  int n = req->headerLen;
  for (int i = 0; i + 11 <= n; i++) {
    if ((i > 0 && t[i - 1] != '\n') || !http_strncaseEQ(t + i, "set-cookie:", 11)) continue;
    int p = i + 11;
    while (p < n && blank(t[p])) p++;
    int e = p;
    while (e < n && t[e] != '\r' && t[e] != '\n') e++;
    char *value = httpVeneer_strndup(t + p, (size_t)(e - p));
    if (value == nullptr) {
      // Running out of memory costs the remaining cookies but not the answer: the condition is
      // noted and reading goes on.
      Error_setIgnoreErrOom();
      return;
    }
    Error_signalOomIfOom(Cookies_add(req->ctx, req->url, value, 1, 0));
    Pal_Mem_free(value);
    i = e;
  }
}

// Brings the request to the point where its final headers are in, then reads body bytes. The loop
// repeats for interim answers, followed redirects, answered 401 and 407, and one failed
// connection. With want at 0 it stops after the headers, which is what waitForHeaders uses.
static int read_some_bytes(HttpVeneerRequest *req, unsigned char *dst, size_t want, size_t *delivered,
                           size_t *rawCount) {
  *delivered = 0;
  // The caller has moved the read position since the last read. Going back, say to 50 with the
  // answer at 100, needs a new request. Going forward also does when ranges may be asked for;
  // otherwise the answer is kept and the bytes in between are skipped.
  if (req->conn != nullptr && req->responseStart != -1 && req->responseStart != req->readPos &&
      !(req->readPos > req->responseStart && (!req->rangeAllowed || req->rangeCount > 0))) {
    if (req->boundedRange) req->responseStart = -1;
    else httpVeneer_killConnection(req, 1);
  }
  // This window of the entity is read to its end. Marking that no answer is under way lets the
  // next window be asked for.
  if (req->boundedRange && req->headersComplete && req->endOfData) req->responseStart = -1;
  HttpVeneerState *s = httpVeneer_state(req->ctx);
  for (;;) {
    int retry = 0;
    httpVeneer_armDeadline(req);
    if (req->conn == nullptr) {
      // The caller wrote this request itself and it has already gone out, so it is not repeated
      // here on a new connection; the caller is told that the connection was lost.
      if (req->sentByCaller && req->requestWritten) {
        req->requestWritten = 0;
        return Http_Err_Dropped;
      }
      int err = HttpVeneer_connect(req, req->retry > 0);
      if (err == Http_Err_AuthRetry && req->tls && req->proxyCreds != nullptr) continue;
      if (err != 0) return err;
    }
    // Nothing is sent while an answer is under way, after an interim answer, or when the request
    // is already out. In each of those cases a second request would put the answers out of step.
    if (!req->after100 && req->responseStart == -1 && !req->requestWritten) {
      req->endOfData = 0;
      int err = httpVeneer_makeReadRequest(req, (int)want);
      if (err != 0) {
        // For these two errors the connection is left open; after any other failure part of the
        // request may have gone out, so the connection cannot serve again.
        if (err != Http_Err_RequestTooLong && err != Http_Err_BodyTooLarge) httpVeneer_killConnection(req, 1);
        return err;
      }
    }
    if (!req->headersComplete) {
      int err = HttpVeneer_readHeaders(req, &retry);
      if (err != 0) return err;
    }
    if (!retry && req->headersComplete && !req->headersProcessed) {
      // Set first, so that a block of headers is acted on once: later reads of the same answer
      // skip straight to the body.
      req->headersProcessed = 1;
      req->after100 = 0;
      // In "HTTP/1.1" position 7 is the minor version. Anything but 0 or 1 counts as 0, the more
      // cautious reading, under which the connection is kept only if the server says so.
      req->minor = req->headerLen > 7 && (req->headerBuf[7] == '0' || req->headerBuf[7] == '1') ? req->headerBuf[7] - '0' : 0;
      req->verdict = findConnectionValue(req->headerBuf, req->headerLen);
      if (req->verdict == 1 || (req->minor == 0 && req->verdict != 2)) markClosing(req);
      int status = httpVeneer_statusCode(req->headerBuf, req->headerLen);
      if (status == 0) return Http_Err_Protocol;
      // Switching protocols is never asked for: an answer that switches is
      // refused, not passed over as an interim one.
      if (status == 101) return Http_Err_Protocol;
      // An interim answer is discarded and the real one awaited on the same connection. after100
      // stops the request from being written again, and the counter stops a server that sends
      // interim answers without end.
      if (status >= 100 && status < 200 && req->conn != nullptr) {
        if (++req->informational > Http_MaxInformational - 1) return Http_Err_Protocol;
        httpVeneer_resetHeaderBuffer(req);
        req->after100 = 1;
        continue;
      }
      req->informational = 0;
      if (status == 404) httpVeneer_notify(req, 1, 2, 0, 3);
      req->status = status;
      keepCookies(req);
      if (s != nullptr && s->recordServerProperties) {
        uint32_t props[2] = {(uint32_t)req->minor, req->minor > 0 && req->verdict != 1 ? 1u : 0u};
        // A plain request through a proxy is answered by the proxy's connection, so the properties
        // are recorded for the proxy's address. Through a TLS tunnel they belong to the server.
        bool viaProxy = req->proxied && !req->tls;
        Error_signalOomIfOom(HttpVeneer_setServerProperties(req->ctx, props, viaProxy ? req->proxyHost : req->host,
                                                            viaProxy ? req->proxyPort : req->port));
      }
      // The caller's condition failed. HttpVeneer_read then returns Http_Err_NotModified on later
      // calls instead of reading.
      if (status == 304 || status == 412) req->conditionsMet = 0;
      if (status == 301 || status == 302 || status == 303 || keepsMethod(status)) {
        int r = redirect(req, status);
        if (r == 1) continue;
        if (r != 0) return r;
      } else if ((status == 401 && !signedByCaller(req)) || (status == 407 && req->proxied && !req->tls)) {
        HttpCredentials **slot = status == 401 ? &req->serverCreds : &req->proxyCreds;
        int err = httpVeneer_authorise(req, slot, status == 401 ? Http_AuthServer : Http_AuthProxy);
        if (err != 0) return err;
        // With no credentials to offer, the slot stays null and the 401 or 407 goes on below as
        // the response. With some, the request is repeated: by the caller when there is a handler,
        // otherwise by this loop on a new connection.
        if (*slot != nullptr) {
          if (req->handler != nullptr) {
            err = scanLengthAndEncoding(req, status);
            if (err == 0) {
              limitDrain(req);
              err = HttpVeneer_suckData(req);
            }
            HttpVeneer_connRelease(req);
            req->retry = 0;
            return err != 0 ? err : Http_Err_AuthRetry;
          }
          httpVeneer_killConnection(req, 1);
          continue;
        }
      }
      int err = scanLengthAndEncoding(req, status);
      // The first part's header is read now, so that responseStart and contentLength describe that
      // part before any body byte is asked for.
      if (err == 0 && req->multipart && readPartHeader(req) != 0) err = Http_Err_Protocol;
      if (err != 0) return err;
      if (status != 200)
        sendStatusCode(req);
      if (status < 400) {
        // Credentials are stored once an answer below 400 shows that they were accepted, so wrong
        // ones are not remembered.
        httpVeneer_Creds_store(req, req->serverCreds);
        if (req->proxied && !req->tls) httpVeneer_Creds_store(req, req->proxyCreds);
      }
    }
    if (retry || req->conn == nullptr) {
      if (req->sentByCaller && req->conn == nullptr) {
        req->requestWritten = 0;
        return Http_Err_Dropped;
      }
      if (retry) {
        if (req->handler != nullptr) return Http_Err_ConnectionFailed;
        // One new attempt covers a kept connection the server had already closed. A second failure
        // is reported, so a dead server does not cause a loop.
        if (++req->retry > 1) return Http_Err_ConnectionFailed;
        req->requestWritten = 0;
      }
      continue;
    }
    break;
  }
  // These answers have no body. Without this, a missing length would be read as a body that lasts
  // until the peer closes, and the call would wait for it.
  if ((req->status == 304 || req->status == 412) && req->contentLength < 0 && !req->chunked) {
    if (!req->endOfData) notifyNetworkActivity(req, 3, 0);
    req->endOfData = 1;
    return 0;
  }
  // A 204 answer ends at its header block: bytes after it are no body, and
  // no answer to the next request either, so the connection is not kept.
  if (req->status == 204) {
    if (!req->endOfData) {
      notifyNetworkActivity(req, 3, 0);
      markClosing(req);
    }
    req->endOfData = 1;
    return 0;
  }
  if (req->status == 205) {
    // A 205 should carry no content, so whatever was sent is discarded and the caller sees an
    // empty body.
    limitDrain(req);
    int err = HttpVeneer_suckData(req);
    req->endOfData = 1;
    return err;
  }
  if (req->rangeCount > 0 && req->status != 200 && req->status != 206) {
    // An answer that is neither the ranges nor the whole body gives no bytes.
    markClosing(req);
    req->endOfData = 1;
    return 0;
  }
  // The request for headers alone ends here, with endOfData untouched so that a later read can
  // fetch the body.
  if (want == 0) return 0;
  if (req->head) {
    req->endOfData = 1;
    return 0;
  }
  return HttpVeneer_readData(req, dst, want, delivered, rawCount);
}

// Reads the ranges of the list one after another; the end comes after the
// last. Within one answer the reader skips forward to the next range (to
// the next part of a multipart answer); a range behind the answer's
// position, or past its end, is asked for again with those left.
static int readRanges(HttpVeneerRequest *req, unsigned char *dst, size_t want, size_t *total) {
  int err = 0;
  while (err == 0 && *total < want && req->rangeCount > 0) {
    const HttpVeneer_Range *r = &req->ranges[req->rangeIndex];
    int64_t left = r->length - req->rangeDelivered;
    // The position is worked out anew on each pass: a range at 100 of length 50 with 20 bytes
    // delivered gives readPos 120 and at most 30 more to ask for. read_some_bytes then skips
    // forward or sends a new request as needed.
    req->readPos = r->offset + req->rangeDelivered;
    size_t ask = want - *total;
    if ((int64_t)ask > left) ask = (size_t)left;
    size_t got = 0;
    err = read_some_bytes(req, dst + *total, ask, &got, nullptr);
    *total += got;
    req->rangeDelivered += (int64_t)got;
    if (err != 0) break;
    if (req->status != 200 && req->status != 206) {
      // The server refused the ranges, and read_some_bytes has set endOfData. Without the list,
      // HttpVeneer_read treats the request as ended.
      httpVeneer_dropRanges(req);
      break;
    }
    if (req->rangeDelivered == r->length) {
      if (++req->rangeIndex == req->rangeCount) {
        // Whatever of the answer is left goes with its connection.
        if (req->conn != nullptr && !(req->endOfData && !req->multipart)) HttpVeneer_destroyConnection(req);
        httpVeneer_dropRanges(req);
        req->endOfData = 1;
        break;
      }
      req->rangeDelivered = 0;
      continue;
    }
    if (got > 0) continue;
    if (!req->endOfData) {
      err = Http_Err_Protocol; // nothing delivered and no end: never spin
      break;
    }
    // The answer (or its part) ended before the range did.
    if (req->multipart && req->conn != nullptr && req->serverPos == req->contentLength) {
      err = readPartHeader(req);
      if (err != 1) continue;
      err = 0;
    }
    // A server that keeps sending less than was asked for would cause request after request. The
    // count of ranges sets the limit.
    if (req->rangeRequests > req->rangeCount) {
      err = Http_Err_Protocol;
      break;
    }
    // Makes way for a new request: the connection is kept only if a single-part answer was read to
    // its end. The fields cleared below are what read_some_bytes checks before it writes again.
    httpVeneer_killConnection(req, req->multipart || req->conn == nullptr || !req->endOfData);
    Pal_Mem_free(req->boundary);
    req->boundary = nullptr;
    req->multipart = 0;
    req->endOfData = 0;
    req->requestWritten = 0;
    req->contentLength = -1;
  }
  return err;
}

// *length holds the room in dst on entry and the bytes delivered on return, which may be more than
// 0 along with an error. Success with fewer bytes than asked for means the body has ended. A call
// with no room returns 0 without touching the connection.
int HttpVeneer_read(HttpVeneerRequest *req, void *dst, size_t *length, size_t *rawCount) {
  if (rawCount != nullptr) *rawCount = 0;
  if (req == nullptr || length == nullptr) return Http_Err_Missing;
  size_t want = *length;
  *length = 0;
  if (want == 0) return 0;
  if (!req->conditionsMet) return Http_Err_NotModified;
  if (req->endOfData && req->rangeCount == 0) return 0;
  // Reading past the known end is an error. Compressed answers are left out because contentLength
  // counts compressed bytes while readPos counts decoded ones.
  if (req->contentLength >= 0 && req->inflater == nullptr && req->headersComplete &&
      req->readPos > req->contentLength && req->rangeCount == 0)
    return Http_Err_Protocol;
  size_t total = 0;
  int err = 0;
  if (req->rangeCount > 0) {
    err = readRanges(req, (unsigned char *)dst, want, &total);
  } else {
    do {
      size_t got = 0;
      err = read_some_bytes(req, (unsigned char *)dst + total, want - total, &got, rawCount);
      total += got;
    } while (err == 0 && total < want && !req->endOfData && req->conditionsMet);
  }
  // The errors listed here were dealt with where they arose, or leave a connection that can still
  // be used. After any other the state of the stream is unknown, so the connection is closed.
  if (err != 0 && err != Http_Err_Redirected && err != Http_Err_AuthRetry && err != Http_Err_TooManyRedirects &&
      err != Http_Err_RedirectRefused && err != Http_Err_RequestTooLong && err != Http_Err_BodyTooLarge &&
      !(err == Tcp_Err_ReceiveTimeout && req->handler != nullptr))
    httpVeneer_killConnection(req, 1);
  *length = total;
  if (err != 0) return err;
  if (req->endOfData && req->rangeCount == 0) {
    // The answer has been read to its end: the next one has its own time.
    req->deadlineOpen = 0;
    httpVeneer_applyDeadline(req);
  }
  // Checked after the bytes are counted, so *length is right even when shutdown is reported.
  return Pal_Thread_testShutdown(req->ctx) ? Error_Shutdown : 0;
}

// The headers of the answer under way, reading them (and sending the request
// first) when they are not in yet. An exchange that has ended, its answer
// dropped after a failure, a drain or a redirect, is not started again by a
// question about it: that would send the request (a POST's body too) a
// second time and wait on the server. It answers from what it kept (the
// status), or 808 when no status line ever came; only a read sends again.
static int waitForHeaders(HttpVeneerRequest *req) {
  if (req->headersComplete && req->headersProcessed) return 0;
  if (req->endOfData) return 0;
  // Comes after the test for complete headers, so an answer that is still at hand is preferred to
  // the remembered status.
  if (req->exchangeDone) return req->status != 0 ? 0 : Http_Err_Protocol;
  size_t got = 0;
  int err = read_some_bytes(req, nullptr, 0, &got, nullptr);
  if (err != 0 && err != Http_Err_Redirected && err != Http_Err_AuthRetry) httpVeneer_killConnection(req, 1);
  return err;
}

/* ---- information ------------------------------------------------------------------------------- */

int HttpVeneer_openConditional(HttpVeneerRequest **out, Url *url, uint32_t flags, uint32_t *granted,
                               Kelda_Context *ctx, int64_t time, const char *etag, int *met) {
  int err = HttpVeneer_open(out, url, flags, granted, ctx);
  if (err != 0) return err;
  HttpVeneer_setCondition(*out, time, etag);
  // Sends the request and waits for the headers at once, because whether the condition was met is
  // known only from the status. On failure the request is closed and *out set to null, so the
  // caller has nothing to release.
  err = waitForHeaders(*out);
  (*out)->etag = nullptr;
  if (err != 0) {
    HttpVeneer_close(*out);
    *out = nullptr;
    return err;
  }
  if (met != nullptr) *met = (*out)->conditionsMet;
  return 0;
}

int HttpVeneer_getConditionsMet(HttpVeneerRequest *req, int *met) {
  if (req == nullptr || met == nullptr) return Http_Err_Missing;
  // *met is filled in even when this fails, so the error must be looked at before the value is
  // used.
  int err = waitForHeaders(req);
  *met = req->conditionsMet;
  return err;
}

// Returns a new string the caller frees, or null if the value names no file. For attachment;
// filename="a;b.txt" the quotes protect the semicolon and the result is a;b.txt; unquoted, the
// name would end at a, with trailing blanks trimmed. A missing closing quote takes the rest of the
// value.
static uint16_t *fileNameFrom(const char *value, int length) {
  for (int i = 0; i + 8 <= length; i++) {
    if (!http_strncaseEQ(value + i, "filename", 8)) continue;
    int p = i + 8;
    while (p < length && (blank(value[p]) || value[p] == '=')) p++;
    if (p < length && value[p] == '"') {
      int s = ++p;
      while (p < length && value[p] != '"') p++;
      return httpVeneer_utf16(value + s, (size_t)(p - s));
    }
    int s = p;
    while (p < length && value[p] != ';') p++;
    while (p > s && blank(value[p - 1])) p--;
    return httpVeneer_utf16(value + s, (size_t)(p - s));
  }
  return nullptr;
}

int HttpVeneer_getInfo(HttpVeneerRequest *req, int64_t *length, uint16_t **mimeType, uint16_t **charset,
                       uint16_t **fileName, int64_t *lastModified, char **etag, int *status) {
  // The string results and the date are reset before anything can fail, so a caller may free them
  // after an error. length and status are not: they keep the caller's value unless there is
  // something to report.
  if (mimeType != nullptr) *mimeType = nullptr;
  if (charset != nullptr) *charset = nullptr;
  if (fileName != nullptr) *fileName = nullptr;
  if (etag != nullptr) *etag = nullptr;
  if (lastModified != nullptr) *lastModified = -1;
  if (req == nullptr) return Http_Err_Missing;
  int err = waitForHeaders(req);
  if (err != 0) return err;
  // Not reported for compressed answers, since it counts the bytes sent and the caller will
  // receive a different number.
  if (length != nullptr && req->contentLength >= 0 && req->inflater == nullptr) *length = req->contentLength;
  if (status != nullptr) *status = req->status;
  int n = 0;
  const char *v = httpVeneer_headerValue(req, Hdr_ContentType, &n);
  if (v != nullptr && mimeType != nullptr) {
    int e = 0;
    while (e < n && v[e] != ';' && v[e] != ' ') e++;
    *mimeType = httpVeneer_utf16(v, (size_t)e);
    const char *semi = (const char *)memchr(v, ';', (size_t)n);
    if (semi != nullptr && charset != nullptr) {
      int rest = n - (int)(semi - v);
      for (int i = 0; i + 8 <= rest; i++) {
        if (!http_strncaseEQ(semi + i, "charset=", 8)) continue;
        const char *c = semi + i + 8;
        int cl = rest - i - 8;
        // A quoted charset without its closing quote is left out, not guessed at. The quotes
        // themselves are not part of the result.
        if (cl > 0 && *c == '"') {
          const char *q = (const char *)memchr(c + 1, '"', (size_t)cl - 1);
          if (q != nullptr) *charset = httpVeneer_utf16(c + 1, (size_t)(q - c - 1));
        } else {
          int e2 = 0;
          while (e2 < cl && !blank(c[e2])) e2++;
          *charset = httpVeneer_utf16(c, (size_t)e2);
        }
        break;
      }
    }
  }
  v = httpVeneer_headerValue(req, Hdr_ContentDisposition, &n);
  if (v != nullptr && fileName != nullptr) *fileName = fileNameFrom(v, n);
  v = httpVeneer_headerValue(req, Hdr_LastModified, &n);
  if (v != nullptr && lastModified != nullptr) {
    Pal_tm tm;
    char zone[8] = {};
    // A date that cannot be parsed leaves the -1 set above, the same as a missing header.
    if (Time_parseHttpDate(v, n, &tm, zone) == 0) *lastModified = Time_mktimeUtc(&tm);
  }
  v = httpVeneer_headerValue(req, Hdr_ETag, &n);
  if (v != nullptr && etag != nullptr) *etag = httpVeneer_strndup(v, (size_t)n);
  return 0;
}

// The name is given with its colon, as in "ETag:". A header that is not there is no error: the
// call returns 0 and *value stays null, so both must be checked. A string returned is the caller's
// to free.
int HttpVeneer_getHeader(HttpVeneerRequest *req, const char *name, char **value) {
  if (value != nullptr) *value = nullptr;
  if (req == nullptr || name == nullptr || value == nullptr) return Http_Err_Missing;
  int err = waitForHeaders(req);
  if (err != 0) return err;
  // For a 401 this value is reported whatever the server sent, so that a caller who goes by it
  // does not cache the refusal.
  if (req->status == 401 && http_strcaseEQ(name, "Cache-Control:")) {
    *value = httpVeneer_strdup("no-cache");
    return *value != nullptr ? 0 : Error_OutOfMemory;
  }
  if (req->headerBuf == nullptr) return 0;
  const char *v = Fs_httpHeaderScan(req->headerBuf, (size_t)req->headerLen, name, strlen(name));
  if (v == nullptr) return 0;
  while (blank(*v)) v++;
  size_t n = 0;
  while (v[n] != 0 && v[n] != '\r' && v[n] != '\n') n++;
  *value = httpVeneer_strndup(v, n);
  return *value != nullptr ? 0 : Error_OutOfMemory;
}

// Returns a copy of the header text without its status line, to be freed by the caller. The line
// ends between the headers are kept as they came.
int HttpVeneer_getAllHeaders(HttpVeneerRequest *req, char **text) {
  if (text != nullptr) *text = nullptr;
  if (req == nullptr || text == nullptr) return Http_Err_Missing;
  int err = waitForHeaders(req);
  if (err != 0 || req->headerBuf == nullptr) return err;
  const char *p = req->headerBuf;
  const char *end = p + req->headerLen;
  while (p < end && *p != '\r' && *p != '\n') p++;
  while (p < end && (*p == '\r' || *p == '\n')) p++;
  *text = httpVeneer_strndup(p, (size_t)(end - p));
  return *text != nullptr ? 0 : Error_OutOfMemory;
}

int HttpVeneer_getStatusText(HttpVeneerRequest *req, char **text) {
  if (text != nullptr) *text = nullptr;
  if (req == nullptr || text == nullptr) return Http_Err_Missing;
  int err = waitForHeaders(req);
  if (err != 0) return err;
  const char *p = req->headerBuf;
  if (p == nullptr) return Http_Err_NoReason;
  const char *end = p + req->headerLen;
  while (p < end && *p != ' ') p++;
  while (p < end && *p == ' ') p++;
  while (p < end && *p >= '0' && *p <= '9') p++;
  while (p < end && *p == ' ') p++;
  const char *e = p;
  while (e < end && *e != '\r' && *e != '\n') e++;
  if (e == p) return Http_Err_NoReason;
  *text = httpVeneer_strndup(p, (size_t)(e - p));
  return *text != nullptr ? 0 : Error_OutOfMemory;
}

// Copies a zero-terminated UTF-16 string with its terminator. Null comes back both for a null
// input and for lack of memory, and the caller cannot tell the two apart.
static uint16_t *copy16(const uint16_t *s) {
  if (s == nullptr) return nullptr;
  size_t n = 0;
  while (s[n] != 0) n++;
  auto *out = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (out != nullptr) memcpy(out, s, (n + 1) * sizeof(uint16_t));
  return out;
}

// The structure owns its four strings, and all of it is freed here. HttpVeneer_getCertInfo fills
// in copies, so the connection's own strings are not affected.
void HttpVeneer_freeCertInfo(HttpVeneer_CertInfo *d) {
  if (d == nullptr) return;
  Pal_Mem_free(d->subject);
  Pal_Mem_free(d->subjectCommonName);
  Pal_Mem_free(d->issuer);
  Pal_Mem_free(d->issuerCommonName);
  Pal_Mem_free(d);
}

// *state becomes 0 without TLS, 2 when the date is outside the certificate's period or problems
// were recorded, and 1 otherwise. details may be null; if not, *details must be null or a
// structure from an earlier call, because its strings are freed and replaced.
int HttpVeneer_getCertInfo(HttpVeneerRequest *req, int *state, HttpVeneer_CertInfo **details) {
  if (req == nullptr || state == nullptr) return Http_Err_Missing;
  *state = 0;
  if (!req->tls || req->ssl == nullptr) {
    if (details != nullptr) {
      HttpVeneer_freeCertInfo(*details);
      *details = nullptr;
    }
    return 0;
  }
  int64_t now = (int64_t)Pal_time(nullptr);
  // A limit of 0 means that no date is known on that side, and it is not tested. Both end points
  // count as inside the period.
  bool outside = (req->ssl->notBefore != 0 && now < req->ssl->notBefore) ||
                 (req->ssl->notAfter != 0 && now > req->ssl->notAfter);
  *state = outside || req->ssl->problems != 0 ? 2 : 1;
  if (details == nullptr) return 0;
  if (*details == nullptr) {
    *details = (HttpVeneer_CertInfo *)Pal_Mem_calloc(1, sizeof(HttpVeneer_CertInfo));
    if (*details == nullptr) return Error_OutOfMemory;
  }
  HttpVeneer_CertInfo *d = *details;
  Pal_Mem_free(d->subject);
  Pal_Mem_free(d->subjectCommonName);
  Pal_Mem_free(d->issuer);
  Pal_Mem_free(d->issuerCommonName);
  // The old strings were freed just above, so each pointer must be replaced here. If a copy fails
  // its field is null, and the call still returns 0.
  d->subject = copy16(req->ssl->subject);
  d->subjectCommonName = copy16(req->ssl->subjectCommonName);
  d->issuer = copy16(req->ssl->issuer);
  d->issuerCommonName = copy16(req->ssl->issuerCommonName);
  // The result fields have 32 bits. A time that does not fit becomes 0, the value for an unknown
  // date, instead of being cut to a wrong one.
  d->notBefore = req->ssl->notBefore > 0 && req->ssl->notBefore < 0xFFFFFFFF ? (uint32_t)req->ssl->notBefore : 0;
  d->notAfter = req->ssl->notAfter > 0 && req->ssl->notAfter < 0xFFFFFFFF ? (uint32_t)req->ssl->notAfter : 0;
  return 0;
}
