// The PDI reader: logical lines, tokens, encodings and entities, checked
// against python3-vobject and Python's base64 on vCard-shaped texts and
// against the reader's own rules where they differ.
#include "ui/component/pdi.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/strings/text/ustring.h"

namespace {

// Name comparison handed to Pdi_init; it ignores case, so "begin" and "BEGIN" count as the same
// name.
int compare(const char *a, const char *b) { return Ustring_strcasecmp(a, b); }

std::string upper(std::string s) {
  // The cast matters for bytes of 128 and up: as a signed char they are negative, which toupper
  // does not allow.
  for (char &c : s) c = (char)toupper((unsigned char)c);
  return s;
}

// Two lower-case digits a byte, high half first, so 0xE9 becomes "e9". This matches Python's
// hex(), and decoded binary values can be compared and printed.
std::string hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Every record of text as "NAME|P1=V1;P2=V2|hex of value".
std::vector<std::string> readAll(const std::string &text) {
  Pdi r;
  std::vector<std::string> out;
  if (!Pdi_init(&r, compare, nullptr, nullptr, text.c_str(), (const char *)nullptr)) return out;
  // Null asks for the first line; after that the previous line is passed back to find the next.
  for (const char *line = Pdi_line(&r, nullptr); line != nullptr; line = Pdi_line(&r, line)) {
    // Pdi_Position_Current reads from this field, so it must be set before Pdi_record is called.
    r.currentLine = line;
    char name[80], value[4096];
    // Both numbers go in as buffer capacities and come back as lengths, so they have to be set
    // again before each call.
    int nc = sizeof name, vc = sizeof value;
    if (!Pdi_record(&r, Pdi_Position_Current, name, &nc, value, &vc)) continue;
    // The reported length can exceed what was stored, so it is capped at the 4095 bytes that fit
    // beside the final NUL. Passing a length also keeps zero bytes inside decoded base64.
    std::string v(value, (size_t)std::min(vc, (int)sizeof value - 1));
    std::string params;
    char pn[80], pv[256];
    int pnc = sizeof pn, pvc = sizeof pv;
    // A first argument of 1 starts at the record's first parameter and 0 moves to the next. The
    // capacities are restored in the body because each call overwrites them.
    for (int first = 1; Pdi_property(&r, first, pn, &pnc, pv, &pvc); first = 0) {
      if (!params.empty()) params += ";";
      params += upper(pn) + "=" + pv;
      pnc = sizeof pn;
      pvc = sizeof pv;
    }
    out.push_back(upper(name) + "|" + params + "|" + hex(v));
  }
  return out;
}

// The same through python3-vobject (base64 values through Python's base64).
std::vector<std::string> readWithVobject(const std::string &text) {
  char path[] = "/tmp/pdi-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  FILE *f = fdopen(fd, "w");
  fputs(text.c_str(), f);
  fclose(f);
  // Prints the same "NAME|P1=V1;P2=V2|hex" lines as readAll. Opening with newline='' keeps the
  // CRLF pairs for the parser, and joining a parameter's values with commas matches the reader,
  // which returns "internet,pref" as one value.
  std::string script =
      "import sys, base64, io, vobject.base as b\n"
      "for line, n in b.getLogicalLines(io.StringIO(open(sys.argv[1], newline='').read())):\n"
      "  name, params, value, group = b.parseLine(line, n)\n"
      "  enc = [v.lower() for p in params if p[0].upper() == 'ENCODING' for v in p[1:]]\n"
      "  data = base64.b64decode(value) if 'b' in enc or 'base64' in enc else value.encode('latin-1')\n"
      "  ps = ';'.join(p[0].upper() + '=' + ','.join(p[1:]) for p in params)\n"
      "  print(name.upper() + '|' + ps + '|' + data.hex())\n";
  // The script travels in an environment variable, so its quotes and line breaks need no shell
  // escaping; the double quotes around $SCRIPT keep it one argument.
  std::string command = "/usr/bin/python3 -c \"$SCRIPT\" " + std::string(path);
  setenv("SCRIPT", script.c_str(), 1);
  FILE *p = popen(command.c_str(), "r");
  std::vector<std::string> out;
  char line[8192];
  while (p != nullptr && fgets(line, sizeof line, p) != nullptr) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    out.push_back(s);
  }
  // A Python exception gives a non-zero exit status, so a script that broke off is reported as
  // such and not only as missing lines.
  if (p != nullptr) EXPECT_EQ(pclose(p), 0);
  unlink(path);
  return out;
}

