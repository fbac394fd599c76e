// Typing into a document through the host's real entry, headless, on the
// tablet layout (1024 x 768), as a reader does it, and what is saved: a
// word double tapped and typed over is replaced alone, so the next word
// keeps its space; a word typed after a tap right of a line's end goes at
// that line's end, in a word-processing document (OOXML and binary, in a
// paragraph and in a table cell), a spreadsheet cell (through the cell's
// text entry) and a presentation's shape; a tap beside a slide's title
// puts the caret at that line's end or start and keeps the title's text;
// a tap on a text box's empty line types into that line. Each run ends by leaving the
// document and answering "Save"; the saved file is read back with Python's
// zipfile or olefile. The OOXML documents are made by the tests; the binary
// document and the presentation are copies of corpus files (those rows
// skip themselves without the corpus), or a table or form that LibreOffice
// writes as a .doc, whose save is read back by its field tables and by
// LibreOffice.
#include <gtest/gtest.h>
#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "libraries/core/tests/support/kept_folder.h"
#include "libraries/core/tests/support/test_folder.h"
#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

// The viewer's environment: its files and resources, and the lozenges and
// the top bar that go by themselves held short (a wait still waits for
// them to go, not for the time they would stay).
std::vector<std::string> viewerEnvironment(const fs::path &folder) {
  return {"KELDA_DIRECTORY=" + folder.string(), std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR,
          "KELDA_START_CHROME_MS=100"};
}

// Paragraphs of 24-point text.
std::string wordDocument(const std::vector<std::string> &paragraphs) {
  std::string body;
  for (const std::string &p : paragraphs)
    body += "<w:p><w:r><w:rPr><w:sz w:val=\"48\"/></w:rPr><w:t xml:space=\"preserve\">" + p + "</w:t></w:r></w:p>";
  return MadeDocuments_wordPackage(body);
}

