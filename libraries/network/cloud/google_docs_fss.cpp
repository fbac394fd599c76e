// The online-documents file service; see google_docs_fss.h.
#include "libraries/network/cloud/google_docs_fss.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/file_path.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/files/url_text.h"
#include "libraries/network/cloud/oauth_client.h"
#include "libraries/network/multipart.h"
#include "libraries/network/network_fss.h"
#include "libraries/network/network_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustring.h"

namespace {

const char kAtomNs[] = "http://www.w3.org/2005/Atom";
const char kGDataNs[] = "http://schemas.google.com/g/2005";
const char kDocsNs[] = "http://schemas.google.com/docs/2007";
const char kEntryFeed[] = "/feeds/default/private/full";

void ignoreOom(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}


char *utf8(const uint16_t *text) {
  char *out = nullptr;
  if (text != nullptr) Uconv_fromUnicode(text, &out, 1, nullptr);
  return out;
}

// A new copy of the value of "key=" in text, up to the next "&"; null when
// absent.
char *queryValue(const char *text, const char *key) {
  if (text == nullptr) return nullptr;
  size_t k = strlen(key);
  for (const char *p = text; (p = strstr(p, key)) != nullptr; p += k) {
    if (p != text && p[-1] != '&' && p[-1] != '?') continue;
    const char *v = p + k;
    const char *end = strchr(v, '&');
    return Ustring_strndup(v, end != nullptr ? (size_t)(end - v) : strlen(v));
  }
  return nullptr;
}

// "host" or "host:port" of url, as a new 8-bit text.
char *authorityOf(const Url *url) {
  uint16_t *host = nullptr;
  uint16_t port = 0;
  Url_splitAuthority(url, nullptr, nullptr, &host, &port);
  char *h = utf8(host);
  Pal_Mem_free(host);
  if (h == nullptr || port == 0) return h;
  size_t n = strlen(h) + 8;
  char *out = (char *)Pal_Mem_malloc(n);
  if (out != nullptr) str_format(out, n, "%s:%u", h, (unsigned)port);
  Pal_Mem_free(h);
  return out;
}

// "https://" documents-host tail, new.
char *documentsUrl(Kelda_Context *ctx, const char *tail1, const char *tail2, const char *tail3) {
  char *host = FilePath_serviceHost(ctx, FilePath_Host_Documents);
  if (host == nullptr) return nullptr;
  String_Buffer b;
  String_Buffer_initialise(&b);
  int err = String_Buffer_append("https://", -1, &b);
  if (err == 0) err = String_Buffer_append(host, -1, &b);
  const char *tails[] = {tail1, tail2, tail3};
  for (const char *t : tails)
    if (err == 0 && t != nullptr) err = String_Buffer_append(t, -1, &b);
  Pal_Mem_free(host);
  char *out = nullptr;
  if (err == 0) String_Buffer_claim(&b, &out);
  String_Buffer_free(&b);
  return out;
}

// The value of member `member` ("name" in double quotes) inside text, from
// its opening double quote to the next one; new, or null.
char *memberValue(const char *from, const char *end, const char *member) {
  const char *m = strstr(from, member);
  if (m == nullptr || (end != nullptr && m >= end)) return nullptr;
  const char *colon = strchr(m + strlen(member), ':');
  if (colon == nullptr || (end != nullptr && colon >= end)) return nullptr;
  const char *open = strchr(colon, '"');
  if (open == nullptr || (end != nullptr && open >= end)) return nullptr;
  const char *close = strchr(open + 1, '"');
  if (close == nullptr || (end != nullptr && close > end)) return nullptr;
  return Ustring_strndup(open + 1, (size_t)(close - open - 1));
}

// The value of `member` in the part of text from `start` to the next "}".
char *searchMember(const char *text, const char *start, const char *member) {
  if (text == nullptr) return nullptr;
  const char *s = strstr(text, start);
  if (s == nullptr) return nullptr;
  const char *end = strchr(s, '}');
  if (end == nullptr) return nullptr;
  return memberValue(s, end, member);
}

int appendXml(String_Buffer *b, const char *text) {
  int err = 0;
  for (const char *p = text; err == 0 && *p != 0; p++) {
    switch (*p) {
    case '&': err = String_Buffer_append("&amp;", -1, b); break;
    case '<': err = String_Buffer_append("&lt;", -1, b); break;
    case '>': err = String_Buffer_append("&gt;", -1, b); break;
    case '"': err = String_Buffer_append("&quot;", -1, b); break;
    case '\'': err = String_Buffer_append("&apos;", -1, b); break;
    default: err = String_Buffer_append(p, 1, b); break;
    }
  }
  return err;
}

// A Slug value: printable ASCII stays, every other byte and "%" are
// percent-encoded, so the header is one sound line.
char *slugValue(const char *name) {
  static const char hex[] = "0123456789ABCDEF";
  String_Buffer b;
  String_Buffer_initialise(&b);
  int err = 0;
  for (const unsigned char *p = (const unsigned char *)name; err == 0 && *p != 0; p++) {
    if (*p >= 0x20 && *p < 0x7F && *p != '%') {
      err = String_Buffer_append((const char *)p, 1, &b);
    } else {
      char e[4] = {'%', hex[*p >> 4], hex[*p & 15], 0};
      err = String_Buffer_append(e, 3, &b);
    }
  }
  char *out = nullptr;
  if (err == 0) String_Buffer_claim(&b, &out);
  String_Buffer_free(&b);
  if (out == nullptr && err == 0) out = Ustring_strndup("", 0);
  return out;
}

// The lower-case extension of a name (without the dot), in a small buffer.
void extensionOf(const char *name, char *out, size_t size) {
  out[0] = 0;
  size_t dot = strlen(name);
  while (dot > 0 && name[dot - 1] != '.' && name[dot - 1] != '/') dot--;
  if (dot == 0 || name[dot - 1] != '.') return;
  size_t i = 0;
  for (const char *p = name + dot; *p != 0 && i + 1 < size; p++) out[i++] = (char)(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
  out[i] = 0;
}

// Reads the reply of an open file: status and (optionally) a new body.
int readReply(File *file, int *status, char **body) {
  *status = 200;
  if (body != nullptr) *body = nullptr;
  unsigned char *all = nullptr;
  uint64_t size = 0;
  int err = File_readAll(file, &all, &size);
  if (err != 0) return err;
  void *value = nullptr;
  if (File_getInfo(file, File_Info_HttpStatus, &value) == 0 && value != nullptr) *status = *(int *)value;
  if (body != nullptr && size > 0) {
    if (size > 0x7FFFFFFF || (*body = Ustring_strndup((const char *)all, (size_t)size)) == nullptr) return Error_OutOfMemory;
  }
  return 0;
}

GoogleDocsFss_PathMap *pathMap(Kelda_Context *ctx) { return ctx != nullptr ? Network_slot(ctx)->docsPathMap : nullptr; }

} // namespace

char *GoogleDocsFss_editMediaLink(const char *replyText) {
  return searchMember(replyText, "\"rel\":\"edit-media\",", "\"href\"");
}

/* ---- Recognition and fetching ------------------------------------------------------ */

int GoogleDocsFss_verifyUrl(Kelda_Context *ctx, const Url *url) {
  if (url == nullptr || Url_getScheme(url) != Url_SchemeHttps) return File_Err_NotOnlineDocument;
  char *authority = authorityOf(url);
  if (authority == nullptr) return Error_OutOfMemory;
  int result = File_Err_NotOnlineDocument;
  const int hosts[] = {FilePath_Host_Documents, FilePath_Host_Spreadsheets, FilePath_Host_DocumentsContent};
  for (int which : hosts) {
    char *host = FilePath_serviceHost(ctx, which);
    if (host == nullptr) {
      result = Error_OutOfMemory;
      break;
    }
    size_t a = strlen(authority), h = strlen(host);
    bool match = strcmp(authority, host) == 0;
    // The content-download domain covers its sub-hosts.
    if (!match && which == FilePath_Host_DocumentsContent && a > h && authority[a - h - 1] == '.')
      match = strcmp(authority + a - h, host) == 0;
    Pal_Mem_free(host);
    if (match) {
      result = 0;
      break;
    }
  }
  Pal_Mem_free(authority);
  return result;
}

int verifyGoogleDocs(const Url *url) { return GoogleDocsFss_verifyUrl(nullptr, url); }

int getDataFromUrl(const char *urlText, Kelda_Context *ctx, int *status, char **body) {
  *status = 404;
  if (body != nullptr) *body = nullptr;
  Url *url = Url_createFromUtf8(urlText);
  if (url == nullptr) return Error_OutOfMemory;
  File *file = nullptr;
  int err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
  Url_destroy(url);
  if (err != 0) return err;
  err = readReply(file, status, body);
  if (err == 0 && *status != 200 && *status != 404) {
    void *value = nullptr;
    ignoreOom(File_getInfo(file, File_Info_StatusText, &value));
    err = File_Err_RequestFailed;
  }
  if (err != 0 && body != nullptr) {
    Pal_Mem_free(*body);
    *body = nullptr;
  }
  ignoreOom(File_close(file));
  return err;
}

int GoogleDocsFss_open(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, Kelda_Context *ctx) {
  if (grantedMode != nullptr) *grantedMode = 0;
  int err = GoogleDocsFss_verifyUrl(ctx, url);
  if (err != 0) return err;
  Url *service = nullptr;
  err = GoogleDocsFss_Translate_translateUrl(ctx, url, &service);
  if (err != 0) return err;
  err = HttpFss_open(file, service != nullptr ? service : url, mode, grantedMode, ctx);
  Url_destroy(service);
  return err;
}

int GoogleDocsFss_getInfoByUrl(const Url *url, uint32_t item, void **value, Kelda_Context *ctx) {
  *value = nullptr;
  int err = GoogleDocsFss_verifyUrl(ctx, url);
  if (err != 0) return err;
  char *query = nullptr;
  if (!Url_extractSegmentStr(url, Url_Query, &query)) return Error_OutOfMemory;
  char *resource = queryValue(query, "resourceId=");
  Pal_Mem_free(query);
  if (resource == nullptr) return 0;
  char *feed = documentsUrl(ctx, kEntryFeed, "/", resource);
  Pal_Mem_free(resource);
  if (feed == nullptr) return Error_OutOfMemory;
  size_t n = strlen(feed);
  char *request = n + 9 <= 1024 ? (char *)Pal_Mem_malloc(n + 10) : nullptr;
  if (request == nullptr) {
    Pal_Mem_free(feed);
    return n + 9 > 1024 ? (int)File_Err_NotSupported : (int)Error_OutOfMemory;
  }
  str_format(request, n + 10, "%s?alt=json", feed);
  Pal_Mem_free(feed);
  int status = 404;
  err = getDataFromUrl(request, ctx, &status, nullptr);
  Pal_Mem_free(request);
  if (err != 0) return err;
  if (item != File_Info_Exists) return File_Err_RequestFailed;
  *value = (void *)(uintptr_t)(status != 404 ? 1 : 0);
  return 0;
}

/* ---- Saving ------------------------------------------------------------------------ */

char *GoogleDocsFss_entryText(const char *name, const char *etag) {
  char ext[8];
  extensionOf(name, ext, sizeof ext);
  const char *kind = "document";
  const char *contentType = nullptr;
  if (strcmp(ext, "xls") == 0) kind = "spreadsheet";
  else if (strcmp(ext, "xlsx") == 0) contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  else if (strcmp(ext, "ppt") == 0 || strcmp(ext, "pps") == 0) contentType = "application/vnd.ms-powerpoint";
  else if (strcmp(ext, "pptx") == 0 || strcmp(ext, "ppsx") == 0)
    contentType = "application/vnd.openxmlformats-officedocument.presentationml.presentation";
  String_Buffer b;
  String_Buffer_initialise(&b);
  auto add = [&b](const char *t) { return String_Buffer_append(t, -1, &b); };
  int err = add("<?xml version='1.0' encoding='UTF-8'?>");
  if (err == 0) err = add("<entry xmlns='");
  if (err == 0) err = add(kAtomNs);
  if (err == 0) err = add("' xmlns:docs='");
  if (err == 0) err = add(kDocsNs);
  if (err == 0) err = add("'");
  if (err == 0 && etag != nullptr) {
    err = add(" xmlns:gd='");
    if (err == 0) err = add(kGDataNs);
    if (err == 0) err = add("' gd:etag='");
    if (err == 0) err = appendXml(&b, etag);
    if (err == 0) err = add("'");
  }
  if (err == 0) err = add("><category scheme=");
  if (err == 0) err = add(etag != nullptr ? "\"" : "'");
  if (err == 0) err = add(kGDataNs);
  if (err == 0) err = add("#kind");
  if (err == 0) err = add(etag != nullptr ? "\"" : "'");
  if (err == 0) err = add(" term='");
  if (err == 0) err = add(kDocsNs);
  if (err == 0) err = add("#");
  if (err == 0) err = add(kind);
  if (err == 0) err = add("' label='");
  if (err == 0) err = add(kind);
  if (err == 0) err = add("'/>");
  if (err == 0 && etag == nullptr) err = add("<docs:writersCanInvite value='true'/>");
  if (err == 0 && contentType != nullptr) {
    err = add("<atom:content xmlns:atom='");
    if (err == 0) err = add(kAtomNs);
    if (err == 0) err = add("' type='");
    if (err == 0) err = appendXml(&b, contentType);
    if (err == 0) err = add("'/>");
  }
  if (err == 0) err = add("<atom:title xmlns:atom='");
  if (err == 0) err = add(kAtomNs);
  if (err == 0) err = add("'>");
  if (err == 0) err = appendXml(&b, name);
  if (err == 0) err = add("</atom:title></entry>\r\n");
  char *out = nullptr;
  if (err == 0) String_Buffer_claim(&b, &out);
  String_Buffer_free(&b);
  return out;
}

void GoogleDocsFss_freePostData(Multipart_Part *fileEntry, Multipart_Part *postEntry) {
  Multipart_Part *parts[] = {fileEntry, postEntry};
  for (Multipart_Part *p : parts) {
    if (p == nullptr) continue;
    Pal_Mem_free((void *)p->filePath);
    Pal_Mem_free((void *)p->fileName);
    Pal_Mem_free((void *)p->contentType);
    memset(p, 0, sizeof *p);
  }
}

int GoogleDocsFss_postData(Kelda_Context *ctx, const uint16_t *sourceText, const uint16_t *name, const char *etag,
                           Multipart_Part *fileEntry, Multipart_Part *postEntry, Url **tempUrl) {
  memset(fileEntry, 0, sizeof *fileEntry);
  memset(postEntry, 0, sizeof *postEntry);
  *tempUrl = nullptr;
  char *name8 = utf8(name);
  if (name8 == nullptr) return Error_OutOfMemory;
  char *entry = GoogleDocsFss_entryText(name8, etag);
  char ext[8];
  extensionOf(name8, ext, sizeof ext);
  Pal_Mem_free(name8);
  if (entry == nullptr) return Error_OutOfMemory;
  const char *contentType = nullptr;
  if (strcmp(ext, "xlsx") == 0) contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  else if (strcmp(ext, "ppt") == 0 || strcmp(ext, "pps") == 0) contentType = "application/vnd.ms-powerpoint";
  else if (strcmp(ext, "pptx") == 0 || strcmp(ext, "ppsx") == 0)
    contentType = "application/vnd.openxmlformats-officedocument.presentationml.presentation";
  int err = 0;
  fileEntry->filePath = ustrdup(sourceText);
  fileEntry->fileName = ustrdup(name);
  if (contentType != nullptr) fileEntry->contentType = ustrdupchar(contentType);
  if (fileEntry->filePath == nullptr || fileEntry->fileName == nullptr ||
      (contentType != nullptr && fileEntry->contentType == nullptr))
    err = Error_OutOfMemory;
  static const uint16_t kPrefix[] = {'e', 'n', 't', 'r', 'y', 0};
  Url *temp = nullptr;
  if (err == 0) err = File_getTempUrl(ctx, nullptr, kPrefix, &temp);
  File *file = nullptr;
  if (err == 0) err = File_open(temp, File_Mode_Write, &file, nullptr, ctx);
  size_t n = strlen(entry);
  for (size_t at = 0; err == 0 && at < n;) {
    unsigned char *buffer = nullptr;
    size_t available = 0;
    err = File_write(file, n - at, &buffer, &available);
    size_t k = available < n - at ? available : n - at;
    if (err == 0) {
      memcpy(buffer, entry + at, k);
      err = File_writeDone(file, k);
      at += k;
      if (k == 0) err = File_Err_NotSupported;
    }
  }
  Pal_Mem_free(entry);
  if (file != nullptr) {
    int closed = File_close(file);
    if (err == 0) err = closed;
  }
  if (err == 0) {
    postEntry->filePath = Url_toString(temp, Url_All);
    postEntry->contentType = ustrdupchar("application/atom+xml");
    postEntry->next = fileEntry;
    if (postEntry->filePath == nullptr || postEntry->contentType == nullptr) err = Error_OutOfMemory;
  }
  if (err != 0) {
    if (temp != nullptr) ignoreOom(File_delete(ctx, temp));
    Url_destroy(temp);
    GoogleDocsFss_freePostData(fileEntry, postEntry);
    return err;
  }
  *tempUrl = temp;
  return 0;
}

int GoogleDocsFss_copy(Kelda_Context *ctx, const Url *from, const Url *to) {
  int err = GoogleDocsFss_verifyUrl(ctx, to);
  if (err != 0) return err;
  if (from == nullptr) return File_Err_BadArgument;
  char *path = nullptr, *query = nullptr;
  if (!Url_extractSegmentStr(to, Url_Path, &path) || !Url_extractSegmentStr(to, Url_Query, &query)) {
    Pal_Mem_free(path);
    Pal_Mem_free(query);
    return Error_OutOfMemory;
  }
  const char *slash = path != nullptr ? strrchr(path, '/') : nullptr;
  if (slash == nullptr) {
    Pal_Mem_free(path);
    Pal_Mem_free(query);
    return File_Err_NotSupported;
  }
  char *resource = queryValue(query, "resourceId=");
  char *givenName = queryValue(query, "name=");
  Pal_Mem_free(query);
  if (givenName != nullptr) {
    // A query value is percent-encoded.
    char *decoded = FilePath_percentUnencode(givenName);
    Pal_Mem_free(givenName);
    givenName = decoded;
  }

  // The document's name, from the query or the path.
  char *name = givenName;
  if (name == nullptr) {
    uint16_t *raw = UrlText_fromUtf8(slash + 1);
    uint16_t *decoded = raw != nullptr ? FilePath_percentUnencodeUnicode(raw, ctx) : nullptr;
    name = utf8(decoded != nullptr ? decoded : raw);
    Pal_Mem_free(raw);
    Pal_Mem_free(decoded);
  }
  uint16_t *name16 = name != nullptr ? UrlText_fromUtf8(name) : nullptr;
  uint16_t *source = Url_toString(from, Url_All);
  char *link = nullptr;
  if (name16 == nullptr || source == nullptr) err = Error_OutOfMemory;

  // An existing document: its edit-media link.
  if (err == 0 && resource != nullptr) {
    char *feed = documentsUrl(ctx, kEntryFeed, "/", resource);
    char *request = nullptr;
    if (feed != nullptr) {
      size_t n = strlen(feed) + 10;
      request = (char *)Pal_Mem_malloc(n);
      if (request != nullptr) str_format(request, n, "%s?alt=json", feed);
    }
    Pal_Mem_free(feed);
    int status = 0;
    char *reply = nullptr;
    err = request != nullptr ? getDataFromUrl(request, ctx, &status, &reply) : Error_OutOfMemory;
    Pal_Mem_free(request);
    if (err == 0 && status == 200) link = GoogleDocsFss_editMediaLink(reply);
    Pal_Mem_free(reply);
  }

  char ext[8];
  extensionOf(name != nullptr ? name : "", ext, sizeof ext);
  bool whole = strcmp(ext, "doc") == 0 || strcmp(ext, "xls") == 0 || strcmp(ext, "docx") == 0;
  const uint16_t *mime16 = nullptr;
  if (name16 != nullptr) File_getTypeFromFileExtension(name16, &mime16);
  char *mime = whole && mime16 != nullptr ? utf8(mime16) : nullptr;
  char *slug = name != nullptr ? slugValue(name) : nullptr;
  if (err == 0 && slug == nullptr) err = Error_OutOfMemory;

  Url *url = nullptr;
  Url *temp = nullptr;
  Multipart_Part fileEntry = {}, postEntry = {};
  String_Buffer headers;
  String_Buffer_initialise(&headers);
  auto add = [&headers](const char *t) { return String_Buffer_append(t, -1, &headers); };
  bool create = link == nullptr;
  if (err == 0 && !create) {
    url = Url_createFromUtf8(link);
    if (url == nullptr) err = Error_OutOfMemory;
    if (err == 0) err = add("Content-Type: ");
    if (err == 0) err = add(mime != nullptr ? mime : "application/octet-stream");
    if (err == 0) err = add("\r\nSlug: ");
    if (err == 0) err = add(slug);
    if (err == 0) err = add("\r\nGData-Version: 3.0\r\nIf-Match: *\r\nX-HTTP-Method-Override: PUT\r\n");
    char *headerText = nullptr;
    if (err == 0) err = String_Buffer_claim(&headers, &headerText);
    if (err == 0 && whole) {
      // The document itself is the body.
      Url_FileData *data = (Url_FileData *)Pal_Mem_calloc(1, sizeof *data);
      if (data == nullptr || (data->name = ustrdup(source)) == nullptr) {
        Pal_Mem_free(data);
        Pal_Mem_free(headerText);
        err = Error_OutOfMemory;
      } else {
        Url_setPostBuffer(url, nullptr, headerText, nullptr, 0);
        Url_setFileData(url, data);
      }
    } else if (err == 0) {
      // Content-Type comes from the multipart body.
      char *line = strstr(headerText, "Slug: ");
      err = GoogleDocsFss_postData(ctx, source, name16, "*", &fileEntry, &postEntry, &temp);
      if (err == 0) err = Multipart_addPostFiles(ctx, url, 0, line, &postEntry);
      Pal_Mem_free(headerText);
    }
  } else if (err == 0) {
    // A new document: posted to the folder's upload URL, or to the feed.
    char *decodedPath = FilePath_percentUnencode(path);
    char *key = decodedPath != nullptr ? documentsUrl(ctx, decodedPath, nullptr, nullptr) : nullptr;
    Pal_Mem_free(decodedPath);
    GoogleDocsFss_PathMap *map = pathMap(ctx);
    const char *target = nullptr;
    if (key != nullptr && map != nullptr && map->folders != nullptr) {
      target = (const char *)StringMap_get(map->folders, key);
      char *cut = strrchr(key, '/');
      if (target == nullptr && cut != nullptr) {
        *cut = 0;
        target = (const char *)StringMap_get(map->folders, key);
      }
    }
    if (key == nullptr) err = Error_OutOfMemory;
    if (err == 0 && target != nullptr) {
      url = Url_createFromUtf8(target);
    } else if (err == 0) {
      url = Url_copy(to);
      uint16_t *feed = url != nullptr ? ustrdupchar(kEntryFeed) : nullptr;
      if (feed == nullptr || !Url_alterSegment(url, Url_Path, feed)) err = Error_OutOfMemory;
      Pal_Mem_free(feed);
    }
    Pal_Mem_free(key);
    static const uint16_t kJson[] = {'a', 'l', 't', '=', 'j', 's', 'o', 'n', 0};
    if (err == 0 && (url == nullptr || !Url_alterSegment(url, Url_Query, kJson))) err = Error_OutOfMemory;
    if (err == 0) err = add("Slug: ");
    if (err == 0) err = add(slug);
    if (err == 0) err = add("\r\nGData-Version: 3.0\r\n");
    char *headerText = nullptr;
    if (err == 0) err = String_Buffer_claim(&headers, &headerText);
    if (err == 0) err = GoogleDocsFss_postData(ctx, source, name16, nullptr, &fileEntry, &postEntry, &temp);
    if (err == 0) err = Multipart_addPostFiles(ctx, url, 0, headerText, &postEntry);
    Pal_Mem_free(headerText);
  }
  String_Buffer_free(&headers);

  File *file = nullptr;
  char *reply = nullptr;
  int status = 0;
  if (err == 0) {
    Url_setMethod(url, 1);
    err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
  }
  if (err == 0) {
    err = readReply(file, &status, create ? &reply : nullptr);
    if (err == 0 && status != 200 && status != 201) {
      void *value = nullptr;
      ignoreOom(File_getInfo(file, File_Info_StatusText, &value));
      err = File_Err_RequestFailed;
    }
    ignoreOom(File_close(file));
  }
  if (err == 0 && create) GoogleDocsFss_Translate_updateLastSaveAsUrl(ctx, to, name, reply);
  Pal_Mem_free(reply);
  if (temp != nullptr) ignoreOom(File_delete(ctx, temp));
  Url_destroy(temp);
  GoogleDocsFss_freePostData(&fileEntry, &postEntry);
  Url_destroy(url);
  Pal_Mem_free(link);
  Pal_Mem_free(slug);
  Pal_Mem_free(mime);
  Pal_Mem_free(source);
  Pal_Mem_free(name16);
  Pal_Mem_free(name);
  Pal_Mem_free(resource);
  Pal_Mem_free(path);
  return err;
}

/* ---- The path map ------------------------------------------------------------------ */

int GoogleDocsFss_Translate_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  if (Network_slot(ctx)->docsPathMap != nullptr) return 0;
  GoogleDocsFss_PathMap *m = (GoogleDocsFss_PathMap *)Pal_Mem_calloc(1, sizeof *m);
  if (m == nullptr) return Error_OutOfMemory;
  m->folders = StringMap_create();
  if (m->folders == nullptr) {
    Pal_Mem_free(m);
    return Error_OutOfMemory;
  }
  Network_slot(ctx)->docsPathMap = m;
  return 0;
}