TEST(Pdi, AgreesWithVobjectOnFoldingQuotingParametersAndBase64) {
  // Without the Python module there is nothing to compare with, so the test is skipped rather than
  // failed.
  if (system("/usr/bin/python3 -c 'import vobject' 2>/dev/null") != 0) GTEST_SKIP() << "no python3-vobject";
  const char *texts[] = {
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Lovelace\r\nN:Lovelace;Ada;;;\r\nEND:VCARD\r\n",
      // A value folded over three physical lines.
      "BEGIN:VCARD\r\nNOTE:first part \r\n and the second\r\n\tand the third\r\nEND:VCARD\r\n",
      // Quoted parameters may hold the delimiters; several parameters.
      ("BEGIN:VCARD\r\nX-LABEL;TYPE=\"a;b:c\";LANGUAGE=en:labelled\r\n"
       "EMAIL;TYPE=internet,pref:ada@example.org\r\nEND:VCARD\r\n"),
      // Base64, folded, with a final pad pair.
      "BEGIN:VCARD\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgAB\r\n AQEASABIAAD/2wBD\r\n //////8=\r\nEND:VCARD\r\n",
      "BEGIN:VCARD\r\nKEY;ENCODING=b:TWFu\r\nKEY;ENCODING=b:TWE=\r\nKEY;ENCODING=b:TQ==\r\nEND:VCARD\r\n",
  };
  for (const char *text : texts) EXPECT_EQ(readAll(text), readWithVobject(text)) << text;
}

// One record with its expected value and length. want is read up to its first NUL, so a case whose
// value holds a zero byte cannot be written this way.
struct Value {
  const char *text;
  const char *want;
  int length;
};

TEST(Pdi, ValuesDecodeAsTheReaderDefines) {
  // In the first case "=41" stands for 65, which is below 128, so it stays as three characters;
  // the two E9 escapes become one byte each, and with the blank and the x that makes 7. In the
  // escapes case an unknown "\q" keeps the backslash and loses the q. In the base64 case "TWFu"
  // gives "Man" and "TQ==" gives "M".
  const Value cases[] = {
      // Quoted-printable takes bytes of 128 and up only.
      {"N;ENCODING=quoted-printable:=41=E9=e9 x", "=41\xE9\xE9 x", 7},
      {"N;quoted-printable:a=\r\nb", "a\nb", 3},
      {"N;quoted-printable:a=zz=", "a=zz=", 5},
      // Escapes.
      {"N:a\\nb\\;c\\,d\\qe", "a\nb;c,d\\e", 9},
      // Quotation marks are dropped; blanks trimmed.
      {"N:  \"x ; y\"  ", "x ; y", 5},
      // Base64: blanks skipped; "==" leaves one byte of the group.
      {"N;B:TW Fu TQ==", "ManM", 4},
      // A backslash and "r" end the line.
      {"N:a\\rignored", "a", 1},
  };
  for (const Value &c : cases) {
    Pdi r;
    ASSERT_TRUE(Pdi_init(&r, compare, nullptr, nullptr, c.text, (const char *)nullptr));
    r.currentLine = Pdi_line(&r, nullptr);
    char name[16], value[64];
    int nc = sizeof name, vc = sizeof value;
    bool read = Pdi_record(&r, Pdi_Position_Current, name, &nc, value, &vc);
    ASSERT_TRUE(read) << c.text;
    EXPECT_EQ(vc, c.length) << c.text;
    EXPECT_EQ(std::string(value, (size_t)vc), std::string(c.want)) << c.text;
  }
}

