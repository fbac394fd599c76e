// The constant single-byte tables of the code-page converter: 128 entries
// (bytes 0x80-0xFF; lower bytes are ASCII) for the code pages, 256 for the
// three font encodings. Unassigned positions hold U+FFFD.
#pragma once

#include <stdint.h>

extern const uint16_t tableCp437[128], tableCp866[128], tableCp874[128];
extern const uint16_t tableCp1250[128], tableCp1251[128], tableCp1252[128],
    tableCp1253[128], tableCp1254[128], tableCp1255[128], tableCp1256[128],
    tableCp1257[128], tableCp1258[128];
extern const uint16_t tableIso88592[128], tableIso88595[128], tableIso88596[128],
    tableIso88597[128], tableIso88598[128], tableIso88599[128];
extern const uint16_t tableTis620[128], tableKoi8r[128], tableKoi8u[128];
extern const uint16_t tableIso2022kr[128], tableIso2022cn[128];
extern const uint16_t tableSymbol[256], tableWingdings[256], tableZDingbat[256];
