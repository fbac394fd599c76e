// Resource sets: locations, locale fallback and the string-table format.
#include "ui/component/resource.h"

#include <gtest/gtest.h>

#include <string>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/model/tests/model_fixture.h"

namespace {

// The comment line, the empty line and the spaces around the equals sign go into every table built
// here, so a case that loads also shows that the parser accepts them. With the default of 3,
// numbers 1 to 3 are in range.
std::string table(const std::string &entries, int max = 3) {
  return "; comment\n\nMaxStringId = " + std::to_string(max) + "\n" + entries;
}

// Entries can be joined with + because each ends in its own line feed. The value goes in as it is,
// so a backslash sequence reaches the parser undecoded.
std::string entry(const char *name, const std::string &id, const std::string &value) {
  return std::string("[") + name + "]\nId=" + id + "\nValue=\"" + value + "\"\n";
}

class ResourceTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    r = Resource_create(ctx);
    ASSERT_NE(r, nullptr);
  }
  // Resource_finalise leaves the struct itself to the caller, hence the separate free. The base
  // class goes last, in the reverse order of SetUp.
  void TearDown() override {
    Resource_finalise(r);
    Pal_Mem_free(r);
    ModelTest::TearDown();
  }
  int load(const std::string &text, int mode = 0) {
    return Resource_StringManager_initialiseFromText(r, mode, text.data(), text.size());
  }
  // A failure comes back as "#" and its code, such as "#16", so one comparison covers both the
  // text and the error.
  std::string string(int32_t number) {
    const char *text = nullptr;
    int err = Resource_getString(r, number, &text);
    return err != 0 ? "#" + std::to_string(err) : std::string(text);
  }
  Resource *r = nullptr;
};

TEST_F(ResourceTest, LocationsFollowPathAndLocale) {
  ASSERT_EQ(Resource_setPath(r, "file:///res"), 0);
  char *path = Resource_getPath(r);
  EXPECT_STREQ(path, "file:///res");
  Pal_Mem_free(path);
  // A null locale means the set's own, here still en-gb; an empty one leaves the folder out; a
  // given one is put in lower case.
  const struct {
    const char *locale, *want;
  } cases[] = {{nullptr, "file:///res/en-gb/a.src"}, {"", "file:///res/a.src"}, {"DE-DE", "file:///res/de-de/a.src"}};
  for (auto c : cases) {
    char *at = Resource_getLocation(r, c.locale, "a.src");
    EXPECT_STREQ(at, c.want);
    Pal_Mem_free(at);
  }
  EXPECT_EQ(Resource_setLocale(r, "fr-FR"), 0);
  char *at = Resource_getLocation(r, nullptr, "string-table.src");
  EXPECT_STREQ(at, "file:///res/fr-fr/string-table.src");
  Pal_Mem_free(at);
  // A name that is already a full location comes back unchanged, without path or locale.
  at = Resource_getLocation(r, nullptr, "file://localhost/x");
  EXPECT_STREQ(at, "file://localhost/x");
  Pal_Mem_free(at);
  EXPECT_EQ(Resource_setPath(nullptr, "x"), 16);
  EXPECT_EQ(Resource_getString(nullptr, 1, nullptr), 16);
}

