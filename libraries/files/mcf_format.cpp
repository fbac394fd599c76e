// The theme-package archive format: see mcf_format.h.
#include "libraries/files/mcf_format.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Builds the number byte by byte, so the result does not depend on the machine's byte order and p
// needs no alignment. The casts come before the shifts, as a byte of 0x80 or more shifted by 24
// would overflow a signed int. The bytes 0x10, 0x01, 0, 0 give 16 + 256 = 272.
uint32_t le32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

const uint16_t kDescription[] = {'D', 'E', 'S', 'C', 'R', 'I', 'P', 'T', 'I', 'O', 'N', 0};
const uint16_t kRating[] = {'R', 'A', 'T', 'I', 'N', 'G', 0};
const uint16_t kPublisher[] = {'P', 'U', 'B', 'L', 'I', 'S', 'H', 'E', 'R', 0};
const uint16_t kPublicationType[] = {'P', 'U', 'B', 'L', 'I', 'C', 'A', 'T', 'I', 'O', 'N', '-', 'T', 'Y', 'P', 'E', 0};
const uint16_t kPublicationDate[] = {'P', 'U', 'B', 'L', 'I', 'C', 'A', 'T', 'I', 'O', 'N', '-', 'D', 'A', 'T', 'E', 0};
const uint16_t kTitle[] = {'T', 'I', 'T', 'L', 'E', 0};
const uint16_t kContentVersion[] = {'C', 'O', 'N', 'T', 'E', 'N', 'T', '-', 'V', 'E', 'R', 'S', 'I', 'O', 'N', 0};

// Pairs a key with its name in a metadata block. It is scanned in both directions, by keyOfBytes
// and Mcf_metaFieldEnum from name to key and by Mcf_metaFieldName from key to name. The scans rely
// on the 0 that ends a name, and a further row needs the array bound raised too.
const struct {
  int key;
  const uint16_t *name;
} metaFieldTable[7] = {{0, kDescription},      {1, kRating},           {2, kPublisher}, {3, kPublicationType},
                       {4, kPublicationDate}, {5, kTitle}, {6, kContentVersion}};

// The key of a UTF-16LE name of byte length n, or -1.
int keyOfBytes(const unsigned char *name, uint32_t n) {
  // The name in the block has no terminator, so units bounds the comparison on that side and the
  // row's 0 on the other. An odd last byte is ignored; a name of 0 or 1 bytes matches nothing, as
  // no row has an empty name.
  uint32_t units = n / 2;
  for (const auto &row : metaFieldTable) {
    uint32_t i = 0;
    while (i < units && row.name[i] != 0 && row.name[i] == (uint16_t)(name[2 * i] | name[2 * i + 1] << 8)) i++;
    // Both texts must end together: TITLE in 10 bytes gives 5 units and matches, while TITL stops
    // at i = 4 with the row's E still left and fails.
    if (i == units && row.name[i] == 0) return row.key;
  }
  return -1;
}

// Reads up to n bytes at the file's position; *got is how many came.
int readBytes(File *file, unsigned char *out, size_t n, size_t *got) {
  *got = 0;
  // Borrows at most 4096 bytes a round and gives the loan back before the next one. Reaching the
  // end of the file is no error here: the result is 0 with *got below n, so callers must compare
  // the two themselves.
  while (*got < n) {
    const unsigned char *data = nullptr;
    size_t chunk = n - *got > 4096 ? 4096 : n - *got, lent = 0;
    int err = File_read(file, chunk, &data, &lent);
    if (err != 0) return err;
    if (lent > chunk) lent = chunk;
    if (lent == 0) return File_readDone(file, 0);
    // A null out drops the bytes but still moves the file on, which is how Mcf_skipPadding skips.
    if (out != nullptr) memcpy(out + *got, data, lent);
    err = File_readDone(file, lent);
    if (err != 0) return err;
    *got += lent;
  }
  return 0;
}

