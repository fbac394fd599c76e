// The Url record: parsing, segments, formatting and path operations.
// Comparison and resolution live in url_compare.cpp, the packed form and
// copying in url_packed.cpp.
#include "libraries/files/url.h"

#include <string.h>

#include "libraries/files/url_internal.h"
#include "libraries/files/url_text.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

// Turns 16-bit address text into a Url record of separately allocated fields, and edits, formats
// and frees such records. Parsing runs a cursor over the text, which the section finders move
// forward; typed input then gets a repair pass. A known scheme is stored in the flags as a number,
// its index in this table, and just number 21, which has no row, keeps scheme text of its own.
// Code that changes a location field must refresh the hash key afterwards, and the field setters
// refuse or ignore a packed record. Strings handed out are copies that the caller frees.
const struct Url_KnownScheme Url_knownSchemes[21] = {
    {"", 0, 0},          {"about", 5, 0},     {"cid", 3, 0},   {"file", 4, 1},
    {"ftp", 3, 1},       {"http", 4, 1},      {"https", 5, 1}, {"dropbox", 7, 1},
    {"boxdotnet", 9, 1}, {"javascript", 10, 0}, {"mailto", 6, 0}, {"mms", 3, 1},
    {"ram", 3, 0},       {"tel", 3, 0},       {"mcf", 3, 0},   {"res", 3, 1},
    {"pack", 4, 1},      {"widget", 6, 0},    {"sqlite", 6, 0}, {"wmm", 3, 0},
    {"pop", 3, 1}};

namespace {

const uint16_t kEmpty[1] = {0};

int schemeOf(const Url *url) { return (int)((url->flags & Url_Flag_SchemeMask) >> Url_Flag_SchemeShift); }

// Clears the old number first, since the new one is ORed in, and leaves the private and cache bits
// of the same word alone.
void setSchemeBits(Url *url, int number) {
  url->flags = (url->flags & ~(uint32_t)Url_Flag_SchemeMask) | ((uint32_t)number << Url_Flag_SchemeShift);
}

// The range check guards the table: 21 is a valid scheme number without a row, and 0 means no
// scheme.
bool isHierarchical(int number) {
  return number >= 1 && number <= 20 && Url_knownSchemes[number].hierarchical;
}

// Units from 128 up are never members, and neither is the terminator, so the scanning loops test
// for 0 themselves.
bool inSet(uint16_t u, const char *set) {
  if (u >= 128) return false;
  for (; *set != 0; set++) {
    if (u == (unsigned char)*set) return true;
  }
  return false;
}

bool startsWith(const uint16_t *s, const char *prefix) {
  for (; *prefix != 0; s++, prefix++) {
    if (*s != (unsigned char)*prefix) return false;
  }
  return true;
}

// Scheme section: sets *scheme/*length and moves the cursor past the colon
// when the text starts with a scheme; otherwise leaves both.
bool Url_findTrailSection(const uint16_t **cursor, const uint16_t **scheme, size_t *length) {
  const uint16_t *p = *cursor;
  const char *stops = "/?#=(); ";
  size_t n = 0;
  while (p[n] != 0 && p[n] != ':' && p[n] < 256 && !inSet(p[n], stops)) n++;
  if (p[n] != ':') return false;
  *scheme = p;
  *length = n;
  *cursor = p + n + 1;
  return true;
}

// Prefixed section: 0 and *out null when the prefix is missing; otherwise
// *out is a new copy up to the first stop character. 1 on out of memory.
int Url_findSection(const uint16_t **cursor, const char *prefix, const char *stops, uint16_t **out) {
  *out = nullptr;
  const uint16_t *p = *cursor;
  // An empty prefix makes the section mandatory: *out is then at least an empty string. The path
  // is read this way, so parsing does not leave it null.
  if (*prefix != 0) {
    if (!startsWith(p, prefix)) return 0;
    p += Pal_strlen(prefix);
  }
  // The cursor ends on the stop character, not past it, because the next call expects that
  // character as its prefix.
  size_t n = 0;
  while (p[n] != 0 && !inSet(p[n], stops)) n++;
  *out = ustrndup(p, n);
  if (*out == nullptr) return Error_OutOfMemory;
  *cursor = p + n;
  return 0;
}

// A new string of a, then the n first units of b.
uint16_t *concat(const uint16_t *a, size_t na, const uint16_t *b, size_t nb) {
  uint16_t *d = (uint16_t *)Pal_Mem_malloc((na + nb + 1) * sizeof(uint16_t));
  if (d == nullptr) return nullptr;
  memcpy(d, a, na * sizeof(uint16_t));
  memcpy(d + na, b, nb * sizeof(uint16_t));
  d[na + nb] = 0;
  return d;
}

// Takes ownership of value and frees the old text first, so value must not point into the field
// that it replaces.
void replaceField(uint16_t **field, uint16_t *value) {
  Pal_Mem_free(*field);
  *field = value;
}

} // namespace

