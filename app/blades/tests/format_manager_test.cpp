// The format manager: the built-in table's groups and exact codes (the
// currency signs, the Korean, Chinese and Japanese units and the quotes
// inside codes), lookups both ways with the device's own date codes taking
// precedence, the first-in-table read-back of shared codes, counts of
// choices, the round trip of every code, creation from resource strings and
// the check of codes the user types.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "app/blades/blades/format_manager.h"
#include "app/blades/tests/format_fixture.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/application.h"
#include "ui/component/ierror.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

namespace {

// Builds the flags word that the lookups take and return: the category in the low byte, then one
// choice in each byte above it, so pack(8, 5, 3) is 0x00030508. Nothing is masked, so each
// argument must stay within 0 to 255 or it runs into the next byte.
uint32_t pack(int c, int b1 = 0, int b2 = 0, int b3 = 0) {
  return (uint32_t)c | (uint32_t)b1 << 8 | (uint32_t)b2 << 16 | (uint32_t)b3 << 24;
}
// The lookups answer null when no entry matches, and a std::string must not be built from null.
// The placeholder turns such a miss into a failed comparison with readable text.
std::string str(const char *s) { return s != nullptr ? s : "(null)"; }

// A manager whose device codes are not in the table.
char deviceDate[] = "d/m/yyyy", deviceDateTime[] = "d/m/yyyy h:mm";
// The date code comes first and the date-and-time code second. Date country 3 offers them the
// other way round: choice 0 reads the second field and choice 1 the first.
FormatManager device = {deviceDate, deviceDateTime};

TEST(FormatManagerTable, GroupsRunInOrderWithTheirCounts) {
  // Listed in table order, which is not numeric order: category 3 comes after 5. The counts are
  // products of the choices where these combine freely: category 2 has 4 negative styles × 11
  // decimal places × 2 separator settings = 88. Together they make 655.
  struct Group {
    int category, count;
  } groups[] = {{0, 1}, {1, 1}, {2, 88}, {4, 11}, {5, 88}, {3, 9}, {6, 184}, {7, 46}, {8, 151}, {9, 76}};
  ASSERT_EQ(FormatManager_tableSize(), 655);
  // The index runs on from group to group, so a missing, added or misplaced entry shows up at the
  // first position whose category is wrong.
  int index = 0;
  for (const Group &g : groups) {
    for (int k = 0; k < g.count; k++, index++) {
      uint32_t flags = 0;
      ASSERT_NE(FormatManager_tableEntry(index, &flags), nullptr);
      ASSERT_EQ((int)(flags & 0xff), g.category) << "entry " << index;
    }
  }
  // Starting from 1 proves that a failed lookup writes 0 to the flags and doesn't just leave them
  // alone. The next call shows that the flags pointer itself may be null.
  uint32_t flags = 1;
  EXPECT_EQ(FormatManager_tableEntry(655, &flags), nullptr);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(FormatManager_tableEntry(-1, nullptr), nullptr);
  // No two entries share flags: each is reachable from its choices.
  for (int i = 0; i < 655; i++) {
    uint32_t fi = 0;
    FormatManager_tableEntry(i, &fi);
    // Starting at i + 1 compares each pair once and never an entry with itself.
    for (int j = i + 1; j < 655; j++) {
      uint32_t fj = 0;
      FormatManager_tableEntry(j, &fj);
      ASSERT_NE(fi, fj) << i << " and " << j;
    }
  }
}

TEST(FormatManagerTable, ExactCodes) {
  struct Case {
    int c, b1, b2, b3;
    const char *code;
  } cases[] = {
      {0, 0, 0, 0, "General"},
      {1, 0, 0, 0, "@"},
      {2, 2, 2, 1, "#,##0.00_ ;\\-#,##0.00\\ "},
      {2, 3, 2, 0, "0.00_ ;[Red]\\-0.00\\ "},
      {2, 1, 10, 1, "#,##0.0000000000;[Red]#,##0.0000000000"},
      {4, 0, 0, 0, "0%"},
      {4, 3, 0, 0, "0.000%"},
      {5, 0, 0, 0, "0.E+00"},
      {5, 0, 0, 1, "#,##0E+00"},
      {5, 1, 1, 0, "0.0E+00;[Red]0.0E+00"},
      {5, 2, 2, 1, "#,##0.00E+00_ ;\\-#,##0.00E+00\\ "},
      {3, 0, 0, 0, "# ?/?"},
      {3, 2, 0, 0, "#\\ ??\?/??\?"},
      {3, 8, 0, 0, "#\\ ?\?/100"},
      {6, 4, 1, 0, "\"£\"#,##0;[Red]\"£\"#,##0"},
      {6, 0, 3, 1, "[$£-809]#,##0.00;[Red]\\-[$£-809]#,##0.00"},
      {6, 2, 2, 1, "[$€-2]\\ #,##0.00;\\-[$€-2]\\ #,##0.00"},
      {6, 3, 0, 0, "#,##0\\ [$€-1]"},
      {6, 7, 1, 1, "[$￥-804]#,##0.00;[Red][$￥-804]#,##0.00"},
      {6, 8, 0, 0, "[$¥-411]#,##0"},
      {6, 6, 2, 0, "[$$-1009]#,##0_ ;\\-[$$-1009]#,##0\\ "},
      {6, 10, 1, 0, "[$$-1004]#,##0;[Red][$$-409]#,##0"},
      {6, 10, 3, 1, "[$$-1004]#,##0.00_ ;[Red]\\-[$$-409]#,##0.00\\ "},
      {6, 11, 2, 0, "[$R-1C09]\\ #,##0_ ;\\-[$R-1C09]\\ #,##0\\ "},
      {6, 18, 3, 1, "[$INR]\\ #,##0.00;[Red]\\-[$INR]\\ #,##0.00"},
      {7, 0, 0, 0, "_-[$£-809]* #,##0_-;\\-[$£-809]* #,##0_-;_-[$£-809]* \"-\"_-;_-@_-"},
      {7, 4, 1, 0, "_-\"£\"* #,##0.00_-;\\-\"£\"* #,##0.00_-;_-\"£\"* \"-\"??_-;_-@_-"},
      {7, 7, 0, 0, "_ [$￥-804]* #,##0_ ;_ [$￥-804]* \\-#,##0_ ;_ [$￥-804]* \"-\"??_ ;_ @_ "},
      {7, 3, 1, 0, "_-* #,##0.00\\ [$€-1]_-;\\-* #,##0.00\\ [$€-1]_-;_-* \"-\"??\\ [$€-1]_-;_-@_-"},
      {8, 5, 0, 0, "dd/mm/yyyy;@"},
      {8, 2, 9, 0, "[$-409]m/d/yy\\ h:mm\\ AM/PM;@"},
      {8, 0, 7, 0, "yyyymmdd\"T\"hhmmss;@"},
      {8, 3, 0, 0, "dd/mm/yyyy hh:mm"},
      {8, 3, 2, 0, "[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy"},
      {8, 9, 0, 0, "yyyy\"년\"\\ m\"월\"\\ d\"일\";@"},
      {8, 9, 1, 0, "yy\"年\"\\ m\"月\"\\ d\"日\";@"},
      {8, 7, 2, 0, "[$-4010439]d/m/yyyy\\ h:mm\\ AM/PM;@"},
      {8, 8, 1, 0, "[$-411]ggge\"年\"m\"月\"d\"日\";@"},
      {8, 6, 0, 0, "[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\";@"},
      {8, 6, 21, 0, "[$-409]mmmmm\\-yy;@"},
      {9, 2, 4, 0, "mm:ss.0;@"},
      {9, 9, 12, 0, "[$-412]AM/PM\\ h\"시\"\\ mm\"분\"\\ ss\"초\";@"},
      {9, 8, 7, 0, "h\"時\"mm\"分\"ss\"秒\";@"},
      {9, 6, 9, 0, "[DBNum1][$-804]上午/下午h\"时\"mm\"分\";@"},
      {9, 3, 0, 0, "[$-F400]h:mm:ss\\ AM/PM"},
  };
  // The null manager matters for country 3: with a device manager, (8, 3, 0) would give the
  // device's own code and not the table's "dd/mm/yyyy hh:mm".
  for (const Case &k : cases)
    EXPECT_EQ(str(FormatManager_stringFromFlags(nullptr, k.c, k.b1, k.b2, k.b3)), k.code)
        << k.c << "," << k.b1 << "," << k.b2 << "," << k.b3;
  // Entry 654 is the last of the 655. It belongs to category 9, whose group closes the table,
  // under country 3, which has this one time code.
  uint32_t flags = 0;
  EXPECT_EQ(str(FormatManager_tableEntry(654, &flags)), "[$-F400]h:mm:ss\\ AM/PM");
  EXPECT_EQ(flags, pack(9, 3));
}

TEST(FormatManagerLookup, ChoicesThatNoEntryHasGiveNull) {
  // Out-of-range choices must not spill into the next byte: (2, 256) would
  // otherwise pack as (2, 0, 1), the code "0.0".
  struct Case {
    // Most rows step just past a limit: negative styles end at 3, decimal places at 10 and
    // currencies at 22, while country 3 has dates 0 to 2 and the single time 0. The last row, 258,
    // would turn into category 2 if the category were cut to a byte.
    int c, b1, b2, b3;
  } cases[] = {{2, 256, 0, 0}, {2, -1, 0, 0}, {2, 4, 0, 0}, {2, 0, 11, 0}, {6, 23, 0, 0},
               {8, 3, 3, 0},   {9, 3, 1, 0},  {10, 0, 0, 0}, {11, 0, 0, 0}, {256 + 2, 0, 0, 0}};
  for (const Case &k : cases)
    EXPECT_EQ(FormatManager_stringFromFlags(&device, k.c, k.b1, k.b2, k.b3), nullptr)
        << k.c << "," << k.b1 << "," << k.b2 << "," << k.b3;
}

TEST(FormatManagerLookup, BareCategoriesGiveTheirDefaultCodes) {
  // Indexed by category number and not by table position, so the fraction code sits at 3 and the
  // percentage at 4. A bare category is a flags word whose three choice bytes are zero, which
  // makes its default the code of choice 0 throughout.
  const char *defaults[] = {"General",
                            "@",
                            "0",
                            "# ?/?",
                            "0%",
                            "0.E+00",
                            "[$£-809]#,##0",
                            "_-[$£-809]* #,##0_-;\\-[$£-809]* #,##0_-;_-[$£-809]* \"-\"_-;_-@_-",
                            "yyyy\\-mm\\-dd;@",
                            "hh:mm:ss;@"};
  for (uint32_t c = 0; c < 10; c++) EXPECT_EQ(str(FormatManager_stringFromCategory(&device, c)), defaults[c]) << c;
  EXPECT_EQ(FormatManager_stringFromCategory(&device, 10), nullptr);
}

// Several entries can hold the same text, so reading flags back from a code need not return the
// flags it came from. The bare date category gives yyyy\-mm\-dd;@, yet that code reads back as
// pack(8, 5, 3), the first entry in the table that holds it.
TEST(FormatManagerLookup, CodesReadBackToTheFirstEntryInTableOrder) {
  struct Case {
    const char *code;
    uint32_t flags;
  } cases[] = {
      {"0.00", pack(2, 0, 2)},
      {"0.00 ", FormatManager_Custom},    // trailing space: not a table code
      {"general", FormatManager_Custom},  // case matters
      {"", FormatManager_Custom},
      {"[$$-1004]#,##0;[Red][$$-409]#,##0", pack(6, 10, 1)},
      {"yyyy\\-mm\\-dd;@", pack(8, 5, 3)},  // also under keys 1, 0, 4, 10, 11 and 12
      {"dd/mm/yyyy;@", pack(8, 5, 0)},      // also under keys 1 and 4
      {"h:mm:ss;@", pack(9, 5, 3)},
      {"m/d/yy\\ h:mm;@", pack(8, 2, 10)},  // a date code before it is a time code
      {"yyyymmdd\"T\"hhmmss;@", pack(8, 0, 7)},
      {"dd/mm/yyyy hh:mm", FormatManager_DateTimeFlags},
      {"dd/mm/yyyy", FormatManager_DateFlags},
      {"[$-F400]h:mm:ss\\ AM/PM", pack(9, 3)},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(FormatManager_flagsFromString(&device, k.code), k.flags) << k.code;
    // The category is the low byte of the expected flags, for the custom rows as well, so one
    // column of expectations checks both functions.
    EXPECT_EQ(FormatManager_categoryFromString(k.code), (int)(k.flags & 0xff)) << k.code;
  }
  // A null code is not an error here: it reads as custom, like any text the table lacks.
  EXPECT_EQ(FormatManager_flagsFromString(&device, nullptr), (uint32_t)FormatManager_Custom);
  EXPECT_EQ(FormatManager_categoryFromString(nullptr), FormatManager_Custom);
}

TEST(FormatManagerLookup, DeviceCodesComeBeforeTheTable) {
  // Date country 3's first two codes are the device's own.
  EXPECT_EQ(str(FormatManager_stringFromFlags(&device, 8, 3, 0, 0)), deviceDateTime);
  // Choice 1 is the date alone, and choice 0 above it carries the time too. Without a manager, the
  // next check gets the table's own entry for the same flags.
  EXPECT_EQ(str(FormatManager_stringFromFlags(&device, 8, 3, 1, 0)), deviceDate);
  EXPECT_EQ(str(FormatManager_stringFromFlags(nullptr, 8, 3, 0, 0)), "dd/mm/yyyy hh:mm");
  EXPECT_EQ(FormatManager_flagsFromString(&device, deviceDateTime), FormatManager_DateTimeFlags);
  EXPECT_EQ(FormatManager_flagsFromString(&device, deviceDate), FormatManager_DateFlags);
  // The device's date code is known only through its manager. Without one it matches no table
  // entry and falls to custom.
  EXPECT_EQ(FormatManager_flagsFromString(nullptr, deviceDate), (uint32_t)FormatManager_Custom);
  // The category alone is read from the table.
  EXPECT_EQ(FormatManager_categoryFromString(deviceDate), FormatManager_Custom);
  // A device code that is also a table code reads back as the device's.
  char shared[] = "dd/mm/yyyy;@", other[] = "hh:mm";
  // The shared text is also table entry (8, 5, 0), so a search that began with the table would
  // return pack(8, 5, 0) and not the device's date flags.
  FormatManager overlapping = {shared, other};
  EXPECT_EQ(FormatManager_flagsFromString(&overlapping, shared), FormatManager_DateFlags);
  EXPECT_EQ(FormatManager_categoryFromString(shared), FormatManager_Date);
}

TEST(FormatManagerLookup, EveryTableCodeRoundTrips) {
  for (int i = 0; i < FormatManager_tableSize(); i++) {
    uint32_t flags = 0;
    std::string code = FormatManager_tableEntry(i, &flags);
    // Despite its name, the function takes a whole flags word, choices included. The manager is
    // null because the device's codes would replace the table's for (8, 3, 0) and (8, 3, 1) and
    // break the comparison.
    EXPECT_EQ(str(FormatManager_stringFromCategory(nullptr, flags)), code) << i;
    // The search for the first entry with this text must end, at i at the latest, because entry i
    // holds the text itself.
    int first = 0;
    while (str(FormatManager_tableEntry(first, nullptr)) != code) first++;
    uint32_t firstFlags = 0;
    FormatManager_tableEntry(first, &firstFlags);
    // The device's two codes are not in the table, so passing the manager here doesn't change any
    // result. One that shared a code with the table would return its own flags for it.
    uint32_t back = FormatManager_flagsFromString(&device, code.c_str());
    EXPECT_EQ(back, firstFlags) << i << " " << code;
    // Even when the flags that come back belong to an earlier entry, they must lead to the same
    // text. This is what lets a panel show a code and apply it again unchanged.
    EXPECT_EQ(str(FormatManager_stringFromCategory(nullptr, back)), code) << i;
    EXPECT_EQ(FormatManager_categoryFromString(code.c_str()), (int)(firstFlags & 0xff)) << i;
  }
}

TEST(FormatManagerCounts, SubFormatsAndNames) {
  struct Case {
    uint32_t flags;
    // The level names the byte whose values are counted, and the bytes below it select the group.
    // Bytes above it don't multiply the result: category 6 has 184 entries, but level 1 counts its
    // 23 currencies. A level outside 0 to 3 compares the whole word, which finds one entry.
    int level, count;
  } cases[] = {
      {pack(8, 2), 2, 15},     // date codes of country 2
      {pack(9, 3), 2, 1},      // time codes of country 3
      {pack(8, 6, 5), 2, 22},  // the choice being counted is ignored
      {pack(3), 1, 9},         // fraction kinds
      {pack(2), 1, 4},         // negative styles
      {pack(2), 2, 11},        // decimal places
      {pack(2), 3, 2},         // separator or not
      {pack(6), 1, 23},        // currencies
      {pack(7), 1, 23},
      {pack(0), 0, 10},        // the first entry of each category
      {pack(2, 1, 2), 4, 1},   // all bytes
      {pack(2, 1, 2), -1, 1},
      {pack(10), 1, 0},
  };
  for (const Case &k : cases)
    EXPECT_EQ(FormatManager_countSubFormats(k.flags, k.level), k.count) << k.flags << " level " << k.level;

  // The number of choice bytes each category uses. Category 6 uses three (currency, negative
  // style, decimals), category 8 two (country and code), and categories 0 and 1 none, as they have
  // a single code each.
  const int used[] = {0, 0, 3, 1, 1, 3, 3, 2, 2, 2, 0};
  for (int c = 0; c <= 10; c++) EXPECT_EQ(FormatManager_subformatsForCategory(c), used[c]) << c;
  EXPECT_EQ(FormatManager_subformatsForCategory(11), 0);
  EXPECT_EQ(FormatManager_subformatsForCategory(-1), 0);

  // The result is a string id, with 0 for an index out of range. The ids follow no order that
  // could be computed from the index, so each one is spelled out.
  const int countries[] = {258, 248, 249, 259, 250, 247, 255, 257, 253, 254, 251, 252, 256};
  for (int k = 0; k < 13; k++) EXPECT_EQ(FormatManager_countryName(k), countries[k]) << k;
  EXPECT_EQ(FormatManager_countryName(13), 0);
  EXPECT_EQ(FormatManager_countryName(-1), 0);
  // The position is the currency choice packed into byte 1 of the flags, so reordering this list
  // would put the wrong name beside a code. Index 0 is 299, which the currency panel shows as its
  // first caption.
  const int currencies[] = {299, 300, 301, 302, 298, 295, 290, 291, 293, 296, 292, 297,
                            331, 332, 333, 339, 334, 335, 342, 337, 340, 336, 341};
  for (int k = 0; k < 23; k++) EXPECT_EQ(FormatManager_currencyName(k), currencies[k]) << k;
  EXPECT_EQ(FormatManager_currencyName(23), 0);
}

TEST(FormatManagerCustomCode, BoundedWellFormedUtf8) {
  // The limit counts bytes and not letters: 253 zeros and a two-byte pound sign are 254 letters
  // but exactly 255 bytes, so the code passes, and one more digit makes it too long.
  std::string max(255, 'a'), pound = std::string(253, '0') + "£";
  struct Case {
    // Length is decided before form: 300 letters followed by a bad byte count as too long, not as
    // malformed. One row splits its literal after \xc2 because the hex escape would otherwise take
    // in the letter a.
    std::string code;
    int result;
  } cases[] = {
      {"0.00", FormatManager_CodeOk},
      {"[$￥-804]#,##0 \"년\"", FormatManager_CodeOk},
      {"0 \xf0\x9f\x98\x80", FormatManager_CodeOk},  // four bytes
      {max, FormatManager_CodeOk},
      {pound, FormatManager_CodeOk},                 // 255 bytes ending in a two-byte letter
      {max + "a", FormatManager_CodeTooLong},
      {"0" + pound, FormatManager_CodeTooLong},
      {std::string(300, 'a') + "\xff", FormatManager_CodeTooLong},
      {"\xff", FormatManager_CodeNotUtf8},
      {"0\x80", FormatManager_CodeNotUtf8},          // lone continuation
      {"0\xc2", FormatManager_CodeNotUtf8},          // cut short
      {"\xe2\x82", FormatManager_CodeNotUtf8},
      {"\xc2" "a", FormatManager_CodeNotUtf8},       // continuation missing
      {"\xc0\xaf", FormatManager_CodeNotUtf8},       // overlong
      {"\xe0\x80\xaf", FormatManager_CodeNotUtf8},
      {"\xed\xa0\x80", FormatManager_CodeNotUtf8},   // surrogate
      {"\xf4\x90\x80\x80", FormatManager_CodeNotUtf8}, // above U+10FFFF
      {"\xf5\x80\x80\x80", FormatManager_CodeNotUtf8},
  };
  for (const Case &k : cases) EXPECT_EQ(FormatManager_checkCustomCode(k.code.c_str()), k.result) << k.code;
  // Null has a result of its own, apart from both the malformed and the overlong codes.
  EXPECT_EQ(FormatManager_checkCustomCode(nullptr), FormatManager_CodeMissing);
}

// Creation reads the device's codes through the application.
std::string resource391 = "d/m/yyyy", resource392 = "d/m/yyyy h:mm";
bool resourceFails = false, resourceNull = false;
// Takes the place of the application's string lookup. The failure flag is tested first, so it wins
// over the null flag. A null answer, or an id other than 391 and 392, reports no error and leaves
// the output untouched. 391 is the date code and 392 the date and time.
IErrorClass *testResourceString(IApplicationClass *a, int32_t id, char **out) {
  if (resourceFails) return IError_createError(a->base.context, 5);
  if (resourceNull || (id != 391 && id != 392)) return nullptr;
  *out = formattest::engineText(id == 391 ? resource391 : resource392);
  return nullptr;
}

class FormatManagerCreate : public ue2test::UE2RealTest {
protected:
  // Creates a manager with the test's resource strings; the error's text.
  std::string create(FormatManager **out) {
    std::string result;
    run([&] {
      // The methods are patched for this one call and restored within the same run, with no
      // assertion in between that could leave early and keep the replacement in place.
      IApplication_Methods *m = IApplication_methods(app->application);
      auto saved = m->getResourceString;
      m->getResourceString = testResourceString;
      result = bladestext(FormatManager_create(app, out));
      m->getResourceString = saved;
    });
    return result;
  }
  // Consumes the error: its text is copied before being freed, and the error is then destroyed. An
  // empty result means success, so an error without text becomes "(error)" and cannot pass for
  // one.
  static std::string bladestext(UE2Error *e) {
    if (e == nullptr) return "";
    char *t = nullptr;
    UE2Error_getError(e, &t);
    std::string s = t != nullptr ? t : "(error)";
    UE2Mem_free(t);
    UE2Error_destroy(e);
    return s;
  }
  void TearDown() override {
    // The flags are globals and outlive the test object. Clearing them here covers a test that an
    // assertion ended early.
    resourceFails = resourceNull = false;
    UE2RealTest::TearDown();
  }
};

TEST_F(FormatManagerCreate, HoldsTheDeviceCodes) {
  FormatManager *m = nullptr;
  ASSERT_EQ(create(&m), "");
  ASSERT_NE(m, nullptr);
  // The string with id 392 must land in the date-and-time field and 391 in the date field. Swapped
  // ids would show up in these two checks.
  EXPECT_EQ(str(FormatManager_stringFromFlags(m, 8, 3, 0, 0)), resource392);
  EXPECT_EQ(str(FormatManager_stringFromFlags(m, 8, 3, 1, 0)), resource391);
  EXPECT_EQ(FormatManager_flagsFromString(m, resource392.c_str()), FormatManager_DateTimeFlags);
  FormatManager_destroy(m);
  FormatManager_destroy(nullptr);
}

TEST_F(FormatManagerCreate, FailuresLeaveNoManager) {
  // The pointer starts as a non-null dummy, so finding null afterwards proves that the failing
  // call cleared it. It is set again before each later attempt for the same reason.
  FormatManager *m = (FormatManager *)1;
  run([&] { EXPECT_EQ(bladestext(FormatManager_create(nullptr, &m)), "FormatManager_create invalid params"); });
  EXPECT_EQ(m, nullptr);
  run([&] { EXPECT_EQ(bladestext(FormatManager_create(app, nullptr)), "FormatManager_create invalid params"); });
  // A lookup that succeeds but yields no string is reported with the same message as a failed
  // allocation. A lookup that fails outright returns an error too, whose wording is left open
  // below.
  resourceNull = true;
  m = (FormatManager *)1;
  EXPECT_EQ(create(&m), "FormatManager_create calloc failed");
  EXPECT_EQ(m, nullptr);
  resourceNull = false;
  resourceFails = true;
  m = (FormatManager *)1;
  EXPECT_NE(create(&m), "");
  EXPECT_EQ(m, nullptr);
}


// The engine's own number formatter takes every built-in code: it formats a
// positive, a negative and a zero value and a date serial, and treats the
// date and time codes, and only those, as dates. The codes of the system's
// long date and time read the locale's codes from the engine's properties,
// as the locale set-up leaves them.
uint16_t *wide(const char *s) {
  std::vector<uint16_t> out;
  for (const unsigned char *p = (const unsigned char *)s; *p != 0;) {
    if (*p < 0x80) {
      out.push_back(*p++);
    } else if (*p < 0xe0) {
      // Five bits of the lead byte and six of the next: the pound sign, c2 a3, gives 2 << 6 | 0x23
      // = 0xa3.
      out.push_back((uint16_t)((p[0] & 0x1f) << 6 | (p[1] & 0x3f)));
      p += 2;
    } else {
      // Four bits and then twice six: the euro sign, e2 82 ac, gives 0x2000 | 0x80 | 0x2c =
      // 0x20ac.
      out.push_back((uint16_t)((p[0] & 0x0f) << 12 | (p[1] & 0x3f) << 6 | (p[2] & 0x3f)));
      p += 3;
    }
  }
  out.push_back(0);
  uint16_t *w = (uint16_t *)Pal_Mem_malloc(out.size() * 2);
  memcpy(w, out.data(), out.size() * 2);
  return w;
}

TEST_F(FormatManagerCreate, TheNumberFormatterTakesEveryTableCode) {
  // The context's properties are swapped for a fresh set holding just the two locale codes. The
  // checks that follow are all EXPECT, which don't end the test, so the original set is put back
  // even after a failure.
  Pal_Properties *saved = ctx->properties;
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"numfmt");
  Pal_Properties_setString(ctx, ctx->properties, "Quarel_excelLocaleDateLong", (const uint16_t *)u"dddd, d mmmm yyyy", 0);
  Pal_Properties_setString(ctx, ctx->properties, "Quarel_excelLocaleTime", (const uint16_t *)u"hh:mm:ss", 0);
  // The sign of a value selects a section of the code, so positive, negative and zero reach the
  // different parts. The last value is a date serial with a quarter of a day, 06:00, to give time
  // codes something to show.
  const double values[] = {1234.5, -1234.5, 0, 45000.25};
  for (int i = 0; i < FormatManager_tableSize(); i++) {
    uint32_t flags = 0;
    const char *code = FormatManager_tableEntry(i, &flags);
    uint16_t *w = wide(code);
    for (double v : values) {
      DataFormatRequest rq = {};
      rq.formatIndex = 164;
      rq.formatCode = w;
      rq.kind = DataFormat_Number;
      rq.value = &v;
      rq.displayFlags = 1;
      rq.columnWidth = 255 * 256;
      rq.locale = "en-gb";
      rq.bufferSize = 255;
      rq.context = ctx;
      // Zeroed so that the text is null, and not garbage, if a failing call leaves it unset; it is
      // read and freed below in either case.
      DataFormatResult result = {};
      EXPECT_EQ(CompactTable_decodeXLSDataFormat(&rq, &result), 0) << i << " " << code << " " << v;
      EXPECT_TRUE(result.text != nullptr && result.text[0] != 0) << i << " " << code << " " << v;
      Pal_Mem_free(result.text);
    }
    // Starting at -1, which is neither answer, exposes a call that doesn't write its result. The
    // comparison below is with a bool, so the answer must be exactly 0 or 1.
    int date = -1;
    EXPECT_EQ(CompactTable_isDTFormat(&date, w), 0);
    int category = (int)(flags & 0xff);
    EXPECT_EQ(date, category == FormatManager_Date || category == FormatManager_Time) << i << " " << code;
    Pal_Mem_free(w);
  }
  // The test's own set must be finalised while the context still points at it. After the next line
  // the pointer is the original one, which this test does not own.
  Pal_Properties_finalise(ctx, ctx->properties);
  ctx->properties = saved;
}

} // namespace
