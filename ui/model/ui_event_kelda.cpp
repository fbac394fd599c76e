#include "ui/model/ui_event_kelda.h"

namespace {

struct KeyPair {
  int ui;
  int engine;
};

const KeyPair Keys[] = {
    {0x10001, 3},  {0x10002, 4},  {0x10003, 1},  {0x10004, 2},  {0x10005, 22}, {0x10006, 21},
    {0x10007, 16}, {0x10009, 15}, {0x1000B, 17}, {0x1000C, 18}, {0x1000D, 19}, {0x1000E, 20},
    {0x1000F, 9},  {0x10010, 6},  {0x10011, 10}, {0x10012, 5},  {0x10013, 7},  {0x10014, 8},
};

// Where each cursor key goes, by kind: rows 1, 2, -1; columns up, down,
// left, right.
const int Rotate[3][4] = {{0x10004, 0x10003, 0x10001, 0x10002},
                          {0x10002, 0x10001, 0x10004, 0x10003},
                          {0x10003, 0x10004, 0x10002, 0x10001}};

int row(int kind) { return kind == 1 ? 0 : kind == 2 ? 1 : kind == -1 ? 2 : -1; }

} // namespace

int UIEventKelda_keyTranslateToKelda(int key) {
  if (key >= 0 && key < 0x10000) return key;
  for (const KeyPair &p : Keys)
    if (p.ui == key) return p.engine;
  return 0;
}

int UIEventKelda_keyTranslateFromKelda(int key) {
  for (const KeyPair &p : Keys)
    if (p.engine == key) return p.ui;
  return key;
}

int UIEventKelda_rotateKey(int key, int kind) {
  int r = row(kind);
  if (r < 0 || key < UIKey_Up || key > UIKey_Right) return key;
  return Rotate[r][key - UIKey_Up];
}

int UIEventKelda_unrotateKey(int key, int kind) {
  // The inverse of a quarter turn is the quarter turn the other way; a half
  // turn is its own inverse.
  return UIEventKelda_rotateKey(key, kind == 1 ? -1 : kind == -1 ? 1 : kind);
}
