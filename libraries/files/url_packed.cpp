// The packed (single-block, read-only) form of a Url, reading segments of
// either form, and deep copies.
//
// Packed block layout: flags word, hash key, [archive information], one
// pointer per present item (scheme text, authority, path, query, fragment,
// referer, header), [body pointer and length], [file-attachment nodes and
// their names], the segments kept as 16-bit text, the segments kept as
// UTF-8, referer and header, body bytes. Every pointer points into the
// block itself.
#include <string.h>

#include "libraries/files/url.h"
#include "libraries/files/url_internal.h"
#include "libraries/files/url_text.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Flattens an unpacked Url into one block, reads segments and archive information from either
// form, and builds deep copies. Url_getPackedSize and Url_pack both rely on packsSegment, so the
// size reserved and the bytes written follow the same choices and have to change together. The
// flags word drives all reading: tableStart, entry and tableSize work out positions from its bits
// alone. Url_copy always yields an unpacked Url, and Url_copyPacked goes through it when its
// source is already packed.
const size_t kPtr = sizeof(void *);
const size_t kHeader = 8; // flags and hash key

// Ties a segment selector to its two flag bits. The utf8 bit is set only together with the present
// bit, and when it is clear the text is 16-bit.
struct SegmentBits {
  int selector;
  uint32_t present;
  uint32_t utf8;
};

// The five segments in packing order.
const SegmentBits kSegments[5] = {
    {Url_Scheme, Url_Packed_SchemeText, Url_Packed_Utf8SchemeText},
    {Url_Authority, Url_Packed_Authority, Url_Packed_Utf8Authority},
    {Url_Path, Url_Packed_Path, Url_Packed_Utf8Path},
    {Url_Query, Url_Packed_Query, Url_Packed_Utf8Query},
    {Url_Fragment, Url_Packed_Fragment, Url_Packed_Utf8Fragment}};

// Table items in order; body takes two words.
const uint32_t kTableOrder[8] = {Url_Packed_SchemeText, Url_Packed_Authority, Url_Packed_Path,
                                 Url_Packed_Query,      Url_Packed_Fragment,  Url_Packed_Referer,
                                 Url_Packed_Header,     Url_Packed_Body};

// The archive pointer, when there is one, sits between the header and the table and is not counted
// as a table item.
const unsigned char *tableStart(const Url *url) {
  const unsigned char *p = (const unsigned char *)url + kHeader;
  if (url->flags & Url_Packed_ArchiveInfo) p += kPtr;
  return p;
}

// The table entry of an item of a packed Url, or null when absent.
void *const *entry(const Url *url, uint32_t item) {
  // An item's position is the number of present items before it. With 8-byte pointers and scheme
  // text, path and body present, the entries lie at 0, 8 and 16 from the table start. Body comes
  // last in kTableOrder, so its second word never shifts another entry.
  if ((url->flags & item) == 0) return nullptr;
  const unsigned char *p = tableStart(url);
  for (int i = 0; i < 8 && kTableOrder[i] != item; i++) {
    if (url->flags & kTableOrder[i]) p += kPtr;
  }
  return (void *const *)p;
}

// Bytes of the whole table for these flags. Scheme text, path and body with 8-byte pointers give 8
// + 8 + 16 = 32. The attachment nodes start right after it, so Url_copy uses this size to find
// them.
size_t tableSize(uint32_t flags) {
  size_t n = 0;
  for (int i = 0; i < 7; i++) {
    if (flags & kTableOrder[i]) n += kPtr;
  }
  if (flags & Url_Packed_Body) n += 2 * kPtr;
  return n;
}

// Works on the struct fields, so the Url must be unpacked. Any selector other than the first four
// yields the fragment.
uint16_t *const *fieldOf(const Url *url, int selector) {
  switch (selector) {
  case Url_Scheme: return &url->scheme;
  case Url_Authority: return &url->authority;
  case Url_Path: return &url->path;
  case Url_Query: return &url->query;
  default: return &url->fragment;
  }
}

