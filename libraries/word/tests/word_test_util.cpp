/*
 * Builds Word binary documents byte by byte for tests and opens them through the reader under
 * test. MiniDoc starts from a Fib8 header, appends text and paragraph pages to the word stream,
 * and fills the table stream while recording each structure's place with Fib8Pair. WriteDocStreams
 * turns the result into a compound file, which WordDocTest::open writes, reopens and hands to
 * openDocumentStreamsAndFIB. Offsets into the table stream are taken just before each append, so
 * the order of appends matters.
 */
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
  // The flag matches the default tableName "1Table"; a test that stores its table as "0Table" must
  // clear it.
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

// The file form holds the pairs in separate blocks: pair 38 is at 402, and pair 72 at 674 ends the
// 682 bytes. Pairs in the gaps, such as 40, give 0, which is where wIdent lies, so Fib6Pair must
// be called only with pairs the form holds.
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

// A failed assertion marks the test failed but leaves only this helper; WriteDocStreams carries
// on. Empty bytes still create the stream.
static void writeStream(Ole_docFile *doc, const char *name, const std::vector<uint8_t> &bytes) {
  Ole_stream *s = nullptr;
  std::u16string n = U(name);
  ASSERT_EQ(Ole_stream_createByName(doc, &s, 0, W(n)), 0);
  if (!bytes.empty()) {
    ASSERT_EQ(Ole_stream_writeGeneric(s, bytes.data(), (uint32_t)bytes.size()), 0);
  }
  ASSERT_EQ(Ole_stream_close(&s), 0);
}

int WriteDocStreams(const DocStreams &s, const Url *url, Kelda_Context *ctx) {
  Ole_docFile *w = nullptr;
  int err = Ole_docFile_create(url, &w, ctx);
  if (err != 0) return err;
  writeStream(w, "WordDocument", s.word);
  if (s.tableName != nullptr) writeStream(w, s.tableName, s.table);
  if (s.withData) writeStream(w, "Data", s.data);
  err = Ole_docFile_sync(w);
  // The file is closed even when the sync failed, and the sync's error takes precedence.
  int closed = Ole_docFile_close(&w);
  return err != 0 ? err : closed;
}

DocStreams MiniDoc(const std::string &text, const std::vector<std::vector<uint8_t>> &paragraphs,
                   const std::vector<std::pair<int, std::vector<uint8_t>>> &tables) {
  DocStreams s;
  s.word = Fib8();
  uint32_t n = (uint32_t)text.size();
  s.word.insert(s.word.end(), text.begin(), text.end());
  Put32(s.word, 28, 1024 + n); // fcMac
  Put32(s.word, 76, n);        // ccpText
  // The paragraph pages: the runs' start FCs, their entries, the property
  // lists from the page's end down; one page while the runs fit in it,
  // else pages of PageRuns runs each.
  std::vector<uint32_t> starts = {1024};
  for (uint32_t i = 0; i < n; i++)
    if (text[i] == '\r' || text[i] == '\x07') starts.push_back(1024 + i + 1);
  size_t runs = starts.size() - 1;
  EXPECT_EQ(runs, paragraphs.size());
  const size_t PageRuns = 5;
  // 23 runs need 395 bytes and share one page; 24 would need 412, so they go to pages of 5, 5, 5,
  // 5 and 4.
  size_t perPage = 4 * (runs + 1) + 13 * runs <= 400 ? runs : PageRuns;
  // Pages are addressed by 512-byte number, so the text is padded: "ab\r" ends at 1027 and its
  // page is number 3, at 1536.
  uint32_t pn = (uint32_t)(s.word.size() + 511) / 512;
  s.word.resize((size_t)pn * 512, 0);
  Bytes fcs, pns;
  // Text without a paragraph mark still gets one page with no runs; perPage is then 0, so the
  // break below is what ends the loop.
  for (size_t first = 0; first < runs || (runs == 0 && first == 0); first += perPage) {
    size_t count = runs - first < perPage ? runs - first : perPage;
    std::vector<uint8_t> page(512, 0);
    size_t free = 511;
    for (size_t k = 0; k < count; k++) {
      size_t i = first + k;
      Put32(page, 4 * k, starts[i]);
      std::vector<uint8_t> list = {0, 0, 0, 0}; // cb 0, cb', istd 0
      const std::vector<uint8_t> &sprms = i < paragraphs.size() ? paragraphs[i] : std::vector<uint8_t>();
      list.insert(list.end(), sprms.begin(), sprms.end());
      if (list.size() % 2) list.push_back(0);
      // Counts the 16-bit words after the first two bytes: an empty modifier list is 4 bytes and
      // gives 1.
      list[1] = (uint8_t)((list.size() - 2) / 2);
      // Lists must start at even offsets because the entry stores the offset halved: the first
      // 4-byte list goes to 506 and is stored as 253.
      free = (free - list.size()) & ~(size_t)1;
      std::copy(list.begin(), list.end(), page.begin() + (long)free);
      page[4 * (count + 1) + 13 * k] = (uint8_t)(free / 2);
    }
    Put32(page, 4 * count, starts[first + count]);
    EXPECT_GT(free, 4 * (count + 1) + 13 * count);
    page[511] = (uint8_t)count;
    fcs.u32(starts[first]);
    pns.u32(pn++);
    s.word.insert(s.word.end(), page.begin(), page.end());
    if (runs == 0) break;
  }
  fcs.u32(1024 + n);
  // One more FC than page numbers: a single page gives 12 bytes, so the document properties start
  // at 12 and the caller's first table at 556.
  s.table = Cat({fcs.b, pns.b});
  Fib8Pair(s.word, WordFib_PlcfBtePapx, 0, (uint32_t)s.table.size());
  // Document properties, all zero.
  Fib8Pair(s.word, WordFib_Dop, (uint32_t)s.table.size(), 544);
  s.table.resize(s.table.size() + 544, 0);
  // A pair already set above, such as WordFib_Dop, is redirected to the caller's bytes.
  for (const auto &[pair, bytes] : tables) {
    Fib8Pair(s.word, pair, (uint32_t)s.table.size(), (uint32_t)bytes.size());
    s.table.insert(s.table.end(), bytes.begin(), bytes.end());
  }
  return s;
}

int WordDocTest::open(const DocStreams &s) {
  // A second open in one test closes the first document.
  wordDocInfo_destroy(info);
  info = nullptr;
  if (doc != nullptr) Ole_docFile_close(&doc);
  Url *url = MemFs_url("doc");
  EXPECT_EQ(WriteDocStreams(s, url, ctx), 0);
  Url_destroy(url);
  url = MemFs_url("doc");
  EXPECT_EQ(Ole_docFile_open(url, &doc, ctx), 0);
  Url_destroy(url);
  info = wordDocInfo_create(ctx);
  info->docFile = doc;
  return openDocumentStreamsAndFIB(info);
}

// The fixture keeps ownership: the record lasts until the next bare or open, or TearDown.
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

// Units above 0xFF keep only their low byte.
std::string Narrow(const uint16_t *s) {
  std::string out;
  while (s != nullptr && *s != 0) out += (char)*s++;
  return out;
}
