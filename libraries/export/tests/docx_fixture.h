// Test support for .docx documents: packages written from parts, read by
// the .docx reader, saved, and read back by python-docx and by the reader.
#pragma once

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/edr/tree/edr_clone.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/streams/file_zip.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Builds small Word packages in a temporary folder, loads them through the .docx reader, saves
// them again and turns the results into strings that a test can compare. A test writes a package
// from XML parts, passes its bare name to a load or save helper, then reads the output back
// through Python or as a tree of the reader's objects. The helpers share one folder per test, so a
// name given to one helper means the same file to the others. Python does the zip work on both
// sides, which keeps the checks independent of the code being tested.
std::string shell(const std::string &cmd) { return KeldaTest_runTool(cmd); }

// False when Python, docx or lxml is missing: the import error goes to /dev/null and the output is
// then not "1\n".
bool havePythonDocx() { return shell("/usr/bin/python3 -c 'import docx, lxml; print(1)' 2>/dev/null") == "1\n"; }

// Attributes for a root element, left without the closing bracket so that callers can add further
// namespaces. The wps declaration must stay as long as mc:Ignorable names that prefix, since an
// ignorable prefix has to be declared.
const char *kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                 "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                 "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
                 "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"wps\"";

const char *kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The type is only the last part of the URI: "image" becomes kRelNs followed by image. A
// relationship type outside that namespace, such as core properties, has to be written out in
// full. Nothing is escaped, so arguments must already be valid in an XML attribute.
std::string rel(const std::string &id, const std::string &type, const std::string &target, bool external = false) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelNs + type + "\" Target=\"" + target + "\"" +
         (external ? " TargetMode=\"External\"" : "") + "/>";
}

