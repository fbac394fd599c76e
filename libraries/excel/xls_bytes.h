// Little-endian fields of BIFF records held in memory. The callers check
// that the bytes lie inside the record before they read them.
#pragma once

#include <stdint.h>

inline uint16_t Xls_le16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t Xls_le32(const uint8_t *p) { return Xls_le16(p) | ((uint32_t)Xls_le16(p + 2) << 16); }
