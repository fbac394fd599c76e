// Placing pictures at the selection, in its least form: a document holds no
// selection, so nothing can be placed, and a picture that cannot be placed
// stays its caller's to free.
#pragma once

#include <stdint.h>

struct Edr;
struct Edr_Object;
struct Url;

// Adds the picture at url, sized height by width, to slide number slide:
// 9 for documents that are not presentations, and for every document in
// this form.
int Edr_Sel_addImageToSlideFromUrl(struct Edr *doc, const struct Url *url, int32_t height, int32_t width,
                                   int32_t slide);
// Clears the selection: 0 (there is none).
int Edr_Sel_clear(struct Edr *doc);
// Pastes the detached picture group at the selection in one change: 19
// (no selection); the group stays the caller's.
int Edr_Sel_insertPicture(struct Edr *doc, struct Edr_Object *picture);
