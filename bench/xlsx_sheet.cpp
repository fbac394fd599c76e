// A workbook of one 100,000 x 10 sheet (eight number columns, a column of
// shared strings and a shared-formula column, written at start-up) read
// through the .xlsx import driver into its sheet table, beside expat alone
// on the same inflated worksheet and shared-string bytes (the floor) and
// openpyxl's read-only load of every cell (the peer, timed once at start-up
// and reported as the counter "openpyxl_s"). Counters: the peak of engine
// bytes ("peak_MiB"), the engine bytes the document holds once read
// ("held_MiB"; after a failed import, what the failure left) and the
// import's result ("result", 1 when the sheet does not fit the engine's
// memory). The same sheet with its formula column written without results
// is read too (each result worked out), and the same sheet with a
// dimension element naming its used range, as most writers give one (the
// reader takes room for the cells by it rather than by counting them). Two hostile sheets are timed too:
// 100,000 cells in reverse order, one cell at the last address under a
// bordered column span of every column, and the same cell under 2,062 rows
// styled with borders and a fill (every 97th to 200,000), alone or with the
// bordered columns. KELDA_BENCH_XLSX_ROWS sets another
// row count for the big sheet, to find the largest that fits.
//
// The corner cell's sheet holds its million row lines as runs of alike
// lines: held 16.45 MiB (a 16-byte line for each row) -> 0.45 MiB, peak
// 16.6 -> 0.58 MiB (KELDA_BENCH_XLSX_ROWS=1000, one run each).
// The styled rows' sheet builds each pass over the column lines once for
// the lines alike, the rows' sides on a line at once: more than 280 s (not
// finished) -> 29.5 ms, held 0.91 MiB, peak 1.19 MiB; with every column
// bordered too, 220 ms, held 0.66 MiB, peak 1.03 MiB.
// A bordered column span's row lines laid a stretch of rows without cells
// at a time (each of the million row lines was stored, owned and shared
// again: about 1.05 million allocations): BM_HostileStyledRowsAndColumns
// 176 -> 24.6 ms, BM_HostileCornerCell 94.3 -> 1.0 ms (held and peak
// unchanged).
#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "bench/bench_process.h"
#include "bench/xlsx_read.h"

