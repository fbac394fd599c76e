// The BMP decoder alone behind the image framework (fuzz_image_format.h).
// Seeds: the corpus's bmp/ folder.
#include "libraries/images/bmp/bmp_decoder.h"
#define FUZZ_IMAGE_DECODER Image_Bmp_getDecoder
#include "fuzz/fuzz_image_format.h"
