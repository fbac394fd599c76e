/*
 * Collects resolution, thumbnail and tag data from a JPEG's APP0, APP1 and APP13 segments while
 * libjpeg reads them, and answers queries about it afterwards. Jpeg_MetaData_installHandler hangs
 * a handler on cinfo->client_data and registers appHandler, which copies such a segment out of the
 * source manager and passes it to Jpeg_MetaData_parseSegment; the parsers there fill the handler.
 * Queries and the enumeration read only the handler, so they find nothing until the header has
 * been read. Single EXIF tags are looked up at each query in the handler's copy of the TIFF data.
 */
#include "libraries/images/jpeg/jpeg_metadata.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// One above the largest 16-bit value, so no unit read from a file can equal it.
enum : int32_t { kUnset = 0x10000 };
enum { kNotFound = 3 };

} // namespace

struct Jpeg_MetaData_Handler {
  // The first EXIF segment's TIFF data (copied) and its stream position.
  uint8_t *tiff;
  size_t tiffLength;
  // The stream position of tiff[0]; adding an offset inside the TIFF data gives that item's stream
  // position.
  int64_t tiffBase;
  int bigEndian;
  // Offsets from the start of tiff, 0 when absent.
  uint32_t ifd0, exifIfd, ifd1;
  int32_t exifXRes, exifYRes, exifUnit;
  int32_t jfifXDensity, jfifYDensity, jfifUnit;
  int jfifSeen;
  int32_t psXRes, psYRes, psUnit;
  int photoshopSeen;
  int64_t thumbnailOffset;
  // Kind 0 means no thumbnail, 2 one from Photoshop resource 1033, 1 one from another place. A
  // thumbnail parsed later replaces an earlier one.
  int32_t thumbnailKind, thumbnailWidth, thumbnailHeight;
  void *userData;
  // Owned by the handler: freed by a new start, by the end call or with the handler.
  Jpeg_MetaData_Enum *enumeration; // the running enumeration, or null
};

// Where an enumeration stands: the sequence (generic values, IFD0, the EXIF
// sub-IFD, IFD1, Photoshop, JFIF, then finished) and the next item in it.
struct Jpeg_MetaData_Enum {
  int sequence;
  uint32_t index;
};