// A UTF-16LE text of n bytes as a new 16-bit string (an odd last byte is
// dropped); null text for n = 0.
int readText(File *file, uint32_t n, uint16_t **text) {
  *text = nullptr;
  if (n == 0) return 0;
  unsigned char *bytes = (unsigned char *)Pal_Mem_malloc(n);
  // One unit more than the text, for the terminator. With n = 1 this leaves an empty string,
  // unlike n = 0, which gives a null text.
  uint16_t *units = (uint16_t *)Pal_Mem_malloc((n / 2 + 1) * sizeof *units);
  int err = bytes == nullptr || units == nullptr ? Error_OutOfMemory : 0;
  size_t got = 0;
  if (err == 0) err = readBytes(file, bytes, n, &got);
  if (err == 0 && got < n) err = Mcf_Err_ChunkCut;
  if (err == 0) {
    for (uint32_t i = 0; i < n / 2; i++) units[i] = (uint16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    units[n / 2] = 0;
    *text = units;
    // The text now belongs to the caller; clearing the pointer keeps the shared cleanup below from
    // freeing it.
    units = nullptr;
  }
  Pal_Mem_free(bytes);
  Pal_Mem_free(units);
  return err;
}

} // namespace

int Mcf_readChunkHeader(File *file, Mcf_Chunk *chunk) {
  if (file == nullptr || chunk == nullptr) return Mcf_Err_Argument;
  memset(chunk, 0, sizeof *chunk);
  unsigned char head[16];
  size_t got = 0;
  int err = readBytes(file, head, sizeof head, &got);
  if (err != 0) return err;
  // A file that ends exactly between two chunks is the normal end of an archive, while 1 to 15
  // bytes are a damaged header. The parser thread turns the first into success and keeps the
  // second as its error.
  if (got == 0) return Mcf_Err_End;
  if (got < sizeof head) return Mcf_Err_ChunkCut;
  chunk->id = le32(head);
  chunk->length = le32(head + 4);
  chunk->position = le32(head + 8);
  chunk->flags = le32(head + 12);
  if (chunk->position != 0 && (chunk->flags & 1)) return Mcf_Err_ChunkFlag;
  return File_getPos(file, &chunk->dataPosition);
}

int Mcf_readComponentHeader(File *file, uint32_t available, Mcf_ComponentHeader *header) {
  if (file == nullptr || header == nullptr) return Mcf_Err_Argument;
  // Zeroed first so that the failure path can free both texts whichever of them had been read.
  memset(header, 0, sizeof *header);
  // Counts the header bytes taken so far. It stays at or below available, so the unsigned
  // difference available - used cannot wrap.
  uint32_t used = 0;
  int err = 0;
  unsigned char word[4];
  size_t got = 0;
  uint32_t values[2] = {0, 0};
  for (int part = 0; part < 2 && err == 0; part++) {
    // A text: its byte length, then its bytes.
    if (available - used < 4) err = Mcf_Err_ChunkCut;
    if (err == 0) err = readBytes(file, word, 4, &got);
    if (err == 0 && got < 4) err = Mcf_Err_ChunkCut;
    if (err != 0) break;
    used += 4;
    uint32_t n = le32(word);
    // Checked before readText allocates, so a length field larger than the chunk ends in an error
    // and not in an allocation of that size.
    if (n > available - used) {
      err = Mcf_Err_ChunkCut;
      break;
    }
    err = readText(file, n, part == 0 ? &header->name : &header->mimeType);
    used += n;
  }
  for (int i = 0; i < 2 && err == 0; i++) {
    if (available - used < 4) err = Mcf_Err_ChunkCut;
    if (err == 0) err = readBytes(file, word, 4, &got);
    if (err == 0 && got < 4) err = Mcf_Err_ChunkCut;
    if (err == 0) {
      values[i] = le32(word);
      used += 4;
    }
  }
  if (err != 0) {
    Mcf_freeComponentHeader(header);
    return err;
  }
  header->flags = values[0];
  header->dataLength = values[1];
  // With a name of 8 bytes and a MIME type of 20 this is 4 + 8 + 4 + 20 + 4 + 4 = 44, the offset
  // in the chunk where the component's data begins.
  header->startOffset = used;
  return 0;
}

