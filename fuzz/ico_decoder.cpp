// The ICO decoder alone behind the image framework (fuzz_image_format.h).
// Seeds: the corpus's ico/ folder.
#include "libraries/images/ico/ico_decoder.h"
#define FUZZ_IMAGE_DECODER Image_Ico_getDecoder
#include "fuzz/fuzz_image_format.h"
