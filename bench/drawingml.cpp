// Every shape of the aascu deck's slides fed, as the presentation reader
// feeds them, into drawing contexts and drawn into a document (theme
// parsed first), beside expat alone parsing the same slide parts: the floor
// any reader of these parts pays. The parts are taken out of the package
// with Python's zipfile and held in memory.
//
// Measured on a shared, loaded machine: see the closing note of the change
// that added this program (ratio to the floor and the peak of engine bytes
// after each slide, reported as the counter "peakKiB").
#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/start/kelda_start.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

// Compares drawing a whole deck with merely parsing it. parts() extracts the theme and slides once
// and keeps them for both benchmarks. For each iteration drawDeck makes a new document, parses the
// theme and streams every slide through expat into a fresh Host, which turns the element events
// into shape contexts and draws them. A Work record carries the shape count and peak memory back
// from the soft thread. The floor benchmark gives the same strings to expat with empty handlers.
const char *kDeck = "/pptx/aascu.org_workarea_downloadasset.aspx_id=5864.pptx";

struct Parts {
  std::string theme;
  std::vector<std::string> slides;
};

// Reads blocks by length, not lines, so zero bytes survive; parts() finds its records by byte
// counts and would lose its place if one were dropped.
std::string run(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char b[65536];
  size_t n;
  while ((n = fread(b, 1, sizeof b, p)) > 0) out.append(b, n);
  pclose(p);
  return out;
}

// The theme and the slides in number order, each as "<length>\n<bytes>".
const Parts &parts() {
  static Parts p;
  static bool loaded = false;
  if (loaded) return p;
  // Set before the attempt, so a failure is not retried; the slides then stay empty, which both
  // benchmarks test for.
  loaded = true;
  // Sorting on the number as an integer puts slide2 before slide10, which a sort by name would
  // not. The theme goes out first, and the reading loop relies on that.
  std::string script =
      "import re,sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
      "n=sorted((int(m.group(1)),x) for x in z.namelist() for m in [re.match(r'ppt/slides/slide(\\d+)\\.xml$',x)] if m)\n"
      "for name in ['ppt/theme/theme1.xml']+[x for _,x in n]:\n"
      "  d=z.read(name); sys.stdout.buffer.write(b'%d\\n'%len(d)+d)\n";
  FILE *f = fopen("/tmp/kelda-bench-dml.py", "w");
  if (f == nullptr) return p;
  fputs(script.c_str(), f);
  fclose(f);
  std::string all = run("/usr/bin/python3 /tmp/kelda-bench-dml.py '" + std::string(KELDA_CORPUS_DIR) + kDeck + "'");
  // For "5\nhello3\nabc" the first newline is at 1, so the part is "hello" and at moves to 7; the
  // next newline is at 8, the part is "abc" and at becomes 12, the end.
  for (size_t at = 0; at < all.size();) {
    size_t nl = all.find('\n', at);
    if (nl == std::string::npos) break;
    size_t len = std::stoul(all.substr(at, nl - at));
    std::string part = all.substr(nl + 1, len);
    if (p.theme.empty()) p.theme = part;
    else p.slides.push_back(part);
    at = nl + 1 + len;
  }
  return p;
}

// Streams a slide and draws each top-level shape of its shape tree.
struct Host {
  Ooxml_Context *ooxml;
  Drawingml_Theme *theme;
  Edr_Obj parent;
  // Namespace prefixes by slot, filled from the slide's root element, lent to each shape context
  // and released by the destructor.
  char *prefixes[Ooxml_Slot_Count] = {};
  // Local names of the open elements, outermost first.
  std::vector<std::string> path;
  // Size of path when the current shape opened; the end tag that finds the same size closes the
  // shape.
  int shapeDepth = 0;
  Drawingml_AutoShape *current = nullptr;
  int shapes = 0;

