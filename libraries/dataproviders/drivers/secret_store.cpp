// The secret store; see secret_store.h.
#include "libraries/dataproviders/drivers/secret_store.h"

#include <string.h>

#include "libraries/dataproviders/dataprovider.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Longest value kept: tokens are a few hundred bytes.
const size_t kMaxValue = 1 << 16;

bool plainName(const char *account) {
  if (account == nullptr || account[0] == 0) return false;
  for (const char *p = account; *p != 0; p++)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9'))) return false;
  return true;
}

bool oneLine(const char *value) {
  return value == nullptr || (strchr(value, '\n') == nullptr && strchr(value, '\r') == nullptr);
}

// The secrets folder's Url text ("file://localhost/.../secrets/"), with
// account's file name after it when account is given; null without a
// settings folder (*none set) or on out of memory.
char *location(Kelda_Context *engine, const char *account, bool *none) {
  *none = false;
  uint16_t *wide = Pal_Properties_getString(engine, engine->properties, "Quarel_settingsPath", nullptr);
  char *folder = nullptr;
  if (wide != nullptr) Error_signalOomIfOom(Uconv_fromUnicode(wide, &folder, 1, engine));
  Pal_Mem_free(wide);
  if (folder == nullptr || folder[0] == 0) {
    Pal_Mem_free(folder);
    *none = true;
    return nullptr;
  }
  const char *head = Pal_strncmp(folder, "file://localhost/", 17) == 0 ? "" : folder[0] == '/' ? "file://localhost"
                                                                                               : "file://localhost/";
  size_t n = Pal_strlen(folder);
  const char *slash = folder[n - 1] == '/' ? "" : "/";
  const char *name = account != nullptr ? account : "";
  size_t size = Pal_strlen(head) + n + 1 + 8 + Pal_strlen(name) + 1;
  char *out = (char *)Pal_Mem_malloc(size);
  if (out != nullptr) {
    out[0] = 0;
    strcat(out, head);
    strcat(out, folder);
    strcat(out, slash);
    strcat(out, "secrets/");
    strcat(out, name);
  }
  Pal_Mem_free(folder);
  return out;
}

Url *urlOf(Kelda_Context *engine, const char *account, int *err) {
  bool none = false;
  char *text = location(engine, account, &none);
  if (text == nullptr) {
    *err = none ? (int)DataProvider_Err_Open : (int)Error_OutOfMemory;
    return nullptr;
  }
  Url *url = Url_createFromUtf8(text);
  Pal_Mem_free(text);
  *err = url != nullptr ? 0 : Error_OutOfMemory;
  return url;
}

// The most File_write lends in one call.
const size_t kLoan = 4096;

// Writes n bytes of data in loans of the file service.
int writeAll(File *file, const char *data, size_t n) {
  while (n > 0) {
    unsigned char *buffer = nullptr;
    size_t available = 0;
    int err = File_write(file, n < kLoan ? n : kLoan, &buffer, &available);
    if (err != 0) return err;
    size_t take = available < n ? available : n;
    memcpy(buffer, data, take);
    err = File_writeDone(file, take);
    if (err != 0) return err;
    data += take;
    n -= take;
  }
  return 0;
}

// Moves what lies at the store's name aside to name + ".aside", replacing
// a file kept there before; 0 when the name is then free (or was).
int setAside(Kelda_Context *engine, const char *name) {
  int err = 0;
  Url *from = urlOf(engine, name, &err);
  size_t n = Pal_strlen(name);
  char *asideName = from != nullptr ? (char *)Pal_Mem_malloc(n + 7) : nullptr;
  if (from != nullptr && asideName == nullptr) err = Error_OutOfMemory;
  Url *to = nullptr;
  if (asideName != nullptr) {
    memcpy(asideName, name, n);
    memcpy(asideName + n, ".aside", 7);
    to = urlOf(engine, asideName, &err);
  }
  int there = 0;
  if (to != nullptr && (err = File_exists(engine, from, &there)) == 0 && there) {
    (void)File_delete(engine, to); // nothing kept there before is the usual case
    err = File_rename(engine, from, to);
  }
  Url_destroy(from);
  Url_destroy(to);
  Pal_Mem_free(asideName);
  return err;
}

} // namespace