std::string rels(const std::string &body) {
  return "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

// Sizes are in half-points: text defaults to 11 pt (22), and Heading1 is bold at 16 pt (32).
const char *kMinimalStyles =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:docDefaults><w:rPrDefault>"
    "<w:rPr><w:sz w:val=\"22\"/></w:rPr></w:rPrDefault></w:docDefaults><w:style w:type=\"paragraph\" w:default=\"1\" "
    "w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style><w:style w:type=\"paragraph\" w:styleId=\"Heading1\">"
    "<w:name w:val=\"heading 1\"/><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style></w:styles>";

// The shape of the reader's tree: group types with the text they hold.
std::string tree(Edr *doc, Edr_Obj obj) {
  // A group of type 5 holding the text "ab" gives 5['ab'], and empty text gives ''. Each UTF-16
  // unit outside ASCII becomes one question mark, so a character stored as a surrogate pair shows
  // as two.
  std::string out;
  if (Edr_Obj_isText(doc, obj)) {
    uint16_t *t = nullptr;
    Edr_Obj_getText(doc, obj, &t);
    out += "'";
    for (uint16_t *c = t; c != nullptr && *c != 0; c++) out += *c < 0x80 ? (char)*c : '?';
    Pal_Mem_free(t);
    return out + "'";
  }
  // Stays -1 in the output if the call sets no type.
  int32_t type = -1;
  Edr_Obj_getGroupType(doc, obj, &type);
  out += std::to_string(type) + "[";
  Edr_Obj child = nullptr;
  Edr_Obj_getFirstChild(doc, obj, &child);
  while (child != nullptr) {
    out += tree(doc, child);
    Edr_Obj next = nullptr;
    // The sibling is fetched before the child's handle is released, because the lookup starts from
    // that handle.
    Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
  return out + "]";
}

// Gives each test its own folder, removed with everything in it afterwards.
class DocxSave : public EdrTest {
protected:
  std::string dir;

  void SetUp() override {
    // A writable array, since mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/kelda-docxsave-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The environment is set before the base set-up and before the file system is registered, so
    // both run with this test's folder in place.
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    unsetenv("KELDA_FSROOT");
    EdrTest::SetUp();
    run([&] { ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0); });
  }

  void TearDown() override {
    // Undone in the reverse order of SetUp: the file system is finalised while the base fixture's
    // ctx still exists, and the folder goes last.
    run([&] { Fs_finalise(ctx, Fs_Systems_registerFileFss); });
    EdrTest::TearDown();
    shell("rm -rf '" + dir + "'");
  }

  // The caller owns the result and frees it with Url_destroy.
  static Url *url(const std::string &name) { return Url_createFromUtf8(("file://localhost/" + name).c_str()); }

  // Writes dir/name from the parts; content types, package and document
  // relationships and styles are added unless given.
  void writePackage(const std::string &name, std::map<std::string, std::string> parts) {
    // The map is taken by value, so defaults go into a copy. A part given as an empty string
    // counts as given and is written empty. The overrides may name parts that the package lacks,
    // such as header1.xml. There is no default for /word/document.xml, so the caller supplies it.
    if (!parts.count("/[Content_Types].xml"))
      parts["/[Content_Types].xml"] =
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Default Extension=\"png\" ContentType=\"image/png\"/>"
          "<Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
          "<Override PartName=\"/word/header1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
          "<Override PartName=\"/word/footer1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
          "<Override PartName=\"/word/numbering.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>"
          "<Override PartName=\"/docProps/core.xml\" "
          "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
          "</Types>";
    if (!parts.count("/_rels/.rels"))
      parts["/_rels/.rels"] =
          rels(rel("rId1", "officeDocument", "word/document.xml") +
               "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
               "metadata/core-properties\" Target=\"docProps/core.xml\"/>");
    if (!parts.count("/docProps/core.xml"))
      parts["/docProps/core.xml"] = "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"http://schemas."
                                    "openxmlformats.org/package/2006/metadata/core-properties\"/>";
    if (!parts.count("/word/styles.xml")) parts["/word/styles.xml"] = kMinimalStyles;
    // A caller's relationships replace this default and are not merged with it, so they must name
    // styles.xml again if the document needs it.
    if (!parts.count("/word/_rels/document.xml.rels"))
      parts["/word/_rels/document.xml.rels"] = rels(rel("rId1", "styles", "styles.xml"));
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n";
    int i = 0;
    for (const auto &p : parts) {
      // Contents travel through numbered files, so XML quotes and binary image bytes need no
      // escaping in the script.
      std::string file = dir + "/.part" + std::to_string(i++);
      Spit(file, p.second);
      // Keys start with a slash but zip entries do not, so "/word/document.xml" is stored as
      // "word/document.xml".
      script += "z.write('" + file + "', '" + p.first.substr(1) + "')\n";
    }
    script += "z.close()\n";
    Spit(dir + "/.make.py", script);
    shell("/usr/bin/python3 '" + dir + "/.make.py' '" + dir + "/" + name + "'");
    // The pattern stands outside the quotes so that the shell expands it. Without this clean-up
    // the working files would appear in folder().
    shell("rm -f '" + dir + "'/.part* '" + dir + "/.make.py'");
  }

  std::string document(const std::string &body) {
    return std::string("<?xml version=\"1.0\"?><w:document ") + kW + "><w:body>" + body + "</w:body></w:document>";
  }

  // Writes dir/file: a PNG of one pixel, rgb its three bytes as a Python
  // bytes literal holds them (red unless given).
  void writePixelPng(const std::string &file, const std::string &rgb = "\\xff\\x00\\x00") {
    // Each chunk is the data length, type, data and a CRC over type and data. The header says 1 by
    // 1, 8 bits, colour type 2 (RGB), and the only row is a filter byte 0 followed by rgb. The
    // doubled backslashes leave \xff for Python to decode, as the shell's double quotes keep a
    // backslash before x.
    shell("/usr/bin/python3 -c \"import zlib,struct,sys\n"
          "def c(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)\n"
          "open(sys.argv[1],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+c(b'IHDR',struct.pack('>IIBBBBB',1,1,8,2,0,0,0))"
          "+c(b'IDAT',zlib.compress(b'\\x00" + rgb + "'))+c(b'IEND',b''))\" '" + dir + "/" + file + "'");
  }

  // Writes dir/name: a document whose root declares kW and namespaces,
  // around body, with its picture rId7 in word/media/image1.png, a copy of
  // dir/image.
  void writePicturePackage(const std::string &name, const std::string &namespaces, const std::string &body,
                           const std::string &image = "image.png") {
    // The image must already be in dir, as it is read here. Whatever its name there, it is packed
    // as image1.png. The namespaces text must begin with a space, because it directly follows kW's
    // last attribute.
    writePackage(name, {{"/word/document.xml", std::string("<?xml version=\"1.0\"?><w:document ") + kW + namespaces +
                                                   "><w:body>" + body + "</w:body></w:document>"},
                        {"/word/_rels/document.xml.rels",
                         rels(rel("rId1", "styles", "styles.xml") + rel("rId7", "image", "media/image1.png"))},
                        {"/word/media/image1.png", Slurp(dir + "/" + image)}});
  }

  // Reads dir/name into doc, as the document's source.
  int load(Edr *doc, Edr_Obj root, const std::string &name) {
    Url *u = url(name);
    // Each step runs only if those before it returned 0, and the first error is the result. The
    // clean-up is reached on every path, which is why file and ooxml start as null; the context
    // goes before the file it was created on.
    int err = Edr_setSourceUrl(doc, u);
    File *file = nullptr;
    if (err == 0) err = File_open(u, File_Mode_Read, &file, nullptr, ctx);
    Url_destroy(u);
    Ooxml_Context *ooxml = nullptr;
    if (err == 0) err = Ooxml_Context_create(ctx, file, doc, root, &ooxml);
    if (err == 0) err = Wordml_translateDoc(ooxml);
    Ooxml_Context_destroy(ooxml);
    File_close(file);
    return err;
  }

  int save(Edr *doc, const std::string &name) {
    Url *u = url(name);
    int err = Edr_saveAs(ctx, doc, u);
    Url_destroy(u);
    return err;
  }

  // Loads in, runs edit, saves to out: the save's result.
  int roundTrip(const std::string &in, const std::string &out, std::function<void(Edr *, Edr_Obj)> edit = nullptr) {
    // Remains -1 if the load fails, because ASSERT_EQ leaves only the lambda.
    int result = -1;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(doc, root, in), 0);
      if (edit) edit(doc, root);
      result = save(doc, out);
    });
    return result;
  }

  // Defined after the class because it uses childAt, which is declared there.
  int pasteRunAndSave(const std::string &source, const std::string &target, const std::string &out);

  std::string dump(const std::string &name) {
    // Error output is merged in, so a Python failure shows up in the compared text.
    return shell("/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/export/tests/docx_dump.py' '" + dir + "/" + name +
                 "' 2>&1");
  }

  // The reader's tree of dir/name, or the load's error.
  std::string readerTree(const std::string &name) {
    std::string out;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      int e = load(doc, root, name);
      // A failed load with code 5 gives "error 5", which no tree can equal, since a tree starts
      // with a type number or a quote.
      out = e != 0 ? "error " + std::to_string(e) : tree(doc, root);
    });
    return out;
  }

  std::vector<std::string> folder() {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    // readdir promises no order, so the names are sorted for comparison. Names starting with a dot
    // are included.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string part(const std::string &package, const std::string &name) {
    // Here the part name has no leading slash, unlike the keys of writePackage. A missing part
    // gives an empty string, the same as an empty part, and bytes that are not UTF-8 become
    // replacement characters.
    return shell("/usr/bin/python3 -c \"import zipfile,sys; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2])"
                 ".decode('utf-8','replace'))\" '" + dir + "/" + package + "' '" + name + "' 2>/dev/null");
  }

  // Of the parts named, those that two packages in dir do not hold alike
  // (a part neither holds is alike), read in one run of Python.
  std::vector<std::string> partsDiffering(const std::string &a, const std::string &b,
                                          const std::vector<std::string> &parts) {
    // Any read error counts as empty content, so a part missing from one package matches an empty
    // part in the other. Part names are given without a leading slash.
    std::string cmd = "/usr/bin/python3 -c \"import zipfile,sys\n"
                      "def read(z, n):\n"
                      "  try: return zipfile.ZipFile(z).read(n)\n"
                      "  except Exception: return b''\n"
                      "for n in sys.argv[3:]:\n"
                      "  if read(sys.argv[1], n) != read(sys.argv[2], n): print(n)\" '" +
                      dir + "/" + a + "' '" + dir + "/" + b + "'";
    for (const std::string &part : parts) cmd += " '" + part + "'";
    std::vector<std::string> differing;
    std::string out = shell(cmd + " 2>/dev/null");
    // Splits the output into lines: "a\nbb\n" gives a and bb. Empty lines are skipped, and a last
    // line without a newline still counts.
    for (size_t at = 0; at < out.size();) {
      size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      if (end > at) differing.push_back(out.substr(at, end - at));
      at = end + 1;
    }
    return differing;
  }

  std::string names(const std::string &package) {
    // Sorted and separated by spaces, with the newline that print adds at the end, so the order of
    // entries in the zip does not matter.
    return shell("/usr/bin/python3 -c \"import zipfile,sys; print(' '.join(sorted(zipfile.ZipFile(sys.argv[1])"
                 ".namelist())))\" '" + dir + "/" + package + "' 2>/dev/null");
  }
};