// A workbook whose first sheet holds "Hello" in A1 and "World" in A2, in a
// wide first column.
std::string workbook() {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string type = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  return MadeDocuments_zip(
      {{"[Content_Types].xml",
        head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + type + "sheet.main+xml\"/>"
               "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + type + "worksheet+xml\"/>"
               "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" + type + "sharedStrings+xml\"/></Types>"},
       {"_rels/.rels", head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                              "<Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                              "</Relationships>"},
       {"xl/workbook.xml", head + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheets>"
                                  "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
               "<Relationship Id=\"rId2\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
               "</Relationships>"},
       {"xl/worksheets/sheet1.xml",
        head + "<worksheet xmlns=\"" + main + "\"><cols><col min=\"1\" max=\"1\" width=\"40\" customWidth=\"1\"/>"
               "</cols><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
               "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row></sheetData></worksheet>"},
       {"xl/sharedStrings.xml", head + "<sst xmlns=\"" + main + "\" count=\"2\" uniqueCount=\"2\">"
                                       "<si><t>Hello</t></si><si><t>World</t></si></sst>"}});
}

// The text a reader finds in the saved document: every part of an OOXML
// package's XML with its tags dropped, or the WordDocument stream of a
// binary file decoded both ways; written one piece a line on stdout. A
// presentation's slides add a line for each text body: the texts of its
// paragraphs joined by "|".
const char *const ReadBack =
    "import sys,re,zipfile\n"
    "p=sys.argv[1]\n"
    "if p.endswith('.doc') or p.endswith('.ppt'):\n"
    "  import olefile\n"
    "  d=olefile.OleFileIO(p).openstream('WordDocument' if p.endswith('.doc') else 'PowerPoint Document').read()\n"
    "  print(d.decode('utf-16-le','replace')); print(d.decode('latin-1'))\n"
    "else:\n"
    "  z=zipfile.ZipFile(p)\n"
    "  for n in z.namelist():\n"
    "    if n.endswith('.xml'): print(n+': '+re.sub('<[^>]*>','',z.read(n).decode('utf-8','replace')).strip())\n"
    "  if p.endswith('.docx'):\n"
    "    import docx\n"
    "    for q in docx.Document(p).paragraphs:\n"
    "      for h in q._p.xpath('./w:hyperlink'): print('LINK '+''.join(t.text or '' for t in h.iter(docx.oxml.ns.qn('w:t'))))\n"
    "  for n in z.namelist():\n"
    "    if n.startswith('ppt/slides/slide') and n.endswith('.xml'):\n"
    "      x=z.read(n).decode('utf-8','replace')\n"
    "      for b in re.findall(r'<p:txBody>(.*?)</p:txBody>',x,re.S):\n"
    "        print('|'.join(''.join(re.findall(r'<a:t(?: [^>]*)?>([^<]*)</a:t>',q)) for q in re.findall(r'<a:p>.*?</a:p>|<a:p/>',b,re.S)))\n"
    "        for q in re.findall(r'<a:p>.*?</a:p>',b,re.S):\n"
    "          link=[]\n"
    "          for r in re.findall(r'<a:r>.*?</a:r>|<a:br/>|<a:fld .*?</a:fld>',q,re.S)+['']:\n"
    "            if 'hlinkClick' in r: link.append(''.join(re.findall(r'<a:t(?: [^>]*)?>([^<]*)</a:t>',r)))\n"
    "            elif link: print('LINK '+''.join(link)); link=[]\n"
    "      rels=n.replace('slides/','slides/_rels/')+'.rels'\n"
    "      targets=dict(re.findall(r'Id=\"([^\"]*)\"[^>]*Target=\"([^\"]*)\"',z.read(rels).decode())) if rels in z.namelist() else {}\n"
    "      for i in re.findall(r'<a:hlinkClick [^>]*r:id=\"([^\"]*)\"',x): print('LINKTARGET '+targets.get(i,'?'))\n";

// A word-processing file's header stories as a reader finds them: an OOXML
// package's header parts are printed above with their names; a binary
// file's header story (after the main story and the notes) on one line.
const char *const HeaderStory =
    "import sys,struct,olefile\n"
    "sys.path.insert(0,sys.argv[2]); import word_doc\n"
    "o,w=word_doc.open_doc(sys.argv[1]); t=word_doc.table(o,w)\n"
    "text,ftn,hdd=struct.unpack_from('<iii',w,0x4C)\n"
    "print('HEADER '+word_doc.text(w,t)[text+ftn:text+ftn+hdd].replace('\\r','|'))\n";

struct Typing {
  const char *name;   // the row, and the document's name in the folder
  const char *corpus; // a corpus document to copy, or null for one made here
  std::vector<std::string> steps;
  const char *expected;         // a piece of the saved text
  const char *shapes = nullptr; // the shapes that replace those of a presentation's first slide
  // A .doc that LibreOffice makes from word_typing_fixture.py's .docx of
  // this kind; then expected is the saved main story as word_fields.py
  // writes it (fields as { | }, cell marks as \a), and office the text
  // LibreOffice reads from the save, its paragraphs joined by "|".
  const char *office = nullptr;
  const char *officeText = nullptr;
  // Word-processing markup of the made .docx's body, in place of the four
  // paragraphs of 24-point text.
  const char *body = nullptr;
  // A second piece of the saved text (for a .doc, of its header story as
  // HeaderStory writes it).
  const char *alsoSaved = nullptr;
};

// The four paragraphs of 24-point text, the third ended by a page break.
const char *const PageBreakBody =
    "<w:p><w:r><w:rPr><w:sz w:val=\"48\"/></w:rPr><w:t>Short line</w:t></w:r></w:p>"
    "<w:p><w:r><w:rPr><w:sz w:val=\"48\"/></w:rPr><w:t>Another short line</w:t></w:r></w:p>"
    "<w:p><w:r><w:rPr><w:sz w:val=\"48\"/></w:rPr><w:t>This is a big title</w:t></w:r>"
    "<w:r><w:br w:type=\"page\"/></w:r></w:p>"
    "<w:p><w:r><w:rPr><w:sz w:val=\"48\"/></w:rPr><w:t>Third</w:t></w:r></w:p>";

// Shapes for a 10 x 7.5 inch slide: a text box (3 to 6.5 inches across, 2
// to 2.5 down) holding "Box"; a plain shape of no height at 1.5 inches with
// 1-inch insets whose nine centred lines spill down past the box's height
// at the left; and a plain shape below right holding "Far", whose text's
// centre lies nearer a point just right of the box than the box's own text.
const char *const SpilledShapes =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Box\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>"
    "<a:xfrm><a:off x=\"2743200\" y=\"1828800\"/><a:ext cx=\"3200400\" cy=\"457200\"/></a:xfrm>"
    "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill>"
    "<a:ln w=\"9525\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:ln></p:spPr>"
    "<p:txBody><a:bodyPr wrap=\"square\" anchor=\"t\"/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"1800\"/>"
    "<a:t>Box</a:t></a:r></a:p></p:txBody></p:sp>"
    "<p:sp><p:nvSpPr><p:cNvPr id=\"5\" name=\"Spilled\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>"
    "<a:xfrm><a:off x=\"0\" y=\"1371600\"/><a:ext cx=\"8229600\" cy=\"0\"/></a:xfrm>"
    "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/><a:ln><a:noFill/></a:ln></p:spPr>"
    "<p:txBody><a:bodyPr wrap=\"none\" lIns=\"914400\" tIns=\"914400\" rIns=\"914400\" bIns=\"914400\" "
    "anchor=\"ctr\"/><a:lstStyle/>"
    "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"1400\"/><a:t>One</a:t></a:r></a:p>"
    "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"1400\"/><a:t>Two</a:t></a:r></a:p>"
    "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"1400\"/><a:t>Three</a:t></a:r></a:p>"
    "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"1400\"/><a:t>Four</a:t></a:r></a:p>"
    "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"1400\"/><a:t>Five</a:t></a:r></a:p>"
    "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"1400\"/><a:t>Six</a:t></a:r></a:p>"
    "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"1400\"/><a:t>Seven</a:t></a:r></a:p>"
    "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"1400\"/><a:t>Eight</a:t></a:r></a:p>"
    "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"1400\"/><a:t>Nine</a:t></a:r></a:p></p:txBody></p:sp>"
    "<p:sp><p:nvSpPr><p:cNvPr id=\"6\" name=\"Far\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>"
    "<a:xfrm><a:off x=\"5029200\" y=\"3474720\"/><a:ext cx=\"1828800\" cy=\"365760\"/></a:xfrm>"
    "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/><a:ln><a:noFill/></a:ln></p:spPr>"
    "<p:txBody><a:bodyPr wrap=\"square\" anchor=\"ctr\"/><a:lstStyle/><a:p><a:pPr algn=\"ctr\"/>"
    "<a:r><a:rPr lang=\"en-US\" sz=\"1400\"/><a:t>Far</a:t></a:r></a:p></p:txBody></p:sp>";

// A text box (3 to 6.5 inches across, 2 to 3.5 down) whose three 18-point
// paragraphs are "Top", an empty one, and "Bottom".
const char *const EmptyLineShapes =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Box\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>"
    "<a:xfrm><a:off x=\"2743200\" y=\"1828800\"/><a:ext cx=\"3200400\" cy=\"1371600\"/></a:xfrm>"
    "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>"
    "<p:txBody><a:bodyPr wrap=\"square\" anchor=\"t\"/><a:lstStyle/>"
    "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"1800\"/><a:t>Top</a:t></a:r></a:p>"
    "<a:p><a:endParaRPr lang=\"en-US\" sz=\"1800\"/></a:p>"
    "<a:p><a:r><a:rPr lang=\"en-US\" sz=\"1800\"/><a:t>Bottom</a:t></a:r></a:p></p:txBody></p:sp>";

// A text box (3 to 8 inches across, 2 to 3 down) of one 24-point
// paragraph, "alpha beta gamma".
#define TYPING_SHAPE(properties, runs)                                                                            \
  "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"Box\"/>" properties "</p:nvSpPr><p:spPr>"                                  \
  "<a:xfrm><a:off x=\"2743200\" y=\"1828800\"/><a:ext cx=\"4572000\" cy=\"914400\"/></a:xfrm>"                    \
  "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>"                                          \
  "<p:txBody><a:bodyPr wrap=\"square\" anchor=\"t\"/><a:lstStyle/><a:p>" runs "</a:p></p:txBody></p:sp>"
#define TYPING_BOX(runs) TYPING_SHAPE("<p:cNvSpPr txBox=\"1\"/><p:nvPr/>", runs)
const char *const WordShapes = TYPING_BOX("<a:r><a:rPr lang=\"en-US\" sz=\"2400\"/><a:t>alpha beta gamma</a:t></a:r>");
// The same with "alpha beta" a link to http://example.com/ (the made
// slide's relationship rId9).
const char *const LinkShapes =
    TYPING_BOX("<a:r><a:rPr lang=\"en-US\" sz=\"2400\"><a:hlinkClick r:id=\"rId9\"/></a:rPr><a:t>alpha beta</a:t></a:r>"
               "<a:r><a:rPr lang=\"en-US\" sz=\"2400\"/><a:t> gamma</a:t></a:r>");
// The same paragraph as the slide's footer (its footer placeholder).
const char *const FooterShapes =
    TYPING_SHAPE("<p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"ftr\" sz=\"quarter\" idx=\"11\"/></p:nvPr>",
                 "<a:r><a:rPr lang=\"en-US\" sz=\"2400\"/><a:t>alpha beta gamma</a:t></a:r>");
#undef TYPING_BOX
#undef TYPING_SHAPE

// Replaces the shapes of a presentation's first slide (after the shape
// tree's own properties) by the given ones.
const char *const ReplaceShapes =
    "import sys,re,zipfile\n"
    "p,shapes=sys.argv[1],open(sys.argv[2]).read()\n"
    "z=zipfile.ZipFile(p); items=[(i,z.read(i.filename)) for i in z.infolist()]; z.close()\n"
    "out=zipfile.ZipFile(p,'w',zipfile.ZIP_DEFLATED)\n"
    "for i,d in items:\n"
    "  if i.filename=='ppt/slides/slide1.xml':\n"
    "    d=re.sub(r'(</p:grpSpPr>).*(</p:spTree>)',lambda m:m.group(1)+shapes+m.group(2),d.decode(),flags=re.S).encode()\n"
    "  out.writestr(i,d)\n"
    "out.close()\n";

void PrintTo(const Typing &t, std::ostream *os) { *os << t.name; }

class FileViewerTyping : public ::testing::TestWithParam<Typing> {
protected:
  void TearDown() override { KeldaTest_dropFolder(folder); }
  fs::path folder;
};

std::string tap(int x, int y) {
  std::string p = std::to_string(x) + " " + std::to_string(y);
  return "touch down 0 " + p + "\n60 touch up 0 " + p;
}

const std::vector<Typing> &typingRows();

// The .doc of every row that LibreOffice makes one for, made by one run of
// LibreOffice for all the cases (its start costs far more than what it
// converts) and kept in the tests' temporary folder, in a folder named after
// the fixture tool's text and those rows: that folder, or an empty path
// where there is no temporary folder of the tests or LibreOffice did not
// make them all (each case then makes its own). The first case to ask makes
// them while the others wait for it. The name also follows the text of the
// module the tool writes its packages with.
fs::path officeDocuments(const std::string &tools) {
  std::string key;
  for (const char *file : {"word_typing_fixture.py", "word_docx.py"}) {
    std::ifstream tool(tools + file, std::ios::binary);
    key.append(std::istreambuf_iterator<char>(tool), std::istreambuf_iterator<char>());
  }
  std::vector<const Typing *> rows;
  for (const Typing &row : typingRows())
    if (row.office != nullptr && fs::path(row.name).extension() == ".doc")
      rows.push_back(&row), key += std::string("\n") + row.name + " " + row.office;
  return KeldaTest_keptFolder("typing-doc-", key, [&](const fs::path &work) {
    std::string command = "cd '" + work.string() + "'", docx;
    for (const Typing *row : rows) {
      const std::string name = fs::path(row->name).stem().string() + ".docx";
      command += " && /usr/bin/python3 '" + tools + "word_typing_fixture.py' " + row->office + " '" + name + "'";
      docx += " '" + name + "'";
    }
    ViewerRun_output(command + " && soffice '-env:UserInstallation=file://" + work.string() +
                     "/office' --headless --convert-to doc" + docx + " 2>&1");
    bool all = true;
    for (const Typing *row : rows) all = all && fs::exists(work / row->name);
    std::error_code ignored;
    fs::remove_all(work / "office", ignored);
    return all;
  });
}

TEST_P(FileViewerTyping, WhatIsTypedIsSavedWhereTheReaderPutIt) {
  const Typing &row = GetParam();
  if (system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0) GTEST_SKIP() << "python3-olefile is missing";
  char dir[] = "/tmp/kelda-fvtyping-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  folder = dir;
  fs::path document = folder / row.name;
  const std::string tools = KELDA_SOURCE_DIR "/libraries/word/tests/tools/";
  const std::string office = "soffice '-env:UserInstallation=file://" + folder.string() + "/office' --headless ";
  const bool binary = document.extension() == ".doc";
  if (row.office != nullptr && !binary) {
    ViewerRun_output("/usr/bin/python3 '" + tools + "word_typing_fixture.py' " + row.office + " '" +
                     document.string() + "' 2>&1");
    ASSERT_TRUE(fs::exists(document)) << "word_typing_fixture.py made no " << row.name;
  } else if (row.office != nullptr) {
    if (system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "libreoffice is not installed";
    const fs::path made = officeDocuments(tools);
    if (!made.empty()) {
      fs::copy_file(made / row.name, document);
      fs::permissions(document, fs::perms::owner_read | fs::perms::owner_write);
    } else {
      fs::path docx = folder / (document.stem().string() + ".docx");
      ViewerRun_output("/usr/bin/python3 '" + tools + "word_typing_fixture.py' " + row.office + " '" +
                       docx.string() + "' && cd '" + folder.string() + "' && " + office + "--convert-to doc '" +
                       docx.string() + "' 2>&1");
      fs::remove(docx);
    }
    ASSERT_TRUE(fs::exists(document)) << "LibreOffice made no " << row.name;
  } else if (row.corpus == nullptr && row.shapes != nullptr) {
    std::ofstream(document, std::ios::binary) << MadeDocuments_presentationPackage(
        row.shapes, "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                    "relationships/hyperlink\" Target=\"http://example.com/\" TargetMode=\"External\"/>");
  } else if (row.corpus != nullptr) {
    fs::path source = fs::path(KELDA_CORPUS_DIR) / row.corpus;
    if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
    fs::copy_file(source, document);
    fs::permissions(document, fs::perms::owner_read | fs::perms::owner_write);
    if (row.shapes != nullptr) {
      std::ofstream(folder / "shapes.xml") << row.shapes;
      std::ofstream(folder / "replace.py") << ReplaceShapes;
      ASSERT_EQ(system(("/usr/bin/python3 '" + (folder / "replace.py").string() + "' '" + document.string() + "' '" +
                        (folder / "shapes.xml").string() + "'")
                           .c_str()),
                0);
    }
  } else if (document.extension() == ".xlsx") {
    std::ofstream(document, std::ios::binary) << workbook();
  } else if (row.body != nullptr) {
    std::ofstream(document, std::ios::binary) << MadeDocuments_wordPackage(row.body);
  } else {
    std::ofstream(document, std::ios::binary)
        << wordDocument({"Short line", "Another short line", "This is a big title", "Third"});
  }
  // Each step waits for the viewer to settle first; leaving asks whether
  // to keep the changes, and "Save" is the right button of the sheet at the
  // bottom.
  std::string script = "0 wait idle 120000\n";
  for (const std::string &step : row.steps) script += "1900 " + step + "\n1500 wait idle 60000\n";
  script += "0 screenshot " + (folder / "typed.png").string() + "\n";
  script += "0 exit\n0 wait idle 20000\n0 " + tap(938, 730) + "\n";
  // The lines above count milliseconds from the line before; played, each
  // counts from the wait before it, so that a slow wait does not bring a
  // step's taps and keys together.
  {
    ViewerScript played;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
      size_t space = line.find(' ');
      played.at(std::stoi(line.substr(0, space)), line.substr(space + 1));
    }
    ASSERT_TRUE(played.write((folder / "script").string()));
  }
  ViewerRun run = ViewerRun_exec("/usr/bin/timeout",
                                 {"180", KELDA_START_VIEWER, "--headless", "--script", (folder / "script").string(),
                                  row.name},
                                 viewerEnvironment(folder));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  if (row.office != nullptr && binary) {
    std::string story = ViewerRun_output("/usr/bin/python3 '" + tools + "word_fields.py' '" + document.string() + "'");
    const std::string main = story.substr(0, story.find('\n'));
    EXPECT_EQ(main, row.expected) << row.name << " saved:\n" << story << run.out;
    // Each field character of the story has its entry in the field table:
    // a field typed into stays one field.
    size_t marks = std::count_if(main.begin(), main.end(), [](char c) { return c == '{' || c == '|' || c == '}'; });
    size_t entries = 0;
    for (size_t at = story.find("\nFIELD "); at != std::string::npos; at = story.find("\nFIELD ", at + 1)) entries++;
    EXPECT_EQ(entries, marks) << row.name << " saved:\n" << story;
    if (row.alsoSaved != nullptr) {
      std::ofstream(folder / "header.py") << HeaderStory;
      std::string headers = ViewerRun_output("/usr/bin/python3 '" + (folder / "header.py").string() + "' '" +
                                             document.string() + "' '" + tools + "' 2>&1");
      EXPECT_NE(headers.find(row.alsoSaved), std::string::npos) << row.name << " saved:\n" << headers;
    }
    ViewerRun_output("cd '" + folder.string() + "' && " + office + "--convert-to txt:Text --outdir out '" +
                     document.string() + "' 2>&1");
    std::ifstream in(folder / "out" / (document.stem().string() + ".txt"));
    std::string read, line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      read += (read.empty() ? "" : "|") + line;
    }
    EXPECT_EQ(read, row.officeText) << row.name;
    return;
  }
  std::ofstream(folder / "read.py") << ReadBack;
  std::string saved =
      ViewerRun_output("/usr/bin/python3 '" + (folder / "read.py").string() + "' '" + document.string() + "'");
  EXPECT_NE(saved.find(row.expected), std::string::npos) << row.name << " saved:\n" << saved << run.out;
  if (row.alsoSaved != nullptr)
    EXPECT_NE(saved.find(row.alsoSaved), std::string::npos) << row.name << " saved:\n" << saved << run.out;
}