int SecretStore_read(Kelda_Context *engine, const char *account, char **token, char **secret) {
  *token = *secret = nullptr;
  if (engine == nullptr || !plainName(account)) return DataProvider_Err_NotSupported;
  int err = 0;
  Url *url = urlOf(engine, account, &err);
  if (url == nullptr) return err == DataProvider_Err_Open ? 0 : err;
  File *file = nullptr;
  // Only a file of the user's own, not a link, is read.
  int exists = 0;
  if (File_exists(engine, url, &exists) != 0 || !exists) {
    Url_destroy(url);
    return 0; // nothing stored
  }
  err = File_open(url, File_Mode_Read | File_Mode_OwnerOnly, &file, nullptr, engine);
  Url_destroy(url);
  if (err != 0) return err;
  unsigned char *data = nullptr;
  uint64_t length = 0;
  err = File_readAll(file, &data, &length);
  bool short_ = false;
  if (err == 0 && data != nullptr && length > 0 && length <= 2 * kMaxValue + 2) {
    // The token up to the first line break, the secret up to the next.
    const unsigned char *p = data, *end = data + length;
    const unsigned char *nl = (const unsigned char *)memchr(p, '\n', (size_t)(end - p));
    const unsigned char *first = nl != nullptr ? nl : end;
    if (first > p) short_ = (*token = Ustring_strndup((const char *)p, (size_t)(first - p))) == nullptr;
    if (nl != nullptr && nl + 1 < end) {
      p = nl + 1;
      const unsigned char *second = (const unsigned char *)memchr(p, '\n', (size_t)(end - p));
      if (second == nullptr) second = end;
      if (second > p) short_ = short_ || (*secret = Ustring_strndup((const char *)p, (size_t)(second - p))) == nullptr;
    }
  }
  (void)File_close(file); // read only: nothing to tell
  if (short_) {
    Pal_Mem_free(*token);
    Pal_Mem_free(*secret);
    *token = *secret = nullptr;
    return Error_OutOfMemory;
  }
  return 0;
}

int SecretStore_write(Kelda_Context *engine, const char *account, const char *token, const char *secret) {
  if (engine == nullptr || !plainName(account) || !oneLine(token) || !oneLine(secret))
    return DataProvider_Err_NotSupported;
  if ((token != nullptr && Pal_strlen(token) > kMaxValue) || (secret != nullptr && Pal_strlen(secret) > kMaxValue))
    return DataProvider_Err_NotSupported;
  char *oldToken = nullptr, *oldSecret = nullptr;
  if (token == nullptr || secret == nullptr) {
    int err = SecretStore_read(engine, account, &oldToken, &oldSecret);
    if (err != 0) return err;
  }
  const char *t = token != nullptr ? token : oldToken != nullptr ? oldToken : "";
  const char *s = secret != nullptr ? secret : oldSecret != nullptr ? oldSecret : "";
  int err = 0;
  Url *folder = urlOf(engine, nullptr, &err);
  // The folder is made for its owner alone, as every folder the file
  // service makes; the private opens below set an existing one to 0700.
  if (folder != nullptr) err = File_createPath(folder, engine);
  Url_destroy(folder);
  Url *url = err == 0 ? urlOf(engine, account, &err) : nullptr;
  // The new text goes to a file of its own beside the account's, created
  // here (never one found in its place, nor through a link), and replaces
  // the old file only once it is whole.
  char *besideName = nullptr;
  Url *beside = nullptr;
  if (url != nullptr) {
    size_t n = Pal_strlen(account);
    besideName = (char *)Pal_Mem_malloc(n + 5);
    if (besideName != nullptr) {
      memcpy(besideName, account, n);
      memcpy(besideName + n, ".new", 5);
      beside = urlOf(engine, besideName, &err);
    } else {
      err = Error_OutOfMemory;
    }
  }
  // The account's file, when there is one, must be the user's own and not
  // a link; it is set to 0600, which the rename keeps.
  int exists = 0;
  if (beside != nullptr && File_exists(engine, url, &exists) == 0 && exists) {
    File *old = nullptr;
    err = File_open(url, File_Mode_Read | File_Mode_OwnerOnly, &old, nullptr, engine);
    if (old != nullptr) (void)File_close(old); // read only: nothing to tell
  }
  // One left by a write that did not finish (a link among them, which
  // File_exists does not see when it leads nowhere) is not ours to write
  // into: its name is deleted. Nothing there is the usual case. What cannot
  // be deleted so (a folder) is moved aside to "<account>.new.aside".
  if (err == 0 && beside != nullptr && File_delete(engine, beside) != 0) err = setAside(engine, besideName);
  File *file = nullptr;
  if (err == 0 && beside != nullptr)
    err = File_open(beside, File_Mode_Write | File_Mode_Exclusive | File_Mode_OwnerOnly, &file, nullptr, engine);
  bool made = err == 0;
  if (err == 0) err = writeAll(file, t, Pal_strlen(t));
  if (err == 0) err = writeAll(file, "\n", 1);
  if (err == 0) err = writeAll(file, s, Pal_strlen(s));
  if (err == 0) err = writeAll(file, "\n", 1);
  if (file != nullptr) {
    int closed = File_close(file);
    if (err == 0) err = closed;
  }
  if (err == 0) err = File_rename(engine, beside, url);
  if (err != 0 && made) (void)File_delete(engine, beside); // nothing else to do with a part
  Url_destroy(beside);
  Url_destroy(url);
  Pal_Mem_free(besideName);
  Pal_Mem_free(oldToken);
  Pal_Mem_free(oldSecret);
  return err;
}

int SecretStore_erase(Kelda_Context *engine, const char *account) {
  if (engine == nullptr || !plainName(account)) return DataProvider_Err_NotSupported;
  int err = 0;
  Url *url = urlOf(engine, account, &err);
  if (url == nullptr) return err == DataProvider_Err_Open ? 0 : err;
  int exists = 0;
  err = File_exists(engine, url, &exists);
  if (err == 0 && exists) err = File_delete(engine, url);
  Url_destroy(url);
  return err;
}
