// The .doc table readers. An input that starts like a compound file is read
// as a whole .doc (the corpus seeds); any other input drives a document the
// harness builds: its FIB (Word 6/95 or Word 97 by the first byte) points
// fuzzed fc/lcb pairs into fuzzed "WordDocument", table and "Data" streams,
// laid out as a compound file here. Every reader runs, then the sections'
// properties, header stories, field marks and the bookmark walk are asked
// for, and the tail of the input is applied as a property list of every kind
// in both generations.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fuzz/fuzz_block.h"
#include "fuzz/fuzz_bytes.h"
#include "libraries/word/word_doc_info.h"
#include "libraries/word/word_sprm.h"

// Turns the input into a .doc held in memory, opens it through a FuzzBlock URL and drives the Word
// readers over it. harnessDocument spends input bytes on FIB fields and stream contents, and
// compoundFile wraps the resulting streams in sectors; an input starting D0 CF skips both.
// readEverything then works on one shared wordDocInfo: the build calls come first, because the
// later loops use the section and style counts held there. applyEveryKind comes last and
// temporarily changes the FIB's ident. The engine is started here, before the first input arrives.
extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzBlock_startEngine(); }

namespace {

void put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  put16(b, at, v);
  put16(b, at + 2, v >> 16);
}

// A version 3 compound file holding the streams (each at least 4096
// bytes, so none lives in the mini stream) under the root.
std::vector<uint8_t> compoundFile(const std::vector<std::pair<const char *, std::vector<uint8_t>>> &streams) {
  // Precondition: one to three streams, passed in directory order. The single directory sector has
  // four 128-byte slots, one of them the root's, so a fourth stream would be written past it.
  uint32_t dataSectors = 0;
  for (const auto &s : streams) dataSectors += (uint32_t)((s.second.size() + 511) / 512);
  // The FAT must also describe its own sectors and the directory sector, so its size is found by
  // growing it. With 127 data sectors, one FAT sector covers 128 entries but 129 are needed, so
  // two are used.
  uint32_t fatSectors = 1;
  while (fatSectors * 128 < fatSectors + 1 + dataSectors) fatSectors++;
  uint32_t total = fatSectors + 1 + dataSectors;
  std::vector<uint8_t> out(512 + (size_t)total * 512, 0);
  static const uint8_t Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  memcpy(out.data(), Signature, 8);
  put16(out, 24, 0x3E);
  put16(out, 26, 3);
  put16(out, 28, 0xFFFE);
  put16(out, 30, 9);
  put16(out, 32, 6);
  // The same number serves twice: it is the count of FAT sectors and, as they fill sectors 0
  // upwards, the index of the directory sector right after them.
  put32(out, 44, fatSectors);
  put32(out, 48, fatSectors);
  put32(out, 56, 4096);
  put32(out, 60, 0xFFFFFFFE);
  put32(out, 68, 0xFFFFFFFE);
  for (uint32_t i = 0; i < 109; i++) put32(out, 76 + 4 * i, i < fatSectors ? i : 0xFFFFFFFF);
  // The FAT sectors are contiguous from sector 0, so the whole FAT can be addressed as one flat
  // array starting after the 512-byte header.
  auto fat = [&](uint32_t sector, uint32_t value) { put32(out, 512 + 4 * (size_t)sector, value); };
  for (uint32_t i = 0; i < fatSectors * 128; i++) fat(i, 0xFFFFFFFF);
  for (uint32_t i = 0; i < fatSectors; i++) fat(i, 0xFFFFFFFD);
  fat(fatSectors, 0xFFFFFFFE);
  size_t dir = 512 + (size_t)(fatSectors + 1) * 512 - 512;
  auto entry = [&](int i, const char *name, int type, uint32_t left, uint32_t right, uint32_t child, uint32_t start,
                   uint32_t size) {
    size_t at = dir + 128 * (size_t)i;
    size_t n = strlen(name);
    for (size_t k = 0; k < n; k++) put16(out, at + 2 * k, (uint8_t)name[k]);
    // The length is in bytes and counts the terminator, which the zeroed buffer supplies: "Data"
    // gives 10.
    put16(out, at + 64, (uint32_t)(2 * n + 2));
    out[at + 66] = (uint8_t)type;
    out[at + 67] = 1;
    put32(out, at + 68, left);
    put32(out, at + 72, right);
    put32(out, at + 76, child);
    put32(out, at + 116, start);
    put32(out, at + 120, size);
  };
  // The links need an explicit "none" in all four slots, because a zero there would refer to entry
  // 0, the root.
  for (int i = 0; i < 4; i++) entry(i, "", 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0);
  // Streams sorted by name (length first): a balanced tree of at most three.
  uint32_t sector = fatSectors + 1;
  uint32_t n = (uint32_t)streams.size();
  for (uint32_t i = 0; i < n; i++) {
    uint32_t count = (uint32_t)((streams[i].second.size() + 511) / 512);
    memcpy(out.data() + 512 + (size_t)sector * 512, streams[i].second.data(), streams[i].second.size());
    // Streams occupy consecutive sectors, so each entry names the next. A 4096-byte stream at
    // sector 2 chains 2 to 9, and 9 holds the end mark.
    for (uint32_t k = 0; k < count; k++) fat(sector + k, k + 1 < count ? sector + k + 1 : 0xFFFFFFFE);
    uint32_t left = 0xFFFFFFFF, right = 0xFFFFFFFF;
    // Stream i sits in slot i + 1. With two or three streams slot 2 is the top of the tree, which
    // must agree with the child given to the root below.
    if (n == 3 && i == 1) {
      left = 1;
      right = 3;
    } else if (n == 2 && i == 1) {
      left = 1;
    }
    entry((int)i + 1, streams[i].first, 2, left, right, 0xFFFFFFFF, sector, (uint32_t)streams[i].second.size());
    sector += count;
  }
  entry(0, "Root Entry", 5, 0xFFFFFFFF, 0xFFFFFFFF, n == 3 || n == 2 ? 2 : 1, 0xFFFFFFFE, 0);
  return out;
}

