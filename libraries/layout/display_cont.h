// Display containers: how a page's chain of containers is drawn, costed and
// drawn for a stereo eye.
//
// A container (the layout's Layout_Container) holds layout objects (kind 0)
// or child containers (kind 4), a transform from container to document
// space, a background and a clip list whose intersection clips it. A single
// axis-aligned rectangle clip only narrows the pixel clip; any other clip
// list is scan-converted into an edge-buffer mask through which an
// offscreen copy of the container is composited. The walk starts at the
// last opaque container covering the whole area, since those before it are
// hidden. Decorations (locked per container) are drawn after every
// container's content. The caller keeps the chain unchanged during a call.
#pragma once

#include <stdint.h>

#include "libraries/layout/page_list.h"
#include "libraries/render/renderer.h"

struct Wasp_Path;
struct Wasp_Screen;
struct DisplayList;

typedef Layout_Container DisplayCont;
typedef Edr_Layout_Clip Clip;

// Routine called per leaf container by DisplayCont_iterate.
typedef int (*DisplayCont_Fn)(Kelda_Context *ctx, DisplayCont *container,
                              const struct Wasp_Transform *view, Renderer_Target *target,
                              Renderer_Options *options, void *user);

// 0, 8 when an argument is null, or the first error.
int DisplayCont_draw(Kelda_Context *ctx, DisplayCont *container, const struct Wasp_Transform *view,
                     Renderer_Target *target, Renderer_Options *options);
int DisplayCont_drawStereo(Kelda_Context *ctx, DisplayCont *container,
                           const struct Wasp_Transform *view, Renderer_Target *target,
                           Renderer_Options *options, int32_t eyeOffset);
// 0, 8, 4871 once the total passes the cost limit, or the first cost error;
// *cost holds the total so far.
int DisplayCont_getCost(Kelda_Context *ctx, DisplayCont *container,
                        const struct Wasp_Transform *view, Renderer_Target *target,
                        Renderer_Options *options, uint32_t *cost);
int DisplayCont_iterate(Kelda_Context *ctx, DisplayCont *container,
                        const struct Wasp_Transform *view, Renderer_Target *target,
                        Renderer_Options *options, DisplayCont_Fn fn, void *user);
int DisplayCont_drawOne(Kelda_Context *ctx, DisplayCont *container,
                        const struct Wasp_Transform *view, Renderer_Target *target,
                        Renderer_Options *options, void *user);
int DisplayCont_drawOneDecorations(Kelda_Context *ctx, DisplayCont *container,
                                   const struct Wasp_Transform *view, Renderer_Target *target,
                                   Renderer_Options *options, void *user);
// user points at the eye offset (int32_t).
int DisplayCont_drawOneStereo(Kelda_Context *ctx, DisplayCont *container,
                              const struct Wasp_Transform *view, Renderer_Target *target,
                              Renderer_Options *options, void *user);
// The container's pixel box: its box within its clips' boxes (or through
// its transform when it has no clips), then through view.
void DisplayCont_getClipBox(Kelda_Context *ctx, const DisplayCont *container,
                            const struct Wasp_Transform *view, const struct Wasp_Screen *screen,
                            int32_t originX, int32_t originY, BoundingBox *box);

/* ---- construction ------------------------------------------------------------------------------- */

// A container holding list's objects (the list record is freed), with box
// (null: the max box) and a background word (red, green, blue, opacity
// bytes from the lowest). Null when out of memory (the list is untouched).
DisplayCont *DisplayCont_create(struct DisplayList *list, const BoundingBox *box,
                                uint32_t background);
// Moves list's objects after the last object of the chain's last container.
void DisplayCont_appendDl(DisplayCont *container, struct DisplayList *list);
// Pushes a clip; the container takes path and transform. 0 or 1.
int DisplayCont_addClip(DisplayCont *container, struct Wasp_Path *path,
                        struct Wasp_Transform *transform, int32_t fillRule, int32_t x, int32_t y);
int DisplayCont_setClip(DisplayCont *container, struct Wasp_Path *path,
                        struct Wasp_Transform *transform, int32_t fillRule, int32_t x, int32_t y);
void DisplayCont_clearClip(DisplayCont *container);
void DisplayCont_clearObjects(DisplayCont *container);
// The whole chain with transforms, objects, owned blocks and clips.
void DisplayCont_destroy(DisplayCont *container);
void Clip_destroy(Clip *clip);
DisplayCont *DisplayCont_getLast(DisplayCont *container);
void DisplayCont_append(DisplayCont *container, DisplayCont *other);
uint32_t DisplayCont_makeColour(uint32_t value);
