// Packages: parts and content types read and written, checked against
// Python's zipfile, unzip -t and xmllint.
#include <sys/wait.h>
#include <zlib.h>

#include <map>
#include <sstream>

#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/xml_writer.h"
#include "libraries/streams/zip.h"

namespace {

// The declaration, its CRLF and the root tag serve twice: as input for hand-built archives and as
// the exact bytes expected from the package writer, so a change here must match what the writer
// emits.
const char kTypesHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";

std::string typesXml(const std::string &entries) { return kTypesHead + entries + "</Types>"; }

// Yields lowercase letters: index 0 gives 'a', index 1 gives 'h' (7), and index 13 gives 'o' (91 +
// 1 = 92, 92 % 26 = 14). The i / 13 term stretches the repeat from 26 to 169 bytes, which divides
// none of the chunk sizes used below except 1, so a lost or doubled chunk shows up in a
// comparison.
std::string pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s.push_back((char)('a' + (i * 7 + i / 13) % 26));
  return s;
}

// system() returns a wait status, not an exit code. A command that did not end by a normal exit
// gives 99, so it can't be mistaken for the 0 that the tests look for.
int exitCode(const std::string &command) {
  int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

const char kRelsType[] = "application/vnd.openxmlformats-package.relationships+xml";

// Adds nothing to the fixture and only names the suite. The tests take their context (ctx),
// scratch directory (dir) and open, read and close helpers from OpcTest.
class Packages : public OpcTest {};

TEST_F(Packages, PartNamesWithoutLeadingSlashOrWithNothingAfterItAreRefused) {
  makeZip("in.zip", {{"[Content_Types].xml", typesXml("")}, {"a.xml", "<a/>"}});
  File *in = nullptr, *out = nullptr;
  Opc *reader = nullptr, *writer = nullptr;
  ASSERT_EQ(openPackage("in.zip", &in, &reader), 0);
  ASSERT_EQ(openFile("out.zip", File_Mode_Write, &out), 0);
  ASSERT_EQ(Opc_createFromFile(ctx, out, Opc_Mode_Write, &writer), 0);
  // "/" has the slash but nothing after it, "a.xml" names an entry that really is in the archive
  // but lacks the slash, and "" has neither. The code must therefore be the bad-name one, not the
  // not-found one.
  for (const char *name : {"/", "a.xml", ""}) {
    SCOPED_TRACE(name);
    // Starts as a non-null dummy on each pass, so the null check after the open proves that a
    // failed call clears its output.
    Opc_Part *part = reinterpret_cast<Opc_Part *>(1);
    uint16_t *type = nullptr;
    EXPECT_EQ(Opc_Part_open(reader, U16(name), &part), Opc_Error_BadPartName);
    EXPECT_EQ(part, nullptr);
    EXPECT_EQ(Opc_Part_create(writer, U16(name), &part), Opc_Error_BadPartName);
    EXPECT_EQ(Opc_getContentType(reader, U16(name), &type), Opc_Error_BadPartName);
    EXPECT_EQ(Opc_copyPart(reader, writer, U16(name)), Opc_Error_BadPartName);
    // The name rule applies here because an Override takes a part name; a Default takes a bare
    // extension such as "bin", with no slash.
    EXPECT_EQ(Opc_addContentTypeAsUtf8(writer, Opc_ContentType_Override, "x/y", name),
              Opc_Error_BadPartName);
  }
  closePackage(in, reader);
  closePackage(out, writer);
}

TEST_F(Packages, ContentTypesPreferOverridesAndMatchExtensionsBySuffix) {
  // The types entry comes second in the archive, so it has to be found by name. Inside it the
  // Override precedes the Default for xml and must still win, which shows that document order does
  // not decide between the two kinds.
  makeZip("in.zip",
          {{"word/document.xml", "<d/>"},
           {"[Content_Types].xml",
            typesXml("<Override PartName=\"/word/document.xml\" ContentType=\"doc/main\"/>"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\" Unknown=\"1\"/>"
                     "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                     "<Default Extension=\"PNG\" ContentType=\"image/upper\"/>"
                     "<Other Extension=\"bin\" ContentType=\"ignored\"/>"
                     "<x:Default xmlns:x=\"urn:other\" Extension=\"gif\" ContentType=\"ignored\"/>")}});
  File *file = nullptr;
  Opc *package = nullptr;
  ASSERT_EQ(openPackage("in.zip", &file, &package), 0);
  // Matching is case-sensitive: png and PNG have separate types, and "/WORD/DOCUMENT.XML" matches
  // neither the Override nor the xml Default. "/png" gets nothing because the dot is part of the
  // suffix. The bin and gif entries are ignored, one for its element name and the other for its
  // namespace.
  const struct {
    const char *name;
    const char *type;
  } cases[] = {
      {"/word/document.xml", "doc/main"},        {"/word/styles.xml", "application/xml"},
      {"/word/media/image1.png", "image/png"},   {"/word/media/image1.PNG", "image/upper"},
      {"/WORD/DOCUMENT.XML", "(null)"},          {"/a.bin", "(null)"},
      {"/a.gif", "(null)"},                      {"/png", "(null)"},
  };
  for (const auto &c : cases) EXPECT_EQ(contentType(package, c.name), c.type) << c.name;
  closePackage(file, package);
}

TEST_F(Packages, ArchivesThatAreNoPackagesAreRefusedWithTheZipLayersCodes) {
  // Each archive fails at a different stage: no types entry, types that are not well-formed XML, a
  // Default without its ContentType attribute, and a file that starts with "PK" but has no end
  // record.
  makeZip("nocontenttypes.zip", {{"a.xml", "<a/>"}});
  makeZip("badxml.zip", {{"[Content_Types].xml", "<Types><Default"}});
  makeZip("noctattr.zip", {{"[Content_Types].xml", typesXml("<Default Extension=\"xml\"/>")}});
  Spit(dir + "/notzip.zip", "PK not really a zip file at all");
  const struct {
    const char *name;
    int error;
  } cases[] = {{"nocontenttypes.zip", Zip_Error_NotFound},
               {"badxml.zip", 0x7606},
               {"noctattr.zip", 1},
               {"notzip.zip", Zip_Error_NoEndRecord}};
  for (const auto &c : cases) {
    File *file = nullptr;
    Opc *package = nullptr;
    EXPECT_EQ(openPackage(c.name, &file, &package), c.error) << c.name;
    // The output pointer must stay null on failure, since callers could otherwise go on to use a
    // half-opened package.
    EXPECT_EQ(package, nullptr);
  }
}

TEST_F(Packages, PartsReadInAnyChunkSizeRewindAndReportSizeAndName) {
  const std::string big = pattern(70000);
  makeZip("in.zip", {{"[Content_Types].xml", typesXml("")}, {"data/big.bin", big}, {"empty", ""}});
  File *file = nullptr;
  Opc *package = nullptr;
  ASSERT_EQ(openPackage("in.zip", &file, &package), 0);
  // The sizes run from single bytes, through 333, which does not divide 70000 evenly, to 100000,
  // where one request exceeds the whole part. The joined result must be the same for each.
  for (size_t chunk : {1, 333, 512, 4096, 100000}) {
    int err;
    EXPECT_EQ(readPart(package, "/data/big.bin", chunk, &err), big) << chunk;
    EXPECT_EQ(err, 0);
  }
  int err;
  EXPECT_EQ(readPart(package, "/empty", 16, &err), "");
  EXPECT_EQ(err, 0);
  // Only the error matters for a missing part, so the returned string is dropped.
  readPart(package, "/missing.xml", 16, &err);
  EXPECT_EQ(err, Opc_Error_NotFound);

  Opc_Part *part = nullptr;
  ASSERT_EQ(Opc_Part_open(package, U16("/data/big.bin"), &part), 0);
  EXPECT_EQ(Opc_Part_getSize(part), big.size());
  EXPECT_EQ(Utf8Of(Opc_Part_getPartName(part)), "/data/big.bin");
  unsigned char buffer[100];
  size_t got = 0;
  // Two reads move the position to 200. After the rewind the third read must return bytes 0 to 99
  // again, which fails if the decompression state is not restarted along with the position.
  ASSERT_EQ(Opc_Part_read(part, buffer, sizeof buffer, &got), 0);
  ASSERT_EQ(Opc_Part_read(part, buffer, sizeof buffer, &got), 0);
  ASSERT_EQ(Opc_Part_rewind(part), 0);
  ASSERT_EQ(Opc_Part_read(part, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string((char *)buffer, got), big.substr(0, 100));
  EXPECT_EQ(Opc_Part_write(part, "x", 1), Opc_Error_WrongMode);
  EXPECT_EQ(Opc_Part_close(part), 0);

  // Names come back in archive order with a leading slash added. The types entry is left out,
  // while the empty part is still listed.
  EXPECT_EQ(partNames(package), (std::vector<std::string>{"/data/big.bin", "/empty"}));
  EXPECT_EQ(Opc_Part_create(package, U16("/new.xml"), &part), Opc_Error_WrongMode);
  EXPECT_EQ(Opc_addContentTypeAsUtf8(package, 0, "a/b", "ext"), Opc_Error_WrongMode);
  closePackage(file, package);
}

TEST_F(Packages, WrittenPackageHasItsPartsThenSortedContentTypesLast) {
  // Parts and types are both given with b before a. The parts keep that order in the archive, but
  // the Overrides come out sorted, a before b.
  writePackage("out.docx", {{"/b.xml", "<b/>"}, {"/a.xml", "<a>text</a>"}},
               {{"/b.xml", "type/b"}, {"/a.xml", "type/a"}});
  const std::string path = dir + "/out.docx";
  // unzip and xmllint are optional: a non-zero result from "command -v" skips the check rather
  // than failing the test.
  if (exitCode("command -v unzip >/dev/null 2>&1") == 0) {
    EXPECT_EQ(exitCode("unzip -tqq '" + path + "' >/dev/null 2>&1"), 0);
  }
  // The names go through Python's text layer and the contents through the raw buffer beneath it.
  // Without the flush, buffered names could appear after the contents. The real newline after the
  // ZipFile call is needed because a for statement can't follow a semicolon.
  const std::string listing = RunCommand(
      "/usr/bin/python3 -c \"import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
      "for i in z.infolist(): print(i.filename); sys.stdout.flush(); "
      "sys.stdout.buffer.write(z.read(i) + b'\\n')\" '" + path + "'");
  // The test passes types only for its two parts, yet Defaults for rels and xml are expected as
  // well. Entries are compared byte for byte, Defaults first and then Overrides.
  EXPECT_EQ(listing,
            "b.xml\n<b/>\na.xml\n<a>text</a>\n[Content_Types].xml\n" +
                typesXml("<Default Extension=\"rels\" ContentType=\"" + std::string(kRelsType) +
                         "\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                         "<Override PartName=\"/a.xml\" ContentType=\"type/a\"/>"
                         "<Override PartName=\"/b.xml\" ContentType=\"type/b\"/>") +
                "\n");
  if (exitCode("command -v xmllint >/dev/null 2>&1") == 0) {
    RunCommand("cd '" + dir + "' && unzip -qo out.docx -d x 2>/dev/null");
    EXPECT_EQ(exitCode("xmllint --noout '" + dir + "/x/[Content_Types].xml' 2>/dev/null"), 0);
  }

  File *file = nullptr;
  Opc *package = nullptr;
  ASSERT_EQ(openPackage("out.docx", &file, &package), 0);
  EXPECT_EQ(partNames(package), (std::vector<std::string>{"/b.xml", "/a.xml"}));
  EXPECT_EQ(contentType(package, "/a.xml"), "type/a");
  // Neither "/c.xml" nor "/_rels/.rels" is in the package. A type lookup goes by name and
  // extension alone and does not need the part to exist.
  EXPECT_EQ(contentType(package, "/c.xml"), "application/xml");
  EXPECT_EQ(contentType(package, "/_rels/.rels"), kRelsType);
  int err;
  EXPECT_EQ(readPart(package, "/a.xml", 7, &err), "<a>text</a>");
  closePackage(file, package);
  // Temporary files are gone.
  EXPECT_EQ(RunCommand("ls '" + dir + "'"), "out.docx\nx\n");
}

TEST_F(Packages, WritingRefusesRepeatedNamesKeepsFirstDefaultAndInterleavesParts) {
  File *file = nullptr;
  ASSERT_EQ(openFile("out.zip", File_Mode_Write, &file), 0);
  Opc *package = nullptr;
  ASSERT_EQ(Opc_createFromFile(ctx, file, Opc_Mode_Write, &package), 0);
  Opc_Part *a = nullptr, *b = nullptr, *again = reinterpret_cast<Opc_Part *>(1);
  // Both parts stay open together, so neither can be streamed straight into the archive without
  // mixing its bytes with the other's.
  ASSERT_EQ(Opc_Part_create(package, U16("/a.xml"), &a), 0);
  ASSERT_EQ(Opc_Part_create(package, U16("/b/c.bin"), &b), 0);
  EXPECT_EQ(Opc_Part_create(package, U16("/a.xml"), &again), Opc_Error_Exists);
  EXPECT_EQ(again, nullptr);
  // Name clashes are found without regard to case when writing, although type lookup when reading
  // is case-sensitive.
  EXPECT_EQ(Opc_Part_create(package, U16("/A.XML"), &again), Opc_Error_Exists);
  const std::string big = pattern(9000);
  // Nine rounds put 9000 bytes into a and 4500 into b, the latter being the first half of each
  // 1000-byte block.
  for (size_t at = 0; at < big.size(); at += 1000) {
    ASSERT_EQ(Opc_Part_write(a, big.data() + at, 1000), 0);
    ASSERT_EQ(Opc_Part_write(b, big.data() + at, 500), 0);
  }
  // A part being written reports size 0, even after 9000 bytes have gone in.
  EXPECT_EQ(Opc_Part_getSize(a), 0u);
  unsigned char byte;
  size_t got;
  EXPECT_EQ(Opc_Part_read(a, &byte, 1, &got), Opc_Error_WrongMode);
  // b is closed before a although it was created second. The reader later lists "/b/c.bin" first,
  // so closing, not creation, fixes the order in the archive.
  ASSERT_EQ(Opc_Part_close(b), 0);
  ASSERT_EQ(Opc_Part_close(a), 0);
  EXPECT_EQ(Opc_Part_open(package, U16("/a.xml"), &again), Opc_Error_WrongMode);
  uint16_t *type = nullptr;
  EXPECT_EQ(Opc_getContentType(package, U16("/a.xml"), &type), Opc_Error_WrongMode);
  uint16_t *list = nullptr;
  EXPECT_EQ(Opc_getAllPartNames(package, &list), Opc_Error_WrongMode);
  // Types can still be added once the parts are closed. A repeated extension is accepted with 0
  // but has no effect: bin stays "first/bin", and xml keeps the built-in "application/xml" instead
  // of "other/xml".
  EXPECT_EQ(Opc_addContentTypeAsUtf8(package, 0, "first/bin", "bin"), 0);
  EXPECT_EQ(Opc_addContentTypeAsUtf8(package, 0, "second/bin", "bin"), 0);
  EXPECT_EQ(Opc_addContentTypeAsUtf8(package, 0, "other/xml", "xml"), 0);
  // The package must be finished before its file is closed, because the types entry comes last and
  // has to include the additions just made.
  ASSERT_EQ(Opc_destroy(package), 0);
  ASSERT_EQ(File_close(file), 0);

  Opc *reader = nullptr;
  ASSERT_EQ(openPackage("out.zip", &file, &reader), 0);
  EXPECT_EQ(partNames(reader), (std::vector<std::string>{"/b/c.bin", "/a.xml"}));
  int err;
  EXPECT_EQ(readPart(reader, "/a.xml", 4096, &err), big);
  std::string half;
  // Rebuilds what b received: bytes 0 to 499, 1000 to 1499 and so on, up to 8000 to 8499.
  for (size_t at = 0; at < big.size(); at += 1000) half += big.substr(at, 500);
  EXPECT_EQ(readPart(reader, "/b/c.bin", 4096, &err), half);
  EXPECT_EQ(contentType(reader, "/b/c.bin"), "first/bin");
  EXPECT_EQ(contentType(reader, "/a.xml"), "application/xml");
  closePackage(file, reader);
}

TEST_F(Packages, CopiedPartsKeepTheirBytesAndContentTypes) {
  makeZip("in.zip",
          {{"[Content_Types].xml",
            typesXml("<Default Extension=\"png\" ContentType=\"image/png\"/>"
                     "<Override PartName=\"/word/document.xml\" ContentType=\"doc/main\"/>")},
           {"word/document.xml", "<document/>"},
           {"word/media/image1.png", pattern(3000)}});
  File *in = nullptr, *out = nullptr;
  Opc *reader = nullptr, *writer = nullptr;
  ASSERT_EQ(openPackage("in.zip", &in, &reader), 0);
  ASSERT_EQ(openFile("out.zip", File_Mode_Write, &out), 0);
  ASSERT_EQ(Opc_createFromFile(ctx, out, Opc_Mode_Write, &writer), 0);
  EXPECT_EQ(Opc_copyPart(reader, writer, U16("/word/document.xml")), 0);
  EXPECT_EQ(Opc_copyPart(reader, writer, U16("/word/media/image1.png")), 0);
  // The name differs only in case from the part already copied, so the answer is "exists" rather
  // than "not found".
  EXPECT_EQ(Opc_copyPart(reader, writer, U16("/WORD/document.xml")), Opc_Error_Exists);
  EXPECT_EQ(Opc_copyPart(reader, writer, U16("/word/missing.xml")), Opc_Error_NotFound);
  // With the roles swapped, the source is open for writing and the target for reading, so the copy
  // is refused.
  EXPECT_EQ(Opc_copyPart(writer, reader, U16("/word/document.xml")), Opc_Error_WrongMode);
  closePackage(in, reader);
  closePackage(out, writer);

  ASSERT_EQ(openPackage("out.zip", &out, &writer), 0);
  EXPECT_EQ(partNames(writer), (std::vector<std::string>{"/word/document.xml", "/word/media/image1.png"}));
  EXPECT_EQ(contentType(writer, "/word/document.xml"), "doc/main");
  // image2.png was never copied, yet it has a type. The png type therefore travelled as a Default
  // for the extension, not as an Override for image1.png alone.
  EXPECT_EQ(contentType(writer, "/word/media/image2.png"), "image/png");
  int err;
  EXPECT_EQ(readPart(writer, "/word/media/image1.png", 1000, &err), pattern(3000));
  closePackage(out, writer);
}

TEST_F(Packages, NonAsciiPartNamesAndContentTypesRoundTrip) {
  // The name holds two-byte UTF-8 letters and the type a three-byte one, so both kinds of string
  // are tested beyond ASCII through the UTF-16 interface.
  writePackage("out.zip", {{"/d\xc3\xa9j\xc3\xa0.xml", "<x/>"}},
               {{"/d\xc3\xa9j\xc3\xa0.xml", "type/\xe2\x82\xac"}});
  if (exitCode("command -v unzip >/dev/null 2>&1") == 0) {
    // unzip reads "[" as the start of a wildcard set, so the pattern writes it as "[[]", a set
    // holding just that character. The xmllint path below is only shell-quoted and needs no such
    // form.
    RunCommand("cd '" + dir + "' && unzip -qo out.zip '[[]Content_Types].xml' -d x 2>/dev/null");
    if (exitCode("command -v xmllint >/dev/null 2>&1") == 0) {
      EXPECT_EQ(exitCode("xmllint --noout '" + dir + "/x/[Content_Types].xml' 2>/dev/null"), 0);
    }
  }
  File *file = nullptr;
  Opc *package = nullptr;
  ASSERT_EQ(openPackage("out.zip", &file, &package), 0);
  EXPECT_EQ(contentType(package, "/d\xc3\xa9j\xc3\xa0.xml"), "type/\xe2\x82\xac");
  closePackage(file, package);
}

TEST_F(Packages, XmlWriterWritesIntoAPartBeingCreated) {
  File *file = nullptr;
  ASSERT_EQ(openFile("out.zip", File_Mode_Write, &file), 0);
  Opc *package = nullptr;
  ASSERT_EQ(Opc_createFromFile(ctx, file, Opc_Mode_Write, &package), 0);
  Opc_Part *part = nullptr;
  ASSERT_EQ(Opc_Part_create(package, U16("/x/doc.xml"), &part), 0);
  XmlWriter *writer = nullptr;
  // A missing context and a missing part give the same code, 16, and neither failure prevents the
  // proper call that follows.
  EXPECT_EQ(XmlWriter_createFromOpcPart(nullptr, part, &writer), 16);
  EXPECT_EQ(XmlWriter_createFromOpcPart(ctx, nullptr, &writer), 16);
  ASSERT_EQ(XmlWriter_createFromOpcPart(ctx, part, &writer), 0);
  ASSERT_EQ(XmlWriter_startDocument(writer, "1.0", "UTF-8", "yes"), 0);
  ASSERT_EQ(XmlWriter_startElement(writer, "doc"), 0);
  std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<doc>";
  // Each round adds 13 bytes, "<p>a&lt;b</p>", about 26000 in all, so output crosses piece
  // boundaries at varying points within tags and escapes.
  for (int i = 0; i < 2000; i++) { // well past one 4 KiB piece
    ASSERT_EQ(XmlWriter_startElement(writer, "p"), 0);
    ASSERT_EQ(XmlWriter_characters(writer, "a<b", 3), 0);
    ASSERT_EQ(XmlWriter_endElement(writer), 0);
    expected += "<p>a&lt;b</p>";
  }
  // The doc element is never ended explicitly; ending the document closes it, hence the "</doc>"
  // added to the expected text.
  ASSERT_EQ(XmlWriter_endDocument(writer), 0);
  expected += "</doc>";
  // The XML writer must finish while the part is still open, since its remaining output goes into
  // that part. Only then are the part, the package and the file closed, in that order.
  ASSERT_EQ(XmlWriter_finish(writer), 0);
  XmlWriter_destroy(writer);
  ASSERT_EQ(Opc_Part_close(part), 0);
  closePackage(file, package);

  ASSERT_EQ(openPackage("out.zip", &file, &package), 0);
  int err;
  EXPECT_EQ(readPart(package, "/x/doc.xml", 999, &err), expected);
  closePackage(file, package);
  if (exitCode("command -v xmllint >/dev/null 2>&1") == 0) {
    Spit(dir + "/doc.xml", expected);
    EXPECT_EQ(exitCode("xmllint --noout '" + dir + "/doc.xml' 2>/dev/null"), 0);
  }
}

TEST_F(Packages, ArgumentsAreChecked) {
  Opc *package = reinterpret_cast<Opc *>(1);
  File *file = nullptr;
  // The file is null here too, yet the result is 16 and not 8, so the context is checked before
  // the file.
  EXPECT_EQ(Opc_createFromFile(nullptr, file, 1, &package), 16);
  EXPECT_EQ(Opc_createFromFile(ctx, nullptr, 1, &package), 8);
  EXPECT_EQ(package, nullptr);
  EXPECT_EQ(Opc_createFromFile(ctx, file, 1, nullptr), 16);
  // Destroying or closing null succeeds, which lets cleanup code run without checking what was
  // created. Reading, writing and rewinding null are errors instead.
  EXPECT_EQ(Opc_destroy(nullptr), 0);
  EXPECT_EQ(Opc_Part_close(nullptr), 0);
  EXPECT_EQ(Opc_Part_getSize(nullptr), 0u);
  EXPECT_EQ(Opc_Part_getPartName(nullptr), nullptr);
  size_t got;
  unsigned char b;
  EXPECT_EQ(Opc_Part_read(nullptr, &b, 1, &got), 16);
  EXPECT_EQ(Opc_Part_write(nullptr, "x", 1), 16);
  EXPECT_EQ(Opc_Part_rewind(nullptr), 16);
  Opc_Impl *impl = nullptr;
  // The dummy addresses would crash if followed, so the null output must be rejected before any
  // other argument is used.
  EXPECT_EQ(Opc_Impl_initialise(reinterpret_cast<void *>(1), ctx, reinterpret_cast<File *>(1), 1, impl), 16);
  EXPECT_EQ(Opc_Impl_getSize(nullptr), 0u);
}

// Runs Python's zipfile on a package: "NOZIP", "NOTYPES", or one line per
// part (name, size, CRC-32, content type or "(null)") in directory order.
const char kPackageScript[] = R"PY(
import sys, zipfile, zlib
import xml.etree.ElementTree as ET
try:
    z = zipfile.ZipFile(sys.argv[1])
    names = [i.filename for i in z.infolist()]
except Exception:
    print('NOZIP'); sys.exit(0)
if '[Content_Types].xml' not in names:
    print('NOTYPES'); sys.exit(0)
ns = '{http://schemas.openxmlformats.org/package/2006/content-types}'
entries = []
try:
    root = ET.fromstring(z.read('[Content_Types].xml'))
except Exception:
    print('BADTYPES'); sys.exit(0)
for n, e in enumerate(root.iter()):
    if e.tag in (ns + 'Default', ns + 'Override'):
        if 'Extension' in e.attrib:
            entries.append((0, '.' + e.attrib['Extension'], n, e.attrib.get('ContentType')))
        else:
            entries.append((1, e.attrib.get('PartName'), n, e.attrib.get('ContentType')))
def key(s):
    return s.encode('utf-16-be')
entries.sort(key=lambda e: (e[0], key(e[1]), e[2]))
for i in z.infolist():
    if i.filename.endswith('/') or i.filename == '[Content_Types].xml':
        continue
    part = '/' + i.filename
    t = None
    for kind, k, _, ct in entries:
        if (kind == 0 and part.endswith(k)) or (kind == 1 and k == part):
            t = ct
    try:
        d = z.read(i); crc = zlib.crc32(d); size = len(d)
    except Exception:
        size = -1; crc = 0
    print('%s\t%d\t%d\t%s' % (part, size, crc, t))
)PY";

TEST_F(Packages, CorpusPackagesAgreeWithZipfile) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  Spit(dir + "/.list.py", kPackageScript);
  int opened = 0;
  for (const std::string &name : CorpusPackages()) {
    SCOPED_TRACE(name);
    const std::string path = std::string(KELDA_CORPUS_DIR) + "/" + name;
    // The script sorts Defaults before Overrides and lets the last match win, so an Override beats
    // a Default, and of two entries with the same key the later one in the document counts.
    const std::string expected = RunCommand("/usr/bin/python3 '" + dir + "/.list.py' '" + path + "'");
    File *file = nullptr;
    Opc *package = nullptr;
    int err = openCopiedPackage(path, &file, &package);
    if (expected == "NOZIP\n") {
      // A package kept encrypted (a compound file) says so; any other file
      // that is no archive has the archive's code.
      const std::string head = Slurp(path).substr(0, 8);
      if (head == std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8))
        EXPECT_EQ(err, Ooxml_Error_Encrypted);
      else
        EXPECT_EQ(ERROR_BLOCK(err), ERROR_BLOCK(Error_Zip)) << err;
      continue;
    }
    if (expected == "NOTYPES\n") {
      EXPECT_EQ(err, Zip_Error_NotFound);
      continue;
    }
    if (expected == "BADTYPES\n") {
      // The XML can be broken in many ways, so any error will do here.
      EXPECT_NE(err, 0);
      continue;
    }
    ASSERT_EQ(err, 0);
    opened++;
    std::ostringstream ours;
    // partNames must follow directory order, as the script does, because the two listings are
    // compared as whole strings.
    for (const std::string &part : partNames(package)) {
      int readErr;
      std::string bytes = readPart(package, part.c_str(), 1000, &readErr);
      uLong crc = crc32(0, (const Bytef *)bytes.data(), (uInt)bytes.size());
      // An unreadable part is printed as size -1 and CRC 0, just as the script does, so both sides
      // must fail on the same parts.
      if (readErr != 0) {
        ours << part << "\t-1\t0\t";
      } else {
        ours << part << "\t" << bytes.size() << "\t" << crc << "\t";
      }
      std::string type = contentType(package, part.c_str());
      // Python prints a missing type as "None", so the helper's "(null)" is translated before
      // comparing.
      ours << (type == "(null)" ? "None" : type) << "\n";
    }
    EXPECT_EQ(ours.str(), expected);
    closePackage(file, package);
  }
  // Guards against an empty pass: if nearly all packages took one of the early exits above, the
  // loop would have compared almost nothing. At least 51 must open.
  EXPECT_GT(opened, 50);
}

} // namespace