// Null text gives 0, and an empty or unlisted name gives Url_SchemeOther. The length is compared
// before the letters, so "http" cannot match the row of "https"; letter case is ignored. Row 0 is
// skipped because it stands for no scheme.
int Url_getSchemeNum(const uint16_t *text, size_t length) {
  if (text == nullptr) return 0;
  if (length == 0) return Url_SchemeOther;
  for (int i = 1; i <= 20; i++) {
    if ((size_t)Url_knownSchemes[i].length == length &&
        ustrncasecmpchar(text, Url_knownSchemes[i].name, length) == 0) {
      return i;
    }
  }
  return Url_SchemeOther;
}

// With opaqueNonHierarchical set, everything after the colon of a scheme such as "mailto", or of
// an unknown one, becomes the path; without it the text is split for those schemes too. lenient
// accepts a leading "\\" in place of "//" and silences the drive path warning. The result is null
// when memory runs out, and otherwise has a path that is not null and a current hash key.
struct Url *Url_createInternal(const uint16_t *text, int opaqueNonHierarchical, int lenient) {
  // Zeroed memory lets the fail label pass a half-built record to Url_destroy, since fields not
  // reached yet are null.
  Url *url = (Url *)Pal_Mem_calloc(1, sizeof(Url));
  if (url == nullptr) return nullptr;
  // Declared up here without initialisers because C++ does not let a goto to fail jump over an
  // initialisation.
  const uint16_t *cursor;
  const uint16_t *rest;
  bool hadFile;
  const uint16_t *schemeText = nullptr;
  size_t schemeLength = 0;
  int number = 0;
  bool backslashes = false;

  if (text == nullptr) {
    url->path = ustrdup(kEmpty);
    if (url->path == nullptr) goto fail;
    setHashKey(url);
    return url;
  }

  // A drive path or an "fs:/" path given where an address was expected.
  hadFile = startsWith(text, "file://");
  rest = hadFile ? text + 7 : text;
  // Without this branch "C:\docs" would parse as scheme "C". The length test comes first so that
  // rest[1] and rest[2] exist, and it asks for something after the slash: "C:/" alone has length 3
  // and does not match.
  if (((size_t)ustrlen(rest) > 3 && rest[1] == ':' && (rest[2] == '/' || rest[2] == '\\')) ||
      startsWith(rest, "fs:/")) {
    static const uint16_t kRoot[] = {'r', 'o', 'o', 't', 0};
    static const uint16_t kSlash[] = {'/', 0};
    setSchemeBits(url, Url_SchemeFile);
    url->authority = ustrdup(kRoot);
    url->path = concat(kSlash, 1, rest, (size_t)ustrlen(rest));
    if (url->authority == nullptr || url->path == nullptr) goto fail;
    if (!hadFile && !lenient) {
      Debug_printf("It looks like you might have passed a file path to Url_create*,"
                   "did you mean to use Url_fromFilename?\n");
    }
    setHashKey(url);
    return url;
  }

  cursor = text;
  // When no scheme is found the cursor stays at the start and the number stays 0, so "a/b:c" goes
  // on as a plain path.
  if (Url_findTrailSection(&cursor, &schemeText, &schemeLength)) {
    number = Url_getSchemeNum(schemeText, schemeLength);
    if (number == Url_SchemeOther) {
      url->scheme = ustrndup(schemeText, schemeLength);
      if (url->scheme == nullptr) goto fail;
    }
  }
  setSchemeBits(url, number);

  if (opaqueNonHierarchical && number != 0 && !isHierarchical(number)) {
    url->path = ustrdup(cursor);
    if (url->path == nullptr) goto fail;
    setHashKey(url);
    return url;
  }

  if (Url_findSection(&cursor, "//", "/?#", &url->authority) != 0) goto fail;
  if (url->authority == nullptr && lenient) {
    // The backslash joins the stop characters here, so "\\server\share" ends its authority at
    // "server". The path "\share" has its slashes turned once it has been copied.
    if (Url_findSection(&cursor, "\\\\", "/?#\\", &url->authority) != 0) goto fail;
    backslashes = url->authority != nullptr;
  }
  if (Url_findSection(&cursor, "", "?#", &url->path) != 0) goto fail;
  if (backslashes) Url_replaceSlashes(url->path);
  if (Url_findSection(&cursor, "?", "#", &url->query) != 0) goto fail;
  if (Url_findSection(&cursor, "#", "", &url->fragment) != 0) goto fail;
  setHashKey(url);
  return url;

fail:
  Url_destroy(url);
  return nullptr;
}

struct Url *Url_create(const uint16_t *text) { return Url_createInternal(text, 1, 0); }

struct Url *Url_createFromUtf8(const char *text) {
  if (text == nullptr) return Url_create(nullptr);
  uint16_t *wide = UrlText_fromUtf8(text);
  if (wide == nullptr) return nullptr;
  Url *url = Url_create(wide);
  Pal_Mem_free(wide);
  return url;
}

struct Url *Url_createPrivate(const uint16_t *text) {
  Url *url = Url_create(text);
  if (url != nullptr) url->flags |= Url_Flag_Private;
  return url;
}

struct Url *Url_createPrivateRaw(const uint16_t *text) {
  Url *url = Url_createInternal(text, 0, 0);
  if (url != nullptr) url->flags |= Url_Flag_Private;
  return url;
}