TEST(Pdi, EveryWriteStaysInsideItsBuffer) {
  // A 12-character name into 5 bytes: 4 stored, 12 reported.
  Pdi r;
  ASSERT_TRUE(Pdi_init(&r, compare, nullptr, nullptr, "ABCDEFGHIJKL:v", (const char *)nullptr));
  r.currentLine = Pdi_line(&r, nullptr);
  char name[8], value[8];
  memset(name, '#', sizeof name);
  int nc = 5, vc = sizeof value;
  ASSERT_TRUE(Pdi_record(&r, Pdi_Position_Current, name, &nc, value, &vc));
  // The full length comes back even though only four characters were stored, so a caller can
  // detect truncation by comparing it with the capacity.
  EXPECT_EQ(nc, 12);
  EXPECT_STREQ(name, "ABCD");
  // Index 5 is the first byte past the capacity given, and still holds the filler.
  EXPECT_EQ(name[5], '#');
  // Capacity below 1 fails; capacity 1 stores only the NUL.
  nc = 0;
  vc = sizeof value;
  EXPECT_FALSE(Pdi_record(&r, Pdi_Position_Current, name, &nc, value, &vc));

  // Base64 and quoted-printable values through the same bounds: the
  // buffer's bytes after its capacity are never touched.
  const char *texts[] = {"N;b:QUJDREVGR0hJSktMTU5PUA==", "N;quoted-printable:=E9=E9=E9=E9=E9=E9=E9=E9",
                         "N:abcdefghijklmnop"};
  // The three values decode to 16, 8 and 16 bytes, so each is cut at every capacity tried, and the
  // reported length is at least 8.
  for (const char *text : texts)
    for (int capacity = 1; capacity <= 6; capacity++) {
      ASSERT_TRUE(Pdi_init(&r, compare, nullptr, nullptr, text, (const char *)nullptr));
      r.currentLine = Pdi_line(&r, nullptr);
      char buffer[16];
      memset(buffer, '#', sizeof buffer);
      nc = sizeof name;
      vc = capacity;
      ASSERT_TRUE(Pdi_record(&r, Pdi_Position_Current, name, &nc, buffer, &vc)) << text;
      EXPECT_GE(vc, 8) << text;
      EXPECT_EQ(buffer[capacity], '#') << text << " " << capacity;
      // Finding the NUL before the capacity shows that the cut value is still terminated; at
      // capacity 1 the buffer holds an empty string.
      EXPECT_LT(strlen(buffer), (size_t)capacity) << text << " " << capacity;
    }
}

struct Seen {
  std::vector<std::string> entities;
  std::vector<std::string> records; // read by the callback with position 4
};

// Called by Pdi_parse for each known BEGIN. It notes the nesting depth before the name, as in
// "2panel", then reads the records that belong to the entity.
int onEntity(Pdi *r, void *data, int depth, const char *name) {
  Seen *s = (Seen *)data;
  s->entities.push_back(std::to_string(depth) + name);
  char n[80], v[80];
  int nc = sizeof n, vc = sizeof v;
  // Reading with Pdi_Position_InEntity starts from recordStart, so it is first pointed at the
  // entity just opened.
  r->recordStart = Pdi_entity(r);
  while (Pdi_record(r, Pdi_Position_InEntity, n, &nc, v, &vc)) {
    s->records.push_back(std::string(name) + ":" + n + "=" + v);
    nc = sizeof n;
    vc = sizeof v;
  }
  return 1;
}