namespace {

/* ---- bounded readers over a segment copy ---- */

struct Reader {
  const uint8_t *data;
  size_t length;
  int bigEndian;
  // Compares by subtraction so that at + n cannot wrap: with length 10, at 8 and n 4 fail because
  // 4 > 2.
  bool ok(size_t at, size_t n) const { return at <= length && n <= length - at; }
  // Out-of-range reads give 0 here and in u32, so a caller that must tell a missing value from a
  // real 0 calls ok first.
  uint32_t u16(size_t at) const {
    if (!ok(at, 2)) return 0;
    return bigEndian ? (uint32_t)(data[at] << 8 | data[at + 1]) : (uint32_t)(data[at] | data[at + 1] << 8);
  }
  uint32_t u32(size_t at) const {
    if (!ok(at, 4)) return 0;
    const uint8_t *p = data + at;
    return bigEndian ? ((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3])
                     : ((uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0]);
  }
};

int typeSize(uint32_t type) {
  switch (type) {
  case 1:
  case 2: return 1;
  case 3: return 2;
  case 4:
  case 9: return 4;
  case 5:
  case 10: return 8;
  default: return 0;
  }
}

// The size of a baseline JPEG starting at data (its first SOF0); 0, 0 when
// it has none.
void jpegSize(const uint8_t *data, size_t length, int32_t *width, int32_t *height) {
  *width = *height = 0;
  // JPEG lengths are big-endian, whatever order the surrounding TIFF data uses.
  Reader r = {data, length, 1};
  if (!r.ok(0, 2) || data[0] != 0xFF || data[1] != 0xD8) return;
  size_t at = 2;
  while (r.ok(at, 4)) {
    if (data[at] != 0xFF) return;
    uint8_t marker = data[at + 1];
    if (marker == 0xD9) return;
    uint32_t segment = r.u16(at + 2);
    if (marker == 0xC0) {
      if (!r.ok(at + 2, 9)) return;
      *height = (int32_t)r.u16(at + 5);
      *width = (int32_t)r.u16(at + 7);
      return;
    }
    if (segment < 2) return; // a length that cannot move on
    // The length counts its own two bytes but not the marker's: a segment of length 16 moves on by
    // 18.
    at += 2 + segment;
  }
}

// Keeps the first usable EXIF segment and ignores later ones. IFD0 gives the resolution and the
// place of the sub-IFD, IFD1 the thumbnail. position is that of payload[0] in the stream.
void parseExif(Jpeg_MetaData_Handler *h, const uint8_t *payload, size_t length, int64_t position) {
  if (length <= 16 || memcmp(payload, "Exif\0", 5) != 0 || h->tiff != nullptr) return;
  // Offsets inside EXIF count from the TIFF header, which follows the six bytes of "Exif" and two
  // nulls.
  const uint8_t *tiff = payload + 6;
  size_t tiffLength = length - 6;
  Reader r = {tiff, tiffLength, 0};
  if (tiff[0] == 'M' && tiff[1] == 'M')
    r.bigEndian = 1;
  else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
    return;
  if (r.u16(2) != 42) return;
  // appHandler frees the payload after parsing, while later tag queries still need these bytes.
  uint8_t *copy = (uint8_t *)Pal_Mem_malloc(tiffLength);
  if (copy == nullptr) return; // the metadata is optional
  memcpy(copy, tiff, tiffLength);
  h->tiff = copy;
  h->tiffLength = tiffLength;
  h->tiffBase = position + 6;
  h->bigEndian = r.bigEndian;
  r.data = copy;
  uint32_t ifd0 = r.u32(4);
  size_t nextAt = 0;
  if (ifd0 != 0 && r.ok(ifd0, 2)) {
    h->ifd0 = ifd0;
    uint32_t count = r.u16(ifd0);
    for (uint32_t i = 0; i < count; i++) {
      size_t e = ifd0 + 2 + (size_t)i * 12;
      if (!r.ok(e, 12)) break;
      uint32_t tag = r.u16(e), value = r.u32(e + 8);
      if (tag == 34665) {
        h->exifIfd = value;
      } else if (tag == 296) {
        h->exifUnit = (int32_t)r.u16(e + 8);
      } else if (tag == 282 || tag == 283) {
        // A rational lies outside the entry: value is its offset, numerator first. 720000 over
        // 10000 gives 72; a fraction is dropped, and a denominator of 0 or above 0x7FFFFFFF is
        // refused.
        uint32_t num = r.u32(value), den = r.u32(value + 4);
        if (r.ok(value, 8) && den > 0 && (int32_t)den > 0) {
          int32_t v = (int32_t)(num / den);
          (tag == 282 ? h->exifXRes : h->exifYRes) = v;
        }
      }
    }
    // The link to IFD1 follows the last entry: with IFD0 at 8 and 10 entries it is at 8 + 2 + 120
    // = 130. Beyond the data u32 gives 0, which means no IFD1.
    nextAt = ifd0 + 2 + (size_t)count * 12;
  } else {
    nextAt = 0;
  }
  uint32_t ifd1 = nextAt != 0 ? r.u32(nextAt) : 0;
  if (ifd1 != 0 && (uint64_t)ifd1 + 8 < length && r.ok(ifd1, 2) && ifd1 != ifd0) {
    h->ifd1 = ifd1;
    uint32_t count = r.u16(ifd1), compression = 0, offset = 0;
    int32_t w = 0, ht = 0;
    for (uint32_t i = 0; i < count; i++) {
      size_t e = ifd1 + 2 + (size_t)i * 12;
      if (!r.ok(e, 12)) break;
      uint32_t tag = r.u16(e), type = r.u16(e + 2);
      // A 16-bit value fills the first two of the field's four bytes; in big-endian data a 32-bit
      // read would turn 6 into 0x60000.
      uint32_t value = type == 3 ? r.u16(e + 8) : r.u32(e + 8);
      if (tag == 256) w = (int32_t)value;
      if (tag == 257) ht = (int32_t)value;
      if (tag == 259) compression = value;
      if (tag == 273 || tag == 513) offset = value;
    }
    // The thumbnail must lie inside the segment.
    if (compression == 6 && offset != 0 && (uint64_t)offset + 8 != length && r.ok(offset, 2)) {
      h->thumbnailKind = 1;
      h->thumbnailOffset = h->tiffBase + offset;
      h->thumbnailWidth = w;
      h->thumbnailHeight = ht;
      if (w == 0 || ht == 0) jpegSize(copy + offset, tiffLength - offset, &h->thumbnailWidth, &h->thumbnailHeight);
    }
  }
}

// Walks the 8BIM blocks: signature, id, padded name, size, padded data. What was stored from
// blocks before a malformed one is kept.
void parsePhotoshop(Jpeg_MetaData_Handler *h, const uint8_t *payload, size_t length, int64_t position) {
  if (length < 14 || memcmp(payload, "Photoshop 3.0\0", 14) != 0) return;
  Reader r = {payload, length, 1};
  size_t at = 14;
  while (r.ok(at, 4) && memcmp(payload + at, "8BIM", 4) == 0) {
    at += 4;
    uint32_t id = r.u16(at);
    at += 2;
    if (!r.ok(at, 1)) return;
    // An empty name takes 2 bytes, a name of 4 characters 6.
    size_t nameBytes = ((size_t)payload[at] + 2) & ~(size_t)1; // the length byte and the name, padded to even
    at += nameBytes;
    if (!r.ok(at, 4)) return;
    uint32_t size = r.u32(at);
    at += 4;
    // The bound also keeps size + 1 below from wrapping.
    if (size > 0x1000000) return;
    size_t padded = (size + 1) & ~(uint32_t)1;
    if (!r.ok(at, size)) return;
    if (id == 1005 && size >= 16) {
      // The resolutions are 16.16 fixed point: 0x00480000 becomes 72.
      h->psXRes = (int32_t)(r.u32(at) >> 16);
      h->psUnit = (int32_t)r.u16(at + 4);
      h->psYRes = (int32_t)(r.u32(at + 8) >> 16);
      h->photoshopSeen = 1;
    } else if ((id == 1033 || id == 1036) && size > 28 && r.u32(at) == 1) {
      h->thumbnailKind = id == 1033 ? 2 : 1;
      // The JPEG data follows a 28-byte header inside the block.
      h->thumbnailOffset = position + (int64_t)at + 28;
      jpegSize(payload + at + 28, size - 28, &h->thumbnailWidth, &h->thumbnailHeight);
    }
    if (!r.ok(at, padded)) return;
    at += padded;
  }
}

void parseJfif(Jpeg_MetaData_Handler *h, const uint8_t *payload, size_t length, int64_t position) {
  h->jfifSeen = 1;
  if (length >= 12 && memcmp(payload, "JFIF\0", 5) == 0) {
    Reader r = {payload, length, 1};
    int32_t unit = payload[7];
    int32_t x = (int32_t)r.u16(8), y = (int32_t)r.u16(10);
    h->jfifXDensity = x;
    h->jfifYDensity = y;
    // A density of 0 gives no usable resolution; with the unit unset, the generic resolution
    // passes JFIF by.
    h->jfifUnit = (x == 0 || y == 0) ? kUnset : unit;
  } else if (length >= 6 && memcmp(payload, "JFXX\0", 5) == 0 && payload[5] == 0x10) {
    h->thumbnailKind = 1;
    h->thumbnailOffset = position + 6;
    jpegSize(payload + 6, length - 6, &h->thumbnailWidth, &h->thumbnailHeight);
  }
}

/* ---- EXIF tag search ---- */

struct Search {
  const Jpeg_MetaData_Handler *h;
  Reader r;
  // IFD offsets already searched, so that a link back to one of them is not followed again.
  uint32_t visited[4];
  int visitedCount;
};

} // namespace

