// Opens arbitrary bytes as a compound file (a memory block reached through
// the local file service), walks every entry, reads every stream whole, by
// strings and typed values, and seeks about.
#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_block.h"
#include "libraries/streams/ole/ole.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzBlock_startEngine(); }

// Results after the first loop are mostly ignored on purpose of coverage: a failed seek or read
// simply leads on to the next call, so short streams take the same path as long ones.
static void readStream(Ole_docFile *doc, uint32_t id) {
  Ole_stream *s = nullptr;
  if (Ole_stream_open(doc, &s, id) != 0) return;
  // Static, so that 64 KB does not land on the engine thread's stack, and shared by the calls,
  // which run one after another.
  static unsigned char buffer[1 << 16];
  uint32_t count = 0;
  while (Ole_stream_readBlock(s, sizeof buffer, &count, buffer) == 0 && count > 0) {
  }
  Ole_stream_rewind(s);
  uint8_t text[40];
  uint16_t wide[40];
  uint32_t units = 0;
  // Each turn goes on from where the last string ended, mixing byte and 16-bit strings, until one
  // read fails or eight pairs are done.
  for (int i = 0; i < 8; i++) {
    if (Ole_stream_readStrNUInt8(s, text, 40, &units) != 0) break;
    if (Ole_stream_readStrNUnicode(s, wide, 40, &units) != 0) break;
  }
  uint32_t size = Ole_stream_size(s);
  Ole_stream_seek(s, size / 2, 0);
  uint32_t u32;
  uint16_t u16;
  Ole_stream_readUInt32(s, &u32);
  Ole_stream_seek(s, -3, 1);
  Ole_stream_readUInt16(s, &u16);
  Ole_stream_seek(s, 0, 2);
  Ole_stream_eof(s);
  // Asks for more than is left whatever the size: with 2,000 bytes it starts at 1,300 and wants
  // 1,000 where 700 remain, and with 500 it starts at 0.
  Ole_stream_readBlockFrom(s, size > 700 ? size - 700 : 0, 1000, &count, buffer);
  Ole_stream_close(&s);
}

// The budget is passed by pointer, so its 4,096 entries are shared by the whole recursion and not
// granted per storage. That ends a walk over sibling or child links that form a loop, while the
// depth test bounds the stack. A storage met at depth 32 is passed over, and its siblings are
// still visited.
static void walk(Ole_docFile *doc, uint32_t storage, int depth, int *budget) {
  uint32_t id = 0;
  int err = Ole_entry_first(doc, storage, &id);
  while (err == 0 && (*budget)-- > 0) {
    uint32_t type = 0;
    Ole_entry_readType(doc, id, &type);
    unsigned char clsid[16];
    Ole_entry_readClassId(doc, id, clsid);
    if (type == Ole_Type_Storage && depth < 32) walk(doc, id, depth + 1, budget);
    else if (type == Ole_Type_Stream) readStream(doc, id);
    err = Ole_entry_next(doc, storage, &id);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzBlock block;
  if (FuzzBlock_open(&block, data, size, ".doc") != 0) return 0;
  Ole_docFile *doc = nullptr;
  if (block.url != nullptr && Ole_docFile_open(block.url, &doc, block.ctx) == 0) {
    int budget = 4096;
    walk(doc, 0, 0, &budget);
    Ole_docFile_close(&doc);
  }
  FuzzBlock_close(&block);
  return 0;
}
