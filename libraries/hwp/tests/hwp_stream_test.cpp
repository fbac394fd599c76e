/*
 * Checks that the five listed Hangul error codes fall in the same error block as Error_Hangul.
 */
#include <gtest/gtest.h>

#include "libraries/hwp/hwp_internal.h"
#include "libraries/platform/error.h"

TEST(HangulErrors, CodesLieInTheirBlock) {
  for (int code : {Hangul_Err_Malformed, Hangul_Err_EmptyName, Hangul_Err_Version, Hangul_Err_Missing,
                   Hangul_Err_Password})
    EXPECT_EQ(ERROR_BLOCK(code), ERROR_BLOCK(Error_Hangul));
}
