// Request attributes of a Url: method, body, header lines, attachments,
// referrer, cache and privacy rules and the caller's identifier; see url.h.
#include <string.h>

#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Stores and returns the parts of a request that are not segments of the address. The setters work
// directly on the fields of an unpacked Url, and those for header, body, referrer and attachments
// free the old value and take ownership of the new one. Both header functions go through
// mergeHeaders, which drops lines of the same name with removeLines before joining the texts;
// which text is passed as incoming decides whose lines win. The getters return pointers that the
// Url still owns.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Removes from present every line that starts with name and ":", with the
// rest of the line and the CR and LF run after it.
void removeLines(char *present, const char *name, size_t n) {
  char *line = present;
  while (*line != 0) {
    char *end = line;
    while (*end != 0 && *end != '\r' && *end != '\n') end++;
    while (*end == '\r' || *end == '\n') end++;
    // The colon must follow at once, so the name "Accept" does not match a line "Accept-Language:
    // en". line[n] is read only when all n characters matched, so it lies within the text.
    if (strncmp(line, name, n) == 0 && line[n] == ':') {
      memmove(line, end, strlen(end) + 1);
      // The following line has moved to this position and needs its own test, so line does not
      // advance.
      continue;
    }
    line = end;
  }
}

// The header text of present with the lines of incoming replacing those
// of the same names, incoming appended; present is reallocated (or a copy
// of incoming is made when it is null). Null on out of memory, present
// then keeping what was already removed from it.
char *mergeHeaders(char *present, const char *incoming) {
  if (present == nullptr) {
    size_t n = strlen(incoming);
    char *copy = (char *)Pal_Mem_malloc(n + 1);
    if (copy != nullptr) memcpy(copy, incoming, n + 1);
    return copy;
  }
  const char *p = incoming;
  // Goes through the names in incoming. With present "A: 1\r\nB: 2\r\n" and incoming "B: 3\r\n",
  // the old B line goes and the result is "A: 1\r\nB: 3\r\n".
  while (*p != 0) {
    while (isSpace(*p)) p++;
    const char *name = p;
    while (*p != 0 && !isSpace(*p) && *p != ':') p++;
    size_t n = (size_t)(p - name);
    // A line that begins with ":" has no name and removes nothing.
    if (n > 0) {
      char *copy = (char *)Pal_Mem_malloc(n + 1);
      if (copy == nullptr) return nullptr;
      memcpy(copy, name, n);
      copy[n] = 0;
      removeLines(present, copy, n);
      Pal_Mem_free(copy);
    }
    while (*p != 0 && *p != '\r' && *p != '\n') p++;
    while (*p == '\r' || *p == '\n') p++;
  }
  size_t a = strlen(present), b = strlen(incoming);
  // Nothing is put between the two texts, so present has to end with a line break for incoming to
  // start on a new line. If realloc fails, present is still valid and still belongs to the caller.
  char *merged = (char *)Pal_Mem_realloc(present, a + b + 1);
  if (merged == nullptr) return nullptr;
  memcpy(merged + a, incoming, b + 1);
  return merged;
}

} // namespace

// Only 1 selects the post method; any other value clears it. Setting a body does not touch this
// flag.
void Url_setMethod(struct Url *url, int method) {
  if (method == 1) url->flags |= Url_Flag_Post;
  else url->flags &= ~(uint32_t)Url_Flag_Post;
}

int Url_getMethod(const struct Url *url) { return (url->flags & Url_Flag_Post) != 0; }

// Takes ownership of header and body and replaces both, even with null. Neither may be the pointer
// the Url already holds, since that one is freed first.
struct Url *Url_setPostBuffer(struct Url *url, void *reserved, char *header, unsigned char *body, uint32_t length) {
  (void)reserved;
  Pal_Mem_free(url->header);
  url->header = header;
  Url_setRequestBody(url, body, length);
  return url;
}