// Whether a segment of an unpacked Url is packed, and its size in each form.
bool packsSegment(const Url *url, int selector, size_t *u8Size, size_t *u16Size) {
  const uint16_t *s = *fieldOf(url, selector);
  // An empty path is treated like an absent one and takes no space; Url_getSegment turns it back
  // into an empty string.
  if (s == nullptr || (selector == Url_Path && s[0] == 0)) return false;
  Ustring_calculateUtf8AndUnicodeSizes(s, u8Size, u16Size);
  // UTF-8 cannot hold an unpaired surrogate: such text stays 16-bit.
  for (const uint16_t *p = s; *p != 0; p++) {
    // A high surrogate followed by a low one is a valid pair, so both units are stepped over.
    // Reading p[1] stays in bounds because *p is not the terminator.
    if (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      p++;
    } else if (*p >= 0xD800 && *p <= 0xDFFF) {
      *u8Size = *u16Size;
      // Equal sizes are the signal for 16-bit text, since UTF-8 is chosen only when it is strictly
      // smaller.
      break;
    }
  }
  return true;
}

} // namespace

struct Url_Segment Url_getSegment(const struct Url *url, int selector) {
  Url_Segment s = {nullptr, nullptr};
  if (url == nullptr) return s;
  if (!Url_isPacked(url)) {
    s.u16 = *fieldOf(url, selector);
    return s;
  }
  for (const SegmentBits &b : kSegments) {
    if (b.selector != selector) continue;
    void *const *e = entry(url, b.present);
    if (e == nullptr) {
      // Only a non-empty path is packed; an absent one reads as empty.
      static const uint16_t kEmpty[1] = {0};
      if (selector == Url_Path) s.u16 = kEmpty;
      return s;
    }
    // The caller gets a pointer into the block, so it lasts only as long as the packed Url.
    if (url->flags & b.utf8) s.u8 = (const char *)*e;
    else s.u16 = (const uint16_t *)*e;
  }
  return s;
}

// Hands out the stored pointer without adding a reference. Null means that the Url has none.
void Url_getArchiveInfo(const struct Url *url, struct Url_ArchiveInfo **info) {
  *info = nullptr;
  if (url == nullptr) return;
  if (!Url_isPacked(url)) {
    *info = url->archiveInfo;
  } else if (url->flags & Url_Packed_ArchiveInfo) {
    memcpy(info, (const unsigned char *)url + kHeader, kPtr);
  }
}

// Has to add up exactly what Url_pack writes. Each text costs one table pointer plus its bytes; a
// 5-byte body with 8-byte pointers costs 16 + 5 = 21. A null or already packed Url gives 0.
size_t Url_getPackedSize(const struct Url *url) {
  if (url == nullptr || Url_isPacked(url)) return 0;
  size_t n = kHeader;
  if (url->archiveInfo != nullptr) n += kPtr;
  for (const SegmentBits &b : kSegments) {
    size_t u8, u16;
    if (packsSegment(url, b.selector, &u8, &u16)) n += kPtr + (u8 < u16 ? u8 : u16);
  }
  if (url->referer != nullptr) n += kPtr + Pal_strlen(url->referer) + 1;
  if (url->header != nullptr) n += kPtr + Pal_strlen(url->header) + 1;
  if (url->postBuffer != nullptr) n += 2 * kPtr + url->postLength;
  // Attachments have no table entry: the FileData flag alone marks them. A 5-character name adds
  // the node size plus 12 bytes.
  for (const Url_FileData *f = url->fileData; f != nullptr; f = f->next) {
    n += sizeof(Url_FileData) + ((size_t)ustrlen(f->name) + 1) * sizeof(uint16_t);
  }
  return n;
}

// Fills a block of at least Url_getPackedSize(url) bytes, aligned for pointers, and returns it as
// a Url. The source must be unpacked and is left unchanged.
struct Url *Url_pack(void *block, const struct Url *url) {
  unsigned char *base = (unsigned char *)block;
  uint32_t flags = (url->flags & 0x3FF) | Url_Flag_Packed;
  if (url->archiveInfo != nullptr) {
    flags |= Url_Packed_ArchiveInfo;
    memcpy(base + kHeader, &url->archiveInfo, kPtr);
    // The block holds its own reference to the archive information, besides the one of the source.
    url->archiveInfo->addRef(url->archiveInfo);
  }
  size_t sizes[5][2];
  bool packed[5];
  for (int i = 0; i < 5; i++) {
    packed[i] = packsSegment(url, kSegments[i].selector, &sizes[i][0], &sizes[i][1]);
    if (packed[i]) {
      flags |= kSegments[i].present;
      if (sizes[i][0] < sizes[i][1]) flags |= kSegments[i].utf8;
    }
  }
  if (url->referer != nullptr) flags |= Url_Packed_Referer;
  if (url->header != nullptr) flags |= Url_Packed_Header;
  if (url->postBuffer != nullptr) flags |= Url_Packed_Body;
  if (url->fileData != nullptr) flags |= Url_Packed_FileData;