// Measures in one loop and writes in the next; both must sort units by the same tests in the same
// order, or the buffer would not fit. Escaped characters take three units, other printable ASCII
// takes one, and the rest, such as tabs and units from 127 up, is dropped.
int Url_percentEncode(const uint16_t *text, uint16_t **out) {
  *out = nullptr;
  const char *escaped = " \"<>%{}|~^[]";
  static const char hex[] = "0123456789ABCDEF";
  auto isHex = [](uint16_t u) {
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
  };
  size_t n = 0;
  for (const uint16_t *p = text; *p != 0; p++) {
    // A trailing "%" does not read past the text: p[1] is then the terminator, which is no hex
    // digit, so p[2] is not looked at.
    if (*p == '%' && isHex(p[1]) && isHex(p[2])) n += 1;
    else if (inSet(*p, escaped)) n += 3;
    else if (*p >= 33 && *p <= 126) n += 1;
  }
  uint16_t *d = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (d == nullptr) return Error_OutOfMemory;
  uint16_t *o = d;
  for (const uint16_t *p = text; *p != 0; p++) {
    // Copies just the "%"; its two digits follow as ordinary characters on the next turns. In
    // "%4g" the test fails and the "%", code 0x25, becomes "%25", which gives "%254g".
    if (*p == '%' && isHex(p[1]) && isHex(p[2])) {
      *o++ = '%';
    } else if (inSet(*p, escaped)) {
      *o++ = '%';
      *o++ = (uint16_t)hex[*p >> 4];
      *o++ = (uint16_t)hex[*p & 15];
    } else if (*p >= 33 && *p <= 126) {
      *o++ = *p;
    }
  }
  *o = 0;
  *out = d;
  return 0;
}

struct Url *Url_createFromUserInput(const uint16_t *text) {
  static const uint16_t kSlash[] = {'/', 0};
  Url *url = Url_createInternal(text, 0, 1);
  if (url == nullptr) return nullptr;
  int number = schemeOf(url);

  // "host:port/path" typed without a scheme reads as an unknown scheme.
  if (number != 0 && url->path[0] != '/' && number != Url_SchemeMailto && number != Url_SchemeAbout &&
      number != Url_SchemeJavascript && number != Url_SchemeRam && !isHierarchical(number)) {
    const uint16_t *name = number == Url_SchemeOther ? url->scheme : nullptr;
    uint16_t *nameCopy = name != nullptr ? ustrdup(name) : ustrdupchar(Url_knownSchemes[number].name);
    if (nameCopy == nullptr) goto fail;
    const uint16_t *slash = url->path;
    while (*slash != 0 && *slash != '/') slash++;
    size_t nameLen = (size_t)ustrlen(nameCopy);
    static const uint16_t kColon[] = {':', 0};
    uint16_t *withColon = concat(nameCopy, nameLen, kColon, 1);
    Pal_Mem_free(nameCopy);
    if (withColon == nullptr) goto fail;
    uint16_t *authority = concat(withColon, nameLen + 1, url->path, (size_t)(slash - url->path));
    Pal_Mem_free(withColon);
    if (authority == nullptr) goto fail;
    uint16_t *path = ustrdup(*slash != 0 ? slash : kSlash);
    if (path == nullptr) {
      Pal_Mem_free(authority);
      goto fail;
    }
    // Both new strings are complete before a field changes: they are built from url->path, which
    // is freed here, and a failed allocation can still leave through fail.
    replaceField(&url->authority, authority);
    replaceField(&url->path, path);
    replaceField(&url->scheme, nullptr);
    // Back to no scheme, so that the default choice further down applies to the rebuilt authority.
    number = 0;
    setSchemeBits(url, 0);
  }

  // A bare host typed before the path.
  if ((number == 0 || isHierarchical(number)) && url->authority == nullptr && url->path[0] != '/') {
    const uint16_t *slash = url->path;
    while (*slash != 0 && *slash != '/') slash++;
    // Splits at the first slash: "host/a b" gives authority "host" and path "/a b", and a host
    // without a slash gets the path "/".
    uint16_t *authority = ustrndup(url->path, (size_t)(slash - url->path));
    uint16_t *path = ustrdup(*slash != 0 ? slash : kSlash);
    if (authority == nullptr || path == nullptr) {
      Pal_Mem_free(authority);
      Pal_Mem_free(path);
      goto fail;
    }
    replaceField(&url->authority, authority);
    replaceField(&url->path, path);
  }

  if (number == 0 && url->authority != nullptr) {
    // Looks at the first three letters of the authority in any case, so "ftpsite" and "FTP.x" both
    // get ftp, and others get http.
    number = ustrncasecmpchar(url->authority, "ftp", 3) == 0 ? Url_SchemeFtp : Url_SchemeHttp;
    setSchemeBits(url, number);
  }
  if (isHierarchical(number) && url->path[0] == 0) {
    uint16_t *path = ustrdup(kSlash);
    if (path == nullptr) goto fail;
    replaceField(&url->path, path);
  }
  if (number != Url_SchemeFile) {
    uint16_t *path;
    if (Url_percentEncode(url->path, &path) != 0) goto fail;
    replaceField(&url->path, path);
    if (url->query != nullptr) {
      uint16_t *query;
      if (Url_percentEncode(url->query, &query) != 0) goto fail;
      replaceField(&url->query, query);
    }
  }
  // The key from Url_createInternal describes the fields before the repairs, so it is computed
  // again.
  setHashKey(url);
  return url;

fail:
  Url_destroy(url);
  return nullptr;
}

