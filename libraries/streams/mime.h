// MIME content-transfer codecs (RFC 2045): Base64 and quoted-printable.
//
// The one-shot functions return heap blocks (Pal_Mem_malloc) that the
// caller frees with Pal_Mem_free, or null when memory fails (and, for the
// Base64 decoder, when the text is malformed). The two filters are stream
// stages between caller buffers: they decode as much of the input as fits
// in the output, report the input used and the bytes written, and leave an
// incomplete group or escape unconsumed, to be presented again with more
// input. The filters never fail.
#pragma once

// Encodes length bytes as Base64 text, NUL-terminated. With lineBreaks
// nonzero, CR LF ends every line of 76 characters and the last line. An
// empty input gives an empty string. outLength (may be null) receives the
// text's length without the NUL.
char *Mime_Base64_encode(const unsigned char *data, unsigned length, int *outLength, int lineBreaks);

// Encodes count (1 to 3; 0 counts as 1) bytes into four characters, with
// "=" for each missing byte of the group. Missing bytes are not read.
void Mime_Base64_encodeblock(const unsigned char in[3], char out[4], unsigned count);

// Decodes Base64 text (CR and LF skipped). Returns a block of length + 2
// bytes holding the decoded bytes, not NUL-terminated; null when memory
// fails or the text is malformed (an incomplete group, a character outside
// the alphabet, a non-pad character after a pad, a group of four pads).
// Input after a padded group is ignored. outLength (may be null) is set to 0
// once the block exists, then to the decoded length.
unsigned char *Mime_Base64_decode(const char *text, unsigned length, unsigned *outLength);

// Base64 stream stage; characters outside the alphabet are skipped. Only
// whole groups are written. Returns 0.
int Mime_Base64_filter(const char *in, unsigned inLength, unsigned char *out, unsigned outCapacity,
                       int *consumed, int *produced);

// Quoted-printable stream stage. Returns 0.
int Mime_QuotedPrintable_filter(const char *in, unsigned inLength, unsigned char *out,
                                unsigned outCapacity, unsigned *consumed, int *produced);

// Decodes quoted-printable text into a heap block (not NUL-terminated);
// null and outLength 0 when memory fails.
unsigned char *Mime_QuotedPrintable_decode(const char *text, unsigned length, int *outLength);
