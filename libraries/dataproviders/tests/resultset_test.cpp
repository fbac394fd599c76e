// The result-set window over the in-memory driver, result sets and rows.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/dataproviders/tests/fake_driver.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

// Each test doubles as a leak check: the byte count is taken before the provider context is made
// and compared after it is gone. The result set has to be destroyed before that context, as
// TearDown does.
class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine = KeldaTest_context();
    before = Pal_Mem_Test_allocatedBytes();
    ASSERT_EQ(DataProviderContext_initialise(engine, &ctx), 0);
    FakeDriver_reset(&fake);
  }
  void TearDown() override {
    if (rs != nullptr) DataProvider_Base_destroy(&rs->base);
    DataProviderContext_finalise(ctx);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  }
  // A result set over the fake table, its window set up by the query.
  void open() {
    // Tests that change the fake table, such as its row count or backward loading, do so before
    // calling this, so the window is set up over the changed table.
    ASSERT_EQ(DataProvider_ResultSet_create(ctx, &rs), 0);
    DataProvider_Statement *s = nullptr;
    ASSERT_EQ(DataProvider_Statement_create(ctx, &s), 0);
    ASSERT_EQ(FakeDriver_prepare(nullptr, "select", s), 0);
    ASSERT_EQ(DataProvider_Statement_Call_executeQuery(s, rs), 0);
    DataProvider_Statement_Call_destroy(&s);
    // The statement has just been destroyed, so the result set must not keep its pointer to it.
    // The window taken next still belongs to the result set and goes with it.
    rs->statement = nullptr;
    w = rs->window;
  }
  // The id of the current row, or 0 without one.
  int current() {
    // Ids start at 1, the row at index 0 having id 1, so 0 is free to mean that there is no
    // current row.
    int32_t id = 0;
    return ResultSetWindow_getInt(w, 1, &id) == 0 ? id : 0;
  }
  Kelda_Context *engine = nullptr;
  DataProviderContext *ctx = nullptr;
  DataProvider_ResultSet *rs = nullptr;
  ResultSetWindow *w = nullptr;
  FakeDriver fake;
  size_t before = 0;
};

// The model: a plain array of 1,000 rows and a 0-based cursor (-1 before,
// n after).
struct Model {
  int n = 1000;
  // The cursor has n + 2 places: -1, the rows 0 to 999, and 1000 for after the last.
  int at = -1;
  bool onRow() const { return at >= 0 && at < n; }
};

