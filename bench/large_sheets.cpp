// Large made sheets in the application as users run it (the release
// viewer, headless, with its own host and product): documents scaled up in
// one direction, each beside the document it is compared with, written by
// bench/make_large_sheets.py into a temporary folder.
//
// Each file is opened in a viewer process of its own, the event script
// waiting for the first screen, pressing End (the last page) and waiting
// again. Counters per file: exit status (0 when it opened and ended well),
// load_ms (from the application's "loading" line to its "loaded" line, the
// document read and its first page laid out), cpu_ms (the process's
// processor time, user and system: less sensitive to a busy machine than
// the wall clock), pages (the last page the application reached after End,
// its page count) and the ratio of load_ms and of cpu_ms to the set's
// first file. The sets:
//   fill_*       a sheet-wide fill with a far cell against the same sheet
//                without the fill ("plain")
//   sum_column   whole-column SUM, COUNT and SUM over three columns without
//                stored values against the same sheet with the values
//   xlsx_rows    100,000, 150,000, 200,000 and 300,000 rows of 8 numbers
//   xlsx_mixed   100,000 and 300,000 rows of 8 cells, a shared string and a
//                number by turns
//   xls_grid     a bordered .xls of 100 rows against one of 10,000
//   xlsx_grid    the same two sheets as .xlsx, as written before their
//                conversion to .xls
//   xls_merges   10,000 rows with a merge area each against the bordered
//                grid of 10,000 rows
//   txt          100 lines of text against 100,000
//   xlsx_kinds   500,000 rows of 8 cells, every other one a number, the
//                others of one kind each (numbers, shared strings, truth
//                values, errors, dates, cached formulas, inline strings,
//                cells of styled rows): <kind>_ok and <kind>_page of
//                <kind>_pages say whether it opened and End reached its end
// KELDA_BENCH_VIEWER names another build of the viewer (an older one, to
// compare two builds on the same machine state); KELDA_BENCH_RUNS=N (1 to
// 9, default 3) opens each file N times, the set's files in turn, each
// figure the median and each ratio the median of the rounds' own ratios.
//
// Figures measured on the lanes' shared machine (busy: compare the ratios),
// KELDA_BENCH_RUNS=3, the build before the sheets' fill, area and .xls
// number changes (KELDA_BENCH_VIEWER) against the build with them:
//   set                    before                      after
//   fill_cols_XFD1048576   fill never settles          load 1.15x, cpu 0.89x of plain
//   fill_cols_XFD200       fill refused (heap)         load 1.00x, cpu 0.90x
//   fill_default_J1048576  fill refused (heap)         load 1.06x, cpu 1.02x
//   fill_rows_XFD1048576   fill refused (heap)         load 0.93x, cpu 1.01x
//   sum_column             formulas refused (heap)     load 1.07x, cpu 1.05x of values
//   xlsx_rows              100k opens (775 ms, 98 pages); 150k and 300k refused, before and after
//   xls_grid 100x / 1x     load 5.25x, cpu 2.25x       load 4.32x, cpu 1.86x (336 -> 255 ms)
//   txt 1000x / 1x         load 56x, cpu 7.6x          unchanged
// Then KELDA_BENCH_RUNS=5, the build before the border lines' repeats and
// the lookups' walk of held cells against the build with them:
//   sum_column, E4 and E5 whole-column VLOOKUP and HLOOKUP besides
//                          formulas refused (heap)     load 1.18x, cpu 1.05x of values
//   xls_grid 100x / 1x     load 5.0x, cpu 1.80x        load 3.17x, cpu 1.41x (170 -> 114 ms)
//   txt 1000x / 1x         load 58x, cpu 8.4x, unchanged: the time is the page processor's first
//                          pass, which loads and lays out each of the 1,864 pages before the load
//                          ends; the reader's own pass over the file is about 16 ms of it
// The load of a document that loads on demand reported once the pages around the shown one
// are in, the rest of the first pass then laid out behind it 32 pages a pass (KELDA_BENCH_RUNS=3,
// the build before against the build with it):
//   txt 1000x / 1x         load 2339 ms (70.9x), cpu 2170 ms (8.4x)
//                          -> load 661 ms (20.0x), cpu 1137 ms (4.4x); what is left is the
//                          layout's first pass over the 1,864 placeholder pages (about 580 ms)
// The text read only as far as its first page before the load is reported (its other pages
// found behind it, 128 at a time), a layout pass's placeholder pages announced once at the
// pass's end and the page count kept with the page list (KELDA_BENCH_RUNS=5, the build before
// against the build with it, the same machine state; two runs of the build with it):
//   txt 1000x / 1x         load 1262 ms (16.2x of 78 ms), cpu 2162 ms (4.5x)
//                          -> load 84 ms (1.33x of 63 ms), cpu 1363 ms (3.1x);
//                             load 80 ms (1.01x of 79 ms), cpu 1367 ms (4.2x)
//                          the processor time left is the first pass's loading of every page
//                          behind the shown one; the page count reaches 1,864 about 160 ms
//                          after the load is reported (it was reached before it)
// The sheet's cell record, 40 bytes before and 32 after (the address, type
// and shared string in narrow fields), the same builds compared:
//   xlsx_rows              100k and 150k open, 200k and 300k refused (150k was refused before);
//                          100k load 637 -> 608 ms, cpu 807 -> 774 ms (KELDA_BENCH_RUNS=5); 150k 901 ms
// and the engine heap of the test build of the viewer (release, over the
// framework, "ViewGlue: memory idle") on the same rows-<n>.xlsx files:
//   rows     before (in use / peak)    after
//   100k     36.5 / 37.0 MB            30.1 / 30.6 MB
//   150k     53.6 / 54.1 MB            44.0 / 44.5 MB
//   200k     refused                   55.8 / 56.3 MB
//   225k     refused                   64.3 / 64.8 MB
//   per cell (150k less 100k) 42.7 B   34.7 B
// and the application (release), the heap in use with its last page shown:
// 100k 48.7 MB, 150k 61.0 MB (peak 63.6 MB); a sheet of a few cells 20.0 MB.
// The sheet's cells kept in chunks of a few hundred (no block of all of
// them, no copy as it grows), a row's run of plain numbers of one style
// held as a run of their values, packed as the reader goes: the engine
// heap of the test viewer (release, over the framework, "ViewGlue: memory
// idle", in use / peak), the build before against the build with it:
//   rows     before                    after
//   100k     29.1 / 29.6 MB            9.6 / 10.7 MB
//   150k     43.0 / 43.5 MB            13.8 / 15.3 MB
//   200k     55.8 / 56.3 MB            17.9 / 19.7 MB
//   300k     refused (peak 37 MB       26.3 / 28.8 MB
//            when it gave up)
//   500k     refused                   42.6 / 46.5 MB (800k refused)
//   per cell (200k less 100k) 33.4 B   10.4 B
// and in the application (KELDA_BENCH_RUNS=3, the two builds' runs taken in
// turn; the machine about twice as slow as for the figures above):
//   xlsx_rows   100k load 1442 -> 1396 ms, 150k 2132 -> 2204 ms (the same
//               within the noise); 200k, 300k refused -> open (200k 2904 ms,
//               300k 4224 ms, End on page 293 of 293)
// The .xls reader keeping its cells' constants in the cells (no record of
// the table's list), reading the numbers of formats with colours, sections
// or literal text without their texts once the first of their format and
// class showed one, its read rows in 24-byte cells freed as the table takes
// them: the build before against the build with them, each file opened in
// turn by the two builds (15 rounds, medians; the machine busy):
//   xls_grid 100x / 1x     load 243 / 67 ms (3.63x), cpu 570 / 310 ms (1.84x)
//                          -> load 169 / 60 ms (2.82x), cpu 500 / 310 ms (1.61x)
// and on a quieter machine before the rows were freed (11 runs each):
//                          load 134 / 41 ms (3.27x) -> 104 / 41 ms (2.54x)
// The same sheet as .xlsx (xlsx_grid) is about 3x on either build: what the
// 100x sheet adds beyond its reading is the same on both roads, the
// seven further pages laid out (the last cell of each row measured for
// its overflow) and each reported to the application (its page panel
// placed and redrawn) before the load ends, about 30 ms, and the first
// page's picture for the document list, a page of 1,250 rows. The reader's
// own part (to the first "attributes" line) went from about 35-45 ms to
// about 25-30 ms; most of what is left of it is the first touch of the
// heap's new memory. Larger grids of the same columns (once each, busy):
//   rows     before                  after
//   20,000   load 555 ms             280 ms
//   30,000   load 775 ms             383 ms
//   35,000   refused (heap)          opens
//   50,000   refused                 663 ms, 37 pages, End reached
//   60,000   refused                 892 ms, 44 pages
//   65,000   refused                 refused
// A sheet's merge areas and default runs sorted by first row in n log n
// (they were sorted by insertion, again for each walk of the fills, when
// they came out of order, as they do from some writers), the build before
// against the build with it, KELDA_BENCH_RUNS=1:
//   xls_merges             load 6075 ms (24.3x of the plain grid), cpu 6360 ms
//                          -> load 930 ms (4.2x), cpu 1319 ms (2.2x)
// Most of what is left is the border lines' segments, each asking
// CompactTable_isMergedCell, which looks through every merge area.
// A row's shared strings held in its runs beside its numbers (a run keeps a
// style for each kind, still 16 bytes), so that rows of texts and numbers
// by turns pack as rows of numbers do: the engine heap of the test viewer
// ("ViewGlue: memory idle", in use / peak), the build before against the
// build with it, on the made mixed-<n>.xlsx and rows-<n>.xlsx:
//   rows         before                    after
//   mixed 50k    15.3 / 16.1 MB            6.6 / 7.3 MB
//   mixed 100k   28.3 / 29.4 MB            10.7 / 11.8 MB
//   mixed 300k   refused (peak 67.0 MB     27.5 / 29.9 MB
//                when it gave up)
//   per cell (100k less 50k) 32.4 B        10.4 B
//   rows 100k    10.59 / 11.71 MB          10.63 / 11.74 MB
//   rows 300k    27.31 / 29.81 MB          27.34 / 29.83 MB
//   per cell (300k less 100k) 10.44 B      10.45 B
// and in the application (release, three runs each in turn, the machine
// quiet): mixed 100k load 1107-1154 -> 1144-1279 ms (the cells read back
// from their runs as the sheet is built and laid out), End on page 98 of
// 98 on both; mixed 300k refused -> opens (load 3171-3224 ms, End on page
// 293 of 293).
// The numbers of a run laid out from texts made for the page, the page's
// text objects holding copies (they were shown into their records, which
// gave the run's chunk its records for good): a sheet of 1,200 rows of 10
// numbers in runs (sheet_layout_test), its store's bytes as screenfuls are
// drawn down the sheet and the whole sheet is walked, before -> after:
//   packed          117,840 B                 117,840 B
//   4 screenfuls    197,264 B (14 of 47        117,840 B (none)
//                   chunks given records)
//   whole walk      386,048 B (all 47)         117,840 B
// The merge areas looked up through an index by first row (a tree of the
// greatest last row under each node, made at the first look-up among more
// than 16), a fill walk that starts far down a sheet passing the areas
// that ended above it (the writer lists them from the last row up, and
// each page's walk made every one above it active, each insertion moving
// all those before), the compound file's last page read kept (each record
// header and body read its 512-byte sector again), the chrome laid out
// again on a page report only when the sheet tabs change (each of the
// seven further pages placed the bar and redrew the screen before the load
// could end) and whole numbers in the General format written from their
// digits: the build before against the build with them, KELDA_BENCH_RUNS=5,
// two rounds (the machine busy, load average 4 to 8):
//   xls_grid 100x / 1x     load 167 / 51 ms (3.27x), cpu 477 / 262 ms (1.82x)
//                          -> load 120 / 47 ms (2.55x), cpu 349 / 239 ms (1.46x);
//                          load 126 / 44 ms (2.86x), cpu 390 / 228 ms (1.71x)
//                          -> load 111 / 44 ms (2.52x), cpu 382 / 225 ms (1.70x)
//   xls_merges             load 1310 ms (10.0x of the plain grid's 131), cpu 1533 ms (3.9x)
//                          -> load 148 ms (1.36x of 109), cpu 378 ms (1.11x);
//                          load 1343 ms (10.2x of 132) -> 172 ms (1.31x of 131)
// and the application's own lines for grid-100x.xls (800x600, from
// "loading", medians of 5; the machine as busy), the build before -> with:
//   read (to "attributes 2")   52 -> 31 ms      the small sheet: 4 ms
//   first page ("page 1/1")    66 -> 50 ms                      8 ms
//   last page ("page 1/8")     94 -> 74 ms
//   loaded                    128 -> 101 ms                    38 -> 36 ms
// What is left beyond the small sheet: the read of its 80,000 cells
// (a fifth of it the first touch of the heap's new memory, a quarter the
// border lists), the seven further pages laid out before the first is
// handed over (the page code makes them as it makes the first, and the
// load ends with the pass), and the document list's picture, the first
// page of 1,250 rows drawn into 12 x 300 pixels (about 30 ms between the
// last page and "loaded"), which the load's end waits for.
// A tall sheet's load reported once its first page is handed over (when
// that page holds cells and its sheet is the document's last section), the
// later pages made behind the report, each from the page before it, the
// rest of the pass giving way to every other job: the build before
// (KELDA_BENCH_VIEWER) against the build with
// it, KELDA_BENCH_RUNS=3, two rounds in turn (the machine busy, another
// tree's tests running):
//   xls_grid 100x / 1x     load 151 / 53 ms (2.85x), cpu 489 / 287 ms (1.71x)
//                          -> load 113 / 57 ms (1.98x), cpu 437 / 287 ms (1.52x);
//                          load 116 / 48 ms (2.42x), cpu 402 / 243 ms (1.66x)
//                          -> load 115 / 56 ms (2.05x), cpu 429 / 289 ms (1.48x)
// and the same open, 7 runs each, medians: 128 / 52 ms (2.46x) -> 101 / 47 ms
// (2.15x). The application's lines for grid-100x.xls now (medians of 7):
// "attributes 2" (read) 30-48 ms, "page 1/1" +9-13, "attributes 6" +12,
// "loaded" +41-57, then "page 1/2" to "page 1/8" behind it. What is left
// beyond the small sheet: the read of its 80,000 cells (a third of it the
// kernel's first touch of the heap's new memory), the first page's 1,250
// rows laid out, and the document list's picture of them (about 20 ms of
// the time between "attributes 6" and "loaded", their texts laid out and
// drawn into 12 x 500 pixels).
// The document list's picture made once the load has been reported (a
// delay of no length after it, so that the loaded screen comes first), a
// sheet's cells looking for a shut-down every 256 cells (each look read
// the clock), a compound-file stream reading on in the page its last read
// ended in while the depot still caches it (each record's header and body
// looked the page up again), and a vertical border line broken only where
// the formats beside it change on a sheet without merge areas (each row
// was a break, its segment worked out and joined with the next): main's
// build (KELDA_BENCH_VIEWER) against the build with them, both release
// viewers, KELDA_BENCH_RUNS=5, two rounds in turn each time:
//   xls_grid 100x / 1x     load 142 / 46 ms (3.09x), cpu 429 / 253 ms (1.69x)
//                          -> load 76 / 49 ms (1.55x), cpu 421 / 279 ms (1.51x);
//                          load 114 / 54 ms (2.11x), cpu 388 / 253 ms (1.53x)
//                          -> load 79 / 45 ms (1.76x), cpu 440 / 270 ms (1.63x)
//                          (load average 3 to 6), and on a quieter machine (1 to 2):
//                          load 118 / 50 ms (2.36x), cpu 400 / 268 ms (1.49x)
//                          -> load 59 / 47 ms (1.26x), cpu 379 / 262 ms (1.45x);
//                          load 104 / 50 ms (2.08x), cpu 359 / 250 ms (1.44x)
//                          -> load 58 / 43 ms (1.35x), cpu 340 / 227 ms (1.50x)
// The application's lines for grid-100x.xls (from "loading", medians of 7,
// the quieter machine), main's build -> the build with them:
//   read ("attributes 2")     38 -> 26 ms      the small sheet: 5-6 ms
//   first page ("page 1/1")   53 -> 34 ms                       10-12 ms
//   "attributes 6"            70 -> 50 ms                       21-25 ms
//   loaded                   127 -> 67 ms                       42 -> 42 ms
// and the read's parts by the profile (perf, three runs): the kernel's
// first touch of the heap's new memory about 40 % of the reader's time
// after (its 80,000 cells held three times over as they pass from the
// records to the table and its content list, some 7.7 MB), the border
// lists 22-25 -> 10 % of the read's samples (the vertical lines took
// 6.3 ms by the clock, the horizontal 1 ms), the stream's reads 17 -> 8 %.
// The processor time is about the same: the picture is still made, after
// the load. What is left beyond the small sheet is most of all that first
// touch, then the first page's 1,250 rows laid out.
// The .xls read's cells put into the store's chunks as they are made (the
// plain numbers and strings of each full chunk packed into runs, as the
// .xlsx read packs them), without the content list: the engine heap the
// test viewer reports once loaded (held / peak), before -> after:
//   grid-100x.xls (every cell bordered: none packed)  9.1 / 9.6 -> 5.9 / 6.6 MB
//   65,000 rows of 8 plain numbers                  40.7 / 42.2 -> 8.6 / 20.5 MB
//   65,536 rows of 8 bordered numbers               41.1 / 42.5 -> 20.2 / 22.7 MB
// and 65,536 rows of 16 numbers, plain or bordered, which the engine's cap
// refused, open (13.0 / 34.1 and 37.1 / 42.2 MB); the peak is now the
// reader's own rows of cells, all read before the table is made. The read's
// time on this busy machine did not change beyond its noise (grid-100x,
// "attributes 2" 20-29 -> 20-36 ms, five runs each).
// A sheet's border lines built with fewer passes over its cells (the
// cells by column counted into place over the sheet's columns, rows of
// records compared in place, a vertical line's column walked for centred
// text only when it holds an empty cell), a chunk that cannot pack left
// without taking working memory, a read row placed after the last without
// a search, and the fill walk skipped where no format fills: main's build
// (KELDA_BENCH_VIEWER) against the build with them, release, each file of
// the set opened in turn (KELDA_BENCH_RUNS=9, two rounds, each ratio the
// median of the paired runs' own):
//   xls_grid 100x / 1x     load 70 / 44 ms (1.71x), 70 / 39 ms (1.76x)
//                          -> load 63 / 38 ms (1.61x), 64 / 42 ms (1.59x)
// and the reader's own parts of grid-100x.xls by the clock (medians of 9
// in turn, builds with debugging information, the same machine state):
// the border lines 5.5 -> 3.2 ms, the records and the cells into the table
// unchanged there (6.2 and 4.9 ms; the chunk's working memory, left out,
// was the first touch of new memory only where the machine was slow to
// give it). Reading the records in place from the stream's cached page
// was tried and measured no faster (its samples the same), and left out.
// What is left beyond the small sheet (about 20 ms) is the read of its
// 80,000 cells, a third of it or more the first touch of the heap's new
// memory (some 3.7 MB more than the small sheet's), and the first page's
// 1,250 rows laid out (about 5 ms more than the small sheet's 100).
// The sheet's used box (the zoom fitted as it opens) found by one walk of
// the first page's cells (it searched the sheet twice for each of the
// page's rows), an XF's plain number format found once per XF, and the rule
// last found for each of a few XFs kept beside the rule cache's sorted
// list: by perf (8 loads of grid-100x.xls at 4 kHz, the samples between
// the loading and loaded lines, per load) the used box 1.2 -> 0.1 ms, the
// plain formats 0.4 -> 0 ms, the rules 0.7 -> 0.4 ms. The set in the
// application, main's build (KELDA_BENCH_VIEWER) against the build with
// them, the builds one after the other (KELDA_BENCH_RUNS=9, two rounds; the
// machine growing busier, the two builds' ratios within the noise):
//   xls_grid 100x / 1x     load 60 / 37 ms (1.48x), 62 / 43 ms (1.29x)
//                          -> load 67 / 45 ms (1.49x), 65 / 43 ms (1.59x)
// On this virtual machine the first touch of the heap's new memory moves
// the ratio between about 1.3x and 1.7x from one machine state to the next:
// the kernel clears each fresh 2 MiB page it maps, from nothing to some
// 5 ms a page, and the 100x sheet maps two to four more of them than the
// small one.
// A sheet's border lines built without the slant's look-ups where no XF of
// the workbook turns its text (three of a horizontal position's five XF
// look-ups, and the merge-area test of each), a vertical line's positions
// found from its columns' cells also beside merge areas where no text
// turns, a stored cell's address and XF read in one look-up each and a
// cell's chunk found from the chunks' first cells: by perf as above (4
// loads each of merges-100x.xls, the samples per load) the border lines
// 151 -> 78 ms, the load 222 -> 160 ms (xls_merges: its 10,000 merge areas
// against the bordered grid; the grid's own lines unchanged).
// A sheet's read rows and their cells carved from 64 KB slabs of the
// sheet's own, each slab freed once the rows carved from it have gone into
// the table: the rows were small blocks (a row's record and its array of
// cells), which the heap keeps in bins for blocks of their own sizes, so
// the table's cell chunks made as the rows were freed took fresh memory.
// grid-100x.xls: the process's resident memory once loaded 6.0 -> 4.2 MB
// above the small sheet's; the heap obtained 25.2 -> 16.8 MB from the host
// (an instrumented build; the small sheet's 16.8 and a 65,000-row grid's
// 41.9 either way). Main's build
// (KELDA_BENCH_VIEWER) against the build with it, KELDA_BENCH_RUNS=9,
// seven runs of the set each over one morning, builds in turn for four:
//   xls_grid 100x / 1x     main: 1.49x, 1.52x, 1.52x, 1.44x, 1.58x, 1.61x, 1.57x (median 1.52x)
//                          with: 1.40x, 1.63x, 1.33x, 1.44x, 1.35x, 1.48x, 1.48x (median 1.44x)
// and both viewers opened in turn 25 times (the same open, medians):
// 27 / 41 ms (1.52x) -> 26 / 38 ms (1.46x). What is left beyond the small
// sheet in a quiet state is the reader's processor time for 80,000 cells
// (about 8 ms, spread over the records, the cells into the table and the
// border lines at some 10-40 ns a cell each) and the first page's 1,250
// rows laid out (about 2 ms).
// The .xlsx sheet part read with fewer look-ups per element (tag ids kept
// while the prefixes stay bound, plain addresses and whole numbers read at
// once, the last derived rule kept) and without a second inflated read of
// the part to count its cells: main's build (KELDA_BENCH_VIEWER) against
// the build with them, the machine very busy (load average 25 to 60):
//   xlsx_grid 100x / 1x    load 157 / 34 ms (4.36x), cpu 1.99x (7 runs)
//                          -> load 143 / 38 ms (3.79x), cpu 1.93x (9 runs)
// and the application's lines for the two sheets (from "loading", medians
// of 11, the two builds in turn): the read ("attributes 2") 134 -> 113 ms
// (the small sheet 7 ms on both), loaded 185 / 43 ms (4.30x) -> 144 / 45 ms
// (3.20x).
// The cells' borders of an .xlsx sheet laid a run at a time as the sheet is
// built (each row line worked out once complete and stored shared with the
// alike lines, each column line's run of equal sides laid once it breaks;
// they were laid a cell at a time, each row line its own run and block),
// and a page's alike column lines held as runs of lines drawn only where
// shown: main's build (KELDA_BENCH_VIEWER) against the build with them,
// release, KELDA_BENCH_RUNS=9, two rounds in turn (the machine busy, load
// average 17 to 24):
//   xlsx_grid 100x / 1x    load 145 / 36 ms (4.06x), 154 / 44 ms (3.45x), cpu 1.97x, 1.95x
//                          -> load 117 / 36 ms (3.14x), 125 / 46 ms (3.03x), cpu 1.86x, 1.80x
//   xls_grid 100x / 1x     unchanged (1.41x, 1.38x -> 1.18x, 1.40x)
// By perf (8 loads of grid-100x.xlsx), the border lines' placing (the
// line's placement, the runs split and stored: 7.6 % of the process's
// samples) is gone from the profile; what is left of the engine's own read
// is the parse's handlers and the cell store, none above 1 %.
// A number format interpreted once per format and value class as a sheet
// is read (the numbers after the first of a class keep no text until they
// are shown, with the colour the first one's section named; a format with
// conditions still cell by cell), its working text on the stack, a
// string's first text kept as read, the workbook's string lookups passing
// positions of other hashes without comparing them, and short decimals
// read without strtod: main's build against the build with them, release,
// both taskset to the same two cores and opened in turn (9 rounds, the
// machine busy, load average 15 to 40; medians, the ratio of each round's
// pair and its spread):
//   xlsx_grid 100x / 1x    load 100 / 22 ms (4.52x, 3.96x to 6.26x), cpu 2.03x
//                          -> load 89 / 24 ms (3.72x, 2.83x to 4.70x), cpu 1.88x
// and earlier rounds of the same pairs as the machine changed: 3.85x -> 3.59x,
// 4.45x -> 3.88x, 4.00x -> 3.65x. The read ("attributes 2") 80 -> 67 ms, the
// small sheet's 5 ms on both. By perf (the reading thread between the
// "loading" and "attributes 2" lines) the number formats were 7 % of the
// read's samples (the red negative format of column B, whose every cell was
// interpreted; the percentage and date columns were plain already) and are
// gone from it; expat's own code is now 45 % of the samples, zlib 7 %, the
// handlers 28 %, the table's build 10 %, the kernel's first touch of new
// memory 4 %. The reading thread is on the processor throughout the read
// (no wait, no hand-off); from "attributes 2" to "loaded" is 22 ms on the
// small sheet and 26 ms on the large (its first page of 1,250 rows laid
// out and drawn for the document list): what the large sheet adds is its
// read, of which expat alone is about half.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_process.h"

