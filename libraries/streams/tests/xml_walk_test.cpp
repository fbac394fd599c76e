/*
 * Feeds XML documents to the walker and compares what its callbacks report, written as one string,
 * with the expected trace. makeWalker attaches a Trace as user data, walk sends a document through
 * whole or in chunks, and the callbacks get the Trace back from the walker. Further tests send
 * corpus feeds and office packages along the same path, or generate oversized tokens piece by
 * piece to see where they are refused. Tests that need the corpus skip when it is absent.
 */
#include "libraries/streams/xml_walk.h"

#include "libraries/streams/xml_feed.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Records every callback as a line of text.
struct Trace {
  std::string log;
  // Name of the element whose start sets *skip; null turns this off. Names are compared as
  // reported, so with namespace processing they include the URI.
  const char *skipAt = nullptr;
  // Name of the element whose start sets *stop; null turns this off.
  const char *stopAt = nullptr;
  // Returned from onChars; any value but 0 is a callback failure that the walker must pass on.
  int charResult = 0;
};

Trace *traceOf(Xml_Walk *w) { return (Trace *)Xml_Walk_getUserData(w); }

int onStart(Xml_Walk *w, Xml_Walk_Node *node, int *stop, int *skip) {
  Trace *t = traceOf(w);
  t->log += "<" + std::string(Xml_Walk_Node_getName(node)) + "@" +
            std::to_string(Xml_Walk_Node_getLevel(node));
  // The list ends at a null name and is read without a null check, so an element without
  // attributes must still supply an array.
  for (char **a = Xml_Walk_Node_getAttributes(node); *a; a += 2)
    t->log += " " + std::string(a[0]) + "=" + a[1];
  t->log += ">";
  if (t->skipAt && std::string(Xml_Walk_Node_getName(node)) == t->skipAt) *skip = 1;
  if (t->stopAt && std::string(Xml_Walk_Node_getName(node)) == t->stopAt) *stop = 1;
  return 0;
}

int onEnd(Xml_Walk *w, Xml_Walk_Node *node, int *) {
  traceOf(w)->log += "</" + std::string(Xml_Walk_Node_getName(node)) + ">";
  return 0;
}

int onChars(Xml_Walk *w, Xml_Walk_Node *, const char *text, int length) {
  Trace *t = traceOf(w);
  // The length bounds the text; no terminator is relied on.
  t->log += std::string(text, (size_t)length);
  return t->charResult;
}

Xml_Walk *makeWalker(Trace *t, bool namespaces = true) {
  Xml_Walk *w;
  // With namespaces false the walker reports prefixes and xmlns attributes just as they are
  // written.
  EXPECT_EQ(namespaces ? Xml_Walk_create(&w) : Xml_Walk_createWithCustomNS(&w), 0);
  // The callbacks dereference the user data unchecked, so it has to be set before the first parse
  // call.
  Xml_Walk_setUserData(w, t);
  EXPECT_EQ(Xml_Walk_registerStartElementEvent(w, onStart), 0);
  EXPECT_EQ(Xml_Walk_registerEndElementEvent(w, onEnd), 0);
  EXPECT_EQ(Xml_Walk_registerCharDataEvent(w, onChars), 0);
  return w;
}

// Returns the first non-zero result. A chunk of 0 sends the whole document in one final call; any
// other value is the size of each piece.
int walk(const std::string &doc, Trace *t, size_t chunk = 0, bool namespaces = true) {
  Xml_Walk *w = makeWalker(t, namespaces);
  int result = 0;
  if (chunk == 0) {
    result = Xml_Walk_parse(w, doc.data(), doc.size(), 1);
  } else {
    // No piece is marked final, so the end is signalled by the empty call after the loop. Ten
    // bytes with a chunk of 7 become calls of 7, 3 and 0 bytes.
    for (size_t i = 0; i < doc.size() && result == 0; i += chunk)
      result = Xml_Walk_parse(w, doc.data() + i, std::min(chunk, doc.size() - i), 0);
    // Sent only after success, so that an earlier error is what the caller sees.
    if (result == 0) result = Xml_Walk_parse(w, "", 0, 1);
  }
  Xml_Walk_destroy(w);
  return result;
}

TEST(XmlWalk, SkipHidesTheContentButNotTheElement) {
  Trace t;
  t.skipAt = "a";
  EXPECT_EQ(walk("<r><a><b>t</b></a><c/></r>", &t), 0);
  // b and its text are gone, while a still gets its end callback and c, the next sibling, is
  // reported as usual.
  EXPECT_EQ(t.log, "<r@1><a@2></a><c@2></c></r>");
}