  // The flags word is written first so that entry() can find the table.
  Url *result = (Url *)block;
  memcpy(base, &flags, sizeof flags);
  // Data begins after the complete table, so all flag bits must be settled before this point.
  unsigned char *cursor = base + kHeader + ((flags & Url_Packed_ArchiveInfo) ? kPtr : 0) + tableSize(flags);
  auto setEntry = [result](uint32_t item, const void *value) {
    memcpy((void *)entry(result, item), &value, kPtr);
  };

  // File attachments: the nodes, then their names.
  size_t files = 0;
  for (const Url_FileData *f = url->fileData; f != nullptr; f = f->next) files++;
  Url_FileData *nodes = (Url_FileData *)cursor;
  // Nodes come first because they hold pointers and need the stricter alignment; the names need
  // only two bytes.
  uint16_t *names = (uint16_t *)(cursor + files * sizeof(Url_FileData));
  size_t k = 0;
  for (const Url_FileData *f = url->fileData; f != nullptr; f = f->next, k++) {
    size_t len = (size_t)ustrlen(f->name);
    memcpy(names, f->name, len * sizeof(uint16_t));
    names[len] = 0;
    nodes[k].name = names;
    nodes[k].offset = f->offset;
    // The nodes stay a linked list even though they are adjacent, so copyFileData can walk them
    // like any other list.
    nodes[k].next = k + 1 < files ? &nodes[k + 1] : nullptr;
    names += len + 1;
  }
  cursor = (unsigned char *)names;

  // UTF-8 texts can have an odd length, so writing them first could leave a 16-bit text at an odd
  // address. After the names the cursor is still even.
  for (int pass = 0; pass < 2; pass++) { // 16-bit texts, then UTF-8 texts
    for (int i = 0; i < 5; i++) {
      if (!packed[i]) continue;
      bool asUtf8 = (flags & kSegments[i].utf8) != 0;
      if (asUtf8 != (pass == 1)) continue;
      const uint16_t *s = *fieldOf(url, kSegments[i].selector);
      setEntry(kSegments[i].present, cursor);
      if (asUtf8) {
        Ustring_copyUnicodeToUtf8((char *)cursor, s);
        cursor += sizes[i][0];
      } else {
        memcpy(cursor, s, sizes[i][1]);
        cursor += sizes[i][1];
      }
    }
  }
  const char *texts[2] = {url->referer, url->header};
  const uint32_t items[2] = {Url_Packed_Referer, Url_Packed_Header};
  for (int i = 0; i < 2; i++) {
    if (texts[i] == nullptr) continue;
    size_t len = Pal_strlen(texts[i]) + 1;
    setEntry(items[i], cursor);
    memcpy(cursor, texts[i], len);
    cursor += len;
  }
  if (url->postBuffer != nullptr) {
    setEntry(Url_Packed_Body, cursor);
    uintptr_t length = url->postLength;
    // The length goes in the word after the body pointer, widened to pointer size; Url_copy reads
    // it back the same way.
    memcpy((unsigned char *)entry(result, Url_Packed_Body) + kPtr, &length, kPtr);
    memcpy(cursor, url->postBuffer, url->postLength);
  }
  memcpy(base + 4, &url->hashKey, sizeof url->hashKey);
  return result;
}

struct Url *Url_copyPacked(const struct Url *url) {
  if (url == nullptr) return nullptr;
  if (Url_isPacked(url)) {
    // The block's pointers refer to the block itself, so a plain byte copy would still point into
    // the source. Unpacking and packing again makes new ones.
    Url *unpacked = Url_copy(url);
    if (unpacked == nullptr) return nullptr;
    Url *packed = Url_copyPacked(unpacked);
    Url_destroy(unpacked);
    return packed;
  }
  void *block = Pal_Mem_malloc(Url_getPackedSize(url));
  if (block == nullptr) return nullptr;
  return Url_pack(block, url);
}

