// The document view's search object: when pages are claimed, and the codes
// the caller receives.
#include <gtest/gtest.h>

#include "libraries/docview/docview_slot.h"
#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/docview/visual_search.h"
#include "libraries/edr/loading/cde_ondemand.h"
#include "libraries/edr/loading/cde_search.h"
#include "libraries/edr/tree/edr_properties.h"

namespace {

// Checks when the search object claims a document's pages and how engine statuses become the
// caller's codes. Each case builds a document, forces the page processor's mode by hand, sets the
// search up and clears it again, so one search object serves all the cases in turn. The result
// callback only counts its calls, in a global that the test sets to zero before relying on it.
int calls = 0;
void onResult(void *, CdeSearch *, int, int, int32_t, int) { calls++; }

class SearchObject : public VisualTest {
protected:
  void TearDown() override {
    Docview_slot(ctx)->searchApi = nullptr;
    VisualTest::TearDown();
  }
  // A document of the given number of laid-out pages, loading on demand.
  static void paged(VisualDoc &d, int pages) {
    Edr_Obj s = d.section();
    Edr_Obj t = d.text(s, "text");
    for (int i = 0; i < pages; i++) d.run(d.page(0, i), t, boxAt(1, 1, 1, 0.25));
    d.commit();
    d.doc->pageOnDemand = 1;
    ASSERT_EQ(Edr_Class_set(d.doc, 4), 0);
  }
};

TEST_F(SearchObject, PagesAreClaimedOnlyForSeveralPagesStillLoadingOnDemand) {
  run([&] {
    CdeSearch *search = nullptr;
    ASSERT_EQ(CdeSearch_create(ctx, onResult, nullptr, &search), 0);
    const int32_t point[2] = {0, 0};
    struct Case {
      int pages;
      int mode; // the page processor's
      // One page in mode 0 claims nothing; three pages claim in modes 0 and 2 but not in mode 1.
      int claims;
    } cases[] = {{1, 0, 0}, {3, 0, 1}, {3, 2, 1}, {3, 1, 0}};
    for (const Case &c : cases) {
      VisualDoc d(ctx);
      paged(d, c.pages);
      Edr_getCdeOnDemandData(d.doc)->mode = c.mode;
      ASSERT_EQ(CdeSearch_setup(search, d.doc, (const uint16_t *)u"text", 0, 0, 0, 0, 0, 0, 0, 0, point), 0);
      EXPECT_EQ(search->claimsPages, c.claims) << c.pages << " pages, mode " << c.mode;
      EXPECT_EQ(search->doc, d.doc);
      CdeSearch_clear(search);
      EXPECT_EQ(search->doc, nullptr);
    }
    // Without a document nothing is searched and nothing reported.
    calls = 0;
    EXPECT_EQ(CdeSearch_search(search, 0), 0);
    EXPECT_EQ(calls, 0);
    // The outputs start at 9, so the zeros checked below show that the failing call wrote them.
    int32_t page = 9, box[4] = {9, 9, 9, 9};
    EXPECT_EQ(CdeSearch_getResultInfo(search, 0, &page, box, nullptr, nullptr), Layout_Search_Error_NoSearch);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(box[2], 0);
    CdeSearch_destroy(search);
  });
}

TEST_F(SearchObject, EngineStatusesMapToTheCallersCodes) {
  // Indexed by status. Statuses 0 and 8 both give 1, and 1 and 5 both give 0, so a code cannot be
  // turned back into its status.
  const int expected[] = {1, 0, 2, 3, 5, 0, 6, 7, 1};
  for (int status = 0; status <= 8; status++)
    EXPECT_EQ(CdeSearch_codeForStatus(status), expected[status]) << status;
}

} // namespace
