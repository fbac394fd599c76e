// Temporary files, the temporary folder, copying a Url into a local file
// and the one-shot request; see file_utils.h.
#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/files_slot.h"
#include "libraries/files/url.h"
#include "libraries/files/fs_network.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

namespace {

// UTF-8 of a 16-bit string (code units below 0x800 and surrogates as
// they come: folder names and prefixes are plain text).
char *utf8Of(const uint16_t *text) {
  size_t n = text != nullptr ? ustrlen(text) : 0;
  char *out = (char *)Pal_Mem_malloc(n * 3 + 1);
  if (out == nullptr) return nullptr;
  size_t k = 0;
  for (size_t i = 0; i < n; i++) {
    uint16_t c = text[i];
    if (c < 0x80) {
      out[k++] = (char)c;
    } else if (c < 0x800) {
      out[k++] = (char)(0xC0 | (c >> 6));
      out[k++] = (char)(0x80 | (c & 0x3F));
    } else {
      out[k++] = (char)(0xE0 | (c >> 12));
      out[k++] = (char)(0x80 | ((c >> 6) & 0x3F));
      out[k++] = (char)(0x80 | (c & 0x3F));
    }
  }
  out[k] = 0;
  return out;
}

} // namespace

namespace {

// A path of 16-bit text: the folder part of base (up to and with its last
// "/" or "\"), the prefix and the number in hexadecimal.
uint16_t *tempPath(const uint16_t *base, const uint16_t *prefix, uint32_t number) {
  size_t keep = 0, n = base != nullptr ? ustrlen(base) : 0;
  for (size_t i = 0; i < n; i++)
    if (base[i] == '/' || base[i] == '\\') keep = i + 1;
  size_t p = prefix != nullptr ? ustrlen(prefix) : 0;
  uint16_t *path = (uint16_t *)Pal_Mem_malloc((keep + p + 9) * sizeof(uint16_t));
  if (path == nullptr) return nullptr;
  if (keep > 0) memcpy(path, base, keep * sizeof(uint16_t));
  if (p > 0) memcpy(path + keep, prefix, p * sizeof(uint16_t));
  char hex[9];
  usnprintfchar(hex, sizeof hex, "%x", number);
  size_t k = keep + p;
  for (const char *c = hex; *c != 0; c++) path[k++] = (uint16_t)*c;
  path[k] = 0;
  return path;
}

// Creates a new empty file on a random name in the folder of base's path,
// through base's own service (so that its authority, privacy and scheme
// hold for the new file too). Names already taken are passed over; any
// other failure to create the file is answered as it came from the
// service, and 255 taken names as the last create failure.
int createBeside(Kelda_Context *context, const Url *base, const uint16_t *prefix, uint32_t mode, Url **url) {
  *url = nullptr;
  uint16_t *basePath = nullptr;
  if (!Url_extractSegment(base, Url_Path, &basePath)) return Error_OutOfMemory;
  Fs *fs = Fs_get(context);
  int err = 0;
  if (fs != nullptr) Pal_Thread_doMutexLock(&fs->mutex);
  for (int tries = 0; tries < 255; tries++) {
    // Thirty random bits: the name is hard to guess, and the exclusive
    // create below settles any race for it.
    uint32_t number = ((uint32_t)Pal_rand() << 15 | (uint32_t)Pal_rand()) + 1;
    uint16_t *path = tempPath(basePath, prefix, number);
    Url *candidate = path != nullptr ? Url_copy(base) : nullptr;
    if (candidate == nullptr || !Url_alterSegment(candidate, Url_Path, path) ||
        !Url_alterSegment(candidate, Url_Query, nullptr) || !Url_alterSegment(candidate, Url_Fragment, nullptr)) {
      Pal_Mem_free(path);
      Url_destroy(candidate);
      err = Error_OutOfMemory;
      break;
    }
    Pal_Mem_free(path);
    File *file = nullptr;
    err = File_open(candidate, mode | File_Mode_Write | File_Mode_Exclusive, &file, nullptr, context);
    if (err == 0) {
      err = File_close(file);
      if (err == 0) {
        *url = candidate;
        break;
      }
      (void)File_delete(context, candidate);
    }
    // Only a name that is taken is worth another try: a folder that is
    // missing or cannot be written fails the same way for every name.
    int exists = 0;
    bool taken = err != Error_OutOfMemory && err != Error_Shutdown && File_exists(context, candidate, &exists) == 0 &&
                 exists != 0;
    Url_destroy(candidate);
    if (!taken) break;
  }
  if (fs != nullptr) Pal_Thread_doMutexUnlock(&fs->mutex);
  Pal_Mem_free(basePath);
  return err;
}

} // namespace

