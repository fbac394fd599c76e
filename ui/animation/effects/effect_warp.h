// The warp effect display client: wraps another client and, once it has
// been sent a mesh (animatee property 61), draws a cached snapshot of the
// wrapped client through a warp grid built from the mesh.
//
// A mesh is a block of 32-bit words: columns, rows, then columns × rows
// pairs (x, y) in 16.16 fractions of the client's width and height, row by
// row; its size is (columns × rows + 1) × 8 bytes. Columns and rows are 2
// to 256 each.
#pragma once

#include <stdint.h>

#include "libraries/display/animatee.h"
#include "libraries/display/client.h"
#include "libraries/images/image_cache.h"
#include "libraries/platform/thread/pal_thread.h"

struct FXBuffer;
struct FXCore;
struct FX_Warp;
struct Wasp_Bitmap;

const uint32_t EffectWarp_Mesh = 61;
enum { EffectWarp_MaxSide = 256 };

struct EffectWarp_MeshHeader {
  int32_t columns, rows;
};

struct UnidispEffectWarp {
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispDisplayable displayable;
  Animatee animatee;
  IUnidispManClient manClient;
  Kelda_Context *ctx;
  UnidispClient *own;     // the client the manager knows
  UnidispClient *wrapped;
  Pal_Thread_Mutex mutex; // serialises render, updates and mesh messages
  int32_t snapshotWidth, snapshotHeight;
  Point offset;
  Wasp_Bitmap *snapshot;  // snapshot fields and entry under CacheMan_lock
  Wasp_Bitmap *mask;
  ImageCache_Entry entry;
  FXBuffer *buffer;
  int32_t *mesh;          // owned copy of the last mesh, or null
  size_t meshBytes;
  FXCore *core;
  FX_Warp *grid;          // built from the mesh at the next drawing
};

// 0; 1 when memory is exhausted or the FX context cannot be made; the
// mutex's error. *client null on failure.
int UnidispEffectWarp_create(Kelda_Context *ctx, UnidispClient *own, UnidispClient *wrapped,
                             UnidispClient *manager, UnidispClient **client);
// The byte size of a mesh with this header, or 0 when its columns or rows
// are outside 2 to 256.
size_t UnidispEffectWarp_meshBytes(int32_t columns, int32_t rows);
