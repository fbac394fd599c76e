// The document-model receivers of the metafile player (WMF_parse) and the
// metafile document agent, which opens a .wmf or .emf file as a one-page
// document through them.
#pragma once

#include <stdint.h>

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr.h"
#include "libraries/render/compact_path.h"
#include "libraries/styles/edr_style.h"
#include "libraries/wmf/wmf.h"

// The caller word of the receivers.
typedef struct WMF_EdrOutput {
  Edr *doc;
  Edr_Obj group;             // the group WMF_parse made
  Edr_Obj cacheGroup;        // the group the cached text style is valid for
  WMF_OutputStyle cache;     // the last text style sent (own face-name copy)
  Edr_Style_Property scratch;
  CompactPath_Builder builder;
  uint32_t fill, line;       // the path attributes in force
  int32_t fillRule, width;
  int originReset;
} WMF_EdrOutput;

extern const WmfOutputCallbacks WMF_edrCallbacks;

int setEdrCpStyle(void *state, struct Wasp_Path **path, int inBracket, const WMF_OutputStyle *style);
int createEdrPath(void *state, struct Wasp_Path **path, const WMF_OutputStyle *style);
int setEdrTextStyle(void *state, const WMF_OutputStyle *style, int rtl);
int createEdrText(void *state, const WMF_OutputStyle *style, int32_t escapement, int32_t x, int32_t y,
                  const uint16_t *text, int32_t count);
int createEdrBitmap(void *state, const WMF_OutputStyle *style, int32_t width, int32_t height, uint8_t **buffer,
                    size_t dibLength, const int32_t rect[4], const struct Wasp_Transform *transform);
int popEdrClipPath(void *state);
int intersectEdrClipRect(void *state, const int32_t rect[4], const WmfOutputCallbacks *callbacks);
int selectEdrClipPath(void *state, const struct Wasp_Path *path, const WmfOutputCallbacks *callbacks);
int setEdrOrigin(void *state);

/* ---- the metafile document agent ---- */

int DA_Wmf_initialise(Kelda_Context *ctx, DocumentAgent *agent);
void DA_Wmf_finalise(Kelda_Context *ctx, DocumentAgent *agent);
// 100 for application/x-msmetafile, image/x-wmf and image/x-emf (any case).
int DA_Wmf_evaluateMimeType(Kelda_Context *ctx, DocumentAgent *agent, const uint16_t *mime, int *score);
// 0..100; a non-zero score sets the file type 32.
int DA_Wmf_evaluateContent(Kelda_Context *ctx, DocumentAgent *agent, struct File *file, int *score,
                           uint32_t *fileType);
// Builds the one-page document; closes file in every case.
int DA_Wmf_translate(Kelda_Context *ctx, DocumentAgent *agent, void *loadData, struct File *file, void *doc,
                     void *rootGroup);
