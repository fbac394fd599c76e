// The theme and settings parts; see theme_settings.h.
#include "libraries/ooxml/wordml/theme_settings.h"

#include <string.h>

#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/ooxml/wordml/wordml_tags.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/strings/text/ustring.h"

/* ---- settings ---- */

int Settings_create(Settings **out) {
  // The zeroed allocation makes every toggle read as off and leaves the language strings null,
  // which Settings_destroy relies on. Only the tab stop needs a default that is not zero: 720
  // twips, half an inch.
  if (out == nullptr) return Error_MissingArgument;
  *out = (Settings *)Pal_Mem_calloc(1, sizeof(Settings));
  if (*out == nullptr) return Error_OutOfMemory;
  (*out)->defaultTabStop = 720;
  return 0;
}

void Settings_destroy(Settings *s) {
  if (s == nullptr) return;
  Pal_Mem_free(s->themeFontLang);
  Pal_Mem_free(s->themeFontLangBidi);
  Pal_Mem_free(s->themeFontLangEastAsia);
  Pal_Mem_free(s);
}

// Null settings give 0, not the default of 720.
int32_t Settings_getDefaultTabStop(const Settings *s) { return s != nullptr ? s->defaultTabStop : 0; }
int Settings_getEvenAndOddHeaders(const Settings *s) {
  return s != nullptr && (s->flags & Settings_Flag_EvenAndOddHeaders) != 0;
}
int Settings_getDisplayBackgroundShape(const Settings *s) {
  return s != nullptr && (s->flags & Settings_Flag_DisplayBackgroundShape) != 0;
}
// With several bits in flag, one of them being set is enough for a result of 1.
int Settings_Compat_get(const Settings *s, uint32_t flag) { return s != nullptr && (s->compat & flag) != 0; }

// The strings stay owned by the settings and last only as long as they do. With null settings the
// outputs are left untouched, so the caller must preset them; a language that was not given comes
// back as null.
void Settings_getThemeFontLang(const Settings *s, const char **language, const char **eastAsian, const char **bidi) {
  if (s == nullptr) return;
  if (language != nullptr) *language = s->themeFontLang;
  if (eastAsian != nullptr) *eastAsian = s->themeFontLangEastAsia;
  if (bidi != nullptr) *bidi = s->themeFontLangBidi;
}

