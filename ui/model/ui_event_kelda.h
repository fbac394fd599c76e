// Key codes of the user-interface layer and their translation to and from
// the document engine's key codes.
//
// The UI layer numbers its special keys from 0x10001 upwards; ordinary
// characters keep their character codes below 0x10000. The document engine
// numbers the same keys 1 to 22. The controls layer has a third set for the
// cursor keys (UIKey_Ctl*), which its own code maps onto the UI codes.
#pragma once

enum {
  UIKey_Up = 0x10001, // the four cursor keys of the UI layer
  UIKey_Down = 0x10002,
  UIKey_Left = 0x10003,
  UIKey_Right = 0x10004
};

// The cursor and selection keys as the controls layer numbers them.
enum {
  UIKey_CtlUp = 0xFFFF01,
  UIKey_CtlDown = 0xFFFF02,
  UIKey_CtlLeft = 0xFFFF03,
  UIKey_CtlRight = 0xFFFF04,
  UIKey_CtlSelect = 0xFFFF05
};

// The engine code of a UI code; characters below 0x10000 are unchanged;
// 0 for a UI code without an engine code.
int UIEventKelda_keyTranslateToKelda(int key);
// The UI code of an engine code; codes without one are unchanged.
int UIEventKelda_keyTranslateFromKelda(int key);
// Turns a cursor key by a rotation kind (1 a quarter turn, -1 the other
// way, 2 a half turn); other keys and kinds are unchanged.
int UIEventKelda_rotateKey(int key, int kind);
// Undoes UIEventKelda_rotateKey with the same kind.
int UIEventKelda_unrotateKey(int key, int kind);
