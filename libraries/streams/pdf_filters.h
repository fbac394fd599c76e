// Decode filters for the standard PDF stream filters ASCIIHexDecode,
// ASCII85Decode, LZWDecode and RunLengthDecode.
//
// Each is an EStream that reads a source stream through the reading
// contract and decodes into a 1024-byte window of its own; none can seek,
// their length is 0, meta requests go to the source, and destroying one
// never destroys its source. A refill that produced bytes returns them even
// when it also met an error; the error (EStream_Error_BadLzw,
// EStream_Error_BadAscii85, or the source's own) then shows as -1 at the
// next refill. The run-length filter marks its end with
// EStream_Error_RunLengthEnded, which readers treat as the normal end.
// A pause (-2) of the source is passed on; the decoders resume where they
// stopped.
#pragma once

#include "libraries/streams/estream.h"

// Each returns 0 and the new stream in *out, or 1 when memory fails (*out
// null), 16 when source or out is null.
int EStream_createASCIIHexDecode(EStream *source, EStream **out);
int EStream_createASCII85Decode(EStream *source, EStream **out);
// earlyChange 1 (the PDF default) widens the codes one code early; 0 not.
int EStream_createLZWDecode(EStream *source, EStream **out, int earlyChange);
int EStream_createRLEDecode(EStream *source, EStream **out);
