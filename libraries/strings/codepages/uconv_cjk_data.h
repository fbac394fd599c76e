// The generated CJK map data (uconv_cjk_data.cpp, made by
// scripts/gen_uconv_data.py from the C library's iconv).
#pragma once

#include "libraries/strings/codepages/uconv_cjk.h"

extern const Uconv_HardCodedMap cjkKoreanMap, cjkJapaneseMap, cjkBig5Map, cjkGbMap;
extern const Uconv_Gb18030Range cjkGb18030Ranges[];
extern const uint32_t cjkGb18030RangeCount;