// Each step makes the same random move on the window and on the model, then compares them. The
// fixed seed repeats the same moves on every run, so a step number from a failure message can be
// found again.
TEST_F(WindowTest, EveryNavigationLandsWhereAPlainArraySays) {
  open();
  Model m;
  std::mt19937 random(7);
  for (int step = 0; step < 3000; step++) {
    int op = (int)(random() % 8);
    // The range is -100 to 1099, so moveTo gets rows that exist as well as targets before the
    // first and after the last.
    int arg = (int)(random() % 1200) - 100;
    int err = 0;
    switch (op) {
    case 0:
      err = ResultSetWindow_next(w);
      // Past the end the cursor stays where it is: from 999 it goes to 1000, and from 1000 it does
      // not move.
      m.at = m.at >= m.n ? m.n : m.at + 1;
      break;
    case 1:
      if (m.at < 0) {
        EXPECT_EQ(ResultSetWindow_previous(w), DataProvider_Err_NoRow);
        continue;
      }
      err = ResultSetWindow_previous(w);
      m.at--;
      break;
    case 2:
      err = ResultSetWindow_first(w);
      m.at = 0;
      break;
    case 3:
      err = ResultSetWindow_last(w);
      m.at = m.n - 1;
      break;
    case 4:
      err = ResultSetWindow_moveTo(w, arg);
      // moveTo counts rows from 1, the model from 0: 1 lands on index 0 and 1000 on index 999.
      // Anything above 1000 ends after the last row.
      if (arg >= 1 && arg <= m.n) m.at = arg - 1;
      else if (arg > m.n) m.at = m.n;
      else {
        EXPECT_EQ(err, DataProvider_Err_NoRow); // at once, nothing moves
        continue;
      }
      break;
    case 5: {
      int k = (int)(random() % 400) - 200;
      int from = m.at;
      err = ResultSetWindow_moveBy(w, k);
      int64_t t;
      // A move by 0 changes nothing in the model, and its result is not compared.
      if (k == 0) continue;
      // The distance counts from the nearest edge when there is no current row. From after the
      // last, -3 gives 1000 - 3 = 997, the row with id 998; from before the first, 1 gives index
      // 0. Moving further away from the rows is refused.
      if (from >= 0 && from < m.n) t = from + k;
      else if (from >= m.n && k < 0) t = m.n + k;
      else if (from < 0 && k > 0) t = k - 1;
      else {
        EXPECT_EQ(err, DataProvider_Err_NoRow);
        continue;
      }
      // A single step may leave the rows at the front: from index 0, -1 ends before the first. A
      // longer jump over the front is refused and the cursor stays, so from index 5 a move by -6
      // changes nothing. Over the end both kinds stop after the last: 990 + 50 becomes 1000.
      if (k == 1 || k == -1) {
        m.at = (int)(t < 0 ? -1 : t > m.n ? m.n : t);
      } else if (t < 0) {
        EXPECT_EQ(err, DataProvider_Err_NoRow);
        continue;
      } else {
        m.at = (int)(t >= m.n ? m.n : t);
      }
      break;
    }
    case 6:
      err = ResultSetWindow_beforeFirst(w);
      m.at = -1;
      break;
    default:
      err = ResultSetWindow_afterLast(w);
      m.at = m.n;
      break;
    }
    // Off the rows there is no id to compare, so a wrong position there shows once a later
    // relative move reaches a row.
    if (m.onRow()) {
      ASSERT_EQ(err, 0) << "step " << step << " op " << op;
      ASSERT_EQ(current(), m.at + 1) << "step " << step << " op " << op << " arg " << arg;
      ASSERT_EQ(ResultSetWindow_currentPos(w), m.at);
      // The limit shows that the window lets go of rows as it moves and does not collect all
      // 1,000.
      ASSERT_LE(ResultSetWindow_sizeLoaded(w), 200);
    }
  }
}

TEST_F(WindowTest, LastAndMoveToZeroEndWithoutABackwardLoader) {
  // Without a backward loader the window cannot fetch the rows ahead of those it holds, so going
  // back means starting again from the first row.
  fake.backward = false;
  open();
  EXPECT_EQ(ResultSetWindow_last(w), 0);
  EXPECT_EQ(current(), 1000);
  EXPECT_EQ(ResultSetWindow_moveTo(w, 0), DataProvider_Err_NoRow);
  EXPECT_EQ(ResultSetWindow_moveTo(w, 3), 0); // reloaded from the start
  EXPECT_EQ(current(), 3);
  // The move reports that there is no row but still takes effect: the position is after the last,
  // and the next move counts from there.
  EXPECT_EQ(ResultSetWindow_moveTo(w, 1001), DataProvider_Err_NoRow);
  EXPECT_EQ(w->position, ResultSetWindow_AfterLast);
  EXPECT_EQ(ResultSetWindow_moveBy(w, -3), 0); // counts back from the last row
  EXPECT_EQ(current(), 998);
}

TEST_F(WindowTest, AnEmptyResult) {
  fake.rows = 0;
  open();
  EXPECT_EQ(ResultSetWindow_next(w), DataProvider_Err_NoRow);
  // With no rows, the first next() goes straight from before the first to after the last.
  EXPECT_EQ(w->position, ResultSetWindow_AfterLast);
  EXPECT_EQ(ResultSetWindow_last(w), DataProvider_Err_NoRow);
  EXPECT_EQ(ResultSetWindow_first(w), DataProvider_Err_NoRow);
  int32_t id = 0;
  EXPECT_EQ(ResultSetWindow_getInt(w, 1, &id), DataProvider_Err_NoRow);
}

