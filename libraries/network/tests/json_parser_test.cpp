// The JSON parser and its tree: the grammar's edges, the mended escapes and
// numbers, and generated objects read the same as Python's json module.
#include "libraries/network/cloud/json_parser.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// A canonical text of a tree: keys sorted, strings length-prefixed.
std::string canon(StringMap *map);

// The byte length before a string keeps its content apart from the brackets and commas of the
// tree: "a,b" becomes s3:a,b, which can't be taken for two array items. Numbers, true, false and
// null come through the string branch too, as the cases below expect, so the number 1 and the
// string "1" both read s1:1.
std::string canonAny(const Any *v) {
  if (v->kind == Any_Kind_Utf8) {
    std::string s = (const char *)v->value.pointer;
    return "s" + std::to_string(s.size()) + ":" + s;
  }
  if (v->kind == Any_Kind_StringMap) return canon((StringMap *)v->value.pointer);
  if (v->kind == Any_Kind_ArrayListStruct) {
    ArrayListStruct *a = (ArrayListStruct *)v->value.pointer;
    std::string out = "[";
    for (int i = 0; i < ArrayListStruct_size(a); i++) {
      void *slot = nullptr;
      // The slot is read as the Any itself, not as a pointer to one.
      ArrayListStruct_getPtr(a, i, &slot);
      out += (i ? "," : "") + canonAny((const Any *)slot);
    }
    return out + "]";
  }
  // No expected tree holds a question mark, so a kind not handled above shows up as a mismatch.
  return "?";
}

// Walks the map with the cursor kept in the map itself: StringMap_first has to come before the
// first StringMap_next. The std::map then orders keys by their unsigned bytes, so the text doesn't
// depend on the order the map gives them in. {"b":1,"a":2} reads {s1:a=s1:2,s1:b=s1:1}.
std::string canon(StringMap *map) {
  std::map<std::string, std::string> sorted;
  StringMap_first(map);
  StringMap_Entry e;
  while (StringMap_next(map, &e) && e.key != nullptr) sorted[e.key] = canonAny(e.value);
  std::string out = "{";
  bool first = true;
  for (auto &[k, v] : sorted) {
    out += (first ? "" : ",") + ("s" + std::to_string(k.size()) + ":" + k) + "=" + v;
    first = false;
  }
  return out + "}";
}

// The canonical tree, or "FAIL" when the parse fails.
std::string parse(const std::string &text) {
  JSONParser *p = nullptr;
  EXPECT_EQ(JSONParser_create(&p), 0);
  StringMap *map = nullptr;
  int rc = JSONParser_parse(p, text.c_str(), &map);
  // A parse that reports success but gives no map counts as a failure too.
  std::string out = rc == 0 && map != nullptr ? canon(map) : "FAIL";
  if (rc != 0) {
    // A failed parse must not hand the caller a partly built map.
    EXPECT_EQ(map, nullptr);
  }
  StringMap_destroy(&map);
  JSONParser_destroy(&p);
  return out;
}

// The expected side of canonAny's string branch; both must change together. The size is in bytes,
// so a two-byte UTF-8 letter gives s2.
std::string s(const std::string &v) { return "s" + std::to_string(v.size()) + ":" + v; }

// The lower layer's error code for a text.
int lowerError(const std::string &text, int depth = 19, int comments = 1) {
  JSON_config config;
  p_kelda_init_JSON_config(&config);
  config.depth = depth;
  config.allow_comments = comments;
  JSON_parser jc = p_kelda_new_JSON_parser(&config);
  // Starts at 1 so that an empty text, for which the loop never runs, still goes on to the final
  // check.
  int ok = 1;
  // Feeds one byte at a time and stops at the first one refused, so the error belongs to that
  // byte. Unsigned char passes bytes above 0x7F as 128 to 255 rather than as negative numbers.
  for (unsigned char c : text)
    if (!(ok = p_kelda_JSON_parser_char(jc, c))) break;
  // Only a text whose bytes were all taken is closed; this is where {"a":1 without its last brace
  // gets its error.
  if (ok) ok = p_kelda_JSON_parser_done(jc);
  // The error lives in the parser, so it is read before the parser is deleted.
  int error = ok ? 0 : p_kelda_JSON_parser_get_last_error(jc);
  p_kelda_delete_JSON_parser(jc);
  return error;
}

