/*
 * Answers each picture call with a fixed code, leaving the document unchanged and the picture
 * passed in with its caller.
 */
#include "libraries/editing/edr_sel_picture.h"

#include "libraries/platform/error.h"

int Edr_Sel_addImageToSlideFromUrl(Edr *doc, const Url *url, int32_t height, int32_t width, int32_t slide) {
  (void)doc, (void)url, (void)height, (void)width, (void)slide;
  return 9;
}

int Edr_Sel_clear(Edr *doc) {
  (void)doc;
  return 0;
}

int Edr_Sel_insertPicture(Edr *doc, Edr_Object *picture) {
  (void)doc, (void)picture;
  return Error_NotFound;
}