// Unpacks one IFD entry into item. Numbers widen to 32-bit words, a rational to two, numerator
// first. Returns 1 when item was filled or sized, 0 when nothing could be read.
int Jpeg_MetaData_I_readExifTagValue(const uint8_t *tiff, size_t tiffLength, int bigEndian, size_t entry,
                                     Jpeg_MetaData_Item *item) {
  const Reader r = {tiff, tiffLength, bigEndian};
  uint32_t type = r.u16(entry + 2), count = r.u32(entry + 4);
  int size = typeSize(type);
  if (size == 0) return 0;
  uint64_t total = (uint64_t)count * (uint64_t)size;
  // Up to four bytes of values sit in the entry itself; for more, the field holds their offset.
  // Two shorts fit, three (6 bytes) do not.
  size_t at = total <= 4 ? entry + 8 : r.u32(entry + 8);
  if (type == 2) {
    if (item->value == nullptr || item->size < 1) return 0;
    char *out = (char *)item->value;
    size_t n = 0;
    while (n + 1 < (size_t)item->size && n < count && r.ok(at + n, 1) && r.data[at + n] != 0) {
      out[n] = (char)r.data[at + n];
      n++;
    }
    out[n] = 0;
    return 1;
  }
  int slot = (type == 5 || type == 10) ? 8 : 4;
  // Without room for one value the call becomes a size query: item->size receives the number of
  // values and the result is 1.
  if (item->value == nullptr || item->size < slot) {
    item->size = (int)(count > 0x7FFFFFFF ? 0x7FFFFFFF : count);
    return 1;
  }
  uint32_t fit = (uint32_t)item->size / (uint32_t)slot;
  uint32_t n = count < fit ? count : fit;
  uint32_t *out = (uint32_t *)item->value;
  uint32_t written = 0;
  for (uint32_t i = 0; i < n; i++) {
    size_t p = at + (size_t)i * size;
    if (!r.ok(p, (size_t)size)) break;
    switch (type) {
    case 1: out[written++] = r.data[p]; break;
    case 3: out[written++] = r.u16(p); break;
    case 4:
    case 9: out[written++] = r.u32(p); break;
    default:
      out[written++] = r.u32(p);
      out[written++] = r.u32(p + 4);
      break;
    }
  }
  // For values outside the entry the size comes back as a count of values, not bytes: three
  // rationals give 3, with six words written. For values inside the entry it stays as passed in.
  if (total > 4) item->size = (int)n;
  return written > 0;
}