namespace fs = std::filesystem;

namespace {

using bench_process::Clock;
using bench_process::median;

struct Opened {
  bool ok = false;     // exit status 0 and the document loaded
  double loadMs = -1;  // "loading" to "loaded", by the application's own clock
  double cpuMs = 0;    // processor time of the whole process
  int page = 0, pages = 0; // the page reached after End, of how many
};

// The milliseconds the host writes at the start of a line ("[12345] ...").
long stamp(const std::string &line) {
  long ms = -1;
  return sscanf(line.c_str(), "[%ld]", &ms) == 1 ? ms : -1;
}

Opened openOnce(const fs::path &file, const fs::path &work) {
  Opened o;
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work / "files" / "home", ec);
  fs::copy_file(file, work / "files" / file.filename(), ec);
  FILE *f = fopen((work / "script").c_str(), "w");
  if (f == nullptr) return o;
  fputs("0 wait idle 120000\n+10 key down 0xF057\n+10 key up 0xF057\n+100 wait idle 120000\n+0 exit\n", f);
  fclose(f);
  const char *viewer = getenv("KELDA_BENCH_VIEWER");
  std::string program = viewer != nullptr && viewer[0] != 0 ? viewer : KELDA_PRODUCT_VIEWER;
  std::vector<std::string> env = {"HOME=/home", "PATH=/usr/bin:/bin", "KELDA_DIRECTORY=" + (work / "files").string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR};
  std::vector<std::string> args = {program, "--headless", "--script", (work / "script").string(), "--size",
                                   "800x1000", file.filename().string()};
  long loading = -1, loaded = -1;
  bool failed = false;
  int status = bench_process::runProcess(args, &env, Clock::now(), [&](const std::string &l, double) {
    if (l.find("FileViewer: loading ") != std::string::npos && loading < 0) loading = stamp(l);
    if (l.find("FileViewer: loaded ") != std::string::npos && loaded < 0) loaded = stamp(l);
    if (l.find(" did not open") != std::string::npos) failed = true;
    const char *p = strstr(l.c_str(), "FileViewer: page ");
    int n = 0, of = 0;
    if (p != nullptr && sscanf(p, "FileViewer: page %d/%d", &n, &of) == 2) o.page = n, o.pages = of;
  }, &o.cpuMs);
  o.ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !failed && loaded >= 0;
  if (loading >= 0 && loaded >= loading) o.loadMs = (double)(loaded - loading);
  fs::remove_all(work, ec);
  return o;
}

