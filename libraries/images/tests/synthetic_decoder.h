// A synthetic decoder for the image framework's tests. Its data: "SYN",
// a score byte, width and height as 16-bit little-endian numbers, then a
// pixel value. What it does is set by the test through SyntheticControl.
#pragma once

#include <stdint.h>

#include <vector>

#include "libraries/images/image_decoder.h"
#include "libraries/platform/thread/pal_thread.h"

struct SyntheticControl {
  int format = 7;            // formatInfo's answer; 0: no formatInfo slot
  int capacity = 0;          // halvings the decoder can do itself
  // Stripe rows > 0: convert writes through stripeBitmap and getStripe a
  // pattern of its output coordinates (Synthetic_patternAt) instead of the
  // pixel value, only over the output box it is given.
  int stripeRows = 0;
  bool reportAlpha = false; // setDimensions says the picture has an alpha plane
  std::vector<std::vector<int32_t>> outputBoxes; // each stripe decode's
  std::vector<int32_t> storedWidths;             // each decode's stored bitmap
  int rowsWritten = 0;
  int oomBelowLevel = -1;    // convert runs out of memory while the level is below this
  int failWith = 0;          // convert's result after setDimensions
  int64_t oomAboveBytes = 0; // > 0: out of memory for a stored b5g6r5 bitmap above this
  bool takeBitmap = true;    // convert asks for its bitmap
  // >= 0: convert says it writes every row, then writes and reports this
  // many rows from the top (one by one) and stops without an error.
  int everyRowUpTo = -1;
  bool wantAlpha = false;
  int recogniseCalls = 0;
  int converts = 0;
  std::vector<int> levelsTried;
  // A convert that, once its bitmap is filled, signals started and waits
  // (interruptibly) on gate: a decode caught in the middle.
  Pal_Thread_Semaphore *started = nullptr;
  Pal_Thread_Semaphore *gate = nullptr;
  int interrupted = 0; // waits on gate cut short by a shutdown request
  // Animation: frames > 0 publishes that many frames, delay ms apart, pixel
  // value + frame index, in a ring of ring frames; the first is published by
  // the first pass, which detaches (when detach is set) for the rest.
  int frames = 0;
  uint32_t delay = 100;
  int ring = 2;
  bool detach = true;
  int loopFrom = 0;   // frames from this index on carry loop number 1
  int pixel = 0;      // the first frame's value
  int published = 0;
  int steps = 0;      // convert calls on the detached worker
  std::vector<int> stepResults;
  bool hasAnimCtrl = true;
  int animCtrlCalls = 0;
  int lastCommand = 0;
};

// A decoder record (engine heap) driven by control; register it with
// Image_registerDecoder.
Image_DecoderOps *Synthetic_getDecoder(SyntheticControl *control);
// The bytes of a synthetic picture.
std::vector<uint8_t> Synthetic_picture(int score, int width, int height, uint8_t pixel);
// The stripe mode's colour (b5g6r5) and alpha at output pixel (x, y).
uint16_t Synthetic_patternAt(int32_t x, int32_t y);
uint8_t Synthetic_alphaAt(int32_t x, int32_t y);
// Forgets every record made (call before each test).
void Synthetic_reset();
