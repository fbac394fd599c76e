// The presentation library's test seams on one engine: one record for the
// reader, the save and the slide writer, found on the engine context
// (platform/runtime/kelda_seams.h). The engine has none until a test sets a
// seam; other engines in the process are untouched by it.
#pragma once

#include "libraries/platform/runtime/kelda_seams.h"

struct DA_Ooxml_Step;

struct Ppml_Seams {
  struct Kelda_Seams header;
  int injectedWhere, injectedCode;   // Ppml_Save_Test_injectFailure
  int forceRewrite;                  // Pptx_Save_Slide_Test_forceRewrite
  int countReads;                    // Ppml_Test_countReads: the counts below are kept
  int lastLayoutReads, lastMasterReads; // the last translation's part reads
  const struct DA_Ooxml_Step *agentSteps; // DA_Ooxml_Test_setSteps
};

// ctx's record, or null when no test set a seam on its engine.
struct Ppml_Seams *Ppml_seams(struct Kelda_Context *ctx);
// ctx's record, made when absent; null when out of memory.
struct Ppml_Seams *Ppml_makeSeams(struct Kelda_Context *ctx);
