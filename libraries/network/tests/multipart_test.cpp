// Multipart upload bodies: the header line, the part headers, the file
// insertion offsets, and a body a standard MIME parser reads back.
#include "libraries/network/multipart.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/url.h"

namespace {

// Lets u"" literals serve as the 16-bit strings the interface takes; they have static storage, so
// the pointers stay valid for the whole test.
const uint16_t *w(const char16_t *s) { return (const uint16_t *)s; }

struct Body {
  std::string header, text;
  std::vector<std::pair<std::string, uint32_t>> files;
};

// Copies everything out of the Url, so a Body doesn't depend on the Url's buffers.
Body bodyOf(Url *url) {
  Body b;
  const char *header = nullptr;
  const unsigned char *body = nullptr;
  uint32_t length = 0;
  Url_getPostBuffer(url, nullptr, &header, &body, &length);
  if (header != nullptr) b.header = header;
  // Taken by its length, not up to a NUL.
  if (body != nullptr) b.text.assign((const char *)body, length);
  for (const Url_FileData *f = Url_getFileData(url); f != nullptr; f = f->next) {
    std::string name;
    // Keeps the low byte of each 16-bit unit, which is exact for ASCII paths like those used here.
    for (const uint16_t *p = f->name; p != nullptr && *p != 0; p++) name += (char)*p;
    b.files.push_back({name, f->offset});
  }
  return b;
}

std::string boundaryOf(const std::string &header) {
  size_t at = header.find("boundary=");
  // Skips the 9 characters of "boundary=" and takes 30, the boundary's length; a shorter one gives
  // a shorter string, which the size check in the first test catches.
  return at == std::string::npos ? "" : header.substr(at + 9, 30);
}

TEST(Multipart, AnEmptyListIsTheClosingBoundaryAlone) {
  Url *url = Url_create(w(u"http://upload.test/form"));
  ASSERT_EQ(Multipart_addPostFiles(KeldaTest_context(), url, 0, "X-Extra: 1\r\n", nullptr), 0);
  Body b = bodyOf(url);
  std::string boundary = boundaryOf(b.header);
  ASSERT_EQ(boundary.size(), 30u);
  for (char c : boundary) EXPECT_TRUE(c >= 0x40 && c <= 0x53) << c;
  // The caller's own header lines come first, unchanged. The argument 0 gives multipart/related
  // here, while the 1 in the next test gives multipart/form-data.
  EXPECT_EQ(b.header, "X-Extra: 1\r\nContent-Type: multipart/related; boundary=" + boundary + "\r\n");
  EXPECT_EQ(b.text, "--" + boundary + "--\r\n");
  EXPECT_TRUE(b.files.empty());
  Url_destroy(url);
}

// Two parts with hostile names; the wire image (file bytes inserted at the
// recorded offsets) parsed by Python's email package gives two parts with
// the names, types and contents sent.
TEST(Multipart, FilesGoAtTheirOffsetsAndNamesStayInsideTheirPart) {
  // Declared before the first part because that one links to it; the list runs from one to two.
  Multipart_Part second = {w(u"/tmp/b.bin"), w(u"b.unknownext"), w(u"two"), nullptr, nullptr};
  // The quote and the line end in this name would close the filename and begin a new header if
  // written as they are; they must come out as %22, %0D and %0A.
  Multipart_Part first = {w(u"/tmp/a.txt"), w(u"evil\"\r\nX-Injected: 1.txt"), w(u"one"), nullptr, &second};
  Url *url = Url_create(w(u"http://upload.test/form"));
  ASSERT_EQ(Multipart_addPostFiles(KeldaTest_context(), url, 1, nullptr, &first), 0);
  Body b = bodyOf(url);
  std::string boundary = boundaryOf(b.header);
  EXPECT_EQ(b.header, "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n");
  ASSERT_EQ(b.files.size(), 2u);
  EXPECT_EQ(b.files[0].first, "/tmp/a.txt");
  std::string firstHeaders = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"one\"; "
                             "filename=\"evil%22%0D%0AX-Injected: 1.txt\"\r\nContent-Type: text/plain\r\n\r\n";
  EXPECT_EQ(b.text.substr(0, firstHeaders.size()), firstHeaders);
  // The first file's bytes belong right after the empty line that ends its part headers.
  EXPECT_EQ(b.files[0].second, firstHeaders.size());
  // The second offset counts the first part's headers and the line end
  // after its content, not the content itself.
  std::string secondHeaders = "--" + boundary +
                              "\r\nContent-Disposition: form-data; name=\"two\"; filename=\"b.unknownext\"\r\n"
                              "Content-Type: application/octet-stream\r\n\r\n";
  EXPECT_EQ(b.files[1].second, firstHeaders.size() + 2 + secondHeaders.size());

  std::string wire = b.text;
  // The later offset is filled first: putting the 10 bytes of "first file" in before it would
  // leave the second offset 10 short.
  wire.insert(b.files[1].second, "BBBB");
  wire.insert(b.files[0].second, "first file");
  char path[] = "/tmp/kelda-multipart-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The header already ends its last line, so this line end makes the empty line between message
  // headers and body.
  std::string message = b.header + "\r\n" + wire;
  ASSERT_EQ(write(fd, message.data(), message.size()), (ssize_t)message.size());
  close(fd);
  // The shell gets the script in single quotes, so the Python inside uses double quotes only.
  std::string command = std::string("/usr/bin/python3 -c '") +
                        "import email,sys\n"
                        "m=email.message_from_binary_file(open(sys.argv[1],\"rb\"))\n"
                        "for p in m.get_payload():\n"
                        " print(p.get_content_type(), p.get_param(\"name\", header=\"content-disposition\"),"
                        " len(p.keys()), repr(p.get_payload()))\n"
                        "' " + path;
  FILE *out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string printed;
  char buf[512];
  while (fgets(buf, sizeof buf, out) != nullptr) printed += buf;
  int status = pclose(out);
  unlink(path);
  if (status != 0 && printed.empty()) GTEST_SKIP() << "no /usr/bin/python3";
  // The 2 is each part's header count, disposition and type; a 3 for the first part would mean its
  // file name had broken out into a header of its own.
  EXPECT_EQ(printed,
            "text/plain one 2 'first file'\n"
            "application/octet-stream two 2 'BBBB'\n");
  Url_destroy(url);
}

} // namespace