namespace {

// The callbacks get this record back through reader.data, which points at the record itself, so it
// must stay in place while the part is read.
struct SettingsRead {
  Wordml_Reader reader;
  Wordml_Context *context;
  Settings *settings;
  int inCompat;
};

// Writes the bit both ways, so when an element is repeated the last one wins: on followed by off
// leaves the flag clear. The constant 0 lets the callers return the call directly.
int setFlag(Settings *s, uint32_t bit, const char *val) {
  if (Schema_ParseSt_onOff(val)) s->flags |= bit;
  else s->flags &= ~bit;
  return 0;
}

// Called for a start tag. Known settings are accepted only directly under w:settings, and one
// found elsewhere is reported as misplaced instead of being ignored.
int settingsStart(Wordml_Reader *r, OoxmlTagId tag, const char *name, const char **a, int *skip) {
  (void)name;
  SettingsRead *sr = (SettingsRead *)r->data;
  Settings *s = sr->settings;
  OoxmlTagId parent = Wordml_Reader_parent(r, 0);
  switch (tag) {
  // Nothing to store, but the case is needed: the default branch would set *skip for the root and
  // its children would be lost.
  case W_settings: return 0;
  case W_compat:
    if (parent != W_settings) return Wordml_Error_Misplaced;
    sr->inCompat = 1;
    return 0;
  case W_defaultTabStop: {
    if (parent != W_settings) return Wordml_Error_Misplaced;
    const char *val = Wordml_Reader_attribute(r, W_val, a);
    // A tab stop without w:val is an error, whereas the on/off settings hand a missing value on to
    // setFlag.
    if (val == nullptr) return Wordml_Error_Misplaced;
    s->defaultTabStop = Pal_strtol(val, nullptr, 0);
    return 0;
  }
  case W_evenAndOddHeaders:
    if (parent != W_settings) return Wordml_Error_Misplaced;
    return setFlag(s, Settings_Flag_EvenAndOddHeaders, Wordml_Reader_attribute(r, W_val, a));
  case W_displayBackgroundShape:
    if (parent != W_settings) return Wordml_Error_Misplaced;
    return setFlag(s, Settings_Flag_DisplayBackgroundShape, Wordml_Reader_attribute(r, W_val, a));
  case W_themeFontLang: {
    if (parent != W_settings) return Wordml_Error_Misplaced;
    int err = 0;
    // The three attributes are independent, and an absent one leaves its string as it was. After a
    // failure the later ones are not tried; strings already stored are freed along with the
    // settings.
    if (const char *v = Wordml_Reader_attribute(r, W_val, a)) err = Wordml_setString(&s->themeFontLang, v);
    if (const char *v = Wordml_Reader_attribute(r, W_bidi, a); v != nullptr && err == 0)
      err = Wordml_setString(&s->themeFontLangBidi, v);
    if (const char *v = Wordml_Reader_attribute(r, W_eastAsia, a); v != nullptr && err == 0)
      err = Wordml_setString(&s->themeFontLangEastAsia, v);
    return err;
  }
  // The mapping goes into the context's DrawingML theme, not into the settings, so that theme has
  // to be in the context before this part is read, or the mapping is dropped.
  case W_clrSchemeMapping:
    *skip = 1;
    // Without a theme part there is nothing to map.
    if (sr->context->drawingmlTheme == nullptr) return 0;
    return Drawingml_Theme_setWordmlColorPaletteMap(sr->context->drawingmlTheme, tag, a);
  default:
    // The flag limits the parent check to the inside of w:compat; elsewhere unknown elements are
    // simply skipped. The two options kept are recorded by their presence.
    if (sr->inCompat) {
      if (parent != W_compat) return Wordml_Error_Misplaced;
      if (tag == W_doNotUseIndentAsNumberingTabStop) s->compat |= Settings_Compat_NoIndentAsNumberingTab;
      else if (tag == W_adjustLineHeightInTable) s->compat |= Settings_Compat_AdjustLineHeightInTable;
    }
    *skip = 1;
    return 0;
  }
}

int settingsEnd(Wordml_Reader *r, OoxmlTagId tag) {
  SettingsRead *sr = (SettingsRead *)r->data;
  if (tag == W_compat) sr->inCompat = 0;
  return 0;
}

} // namespace

// On success the caller owns the result and frees it with Settings_destroy; on failure *out is
// null. A null part is not an error and yields the defaults.
int Settings_createFromPart(Wordml_Context *context, Opc_Part *part, Settings **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (context == nullptr) return Error_MissingArgument;
  if (context->ooxml == nullptr) return Error_BadArgument;
  Settings *s = nullptr;
  int err = Settings_create(&s);
  if (err != 0) return err;
  if (part != nullptr) {
    SettingsRead sr = {};
    sr.reader.names = context->ooxml->names;
    sr.reader.skipUnknown = 1;
    sr.reader.start = settingsStart;
    sr.reader.end = settingsEnd;
    sr.reader.data = &sr;
    sr.context = context;
    sr.settings = s;
    err = Wordml_Reader_readPart(&sr.reader, part, 1024);
  }
  // Settings read before the error are thrown away, so a caller does not see a half-filled record.
  if (err != 0) {
    Settings_destroy(s);
    return err;
  }
  *out = s;
  return 0;
}

/* ---- theme ---- */

void Theme_Color_initialise(Theme_Color *c) {
  if (c == nullptr) return;
  c->name = nullptr;
  c->rgb = 0;
  // 17 marks a colour without a place in the scheme. Theme_Color_getRgb accepts only 0 to 16, so
  // such a colour cannot be found.
  c->index = 17;
}

void Theme_Color_finalise(Theme_Color *c) {
  if (c == nullptr) return;
  Pal_Mem_free(c->name);
  c->name = nullptr;
}

