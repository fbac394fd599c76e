// The chart reader over every chart part of the corpus's chart documents
// and over a 10,000-point line chart written by xlsxwriter (create and
// emit), and the VML reader over the VML parts of drawing.docx and
// comments.xlsx (fed as a host feeds them, then emitted), each beside expat
// alone parsing the same bytes: the floor any reader of these parts pays.
// The parts are taken out of their packages with Python's zipfile.
//
// Measured on a shared, loaded machine: see the closing note of the change
// that added this program.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "libraries/drawingml/drawingml_chart.h"
#include "libraries/drawingml/drawingml_vml.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

// Collects everything the shell command writes to its standard output. A command that can't start
// gives an empty string, and its exit status isn't kept, so callers judge success by whether the
// output is empty.
std::string run(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char b[65536];
  // Appending by the byte count, not as a C string, keeps zero bytes and line ends as they came.
  // The length-prefixed records that members() parses depend on this.
  size_t n;
  while ((n = fread(b, 1, sizeof b, p)) > 0) out.append(b, n);
  pclose(p);
  return out;
}

// Members of packages matching a pattern, each as "<length>\n<bytes>".
std::vector<std::string> members(const std::string &pattern, const std::vector<std::string> &files) {
  // The script takes the pattern as its first argument and the packages as the rest. Sorting the
  // names gives the parts the same order in every run. re.match anchors at the start only, so a
  // pattern that must reach the end of the name needs its own $.
  std::string script = "import re,sys,zipfile\n"
                       "for f in sys.argv[2:]:\n"
                       "  z=zipfile.ZipFile(f)\n"
                       "  for n in sorted(z.namelist()):\n"
                       "    if re.match(sys.argv[1],n):\n"
                       "      d=z.read(n); sys.stdout.buffer.write(b'%d\\n'%len(d)+d)\n";
  FILE *f = fopen("/tmp/kelda-bench-vml.py", "w");
  if (f == nullptr) return {};
  fputs(script.c_str(), f);
  fclose(f);
  // The single quotes keep the shell from acting on the $, |, ( and backslash of a regular
  // expression. For the same reason neither a pattern nor a file name may hold a single quote.
  std::string command = "/usr/bin/python3 /tmp/kelda-bench-vml.py '" + pattern + "'";
  for (const std::string &file : files) command += " '" + std::string(KELDA_CORPUS_DIR) + file + "'";
  std::string all = run(command);
  std::vector<std::string> out;
  // Steps from record to record by length, since the parts are XML and may hold line ends
  // themselves. For "5\nhello3\nabc" the first line end is at 1, the part is the 5 bytes from 2,
  // and at moves to 7; the next line end is at 8, the part is "abc", and at reaches 12, the end.
  for (size_t at = 0; at < all.size();) {
    size_t nl = all.find('\n', at);
    if (nl == std::string::npos) break;
    size_t len = std::stoul(all.substr(at, nl - at));
    out.push_back(all.substr(nl + 1, len));
    at = nl + 1 + len;
  }
  return out;
}

// A separate flag, not parts.empty(), marks the work as done, so a corpus without matches is also
// remembered and Python isn't started again. The returned reference stays valid for the whole
// program.
const std::vector<std::string> &charts() {
  static std::vector<std::string> parts;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    parts = members(R"(^(xl|ppt|word)/charts/chart\d+\.xml$)",
                    {"/xlsx/WithChart.xlsx", "/xlsx/chart_sheet.xlsx", "/pptx/bar-chart.pptx"});
  }
  return parts;
}

// Here the empty string itself means "not made yet", so a failed generation is tried again on the
// next call, while a successful one is kept.
const std::string &bigChart() {
  static std::string part;
  if (part.empty()) {
    // The && chain runs the generator only in a freshly emptied directory, so a big.xml left by an
    // earlier run can't be read by mistake. KELDA_SOURCE_DIR must be a string literal, because it
    // is joined to its neighbours at compile time.
    run("rm -rf /tmp/kelda-bench-chart && mkdir -p /tmp/kelda-bench-chart && /usr/bin/python3 " KELDA_SOURCE_DIR
        "/libraries/drawingml/tests/chart_fixtures.py /tmp/kelda-bench-chart 10000");
    part = run("cat /tmp/kelda-bench-chart/big.xml");
  }
  return part;
}