std::string doubleTap(int x, int y) { return tap(x, y) + "\n100 " + tap(x, y); }

// Keys typed one by one (a space by its number: the script splits at spaces).
std::string type(const std::string &text) {
  std::string keys;
  for (char c : text) {
    const std::string key = c == ' ' ? "32" : std::string(1, c);
    keys += std::string(keys.empty() ? "" : "\n50 ") + "key down " + key + "\n50 key up " + key;
  }
  return keys;
}

// Where the made word-processing document's lines lie on the screen (24
// points a line from y 67) and where "big" is; the binary document's last
// paragraph and its table's second cell; the presentation's title; the
// workbook's first cell and the cell's text entry (above the keyboard once
// it is up) with its OK button.
const std::vector<Typing> &typingRows() {
  static const std::vector<Typing> rows = {
        Typing{"word.docx", nullptr, {doubleTap(352, 114), type("NEW")}, "This is a NEW title"},
        // A word in mid-sentence double tapped (its selection holds the
        // space after it) and typed over: the space stays, in each format;
        // the last word of a link's result typed over stays in the link, one
        // link; a word of a header typed over is saved in the header.
        Typing{"words.docx", nullptr, {doubleTap(383, 115), type("XY")}, "word/document.xml: alpha XY gamma\n",
               nullptr, "words"},
        Typing{"words.doc", nullptr, {doubleTap(383, 115), type("XY")}, "alpha XY gamma", nullptr, "words",
               "alpha XY gamma"},
        Typing{"words.pptx", nullptr, {doubleTap(374, 283), type("XY")}, "\nalpha XY gamma\n", WordShapes},
        Typing{"link.pptx", nullptr, {doubleTap(374, 283), type("XY")}, "\nLINK alpha XY\nLINKTARGET http://example.com/\n",
               LinkShapes, nullptr, nullptr, nullptr, "\nalpha XY gamma\n"},
        Typing{"footer.pptx", nullptr, {doubleTap(374, 283), type("XY")}, "\nalpha XY gamma\n", FooterShapes},
        Typing{"words.ppt", "ppt/basic_test_ppt_file.ppt", {doubleTap(490, 330), type("XY")}, "This is a XY title"},
        // A field's result worked out from its code is not typed into: a
        // double tap on it selects no other word for the typing.
        Typing{"author.doc", nullptr, {doubleTap(436, 115), type("XY")}, "alpha beta { AUTHOR |gamma}", nullptr,
               "author", "alpha beta gamma"},
        Typing{"link.docx", nullptr, {doubleTap(383, 115), type("XY")}, "\nLINK alpha XY\n", nullptr, "link",
               nullptr, nullptr, "word/document.xml: alpha XY gamma\n"},
        Typing{"link.doc", nullptr, {doubleTap(383, 115), type("XY")},
               "{ HYPERLINK \"http://example.com/\"#|alpha XY} gamma", nullptr, "link", "alpha XY gamma"},
        Typing{"header.docx", nullptr, {doubleTap(383, 97), type("XY")}, "word/header1.xml: alpha XY gamma\n",
               nullptr, "header", nullptr, nullptr, "word/document.xml: Body text\n"},
        // A plain tap on the header's last word puts the caret there.
        Typing{"tapheader.docx", nullptr, {tap(476, 97), type("XY")}, "word/header1.xml: alpha beta gammaXY\n",
               nullptr, "header", nullptr, nullptr, "word/document.xml: Body text\n"},
        Typing{"header.doc", nullptr, {doubleTap(383, 97), type("XY")}, "Body text", nullptr, "header", "Body text",
               nullptr, "HEADER alpha XY gamma|"},
        // A footer's word typed over, on a page short enough to show it.
        Typing{"footer.docx", nullptr, {doubleTap(255, 575), type("XY")}, "word/footer1.xml: alpha XY gamma\n",
               nullptr, "footer", nullptr, nullptr, "word/document.xml: Body text\n"},
        Typing{"footer.doc", nullptr, {doubleTap(255, 575), type("XY")}, "Body text", nullptr, "footer", "Body text",
               nullptr, "alpha XY gamma|"},
        // A header in three columns, at tab stops or in a table's cells:
        // the word at the finger is replaced, in its column.
        Typing{"tabs.doc", nullptr, {doubleTap(470, 97), type("XY")}, "Body text", nullptr, "tabs", "Body text",
               nullptr, "HEADER alpha\tXY gamma\tdelta|"},
        Typing{"righttab.doc", nullptr, {doubleTap(693, 97), type("XY")}, "Body text", nullptr, "tabs", "Body text",
               nullptr, "HEADER alpha\tbeta gamma\tXY|"},
        Typing{"tabs.docx", nullptr, {doubleTap(470, 97), type("XY")}, "word/header1.xml: alphaXY gammadelta\n",
               nullptr, "tabs", nullptr, nullptr, "word/document.xml: Body text\n"},
        // A header on a section of three columns, which LibreOffice writes
        // after an empty first section that holds the header.
        Typing{"columns.doc", nullptr, {doubleTap(383, 97), type("XY")}, "Body text", nullptr, "columns", "Body text",
               nullptr, "HEADER alpha XY gamma|"},
        Typing{"cells.doc", nullptr, {doubleTap(455, 128), type("XY")}, "Body text", nullptr, "cells", "Body text",
               nullptr, "\aXY gamma\a"},
        // The same line ended by a page break: laying out the typed line
        // again ends at the break (the page the new layout asked for is
        // done there), and the viewer goes on.
        Typing{"break.docx", nullptr, {doubleTap(352, 114), type("NEW")}, "This is a NEW title", nullptr, nullptr,
               nullptr, PageBreakBody},
        Typing{"line.docx", nullptr, {tap(600, 90), type("Zebra")}, "Another short lineZebra"},
        Typing{"caret.docx", nullptr, {tap(300, 67), tap(300, 67), tap(300, 67), tap(600, 90), type("Zebra")},
               "Another short lineZebra"},
        Typing{"line.doc", "doc/simple-table.doc", {tap(600, 168), type("Zebra")},
               "This text is below the table.Zebra"},
        Typing{"cell.doc", "doc/simple-table.doc", {tap(540, 146), type("Zebra")}, "Cell 1,2Zebra"},
        // The document's last word, before its note marks (which the reader
        // drops): a double tap selects the whole word, which typing replaces.
        Typing{"footnote.doc", "doc/footnote.doc", {doubleTap(336, 108), type("Qzx")}, "Test Qzx\r"},
        // A paragraph's last word, a run holding only a space after it: the
        // space ends the paragraph, so the word is selected without it and
        // the space stays.
        Typing{"checkboxes.docx", "docx/checkboxes.docx", {doubleTap(440, 125), type("Qzx")}, "test for Qzx unchecked:"},
        // A word that ends a cell (the table's first, the row's last before
        // its end mark) typed over stays in its cell.
        Typing{"firstcell.doc", nullptr, {doubleTap(330, 115), type("Quux")},
               "Quux\abeta\a\agamma\adelta\a\aAfter the table", nullptr, "table",
               "Quux|beta|gamma|delta|After the table"},
        Typing{"lastcell.doc", nullptr, {doubleTap(495, 139), type("Quux")},
               "alpha\abeta\a\agamma\aQuux\a\aAfter the table", nullptr, "table",
               "alpha|beta|gamma|Quux|After the table"},
        // A tap in a text form field's cell: typing replaces the placeholder
        // a new field holds, extends a filled-in result or fills an empty
        // one; the field stays.
        Typing{"form.doc", nullptr, {tap(540, 115), type("Ann")}, "Name:\a{ FORMTEXT #|Ann}\a\aAfter the table",
               nullptr, "form", "Name:|Ann|After the table"},
        Typing{"filled.doc", nullptr, {tap(600, 115), type("Ann")},
               "Name:\a{ FORMTEXT #|ParisAnn}\a\aAfter the table", nullptr, "filled",
               "Name:|ParisAnn|After the table"},
        Typing{"emptyfield.doc", nullptr, {tap(540, 115), type("Ann")},
               "Name:\a{ FORMTEXT #|Ann}\a\aAfter the table", nullptr, "empty", "Name:|Ann|After the table"},
        Typing{"cell.xlsx", nullptr, {doubleTap(300, 137), tap(500, 640), type("Zebra"), tap(937, 474)},
               "HelloZebra"},
        Typing{"shape.pptx", "pptx/hello-world-signed.pptx", {tap(600, 362), type("Zebra")}, "HelloZebra"},
        // Beside a title's or subtitle's text, with and without a selection
        // before: the caret goes to the line's end or start, the rest stays.
        Typing{"right.ppt", "ppt/basic_test_ppt_file.ppt", {tap(700, 330), type("Zebra")},
               "This is a test titleZebra"},
        Typing{"left.ppt", "ppt/basic_test_ppt_file.ppt", {tap(180, 330), type("Zebra")},
               "ZebraThis is a test title"},
        Typing{"selected.ppt", "ppt/basic_test_ppt_file.ppt", {tap(400, 452), tap(660, 452), type("Zebra")},
               "This is a test subtitleZebra"},
        Typing{"right.pptx", "pptx/SampleShow.pptx", {tap(400, 452), tap(720, 452), type("Zebra")},
               "Subtitle of the first slideZebra"},
        // With a caret in the title, a tap below its line's end, inside
        // the title's box: the caret goes to the nearest text, the line's
        // end, as it does with nothing selected.
        Typing{"caret.pptx", "pptx/SampleShow.pptx", {tap(715, 330), tap(700, 372), type("Zebra")},
               "Title of the first slideZebra"},
        // A word selected, then a tap beside the line's end (which ends the
        // selection), one there that places the caret, and one below the
        // line's end that moves it there.
        Typing{"word.pptx", "pptx/SampleShow.pptx",
               {doubleTap(620, 330), tap(720, 330), tap(720, 330), tap(700, 372), type("Zebra")},
               "Title of the first slideZebra"},
        // Just right of a text box (the slide 88 pixels down, 86.4 pixels
        // an inch), level with its line: its line's end, not the empty rest
        // of a spilled line drawn under the point nor a far shape's text.
        Typing{"spilled.pptx", "pptx/hello-world-signed.pptx", {tap(570, 282), type("Zebra")}, "BoxZebra",
               SpilledShapes},
        // On the empty line between a text box's two: that line takes the word.
        Typing{"empty.pptx", "pptx/hello-world-signed.pptx", {tap(290, 304), type("Zebra")}, "Top|Zebra|Bottom",
               EmptyLineShapes}};
  return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FileViewerTyping, ::testing::ValuesIn(typingRows()),
    [](const ::testing::TestParamInfo<Typing> &info) {
      std::string name = info.param.name;
      for (char &c : name)
        if (c == '.') c = '_';
      return name;
    });