// A claimed handle of the child at each index in turn, or null.
Edr_Obj childAt(Edr *doc, Edr_Obj obj, std::initializer_list<int> path) {
  Edr_Obj at = nullptr;
  // Claiming obj first means that at is a handle owned here on every turn, so the loop can release
  // it while the caller's own handle stays valid. An empty path returns this claimed handle to obj
  // itself.
  Edr_Obj_claimHandle(doc, obj, &at);
  for (int index : path) {
    Edr_Obj child = nullptr;
    Edr_Obj_getFirstChild(doc, at, &child);
    // For the path {0, 2} this takes the first child, then steps twice to reach that child's third
    // child. An index past the end leaves child null.
    for (int i = 0; i < index && child != nullptr; i++) {
      Edr_Obj next = nullptr;
      Edr_Obj_getNextSibling(doc, child, &next);
      Edr_Obj_releaseHandle(doc, child);
      child = next;
    }
    // The parent is released only after the child has been reached through it.
    Edr_Obj_releaseHandle(doc, at);
    at = child;
    if (at == nullptr) break;
  }
  return at;
}

// Loads source and target, pastes a copy of the source's first run (root >
// section > paragraph > run) as the last child of the target's first
// paragraph, closes the source and saves the target to out: the save's
// result.
inline int DocxSave::pasteRunAndSave(const std::string &source, const std::string &target, const std::string &out) {
  // Remains -1 if an assertion inside the lambda stops it before the save.
  int saved = -1;
  withDoc([&](Edr *&into, Edr_Obj intoRoot) {
    // Paired with the call passing 0 after the save, so that both loads, the clone and the save
    // run in between.
    ASSERT_EQ(Fs_Systems_registerPackFss(ctx, 1), 0);
    Edr *from = nullptr;
    Edr_Obj fromRoot = nullptr;
    ASSERT_EQ(Edr_create(ctx, &from, &fromRoot), 0);
    ASSERT_EQ(load(from, fromRoot, source), 0);
    ASSERT_EQ(load(into, intoRoot, target), 0);
    Edr_Obj run = childAt(from, fromRoot, {0, 0, 0});
    Edr_Obj paragraph = childAt(into, intoRoot, {0, 0});
    ASSERT_NE(run, nullptr);
    ASSERT_NE(paragraph, nullptr);
    Edr_Obj copy = nullptr;
    // The copy is created in the target document, so its handle is released against into, while
    // run and fromRoot belong to from.
    ASSERT_EQ(Edr_Obj_cloneCreate(from, run, 1, into, &copy), 0);
    // A failed insert is recorded without leaving the lambda, so the releases below still run.
    EXPECT_EQ(Edr_insertObject(into, paragraph, Edr_InsertPosition_LastChild, copy, nullptr), 0);
    for (Edr_Obj o : {copy, paragraph}) Edr_Obj_releaseHandle(into, o);
    Edr_Obj_releaseHandle(from, run);
    Edr_Obj_releaseHandle(from, fromRoot);
    // The source is destroyed before the save, so the target has to be written without it.
    Edr_destroy(from);
    saved = save(into, out);
    Fs_Systems_registerPackFss(ctx, 0);
  });
  return saved;
}


} // namespace
