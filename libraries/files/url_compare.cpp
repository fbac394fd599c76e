// Url comparison, the hash key, resolution of references and the
// flattened text form.
#include <string.h>

#include "libraries/files/url.h"
#include "libraries/files/url_internal.h"
#include "libraries/files/url_text.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Walks a segment value code point by code point.
struct SegCursor {
  const uint16_t *u16;
  const char *u8;
};

uint32_t nextCp(SegCursor *c) {
  if (c->u16 != nullptr) {
    uint32_t u = *c->u16;
    if (u == 0) return 0;
    if (u >= 0xD800 && u <= 0xDBFF && c->u16[1] >= 0xDC00 && c->u16[1] <= 0xDFFF) {
      uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (c->u16[1] - 0xDC00u);
      c->u16 += 2;
      return cp;
    }
    c->u16++;
    return u;
  }
  if (*c->u8 == 0) return 0;
  uint32_t cp;
  c->u8 = Ustring_getUtf32FromUtf8(c->u8, &cp);
  return cp;
}

uint32_t foldCp(uint32_t cp) { return UrlText_fold(cp); }

int schemeOf(const Url *url) { return (int)((url->flags & Url_Flag_SchemeMask) >> Url_Flag_SchemeShift); }

bool isHierarchical(int number) {
  return number >= 1 && number <= 20 && Url_knownSchemes[number].hierarchical;
}

} // namespace

int Url_Segment_empty(struct Url_Segment s) {
  if (s.u16 != nullptr) return s.u16[0] == 0;
  if (s.u8 != nullptr) return s.u8[0] == 0;
  return 1;
}

