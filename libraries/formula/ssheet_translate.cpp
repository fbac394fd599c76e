// Stored-file formula tokens to bytecode and back.
#include "libraries/formula/ssheet_translate.h"

#include <stddef.h>
#include <string.h>

#include "libraries/formula/ssheet_bytecode.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// A jump whose data field waits for its target to be reached.
struct Jump {
  uint32_t field;    // output position of the 16-bit data
  uint32_t attrEnd;  // output position after the attribute
  uint32_t distance; // in output bytes, corrected as tokens change size
};

struct Jumps {
  Jump *list;
  int count, cap;
};

int addJump(Jumps *j, Jump jump) {
  if (j->count == j->cap) {
    Jump *l = (Jump *)Pal_Mem_realloc(j->list, (size_t)(j->cap + 8) * sizeof(Jump));
    if (l == nullptr) return Error_OutOfMemory;
    j->list = l;
    j->cap += 8;
  }
  j->list[j->count++] = jump;
  return 0;
}

// Writes back (and drops) the jumps whose target the output has reached;
// every jump when all is set.
void settle(Jumps *j, uint8_t *out, uint32_t pos, int all) {
  int kept = 0;
  for (int i = 0; i < j->count; i++) {
    Jump &jump = j->list[i];
    if (all || pos >= jump.attrEnd + jump.distance) SSheet_write16(out + jump.field, jump.distance);
    else j->list[kept++] = jump;
  }
  j->count = kept;
}

// Bytes the reference tokens gain when widened: 1 for the reference group,
// 2 for the area group, 0 otherwise.
int widening(uint8_t code) {
  switch (code) {
  case SSheet_tRef: case SSheet_tRefErr: case SSheet_tRefN:
    return 1;
  case SSheet_tArea: case SSheet_tAreaErr: case SSheet_tAreaN:
    return 2;
  case SSheet_tRef3d: case SSheet_tRefErr3d:
    return 1;
  case SSheet_tArea3d: case SSheet_tAreaErr3d:
    return 2;
  default:
    return 0;
  }
}

// Converts tokens [src, src + length) into out (capacity bytes). *outLength
// receives the bytes written.
int convert(const uint8_t *src, uint32_t length, uint8_t *out, uint32_t capacity, int widen,
            uint32_t *outLength) {
  Jumps jumps = {};
  uint32_t in = 0, pos = 0;
  int err = 0;
  while (in < length) {
    const uint8_t *t = src + in;
    uint8_t code = SSheet_getTokenCode(*t);
    int change = code < 0x40 ? widening(code) : 0;
    uint32_t size;
    if (change != 0) {
      size = (uint32_t)(SSheet_tokenSizes[code] - (widen ? change : 0));
      if (size > length - in) {
        err = SSheet_Err_Name;
        break;
      }
    } else {
      size = SSheet_tokenSize(t, length - in);
      if (size == 0) {
        err = SSheet_Err_Name;
        break;
      }
    }
    uint32_t outSize = change == 0 ? size : widen ? size + (uint32_t)change : size - (uint32_t)change;
    if (outSize > capacity - pos) {
      err = SSheet_Err_PastEnd;
      break;
    }
    uint8_t *o = out + pos;
    if (change == 0) {
      memcpy(o, t, size);
      if (code == SSheet_tAttr && (t[1] == SSheet_Attr_If || t[1] == SSheet_Attr_Skip)) {
        err = addJump(&jumps, Jump{pos + 2, pos + 4, SSheet_read16(t + 2)});
        if (err != 0) break;
      }
    } else {
      o[0] = t[0];
      // The sheet field of a reference to another sheet comes first.
      uint32_t rows = (uint32_t)change, from = 1, to = 1;
      if (code >= SSheet_tRef3d) {
        o[1] = t[1];
        o[2] = t[2];
        from = to = 3;
      }
      // Each row: two bytes in the file, three in the bytecode.
      for (uint32_t r = 0; r < rows; r++) {
        o[to] = t[from];
        o[to + 1] = t[from + 1];
        if (widen) {
          o[to + 2] = 0;
          to += 3, from += 2;
        } else {
          to += 2, from += 3;
        }
      }
      memcpy(o + to, t + from, size - from); // the column words
      // A distance that leaves 16 bits cannot be stored: the jump is damaged.
      for (int i = 0; i < jumps.count; i++) {
        uint32_t d = jumps.list[i].distance;
        if (widen ? d + (uint32_t)change > 0xFFFF : d < (uint32_t)change) err = SSheet_Err_PastEnd;
        jumps.list[i].distance = widen ? d + (uint32_t)change : d - (uint32_t)change;
      }
      if (err != 0) break;
    }
    in += size;
    pos += outSize;
    settle(&jumps, out, pos, 0);
  }
  settle(&jumps, out, pos, 1);
  Pal_Mem_free(jumps.list);
  *outLength = pos;
  return err;
}

} // namespace

int SSheet_translateBytecode(SSheet_FormulaRecord *record, uint8_t *buffer, uint8_t *bufferEnd,
                             uint32_t *removed) {
  if (record == nullptr || buffer == nullptr) return Error_MissingArgument;
  if (removed == nullptr) {
    if (bufferEnd != nullptr && bufferEnd <= buffer) return Error_BadArgument;
    uint32_t tokens = record->tokenLength, total = record->totalLength;
    if (total < tokens) return Error_BadArgument;
    uint32_t capacity = tokens + tokens / 4 + 1;
    uint8_t *out = (uint8_t *)Pal_Mem_malloc(capacity + (total - tokens));
    if (out == nullptr) {
      record->tokens = nullptr;
      return Error_OutOfMemory;
    }
    uint32_t length = 0;
    int err = convert(buffer, tokens, out, capacity, 1, &length);
    uint32_t newTotal = length + (total - tokens);
    if (err == 0 && newTotal > 0xFFFF) err = SSheet_Err_PastEnd;
    if (err == 0) {
      memcpy(out + length, buffer + tokens, total - tokens);
      uint8_t *shrunk = (uint8_t *)Pal_Mem_realloc(out, newTotal > 0 ? newTotal : 1);
      if (shrunk == nullptr) err = Error_OutOfMemory;
      else out = shrunk;
    }
    if (err != 0) {
      Pal_Mem_free(out);
      record->tokens = nullptr;
      return err;
    }
    record->tokens = out;
    record->tokenLength = (uint16_t)length;
    record->totalLength = (uint16_t)newTotal;
    return 0;
  }
  if (bufferEnd == nullptr) return Error_MissingArgument;
  if (bufferEnd <= buffer) return Error_BadArgument;
  if (record->tokens == nullptr && record->totalLength > 0) return Error_MissingArgument;
  uint32_t tokens = record->tokenLength, total = record->totalLength;
  if (total < tokens) return Error_BadArgument;
  uint32_t capacity = (uint32_t)(bufferEnd - buffer), length = 0;
  int err = convert(record->tokens, tokens, buffer, capacity, 0, &length);
  if (err != 0) return err;
  if (total - tokens > capacity - length) return SSheet_Err_PastEnd;
  memcpy(buffer + length, record->tokens + tokens, total - tokens);
  *removed = tokens - length;
  return 0;
}
