// The GIF decoder alone behind the image framework (fuzz_image_format.h).
// Seeds: the corpus's gif/ folder.
#include "libraries/images/gif/gif_decoder.h"
#define FUZZ_IMAGE_DECODER Image_Gif_getDecoder
#include "fuzz/fuzz_image_format.h"
