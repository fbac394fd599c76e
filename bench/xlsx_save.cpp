// Saving a workbook of one 100,000 x 10 sheet (or of fewer rows, counter
// "rows", when that does not fit the engine's memory) (eight number columns, a
// column of shared strings and a shared-formula column, written at
// start-up) unchanged as .xlsx, beside copying every part of the same
// package into a new one with the package layer alone (the floor: entries
// as stored, and entries inflated and deflated again) and
// openpyxl's load and save of it (the peer, timed once at start-up and
// reported as the counter "openpyxl_s"). Counter "peak_MiB": the peak of
// engine bytes during the save. BM_DeflateSavedSheet: the bare cost of the
// save's largest part, zlib's deflate of the saved sheet's XML (raw, as a
// ZIP entry, fed in the 4 KiB pieces the XML writer gives) at the level the
// package writer uses (6) and at 9 (Arg); counter "MB" the XML's size,
// "ratio" the deflated size over it.
//
// Figures (release, the shared machine, 100,000 rows): with each 4 KiB
// piece sync-flushed at level 9, the save 5,756 ms and the inflating copy
// 4,894 ms; unflushed at level 6, 1,930 ms and 1,158 ms. The deflate alone
// of the 35.7 MB of sheet XML: 859 ms at level 6 (ratio 0.132), 4,247 ms
// at level 9 (0.124).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/package_copy.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/opc.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/spreadsheetml.h"

