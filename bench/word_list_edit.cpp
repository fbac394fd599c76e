// Restarting a 10,000-item .docx list at its first item through the list
// handler of the edit context (members found, renumbered and every marker regenerated), beside
// the floor: walking the same paragraphs with the numbering counters alone
// (advance, number text, done), as the reader does.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "bench/bench_support.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/word/word_edit.h"
#include "libraries/export/wordml_edit.h"
#include "libraries/export/wordml_export.h"
#include "libraries/files/file_fss.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/ooxml/wordml/numbering.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

// Sets both the number of paragraphs in the generated package and the steps of the counter loop,
// so the two benchmarks cover the same amount of numbering.
constexpr int Items = 10000;

// Global because the exit handler in setUp captures nothing. It is constructed before that handler
// is registered, so it still exists when the handler runs.
std::string folder;
Edr *doc = nullptr;
Edr_Obj root = nullptr;
// A handle to the list's first paragraph, taken by load and kept for the rest of the program; both
// benchmarks start from it.
Edr_Obj first = nullptr;
bool loaded = false;

std::string shell(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char line[4096];
  while (fgets(line, sizeof line, p) != nullptr) out += line;
  pclose(p);
  return out;
}

// The package: one numbered list of Items paragraphs.
const char *kMake =
    "import zipfile,sys\n"
    "W='xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"'\n"
    "R='http://schemas.openxmlformats.org/officeDocument/2006/relationships/'\n"
    "item='<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>Item</w:t></w:r></w:p>'\n"
    "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
    "z.writestr('[Content_Types].xml','<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>')\n"
    "z.writestr('_rels/.rels','<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"'+R+'officeDocument\" Target=\"word/document.xml\"/></Relationships>')\n"
    "z.writestr('word/_rels/document.xml.rels','<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"'+R+'numbering\" Target=\"numbering.xml\"/></Relationships>')\n"
    "z.writestr('word/numbering.xml','<?xml version=\"1.0\"?><w:numbering '+W+'><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>')\n"
    "z.writestr('word/document.xml','<?xml version=\"1.0\"?><w:document '+W+'><w:body>'+item*int(sys.argv[2])+'</w:body></w:document>')\n"
    "z.close()\n";

// Runs on the soft thread and reports through loaded, which stays false on each early return. The
// document is kept open afterwards, so the benchmarks measure work on a loaded document and not
// the loading.
void load(void *) {
  if (Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  if (Fs_initialise(engine, Fs_Systems_registerFileFss) != 0) return;
  if (Edr_create(engine, &doc, &root) != 0) return;
  Url *url = Url_createFromUtf8("file://localhost/list.docx");
  File *file = nullptr;
  if (Edr_setSourceUrl(doc, url) == 0 && File_open(url, File_Mode_Read, &file, nullptr, engine) == 0) {
    Ooxml_Context *ooxml = nullptr;
    if (Ooxml_Context_create(engine, file, doc, root, &ooxml) == 0) {
      // Once translated, the document is used without the package, so the context and the file are
      // closed here whatever the result.
      loaded = Wordml_translateDoc(ooxml) == 0;
      Ooxml_Context_destroy(ooxml);
    }
    File_close(file);
  }
  Url_destroy(url);
  Edr_Obj body = nullptr;
  // Goes down from the root to its first child, the body, and from there to the body's first
  // child. The body's handle is given back, the paragraph's is kept.
  if (loaded) Edr_Obj_getFirstChild(doc, root, &body);
  if (body != nullptr) Edr_Obj_getFirstChild(doc, body, &first);
  if (body != nullptr) Edr_Obj_releaseHandle(doc, body);
  // A document without a first paragraph counts as not loaded, so the benchmarks needn't test
  // first for null.
  loaded = loaded && first != nullptr;
}

bool setUp() {
  static bool done = false;
  if (done) return loaded;
  // Set before the work starts, so a failed set-up isn't tried again; the next benchmark just gets
  // loaded, still false.
  done = true;
  if (!engineUp()) return false;
  char tmpl[] = "/tmp/kelda-listbench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return false;
  folder = tmpl;
  FILE *f = fopen((folder + "/make.py").c_str(), "w");
  if (f == nullptr) return false;
  fputs(kMake, f);
  fclose(f);
  // The second argument is how many times the script repeats its paragraph. Whether this worked
  // shows up later, when load tries to open list.docx.
  shell("/usr/bin/python3 '" + folder + "/make.py' '" + folder + "/list.docx' " + std::to_string(Items));
  setenv("KELDA_DIRECTORY", folder.c_str(), 1);
  onSoftThread(load, nullptr);
  atexit([] { shell("rm -rf '" + folder + "'"); });
  return loaded;
}

// Written on the soft thread by restart and countersAlone and read by the benchmark loops after
// onSoftThread returns.
int result = 0;
int moved = 0;

// Makes the edit, then counts the paragraphs it reached. The count is part of the timed work, a
// single walk over the body's children. Each call edits the same document again, starting from the
// list the last call left.
void restart(void *) {
  ListProperty record = {2, Edr_StyleV_Decimal, 1, 1, 0, 0};
  Word_Edit *context = nullptr;
  result = getEditContext(doc, &context);
  if (result == 0) result = Word_EditList_setListProp(context, first, &record);
  // The paragraphs that moved to the new list.
  Wordml_Paragraph *kept = (Wordml_Paragraph *)Export_privateRecord(doc, first, Wordml_Paragraph_destroy);
  // After the edit the first paragraph's list id names the list it is now in. Paragraphs with the
  // same id are counted as moved, so if the whole list followed, the count is 10,000.
  int32_t numId = kept != nullptr ? kept->pPr.numId : 0;
  Edr_Obj body = nullptr, p = nullptr;
  Edr_Obj_getFirstChild(doc, root, &body);
  if (body != nullptr) Edr_Obj_getFirstChild(doc, body, &p);
  moved = 0;
  while (p != nullptr) {
    Wordml_Paragraph *k = (Wordml_Paragraph *)Export_privateRecord(doc, p, Wordml_Paragraph_destroy);
    moved += k != nullptr && k->pPr.numId == numId;
    // The next sibling is fetched before the current handle is released, since the walk needs the
    // current one to find it.
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, p, &next);
    Edr_Obj_releaseHandle(doc, p);
    p = next;
  }
  if (body != nullptr) Edr_Obj_releaseHandle(doc, body);
}