int File_getTempUrl(Kelda_Context *context, const uint16_t *folder, const uint16_t *prefix, Url **url) {
  *url = nullptr;
  if (Fs_get(context) == nullptr) return Error_MissingArgument;
  uint16_t *settings = nullptr;
  if (folder == nullptr) {
    settings = context->properties != nullptr
                   ? Pal_Properties_getString(context, context->properties, "Quarel_settingsPath", nullptr)
                   : nullptr;
    if (settings == nullptr) return Error_OutOfMemory;
    folder = settings;
  }
  // A name in the folder stands for it: the file is made beside that name.
  char *dir = utf8Of(folder);
  Pal_Mem_free(settings);
  size_t size = dir != nullptr ? Pal_strlen(dir) + 3 : 0;
  char *name = dir != nullptr ? (char *)Pal_Mem_malloc(size) : nullptr;
  int err = name == nullptr ? Error_OutOfMemory : 0;
  Url *base = nullptr;
  if (err == 0) {
    usnprintfchar(name, size, "%s/x", dir);
    err = Url_fromFilename(name, &base, 1);
  }
  if (err == 0) err = createBeside(context, base, prefix, 0, url);
  Url_destroy(base);
  Pal_Mem_free(name);
  Pal_Mem_free(dir);
  return err;
}

int File_getTempUrlBeside(Kelda_Context *context, const Url *target, const uint16_t *prefix, Url **url) {
  if (url == nullptr) return Error_MissingArgument;
  *url = nullptr;
  if (context == nullptr || target == nullptr) return Error_MissingArgument;
  // A file that replaces nothing gets the permissions any new file gets;
  // one that replaces a file is made private here and takes the replaced
  // file's permissions when it is renamed over it.
  int exists = 0;
  uint32_t mode = File_exists(context, target, &exists) == 0 && exists != 0 ? 0 : File_Mode_Shared;
  return createBeside(context, target, prefix, mode, url);
}

int File_getBaseTempUrl(Kelda_Context *context, uint16_t **text) {
  if (context == nullptr || text == nullptr) return File_Err_BadArgument;
  *text = nullptr;
  static const uint16_t kDefault[] = {'/', 't', 'm', 'p', '/', 0};
  uint16_t *path = context->properties != nullptr
                       ? Pal_Properties_getString(context, context->properties, "FileTemporaryPath", kDefault)
                       : ustrdup(kDefault);
  if (path == nullptr) return Error_OutOfMemory;
  static const char kBase[] = "file://localhost";
  size_t n = ustrlen(path), b = sizeof kBase - 1;
  bool slash = path[0] != '/';
  uint16_t *out = (uint16_t *)Pal_Mem_malloc((b + slash + n + 1) * sizeof(uint16_t));
  if (out == nullptr) {
    Pal_Mem_free(path);
    return Error_OutOfMemory;
  }
  for (size_t i = 0; i < b; i++) out[i] = (uint16_t)kBase[i];
  if (slash) out[b] = '/';
  memcpy(out + b + slash, path, (n + 1) * sizeof(uint16_t));
  Pal_Mem_free(path);
  *text = out;
  return 0;
}