TEST(XmlWalk, StopEndsQuietlyAndLaterChunksFail) {
  Trace t;
  t.stopAt = "r";
  Xml_Walk *w = makeWalker(&t);
  // The stop is raised inside r's start callback, so a, although part of the same 7 bytes, goes
  // unreported and the call still succeeds.
  EXPECT_EQ(Xml_Walk_parse(w, "<r><a/>", 7, 0), 0);
  // A stopped walker takes no more input: the rest of the document gives an error rather than
  // further callbacks.
  EXPECT_EQ(Xml_Walk_parse(w, "</r>", 4, 1), Xml_Error_NotWellFormed);
  EXPECT_EQ(t.log, "<r@1>");
  Xml_Walk_destroy(w);
}

TEST(XmlWalk, CallbackFailureIsSticky) {
  Trace t;
  t.charResult = 77;
  Xml_Walk *w = makeWalker(&t);
  // The x reaches onChars during this call, and its 77 becomes the result of the parse.
  EXPECT_EQ(Xml_Walk_parse(w, "<r>x", 4, 0), 77);
  // The input itself is fine; the 77 is the remembered failure.
  EXPECT_EQ(Xml_Walk_parse(w, "</r>", 4, 1), 77);
  Xml_Walk_destroy(w);
}

TEST(XmlWalk, NamesWithAndWithoutNamespaceProcessing) {
  const std::string doc = "<w:p xmlns:w=\"urn:x\" w:v=\"1\">t</w:p>";
  Trace withNs, custom;
  EXPECT_EQ(walk(doc, &withNs), 0);
  // Names become URI, colon, local name, so w:p turns into urn:x:p, and the xmlns declaration is
  // not listed among the attributes.
  EXPECT_EQ(withNs.log, "<urn:x:p@1 urn:x:v=1>t</urn:x:p>");
  EXPECT_EQ(walk(doc, &custom, 0, false), 0);
  EXPECT_EQ(custom.log, "<w:p@1 xmlns:w=urn:x w:v=1>t</w:p>");
}

TEST(XmlWalk, ChunkSizeDoesNotChangeTheCallbacks) {
  // Mixes a default namespace, a predefined entity, a two-byte character, a CDATA section and a
  // numeric reference, so that small chunks cut through each of them.
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r xmlns=\"urn:d\"><a k=\"v&amp;w\">caf\xC3\xA9"
      "<![CDATA[<raw>]]></a><b/>&lt;tail&#x20AC;</r>";
  Trace whole;
  ASSERT_EQ(walk(doc, &whole), 0);
  // A chunk of 1 splits the two bytes of the accented letter and every reference and CDATA marker;
  // 2 and 7 put the cuts elsewhere.
  for (size_t chunk : {1, 2, 7}) {
    Trace pieces;
    ASSERT_EQ(walk(doc, &pieces, chunk), 0);
    // Character data may arrive split; compare the concatenated logs.
    EXPECT_EQ(pieces.log, whole.log) << chunk;
  }
  EXPECT_NE(whole.log.find("k=v&w"), std::string::npos);
  // The reference to U+20AC must come out as its three UTF-8 bytes.
  EXPECT_NE(whole.log.find("<tail\xE2\x82\xAC"), std::string::npos);
}

TEST(XmlWalk, TruncatedAndIllFormedDocumentsFail) {
  // In turn: a root left open, a mismatched end tag, a repeated attribute, text with no element,
  // and a reference to an undeclared entity.
  for (const char *doc : {"<r><a></a>", "<r></a>", "<r a='1' a='2'/>", "text", "<r>&undefined;</r>"}) {
    Trace t;
    EXPECT_EQ(walk(doc, &t), Xml_Error_NotWellFormed) << doc;
    Trace bytewise;
    // One byte per call shows that the same error is found when the fault spans many calls.
    EXPECT_EQ(walk(doc, &bytewise, 1), Xml_Error_NotWellFormed) << doc;
  }
  Xml_Walk *w;
  ASSERT_EQ(Xml_Walk_create(&w), 0);
  // A null buffer is an argument error even with length 0 and the final flag; walk ends a document
  // with an empty string instead.
  EXPECT_EQ(Xml_Walk_parse(w, nullptr, 0, 1), 16);
  Xml_Walk_destroy(w);
  EXPECT_EQ(Xml_Walk_create(nullptr), 16);
  EXPECT_EQ(Xml_Walk_createWithNSSep(&w, nullptr), 16);
}