const std::vector<std::string> &vmlParts() {
  static std::vector<std::string> parts;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    parts = members(R"(^xl/drawings/vmlDrawing\d+\.vml$)", {"/xlsx/comments.xlsx"});
    // The w:pict elements of drawing.docx, in one root element.
    std::vector<std::string> doc = members(R"(^word/document\.xml$)", {"/docx/drawing.docx"});
    if (!doc.empty()) {
      // The fragments cut out below lose the namespace declarations of the document they came
      // from, so the new root has to declare the prefixes they use.
      std::string wrapped = "<root xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                            "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                            "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
      // Copies each element with its closing tag, whose length is the 9 added below. With a start
      // at 100 and a closing tag at 140, 49 bytes are copied, 100 to 148, and the search goes on
      // from 140. Only tags written exactly as "<w:pict>", without attributes, are found.
      for (size_t at = 0; (at = doc[0].find("<w:pict>", at)) != std::string::npos;) {
        size_t end = doc[0].find("</w:pict>", at);
        if (end == std::string::npos) break;
        wrapped += doc[0].substr(at, end + 9 - at);
        at = end;
      }
      parts.push_back(wrapped + "</root>");
    }
  }
  return parts;
}

// Builds a context without a package behind it: the engine, the document and the name table of
// each namespace slot are set, and everything else stays zero.
Ooxml_Context contextFor(Edr *doc) {
  Ooxml_Context ooxml;
  memset(&ooxml, 0, sizeof ooxml);
  ooxml.context = engine;
  ooxml.document = doc;
  for (int k = 0; k < Ooxml_Slot_Count; k++) ooxml.names[k] = Ooxml_nameTables[k];
  return ooxml;
}

struct ChartWork {
  const std::vector<std::string> *parts;
  int read = 0;
};

// One timed pass, run on the soft thread: a new document is made, each part is read and emitted
// under the same root, and the document is destroyed, so nothing piles up between passes.
void readCharts(void *data) {
  ChartWork *w = (ChartWork *)data;
  // The document engine is started by the first pass that finds it missing; later passes skip
  // this.
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return;
  Edr_setStringDictionary(doc, Ustrdict_create(nullptr));
  Ooxml_Context ooxml = contextFor(doc);
  for (const std::string &part : *w->parts) {
    Drawingml_Chart *chart = nullptr;
    // A part that can't be read is passed over and not counted, so a drop in the "charts" counter
    // shows that the timing covers less work.
    if (Drawingml_Chart_createFromBytes(&chart, nullptr, &ooxml, part.data(), part.size()) != 0) continue;
    const int32_t box[4] = {0, 0, 0x50000, 0x38000};
    if (Drawingml_Chart_emitEdr(chart, doc, root, box, 0) == 0) w->read++;
    Drawingml_Chart_destroy(chart);
  }
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
}

// The state the expat callbacks share for one part. The prefix strings are filled in from the
// xmlns attributes and freed by readVml after the part is done; depth is the number of elements
// now open.
struct Feed {
  Vml_Info *vml;
  char *prefixes[Ooxml_Slot_Count];
  int depth;
};