int File_simpleCopy(Kelda_Context *context, const Url *from, const Url *to) {
  if (context == nullptr || from == nullptr || to == nullptr) return Error_MissingArgument;
  static const uint16_t kFile[] = {'f', 'i', 'l', 'e'};
  if (Url_getScheme(to) != Url_getSchemeNum(kFile, 4)) return File_Err_NotSupported;
  File *in = nullptr, *out = nullptr;
  int err = File_open(from, File_Mode_Read, &in, nullptr, context);
  if (err != 0) return err;
  err = File_open(to, File_Mode_Write, &out, nullptr, context);
  while (err == 0) {
    const unsigned char *data = nullptr;
    size_t lent = 0;
    err = File_read(in, 256, &data, &lent);
    if (err != 0) break;
    if (lent == 0) {
      err = File_readDone(in, 0);
      break;
    }
    unsigned char *buffer = nullptr;
    size_t room = 0;
    err = File_write(out, lent < 256 ? lent : 256, &buffer, &room);
    if (err == 0 && (buffer == nullptr || room == 0)) {
      (void)File_writeDone(out, 0);
      err = Error_OutOfMemory;
    }
    if (err != 0) {
      (void)File_readDone(in, 0);
      break;
    }
    size_t n = lent < room ? lent : room;
    memcpy(buffer, data, n);
    err = File_readDone(in, n);
    int done = File_writeDone(out, err == 0 ? n : 0);
    if (err == 0) err = done;
  }
  int closed = out != nullptr ? File_close(out) : 0;
  int closedIn = File_close(in);
  if (err == 0) err = closed;
  if (err == 0) err = closedIn;
  return err;
}

int File_postCommand(Kelda_Context *context, const char *text, const Multipart_Part *formFiles, int *status, char **body,
                     uint32_t *length) {
  if (status != nullptr) *status = 0;
  if (body != nullptr) *body = nullptr;
  if (length != nullptr) *length = 0;
  if (text == nullptr) return Error_MissingArgument;
  uint16_t *wide = ustrdupchar(text);
  Url *url = wide != nullptr ? Url_create(wide) : nullptr;
  Pal_Mem_free(wide);
  if (url == nullptr) return Error_OutOfMemory;
  int err = 0;
  if (formFiles != nullptr) {
    const Fs_NetworkHooks *net = context != nullptr ? Files_slot(context)->fsNetwork : nullptr;
    err = net != nullptr && net->addPostFiles != nullptr ? net->addPostFiles(context, url, 1, nullptr, formFiles)
                                                         : File_Err_NotSupported;
    if (err == 0) Url_setMethod(url, 1);
  }
  File *file = nullptr;
  if (err == 0) err = File_open(url, File_Mode_Read, &file, nullptr, context);
  unsigned char *all = nullptr;
  uint64_t total = 0;
  if (err == 0) err = File_readAll(file, &all, &total);
  if (err == 0 && body != nullptr && total > 0) {
    if (total > 0xFFFFFFFEu) {
      err = File_Err_TooLarge;
    } else {
      *body = (char *)Pal_Mem_malloc((size_t)total + 1);
      if (*body == nullptr) err = Error_OutOfMemory;
      else {
        memcpy(*body, all, (size_t)total);
        (*body)[total] = 0;
      }
    }
  }
  if (err == 0 && length != nullptr) *length = (uint32_t)total;
  if (err == 0) {
    void *value = nullptr;
    int code = File_getInfo(file, File_Info_HttpStatus, &value) == 0 && value != nullptr ? *(int32_t *)value : 0;
    if (status != nullptr) *status = code;
    if (code == 404) {
      err = File_Err_NotFound;
    } else if (code != 200) {
      (void)File_getInfo(file, File_Info_StatusText, &value); // for the record only
      err = File_Err_RequestFailed;
    }
  }
  if (err != 0) {
    if (body != nullptr) {
      Pal_Mem_free(*body);
      *body = nullptr;
    }
    if (length != nullptr) *length = 0;
  }
  if (file != nullptr) Error_signalOomIfOom(File_close(file));
  Url_destroy(url);
  return err;
}
