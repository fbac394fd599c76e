// The drawing layer of a binary workbook: the drawing group of the globals,
// each sheet's drawing with the OBJ and TXO records interleaved with it,
// cell notes and hyperlinks, and the placing of the sheet's shapes, pictures
// and text boxes over its cells.
//
// A sheet drawing is gathered from its MSODRAWING and CONTINUE records into
// one buffer; each OBJ and TXO met on the way becomes an entry of the
// reader's client-data list, tagged with the number of drawing bytes held
// when it arrived. The drawing reader asks for the client data of every
// empty client record and gets a copy of the entry at that position. The
// copy holds no pointers: text and runs stay with the list entry and are
// reached through the entry's index while the list lives.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Escher_ClientSlot;
struct Escher_Shape;
struct Edr_Object;
struct BoundingBox;
typedef struct Ole_stream Ole_stream;
typedef struct CompactTable CompactTable;
typedef struct CompactTable_AttachedObject CompactTable_AttachedObject;
typedef struct Excel_Reader Excel_Reader;

// Object types of an OBJ record that change what is done with it.
enum { Excel_Obj_Chart = 5, Excel_Obj_Picture = 8, Excel_Obj_Comment = 25 };

typedef struct Excel_Obj {
  uint16_t id;
  uint32_t type;
  void *data;           // nothing is kept yet: charts and picture data are skipped
  Excel_Reader *reader; // the reader an embedded chart is read under
  uint32_t start;       // stream offset of the OBJ header
  uint32_t end;         // just past the OBJ and all read with it
} Excel_Obj;

typedef struct Excel_TxoRun {
  uint32_t first; // first character
  uint16_t font;  // BIFF font index
} Excel_TxoRun;

typedef struct Excel_Txo {
  uint16_t textLength;
  uint16_t *text; // textLength units and a 0, or null
  uint16_t runCount;
  Excel_TxoRun *runs;
  uint16_t rotation;
  uint16_t options; // bits 1-3 horizontal, 4-6 vertical alignment
  uint32_t start, end;
} Excel_Txo;

enum { Excel_ClientData_Txo = 0, Excel_ClientData_Obj = 1 };

typedef struct Excel_ClientData {
  uint32_t position; // drawing bytes held when the record arrived
  int32_t kind;      // Excel_ClientData_*
  uint32_t index;    // this entry's place in its list
  uint32_t generation; // the list it belongs to
  union {
    Excel_Txo txo;
    Excel_Obj obj;
  } payload;
} Excel_ClientData;

typedef struct Excel_ClientDataList {
  uint32_t count, capacity;
  uint32_t generation;
  Excel_ClientData *entries;
} Excel_ClientDataList;

typedef struct Excel_HlinkEntry {
  uint16_t firstRow, lastRow, firstColumn, lastColumn;
  uint16_t *target; // the link's address when it is a URL or a path, or null
  uint32_t position; // stream offset of the HLINK header
} Excel_HlinkEntry;

typedef struct Excel_NoteEntry {
  uint32_t row, column;
  uint32_t position; // stream offset of the NOTE header
  uint32_t objectId;
} Excel_NoteEntry;

// The data of a note attached to a sheet table.
typedef struct Excel_NoteData {
  uint32_t objectId;
  uint32_t position;
  CompactTable *table;
} Excel_NoteData;

/* ---- records ---- */

// Skips a substream (a chart, a module) from after its BOF to its closing
// EOF, nested substreams included; 0x3200 beyond 4 levels.
int Excel_skipSubstream(Ole_stream *stream);

// The OBJ whose header was just read (its body of length bytes follows).
// A chart object's substream and a picture's IMDATA records are consumed.
// 0, 1, 0x3200 (no BOF after a chart object, IMDATA interrupted) or a
// stream error.
int Excel_readObj(Ole_stream *stream, Excel_Obj *obj, uint16_t version, uint32_t length);
void Excel_Obj_finalise(Excel_Obj *obj);
// Finalises and frees count records, then the array.
void Excel_deleteObjs(Excel_Obj **objs, uint32_t count);
// The TXO whose header was just read, with its CONTINUE records. On
// failure nothing stays allocated.
int Excel_readTxo(Ole_stream *stream, uint32_t length, Excel_Txo *txo);
void Excel_Txo_finalise(Excel_Txo *txo);
// The range and target of an HLINK body. 0, 17 for a body shorter than
// the range, 1 out of memory.
int Excel_readHlink(const uint8_t *body, uint32_t length, Excel_HlinkEntry *entry);
// Destructors naming the hyperlink and note kinds of attached objects.
void Excel_Hlink_destructor(CompactTable_AttachedObject *object);
// Marks the note's comment shape in its sheet's drawing as deleted.
void Excel_Note_destructor(CompactTable_AttachedObject *object);

/* ---- drawings ---- */

// The drawing group whose MSODRAWINGGROUP header was just read.
int Excel_readDgg(Excel_Reader *reader, uint32_t length);
// One sheet drawing from the MSODRAWING whose header was just read, with
// the OBJ and TXO records among its continuations. 0, 1, 17 (no drawing
// group), 0x3200 or a stream error.
int Excel_readDg(Excel_Reader *reader, uint32_t length);
// Finalises every entry of the client-data list and frees it.
int Excel_rcd_destroy(Excel_Reader *reader);
// The reader's current drawing as objects under parent, placed over the
// cells of table. Per-shape failures are dropped; 0.
int Excel_Escher_emitDg(Excel_Reader *reader, CompactTable *table, struct Edr_Object *parent);
// The box of an 18-byte cell anchor over table (1/65536 inch, margins
// included): 0, or 16 for a short anchor or an empty table.
int Excel_anchorToBox(const CompactTable *table, const uint8_t *anchor, uint32_t length, double leftMargin,
                      double topMargin, struct BoundingBox *box);

// Callbacks handed to the drawing reader.
int shapeCallback(void *reader, struct Edr_Object *parent, struct Escher_Shape *shape, const struct BoundingBox *box,
                  int32_t rotation);
int readClientDataCallback(void *reader, struct Escher_ClientSlot *slot);