TEST_F(ResourceTest, TheTableFormat) {
  const struct {
    const char *what;
    std::string text;
    int code;
  } cases[] = {
      {"last entry at MaxStringId", table(entry("a", "3", "three")), 0},
      {"entry above MaxStringId", table(entry("a", "4", "four")), 16},
      {"MaxStringId 0", table("", 0), 16},
      {"Id 0", table(entry("a", "0", "zero")), 16},
      {"duplicate number", table(entry("a", "1", "x") + entry("b", "1", "y")), 16},
      {"no line feed at the end", table(entry("a", "1", "x")) + "[b]", 16},
      {"bracket not closed", table("[a\nId=1\nValue=\"x\"\n"), 16},
      {"one quotation mark", table("[a]\nId=1\nValue=\"x\n"), 16},
      {"more entries than MaxStringId", table(entry("a", "1", "x") + entry("b", "2", "y"), 1), 16},
      {"no MaxStringId", "[a]\nId=1\nValue=\"x\"\n", 16},
      {"MaxStringId above the cap", table("", 65536), 16},
      {"MaxStringId at the cap", table(entry("a", "65535", "top"), 65535), 0},
      {"a digit run too long", "MaxStringId=99999999999999999999999\n", 16},
      {"a key without a value", "MaxStringId\n", 16},
  };
  for (const auto &c : cases) {
    // The cases share one set, and the first one loads. The null check on the next case therefore
    // also shows that a failed load drops the earlier table.
    EXPECT_EQ(load(c.text), c.code) << c.what;
    if (c.code != 0) EXPECT_EQ(r->strings, nullptr) << c.what;
  }
  // The value holds backslash sequences, not control characters. The first \n becomes a carriage
  // return and line feed; the \t and the second \n stay as written.
  ASSERT_EQ(load(table(entry("a", "3", "three") + entry("b", "1", "a\\nb\\tc\\nd"))), 0);
  const char *text = nullptr;
  EXPECT_EQ(Resource_StringManager_getString(r, 0, 3, &text), 0);
  EXPECT_STREQ(text, "three");
  EXPECT_EQ(Resource_StringManager_getString(r, 0, 1, &text), 0);
  EXPECT_STREQ(text, "a\r\nb\\tc\\nd");
  // 2 lies within MaxStringId but has no entry; the others are out of range. Both give 16.
  for (int32_t n : {0, 2, 4, -1}) EXPECT_EQ(Resource_StringManager_getString(r, 0, n, &text), 16) << n;
  // A negative mode keeps the bracketed names.
  ASSERT_EQ(load(table(entry("IDS_OK", "2", "OK")), -1), 0);
  EXPECT_EQ(Resource_StringManager_getString(r, 0, 2, &text), 0);
  EXPECT_STREQ(text, "IDS_OK");
}

TEST_F(ResourceTest, ALineTooLongForOneLoanFailsInsteadOfHanging) {
  write("long/string-table.src", "MaxStringId=1\n[a]\nId=1\nValue=\"" + std::string(5000, 'x') + "\"\n");
  EXPECT_EQ(Resource_StringManager_initialise(r, 0, "file:///long/string-table.src"), 16);
  EXPECT_EQ(r->strings, nullptr);
  EXPECT_EQ(r->stringTableFile, nullptr);
  // Several loans of short lines are fine.
  std::string many = "MaxStringId=400\n";
  // The text comes to about 11 KB, more than the 5000 characters that failed above, so the length
  // of a single line is what counts.
  for (int i = 1; i <= 400; i++) many += entry("s", std::to_string(i), "value " + std::to_string(i));
  write("many/string-table.src", many);
  EXPECT_EQ(Resource_StringManager_initialise(r, 0, "file:///many/string-table.src"), 0);
  const char *text = nullptr;
  EXPECT_EQ(Resource_StringManager_getString(r, 0, 400, &text), 0);
  EXPECT_STREQ(text, "value 400");
}

TEST_F(ResourceTest, LocalesFallBackToTheirLanguageThenEnglish) {
  write("res/en-gb/string-table.src", table(entry("hello", "1", "Hello")));
  write("res/fr-fr/string-table.src", table(entry("hello", "1", "Bonjour")));
  ASSERT_EQ(Resource_setPath(r, "file:///res"), 0);
  EXPECT_EQ(string(1), "Hello"); // no locale set: en-gb
  EXPECT_EQ(Resource_setLocale(r, "fr-CA"), 0);
  EXPECT_EQ(string(1), "Bonjour"); // another variant of the language
  // localeName takes the name of the folder where the table was found, not the one asked for.
  EXPECT_STREQ(r->localeName, "fr-fr");
  EXPECT_EQ(Resource_setLocale(r, "de-DE"), 0);
  EXPECT_EQ(string(1), "Hello");
  EXPECT_STREQ(r->localeName, "en-gb");
  // 16 means that a table was found but has no such number; without any table the code is 19, as
  // at the end of this test.
  EXPECT_EQ(string(2), "#16");
  // The same path in another case keeps the path and drops the table.
  EXPECT_NE(r->strings, nullptr);
  EXPECT_EQ(Resource_setPath(r, "FILE:///RES"), 0);
  EXPECT_EQ(r->strings, nullptr);
  char *path = Resource_getPath(r);
  EXPECT_STREQ(path, "file:///res");
  Pal_Mem_free(path);
  // Without any table: not found.
  ASSERT_EQ(Resource_setPath(r, "file:///nothing"), 0);
  // Setting a locale succeeds even where no table exists; the failure shows at the next lookup.
  EXPECT_EQ(Resource_setLocale(r, "fr-FR"), 0);
  EXPECT_EQ(string(1), "#19");
}

} // namespace