namespace {

struct Workbooks {
  std::string folder, big, unvalued, dimensioned, reversed, corner, rows, grid; // package paths
  std::string parts;                          // the big one's sheet and string bytes
  double openpyxlSeconds = -1;
  bool ready = false;
};

const char *const Maker = R"PY(
import os, sys, time, zipfile
folder = sys.argv[1]
NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
def package(path, sheet, sst=None, styles=None):
    z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)
    z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>')
    z.writestr('_rels/.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    z.writestr('xl/workbook.xml', '<?xml version="1.0"?><workbook %s><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>' % NS)
    rels = '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
    if sst is not None:
        rels += '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
        z.writestr('xl/sharedStrings.xml', sst)
    if styles is not None:
        rels += '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
        z.writestr('xl/styles.xml', styles)
    z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>' % rels)
    z.writestr('xl/worksheets/sheet1.xml', sheet)
    z.close()
rows = int(os.environ.get('KELDA_BENCH_XLSX_ROWS', '100000'))
strings = ['text number %d of the column' % i for i in range(1000)]
sst = '<?xml version="1.0"?><sst %s count="%d" uniqueCount="%d">%s</sst>' % (
    NS, rows, len(strings), ''.join('<si><t>%s</t></si>' % s for s in strings))
out = ['<?xml version="1.0"?><worksheet %s><sheetData>' % NS]
unvalued = [out[0]]
for r in range(1, rows + 1):
    cells = ''.join('<c r="%s%d"><v>%s</v></c>' % ('ABCDEFGH'[k], r, (r * 7 + k) if k % 2 == 0 else (r + k) / 8.0)
                    for k in range(8))
    cells += '<c r="I%d" t="s"><v>%d</v></c>' % (r, r % len(strings))
    f = '<f t="shared" ref="J1:J%d" si="0">A1+B1*2</f>' % rows if r == 1 else '<f t="shared" si="0"/>'
    unvalued.append('<row r="%d">%s<c r="J%d">%s</c></row>' % (r, cells, r, f))
    cells += '<c r="J%d">%s<v>%d</v></c>' % (r, f, r)
    out.append('<row r="%d">%s</row>' % (r, cells))
out.append('</sheetData></worksheet>')
unvalued.append(out[-1])
sheet = ''.join(out)
package(folder + '/big.xlsx', sheet, sst)
package(folder + '/unvalued.xlsx', ''.join(unvalued), sst)
del unvalued
dimension = '<dimension ref="A1:J%d"/><sheetData>' % rows
package(folder + '/dimensioned.xlsx', sheet.replace('<sheetData>', dimension, 1), sst)
open(folder + '/parts.xml', 'w').write(sheet + sst)
reverse = ['<?xml version="1.0"?><worksheet %s><sheetData>' % NS]
for r in range(rows, 0, -1):
    reverse.append('<row r="%d"><c r="A%d"><v>%d</v></c></row>' % (r, r, r))
reverse.append('</sheetData></worksheet>')
package(folder + '/reversed.xlsx', ''.join(reverse))
styles = '<?xml version="1.0"?><styleSheet %s><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="2"><border/><border><left style="thin"/><top style="thin"/></border></borders><cellXfs count="2"><xf/><xf borderId="1" applyBorder="1"/></cellXfs></styleSheet>' % NS
package(folder + '/corner.xlsx', '<?xml version="1.0"?><worksheet %s><cols><col min="1" max="16384" style="1"/></cols><sheetData><row r="1048576"><c r="XFD1048576"><v>1</v></c></row></sheetData></worksheet>' % NS, None, styles)
# Every 97th row to 200,000 styled with borders (and a fill), alone or with
# every column bordered too, and the corner cell.
styled = '<?xml version="1.0"?><styleSheet %s><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill><fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/></patternFill></fill></fills><borders count="2"><border/><border><left style="thin"/><right style="thin"/><top style="thin"/><bottom style="thin"/></border></borders><cellXfs count="3"><xf/><xf borderId="1" applyBorder="1"/><xf borderId="1" fillId="2" applyBorder="1" applyFill="1"/></cellXfs></styleSheet>' % NS
def bands(style):
    return ''.join('<row r="%d" s="%d" customFormat="1"/>' % (r, style) for r in range(1, 200001, 97))
far = '<row r="1048576"><c r="XFD1048576"><v>1</v></c></row>'
package(folder + '/rows.xlsx', '<?xml version="1.0"?><worksheet %s><sheetData>%s%s</sheetData></worksheet>' % (NS, bands(2), far), None, styled)
package(folder + '/grid.xlsx', '<?xml version="1.0"?><worksheet %s><cols><col min="1" max="16384" style="1"/></cols><sheetData>%s%s</sheetData></worksheet>' % (NS, bands(1), far), None, styled)
try:
    import openpyxl
    start = time.perf_counter()
    wb = openpyxl.load_workbook(folder + '/big.xlsx', read_only=True)
    for row in wb.active.iter_rows(values_only=True):
        pass
    print('%f' % (time.perf_counter() - start))
except Exception:
    print('-1')
)PY";

