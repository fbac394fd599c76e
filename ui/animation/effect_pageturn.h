// The page-turn display client: inserted around a control's display client
// by its effects layer while a page-turn value (properties 18-24) is set, it
// captures the control's content once into a bitmap and draws it curled at
// the current progress and angle straight into the screen through the
// page-curl renderer.
#pragma once

#include <stdint.h>

#include "libraries/display/animatee.h"
#include "libraries/display/client.h"
#include "ui/animation/fx_pageturn.h"

// The page-curl renderer's calls, through which the client reaches it.
struct Fx_PageturnApi {
  int (*create)(int32_t radius, float angle, uint32_t colour, int32_t curlWidth, int32_t shadowX,
                int32_t shadowY, int32_t fade, Fx_Pageturn **renderer);
  void (*destroy)(Fx_Pageturn *renderer);
  void (*setAngle)(Fx_Pageturn *renderer, float angle);
  void (*setOptions)(Fx_Pageturn *renderer, uint32_t colour, int32_t curlWidth, int32_t shadowX,
                     int32_t shadowY, int32_t fade);
  int (*renderAlpha)(Fx_Pageturn *renderer, int32_t progress, const Wasp_Bitmap *page,
                     const Wasp_Bitmap *pageAlpha, Wasp_Bitmap *destination,
                     Wasp_Bitmap *destinationAlpha, const Point *offset, const BoundingBox *clip,
                     int store);
};
// Test seam: the page-turn clients made on ctx's engine reach the renderer
// through api (null: the Fx_Pageturn_* functions again); other engines are
// untouched. 0, or Error_OutOfMemory.
int UnidispEffectPageturn_Test_setRenderer(Kelda_Context *ctx, const Fx_PageturnApi *api);

enum {
  EffectPageturn_Progress = 18,
  EffectPageturn_Angle = 19, // units of pi / 32768 radians
  EffectPageturn_Option1 = 20,
  EffectPageturn_Option5 = 24
};

struct UnidispEffectPageturn {
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispDisplayable displayable;
  IUnidispManClient manClient;
  Animatee animatee;
  Kelda_Context *ctx;
  UnidispClient *layered;
  UnidispClient *content;
  Fx_Pageturn *renderer;
  const Fx_PageturnApi *api; // the renderer's calls on the client's engine
  int32_t captureWidth, captureHeight;
  Point captureOffset;
  Wasp_Bitmap *snapshot;
  Wasp_Bitmap *mask;
  int stale;      // the content changed since the capture
  int optionsSet; // one of properties 20-24 arrived
  int32_t progress;
  int32_t angle;
  int32_t options[5];
};

// 0, 1 when memory runs out, or the renderer's error; *client null on
// failure. Answers "unidisp.ref-man", "unidisp.displayable",
// "unidisp.man-client" and "unidisp.animatee".
int UnidispEffectPageturn_create(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content,
                                 UnidispClient *manager, UnidispClient **client);
