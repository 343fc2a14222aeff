// The thread library the plug-in's locks and hand-offs rest on: std::thread, std::mutex,
// std::condition_variable and atomics, also in the mingw builds (posix thread model). Run under
// ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

TEST(ThreadHandOff, QueueUnderMutexDeliversEveryValueInOrder)
{
  std::mutex m;
  std::condition_variable cv;
  std::deque<int> queue;
  bool done = false;
  const int count = 20000;

  std::vector<int> received;
  std::thread consumer([&] {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      cv.wait(lock, [&] { return !queue.empty() || done; });
      while (!queue.empty()) {
        received.push_back(queue.front());
        queue.pop_front();
      }
      if (done) break;
    }
  });
  for (int i = 0; i < count; ++i) {
    {
      std::lock_guard<std::mutex> lock(m);
      queue.push_back(i);
    }
    cv.notify_one();
  }
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_one();
  consumer.join();

  ASSERT_EQ(received.size(), static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) ASSERT_EQ(received[i], i);
}

TEST(ThreadHandOff, ReleaseAcquirePublishesPlainData)
{
  // One writer fills a block, then raises a flag; the reader sees the whole block once it
  // sees the flag (the pattern of a value handed from the audio thread to the editor).
  for (int round = 0; round < 50; ++round) {
    int block[64] = {};
    std::atomic<bool> ready{false};
    std::thread writer([&] {
      for (int i = 0; i < 64; ++i) block[i] = round * 100 + i;
      ready.store(true, std::memory_order_release);
    });
    while (!ready.load(std::memory_order_acquire)) std::this_thread::yield();
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], round * 100 + i);
    writer.join();
  }
}

TEST(ThreadHandOff, RecursiveMutexCanBeReenteredAndExcludesOthers)
{
  std::recursive_mutex m;
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      std::lock_guard<std::recursive_mutex> outer(m);
      std::lock_guard<std::recursive_mutex> inner(m);
      ++counter;
    }
  };
  std::thread a(work), b(work), c(work);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(counter, 30000);
}
