// A synthetic decoder for the image framework's tests. Its data: "SYN",
// a score byte, width and height as 16-bit little-endian numbers, then a
// pixel value. What it does is set by the test through SyntheticControl.
#pragma once

#include <stdint.h>

#include <vector>

#include "libraries/images/image_decoder.h"

struct SyntheticControl {
  int format = 7;            // formatInfo's answer; 0: no formatInfo slot
  int capacity = 0;          // halvings the decoder can do itself
  int stripeRows = 0;
  int oomBelowLevel = -1;    // convert runs out of memory while the level is below this
  int failWith = 0;          // convert's result after setDimensions
  bool takeBitmap = true;    // convert asks for its bitmap
  bool wantAlpha = false;
  int recogniseCalls = 0;
  int converts = 0;
  std::vector<int> levelsTried;
};

// A decoder record (engine heap) driven by control; register it with
// Image_registerDecoder.
Image_DecoderOps *Synthetic_getDecoder(SyntheticControl *control);
// The bytes of a synthetic picture.
std::vector<uint8_t> Synthetic_picture(int score, int width, int height, uint8_t pixel);
// Forgets every record made (call before each test).
void Synthetic_reset();