// The FIB pairs the harness points into the tables.
const int Pairs[] = {WordFib_Dop,        WordFib_Clx,         WordFib_PlcfSed,      WordFib_SttbfFfn,
                     WordFib_Stshf,      WordFib_PlcfHdd,     WordFib_PlcfFldMom,   WordFib_PlcfFldHdr,
                     WordFib_PlcfFldFtn, WordFib_PlcfFldAtn,  WordFib_PlcfFldEdn,   WordFib_PlcfFldTxbx,
                     WordFib_PlcfFldHdrTxbx, WordFib_SttbfBkmk, WordFib_PlcfBkf,    WordFib_PlcfBkl};

std::vector<uint8_t> harnessDocument(FuzzBytes &in) {
  // Bit 0 picks Word 6/95, bit 1 the lower Word 97 version number, bit 2 sets flag 0x0004 and bit
  // 3 adds a "Data" stream. Bits 1 and 3 have no effect for Word 6/95.
  uint8_t mode = in.byte();
  bool word6 = mode & 1;
  std::vector<uint8_t> word(1024, 0);
  put16(word, 0, word6 ? 0xA5DC : 0xA5EC);
  put16(word, 2, word6 ? 101 : (mode & 2) ? 193 : 217);
  // 0x0200 makes a Word 97 reader look in "1Table", the table stream name used below.
  put16(word, 10, (word6 ? 0 : 0x0200) | ((mode & 4) ? 0x0004 : 0));
  put32(word, 24, 1024);
  uint32_t textLength = (uint32_t)(in.byte() << 8 | in.byte());
  put32(word, 28, 1024 + textLength);
  size_t ccpAt = word6 ? 52 : 76;
  // The first count is the main text and must match the text range set above; the other seven come
  // from one input byte apiece, so they stay at or below 255.
  for (int i = 0; i < 8; i++) put32(word, ccpAt + 4 * (size_t)i, i == 0 ? textLength : in.byte());
  for (int pair : Pairs) {
    uint32_t fc = (uint32_t)(in.byte() << 8 | in.byte());
    uint32_t lcb = (uint32_t)(in.byte() << 8 | in.byte());
    if (word6) {
      // Pairs are numbered as in Word 97, while the older FIB stores them in separate runs: pair
      // 37 maps to offset 384, 42 to 434, 49 to 490 and 56 to 546.
      size_t at = pair <= 37 ? 88 + 8 * (size_t)pair : pair <= 49 ? 434 + 8 * (size_t)(pair - 42) : 546 + 8 * (size_t)(pair - 56);
      // Word 6/95 tables live in the main stream, where the table bytes are appended at 1024, so a
      // fuzzed offset of 0 lands on the first of them. The text range starts there too and shares
      // those bytes.
      put32(word, at, 1024 + fc);
      put32(word, at + 4, lcb);
    } else {
      put32(word, 154 + 8 * (size_t)pair, fc);
      put32(word, 158 + 8 * (size_t)pair, lcb);
    }
  }
  // The rest: the table stream's bytes (Word 6: the stream after the FIB),
  // then the data stream's.
  uint32_t tableLength = (uint32_t)(in.byte() << 8 | in.byte());
  std::vector<uint8_t> table;
  // The requested length can reach 65535, but copying stops when the input runs out.
  for (uint32_t i = 0; i < tableLength && in.n > 0; i++) table.push_back(in.byte());
  std::vector<uint8_t> data(in.p, in.p + in.n);
  in.n = 0;
  if (word6) {
    word.insert(word.end(), table.begin(), table.end());
    word.resize(word.size() < 4096 ? 4096 : word.size());
    return compoundFile({{"WordDocument", word}});
  }
  // Leaves room for text from 1024 to 1024 + textLength and keeps the stream at 4096 bytes or
  // more. The added bytes are zero.
  word.resize(4096 + textLength);
  table.resize(table.size() < 4096 ? 4096 : table.size());
  data.resize(data.size() < 4096 ? 4096 : data.size());
  // Shorter names sort first in a compound file directory, so this order is required by the tree
  // compoundFile builds.
  if (mode & 8) return compoundFile({{"Data", data}, {"1Table", table}, {"WordDocument", word}});
  return compoundFile({{"1Table", table}, {"WordDocument", word}});
}