// ---- Lifecycle.

void Url_clearElements(struct Url *url) {
  if (url == nullptr || Url_isPacked(url)) return;
  // Has to run before the memset, which would wipe the pointer without giving the reference back.
  Url_setArchiveInfo(url, nullptr);
  Pal_Mem_free(url->scheme);
  Pal_Mem_free(url->authority);
  Pal_Mem_free(url->path);
  Pal_Mem_free(url->query);
  Pal_Mem_free(url->fragment);
  Pal_Mem_free(url->referer);
  Pal_Mem_free(url->header);
  Pal_Mem_free(url->postBuffer);
  for (Url_FileData *f = url->fileData; f != nullptr;) {
    // Read before the node is freed, because the link lives inside the node.
    Url_FileData *next = f->next;
    Pal_Mem_free(f->name);
    Pal_Mem_free(f);
    f = next;
  }
  // Resets the flags too, so scheme number and private mark are gone, and leaves null fields that
  // a second clear or a destroy can pass over.
  memset(url, 0, sizeof *url);
}

void Url_destroy(struct Url *url) {
  if (url == nullptr) return;
  // Url_clearElements ignores packed records, so their archive reference is given up here. Their
  // segments are not freed one by one; the block itself goes with the free at the end.
  if (Url_isPacked(url)) {
    Url_ArchiveInfo *info = nullptr;
    Url_getArchiveInfo(url, &info);
    if (info != nullptr) info->release(info);
  } else {
    Url_clearElements(url);
  }
  Pal_Mem_free(url);
}

// Exchanges the records by value, so ownership of the strings and of the archive reference moves
// along and no count changes.
void Url_swap(struct Url *a, struct Url *b) {
  if (a == nullptr || b == nullptr) return;
  Url t = *a;
  *a = *b;
  *b = t;
}

// The test for the same pointer is more than a shortcut: release runs before addRef, and could
// otherwise drop the last reference to the object that is about to be kept.
void Url_setArchiveInfo(struct Url *url, struct Url_ArchiveInfo *info) {
  if (url == nullptr || Url_isPacked(url) || url->archiveInfo == info) return;
  if (url->archiveInfo != nullptr) url->archiveInfo->release(url->archiveInfo);
  if (info != nullptr) info->addRef(info);
  url->archiveInfo = info;
}

int Url_isPrivate(const struct Url *url) { return url != nullptr && (url->flags & Url_Flag_Private) != 0; }

void Url_setPrivate(struct Url *url, int isPrivate) {
  if (url == nullptr || Url_isPacked(url)) return;
  if (isPrivate) url->flags |= Url_Flag_Private;
  else url->flags &= ~(uint32_t)Url_Flag_Private;
}

int Url_getCacheRule(const struct Url *url) { return url == nullptr ? 1 : (int)(url->flags & Url_Flag_CacheRuleMask); }

// ---- Segments.

int Url_getScheme(const struct Url *url) { return url == nullptr ? 0 : schemeOf(url); }

// Accepts the table rows 1 to 20. The old text is dropped because it belongs to an unknown scheme,
// which the record no longer has.
int Url_setScheme(struct Url *url, int number) {
  if (url == nullptr || Url_isPacked(url) || number < 1 || number > 20) return Url_Err_BadArgument;
  setSchemeBits(url, number);
  replaceField(&url->scheme, nullptr);
  setHashKey(url);
  return 0;
}

int Url_getSegmentsPresent(const struct Url *url) {
  if (url == nullptr) return 0;
  int mask = 0;
  if (schemeOf(url) != 0) mask |= Url_Scheme;
  Url_Segment a = Url_getSegment(url, Url_Authority);
  if (Url_Segment_present(a) && (schemeOf(url) == Url_SchemeFile || !Url_Segment_empty(a))) mask |= Url_Authority;
  if (!Url_Segment_empty(Url_getSegment(url, Url_Path))) mask |= Url_Path;
  if (!Url_Segment_empty(Url_getSegment(url, Url_Query))) mask |= Url_Query;
  if (!Url_Segment_empty(Url_getSegment(url, Url_Fragment))) mask |= Url_Fragment;
  if (!Url_isPacked(url) && url->postBuffer != nullptr && url->postLength != 0) mask |= Url_Body;
  return mask;
}