  // Drops the prefix: "p:spTree" gives "spTree", and a name with no colon comes back whole.
  static std::string local(const char *n) {
    const char *c = strrchr(n, ':');
    return c != nullptr ? c + 1 : n;
  }
  void start(const char *name, const char **a) {
    // Copied before the push, while the last entry is still the parent.
    std::string parentName = path.empty() ? "" : path.back();
    path.push_back(local(name));
    if (path.size() == 1) Ooxml_processXmlns(nullptr, prefixes, a, 1);
    // An open shape takes every element inside it, so a shape nested in a group goes to the
    // group's context and gets none of its own.
    if (current != nullptr) {
      Drawingml_AutoShape_addStartElement(current, name, a);
      return;
    }
    // The two excluded children of the tree hold the tree's own properties and are not shapes.
    if (parentName != "spTree" || path.back() == "nvGrpSpPr" || path.back() == "grpSpPr") return;
    if (!Drawingml_AutoShape_createContext(&current, ooxml, prefixes, nullptr, parent, theme)) return;
    shapeDepth = (int)path.size();
    Drawingml_AutoShape_addStartElement(current, name, a);
  }
  void end() {
    if (current != nullptr) {
      Drawingml_AutoShape_addEndElement(current);
      // With sld, cSld, spTree and sp open the depth is 4. A child's end tag is seen at 5 and
      // passes by; the one for sp is seen at 4 and draws the shape. This works because the pop
      // comes after the test.
      if ((int)path.size() == shapeDepth) {
        Drawingml_AutoShape_setDataComplete(current);
        Drawingml_AutoShape_draw(&current, 1);
        Drawingml_AutoShape_destroyContext(&current);
        shapes++;
      }
    }
    path.pop_back();
  }
  ~Host() { Ooxml_clearXmlns(prefixes); }
};

struct Work {
  int shapes = 0;
  size_t peak = 0;
};

void drawDeck(void *data) {
  Work *w = (Work *)data;
  // This runs again for every iteration, so the engine is started only when it is not up yet.
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return;
  Edr_setStringDictionary(doc, Ustrdict_create(nullptr));
  Ooxml_Context ooxml;
  // The context is filled by hand, with no package behind it; zeroing first leaves the fields not
  // set below empty.
  memset(&ooxml, 0, sizeof ooxml);
  ooxml.context = engine;
  ooxml.document = doc;
  ooxml.fileType = 46;
  for (int k = 0; k < Ooxml_Slot_Count; k++) ooxml.names[k] = Ooxml_nameTables[k];
  Drawingml_Theme theme;
  Drawingml_Theme_initialise(&theme, &ooxml, nullptr);
  Drawingml_Theme_parseBytes(&theme, parts().theme.data(), parts().theme.size());
  for (const std::string &slide : parts().slides) {
    Host h;
    h.ooxml = &ooxml, h.theme = &theme, h.parent = root;
    XML_Parser p = nullptr;
    if (Ooxml_Parser_create(&h, nullptr, &p) != 0) continue;
    XML_SetElementHandler(
        p, [](void *u, const XML_Char *n, const XML_Char **a) { ((Host *)u)->start(n, a); },
        [](void *u, const XML_Char *) { ((Host *)u)->end(); });
    // Text outside a shape has nowhere to go and is dropped.
    XML_SetCharacterDataHandler(p, [](void *u, const XML_Char *t, int n) {
      Host *h = (Host *)u;
      if (h->current != nullptr) Drawingml_AutoShape_addCharacterData(h->current, t, n);
    });
    Ooxml_Parser_feed(p, slide.data(), slide.size(), 1);
    Ooxml_Parser_destroy(p);
    w->shapes += h.shapes;
    // Sampled after each slide while the document still holds everything drawn so far, so memory
    // that rises and falls within a slide is not seen.
    w->peak = std::max(w->peak, Pal_Mem_Test_allocatedBytes());
  }
  Drawingml_Theme_finalise(&theme);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
}

void BM_DrawingmlDrawDeck(benchmark::State &state) {
  // Calling parts() here also keeps the Python extraction out of the timed loop.
  if (!engineUp() || parts().slides.empty()) {
    state.SkipWithError("no engine or no corpus");
    return;
  }
  Work w;
  for (auto _ : state) {
    // Starting afresh makes the counters describe the last iteration, not a sum over all of them.
    w = Work();
    onSoftThread(drawDeck, &w);
  }
  state.counters["shapes"] = w.shapes;
  state.counters["peakKiB"] = (double)w.peak / 1024.0;
}
BENCHMARK(BM_DrawingmlDrawDeck)->Unit(benchmark::kMillisecond);

void BM_DrawingmlExpatFloor(benchmark::State &state) {
  if (parts().slides.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  for (auto _ : state) {
    for (const std::string &slide : parts().slides) {
      XML_Parser p = XML_ParserCreate(nullptr);
      // The empty handlers keep expat's callback cost in the floor.
      XML_SetElementHandler(p, [](void *, const XML_Char *, const XML_Char **) {}, [](void *, const XML_Char *) {});
      XML_Parse(p, slide.data(), (int)slide.size(), 1);
      XML_ParserFree(p);
    }
  }
}
BENCHMARK(BM_DrawingmlExpatFloor)->Unit(benchmark::kMillisecond);

} // namespace