void readVml(void *data) {
  int *drawn = (int *)data;
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return;
  Edr_setStringDictionary(doc, Ustrdict_create(nullptr));
  for (const std::string &part : vmlParts()) {
    Feed f = {};
    if (Vml_Info_create(engine, doc, f.prefixes, &f.vml) != 0) continue;
    XML_Parser p = nullptr;
    if (Ooxml_Parser_create(&f, nullptr, &p) == 0) {
      XML_SetElementHandler(
          p,
          [](void *u, const XML_Char *n, const XML_Char **a) {
            Feed *f = (Feed *)u;
            // Declarations come first, since an element may use a prefix that it declares itself
            // and the tag lookup below needs it.
            Ooxml_processXmlns(nullptr, f->prefixes, a, 0);
            // The root element opens the object and isn't passed on as an element. For a root
            // holding one shape, the root arrives at depth 0 and starts the object, the shape
            // arrives at depth 1 and starts an element.
            if (f->depth++ == 0) Vml_startObject(f->vml);
            else Vml_startElement(f->vml, Ooxml_getTagId(n, f->prefixes, Ooxml_nameTables), n, a);
          },
          [](void *u, const XML_Char *) {
            Feed *f = (Feed *)u;
            // Mirrors the start handler: closing the shape leaves depth 1 and is reported, closing
            // the root leaves 0 and is not.
            if (--f->depth > 0) Vml_endElement(f->vml);
          });
      XML_SetCharacterDataHandler(
          p, [](void *u, const XML_Char *t, int n) { Vml_characterData(((Feed *)u)->vml, t, n); });
      Ooxml_Parser_feed(p, part.data(), part.size(), 1);
      Ooxml_Parser_destroy(p);
    }
    // Each part is drawn into a group of its own under the root, and it is counted when its
    // emission returns 0.
    Edr_Obj target = nullptr;
    if (Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &target) == 0) {
      if (Vml_emitShape(f.vml, target, nullptr, nullptr, nullptr) == 0) (*drawn)++;
      Edr_Obj_releaseHandle(doc, target);
    }
    // The reader was given the prefix array when it was created, so it goes before the strings in
    // that array are freed.
    Vml_Info_destroy(f.vml);
    for (char *&prefix : f.prefixes) Pal_Mem_free(prefix);
  }
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
}

void expatFloor(benchmark::State &state, const std::vector<std::string> &parts) {
  if (parts.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  for (auto _ : state)
    for (const std::string &part : parts) {
      XML_Parser p = XML_ParserCreate(nullptr);
      // The empty handlers make expat call out for each element, so the floor includes the cost of
      // those calls but no work done in them.
      XML_SetElementHandler(p, [](void *, const XML_Char *, const XML_Char **) {}, [](void *, const XML_Char *) {});
      XML_Parse(p, part.data(), (int)part.size(), 1);
      XML_ParserFree(p);
    }
}

void chartBench(benchmark::State &state, const std::vector<std::string> &parts) {
  if (!engineUp() || parts.empty()) {
    state.SkipWithError("no engine or no parts");
    return;
  }
  ChartWork w;
  for (auto _ : state) {
    // Starting again from zero makes the counter below show the charts of the last pass, not a sum
    // over all iterations.
    w = ChartWork{&parts, 0};
    onSoftThread(readCharts, &w);
  }
  state.counters["charts"] = w.read;
}

void BM_ChartCorpus(benchmark::State &state) { chartBench(state, charts()); }
BENCHMARK(BM_ChartCorpus)->Unit(benchmark::kMillisecond);
void BM_ChartCorpusExpatFloor(benchmark::State &state) { expatFloor(state, charts()); }
BENCHMARK(BM_ChartCorpusExpatFloor)->Unit(benchmark::kMillisecond);

void BM_Chart10000Points(benchmark::State &state) {
  static std::vector<std::string> one;
  // The part is generated and copied here, ahead of the timed loop. If generation fails the vector
  // stays empty and chartBench skips with an error.
  if (one.empty() && !bigChart().empty()) one.push_back(bigChart());
  chartBench(state, one);
}
BENCHMARK(BM_Chart10000Points)->Unit(benchmark::kMillisecond);
void BM_Chart10000PointsExpatFloor(benchmark::State &state) {
  static std::vector<std::string> one;
  if (one.empty() && !bigChart().empty()) one.push_back(bigChart());
  expatFloor(state, one);
}
BENCHMARK(BM_Chart10000PointsExpatFloor)->Unit(benchmark::kMillisecond);

void BM_VmlParts(benchmark::State &state) {
  // Calling vmlParts() here also loads the parts before timing starts; readVml calls it again
  // inside the loop and then gets the stored list.
  if (!engineUp() || vmlParts().empty()) {
    state.SkipWithError("no engine or no corpus");
    return;
  }
  int drawn = 0;
  for (auto _ : state) {
    drawn = 0;
    onSoftThread(readVml, &drawn);
  }
  state.counters["drawings"] = drawn;
}
BENCHMARK(BM_VmlParts)->Unit(benchmark::kMillisecond);
void BM_VmlPartsExpatFloor(benchmark::State &state) { expatFloor(state, vmlParts()); }
BENCHMARK(BM_VmlPartsExpatFloor)->Unit(benchmark::kMillisecond);

} // namespace
