// Every XML part of the largest corpus packages through the OOXML part
// parser with empty handlers, and into node trees, beside expat alone on
// the same bytes: inflated beforehand (the floor of parsing alone), and
// read through the package's part reader as the part parser reads them
// (the floor of the part parser). Read the ratios of the medians (CPU time,
// same run).
#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_veneer.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/node_tree.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Opens the largest office packages it can, inflates their XML parts once, and then times four
// ways of parsing those parts. A Package keeps both forms: the inflated bytes for plain expat, and
// the open package with the part names for the benchmarks that read through it on every iteration.
// The two lists run in parallel, one entry in each per part. All four rates are over the same
// total of inflated bytes, so they compare directly.
struct Package {
  std::string bytes;
  std::vector<std::u16string> parts; // the XML parts
  std::vector<std::string> inflated; // their bytes
  uint32_t id = 0;
  File *file = nullptr;
  Opc *opc = nullptr;
};

// The three largest .docx, .xlsx and .pptx packages of the corpus, opened.
std::vector<Package> &packages() {
  static std::vector<Package> all = [] {
    std::vector<Package> out;
    Kelda_Context *ctx = KeldaTest_context();
    Fs_initialise(ctx, Fs_Systems_registerFileFss);
    std::vector<std::pair<uintmax_t, std::filesystem::path>> files;
    for (const char *kind : {"docx", "xlsx", "pptx"}) {
      // With an error code, a folder that is missing yields no entries instead of throwing.
      std::error_code ec;
      for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(KELDA_CORPUS_DIR) / kind, ec))
        files.push_back({e.file_size(), e.path()});
    }
    // Sorting through reverse iterators puts the largest first, with the path deciding between
    // equal sizes.
    std::sort(files.rbegin(), files.rend());
    // The vector never holds more than three, so it does not reallocate, and the byte addresses
    // registered below stay valid. For the same reason a package is moved into place before it is
    // registered.
    out.reserve(3);
    for (const auto &f : files) {
      if (out.size() == 3) break;
      Package p;
      std::ifstream in(f.second, std::ios::binary);
      p.bytes.assign(std::istreambuf_iterator<char>(in), {});
      out.push_back(std::move(p));
      Package &q = out.back();
      FileVeneer_registerBlock(ctx, q.bytes.data(), (uint32_t)q.bytes.size(), (uint32_t)q.bytes.size(), nullptr,
                               &q.id);
      char text[64];
      snprintf(text, sizeof text, "file://root/RAM:%x/.zip", q.id);
      uint16_t *wide = ustrdupchar(text);
      Url *url = Url_createPrivate(wide);
      Pal_Mem_free(wide);
      if (File_open(url, File_Mode_Read, &q.file, nullptr, ctx) != 0 ||
          Opc_createFromFile(ctx, q.file, Opc_Mode_Read, &q.opc) != 0) {
        Url_destroy(url);
        // A package that does not open is dropped and does not count towards the three, so the
        // next largest is tried.
        out.pop_back();
        continue;
      }
      Url_destroy(url);
      uint16_t *names = nullptr;
      Opc_getAllPartNames(q.opc, &names);
      // The names lie one after another, each ended by a zero, and an empty name ends the list.
      for (const uint16_t *n = names; n != nullptr && *n != 0; n += ustrlen(n) + 1) {
        std::u16string name((const char16_t *)n);
        // Keeps names ending in .xml or .rels. For a name of four characters size() - 5 wraps
        // round to a huge value, which the test turns into position 0, as compare would throw for
        // a position past the end.
        if (name.size() < 4 || (name.compare(name.size() - 4, 4, u".xml") != 0 &&
                                name.compare(name.size() - 5 > name.size() ? 0 : name.size() - 5, 5, u".rels") != 0))
          continue;
        Opc_Part *part = nullptr;
        if (Opc_Part_open(q.opc, n, &part) != 0) continue;
        std::string bytes;
        unsigned char buffer[4096];
        size_t got = 0;
        while (Opc_Part_read(part, buffer, sizeof buffer, &got) == 0 && got > 0) bytes.append((char *)buffer, got);
        Opc_Part_close(part);
        q.parts.push_back(name);
        q.inflated.push_back(bytes);
      }
      Pal_Mem_free(names);
    }
    return out;
  }();
  return all;
}

int64_t totalBytes() {
  int64_t n = 0;
  for (const Package &p : packages())
    for (const std::string &b : p.inflated) n += (int64_t)b.size();
  return n;
}

