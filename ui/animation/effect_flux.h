// The Flux display client: inserted around a control's display client by its
// effects layer while a transition runs, it draws each frame of the
// transition through the Flux module at the current progress (property 77).
// The first render at a non-zero size captures both panels (the settings'
// partner, incoming, and the control's content, outgoing); a resize or a
// change of screen rotation captures them again at the next render. Until
// that first render the client answers 0 to a get of EffectFlux_FrameDrawn,
// so the progress can wait for it.
#pragma once

#include <stdint.h>

#include "libraries/display/animatee.h"
#include "libraries/display/client.h"
#include "libraries/platform/thread/pal_thread.h"
#include "ui/animation/flux_settings.h"

struct UnidispEffectFlux {
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispDisplayable displayable;
  IUnidispManClient manClient;
  Animatee animatee;
  Kelda_Context *ctx;
  UnidispClient *layered; // the control's client as its manager sees it
  UnidispClient *content; // the control's own client record
  Unidisp_WaspContext *drawing;
  Pal_Thread_Mutex mutex; // progress, size, rotation, instance and captures
  int rendering;
  int drawn;        // a frame has been drawn (or its captures failed)
  int32_t progress; // 0..0x10000
  int rotation;     // of the screen the instance was made for
  int32_t width, height;
  FluxInstance *instance;
  EffectFluxSettings settings;
};

// 0, 1 when memory runs out, or the mutex's error; *client null on failure.
// The client answers "unidisp.ref-man", "unidisp.displayable",
// "unidisp.man-client" and "unidisp.animatee".
int UnidispEffectFlux_create(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content,
                             UnidispClient *manager, UnidispClient **client);
