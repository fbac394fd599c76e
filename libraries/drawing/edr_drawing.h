// The drawing information of a document (pictures, shapes and their ids), in
// its least form: documents carry none, and there is nothing to free for a
// drawing group. The drawing subsystem proper makes it real.
#pragma once

#include <stdint.h>

struct Edr;
struct Edr_Object;

typedef struct Edr_DrawingInfo Edr_DrawingInfo;

// Releases what a drawing group keeps outside its style rules.
void Edr_Drawing_finaliseObj(struct Edr *doc, struct Edr_Object *group);
// Null allowed.
void Edr_DrawingInfo_destroy(Edr_DrawingInfo *info);
// Gives group the document's next shape id: 0, or 19 when the document has
// no drawing information (always, in this form).
int Edr_Drawing_assignShapeId(struct Edr *doc, void *unused, struct Edr_Object *group);
// A shape type was added to the document's drawing: 0.
int Edr_Drawing_shapeTypeAdded(struct Edr *doc);
// The drawing defaults of a new shape group: 0.
int Edr_Drawing_setShapeDefaults(struct Edr *doc, struct Edr_Object *group);

// ---- Picture setters, least form (the pictures API proper replaces this
// block): each writes its properties on the picture group's attribute style
// rule, made when missing. Keywords are style value codes; lengths 16.16.

// Sets KeldaImageAnchorVertical, KeldaImageAnchorHorizontal, Top and Left,
// each replacing an earlier value. 16 for a missing document or group.
int Edr_Obj_setPicturePosition(struct Edr *doc, struct Edr_Object *picture, uint16_t verticalAnchor,
                               uint16_t horizontalAnchor, int32_t top, int32_t left);
// Sets KeldaTextWrapping, KeldaTextWrappingType and Zindex: each argument
// that is not 0 replaces its property, each that is 0 removes it.
int Edr_Obj_setPictureTextWrap(struct Edr *doc, struct Edr_Object *picture, uint16_t wrapping,
                               uint16_t wrappingType, int32_t zIndex);