// An entry's language is not freed, because it points at a literal from scriptLanguage; script and
// typeface are owned copies. Clearing the structure at the end makes a second call harmless.
void Theme_FontScheme_finalise(Theme_FontScheme *f) {
  if (f == nullptr) return;
  Pal_Mem_free(f->latin);
  for (int32_t i = 0; i < f->count; i++) {
    Pal_Mem_free(f->entries[i].script);
    Pal_Mem_free(f->entries[i].typeface);
  }
  Pal_Mem_free(f->entries);
  memset(f, 0, sizeof *f);
}

int Theme_create(Theme **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = (Theme *)Pal_Mem_calloc(1, sizeof(Theme));
  return *out == nullptr ? Error_OutOfMemory : 0;
}

// The array's capacity is colorCount + spare, so both must go to zero with the pointer. A later
// colour then starts from an empty array.
static void freeColors(Theme *t) {
  for (int32_t i = 0; i < t->colorCount; i++) Theme_Color_finalise(&t->colors[i]);
  Pal_Mem_free(t->colors);
  t->colors = nullptr;
  t->colorCount = t->spare = 0;
}

// Leaves t->settings alone, as the theme only borrows it.
void Theme_destroy(Theme *t) {
  if (t == nullptr) return;
  Theme_FontScheme_finalise(&t->major);
  Theme_FontScheme_finalise(&t->minor);
  freeColors(t);
  Pal_Mem_free(t);
}

// Returns 1 when found, or 0 with *rgb untouched. The first colour with the index wins. Since
// colourIndex yields only 0 to 5, 8 to 13 and 17, the values 6, 7 and 14 to 16 pass the range
// check but find nothing.
int Theme_Color_getRgb(const Theme *t, int32_t index, uint32_t *rgb) {
  if (t == nullptr || rgb == nullptr || index < 0 || index > 16) return 0;
  for (int32_t i = 0; i < t->colorCount; i++) {
    if (t->colors[i].index == index) {
      *rgb = t->colors[i].rgb;
      return 1;
    }
  }
  return 0;
}

// Ignores case but compares whole tags: "JA-jp" equals "ja-JP", while "ja" does not. Null equals
// nothing, not even null, so entries without a language are passed over.
static bool sameLanguage(const char *a, const char *b) {
  return a != nullptr && b != nullptr && strlen(a) == strlen(b) && Ustring_strcasecmp(a, b) == 0;
}

// A result of 0 does not promise a name: *typeface stays null for an unlisted themeFont or when
// the settings lack the language. Otherwise the typeface for that language is used, then the
// scheme's Latin one, then Times New Roman. The name belongs to the theme or is a literal, so the
// caller must not free it.
int Theme_Font_getTypeface(const Theme *t, int32_t themeFont, const char **typeface) {
  if (typeface != nullptr) *typeface = nullptr;
  if (t == nullptr || typeface == nullptr) return Error_MissingArgument;
  if (themeFont == 0) return Error_BadArgument;
  const Settings *s = t->settings;
  const char *language = nullptr;
  switch (themeFont) {
  case 9: case 12: case 129: case 132: language = s != nullptr ? s->themeFontLang : nullptr; break;
  case 10: case 130: language = s != nullptr ? s->themeFontLangBidi : nullptr; break;
  case 11: case 131: language = s != nullptr ? s->themeFontLangEastAsia : nullptr; break;
  default: return 0;
  }
  if (language == nullptr) return 0;
  // Only the listed cases get here, so whatever is not 9 to 12 is 129 to 132 and takes the minor
  // scheme.
  const Theme_FontScheme *scheme = themeFont >= 9 && themeFont <= 12 ? &t->major : &t->minor;
  for (int32_t i = 0; i < scheme->count; i++) {
    if (sameLanguage(scheme->entries[i].language, language)) {
      if (scheme->entries[i].typeface != nullptr) {
        *typeface = scheme->entries[i].typeface;
        return 0;
      }
      // The first entry of the language decides. If it has no typeface, later entries are not
      // tried and the Latin font is used.
      break;
    }
  }
  *typeface = scheme->latin != nullptr ? scheme->latin : "Times New Roman";
  return 0;
}

