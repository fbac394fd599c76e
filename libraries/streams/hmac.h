// HMAC with SHA-1 (RFC 2104, 64-byte block) over text arguments.
#pragma once

// Writes the 20-byte HMAC-SHA1 of the NUL-terminated message under the
// NUL-terminated key. Neither may contain a zero byte; a key longer than
// 64 bytes is replaced by its SHA-1 digest. Null key or message count as
// empty text.
void HMac_hmacSha1(const char *key, const char *message, unsigned char digest[20]);
