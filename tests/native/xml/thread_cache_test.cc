#include "xml/thread_cache.hh"

#include <atomic>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace quarn::xml {
namespace {

// Nothing for the C runtime to record per thread, whatever the value holds.
static_assert(std::is_trivially_destructible_v<ThreadCache<std::string>>);
static_assert(std::is_trivially_destructible_v<ThreadCache<std::vector<std::string>>>);

std::atomic<int> g_built{0};
std::atomic<int> g_destroyed{0};

struct Counted {
  Counted() { ++g_built; }
  ~Counted() { ++g_destroyed; }
  int uses = 0;
};

thread_local ThreadCache<Counted> t_counted;

// A value whose destructor builds another thread's cache on the same thread:
// the list destroys that one too.
struct Late {
  ~Late() { ++t_counted.get().uses; }
};
thread_local ThreadCache<Late> t_late;

TEST(ThreadCacheTest, OneValuePerThreadBuiltOnFirstUseAndDestroyedWithTheThread) {
  g_built = 0;
  g_destroyed = 0;
  std::vector<int> uses(3);
  std::vector<std::thread> threads;
  for (int& seen : uses) {
    threads.emplace_back([&seen] {
      prepare_thread_caches();
      for (int k = 0; k < 4; ++k) seen = ++t_counted.get().uses;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(uses, (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(g_built.load(), 3);
  EXPECT_EQ(g_destroyed.load(), 3);

  // A thread that never asks builds nothing; one whose last destructor asks
  // for a cache again has that one destroyed as well.
  std::thread([] { prepare_thread_caches(); }).join();
  std::thread([] { (void)t_late.get(); }).join();
  EXPECT_EQ(g_built.load(), 4);
  EXPECT_EQ(g_destroyed.load(), 4);
}

}  // namespace
}  // namespace quarn::xml
