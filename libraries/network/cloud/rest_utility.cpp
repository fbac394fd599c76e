// The REST toolkit; see rest_utility.h.
#include "libraries/network/cloud/rest_utility.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/network/cloud/cloud_test.h"
#include "libraries/network/cloud/json_parser.h"
#include "libraries/network/network_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/strings/text/percent.h"

namespace {

// Turns a method, an address and a parameter list into a request, reads the reply whole and folds
// it into one map. RESTUtility_request builds the path text and the full URL, adds a form body for
// anything but GET, and hands the URL to RESTUtility_executeRequest, which opens it, has
// RESTUtility_parseAsJSON read and interpret the reply, and closes the file. Reading and
// interpreting are separate steps, so a reply obtained elsewhere can go straight to
// RESTUtility_parseReply. Nothing is kept between calls: texts are gathered in local buffers or in
// one the caller gives.
int append(String_Buffer *buffer, const char *text) { return String_Buffer_append(text, -1, buffer); }

// Reacts to out of memory alone; a caller that needs the other codes must still test or return err
// itself.
void ignoreOom(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// The pairs of a parameter list, name=value joined by "&", each value
// encoded by the e-mail set for "email" and the password set otherwise
// (both keep only unreserved characters, so the text is also a valid form
// body).
int appendPairs(const char *const *parameters, String_Buffer *out) {
  int err = 0;
  // Turns false with the first pair written, not the first pair seen, so a skipped pair leaves no
  // stray separator: "a" with a null value followed by "b" with "1" gives "b=1".
  bool first = true;
  for (const char *const *p = parameters; err == 0 && p[0] != nullptr; p += 2) {
    if (p[1] == nullptr) continue;
    if (!first) err = append(out, "&");
    first = false;
    // The name goes in unencoded, so it must hold no character with a meaning of its own in a
    // query or form body.
    if (err == 0) err = append(out, p[0]);
    if (err == 0) err = append(out, "=");
    int table = strcmp(p[0], "email") == 0 ? PecentEncoding_TableEmail : PecentEncoding_TablePassword;
    char *encoded = nullptr;
    PecentEncoding_percentEncodeUtf8(p[1], table, &encoded);
    if (err == 0) err = append(out, encoded != nullptr && encoded[0] != 0 ? encoded : p[1]);
    Pal_Mem_free(encoded);
  }
  return err;
}

// Makes the map when the caller has none yet, so an error text has somewhere to go even when
// reading failed before RESTUtility_parseReply was reached.
int putError(StringMap **map, const char *text) {
  if (*map == nullptr && (*map = StringMap_create()) == nullptr) return Error_OutOfMemory;
  return StringMap_put(*map, "ERROR", text);
}

} // namespace

int RESTUtility_create(void) { return 0; }
void RESTUtility_destroy(void) {}
const char *RESTUtility_defaultProtocol(void) { return "http"; }
const char *RESTUtility_secureProtocol(void) { return "https"; }

int RESTUtility_buildURL(const char *path, int apiVersion, const char *const *parameters, char **text) {
  *text = nullptr;
  char version[16];
  str_format(version, sizeof version, "/%d", apiVersion);
  String_Buffer out;
  String_Buffer_initialise(&out);
  int err = append(&out, version);
  for (const char *p = path != nullptr ? path : ""; err == 0 && *p != 0; p++) {
    // The tests run left to right and stop at the terminator, so a "%" at the end of the path is
    // not read past. p moves by 2 here and by 1 in the loop, which skips all three characters:
    // with version 1, "/files%2Fa+b" becomes "/1/files/a%20b".
    if (p[0] == '%' && p[1] == '2' && (p[2] == 'F' || p[2] == 'f')) {
      err = append(&out, "/");
      p += 2;
    } else if (*p == '+') {
      err = append(&out, "%20");
    } else {
      err = String_Buffer_append(p, 1, &out);
    }
  }
  if (err == 0 && parameters != nullptr) {
    // The "?" is written for a given list even when no pair of it is usable; a null list leaves
    // the path without one.
    err = append(&out, "?");
    if (err == 0) err = appendPairs(parameters, &out);
  }
  if (err == 0) err = String_Buffer_claim(&out, text);
  String_Buffer_free(&out);
  if (err != 0) *text = nullptr;
  return err != 0 ? Error_OutOfMemory : 0;
}

int RESTUtility_buildFullURL(const char *scheme, const char *host, int port, const char *path, void *,
                             Url **url) {
  *url = nullptr;
  if (scheme == nullptr || host == nullptr) return Error_MissingArgument;
  String_Buffer out;
  String_Buffer_initialise(&out);
  int err = append(&out, scheme);
  if (err == 0) err = append(&out, "://");
  if (err == 0) err = append(&out, host);
  // Only 80 is left out, whatever the scheme: "https" with port 443 gets ":443" written.
  if (err == 0 && port != 80) {
    char text[16];
    str_format(text, sizeof text, ":%d", port);
    err = append(&out, text);
  }
  if (err == 0 && path != nullptr) err = append(&out, path);
  char *text = nullptr;
  if (err == 0) err = String_Buffer_claim(&out, &text);
  String_Buffer_free(&out);
  if (err != 0) return Error_OutOfMemory;
  *url = Url_createFromUtf8(text);
  Pal_Mem_free(text);
  // A null URL, whatever the cause, is reported as out of memory.
  return *url != nullptr ? 0 : Error_OutOfMemory;
}

int RESTUtility_open(Kelda_Context *ctx, const Url *url, File **file) {
  return File_open(url, File_Mode_Read, file, nullptr, ctx);
}

int RestUtility_close(File *file) {
  int err = File_close(file);
  ignoreOom(err);
  return err;
}

int RESTUtility_appendBytes(String_Buffer *buffer, const void *data, size_t n) {
  if (n == 0) return 0;
  // The buffer holds text: the bytes are copied with a terminator first (a
  // NUL inside them ends the text).
  char *copy = (char *)Pal_Mem_malloc(n + 1);
  if (copy == nullptr) return Error_OutOfMemory;
  memcpy(copy, data, n);
  copy[n] = 0;
  int err = String_Buffer_append(copy, (long)n, buffer);
  Pal_Mem_free(copy);
  return err;
}

int RESTUtility_readIntoBuffer(File *file, String_Buffer *buffer) {
  // Gathered in one block and appended once, so a long reply costs one pass.
  char *all = nullptr;
  size_t length = 0, capacity = 0;
  int err = 0;
  // Each successful File_read is answered by one File_readDone that gives the bytes used, on the
  // out-of-memory path too. The bytes are copied before that call, as they are only lent by the
  // file.
  for (;;) {
    const unsigned char *data = nullptr;
    size_t n = 0;
    err = File_read(file, 4096, &data, &n);
    if (err != 0) break;
    if (n == 0) {
      err = File_readDone(file, 0);
      break;
    }
    // The 1 keeps room for the terminator. With reads of 4096 bytes, a reply of 10000 starts with
    // a block of 8192, needs 8193 at the second read and grows to 16384, and the rest fits.
    if (length + n + 1 > capacity) {
      size_t grown = capacity < 4096 ? 8192 : capacity * 2;
      while (grown < length + n + 1) grown *= 2;
      char *bigger = (char *)Pal_Mem_realloc(all, grown);
      if (bigger == nullptr) {
        File_readDone(file, n);
        err = Error_OutOfMemory;
        break;
      }
      all = bigger;
      capacity = grown;
    }
    memcpy(all + length, data, n);
    length += n;
    err = File_readDone(file, n);
    if (err != 0) break;
  }
  // On an error the gathered bytes are dropped and buffer stays as it was. Empty content leaves
  // all null, and buffer is not touched either.
  if (err == 0 && all != nullptr) {
    all[length] = 0;
    // An empty buffer takes the block over, and the null keeps the free below from releasing it.
    // Otherwise the text is copied behind what is already there.
    if (buffer->string == nullptr) {
      String_Buffer_set(buffer, all);
      all = nullptr;
    } else {
      err = String_Buffer_append(all, -1, buffer);
    }
  }
  Pal_Mem_free(all);
  return err;
}

// Only status 200 with a non-empty body is a success. A reply of 404 "Not Found" stores ERROR "Not
// Found" and ERROR_CODE "404" and still returns 0, so the return value alone does not tell whether
// the service did what was asked. A 200 without a body takes the same path and is reported under
// ERROR.
int RESTUtility_parseReply(int status, const char *statusText, const char *body, StringMap **map) {
  if (*map == nullptr && (*map = StringMap_create()) == nullptr) return Error_OutOfMemory;
  StringMap *m = *map;
  bool hasBody = body != nullptr && body[0] != 0;
  int err = 0;
  if (status == 200 && hasBody) {
    // The bare text OK is not JSON, so it is answered before the parser sees it.
    if (strcmp(body, "OK") == 0) return StringMap_put(m, "RESULT", "OK");
    JSONParser *parser = nullptr;
    StringMap *tree = nullptr;
    err = JSONParser_create(&parser);
    // The steps stop at the first failure, whatever its cause, and both keys are then removed, so
    // no tree is left without its text.
    if (err == 0 && JSONParser_parse(parser, body, &tree) == 0 && StringMap_putMap(m, "body", tree) == 0 &&
        StringMap_put(m, "RESULT", body) == 0) {
      err = 0;
    } else {
      StringMap_remove(m, "body");
      StringMap_remove(m, "RESULT");
      err = 1;
      ignoreOom(StringMap_put(m, "ERROR", "Bad JSON From Server"));
    }
    StringMap_destroy(&tree);
    JSONParser_destroy(&parser);
    return err;
  }
  // Nothing is stored in this case; RESTUtility_parseAsJSON then supplies an error text of its
  // own.
  if (statusText == nullptr) return 1;
  char code[16];
  str_format(code, sizeof code, "%d", status);
  err = StringMap_put(m, "ERROR", statusText);
  if (err == 0) err = StringMap_put(m, "ERROR_CODE", code);
  if (err == 0 && hasBody) err = StringMap_put(m, "RESULT", body);
  return err;
}

int RESTUtility_parseAsJSON(File *file, String_Buffer *buffer, StringMap **map) {
  // A reply whose status cannot be had counts as 400 and so takes the error path.
  int status = 400;
  void *value = nullptr;
  if (File_getInfo(file, File_Info_HttpStatus, &value) == 0 && value != nullptr) status = *(int *)value;
  String_Buffer own;
  String_Buffer_initialise(&own);
  // In a caller's buffer the reply is added behind any text already there, and the whole is then
  // claimed as the body.
  String_Buffer *b = buffer != nullptr ? buffer : &own;
  int err = file != nullptr ? RESTUtility_readIntoBuffer(file, b) : 0;
  char *body = nullptr;
  if (err == 0) err = String_Buffer_claim(b, &body);
  if (err != 0) {
    String_Buffer_free(&own);
    ignoreOom(putError(map, "server response read problem"));
    return err;
  }
  const char *statusText = nullptr;
  int textErr = 0;
  // The reverse of the success test in RESTUtility_parseReply, so the status text is fetched only
  // when it is needed there. It belongs to the file: it is not freed here and has to be used
  // before the file is closed.
  if (status != 200 || body == nullptr || body[0] == 0) {
    value = nullptr;
    textErr = file != nullptr ? File_getInfo(file, File_Info_StatusText, &value) : 1;
    if (textErr == 0 && value != nullptr) statusText = (const char *)value;
    else if (textErr == 0) textErr = 1;
  }
  err = RESTUtility_parseReply(status, statusText, body, map);
  // A failure for want of a status text is returned as the error File_getInfo gave, or 1 when it
  // gave none. For a bad JSON body textErr is still 0 and the code stays.
  if (err != 0 && statusText == nullptr && textErr != 0) err = textErr;
  Pal_Mem_free(body);
  String_Buffer_free(&own);
  // Fills in a text only where none was stored, so "Bad JSON From Server" is not overwritten.
  if (err != 0 && (*map == nullptr || !StringMap_exists(*map, "ERROR"))) ignoreOom(putError(map, "unknown"));
  return err;
}

int RESTUtility_executeRequest(Kelda_Context *ctx, const Url *url, StringMap **map) {
  File *file = nullptr;
  int err = RESTUtility_open(ctx, url, &file);
  // A failed open leaves the map as it was, so the code is the only sign of it.
  if (err != 0) return err;
  err = RESTUtility_parseAsJSON(file, nullptr, map);
  RestUtility_close(file);
  return err;
}

int RESTUtility_request(const char *method, const char *scheme, const char *host, int port, const char *path,
                        int apiVersion, const char *const *parameters, void *owner, StringMap **map) {
  if (owner == nullptr || method == nullptr) return Error_MissingArgument;
  Kelda_Context *ctx = *(Kelda_Context **)owner;
  bool get = strcmp(method, "GET") == 0;
  char *pathText = nullptr;
  int err = RESTUtility_buildURL(path, apiVersion, get ? parameters : nullptr, &pathText);
  if (err != 0) return err;
  Url *url = nullptr;
  err = RESTUtility_buildFullURL(scheme, host, port, pathText, nullptr, &url);
  Pal_Mem_free(pathText);
  if (err != 0) return err;
  if (!get && parameters != nullptr) {
    // The parameters of any other method go as a form body.
    String_Buffer form;
    String_Buffer_initialise(&form);
    err = appendPairs(parameters, &form);
    char *body = nullptr;
    if (err == 0) err = String_Buffer_claim(&form, &body);
    String_Buffer_free(&form);
    char *header = nullptr;
    static const char kForm[] = "Content-Type: application/x-www-form-urlencoded\r\n";
    if (err == 0 && (header = (char *)Pal_Mem_malloc(sizeof kForm)) == nullptr) err = Error_OutOfMemory;
    if (err == 0) {
      memcpy(header, kForm, sizeof kForm);
      size_t n = body != nullptr ? strlen(body) : 0;
      // An empty form is sent as a null body of length 0, with its content type still set.
      if (n == 0) {
        Pal_Mem_free(body);
        body = nullptr;
      }
      // The URL takes over header and body, which is why body is cleared here and header is not
      // freed.
      Url_setPostBuffer(url, nullptr, header, (unsigned char *)body, (uint32_t)n);
      body = nullptr;
    }
    Pal_Mem_free(body);
  }
  if (err == 0 && !get) Url_setMethod(url, 1);
  if (err == 0 && ctx != nullptr && Network_slot(ctx)->cloudTest != nullptr) {
    char *full = Url_toUtf8String(url, Url_All);
    CloudTest_check(Network_slot(ctx)->cloudTest, CloudTest_RequestUrl, full);
    Pal_Mem_free(full);
  }
  if (err == 0) err = RESTUtility_executeRequest(ctx, url, map);
  Url_destroy(url);
  return err;
}

int RESTUtility_fetch(Kelda_Context *ctx, const Url *url, char **text) {
  // *text is not written in this case, so a caller that reads it afterwards must have set it
  // beforehand.
  if (ctx == nullptr || url == nullptr || text == nullptr) return 0;
  *text = nullptr;
  File *file = nullptr;
  int err = RESTUtility_open(ctx, url, &file);
  if (err != 0) return err;
  String_Buffer b;
  String_Buffer_initialise(&b);
  err = RESTUtility_readIntoBuffer(file, &b);
  if (err == 0) err = String_Buffer_claim(&b, text);
  String_Buffer_free(&b);
  RestUtility_close(file);
  return err;
}
