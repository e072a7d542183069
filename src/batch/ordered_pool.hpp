#pragma once
// Items made side by side on a pool of threads and taken in index order:
// the output of a run is the same whatever the number of threads. At most a
// few items per thread wait for their turn, so memory stays the same
// whatever the number of items.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace orvelant::batch {

// Items a thread may run ahead of the one taken next. Enough that a thread
// put off by the scheduler while it makes the next item seldom stops the
// others (at 4, a crowded machine kept 15 threads waiting most of the time),
// few enough that what waits stays small beside a file's own work.
inline constexpr std::size_t kItemsAheadPerThread = 16;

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

// Makes item i with make(i) on up to `threads` threads (the calling thread
// among them) and calls take(i, item) for i = 0, 1, ..., n - 1, one call at
// a time and in that order, each as soon as its item and every item before
// it are made. Item i is not begun before item i - window has been taken.
// When take returns false no further item is begun or taken (a take that
// returns nothing takes them all). idle() is called, in turn with take,
// whenever the next item is not made yet. The notes are called in turn with
// take too.
//
// Whichever thread makes the next item to be taken takes it and every item
// after it that is ready: no thread waits to be woken for its turn, which
// on a crowded machine can take longer than the item itself.
//
// An item for which short_of_memory(item) holds beside other threads, or
// whose making threw, is made again once the other threads have ended, as
// is every later one not yet made or short of memory too, so that what
// memory there is serves one item at a time. What take or idle throws is
// thrown again on the calling thread once every thread has ended.
template <class Item, class Make, class Take, class Idle, class ShortOfMemory>
void run_ordered(std::size_t n, unsigned threads, Make make, Take take, Idle idle, ShortOfMemory short_of_memory,
                 PoolNotes& notes) {
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(n, 1))));
  const std::size_t window = kItemsAheadPerThread * threads;
  std::vector<std::optional<Item>> slots(window);  // item i waits in slot i % window
  std::vector<char> failed(window, 0);             // making the slot's item threw
  std::mutex mutex;
  std::condition_variable room;  // an item was taken, the threads may begin, or the run ends
  std::size_t next = 0;          // the next item to begin
  std::size_t taken = 0;         // items taken so far
  bool taking = false;           // a thread is taking items
  bool started = false;          // every thread that could be had is running
  bool others = threads > 1;     // threads besides the calling one make items
  bool stopped = false;          // no further item is begun here: the rest are made alone
  std::exception_ptr error;      // what take or idle threw
  const auto call_take = [&](std::size_t i, Item item) {
    if constexpr (std::is_void_v<std::invoke_result_t<Take&, std::size_t, Item>>) {
      take(i, std::move(item));
      return true;
    } else {
      return static_cast<bool>(take(i, std::move(item)));
    }
  };
  auto take_ready = [&](std::unique_lock<std::mutex>& lock) {
    taking = true;
    bool waited = false;
    for (;;) {
      if (taken >= n || stopped) break;
      const std::size_t at = taken % window;
      std::optional<Item>& slot = slots[at];
      if (failed[at] || (slot.has_value() && others && short_of_memory(*slot))) {
        stopped = true;
        room.notify_all();
        break;
      }
      bool go_on = true;
      try {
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
        go_on = call_take(i, std::move(item));
        lock.lock();
        taken = i + 1;
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        error = std::current_exception();
        go_on = false;
      }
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
      room.wait(lock, [&] { return stopped || next >= n || (started && next < taken + window); });
      if (stopped || next >= n) return;
      const std::size_t i = next++;
      lock.unlock();
      // Nothing may leave a thread: what could not be made here (memory ran
      // out even for the refusal) is made again alone.
      std::optional<Item> item;
      try {
        item.emplace(make(i));
      } catch (...) {
      }
      lock.lock();
      if (item.has_value()) {
        slots[i % window] = std::move(item);
      } else {
        failed[i % window] = 1;
      }
      if (!taking && !stopped && i == taken) take_ready(lock);
    }
  };
  {
    std::vector<std::jthread> pool;
    try {
      pool.reserve(threads - 1);
      for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
      // Out of threads, or of memory for their stacks: fewer will do.
    } catch (const std::bad_alloc&) {
    }
    const auto running = static_cast<unsigned>(pool.size() + 1);
    // No thread has begun yet: the note comes before any item is taken.
    if (running < threads) notes.fewer_threads(threads, running);
    {
      std::lock_guard lock(mutex);
      others = !pool.empty();
      started = true;
    }
    room.notify_all();
    work();
  }
  if (error) std::rethrow_exception(error);
  if (taken >= n) return;
  if (others) notes.alone_from(taken);
  for (std::size_t i = taken; i < n; ++i) {
    std::optional<Item>& slot = slots[i % window];
    std::optional<Item> item;
    if (i < next && !failed[i % window] && slot.has_value() && !short_of_memory(*slot)) item = std::move(slot);
    slot.reset();
    failed[i % window] = 0;
    if (!item.has_value()) {
      idle();
      item.emplace(make(i));
    }
    if (!call_take(i, std::move(*item))) return;
  }
}

// The same for a caller that has nothing to say of fewer threads and whose
// items never run short of memory.
template <class Item, class Make, class Take, class Idle>
void run_ordered(std::size_t n, unsigned threads, Make make, Take take, Idle idle) {
  struct Quiet final : PoolNotes {
    void fewer_threads(unsigned, unsigned) override {}
    void alone_from(std::size_t) override {}
  } quiet;
  run_ordered<Item>(
      n, threads, make, take, idle, [](const Item&) { return false; }, quiet);
}

template <class Item, class Make, class Take>
void run_ordered(std::size_t n, unsigned threads, Make make, Take take) {
  run_ordered<Item>(n, threads, make, take, [] {});
}

}  // namespace orvelant::batch
