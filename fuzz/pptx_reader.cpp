// Arbitrary bytes read as a presentation by the direct reader. The first
// byte chooses what they are: 0 a whole package (seeded from the corpus),
// 1 the theme, 2 presentation.xml, 3 the slide master, 4 the slide layout,
// 5 the slide, 6 the table styles, each inside a package this harness
// builds around it with well-formed other parts (text with list styles,
// bullets and fields, a styled table and a transition among them). The package is read as the OOXML agent reads
// it, on a soft thread; a deck that loads is saved and the saved package
// read back. With the first byte's top bit set, the save writes every
// shape's text and geometry anew from the document, as an edit would. Nothing may read outside the input, fail to free what it
// made, or leave a record behind.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_ooxml.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/presentationml/agent/ooxml_agent.h"
#include "libraries/presentationml/pptx_save.h"
#include "libraries/presentationml/pptx_save_slide.h"

namespace {

const char *const Ns = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                       "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";

std::string Types() {
  return "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/ppt/presentation.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/></Types>";
}

std::string Slide(const char *root, const std::string &tree, const std::string &after) {
  return std::string("<?xml version=\"1.0\"?><") + root + " " + Ns +
         "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr/>" + tree + "</p:spTree></p:cSld>" + after + "</" + root + ">";
}

std::string Package(int which, const std::string &part) {
  std::string shape = "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr><p:ph idx=\"1\"/></p:nvPr>"
                      "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm>"
                      "<a:prstGeom prst=\"rect\"/><a:solidFill><a:schemeClr val=\"accent1\"/></a:solidFill></p:spPr>"
                      "<p:txBody><a:bodyPr lIns=\"91440\"><a:normAutofit fontScale=\"90000\"/></a:bodyPr><a:lstStyle>"
                      "<a:lvl1pPr><a:buChar char=\"-\"/></a:lvl1pPr></a:lstStyle><a:p><a:pPr lvl=\"1\"><a:spcBef>"
                      "<a:spcPts val=\"600\"/></a:spcBef></a:pPr><a:r><a:rPr lang=\"en-US\" b=\"1\"/><a:t>t</a:t>"
                      "</a:r><a:br/><a:fld type=\"datetime4\"><a:rPr lang=\"ja-JP\"/><a:t>d</a:t></a:fld>"
                      "<a:fld type=\"slidenum\"><a:t>1</a:t></a:fld><a:endParaRPr/></a:p></p:txBody></p:sp>";
  std::string table = "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"3\" name=\"t\"/><p:cNvGraphicFramePr/>"
                      "<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"2\" cy=\"2\"/>"
                      "</p:xfrm><a:graphic><a:graphicData uri=\"t\"><a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\">"
                      "<a:tableStyleId>{S}</a:tableStyleId></a:tblPr><a:tblGrid><a:gridCol w=\"1\"/><a:gridCol "
                      "w=\"1\"/></a:tblGrid><a:tr h=\"1\"><a:tc rowSpan=\"2\"><a:txBody><a:bodyPr/><a:p><a:r><a:t>"
                      "c</a:t></a:r></a:p></a:txBody><a:tcPr marL=\"1\"><a:lnR w=\"1\"><a:solidFill><a:srgbClr "
                      "val=\"000000\"/></a:solidFill></a:lnR></a:tcPr></a:tc><a:tc><a:tcPr/></a:tc></a:tr><a:tr "
                      "h=\"1\"><a:tc vMerge=\"1\"/><a:tc><a:tcPr><a:lnL><a:noFill/></a:lnL></a:tcPr></a:tc></a:tr>"
                      "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  std::string styles = std::string("<?xml version=\"1.0\"?><a:tblStyleLst ") + Ns + "><a:tblStyle styleId=\"{S}\">"
                       "<a:wholeTbl><a:tcTxStyle b=\"on\"><a:fontRef idx=\"minor\"/></a:tcTxStyle><a:tcStyle><a:tcBdr>"
                       "<a:insideV><a:ln w=\"1\"><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill></a:ln>"
                       "</a:insideV></a:tcBdr><a:fill><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill></a:fill>"
                       "</a:tcStyle></a:wholeTbl><a:firstRow><a:tcStyle><a:fillRef idx=\"1\"/></a:tcStyle></a:firstRow>"
                       "</a:tblStyle></a:tblStyleLst>";
  std::string parts[7] = {
      "",
      std::string("<?xml version=\"1.0\"?><a:theme ") + Ns + " name=\"t\"><a:themeElements><a:clrScheme name=\"c\">"
          "<a:dk1><a:srgbClr val=\"000000\"/></a:dk1></a:clrScheme><a:fontScheme name=\"f\"><a:majorFont><a:latin "
          "typeface=\"A\"/></a:majorFont></a:fontScheme></a:themeElements></a:theme>",
      std::string("<?xml version=\"1.0\"?><p:presentation ") + Ns + "><p:sldMasterIdLst><p:sldMasterId "
          "id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/>"
          "</p:sldIdLst><p:sldSz cx=\"9144000\" cy=\"6858000\"/></p:presentation>",
      Slide("p:sldMaster", shape, "<p:clrMap bg1=\"lt1\" tx1=\"dk1\"/><p:sldLayoutIdLst><p:sldLayoutId "
                                  "id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst>"),
      Slide("p:sldLayout", shape, ""),
      Slide("p:sld", shape + table, "<p:transition spd=\"med\"><p:push dir=\"u\"/></p:transition>"),
      styles,
  };
  parts[which] = part;
  return FuzzOoxml_zip(
      {{"[Content_Types].xml", Types()},
       {"_rels/.rels", FuzzOoxml_rels(FuzzOoxml_rel("rId1", "officeDocument", "ppt/presentation.xml"))},
       {"ppt/presentation.xml", parts[2]},
       {"ppt/_rels/presentation.xml.rels",
        FuzzOoxml_rels(FuzzOoxml_rel("rId1", "slideMaster", "slideMasters/slideMaster1.xml") +
                       FuzzOoxml_rel("rId2", "slide", "slides/slide1.xml") +
                       FuzzOoxml_rel("rId3", "theme", "theme/theme1.xml") +
                       FuzzOoxml_rel("rId4", "tableStyles", "tableStyles.xml"))},
       {"ppt/tableStyles.xml", parts[6]},
       {"ppt/theme/theme1.xml", parts[1]},
       {"ppt/slideMasters/slideMaster1.xml", parts[3]},
       {"ppt/slideMasters/_rels/slideMaster1.xml.rels",
        FuzzOoxml_rels(FuzzOoxml_rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"))},
       {"ppt/slideLayouts/slideLayout1.xml", parts[4]},
       {"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
        FuzzOoxml_rels(FuzzOoxml_rel("rId1", "slideMaster", "../slideMasters/slideMaster1.xml"))},
       {"ppt/slides/slide1.xml", parts[5]},
       {"ppt/slides/_rels/slide1.xml.rels",
        FuzzOoxml_rels(FuzzOoxml_rel("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"))}});
}

bool domPath = false; // the DOM-based reader and writer ("OoxmlDirect" 0)
bool rewrite = false; // every shape written anew

int readDeck(Ooxml_Context *ooxml) {
  if (!domPath) return Presentationml_Direct_translateDoc(ooxml);
  ooxml->fileType = DA_Ooxml_Pptx;
  return Presentationml_Indirect_translateDoc(ooxml);
}

// Reads the deck, saves it beside the input and reads the saved package.
int readSaveAndReread(Ooxml_Context *ooxml) {
  int err = readDeck(ooxml);
  const Url *source = nullptr;
  if (err != 0 || File_getUrl(ooxml->file, &source) != 0 || source == nullptr) return err;
  Kelda_Context *ctx = ooxml->context;
  Edr *doc = ooxml->document;
  uint16_t *wide = ustrdupchar(("file://root" + fuzz_ooxml::folder() + "/saved.pptx").c_str());
  Url *target = wide != nullptr ? Url_createPrivate(wide) : nullptr;
  Pal_Mem_free(wide);
  if (target == nullptr || Edr_setSourceUrl(doc, source) != 0 || Pptx_Save_Slide_Test_forceRewrite(ctx, rewrite) != 0 ||
      Ppml_Save_callback(ctx, doc, target) != 0) {
    Url_destroy(target);
    return err;
  }
  File *file = nullptr;
  if (File_open(target, File_Mode_Read, &file, nullptr, ctx) == 0) {
    Edr *again = nullptr;
    Edr_Obj root = nullptr;
    if (Edr_create(ctx, &again, &root) == 0) {
      Ooxml_Context *reread = nullptr;
      if (Ooxml_Context_create(ctx, file, again, root, &reread) == 0) {
        // A deck we wrote from one we read must read again.
        if (readDeck(reread) != 0) abort();
        Ooxml_Context_destroy(reread);
      }
      Edr_Obj_releaseHandle(again, root);
      Edr_destroy(again);
    }
    File_close(file);
  }
  Url_destroy(target);
  return err;
}

} // namespace

// The rewrite seam's record lives as long as the engine: it is made here,
// before the first input sets the baseline of engine memory, not at the
// first deck that reads, where it would count as memory an input left.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = FuzzOoxml_initialise("kelda-pptx-fuzz-");
  if (err == 0) err = Pptx_Save_Slide_Test_forceRewrite(KeldaTest_context(), 0);
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  int which = (data[0] & 0x7F) % 7;
  std::string bytes((const char *)data + 1, size - 1);
  if (which != 0) bytes = Package(which, bytes);
  rewrite = (data[0] & 0x80) != 0;
  FuzzOoxml_run(bytes, "f.pptx", readSaveAndReread);
  domPath = true;
  FuzzOoxml_run(bytes, "f.pptx", readSaveAndReread);
  domPath = false;
  return 0;
}