namespace {

// Searches depth first: the EXIF sub-IFD is entered as soon as its link is met, before the
// remaining entries. Within one IFD the first entry with the tag ends the search, even when its
// value cannot be read.
bool findTag(Search *s, uint32_t ifd, Jpeg_MetaData_Item *item, int depth) {
  const Reader &r = s->r;
  if (ifd == 0 || !r.ok(ifd, 2) || depth > 2) return false;
  for (int i = 0; i < s->visitedCount; i++)
    if (s->visited[i] == ifd) return false;
  if (s->visitedCount < 4) s->visited[s->visitedCount++] = ifd;
  uint32_t count = r.u16(ifd);
  for (uint32_t i = 0; i < count; i++) {
    size_t e = ifd + 2 + (size_t)i * 12;
    if (!r.ok(e, 12)) return false;
    uint32_t tag = r.u16(e);
    if (tag == (uint32_t)item->tag) return Jpeg_MetaData_I_readExifTagValue(r.data, r.length, r.bigEndian, e, item) != 0;
    if (tag == 34665 && findTag(s, r.u32(e + 8), item, depth + 1)) return true;
  }
  return false;
}

// client_data belongs to this module; a caller's own pointer goes through
// Jpeg_MetaData_setUserData.
Jpeg_MetaData_Handler *handlerOf(j_decompress_ptr cinfo) {
  return cinfo == nullptr ? nullptr : (Jpeg_MetaData_Handler *)cinfo->client_data;
}

// Reads one byte through the source manager; -1 at a read error (the
// source raises those itself).
int nextByte(j_decompress_ptr cinfo) {
  jpeg_source_mgr *src = cinfo->src;
  if (src->bytes_in_buffer == 0 && !src->fill_input_buffer(cinfo)) return -1;
  if (src->bytes_in_buffer == 0) return -1;
  src->bytes_in_buffer--;
  return *src->next_input_byte++;
}

// The library's marker processor for the three segments. It has to consume the whole segment, or
// the library would look for the next marker inside it. cinfo->src must be a Jpeg_Source, since
// tell is read from it.
boolean appHandler(j_decompress_ptr cinfo) {
  Jpeg_MetaData_Handler *h = handlerOf(cinfo);
  int32_t length = (int32_t)Jpeg_MetaData_I_readBytesBe(cinfo, 2) - 2;
  if (length <= 0) return TRUE; // nothing to read: the segment ends here
  Jpeg_Source *source = (Jpeg_Source *)cinfo->src;
  int64_t position = source->tell != nullptr ? source->tell(cinfo) : 0;
  uint8_t *payload = (uint8_t *)Pal_Mem_malloc((size_t)length);
  // When memory runs out only the metadata is lost: the segment is skipped and decoding goes on.
  if (payload == nullptr || h == nullptr) {
    Pal_Mem_free(payload);
    (*cinfo->src->skip_input_data)(cinfo, length);
    return TRUE;
  }
  int32_t got = 0;
  while (got < length) {
    jpeg_source_mgr *src = cinfo->src;
    if (src->bytes_in_buffer == 0 && !src->fill_input_buffer(cinfo)) break;
    size_t n = src->bytes_in_buffer;
    if (n > (size_t)(length - got)) n = (size_t)(length - got);
    // A refill that reports success without bytes would otherwise loop for ever.
    if (n == 0) break;
    memcpy(payload + got, src->next_input_byte, n);
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
    got += (int32_t)n;
  }
  // Passes got, not length, so a payload cut short is parsed only as far as it was read.
  // unread_marker still holds the marker code while its processor runs.
  Jpeg_MetaData_parseSegment(h, cinfo->unread_marker, payload, (size_t)got, position);
  Pal_Mem_free(payload);
  return TRUE;
}

} // namespace