// Returns 1 with null text when the segment is absent, and 0 for a null Url, an unknown selector
// or a failed allocation, so callers must check both the result and the text.
int Url_extractSegment(const struct Url *url, int selector, uint16_t **text) {
  *text = nullptr;
  if (url == nullptr) return 0;
  int number = schemeOf(url);
  switch (selector) {
  case Url_Scheme:
    if (number == 0) return 1;
    if (number != Url_SchemeOther) {
      *text = ustrdupchar(Url_knownSchemes[number].name);
      return *text != nullptr;
    }
    break;
  case Url_Authority:
  case Url_Path:
  case Url_Query:
  case Url_Fragment:
    break;
  default:
    return 0;
  }
  Url_Segment s = Url_getSegment(url, selector);
  if (!Url_Segment_present(s)) return 1;
  *text = Url_Segment_dup16(s);
  if (*text == nullptr) return 0;
  // Decodes the caller's copy in place, so the Url itself keeps its escapes.
  if (selector == Url_Path && number == Url_SchemeFile) UrlText_percentDecode(*text);
  return 1;
}

int Url_extractSegmentStr(const struct Url *url, int selector, char **text) {
  *text = nullptr;
  uint16_t *wide;
  if (!Url_extractSegment(url, selector, &wide)) return 0;
  if (wide == nullptr) return 1;
  size_t n = (size_t)ustrlen(wide);
  char *d = (char *)Pal_Mem_malloc(n + 1);
  if (d != nullptr) {
    // Runs up to and including n to copy the terminator. Each unit keeps its low eight bits, so
    // U+00E9 becomes the byte E9.
    for (size_t i = 0; i <= n; i++) d[i] = (char)(wide[i] & 0xFF);
  }
  Pal_Mem_free(wide);
  *text = d;
  return d != nullptr;
}

int Url_alterSegment(struct Url *url, int selector, const uint16_t *text) {
  if (url == nullptr || Url_isPacked(url)) return 0;
  uint16_t *copy = nullptr;
  if (text != nullptr) {
    // Copied before the old field is freed, so text may point into the very field that it
    // replaces. Null text leaves copy null, which removes an authority, query or fragment.
    copy = ustrdup(text);
    if (copy == nullptr) return 0;
  }
  switch (selector) {
  case Url_Scheme: {
    int number = Url_getSchemeNum(text, (size_t)ustrlen(text));
    // A listed scheme lives in the flags alone, so the copy is dropped and any older scheme text
    // is freed below.
    if (number != Url_SchemeOther) {
      Pal_Mem_free(copy);
      copy = nullptr;
    }
    replaceField(&url->scheme, copy);
    setSchemeBits(url, number);
    break;
  }
  case Url_Authority:
    replaceField(&url->authority, copy);
    break;
  case Url_Path:
    if (copy == nullptr) return 0; // the path never becomes null
    replaceField(&url->path, copy);
    break;
  case Url_Query:
    replaceField(&url->query, copy);
    break;
  case Url_Fragment:
    replaceField(&url->fragment, copy);
    break;
  default:
    Pal_Mem_free(copy);
    return 0;
  }
  setHashKey(url);
  return 1;
}

// Replaces the five address segments and leaves the rest of dst, such as its header, as it was.
// The source may be packed. A null argument or a packed dst returns 0 with nothing changed.
int Url_copyLocationFromUrl(struct Url *dst, const struct Url *src) {
  if (dst == nullptr || src == nullptr || Url_isPacked(dst)) return 0;
  setSchemeBits(dst, schemeOf(src));
  // The two arrays run in step: entry i of one selects the segment that entry i of the other
  // stores.
  static const int kSelectors[] = {Url_Scheme, Url_Authority, Url_Path, Url_Query, Url_Fragment};
  uint16_t **fields[] = {&dst->scheme, &dst->authority, &dst->path, &dst->query, &dst->fragment};
  for (int i = 0; i < 5; i++) {
    Url_Segment s = Url_getSegment(src, kSelectors[i]);
    uint16_t *copy = nullptr;
    if (Url_Segment_present(s)) {
      copy = Url_Segment_dup16(s);
      if (copy == nullptr) {
        // Fields copied so far stay in dst, so the key is brought in line with them before the
        // failure is reported.
        setHashKey(dst);
        return Error_OutOfMemory;
      }
    } else if (kSelectors[i] == Url_Path) {
      // An absent path is stored as an empty string, because the path functions read url->path
      // without a null check.
      copy = ustrdup(kEmpty);
      if (copy == nullptr) {
        setHashKey(dst);
        return Error_OutOfMemory;
      }
    }
    replaceField(fields[i], copy);
  }
  setHashKey(dst);
  return 0;
}

