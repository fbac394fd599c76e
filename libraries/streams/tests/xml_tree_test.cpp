/*
 * Builds small element trees through the C interface and replays them into callbacks, comparing
 * the replay with an expected string or count. The callbacks share nothing but the user pointer,
 * through which each one appends to a log or raises a counter. Elements are added in document
 * order, and every start needs its own end before the tree is replayed. The tests also cover
 * copies, early stops, null trees and very deep nesting.
 */
#include "libraries/streams/xml_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int logStart(void *user, const char *parent, const char *name, const char **attributes) {
  // A parent's name follows a caret, so c inside r logs as <c^r ...>; a root passes a null parent
  // and gets no caret.
  std::string *log = (std::string *)user;
  *log += "<" + std::string(name) + (parent ? "^" + std::string(parent) : "");
  if (attributes == nullptr) *log += " noattrs";
  // Names and values alternate up to a null name, hence the step of two.
  for (const char **a = attributes; a && *a; a += 2) *log += " " + std::string(a[0]) + "=" + a[1];
  *log += ">";
  return 0;
}
int logEnd(void *user) {
  *(std::string *)user += "</>";
  return 0;
}
int logChars(void *user, const char *bytes, int length) {
  *(std::string *)user += "[" + std::string(bytes, (size_t)length) + "]";
  return 0;
}

std::string dump(XmlTree *t) {
  std::string log;
  EXPECT_EQ(XmlTree_iterate(t, logStart, logEnd, logChars, &log), 0);
  return log;
}

TEST(XmlTree, CharacterDataReplaysAheadOfChildren) {
  XmlTree *t;
  ASSERT_EQ(XmlTree_create(&t), 0);
  const char *attrs[] = {"k", "v", nullptr};
  ASSERT_EQ(XmlTree_startElement(t, nullptr, "r", attrs), 0);
  ASSERT_EQ(XmlTree_charData(t, "x", 1), 0);
  ASSERT_EQ(XmlTree_startElement(t, "r", "c", nullptr), 0);
  ASSERT_EQ(XmlTree_endElement(t), 0);
  // y and z arrive after c has ended, yet the replay gives them before c and still as separate
  // pieces.
  ASSERT_EQ(XmlTree_charData(t, "y", 1), 0);
  ASSERT_EQ(XmlTree_charData(t, "z", 1), 0);
  ASSERT_EQ(XmlTree_endElement(t), 0);
  EXPECT_EQ(dump(t), "<r k=v>[x][y][z]<c^r noattrs></></>");

  // Nothing may be added once the root has ended.
  EXPECT_NE(XmlTree_startElement(t, nullptr, "second", nullptr), 0);
  EXPECT_NE(XmlTree_charData(t, "q", 1), 0);
  EXPECT_NE(XmlTree_endElement(t), 0);
  EXPECT_EQ(dump(t), "<r k=v>[x][y][z]<c^r noattrs></></>");

  XmlTree *copy;
  ASSERT_EQ(XmlTree_clone(t, &copy), 0);
  XmlTree_destroy(t);
  // The source is already destroyed here, so the copy must own everything it replays.
  EXPECT_EQ(dump(copy), "<r k=v>[x][y][z]<c^r noattrs></></>");
  XmlTree_destroy(copy);
}

int failAtSecond(void *user, const char *, const char *, const char **) {
  // The counter reaches 2 on the second element, b, and the 5 returned there must come back from
  // the iteration unchanged.
  return ++*(int *)user == 2 ? 5 : 0;
}

TEST(XmlTree, FirstFailureEndsTheWalk) {
  XmlTree *t;
  ASSERT_EQ(XmlTree_create(&t), 0);
  // An empty list replays as a null one, which is why a logs noattrs below.
  const char *emptyAttrs[] = {nullptr};
  XmlTree_startElement(t, nullptr, "a", emptyAttrs);
  XmlTree_startElement(t, "a", "b", nullptr);
  XmlTree_endElement(t);
  XmlTree_startElement(t, "a", "c", nullptr);
  XmlTree_endElement(t);
  XmlTree_endElement(t);
  int calls = 0;
  EXPECT_EQ(XmlTree_iterate(t, failAtSecond, nullptr, nullptr, &calls), 5);
  // A count of 3 would mean that c was still visited after b failed.
  EXPECT_EQ(calls, 2);
  std::string log;
  EXPECT_EQ(XmlTree_iterate(t, logStart, nullptr, nullptr, &log), 0);
  EXPECT_EQ(log, "<a noattrs><b^a noattrs><c^a noattrs>");
  XmlTree_destroy(t);

  // Starting from a non-null value proves that cloning a null tree writes null to the output.
  XmlTree *none = (XmlTree *)1;
  EXPECT_EQ(XmlTree_clone(nullptr, &none), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(XmlTree_iterate(nullptr, nullptr, nullptr, nullptr, nullptr), 16);
}

TEST(XmlTree, DeepNestingNeedsNoRecursion) {
  XmlTree *t;
  ASSERT_EQ(XmlTree_create(&t), 0);
  // A walk or teardown using one stack frame per level would need 200,000 frames here.
  const int depth = 200000;
  for (int i = 0; i < depth; i++) ASSERT_EQ(XmlTree_startElement(t, nullptr, "d", nullptr), 0);
  for (int i = 0; i < depth; i++) ASSERT_EQ(XmlTree_endElement(t), 0);
  int ends = 0;
  // The start and character callbacks are null, so the walk has to pass over them and still report
  // each end.
  EXPECT_EQ(XmlTree_iterate(t, nullptr, [](void *u) { ++*(int *)u; return 0; }, nullptr, &ends), 0);
  EXPECT_EQ(ends, depth);
  XmlTree_destroy(t);
}

} // namespace
