// Builds small sfnt files and collections for the font tests, table by table.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline void be16(Bytes &b, uint32_t v) {
  b.push_back((unsigned char)(v >> 8));
  b.push_back((unsigned char)v);
}
inline void be32(Bytes &b, uint32_t v) {
  be16(b, v >> 16);
  be16(b, v & 0xFFFF);
}
inline void put16at(Bytes &b, size_t at, uint32_t v) {
  b[at] = (unsigned char)(v >> 8);
  b[at + 1] = (unsigned char)v;
}

struct Sfnt {
  std::map<std::string, Bytes> tables;
  uint32_t version = 0x10000;

  // The table directory and tables, placed at base within the file.
  Bytes build(uint32_t base = 0) const {
    Bytes out;
    be32(out, version);
    be16(out, (uint32_t)tables.size());
    be16(out, 0);
    be16(out, 0);
    be16(out, 0);
    uint32_t at = base + 12 + 16 * (uint32_t)tables.size();
    Bytes data;
    for (auto &t : tables) {
      for (char c : t.first) out.push_back((unsigned char)c);
      be32(out, 0);
      be32(out, at + (uint32_t)data.size());
      be32(out, (uint32_t)t.second.size());
      data.insert(data.end(), t.second.begin(), t.second.end());
      while (data.size() % 4) data.push_back(0);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
};

inline Bytes headTable(uint32_t upem, int16_t xMin = 0, int16_t yMin = 0, int16_t xMax = 1000,
                       int16_t yMax = 1000, uint32_t locFormat = 0, uint32_t flags = 3) {
  Bytes b;
  be32(b, 0x10000);
  be32(b, 0);
  be32(b, 0);
  be32(b, 0x5F0F3CF5);
  be16(b, flags);
  be16(b, upem);
  for (int i = 0; i < 16; i++) b.push_back(0);
  be16(b, (uint16_t)xMin);
  be16(b, (uint16_t)yMin);
  be16(b, (uint16_t)xMax);
  be16(b, (uint16_t)yMax);
  be16(b, 0);
  be16(b, 8);
  be16(b, 2);
  be16(b, locFormat);
  be16(b, 0);
  return b;
}

inline Bytes maxpTable(uint32_t glyphs) {
  Bytes b;
  be32(b, 0x10000);
  be16(b, glyphs);
  for (int i = 0; i < 26; i++) b.push_back(0);
  return b;
}

inline Bytes hheaTable(int16_t ascender, int16_t descender, int16_t gap, uint32_t metrics) {
  Bytes b;
  be32(b, 0x10000);
  be16(b, (uint16_t)ascender);
  be16(b, (uint16_t)descender);
  be16(b, (uint16_t)gap);
  for (int i = 0; i < 24; i++) b.push_back(0);
  be16(b, metrics);
  return b;
}

// A cmap with one subtable per (platform, encoding, body).
struct CmapSub {
  uint16_t platform, encoding;
  Bytes body;
};
inline Bytes cmapTable(const std::vector<CmapSub> &subs) {
  Bytes b;
  be16(b, 0);
  be16(b, (uint32_t)subs.size());
  uint32_t at = 4 + 8 * (uint32_t)subs.size();
  Bytes bodies;
  for (auto &s : subs) {
    be16(b, s.platform);
    be16(b, s.encoding);
    be32(b, at + (uint32_t)bodies.size());
    bodies.insert(bodies.end(), s.body.begin(), s.body.end());
  }
  b.insert(b.end(), bodies.begin(), bodies.end());
  return b;
}

// A format 6 body mapping first.. to glyphs.
inline Bytes cmapFormat6(uint16_t first, const std::vector<uint16_t> &glyphs) {
  Bytes b;
  be16(b, 6);
  be16(b, 10 + 2 * (uint32_t)glyphs.size());
  be16(b, 0);
  be16(b, first);
  be16(b, (uint32_t)glyphs.size());
  for (uint16_t g : glyphs) be16(b, g);
  return b;
}

// A name table of (id, text) records for platform 3, encoding 1, 1033; the
// storage starts `gap` bytes after the records.
inline Bytes nameTable(const std::vector<std::pair<int, std::string>> &names, uint32_t gap = 0) {
  Bytes b, storage(gap, 0);
  be16(b, 0);
  be16(b, (uint32_t)names.size());
  be16(b, 6 + 12 * (uint32_t)names.size() + gap);
  for (auto &n : names) {
    be16(b, 3);
    be16(b, 1);
    be16(b, 1033);
    be16(b, (uint32_t)n.first);
    be16(b, 2 * (uint32_t)n.second.size());
    be16(b, (uint32_t)storage.size() - gap);
    for (char c : n.second) be16(storage, (unsigned char)c);
  }
  b.insert(b.end(), storage.begin(), storage.end());
  return b;
}

// A minimal outline font: n glyphs, each a box glyph of the given lengths
// (loca from `lengths`; glyf filled with zeros of those lengths).
inline Sfnt minimalFont(uint32_t glyphs = 4, uint32_t upem = 1000) {
  Sfnt f;
  f.tables["head"] = headTable(upem);
  f.tables["maxp"] = maxpTable(glyphs);
  f.tables["hhea"] = hheaTable(800, -200, 0, glyphs);
  Bytes hmtx;
  for (uint32_t i = 0; i < glyphs; i++) {
    be16(hmtx, 500 + i);
    be16(hmtx, i);
  }
  f.tables["hmtx"] = hmtx;
  Bytes loca;
  for (uint32_t i = 0; i <= glyphs; i++) be16(loca, 0);
  f.tables["loca"] = loca;
  f.tables["glyf"] = Bytes(4, 0);
  f.tables["cmap"] = cmapTable({{3, 1, cmapFormat6(0x41, {1, 2, 3})}});
  return f;
}