// The edits stay in the window until the cursor leaves the row, and each way of leaving has to
// send them to the driver exactly once. The lambdas give the moves that need an argument the same
// signature as the others.
TEST_F(WindowTest, EveryMoveWritesBackTheRowItLeaves) {
  open();
  struct {
    const char *name;
    int (*move)(ResultSetWindow *);
  } moves[] = {
      {"next", ResultSetWindow_next},
      {"previous", ResultSetWindow_previous},
      {"first", ResultSetWindow_first},
      {"last", ResultSetWindow_last},
      {"moveTo far", [](ResultSetWindow *x) { return ResultSetWindow_moveTo(x, 900); }},
      {"moveBy far back", [](ResultSetWindow *x) { return ResultSetWindow_moveBy(x, -400); }},
      {"moveBy", [](ResultSetWindow *x) { return ResultSetWindow_moveBy(x, 2); }},
      {"beforeFirst", ResultSetWindow_beforeFirst},
      {"afterLast", ResultSetWindow_afterLast},
  };
  int row = 500;
  for (const auto &m : moves) {
    ASSERT_EQ(ResultSetWindow_moveTo(w, row), 0);
    // Read after moveTo, so that just the write caused by the move under test is counted.
    int writes = fake.writes;
    ASSERT_EQ(ResultSetWindow_setString(w, 2, m.name), 0);
    ASSERT_EQ(ResultSetWindow_setInt(w, 3, -row), 0);
    EXPECT_EQ(m.move(w), 0) << m.name;
    EXPECT_EQ(fake.writes, writes + 1) << m.name;
    EXPECT_EQ(fake.lastWriteId, row) << m.name;
    EXPECT_STREQ(fake.names[row - 1], m.name);
    EXPECT_EQ(fake.sizes[row - 1], -row);
    // The changed columns only, never the id column.
    EXPECT_EQ(fake.lastColumns[0], 1);
    // The driver gets 0-based column numbers, ended by -1: columns 2 and 3 of the window arrive as
    // 1 and 2.
    EXPECT_EQ(fake.lastColumns[1], 2);
    EXPECT_EQ(fake.lastColumns[2], -1);
    // Each case edits a row of its own, 500, 503 and so on up to 524, so no case finds values left
    // by an earlier one.
    row += 3;
  }
  // An unchanged row is not written again.
  int writes = fake.writes;
  ResultSetWindow_next(w);
  ResultSetWindow_next(w);
  EXPECT_EQ(fake.writes, writes);
}

TEST_F(WindowTest, InsertUpdateAndDeleteReachTheDriver) {
  open();
  ASSERT_EQ(ResultSetWindow_moveTo(w, 10), 0);
  ASSERT_EQ(ResultSetWindow_insertRow(w), 0);
  ASSERT_EQ(ResultSetWindow_setInt(w, 3, 77), 0); // columns 1 and 2 made empty
  // The new row grows as far as the column being set: setting column 3 first adds 1 and 2.
  EXPECT_EQ(Single_Row_size(w->insertRow), 3);
  ASSERT_EQ(ResultSetWindow_updateRow(w), 0);
  EXPECT_EQ(fake.inserts, 1);
  // Unlike a write-back, an insert names column 2 as well, although nothing was ever set in it.
  EXPECT_EQ(fake.lastColumns[0], 1); // every column but the id column
  EXPECT_EQ(fake.lastColumns[1], 2);
  EXPECT_EQ(fake.lastColumns[2], -1);
  int32_t v = 0;
  EXPECT_EQ(ResultSetWindow_getInt(w, 3, &v), 0); // the inserted row is current
  EXPECT_EQ(v, 77);
  ASSERT_EQ(ResultSetWindow_moveTo(w, 20), 0);
  ASSERT_EQ(ResultSetWindow_deleteRow(w), 0);
  EXPECT_EQ(fake.deletes, 1);
  // The row after the deleted one becomes current, so the edit that follows goes to id 21, which
  // is index 20 of the fake table.
  EXPECT_EQ(current(), 21);
  ASSERT_EQ(ResultSetWindow_setString(w, 2, "changed"), 0);
  ASSERT_EQ(ResultSetWindow_updateRow(w), 0);
  // The insert and the delete have counters of their own; this one write is the changed name.
  EXPECT_EQ(fake.writes, 1);
  EXPECT_STREQ(fake.names[20], "changed");
}

