// The decoder contract: the thirteen slots a decoder fills, the decode data
// each pass hands it, and the services it calls from its getDimensions and
// convert to report the size, get the bitmap to decode into and report
// progress.
//
// A decode pass opens the source, recognises the format among the
// registered decoders, then reads the size or runs convert, retrying one
// level smaller when memory runs out. Decoders never touch an instance
// directly.
#pragma once

#include <stdint.h>

#include "libraries/images/image.h"

struct EStream;
struct Wasp_Bitmap;
struct Image_Frame;

typedef struct Image_DecodeData Image_DecodeData;

// The last argument of convert.
typedef struct Image_DecodeParams {
  uint32_t flags; // the instance's information flags
  int colourFormat;
  int alphaFormat;
  Image_OptionFn option;
  void *optionData;
} Image_DecodeParams;

struct Image_DecoderOps {
  int (*initialise)(Kelda_Context *ctx);
  void (*finalise)(Image_DecoderOps *self);
  // Must always write *score (0-100); 100 ends the search.
  int (*recognise)(int *score, Image_OptionFn option, void *optionData, const uint8_t *bytes, int count,
                   uint32_t flags);
  int (*initialiseInstance)(Kelda_Context *ctx, void **instanceWord);
  void (*finaliseInstance)(Kelda_Context *ctx, void *instanceWord);
  int (*initialiseContext)(Kelda_Context *ctx, Image_DecodeData *dd, uint32_t flags, void **contextWord);
  void (*finaliseContext)(Image_DecodeData *dd, void *contextWord);
  int (*getDimensions)(Kelda_Context *ctx, void *instanceWord, struct EStream *stream, Image_DecodeData *dd,
                       Image_OptionFn option, void *optionData);
  int (*convert)(Kelda_Context *ctx, void *contextWord, void *instanceWord, struct EStream *stream,
                 Image_DecodeData *dd, const Image_DecodeParams *params);
  // Low-memory animations (creation flag 0x2000000), after the pass that
  // detached: without advance, the clock time (ms) at which the next frame
  // is due; with advance, moves on to the next frame and gives the time the
  // one after it is due and, when loop is not null, its loop number. 1
  // while the animation goes on, 0 once it has ended (the current frame
  // stays). convert called with both 0x1000000 and 0x2000000 in the flags
  // renders the current frame into one frame and publishes it.
  int (*frameAlarm)(Image_DecodeData *dd, void *contextWord, int advance, uint32_t *timeMs, int *loop);
  int (*animCtrl)(Kelda_Context *ctx, void *contextWord, Image_DecodeData *dd, int command);
  int (*formatInfo)(void);
  void (*streamClose)(Kelda_Context *ctx, void *instanceWord, struct EStream *stream);
};

// What one decode pass knows; zeroed at its start.
struct Image_DecodeData {
  Image_Imdec *imdec;
  int32_t outWidth, outHeight; // after the decoder's own halvings
  int32_t subsampleLimit;
  int32_t extraShift; // halvings the framework applies to the decoder's rows
  int32_t destWidth, destHeight;
  int32_t resolution;
  int32_t colourFormat, alphaFormat;
  int32_t stripeRows; // 0: the decoder writes the whole bitmap
  int32_t updateCount;
  uint32_t nextUpdate;
  int32_t dirty[4]; // x0, y0, x1, y1
  struct Wasp_Bitmap *stripe, *stripeAlpha;
  int32_t stripeRow;
  int32_t level;          // total halvings
  int32_t requestedLevel; // raised after running out of memory
  int32_t frameToggle;
  int32_t dynamic; // dynamic subsampling asked by the pass's caller
  // A claim's scaling target, or null. With a target and stripes the pass
  // decodes only the part of the picture that scaling to the target's size
  // needs for its sub-box, at the smallest size not below the target.
  const Image_Transform *target;
  // With a target and stripes: the size after every halving and the part of
  // it the stored bitmap holds (x0, y0, x1, y1, rows down).
  Image_Transform reduced;
  // The part of the output the stored bitmap covers, in output pixels (x0,
  // y0, x1, y1, rows down, exclusive ends); the whole output without a
  // target.
  int32_t outputBox[4];
  // Set by writesEveryRow for the next getBitmap.
  int32_t everyRow;
  // The colour bitmap getBitmap left unfilled, or null: its rows from
  // rowsWritten on are filled with the background (fillZero: with zero)
  // when convert returns.
  struct Wasp_Bitmap *unfilled;
  int32_t fillZero;
  int32_t rowsWritten; // whole rows reported from the top down
  int32_t rowsSinceClock; // rows reported since the clock was last read
  int32_t rowsSinceYield; // rows reported since the thread last yielded
  int32_t stripeReduced;  // the stripes being returned hold their block means already
};

// Reports the full size. The decoder's halving capacity is *halvings (0
// when null); on return *halvings is how many it must apply. A decoder that
// writes in stripes (stripe rows > 0) serves a claim's target: the picture
// is halved (by the decoder first, then up to three times by the framework)
// while it stays at least the target's size, and only the part scaling
// needs is stored. Status 0x400000 says the picture has an alpha plane.
// 0x1C05 for a side of 0 or above 65535, 0x1C04 when the size changed after
// it became final, or the option callback's error.
int Image_Decoder_setDimensions(Image_DecodeData *dd, int32_t width, int32_t height, int32_t resolution,
                                int32_t stripeRows, int32_t fixedShift, int32_t *halvings, uint32_t status);
// The whole stored bitmap (and alpha plane when alpha is not null) to
// decode into, pre-filled with the background. 0x1C0E when the framework
// must reduce rows, 0x1C16 when too large.
int Image_Decoder_getBitmap(Image_DecodeData *dd, struct Wasp_Bitmap **bitmap, int colourFormat,
                            struct Wasp_Bitmap **alpha, int alphaFormat, int transparent);
