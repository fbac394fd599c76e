// The Atom reader: the corpus's largest feed read into records (tree built,
// metadata and every entry delivered), beside expat alone on the same bytes
// with namespace processing and empty callbacks. The ratio of the two is
// the reader's cost over the parser's floor.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/network/cloud/newsfeed.h"

namespace {

// Reads one feed into memory and parses it repeatedly, through the Newsfeed reader and through
// expat alone. Both benchmarks take the bytes from feed(), so they parse identical input and file
// reading stays out of the timed loops. An empty string means there was no usable file, and both
// then skip.
std::string largestFeed() {
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/atom", best;
  uintmax_t size = 0;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(dir, ec))
    if (e.file_size() > size) {
      size = e.file_size();
      best = e.path().string();
    }
  if (best.empty()) return std::string();
  std::ifstream in(best, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string &feed() {
  // The static is filled on the first call, which each benchmark makes before its loop, and is
  // shared after that.
  static const std::string bytes = largestFeed();
  return bytes;
}

int onMeta(void *data, const char *, const char *, int64_t) {
  ++*(int *)data;
  return 0;
}
int onEntry(void *data, const char *, const char *, int64_t, const char *, const char *, const char *, const char *) {
  ++*(int *)data;
  return 0;
}

// A parser is created and destroyed in each iteration, as in the expat run, so setup counts on
// both sides.
void BM_NewsfeedRecords(benchmark::State &state) {
  const std::string &bytes = feed();
  if (bytes.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  int records = 0;
  for (auto _ : state) {
    Newsfeed *f = nullptr;
    Newsfeed_create(KeldaTest_context(), &f);
    // records lives outside the loop and adds up over all iterations, hence the division at the
    // end.
    Newsfeed_Handler h = {onMeta, onEntry, &records};
    Newsfeed_setHandler(f, &h);
    Newsfeed_begin(f, "http://127.0.0.1/feed.xml");
    Newsfeed_parse(f, bytes.data(), bytes.size(), 1);
    // Entries are requested only if the metadata request returned 0.
    if (Newsfeed_requestMetaData(f) == 0) Newsfeed_requestEntryData(f);
    Newsfeed_destroy(f);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
  state.counters["records"] = (double)records / (double)state.iterations();
}
BENCHMARK(BM_NewsfeedRecords);

void XMLCALL start(void *data, const XML_Char *, const XML_Char **) { ++*(int *)data; }
void XMLCALL end(void *, const XML_Char *) {}
void XMLCALL text(void *, const XML_Char *, int) {}

void BM_ExpatAlone(benchmark::State &state) {
  const std::string &bytes = feed();
  if (bytes.empty()) {
    state.SkipWithError("no corpus");
    return;
  }
  int elements = 0;
  for (auto _ : state) {
    // In namespace mode expat joins the namespace URI and the local name with this colon.
    XML_Parser parser = XML_ParserCreateNS(nullptr, ':');
    XML_SetUserData(parser, &elements);
    XML_SetElementHandler(parser, start, end);
    XML_SetCharacterDataHandler(parser, text);
    // The final 1 marks the buffer as the whole document. The length is an int, so the feed must
    // stay below 2 GiB.
    XML_Parse(parser, bytes.data(), (int)bytes.size(), 1);
    XML_ParserFree(parser);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_ExpatAlone);

} // namespace
