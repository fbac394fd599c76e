// The scrapbook blade: the blade that keeps the one clip the user cut or
// copied out of the document (the scrap), shown as a picture of the clip.
// The file viewer adds clips to it (cut, copy, a selection dragged onto a
// blade's scrapbook option) and pastes its scrap back.
//
// This is the plain form: it holds the scrap and shows its picture; the
// open-book pages, the scrap's text and dragging the scrap out again belong
// to the full blade.
#pragma once

#include <stdint.h>

#include "app/blades/blades/blade.h"

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Image;
struct UE2Error;
struct UE2FileViewerClip;

typedef struct ScrapbookBlade {
  Blade base;
  struct UE2FileViewerClip *scrap; // owned, or null
  struct UE2Image *picture;        // the scrap's picture in the content panel, or null
  int liveScrapOver;
} ScrapbookBlade;

// Application and dismiss callback required ("ScrapbookBlade_create invalid
// params"). *out is cleared first.
struct UE2Error *ScrapbookBlade_create(struct UE2Application *application, struct UE2Control *window,
                                       Blade_DismissCallback dismissCallback, void *ownerData, ScrapbookBlade **out);
// Null is ignored; the scrap goes with the blade.
void ScrapbookBlade_destroy(ScrapbookBlade *blade);
// Makes clip the scrap (the blade owns it from then on, also on failure
// after the cut); the previous scrap is destroyed first. With
// cutFromDocument the dragged selection is removed from the document; a
// failure there leaves no scrap, returns the error and hands the clip back
// to the caller.
struct UE2Error *ScrapbookBlade_addScrap(ScrapbookBlade *blade, struct UE2FileViewerClip *clip, int cutFromDocument);
// Destroys the scrap and its picture; null is ignored.
void ScrapbookBlade_destroyScrap(ScrapbookBlade *blade);
struct UE2FileViewerClip *ScrapbookBlade_getScrap(ScrapbookBlade *blade);
struct UE2Panel *ScrapbookBlade_getPanel(ScrapbookBlade *blade);
int ScrapbookBlade_isLiveScrapOverBlade(ScrapbookBlade *blade);
void ScrapbookBlade_setLiveScrapOverBlade(ScrapbookBlade *blade, int over);
// Whether the application's blade manager shows the blade; 0 for null.
int ScrapbookBlade_isVisible(ScrapbookBlade *blade);
int ScrapbookBlade_updateSelection(ScrapbookBlade *blade);
