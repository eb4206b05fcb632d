// convert_pool.h - the threads of "kform convert -j N": blocks handed to the
// pool are converted on any of its threads, in any order; the reader waits
// for the block it writes next.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "convert.h"

namespace kformcli::convert {

// Threads that convert blocks handed to them, in any order.
class Pool {
  public:
    Pool(const Converter &conv, int threads) : conv_(conv) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread &t : threads_) t.join();
    }
    void submit(Block *block) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(block);
        }
        wake_.notify_one();
    }
    void wait(Block *block) {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [block] { return block->done; });
    }

  private:
    void work() {
        for (;;) {
            Block *block = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (queue_.empty()) return;  // stopping, nothing left
                block = queue_.front();
                queue_.pop_front();
            }
            convert_block(conv_, *block);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                block->done = true;
            }
            finished_.notify_all();
        }
    }

    const Converter &conv_;
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::deque<Block *> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kformcli::convert
