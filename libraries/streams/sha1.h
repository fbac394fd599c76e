// SHA-1 hash (FIPS 180-1).
//
// One call hashes an optional 64-byte prefix block followed by the data;
// the prefix lets HMAC hash (key ^ pad) || message without building the
// concatenation. Nothing here allocates or fails.
#pragma once

// Writes the 20-byte digest (big-endian words) of the 64 bytes at
// prefixBlock (left out when null) followed by length bytes at data.
// A negative length counts as 0.
void Sha1_hash(const void *prefixBlock, const void *data, int length, unsigned char digest[20]);
