// The XML walker beside expat alone, both with empty handlers, on the same
// generated document of about 24 MB; and one long attribute value (1, 2 and
// 3 MB, under the bound on one token) fed in 1 KB chunks, through the
// walker and to expat directly, whose cost grows with the square of the
// value's length.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

#include "libraries/streams/xml_walk.h"

namespace {

// The static is filled on the first call and every later call returns the same string. Both
// benchmarks using it call this before their timed loop, so building the text is not measured.
const std::string &document() {
  static std::string doc = [] {
    std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<w:document xmlns:w=\"urn:w\"><w:body>";
    // The shift binds before the comparison, so the limit is 25,165,824 bytes. It is tested before
    // each paragraph is added, so the text runs past it by less than one paragraph, plus the
    // closing tags.
    for (int i = 0; d.size() < 24u << 20; i++) {
      d += "<w:p w:rsidR=\"00A1" + std::to_string(i % 97) + "\"><w:pPr><w:jc w:val=\"center\"/>"
           "</w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Paragraph " +
           std::to_string(i) + " with some text &amp; an entity.</w:t></w:r></w:p>";
    }
    return d + "</w:body></w:document>";
  }();
  return doc;
}

const size_t kChunk = 64 * 1024;

int noStart(Xml_Walk *, Xml_Walk_Node *, int *, int *) { return 0; }
int noEnd(Xml_Walk *, Xml_Walk_Node *, int *) { return 0; }
int noChars(Xml_Walk *, Xml_Walk_Node *, const char *, int) { return 0; }

// Creating the walker, registering the handlers and destroying it are inside the timed loop, as
// the parser's set-up is in BM_ExpatAlone.
void BM_Walker(benchmark::State &state) {
  const std::string &doc = document();
  for (auto _ : state) {
    Xml_Walk *w;
    Xml_Walk_create(&w);
    Xml_Walk_registerStartElementEvent(w, noStart);
    Xml_Walk_registerEndElementEvent(w, noEnd);
    Xml_Walk_registerCharDataEvent(w, noChars);
    int r = 0;
    // The document is slightly over 24 MiB, so this makes 384 full chunks and one short one, which
    // std::min cuts to the bytes left. A nonzero result ends the feeding early.
    for (size_t i = 0; i < doc.size() && r == 0; i += kChunk)
      r = Xml_Walk_parse(w, doc.data() + i, std::min(kChunk, doc.size() - i), 0);
    // Ends the document with an empty last piece. This runs even after a failed chunk, so the
    // result is or-ed in: a plain assignment could replace the earlier failure with 0.
    r |= Xml_Walk_parse(w, "", 0, 1);
    Xml_Walk_destroy(w);
    if (r != 0) state.SkipWithError("walk failed");
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)doc.size());
}

void XMLCALL expatStart(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL expatEnd(void *, const XML_Char *) {}
void XMLCALL expatChars(void *, const XML_Char *, int) {}

void BM_ExpatAlone(benchmark::State &state) {
  const std::string &doc = document();
  for (auto _ : state) {
    XML_Parser p = XML_ParserCreateNS(nullptr, ':');
    XML_SetElementHandler(p, expatStart, expatEnd);
    XML_SetCharacterDataHandler(p, expatChars);
    XML_Status s = XML_STATUS_OK;
    for (size_t i = 0; i < doc.size() && s == XML_STATUS_OK; i += kChunk)
      s = XML_Parse(p, doc.data() + i, (int)std::min(kChunk, doc.size() - i), 0);
    // Only the final flag lets expat report a document that stops short, such as one with an
    // unclosed element.
    if (s == XML_STATUS_OK) s = XML_Parse(p, "", 0, 1);
    XML_ParserFree(p);
    if (s != XML_STATUS_OK) state.SkipWithError("parse failed");
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)doc.size());
}

// "<r a=\"" and n bytes of value, then its end.
std::string longValue(size_t n) { return "<r a=\"" + std::string(n, 'x') + "\"/>"; }
const size_t kSmallChunk = 1024;

void BM_WalkerLongValue(benchmark::State &state) {
  // The argument counts MiB: 1 gives a value of 1,048,576 bytes and a document of 1,048,585 with
  // the 9 bytes of markup.
  const std::string doc = longValue((size_t)state.range(0) << 20);
  for (auto _ : state) {
    Xml_Walk *w;
    Xml_Walk_create(&w);
    Xml_Walk_registerStartElementEvent(w, noStart);
    int r = 0;
    // The start tag stays incomplete until the last chunk, which holds the value's final 6 bytes
    // and the 3 that close the tag. With an argument of 1 that is call 1,025.
    for (size_t i = 0; i < doc.size() && r == 0; i += kSmallChunk)
      r = Xml_Walk_parse(w, doc.data() + i, std::min(kSmallChunk, doc.size() - i), 0);
    r |= Xml_Walk_parse(w, "", 0, 1);
    Xml_Walk_destroy(w);
    if (r != 0) state.SkipWithError("walk failed");
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)doc.size());
}

void BM_ExpatAloneLongValue(benchmark::State &state) {
  const std::string doc = longValue((size_t)state.range(0) << 20);
  for (auto _ : state) {
    XML_Parser p = XML_ParserCreateNS(nullptr, ':');
    XML_SetElementHandler(p, expatStart, expatEnd);
    XML_Status s = XML_STATUS_OK;
    for (size_t i = 0; i < doc.size() && s == XML_STATUS_OK; i += kSmallChunk)
      s = XML_Parse(p, doc.data() + i, (int)std::min(kSmallChunk, doc.size() - i), 0);
    if (s == XML_STATUS_OK) s = XML_Parse(p, "", 0, 1);
    XML_ParserFree(p);
    if (s != XML_STATUS_OK) state.SkipWithError("parse failed");
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)doc.size());
}

} // namespace

// Each Arg is a separate run, read back through state.range(0). Only 1 and 2 have an expat run to
// compare with.
BENCHMARK(BM_WalkerLongValue)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatAloneLongValue)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatAlone)->Unit(benchmark::kMillisecond);