void applyEveryKind(wordDocInfo *info, const uint8_t *bytes, uint32_t length) {
  static const int Kinds[] = {1, 2, 3, 6, 7, 8, 11, 12};
  // The document's own ident is tried first, then the other generation's; element 0 also keeps the
  // value to restore at the end.
  uint16_t idents[2] = {info->fib.wIdent, (uint16_t)(info->fib.wIdent == Word_Ident6 ? Word_Ident8 : Word_Ident6)};
  for (uint16_t ident : idents) {
    info->fib.wIdent = ident;
    for (int kind : Kinds) {
      // The property structures are set up afresh for each kind, so nothing applied by one pass
      // carries into the next.
      WordSEP sep;
      WordPAP pap;
      WordCHP chp;
      WordTAP tap;
      WordPIC pic;
      initSEP(&sep);
      initPAP(&pap);
      initCHP(&chp);
      initTAP(&tap);
      memset(&pic, 0, sizeof pic);
      MSWord_Sprm_applyUpxListN(&sep, &pap, &chp, &tap, &pic, kind, bytes, length, info);
    }
  }
  info->fib.wIdent = idents[0];
}

void readEverything(wordDocInfo *info, const uint8_t *tail, uint32_t tailLength) {
  // Results of the build calls are ignored on purpose of coverage: later steps also run on a
  // document whose tables were only partly read.
  buildDOP(info);
  readPlcfhdd(info);
  buildSectionProperties(info);
  buildPieceTable(info);
  buildFontTable(info);
  buildBookmarksTable(info);
  buildFieldPlcfs(info);
  buildStyles(info);
  for (int32_t i = 0; i < info->sectionCount && i < 64; i++) {
    WordSEP sep;
    initSEP(&sep);
    getSectionProperties(info->sections[i].start, &sep, info);
    // The header flags of this section are copied into the shared info before its six header and
    // footer kinds are asked for.
    info->grpfIhdt = sep.grpfIhdt;
    for (int kind = 0; kind < 6; kind++) {
      int32_t start, end;
      getHeaderOrFooterBoundsCp(i, kind, &start, &end, info);
    }
    int flag;
    isSectionMarkCp(info->sections[i].end - 1, &flag, info);
  }
  for (int32_t cp = 0; cp < 64; cp += 3) {
    uint32_t fc;
    int32_t back, next;
    int wide;
    // fc is used only after a successful conversion; otherwise it may be unset.
    if (cpToFc(cp, &fc, &wide, info) == 0) fcToCp(fc, &back, info);
    getStartOfNextPieceCp(cp, &next, info);
    getEndOfCurrentPieceCp(cp, &next, info);
    WordFieldCode code;
    getFieldCodeInformation(cp, cp % 8, info, &code);
  }
  int object = 0;
  bookmarkNewSection(info, 0, 1 << 20);
  // Walks 64-position windows in order, opening at most one bookmark in each. The inner loop
  // repeats an identical query, so it ends only because closing a bookmark moves the shared state
  // on.
  for (int32_t cp = 0; cp < 4096; cp += 64) {
    int32_t index = bookmarkStartsInRange(info, cp, cp + 64);
    if (index != Word_NoBookmark) bookmarkOpened(info, &object, index);
    while (bookmarkEndsInRange(info, &object, cp, cp + 64) != Word_NoBookmark) bookmarkClosed(info);
  }
  if (info->stsh != nullptr) {
    for (int32_t i = 0; i < info->styleCount && i < 64; i++) {
      WordCHP chp;
      initCHP(&chp);
      rebuildStyle(i, &chp, info);
    }
  }
  // The check matters because applyEveryKind chooses the opposite generation by comparing with
  // these two idents.
  if (info->fib.wIdent == Word_Ident6 || info->fib.wIdent == Word_Ident8) applyEveryKind(info, tail, tailLength);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 18)) return 0;
  std::vector<uint8_t> file;
  const uint8_t *tail = data;
  uint32_t tailLength = (uint32_t)size;
  if (size >= 8 && data[0] == 0xD0 && data[1] == 0xCF) {
    file.assign(data, data + size);
    // The property list overlaps bytes already used for the document, so no input is set aside for
    // it: a 100-byte harness input uses its last 64 bytes again.
    tailLength = size > 4096 ? 4096 : (uint32_t)size; // the lists: the file's last bytes
    tail = data + size - tailLength;
  } else {
    FuzzBytes in = {data, size};
    file = harnessDocument(in);
    tailLength = size > 64 ? 64 : (uint32_t)size;
    tail = data + size - tailLength;
  }
  FuzzBlock block;
  if (FuzzBlock_open(&block, file.data(), file.size(), ".doc") != 0) return 0;
  Ole_docFile *doc = nullptr;
  int err = block.url != nullptr ? Ole_docFile_open(block.url, &doc, block.ctx) : 1;
  if (err == 0) {
    wordDocInfo *info = wordDocInfo_create(block.ctx);
    if (info != nullptr) {
      info->docFile = doc;
      if (openDocumentStreamsAndFIB(info) == 0) readEverything(info, tail, tailLength);
      // The info refers to the open docFile, so it is destroyed before that file is closed.
      wordDocInfo_destroy(info);
    }
    Ole_docFile_close(&doc);
  }
  FuzzBlock_close(&block);
  return 0;
}
