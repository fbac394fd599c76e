// Word colours, border styles and shading.
#include "libraries/word/word_support.h"

#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Translates the colour, border and shading codes of Word records into packed document colours,
// line-style keywords and style properties. Lookup tables map the codes, and an index outside a
// table falls back to a default instead of failing. Shading runs from a cell or text record
// through the pattern weights into a weighted mix of two colours. Borders go through a side table
// that names three property types, and the MSWord_Rule helpers then add each value to the caller's
// rule. Nothing here keeps state between calls.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16 | 0xFFu << 24; }

const uint32_t Colours[18] = {
    rgb(0, 0, 0),       rgb(0, 0, 0),     rgb(0, 0, 255),     rgb(0, 255, 255),   rgb(0, 255, 0),   rgb(255, 0, 255),
    rgb(255, 0, 0),     rgb(255, 255, 0), rgb(255, 255, 255), rgb(0, 0, 128),     rgb(0, 128, 128), rgb(0, 128, 0),
    rgb(128, 0, 128),   rgb(128, 0, 0),   rgb(128, 128, 0),   rgb(128, 128, 128), rgb(192, 192, 192),
    0x00FFFFFFu // transparent
};

// Indexed by border type. Several types share a keyword, 3 and 10 to 19 all being Double, so
// turning a type into a keyword loses detail that the way back can't restore.
const uint16_t LineCodes[26] = {
    Edr_StyleV_None,   Edr_StyleV_Solid,  Edr_StyleV_Thick,   Edr_StyleV_Double,     Edr_StyleV_None,
    Edr_StyleV_Solid,  Edr_StyleV_Dotted, Edr_StyleV_Dashed,  Edr_StyleV_DotDash,    Edr_StyleV_DotDotDash,
    Edr_StyleV_Double, Edr_StyleV_Double, Edr_StyleV_Double,  Edr_StyleV_Double,     Edr_StyleV_Double,
    Edr_StyleV_Double, Edr_StyleV_Double, Edr_StyleV_Double,  Edr_StyleV_Double,     Edr_StyleV_Double,
    Edr_StyleV_Wave,   Edr_StyleV_WaveDouble, Edr_StyleV_Dashed, Edr_StyleV_Dashed,  Edr_StyleV_Outset,
    Edr_StyleV_Inset};

const uint16_t Weights[] = {50,  100, 200, 250, 300, 400, 500, 600, 700, 750, 800, 900}; // ipat 2-13
const uint16_t FineWeights[] = {25,  75,  125, 150, 175, 225, 275, 325, 350, 375, 425, 450, 475, 525,
                                550, 575, 625, 650, 675, 725, 775, 825, 850, 875, 925, 950, 975}; // 35-61

} // namespace

uint32_t MSWord_Edr_Support_getColor(int ico) { return ico >= 0 && ico < 18 ? Colours[ico] : Colours[1]; }

uint16_t MSWord_Edr_Support_getLineStyle(int brcType) {
  return brcType >= 0 && brcType < 26 ? LineCodes[brcType] : (uint16_t)Edr_StyleV_None;
}

uint16_t MSWord_Edr_Support_getBorderStyle(uint16_t keyword) {
  if (keyword == Edr_StyleV_None) return 0;
  // The lowest matching type wins: Dashed stands at 7, 22 and 23 and comes back as 7 << 8 =
  // 0x0700.
  for (int t = 0; t < 26; t++)
    if (LineCodes[t] == keyword) return (uint16_t)(t << 8);
  return 0;
}