namespace {

struct ThemeRead {
  Wordml_Reader reader;
  Theme *theme;
  // The scheme being filled, set only between the start and end of a:majorFont or a:minorFont.
  Theme_FontScheme *current;
};

// The array alternates names and values and ends with null. Theme attributes carry no namespace
// prefix, so a plain comparison is enough.
const char *plainAttribute(const char **a, const char *name) {
  for (int i = 0; a[i] != nullptr && a[i + 1] != nullptr; i += 2)
    if (strcmp(a[i], name) == 0) return a[i + 1];
  return nullptr;
}

// The low 24 bits of a tag are its index in the name table of its slot. A tag outside the tables
// gives an empty string, which colourIndex turns into 17.
const char *localName(OoxmlTagId tag, const Ooxml_NameTable *names) {
  uint32_t slot = Ooxml_TagId_slot(tag), index = tag & 0xFFFFFF;
  if (slot >= Ooxml_Slot_Count || index >= names[slot].count) return "";
  return names[slot].names[index];
}

int colourIndex(const char *name) {
  static const struct {
    const char *name;
    int index;
  } map[] = {{"dk1", 8},     {"lt1", 12},     {"dk2", 9},     {"lt2", 13},     {"accent1", 0}, {"accent2", 1},
             {"accent3", 2}, {"accent4", 3},  {"accent5", 4}, {"accent6", 5},  {"hlink", 11},  {"folHlink", 10}};
  for (const auto &m : map)
    if (strcmp(m.name, name) == 0) return m.index;
  return 17;
}

// Returns literals, which entries may hold without owning. Fonts of other scripts keep a null
// language and so are not picked by Theme_Font_getTypeface.
const char *scriptLanguage(const char *script) {
  if (script == nullptr) return nullptr;
  if (strlen(script) == 4 && Ustring_strcasecmp(script, "Jpan") == 0) return "ja-JP";
  if (strlen(script) == 4 && Ustring_strcasecmp(script, "Hebr") == 0) return "he-IL";
  return nullptr;
}

int themeStart(Wordml_Reader *r, OoxmlTagId tag, const char *name, const char **a, int *skip) {
  (void)name, (void)skip;
  ThemeRead *tr = (ThemeRead *)r->data;
  Theme *t = tr->theme;
  OoxmlTagId parent = Wordml_Reader_parent(r, 0);
  switch (tag) {
  case A_theme:
  case A_themeElements:
  case A_fontScheme: return 0;
  case A_clrScheme:
    if (parent != A_themeElements) return Wordml_Error_Misplaced;
    // A repeated colour scheme replaces the earlier one rather than adding to it.
    freeColors(t);
    t->colors = (Theme_Color *)Pal_Mem_calloc(10, sizeof(Theme_Color));
    if (t->colors == nullptr) return Error_OutOfMemory;
    // Ten places are fewer than the twelve names colourIndex knows, so a full scheme grows once:
    // at ten colours more is 10 / 2 + 1 = 6, giving sixteen.
    t->spare = 10;
    return 0;
  case A_srgbClr: {
    const char *val = plainAttribute(a, "val");
    if (val == nullptr) return Wordml_Error_Misplaced;
    if (t->spare == 0) {
      // Grown by half again, so a hostile scheme of many colours stays linear.
      int32_t more = t->colorCount / 2 + 1;
      Theme_Color *bigger =
          (Theme_Color *)Pal_Mem_realloc(t->colors, (size_t)(t->colorCount + more) * sizeof(Theme_Color));
      if (bigger == nullptr) return Error_OutOfMemory;
      t->colors = bigger;
      t->spare = more;
    }
    Theme_Color *c = &t->colors[t->colorCount];
    Theme_Color_initialise(c);
    int err = 0;
    // The colour is named after the element around it, such as accent1, from which themeEnd finds
    // its index. It is counted only once the copy has succeeded, so a failure leaves no half-made
    // colour in the count.
    c->name = Wordml_strdup(localName(parent, r->names), &err);
    if (err != 0) return err;
    c->rgb = Schema_ParseSt_hexColorRGB(val) & 0xFFFFFF;
    t->colorCount++;
    t->spare--;
    return 0;
  }
  case A_majorFont:
  case A_minorFont:
    if (parent != A_fontScheme) return Wordml_Error_Misplaced;
    tr->current = tag == A_majorFont ? &t->major : &t->minor;
    return 0;
  case A_latin: {
    if ((parent != A_majorFont && parent != A_minorFont) || tr->current == nullptr) return Error_BadArgument;
    const char *face = plainAttribute(a, "typeface");
    if (face == nullptr) return Wordml_Error_Misplaced;
    return Wordml_setString(&tr->current->latin, face);
  }
  case A_font: {
    if ((parent != A_majorFont && parent != A_minorFont) || tr->current == nullptr) return Error_BadArgument;
    Theme_FontScheme *f = tr->current;
    // No capacity is stored; it follows from the count. At 0, 1, 2 and 4 entries the array grows
    // to 1, 2, 4 and 8; at 3, 3 & 2 is not zero and the free place is used.
    if ((f->count & (f->count - 1)) == 0) { // capacity doubles at each power of two
      size_t capacity = f->count == 0 ? 1 : (size_t)f->count * 2;
      Theme_FontEntry *bigger = (Theme_FontEntry *)Pal_Mem_realloc(f->entries, capacity * sizeof *bigger);
      if (bigger == nullptr) return Error_OutOfMemory;
      f->entries = bigger;
    }
    // Counted before it is filled, so the entry must be zeroed at once: if a string then fails,
    // Theme_destroy still frees what was stored and meets null for the rest.
    Theme_FontEntry *e = &f->entries[f->count++];
    memset(e, 0, sizeof *e);
    const char *script = plainAttribute(a, "script"), *face = plainAttribute(a, "typeface");
    if (script == nullptr || face == nullptr) return Wordml_Error_Misplaced;
    int err = Wordml_setString(&e->script, script);
    if (err == 0) err = Wordml_setString(&e->typeface, face);
    return err;
  }
  default:
    // Other DrawingML elements (system colours, format schemes) are walked
    // through; only their sRGB colours and fonts are kept.
    return 0;
  }
}

int themeEnd(Wordml_Reader *r, OoxmlTagId tag) {
  ThemeRead *tr = (ThemeRead *)r->data;
  Theme *t = tr->theme;
  OoxmlTagId parent = Wordml_Reader_parent(r, 0);
  if (tag == A_clrScheme) {
    if (parent != A_themeElements) return Wordml_Error_Misplaced;
    // Indices are given only here, so an sRGB colour met after the scheme has closed keeps 17 and
    // stays out of lookups.
    for (int32_t i = 0; i < t->colorCount; i++) t->colors[i].index = colourIndex(t->colors[i].name);
  } else if (tag == A_majorFont || tag == A_minorFont) {
    if (parent != A_fontScheme) return Wordml_Error_Misplaced;
    // Languages are filled in once the font list is complete. This has to come before current is
    // cleared below.
    if (tr->current != nullptr)
      for (int32_t i = 0; i < tr->current->count; i++)
        if (const char *lang = scriptLanguage(tr->current->entries[i].script)) tr->current->entries[i].language = lang;
    tr->current = nullptr;
  }
  return 0;
}

} // namespace

// Settings must already be in the context, so they are created before the theme. Unlike for
// settings, a part is required. On success the caller owns the theme; on failure *out is null.
int Theme_createFromPart(Wordml_Context *context, Opc_Part *part, Theme **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (context == nullptr || context->settings == nullptr || part == nullptr) return Error_MissingArgument;
  if (context->ooxml == nullptr) return Error_BadArgument;
  Theme *t = nullptr;
  int err = Theme_create(&t);
  if (err != 0) return err;
  // Borrowed, not copied: Theme_Font_getTypeface reads the languages through this pointer, so the
  // settings must outlive the theme.
  t->settings = context->settings;
  ThemeRead tr = {};
  tr.reader.names = context->ooxml->names;
  tr.reader.skipUnknown = 1;
  tr.reader.start = themeStart;
  tr.reader.end = themeEnd;
  tr.reader.data = &tr;
  tr.theme = t;
  err = Wordml_Reader_readPart(&tr.reader, part, 1024);
  if (err != 0) {
    Theme_destroy(t);
    return err;
  }
  *out = t;
  return 0;
}
