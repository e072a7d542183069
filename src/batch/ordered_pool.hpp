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
#include <type_traits>
#include <vector>

namespace orvelant::batch {

// Items a thread may run ahead of the one taken next.
inline constexpr std::size_t kItemsAheadPerThread = 4;

// Makes item i with make(i) on up to `threads` threads (the calling thread
// among them) and calls take(i, item) for i = 0, 1, ..., n - 1, one call at
// a time and in that order, each as soon as its item and every item before
// it are made. Item i is not begun before item i - window has been taken.
// When take returns false no further item is begun or taken (a take that
// returns nothing takes them all). idle() is called, in turn with take,
// whenever the next item is not made yet.
//
// Whichever thread makes the next item to be taken takes it and every item
// after it that is ready: no thread waits to be woken for its turn, which
// on a crowded machine can take longer than the item itself.
template <class Item, class Make, class Take, class Idle>
void run_ordered(std::size_t n, unsigned threads, Make make, Take take, Idle idle) {
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(n, 1))));
  const std::size_t window = kItemsAheadPerThread * threads;
  std::vector<std::optional<Item>> slots(window);  // item i waits in slot i % window
  std::mutex mutex;
  std::condition_variable room;  // an item was taken, or the run ends
  std::size_t next = 0;          // the next item to begin
  std::size_t taken = 0;         // items taken so far
  bool taking = false;           // a thread is taking items
  auto take_ready = [&](std::unique_lock<std::mutex>& lock) {
    taking = true;
    bool waited = false;
    for (;;) {
      std::optional<Item>& slot = slots[taken % window];
      if (taken >= n) break;
      if (!slot.has_value()) {
        if (waited) break;
        // idle may take a while (a flush): an item made meanwhile is taken by this thread.
        waited = true;
        lock.unlock();
        idle();
        lock.lock();
        continue;
      }
      waited = false;
      Item item = std::move(*slot);
      slot.reset();
      const std::size_t i = taken;
      lock.unlock();
      bool go_on = true;
      if constexpr (std::is_void_v<std::invoke_result_t<Take&, std::size_t, Item>>) {
        take(i, std::move(item));
      } else {
        go_on = take(i, std::move(item));
      }
      lock.lock();
      taken = i + 1;
      if (!go_on) {
        next = n;
        taken = n;
      }
      room.notify_all();
    }
    taking = false;
  };
  auto work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      room.wait(lock, [&] { return next >= n || next < taken + window; });
      if (next >= n) return;
      const std::size_t i = next++;
      lock.unlock();
      Item item = make(i);
      lock.lock();
      slots[i % window] = std::move(item);
      if (!taking && i == taken) take_ready(lock);
    }
  };
  {
    std::vector<std::jthread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  }
}

template <class Item, class Make, class Take>
void run_ordered(std::size_t n, unsigned threads, Make make, Take take) {
  run_ordered<Item>(n, threads, make, take, [] {});
}

}  // namespace orvelant::batch