namespace {

// Parts of an authority as ranges of the text; the port range is empty
// when the authority has no ":" after its host.
struct AuthorityParts {
  // These point into the parsed text and are not copies, so they last just as long as it does and
  // are bounded by their lengths, not by a terminator. hasPort with portLen 0 tells "host:" from
  // "host".
  const uint16_t *user, *password, *host, *port;
  size_t userLen, passwordLen, hostLen, portLen;
  bool hasUser, hasPassword, hasPort;
};

// For "u:pw@host:8080" the "@" is at index 4 and the first colon at 1, so the user has length 1
// and the password 4 - 1 - 1 = 2. The host runs from index 5 to the next colon, and the rest is
// the port, 8080.
int Url_parseAuthority(const uint16_t *a, AuthorityParts *p, uint16_t *port) {
  memset(p, 0, sizeof *p);
  *port = 0;
  const uint16_t *at = nullptr;
  for (const uint16_t *q = a; *q != 0 && *q < 256; q++) {
    if (*q == '@') {
      at = q;
      break;
    }
  }
  const uint16_t *hostStart = a;
  if (at != nullptr) {
    p->hasUser = true;
    p->user = a;
    const uint16_t *colon = a;
    while (colon < at && *colon != ':') colon++;
    p->userLen = (size_t)(colon - a);
    if (colon < at) {
      p->hasPassword = true;
      p->password = colon + 1;
      p->passwordLen = (size_t)(at - colon - 1);
    }
    hostStart = at + 1;
  }
  const uint16_t *e = hostStart;
  if (*e == '[') {
    // An IP literal: the host runs to its closing bracket (kept with it),
    // and only a port may follow.
    while (*e != 0 && *e != ']') e++;
    // The terminator came before a closing bracket, as in "[::1"; this shares its code with a bad
    // port.
    if (*e == 0) return Url_Err_BadPort;
    e++;
    if (*e != 0 && *e != ':') return Url_Err_BadPort;
  } else {
    while (*e != 0 && *e != ':') e++;
  }
  p->host = hostStart;
  p->hostLen = (size_t)(e - hostStart);
  if (*e == ':') {
    p->hasPort = true;
    p->port = e + 1;
    p->portLen = (size_t)ustrlen(e + 1);
  }
  // No port, or a colon with nothing after it, is accepted and leaves *port at 0. A written zero
  // is refused below, so 0 reliably means none.
  if (p->portLen == 0) return 0;
  uint32_t v = 0;
  for (size_t i = 0; i < p->portLen; i++) {
    uint16_t c = p->port[i];
    if (c < '0' || c > '9') return Url_Err_BadPort;
    v = v * 10 + (c - '0');
    // Tested after each digit, so v is at most 65535 before the next multiplication and cannot
    // overflow. "99999" passes 9999 and fails at its fifth digit.
    if (v > 0xFFFF) return Url_Err_BadPort;
  }
  if (v == 0) return Url_Err_BadPort;
  *port = (uint16_t)v;
  return 0;
}

} // namespace

int Url_splitAuthority(const struct Url *url, uint16_t **user, uint16_t **password, uint16_t **host,
                       uint16_t *port) {
  // Cleared before anything can fail, so an error leaves null texts and port 0. Each output
  // pointer may be null when the caller does not want that part.
  if (user) *user = nullptr;
  if (password) *password = nullptr;
  if (host) *host = nullptr;
  if (port) *port = 0;
  if (url == nullptr) return Url_Err_BadArgument;
  uint16_t *authority = Url_Segment_dup16(Url_getSegment(url, Url_Authority));
  if (authority == nullptr) {
    // A null copy can mean that there is no authority, which is a success, or that memory ran out;
    // asking for the segment again tells the two apart.
    return Url_Segment_present(Url_getSegment(url, Url_Authority)) ? 1 : 0;
  }
  AuthorityParts p;
  uint16_t portValue;
  int err = Url_parseAuthority(authority, &p, &portValue);
  if (err == 0) {
    uint16_t *u = p.hasUser ? ustrndup(p.user, p.userLen) : nullptr;
    uint16_t *w = p.hasPassword ? ustrndup(p.password, p.passwordLen) : nullptr;
    uint16_t *h = ustrndup(p.host, p.hostLen);
    // Hands out all parts or none: if one copy fails the others are freed and the outputs stay
    // null.
    if ((p.hasUser && u == nullptr) || (p.hasPassword && w == nullptr) || h == nullptr) {
      Pal_Mem_free(u);
      Pal_Mem_free(w);
      Pal_Mem_free(h);
      err = 1;
    } else {
      if (user) *user = u;
      else Pal_Mem_free(u);
      if (password) *password = w;
      else Pal_Mem_free(w);
      if (host) *host = h;
      else Pal_Mem_free(h);
      if (port) *port = portValue;
    }
  }
  Pal_Mem_free(authority);
  return err;
}