// A code that matches no branch, such as 0 or 30, gives 0 and 1000, the background alone. Example:
// ipat 5 takes Weights[3] = 250, so 250 foreground and 750 background.
void MSWord_Edr_Support_getShadingPercent(int ipat, int *foreground, int *background) {
  int f = 0;
  if (ipat == 1) f = 1000;
  else if (ipat >= 2 && ipat <= 13) f = Weights[ipat - 2];
  else if (ipat >= 14 && ipat <= 19) f = 400;
  else if (ipat >= 20 && ipat <= 25) f = 500;
  else if (ipat >= 35 && ipat <= 61) f = FineWeights[ipat - 35];
  else if (ipat == 62) f = 970;
  *foreground = f;
  *background = ipat >= 14 && ipat <= 19 ? 600 : 1000 - f;
}

uint32_t MSWord_Edr_Support_combineColor(uint32_t foreground, uint32_t background, int fw, int bw, int colourMode) {
  uint32_t c[3];
  for (int i = 0; i < 3; i++) {
    uint32_t f = (foreground >> (8 * i)) & 0xFF, b = (background >> (8 * i)) & 0xFF;
    // Each product is cut to a whole number before the sum, so a 500/500 mix of 255 and 255 gives
    // 127 + 127 = 254. The clamp matters when the weights add up to more than 1000.
    uint32_t v = (uint32_t)fw * f / 1000 + (uint32_t)bw * b / 1000;
    c[i] = v > 255 ? 255 : v;
  }
  if (!colourMode) c[0] = c[1] = c[2] = (c[0] + c[1] + c[2]) / 3;
  return rgb(c[0], c[1], c[2]);
}

// When both records are given shd wins and shd80 is not read at all.
uint32_t MSWord_Edr_Support_getTextShadingColor(const WordSHD80 *shd80, const WordSHD *shd, int colourMode) {
  const uint32_t white = rgb(255, 255, 255), black = rgb(0, 0, 0);
  uint32_t fore = black, back = white;
  int ipat = 0, none = 0;
  if (shd != nullptr) {
    uint32_t f = (uint32_t)shd->fore[0] | shd->fore[1] << 8 | shd->fore[2] << 16 | (uint32_t)shd->fore[3] << 24;
    uint32_t b = (uint32_t)shd->back[0] | shd->back[1] << 8 | shd->back[2] << 16 | (uint32_t)shd->back[3] << 24;
    if (shd->ipat == 0 && f == 0 && b == 0) {
      none = 1;
    } else {
      // 0xFF000000 means automatic: black for the foreground, white for the background. Other
      // values get their top byte set to 255.
      fore = f == 0xFF000000u ? black : (f | 0xFF000000u);
      back = b == 0xFF000000u ? white : (b | 0xFF000000u);
      ipat = shd->ipat;
    }
  } else if (shd80 != nullptr) {
    if (shd80->ipat == 63) {
      none = 1;
    } else {
      // Index 0 is automatic and keeps the defaults set above. Looking it up would turn an
      // automatic background black, since Colours[0] is black.
      if (shd80->icoFore != 0) fore = MSWord_Edr_Support_getColor(shd80->icoFore);
      if (shd80->icoBack != 0) back = MSWord_Edr_Support_getColor(shd80->icoBack);
      ipat = shd80->ipat;
    }
  } else {
    none = 1;
  }
  if (none) return white;
  int fw = 0, bw = 1000;
  if (shd80 == nullptr || shd != nullptr || shd80->ipat != 0) {
    if (ipat >= 1 && ipat <= 62) MSWord_Edr_Support_getShadingPercent(ipat, &fw, &bw);
  } else if (shd80->icoBack == 1 && shd80->icoFore == 8) {
    return white;
  } else if (shd80->icoBack == 0 && shd80->icoFore == 0) {
    return white & 0x00FFFFFFu; // clear and automatic: transparent
  }
  return MSWord_Edr_Support_combineColor(fore, back, fw, bw, colourMode);
}

uint32_t MSWord_Edr_Support_getShadingColor(const WordTAP *tap, int cell, int colourMode) {
  if (cell < 0 || cell >= WordTap_Cells) return rgb(255, 255, 255);
  // rgshd counts only while fShdW10 is set; with the flag cleared the cell is coloured from
  // rgshd80.
  return MSWord_Edr_Support_getTextShadingColor(&tap->rgshd80[cell], tap->fShdW10 ? &tap->rgshd[cell] : nullptr,
                                                colourMode);
}