// Whole numbers keep their digits as written, whatever their size, while a fraction or an exponent
// goes through a double and comes out with six decimals: 2.5 as 2.500000, -0.5e1 as -5.000000.
TEST(JsonTree, GrammarAndValues) {
  struct Case {
    const char *text;
    std::string tree; // "FAIL" for a refused text
  } cases[] = {
      {"{}", "{}"},
      {" \t{ }\r\n", "{}"},
      {"{\"a\":[1,2.5,true,null,\"x\"]}", "{" + s("a") + "=[" + s("1") + "," + s("2.500000") + "," + s("true") +
                                               "," + s("null") + "," + s("x") + "]}"},
      {"{\"a\":1,\"a\":2}", "{" + s("a") + "=" + s("2") + "}"},          // the last value wins
      {"{\"n\":5000000000}", "{" + s("n") + "=" + s("5000000000") + "}"}, // beyond 32 bits
      {"{\"n\":-123456789012345678901}", "{" + s("n") + "=" + s("-123456789012345678901") + "}"},
      {"{\"n\":1.}", "{" + s("n") + "=" + s("1.000000") + "}"},
      {"{\"n\":-0.5e1}", "{" + s("n") + "=" + s("-5.000000") + "}"},
      {"{\"n\":0e5}", "FAIL"},
      {"{\"n\":01}", "FAIL"},
      {"{\"e\":\"\\u00e9\\ud83d\\ude00\\n\\/\"}", "{" + s("e") + "=" + s("\xC3\xA9\xF0\x9F\x98\x80\n/") + "}"},
      {"{\"raw\":\"\xE4\xB8\xAD\"}", "{" + s("raw") + "=" + s("\xE4\xB8\xAD") + "}"},
      {"{\"a\":1 /* note */, \"b\":{}}", "{" + s("a") + "=" + s("1") + "," + s("b") + "={}}"},
      {"/* lead */{\"a\":[ /* in */ ]}", "{" + s("a") + "=[]}"},
      {"{\"a\":1 // note\n}", "FAIL"},
      {"{\"a\":1,}", "FAIL"},
      {"{\"a\":[1,]}", "FAIL"},
      {"{\"a\":\"tab\there\"}", "FAIL"},
      {"{\"a\":tr/**/ue}", "FAIL"},
      {"{\"k\\u0000x\":1}", "FAIL"}, // a NUL would cut the key
      {"{\"a\":\"\\u0000\"}", "FAIL"},
      {"[1,2]", "FAIL"},             // the root must be an object
      {"", "FAIL"},
      {"  \n ", "FAIL"},
      {"{} {}", "FAIL"},
      {"{\"a\":1", "FAIL"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) EXPECT_EQ(parse(cases[i].text), cases[i].tree) << i;
}

TEST(JsonTree, TheLargestDoubleKeepsItsWholeText) {
  std::string tree = parse("{\"big\":1e308}");
  // %f writes 1e308 as 309 digits, a point and six decimals: 316 characters and the NUL, which fit
  // here.
  char expected[400];
  snprintf(expected, sizeof expected, "%f", 1e308);
  EXPECT_EQ(tree, "{" + s("big") + "=" + s(expected) + "}");
}

TEST(JsonTree, NestingStopsAtNineteenOpenCollections) {
  auto nested = [](int levels) {
    std::string t = "{\"a\":";
    for (int i = 0; i < levels; i++) t += "[";
    t += "1";
    for (int i = 0; i < levels; i++) t += "]";
    return t + "}";
  };
  // The outer object counts as one level: 18 arrays inside it make 19 open collections, the most
  // that is taken, and 19 arrays make 20.
  EXPECT_NE(parse(nested(18)), "FAIL");
  EXPECT_EQ(parse(nested(19)), "FAIL");
  // The lower layer, at lowerError's default depth of 19, refuses the same text, and its code
  // shows that depth is the reason.
  EXPECT_EQ(lowerError(nested(19)), JSON_E_NESTING_DEPTH_REACHED);
}

TEST(JsonLowerLayer, ErrorCodesSayWhy) {
  struct Case {
    const char *text;
    int error;
  } cases[] = {
      {"{\"a\":1}", JSON_E_NONE},
      {"x", JSON_E_INVALID_CHAR},
      {"]", JSON_E_UNBALANCED_COLLECTION},
      {"{\"a\":nul}", JSON_E_INVALID_KEYWORD},
      {"{\"a\":\"\\q\"}", JSON_E_INVALID_ESCAPE_SEQUENCE},
      {"{\"a\":\"\\udc00\"}", JSON_E_INVALID_UNICODE_SEQUENCE},
      {"{\"a\":\"\\ud800x\"}", JSON_E_INVALID_UNICODE_SEQUENCE},
      {"{\"a\":\"\\ud800\\u0041\"}", JSON_E_INVALID_UNICODE_SEQUENCE},
      {"{\"a\":-x}", JSON_E_INVALID_NUMBER},
      {"{1:2}", JSON_E_EXPECTED_KEY},
      {"{\"a\" 1}", JSON_E_EXPECTED_COLON},
      {"{\"a\":[1}", JSON_E_UNBALANCED_COLLECTION},
      {"{\"a\":1", JSON_E_UNBALANCED_COLLECTION},
      {"{\"a\":1/*c*/}", JSON_E_NONE},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) EXPECT_EQ(lowerError(cases[i].text), cases[i].error) << i;
  // Without comments a slash is refused where it stands.
  EXPECT_EQ(lowerError("{\"a\":1/*c*/}", 19, 0), JSON_E_INVALID_NUMBER);
  // The code depends on what the slash follows: a number above, an open array here.
  EXPECT_EQ(lowerError("{\"a\":[/*c*/]}", 19, 0), JSON_E_UNBALANCED_COLLECTION);
  // parse() refuses the same empty text, so that refusal comes from the layer above.
  EXPECT_EQ(lowerError(""), JSON_E_NONE);                              // complete at this layer
  // A depth of -1 lifts the limit of 19, as the 300 levels below show. An array may be the root at
  // this layer, though parse() refuses one.
  EXPECT_EQ(lowerError("[[[[]]]]", -1), JSON_E_NONE);
  EXPECT_EQ(lowerError(std::string(300, '[') + std::string(300, ']'), -1), JSON_E_NONE); // grows its stack
  EXPECT_EQ(lowerError("[[]]", 0), JSON_E_NESTING_DEPTH_REACHED);                        // depth 0 is 1
  EXPECT_EQ(p_kelda_JSON_parser_is_legal_white_space_string(nullptr, " \t\r\n"), 1);
  EXPECT_EQ(p_kelda_JSON_parser_is_legal_white_space_string(nullptr, ""), 1);
  EXPECT_EQ(p_kelda_JSON_parser_is_legal_white_space_string(nullptr, " x"), 0);
  EXPECT_EQ(p_kelda_JSON_parser_is_legal_white_space_string(nullptr, nullptr), 0);
}

TEST(JsonLowerLayer, LongStringsGrowTheBuffer) {
  std::string big(20000, 'q');
  EXPECT_EQ(parse("{\"k\":\"" + big + "\"}"), "{" + s("k") + "=" + s(big) + "}");
}

// Random well-formed objects.
struct Generator {
  // The fixed seed makes a run repeatable, so a failing object turns up again at the same place.
  std::mt19937 rng{12345};
  // Gives 0 to n - 1; n must be above zero, since it is the divisor.
  int pick(int n) { return (int)(rng() % (unsigned)n); }
  std::string str() {
    // Pieces are JSON source, not decoded text: an escape is a backslash and its letters. The
    // surrogate pair is one piece so that its halves can't be drawn apart.
    static const char *const pieces[] = {"a", "Z", "0", " ", "\\n", "\\\"", "\\\\", "\\/", "\\u00e9", "\\u4e2d",
                                         "\\ud83d\\ude00", "\xC3\xA9", "\xE2\x82\xAC", ",", ":", "{", "]", "\\t"};
    std::string out = "\"";
    // The 18 must match the number of pieces. Zero to seven are drawn, so empty strings and
    // repeated keys can occur.
    for (int n = pick(8); n > 0; n--) out += pieces[pick(18)];
    return out + "\"";
  }
  std::string number() {
    switch (pick(6)) {
    case 0: return std::to_string((long long)(rng() % 2000000) - 1000000);
    case 1: return "12345678901234567890123";
    case 2: return std::to_string(pick(1000)) + "." + std::to_string(pick(100000));
    case 3: return "-" + std::to_string(pick(100)) + ".5e" + std::to_string(pick(10));
    // The leading digit runs from 1 to 9, since the parser refuses 0e5, which Python would read.
    case 4: return std::to_string(pick(9) + 1) + "E-" + std::to_string(pick(4));
    default: return "0";
    }
  }
  std::string value(int depth) {
    // From depth 5 on only the five scalar kinds are drawn, which ends the recursion. With the
    // root that leaves at most six collections open, well below the parser's limit of 19.
    int k = pick(depth > 4 ? 5 : 7);
    switch (k) {
    case 0: return str();
    case 1: return number();
    case 2: return "true";
    case 3: return "false";
    case 4: return "null";
    case 5: {
      std::string out = "[";
      for (int n = pick(4); n > 0; n--) out += value(depth + 1) + (n > 1 ? "," : "");
      return out + "]";
    }
    default: return object(depth + 1);
    }
  }
  std::string object(int depth) {
    std::string out = "{";
    // The separator goes out only while another member follows, because a trailing comma is
    // refused.
    for (int n = pick(5); n > 0; n--) out += str() + ":" + value(depth) + (n > 1 ? " , " : "");
    return out + "}";
  }
};

TEST(JsonTree, GeneratedObjectsReadAsPythonReadsThem) {
  Generator g;
  std::vector<std::string> texts;
  for (int i = 0; i < 2000; i++) texts.push_back(g.object(0));
  char path[] = "/tmp/kelda-json-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string all;
  // One object per line works because the generator writes line ends only as escapes, never as raw
  // bytes.
  for (auto &t : texts) all += t + "\n";
  ASSERT_EQ(write(fd, all.data(), all.size()), (ssize_t)all.size());
  close(fd);
  // Prints each tree in canon()'s format: integers keep their text, floats go through %f, and keys
  // sort by their UTF-8 bytes as std::map sorts them. Each tree ends with byte 1, since decoded
  // strings may hold a newline but not that byte.
  const char *script =
      "import json,sys\n"
      "def c(v):\n"
      " if isinstance(v,dict): return '{'+','.join(s(k)+'='+c(v[k]) for k in sorted(v,key=lambda k:k.encode()))+'}'\n"
      " if isinstance(v,list): return '['+','.join(c(x) for x in v)+']'\n"
      " if v is True: return s('true')\n"
      " if v is False: return s('false')\n"
      " if v is None: return s('null')\n"
      " return s(v)\n"
      "def s(t): b=t.encode('utf-8','surrogatepass'); return 's%d:' % len(b) + b.decode('utf-8','surrogatepass')\n"
      "out=sys.stdout.buffer\n"
      "for line in open(sys.argv[1],'rb'):\n"
      " v=json.loads(line, parse_int=lambda t:t, parse_float=lambda t:'%f' % float(t))\n"
      " out.write(c(v).encode('utf-8','surrogatepass')+b'\\x01')\n";
  // The script travels in an environment variable, so the shell doesn't interpret the quotes
  // inside it.
  std::string command = "/usr/bin/python3 -c \"$KELDA_JSON_SCRIPT\" " + std::string(path);
  setenv("KELDA_JSON_SCRIPT", script, 1);
  FILE *out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string printed;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, out)) > 0) printed.append(buf, n);
  int status = pclose(out);
  unlink(path);
  // Skips only when nothing was printed; a script that dies halfway is caught by the size check
  // below.
  if (status != 0 && printed.empty()) GTEST_SKIP() << "no /usr/bin/python3";
  std::vector<std::string> expected;
  size_t at = 0, end;
  while ((end = printed.find('\x01', at)) != std::string::npos) {
    expected.push_back(printed.substr(at, end - at));
    at = end + 1;
  }
  // Results are paired by index, so a missing one would shift all that follow.
  ASSERT_EQ(expected.size(), texts.size());
  int mismatches = 0;
  // Stops after five mismatches to keep the output readable.
  for (size_t i = 0; i < texts.size() && mismatches < 5; i++) {
    std::string ours = parse(texts[i]);
    if (ours != expected[i]) {
      mismatches++;
      ADD_FAILURE() << texts[i] << "\nours:   " << ours << "\npython: " << expected[i];
    }
  }
}

} // namespace
