/*
 * Checks that RequestInfo::Field compares names without case, lets the first match win and gives
 * "" when the name is missing, and that Session drops a key that is set to empty text.
 */
#include "base/request.h"

#include <gtest/gtest.h>

namespace temberlo {
namespace {

TEST(RequestTest, FieldsAreFoundWithoutRegardToCaseAndTheFirstCounts) {
  RequestInfo request;
  request.fields = {{"Func", "Next"}, {"func", "Stop"}, {"empty", ""}};
  EXPECT_EQ(request.Field("FUNC"), "Next");
  EXPECT_EQ(request.Field("missing"), "");
  EXPECT_EQ(request.Field("empty"), "");
}

TEST(RequestTest, WritingEmptyTextRemovesASessionKey) {
  Session session("id");
  session.Set("lang", "deu");
  EXPECT_EQ(session.Get("lang"), "deu");
  session.Set("lang", "");
  EXPECT_EQ(session.Get("lang"), "");
  EXPECT_EQ(session.Get("never"), "");
}

}  // namespace
}  // namespace temberlo
