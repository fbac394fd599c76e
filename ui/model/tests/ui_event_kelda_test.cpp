/*
 * Pins the key code conversion in both directions with a table of pairs, then the turning of arrow
 * keys. Codes outside the table follow a different rule in each direction, so they are checked one
 * by one. The rotation test turns each key and turns it back, which also covers keys that have no
 * direction.
 */
#include "ui/model/ui_event_kelda.h"

#include <gtest/gtest.h>

TEST(KeyTranslation, TableRoundTripsAndOutsidersFollowTheirRules) {
  const int ui[] = {0x10001, 0x10002, 0x10003, 0x10004, 0x10005, 0x10006, 0x10007, 0x10009, 0x1000B,
                    0x1000C, 0x1000D, 0x1000E, 0x1000F, 0x10010, 0x10011, 0x10012, 0x10013, 0x10014};
  const int engine[] = {3, 4, 1, 2, 22, 21, 16, 15, 17, 18, 19, 20, 9, 6, 10, 5, 7, 8};
  for (int i = 0; i < 18; i++) {
    EXPECT_EQ(UIEventKelda_keyTranslateToKelda(ui[i]), engine[i]) << ui[i];
    EXPECT_EQ(UIEventKelda_keyTranslateFromKelda(engine[i]), ui[i]) << engine[i];
  }
  EXPECT_EQ(UIEventKelda_keyTranslateToKelda(0x41), 0x41);
  // Unlisted codes just above 0x10000 become 0 instead of passing through unchanged as 0x41 does.
  EXPECT_EQ(UIEventKelda_keyTranslateToKelda(0x10008), 0);
  EXPECT_EQ(UIEventKelda_keyTranslateToKelda(0x1000A), 0);
  EXPECT_EQ(UIEventKelda_keyTranslateToKelda(0x10015), 0);
  for (int k = 11; k <= 14; k++) EXPECT_EQ(UIEventKelda_keyTranslateFromKelda(k), k);
}

TEST(KeyTranslation, RotationsComposeAndUndo) {
  EXPECT_EQ(UIEventKelda_rotateKey(UIKey_Up, 1), UIKey_Right);
  EXPECT_EQ(UIEventKelda_rotateKey(UIKey_Left, 2), UIKey_Right);
  EXPECT_EQ(UIEventKelda_rotateKey(UIKey_Right, -1), UIKey_Up);
  const int kinds[] = {1, -1, 2, 0, 3, 7};
  for (int key : {(int)UIKey_Up, (int)UIKey_Down, (int)UIKey_Left, (int)UIKey_Right, 0x41, 0x10005}) {
    int k = key;
    for (int i = 0; i < 4; i++) k = UIEventKelda_rotateKey(k, 1);
    EXPECT_EQ(k, key);
    EXPECT_EQ(UIEventKelda_rotateKey(UIEventKelda_rotateKey(key, 1), -1), key);
    for (int kind : kinds)
      EXPECT_EQ(UIEventKelda_unrotateKey(UIEventKelda_rotateKey(key, kind), kind), key);
  }
  // Kind 3 is no rotation: the key comes back as it went in.
  EXPECT_EQ(UIEventKelda_rotateKey(UIKey_Up, 3), UIKey_Up);
}