void GoogleDocsFss_Translate_destroy(Kelda_Context *ctx) {
  if (ctx == nullptr || Network_slot(ctx)->docsPathMap == nullptr) return;
  GoogleDocsFss_PathMap *m = Network_slot(ctx)->docsPathMap;
  StringMap_destroy(&m->folders);
  Pal_Mem_free(m->lastTarget);
  Pal_Mem_free(m->lastServiceUrl);
  Pal_Mem_free(m);
  Network_slot(ctx)->docsPathMap = nullptr;
}

GoogleDocsFss_PathMap *GoogleDocsFss_Translate_getPathMap(Kelda_Context *ctx) { return pathMap(ctx); }

int GoogleDocsFss_Translate_translateUrl(Kelda_Context *ctx, const Url *url, Url **result) {
  *result = nullptr;
  GoogleDocsFss_PathMap *m = pathMap(ctx);
  if (m == nullptr || m->lastTarget == nullptr || m->lastServiceUrl == nullptr || url == nullptr) return 0;
  uint16_t *text = Url_toString(url, Url_All);
  if (text == nullptr) return Error_OutOfMemory;
  bool same = ustrcmp(text, m->lastTarget) == 0;
  Pal_Mem_free(text);
  if (!same) return 0;
  *result = Url_createFromUtf8(m->lastServiceUrl);
  return *result != nullptr ? 0 : Error_OutOfMemory;
}

