/*
 * Writes XML through the writer and compares the bytes with literal text, or reads them back
 * through the walker. In-memory writers are checked by way of output, which copies what has been
 * written so far. Start tags stay open for attributes and namespace declarations until content or
 * an end arrives, and several tests depend on that order. The last tests write to a file, where
 * destroying the writer comes before closing the file.
 */
#include "libraries/streams/xml_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/streams/xml_walk.h"

namespace {

std::string output(XmlWriter *w) {
  const char *bytes;
  size_t length;
  EXPECT_EQ(XmlWriter_getMemory(w, &bytes, &length), 0);
  // The copy lets callers destroy the writer and keep the text.
  return std::string(bytes, length);
}

XmlWriter *make() {
  XmlWriter *w;
  EXPECT_EQ(XmlWriter_createInMemory(nullptr, &w), 0);
  return w;
}

TEST(XmlWriter, EmptyElementWithEscapedAttribute) {
  XmlWriter *w = make();
  ASSERT_EQ(XmlWriter_startElement(w, "a"), 0);
  ASSERT_EQ(XmlWriter_attribute(w, "b", "x<y"), 0);
  ASSERT_EQ(XmlWriter_endElement(w), 0);
  // An element that receives no content closes as an empty tag.
  EXPECT_EQ(output(w), "<a b=\"x&lt;y\"/>");
  // The stack of open elements is empty by now, so a further end is an error and not ignored.
  EXPECT_EQ(XmlWriter_endElement(w), XmlWriter_Error_NoElement);
  XmlWriter_destroy(w);
}

TEST(XmlWriter, DeclarationAndNamespaceScope) {
  XmlWriter *w = make();
  ASSERT_EQ(XmlWriter_startDocument(w, nullptr, nullptr, nullptr), 0);
  // No tag is open yet, so the declaration waits for the next start tag and is written on body.
  ASSERT_EQ(XmlWriter_namespace(w, "urn:w", "w"), 0);
  ASSERT_EQ(XmlWriter_startElementNS(w, "urn:w", "body"), 0);
  ASSERT_EQ(XmlWriter_startElementNS(w, "urn:w", "p"), 0);
  ASSERT_EQ(XmlWriter_attributeNS(w, "urn:w", "val", "it's & so"), 0);
  ASSERT_EQ(XmlWriter_characters(w, "a&bc", 3), 0);
  // The characters before this closed p's start tag, so there is nowhere left to put an attribute.
  EXPECT_EQ(XmlWriter_attribute(w, "late", "x"), XmlWriter_Error_NoStartTag);
  ASSERT_EQ(XmlWriter_endElement(w), 0);
  ASSERT_EQ(XmlWriter_endElement(w), 0);
  // The prefix belonged to body, and its scope ended together with that element.
  EXPECT_EQ(XmlWriter_startElementNS(w, "urn:w", "p"), XmlWriter_Error_NoNamespace);
  EXPECT_EQ(output(w),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<w:body xmlns:w=\"urn:w\"><w:p w:val=\"it's &amp; so\">a&amp;b</w:p></w:body>");
  XmlWriter_destroy(w);
}

TEST(XmlWriter, DeclarationInsideAnOpenTagAndDefaultNamespace) {
  XmlWriter *w = make();
  ASSERT_EQ(XmlWriter_startDocument(w, "1.0", "UTF-8", "yes"), 0);
  ASSERT_EQ(XmlWriter_startElement(w, "Types"), 0);
  // Types has an open start tag, so this declaration and the next are added to it.
  ASSERT_EQ(XmlWriter_defaultNamespace(w, "urn:t"), 0);
  ASSERT_EQ(XmlWriter_namespace(w, "urn:r", "r"), 0);
  const char *pairs[] = {"Extension", "xml", "ContentType", "a/b", nullptr};
  // urn:t is the default namespace, so Default is written without a prefix, whereas the r:id
  // attribute below needs one.
  ASSERT_EQ(XmlWriter_startElementNS(w, "urn:t", "Default"), 0);
  ASSERT_EQ(XmlWriter_attributes(w, pairs), 0);
  ASSERT_EQ(XmlWriter_attributeNS(w, "urn:r", "id", "rId1"), 0);
  // Default and Types are both still open; ending the document closes them.
  ASSERT_EQ(XmlWriter_endDocument(w), 0);
  EXPECT_EQ(output(w),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<Types xmlns=\"urn:t\" xmlns:r=\"urn:r\"><Default Extension=\"xml\" "
            "ContentType=\"a/b\" r:id=\"rId1\"/></Types>");
  XmlWriter_destroy(w);
}

// Collects the text and attribute values the walker reports.
int collectStart(Xml_Walk *walk, Xml_Walk_Node *node, int *, int *) {
  std::string *s = (std::string *)Xml_Walk_getUserData(walk);
  for (char **a = Xml_Walk_Node_getAttributes(node); *a; a += 2) *s += std::string("@") + a[1];
  return 0;
}
int collectChars(Xml_Walk *walk, Xml_Walk_Node *, const char *text, int length) {
  *(std::string *)Xml_Walk_getUserData(walk) += std::string(text, (size_t)length);
  return 0;
}

// Encodes one scalar value in one to four bytes, changing length at 0x80, 0x800 and 0x10000.
// U+20AC takes the third branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
std::string utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += (char)c;
  } else if (c < 0x800) {
    s += (char)(0xC0 | (c >> 6));
    s += (char)(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += (char)(0xE0 | (c >> 12));
    s += (char)(0x80 | ((c >> 6) & 0x3F));
    s += (char)(0x80 | (c & 0x3F));
  } else {
    s += (char)(0xF0 | (c >> 18));
    s += (char)(0x80 | ((c >> 12) & 0x3F));
    s += (char)(0x80 | ((c >> 6) & 0x3F));
    s += (char)(0x80 | (c & 0x3F));
  }
  return s;
}