// Handlers with no work in them: expat still has to make each call, so the runs that use them
// share that cost.
void XMLCALL noStart(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL noEnd(void *, const XML_Char *) {}
void XMLCALL noChars(void *, const XML_Char *, int) {}

void BM_ExpatAlone(benchmark::State &state) {
  for (auto _ : state) {
    for (const Package &p : packages()) {
      for (const std::string &bytes : p.inflated) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, noStart, noEnd);
        XML_SetCharacterDataHandler(parser, noChars);
        // The <= gives a part whose length is a multiple of 1024 one more call, of length 0, to
        // carry the final flag: 2048 bytes make calls of 1024, 1024 and 0, and 2500 bytes make
        // 1024, 1024 and 452.
        for (size_t at = 0; at <= bytes.size(); at += 1024) {
          size_t n = std::min<size_t>(1024, bytes.size() - at);
          if (XML_Parse(parser, bytes.data() + at, (int)n, n < 1024) != XML_STATUS_OK) break;
          if (n < 1024) break;
        }
        XML_ParserFree(parser);
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * totalBytes());
}

// Expat fed by the package's own part reader in 1024-byte reads: the floor
// that includes inflating the parts, as the part parser reads them.
void BM_ExpatFromParts(benchmark::State &state) {
  for (auto _ : state) {
    for (const Package &p : packages()) {
      for (const std::u16string &name : p.parts) {
        Opc_Part *part = nullptr;
        if (Opc_Part_open(p.opc, (const uint16_t *)name.c_str(), &part) != 0) continue;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, noStart, noEnd);
        XML_SetCharacterDataHandler(parser, noChars);
        char buffer[1024];
        size_t got = 0;
        for (;;) {
          if (Opc_Part_read(part, (unsigned char *)buffer, sizeof buffer, &got) != 0) break;
          // A read shorter than the buffer marks the end of the part and is passed as final; if
          // the part's last bytes fill the buffer exactly, the next read of 0 bytes does that.
          if (XML_Parse(parser, buffer, (int)got, got < sizeof buffer) != XML_STATUS_OK || got < sizeof buffer) break;
        }
        XML_ParserFree(parser);
        Opc_Part_close(part);
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * totalBytes());
}

void BM_PartParser(benchmark::State &state) {
  for (auto _ : state) {
    for (const Package &p : packages()) {
      for (const std::u16string &name : p.parts) {
        XML_Parser parser = nullptr;
        Ooxml_Parser_create(nullptr, nullptr, &parser);
        XML_SetElementHandler(parser, noStart, noEnd);
        XML_SetCharacterDataHandler(parser, noChars);
        // Gets the package and the part's name instead of bytes, so opening and reading the part
        // fall inside this call.
        Ooxml_Parser_parse(p.opc, parser, (const uint16_t *)name.c_str(), nullptr);
        Ooxml_Parser_destroy(parser);
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * totalBytes());
}

// This and the next two hand expat's events to the tree builder. They expect the XmlParser given
// to Ooxml_Parser_create as their user data.
void XMLCALL treeStart(void *d, const XML_Char *name, const XML_Char **attributes) {
  XmlParser_parserElementStart((XmlParser *)d, name, attributes);
}
void XMLCALL treeEnd(void *d, const XML_Char *) { XmlParser_parserElementEnd((XmlParser *)d); }
void XMLCALL treeChars(void *d, const XML_Char *s, int n) { XmlParser_parserCharacterDataHandler((XmlParser *)d, s, n); }

void BM_NodeTrees(benchmark::State &state) {
  for (auto _ : state) {
    for (const Package &p : packages()) {
      for (const std::u16string &name : p.parts) {
        XmlParser data;
        XmlParser_createParserData(&data, Ooxml_nameTables);
        XML_Parser parser = nullptr;
        Ooxml_Parser_create(&data, nullptr, &parser);
        // Needs the parser, which is itself created with data, so it comes after the create call
        // and before the parse.
        XmlParser_storeOffsets(&data, parser);
        XML_SetElementHandler(parser, treeStart, treeEnd);
        XML_SetCharacterDataHandler(parser, treeChars);
        Ooxml_Parser_parse(p.opc, parser, (const uint16_t *)name.c_str(), nullptr);
        // The parser goes first, as it was created with a pointer to data.
        Ooxml_Parser_destroy(parser);
        XmlParser_destroyXMLParserData(&data);
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * totalBytes());
}

} // namespace

BENCHMARK(BM_ExpatAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatFromParts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeTrees)->Unit(benchmark::kMillisecond);