// Logs each element with its parent. The parent must still be readable during the child's start
// callback.
int checkParent(Xml_Walk *w, Xml_Walk_Node *node, int *, int *) {
  Xml_Walk_Node *parent = Xml_Walk_Node_getParent(node);
  std::string *log = (std::string *)Xml_Walk_getUserData(w);
  *log += std::string(Xml_Walk_Node_getName(node)) + "<-" +
          (parent ? Xml_Walk_Node_getName(parent) : "null") + ";";
  return 0;
}

TEST(XmlWalk, ParentsAndAttributes) {
  std::string log;
  Xml_Walk *w;
  ASSERT_EQ(Xml_Walk_create(&w), 0);
  Xml_Walk_setUserData(w, &log);
  Xml_Walk_registerStartElementEvent(w, checkParent);
  ASSERT_EQ(Xml_Walk_parse(w, "<r><a><b/></a></r>", 18, 1), 0);
  EXPECT_EQ(log, "r<-null;a<-r;b<-a;");
  Xml_Walk_destroy(w);

  const char *attributes[] = {"x", "1", "y", "2", "x", "3", nullptr};
  // x occurs twice and the first value wins.
  EXPECT_STREQ(Xml_Utils_getAttribute((char **)attributes, "x"), "1");
  EXPECT_STREQ(Xml_Utils_getAttribute((char **)attributes, "y"), "2");
  EXPECT_EQ(Xml_Utils_getAttribute((char **)attributes, "z"), nullptr);
}

// The XML parts of an OOXML package, extracted with unzip into a scratch
// folder (one unzip per package keeps the test quick).
// Documents declared in a single-byte code page of the engine walk, their
// text given out as UTF-8; multi-byte declarations stay refused.
TEST(XmlWalk, SingleByteCodePagesWalk) {
  // bytes goes into both an attribute and the text, and utf8 is what either must read back as.
  const struct {
    const char *encoding;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"ISO-8859-5", "\xB0\xD1\xEF", "\xD0\x90\xD0\xB1\xD1\x8F"},  // U+0410 U+0431 U+044F
      {"KOI8-R", "\xE1\xC2\xD7", "\xD0\x90\xD0\xB1\xD0\xB2"},      // U+0410 U+0431 U+0432
      {"koi8-u", "\xA4", "\xD1\x94"},                                    // U+0454
      {"windows-1251", "\xC0\xFF", "\xD0\x90\xD1\x8F"},               // U+0410 U+044F
      {"windows-1252", "\x80", "\xE2\x82\xAC"},                         // U+20AC
      {"ISO-8859-2", "\xB1", "\xC4\x85"},                                // U+0105
      {"ISO-8859-7", "\xC1", "\xCE\x91"},                                // U+0391
      {"windows-874", "\xA1", "\xE0\xB8\x81"},                          // U+0E01
      {"windows-437", "\x80", "\xC3\x87"},                               // U+00C7
  };
  for (const auto &c : cases) {
    std::string doc = std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding +
                      "\"?><a t=\"" + c.bytes + "\">" + c.bytes + "</a>";
    // Chunks of 3 bytes spread the declaration over many calls, so the encoding is known only some
    // way into the input.
    for (size_t chunk : {(size_t)0, (size_t)3}) {
      Trace t;
      EXPECT_EQ(walk(doc, &t, chunk), 0) << c.encoding;
      EXPECT_EQ(t.log, "<a@1 t=" + c.utf8 + ">" + c.utf8 + "</a>") << c.encoding;
    }
  }
  Trace t;
  EXPECT_EQ(walk("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x82\xA0</a>", &t),
            Xml_Error_NotWellFormed);
  EXPECT_EQ(walk("<?xml version=\"1.0\" encoding=\"no-such-code\"?><a/>", &t),
            Xml_Error_NotWellFormed);
}

// The corpus's feeds declared in single-byte code pages walk.
TEST(XmlWalk, CorpusFeedsInSingleByteCodePagesWalk) {
  std::string corpus = KELDA_CORPUS_DIR;
  const char *feeds[] = {"atom/janulalife.blogspot.com.xml", "atom/ugyanmar.blogspot.com.xml"};
  int walked = 0;
  for (const char *name : feeds) {
    FILE *f = fopen((corpus + "/" + name).c_str(), "rb");
    // An absent feed is passed over; the test skips only when none could be opened.
    if (f == nullptr) continue;
    std::string doc;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) doc.append(buffer, n);
    fclose(f);
    Trace t;
    EXPECT_EQ(walk(doc, &t, 1000), 0) << name;
    // The search leaves out the opening angle bracket because a namespace URI may stand between it
    // and the local name.
    EXPECT_NE(t.log.find("entry@"), std::string::npos) << name;
    walked++;
  }
  if (walked == 0) GTEST_SKIP() << "no corpus";
}

