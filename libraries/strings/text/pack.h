// Binary packing: pack and unpack turn a list of integer fields into bytes
// and back under a short format string.
//
// Elements: "c" one byte, "s" two bytes, "l" four bytes; a decimal count
// before a letter repeats it, each repetition taking its own argument; "*"
// before a letter takes a count and an array. pack writes little-endian;
// unpack reads little-endian, or big-endian after a leading ">" ("<" and "="
// mark little-endian). pack takes ints, unpack takes pointers to uint8_t,
// uint16_t and uint32_t. Neither knows the buffer's size: the caller gives one
// large enough for the format. Both return the bytes written or read, or -1
// at an unknown letter (fields before it are already transferred).
#pragma once

int pack(unsigned char *destination, const char *format, ...);
int unpack(const unsigned char *source, const char *format, ...);