namespace {

// The row number is the side number. A 0 in the first column marks a side without properties.
const int32_t BorderProperties[8][3] = {
      {Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderTopColor, Edr_StyleP_BorderTopWidth},
      {Edr_StyleP_BorderLeftStyle, Edr_StyleP_BorderLeftColor, Edr_StyleP_BorderLeftWidth},
      {Edr_StyleP_BorderBottomStyle, Edr_StyleP_BorderBottomColor, Edr_StyleP_BorderBottomWidth},
      {Edr_StyleP_BorderRightStyle, Edr_StyleP_BorderRightColor, Edr_StyleP_BorderRightWidth},
      {0, 0, 0},
      {0, 0, 0},
      {Edr_StyleP_KeldaBorderTl2brStyle, Edr_StyleP_KeldaBorderTl2brColor, Edr_StyleP_KeldaBorderTl2brWidth},
      {Edr_StyleP_KeldaBorderTr2blStyle, Edr_StyleP_KeldaBorderTr2blColor, Edr_StyleP_KeldaBorderTr2blWidth}};

} // namespace

int MSWord_Edr_Support_borderProperties(int side, int32_t types[3]) {
  // types stays unwritten when 0 is returned, so the result must be checked before reading it.
  if (side < 0 || side > 7 || BorderProperties[side][0] == 0) return 0;
  for (int k = 0; k < 3; k++) types[k] = BorderProperties[side][k];
  return 1;
}

int MSWord_Edr_Support_addBorder(const WordBRC *brc, int side, Edr_StyleRule *rule) {
  int32_t props[3];
  if (brc == nullptr || !MSWord_Edr_Support_borderProperties(side, props)) return 0;
  if (brc->brcType > 230) return 0;
  // A type 0 border with a colour, width or space set passes this test and is added with the none
  // keyword. Skipping returns 0 like success, so callers can't tell the two apart.
  if (brc->brcType == 0 && brc->ico == 0 && brc->width == 0 && brc->space == 0) return 0;
  int err = MSWord_Rule_addKeyword(rule, props[0], MSWord_Edr_Support_getLineStyle(brc->brcType));
  // autoColour 255 selects the colour index; any other value selects the record's own red, green
  // and blue bytes.
  uint32_t colour = brc->autoColour == 255 ? MSWord_Edr_Support_getColor(brc->ico)
                                            : rgb(brc->red, brc->green, brc->blue);
  if (err == 0) err = MSWord_Rule_addColour(rule, props[1], colour);
  if (err == 0) err = MSWord_Rule_addLength(rule, props[2], brc->width);
  return err;
}

int MSWord_Rule_addKeyword(Edr_StyleRule *rule, int32_t type, uint16_t value) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyType(&p, type, value);
  return Edr_StyleRule_addProperty(rule, &p);
}

int MSWord_Rule_addLength(Edr_StyleRule *rule, int32_t type, int32_t value) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyLength(&p, type, value);
  return Edr_StyleRule_addProperty(rule, &p);
}

int MSWord_Rule_addNumber(Edr_StyleRule *rule, int32_t type, int32_t value) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyNumber(&p, type, value);
  return Edr_StyleRule_addProperty(rule, &p);
}

int MSWord_Rule_addColour(Edr_StyleRule *rule, int32_t type, uint32_t colour) {
  // Shifting puts red first whatever the byte order of the machine.
  uint8_t rgba[4] = {(uint8_t)colour, (uint8_t)(colour >> 8), (uint8_t)(colour >> 16), (uint8_t)(colour >> 24)};
  Edr_Style_Property p = {};
  Edr_Style_setPropertyColor(&p, type, rgba);
  return Edr_StyleRule_addProperty(rule, &p);
}