void Mcf_freeComponentHeader(Mcf_ComponentHeader *header) {
  if (header == nullptr) return;
  Pal_Mem_free(header->name);
  Pal_Mem_free(header->mimeType);
  header->name = header->mimeType = nullptr;
}

int Mcf_skipPadding(File *file, uint32_t length) {
  // Chunk data is padded to a multiple of four: length 5 gives 3 bytes, length 8 gives (4 - 0) % 4
  // = 0. The outer remainder is what turns a full 4 into none.
  size_t pad = (4 - length % 4) % 4, got = 0;
  if (pad == 0) return 0;
  int err = readBytes(file, nullptr, pad, &got);
  if (err != 0) return err;
  // An archive may stop inside the padding of its last chunk; that counts as the normal end.
  return got < pad ? Mcf_Err_End : 0;
}

int Mcf_readHeader(File *file, Mcf_Header *header) {
  if (file == nullptr || header == nullptr) return Mcf_Err_Argument;
  memset(header, 0, sizeof *header);
  unsigned char head[16];
  size_t got = 0;
  while (got < sizeof head) {
    const unsigned char *data = nullptr;
    size_t n = 0;
    int err = File_read(file, sizeof head - got, &data, &n);
    if (err != 0) return err;
    // The bytes go into fixed 16-byte storage, so a loan larger than the request is cut to what
    // still fits.
    if (n > sizeof head - got) n = sizeof head - got;
    if (n == 0) {
      (void)File_readDone(file, 0); // the loan ends: nothing to tell
      return Mcf_Err_NotMcf;
    }
    memcpy(head + got, data, n);
    err = File_readDone(file, n);
    if (err != 0) return err;
    got += n;
  }
  static const unsigned char kMagic[8] = {0x2B, 0x7C, 0x21, 0x2B, 'M', 'C', 'F', '.'};
  if (memcmp(head, kMagic, 8) != 0) return Mcf_Err_NotMcf;
  if ((head[8] | head[9] << 8) != 1 || (head[10] | head[11] << 8) != 0) return Mcf_Err_Version;
  uint32_t count = le32(head + 12);
  uint32_t *ids = nullptr;
  // The ids are read a loan at a time: a count larger than the file ends
  // with the file, never with an allocation of its size.
  uint32_t room = 0;
  for (uint32_t i = 0; i < count; i++) {
    unsigned char word[4];
    size_t have = 0;
    while (have < 4) {
      const unsigned char *data = nullptr;
      size_t n = 0;
      int err = File_read(file, 4 - have, &data, &n);
      if (err == 0 && n == 0) {
        (void)File_readDone(file, 0); // the loan ends: nothing to tell
        err = Mcf_Err_NotMcf;
      }
      if (err != 0) {
        Pal_Mem_free(ids);
        return err;
      }
      if (n > 4 - have) n = 4 - have;
      memcpy(word + have, data, n);
      err = File_readDone(file, n);
      if (err != 0) {
        Pal_Mem_free(ids);
        return err;
      }
      have += n;
    }
    // The array doubles from 8 as ids really arrive: 20 ids take room for 8, then 16, then 32.
    if (i == room) {
      room = room < 8 ? 8 : room * 2;
      uint32_t *grown = (uint32_t *)Pal_Mem_realloc(ids, (size_t)room * sizeof *grown);
      if (grown == nullptr) {
        Pal_Mem_free(ids);
        return Error_OutOfMemory;
      }
      ids = grown;
    }
    ids[i] = le32(word);
  }
  uint64_t position = 0;
  int err = File_getPos(file, &position);
  // If the file cannot tell its position, it is worked out from the layout: 16 bytes of head and 4
  // for an id, so 3 ids put the first chunk at 28.
  if (err != 0) position = 16 + (uint64_t)count * 4;
  // The record is filled in last; on the failures above it stays zeroed and the caller has nothing
  // to free.
  header->startCount = count;
  header->startIds = ids;
  header->firstChunk = position;
  return 0;
}