int runsAsked() {
  const char *n = getenv("KELDA_BENCH_RUNS");
  return n != nullptr && atoi(n) >= 1 && atoi(n) <= 9 ? atoi(n) : 3;
}

// A set's files opened in turn, round after round (so that a change in
// the machine's state in the meantime falls on all of them alike); each
// figure the median of the runs that opened, and each ratio to the first
// file the median of the rounds' own ratios.
struct Rounds {
  std::vector<Opened> opened;             // per file, medians
  std::vector<double> loadRatio, cpuRatio; // per file, -1 where none
};

Rounds openRounds(const std::vector<fs::path> &files, const fs::path &work) {
  size_t n = files.size();
  std::vector<std::vector<double>> load(n), cpu(n), loadRatio(n), cpuRatio(n);
  Rounds r;
  r.opened.resize(n);
  std::vector<int> ok(n, 0);
  int runs = runsAsked();
  for (int i = 0; i < runs; i++) {
    std::vector<Opened> round;
    for (size_t f = 0; f < n; f++) {
      Opened o = openOnce(files[f], work);
      round.push_back(o);
      if (!o.ok) continue;
      ok[f]++;
      load[f].push_back(o.loadMs), cpu[f].push_back(o.cpuMs);
      r.opened[f].page = o.page, r.opened[f].pages = o.pages;
    }
    for (size_t f = 1; f < n; f++) {
      if (!round[0].ok || !round[f].ok) continue;
      if (round[0].loadMs > 0) loadRatio[f].push_back(round[f].loadMs / round[0].loadMs);
      if (round[0].cpuMs > 0) cpuRatio[f].push_back(round[f].cpuMs / round[0].cpuMs);
    }
  }
  for (size_t f = 0; f < n; f++) {
    Opened &m = r.opened[f];
    m.ok = ok[f] * 2 > runs;
    m.loadMs = load[f].empty() ? -1 : median(load[f]);
    m.cpuMs = cpu[f].empty() ? 0 : median(cpu[f]);
    r.loadRatio.push_back(loadRatio[f].empty() ? -1 : median(loadRatio[f]));
    r.cpuRatio.push_back(cpuRatio[f].empty() ? -1 : median(cpuRatio[f]));
  }
  return r;
}