namespace {

// Appends copies of the nodes in order. Each node is linked before its name is copied, so after a
// failure the partial list still hangs from dst for Url_copy to clean up.
bool copyFileData(Url *dst, const Url_FileData *src) {
  Url_FileData **tail = &dst->fileData;
  for (; src != nullptr; src = src->next) {
    Url_FileData *node = (Url_FileData *)Pal_Mem_calloc(1, sizeof(Url_FileData));
    if (node == nullptr) return false;
    *tail = node;
    tail = &node->next;
    node->offset = src->offset;
    node->name = ustrdup(src->name);
    if (node->name == nullptr) return false;
  }
  return true;
}

bool copyBody(Url *dst, const unsigned char *body, uint32_t length) {
  // At least one byte is requested, because malloc(0) may return null and would look like a
  // failure.
  dst->postBuffer = (unsigned char *)Pal_Mem_malloc(length > 0 ? length : 1);
  if (dst->postBuffer == nullptr) return false;
  memcpy(dst->postBuffer, body, length);
  dst->postLength = length;
  return true;
}

} // namespace

// Copies either form into a new unpacked Url that shares no text or body with the source. A single
// ok flag carries any failure to the end, where the partly built copy is destroyed. The zeroed
// allocation keeps fields that were not reached null.
struct Url *Url_copy(const struct Url *url) {
  if (url == nullptr) return nullptr;
  Url *c = (Url *)Pal_Mem_calloc(1, sizeof(Url));
  if (c == nullptr) return nullptr;
  bool ok = true;
  if (!Url_isPacked(url)) {
    c->flags = url->flags & (0x3FF | Url_Flag_Post);
    c->hashKey = url->hashKey;
    // These targets must stay in the order of kSegments, as one index serves both arrays.
    uint16_t **dst[5] = {&c->scheme, &c->authority, &c->path, &c->query, &c->fragment};
    for (int i = 0; i < 5 && ok; i++) {
      const uint16_t *s = *fieldOf(url, kSegments[i].selector);
      if (s != nullptr && (*dst[i] = ustrdup(s)) == nullptr) ok = false;
    }
    if (ok && url->header != nullptr && (c->header = Ustring_strdup(url->header)) == nullptr) ok = false;
    if (ok && url->postBuffer != nullptr && url->postLength != 0) ok = copyBody(c, url->postBuffer, url->postLength);
    Url_setArchiveInfo(c, url->archiveInfo);
    if (ok && url->referer != nullptr && (c->referer = Ustring_strdup(url->referer)) == nullptr) ok = false;
    c->identifier = url->identifier;
    if (ok) ok = copyFileData(c, url->fileData);
  } else {
    // The mask drops the packed bit and the presence bits, which would be wrong for the unpacked
    // copy.
    c->flags = url->flags & 0x3FF;
    c->hashKey = url->hashKey;
    Url_ArchiveInfo *info;
    Url_getArchiveInfo(url, &info);
    Url_setArchiveInfo(c, info);
    uint16_t **dst[5] = {&c->scheme, &c->authority, &c->path, &c->query, &c->fragment};
    for (int i = 0; i < 5 && ok; i++) {
      Url_Segment s = Url_getSegment(url, kSegments[i].selector);
      if (Url_Segment_present(s) && (*dst[i] = Url_Segment_dup16(s)) == nullptr) ok = false;
    }
    void *const *e;
    if (ok && (e = entry(url, Url_Packed_Referer)) != nullptr &&
        (c->referer = Ustring_strdup((const char *)*e)) == nullptr) {
      ok = false;
    }
    if (ok && (e = entry(url, Url_Packed_Header)) != nullptr &&
        (c->header = Ustring_strdup((const char *)*e)) == nullptr) {
      ok = false;
    }
    if (ok && (e = entry(url, Url_Packed_Body)) != nullptr) {
      uintptr_t length;
      memcpy(&length, (const unsigned char *)e + kPtr, kPtr);
      if (length != 0) ok = copyBody(c, (const unsigned char *)*e, (uint32_t)length);
    }
    if (ok && (url->flags & Url_Packed_FileData)) {
      const unsigned char *nodes = tableStart(url) + tableSize(url->flags);
      ok = copyFileData(c, (const Url_FileData *)nodes);
    }
  }
  // A finished copy always has a path, if only an empty string; an unpacked source may have had
  // null.
  if (ok && c->path == nullptr) {
    c->path = (uint16_t *)Pal_Mem_calloc(1, sizeof(uint16_t));
    ok = c->path != nullptr;
  }
  if (!ok) {
    Url_destroy(c);
    return nullptr;
  }
  return c;
}