TEST_F(WindowTest, TypedGettersAndSetters) {
  open();
  ASSERT_EQ(ResultSetWindow_moveTo(w, 5), 0);
  int32_t i = 0;
  int64_t l = 0;
  int type = 0, flag = -1;
  char text[32];
  int32_t len = 0;
  // The calls run while the table is being built, from top to bottom as a braced list guarantees,
  // and the results are compared afterwards. The shared variables keep what the last call to write
  // them left: the call by name comes after the other reads that use len, so len belongs to "Row
  // 5".
  const struct {
    const char *what;
    int result;
    int err;
  } cases[] = {
      {"getInt id", ResultSetWindow_getInt(w, 1, &i), 0},
      {"getLong size", ResultSetWindow_getLong(w, 3, &l), 0},
      {"getInt of a string", ResultSetWindow_getInt(w, 2, &i), DataProvider_Err_WindowType},
      {"getInt past the row", ResultSetWindow_getInt(w, 4, &i), DataProvider_Err_NoRow},
      {"getInt column 0", ResultSetWindow_getInt(w, 0, &i), DataProvider_Err_NoRow},
      {"getType", ResultSetWindow_getTypeOfValue(w, 2, &type), 0},
      {"isNull", ResultSetWindow_isNull(w, 2, &flag), 0},
      {"getString of an integer", ResultSetWindow_getString(w, 3, nullptr, &len), 0},
      {"getBlob of a string", ResultSetWindow_getBlob(w, 2, &len, nullptr), DataProvider_Err_WindowType},
      {"by name", ResultSetWindow_getStringByName(w, "name", text, &len), 0},
      {"unknown name", ResultSetWindow_getIntByName(w, "nope", &i), DataProvider_Err_WindowName},
      {"isNull unknown name", ResultSetWindow_isNullByName(w, "nope", &flag), DataProvider_Err_NoRow},
      {"setInt on a string", ResultSetWindow_setInt(w, 2, 3), DataProvider_Err_WindowType},
      {"set the id column", ResultSetWindow_setInt(w, 1, 3), DataProvider_Err_IdColumn},
      {"setString column far out", ResultSetWindow_setString(w, -2000000000, "x"), DataProvider_Err_NoRow},
      {"setIntByName", ResultSetWindow_setIntByName(w, "size", 9), 0},
      {"setBlob on an integer", ResultSetWindow_setBlob(w, 3, "ab", 2), DataProvider_Err_WindowType},
  };
  for (const auto &c : cases) EXPECT_EQ(c.result, c.err) << c.what;
  EXPECT_EQ(type, SingleRow_Type_String);
  EXPECT_EQ(flag, 0);
  EXPECT_STREQ(text, "Row 5");
  // Five characters and the terminating NUL.
  EXPECT_EQ(len, 6);
  ASSERT_EQ(ResultSetWindow_getString(w, 3, text, &len), 0); // setIntByName stored 9
  EXPECT_STREQ(text, "9");
  EXPECT_EQ(len, 2);
  // Naming columns while inserting is bounded too.
  ASSERT_EQ(ResultSetWindow_insertRow(w), 0);
  EXPECT_EQ(ResultSetWindow_setString(w, -2000000000, "x"), DataProvider_Err_NoRow);
  EXPECT_EQ(ResultSetWindow_setString(w, 2001, "x"), DataProvider_Err_NoRow);
  // A negative column number names a column instead of setting its value: -4 with "extra" gives
  // column 4 that name.
  EXPECT_EQ(ResultSetWindow_setString(w, -4, "extra"), 0);
  EXPECT_EQ(ResultSetWindow_getColumnFromName(w, "extra"), 4);
}

/* ---- result sets and rows ------------------------------------------------------------------ */