void Url_setRequestBody(struct Url *url, unsigned char *body, uint32_t length) {
  Pal_Mem_free(url->postBuffer);
  url->postBuffer = nullptr;
  url->postLength = 0;
  // An empty body is freed at once and not stored, so a buffer set here always has a length above
  // zero.
  if (length == 0) {
    Pal_Mem_free(body);
    return;
  }
  url->postBuffer = body;
  url->postLength = body != nullptr ? length : 0;
}

// Returns the method, not a success code; all three outputs are written in any case.
int Url_getPostBuffer(const struct Url *url, void *reserved, const char **header, const unsigned char **body,
                      uint32_t *length) {
  (void)reserved;
  *header = url->header;
  *body = url->postBuffer;
  *length = url->postLength;
  return Url_getMethod(url);
}

int Url_addHeaders(struct Url *url, const char *text) {
  if (url == nullptr || text == nullptr) return 0;
  char *merged = mergeHeaders(url->header, text);
  // url->header is still a valid string here, though lines named in text may already be gone from
  // it.
  if (merged == nullptr) return Error_OutOfMemory;
  url->header = merged;
  return 0;
}

// Adds only what the Url does not already set, by merging the other way round. With header "A:
// 1\r\n" and text "A: 2\r\nB: 3\r\n" the result is "B: 3\r\nA: 1\r\n".
int Url_addHeadersLowPriority(struct Url *url, const char *text) {
  if (url == nullptr || text == nullptr) return 0;
  char *fresh = mergeHeaders(nullptr, text);
  if (fresh == nullptr) return Error_OutOfMemory;
  if (url->header == nullptr) {
    url->header = fresh;
    return 0;
  }
  char *merged = mergeHeaders(fresh, url->header);
  if (merged == nullptr) {
    Pal_Mem_free(fresh);
    return Error_OutOfMemory;
  }
  // Freed only now because the merge reads from it; until this point a failure leaves the Url's
  // header unchanged.
  Pal_Mem_free(url->header);
  url->header = merged;
  return 0;
}

const char *Url_getHeader(const struct Url *url) { return url->header; }

void Url_setReferer(struct Url *url, char *text) {
  Pal_Mem_free(url->referer);
  url->referer = text;
}

int Url_copyReferer(struct Url *dst, const struct Url *src) {
  if (dst == nullptr || src == nullptr) return Error_MissingArgument;
  char *copy = nullptr;
  if (src->referer != nullptr) {
    size_t n = strlen(src->referer);
    copy = (char *)Pal_Mem_malloc(n + 1);
    if (copy == nullptr) return Error_OutOfMemory;
    memcpy(copy, src->referer, n + 1);
  }
  // Replaced only after the copy succeeded, so running out of memory keeps the old referrer, and
  // dst and src may be the same Url. A source without a referrer clears that of dst.
  Url_setReferer(dst, copy);
  return 0;
}

// Edits a copy, so src is not changed and may be of either form. If no text can be built, dst
// keeps its old referrer; if the conversion to Latin-1 fails, it ends up with none.
void Url_setRefererFromUrl(struct Url *dst, const struct Url *src, int option) {
  (void)option;
  // The referrer never carries the user name, the password or the
  // fragment of the page it names.
  Url *copy = Url_copy(src);
  if (copy == nullptr) {
    Error_setIgnoreErrOom();
    return;
  }
  uint16_t *authority = nullptr;
  bool ok = Url_extractSegment(copy, Url_Authority, &authority) != 0;
  if (ok && authority != nullptr) {
    uint16_t *host = authority;
    for (uint16_t *p = authority; *p != 0; p++) {
      // The last "@" counts, so for "user:a@b@host" host points at "host".
      if (*p == '@') host = p + 1;
    }
    if (host != authority) ok = Url_alterSegment(copy, Url_Authority, host) != 0;
  }
  // host points into this buffer, so it must outlive the Url_alterSegment call.
  Pal_Mem_free(authority);
  uint16_t *text = ok ? Url_toString(copy, Url_Scheme | Url_Authority | Url_Path | Url_Query) : nullptr;
  Url_destroy(copy);
  if (text == nullptr) {
    Error_setIgnoreErrOom();
    return;
  }
  char *latin = nullptr;
  int err = Uconv_fromUnicode(text, &latin, Uconv_Encoding_Latin1, nullptr);
  Pal_Mem_free(text);
  if (err != 0) {
    Error_signalOomIfOom(err);
    Pal_Mem_free(latin);
    latin = nullptr;
  }
  Url_setReferer(dst, latin);
}

