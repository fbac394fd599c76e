// The cloud-storage file service; see dropbox_fss.h.
#include "libraries/network/cloud/dropbox_fss.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/file_path.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/files/url_text.h"
#include "libraries/network/multipart.h"
#include "libraries/network/network_fss.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/percent.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustring.h"

namespace {

const char kMarker[] = "/0/files/dropbox/";

void ignoreOom(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// "https://", the host of the setting and the text of tail, as a new 16-bit
// text; the tail is emptied. Null when err is set or memory runs out.
uint16_t *serviceUrl(Kelda_Context *ctx, int which, String_Buffer *tail, int err) {
  char *tailText = nullptr;
  if (err == 0) err = String_Buffer_claim(tail, &tailText);
  String_Buffer_free(tail);
  char *host = err == 0 ? FilePath_serviceHost(ctx, which) : nullptr;
  String_Buffer b;
  String_Buffer_initialise(&b);
  if (host == nullptr) err = Error_OutOfMemory;
  if (err == 0) err = String_Buffer_append("https://", -1, &b);
  if (err == 0) err = String_Buffer_append(host, -1, &b);
  if (err == 0 && tailText != nullptr) err = String_Buffer_append(tailText, -1, &b);
  Pal_Mem_free(host);
  Pal_Mem_free(tailText);
  char *text = nullptr;
  if (err == 0) Error_signalOomIfOom(String_Buffer_claim(&b, &text));
  String_Buffer_free(&b);
  uint16_t *out = text != nullptr ? UrlText_fromUtf8(text) : nullptr;
  Pal_Mem_free(text);
  return out;
}

// The 8-bit path of url (a file URL's percent-encoded first); null when
// it has none or memory runs out.
char *pathOf(const Url *url) {
  uint16_t *path = nullptr;
  if (!Url_extractSegment(url, Url_Path, &path) || path == nullptr) return nullptr;
  if (Url_getScheme(url) == Url_SchemeFile) {
    uint16_t *encoded = nullptr;
    Url_percentEncode(path, &encoded);
    Pal_Mem_free(path);
    path = encoded;
    if (path == nullptr) return nullptr;
  }
  char *out = nullptr;
  Error_signalOomIfOom(Uconv_fromUnicode(path, &out, 1, nullptr));
  Pal_Mem_free(path);
  return out;
}

} // namespace

int DropboxFss_IsUrl(const Url *url) {
  if (url == nullptr) return File_Err_NotCloudStorage;
  if (Url_getScheme(url) == Url_SchemeDropbox) return 0;
  uint16_t *path = nullptr;
  if (!Url_extractSegment(url, Url_Path, &path)) return Error_OutOfMemory;
  if (path == nullptr) return File_Err_NotCloudStorage;
  char *text = nullptr;
  Error_signalOomIfOom(Uconv_fromUnicode(path, &text, 1, nullptr));
  Pal_Mem_free(path);
  if (text == nullptr) return Error_OutOfMemory;
  int result = strstr(text, kMarker) != nullptr ? 0 : File_Err_NotCloudStorage;
  Pal_Mem_free(text);
  return result;
}

int DropboxFss_open(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, Kelda_Context *context) {
  if (grantedMode != nullptr) *grantedMode = 0;
  if (file == nullptr || url == nullptr) return File_Err_BadArgument;
  Url *copy = Url_copy(url);
  if (copy == nullptr) return Error_OutOfMemory;
  int err = Url_setScheme(copy, Url_SchemeHttps);
  if (err == 0 && file->url != nullptr) err = Url_setScheme(file->url, Url_SchemeHttps);
  if (err == 0) err = HttpFss_open(file, copy, mode, grantedMode, context);
  Url_destroy(copy);
  return err;
}

int DropboxFss_getHttpUrl(Kelda_Context *, const Url *url, uint32_t, Url **httpUrl) {
  *httpUrl = nullptr;
  if (url == nullptr) return Error_MissingArgument;
  Url *copy = Url_copy(url);
  if (copy == nullptr || Url_setScheme(copy, Url_SchemeHttps) != 0) {
    Url_destroy(copy);
    return Error_OutOfMemory;
  }
  *httpUrl = copy;
  return 0;
}

int DropboxFss_postCommand(Kelda_Context *context, const uint16_t *urlText, int *status, char **body,
                           uint64_t *length) {
  if (status != nullptr) *status = 0;
  if (body != nullptr) *body = nullptr;
  if (length != nullptr) *length = 0;
  Url *url = Url_create(urlText);
  if (url == nullptr) return Error_OutOfMemory;
  File *file = nullptr;
  int err = File_open(url, File_Mode_Read, &file, nullptr, context);
  if (err != 0) {
    Url_destroy(url);
    return err;
  }
  unsigned char *all = nullptr;
  uint64_t size = 0;
  err = File_readAll(file, &all, &size);
  if (err == 0 && body != nullptr && size > 0) {
    *body = (char *)Pal_Mem_malloc((size_t)size + 1);
    if (*body == nullptr) err = Error_OutOfMemory;
    else {
      memcpy(*body, all, (size_t)size);
      (*body)[size] = 0;
      if (length != nullptr) *length = size;
    }
  }
  void *value = nullptr;
  int code = 0;
  if (err == 0) err = File_getInfo(file, File_Info_HttpStatus, &value);
  if (err == 0 && value != nullptr) code = *(int *)value;
  if (status != nullptr) *status = code;
  if (err == 0 && code == 404) err = File_Err_NotFound;
  else if (err == 0 && code != 200) {
    ignoreOom(File_getInfo(file, File_Info_StatusText, &value));
    err = File_Err_RequestFailed;
  }
  if (err != 0 && body != nullptr) {
    Pal_Mem_free(*body);
    *body = nullptr;
    if (length != nullptr) *length = 0;
  }
  ignoreOom(File_close(file));
  Url_destroy(url);
  return err;
}

int DropboxFss_getInfoByUrl(const Url *url, uint32_t item, void **value, Kelda_Context *context) {
  *value = nullptr;
  int err = DropboxFss_IsUrl(url);
  if (err != 0) return err;
  char *path = pathOf(url);
  if (path == nullptr) return File_Err_NotCloudStorage;
  if (item != File_Info_Exists) {
    Pal_Mem_free(path);
    return File_Err_RequestFailed;
  }
  const char *marker = strstr(path, kMarker);
  if (marker == nullptr) {
    Pal_Mem_free(path);
    return File_Err_NotCloudStorage;
  }
  String_Buffer tail;
  String_Buffer_initialise(&tail);
  err = String_Buffer_append("/0/metadata/dropbox/", -1, &tail);
  if (err == 0) err = String_Buffer_append(marker + sizeof kMarker - 1, -1, &tail);
  Pal_Mem_free(path);
  // Over https: the signed request never travels in clear.
  uint16_t *request = serviceUrl(context, FilePath_Host_StorageApi, &tail, err);
  if (request == nullptr) return Error_OutOfMemory;
  char *body = nullptr;
  err = DropboxFss_postCommand(context, request, nullptr, &body, nullptr);
  Pal_Mem_free(request);
  if (err == File_Err_NotFound) return 0;
  if (err != 0) return err;
  int exists = body == nullptr || strstr(body, "\"is_deleted\": true") == nullptr;
  Pal_Mem_free(body);
  *value = (void *)(uintptr_t)exists;
  return 0;
}

int DropboxFss_delete(Kelda_Context *context, const Url *url) {
  uint16_t *path16 = nullptr;
  if (url == nullptr || !Url_extractSegment(url, Url_Path, &path16) || path16 == nullptr)
    return File_Err_NotCloudStorage;
  // The path is one parameter value: its "&", "#" or "=" must not make more.
  uint16_t *decoded = FilePath_percentUnencodeUnicode(path16, context);
  Pal_Mem_free(path16);
  if (decoded == nullptr) return Error_OutOfMemory;
  PercentageEscaper *escaper = nullptr;
  String_Buffer tail;
  String_Buffer_initialise(&tail);
  int err = PercentageEscaper_create("-._~/", &escaper);
  if (err == 0) err = String_Buffer_append("/0/fileops/delete?root=dropbox&path=", -1, &tail);
  if (err == 0) err = PercentageEscaper_escapeUnicode(escaper, decoded, &tail);
  PercentageEscaper_destroy(&escaper);
  Pal_Mem_free(decoded);
  uint16_t *request = serviceUrl(context, FilePath_Host_StorageApi, &tail, err);
  if (request == nullptr) return Error_OutOfMemory;
  err = DropboxFss_postCommand(context, request, nullptr, nullptr, nullptr);
  Pal_Mem_free(request);
  return err;
}

int DropboxFss_copy(Kelda_Context *context, const Url *from, const Url *to) {
  if (from == nullptr || to == nullptr) return File_Err_NotCloudStorage;
  int err = DropboxFss_IsUrl(to);
  if (err != 0) return err;
  char *path = pathOf(to);
  if (path == nullptr) return File_Err_NotCloudStorage;
  const char *marker = strstr(path, "/0/files/dropbox/");
  const char *rest = marker != nullptr ? marker + sizeof kMarker - 1 : nullptr;
  const char *slash = rest != nullptr ? strrchr(rest, '/') : nullptr;
  if (marker == nullptr || slash == nullptr) {
    Pal_Mem_free(path);
    return File_Err_NotSupported;
  }
  // The folder is the path, the file name (as written) the query.
  String_Buffer tail;
  String_Buffer_initialise(&tail);
  err = String_Buffer_append(marker, (long)(slash - marker), &tail);
  if (err == 0) err = String_Buffer_append("?file=", -1, &tail);
  if (err == 0) err = String_Buffer_append(slash + 1, -1, &tail);
  uint16_t *name = UrlText_fromUtf8(slash + 1);
  Pal_Mem_free(path);
  uint16_t *request = serviceUrl(context, FilePath_Host_StorageContent, &tail, err);
  uint16_t *source = Url_toString(from, Url_All);
  uint16_t *decodedName = name != nullptr ? FilePath_percentUnencodeUnicode(name, context) : nullptr;
  Url *url = request != nullptr ? Url_create(request) : nullptr;
  Pal_Mem_free(request);
  if (url == nullptr || source == nullptr || name == nullptr) err = Error_OutOfMemory;
  if (err == 0) {
    static const uint16_t kField[] = {'f', 'i', 'l', 'e', 0};
    Multipart_Part part = {};
    part.filePath = source;
    part.fileName = decodedName != nullptr ? decodedName : name;
    part.fieldName = kField;
    err = Multipart_addPostFiles(context, url, 1, nullptr, &part);
  }
  Pal_Mem_free(source);
  Pal_Mem_free(name);
  Pal_Mem_free(decodedName);
  File *file = nullptr;
  if (err == 0) {
    Url_setMethod(url, 1);
    err = File_open(url, File_Mode_Read, &file, nullptr, context);
  }
  if (err == 0) {
    unsigned char *all = nullptr;
    uint64_t size = 0;
    err = File_readAll(file, &all, &size);
    void *value = nullptr;
    if (err == 0) err = File_getInfo(file, File_Info_HttpStatus, &value);
    if (err == 0 && (value == nullptr || *(int *)value != 200)) {
      ignoreOom(File_getInfo(file, File_Info_StatusText, &value));
      err = File_Err_RequestFailed;
    }
    ignoreOom(File_close(file));
  }
  Url_destroy(url);
  return err;
}
