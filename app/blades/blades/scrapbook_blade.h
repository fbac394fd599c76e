// The scrapbook blade: the blade that keeps the one clip the user cut,
// copied or dragged out of the document (the scrap). On the phone layouts
// it is an open book: the scrap's picture lies on the left page, tilted a
// little when it is slightly too wide, and its text on the right page. The
// scrap's text also goes to the system clipboard. The picture can be
// dragged out again as a live scrap and dropped into the document; a live
// scrap dragged onto the blade is cut from the document and becomes the
// scrap.
//
// The file viewer adds clips (cut, copy, a selection dropped on a blade's
// scrapbook option) and pastes the scrap back.
#pragma once

#include <stdint.h>

#include "app/blades/blades/blade.h"

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Image;
struct UE2TextField;
struct UE2Error;
struct UE2FileViewerClip;

typedef struct ScrapbookBlade {
  Blade base;
  struct UE2Image *leftPage;          // phone layouts only
  struct UE2Image *rightPage;         // phone layouts only
  struct UE2FileViewerClip *scrap;    // owned, or null
  struct UE2Image *picture;           // the scrap's picture, or the placeholder when it has none
  struct UE2TextField *textField;     // the scrap's text
  struct UE2Panel *holder;            // holds the picture and the hit image; dragged out
  struct UE2Image *hitImage;          // transparent, the holder's size
  int32_t holderX, holderY;           // where a drag out starts
  int liveScrapOver;                  // a live scrap is over the blade
} ScrapbookBlade;

// Control IDs of the blade's controls.
enum {
  ScrapbookBlade_LeftPageId = 1,
  ScrapbookBlade_RightPageId = 4,
  ScrapbookBlade_HolderId = 5,
  ScrapbookBlade_HitImageId = 6,
  ScrapbookBlade_PictureId = 7,
  ScrapbookBlade_TextFieldId = 8
};

// Application and dismiss callback required ("ScrapbookBlade_create invalid
// params"). *out is cleared first.
struct UE2Error *ScrapbookBlade_create(struct UE2Application *application, struct UE2Control *window,
                                       Blade_DismissCallback dismissCallback, void *ownerData, ScrapbookBlade **out);
// Null is ignored; the scrap goes with the blade.
void ScrapbookBlade_destroy(ScrapbookBlade *blade);
// Makes clip the scrap; the previous scrap is destroyed first. With
// cutFromDocument the dragged selection is first removed from the
// document: a failure there leaves no scrap, returns the error and leaves
// the clip with the caller. Once the clip is taken the blade owns it, also
// when showing it fails (the error is returned, the scrap stays pasteable).
struct UE2Error *ScrapbookBlade_addScrap(ScrapbookBlade *blade, struct UE2FileViewerClip *clip, int cutFromDocument);
// Destroys the scrap's controls and the clip; null is ignored.
void ScrapbookBlade_destroyScrap(ScrapbookBlade *blade);
struct UE2FileViewerClip *ScrapbookBlade_getScrap(ScrapbookBlade *blade);
// The blade panel: where live scraps are dropped.
struct UE2Panel *ScrapbookBlade_getPanel(ScrapbookBlade *blade);
int ScrapbookBlade_isLiveScrapOverBlade(ScrapbookBlade *blade);
void ScrapbookBlade_setLiveScrapOverBlade(ScrapbookBlade *blade, int over);
// Whether the application's blade manager shows the blade; 0 for null.
int ScrapbookBlade_isVisible(ScrapbookBlade *blade);
int ScrapbookBlade_updateSelection(ScrapbookBlade *blade);

// How a picture of pictureWidth × pictureHeight fits an area of
// areaWidth × areaHeight: the width may overshoot by 7 %, in which case the
// picture is tilted. A side of 0 sets no bound.
typedef struct ScrapbookBlade_Fit {
  uint32_t scale;          // percent, at most 100
  uint32_t width, height;  // the scaled size
  int32_t rotation;        // 0, or 355 when the scaled width overshoots the area
  int32_t raise;           // how far the area moves up for a tilted picture
} ScrapbookBlade_Fit;
void ScrapbookBlade_fitPicture(uint32_t areaWidth, uint32_t areaHeight, uint32_t pictureWidth,
                               uint32_t pictureHeight, ScrapbookBlade_Fit *fit);