// The floor: the counters of the paragraphs' list walked as the reader
// numbers them.
void countersAlone(void *) {
  Edr_Obj r = nullptr;
  Edr_getRoot(doc, &r);
  Wordml_Document *record = (Wordml_Document *)Export_privateRecord(doc, r, Wordml_Opaque_destroyDocument);
  Edr_Obj_releaseHandle(doc, r);
  // The list id is read again on each call because restart may have moved the paragraph to another
  // list since.
  Wordml_Paragraph *kept = (Wordml_Paragraph *)Export_privateRecord(doc, first, Wordml_Paragraph_destroy);
  Numbering_Instance *instance =
      record != nullptr && kept != nullptr ? Numbering_getInstance(record->numbering, kept->pPr.numId) : nullptr;
  // A missing document record, paragraph record or list instance all end here, and the benchmark
  // reports an error.
  if (instance == nullptr) {
    result = 1;
    return;
  }
  // Without the reset, each pass would go on from the counter values of the pass before.
  Numbering_Instance_resetValue(instance);
  // The level is 0 throughout, as in each generated paragraph. Every number text is a new
  // allocation, so it is freed within its step and 10,000 of them don't build up.
  for (int i = 0; i < Items; i++) {
    Numbering_Instance_updateValue(instance, 0);
    uint16_t *text = nullptr;
    Numbering_Instance_getNumberedText(instance, 0, &text);
    Pal_Mem_free(text);
    Numbering_Instance_useDone(instance, 0);
  }
  result = 0;
}

void BM_RestartListOf10000(benchmark::State &state) {
  if (!setUp()) {
    state.SkipWithError("the generated list did not load");
    return;
  }
  for (auto _ : state) {
    onSoftThread(restart, nullptr);
    if (result != 0) state.SkipWithError("restart failed");
  }
  // The figure of the last pass; a value below 10,000 means that part of the list stayed behind.
  state.counters["paragraphs_moved"] = moved;
}

void BM_NumberingCountersOf10000(benchmark::State &state) {
  if (!setUp()) {
    state.SkipWithError("the generated list did not load");
    return;
  }
  for (auto _ : state) {
    onSoftThread(countersAlone, nullptr);
    if (result != 0) state.SkipWithError("no numbering");
  }
}

// Fixed at two passes, so the library doesn't choose its own count. The second restarts the list
// that the first one made.
BENCHMARK(BM_RestartListOf10000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_NumberingCountersOf10000)->Unit(benchmark::kMillisecond);

} // namespace
