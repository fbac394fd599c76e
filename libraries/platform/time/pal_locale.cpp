/*
 * Answers locale questions from one constant table whose rows carry a name, an id, an encoding and
 * the number of a conventions entry. The lookups work on row indexes and change no state, so the
 * result of one can be passed to another. The current-locale functions fetch the core context anew
 * and read or set its localeIndex; conventions and date texts stored in the core take precedence
 * over the table and the built-in fallbacks. Row 0, en-GB, stands in when the stored index is
 * outside the table.
 */
#include "libraries/platform/time/pal_locale.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/alien_services.h"

namespace {

struct LocaleRow {
  uint16_t id;
  // The longest names, such as az-cyrl-AZ, take 10 characters, and shorter ones are padded with
  // zeros. Pal_Locale_getIndexFromName relies on that padding when it tests name[n].
  char name[12];
  int encoding;
  // Index into Conventions, so it must stay within 0 to 6.
  unsigned conventions;
};

// Row order matters: row 0 is the default, and searches keep the first of equal matches. sv-SE and
// sv-SV share id 0x041D, and uk-UA and uk-UK share 0x0422, so a lookup by id finds sv-SE and
// uk-UA.
const LocaleRow Locales[PAL_LOCALE_COUNT] = {
    {0x0809, "en-GB", 11, 0},      {0x3801, "ar-AR", 15, 2},      {0x082C, "az-cyrl-AZ", 10, 2},
    {0x042C, "az-latn-AZ", 13, 2}, {0x0445, "bn-IN", 11, 4},      {0x0402, "bg-BG", 10, 2},
    {0x0405, "cs-CZ", 9, 2},       {0x0406, "da-DK", 11, 3},      {0x0407, "de-DE", 11, 5},
    {0x0408, "el-GR", 12, 2},      {0x0409, "en-US", 11, 0},      {0x240A, "es-CO", 11, 5},
    {0x1C0A, "es-DO", 11, 5},      {0x0C0A, "es-ES", 11, 5},      {0x0425, "et-EE", 16, 2},
    {0x040B, "fi-FI", 11, 3},      {0x0C0C, "fr-CA", 11, 2},      {0x040C, "fr-FR", 11, 5},
    {0x0447, "gu-IN", 11, 4},      {0x040D, "he-IL", 14, 0},      {0x0439, "hi-IN", 11, 4},
    {0x041A, "hr-HR", 9, 6},       {0x040E, "hu-HU", 9, 5},       {0x0410, "it-IT", 11, 5},
    {0x0411, "ja-JP", 34, 1},      {0x043F, "kk-KZ", 10, 2},      {0x044B, "kn-IN", 11, 4},
    {0x0412, "ko-KR", 33, 0},      {0x0427, "lt-LT", 16, 2},      {0x0426, "lv-LV", 16, 2},
    {0x044C, "ml-IN", 11, 4},      {0x044E, "mr-IN", 11, 4},      {0x0413, "nl-NL", 11, 5},
    {0x0414, "no-NO", 11, 3},      {0x0448, "or-IN", 11, 4},      {0x0446, "pa-IN", 11, 4},
    {0x0415, "pl-PL", 9, 5},       {0x0416, "pt-BR", 11, 5},      {0x0816, "pt-PT", 11, 5},
    {0x0418, "ro-RO", 9, 5},       {0x0419, "ru-RU", 10, 3},      {0x041B, "sk-SK", 9, 2},
    {0x0424, "sl-SI", 9, 2},       {0x041D, "sv-SE", 11, 2},      {0x041D, "sv-SV", 11, 3},
    {0x0449, "ta-IN", 11, 4},      {0x044A, "te-IN", 11, 4},      {0x041E, "th-TH", 8, 0},
    {0x041F, "tr-TR", 13, 5},      {0x0422, "uk-UA", 10, 2},      {0x0422, "uk-UK", 10, 2},
    {0x042A, "vi-VN", 17, 2},      {0x0804, "zh-CN", 38, 1},      {0x0404, "zh-TW", 37, 1},
};

// Entry 4 groups three digits, then two, two and no more, so 1234567890 reads 123,45,67,890.
// Entries 5 and 6 have no separator and no grouping.
const Pal_Locale_Conventions Conventions[7] = {
    {".", ",", {3}},          {".", ",", {4}},  {",", " ", {3}}, {",", ".", {3}},
    {".", ",", {3, 2, 2, 127}}, {",", "", {0}}, {".", "", {0}},
};

const int DefaultEncoding = 11; // windows-1252
const int LanguageMask = 0x3FF;

bool validIndex(int index) { return index >= 0 && index < PAL_LOCALE_COUNT; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// Length of a locale name, or 0 when it is not 5 or 10 characters long.
size_t nameLength(const char *name) {
  if (name == nullptr) return 0;
  size_t n = 0;
  while (n < 11 && name[n] != '\0') n++;
  return n == 5 || n == 10 ? n : 0;
}

bool sameIgnoringCase(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

Quarel_Context *coreContext(void) { return AlienMemory_getQuarelContext(); }

int currentIndex(const Quarel_Context *core) {
  return validIndex(core->localeIndex) ? core->localeIndex : 0;
}

} // namespace

int Pal_Locale_getIndexFromLocaleId(uint16_t id) {
  int best = -1;
  for (int i = 0; i < PAL_LOCALE_COUNT; i++) {
    if (Locales[i].id == id) return i;
    // Without an exact match the search runs to the end for the smallest id with the same low 10
    // bits. Id 0x0C04 has language 4, shared by zh-CN (0x0804) and zh-TW (0x0404), and so gives
    // zh-TW although zh-CN comes first.
    if ((Locales[i].id & LanguageMask) == (id & LanguageMask) &&
        (best < 0 || Locales[i].id < Locales[best].id))
      best = i;
  }
  return best;
}

const char *Pal_Locale_getNameFromIndex(int index) {
  return validIndex(index) ? Locales[index].name : nullptr;
}

int Pal_Locale_getIdFromIndex(int index) { return validIndex(index) ? Locales[index].id : -1; }

int Pal_Locale_getEncodingFromIndex(int index) {
  return validIndex(index) ? Locales[index].encoding : DefaultEncoding;
}

int Pal_Locale_getIndexFromEncoding(int encoding) {
  for (int i = 0; i < PAL_LOCALE_COUNT; i++)
    if (Locales[i].encoding == encoding) return i;
  return -1;
}

const Pal_Locale_Conventions *Pal_Locale_getConventionsFromIndex(int index) {
  return &Conventions[Locales[validIndex(index) ? index : 0].conventions];
}

int Pal_Locale_getIndexFromName(const char *name) {
  size_t n = nameLength(name);
  if (n == 0) return -1;
  // The NUL test on the row keeps a 5-character name from matching the start of a longer one. For
  // a 10-character name it also passes on short rows, whose padding then fails the comparison.
  for (int i = 0; i < PAL_LOCALE_COUNT; i++)
    if (Locales[i].name[n] == '\0' && sameIgnoringCase(Locales[i].name, name, n)) return i;
  return -1;
}

int Pal_Locale_getBaseIndexFromName(const char *name) {
  if (nameLength(name) == 0) return -1;
  int best = -1;
  // The region is ignored even when the full name is in the table: en-GB gives en-US, whose id
  // 0x0409 is below 0x0809.
  for (int i = 0; i < PAL_LOCALE_COUNT; i++)
    if (sameIgnoringCase(Locales[i].name, name, 2) && (best < 0 || Locales[i].id < Locales[best].id))
      best = i;
  return best;
}

const char *Pal_getLocale(void) {
  Quarel_Context *core = coreContext();
  return core != nullptr ? Locales[currentIndex(core)].name : nullptr;
}

int Pal_setLocale(const char *name) {
  Quarel_Context *core = coreContext();
  if (core == nullptr) return 0;
  int index = Pal_Locale_getIndexFromName(name);
  if (index >= 0) core->localeIndex = index;
  return index;
}

const char *Pal_getDeviceLocale(void) {
  Quarel_Context *core = coreContext();
  if (core == nullptr) return nullptr;
  if (core->deviceLocaleKind == 0) return core->deviceLocale;
  // The name is that of the matched row, so an id known only by its language reports another
  // region: 0x0C09 gives en-US. With no match, index -1 turns into null.
  if (core->deviceLocaleKind == 1)
    return Pal_Locale_getNameFromIndex(Pal_Locale_getIndexFromLocaleId((uint16_t)core->deviceLocaleId));
  return nullptr;
}

int Pal_getLocaleEncoding(void) {
  Quarel_Context *core = coreContext();
  return core != nullptr ? Locales[currentIndex(core)].encoding : DefaultEncoding;
}

const Pal_Locale_Conventions *Pal_getLocaleConventions(void) {
  Quarel_Context *core = coreContext();
  if (core == nullptr) return Pal_Locale_getConventionsFromIndex(0);
  // An empty decimal point marks the host's conventions as not set, and the table entry is then
  // used whole; the two are never mixed.
  if (core->numberConventions != nullptr && core->numberConventions->decimalPoint[0] != '\0')
    return core->numberConventions;
  return Pal_Locale_getConventionsFromIndex(currentIndex(core));
}

// A supplied string at index of a table of count, or null.
static const char *supplied(char *const *table, int count, int index) {
  return table != nullptr && index >= 0 && index < count ? table[index] : nullptr;
}

const char *Pal_getLocaleString(int type, int index) {
  static const char *const FormatFallbacks[4] = {"%d/%m/%Y %H:%M:%S", "%d %B %Y", "%d/%m/%Y",
                                                 "%H:%M:%S"};
  Quarel_Context *core = coreContext();
  const char *s = nullptr;
  switch (type) {
  case Pal_LocaleString_DateTimeFormat:
  case Pal_LocaleString_LongDateFormat:
  case Pal_LocaleString_ShortDateFormat:
  case Pal_LocaleString_TimeFormat: {
    // The core keeps long date, short date, time, then date and time.
    static const int Slot[4] = {3, 0, 1, 2};
    if (core != nullptr) s = core->dateFormats[Slot[type]];
    return s != nullptr ? s : FormatFallbacks[type];
  }
  case Pal_LocaleString_WeekdayAbbrev:
    if (core != nullptr) s = supplied(core->weekdayAbbrevs, 7, index);
    // A missing abbreviation becomes the full name at the same index, and that becomes the empty
    // string when it is missing too.
    return s != nullptr ? s : Pal_getLocaleString(Pal_LocaleString_Weekday, index);
  case Pal_LocaleString_Weekday:
    if (core != nullptr) s = supplied(core->weekdayNames, 7, index);
    break;
  case Pal_LocaleString_MonthAbbrev:
    if (core != nullptr) s = supplied(core->monthAbbrevs, 12, index);
    return s != nullptr ? s : Pal_getLocaleString(Pal_LocaleString_Month, index);
  case Pal_LocaleString_Month:
    if (core != nullptr) s = supplied(core->monthNames, 12, index);
    break;
  case Pal_LocaleString_AmPm:
    if (core != nullptr) s = supplied(core->amPm, 2, index);
    break;
  default:
    break;
  }
  return s != nullptr ? s : "";
}

int QuarelLocale_setFromLocaleId(Quarel_Context *core, int id) {
  if (core == nullptr) return 0;
  // The device locale is recorded before id is checked, so a call with a core that returns 0 has
  // still changed it; only localeIndex is left alone.
  core->deviceLocaleKind = 1;
  core->deviceLocaleId = id;
  // Checked ahead of the cast, which would cut 0x10409 down to 0x0409, the id of en-US.
  if (id < 0 || id > 0xFFFF) return 0;
  int index = Pal_Locale_getIndexFromLocaleId((uint16_t)id);
  if (index < 0) return 0;
  core->localeIndex = index;
  return 1;
}
