// The styles and numbering parts of every corpus .docx read into their
// models and every style resolved (paragraph and run hierarchy, numbering,
// conversion into style rules), beside expat alone on the same (inflated)
// bytes: the floor.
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
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/wordml/numbering.h"
#include "libraries/ooxml/wordml/styles.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// The index is shared with Package::inflated: 0 for styles, 1 for numbering. char16_t gives the
// 16-bit units that the part names are passed as.
const char16_t *const kParts[2] = {u"/word/styles.xml", u"/word/numbering.xml"};

// bytes lies under the registered block and must stay where it is. opc is kept open after loading,
// because BM_StylesAndNumbering opens the parts again on every pass.
struct Package {
  std::string bytes;
  uint32_t id = 0;
  File *file = nullptr;
  Opc *opc = nullptr;
  std::string inflated[2]; // styles, numbering ("" when absent)
};

std::vector<Package> &packages() {
  static std::vector<Package> all = [] {
    std::vector<Package> out;
    Kelda_Context *ctx = KeldaTest_context();
    Fs_initialise(ctx, Fs_Systems_registerFileFss);
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With ec, a missing corpus folder gives an empty walk instead of an exception.
    for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(KELDA_CORPUS_DIR) / "docx", ec))
      files.push_back(e.path());
    std::sort(files.begin(), files.end());
    // This reserve is needed, not just quicker. Growing the vector would move the packages, and a
    // short std::string keeps its characters inside the object, so a registered address could
    // change. There is at most one package per file, so the vector never grows past this.
    out.reserve(files.size());
    for (const auto &f : files) {
      Package p;
      std::ifstream in(f, std::ios::binary);
      p.bytes.assign(std::istreambuf_iterator<char>(in), {});
      // Moved into its final place first, and registered from there, so that the address given to
      // the block is the one that lasts.
      out.push_back(std::move(p));
      Package &q = out.back();
      FileVeneer_registerBlock(ctx, q.bytes.data(), (uint32_t)q.bytes.size(), (uint32_t)q.bytes.size(), nullptr, &q.id);
      char text[64];
      snprintf(text, sizeof text, "file://root/RAM:%x/.docx", q.id);
      uint16_t *wide = ustrdupchar(text);
      Url *url = Url_createPrivate(wide);
      Pal_Mem_free(wide);
      bool ok = File_open(url, File_Mode_Read, &q.file, nullptr, ctx) == 0 &&
                Opc_createFromFile(ctx, q.file, Opc_Mode_Read, &q.opc) == 0;
      Url_destroy(url);
      if (!ok) {
        // A file that does not open as a package is taken out again; q refers to nothing after
        // this, hence the continue.
        out.pop_back();
        continue;
      }
      for (int k = 0; k < 2; k++) {
        Opc_Part *part = nullptr;
        // A package without this part keeps an empty string here, which BM_ExpatAlone skips.
        if (Opc_Part_open(q.opc, (const uint16_t *)kParts[k], &part) != 0) continue;
        unsigned char buffer[4096];
        size_t got = 0;
        while (Opc_Part_read(part, buffer, sizeof buffer, &got) == 0 && got > 0) q.inflated[k].append((char *)buffer, got);
        Opc_Part_close(part);
      }
    }
    return out;
  }();
  return all;
}

// The inflated bytes of one pass. Both benchmarks multiply it by their iterations, so their byte
// rates can be compared directly.
int64_t totalBytes() {
  int64_t n = 0;
  for (const Package &p : packages()) n += (int64_t)(p.inflated[0].size() + p.inflated[1].size());
  return n;
}

// Empty handlers: expat still makes its call for each element's start and end, but nothing is done
// with it.
void XMLCALL noStart(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL noEnd(void *, const XML_Char *) {}

void BM_ExpatAlone(benchmark::State &state) {
  for (auto _ : state) {
    for (const Package &p : packages()) {
      for (const std::string &bytes : p.inflated) {
        if (bytes.empty()) continue;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, noStart, noEnd);
        // Feeds 512 bytes at a time, and a piece shorter than that is flagged as the last. 1,300
        // bytes go as 512, 512 and 276; 1,024 bytes go as 512, 512 and a closing piece of 0, so
        // the parser is told of the end in either case.
        for (size_t at = 0;; at += 512) {
          size_t n = std::min<size_t>(512, bytes.size() - at);
          if (XML_Parse(parser, bytes.data() + at, (int)n, n < 512) != XML_STATUS_OK || n < 512) break;
        }
        XML_ParserFree(parser);
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * totalBytes());
}

// Each style is resolved as if an otherwise empty paragraph or run named it. numbering may be
// null, when the package has no such part.
void resolveAll(Styles *styles, Numbering *numbering) {
  for (int32_t i = 0; i < styles->count; i++) {
    StyleDefinition *d = styles->definitions[i];
    ParagraphPr p;
    ParagraphPr_initialise(nullptr, &p);
    RunPr r;
    RunPr_initialise(&r);
    // The type decides where the style is named: a paragraph style on p, a character style on r.
    // For other types, or a style without an id, both stay as initialised and are still resolved.
    if (d->styleId != nullptr && d->type == Styles_Paragraph) ParagraphPr_setPStyle(&p, d->styleId);
    if (d->styleId != nullptr && d->type == Styles_Character) RunPr_setRStyle(&r, d->styleId);
    // Paragraph before run, since the run's resolution is given the resolved p.
    Styles_Hierarchy_applyParagraphPr(nullptr, styles, numbering, nullptr, &p);
    Styles_Hierarchy_applyRunPr(nullptr, styles, &p, nullptr, &r);
    Edr_StyleRule *rule = nullptr;
    // The rule is made for the cost of making it and destroyed at once.
    if (ParagraphPr_Edr_transformToStyleRule(&p, &rule) == 0) Edr_StyleRule_destroy(rule);
    RunPr_finalise(&r);
    ParagraphPr_finalise(&p);
  }
}

void BM_StylesAndNumbering(benchmark::State &state) {
  // Both contexts are set up once, outside the timed loop. wc points at ooxml, so the two must
  // live equally long.
  Ooxml_Context ooxml = {};
  for (int i = 0; i < Ooxml_Slot_Count; i++) ooxml.names[i] = Ooxml_nameTables[i];
  Wordml_Context wc = {};
  wc.context = KeldaTest_context();
  wc.ooxml = &ooxml;
  for (auto _ : state) {
    for (const Package &p : packages()) {
      Opc_Part *part = nullptr;
      Styles *styles = nullptr;
      if (Opc_Part_open(p.opc, (const uint16_t *)kParts[0], &part) == 0) {
        Styles_createFromPart(&wc, part, &styles);
        Opc_Part_close(part);
      }
      // Set before the numbering part is read, so that its reader finds this package's styles
      // through the context. It is null when there is no styles part.
      wc.styles = styles;
      Numbering *numbering = nullptr;
      if (Opc_Part_open(p.opc, (const uint16_t *)kParts[1], &part) == 0) {
        Numbering_createFromPart(&wc, part, &numbering);
        Opc_Part_close(part);
      }
      if (styles != nullptr) resolveAll(styles, numbering);
      Numbering_destroy(numbering);
      Styles_destroy(styles);
      // The styles have just been destroyed; clearing the pointer keeps the next package from
      // reaching them through wc.
      wc.styles = nullptr;
    }
  }
  state.SetBytesProcessed(state.iterations() * totalBytes());
}

} // namespace

BENCHMARK(BM_ExpatAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StylesAndNumbering)->Unit(benchmark::kMillisecond);