int Url_alterAuthority(struct Url *url, const uint16_t *user, const uint16_t *password, const uint16_t *host,
                       const uint16_t *portText) {
  if (url == nullptr || Url_isPacked(url)) return Url_Err_BadArgument;
  AuthorityParts p;
  memset(&p, 0, sizeof p);
  uint16_t portValue;
  if (url->authority != nullptr) {
    int err = Url_parseAuthority(url->authority, &p, &portValue);
    // An existing authority that does not parse stops the edit, and the Url stays unchanged.
    if (err != 0) return err;
  }
  // A null argument keeps the existing part, while an empty string replaces it with nothing.
  size_t ul = user ? (size_t)ustrlen(user) : p.userLen;
  size_t wl = password ? (size_t)ustrlen(password) : p.passwordLen;
  size_t hl = host ? (size_t)ustrlen(host) : p.hostLen;
  size_t pl = portText ? (size_t)ustrlen(portText) : p.portLen;
  bool hasUser = user != nullptr || p.hasUser;
  bool hasPassword = password != nullptr || p.hasPassword;
  bool hasPort = portText != nullptr || p.hasPort;
  // The 4 extra units are the colon before the password, the "@", the colon before the port and
  // the terminator.
  uint16_t *d = (uint16_t *)Pal_Mem_malloc((ul + wl + hl + pl + 4) * sizeof(uint16_t));
  if (d == nullptr) return Error_OutOfMemory;
  uint16_t *o = d;
  auto put = [&o](const uint16_t *s, size_t n) {
    memcpy(o, s, n * sizeof(uint16_t));
    o += n;
  };
  if (hasUser) {
    put(user ? user : p.user, ul);
    if (hasPassword) {
      *o++ = ':';
      put(password ? password : p.password, wl);
    }
    *o++ = '@';
  }
  put(host ? host : p.host, hl);
  if (hasPort) {
    *o++ = ':';
    put(portText ? portText : p.port, pl);
  }
  *o = 0;
  // The kept parts still point into the old authority, so it may be freed only now that d is
  // complete.
  replaceField(&url->authority, d);
  setHashKey(url);
  return 0;
}

// ---- Formatting.

uint16_t *Url_toString(const struct Url *url, int mask) {
  if (url == nullptr) return nullptr;
  if (Url_isPacked(url)) {
    // The field pointers used below are not read from a packed record; an unpacked copy is
    // formatted in its place.
    Url *copy = Url_copy(url);
    if (copy == nullptr) return nullptr;
    uint16_t *s = Url_toString(copy, mask);
    Url_destroy(copy);
    return s;
  }
  int number = schemeOf(url);
  const uint16_t *scheme = nullptr;
  // The longest table name, "javascript", needs 10 units and a terminator, so 16 are enough; a
  // longer name in the table would need a larger buffer.
  uint16_t schemeBuf[16];
  if ((mask & Url_Scheme) && number != 0) {
    if (number == Url_SchemeOther) {
      scheme = url->scheme != nullptr ? url->scheme : kEmpty;
    } else {
      const char *name = Url_knownSchemes[number].name;
      size_t i = 0;
      for (; name[i] != 0; i++) schemeBuf[i] = (unsigned char)name[i];
      schemeBuf[i] = 0;
      scheme = schemeBuf;
    }
  }
  const uint16_t *authority = (mask & Url_Authority) ? url->authority : nullptr;
  const uint16_t *path = (mask & Url_Path) ? url->path : nullptr;
  const uint16_t *query = (mask & Url_Query) ? url->query : nullptr;
  const uint16_t *fragment = (mask & Url_Fragment) ? url->fragment : nullptr;
  size_t n = 0;
  if (scheme) n += (size_t)ustrlen(scheme) + 1;
  if (authority) n += (size_t)ustrlen(authority) + 2;
  // This flag writes two slashes of its own after any authority, in addition to the pair that
  // comes with one.
  if (mask & Url_SlashSlash) n += 2;
  if (path) n += (size_t)ustrlen(path);
  if (query) n += (size_t)ustrlen(query) + 1;
  if (fragment) n += (size_t)ustrlen(fragment) + 1;
  uint16_t *d = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (d == nullptr) return nullptr;
  uint16_t *o = d;
  auto put = [&o](const uint16_t *s) {
    size_t k = (size_t)ustrlen(s);
    memcpy(o, s, k * sizeof(uint16_t));
    o += k;
  };
  if (scheme) {
    put(scheme);
    *o++ = ':';
  }
  if (authority) {
    *o++ = '/';
    *o++ = '/';
    put(authority);
  }
  if (mask & Url_SlashSlash) {
    *o++ = '/';
    *o++ = '/';
  }
  if (path) put(path);
  if (query) {
    *o++ = '?';
    put(query);
  }
  if (fragment) {
    *o++ = '#';
    put(fragment);
  }
  *o = 0;
  return d;
}

char *Url_toUtf8String(const struct Url *url, int mask) {
  uint16_t *wide = Url_toString(url, mask);
  if (wide == nullptr) {
    // A null Url also gives null text but is no memory failure, so the error is set just for a
    // real one.
    if (url != nullptr) Error_setIgnoreErrOom();
    return nullptr;
  }
  char *s = UrlText_toUtf8(wide);
  Pal_Mem_free(wide);
  if (s == nullptr) Error_setIgnoreErrOom();
  return s;
}

char *Url_formatHandler(const struct Url *url) {
  uint16_t *wide = Url_toString(url, Url_All);
  if (wide == nullptr) return nullptr;
  char *s = Ustring_dupUnicodeToLatin1(wide);
  Pal_Mem_free(wide);
  return s;
}

namespace {
char *formatArgument(void *argument) { return Url_formatHandler((const Url *)argument); }
} // namespace

// Turns the handler's success into 0, as the other calls report it. Each successful call needs its
// own Url_finalise.
int Url_initialise(void) { return Ustring_addFormatHandler('U', formatArgument) ? 0 : 1; }

void Url_finalise(void) { Ustring_removeFormatHandler('U', formatArgument); }