// Tells the framework that the decoder writes every row of the next
// getBitmap's colour bitmap whole, from the top down, before it reports the
// row with moreDecoded. Where no one can see the bitmap until convert
// returns, it is then not pre-filled; rows not reported by then are filled
// with the background.
void Image_Decoder_writesEveryRow(Image_DecodeData *dd);
// As getBitmap, for a decoder that writes in stripes (stripe rows given to
// setDimensions). Rows go into stripe bitmaps that returnStripe moves into
// the stored bitmap when the framework adds halvings (b5g6r5 colour, g8
// alpha; other formats give 0x1C0E) or when the pass serves a claim's
// target; otherwise getStripe hands out the stored bitmap itself. The output
// box, when asked, is the part of the output (x0, y0, x1, y1 in output
// pixels, rows down, exclusive ends) the stored bitmap covers: a decoder may
// skip what lies outside it (rows and columns it decodes anyway are
// dropped).
int Image_Decoder_stripeBitmap(Image_DecodeData *dd, int colourFormat, int alphaFormat, int wantAlpha,
                               int transparent, int32_t *outputBox);
// The bitmap to write output rows from row on into, and how many rows it
// takes. With stripe bitmaps: a stripe (its first row is row); without: the
// stored bitmap itself and the whole output height (row must then be 0; any
// other row gives 0 and leaves the outputs as they were).
int Image_Decoder_getStripe(Image_DecodeData *dd, struct Wasp_Bitmap **bitmap, struct Wasp_Bitmap **alpha,
                            int32_t row, int32_t *rows);
// Hands a written stripe back: stripe bitmaps are reduced into the stored
// bitmap; the stored bitmap itself needs nothing.
int Image_Decoder_returnStripe(Image_DecodeData *dd, struct Wasp_Bitmap *bitmap, struct Wasp_Bitmap *alpha);
// Before returnStripe, with the framework's halvings (extraShift > 0) on a
// b5g6r5 stripe (and a g8 alpha stripe): the decoder reduced the rows
// itself, writing each block's mean where the framework's reducers would
// (row k << extraShift, column j of the stripe for block k, j), so
// returnStripe only moves them. Holds for the next returnStripe only.
void Image_Decoder_stripeReduced(Image_DecodeData *dd);
// Progress; 51 when the thread is asked to shut down, which it checks (and
// yields) once per 16 rows reported. Notifies the handles at most every 100
// calls or 500 ms (the clock is read once per 16 rows reported), and
// whenever the whole image is dirty.
int Image_Decoder_moreDecoded(Image_DecodeData *dd, int32_t x, int32_t y, int32_t width, int32_t height);
void Image_Decoder_addFlags(Image_DecodeData *dd, uint32_t flags);
void Image_Decoder_setTransparent(Image_DecodeData *dd, int on);
void Image_Decoder_setOrientation(Image_DecodeData *dd, uint8_t orientation);
void Image_Decoder_requestPersistentStream(Image_DecodeData *dd);
void Image_Decoder_closeStream(Image_DecodeData *dd);
void Image_Decoder_removeAlphaBitmap(Image_DecodeData *dd);
int Image_Decoder_isThumbnail(Image_DecodeData *dd);
int Image_Decoder_getMaxAnimLoops(Image_DecodeData *dd);

/* ---- detached decoding and animation ---------------------------------------------------------- */

// Results of the frame services (not failures).
enum {
  Image_Anim_NothingToDo = Error_Image + 0x07, // come back when a frame is freed
  Image_Anim_MoreToDo = Error_Image + 0x08,    // come back at once
  Image_Anim_FrameReady = Error_Image + 0x14   // a frame was published
};

// Animation commands handed to animCtrl: 0x1 the play state changed, 0x2
// playing, 0x4 stopped (rewind to the first frame).
enum { Image_AnimCommand_Changed = 0x1, Image_AnimCommand_Playing = 0x2, Image_AnimCommand_Rewind = 0x4 };

// Called during convert: the picture continues on the detached worker,
// which calls convert again for each frame step.
void Image_Decoder_detach(Image_DecodeData *dd);
// Makes the ring of frames (at least 2) of the destination size and starts
// the animation clock. 0x1C04 when the bitmap made so far differs in size or
// format, or 1.
int Image_Decoder_initAnimation(Image_DecodeData *dd, int wantAlpha, int colourFormat, int alphaFormat,
                                int frames);
// A free frame to draw the next picture into, held by the decoder. On the
// detached worker: 0x1C08 every other call (others get their turn), 0x1C07
// when no frame is free. Elsewhere it waits for a free frame (51 on a
// shutdown request).
int Image_Decoder_newFrame(Image_DecodeData *dd, struct Image_Frame **frame, struct Wasp_Bitmap **bitmap,
                           struct Wasp_Bitmap **alpha);
// Shows frame at timeMs on the animation clock (after frames of an equal
// time); arms the clock's alarm.
int Image_Decoder_publishFrame(Image_DecodeData *dd, struct Image_Frame *frame, uint32_t timeMs, int loop);
void Image_Decoder_doneFrame(Image_DecodeData *dd, struct Image_Frame *frame);
// 0 for an unpublished frame; else 0x1C07 on the detached worker, or waits
// until the frame has been shown and expired.
int Image_Decoder_expireFrame(Image_DecodeData *dd, struct Image_Frame *frame);
// Leaves only the current frame shown, at time 0 (a rewound animation).
void Image_Decoder_flushFrames(Image_DecodeData *dd);
