// The settings of one Flux transition and the creation of its instance.
//
// EffectFluxSettings is filled through animatee messages (the properties
// below) by whoever drives a transition, and embedded both in a control's
// effects layer and in the Flux display client. EffectFluxSettings_fluxCreate
// captures both panels (the partner, incoming, as side A; the control's
// content, outgoing, as side B) and creates the transition instance, choosing
// the module and its parameter word from the transition type, the flags and
// the screen rotation. Captures are bitmaps on bitmap screens and textures on
// GPU screens.
#pragma once

#include <stdint.h>

#include "ui/animation/flux.h"

struct Kelda_Context;
struct UnidispClient;
struct Unidisp_WaspContext;
struct Wasp_Screen;
struct Animatee;

// Animatee properties of a transition.
enum {
  EffectFlux_Type = 69,
  EffectFlux_Flags = 70,
  EffectFlux_Partner = 71,
  EffectFlux_Width = 72,
  EffectFlux_Height = 73,
  EffectFlux_X = 74,
  EffectFlux_Y = 75,
  EffectFlux_Repeats = 76,
  EffectFlux_Progress = 77, // handled by the display client and the effects layer
  EffectFlux_InnerShadow1 = 78,
  EffectFlux_InnerShadow2 = 79,
  EffectFlux_OuterShadow = 80,
  EffectFlux_ReverseColour = 81,
  EffectFlux_Darkening = 82,
  // Get only, answered by the Flux display client: 1 once it has drawn a
  // frame of the transition (its captures made, or failed), else 0.
  EffectFlux_FrameDrawn = 85
};

// The page-turn shading handed to the high-quality page-turn module.
struct EffectFluxPageSettings {
  int32_t innerShadow[2];
  int32_t outerShadow;
  uint32_t reverseColour; // alpha in bits 24-31
  int32_t darkening;
};

struct EffectFluxSettings {
  struct UnidispClient *partner; // display client of the incoming panel
  int32_t width, height;         // the incoming panel's area (unrotated)
  int32_t x, y;                  // its origin inside its full extent
  struct Wasp_Bitmap *incomingBitmap;
  struct Wasp_Bitmap *incomingMask; // null when the capture is opaque
  struct Wasp_Bitmap *outgoingBitmap;
  struct Wasp_Bitmap *outgoingMask;
  struct Gpu_Texture *incomingTexture;
  struct Gpu_Texture *outgoingTexture;
  int32_t repeats;
  uint32_t type;  // bits 0-15 code, 16-19 repeats, 20 reverse, 21 alternative
  uint32_t flags; // bit 0 alternative (and transparent), bits 1-3 module options
  EffectFluxPageSettings page;
};

// Every word zero or null.
void EffectFluxSettings_initialise(EffectFluxSettings *settings);
// A set (bit 31 clear, size 0) stores the value of a property of the table;
// a get (bit 31 set, size 4) writes it to the 32-bit integer value points
// to. 1 when handled, else 0 (another size, the progress, a property outside
// the table, a get of the partner, which does not fit 32 bits).
int EffectFluxSettings_updateSettings(EffectFluxSettings *settings, uint32_t message, intptr_t value,
                                      int32_t size);
// Replays the settings into the animatee; the partner is forgotten once the
// animatee took it.
void EffectFluxSettings_sendSettings(EffectFluxSettings *settings, struct Animatee *animatee);
// 1 when the transition type can be drawn with textures.
int EffectFluxSettings_gpuSupported(const EffectFluxSettings *settings);
// The module index and parameter word for the settings at a screen
// rotation; 0 or 8 for a type outside the tables.
int EffectFluxSettings_selectModule(const EffectFluxSettings *settings, int rotation, int *module,
                                    uint32_t *parameter);
// Captures both panels (incoming: the partner at the settings' size;
// outgoing: content at width x height) for the screen and creates the
// instance. 0 or an error; on failure the captures made stay in the settings.
int EffectFluxSettings_fluxCreate(struct Kelda_Context *ctx, EffectFluxSettings *settings,
                                  int width, int height, struct Wasp_Screen *screen,
                                  struct Unidisp_WaspContext *dc, struct UnidispClient *content,
                                  int opacity, FluxInstance **instance);
// Frees the four capture bitmaps and destroys the instance (when given);
// the textures stay for the next capture.
void EffectFluxSettings_fluxDestroy(struct Kelda_Context *ctx, EffectFluxSettings *settings,
                                    FluxInstance *instance);
// Frees the captures, clears repeats and type and destroys both textures.
void EffectFluxSettings_finalise(EffectFluxSettings *settings);
