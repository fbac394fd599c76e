// The formula engine on 100,000 formulas shaped like the corpus's (sums of
// areas, arithmetic on cells, IF, ROUND, lookups, text functions): compiling
// the texts, printing the bytecode, and widening stored-file tokens to
// bytecode and narrowing them back, each beside a plain byte scan of the
// same input as the floor.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/formula/ssheet_bytecode.h"
#include "libraries/formula/ssheet_compiler.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/formula/ssheet_printer.h"
#include "libraries/formula/ssheet_translate.h"
#include "bench/bench_support.h"

namespace {

const int FormulaCount = 100000;

// Turns a number into a cell in columns A to Z and rows 1 to 5000: seed 0 gives A1 and seed 27
// gives B28.
std::string cell(unsigned seed) {
  char text[16];
  snprintf(text, sizeof text, "%c%u", 'A' + seed % 26, 1 + seed % 5000);
  return text;
}

std::vector<std::string> makeTexts() {
  std::vector<std::string> texts;
  for (unsigned i = 0; i < FormulaCount; i++) {
    // Unsigned multiplication wraps modulo 2^32, which is well defined, so the cells look
    // scattered yet are the same on each run. The shifts draw three cells from one number: i = 1
    // gives D762, X2780 and P4028, and so the text D762*X2780+P4028.
    unsigned s = i * 2654435761u;
    std::string a = cell(s), b = cell(s >> 7), c = cell(s >> 13);
    switch (i % 8) {
    case 0: texts.push_back("SUM(" + a + ":" + b + ")"); break;
    case 1: texts.push_back(a + "*" + b + "+" + c); break;
    case 2: texts.push_back("IF(" + a + ">0," + b + "/" + a + ",0)"); break;
    case 3: texts.push_back("ROUND(" + a + "*1.175,2)"); break;
    case 4: texts.push_back("VLOOKUP(" + a + "," + b + ":" + c + ",2,FALSE)"); break;
    case 5: texts.push_back("AVERAGE(" + a + ":" + b + ")-MIN(" + c + ":" + b + ")"); break;
    case 6: texts.push_back("CONCATENATE(\"Total \"," + a + ")"); break;
    default: texts.push_back("(" + a + "-" + b + ")/" + c + "*100"); break;
    }
  }
  return texts;
}

// A formula that did not compile has empty bytes and a count of 0. For the others tokens equals
// the size of bytes, as both come from code.length.
struct Compiled {
  std::vector<uint8_t> bytes;
  uint32_t tokens;
};

Compiled compileOne(const std::string &text) {
  SSheet_Bytecode array = {};
  SSheet_Bytecode code = {};
  // The limits are the highest zero-based indexes, so the sheet is 256 columns by 65,536 rows.
  // BM_Print passes the same two values.
  code.columnLimit = 255;
  code.rowLimit = 0xFFFF;
  code.impliedFormat = -1;
  code.arrayData = &array;
  SSheet_FormulaText source = {engine, text.c_str(), (int32_t)text.size(), 0, 0};
  Compiled c = {};
  if (SSheet_convertFormulaToBytecode(&source, &code) == 0) {
    c.bytes.assign(code.tokens, code.tokens + code.length);
    c.tokens = code.length;
  }
  // Both buffers are freed whether or not compiling succeeded; the result is already copied into
  // c.
  Pal_Mem_free(code.tokens);
  Pal_Mem_free(array.tokens);
  return c;
}

// Entry i of the three vectors belongs to the same formula. The totals are the byte counts from
// which the benchmarks report their throughput.
struct Inputs {
  std::vector<std::string> texts;
  std::vector<Compiled> code;
  std::vector<std::vector<uint8_t>> stored; // narrowed, as a stored file holds them
  size_t textBytes = 0, codeBytes = 0, storedBytes = 0;
};

// Built by whichever benchmark asks first and then shared; non-empty texts mark it as done. The
// benchmarks call it ahead of their timed loops, so the building is not measured.
Inputs &inputs() {
  static Inputs in;
  if (!in.texts.empty()) return in;
  // The engine has to be up before the formula language is initialised and before compileOne,
  // which passes engine on.
  engineUp();
  SSheet_initialise(engine);
  in.texts = makeTexts();
  for (const std::string &t : in.texts) {
    in.textBytes += t.size();
    in.code.push_back(compileOne(t));
    Compiled &c = in.code.back();
    in.codeBytes += c.bytes.size();
    SSheet_FormulaRecord r = {c.bytes.data(), (uint16_t)c.tokens, (uint16_t)c.bytes.size()};
    // The extra byte keeps the buffer from being empty when a formula has no bytecode. It is cut
    // off again below, where 20 bytes with 6 removed would leave 14.
    std::vector<uint8_t> out(c.bytes.size() + 1);
    uint32_t removed = 0;
    SSheet_translateBytecode(&r, out.data(), out.data() + out.size(), &removed);
    out.resize(c.bytes.size() - removed);
    in.storedBytes += out.size();
    in.stored.push_back(out);
  }
  return in;
}

// The floor: one pass over every byte, as any reader of the input must.
template <class Items> uint64_t scan(const Items &items) {
  uint64_t sum = 0;
  // Reading as unsigned char lets one loop serve both strings and byte vectors without bytes above
  // 127 turning negative.
  for (const auto &item : items)
    for (unsigned char ch : item) sum += ch;
  return sum;
}

void BM_ScanTexts(benchmark::State &state) {
  Inputs &in = inputs();
  for (auto _ : state) benchmark::DoNotOptimize(scan(in.texts));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.textBytes);
}