Jpeg_MetaData_Handler *Jpeg_MetaData_createHandler(void) {
  Jpeg_MetaData_Handler *h = (Jpeg_MetaData_Handler *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return nullptr;
  h->exifUnit = h->jfifUnit = h->psUnit = kUnset;
  return h;
}

void Jpeg_MetaData_destroyHandler(Jpeg_MetaData_Handler *handler) {
  if (handler == nullptr) return;
  Pal_Mem_free(handler->enumeration);
  Pal_Mem_free(handler->tiff);
  Pal_Mem_free(handler);
}

int Jpeg_MetaData_parseSegment(Jpeg_MetaData_Handler *h, int marker, const uint8_t *payload, size_t length,
                               int64_t position) {
  if (h == nullptr || (payload == nullptr && length != 0)) return Error_MissingArgument;
  if (marker == 0xE0)
    parseJfif(h, payload, length, position);
  else if (marker == 0xE1)
    parseExif(h, payload, length, position);
  else if (marker == 0xED)
    parsePhotoshop(h, payload, length, position);
  return 0;
}

// Fills the items independently. Domain 0 is the generic values, 1 JFIF, 2 EXIF tags and 3
// Photoshop. A missing item gets size 0, and kNotFound comes back only when no item was found.
int Jpeg_MetaData_query(Jpeg_MetaData_Handler *h, Jpeg_MetaData_Item *items, int count) {
  if (h == nullptr || items == nullptr || count <= 0) return Error_MissingArgument;
  int found = 0;
  for (int i = 0; i < count; i++) {
    Jpeg_MetaData_Item *item = &items[i];
    bool ok = false;
    int32_t v = 0;
    if (item->domain == 2) {
      Search s = {h, {h->tiff, h->tiffLength, h->bigEndian}, {}, 0};
      int capacity = item->size;
      // IFD1 is tried when IFD0 and its sub-IFD give nothing. The first search may have changed
      // item->size, so the capacity is put back before the second.
      ok = h->tiff != nullptr && (findTag(&s, h->ifd0, item, 0) || (item->size = capacity, findTag(&s, h->ifd1, item, 0)));
      if (!ok) item->size = 0;
      found += ok;
      continue;
    }
    if (item->domain == 0) {
      int32_t x = 0, y = 0, unit = 0;
      bool have = true;
      // The first source with a unit wins: EXIF, then Photoshop, then JFIF. EXIF units 2 (inch)
      // and 3 (centimetre) become 1 and 2, as JFIF numbers them; another value becomes 3.
      if (h->exifUnit != kUnset) {
        x = h->exifXRes, y = h->exifYRes;
        unit = h->exifUnit == 2 ? 1 : h->exifUnit == 3 ? 2 : 3;
      } else if (h->psUnit != kUnset && h->photoshopSeen) {
        x = h->psXRes, y = h->psYRes, unit = h->psUnit;
      } else if (h->jfifUnit != kUnset && h->jfifSeen) {
        x = h->jfifXDensity, y = h->jfifYDensity, unit = h->jfifUnit;
      } else {
        have = false;
      }
      switch (item->tag) {
      case Jpeg_Meta_XResolution: ok = have, v = x; break;
      case Jpeg_Meta_YResolution: ok = have, v = y; break;
      case Jpeg_Meta_Unit: ok = have, v = unit; break;
      case Jpeg_Meta_ThumbnailWidth: ok = h->thumbnailKind != 0, v = h->thumbnailWidth; break;
      case Jpeg_Meta_ThumbnailHeight: ok = h->thumbnailKind != 0, v = h->thumbnailHeight; break;
      case Jpeg_Meta_ThumbnailOffset:
        ok = h->thumbnailKind != 0, v = (int32_t)(h->thumbnailOffset > 0x7FFFFFFF ? 0 : h->thumbnailOffset);
        break;
      case Jpeg_Meta_ThumbnailKind: ok = h->thumbnailKind != 0, v = h->thumbnailKind; break;
      default: break;
      }
    } else if (item->domain == 1 && h->jfifSeen && item->tag >= 0 && item->tag <= 2) {
      ok = true;
      v = item->tag == 0 ? h->jfifXDensity : item->tag == 1 ? h->jfifYDensity : h->jfifUnit;
    } else if (item->domain == 3 && h->photoshopSeen && item->tag >= 0 && item->tag <= 2) {
      ok = true;
      v = item->tag == 0 ? h->psXRes : item->tag == 1 ? h->psYRes : h->psUnit;
    }
    if (ok && item->value != nullptr && item->size >= 4) {
      memcpy(item->value, &v, 4);
      item->size = 4;
    } else {
      ok = false;
      item->size = 0;
    }
    found += ok;
  }
  return found == 0 ? kNotFound : 0;
}

// Has to run before jpeg_read_header, which reads these segments.
int Jpeg_MetaData_installHandler(j_decompress_ptr cinfo) {
  if (cinfo == nullptr) return Error_MissingArgument;
  // A client_data already set counts as an installed handler, so a second call changes nothing.
  if (cinfo->client_data != nullptr) return 0;
  Jpeg_MetaData_Handler *h = Jpeg_MetaData_createHandler();
  if (h == nullptr) return Error_OutOfMemory;
  cinfo->client_data = h;
  jpeg_set_marker_processor(cinfo, JPEG_APP0, appHandler);
  jpeg_set_marker_processor(cinfo, JPEG_APP0 + 1, appHandler);
  jpeg_set_marker_processor(cinfo, JPEG_APP0 + 13, appHandler);
  return 0;
}

int Jpeg_MetaData_removeHandler(j_decompress_ptr cinfo) {
  Jpeg_MetaData_Handler *h = handlerOf(cinfo);
  if (h == nullptr) return Error_MissingArgument;
  Jpeg_MetaData_destroyHandler(h);
  // Cleared so that handlerOf gives null from now on and a new handler can be installed. The
  // marker processors stay registered; without a handler they skip their segments.
  cinfo->client_data = nullptr;
  return 0;
}

int Jpeg_MetaData_setUserData(j_decompress_ptr cinfo, void *data) {
  Jpeg_MetaData_Handler *h = handlerOf(cinfo);
  if (h == nullptr) return Error_MissingArgument;
  h->userData = data;
  return 0;
}

void *Jpeg_MetaData_getUserData(j_decompress_ptr cinfo) {
  Jpeg_MetaData_Handler *h = handlerOf(cinfo);
  return h == nullptr ? nullptr : h->userData;
}

int Jpeg_MetaData_get(j_decompress_ptr cinfo, Jpeg_MetaData_Item *items, int count) {
  Jpeg_MetaData_Handler *h = handlerOf(cinfo);
  if (h == nullptr) return Error_MissingArgument;
  return Jpeg_MetaData_query(h, items, count);
}

/* ---- readers through the source manager ---- */

uint32_t Jpeg_MetaData_I_readBytes(j_decompress_ptr cinfo, int n, int byteOrder) {
  if (n > 4) n = 4;
  uint32_t v = 0;
  for (int i = 0; i < n; i++) {
    int c = nextByte(cinfo);
    uint32_t b = c < 0 ? 0 : (uint32_t)c;
    // Bytes 12 34 give 0x1234 in Motorola order and 0x3412 otherwise; a byte that cannot be read
    // counts as 0.
    v = byteOrder == Jpeg_ByteOrder_Motorola ? (v << 8) | b : v | (b << (8 * i));
  }
  return v;
}

uint32_t Jpeg_MetaData_I_readBytesBe(j_decompress_ptr cinfo, int n) {
  return Jpeg_MetaData_I_readBytes(cinfo, n, Jpeg_ByteOrder_Motorola);
}

// Consumes up to and including a null, but at most size bytes. With size 4 and "ABCDE" ahead it
// takes ABCD and leaves "ABC", as the last byte becomes the null.
int Jpeg_MetaData_I_readString(j_decompress_ptr cinfo, int size, char *buffer) {
  if (cinfo == nullptr || buffer == nullptr || size < 1) return Error_MissingArgument;
  int n = 0;
  while (n < size) {
    int c = nextByte(cinfo);
    if (c < 0) break;
    buffer[n++] = (char)c;
    if (c == 0) break;
  }
  if (n < size) buffer[n] = 0;
  buffer[size - 1] = 0;
  return 0;
}

/* ---- enumeration ---- */

namespace {

enum { Seq_Generic, Seq_Ifd0, Seq_ExifIfd, Seq_Ifd1, Seq_Photoshop, Seq_Jfif, Seq_Finished };

// The IFD a sequence walks (0 for the others and for an absent one).
uint32_t ifdOf(const Jpeg_MetaData_Handler *h, int sequence) {
  if (h->tiff == nullptr) return 0;
  switch (sequence) {
  case Seq_Ifd0: return h->ifd0;
  case Seq_ExifIfd: return h->exifIfd;
  case Seq_Ifd1: return h->ifd1;
  default: return 0;
  }
}

// The entries of an IFD that lie inside the EXIF data.
uint32_t ifdEntries(const Jpeg_MetaData_Handler *h, uint32_t ifd) {
  Reader r = {h->tiff, h->tiffLength, h->bigEndian};
  if (ifd == 0 || !r.ok(ifd, 2)) return 0;
  uint32_t count = r.u16(ifd);
  // Limits a count that overstates: 100 bytes with the IFD at 8 have room for (100 - 8 - 2) / 12 =
  // 7 entries.
  size_t room = (h->tiffLength - ifd - 2) / 12;
  return count < room ? count : (uint32_t)room;
}

bool haveResolution(const Jpeg_MetaData_Handler *h) {
  // Has to accept the same sources as Jpeg_MetaData_query, or the enumeration would offer values
  // that a query does not find.
  return h->exifUnit != kUnset || (h->psUnit != kUnset && h->photoshopSeen) || (h->jfifUnit != kUnset && h->jfifSeen);
}

// The number of items a sequence yields.
uint32_t itemsOf(const Jpeg_MetaData_Handler *h, int sequence) {
  switch (sequence) {
  case Seq_Generic: return Jpeg_Meta_ThumbnailOffset + 1;
  case Seq_Ifd0:
  case Seq_ExifIfd:
  case Seq_Ifd1: return ifdEntries(h, ifdOf(h, sequence));
  case Seq_Photoshop: return h->photoshopSeen ? 3 : 0;
  case Seq_Jfif: return h->jfifSeen ? 3 : 0;
  default: return 0;
  }
}

// Whether a generic value exists: the resolution (tags 0-2) when a source
// of it was read, the thumbnail's size and place (3-5) when there is one.
bool genericExists(const Jpeg_MetaData_Handler *h, uint32_t tag) {
  return tag <= Jpeg_Meta_Unit ? haveResolution(h) : h->thumbnailKind != 0;
}

// Moves e on to the next item that exists: false when there is none.
bool settle(const Jpeg_MetaData_Handler *h, Jpeg_MetaData_Enum *e) {
  // The inner loop passes sequences that are empty or used up; missing generic values are then
  // skipped one by one. With only a JFIF density read, the walk gives generic 0 to 2, then JFIF 0
  // to 2.
  for (;;) {
    while (e->sequence < Seq_Finished && e->index >= itemsOf(h, e->sequence)) {
      e->sequence++;
      e->index = 0;
    }
    if (e->sequence != Seq_Generic || genericExists(h, e->index)) break;
    e->index++;
  }
  return e->sequence < Seq_Finished;
}

} // namespace

int Jpeg_MetaData_Enum_start(j_decompress_ptr cinfo, Jpeg_MetaData_Enum **handle) {
  if (handle != nullptr) *handle = nullptr;
  Jpeg_MetaData_Handler *h = handlerOf(cinfo);
  if (h == nullptr || handle == nullptr) return Error_MissingArgument;
  Jpeg_MetaData_Enum probe = {Seq_Generic, 0};
  if (!settle(h, &probe)) return kNotFound;
  Jpeg_MetaData_Enum *e = (Jpeg_MetaData_Enum *)Pal_Mem_malloc(sizeof *e);
  if (e == nullptr) return Error_OutOfMemory;
  *e = probe;
  Pal_Mem_free(h->enumeration); // a new start replaces an enumeration left open
  h->enumeration = e;
  *handle = e;
  return 0;
}

// Gives the domain, tag and size only; the value itself comes from a query with the same domain
// and tag.
int Jpeg_MetaData_Enum_getNext(j_decompress_ptr cinfo, Jpeg_MetaData_Item *item) {
  Jpeg_MetaData_Handler *h = handlerOf(cinfo);
  if (h == nullptr || item == nullptr || h->enumeration == nullptr) return Error_MissingArgument;
  Jpeg_MetaData_Enum *e = h->enumeration;
  if (!settle(h, e)) return kNotFound;
  uint32_t at = e->index++;
  switch (e->sequence) {
  case Seq_Generic:
    item->domain = 0, item->tag = (int)at, item->size = 4;
    break;
  case Seq_Photoshop:
    item->domain = 3, item->tag = (int)at, item->size = 4;
    break;
  case Seq_Jfif:
    item->domain = 1, item->tag = (int)at, item->size = 4;
    break;
  default: {
    Reader r = {h->tiff, h->tiffLength, h->bigEndian};
    size_t entry = ifdOf(h, e->sequence) + 2 + (size_t)at * 12;
    // The size as stored in the file: three shorts give 6, although
    // Jpeg_MetaData_I_readExifTagValue writes each as a 4-byte word.
    uint64_t bytes = (uint64_t)r.u32(entry + 4) * (uint64_t)typeSize(r.u16(entry + 2));
    item->domain = 2;
    item->tag = (int)r.u16(entry);
    item->size = bytes > 0x7FFFFFFF ? 0x7FFFFFFF : (int)bytes;
    break;
  }
  }
  return 0;
}

int Jpeg_MetaData_Enum_end(j_decompress_ptr cinfo, Jpeg_MetaData_Enum *handle) {
  Jpeg_MetaData_Handler *h = handlerOf(cinfo);
  if (h == nullptr || handle == nullptr || handle != h->enumeration) return Error_MissingArgument;
  Pal_Mem_free(h->enumeration);
  h->enumeration = nullptr;
  return 0;
}