std::string madeFolder() {
  static bench_process::MadeFolder made("kelda-bench-large-", [](const std::string &dir) {
    std::string command = "/usr/bin/python3 '" + std::string(KELDA_SOURCE_DIR) + "/bench/make_large_sheets.py' '" +
                          dir + "' > /dev/null 2>&1";
    return system(command.c_str()) == 0;
  });
  return made.path;
}

struct MadeSet {
  const char *name;
  std::vector<std::pair<std::string, std::string>> files; // file, counter prefix; the first is the base
};

const MadeSet Sets[] = {
    {"fill_cols_XFD1048576", {{"plain-fill-cols-XFD1048576.xlsx", "plain"}, {"fill-cols-XFD1048576.xlsx", "fill"}}},
    {"fill_cols_XFD200", {{"plain-fill-cols-XFD200.xlsx", "plain"}, {"fill-cols-XFD200.xlsx", "fill"}}},
    {"fill_default_J1048576",
     {{"plain-fill-default-J1048576.xlsx", "plain"}, {"fill-default-J1048576.xlsx", "fill"}}},
    {"fill_rows_XFD1048576", {{"plain-fill-rows-XFD1048576.xlsx", "plain"}, {"fill-rows-XFD1048576.xlsx", "fill"}}},
    {"sum_column", {{"plain-sum-column.xlsx", "values"}, {"sum-column.xlsx", "formulas"}}},
    {"xlsx_rows",
     {{"rows-100000.xlsx", "100k"}, {"rows-150000.xlsx", "150k"}, {"rows-200000.xlsx", "200k"},
      {"rows-300000.xlsx", "300k"}}},
    {"xlsx_mixed", {{"mixed-100000.xlsx", "100k"}, {"mixed-300000.xlsx", "300k"}}},
    {"xlsx_kinds",
     {{"kind-numbers-500000.xlsx", "numbers"}, {"kind-shared-500000.xlsx", "shared"}, {"kind-bool-500000.xlsx", "bool"},
      {"kind-error-500000.xlsx", "error"}, {"kind-date-500000.xlsx", "date"}, {"kind-formula-500000.xlsx", "formula"},
      {"kind-inline-500000.xlsx", "inline"}, {"kind-styled-500000.xlsx", "styled"}}},
    {"xls_grid", {{"grid-1x.xls", "1x"}, {"grid-100x.xls", "100x"}}},
    {"xlsx_grid", {{"grid-1x.xlsx", "1x"}, {"grid-100x.xlsx", "100x"}}},
    {"xls_merges", {{"grid-100x.xls", "plain"}, {"merges-100x.xls", "merges"}}},
    {"txt", {{"text-1x.txt", "1x"}, {"text-1000x.txt", "1000x"}}},
};

