// Office drawing records: the 8-byte record header, the stream records are
// read from (a compound-file stream, a memory block, or nothing) and the
// record iterator every drawing reader walks its containers with.
//
// A stream record is a small value copied into the objects that read from
// it; a memory stream never owns its data. The iterator hands each record's
// header to a callback, which may read none, part or all of the body, or
// iterate it again: the iterator always resumes at the next record, and a
// record longer than the rest of its span ends the span.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Ole_stream;

// Error codes (blocks 0x3A00 and 0x3B00).
enum {
  Escher_Err_NoStream = 0x3A00,    // no stream (kind none), or no data given
  Escher_Err_Malformed = 0x3A01,   // a record's numbers do not fit its body
  Escher_Err_NoDrawingAtom = 0x3A02, // a group, shape or solver before the drawing atom
  Escher_Err_BadBlip = 0x3A03,     // a blip record of the wrong instance or size
  Escher_Err_TooDeep = 0x3A04,     // groups nested beyond Escher_MaxGroupDepth
  Escher_Err_MemoryEnd = 0x3B00    // memory read or seek past the end
};

// Record types the drawing code acts on.
enum {
  Escher_DggContainer = 0xF000,
  Escher_BStoreContainer = 0xF001,
  Escher_DgContainer = 0xF002,
  Escher_SpgrContainer = 0xF003,
  Escher_SpContainer = 0xF004,
  Escher_SolverContainer = 0xF005,
  Escher_FDGG = 0xF006,
  Escher_FBSE = 0xF007,
  Escher_FDG = 0xF008,
  Escher_FSPGR = 0xF009,
  Escher_FSP = 0xF00A,
  Escher_FOPT = 0xF00B,
  Escher_ClientTextbox = 0xF00D,
  Escher_ChildAnchor = 0xF00F,
  Escher_ClientAnchor = 0xF010,
  Escher_ClientData = 0xF011,
  Escher_SecondaryFOPT = 0xF121,
  Escher_TertiaryFOPT = 0xF122
};

typedef struct Escher_RecordHeader {
  uint8_t version;   // 0xF for a container
  uint16_t instance; // 12 bits
  int32_t type;      // the 16-bit type
  uint32_t length;   // body bytes after the header
} Escher_RecordHeader;

typedef struct Memory_stream {
  const unsigned char *data;
  uint32_t position;
  uint32_t size;
} Memory_stream;

enum { Escher_Stream_Memory = 0, Escher_Stream_Ole = 1, Escher_Stream_None = 2 };

typedef struct Escher_stream {
  int kind;
  struct Ole_stream *ole;
  Memory_stream memory;
} Escher_stream;

typedef struct Escher_Iterator {
  Escher_stream *stream;
  uint32_t start;    // stream position when the iteration began
  uint64_t consumed; // bytes from start to the end of the current record
  uint32_t span;
  int stop;
} Escher_Iterator;

// Decodes 8 header bytes: type 0x0428 always has version 0; type 0 keeps
// only the low 16 bits of its length.
void Escher_translateRecordHeader(const unsigned char bytes[8], Escher_RecordHeader *header);
// Reads and decodes 8 bytes; on error the header is left untouched.
int Escher_readRecordHeader(Escher_stream *stream, Escher_RecordHeader *header);
// Writes the header (version below 16, instance below 4096: nothing is masked).
int Escher_writeRecordHeader(struct Ole_stream *stream, const Escher_RecordHeader *header);
// The header, then length bytes of body when length is not 0.
int Escher_writeRecord(struct Ole_stream *stream, const Escher_RecordHeader *header, const void *body);

void Escher_stream_from_ole(Escher_stream *stream, struct Ole_stream *ole);
// A memory stream over data at position 0; the data stays the caller's.
void Escher_stream_from_memory(Escher_stream *stream, const void *data, uint32_t size);
void Escher_stream_none(Escher_stream *stream);
// Count 0 succeeds on any stream; 0x3A00 on a stream of kind none.
int Escher_stream_read(Escher_stream *stream, void *destination, uint32_t count);
// origin 0 from the start, 1 from the position, 2 to the end (offset unused).
int Escher_stream_seek(Escher_stream *stream, int64_t offset, int origin);
int Escher_stream_skip(Escher_stream *stream, uint32_t count);
uint32_t Escher_stream_tell(const Escher_stream *stream);
uint32_t Escher_stream_size(const Escher_stream *stream);
// Bytes from the position to the end.
uint32_t Escher_stream_remaining(const Escher_stream *stream);

void Memory_stream_open(Memory_stream *stream, const void *data, uint32_t size);
uint32_t Memory_stream_tell(const Memory_stream *stream);
uint32_t Memory_stream_size(const Memory_stream *stream);
// 0x3B00 when fewer than count bytes remain; nothing moves then.
int Memory_stream_readGeneric(Memory_stream *stream, void *destination, uint32_t count);
// 0x3B00 for a target outside 0..size; the position stays then.
int Memory_stream_seek(Memory_stream *stream, int64_t offset, int origin);

// Called with each record's header; a non-zero result ends the iteration
// and becomes its result.
typedef int (*Escher_IteratorFn)(void *data, Escher_Iterator *iterator, const Escher_RecordHeader *header);
// Walks the records of span bytes from the stream's position and leaves the
// stream at the span's end (or where a failed header read left it).
int Escher_iteratorStart(Escher_stream *stream, uint32_t span, Escher_IteratorFn callback, void *data);
// Ends the iteration after the current callback; null accepted.
void Escher_iteratorStop(Escher_Iterator *iterator);