Workbooks &workbooks() {
  static Workbooks w = [] {
    Workbooks out;
    static bench_process::MadeFolder made("kelda-xlsx-sheet-", [](const std::string &) { return true; });
    if (made.path.empty()) return out;
    out.folder = made.path;
    std::string script = out.folder + "/make.py";
    std::ofstream(script) << Maker;
    std::string command = "/usr/bin/python3 '" + script + "' '" + out.folder + "'";
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char line[64] = {};
    if (fgets(line, sizeof line, p) != nullptr) out.openpyxlSeconds = atof(line);
    if (pclose(p) != 0) return out;
    out.big = out.folder + "/big.xlsx";
    out.unvalued = out.folder + "/unvalued.xlsx";
    out.dimensioned = out.folder + "/dimensioned.xlsx";
    out.reversed = out.folder + "/reversed.xlsx";
    out.corner = out.folder + "/corner.xlsx";
    out.rows = out.folder + "/rows.xlsx";
    out.grid = out.folder + "/grid.xlsx";
    std::ifstream in(out.folder + "/parts.xml", std::ios::binary);
    out.parts.assign(std::istreambuf_iterator<char>(in), {});
    out.ready = !out.parts.empty();
    return out;
  }();
  return w;
}

void XMLCALL noStart(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL noEnd(void *, const XML_Char *) {}
void XMLCALL noText(void *, const XML_Char *, int) {}

void BM_ExpatAlone(benchmark::State &state) {
  const std::string &bytes = workbooks().parts;
  if (bytes.empty()) return state.SkipWithError("no workbook");
  for (auto _ : state) {
    // The sheet and the strings are two documents: parsed one after the other.
    size_t split = bytes.find("<?xml", 1);
    for (int part = 0; part < 2; part++) {
      size_t from = part == 0 ? 0 : split, to = part == 0 ? split : bytes.size();
      XML_Parser parser = XML_ParserCreate(nullptr);
      XML_SetElementHandler(parser, noStart, noEnd);
      XML_SetCharacterDataHandler(parser, noText);
      for (size_t at = from;; at += 1024) {
        size_t n = std::min<size_t>(1024, to - at);
        if (XML_Parse(parser, bytes.data() + at, (int)n, at + n >= to) != XML_STATUS_OK || at + n >= to) break;
      }
      XML_ParserFree(parser);
    }
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}

void readPackage(benchmark::State &state, const std::string &path, int64_t bytes) {
  Workbooks &w = workbooks();
  if (!w.ready || !engineUp()) return state.SkipWithError("no workbook or engine");
  XlsxRun run = {};
  size_t peak = 0;
  for (auto _ : state) run = readXlsxOnce(path, &peak);
  state.counters["peak_MiB"] = (double)peak / (1024.0 * 1024.0);
  state.counters["result"] = run.result;
  state.counters["held_MiB"] = (double)run.held / (1024.0 * 1024.0);
  if (bytes > 0) state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ReadSheet(benchmark::State &state) {
  Workbooks &w = workbooks();
  readPackage(state, w.big, (int64_t)w.parts.size());
  state.counters["openpyxl_s"] = w.openpyxlSeconds;
}

// The same sheet with its formula column written without results, as some
// writers leave it: the reader works out every one.
void BM_ReadSheetFormulasWithoutValues(benchmark::State &state) { readPackage(state, workbooks().unvalued, 0); }

void BM_ReadSheetWithDimension(benchmark::State &state) {
  Workbooks &w = workbooks();
  readPackage(state, w.dimensioned, (int64_t)w.parts.size());
}

void BM_HostileReversedCells(benchmark::State &state) { readPackage(state, workbooks().reversed, 0); }
void BM_HostileCornerCell(benchmark::State &state) { readPackage(state, workbooks().corner, 0); }
void BM_HostileStyledRows(benchmark::State &state) { readPackage(state, workbooks().rows, 0); }
void BM_HostileStyledRowsAndColumns(benchmark::State &state) { readPackage(state, workbooks().grid, 0); }

BENCHMARK(BM_ExpatAlone)->Unit(benchmark::kMillisecond);
// The reading runs on a soft thread: timed by the wall clock.
BENCHMARK(BM_ReadSheet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ReadSheetFormulasWithoutValues)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ReadSheetWithDimension)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_HostileReversedCells)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_HostileCornerCell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_HostileStyledRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_HostileStyledRowsAndColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
