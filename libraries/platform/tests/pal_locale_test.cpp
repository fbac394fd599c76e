/*
 * Checks the locale table, which maps names, ids and encodings to an index and back, and the
 * current-locale functions that read their state from the core context. The LocaleTable tests
 * exercise the table alone; the LocaleTest ones write core fields and watch the answers change.
 * Most lookups have a fallback, and much of the checking is about which one applies: another
 * locale of the same language, a built-in format, an empty string, null or -1.
 */
#include "libraries/platform/time/pal_locale.h"

#include <gtest/gtest.h>
#include <string.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/tests/core_state.h"

namespace {

using LocaleTest = CoreStateTest;

TEST(LocaleTable, LookupsByIdNameAndEncoding) {
  struct {
    uint16_t id;
    const char *expected;
  } ids[] = {
      {0x0809, "en-GB"}, {0x0C09, "en-US"}, // unknown English: smallest English id
      {0x041D, "sv-SE"}, {0x0422, "uk-UA"}, {0x042C, "az-latn-AZ"},
      {0x080A, "es-ES"}, {0x0404, "zh-TW"}, {0x0C04, "zh-TW"},
  };
  // An id without an entry of its own falls back by language, held in its low ten bits: 0x0C09 has
  // 0x009, English, and en-US at 0x0409 is below en-GB at 0x0809.
  for (const auto &c : ids)
    EXPECT_STREQ(Pal_Locale_getNameFromIndex(Pal_Locale_getIndexFromLocaleId(c.id)), c.expected)
        << std::hex << c.id;
  EXPECT_EQ(Pal_Locale_getIndexFromLocaleId(0x0436), -1);

  EXPECT_EQ(Pal_Locale_getIndexFromName("sv-SV"), 44);
  EXPECT_EQ(Pal_Locale_getIndexFromName("EN-gb"), 0);
  EXPECT_EQ(Pal_Locale_getIndexFromName("AZ-LATN-az"), 3);
  // Case is ignored, but the whole name has to match: neither a longer nor a shorter one will do.
  EXPECT_EQ(Pal_Locale_getIndexFromName("en-GB2"), -1);
  EXPECT_EQ(Pal_Locale_getIndexFromName("en-G"), -1);
  EXPECT_EQ(Pal_Locale_getIndexFromName("xx-XX"), -1);
  EXPECT_EQ(Pal_Locale_getIndexFromName(nullptr), -1);
  // Only the language before the hyphen counts here, so an unknown region still finds an entry; a
  // name without a region finds none.
  EXPECT_STREQ(Pal_Locale_getNameFromIndex(Pal_Locale_getBaseIndexFromName("es-MX")), "es-ES");
  EXPECT_STREQ(Pal_Locale_getNameFromIndex(Pal_Locale_getBaseIndexFromName("EN-AU")), "en-US");
  EXPECT_EQ(Pal_Locale_getBaseIndexFromName("xx-MX"), -1);
  EXPECT_EQ(Pal_Locale_getBaseIndexFromName("es"), -1);

  EXPECT_EQ(Pal_Locale_getEncodingFromIndex(24), 34);
  EXPECT_EQ(Pal_Locale_getEncodingFromIndex(54), 11);
  // A bad index still yields encoding 11, so the encoding can't reveal it; the name gives null and
  // the id -1.
  EXPECT_EQ(Pal_Locale_getEncodingFromIndex(-1), 11);
  EXPECT_EQ(Pal_Locale_getNameFromIndex(54), nullptr);
  EXPECT_EQ(Pal_Locale_getIdFromIndex(53), 0x0404);
  EXPECT_EQ(Pal_Locale_getIdFromIndex(54), -1);
  EXPECT_EQ(Pal_Locale_getIndexFromEncoding(10), 2);
  EXPECT_EQ(Pal_Locale_getIndexFromEncoding(38), 52);
  EXPECT_EQ(Pal_Locale_getIndexFromEncoding(99), -1);
}

TEST(LocaleTable, Conventions) {
  const Pal_Locale_Conventions *de = Pal_Locale_getConventionsFromIndex(8);
  EXPECT_STREQ(de->decimalPoint, ",");
  EXPECT_STREQ(de->thousandsSeparator, "");
  EXPECT_EQ(de->grouping[0], 0);
  const Pal_Locale_Conventions *hi = Pal_Locale_getConventionsFromIndex(20);
  EXPECT_STREQ(hi->thousandsSeparator, ",");
  // Five bytes are compared, so the zero after the last group is checked too.
  EXPECT_EQ(memcmp(hi->grouping, "\x03\x02\x02\x7f", 5), 0);
  EXPECT_STREQ(Pal_Locale_getConventionsFromIndex(5)->thousandsSeparator, " ");
  EXPECT_STREQ(Pal_Locale_getConventionsFromIndex(21)->decimalPoint, ".");
  // An index outside the table gives the very entry of index 0, not null.
  EXPECT_EQ(Pal_Locale_getConventionsFromIndex(99), Pal_Locale_getConventionsFromIndex(0));
}

TEST_F(LocaleTest, CurrentLocaleAndDeviceLocale) {
  core->localeIndex = 0;
  EXPECT_STREQ(Pal_getLocale(), "en-GB");
  // Returns the index now in use. An unknown name returns -1 and leaves the current locale as it
  // was.
  EXPECT_EQ(Pal_setLocale("de-de"), 8);
  EXPECT_STREQ(Pal_getLocale(), "de-DE");
  EXPECT_EQ(Pal_getLocaleEncoding(), 11);
  EXPECT_STREQ(Pal_getLocaleConventions()->decimalPoint, ",");
  EXPECT_EQ(Pal_setLocale("xx-YY"), -1);
  EXPECT_STREQ(Pal_getLocale(), "de-DE");

  Pal_Locale_Conventions own = {"·", "'", {3}};
  core->numberConventions = &own;
  // The core's own conventions come before the locale's and are handed out by address, not as a
  // copy.
  EXPECT_EQ(Pal_getLocaleConventions(), &own);
  // An empty decimal point turns the whole own set off, and de-DE's comma is back.
  own.decimalPoint[0] = '\0';
  EXPECT_STREQ(Pal_getLocaleConventions()->decimalPoint, ",");
  // The set is a local variable, so the core must not go on pointing at it.
  core->numberConventions = nullptr;

  core->deviceLocaleKind = 0;
  strcpy(core->deviceLocale, "fr-FR");
  EXPECT_STREQ(Pal_getDeviceLocale(), "fr-FR");
  // Setting by id changes both the current locale and the device locale, which no longer comes
  // from the stored text.
  EXPECT_EQ(QuarelLocale_setFromLocaleId(core, 0x0411), 1);
  EXPECT_STREQ(Pal_getLocale(), "ja-JP");
  EXPECT_STREQ(Pal_getDeviceLocale(), "ja-JP");
  EXPECT_EQ(Pal_getLocaleEncoding(), 34);
  // A refused id is not without effect: the current locale stays ja-JP, but the device locale
  // becomes null.
  EXPECT_EQ(QuarelLocale_setFromLocaleId(core, 0x0436), 0);
  EXPECT_STREQ(Pal_getLocale(), "ja-JP");
  EXPECT_EQ(Pal_getDeviceLocale(), nullptr);
  // Cut to 16 bits this would be 0x0409, a known id; it is refused instead.
  EXPECT_EQ(QuarelLocale_setFromLocaleId(core, 0x10409), 0);
  EXPECT_EQ(QuarelLocale_setFromLocaleId(nullptr, 0x0409), 0);
}

TEST_F(LocaleTest, WithoutCoreContextEverythingFallsBack) {
  AlienEvent_setQuarelContext(KeldaTest_host(), nullptr);
  EXPECT_EQ(Pal_getLocale(), nullptr);
  // Without a core the result is 0, not the -1 of an unknown name.
  EXPECT_EQ(Pal_setLocale("en-US"), 0);
  EXPECT_EQ(Pal_getDeviceLocale(), nullptr);
  EXPECT_EQ(Pal_getLocaleEncoding(), 11);
  EXPECT_EQ(Pal_getLocaleConventions(), Pal_Locale_getConventionsFromIndex(0));
  EXPECT_STREQ(Pal_getLocaleString(0, 0), "%d/%m/%Y %H:%M:%S");
  EXPECT_STREQ(Pal_getLocaleString(5, 0), "");
  // Later tests reach the core through the host, so it has to be put back.
  AlienEvent_setQuarelContext(KeldaTest_host(), core);
}

TEST_F(LocaleTest, LocaleStringsAndTheirFallbacks) {
  // Taken by reference, so that the core's pointers themselves are cleared and not copies of them.
  for (char *&s : core->dateFormats) s = nullptr;
  for (int i = 0; i < 7; i++) core->weekdayNames[i] = core->weekdayAbbrevs[i] = nullptr;
  for (int i = 0; i < 12; i++) core->monthNames[i] = core->monthAbbrevs[i] = nullptr;
  core->amPm[0] = core->amPm[1] = nullptr;

  // Types 0 to 3 have built-in formats; the others tried, -1 included, give an empty string and
  // not null.
  struct {
    int type;
    const char *expected;
  } fallbacks[] = {{0, "%d/%m/%Y %H:%M:%S"}, {1, "%d %B %Y"}, {2, "%d/%m/%Y"}, {3, "%H:%M:%S"},
                   {4, ""}, {5, ""}, {6, ""}, {7, ""}, {8, ""}, {9, ""}, {-1, ""}};
  for (const auto &c : fallbacks) EXPECT_STREQ(Pal_getLocaleString(c.type, 0), c.expected) << c.type;

  // Arrays rather than literals, because the core's fields point to writable characters.
  char longDate[] = "%A %d %B", dateTime[] = "%c!", march[] = "March", mon[] = "Mon",
       monday[] = "Monday", pm[] = "pm";
  // Slots are not in the order of the types: slot 0 serves type 1 and slot 3 serves type 0. Type 2
  // has no string set and keeps its built-in format.
  core->dateFormats[0] = longDate;
  core->dateFormats[3] = dateTime;
  core->monthNames[2] = march;
  core->weekdayNames[1] = monday;
  core->weekdayAbbrevs[1] = mon;
  core->amPm[1] = pm;
  EXPECT_STREQ(Pal_getLocaleString(1, 0), "%A %d %B");
  EXPECT_STREQ(Pal_getLocaleString(0, 0), "%c!");
  EXPECT_STREQ(Pal_getLocaleString(2, 0), "%d/%m/%Y");
  EXPECT_STREQ(Pal_getLocaleString(6, 2), "March"); // abbreviation falls back to the name
  EXPECT_STREQ(Pal_getLocaleString(7, 2), "March");
  EXPECT_STREQ(Pal_getLocaleString(4, 1), "Mon");
  EXPECT_STREQ(Pal_getLocaleString(5, 1), "Monday");
  EXPECT_STREQ(Pal_getLocaleString(8, 1), "pm");
  // Only the second of the two am/pm strings is set; the missing one reads as empty.
  EXPECT_STREQ(Pal_getLocaleString(8, 0), "");
  // One past the end of the 7 weekdays, 12 months or 2 am/pm strings, or below 0, gives an empty
  // string.
  EXPECT_STREQ(Pal_getLocaleString(5, 7), "");
  EXPECT_STREQ(Pal_getLocaleString(7, 12), "");
  EXPECT_STREQ(Pal_getLocaleString(8, 2), "");
  EXPECT_STREQ(Pal_getLocaleString(4, -1), "");
}

} // namespace