void largeSheets(benchmark::State &state, const MadeSet *set) {
  std::string folder = madeFolder();
  if (folder.empty()) {
    state.SkipWithError("the made documents could not be written (no /usr/bin/python3?)");
    return;
  }
  for (const auto &f : set->files)
    if (!fs::exists(fs::path(folder) / f.first)) {
      state.SkipWithError("a made document is missing (the .xls needs ssconvert)");
      return;
    }
  fs::path work = fs::path(folder) / ("work-" + std::string(set->name));
  std::vector<fs::path> files;
  for (const auto &f : set->files) files.push_back(fs::path(folder) / f.first);
  Rounds rounds;
  for (auto _ : state) {
    rounds = openRounds(files, work);
    state.SetIterationTime(std::max(rounds.opened.back().loadMs, 0.0) / 1000.0);
  }
  for (size_t i = 0; i < rounds.opened.size(); i++) {
    const std::string &p = set->files[i].second;
    const Opened &o = rounds.opened[i];
    state.counters[p + "_ok"] = o.ok;
    state.counters[p + "_load_ms"] = o.loadMs;
    state.counters[p + "_cpu_ms"] = o.cpuMs;
    state.counters[p + "_page"] = o.page;
    state.counters[p + "_pages"] = o.pages;
    if (i > 0 && rounds.loadRatio[i] > 0) state.counters[p + "_load_ratio"] = rounds.loadRatio[i];
    if (i > 0 && rounds.cpuRatio[i] > 0) state.counters[p + "_cpu_ratio"] = rounds.cpuRatio[i];
  }
}

[[maybe_unused]] const int registered = [] {
  for (const MadeSet &s : Sets)
    benchmark::RegisterBenchmark((std::string("BM_LargeSheets/") + s.name).c_str(), largeSheets, &s)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  return 0;
}();

} // namespace