namespace {

const char *const Maker = R"PY(
import sys, time, zipfile
folder = sys.argv[1]
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
rows = int(sys.argv[2])
strings = ['text number %d of the column' % i for i in range(1000)]
z = zipfile.ZipFile(folder + '/source.xlsx', 'w', zipfile.ZIP_DEFLATED)
z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
z.writestr('_rels/.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
z.writestr('xl/workbook.xml', '<?xml version="1.0"?><workbook %s><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>' % NS)
z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
z.writestr('xl/sharedStrings.xml', '<?xml version="1.0"?><sst %s count="%d" uniqueCount="%d">%s</sst>' % (
    NS, rows, len(strings), ''.join('<si><t>%s</t></si>' % s for s in strings)))
out = ['<?xml version="1.0"?><worksheet %s><sheetData>' % NS]
for r in range(1, rows + 1):
    cells = ''.join('<c r="%s%d"><v>%s</v></c>' % ('ABCDEFGH'[k], r, (r * 7 + k) if k % 2 == 0 else (r + k) / 8.0)
                    for k in range(8))
    cells += '<c r="I%d" t="s"><v>%d</v></c>' % (r, r % len(strings))
    f = '<f t="shared" ref="J1:J%d" si="0">A1+B1*2</f>' % rows if r == 1 else '<f t="shared" si="0"/>'
    cells += '<c r="J%d">%s<v>%d</v></c>' % (r, f, r)
    out.append('<row r="%d">%s</row>' % (r, cells))
out.append('</sheetData></worksheet>')
z.writestr('xl/worksheets/sheet1.xml', ''.join(out))
z.close()
try:
    import openpyxl
    start = time.perf_counter()
    wb = openpyxl.load_workbook(folder + '/source.xlsx')
    wb.save(folder + '/peer.xlsx')
    print('%f' % (time.perf_counter() - start))
except Exception:
    print('-1')
)PY";

struct Loaded {
  std::string dir;
  double openpyxlSeconds = -1;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  int result = -1;
  int rows = 0;
};

Loaded loaded;


void load(void *) {
  if (loaded.doc != nullptr) {
    Edr_Obj_releaseHandle(loaded.doc, loaded.root);
    Edr_destroy(loaded.doc);
    loaded.doc = nullptr;
  }
  loaded.result = loadSourceWorkbook(&loaded.doc, &loaded.root);
}

void removeFolder() {
  if (loaded.dir.empty()) return;
  std::string rm = "rm -rf '" + loaded.dir + "'";
  if (system(rm.c_str()) != 0) return;
}

bool setUp() {
  static bool done = false;
  if (done) return loaded.result == 0;
  done = true;
  if (!engineUp()) return false;
  char tmp[] = "/tmp/bench-xlsx-save-XXXXXX";
  if (mkdtemp(tmp) == nullptr) return false;
  loaded.dir = tmp;
  atexit(removeFolder);
  std::ofstream(loaded.dir + "/make.py") << Maker;
  setenv("KELDA_DIRECTORY", tmp, 1);
  // The workbook of 100,000 rows when it fits the engine's memory, else
  // one of 10,000 rows.
  for (int rows : {100000, 10000}) {
    std::string command =
        "/usr/bin/python3 '" + loaded.dir + "/make.py' '" + loaded.dir + "' " + std::to_string(rows);
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return false;
    char line[64] = {};
    if (fgets(line, sizeof line, p) != nullptr) loaded.openpyxlSeconds = atof(line);
    if (pclose(p) != 0) return false;
    onSoftThread(load, nullptr);
    loaded.rows = rows;
    if (loaded.result == 0) return true;
  }
  return false;
}

void saveOnce(void *result) {
  Url *target = workingFileUrl("saved.xlsx");
  *(int *)result = Edr_saveAs(engine, loaded.doc, target);
  Url_destroy(target);
}

void BM_XlsxSaveUnchanged(benchmark::State &state) {
  if (!setUp()) return state.SkipWithError("the workbook did not load");
  Heap_resetPeakAlloc();
  size_t before = Heap_getPeakAlloc();
  for (auto _ : state) {
    int result = -1;
    onSoftThread(saveOnce, &result);
    if (result != 0) return state.SkipWithError("save failed");
  }
  state.counters["peak_MiB"] = (double)(Heap_getPeakAlloc() - before) / (1024.0 * 1024.0);
  state.counters["openpyxl_s"] = loaded.openpyxlSeconds;
  state.counters["rows"] = loaded.rows;
}

void BM_PackageCopy(benchmark::State &state) {
  if (!setUp()) return state.SkipWithError("the workbook did not load");
  for (auto _ : state) {
    Copy copy = {(int)state.range(0), -1};
    onSoftThread(copyOnce, &copy);
    if (copy.result != 0) return state.SkipWithError("copy failed");
  }
}

// The saved sheet's XML, read back by the Python peer from a save made for
// it; empty when there is none.
std::vector<unsigned char> savedSheetXml() {
  int result = -1;
  onSoftThread(saveOnce, &result);
  std::vector<unsigned char> xml;
  if (result != 0) return xml;
  std::string command = "/usr/bin/python3 -c \"import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile("
                        "sys.argv[1]).read('xl/worksheets/sheet1.xml'))\" '" +
                        loaded.dir + "/saved.xlsx'";
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return xml;
  unsigned char buffer[65536];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, p)) > 0;) xml.insert(xml.end(), buffer, buffer + got);
  if (pclose(p) != 0) xml.clear();
  return xml;
}

void BM_DeflateSavedSheet(benchmark::State &state) {
  if (!setUp()) return state.SkipWithError("the workbook did not load");
  static std::vector<unsigned char> xml = savedSheetXml();
  if (xml.empty()) return state.SkipWithError("no saved sheet");
  std::vector<unsigned char> out(deflateBound(nullptr, (uLong)xml.size()) + 4096);
  size_t made = 0;
  for (auto _ : state) {
    z_stream z = {};
    if (deflateInit2(&z, (int)state.range(0), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      return state.SkipWithError("deflateInit2 failed");
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    for (size_t at = 0; at < xml.size(); at += 4096) {
      z.next_in = xml.data() + at;
      z.avail_in = (uInt)std::min<size_t>(4096, xml.size() - at);
      deflate(&z, Z_NO_FLUSH);
    }
    deflate(&z, Z_FINISH);
    made = z.total_out;
    deflateEnd(&z);
  }
  state.counters["MB"] = (double)xml.size() / 1e6;
  state.counters["ratio"] = (double)made / (double)xml.size();
}

// The save runs on a soft thread: timed by the wall clock.
BENCHMARK(BM_XlsxSaveUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PackageCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DeflateSavedSheet)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