namespace {
int compareValues(struct Url_Segment a, struct Url_Segment b, bool fold) {
  bool pa = Url_Segment_present(a), pb = Url_Segment_present(b);
  if (!pa || !pb) return (int)pa - (int)pb;
  SegCursor ca = {a.u16, a.u8}, cb = {b.u16, b.u8};
  for (;;) {
    uint32_t x = nextCp(&ca), y = nextCp(&cb);
    if (fold) {
      x = foldCp(x);
      y = foldCp(y);
    }
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}
} // namespace

int Url_String_cmp(struct Url_Segment a, struct Url_Segment b) { return compareValues(a, b, false); }

int Url_String_casecmp(struct Url_Segment a, struct Url_Segment b) { return compareValues(a, b, true); }

uint32_t hashString(struct Url_Segment s) {
  uint32_t sum = 0;
  if (s.u16 != nullptr) {
    for (int i = 0; i < 127 && s.u16[i] != 0; i++) sum += s.u16[i];
  } else if (s.u8 != nullptr) {
    // Hash the 16-bit units the UTF-8 text decodes to, so that both
    // storages of a segment hash alike.
    const char *p = s.u8;
    int n = 0;
    while (n < 127 && *p != 0) {
      uint32_t cp;
      p = Ustring_getUtf32FromUtf8(p, &cp);
      if (cp >= 0x10000) {
        cp -= 0x10000;
        sum += 0xD800 + (cp >> 10);
        if (++n < 127) sum += 0xDC00 + (cp & 0x3FF);
        n++;
      } else {
        sum += cp;
        n++;
      }
    }
  }
  return sum;
}

uint16_t *Url_Segment_dup16(struct Url_Segment s) {
  if (s.u16 != nullptr) return ustrdup(s.u16);
  if (s.u8 != nullptr) return UrlText_fromUtf8(s.u8);
  return nullptr;
}

void setHashKey(struct Url *url) {
  if (url == nullptr) return;
  static const uint16_t kSlash[] = {'/', 0};
  int number = schemeOf(url);
  uint32_t sum = hashString(Url_getSegment(url, Url_Authority));
  Url_Segment path = Url_getSegment(url, Url_Path);
  if (Url_Segment_empty(path) && number >= Url_SchemeHttp && number <= Url_SchemeDropbox) {
    path.u16 = kSlash;
    path.u8 = nullptr;
  }
  sum += hashString(path);
  sum += hashString(Url_getSegment(url, Url_Query));
  sum += (uint32_t)number;
  url->hashKey = sum;
}

int Url_cmp(const struct Url *a, const struct Url *b, int mask) {
  if (mask & Url_Scheme) {
    int na = schemeOf(a), nb = schemeOf(b);
    int r = 0;
    if (na != Url_SchemeOther && nb != Url_SchemeOther) {
      r = na == nb ? 0 : (na < nb ? -1 : 1);
    } else if (na == Url_SchemeOther && nb == Url_SchemeOther) {
      r = Url_String_casecmp(Url_getSegment(a, Url_Scheme), Url_getSegment(b, Url_Scheme));
    } else if (na == 0) {
      r = -1;
    } else if (nb == 0) {
      r = 1;
    } else {
      // One side has a table scheme, the other an unknown one.
      uint16_t name[16];
      int known = na == Url_SchemeOther ? nb : na;
      const char *text = Url_knownSchemes[known].name;
      int i = 0;
      for (; text[i] != 0; i++) name[i] = (unsigned char)text[i];
      name[i] = 0;
      Url_Segment k = {name, nullptr};
      r = na == Url_SchemeOther ? Url_String_casecmp(Url_getSegment(a, Url_Scheme), k)
                                : Url_String_casecmp(k, Url_getSegment(b, Url_Scheme));
    }
    if (r != 0) return r;
  }
  if (mask & Url_Authority) {
    int r = Url_String_casecmp(Url_getSegment(a, Url_Authority), Url_getSegment(b, Url_Authority));
    if (r != 0) return r;
  }
  if (mask & Url_Path) {
    Url_Segment pa = Url_getSegment(a, Url_Path), pb = Url_getSegment(b, Url_Path);
    int number = schemeOf(a);
    if (number >= Url_SchemeHttp && number <= Url_SchemeBoxdotnet) {
      static const uint16_t kSlash[] = {'/', 0};
      Url_Segment slash = {kSlash, nullptr};
      if ((Url_Segment_empty(pa) && Url_String_cmp(pb, slash) == 0) ||
          (Url_Segment_empty(pb) && Url_String_cmp(pa, slash) == 0)) {
        pa = pb;
      }
    }
    int r = Url_String_cmp(pa, pb);
    if (r != 0) return r;
  }
  if (mask & Url_Query) {
    int r = Url_String_casecmp(Url_getSegment(a, Url_Query), Url_getSegment(b, Url_Query));
    if (r != 0) return r;
  }
  if (mask & Url_Fragment) {
    int r = Url_String_cmp(Url_getSegment(a, Url_Fragment), Url_getSegment(b, Url_Fragment));
    if (r != 0) return r;
  }
  return 0;
}

int Url_cmpEquivalent(const struct Url *a, const struct Url *b) {
  if (a == nullptr || b == nullptr) return 0;
  return a->hashKey == b->hashKey && Url_cmp(a, b, 15) == 0;
}

// ---- Dot segments.

namespace {
bool isSlashOrEnd(uint16_t c) { return c == '/' || c == 0; }
} // namespace

// One pass over the path, the input read from r and the output written at
// w <= r in the same buffer: each unit is read once and written at most once,
// and a segment taken back by ".." is walked back over once.
size_t Url_removeDotSegments(uint16_t *path) {
  if (path == nullptr) return 0;
  size_t r = 0, w = 0, work = 0;
  // A removed "/./" or "/../" leaves its last "/" as the start of the input:
  // path[r] is then that "/", still unread.
  while (path[r] != 0) {
    work++;
    const uint16_t *in = path + r;
    if (in[0] == '.' && in[1] == '.' && in[2] == '/') { // "../" ahead
      r += 3;
    } else if (in[0] == '.' && in[1] == '/') { // "./" ahead
      r += 2;
    } else if (in[0] == '/' && in[1] == '.' && isSlashOrEnd(in[2])) { // "/./" or a closing "/."
      if (in[2] == 0) path[w++] = '/';
      r += 2;
    } else if (in[0] == '/' && in[1] == '.' && in[2] == '.' && isSlashOrEnd(in[3])) { // "/../" or "/.."
      while (w > 0 && path[w - 1] != '/') {
        w--;
        work++;
      }
      if (w > 0) w--; // the segment's own "/"
      if (in[3] == 0) path[w++] = '/';
      r += 3;
    } else if ((in[0] == '.' && in[1] == 0) || (in[0] == '.' && in[1] == '.' && in[2] == 0)) {
      r += in[1] == 0 ? 1 : 2;
    } else { // the first segment of the input, with its leading "/"
      if (in[0] == '/') {
        path[w++] = path[r++];
        work++;
      }
      while (path[r] != 0 && path[r] != '/') {
        path[w++] = path[r++];
        work++;
      }
    }
  }
  path[w] = 0;
  return work;
}

// ---- Resolution.

namespace {

// A new copy of a segment, or null when absent; *failed on out of memory.
uint16_t *copySeg(const Url *url, int selector, bool *failed) {
  Url_Segment s = Url_getSegment(url, selector);
  if (!Url_Segment_present(s)) return nullptr;
  uint16_t *c = Url_Segment_dup16(s);
  if (c == nullptr) *failed = true;
  return c;
}

// Privacy and the caller's cache rule and identifier of a result.
void takeRules(Url *result, const Url *base, const Url *ref) {
  result->flags = (result->flags & ~(uint32_t)(Url_Flag_CacheRuleMask | Url_Flag_Private)) |
                  (base->flags & Url_Flag_CacheRuleMask) | (ref->flags & Url_Flag_Private);
  if (!Url_isPacked(base)) result->identifier = base->identifier;
}

} // namespace

struct Url *Url_resolve(const struct Url *base, const struct Url *ref) {
  if (base == nullptr || ref == nullptr) return nullptr;
  int refNumber = schemeOf(ref);
  int present = Url_getSegmentsPresent(ref);
  Url_Segment refAuthority = Url_getSegment(ref, Url_Authority);
  Url_Segment refQuery = Url_getSegment(ref, Url_Query);
  Url_Segment refFragment = Url_getSegment(ref, Url_Fragment);