// The characters XML 1.0 permits: tab, line feed, carriage return and everything from U+0020 up
// except surrogates, U+FFFE and U+FFFF. There is no upper limit because the caller stops at
// U+10FFFF.
bool allowed(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
}

TEST(XmlWriter, EveryScalarValueReadsBackThroughTheWalker) {
  // The values go into the text and, a plane to an element's attribute (a
  // tag holding them all would pass the bound the reader sets on one token),
  // into attributes.
  std::string text, expected;
  // c >> 16 runs from 0 to 16, as 0x10FFFF >> 16 is 16, hence 17 planes.
  std::vector<std::string> planes(17), expectedPlanes(17);
  // Starts at 1 because the attribute is passed as a C string, which a zero byte would cut short.
  for (uint32_t c = 1; c <= 0x10FFFF; c++) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    text += utf8(c);
    planes[c >> 16] += utf8(c);
    // Forbidden characters are handed to the writer all the same, but are expected to be gone from
    // what is read back.
    if (allowed(c)) {
      expected += utf8(c);
      expectedPlanes[c >> 16] += utf8(c);
    }
  }
  XmlWriter *w = make();
  ASSERT_EQ(XmlWriter_startElement(w, "r"), 0);
  for (const std::string &plane : planes) {
    ASSERT_EQ(XmlWriter_startElement(w, "p"), 0);
    ASSERT_EQ(XmlWriter_attribute(w, "v", plane.c_str()), 0);
    ASSERT_EQ(XmlWriter_endElement(w), 0);
  }
  ASSERT_EQ(XmlWriter_characters(w, text.data(), text.size()), 0);
  ASSERT_EQ(XmlWriter_endElement(w), 0);
  std::string doc = output(w);
  XmlWriter_destroy(w);

  std::string seen;
  Xml_Walk *walk;
  ASSERT_EQ(Xml_Walk_create(&walk), 0);
  Xml_Walk_setUserData(walk, &seen);
  Xml_Walk_registerStartElementEvent(walk, collectStart);
  Xml_Walk_registerCharDataEvent(walk, collectChars);
  // A reader turns a raw tab or line break in an attribute into a space and a raw carriage return
  // in text into a line feed, so the trip succeeds only if the writer escapes these.
  ASSERT_EQ(Xml_Walk_parse(walk, doc.data(), doc.size(), 1), 0);
  Xml_Walk_destroy(walk);
  std::string read;
  // The p elements precede the text in r, so all the attribute values come first, each after its
  // @.
  for (const std::string &plane : expectedPlanes) read += "@" + plane;
  // Comparing to a bool keeps several megabytes of text out of a failure message.
  EXPECT_TRUE(seen == read + expected) << "the round trip changed the text";
}

TEST(XmlWriter, ArgumentErrors) {
  XmlWriter *w = make();
  EXPECT_EQ(XmlWriter_startElement(w, nullptr), 16);
  EXPECT_EQ(XmlWriter_attribute(w, "a", "b"), XmlWriter_Error_NoStartTag);
  EXPECT_EQ(XmlWriter_startDocument(nullptr, nullptr, nullptr, nullptr), 16);
  EXPECT_EQ(XmlWriter_namespace(w, "u", nullptr), 16);
  // Finishing a writer that holds no output is not an error.
  EXPECT_EQ(XmlWriter_finish(w), 0);
  XmlWriter_destroy(w);
  XmlWriter_destroy(nullptr);
}

} // namespace

#include "libraries/streams/tests/zip_test_util.h"

namespace {

// Writes a document long enough to need several write loans.
int writeLongDocument(XmlWriter *w, std::string *expected) {
  *expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<list>";
  int error = XmlWriter_startDocument(w, nullptr, nullptr, nullptr);
  if (error == 0) error = XmlWriter_startElement(w, "list");
  // Every step is guarded by the error so far, so the first failure ends the loop and is returned.
  for (int i = 0; i < 700 && error == 0; i++) {
    std::string text = "item " + std::to_string(i) + " & more";
    error = XmlWriter_startElement(w, "i");
    if (error == 0) error = XmlWriter_characters(w, text.c_str(), text.size());
    if (error == 0) error = XmlWriter_endElement(w);
    *expected += "<i>item " + std::to_string(i) + " &amp; more</i>";
  }
  if (error == 0) error = XmlWriter_endDocument(w);
  *expected += "</list>";
  return error;
}

} // namespace

class XmlWriterTargets : public ZipFiles {};

TEST_F(XmlWriterTargets, FileWriterCommitsEveryLoanByTheEnd) {
  std::string path = dir + "/out.xml", expected;
  File *file = nullptr;
  ASSERT_EQ(ZipTest_openFile(path, File_Mode_Write, &file), 0);
  XmlWriter *w = nullptr;
  ASSERT_EQ(XmlWriter_createFromFile(ctx, file, &w), 0);
  ASSERT_EQ(writeLongDocument(w, &expected), 0);
  // The 700 items come to roughly 18,000 bytes; this check keeps the document from shrinking until
  // it no longer spans several blocks of 4096.
  ASSERT_GT(expected.size(), 3u * 4096);
  XmlWriter_destroy(w); // commits the last, partial loan
  ASSERT_EQ(File_close(file), 0);
  ZipBytes bytes = readHostFile(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST_F(XmlWriterTargets, CreatorsRefuseMissingArguments) {
  // Any non-null value will do: it shows that the failing creator itself sets the output to null.
  XmlWriter *w = (XmlWriter *)this;
  EXPECT_EQ(XmlWriter_createFromFile(ctx, nullptr, &w), Error_MissingArgument);
  EXPECT_EQ(w, nullptr);
}
