// Path strings for the explorer: see file_path.h.
#include "libraries/files/file_path.h"

#include <stdarg.h>
#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url_text.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/codepages/uconv.h"

namespace {

// Hosts of the cloud services: the one table that the explorer's
// recognisers and the cloud clients read. Each has a built-in value and an
// engine property that replaces it (a value may carry ":port").
const struct {
  const char *property;
  const char *builtIn;
} kHostTable[FilePath_HostCount] = {
    {"Cloud_storageContentHost", "api-content.dropbox.com"},
    {"Cloud_storageApiHost", "api.dropbox.com"},
    {"Cloud_boxWebHost", "www.box.net"},
    {"Cloud_documentsContentDomain", "googleusercontent.com"},
    {"Cloud_documentsHost", "docs.google.com"},
    {"Cloud_spreadsheetsHost", "spreadsheets.google.com"},
    {"Cloud_signInHost", "www.google.com"},
};

const struct {
  const char *dropboxContentHost;
  const char *dropboxApiHost;
  const char *boxWebHost;
  const char *docsContentHost;
  const char *docsDocumentHost;
  const char *docsSpreadsheetHost;
} kHosts = {
    kHostTable[FilePath_Host_StorageContent].builtIn, kHostTable[FilePath_Host_StorageApi].builtIn,
    kHostTable[FilePath_Host_BoxWeb].builtIn,         kHostTable[FilePath_Host_DocumentsContent].builtIn,
    kHostTable[FilePath_Host_Documents].builtIn,      kHostTable[FilePath_Host_Spreadsheets].builtIn,
};

const char kLocal[] = "file://localhost/";

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool startsWith(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

const char *skipLocal(const char *s) { return startsWith(s, kLocal) ? s + sizeof kLocal - 1 : s; }

// Length without one trailing "/".
size_t trimmedLength(const char *s) {
  size_t n = strlen(s);
  return n > 0 && s[n - 1] == '/' ? n - 1 : n;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool alnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Copies bytes, with those keep() refuses as "%XX".
template <typename Keep>
char *encode(const char *in, size_t start, Keep keep) {
  size_t n = strlen(in);
  if (start > n) start = n;
  size_t size = start + 1;
  for (size_t i = start; i < n; i++) size += keep((unsigned char)in[i]) ? 1 : 3;
  char *out = (char *)Pal_Mem_malloc(size);
  if (out == nullptr) return nullptr;
  static const char kHex[] = "0123456789ABCDEF";
  memcpy(out, in, start);
  size_t o = start;
  for (size_t i = start; i < n; i++) {
    unsigned char c = (unsigned char)in[i];
    if (keep(c)) {
      out[o++] = (char)c;
    } else {
      out[o++] = '%';
      out[o++] = kHex[c >> 4];
      out[o++] = kHex[c & 15];
    }
  }
  out[o] = 0;
  return out;
}

// A path under "scheme://host/...".
bool under(const char *path, const char *scheme, const char *host, const char *root) {
  size_t a = strlen(scheme), b = strlen(host);
  return strncmp(path, scheme, a) == 0 && strncmp(path + a, host, b) == 0 && startsWith(path + a + b, root);
}

bool ordinaryNameChar(char c) { return c != 0 && strchr("#<>:*\\/?\"", c) == nullptr; }

} // namespace

uint32_t FilePath_fileColourCode(int type) {
  switch (type) {
  case 24: return 0xE12F00;
  case 6:
  case 45: return 0x4DA7E5;
  case 33:
  case 48: return 0xA1CF00;
  case 26:
  case 27:
  case 46:
  case 47: return 0xE28700;
  case 5:
  case 29: return 0xE2CA00;
  case 4:
  case 8:
  case 10:
  case 16:
  case 25:
  case 32:
  case 56: return 0xAB009D;
  default: return 0xB4B4B4;
  }
}

uint32_t FilePath_fileType(const char *name, uint32_t *category, uint32_t *sortKey) {
  if (category != nullptr) *category = 0;
  if (sortKey != nullptr) *sortKey = 0x7FFFFFFF;
  if (name == nullptr) return File_Type_Unknown;
  size_t length = 0;
  const char *ext = FilePath_getExtension(name, &length);
  if (ext == nullptr || length == 0) return File_Type_Unknown;
  // The extension as 16 bits (UTF-8 decoded; a 256-byte buffer).
  uint16_t wide[128];
  size_t k = 0;
  for (size_t i = 0; i < length && k + 1 < 128;) {
    unsigned char c = (unsigned char)ext[i];
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xE0 && i + 2 < length) {
      cp = (uint32_t)(c & 0x0F) << 12 | (uint32_t)(ext[i + 1] & 0x3F) << 6 | (uint32_t)(ext[i + 2] & 0x3F);
      n = 3;
    } else if (c >= 0xC0 && i + 1 < length) {
      cp = (uint32_t)(c & 0x1F) << 6 | (uint32_t)(ext[i + 1] & 0x3F);
      n = 2;
    }
    wide[k++] = (uint16_t)cp;
    i += n;
  }
  wide[k] = 0;
  uint32_t type = File_getTypeFromFileExtension(wide, nullptr);
  static const struct {
    uint32_t category;
    uint8_t types[8];
  } kCategories[] = {{0x10000, {4, 8, 10, 16, 25, 32, 56}},     {0x20000, {21, 30, 31, 43, 44}},
                     {0x40000, {3, 20, 22, 23, 40, 41, 42, 49}}, {0x80000, {35}},
                     {0x100000, {5, 29}},                        {0x200000, {33, 48}},
                     {0x400000, {6, 45}},                        {0x800000, {26, 27, 46, 47}},
                     {0x1000000, {24}},                          {0x2000000, {39}}};
  static const uint8_t kSortOrder[] = {24, 6, 45, 33, 48, 26, 46, 27, 47, 39, 29, 5, 16, 17, 25, 10, 4, 32, 8, 56};
  for (const auto &row : kCategories) {
    for (uint8_t t : row.types) {
      if (t != 0 && t == type && category != nullptr) *category = row.category;
    }
  }
  for (size_t i = 0; i < sizeof kSortOrder; i++) {
    if (kSortOrder[i] == type && sortKey != nullptr) {
      *sortKey = i < 15 ? (uint32_t)(i + 1) << 8 : (uint32_t)(i - 14) << 12;
    }
  }
  return type;
}

const char *FilePath_getExtension(const char *name, size_t *length) {
  if (length != nullptr) *length = 0;
  if (name == nullptr) return nullptr;
  size_t n = strlen(name);
  for (size_t i = n; i-- > 0;) {
    if (isSeparator(name[i])) return nullptr;
    if (name[i] == '.') {
      if (length != nullptr) *length = n - i;
      return name + i;
    }
  }
  return nullptr;
}

const char *FilePath_getName(const char *path, size_t *length) {
  if (length != nullptr) *length = 0;
  if (path == nullptr) return nullptr;
  bool web = FilePath_isHttp(path);
  size_t n = strlen(path), start = 0;
  for (size_t i = 0; i < n; i++)
    if (isSeparator(path[i]) || (web && (path[i] == '?' || path[i] == '='))) start = i + 1;
  if (start == n) return nullptr;
  if (length != nullptr) *length = n - start;
  return path + start;
}

const char *FilePath_getDirectory(const char *path, int parent, size_t *length) {
  if (length != nullptr) *length = 0;
  if (path == nullptr) return nullptr;
  size_t end = strlen(path);
  if (end > 0 && isSeparator(path[end - 1])) end--;
  size_t start = end;
  while (start > 0 && !isSeparator(path[start - 1])) start--;
  if (start == end) return nullptr;
  if (parent) {
    if (start == 0) return nullptr;
    end = start - 1;
    start = end;
    while (start > 0 && !isSeparator(path[start - 1])) start--;
    if (start == end) return nullptr;
  }
  if (length != nullptr) *length = end - start;
  return path + start;
}

const char *FilePath_getPath(const char *text, size_t *length) {
  if (length != nullptr) *length = 0;
  if (text == nullptr) {
    if (length != nullptr) *length = 1;
    return "/";
  }
  const char *p = text;
  while (*p != 0 && *p != '/' && *p != ':') p++;
  if (*p == 0) return text;
  const char *q = *p == ':' ? p + 1 : p;
  const char *path;
  if (q[0] == '/' && q[1] != '/') {
    path = q;
  } else {
    const char *host = q[0] == '/' && q[1] == '/' ? q + 2 : q;
    path = strchr(host, '/');
    if (path == nullptr) return text;
  }
  if (path[0] == '/' && ((path[1] >= 'A' && path[1] <= 'Z') || (path[1] >= 'a' && path[1] <= 'z')) && path[2] == ':')
    path++;
  if (length != nullptr) *length = strlen(path);
  return path;
}

const char *FilePath_getEnumeration(const char *path, size_t *length) {
  if (length != nullptr) *length = 0;
  if (path == nullptr || path[0] == 0) return nullptr;
  size_t n = 0;
  if (path[0] == '/') {
    n = 1;
  } else {
    while (path[n] != 0 && !isSeparator(path[n])) n++;
    while (path[n] != 0 && isSeparator(path[n])) n++;
  }
  if (length != nullptr) *length = n;
  return path;
}

const char *FilePath_upDirectory(const char *text, int levels, size_t *offset) {
  if (offset != nullptr) *offset = 0;
  if (text == nullptr) return nullptr;
  size_t n = strlen(text);
  const char *colon = strchr(text, ':');
  size_t partStart = colon != nullptr ? (size_t)(colon - text) + 1 : 0;
  if (text[partStart] == '/' && text[partStart + 1] == '/') {
    const char *slash = strchr(text + partStart + 2, '/');
    if (slash == nullptr) return nullptr;
    partStart = (size_t)(slash - text);
  }
  if (levels <= 0) {
    if (offset != nullptr) *offset = n;
    return text + n;
  }
  size_t end = n;
  if (end > partStart && isSeparator(text[end - 1])) end--;
  if (end <= partStart) return nullptr;
  size_t p = end;
  for (int level = 0; level < levels; level++) {
    if (level > 0) {
      if (p == 0 || p - 1 <= partStart) return nullptr;
      p--;
    }
    while (p > partStart && !isSeparator(text[p - 1])) p--;
    if (level == 0 && p == end) return nullptr;
  }
  if (offset != nullptr) *offset = p;
  return text + p;
}

char *FilePath_terminalSlash(char *path, int add) {
  if (path == nullptr) return nullptr;
  size_t n = strlen(path), m = n;
  while (m > 0 && path[m - 1] == '/') m--;
  if (add) {
    path[m] = '/';
    path[m + 1] = 0;
    return path + m + 1;
  }
  if (m == 0 && n > 0) m = 1;
  path[m] = 0;
  return path + m;
}

void FilePath_normaliseSlash(char *path) {
  if (path == nullptr || path[0] == 0) return;
  for (char *p = path + 1; *p != 0; p++)
    if (*p == '\\') *p = '/';
}

char *FilePath_concat(const char *first, ...) {
  if (first == nullptr) return nullptr;
  va_list args;
  va_start(args, first);
  size_t size = strlen(first) + 1;
  for (const char *piece = va_arg(args, const char *); piece != nullptr; piece = va_arg(args, const char *))
    size += strlen(piece) + 1;
  va_end(args);
  char *out = (char *)Pal_Mem_malloc(size);
  if (out == nullptr) return nullptr;
  size_t used = strlen(first);
  memcpy(out, first, used + 1);
  va_start(args, first);
  for (const char *piece = va_arg(args, const char *); piece != nullptr; piece = va_arg(args, const char *)) {
    while (*piece == '/') piece++;
    if (*piece == 0) continue;
    if (used == 0 || out[used - 1] != '/') out[used++] = '/';
    size_t n = strlen(piece);
    memcpy(out + used, piece, n + 1);
    used += n;
  }
  va_end(args);
  return out;
}

int FilePath_compare(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return a == b;
  a = skipLocal(a);
  b = skipLocal(b);
  size_t la = trimmedLength(a), lb = trimmedLength(b);
  return la == lb && strncmp(a, b, la) == 0;
}

int FilePath_isParent(const char *path, const char *folder, const char **rest) {
  if (rest != nullptr) *rest = nullptr;
  if (path == nullptr || folder == nullptr || path[0] == 0 || folder[0] == 0) return 0;
  path = skipLocal(path);
  folder = skipLocal(folder);
  size_t n = trimmedLength(folder);
  if (strncmp(path, folder, n) != 0) return 0;
  if (rest != nullptr) *rest = path + n;
  return 1;
}

char *FilePath_percentEncode(const char *path, size_t start) {
  if (path == nullptr) return nullptr;
  return encode(path, start, [](unsigned char c) { return alnum(c) || c == '_' || c == '/' || c == '.' || c == '-'; });
}

char *FilePath_escapeName(const char *name) {
  if (name == nullptr) return nullptr;
  return encode(name, 0, [](unsigned char c) { return c != '%' && c != '#' && c != '?'; });
}

namespace {

// Whether text[from, to) reads as a host and an optional port of digits
// (an IPv6 literal in brackets included).
bool hostAndPort(const char *text, size_t from, size_t to) {
  size_t i = from;
  if (i < to && text[i] == '[') {
    while (i < to && text[i] != ']') i++;
    if (i == to) return false;
    i++;
  } else {
    while (i < to && text[i] != ':') i++;
  }
  if (i == to) return true;
  if (text[i] != ':') return false;
  for (i++; i < to; i++)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

} // namespace

char *FilePath_withoutUserInfo(const char *address) {
  if (address == nullptr) return nullptr;
  size_t n = strlen(address), from = n, to = n;
  const char *scheme = strstr(address, "://");
  if (scheme != nullptr) {
    // The authority ends at the first "/", "?" or "#", as the address is
    // read; its user information at the last "@" before that end.
    size_t start = (size_t)(scheme - address) + 3, end = start;
    while (end < n && address[end] != '/' && address[end] != '?' && address[end] != '#') end++;
    for (size_t i = start; i < end; i++)
      if (address[i] == '@') from = start, to = i + 1;
    // An authority that is no host and port ("user:pa" of a password that
    // holds one of those three) is user information cut short: it runs to
    // the next "@", and on to the last "@" of the authority that follows.
    if (from == n && !hostAndPort(address, start, end)) {
      const char *at = strchr(address + end, '@');
      if (at != nullptr) {
        from = start;
        to = (size_t)(at - address) + 1;
        for (size_t i = to; i < n && address[i] != '/' && address[i] != '?' && address[i] != '#'; i++)
          if (address[i] == '@') to = i + 1;
      }
    }
  }
  char *out = (char *)Pal_Mem_malloc(n - (to - from) + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, address, from);
  memcpy(out + from, address + to, n - to + 1);
  return out;
}

char *FilePath_percentUnencode(const char *path) {
  if (path == nullptr) return nullptr;
  size_t n = strlen(path);
  char *out = (char *)Pal_Mem_malloc(n + 1);
  if (out == nullptr) return nullptr;
  size_t o = 0;
  for (size_t i = 0; i < n; i++) {
    if (path[i] == '%' && i + 2 < n + 1 && path[i + 1] != 0 && path[i + 2] != 0) {
      int hi = hexValue(path[i + 1]), lo = hexValue(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out[o++] = (char)(hi << 4 | lo);
        i += 2;
        continue;
      }
    }
    out[o++] = path[i];
  }
  out[o] = 0;
  return out;
}

uint16_t *FilePath_percentUnencodeUnicode(const uint16_t *path, struct Kelda_Context *) {
  if (path == nullptr) return nullptr;
  size_t n = 0;
  while (path[n] != 0) n++;
  char *bytes = (char *)Pal_Mem_malloc(n + 1);
  if (bytes == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  for (size_t i = 0; i <= n; i++) bytes[i] = (char)path[i];
  char *decoded = FilePath_percentUnencode(bytes);
  Pal_Mem_free(bytes);
  if (decoded == nullptr) {
    Error_setIgnoreErrOom();
    return nullptr;
  }
  uint16_t *out = UrlText_fromUtf8(decoded);
  Pal_Mem_free(decoded);
  if (out == nullptr) Error_setIgnoreErrOom();
  return out;
}

int FilePath_isFilenameValid(const char *name) {
  if (name == nullptr || name[0] == 0 || name[0] == ' ' || name[0] == '.') return 0;
  for (const char *p = name; *p != 0; p++)
    if (!ordinaryNameChar(*p)) return 0;
  return 1;
}

int FilePath_isHttp(const char *path) {
  if (path == nullptr) return 0;
  static const char *const kSchemes[] = {"http:", "https:", "boxdotnet:", "dropbox:"};
  for (const char *scheme : kSchemes)
    if (startsWith(path, scheme)) return 1;
  return 0;
}

int FilePath_isDropbox(const char *path, int *api) {
  if (api != nullptr) *api = 0;
  if (!FilePath_isHttp(path)) return 0;
  if (under(path, "dropbox://", kHosts.dropboxContentHost, "/0/files/")) return 1;
  if (under(path, "dropbox://", kHosts.dropboxApiHost, "/")) {
    if (api != nullptr) *api = 1;
    return 1;
  }
  return 0;
}

int FilePath_isBoxdotnet(const char *path, int *flag) {
  if (flag != nullptr) *flag = 0;
  if (!FilePath_isHttp(path)) return 0;
  return under(path, "boxdotnet://", kHosts.boxWebHost, "/") ? 1 : 0;
}

int FilePath_isGoogledocs(const char *path, int *needsExport) {
  if (needsExport != nullptr) *needsExport = 0;
  if (!FilePath_isHttp(path)) return 0;
  const char *slashes = strstr(path, "//");
  if (slashes == nullptr) return 0;
  const char *host = slashes + 2;
  const char *hostEnd = strchr(host, '/');
  size_t hostLength = hostEnd != nullptr ? (size_t)(hostEnd - host) : strlen(host);
  size_t content = strlen(kHosts.docsContentHost);
  // The content-download host is matched as the end of the link's host.
  if (hostLength >= content && strncmp(host + hostLength - content, kHosts.docsContentHost, content) == 0) return 1;
  if (startsWith(host, kHosts.docsDocumentHost) || startsWith(host, kHosts.docsSpreadsheetHost)) {
    if (needsExport != nullptr) *needsExport = strstr(path, "/Export?") == nullptr;
    return 1;
  }
  return 0;
}

char *FilePath_googleDocsStandardPath(const char *link, const char *kind, const char *name, const char *resourceId) {
  return FilePath_googleDocsStandardPathOn(nullptr, link, kind, name, resourceId);
}

char *FilePath_serviceHost(struct Kelda_Context *context, int which) {
  if (which < 0 || which >= FilePath_HostCount) return nullptr;
  const char *builtIn = kHostTable[which].builtIn;
  char *out = nullptr;
  if (context != nullptr && context->properties != nullptr) {
    uint16_t *fallback = UrlText_fromUtf8(builtIn);
    if (fallback == nullptr) return nullptr;
    uint16_t *value = Pal_Properties_getString(context, context->properties, kHostTable[which].property, fallback);
    Pal_Mem_free(fallback);
    if (value != nullptr && value[0] != 0) Error_signalOomIfOom(Uconv_fromUnicode(value, &out, 1, nullptr));
    Pal_Mem_free(value);
    if (out != nullptr) return out;
  }
  size_t n = strlen(builtIn) + 1;
  out = (char *)Pal_Mem_malloc(n);
  if (out != nullptr) memcpy(out, builtIn, n);
  return out;
}

char *FilePath_googleDocsStandardPathOn(struct Kelda_Context *context, const char *link, const char *kind,
                                        const char *name, const char *resourceId) {
  if (link == nullptr || kind == nullptr || name == nullptr || resourceId == nullptr) return nullptr;
  char *documents = FilePath_serviceHost(context, FilePath_Host_Documents);
  char *sheets = FilePath_serviceHost(context, FilePath_Host_Spreadsheets);
  char *content = FilePath_serviceHost(context, FilePath_Host_DocumentsContent);
  bool known = false;
  if (documents != nullptr && sheets != nullptr && content != nullptr) {
    if (startsWith(link, "https://")) {
      const char *host = link + 8;
      known = startsWith(host, documents) || startsWith(host, sheets);
    }
    if (!known) known = strstr(link, content) != nullptr;
  }
  Pal_Mem_free(documents);
  Pal_Mem_free(sheets);
  Pal_Mem_free(content);
  if (!known) return nullptr;
  const char *format = "doc";
  static const struct {
    const char *kind, *format;
  } kFormats[] = {{"document", "doc"}, {"pdf", "pdf"}, {"drawing", "jpg"}, {"presentation", "ppt"}, {"spreadsheet", "xls"}};
  for (const auto &f : kFormats)
    if (strcmp(kind, f.kind) == 0) format = f.format;
  char *encodedName = encode(name, 0, [](unsigned char c) { return alnum(c) || c == '-' || c == '.' || c == '_'; });
  if (encodedName == nullptr) return nullptr;
  bool document = strcmp(kind, "document") == 0;
  size_t size = strlen(link) + strlen(encodedName) + strlen(resourceId) + 80;
  char *out = (char *)Pal_Mem_malloc(size);
  if (out != nullptr) {
    usnprintfchar(out, size, "%s%sexportFormat=%s%s%s&resourceId=%s&name=%s", link, strchr(link, '?') ? "&" : "?",
                  format, document ? "&export=" : "", document ? format : "", resourceId, encodedName);
  }
  Pal_Mem_free(encodedName);
  return out;
}

void FilePath_formatFileSize(char *buffer, size_t size, uint32_t bytes) {
  FilePath_formatFileSize64(buffer, size, bytes);
}

void FilePath_formatFileSize64(char *buffer, size_t size, uint64_t bytes) {
  if (buffer == nullptr || size == 0) return;
  if (bytes >> 32) usnprintfchar(buffer, size, "%3.2f GB", (double)(bytes >> 20) / 1024.0);
  else if (bytes < 1024) usnprintfchar(buffer, size, "%d B", (int)bytes);
  else if (bytes < 0x100000) usnprintfchar(buffer, size, "%3.1f KB", (double)bytes / 1024.0);
  else if (bytes <= 0x3FFFFFFF) usnprintfchar(buffer, size, "%3.2f MB", (double)bytes / 1048576.0);
  else usnprintfchar(buffer, size, "%3.2f GB", (double)bytes / 1073741824.0);
}
