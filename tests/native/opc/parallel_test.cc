#include "opc/parallel.hh"

#include <stdexcept>

#include <gtest/gtest.h>

namespace quarn::opc {
namespace {

TEST(ParallelTest, RunsEveryIndexOnceOnTheWorkersItNames) {
  const struct {
    std::size_t n;
    unsigned workers;
  } cases[] = {{0, 4}, {1, 4}, {7, 1}, {3, 8}, {1000, 3}, {5000, 8}};
  for (const auto& c : cases) {
    std::vector<std::atomic<int>> runs(c.n);
    std::atomic<bool> worker_out_of_range{false};
    run_indexed_by_worker(c.n, c.workers, [&](std::size_t i, unsigned worker) {
      ++runs[i];
      if (worker >= std::max(1u, c.workers)) worker_out_of_range = true;
    });
    for (std::size_t i = 0; i < c.n; ++i) {
      EXPECT_EQ(runs[i], 1) << c.n << "/" << c.workers << " #" << i;
    }
    EXPECT_FALSE(worker_out_of_range) << c.n << "/" << c.workers;
  }
}

TEST(ParallelTest, ATaskExceptionReachesTheCallerAfterTheJoin) {
  for (unsigned workers : {1u, 4u}) {
    std::atomic<int> done{0};
    EXPECT_THROW(run_indexed(64, workers,
                             [&](std::size_t i) {
                               if (i == 5) throw std::runtime_error("task 5");
                               ++done;
                             }),
                 std::runtime_error)
        << workers;
    // On one thread the tasks before the failing one ran, in order.
    if (workers == 1) {
      EXPECT_EQ(done, 5);
    }
  }
}

TEST(ParallelTest, WorkersFollowTheLimitAndTheWorkOnOffer) {
  const struct {
    unsigned limit;
    std::uint64_t min_bytes;
    std::uint64_t bytes;
    unsigned expected;
  } cases[] = {
      {1, kMinBytesPerWorker, 100'000'000, 1},       // one thread whatever the work
      {4, kMinBytesPerWorker, 0, 1},                 // nothing worth a thread
      {4, kMinBytesPerWorker, kMinBytesPerWorker - 1, 1},
      {4, kMinBytesPerWorker, 2 * kMinBytesPerWorker, 3},
      {4, kMinBytesPerWorker, 100'000'000, 4},       // capped by the limit
      {6, 0, 1, 6},                                  // tests spread tiny work
      // Past four threads, one more per further 2 MB: a small deck is not
      // spread over threads whose memory outweighs what they save.
      {8, kMinBytesPerWorker, 1'500'000, 4},
      {8, kMinBytesPerWorker, 2 * kBytesPerExtraWorker - 1, 5},
      {8, kMinBytesPerWorker, 2 * kBytesPerExtraWorker, 6},
      {8, kMinBytesPerWorker, 100'000'000, 8},
      {8, 0, 1, 8},
  };
  for (const auto& c : cases) {
    set_worker_limit(c.limit, c.min_bytes);
    EXPECT_EQ(workers_for(c.bytes), c.expected) << c.limit << " " << c.bytes;
  }
  set_worker_limit(0);
  EXPECT_GE(worker_count(), 1u);
  EXPECT_LE(worker_count(), kMaxWorkers);
}

}  // namespace
TEST(ParallelTest, LargestFirstKeepsTiesInOrder) {
  const struct {
    std::vector<int> sizes;
    std::vector<std::size_t> order;
  } cases[] = {
      {{}, {}},
      {{5}, {0}},
      {{1, 9, 3}, {1, 2, 0}},
      {{2, 7, 2, 7, 0}, {1, 3, 0, 2, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(largest_first(c.sizes.size(), [&](std::size_t i) { return c.sizes[i]; }), c.order);
  }
}

}  // namespace quarn::opc
