/*
 * Decodes an FOPT record body into a heap-allocated property set, lets callers search and extend
 * it, and writes it back. A body is a table of 6-byte entries followed by the data of the complex
 * entries in table order, and both reading and writing walk the two regions side by side. The add
 * functions share one slot allocator, so an entry pointer obtained earlier may be stale after an
 * add. The complex flag together with the value type decides whether an entry owns a heap block.
 * The last part converts between property ids and style types by walking one run table.
 */
#include "libraries/drawing/escher/escher_properties.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_stream.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/styles/edr_style.h"

namespace {

// Bytes are combined one at a time, so the source needs no alignment and the host byte order has
// no influence.
uint32_t le32(const unsigned char *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t le16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }
// Stores only the low 16 bits of v; put32 relies on that when it passes its whole value for the
// first half.
void put16(unsigned char *p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}
void put32(unsigned char *p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// Selects the ids whose complex data is decoded as UTF-16 text. The ranges leave out 0x408, which
// is in none of the three id lists and so is kept as raw data.
int isUnicodeId(uint32_t id) {
  static const uint16_t ids[] = {0x0C0, 0x0C5, 0x0C6, 0x105, 0x110, 0x187, 0x1C6, 0x380, 0x381, 0x38E, 0x397,
                                 0x39A, 0x3A5, 0x546, 0x586, 0x5C6, 0x606};
  for (uint16_t u : ids)
    if (u == id) return 1;
  return (id >= 0x402 && id <= 0x407) || (id >= 0x409 && id <= 0x40E) || (id >= 0x680 && id <= 0x682) ||
         (id >= 0x781 && id <= 0x788);
}

int isStringId(uint32_t id) { return id == Escher_Prop_gtextRTF || id == Escher_Prop_equationXML; }

int isArrayId(uint32_t id) {
  static const uint16_t ids[] = {0x145, 0x146, 0x151, 0x152, 0x155, 0x156, 0x157, 0x197, 0x1CF,
                                 0x383, 0x3A0, 0x504, 0x508, 0x54F, 0x58F, 0x5CF, 0x60F};
  for (uint16_t u : ids)
    if (u == id) return 1;
  return 0;
}

// Adds a cleared entry of id: first when it sorts before the first entry,
// otherwise last. The set grows by one entry when full.
Escher_Property *createSlot(Escher_Properties *set, uint32_t id) {
  // The add functions report this null as Error_OutOfMemory, the same as a failed allocation.
  if (set == nullptr) return nullptr;
  if (set->count == set->capacity) {
    // The result goes into a temporary so that the set keeps its old array when growing fails.
    Escher_Property *grown =
        (Escher_Property *)Pal_Mem_realloc(set->entries, ((size_t)set->capacity + 1) * sizeof(Escher_Property));
    if (grown == nullptr) return nullptr;
    set->entries = grown;
    set->capacity++;
  }
  Escher_Property *slot;
  // With ids 0x104 and 0x181 present, 0x080 goes to the front, but 0x145 goes to the end and
  // leaves the order 0x104, 0x181, 0x145. The final scan in findProp exists for such sets. An id
  // already present is not looked for, so a second entry of it is possible.
  if (set->count == 0 || id < set->entries[0].id) {
    memmove(set->entries + 1, set->entries, set->count * sizeof(Escher_Property));
    slot = set->entries;
  } else {
    slot = set->entries + set->count;
  }
  set->count++;
  // The entry counts from here on, even if the caller then fails to allocate its value. Clearing
  // makes that value read as null, which the writer stores as a length of 0.
  memset(slot, 0, sizeof *slot);
  slot->id = id;
  return slot;
}

uint32_t unicodeLength(const uint16_t *s) {
  uint32_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

} // namespace

// A capacity of 0 leaves entries null, and the first add allocates the array. The entries are
// zeroed because decode leaves the value null wherever an entry has no usable data.
Escher_Properties *Escher_Properties_allocate(uint32_t capacity) {
  Escher_Properties *set = (Escher_Properties *)Pal_Mem_calloc(1, sizeof(Escher_Properties));
  if (set == nullptr) return nullptr;
  if (capacity != 0) {
    set->entries = (Escher_Property *)Pal_Mem_calloc(capacity, sizeof(Escher_Property));
    if (set->entries == nullptr) {
      Pal_Mem_free(set);
      return nullptr;
    }
  }
  set->capacity = capacity;
  return set;
}

Escher_Properties *Escher_Properties_create(const unsigned char *body, uint32_t length, uint32_t n) {
  Escher_Properties *set = nullptr;
  Escher_Properties_decode(body, length, n, &set);
  return set;
}

// The complex data has no stored offsets: each value starts where the previous one ended. Every
// advance must therefore match what the entry occupies, or all later values are read from the
// wrong place.
int Escher_Properties_decode(const unsigned char *body, uint32_t length, uint32_t n, Escher_Properties **out) {
  *out = nullptr;
  // The product is taken in 64 bits so that a huge n cannot wrap. Three entries need 18 bytes, so
  // a length of 17 is refused. The subtraction for remaining below depends on this check.
  if ((uint64_t)n * 6 > length || (body == nullptr && n != 0)) return Escher_Err_Malformed;
  int err = Error_OutOfMemory;
  Escher_Properties *set = Escher_Properties_allocate(n);
  if (set == nullptr) return err;
  const unsigned char *cursor = body + 6 * (size_t)n;
  uint32_t remaining = length - 6 * n;
  for (uint32_t i = 0; i < n; i++) {
    const unsigned char *e = body + 6 * (size_t)i;
    uint16_t opid = le16(e);
    uint32_t value = le32(e + 2);
    // Counted before it is filled, so the failure path also visits a half-built entry. The set was
    // allocated with exactly n slots, which is why no growth is needed here.
    Escher_Property *p = set->entries + set->count++;
    // The low 14 bits are the id and the top two the flags: 0xC145 gives id 0x145 and flags 3,
    // blip and complex.
    p->id = opid & 0x3FFF;
    p->flags = opid >> 14;
    if ((opid & 0x8000) == 0) {
      p->type = Escher_PropType_Number;
      p->value.number = value;
      continue;
    }
    uint32_t advance = 0;
    if (isUnicodeId(p->id)) {
      p->type = Escher_PropType_Unicode;
      if (value != 0) {
        // Text longer than the remaining data is cut, and a terminator is added whether or not the
        // data has one. A length of 9 yields 4 units and a step of 8 bytes.
        uint32_t units = value / 2;
        if (units > remaining / 2) units = remaining / 2;
        uint16_t *s = (uint16_t *)Pal_Mem_malloc(((size_t)units + 1) * 2);
        if (s == nullptr) goto fail;
        for (uint32_t u = 0; u < units; u++) s[u] = le16(cursor + 2 * u);
        s[units] = 0;
        p->value.unicode = s;
        advance = value & ~1u;
        if (advance > remaining) advance = remaining;
      }
    } else if (isStringId(p->id)) {
      p->type = Escher_PropType_String;
      // Unlike text, a string longer than the remaining data is not cut: its value stays null and
      // the cursor does not move.
      if (value != 0 && value <= remaining) {
        char *s = (char *)Pal_Mem_malloc((size_t)value + 1);
        if (s == nullptr) goto fail;
        memcpy(s, cursor, value);
        s[value] = 0;
        p->value.string = s;
        advance = value;
      }
    } else if (isArrayId(p->id)) {
      p->type = Escher_PropType_Array;
      if (value != 0 && remaining >= 6) {
        uint32_t count = le16(cursor), allocated = le16(cursor + 2);
        int32_t stored = (int16_t)le16(cursor + 4);
        // A positive stored size is taken as it is. Otherwise the size comes from the entry's
        // length: a field of -16, a length of 40 and 10 allocated elements give 4 bytes each.
        uint32_t size = stored > 0 ? (uint32_t)stored : allocated != 0 ? value / allocated : value;
        uint64_t bytes = (uint64_t)count * size;
        // Zero bytes means a count or a size of 0; either one fails the whole decode, not just
        // this entry.
        if (bytes == 0 || bytes > remaining - 6) {
          err = Escher_Err_Malformed;
          goto fail;
        }
        Escher_PropArray *a = (Escher_PropArray *)Pal_Mem_malloc(sizeof(Escher_PropArray) + (size_t)bytes);
        if (a == nullptr) goto fail;
        a->count = count;
        a->allocated = allocated;
        a->storedSize = stored;
        a->elementSize = size;
        memcpy(a + 1, cursor + 6, (size_t)bytes);
        p->value.array = a;
        // Taken from the array header instead of value, because value includes the six header
        // bytes only when the stored size is positive, as the writer shows.
        advance = 6 + (uint32_t)bytes;
      }
    } else {
      p->type = Escher_PropType_Data;
      if (value != 0 && value <= remaining) {
        Escher_PropData *d = (Escher_PropData *)Pal_Mem_malloc(sizeof(Escher_PropData) + value);
        if (d == nullptr) goto fail;
        d->length = value;
        memcpy(d + 1, cursor, value);
        p->value.data = d;
        advance = value;
      }
    }
    cursor += advance;
    remaining -= advance;
  }
  *out = set;
  return 0;
fail:
  Escher_Properties_destroy(set);
  return err;
}

// Tries both ends, then bisects while the id lies strictly between them, then scans. An id that is
// absent costs a full scan.
Escher_Property *Escher_Properties_findProp(uint32_t id, const Escher_Properties *set) {
  if (set == nullptr || set->count == 0) return nullptr;
  Escher_Property *e = set->entries;
  uint32_t lo = 0, hi = set->count - 1;
  if (e[lo].id == id) return e + lo;
  if (e[hi].id == id) return e + hi;
  // Properties added after reading go at the end, so the ends do not bound
  // the ids of every set: one outside them is looked for by the scan below.
  while (id > e[lo].id && id < e[hi].id && lo + 1 < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (e[mid].id == id) return e + mid;
    if (e[mid].id < id)
      lo = mid;
    else
      hi = mid;
  }
  // Sets built out of order fall back to a plain scan.
  for (uint32_t i = 0; i < set->count; i++)
    if (e[i].id == id) return e + i;
  return nullptr;
}

Escher_Property *Escher_Properties_findPropM(uint32_t id, const Escher_Properties *set,
                                             const Escher_Drawing *drawing) {
  // Step 0 searches the set itself, so 16 masters can follow. The limit also ends a chain in which
  // two shapes name each other.
  for (int steps = 0; steps <= 16 && set != nullptr; steps++) {
    Escher_Property *p = Escher_Properties_findProp(id, set);
    if (p != nullptr || drawing == nullptr) return p;
    Escher_Property *master = Escher_Properties_findProp(Escher_Prop_hspMaster, set);
    if (master == nullptr || master->type != Escher_PropType_Number) return nullptr;
    // Stays null when no shape has the master's id, which ends the loop.
    const Escher_Properties *next = nullptr;
    for (uint32_t i = 0; i < drawing->shapeCount; i++)
      if (drawing->shapes[i].spid == master->value.number) {
        next = drawing->shapes[i].properties;
        break;
      }
    if (next == set) return nullptr;
    set = next;
  }
  return nullptr;
}

int Escher_Properties_addPropertyNumber(Escher_Properties *set, uint32_t id, uint32_t value) {
  Escher_Property *p = createSlot(set, id);
  if (p == nullptr) return Error_OutOfMemory;
  p->type = Escher_PropType_Number;
  // A blip id is flagged without the complex flag, so destroyValue leaves the number alone.
  p->flags = (id == Escher_Prop_pib || id == Escher_Prop_fillBlip) ? Escher_PropFlag_Blip : 0;
  p->value.number = value;
  return 0;
}

int Escher_Properties_addPropertyUnicode(Escher_Properties *set, uint32_t id, const uint16_t *text,
                                         Kelda_Context *ctx) {
  Escher_Property *p = createSlot(set, id);
  if (p == nullptr) return Error_OutOfMemory;
  p->flags = Escher_PropFlag_Blip | Escher_PropFlag_Complex;
  if (isStringId(id)) {
    p->type = Escher_PropType_String;
    if (text == nullptr) return 0;
    return Uconv_fromUnicode(text, &p->value.string, Uconv_Encoding_Utf8, ctx);
  }
  p->type = Escher_PropType_Unicode;
  if (text == nullptr) return 0;
  // The terminator is included because the writer counts it as part of the value.
  size_t bytes = ((size_t)unicodeLength(text) + 1) * 2;
  p->value.unicode = (uint16_t *)Pal_Mem_malloc(bytes);
  if (p->value.unicode == nullptr) return Error_OutOfMemory;
  memcpy(p->value.unicode, text, bytes);
  return 0;
}

int Escher_Properties_addPropertyData(Escher_Properties *set, uint32_t id, uint32_t flags, uint32_t length,
                                      const void *bytes) {
  Escher_Property *p = createSlot(set, id);
  if (p == nullptr) return Error_OutOfMemory;
  p->type = Escher_PropType_Data;
  // Raw data is always complex: the set owns the bytes.
  p->flags = flags | Escher_PropFlag_Complex;
  Escher_PropData *d = (Escher_PropData *)Pal_Mem_malloc(sizeof(Escher_PropData) + (size_t)length);
  if (d == nullptr) return Error_OutOfMemory;
  d->length = length;
  if (length != 0) memcpy(d + 1, bytes, length);
  p->value.data = d;
  return 0;
}

int Escher_Properties_addPropertyArray(Escher_Properties *set, uint32_t id, uint32_t count, uint32_t size,
                                       const void *bytes) {
  Escher_Property *p = createSlot(set, id);
  if (p == nullptr) return Error_OutOfMemory;
  p->type = Escher_PropType_Array;
  p->flags = Escher_PropFlag_Blip | Escher_PropFlag_Complex;
  uint64_t total = (uint64_t)count * size;
  if (total > 0x7FFFFFFF) return Error_BadArgument;
  Escher_PropArray *a = (Escher_PropArray *)Pal_Mem_malloc(sizeof(Escher_PropArray) + (size_t)total);
  if (a == nullptr) return Error_OutOfMemory;
  a->count = a->allocated = count;
  a->elementSize = size;
  // A stored -16 makes the writer leave the header out of the entry's length and the reader derive
  // the size. Five 4-byte points are written with length 20 and read back as 20 / 5 = 4.
  a->storedSize = (id == Escher_Prop_pVertices && size == 4) ? -16 : (int32_t)size;
  if (total != 0) memcpy(a + 1, bytes, (size_t)total);
  p->value.array = a;
  return 0;
}

// The table region is reserved first and total then marks the end of the complex data. Since
// reserve may move the buffer, addresses are computed from *buffer again after each call. The
// output counts start at 0 and are set only on success.
int Escher_Properties_write(const Escher_Properties *set, unsigned char **buffer, Escher_ReserveFn reserve,
                            void *reserveData, uint32_t *bytes, uint32_t *entries) {
  if (bytes != nullptr) *bytes = 0;
  if (entries != nullptr) *entries = 0;
  uint32_t n = set != nullptr ? set->count : 0;
  size_t total = 6 * (size_t)n;
  int err = reserve(reserveData, total);
  if (err != 0) return err;
  for (uint32_t i = 0; i < n; i++) {
    const Escher_Property *p = set->entries + i;
    uint32_t value = 0, size = 0;
    const void *complex = nullptr;
    unsigned char arrayHeader[6];
    int isNull = p->value.pointer == nullptr;
    switch (p->type) {
    case Escher_PropType_Number: value = p->value.number; break;
    case Escher_PropType_Unicode:
      if (!isNull) value = size = (unicodeLength(p->value.unicode) + 1) * 2, complex = p->value.unicode;
      break;
    case Escher_PropType_String:
      if (!isNull) value = size = (uint32_t)strlen(p->value.string) + 1, complex = p->value.string;
      break;
    case Escher_PropType_Array:
      if (!isNull) {
        const Escher_PropArray *a = p->value.array;
        size = a->count * a->elementSize;
        value = a->storedSize > 0 ? size + 6 : size;
        put16(arrayHeader, a->count);
        put16(arrayHeader + 2, a->allocated);
        put16(arrayHeader + 4, (uint32_t)a->storedSize);
        complex = a + 1;
      }
      break;
    case Escher_PropType_Data:
      if (!isNull) value = size = p->value.data->length, complex = p->value.data + 1;
      break;
    default: break;
    }
    unsigned char *e = *buffer + 6 * (size_t)i;
    put16(e, (p->id | p->flags << 14) & 0xFFFF);
    put32(e + 2, value);
    if (complex == nullptr) continue;
    size_t header = p->type == Escher_PropType_Array ? 6 : 0;
    // reserve takes the full size needed so far, not the increase.
    err = reserve(reserveData, total + header + size);
    if (err != 0) return err;
    if (header != 0) memcpy(*buffer + total, arrayHeader, header);
    if (size != 0) memcpy(*buffer + total + header, complex, size);
    total += header + size;
  }
  if (bytes != nullptr) *bytes = (uint32_t)total;
  if (entries != nullptr) *entries = n;
  return 0;
}

void Escher_Properties_destroyValue(Escher_Property *entry) {
  // A number is skipped even with the complex flag set, because its union member is not a pointer.
  if (entry == nullptr || (entry->flags & Escher_PropFlag_Complex) == 0 || entry->type < 1 || entry->type > 5) return;
  if (entry->type == Escher_PropType_EdrProperty && entry->value.edr != nullptr)
    Edr_Style_destroyProperty(entry->value.edr);
  Pal_Mem_free(entry->value.pointer);
  entry->value.pointer = nullptr;
}

void Escher_Properties_destroy(Escher_Properties *set) {
  if (set == nullptr) return;
  // Values are released while the entry array still exists.
  for (uint32_t i = set->count; i-- > 0;) Escher_Properties_destroyValue(set->entries + i);
  Pal_Mem_free(set->entries);
  Pal_Mem_free(set);
}

/* ---- the name table ---- */

namespace {
// Runs of consecutive property ids; the style types follow one another from
// Drawing_left (176), one per id, in this order.
const struct {
  // Row order and counts define the numbering: changing one count shifts the style type of every
  // id in the later rows.
  uint16_t first, count;
} propertyRuns[] = {
    {0x000, 6},  {0x03f, 1},  {0x077, 23}, {0x0bb, 12}, {0x0f0, 35}, {0x115, 11}, {0x13c, 19}, {0x151, 8},
    {0x17a, 1},  {0x17c, 33}, {0x19e, 10}, {0x1bb, 29}, {0x1d9, 10}, {0x1fb, 34}, {0x23e, 14}, {0x27f, 15},
    {0x2bf, 28}, {0x2ff, 1},  {0x301, 1},  {0x303, 5},  {0x309, 4},  {0x33a, 3},  {0x33e, 8},  {0x379, 16},
    {0x38a, 1},  {0x38d, 12}, {0x39a, 7},  {0x3a5, 1},  {0x3a9, 2},  {0x3bf, 7},  {0x3ff, 1},  {0x402, 13},
    {0x43f, 1},  {0x500, 2},  {0x504, 6},  {0x53f, 25}, {0x559, 10}, {0x57f, 25}, {0x599, 10}, {0x5bf, 25},
    {0x5d9, 10}, {0x5ff, 25}, {0x619, 10}, {0x63f, 1},  {0x680, 3},  {0x6bf, 1},  {0x700, 1},  {0x73f, 1},
    {0x781, 8},  {0x7bf, 8}};
enum { FirstDrawingType = 176 };
} // namespace

uint32_t Escher_convertPropTypeEdrToEscher(uint32_t edrType) {
  if (edrType < FirstDrawingType) return 0xFFFFFFFF;
  // Type 182 is row 6; the first run takes 6 rows, leaving row 0 of the second, so the id is
  // 0x03F.
  uint32_t row = edrType - FirstDrawingType;
  for (const auto &r : propertyRuns) {
    if (row < r.count) return r.first + row;
    row -= r.count;
  }
  return 0xFFFFFFFF;
}

uint32_t Escher_convertPropTypeEscherToEdr(uint32_t id) {
  uint32_t type = FirstDrawingType;
  for (const auto &r : propertyRuns) {
    if (id >= r.first && id < (uint32_t)r.first + r.count) return type + (id - r.first);
    type += r.count;
  }
  // The miss values differ because 0 is a real property id, while real style types start at 176.
  return 0;
}
