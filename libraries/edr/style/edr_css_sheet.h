// The CSS style sheet reader: whole style sheets (with their "@import"
// rules) read into a document's style sheets, from text, a URL or an open
// file. The declaration and value parsing under it is the styles library's
// (libraries/styles/css.h).
#pragma once

#include <stdint.h>

#include "libraries/styles/css.h"

// Parses a style sheet of length units (-1: 0-terminated) into sheet,
// interning selector keys in document's dictionary. "@import" URLs are
// resolved against baseUrl (none: imports are passed over) and handed to
// importCallback when given; otherwise each imported sheet is read at once
// and added to the document. Imports nest at most 8 deep, skip a URL
// already on the chain of importing sheets, and a sheet from a remote base
// imports no local file. 0 or the error code.
int css_parse(Kelda_Context *context, struct Edr *document, const struct Url *baseUrl, const uint16_t *text,
              long length, struct Edr_StyleSheet *sheet, Css_ImportCallback importCallback, void *importData);
// Reads the style sheet at url (taken over) through the cache into sheet,
// with the document's address as the referrer when it allows. 0 or the
// error code.
int css_readStyleSheet(Kelda_Context *context, struct Edr *document, struct Url *url, struct Edr_StyleSheet *sheet);
// Parses an open file as a style sheet: the file's final address becomes
// the sheet's source, its text is decoded by the encoding it declares or
// shows, and url (taken over) is the base of its imports.
int css_readStyleSheetFh(Kelda_Context *context, struct Edr *document, struct Url *url, struct File *file,
                         struct Edr_StyleSheet *sheet, Css_ImportCallback importCallback, void *importData);
// 1 when the comma-separated media list [text, end) names all or screen.
int css_checkMedia(const uint16_t *text, const uint16_t *end);