void GoogleDocsFss_Translate_updateLastSaveAsUrl(Kelda_Context *ctx, const Url *target, const char *name,
                                                 const char *replyText) {
  if (GoogleDocsFss_Translate_initialise(ctx) != 0) {
    Error_setIgnoreErrOom();
    return;
  }
  GoogleDocsFss_PathMap *m = Network_slot(ctx)->docsPathMap;
  Pal_Mem_free(m->lastTarget);
  Pal_Mem_free(m->lastServiceUrl);
  m->lastTarget = nullptr;
  m->lastServiceUrl = nullptr;
  if (target == nullptr || name == nullptr || replyText == nullptr) return;
  static const char kKind[] = "\"http://schemas.google.com/g/2005#kind\"";
  char *src = searchMember(replyText, "\"content\":", "\"src\"");
  char *label = searchMember(replyText, kKind, "\"label\"");
  uint16_t *targetText = Url_toString(target, Url_All);
  char *service = nullptr;
  if (src != nullptr && label != nullptr && targetText != nullptr) {
    static const char kEq[] = "\\u003d";
    const size_t k = sizeof kEq - 1;
    // The id: from the first escaped "=" to the next "&".
    const char *eq = strstr(src, kEq);
    const char *idStart = eq != nullptr ? eq + k : nullptr;
    const char *idEnd = idStart != nullptr ? strchr(idStart, '&') : nullptr;
    char *id = idStart != nullptr ? Ustring_strndup(idStart, idEnd != nullptr ? (size_t)(idEnd - idStart) : strlen(idStart))
                                  : nullptr;
    // The link with every escaped "=" written plainly.
    char *link = Ustring_strndup(src, strlen(src));
    if (link != nullptr) {
      char *w = link;
      for (const char *r = src; *r != 0;) {
        if (strncmp(r, kEq, k) == 0) {
          *w++ = '=';
          r += k;
        } else {
          *w++ = *r++;
        }
      }
      *w = 0;
    }
    if (id != nullptr && link != nullptr) {
      size_t n = strlen(label) + strlen(id) + 4;
      char *resource = (char *)Pal_Mem_malloc(n);
      if (resource != nullptr) {
        str_format(resource, n, "%s%%3A%s", label, id);
        service = FilePath_googleDocsStandardPathOn(ctx, link, label, name, resource);
        Pal_Mem_free(resource);
      }
    }
    Pal_Mem_free(id);
    Pal_Mem_free(link);
  }
  if (service != nullptr) {
    m->lastTarget = targetText;
    m->lastServiceUrl = service;
    targetText = nullptr;
  }
  Pal_Mem_free(targetText);
  Pal_Mem_free(src);
  Pal_Mem_free(label);
}