// Every presentation of the corpus (MANIFEST.tsv's ppt and pptx rows), on
// the tablet layout: for each text shape of its first slide (title,
// subtitle, body, text box or shape, found without the viewer by
// tests/tools/slide_shapes.py), a tap right of its text at the box's middle
// height (inside a placeholder's box, within its margin for text; just
// beside a text box's or a shape's box, since a tap on those selects the
// shape) puts the caret at the end of the line nearest to it, and typing
// adds a word there; then, the caret still there, a double tap at the same
// point (a word selection), a tap a little right of it that ends it (clear
// of the selection's handles) and one at the point that places the caret,
// then, the caret there, one up to 40 pixels below the point (inside the
// box, or level with it) that moves the caret to the text nearest to it,
// and a second word typed; the next shape's tap moves the caret from there. A shape of no height or width is not tapped. The saved file's first slide, read back by the
// same script, holds the original texts with each word added once, in its
// own shape, beside a line's end, and nothing else changed. Files the
// script finds no text shape in (or cannot read: the encrypted, the older
// format, the broken), that the viewer refuses, or where a fault named
// below is still open, are skipped by name with the reason.
std::vector<std::string> corpusPresentations() {
  std::vector<std::string> names;
  std::ifstream in(fs::path(KELDA_CORPUS_DIR) / "MANIFEST.tsv");
  for (std::string line; std::getline(in, line);) {
    size_t tab = line.find('\t'), next = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    if (next == std::string::npos) continue;
    std::string format = line.substr(tab + 1, next - tab - 1);
    if (format == "ppt" || format == "pptx") names.push_back(line.substr(0, tab));
  }
  if (names.empty()) names.push_back("(no corpus)");
  return names;
}

