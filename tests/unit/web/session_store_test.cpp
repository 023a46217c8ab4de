/*
 * Checks the session store: idle expiry measured from the last use, id uniqueness and length,
 * renewal under a new id, provisional sessions that join only when they hold values, and eviction
 * when the store is full.
 */
#include "web/session_store.h"

#include <gtest/gtest.h>

#include <set>

namespace temberlo {
namespace {

TEST(SessionStoreTest, SessionsAreFoundUntilTheyIdleOut) {
  SessionStore store(std::chrono::milliseconds(300000));
  auto session = store.Start();
  session->Set("UserName", "bob");
  store.AdvanceClockForTesting(std::chrono::milliseconds(299000));
  ASSERT_EQ(store.Find(session->Id()), session);  // a request keeps it alive
  // This wait is measured from the previous Find, so 598000 ms in total still leave the session
  // alive.
  store.AdvanceClockForTesting(std::chrono::milliseconds(299000));
  ASSERT_EQ(store.Find(session->Id()), session);
  // A full 300000 ms without use, exactly the limit, is enough for the session to expire.
  store.AdvanceClockForTesting(std::chrono::milliseconds(300000));
  EXPECT_EQ(store.Find(session->Id()), nullptr);
  EXPECT_EQ(store.Find("no such id"), nullptr);
}

TEST(SessionStoreTest, IdsAreLongRandomAndRenewalRetiresTheOldOne) {
  SessionStore store;
  std::set<std::string> ids;
  for (int i = 0; i < 100; ++i) ids.insert(store.Start()->Id());
  EXPECT_EQ(ids.size(), 100u);
  EXPECT_EQ(ids.begin()->size(), 32u);

  auto session = store.Start();
  session->Set("UserName", "bob");
  session->Set("lang", "deu");
  // Renew copies every value to a session with a new id and removes the old id from the store.
  auto renewed = store.Renew(session);
  EXPECT_NE(renewed->Id(), session->Id());
  EXPECT_EQ(renewed->Get("UserName"), "bob");
  EXPECT_EQ(renewed->Get("lang"), "deu");
  EXPECT_EQ(store.Find(session->Id()), nullptr);
  EXPECT_EQ(store.Find(renewed->Id()), renewed);
}

TEST(SessionStoreTest, ProvisionalSessionsJoinOnlyWhenTheyHoldValues) {
  SessionStore store;
  auto idle = store.Provisional();
  // Keep stores a provisional session and returns true only when the session holds values and the
  // given id differs from its own; an empty session is never stored.
  EXPECT_FALSE(store.Keep(idle, ""));
  EXPECT_EQ(store.Find(idle->Id()), nullptr);
  auto used = store.Provisional();
  used->Set("lang", "eng");
  EXPECT_TRUE(store.Keep(used, "stale-id"));
  EXPECT_EQ(store.Find(used->Id()), used);
  EXPECT_FALSE(store.Keep(used, used->Id()));  // the browser already has it
}

TEST(SessionStoreTest, AFullStoreDropsTheSessionUnusedLongest) {
  SessionStore store(std::chrono::milliseconds(300000), 3);
  auto first = store.Start();
  store.AdvanceClockForTesting(std::chrono::milliseconds(10));
  auto second = store.Start();
  auto third = store.Start();
  store.AdvanceClockForTesting(std::chrono::milliseconds(10));
  ASSERT_EQ(store.Find(first->Id()), first);  // used again: now the second is the oldest
  // With three sessions stored, starting a fourth drops one; the second and third share the same
  // last use, and the second is the one expected to go.
  auto fourth = store.Start();
  EXPECT_EQ(store.Count(), 3u);
  EXPECT_EQ(store.Find(second->Id()), nullptr);
  EXPECT_EQ(store.Find(first->Id()), first);
  EXPECT_EQ(store.Find(fourth->Id()), fourth);
}

}  // namespace
}  // namespace temberlo