const char *Url_getReferer(const struct Url *url) { return url->referer; }

void Url_setCacheRule(struct Url *url, int rule) {
  if (url == nullptr) return;
  // Both sides are masked, so a rule with other bits set cannot disturb the remaining flags.
  url->flags = (url->flags & ~(uint32_t)Url_Flag_CacheRuleMask) | ((uint32_t)rule & Url_Flag_CacheRuleMask);
}

// Looks only at the private bit of rule and ignores the others.
void Url_setPrivacyRule(struct Url *url, int rule) {
  if (url == nullptr) return;
  if (rule & Url_Flag_Private) url->flags |= Url_Flag_Private;
  else url->flags &= ~(uint32_t)Url_Flag_Private;
}

int Url_getPrivacyRule(const struct Url *url) {
  return url != nullptr && (url->flags & Url_Flag_Private) != 0 ? Url_Flag_Private : 0;
}

void Url_setIdentifier(struct Url *url, void *value) {
  if (url != nullptr) url->identifier = value;
}

void *Url_getIdentifier(const struct Url *url) { return url != nullptr ? url->identifier : nullptr; }

void Url_setFileData(struct Url *url, struct Url_FileData *list) {
  if (url == nullptr) return;
  // Setting the list the Url already holds must not free it.
  if (url->fileData != list) Url_destroyFileData(url->fileData);
  url->fileData = list;
}

struct Url_FileData *Url_getFileData(const struct Url *url) { return url != nullptr ? url->fileData : nullptr; }

struct Url_FileData *Url_copyFileData(const struct Url_FileData *list) {
  Url_FileData *head = nullptr, **tail = &head;
  for (; list != nullptr; list = list->next) {
    Url_FileData *node = (Url_FileData *)Pal_Mem_calloc(1, sizeof(Url_FileData));
    if (node == nullptr || (list->name != nullptr && (node->name = ustrdup(list->name)) == nullptr)) {
      // This node is not linked yet, so destroying the list would miss it. Its name is null on
      // either failure.
      Pal_Mem_free(node);
      Url_destroyFileData(head);
      return nullptr;
    }
    node->offset = list->offset;
    *tail = node;
    tail = &node->next;
  }
  return head;
}

// For lists whose nodes and names were allocated one by one. Nodes of a packed Url lie inside its
// block and must not be passed here.
void Url_destroyFileData(struct Url_FileData *list) {
  while (list != nullptr) {
    Url_FileData *next = list->next;
    Pal_Mem_free(list->name);
    Pal_Mem_free(list);
    list = next;
  }
}

// Adds the struct and the texts, body and attachments it points to; a path "/a" counts 2 * 2 + 2 =
// 6 bytes. Archive information is not included, and the fields are read directly, so the Url has
// to be unpacked.
size_t Url_getMemoryUsed(const struct Url *url) {
  if (url == nullptr) return 0;
  size_t bytes = sizeof(Url);
  const uint16_t *strings[] = {url->scheme, url->authority, url->path, url->query, url->fragment};
  for (const uint16_t *s : strings) {
    if (s != nullptr) bytes += 2 * (size_t)ustrlen(s) + 2;
  }
  if (url->referer != nullptr) bytes += strlen(url->referer) + 1;
  if (url->header != nullptr) bytes += strlen(url->header) + 1;
  if (url->postBuffer != nullptr) bytes += url->postLength;
  for (const Url_FileData *f = url->fileData; f != nullptr; f = f->next) {
    bytes += sizeof(Url_FileData);
    if (f->name != nullptr) bytes += 2 * (size_t)ustrlen(f->name) + 2;
  }
  return bytes;
}
