/*
 * Checks that TDataLink remembers the static type of the pointer it was given: As returns the
 * pointer for that very type, raises EInvalidCast for another, and returns null for an empty link
 * whatever type is asked.
 */
#include "platform/rtl/data_link.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace pictorra {
namespace {

struct TBase {
  virtual ~TBase() = default;
};
struct TDerived : TBase {};
struct TOther {};

TEST(DataLink, GivesBackOnlyTheTypeItWasMadeWith) {
  TDerived derived;
  TOther other;
  TDataLink link = &derived;
  EXPECT_EQ(link.As<TDerived>(), &derived);
  EXPECT_TRUE(link == &derived);
  EXPECT_FALSE(link == &other);
  // A wrong type raises, a base class included: the link holds what it was given.
  EXPECT_THROW(link.As<TOther>(), EInvalidCast);
  EXPECT_THROW(link.As<TBase>(), EInvalidCast);
  // The cast makes TBase the stored type, although the object is a TDerived; the error text below
  // must name both the type asked for and this one.
  TDataLink base = static_cast<TBase*>(&derived);
  EXPECT_EQ(base.As<TBase>(), &derived);
  try {
    base.As<TOther>();
    ADD_FAILURE();
  } catch (const EInvalidCast& e) {
    EXPECT_NE(e.Message.find("TOther"), std::string::npos) << e.Message;
    EXPECT_NE(e.Message.find("TBase"), std::string::npos) << e.Message;
  }
}

TEST(DataLink, EmptyLinksGiveNullForAnyType) {
  const TDataLink none, cleared = nullptr, fromNull = static_cast<TOther*>(nullptr);
  for (const TDataLink* link : {&none, &cleared, &fromNull}) {
    EXPECT_FALSE(*link);
    EXPECT_EQ(link->As<TOther>(), nullptr);
    EXPECT_EQ(link->As<TDerived>(), nullptr);
    EXPECT_TRUE(*link == nullptr);
  }
}

}  // namespace
}  // namespace pictorra