void BM_Compile(benchmark::State &state) {
  Inputs &in = inputs();
  for (auto _ : state) {
    for (const std::string &t : in.texts) {
      // Fresh structures for each formula, freed straight after, so allocation is part of the
      // compile time.
      SSheet_Bytecode array = {};
      SSheet_Bytecode code = {};
      code.columnLimit = 255;
      code.rowLimit = 0xFFFF;
      code.arrayData = &array;
      SSheet_FormulaText source = {engine, t.c_str(), (int32_t)t.size(), 0, 0};
      benchmark::DoNotOptimize(SSheet_convertFormulaToBytecode(&source, &code));
      Pal_Mem_free(code.tokens);
      Pal_Mem_free(array.tokens);
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.textBytes);
}

void BM_ScanBytecode(benchmark::State &state) {
  Inputs &in = inputs();
  // The bytes are copied out before timing because scan walks containers of bytes, which Compiled
  // is not.
  std::vector<std::vector<uint8_t>> items;
  for (const Compiled &c : in.code) items.push_back(c.bytes);
  for (auto _ : state) benchmark::DoNotOptimize(scan(items));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.codeBytes);
}

void BM_Print(benchmark::State &state) {
  Inputs &in = inputs();
  for (auto _ : state) {
    for (const Compiled &c : in.code) {
      char *text = nullptr;
      benchmark::DoNotOptimize(
          SSheet_convertBytecodeToFormula(c.bytes.data(), c.tokens, c.tokens, 255, 0xFFFF, &text, engine));
      Pal_Mem_free(text);
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.codeBytes);
}

void BM_ScanStored(benchmark::State &state) {
  Inputs &in = inputs();
  for (auto _ : state) benchmark::DoNotOptimize(scan(in.stored));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.storedBytes);
}

void BM_WidenAndNarrow(benchmark::State &state) {
  Inputs &in = inputs();
  // One buffer is reused for the narrowed output of each formula, so it must hold the longest; the
  // contents are thrown away.
  std::vector<uint8_t> back(4096);
  for (auto _ : state) {
    for (std::vector<uint8_t> &s : in.stored) {
      SSheet_FormulaRecord r = {s.data(), (uint16_t)s.size(), (uint16_t)s.size()};
      // Without an output end the call widens and leaves r.tokens on a new buffer, which the
      // second call narrows and the loop then frees. On failure the free must be skipped, as
      // r.tokens may still point into the vector s.
      if (SSheet_translateBytecode(&r, s.data(), nullptr, nullptr) != 0) continue;
      uint32_t removed = 0;
      benchmark::DoNotOptimize(SSheet_translateBytecode(&r, back.data(), back.data() + back.size(), &removed));
      Pal_Mem_free(r.tokens);
    }
  }
  // A round trip counts the stored bytes once, although they are converted in both directions.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.storedBytes);
}

} // namespace

BENCHMARK(BM_ScanTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanBytecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Print)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanStored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidenAndNarrow)->Unit(benchmark::kMillisecond);