// ---- Path operations.

namespace {
const uint16_t *lastDot(const uint16_t *s) {
  const uint16_t *dot = nullptr;
  for (; *s != 0; s++) {
    if (*s == '.') dot = s;
  }
  return dot;
}
} // namespace

int Url_pathHasExtension(const struct Url *url, const char *ext) {
  if (url == nullptr || ext == nullptr || Url_isPacked(url)) return 0;
  // The dot is part of the comparison, so ext must include it: "f.tar.gz" matches ".gz" but
  // neither "gz" nor ".tar". Letter case counts.
  const uint16_t *dot = lastDot(url->path);
  if (dot == nullptr) return 0;
  size_t n = Pal_strlen(ext);
  if ((size_t)ustrlen(dot) != n) return 0;
  for (size_t i = 0; i < n; i++) {
    if (dot[i] != (unsigned char)ext[i]) return 0;
  }
  return 1;
}

int Url_pathContainsExtension(const struct Url *url, const char *ext) {
  if (url == nullptr || ext == nullptr || Url_isPacked(url) || ext[0] != '.') return 0;
  // Finds ext anywhere in the path, so ".tar" matches "/d/f.tar.gz", which Url_pathHasExtension
  // would refuse.
  return ustrstrchar(url->path, ext) != nullptr;
}

int Url_getPathExtension(const struct Url *url, uint16_t **ext) {
  *ext = nullptr;
  if (url == nullptr || Url_isPacked(url)) return 0;
  const uint16_t *dot = lastDot(url->path);
  // No dot is a success with null text; the result 1 means that the copy could not be made.
  if (dot == nullptr) return 0;
  *ext = ustrdup(dot + 1);
  return *ext == nullptr ? 1 : 0;
}

int Url_setPathExtension(struct Url *url, const char *ext) {
  if (url == nullptr || ext == nullptr) return Url_Err_BadArgument;
  if (Url_isPacked(url)) return Url_Err_Packed;
  uint16_t *dot = (uint16_t *)lastDot(url->path);
  if (dot == nullptr) return Url_Err_BadArgument;
  size_t n = Pal_strlen(ext);
  // The new extension is written over the old one, so it may be shorter or equal but not longer.
  // "doc" can become "txt" but not "docx".
  if (n > (size_t)ustrlen(dot + 1)) return Url_Err_ExtensionTooLong;
  // Copies the terminator as well, which cuts the path short when the new extension is shorter.
  for (size_t i = 0; i <= n; i++) dot[1 + i] = (unsigned char)ext[i];
  setHashKey(url);
  return 0;
}

int Url_getPathBasename(const struct Url *url, uint16_t **name) {
  *name = nullptr;
  if (url == nullptr || Url_isPacked(url)) return 0;
  const uint16_t *start = url->path;
  for (const uint16_t *p = url->path; *p != 0; p++) {
    if (*p == '/') start = p + 1;
  }
  // Searches from the last slash on, so a dot in a directory name is not taken for the extension.
  // "/d/f.tar.gz" gives "f.tar", and "/d/" gives an empty name.
  const uint16_t *dot = lastDot(start);
  size_t n = dot != nullptr ? (size_t)(dot - start) : (size_t)ustrlen(start);
  *name = ustrndup(start, n);
  return *name == nullptr ? 1 : 0;
}

int Url_ensureTrailingSlash(struct Url *url) {
  if (url == nullptr || Url_isPacked(url)) return 0;
  size_t n = (size_t)ustrlen(url->path);
  // The length test protects the index when the path is empty; such a path becomes "/".
  if (n > 0 && url->path[n - 1] == '/') return 0;
  static const uint16_t kSlash[] = {'/', 0};
  uint16_t *path = concat(url->path, n, kSlash, 1);
  if (path == nullptr) return Error_OutOfMemory;
  replaceField(&url->path, path);
  setHashKey(url);
  return 0;
}

void Url_replaceSlashes(uint16_t *text) {
  if (text == nullptr) return;
  for (; *text != 0; text++) {
    if (*text == '\\') *text = '/';
  }
}

int Url_isWithinHierarchy(const struct Url *base, const struct Url *url) {
  // Scheme and authority must compare equal before the paths are looked at.
  if (base == nullptr || url == nullptr || Url_cmp(base, url, Url_Scheme | Url_Authority) != 0) return 0;
  Url_Segment sa = Url_getSegment(base, Url_Path);
  if (Url_Segment_empty(sa)) return 1; // an empty path is a prefix of every path
  uint16_t *a = Url_Segment_dup16(sa);
  uint16_t *b = Url_Segment_dup16(Url_getSegment(url, Url_Path));
  int within = 0;
  if (a != nullptr && b != nullptr) {
    size_t n = (size_t)ustrlen(a);
    // The length test keeps the comparison inside b when the base path is the longer one. A failed
    // copy also reports not within.
    within = (size_t)ustrlen(b) >= n && Pal_memcmp(a, b, n * sizeof(uint16_t)) == 0;
  }
  Pal_Mem_free(a);
  Pal_Mem_free(b);
  return within;
}
