// The GIF decoder: GIF87a and GIF89a files. The first frame is decoded
// into the framework's bitmap with an alpha plane when the frame has a
// transparent index; the frame is placed on the logical screen and areas it
// does not cover are transparent. A picture decoded in the background (flag
// 0x8 without 0x1) with more frames becomes an animation: the first frame is
// published at once, the rest one per step on the detached worker into a
// ring of three frames, each drawn over the composite its predecessor's
// disposal leaves, at the delays of their graphic controls, for the passes
// the looping extension asks (once without it). With flag 0x2000000 (low
// memory) the decode records where each frame ends instead; the framework
// then has the current frame rendered when it is claimed, replayed from the
// frames it builds on.
#pragma once

#include <stdint.h>

#include "libraries/images/image_decoder.h"
#include "libraries/platform/error.h"

enum {
  Image_Gif_Err_NoConverter = Error_Gif + 0x01,  // no converter, or a pixel size other than 2 or 4
  Image_Gif_Err_CodeSize = Error_Gif + 0x02,     // LZW minimum code size outside 1-8
  Image_Gif_Err_NoColourTable = Error_Gif + 0x03, // [unsupported] neither a local nor a global colour table, a variant not read
  Image_Gif_Err_Signature = Error_Gif + 0x04,
  Image_Gif_Err_Truncated = Error_Gif + 0x05,     // the data ended inside a block
  Image_Gif_Err_BadBlock = Error_Gif + 0x06,      // unrecognised introducer while sizing a GIF87a file
  Image_Gif_Err_EmptyFrame = Error_Gif + 0x07     // frame of zero width or height
};

Image_DecoderOps *Image_Gif_getDecoder(void);
int Image_Gif_initialise(Kelda_Context *ctx);
void Image_Gif_finalise(Image_DecoderOps *self);
// 100 for a GIF87a or GIF89a signature when flags has 4, else 0.
int Image_Gif_recognise(int *score, Image_OptionFn option, void *optionData, const uint8_t *bytes, int count,
                        uint32_t flags);
int Image_Gif_getDimensions(Kelda_Context *ctx, void *instance, struct EStream *stream, Image_DecodeData *dd,
                            Image_OptionFn option, void *optionData);
int Image_Gif_convert(Kelda_Context *ctx, void *contextWord, void *instance, struct EStream *stream,
                      Image_DecodeData *dd, const Image_DecodeParams *params);
int Image_Gif_formatInfo(void);
int Image_Gif_initialiseContext(Kelda_Context *ctx, Image_DecodeData *dd, uint32_t flags, void **contextWord);
void Image_Gif_finaliseContext(Image_DecodeData *dd, void *contextWord);
// Low-memory animations (flag 0x2000000): without advance, the clock time
// at which the frame after the current one is due; with advance, moves on
// to it (after the last frame, to the first of the next pass) and gives the
// time the one after is due and the passes completed. 0 once the passes
// the file asks for are played.
int Image_Gif_frameAlarm(Image_DecodeData *dd, void *contextWord, int advance, uint32_t *timeMs, int *loop);
// A stop rewinds the animation to its first frame at clock 0.
int Image_Gif_animCtrl(Kelda_Context *ctx, void *contextWord, Image_DecodeData *dd, int command);
// Reads the stream to its end through its buffer (so that data still
// arriving is fetched) and seeks back to where it was; the stream's error
// if reading failed. A stream that cannot seek or tell its position is left
// as it is (0).
int Image_Gif_Stream_bufferAll(struct EStream *stream);
// The LZW decoder of one frame's image data (from its minimum code size to
// its block terminator): rows go to the writer the frame set up. 0, a
// stream error, 8706 for a bad code size, 1 out of memory.
struct Image_Gif_Writer;
int Image_Gif_Lzw_decoder(struct EStream *stream, struct Image_Gif_Writer *writer);
// Lowers *width so that x + width stays within screenWidth, and *height
// likewise; either pointer may be null.
void Image_Gif_clipFrameToScreen(int32_t screenWidth, int32_t screenHeight, int32_t x, int32_t y, int32_t *width,
                                 int32_t *height);
