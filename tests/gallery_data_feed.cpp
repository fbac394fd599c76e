// The "data" screen's feed and history view: when KELDA_GALLERY_FEED names
// an Atom feed's URL, the first draw starts reading it through the engine's
// Atom reader; once it has arrived, each entry is visited in the global
// history (its link and title), and later draws show the feed's entries and
// the history list as lines of text.
//
// Trace lines: "Gallery: feed <title>", "Gallery: feed entry <title>" per
// entry, "Gallery: history <index> <title>" per history entry (once each),
// "Gallery: feed error <code>" when the read cannot start.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "libraries/dataproviders/history/history.h"
#include "libraries/network/cloud/newsfeed.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"

namespace {

enum { MaxLines = 8 };

struct FeedView {
  Newsfeed *feed = nullptr;
  bool started = false, arrived = false, visited = false, failed = false;
  char title[64] = "";
  int count = 0;
  char entries[MaxLines][64] = {};
  char links[MaxLines][256] = {};
  int historyCount = 0;
  char history[MaxLines][64] = {};
};
FeedView view;

void copy(char *to, size_t size, const char *from) {
  usnprintfchar(to, size, "%s", from != nullptr ? from : "");
}

int onMeta(void *, const char *title, const char *, int64_t) {
  copy(view.title, sizeof view.title, title);
  return 0;
}

int onEntry(void *, const char *title, const char *, int64_t, const char *link, const char *, const char *,
            const char *) {
  if (view.count < MaxLines) {
    copy(view.entries[view.count], sizeof view.entries[0], title);
    copy(view.links[view.count], sizeof view.links[0], link);
    view.count++;
  }
  view.arrived = true;
  return 0;
}

// One trace line: "Gallery: " what, the number when given, the text.
void say(const char *what, const char *text, long n = -1) {
  char line[200];
  if (n >= 0) usnprintfchar(line, sizeof line, "Gallery: %s %ld %s\n", what, n, text);
  else usnprintfchar(line, sizeof line, "Gallery: %s %s\n", what, text);
  AlienDebug_output(line);
}

} // namespace

// Busy from the first draw until the feed has arrived and its entries have
// been visited, unless its read could not start.
bool GalleryDataFeed_busy() { return !view.started || (!view.failed && !view.visited); }

const char *GalleryDataFeed_url() {
  const char *url = getenv("KELDA_GALLERY_FEED");
  return url != nullptr && url[0] != 0 ? url : nullptr;
}

// Advances the view and hands out the lines to draw: the title, then the
// entries, then the history list. The count of lines.
int GalleryDataFeed_lines(FileViewer_Runtime *rt, char (*lines)[64], int max, char *title, size_t titleSize) {
  Kelda_Context *ctx = rt->ctx;
  if (!view.started) {
    view.started = true;
    int err = Newsfeed_create(ctx, &view.feed);
    Newsfeed_Handler h = {onMeta, onEntry, nullptr};
    Newsfeed_setHandler(view.feed, &h);
    if (err == 0) err = Newsfeed_read(view.feed, GalleryDataFeed_url());
    if (err != 0) say("feed error", "", err);
    view.failed = err != 0;
  }
  if (view.arrived && !view.visited) {
    view.visited = true;
    say("feed", view.title);
    for (int i = 0; i < view.count; i++) {
      say("feed entry", view.entries[i]);
      History_fileInfo(ctx, view.links[i], view.entries[i], 100 + i, History_Key_Global);
    }
    int n = History_Session_getSize(ctx, History_Key_Global);
    for (int i = 0; i < n && view.historyCount < MaxLines; i++) {
      char *t = History_Session_getTitle(ctx, History_Key_Global, i);
      copy(view.history[view.historyCount++], sizeof view.history[0], t);
      say("history", t != nullptr ? t : "", i);
      Pal_Mem_free(t);
    }
  }
  usnprintfchar(title, titleSize, "FEED %s", view.arrived ? view.title : "...");
  int k = 0;
  for (int i = 0; i < view.count && k < max; i++) usnprintfchar(lines[k++], 64, "- %s", view.entries[i]);
  if (view.visited && k < max) usnprintfchar(lines[k++], 64, "HISTORY %d", view.historyCount);
  for (int i = 0; i < view.historyCount && k < max; i++) usnprintfchar(lines[k++], 64, "%d %s", i + 1, view.history[i]);
  return k;
}
