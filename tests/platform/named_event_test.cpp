#include "platform/named_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/wait.h"

using namespace std::chrono_literals;
using vorn::platform::CreateNamedEvent;
using vorn::platform::OpenNamedEvent;

using vorn_test::WaitFor;

TEST(NamedEvent, CreateOpenAndLifetime) {
  EXPECT_EQ(OpenNamedEvent("test:lifetime"), nullptr);
  bool existed = true;
  auto created = CreateNamedEvent("test:lifetime", true, false, &existed);
  ASSERT_NE(created, nullptr);
  EXPECT_FALSE(existed);

  // Creating again opens the same event; its own kind and state hold.
  auto again = CreateNamedEvent("test:lifetime", false, true, &existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(again, created);
  EXPECT_TRUE(again->IsManualReset());
  EXPECT_FALSE(again->IsSet());

  auto opened = OpenNamedEvent("test:lifetime");
  ASSERT_EQ(opened, created);
  opened->Set();
  EXPECT_TRUE(created->IsSet());

  // Names are exact.
  EXPECT_EQ(OpenNamedEvent("TEST:lifetime"), nullptr);
  EXPECT_EQ(OpenNamedEvent(""), nullptr);

  // The event ends with its last handle; the name then makes a fresh one.
  created.reset();
  again.reset();
  EXPECT_NE(OpenNamedEvent("test:lifetime"), nullptr);
  opened.reset();
  EXPECT_EQ(OpenNamedEvent("test:lifetime"), nullptr);
  auto fresh = CreateNamedEvent("test:lifetime", false, false, &existed);
  EXPECT_FALSE(existed);
  EXPECT_FALSE(fresh->IsSet());
}

TEST(NamedEvent, UnnamedEventsAreNotShared) {
  auto a = CreateNamedEvent("", true, false);
  auto b = CreateNamedEvent("", true, false);
  EXPECT_NE(a, b);
  a->Set();
  EXPECT_FALSE(b->IsSet());
}

TEST(NamedEvent, ManualResetReleasesEveryWaiterUntilReset) {
  auto event = CreateNamedEvent("test:manual", true, false);
  EXPECT_FALSE(event->Wait(0ms));
  EXPECT_FALSE(event->Wait(5ms));

  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      // Each waiter opens the event by name, as another module would.
      auto mine = OpenNamedEvent("test:manual");
      if (mine && mine->Wait()) ++passed;
    });
  }
  event->Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(passed, 4);
  EXPECT_TRUE(event->Wait(0ms));  // still set
  event->Reset();
  EXPECT_FALSE(event->Wait(0ms));
}

TEST(NamedEvent, AutoResetLetsOneWaiterThroughPerSet) {
  auto event = CreateNamedEvent("test:auto", false, true);
  EXPECT_TRUE(event->Wait(0ms));   // initially set, consumed by this wait
  EXPECT_FALSE(event->Wait(0ms));  // ... so it is reset now

  constexpr int kSets = 200;
  std::atomic<int> passed{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      while (!stop) {
        if (event->Wait(2ms)) ++passed;
      }
    });
  }
  for (int i = 0; i < kSets; ++i) {
    event->Set();
    // The next Set waits until this one is consumed, so a second pass per
    // Set shows up as an excess count.
    ASSERT_TRUE(WaitFor([&] { return passed.load() >= i + 1; })) << i;
  }
  stop = true;
  for (auto& t : waiters) t.join();
  EXPECT_EQ(passed, kSets);
  EXPECT_FALSE(event->IsSet());
}

TEST(NamedEvent, SetBeforeWaitIsNotLost) {
  auto event = CreateNamedEvent("test:early", false, false);
  event->Set();
  std::thread waiter([&] { EXPECT_TRUE(event->Wait()); });
  waiter.join();
  EXPECT_FALSE(event->IsSet());
}