void Mcf_freeHeader(Mcf_Header *header) {
  if (header == nullptr) return;
  Pal_Mem_free(header->startIds);
  header->startIds = nullptr;
  header->startCount = 0;
}

// Walks the block in order: a word, the byte length of the ranges, the ranges, the field count,
// the fields. The offset at is that of the next unread byte and does not pass length, so a length
// from the block is compared with length - at, which cannot wrap, and not added to at first.
int Mcf_parseMeta(const unsigned char *data, size_t length, Mcf_Meta **out) {
  if (out != nullptr) *out = nullptr;
  if (data == nullptr || out == nullptr) return Mcf_Err_Argument;
  if (length < 8) return Mcf_Err_MetaLength;
  Mcf_Meta *meta = (Mcf_Meta *)Pal_Mem_calloc(1, sizeof *meta);
  if (meta == nullptr) return Error_OutOfMemory;
  int err = 0;
  size_t at = 8;
  meta->word = le32(data);
  uint32_t rangeBytes = le32(data + 4);
  uint32_t values = rangeBytes / 4;
  if (rangeBytes > length - 8) {
    err = Mcf_Err_MetaLength;
    goto fail;
  }
  if (values > 0) {
    // Room for one range per value is the upper bound, as a range with two ends uses up two
    // values.
    meta->ranges = (Mcf_MetaRange *)Pal_Mem_malloc((size_t)values * sizeof *meta->ranges);
    if (meta->ranges == nullptr) {
      err = Error_OutOfMemory;
      goto fail;
    }
  }
  for (uint32_t i = 0; i < values; i++) {
    uint32_t v = le32(data + 8 + 4 * i);
    // The top bit marks the low end of a range whose high end is the next value; without it the
    // value is a range of one. The values 5, 0x8000000A, 20 become {5, 5} and {10, 20}.
    if ((v & 0x80000000u) == 0) {
      meta->ranges[meta->rangeCount++] = Mcf_MetaRange{v, v};
      continue;
    }
    if (i + 1 == values) break; // a range start at the very end is dropped
    uint32_t high = le32(data + 8 + 4 * (i + 1));
    if (high & 0x80000000u) {
      err = Mcf_Err_MetaRange;
      goto fail;
    }
    meta->ranges[meta->rangeCount++] = Mcf_MetaRange{v & 0x7FFFFFFFu, high};
    i++;
  }
  at = 8 + (size_t)values * 4;
  if (length - at < 4) {
    err = Mcf_Err_MetaLength;
    goto fail;
  }
  {
    // The braces limit the scope of fields: C++ does not let the gotos above jump past its
    // initialisation while it is still in scope at the label.
    uint32_t fields = le32(data + at);
    at += 4;
    // Every field takes at least 8 bytes: a count beyond that is a lie.
    if (fields > (length - at) / 8) {
      err = Mcf_Err_MetaLength;
      goto fail;
    }
    if (fields > 0) {
      meta->fields = (Mcf_MetaField *)Pal_Mem_calloc(fields, sizeof *meta->fields);
      if (meta->fields == nullptr) {
        err = Error_OutOfMemory;
        goto fail;
      }
    }
    for (uint32_t f = 0; f < fields; f++) {
      if (length - at < 4) {
        err = Mcf_Err_MetaLength;
        goto fail;
      }
      uint32_t nameLength = le32(data + at);
      at += 4;
      if (nameLength > length - at) {
        err = Mcf_Err_MetaLength;
        goto fail;
      }
      // An unknown name fails the whole block; the field is not skipped.
      int key = keyOfBytes(data + at, nameLength);
      if (key < 0) {
        err = Mcf_Err_MetaField;
        goto fail;
      }
      at += nameLength;
      if (length - at < 4) {
        err = Mcf_Err_MetaLength;
        goto fail;
      }
      uint32_t valueLength = le32(data + at);
      at += 4;
      if (valueLength > length - at) {
        err = Mcf_Err_MetaLength;
        goto fail;
      }
      Mcf_MetaField *field = &meta->fields[meta->fieldCount];
      field->key = key;
      field->length = valueLength;
      if (valueLength > 0) {
        field->value = (unsigned char *)Pal_Mem_malloc(valueLength);
        if (field->value == nullptr) {
          err = Error_OutOfMemory;
          goto fail;
        }
        memcpy(field->value, data + at, valueLength);
      }
      // Counted once its value is in place, so that Mcf_freeMeta on the failure path sees finished
      // fields.
      meta->fieldCount++;
      at += valueLength;
    }
  }
  if (at != length) {
    err = Mcf_Err_MetaTrailing;
    goto fail;
  }
  *out = meta;
  return 0;

fail:
  Mcf_freeMeta(meta);
  return err;
}