/* ---- The login token --------------------------------------------------------------- */

int GoogleAuthenticator_create(Kelda_Context *ctx, const char *hostList, const char *token,
                               GoogleAuthenticator **auth) {
  *auth = nullptr;
  if (hostList == nullptr || token == nullptr) return Error_MissingArgument;
  GoogleAuthenticator *a = (GoogleAuthenticator *)Pal_Mem_calloc(1, sizeof *a);
  if (a == nullptr) return Error_OutOfMemory;
  a->ctx = ctx;
  size_t n = strlen(hostList);
  a->hostList = Ustring_strndup(hostList, n);
  a->hosts = (char **)Pal_Mem_calloc(n / 2 + 1, sizeof(char *));
  int err = a->hostList != nullptr && a->hosts != nullptr ? 0 : Error_OutOfMemory;
  for (const char *p = hostList; err == 0 && *p != 0;) {
    const char *end = strchr(p, ':');
    // A part of digits alone after a name is that name's port.
    while (end != nullptr) {
      const char *q = end + 1;
      while (*q >= '0' && *q <= '9') q++;
      if (q == end + 1 || (*q != ':' && *q != 0)) break;
      end = *q == ':' ? q : nullptr;
    }
    size_t len = end != nullptr ? (size_t)(end - p) : strlen(p);
    if (len > 0) {
      if ((a->hosts[a->hostCount] = Ustring_strndup(p, len)) == nullptr) err = Error_OutOfMemory;
      else a->hostCount++;
    }
    p += len;
    if (*p == ':') p++;
  }
  size_t headerSize = strlen(token) + 40;
  char *header = err == 0 ? (char *)Pal_Mem_malloc(headerSize) : nullptr;
  if (err == 0 && header == nullptr) err = Error_OutOfMemory;
  if (err == 0) {
    str_format(header, headerSize, "Authorization: GoogleLogin auth=%s\r\n", token);
    err = OAuthClient_create(ctx, OAuthClient_FixedHeader, header, nullptr, &a->client);
    // The header holds the token: clear the copy before freeing it.
    memset(header, 0, headerSize);
  }
  Pal_Mem_free(header);
  if (err != 0) {
    GoogleAuthenticator_destroy(&a);
    return err;
  }
  *auth = a;
  return 0;
}

int GoogleAuthenticator_linkToKelda(GoogleAuthenticator *auth) {
  if (auth == nullptr) return Error_MissingArgument;
  OAuthSigner *signer = auth->ctx != nullptr ? Network_slot(auth->ctx)->oauthSigner : nullptr;
  if (signer == nullptr) {
    int err = OAuthSigner_create(auth->ctx, &signer);
    if (err != 0) return err;
  }
  for (int i = 0; i < auth->hostCount; i++) {
    int err = OAuthSigner_setClient(signer, auth->hosts[i], auth->client);
    if (err != 0) return err;
  }
  return 0;
}

void GoogleAuthenticator_destroy(GoogleAuthenticator **auth) {
  if (auth == nullptr || *auth == nullptr) return;
  GoogleAuthenticator *a = *auth;
  for (int i = 0; i < a->hostCount; i++) Pal_Mem_free(a->hosts[i]);
  Pal_Mem_free(a->hosts);
  Pal_Mem_free(a->hostList);
  OAuthClient_destroy(&a->client);
  Pal_Mem_free(a);
  *auth = nullptr;
}