  if ((present & Url_Path) == 0 && refNumber == 0 && !Url_Segment_present(refAuthority) &&
      !Url_Segment_present(refQuery) && !Url_Segment_present(refFragment)) {
    Url *copy = Url_copy(base);
    if (copy != nullptr) Url_setPrivate(copy, Url_isPrivate(ref));
    return copy;
  }

  if (refNumber != 0 && Url_cmp(base, ref, Url_Scheme) != 0) {
    Url *copy = Url_copy(ref);
    if (copy == nullptr) return nullptr;
    Url_ArchiveInfo *info = nullptr;
    Url_getArchiveInfo(base, &info);
    if (info != nullptr) Url_setArchiveInfo(copy, info);
    takeRules(copy, base, ref);
    return copy;
  }

  Url *r = (Url *)Pal_Mem_calloc(1, sizeof(Url));
  if (r == nullptr) return nullptr;
  bool failed = false;
  int number = schemeOf(base);
  r->flags = (uint32_t)number << Url_Flag_SchemeShift;
  if (number == Url_SchemeOther) r->scheme = copySeg(base, Url_Scheme, &failed);
  takeRules(r, base, ref);

  if (number == 0 || isHierarchical(number)) {
    if (!Url_Segment_empty(refAuthority)) {
      r->authority = copySeg(ref, Url_Authority, &failed);
      r->path = copySeg(ref, Url_Path, &failed);
      r->query = copySeg(ref, Url_Query, &failed);
    } else {
      r->authority = copySeg(base, Url_Authority, &failed);
      uint16_t *refPath = copySeg(ref, Url_Path, &failed);
      if (refPath != nullptr && refPath[0] == '/') {
        r->path = refPath;
        refPath = nullptr;
        r->query = copySeg(ref, Url_Query, &failed);
      } else if (refPath == nullptr || refPath[0] == 0) {
        r->path = copySeg(base, Url_Path, &failed);
        r->query = copySeg(Url_Segment_present(refQuery) ? ref : base, Url_Query, &failed);
      } else {
        uint16_t *basePath = copySeg(base, Url_Path, &failed);
        static const uint16_t kSlash[] = {'/', 0};
        const uint16_t *b = (basePath != nullptr && basePath[0] != 0) ? basePath : kSlash;
        size_t keep = 0;
        for (size_t i = 0; b[i] != 0; i++) {
          if (b[i] == '/') keep = i + 1;
        }
        size_t rn = (size_t)ustrlen(refPath);
        r->path = (uint16_t *)Pal_Mem_malloc((keep + rn + 1) * sizeof(uint16_t));
        if (r->path != nullptr) {
          memcpy(r->path, b, keep * sizeof(uint16_t));
          memcpy(r->path + keep, refPath, (rn + 1) * sizeof(uint16_t));
        } else {
          failed = true;
        }
        Pal_Mem_free(basePath);
        r->query = copySeg(ref, Url_Query, &failed);
      }
      Pal_Mem_free(refPath);
      Url_removeDotSegments(r->path);
    }
    r->fragment = copySeg(ref, Url_Fragment, &failed);
  } else {
    r->path = Url_toString(ref, 30);
    if (r->path == nullptr) failed = true;
  }
  if (r->path == nullptr && !failed) {
    r->path = (uint16_t *)Pal_Mem_calloc(1, sizeof(uint16_t));
    if (r->path == nullptr) failed = true;
  }

