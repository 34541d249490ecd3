/*
 * Checks the lookup from a 16-bit tag to its name, first on chosen tags and then over the whole
 * tag range, where no two tags may share a name. The error texts and the two raising helpers are
 * checked beside it, down to the exact message that the exception carries.
 */
#include "models/chunks/tags.h"

#include <gtest/gtest.h>

#include <set>

#include "models/chunks/errors3ds.h"

namespace pictorra {
namespace {

TEST(ChunkTags, Names) {
  // Names compare exactly, so mixed case and the trailing blank in "C_AUTO_WELD " count.
  const struct {
    uint16_t tag;
    const char* name;
  } cases[] = {
      {0x0000, "NULL_CHUNK"},       {0xFFFF, "DUMMY"},
      {0x0001, "UNKNOWN_CHUNK"},    {0x0003, "UNKNOWN_CHUNK"},
      {0x4D4E, "UNKNOWN_CHUNK"},    {0xC3CB, "C_SXP_SELFI_MASKDATA"},
      {0xCB3C, "UNKNOWN_CHUNK"},    {0xA336, "MAT_SXP_SELFI_MASKDATA"},
      {0x8008, "XDATA_procedure"},  {0x0998, "Container"},
      {0xCA60, "C_AUTO_WELD "},     {0xCAA0, "C_SMOOTH_ANG "},
      {0x4659, "DL_INNER_RANGE"},   {0x465A, "DL_OUTER_RANGE"},
      {0x4D4D, "M3DMAGIC"},         {0xB030, "NODE_ID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(ChunkTagName(c.tag), c.name);
  }
}

TEST(ChunkTags, TableHas589DistinctNames) {
  int named = 0;
  std::set<std::string> names;
  // The counter is wider than a tag: a uint16_t would wrap from 0xFFFF to 0 and the loop would
  // never end.
  for (uint32_t t = 0; t <= 0xFFFF; ++t) {
    const std::string& n = ChunkTagName(static_cast<uint16_t>(t));
    if (n == "UNKNOWN_CHUNK") continue;
    ++named;
    names.insert(n);
  }
  EXPECT_EQ(named, 589);
  EXPECT_EQ(names.size(), 589u);
}

TEST(Errors3DS, MessagesAndFormat) {
  EXPECT_STREQ(error3ds_invalid_chunk,
               "An invalid Chunk structure was encountered while reading\r"
               "the database. Usually caused by a corrupt database or file.");
  EXPECT_STREQ(error3ds_reading_file, "Error occured while reading file.");
  try {
    Raise3DSFmt(error3ds_invalid_index, 5);
    FAIL();
  } catch (const E3DSError& e) {
    EXPECT_EQ(e.Message, "Invalid index 5.");
  }
  EXPECT_THROW(Raise3DS(error3ds_no_mem), E3DSError);
}

}  // namespace
}  // namespace pictorra
