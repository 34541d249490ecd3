/*
 * Checks the string list's editing, lookup and text output, then the error raised for indexes
 * outside it.
 */
#include "platform/rtl/string_list.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace pictorra {
namespace {

TEST(StringList, AddInsertDeleteAndText) {
  TStringList list;
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("d"), 1);
  list.Insert(0, "a");
  list.Insert(2, "c");
  // Inserting at the current count, 4 here, appends.
  list.Insert(4, "e");
  EXPECT_EQ(list.Text(), "a\nb\nc\nd\ne\n");
  list.Delete(4);
  list.Put(0, "A");
  EXPECT_EQ(list[0], "A");
  EXPECT_EQ(list.IndexOf("c"), 2);
  // The search is case-sensitive and gives -1 when nothing matches.
  EXPECT_EQ(list.IndexOf("C"), -1);
  TStrings& base = list;
  base.Clear();
  EXPECT_EQ(base.Count(), 0);
}

TEST(StringList, IndexOutOfBounds) {
  TStringList list;
  list.Add("x");
  // With one item, index 1 is already out of bounds for reading.
  for (int index : {-1, 1, 5}) {
    SCOPED_TRACE(index);
    try {
      list.Strings(index);
      FAIL();
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message, "List index (" + std::to_string(index) + ") out of bounds");
    }
  }
  EXPECT_THROW(list.Delete(1), EListError);
  EXPECT_THROW(list.Put(-1, ""), EListError);
  EXPECT_THROW(list.Insert(2, ""), EListError);
}

}  // namespace
}  // namespace pictorra
