// Style rules back to CSS text: one property's value, one declaration, a
// whole rule as a declaration list, or one (possibly shorthand) CSS property
// of a rule. Every text is a new 0-terminated 16-bit string the caller frees
// with Pal_Mem_free; null when there is nothing to write or memory is short.
// Strings are quoted and escaped, so the text parses back to the same rule.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Edr_StyleRule;
struct Edr_Style_Property;

uint16_t *Css_translatePropertyValue(const struct Edr_Style_Property *property);
// "name:value", with "!important" appended when the property is important.
uint16_t *Css_translateProperty(const struct Edr_Style_Property *property);
// "x y" of BackgroundPositionX/Y or BorderSpacingX/Y; null unless both are there.
uint16_t *Css_getBackgroundPosition(const struct Edr_StyleRule *rule);
uint16_t *Css_getBorderSpacing(const struct Edr_StyleRule *rule);
// The rule's properties as "a:b; c:d".
uint16_t *Css_EdrStyleRule_convertAll(struct Edr_StyleRule *rule);
// The text of one CSS property (shorthands gather their parts).
uint16_t *Css_EdrStyleRule_getProperty(const struct Edr_StyleRule *rule, const uint16_t *name, size_t length);