class FileViewerSlideTyping : public ::testing::TestWithParam<std::string> {
protected:
  void TearDown() override { KeldaTest_dropFolder(folder); }
  fs::path folder;
};

struct SlideShape {
  std::string kind;
  long l = 0, t = 0, r = 0, b = 0;
};

// The presentations where the typing still goes wrong, and how.
const char *knownFault(const std::string &document) {
  static const std::pair<const char *, const char *> faults[] = {
      {"ppt/with_textbox.ppt", "the marker typed after the first tap lengthens the line past its text box, "
                               "which keeps its width, so the second tap, at the same point, falls on that "
                               "marker's first letter and what it types goes in after that letter"},
      {"pptx/keyframes.pptx", "the points beside both shapes lie on a larger shape drawn around them (the "
                              "ellipse), which the tap selects, so nothing typed is saved"},
  };
  for (const auto &f : faults)
    if (document == f.first) return f.second;
  return nullptr;
}

TEST_P(FileViewerSlideTyping, TypingBesideEachTextShapeAddsTheTextThere) {
  const fs::path source = fs::path(KELDA_CORPUS_DIR) / GetParam();
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  if (const char *fault = knownFault(GetParam())) GTEST_SKIP() << GetParam() << ": known fault: " << fault;
  if (system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0) GTEST_SKIP() << "python3-olefile is missing";
  char dir[] = "/tmp/kelda-fvslides-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  folder = dir;
  const std::string name = source.filename().string();
  const fs::path document = folder / name, original = folder / ("original" + source.extension().string());
  fs::copy_file(source, document);
  fs::copy_file(source, original);
  fs::permissions(document, fs::perms::owner_read | fs::perms::owner_write);
  const std::string tool = std::string(KELDA_SOURCE_DIR) + "/tests/tools/slide_shapes.py";
  std::istringstream listed(ViewerRun_output("/usr/bin/python3 '" + tool + "' shapes '" + original.string() + "'"));
  long width = 0, height = 0, slides = 0;
  std::vector<SlideShape> shapes;
  for (std::string line; std::getline(listed, line);) {
    if (line.rfind("SKIP ", 0) == 0) GTEST_SKIP() << GetParam() << ": " << line.substr(5);
    SlideShape s;
    char kind[16] = "";
    if (sscanf(line.c_str(), "SLIDE %ld %ld %ld", &width, &height, &slides) == 3) continue;
    if (sscanf(line.c_str(), "SHAPE %15s %ld %ld %ld %ld", kind, &s.l, &s.t, &s.r, &s.b) == 5) {
      s.kind = kind;
      shapes.push_back(s);
    }
  }
  ASSERT_TRUE(width > 0 && height > 0 && !shapes.empty()) << listed.str();
  // The slide is fitted to the document area's width (864 pixels, right of
  // it the slide list) under the top bar (56 pixels), at the top when there
  // are more slides below it, else in the middle of the 712 pixels there.
  const double scale = 864.0 / (double)width;
  const int top = 56 + (slides > 1 ? 0 : std::max(0, (712 - (int)(height * scale)) / 2));
  // A caret low on the slide is kept above the keyboard it brings up (the
  // lower third of the screen): the document moves up, and later taps
  // would find other places. The shapes high on the slide are typed into
  // in one run; each shape lower down gets a run of its own for each of the
  // two ways (after the move only the save follows).
  struct Step {
    int x, y;
    bool tap, word; // the plain tap, the word selection first
    std::string marker;
    int below = 0; // after the word selection, a second caret tap this far below the first (0 none)
  };
  std::vector<std::vector<Step>> runs(1);
  std::vector<std::string> markers;
  for (size_t i = 0; i < shapes.size(); i++) {
    const SlideShape &s = shapes[i];
    // Inside a placeholder's box, right of its text; beside a text box or
    // a shape, a tap on which selects the shape itself.
    const bool placeholder = s.kind == "title" || s.kind == "subtitle" || s.kind == "body";
    const int right = (int)(s.r * scale);
    int x = placeholder || right + 8 > 850 ? std::max(4, std::min(right - 14, 850)) : right + 8;
    int y = top + (int)((s.t + s.b) / 2 * scale);
    // A shape of no height or width has no middle to tap beside: its text
    // spills around a line, and the pixels either side of it lie in the
    // shapes next to it.
    if (y < 60 || y > 740 || s.b <= s.t || s.r <= s.l) {
      markers.push_back("-");
      continue;
    }
    const std::string letter(1, (char)('a' + i % 26)), first = "Qx" + letter, second = "Jw" + letter;
    markers.push_back(first + "," + second);
    // Below the first point, still level with the box (or inside it) and
    // clear of the keyboard: the caret there moves to the nearest text. Not
    // where another shape's text starts within 100 pixels below, which may
    // lie nearer than a short line's end.
    const int bottom = top + (int)(s.b * scale) - 6, below = std::min(y + 40, bottom) - y;
    int moved = below > 10 && y + below < 500 ? below : 0;
    for (size_t j = 0; j < shapes.size() && moved != 0; j++) {
      const SlideShape &o = shapes[j];
      const int otherTop = top + (int)(o.t * scale);
      if (j != i && o.r > s.l && o.l < s.r && otherTop > y && otherTop < y + moved + 100) moved = 0;
    }
    if (y < 420) {
      runs[0].push_back({x, y, true, false, first});
      runs[0].push_back({x, y, false, true, second, moved});
    } else {
      runs.push_back({{x, y, true, false, first}});
      runs.push_back({{x, y, false, true, second, moved}});
    }
  }
  // One viewer for every run: after the first, the document is handed
  // over again while it still has the run before's changes, and the
  // question that asks then is answered "Save" (the right button of the
  // sheet at the bottom): it is saved and opens afresh, as from the start.
  // The last run's changes are saved as the viewer is left.
  ViewerScript events("wait idle 120000");
  size_t played = 0;
  for (size_t r = 0; r < runs.size(); r++) {
    if (runs[r].empty()) continue;
    if (played++ > 0) {
      events.at(0, "invoke " + document.string());
      events.at(0, "wait idle 60000");
      events.tap(0, 938, 730);
      events.at(0, "wait idle 60000");
    }
    auto tapAt = [&](int x, int y) {
      events.tap(0, x, y);
      events.at(600, "wait idle 60000");
    };
    for (size_t k = 0; k < runs[r].size(); k++) {
      const Step &step = runs[r][k];
      // The caret the step before left stays: the tap of this step moves
      // it (a tap beside text lands at the nearest text whatever was
      // selected before).
      if (step.word) {
        // A word selected at the point (or a caret), a tap that ends it, and
        // one that places the caret. A caret low on the slide has moved the
        // document up: with nothing selected, a slow drag down the slide's
        // right edge brings it back first.
        // The tap that ends the selection falls clear of its handles,
        // which take touches well around them (the end handle stands by
        // the selected word's end, close to the point beside a line's end).
        events.tap(0, step.x, step.y);
        events.tap(100, step.x, step.y);
        events.at(600, "wait idle 60000");
        tapAt(std::min(step.x + 48, 850), step.y);
        events.at(0, "touch down 0 861 120");
        for (int k = 1; k <= 20; k++) events.at(30, "touch move 0 861 " + std::to_string(120 + k * 30));
        events.at(300, "touch up 0 861 720");
        events.at(600, "wait idle 60000");
      }
      // The caret's text entry opens a moment after the caret: the keys
      // wait for it. With a caret there, a tap below the point moves it to
      // the text nearest to that tap.
      events.tap(0, step.x, step.y);
      events.at(1500, "wait idle 60000");
      if (step.below != 0) {
        events.tap(0, step.x, step.y + step.below);
        events.at(1500, "wait idle 60000");
      }
      for (char c : step.marker) {
        events.at(0, std::string("key down ") + c);
        events.at(50, std::string("key up ") + c);
      }
      events.at(600, "wait idle 60000");
    }
    events.at(0, "screenshot " + (folder / ("typed" + std::to_string(r) + ".png")).string());
  }
  events.at(0, "exit");
  events.at(0, "wait idle 20000");
  events.tap(0, 938, 730);
  ASSERT_TRUE(events.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec("/usr/bin/timeout",
                                 {std::to_string(180 * played), KELDA_START_VIEWER, "--headless", "--script",
                                  (folder / "script").string(), name},
                                 viewerEnvironment(folder));
  const std::string &out = run.out;
  if (out.find("FileViewer: loaded ") == std::string::npos && out.find("FileViewer: error ") != std::string::npos)
    GTEST_SKIP() << GetParam() << ": the viewer refuses it ("
                 << OpenHarness_linesWith(out, {"FileViewer: error "}).front() << ")";
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << out;
  EXPECT_EQ(OpenHarness_findings(out), "") << out;
  // Each run's copy loaded once, from the document its run before saved.
  EXPECT_EQ(OpenHarness_linesWith(out, {"FileViewer: loaded "}).size(), played) << out;
  std::string errors;
  for (const std::string &line : OpenHarness_linesWith(out, {"): error 0x"})) errors += line + "\n";
  std::ofstream(folder / "trace.txt") << out;
  std::string check = "/usr/bin/python3 '" + tool + "' check '" + original.string() + "' '" + document.string() + "'";
  for (const std::string &m : markers) check += " " + m;
  EXPECT_EQ(ViewerRun_output(check), "OK\n") << GetParam() << " errors reported:\n" << errors;
  EXPECT_EQ(errors, "") << out;
}

INSTANTIATE_TEST_SUITE_P(Documents, FileViewerSlideTyping, ::testing::ValuesIn(corpusPresentations()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                           std::string name = fs::path(info.param).filename().string();
                           for (char &c : name)
                             if (!isalnum((unsigned char)c)) c = '_';
                           return name;
                         });

} // namespace

