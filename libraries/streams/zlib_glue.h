// The engine's only way into zlib: blocked inflate and deflate states driven
// one chunk at a time, one-shot inflation of data held in memory, CRC-32,
// and two pull streams, one inflating compressed data and one compressing
// what it reads.
//
// Inflate kinds: gzip (member header parsed here, trailer CRC-32 and size
// verified), PKZIP and raw (raw deflate data), zlib (header and Adler-32
// verified by the library). Damaged or truncated data is always reported
// (0x1601); a caller that wants leniency may keep what was produced before
// the error. All zlib memory comes from the engine allocator.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/error.h"
#include "libraries/streams/estream.h"

enum {
  ZLib_Error_InflateInit = Error_Compression + 0,
  ZLib_Error_Inflate = Error_Compression + 1, // damaged or truncated data
  ZLib_Error_InflateEnd = Error_Compression + 2,
  ZLib_Error_InflateReset = Error_Compression + 3,
  ZLib_Error_DeflateInit = Error_Compression + 4,
  ZLib_Error_Deflate = Error_Compression + 5,
  ZLib_Error_DeflateEnd = Error_Compression + 6,
  ZLib_Error_BadArguments = Error_Compression + 7
};

typedef struct ZLib_InflateState ZLib_InflateState;
typedef struct ZLib_DeflateState ZLib_DeflateState;

int Zlib_initialise(void);
void Zlib_finalise(void);

// Create a blocked inflate state of each kind: 0, 1 or 0x1600; *out cleared
// first.
int ZLib_inflateInit(ZLib_InflateState **out);
int ZLib_inflateGzipInit(ZLib_InflateState **out);
int ZLib_inflatePkzipInit(ZLib_InflateState **out);
int ZLib_inflateRawInit(ZLib_InflateState **out);
// One step: consumes from input (*inCount bytes) into output (*outSpace
// bytes); on return the counts hold the input not consumed and the space not
// filled. *finished is 1 at the end of the data or after a failure. Returns
// 0, 1 (memory) or 0x1601 (damaged or truncated data).
int ZLib_inflateStep(const unsigned char *input, size_t *inCount, unsigned char *output,
                     size_t *outSpace, int *finished, ZLib_InflateState *state);
// Starts new data on the same state (null gives 0).
int ZLib_inflateReset(ZLib_InflateState *state);
// Ends and frees the state (null gives 0); always frees.
int ZLib_inflateFin(ZLib_InflateState *state);

// Inflates a whole zlib-format buffer into output of exactly the known size;
// 0x1601 when the data is damaged, truncated or larger than the output.
int ZLib_inflateStream(const unsigned char *input, size_t length, unsigned char *output,
                       size_t size);
// Inflates a whole raw-deflate buffer into a new engine buffer, released
// with ZLib_inflateRawReleaseBuffer.
int ZLib_inflateRaw(const unsigned char *input, size_t length, unsigned char **out,
                    size_t *outLength);
void ZLib_inflateRawReleaseBuffer(unsigned char *buffer);

// Blocked deflate states: zlib format at level 9, each step sync-flushed; or
// raw data for ZIP entries at zlib's default level, a step's output held
// back until deflate has a block to give (or the step finishes).
int ZLib_deflateInit(ZLib_DeflateState **out);
int ZLib_deflatePkzipInit(ZLib_DeflateState **out);
// One step into a newly allocated block (*out, *outLength; null and 0 when
// nothing was produced), flushed as its state says, or finishing when
// finish is nonzero.
// inCount may be null for no input; it receives the input not consumed.
int ZLib_deflateStep(const unsigned char *input, size_t *inCount, unsigned char **out,
                     size_t *outLength, int finish, ZLib_DeflateState *state);
int ZLib_deflateFin(ZLib_DeflateState *state);

uint32_t Zlib_crc32(uint32_t crc, const unsigned char *data, size_t length);

// Streams over a source (not owned, not destroyed): zlib data inflated, or
// the source's bytes compressed into zlib format. Neither can seek; meta
// requests go to the source.
int EStream_createInflate(EStream *source, EStream **out);
int EStream_createDeflate(EStream *source, EStream **out);