// Unpacks the package at path and appends each .xml and .rels file to parts as a pair of name and
// content. Returns false when no scratch folder can be made or unzip reports a non-zero status.
bool readParts(const std::string &path, std::vector<std::pair<std::string, std::string>> *parts) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char scratch[] = "/tmp/xmlwalkXXXXXX";
  if (!mkdtemp(scratch)) return false;
  std::string cmd = "unzip -qq -o '" + path + "' -d '" + scratch + "' >/dev/null 2>&1";
  int status = system(cmd.c_str());
  std::string list = std::string("cd '") + scratch + "' && find . -type f \\( -name '*.xml' -o -name '*.rels' \\)";
  // Nothing is listed after a failed unzip: p stays null and the loop below does not run.
  FILE *p = status == 0 ? popen(list.c_str(), "r") : nullptr;
  char line[4096];
  while (p && fgets(line, sizeof line, p)) {
    std::string n(line);
    while (!n.empty() && n.back() == '\n') n.pop_back();
    FILE *f = fopen((std::string(scratch) + "/" + n).c_str(), "rb");
    if (!f) continue;
    std::string body;
    char buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) body.append(buf, got);
    fclose(f);
    // find prints paths such as ./xl/styles.xml; dropping two characters leaves the name as it
    // stands in the package, which the caller compares with.
    parts->push_back({n.substr(2), body});
  }
  if (p) pclose(p);
  // Runs after a failed unzip too, so no scratch folder is left behind.
  system((std::string("rm -rf '") + scratch + "'").c_str());
  return status == 0;
}

