#pragma once
// Items made side by side on a pool of threads and taken in index order:
// the output of a run is the same whatever the number of threads.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace orvelant::batch {

// What the pool says when it has fewer threads than asked for.
struct PoolNotes {
  // Threads could not be started: `running` make the items (the calling
  // thread alone when no other could be had).
  virtual void fewer_threads(unsigned wanted, unsigned running) = 0;
  // An item ran out of memory beside the others: the pool stopped, and the
  // calling thread makes it and every later item alone.
  virtual void alone_from(std::size_t item) = 0;

 protected:
  ~PoolNotes() = default;
};

// Makes item i with make(i) on up to `threads` threads and calls take(i,
// item) on the calling thread for i = 0, 1, ..., n - 1, each as soon as it
// and every item before it are made. When take returns false no further
// item is begun or taken. An item for which short_of_memory(item) holds is
// made again once the other threads have ended, as is every later one not
// yet made, so that what memory there is serves one item at a time.
template <class Item, class Make, class Take, class ShortOfMemory>
void run_ordered(std::size_t n, unsigned threads, Make make, Take take, ShortOfMemory short_of_memory,
                 PoolNotes& notes) {
  std::vector<std::optional<Item>> done(n);
  std::vector<char> failed(n, 0);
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
      // Nothing may leave a thread: what could not be made there (memory
      // ran out even for the refusal) is made again by the calling thread.
      std::optional<Item> item;
      try {
        item = make(i);
      } catch (...) {
      }
      {
        std::lock_guard lock(mutex);
        if (item) {
          done[i] = std::move(item);
        } else {
          failed[i] = 1;
        }
      }
      ready.notify_all();
    }
  };
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(n, 1))));
  std::vector<std::jthread> pool;
  try {
    pool.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // Out of threads, or of memory for their stacks: fewer will do.
  } catch (const std::bad_alloc&) {
  }
  if (pool.size() < threads) notes.fewer_threads(threads, std::max<unsigned>(1, static_cast<unsigned>(pool.size())));
  bool alone = pool.empty();
  auto stop_pool = [&] {
    {
      std::lock_guard lock(mutex);
      next = n;
    }
    pool.clear();  // each thread ends with the item it has begun
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::optional<Item> item;
    if (alone) {
      std::swap(item, done[i]);
    } else {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return done[i].has_value() || failed[i]; });
      std::swap(item, done[i]);
    }
    if ((!item || short_of_memory(*item)) && !pool.empty()) {
      item.reset();
      stop_pool();
      alone = true;
      notes.alone_from(i);
      std::lock_guard lock(mutex);
      for (std::size_t j = i; j < n; ++j) {
        if (done[j] && short_of_memory(*done[j])) done[j].reset();
      }
    }
    if (!item) item = make(i);
    if (!take(i, std::move(*item))) {
      if (!pool.empty()) stop_pool();
      return;
    }
  }
}

// The same for a caller that takes every item and has nothing to say of
// fewer threads: take returns nothing.
template <class Item, class Make, class Take>
void run_ordered(std::size_t n, unsigned threads, Make make, Take take) {
  struct Quiet final : PoolNotes {
    void fewer_threads(unsigned, unsigned) override {}
    void alone_from(std::size_t) override {}
  } quiet;
  run_ordered<Item>(
      n, threads, make,
      [&](std::size_t i, Item item) {
        take(i, std::move(item));
        return true;
      },
      [](const Item&) { return false; }, quiet);
}

}  // namespace orvelant::batch
