// Saving a workbook whose sheet shows twenty charts (three series of 2,000
// cached points each, over a 2,000-row sheet, written at start-up)
// unchanged as .xlsx: every chart part is rewritten from the model, its
// references and cached points from the cells. Beside it the floor:
// copying every part of the same package with the package layer alone
// (entries as stored, and inflated and deflated again). Counter
// "peak_MiB": the peak of engine bytes during the save.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "bench/package_copy.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/platform/memory/heap.h"

namespace {

// Python script that setUp writes out and runs with a folder, a row count and a chart count; it
// leaves source.xlsx in that folder. Column A holds the row number and columns B to D hold r * (k
// + 3) / 7.0. The charts' cached points use the same formula with i + 1 for the row, so caches and
// cells must be changed together: row 7 of column C is 7 * 4 / 7.0 = 4.0, and so is the cached
// point with idx 6 of the second series. One chart text serves all the parts, and chart k is
// anchored from row k * 16 to k * 16 + 15, so the frames don't overlap.
const char *const Maker = R"PY(
import sys, zipfile
folder, rows, charts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
def rels(items):
    return '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + \
        ''.join('<Relationship Id="%s" Type="%s%s" Target="%s"/>' % i for i in items) + '</Relationships>'
types = ''.join('<Override PartName="/xl/charts/chart%d.xml" ContentType="application/vnd.openxmlformats-officedocument.drawingml.chart+xml"/>' % (k + 1) for k in range(charts))
z = zipfile.ZipFile(folder + '/source.xlsx', 'w', zipfile.ZIP_DEFLATED)
z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>' + types + '</Types>')
z.writestr('_rels/.rels', rels([('rId1', REL + 'officeDocument', '', 'xl/workbook.xml')]))
z.writestr('xl/workbook.xml', '<?xml version="1.0"?><workbook %s><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>' % NS)
z.writestr('xl/_rels/workbook.xml.rels', rels([('rId1', REL + 'worksheet', '', 'worksheets/sheet1.xml')]))
out = ['<?xml version="1.0"?><worksheet %s><sheetData>' % NS]
for r in range(1, rows + 1):
    out.append('<row r="%d"><c r="A%d"><v>%d</v></c>%s</row>' % (r, r, r, ''.join(
        '<c r="%s%d"><v>%s</v></c>' % ('BCD'[k], r, (r * (k + 3)) / 7.0) for k in range(3))))
out.append('</sheetData><drawing r:id="d1"/></worksheet>')
z.writestr('xl/worksheets/sheet1.xml', ''.join(out))
z.writestr('xl/worksheets/_rels/sheet1.xml.rels', rels([('d1', REL + 'drawing', '', '../drawings/drawing1.xml')]))
anchors = []
for k in range(charts):
    anchors.append('<xdr:twoCellAnchor><xdr:from><xdr:col>5</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>12</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="%d" name="Chart %d"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" r:id="c%d"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>' % (k * 16, k * 16 + 15, k + 2, k + 1, k + 1))
z.writestr('xl/drawings/drawing1.xml', '<?xml version="1.0"?><xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">' + ''.join(anchors) + '</xdr:wsDr>')
z.writestr('xl/drawings/_rels/drawing1.xml.rels', rels([('c%d' % (k + 1), REL + 'chart', '', '../charts/chart%d.xml' % (k + 1)) for k in range(charts)]))
def series(k, column):
    pts = ''.join('<c:pt idx="%d"><c:v>%s</c:v></c:pt>' % (i, repr((i + 1) * (k + 3) / 7.0)) for i in range(rows))
    cats = ''.join('<c:pt idx="%d"><c:v>%d</c:v></c:pt>' % (i, i + 1) for i in range(rows))
    return ('<c:ser><c:idx val="%d"/><c:order val="%d"/><c:cat><c:numRef><c:f>Data!$A$1:$A$%d</c:f><c:numCache>'
            '<c:formatCode>General</c:formatCode><c:ptCount val="%d"/>%s</c:numCache></c:numRef></c:cat>'
            '<c:val><c:numRef><c:f>Data!$%s$1:$%s$%d</c:f><c:numCache><c:formatCode>General</c:formatCode>'
            '<c:ptCount val="%d"/>%s</c:numCache></c:numRef></c:val></c:ser>') % (k, k, rows, rows, cats, column, column, rows, rows, pts)
chart = ('<?xml version="1.0"?><c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart>'
         '<c:plotArea><c:lineChart><c:grouping val="standard"/>' + ''.join(series(k, 'BCD'[k]) for k in range(3)) +
         '<c:axId val="1"/><c:axId val="2"/></c:lineChart><c:catAx><c:axId val="1"/></c:catAx><c:valAx><c:axId val="2"/>'
         '</c:valAx></c:plotArea></c:chart></c:chartSpace>')
for k in range(charts):
    z.writestr('xl/charts/chart%d.xml' % (k + 1), chart)
z.close()
)PY";