int Mcf_getMetaValue(const Mcf_Meta *meta, int key, const unsigned char **value, uint32_t *length) {
  if (meta == nullptr || value == nullptr || length == nullptr) return Mcf_Err_Argument;
  *value = nullptr;
  *length = 0;
  // With a key given twice the first field wins. A field of length 0 is a success with a null
  // value, so callers must go by the result and not by the pointer.
  for (uint32_t i = 0; i < meta->fieldCount; i++) {
    if (meta->fields[i].key == key) {
      *value = meta->fields[i].value;
      *length = meta->fields[i].length;
      return 0;
    }
  }
  return Mcf_Err_MetaNoKey;
}

int Mcf_freeMeta(Mcf_Meta *meta) {
  if (meta == nullptr) return Mcf_Err_Argument;
  for (uint32_t i = 0; i < meta->fieldCount; i++) Pal_Mem_free(meta->fields[i].value);
  Pal_Mem_free(meta->fields);
  Pal_Mem_free(meta->ranges);
  Pal_Mem_free(meta);
  return 0;
}

int Mcf_printMeta(void) { return 0; }

const uint16_t *Mcf_metaFieldName(int key) {
  for (const auto &row : metaFieldTable)
    if (row.key == key) return row.name;
  return nullptr;
}

int Mcf_metaFieldEnum(const uint16_t *name) {
  if (name == nullptr) return -1;
  for (const auto &row : metaFieldTable) {
    size_t i = 0;
    while (row.name[i] != 0 && row.name[i] == name[i]) i++;
    if (row.name[i] == 0 && name[i] == 0) return row.key;
  }
  return -1;
}

int Mcf_Support_createComponentUrl(const Url *archiveUrl, const uint16_t *name, Url **packed) {
  *packed = nullptr;
  if (archiveUrl == nullptr || name == nullptr || name[0] == 0) return 1;
  Url *url = Url_copy(archiveUrl);
  if (url == nullptr) return 1;
  // A member of an archive that is itself named in a query has to extend the query, since the path
  // there names the outer file.
  int selector = url->query != nullptr ? Url_Query : Url_Path;
  const uint16_t *base = selector == Url_Query ? url->query : url->path;
  size_t a = 0, b = 0;
  while (base != nullptr && base[a] != 0) a++;
  while (name[b] != 0) b++;
  // The two extra units are the slash and the terminator: a base of 6 units and a name of 5 need
  // 13.
  uint16_t *joined = (uint16_t *)Pal_Mem_malloc((a + b + 2) * sizeof *joined);
  int ok = joined != nullptr;
  if (ok) {
    if (a > 0) memcpy(joined, base, a * sizeof *joined);
    joined[a] = '/';
    memcpy(joined + a + 1, name, b * sizeof *joined);
    joined[a + b + 1] = 0;
    ok = Url_alterSegment(url, selector, joined);
  }
  Pal_Mem_free(joined);
  Url *result = ok ? Url_copyPacked(url) : nullptr;
  Url_destroy(url);
  if (result == nullptr) return 1;
  *packed = result;
  return 0;
}