  if (!Url_isPacked(ref)) {
    r->flags |= ref->flags & Url_Flag_Post;
    if (ref->header != nullptr && (r->header = Ustring_strdup(ref->header)) == nullptr) failed = true;
    if (ref->referer != nullptr && (r->referer = Ustring_strdup(ref->referer)) == nullptr) failed = true;
    if (ref->postBuffer != nullptr && ref->postLength != 0) {
      r->postBuffer = (unsigned char *)Pal_Mem_malloc(ref->postLength);
      if (r->postBuffer == nullptr) {
        failed = true;
      } else {
        memcpy(r->postBuffer, ref->postBuffer, ref->postLength);
        r->postLength = ref->postLength;
      }
    }
  }
  Url_ArchiveInfo *info = nullptr;
  Url_getArchiveInfo(base, &info);
  if (info == nullptr) Url_getArchiveInfo(ref, &info);
  Url_setArchiveInfo(r, info);

  if (failed) {
    Url_destroy(r);
    return nullptr;
  }
  setHashKey(r);
  return r;
}

struct Url *Url_resolveDependent(struct Kelda_Context *context, const uint16_t *text, const struct Url *base) {
  (void)context;
  if (base == nullptr) return nullptr;
  Url *ref = Url_create(text);
  if (ref == nullptr) return nullptr;
  Url *r = Url_resolve(base, ref);
  Url_destroy(ref);
  if (r != nullptr) {
    r->flags = (r->flags & ~(uint32_t)Url_Flag_CacheRuleMask) | (base->flags & Url_Flag_CacheRuleMask);
    r->identifier = Url_isPacked(base) ? nullptr : base->identifier;
  }
  return r;
}

int Url_flatten(const struct Url *url, uint16_t **data, size_t *size) {
  if (data == nullptr || size == nullptr) return Url_Err_Packed;
  *data = nullptr;
  *size = 0;
  if (url == nullptr) return Url_Err_Packed;
  *data = Url_toString(url, Url_All);
  if (*data == nullptr) return Error_OutOfMemory;
  *size = ((size_t)ustrlen(*data) + 1) * sizeof(uint16_t);
  return 0;
}

int Url_unflatten(const uint16_t *data, struct Url **url) {
  if (url == nullptr) return Url_Err_Packed;
  *url = nullptr;
  if (data == nullptr) return Url_Err_Packed;
  *url = Url_create(data);
  return *url == nullptr ? 1 : 0;
}
