// Arbitrary bytes read as a workbook. The first byte chooses what they
// are: 0 a whole package (seeded from the corpus), 1 the workbook part, 2
// the styles part, 3 the shared-strings part, 4 the worksheet, 5 a table,
// 6 a pivot table, 7 the sheet's drawing, 8 its comments, 9 its VML
// drawing, 10 a chart sheet, 11 the chart part the sheet's drawing shows
// (which the save rewrites), each inside a package this harness builds
// around it with well-formed other parts. The package is
// read as the OOXML agent reads it, on a soft thread. A workbook that
// loads is saved as .xlsx into the folder and the saved package read back.
// Nothing may read outside the input, fail to free what it made, or leave
// a record behind.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_ooxml.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/url.h"
#include "libraries/spreadsheetml/spreadsheetml.h"
#include "libraries/spreadsheetml/ssml_save.h"

namespace {

// Loads a workbook, saves it and loads the saved copy, starting from raw package bytes or from one
// fuzzed part in a valid package. The first input byte modulo 12 selects the case; Package puts
// the remaining bytes in place of one default part and zips the set. FuzzOoxml_run hands the
// result to readSaveAndReread, which saves only after a successful load. The default parts refer
// to each other by sheet name, cell range and relationship id, so a change to one usually needs a
// matching change in others. The save folder is set up before the engine starts. This constant
// holds the namespaces shared by the spreadsheet parts.
const char *const Ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Only the workbook and chart parts have an Override. The other .xml parts fall back to the plain
// XML type and are identified by the relationships written in Package.
std::string Types() {
  return "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/charts/chart1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/></Types>";
}

// Builds every default first and then overwrites the selected one, so exactly one part carries
// fuzzed bytes for which from 1 to 11. Any other value would leave the package wholly default.
std::string Package(int which, const std::string &part) {
  // The sheet name "a" is also used by the defined name here and by the chart's formulas; renaming
  // it in one place would leave the others pointing at no sheet.
  std::string workbook = std::string("<?xml version=\"1.0\"?><workbook ") + Ns +
                         "><sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>"
                         "<definedName name=\"n\">a!$A$1</definedName></definedNames></workbook>";
  // The default cells give no style index, which means index 0, so a single cell format and a
  // single font are enough.
  std::string styles = std::string("<?xml version=\"1.0\"?><styleSheet ") + Ns +
                       "><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                       "<cellXfs count=\"1\"><xf/></cellXfs></styleSheet>";
  std::string sst = std::string("<?xml version=\"1.0\"?><sst ") + Ns + "><si><t>x</t></si></sst>";
  // A1 is a shared string with index 0, the "x" of the table above; B1 is 2 and A2 is 3, while B2
  // has no cell. The ids d, v and t must match this sheet's relationships in the archive list.
  std::string sheet = std::string("<?xml version=\"1.0\"?><worksheet ") + Ns +
                      "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>2</v></c></row>"
                      "<row r=\"2\"><c r=\"A2\"><v>3</v></c></row></sheetData><drawing r:id=\"d\"/>"
                      "<legacyDrawing r:id=\"v\"/><tableParts count=\"1\"><tablePart r:id=\"t\"/></tableParts></worksheet>";
  // Covers A1:B2, the whole range of the default data, so table styling meets both filled cells
  // and the empty B2.
  std::string table = std::string("<?xml version=\"1.0\"?><table ") + Ns +
                      " id=\"1\" name=\"T\" ref=\"A1:B2\"><tableStyleInfo name=\"TableStyleMedium2\" "
                      "showRowStripes=\"1\"/></table>";
  // Occupies the same A1:B2 range as the table, so the two kinds of style overlap. The sheet has
  // no element naming the pivot; it is reached through relationship p alone.
  std::string pivot = std::string("<?xml version=\"1.0\"?><pivotTableDefinition ") + Ns +
                      " name=\"P\"><location ref=\"A1:B2\" firstDataCol=\"1\" firstDataRow=\"1\" "
                      "firstHeaderRow=\"1\"/><pivotTableStyleInfo name=\"PivotStyleLight16\"/></pivotTableDefinition>";
  // The anchor counts from zero: columns 0 to 4 and rows 3 to 9 put the frame from A4 to E10,
  // below the data. Its c1 id leads to the chart part.
  std::string drawing =
      "<?xml version=\"1.0\"?><xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/"
      "spreadsheetDrawing\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor>"
      "<xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>3</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"
      "<xdr:to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"
      "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/><xdr:cNvGraphicFramePr/>"
      "</xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic>"
      "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"c1\"/></a:graphicData>"
      "</a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>";
  // The cached values mirror the sheet: "x" from A1 and 2 from B1. The value cache declares two
  // points but supplies one, since B2 is empty. Axis ids 1 and 2 tie the bar chart to its category
  // and value axes.
  std::string chartPart =
      "<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
      "<c:chart><c:plotArea><c:barChart><c:barDir val=\"col\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>"
      "<c:tx><c:strRef><c:f>a!$A$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>x</c:v></c:pt>"
      "</c:strCache></c:strRef></c:tx><c:val><c:numRef><c:f>a!$B$1:$B$2</c:f><c:numCache><c:ptCount val=\"2\"/>"
      "<c:pt idx=\"0\"><c:v>2</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser><c:axId val=\"1\"/>"
      "<c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/></c:catAx><c:valAx><c:axId val=\"2\"/></c:valAx>"
      "</c:plotArea></c:chart></c:chartSpace>";
  // A comment at A1 whose note the VML drawing shows.
  std::string comments = std::string("<?xml version=\"1.0\"?><comments ") + Ns +
                         "><authors><author>a</author></authors><commentList><comment ref=\"A1\" authorId=\"0\">"
                         "<text><r><rPr><b/><sz val=\"9\"/></rPr><t>a:</t></r><r><t>\nnote</t></r></text></comment>"
                         "</commentList></comments>";
  // Row 0 and column 0 are zero-based and mean A1, which is how this shape is matched to the
  // comment's ref; changing one without the other would separate note and shape.
  std::string vml = "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
                    "<v:shape style=\"position:absolute;width:100pt;height:50pt\"><x:ClientData ObjectType=\"Note\">"
                    "<x:Anchor>1, 15, 0, 2, 3, 15, 4, 16</x:Anchor><x:Row>0</x:Row><x:Column>0</x:Column><x:Visible/>"
                    "</x:ClientData></v:shape></xml>";
  // Its relationship d leads to the same drawing as the worksheet's, so the chart can also be
  // reached from a chart sheet.
  std::string chart = std::string("<?xml version=\"1.0\"?><chartsheet ") + Ns + "><drawing r:id=\"d\"/></chartsheet>";
  switch (which) {
  case 1: workbook = part; break;
  case 2: styles = part; break;
  case 3: sst = part; break;
  case 4: sheet = part; break;
  case 5: table = part; break;
  case 6: pivot = part; break;
  case 7: drawing = part; break;
  case 8: comments = part; break;
  case 9: vml = part; break;
  case 10: chart = part; break;
  case 11: chartPart = part; break;
  default: break;
  }
  // The default workbook does not list the chart sheet, although relationship rId4 exists. Case 10
  // needs this second sheet entry, or the fuzzed part would not be shown as a sheet. It cannot
  // overwrite a fuzzed workbook, which is case 1.
  if (which == 10)
    workbook = std::string("<?xml version=\"1.0\"?><workbook ") + Ns +
               "><sheets><sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"c\" sheetId=\"2\" "
               "r:id=\"rId4\"/></sheets></workbook>";
  // Relationship targets are relative to the folder of the part that owns them:
  // ../tables/table1.xml from xl/worksheets is xl/tables/table1.xml. Paths and member names must
  // be changed together.
  return FuzzOoxml_zip({{"[Content_Types].xml", Types()},
              {"_rels/.rels", FuzzOoxml_rels(FuzzOoxml_rel("rId1", "officeDocument", "xl/workbook.xml"))},
              {"xl/workbook.xml", workbook},
              {"xl/_rels/workbook.xml.rels", FuzzOoxml_rels(FuzzOoxml_rel("rId1", "worksheet", "worksheets/sheet1.xml") +
                                                  FuzzOoxml_rel("rId2", "styles", "styles.xml") +
                                                  FuzzOoxml_rel("rId3", "sharedStrings", "sharedStrings.xml") +
                                                  FuzzOoxml_rel("rId4", "chartsheet", "chartsheets/sheet1.xml"))},
              {"xl/styles.xml", styles},
              {"xl/sharedStrings.xml", sst},
              {"xl/worksheets/sheet1.xml", sheet},
              {"xl/worksheets/_rels/sheet1.xml.rels",
               FuzzOoxml_rels(FuzzOoxml_rel("d", "drawing", "../drawings/drawing1.xml") + FuzzOoxml_rel("v", "vmlDrawing", "../drawings/v1.vml") +
                    FuzzOoxml_rel("t", "table", "../tables/table1.xml") + FuzzOoxml_rel("p", "pivotTable", "../pivotTables/p1.xml") +
                    FuzzOoxml_rel("c", "comments", "../comments1.xml"))},
              {"xl/drawings/drawing1.xml", drawing},
              {"xl/drawings/_rels/drawing1.xml.rels", FuzzOoxml_rels(FuzzOoxml_rel("c1", "chart", "../charts/chart1.xml"))},
              {"xl/charts/chart1.xml", chartPart},
              {"xl/drawings/v1.vml", vml},
              {"xl/tables/table1.xml", table},
              {"xl/pivotTables/p1.xml", pivot},
              {"xl/comments1.xml", comments},
              {"xl/chartsheets/sheet1.xml", chart},
              {"xl/chartsheets/_rels/sheet1.xml.rels", FuzzOoxml_rels(FuzzOoxml_rel("d", "drawing", "../drawings/drawing1.xml"))}});
}

// Reads the package; a workbook that loads is saved beside it and the saved
// package read into a second document.
int readSaveAndReread(Ooxml_Context *ooxml) {
  int err = Spreadsheetml_translateDoc(ooxml);
  const Url *source = nullptr;
  // The tests run left to right, so the URL is requested only after a successful load. On a failed
  // load err goes back to the caller; with no URL, the result is still success.
  if (err != 0 || File_getUrl(ooxml->file, &source) != 0 || source == nullptr) return err;
  Kelda_Context *ctx = ooxml->context;
  // The document is given its source URL before the save, which works from the document and not
  // from the original context.
  if (Edr_setSourceUrl(ooxml->document, source) != 0) return err;
  // The local file service is rooted in a folder of this target's own.
  Url *target = Url_createFromUtf8("file://localhost/saved.xlsx");
  if (target == nullptr) return err;
  // The fixed name means that later saves reuse the same file; it is opened again only if this
  // save reports success.
  if (Ssml_Save_saveAsCallback(ctx, ooxml->document, target) == 0) {
    File *file = nullptr;
    if (File_open(target, File_Mode_Read, &file, nullptr, ctx) == 0) {
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      // The reread uses its own document and root, so it cannot change or depend on the one just
      // saved.
      if (Edr_create(ctx, &doc, &root) == 0) {
        Ooxml_Context *again = nullptr;
        if (Ooxml_Context_create(ctx, file, doc, root, &again) == 0) {
          (void)Spreadsheetml_translateDoc(again);
          // Teardown runs inside out: the context first, as it was made from the file, document
          // and root, then the root handle, the document and last the file.
          Ooxml_Context_destroy(again);
        }
        Edr_Obj_releaseHandle(doc, root);
        Edr_destroy(doc);
      }
      File_close(file);
    }
  }
  Url_destroy(target);
  return err;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string saves = FuzzTempDir_make("kelda-xlsx-saves-");
  if (saves.empty()) return 1;
  setenv("KELDA_DIRECTORY", saves.c_str(), 1);
  return FuzzOoxml_initialise("kelda-xlsx-fuzz-");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // At least one byte is needed for the selector. The limit of 1 MiB includes that byte.
  if (size < 1 || size > (1u << 20)) return 0;
  // For example, a first byte of 22 gives 10, the chart sheet. A one-byte input selects a case
  // with an empty part.
  int which = data[0] % 12;
  std::string bytes((const char *)data + 1, size - 1);
  if (which != 0) bytes = Package(which, bytes);
  FuzzOoxml_run(bytes, "f.xlsx", readSaveAndReread);
  return 0;
}