TEST(XmlWalk, EveryPartOfTheCorpusPackagesWalks) {
  std::string corpus = KELDA_CORPUS_DIR;
  if (system("unzip -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
  int packages = 0, walked = 0;
  for (const char *kind : {"docx", "xlsx", "pptx"}) {
    DIR *d = opendir((corpus + "/" + kind).c_str());
    if (!d) GTEST_SKIP() << "no corpus";
    while (dirent *e = readdir(d)) {
      // Passes over the entries for the folder itself and its parent, and hidden files.
      if (e->d_name[0] == '.') continue;
      std::string path = corpus + "/" + kind + "/" + e->d_name;
      std::vector<std::pair<std::string, std::string>> parts;
      if (!readParts(path, &parts)) continue; // not a readable archive
      packages++;
      bool bomb = std::string(e->d_name).find("xmlbomb") != std::string::npos;
      // A package whose parts are damaged on purpose: walking it only must
      // not crash.
      bool damaged = std::string(e->d_name).find("corrupt") != std::string::npos;
      for (const auto &part : parts) {
        Trace t;
        int result = walk(part.second, &t, 4096);
        // Only the shared strings part must be refused; the package's other parts are expected to
        // walk like any others.
        if (bomb && part.first == "xl/sharedStrings.xml") {
          EXPECT_EQ(result, Xml_Error_NotWellFormed) << "entity expansion must be refused";
        } else if (!damaged) {
          EXPECT_EQ(result, 0) << path << " " << part.first;
          walked++;
        }
        if (part.first == "word/document.xml" &&
            std::string(e->d_name) == "ExternalEntityInText.docx") {
          EXPECT_EQ(t.log.find("Apache"), std::string::npos) << "external entities stay unread";
        }
      }
    }
    closedir(d);
  }
  // The lower bounds keep the test from passing when unpacking or listing quietly yields next to
  // nothing.
  EXPECT_GT(packages, 40);
  EXPECT_GT(walked, 1000);
}

} // namespace

namespace {

// A document made of a prefix, count units and a suffix, produced a chunk at
// a time so that a hostile one is never held whole.
struct Hostile {
  // Label for failure messages.
  const char *what;
  std::string prefix;
  size_t count;
  // Gives the i-th unit, for i from 0 to count - 1. Units are made when needed, so 25,600 of them
  // cost no more memory than the pending chunk.
  std::string (*unit)(size_t i);
  std::string suffix;
};

// With 4096 bytes a unit, 25,600 units make 104,857,600 bytes and 2560 make 10,485,760.
std::string letterX(size_t) { return std::string(4096, 'x'); }
// The index keeps the names distinct; repeated ones would be refused as ill-formed before the
// length could matter.
std::string attribute(size_t i) { return " a" + std::to_string(i) + "=\"\""; }

// Feeds h in chunks of about chunk bytes, the last with isFinal; stops at the
// first error. *fed is the number of bytes handed over.
int feedHostile(Xml_Walk *w, const Hostile &h, size_t chunk, size_t *fed) {
  std::string pending = h.prefix;
  *fed = 0;
  // Runs one round more than there are units. With a count of 2 the rounds add unit 0, unit 1 and
  // then the suffix.
  for (size_t i = 0;; i++) {
    bool last = i == h.count;
    if (last) pending += h.suffix;
    else pending += h.unit(i);
    // Short units gather until a chunk is full, while a unit longer than the chunk goes out whole:
    // with a chunk of 1024 and 4096-byte units each call carries at least 4096 bytes. The last
    // round is sent whatever its size.
    if (pending.size() < chunk && !last) continue;
    *fed += pending.size();
    // last doubles as the final flag, so the document ends in the same call that delivers the
    // suffix.
    int err = Xml_Walk_parse(w, pending.data(), pending.size(), last);
    pending.clear();
    if (err != 0 || last) return err;
  }
}

// Keeps the longest attribute value length seen in the size_t behind the user data.
int countValueBytes(Xml_Walk *w, Xml_Walk_Node *node, int *, int *) {
  size_t *longest = (size_t *)Xml_Walk_getUserData(w);
  for (char **a = Xml_Walk_Node_getAttributes(node); *a; a += 2)
    if (strlen(a[1]) > *longest) *longest = strlen(a[1]);
  return 0;
}

} // namespace

TEST(XmlWalk, OneTokenIsBoundedAndRefusedEarly) {
  const Hostile cases[] = {
      {"a 100 MB attribute value", "<r a=\"", 25600, letterX, "\"/>"},
      {"a 10 MB element name", "<r><n", 2560, letterX, "/></r>"},
      {"1,000,000 attributes in one tag", "<r", 1000000, attribute, "/>"},
      {"a 10 MB comment", "<r><!--", 2560, letterX, "--></r>"},
      {"a 10 MB document element name", "<n", 2560, letterX, "/>"},
  };
  for (const Hostile &h : cases) {
    for (size_t chunk : {1024, 65536}) {
      Trace t;
      Xml_Walk *w = makeWalker(&t);
      size_t fed = 0;
      EXPECT_EQ(feedHostile(w, h, chunk, &fed), Xml_Error_TokenTooLong) << h.what << " " << chunk;
      // Refused once the token passes the bound, not at the document's end.
      EXPECT_LE(fed, (size_t)Xml_Feed_TokenLimit + 2 * 65536) << h.what;
      EXPECT_EQ(Xml_Walk_parse(w, "/>", 2, 1), Xml_Error_TokenTooLong) << h.what; // sticky
      Xml_Walk_destroy(w);
    }
  }
}

TEST(XmlWalk, LongTokensUnderTheBoundArriveWholeWhateverTheChunks) {
  // A 1 MB value, some hundred times the longest real documents hold, fed in
  // chunks that leave it open across many calls.
  const Hostile value = {"a 1 MB value", "<r><a v=\"", 256, letterX, "\"/></r>"};
  for (size_t chunk : {1000, 4096, 100000}) {
    size_t longest = 0;
    // The walker is made here and not by makeWalker because its user data is a size_t; the Trace
    // callbacks would misread it.
    Xml_Walk *w = nullptr;
    ASSERT_EQ(Xml_Walk_createWithCustomNS(&w), 0);
    Xml_Walk_setUserData(w, &longest);
    ASSERT_EQ(Xml_Walk_registerStartElementEvent(w, countValueBytes), 0);
    size_t fed = 0;
    EXPECT_EQ(feedHostile(w, value, chunk, &fed), 0) << chunk;
    // 256 units of 4096 bytes give 1,048,576; a value delivered in part would show up as a smaller
    // maximum.
    EXPECT_EQ(longest, 256u * 4096) << chunk;
    Xml_Walk_destroy(w);
  }
  // Whole in one call, past the bound: refused as well.
  std::string doc = "<r a=\"" + std::string(Xml_Feed_TokenLimit + 10, 'y') + "\"/>";
  Trace t;
  EXPECT_EQ(walk(doc, &t), Xml_Error_TokenTooLong);
}