// State that both benchmarks share. The result stays at -1 until load has run, so a set-up that
// stops early reads as a failed load.
struct Loaded {
  std::string dir;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  int result = -1;
};

Loaded loaded;

// Has the void pointer signature onSoftThread takes, but ignores the argument: its output goes to
// the global, where setUp reads it.
void load(void *) { loaded.result = loadSourceWorkbook(&loaded.doc, &loaded.root); }

// Exit handler. An empty dir means no folder was made, and then no command is run.
void removeFolder() {
  if (loaded.dir.empty()) return;
  std::string rm = "rm -rf '" + loaded.dir + "'";
  // Both outcomes end the function; a folder that can't be removed stays behind without a message.
  if (system(rm.c_str()) != 0) return;
}

// Does its work on the first call only, outside the timed loops. Later calls repeat the first
// outcome, so a failure is not retried and each benchmark that follows is skipped too.
bool setUp() {
  static bool done = false;
  if (done) return loaded.result == 0;
  done = true;
  if (!engineUp()) return false;
  // A writable array, because mkdtemp replaces the X characters in place; afterwards tmp holds the
  // real folder name.
  char tmp[] = "/tmp/bench-xlsx-chart-save-XXXXXX";
  if (mkdtemp(tmp) == nullptr) return false;
  loaded.dir = tmp;
  // Registered once the folder exists, so the failures further down are cleaned up as well. Exit
  // handlers run in reverse order, so this one runs before the destructor of the global loaded,
  // whose dir it reads.
  atexit(removeFolder);
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before Python opens it.
  std::ofstream(loaded.dir + "/make.py") << Maker;
  setenv("KELDA_DIRECTORY", tmp, 1);
  // 2000 rows and 20 charts: with three series each, that is 120,000 cached values and as many
  // cached categories.
  std::string command = "/usr/bin/python3 '" + loaded.dir + "/make.py' '" + loaded.dir + "' 2000 20";
  if (system(command.c_str()) != 0) return false;
  onSoftThread(load, nullptr);
  return loaded.result == 0;
}

// The argument points to the caller's int. Each call saves the same loaded document under the same
// name.
void saveOnce(void *result) {
  Url *target = workingFileUrl("saved.xlsx");
  *(int *)result = Edr_saveAs(engine, loaded.doc, target);
  // The Url is released whether or not the save succeeded.
  Url_destroy(target);
}

void BM_XlsxChartSave(benchmark::State &state) {
  if (!setUp()) return state.SkipWithError("the workbook did not load");
  // Reset after setUp, so that the peak reached while loading is not charged to the save.
  Heap_resetPeakAlloc();
  size_t before = Heap_getPeakAlloc();
  for (auto _ : state) {
    // Starts as a failure; only a save that returns 0 clears it.
    int result = -1;
    onSoftThread(saveOnce, &result);
    // SkipWithError does not leave the loop by itself, hence the return.
    if (result != 0) return state.SkipWithError("save failed");
  }
  // The highest peak over all iterations, not an average: a rise of 3,145,728 bytes is reported as
  // 3.0.
  state.counters["peak_MiB"] = (double)(Heap_getPeakAlloc() - before) / (1024.0 * 1024.0);
}

// Needs setUp for the source package on disk; the loaded document is not handed to the copy.
void BM_PackageCopy(benchmark::State &state) {
  if (!setUp()) return state.SkipWithError("the workbook did not load");
  for (auto _ : state) {
    Copy copy = {(int)state.range(0), -1};
    onSoftThread(copyOnce, &copy);
    if (copy.result != 0) return state.SkipWithError("copy failed");
  }
}

// The save runs on a soft thread: timed by the wall clock.
BENCHMARK(BM_XlsxChartSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Each Arg gives a separate run, its value reaching copyOnce as the first member of Copy.
BENCHMARK(BM_PackageCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
