// The PresentationML reader's entry: its start and stop with the OOXML
// agent (agent/ooxml_agent.h), and the translation of a presentation or
// slideshow package, by the direct reader (pptx.h) or the DOM-based one
// (ppml_dom.h) as the "OoxmlDirect" setting chooses.
#pragma once

#include "libraries/platform/error.h"

struct Kelda_Context;
struct DocumentAgent;
struct Ooxml_Context;

enum {
  // Presentationml_initialise without engine context or agent.
  Presentationml_Err_MissingArgument = Error_OpcUtil + 3
};

int Presentationml_initialise(struct Kelda_Context *ctx, struct DocumentAgent *agent);
void Presentationml_finalise(void);
int Presentationml_translateDoc(struct Ooxml_Context *ooxml);
// The direct reader translates every slide up front: a page asked for later
// is not supported (9); nothing is kept to clean up.
int Presentationml_Direct_translatePage(void *doc, int page);
void Presentationml_Direct_cleanupContext(void *doc);

// The presentation readers.
int Presentationml_Direct_translateDoc(struct Ooxml_Context *ooxml);
int Presentationml_Indirect_translateDoc(struct Ooxml_Context *ooxml);
int Presentationml_Indirect_translatePage(void *doc, int page);
void Presentationml_Indirect_cleanupContext(void *doc);