TEST(Pdi, EntitiesNestAndEndClosesTheInnermost) {
  // The name after END is not matched against the open entity. The first "END:button" takes the
  // depth from 2 to 1, "BEGIN:unknown" opens nothing because the name was not registered, and the
  // second "END:button" closes the button. The label therefore opens at depth 1 again.
  const char *text =
      "BEGIN:button\n"
      "text:OK\n"
      "a line without a colon\n"
      "BEGIN:panel\n"
      "alpha:3\n"
      "END:button\n" // closes the panel's level
      "BEGIN:unknown\n"
      "END:button\n"
      "BEGIN:label\n"
      "END:label\n";
  Seen seen;
  Pdi r;
  // The names after the text are the entities to recognise. The list has no count, so the closing
  // null pointer is what ends it.
  ASSERT_TRUE(Pdi_init(&r, compare, onEntity, &seen, text, "button", "panel", "label", (const char *)nullptr));
  EXPECT_EQ(Pdi_parse(&r), 1);
  EXPECT_EQ(seen.entities, (std::vector<std::string>{"1button", "2panel", "1label"}));
  // A record reader stops at a BEGIN and at the END of its own entity.
  EXPECT_EQ(seen.records, (std::vector<std::string>{"button:text=OK", "panel:alpha=3", "panel:END=button"}));
  EXPECT_EQ(r.depth, 0);

  // An END with nothing open fails the parse.
  ASSERT_TRUE(Pdi_init(&r, compare, nullptr, nullptr, "END:panel\n", "panel", (const char *)nullptr));
  EXPECT_EQ(Pdi_parse(&r), 0);
}

TEST(Pdi, NestingIsCheckedBeforeThePush) {
  // 19 levels is the deepest nesting accepted; 20 is the first refused, and 40 shows that the
  // depth does not creep on afterwards.
  for (int levels : {19, 20, 40}) {
    std::string text;
    for (int i = 0; i < levels; i++) text += "BEGIN:p\n";
    Pdi r;
    ASSERT_TRUE(Pdi_init(&r, compare, nullptr, nullptr, text.c_str(), "p", (const char *)nullptr));
    EXPECT_EQ(Pdi_parse(&r), levels <= 19 ? 1 : 0) << levels;
    EXPECT_LE(r.depth, 19);
    // Entries from the current depth upwards must still hold -1, the mark of a free one, which
    // shows that the refused BEGIN wrote nothing.
    for (int i = r.depth; i < Pdi_MaxEntities; i++) EXPECT_EQ(r.stack[i], -1) << levels;
  }
}

TEST(Pdi, InitialisationRules) {
  Pdi r;
  EXPECT_FALSE(Pdi_init(&r, compare, nullptr, nullptr, "", (const char *)nullptr));
  EXPECT_FALSE(Pdi_init(&r, nullptr, nullptr, nullptr, "a:b", (const char *)nullptr));
  const char *n = "x";
  // 18 names is the most the reader takes, and repeats count separately: the same "x" is passed
  // each time.
  EXPECT_TRUE(Pdi_init(&r, compare, nullptr, nullptr, "a:b", n, n, n, n, n, n, n, n, n, n, n, n, n, n,
                       n, n, n, n, (const char *)nullptr)); // 18 names
  EXPECT_FALSE(Pdi_init(&r, compare, nullptr, nullptr, "a:b", n, n, n, n, n, n, n, n, n, n, n, n, n, n,
                        n, n, n, n, n, (const char *)nullptr)); // 19
  // After a refused initialisation the reader does not validate, so a caller that missed the
  // failure can still find out here.
  EXPECT_EQ(Pdi_validate(&r), nullptr);
  EXPECT_EQ(Pdi_parse(nullptr), 0);
  // The default encoding switch at depth 0.
  const char *qp = "Content-Transfer-Encoding:Quoted-Printable\nN:=E9\n";
  // Outside any entity this header changes the encoding for the records that follow, so they need
  // no encoding parameter of their own.
  ASSERT_TRUE(Pdi_init(&r, compare, nullptr, nullptr, qp, (const char *)nullptr));
  EXPECT_EQ(Pdi_parse(&r), 1);
  EXPECT_EQ(r.defaultEncoding, Pdi_Encoding_QuotedPrintable);
}

} // namespace
