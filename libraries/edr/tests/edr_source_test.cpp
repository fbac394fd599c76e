// The document's share of its load's progress record, its certificate and
// its page-on-demand answer.
#include <gtest/gtest.h>

#include "libraries/edr/events/edr_progress.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tests/edr_fixture.h"

namespace {

TEST_F(EdrTest, ProgressRecordOutlivesTheDocumentInItsHusk) {
  run([&] {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    Progress *p = nullptr;
    ASSERT_EQ(Progress_create(ctx, &p), 0);
    Edr_setProgress(doc, p);
    Edr_setProgress(doc, p); // replacing keeps one reference
    Progress_destroy(p);     // the document's reference keeps it
    EXPECT_EQ(Edr_getProgress(doc), p);
    Edr_WeakRef weak = nullptr;
    Edr_WeakRef_create(&weak, doc);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
    EXPECT_EQ(Edr_getProgressWeak(weak), p);
    Edr_WeakRef_destroy(weak); // frees the husk and the record (sanitizers)

    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    ASSERT_EQ(Progress_create(ctx, &p), 0);
    Edr_setProgress(doc, p);
    Edr_clearProgress(doc);
    EXPECT_EQ(Edr_getProgress(doc), nullptr);
    Progress_destroy(p);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  });
}

TEST_F(EdrTest, CertificateIsGivenOnlyForASecureSource) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    int32_t state = -1, n1 = -1, n2 = -1;
    uint16_t *s[4] = {(uint16_t *)1, (uint16_t *)1, (uint16_t *)1, (uint16_t *)1};
    Edr_getCertInfo(doc, &state, &s[0], &s[1], &s[2], &s[3], &n1, &n2);
    EXPECT_EQ(state, 0);
    for (uint16_t *t : s) EXPECT_EQ(t, nullptr);
    EXPECT_EQ(n1 + n2, 0);
    // A certificate stored with state 0 is not handed out.
    doc->certInfo = (Edr_CertInfo *)Pal_Mem_calloc(1, sizeof(Edr_CertInfo));
    doc->certInfo->number[0] = 7;
    Edr_getCertInfo(doc, &state, nullptr, nullptr, nullptr, nullptr, &n1, nullptr);
    EXPECT_EQ(n1, 0);
    doc->securityState = 2;
    Edr_getCertInfo(doc, &state, nullptr, nullptr, nullptr, nullptr, &n1, nullptr);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(n1, 7); // freed with the document
  });
}

TEST_F(EdrTest, OnDemandLoadingNeedsTheClassBitAndTheProperty) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    EXPECT_EQ(Edr_getOnDemandLoading(doc), 0);
    doc->pageOnDemand = 1;
    EXPECT_EQ(Edr_getOnDemandLoading(doc), 0); // no class declared yet
    ASSERT_EQ(Edr_Class_set(doc, 2), 0);
    EXPECT_EQ(Edr_getOnDemandLoading(doc), 0);
    ASSERT_EQ(Edr_Class_set(doc, 4), 0);
    EXPECT_EQ(Edr_getOnDemandLoading(doc), 1);
    EXPECT_EQ(Edr_getOnDemandLoading(nullptr), 0);
  });
}

} // namespace
