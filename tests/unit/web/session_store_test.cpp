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
  store.AdvanceClockForTesting(std::chrono::milliseconds(299000));
  ASSERT_EQ(store.Find(session->Id()), session);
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
  auto renewed = store.Renew(session);
  EXPECT_NE(renewed->Id(), session->Id());
  EXPECT_EQ(renewed->Get("UserName"), "bob");
  EXPECT_EQ(renewed->Get("lang"), "deu");
  EXPECT_EQ(store.Find(session->Id()), nullptr);
  EXPECT_EQ(store.Find(renewed->Id()), renewed);
}

}  // namespace
}  // namespace temberlo
