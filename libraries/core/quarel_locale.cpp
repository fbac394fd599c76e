// The host's regional settings, stored in the core context where the
// platform's locale and time functions read them. Contracts are in
// quarel_api.h.
#include "libraries/platform/kelda_context.h"
#include "libraries/core/quarel_api.h"
#include "libraries/platform/error.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/strings/text/ustring.h"

// The stored name keeps at most five characters, while the table lookup gets the whole name:
// "en_GB.UTF-8" is stored as "en_GB". On a lookup miss the call returns 0 with the device locale
// already replaced and localeIndex still at its earlier value.
int QuarelLocale_set(Quarel_Context *core, const char *name) {
  if (core == nullptr || name == nullptr) return 0;
  core->deviceLocaleKind = 0;
  memset(core->deviceLocale, 0, sizeof core->deviceLocale);
  Pal_strncpy(core->deviceLocale, name, 5);
  int index = Pal_Locale_getIndexFromName(name);
  if (index < 0) return 0;
  core->localeIndex = index;
  return 1;
}

// The accepted range is twelve hours west to fourteen hours east, both ends included. A refused
// value leaves both fields untouched.
int QuarelLocale_setUtcDifference(Quarel_Context *core, int seconds, int dst) {
  if (core == nullptr || seconds < -43200 || seconds > 50400) return 0;
  core->utcDifference = seconds;
  core->dstOffsetMinutes = dst < 0 ? 0 : dst;
  return 1;
}

int QuarelLocale_setCurrencySymbol(Quarel_Context *core, const char *symbol) {
  if (core == nullptr || symbol == nullptr || symbol[0] == '\0') return 0;
  Kelda_Context *ctx = core->keldaContext;
  if (ctx == nullptr) return 0;
  uint16_t *wide = ustrdupchar(symbol);
  if (wide == nullptr) return 0;
  // The symbol is passed to the store as 16-bit text; the widened copy belongs to this function,
  // which releases it after the call.
  Pal_Properties_setString(ctx, ctx->properties, "CurrencySymbol", wide, 1);
  Pal_Mem_free(wide);
  return 1;
}

// Null counts as fitting, so optional arguments pass. The limit excludes the terminating NUL.
static int fits(const char *text, size_t most) { return text == nullptr || Pal_strlen(text) <= most; }

int QuarelLocale_setNumberConventions(Quarel_Context *core, const char *decimal,
                                      const char *thousands, const char *grouping) {
  // These checks are the only bound on the unbounded copies below, and they run before anything is
  // cleared, so a refused call keeps the earlier conventions.
  if (core == nullptr || decimal == nullptr || decimal[0] == '\0' || !fits(decimal, 3) ||
      !fits(thousands, 3) || !fits(grouping, 7))
    return 0;
  Pal_Locale_Conventions *c = &core->localeConventions;
  // Clearing first makes an omitted separator or grouping empty instead of leaving the previous
  // one.
  memset(c, 0, sizeof *c);
  Pal_strcpy(c->decimalPoint, decimal);
  if (thousands != nullptr) Pal_strcpy(c->thousandsSeparator, thousands);
  if (grouping != nullptr) Pal_strcpy(c->grouping, grouping);
  // This points into the core itself, so there is nothing to free.
  core->numberConventions = c;
  return 1;
}

// Refuses a format holding a conversion that itself expands to a locale
// format (%x, %X, %c) or ending in a lone %.
static int formatAccepted(const char *format) {
  if (format == nullptr) return 1;
  for (const char *p = format; *p != '\0'; p++) {
    if (*p != '%') continue;
    char next = p[1];
    if (next == '\0' || next == 'X' || next == 'c' || next == 'x') return 0;
    // Skipping the character after % treats each conversion as a pair: in "%%x" the first two
    // characters are consumed and x is plain text, so the format passes.
    p++;
  }
  return 1;
}

// Every date text of the core, in one list.
static int dateTexts(Quarel_Context *core, char **out[44]) {
  // The list holds slot addresses, so callers can clear slots too. The total 4+7+7+12+12+2 is 44;
  // a new text needs larger arrays here and in freeDateTexts.
  int n = 0;
  for (int i = 0; i < 4; i++) out[n++] = &core->dateFormats[i];
  for (int i = 0; i < 7; i++) out[n++] = &core->weekdayNames[i];
  for (int i = 0; i < 7; i++) out[n++] = &core->weekdayAbbrevs[i];
  for (int i = 0; i < 12; i++) out[n++] = &core->monthNames[i];
  for (int i = 0; i < 12; i++) out[n++] = &core->monthAbbrevs[i];
  for (int i = 0; i < 2; i++) out[n++] = &core->amPm[i];
  return n;
}

static void freeDateTexts(Quarel_Context *core) {
  char **texts[44];
  int n = dateTexts(core, texts);
  for (int i = 0; i < n; i++) {
    Pal_Mem_free(*texts[i]);
    *texts[i] = nullptr;
  }
}

static void finaliseLocale(Quarel_Context *core, void *) { freeDateTexts(core); }

// A null text succeeds and leaves the slot alone, which is null after freeDateTexts.
static int copyText(char **slot, const char *text) {
  if (text == nullptr) return 1;
  *slot = Ustring_strdup(text);
  return *slot != nullptr;
}

static int copyArray(char **slots, const char *const *texts, int count) {
  if (texts == nullptr) return 1;
  // A null element fails the whole call; texts copied before it stay in their slots.
  for (int i = 0; i < count; i++)
    if (texts[i] == nullptr || !copyText(&slots[i], texts[i])) return 0;
  return 1;
}

int QuarelLocale_setDateStrings(Quarel_Context *core, const char *longDate, const char *shortDate,
                                const char *time, const char *dateTime,
                                const char *const *dayNames, const char *const *shortDayNames,
                                const char *const *monthNames,
                                const char *const *shortMonthNames, const char *const *amPm) {
  if (core == nullptr) return 0;
  if (!formatAccepted(longDate) || !formatAccepted(shortDate) || !formatAccepted(time) ||
      !formatAccepted(dateTime))
    return 0;
  // From here the old texts are gone, so a later failure returns 0 with only the texts copied so
  // far, which the core still owns.
  freeDateTexts(core);
  // The finaliser is registered once per core and before the first copy, so no text is stored
  // without something to free it at shut-down.
  if (!core->dateStringsFinaliser) {
    int id = 0;
    if (Shutdown_register(core->shutdownList, finaliseLocale, nullptr, &id) != 0) {
      Error_setIgnoreErrOom();
      return 0;
    }
    core->dateStringsFinaliser = 1;
  }
  // The core keeps long date, short date, time, then date and time.
  if (!copyText(&core->dateFormats[0], longDate) || !copyText(&core->dateFormats[1], shortDate) ||
      !copyText(&core->dateFormats[2], time) || !copyText(&core->dateFormats[3], dateTime) ||
      !copyArray(core->weekdayNames, dayNames, 7) ||
      !copyArray(core->weekdayAbbrevs, shortDayNames, 7) ||
      !copyArray(core->monthNames, monthNames, 12) ||
      !copyArray(core->monthAbbrevs, shortMonthNames, 12) || !copyArray(core->amPm, amPm, 2))
    return 0;
  return 1;
}
