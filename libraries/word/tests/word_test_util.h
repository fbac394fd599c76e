// Helpers of the .doc table tests: byte builders for the streams of a test
// document, a compound file written with our writer from them, and a fixture
// that opens it into a reader record.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "libraries/word/tests/ole_test_util.h"
#include "libraries/word/word_doc_info.h"
#include "libraries/word/word_sprm.h"

// Little-endian bytes.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes &u8(uint32_t v) {
    b.push_back((uint8_t)v);
    return *this;
  }
  Bytes &u16(uint32_t v) { return u8(v).u8(v >> 8); }
  Bytes &u32(uint32_t v) { return u16(v).u16(v >> 16); }
  Bytes &raw(const std::vector<uint8_t> &v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  Bytes &zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  size_t size() const { return b.size(); }
};

void Put16(std::vector<uint8_t> &b, size_t at, uint32_t v);
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v);

// A Word 97-2003 "WordDocument" start: a 1024-byte FIB with wIdent,
// nFib 193, fWhichTblStm set (1Table), fcMin 1024 and cfclcb 93; the
// caller sets further fields with Put16/Put32 or Fib8Pair.
std::vector<uint8_t> Fib8(uint32_t nFib = 193);
// Sets FIB pair i of a Word 97-2003 FIB.
void Fib8Pair(std::vector<uint8_t> &word, int pair, uint32_t fc, uint32_t lcb);
// A Word 6/95 FIB (682 bytes then zeros up to 1024).
std::vector<uint8_t> Fib6(uint32_t nFib = 101);
// Offset of pair i in a Word 6/95 FIB (pairs the file form holds).
size_t Fib6PairOffset(int pair);
void Fib6Pair(std::vector<uint8_t> &word, int pair, uint32_t fc, uint32_t lcb);

struct DocStreams {
  std::vector<uint8_t> word, table, data;
  const char *tableName = "1Table";
  bool withData = false;
};

// The streams of a whole Word 97 document of 8-bit text (paragraphs end with
// \r, cells and rows with \x07): one paragraph run per paragraph with the
// given paragraph modifiers (style 0), in a page after the text; tables
// are further table-stream structures at their FIB pairs.
DocStreams MiniDoc(const std::string &text, const std::vector<std::vector<uint8_t>> &paragraphs,
                   const std::vector<std::pair<int, std::vector<uint8_t>>> &tables = {});
// Writes the streams as a compound file at url; 0 or the writer's error.
int WriteDocStreams(const DocStreams &s, const Url *url, struct Kelda_Context *ctx);

// A test whose documents are compound files in memory.
class WordDocTest : public MemFsTest {
protected:
  Ole_docFile *doc = nullptr;
  wordDocInfo *info = nullptr;
  void TearDown() override {
    wordDocInfo_destroy(info);
    info = nullptr;
    if (doc != nullptr) Ole_docFile_close(&doc);
    MemFsTest::TearDown();
  }
  // Writes the streams as a compound file and opens it with
  // openDocumentStreamsAndFIB; its result.
  int open(const DocStreams &s);
  // A reader record without a file: wIdent, nothing else.
  wordDocInfo *bare(uint16_t wIdent);
};

// The grpprl builders of the modifier tests.
std::vector<uint8_t> Sprm(uint16_t code, const std::vector<uint8_t> &operand);

// The parts joined.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts);
// ASCII of a 16-bit string (null gives "").
std::string Narrow(const uint16_t *s);
