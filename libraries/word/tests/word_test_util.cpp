#include "libraries/word/tests/word_test_util.h"

#include "libraries/files/url.h"

void Put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}

void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}

std::vector<uint8_t> Fib8(uint32_t nFib) {
  std::vector<uint8_t> w(1024, 0);
  Put16(w, 0, 0xA5EC);
  Put16(w, 2, nFib);
  Put16(w, 10, 0x0200);
  Put32(w, 24, 1024);
  Put32(w, 28, 1024);
  Put16(w, 152, 93);
  return w;
}

void Fib8Pair(std::vector<uint8_t> &w, int pair, uint32_t fc, uint32_t lcb) {
  Put32(w, 154 + 8 * (size_t)pair, fc);
  Put32(w, 158 + 8 * (size_t)pair, lcb);
}

std::vector<uint8_t> Fib6(uint32_t nFib) {
  std::vector<uint8_t> w(1024, 0);
  Put16(w, 0, 0xA5DC);
  Put16(w, 2, nFib);
  Put32(w, 24, 1024);
  Put32(w, 28, 1024);
  return w;
}

size_t Fib6PairOffset(int pair) {
  if (pair <= 37) return 88 + 8 * (size_t)pair;
  if (pair <= 39) return 402 + 8 * (size_t)(pair - 38);
  if (pair >= 42 && pair <= 49) return 434 + 8 * (size_t)(pair - 42);
  if (pair >= 51 && pair <= 54) return 506 + 8 * (size_t)(pair - 51);
  if (pair >= 56 && pair <= 72) return 546 + 8 * (size_t)(pair - 56);
  return 0;
}

void Fib6Pair(std::vector<uint8_t> &w, int pair, uint32_t fc, uint32_t lcb) {
  size_t at = Fib6PairOffset(pair);
  Put32(w, at, fc);
  Put32(w, at + 4, lcb);
}

static void writeStream(Ole_docFile *doc, const char *name, const std::vector<uint8_t> &bytes) {
  Ole_stream *s = nullptr;
  std::u16string n = U(name);
  ASSERT_EQ(Ole_stream_createByName(doc, &s, 0, W(n)), 0);
  if (!bytes.empty()) {
    ASSERT_EQ(Ole_stream_writeGeneric(s, bytes.data(), (uint32_t)bytes.size()), 0);
  }
  ASSERT_EQ(Ole_stream_close(&s), 0);
}

int WordDocTest::open(const DocStreams &s) {
  Url *url = MemFs_url("doc");
  Ole_docFile *w = nullptr;
  EXPECT_EQ(Ole_docFile_create(url, &w, ctx), 0);
  Url_destroy(url);
  if (w == nullptr) return -1;
  writeStream(w, "WordDocument", s.word);
  if (s.tableName != nullptr) writeStream(w, s.tableName, s.table);
  if (s.withData) writeStream(w, "Data", s.data);
  EXPECT_EQ(Ole_docFile_sync(w), 0);
  EXPECT_EQ(Ole_docFile_close(&w), 0);
  url = MemFs_url("doc");
  EXPECT_EQ(Ole_docFile_open(url, &doc, ctx), 0);
  Url_destroy(url);
  wordDocInfo_destroy(info);
  info = wordDocInfo_create(ctx);
  info->docFile = doc;
  return openDocumentStreamsAndFIB(info);
}

wordDocInfo *WordDocTest::bare(uint16_t wIdent) {
  wordDocInfo_destroy(info);
  info = wordDocInfo_create(ctx);
  info->fib.wIdent = wIdent;
  return info;
}

std::vector<uint8_t> Sprm(uint16_t code, const std::vector<uint8_t> &operand) {
  std::vector<uint8_t> v = {(uint8_t)code, (uint8_t)(code >> 8)};
  v.insert(v.end(), operand.begin(), operand.end());
  return v;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string Narrow(const uint16_t *s) {
  std::string out;
  while (s != nullptr && *s != 0) out += (char)*s++;
  return out;
}
