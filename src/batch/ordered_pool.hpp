#pragma once
// Items made side by side on a pool of threads and taken in index order:
// the output of a run is the same whatever the number of threads. At most a
// few items per thread wait for their turn, so memory stays the same
// whatever the number of items.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvelant::batch {

// Items a thread may run ahead of the one taken next.
inline constexpr std::size_t kItemsAheadPerThread = 4;

// Makes item i with make(i) on up to `threads` threads and calls take(i,
// item) on the calling thread for i = 0, 1, ..., n - 1, each as soon as it
// and every item before it are made. Item i is not begun before item
// i - window has been taken. When take returns false no further item is
// begun or taken.
template <class Item, class Make, class Take>
void run_ordered(std::size_t n, unsigned threads, Make make, Take take) {
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(n, 1))));
  const std::size_t window = kItemsAheadPerThread * threads;
  std::vector<std::optional<Item>> slots(window);  // item i waits in slot i % window
  std::mutex mutex;
  std::condition_variable ready;  // an item was made
  std::condition_variable room;   // an item was taken
  std::size_t next = 0;           // the next item to begin
  std::size_t taken = 0;          // items taken so far
  auto work = [&] {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return next >= n || next < taken + window; });
        if (next >= n) return;
        i = next++;
      }
      // The last item begun: the threads still waiting for room have nothing left to do.
      if (i + 1 == n) room.notify_all();
      Item item = make(i);
      {
        std::lock_guard lock(mutex);
        slots[i % window] = std::move(item);
      }
      ready.notify_one();
    }
  };
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::size_t i = 0; i < n; ++i) {
    Item item;
    {
      std::unique_lock lock(mutex);
      std::optional<Item>& slot = slots[i % window];
      ready.wait(lock, [&] { return slot.has_value(); });
      item = std::move(*slot);
      slot.reset();
      taken = i + 1;
    }
    room.notify_one();
    if (!take(i, std::move(item))) {
      {
        std::lock_guard lock(mutex);
        next = n;
      }
      room.notify_all();
      return;
    }
  }
}

}  // namespace orvelant::batch