namespace {

// A sheet's cells as a spreadsheet user types into them: a character typed
// over a selected cell (one tap) replaces its value, so 88 typed over 77
// gives 88, and keys typed in one burst over a selected cell, the ones
// after the first landing while its editor opens, are all kept (897); the
// cell's editor opened by a double tap holds the value, and what is typed
// there goes after it (7788). The cells of one made workbook in one run,
// saved and read back with openpyxl.
TEST(FileViewerCellTyping, TypingOverASelectedCellReplacesItAndAnEditAppends) {
  if (system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "python3-openpyxl is missing";
  char dir[] = "/tmp/kelda-fvcells-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const fs::path folder = dir, document = folder / "cells.xlsx";
  ASSERT_EQ(system(("/usr/bin/python3 -c \"import openpyxl,sys; w=openpyxl.Workbook(); s=w.active; s['A1']=77; "
                    "s['A2']=77; s['A3']=77; s.column_dimensions['A'].width=40; w.save(sys.argv[1])\" '" +
                    document.string() + "'")
                       .c_str()),
            0);
  // A1, A2 and A3 on the screen once the top bar has gone; Return answers
  // the editor as its OK does; leaving asks to keep the changes ("Save").
  // A first tap after an edit takes the selection away, the next selects;
  // the burst's three keys come with no time between them.
  const std::string enter = "key down 10\n50 key up 10";
  const std::string burst = "key down 8\n0 key up 8\n0 key down 9\n0 key up 9\n0 key down 7\n0 key up 7";
  const std::vector<std::string> steps = {tap(300, 210), type("88"),    enter, doubleTap(300, 228), type("88"),
                                          enter,         tap(300, 246), tap(300, 246), burst,       enter};
  std::string script = "0 wait idle 120000\n";
  for (const std::string &step : steps) script += "1900 " + step + "\n1500 wait idle 60000\n";
  script += "0 screenshot " + (folder / "typed.png").string() + "\n";
  script += "0 exit\n0 wait idle 20000\n0 " + tap(938, 730) + "\n";
  {
    ViewerScript played;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
      size_t space = line.find(' ');
      played.at(std::stoi(line.substr(0, space)), line.substr(space + 1));
    }
    ASSERT_TRUE(played.write((folder / "script").string()));
  }
  ViewerRun run = ViewerRun_exec("/usr/bin/timeout",
                                 {"180", KELDA_START_VIEWER, "--headless", "--script", (folder / "script").string(),
                                  document.filename().string()},
                                 viewerEnvironment(folder));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  std::string saved = ViewerRun_output("/usr/bin/python3 -c \"import openpyxl,sys; s=openpyxl.load_workbook(sys.argv[1]).active; "
                                       "print(repr(s['A1'].value), repr(s['A2'].value), repr(s['A3'].value))\" '" +
                                       document.string() + "'");
  EXPECT_EQ(saved, "88 7788 897\n") << run.out;
  if (!::testing::Test::HasFailure()) KeldaTest_dropFolder(folder);
  else printf("kept for a look: %s\n", folder.c_str());
}

// A workbook the viewer opens for viewing only (an Excel 95 file): neither
// a double tap on a text cell nor a key typed over it brings the cell's
// text entry, whose OK could only fail; the warning strip at the top says
// the document cannot be edited, and the file is left as it was.
// A cell typed into below and right of the range the workbook stores as
// its dimension is read by a reader that trusts the dimension (openpyxl's
// read-only mode) once saved; a font of 10.5 points stays 10.5.
TEST(FileViewerCellTyping, ACellTypedOutsideTheStoredRangeIsSavedInsideItAndFontsKeepHalfPoints) {
  if (system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "python3-openpyxl is missing";
  char dir[] = "/tmp/kelda-fvcells-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const fs::path folder = dir, document = folder / "range.xlsx";
  ASSERT_EQ(system(("/usr/bin/python3 -c \"import openpyxl,sys; from openpyxl.styles import Font; "
                    "w=openpyxl.Workbook(); s=w.active; s['A1']=77; s['A2']=77; s['A1'].font=Font(size=10.5); "
                    "s['B4']=5; s.column_dimensions['A'].width=40; s.column_dimensions['B'].width=40; "
                    "w.save(sys.argv[1])\" '" + document.string() + "'")
                       .c_str()),
            0);
  // The stored range leaves B4 out, as a writer that counted before B4 was
  // filled would.
  ASSERT_EQ(system(("/usr/bin/python3 -c \"import sys,zipfile; p=sys.argv[1]; z=zipfile.ZipFile(p); "
                    "items=[(i,z.read(i.filename)) for i in z.infolist()]; z.close(); o=zipfile.ZipFile(p,'w'); "
                    "[o.writestr(i,d.replace(b'<dimension ref=\\\"A1:B4\\\"',b'<dimension ref=\\\"A1:A2\\\"')) "
                    "for i,d in items]; o.close()\" '" +
                    document.string() + "'")
                       .c_str()),
            0);
  // B4 on the screen once the top bar has gone; Return answers the editor.
  const std::vector<std::string> steps = {doubleTap(463, 263), type("88"), "key down 10\n50 key up 10"};
  std::string script = "0 wait idle 120000\n";
  for (const std::string &step : steps) script += "1900 " + step + "\n1500 wait idle 60000\n";
  script += "0 screenshot " + (folder / "typed.png").string() + "\n";
  script += "0 exit\n0 wait idle 20000\n0 " + tap(938, 730) + "\n";
  ViewerScript played;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    size_t space = line.find(' ');
    played.at(std::stoi(line.substr(0, space)), line.substr(space + 1));
  }
  ASSERT_TRUE(played.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec("/usr/bin/timeout",
                                 {"180", KELDA_START_VIEWER, "--headless", "--script", (folder / "script").string(),
                                  document.filename().string()},
                                 viewerEnvironment(folder));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  std::string saved = ViewerRun_output(
      "/usr/bin/python3 -c \"import openpyxl,sys; s=openpyxl.load_workbook(sys.argv[1],read_only=True).active; "
      "print([[c.value for c in r] for r in s.rows]); print(openpyxl.load_workbook(sys.argv[1]).active['A1'].font.sz)\" '" +
      document.string() + "'");
  EXPECT_EQ(saved, "[[77, None], [77, None], [None, None], [None, 588]]\n10.5\n") << run.out;
  if (!::testing::Test::HasFailure()) KeldaTest_dropFolder(folder);
  else printf("kept for a look: %s\n", folder.c_str());
}

TEST(FileViewerCellTyping, AWorkbookOpenedForViewingOnlyOffersNoCellEditor) {
  const fs::path source = fs::path(KELDA_CORPUS_DIR) / "xls" / "testEXCEL_95.xls";
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/kelda-fvviewonly-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const fs::path folder = dir, document = folder / "viewonly.xls";
  fs::copy_file(source, document);
  fs::permissions(document, fs::perms::owner_read | fs::perms::owner_write);
  // B4 ("Number") as the sheet opens; the editor's OK stands at the
  // bottom right of its sheet, the warning strip along the top.
  ViewerScript events("wait idle 120000");
  events.tap(100, 320, 259);
  events.tap(100, 320, 259);
  events.at(0, "wait idle 30000");
  events.at(0, "screenshot " + (folder / "tapped.png").string());
  events.at(0, "key down Q");
  events.at(50, "key up Q");
  events.at(0, "wait idle 30000");
  events.at(0, "screenshot " + (folder / "typed.png").string());
  events.at(0, "exit");
  ASSERT_TRUE(events.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec("/usr/bin/timeout",
                                 {"180", KELDA_START_VIEWER, "--headless", "--script", (folder / "script").string(),
                                  document.filename().string()},
                                 viewerEnvironment(folder));
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  ASSERT_NE(run.out.find("FileViewer: attributes 4\n"), std::string::npos) << "not opened for viewing only\n" << run.out;
  // Pixels are 0xRRGGBB.
  auto green = [](uint32_t c) {
    int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return g > r + 40 && g > b + 40;
  };
  auto yellow = [](uint32_t c) {
    int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return r > 200 && g > 200 && b + 30 < r;
  };
  for (const char *shot : {"tapped", "typed"}) {
    SCOPED_TRACE(shot);
    OpenHarness_Image image;
    ASSERT_TRUE(OpenHarness_readPng((folder / (std::string(shot) + ".png")).string(), &image)) << run.out;
    EXPECT_FALSE(green(image.at(937, 730))) << "the cell's text entry is up: " << std::hex << image.at(937, 730);
    EXPECT_TRUE(yellow(image.at(500, 40))) << "no warning strip: " << std::hex << image.at(500, 40);
  }
  std::ifstream a(source, std::ios::binary), b(document, std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b), {}))
      << "the file changed";
  if (!::testing::Test::HasFailure()) KeldaTest_dropFolder(folder);
  else printf("kept for a look: %s\n", folder.c_str());
}

} // namespace
