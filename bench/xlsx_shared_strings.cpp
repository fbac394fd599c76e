// A workbook whose shared-strings part holds 200,000 strings (written by
// xlsxwriter at start-up, its sheet's cells then left out) read through
// the .xlsx import driver, beside expat alone on the same inflated part
// bytes: the floor. The ratio of the
// two is the reader's cost per byte over parsing.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "bench/xlsx_read.h"

namespace {

const int Strings = 200000;

struct Workbook {
  std::string folder, package, sst; // the package's path, the part's bytes
  bool ready = false;
};

Workbook &workbook() {
  static Workbook w = [] {
    Workbook out;
    char tmpl[] = "/tmp/kelda-xlsx-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return out;
    out.folder = tmpl;
    out.package = out.folder + "/strings.xlsx";
    std::string script = out.folder + "/make.py";
    std::ofstream(script) << "import sys, zipfile, xlsxwriter\n"
                             "wb = xlsxwriter.Workbook(sys.argv[1])\n"
                             "ws = wb.add_worksheet()\n"
                             "for i in range(" << Strings << "):\n"
                             "    ws.write_string(i, 0, 'string number %d of the table' % i)\n"
                             "wb.close()\n"
                             // The sheet's cells are left out: the strings alone are measured.
                             "src = zipfile.ZipFile(sys.argv[1])\n"
                             "parts = {n: src.read(n) for n in src.namelist()}\n"
                             "src.close()\n"
                             "parts['xl/worksheets/sheet1.xml'] = b'<?xml version=\"1.0\"?><worksheet "
                             "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>'\n"
                             "out = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                             "for n, b in parts.items(): out.writestr(n, b)\n"
                             "out.close()\n"
                             "open(sys.argv[2], 'wb').write(parts['xl/sharedStrings.xml'])\n";
    std::string part = out.folder + "/sst.xml";
    std::string command = "/usr/bin/python3 '" + script + "' '" + out.package + "' '" + part + "'";
    if (system(command.c_str()) != 0) return out;
    std::ifstream in(part, std::ios::binary);
    out.sst.assign(std::istreambuf_iterator<char>(in), {});
    out.ready = !out.sst.empty();
    return out;
  }();
  return w;
}

void XMLCALL noStart(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL noEnd(void *, const XML_Char *) {}
void XMLCALL noText(void *, const XML_Char *, int) {}

void BM_ExpatAlone(benchmark::State &state) {
  const std::string &bytes = workbook().sst;
  if (bytes.empty()) return state.SkipWithError("no workbook (xlsxwriter missing?)");
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, noStart, noEnd);
    XML_SetCharacterDataHandler(parser, noText);
    for (size_t at = 0;; at += 1024) {
      size_t n = std::min<size_t>(1024, bytes.size() - at);
      if (XML_Parse(parser, bytes.data() + at, (int)n, n < 1024) != XML_STATUS_OK || n < 1024) break;
    }
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)bytes.size());
}

void BM_ReadWorkbook(benchmark::State &state) {
  Workbook &w = workbook();
  if (!w.ready || !engineUp()) return state.SkipWithError("no workbook or engine");
  for (auto _ : state) {
    if (readXlsxOnce(w.package).result != 0) {
      state.SkipWithError("the workbook did not read");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)w.sst.size());
}

BENCHMARK(BM_ExpatAlone)->Unit(benchmark::kMillisecond);
// The reading runs on a soft thread: timed by the wall clock.
BENCHMARK(BM_ReadWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
