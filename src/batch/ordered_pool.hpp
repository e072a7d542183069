#pragma once
// Items made side by side on a pool of threads and taken in index order:
// the output of a run is the same whatever the number of threads.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvelant::batch {

// Makes item i with make(i) on up to `threads` threads and calls take(i,
// item) on the calling thread for i = 0, 1, ..., n - 1, each as soon as it
// and every item before it are made.
template <class Item, class Make, class Take>
void run_ordered(std::size_t n, unsigned threads, Make make, Take take) {
  std::vector<std::optional<Item>> done(n);
  std::mutex mutex;
  std::condition_variable ready;
  std::size_t next = 0;
  auto work = [&] {
    for (;;) {
      std::size_t i;
      {
        std::lock_guard lock(mutex);
        if (next >= n) return;
        i = next++;
      }
      Item item = make(i);
      {
        std::lock_guard lock(mutex);
        done[i] = std::move(item);
      }
      ready.notify_all();
    }
  };
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(n, 1))));
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::size_t i = 0; i < n; ++i) {
    Item item;
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return done[i].has_value(); });
      item = std::move(*done[i]);
      done[i].reset();
    }
    take(i, std::move(item));
  }
}

}  // namespace orvelant::batch