int validateVerdict = 1;
int clearAccepted = 0;
// The log gets the kind and column of each event, such as "1:2;" for changed data in column 2. A
// validation is refused through the return value, a transformation by clearing *e->accepted while
// still returning 1.
int handler(void *target, DataProvider_Base *, DataProvider_Event *e) {
  std::string *log = (std::string *)target;
  *log += std::to_string(e->kind) + ":" + std::to_string(e->column) + ";";
  if (e->kind == DataProvider_Event_Validate) return validateVerdict;
  if (e->kind == DataProvider_Event_Transform && clearAccepted) *e->accepted = 0;
  return 1;
}

TEST_F(WindowTest, AStandaloneRowNamesItsColumnsAndFiresEvents) {
  DataProvider_Row *row = nullptr;
  ASSERT_EQ(DataProvider_Row_create(ctx, &row), 0);
  std::string log;
  DataProvider_EventTarget t = {&log, 1, 7, handler};
  ASSERT_EQ(DataProvider_Base_setEventTarget(&row->base, &t, 1), 0);
  EXPECT_EQ(DataProvider_Row_Call_setString(row, -1, "title"), 0);
  EXPECT_EQ(DataProvider_Row_Call_setString(row, 1, "hello"), 0);
  // Each setString asks for validation first, kind 2, and then reports the change, kind 1. Naming
  // column 1 fires both as well, with the -1 that was passed in.
  EXPECT_EQ(log, "2:-1;1:-1;2:1;1:1;");
  char text[16];
  int32_t len = 0;
  EXPECT_EQ(DataProvider_Row_Call_getStringByName(row, "title", text, &len), 0);
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(len, 6);
  EXPECT_EQ(DataProvider_Row_Call_setInt(row, 3, 8), 0); // columns 1.. kept, 2 made NULL
  int flag = 0;
  EXPECT_EQ(DataProvider_Row_Call_isNull(row, 2, &flag), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(DataProvider_Row_Call_setLong(row, 3, 1), DataProvider_Err_RowType);
  EXPECT_EQ(DataProvider_Row_Call_setInt(row, 0, 1), DataProvider_Err_NoColumn);
  EXPECT_EQ(DataProvider_Row_Call_setString(row, -2000000000, "x"), DataProvider_Err_NoRow);
  // A refused validation keeps the new value.
  validateVerdict = 0;
  // The error does not mean that the old value is back: the reads below find "refused" in the
  // column.
  EXPECT_EQ(DataProvider_Row_Call_setString(row, 1, "refused"), DataProvider_Err_EventRefused);
  validateVerdict = 1;
  log.clear();
  clearAccepted = 1;
  EXPECT_EQ(DataProvider_Row_Call_getString(row, 1, text, &len), DataProvider_Err_EventRefused);
  clearAccepted = 0;
  EXPECT_EQ(DataProvider_Row_Call_getString(row, 1, text, &len), 0);
  EXPECT_STREQ(text, "refused");
  // The first read was refused, so the value does not count as transformed and the second read has
  // to ask again.
  EXPECT_EQ(log, "4:1;4:1;"); // fired again on the next read
  DataProvider_Base_destroy(&row->base);
}

TEST_F(WindowTest, ARowFromTheResultSetIsAViewOfItsRow) {
  open();
  ASSERT_EQ(DataProvider_ResultSet_Call_moveTo(rs, 42), 0);
  DataProvider_Row *row = nullptr;
  ASSERT_EQ(DataProvider_Row_create(ctx, &row), 0);
  ASSERT_EQ(DataProvider_ResultSet_Call_getRow(rs, row), 0);
  // Set through the row and read through the result set: both work on the same data. The change
  // also marks the row as changed, which is why the move to 900 writes it back.
  EXPECT_EQ(DataProvider_Row_Call_setInt(row, 3, 5), 0);
  int32_t v = 0;
  EXPECT_EQ(DataProvider_ResultSet_Call_getInt(rs, 3, &v), 0);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(DataProvider_Row_Call_setString(row, 3, "x"), DataProvider_Err_RowType);
  // The row stays readable after the window drops it; the change went back.
  ASSERT_EQ(DataProvider_ResultSet_Call_moveTo(rs, 900), 0);
  EXPECT_EQ(fake.sizes[41], 5);
  // The window may have dropped row 42 by now, but the Row object keeps its data alive until it is
  // destroyed.
  EXPECT_EQ(DataProvider_Row_Call_getIntByName(row, "id", &v), 0);
  EXPECT_EQ(v, 42);
  DataProvider_Base_destroy(&row->base);
  // Events of the result set: an unknown name still fires, for column -1.
  std::string log;
  DataProvider_EventTarget t = {&log, 1, 1, handler};
  ASSERT_EQ(DataProvider_Base_setEventTarget(&rs->base, &t, 1), 0);
  EXPECT_EQ(DataProvider_ResultSet_Call_fireDataChangedByName(rs, "nope"), 0);
  EXPECT_EQ(DataProvider_ResultSet_Call_fireDataChanged(rs, 2), 0);
  EXPECT_EQ(log, "1:-1;1:2;");
  int32_t size = 0;
  EXPECT_EQ(DataProvider_ResultSet_Call_getSize(rs, &size), 0);
  EXPECT_EQ(size, 1000);
  EXPECT_EQ(DataProvider_ResultSet_Call_useBitmapImageForColumn(rs, nullptr, 2), DataProvider_Err_NotSupported);
  EXPECT_EQ(DataProvider_ResultSet_Call_loadBlobFromImageFile(rs, "nope", "/x"), DataProvider_Err_RowName);
}

/* ---- image columns through the control hooks ------------------------------------------------ */

struct FakeBitmap {
  std::string source; // the bytes of the data blob it shows
  std::string jpeg;   // what it encodes
};
struct FakeBlob {
  std::string bytes;
};
// The blobs are made with new and not with Pal_Mem_malloc, so this counter watches over them in
// place of the fixture's byte count. Below zero would mean a blob destroyed twice.
int blobsAlive = 0;
// A context that is merely not null; the hooks in this test ignore it.
void *fbControlContext(void *) { return (void *)1; }
int fbBlobCreate(void *, void **blob) {
  *blob = new FakeBlob;
  blobsAlive++;
  return 0;
}
int fbBlobSet(void *blob, uint8_t *bytes, int32_t length) {
  ((FakeBlob *)blob)->bytes.assign((const char *)bytes, (size_t)length);
  // The hook takes over the bytes: it copies them and frees the buffer, so the caller must not
  // free it again.
  Pal_Mem_free(bytes);
  return 0;
}
void fbBlobDestroy(void **blob) {
  delete (FakeBlob *)*blob;
  *blob = nullptr;
  blobsAlive--;
}
int fbSetBlob(void *bitmap, void *blob) {
  ((FakeBitmap *)bitmap)->source = ((FakeBlob *)blob)->bytes;
  // The blob passes to the bitmap and is destroyed here once its bytes are copied. A caller that
  // destroyed it too would free it twice.
  fbBlobDestroy(&blob);
  return 0;
}
// On success the caller owns the buffer and frees it with Pal_Mem_free's allocator; one left
// behind would fail the byte count in TearDown. An empty jpeg stands for a bitmap without an
// image.
int fbJpeg(void *bitmap, int32_t *length, uint8_t **bytes) {
  const std::string &j = ((FakeBitmap *)bitmap)->jpeg;
  if (j.empty()) return 0x8E05;
  *length = (int32_t)j.size();
  *bytes = (uint8_t *)Pal_Mem_malloc(j.size());
  memcpy(*bytes, j.data(), j.size());
  return 0;
}
const DataProvider_ControlHooks FakeHooks = {nullptr, fbControlContext, fbBlobCreate, fbBlobSet,
                                             fbBlobDestroy, fbSetBlob, fbJpeg};

TEST_F(WindowTest, ImageColumnsMoveBytesBetweenBitmapsAndBlobs) {
  // The hooks sit in the engine's slot and not in the provider context, so the test removes them
  // itself at its end.
  DataProviders_slot(engine)->dataProviderControls = &FakeHooks;
  open();
  ASSERT_EQ(DataProvider_ResultSet_Call_insertRow(rs), 0);
  // The length is given because of the NUL in the middle: 2 + 4 + 1 + 5 = 12 bytes. Code that
  // measured the data with strlen would stop after 6.
  FakeBitmap picture{"", std::string("\xFF\xD8jpeg\0bytes", 12)};
  // The bitmap's JPEG data becomes the blob of column 4 of the insert row.
  EXPECT_EQ(DataProvider_ResultSet_Call_useBitmapImageForColumn(rs, &picture, 4), 0);
  ASSERT_EQ(DataProvider_ResultSet_Call_updateRow(rs), 0);
  int32_t length = 0;
  EXPECT_EQ(DataProvider_ResultSet_Call_getBlob(rs, 4, &length, nullptr), 0);
  EXPECT_EQ(length, 12);
  // And back: the column's bytes become another bitmap's source.
  FakeBitmap shown;
  EXPECT_EQ(DataProvider_ResultSet_Call_useColumnForBitmapImage(rs, &shown, 4), 0);
  EXPECT_EQ(shown.source, picture.jpeg);
  EXPECT_EQ(blobsAlive, 0);
  // A bitmap without an image, a column of no blob, an unknown name.
  FakeBitmap empty;
  // The hook's own error code comes back unchanged.
  EXPECT_EQ(DataProvider_ResultSet_Call_useBitmapImageForColumn(rs, &empty, 4), 0x8E05);
  ASSERT_EQ(DataProvider_ResultSet_Call_moveTo(rs, 5), 0);
  EXPECT_EQ(DataProvider_ResultSet_Call_useColumnForBitmapImage(rs, &shown, 2), DataProvider_Err_RowType);
  EXPECT_EQ(DataProvider_ResultSet_Call_useColumnByNameForBitmapImage(rs, &shown, "nope"), DataProvider_Err_RowName);
  EXPECT_EQ(DataProvider_ResultSet_Call_useBitmapImageForColumn(rs, &picture, 0), DataProvider_Err_NoColumn);
  EXPECT_EQ(blobsAlive, 0);
  DataProviders_slot(engine)->dataProviderControls = nullptr;
}

// A row's image column shown through the hooks, with each of its engine
// allocations failing in turn: every failure is reported, nothing leaks.
struct ImageRowWork {
  DataProviderContext *ctx;
  std::string shown;
};
// Runs many times with a different allocation failing, so each run makes its own row and destroys
// it on every path. If creating the row fails there is nothing to destroy yet, hence the early
// return.
int showImageColumn(void *data) {
  ImageRowWork *w = (ImageRowWork *)data;
  DataProvider_Row *row = nullptr;
  int err = DataProvider_Row_create(w->ctx, &row);
  if (err != 0) return err;
  static const char Jpeg[] = "\xFF\xD8jpeg bytes";
  // sizeof counts the terminating NUL, so the blob is 13 bytes, and the test below compares 13.
  err = DataProvider_Row_Call_setBlob(row, 1, Jpeg, (int32_t)sizeof Jpeg);
  FakeBitmap bitmap;
  if (err == 0) err = DataProvider_Row_Call_useColumnForBitmapImage(row, &bitmap, 1);
  if (err == 0) w->shown = bitmap.source;
  DataProvider_Base_destroy(&row->base);
  return err;
}

TEST_F(WindowTest, ARowImageColumnReportsEachAllocationFailure) {
  DataProviders_slot(engine)->dataProviderControls = &FakeHooks;
  ImageRowWork work{ctx, ""};
  // A first run makes the row class's table, which the context keeps.
  ASSERT_EQ(showImageColumn(&work), 0);
  // Cleared so that the text compared at the end comes from a run under everyFailure and not from
  // this first one.
  work.shown.clear();
  Pal_Mem_Test_Report report;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(showImageColumn, &work, 0, &report), 0)
      << "allocation " << report.failedAt << " fault " << report.fault << " result " << report.result;
  EXPECT_EQ(work.shown, std::string("\xFF\xD8jpeg bytes", 13));
  EXPECT_EQ(blobsAlive, 0);
  DataProviders_slot(engine)->dataProviderControls = nullptr;
}

} // namespace
