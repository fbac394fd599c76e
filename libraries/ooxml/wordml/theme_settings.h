// The theme part (theme colours, major and minor fonts by script) and the
// settings part (theme-font languages, default tab stop, header and
// background flags, two compatibility options, the colour-scheme mapping)
// of a .docx package.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/wordml/wordml_shared.h"

enum { Settings_Compat_NoIndentAsNumberingTab = 1, Settings_Compat_AdjustLineHeightInTable = 2 };
enum { Settings_Flag_DisplayBackgroundShape = 1, Settings_Flag_EvenAndOddHeaders = 2 };

typedef struct Settings {
  char *themeFontLang;         // w:val
  char *themeFontLangBidi;     // w:bidi
  char *themeFontLangEastAsia; // w:eastAsia
  uint32_t compat;
  uint32_t flags;
  int32_t defaultTabStop; // twips
} Settings;

int Settings_create(Settings **out);
void Settings_destroy(Settings *settings);
int Settings_createFromPart(Wordml_Context *context, Opc_Part *part, Settings **out);
int32_t Settings_getDefaultTabStop(const Settings *settings);
int Settings_getEvenAndOddHeaders(const Settings *settings);
int Settings_getDisplayBackgroundShape(const Settings *settings);
int Settings_Compat_get(const Settings *settings, uint32_t flag);
void Settings_getThemeFontLang(const Settings *settings, const char **language, const char **eastAsian,
                               const char **bidi);

typedef struct Theme_FontEntry {
  char *script;
  char *typeface;
  const char *language; // shared constant or null
} Theme_FontEntry;

typedef struct Theme_FontScheme {
  char *latin;
  Theme_FontEntry *entries;
  int32_t count;
} Theme_FontScheme;

typedef struct Theme_Color {
  char *name;
  uint32_t rgb;
  int32_t index; // ST_ThemeColor, 17 not mapped
} Theme_Color;

typedef struct Theme {
  Theme_FontScheme major;
  Theme_FontScheme minor;
  Theme_Color *colors;
  int32_t colorCount;
  int32_t spare;
  const Settings *settings; // not owned
} Theme;

int Theme_create(Theme **out);
void Theme_destroy(Theme *theme);
int Theme_createFromPart(Wordml_Context *context, Opc_Part *part, Theme **out);
// 1 and the RGB of the first colour mapped to index (0-16); else 0.
int Theme_Color_getRgb(const Theme *theme, int32_t index, uint32_t *rgb);
// The typeface of an ST_Theme value (the string belongs to the theme): 16
// for a null theme or out, 8 for value 0; null typeface when the settings
// give no language for it.
int Theme_Font_getTypeface(const Theme *theme, int32_t themeFont, const char **typeface);
void Theme_Color_initialise(Theme_Color *color);
void Theme_Color_finalise(Theme_Color *color);
void Theme_FontScheme_finalise(Theme_FontScheme *scheme);
