// The thread an upgrade runs on, and whether it still runs.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace tavrin {

class UpgradeWorker {
  public:
    // Makes a thread that runs the body it is given.
    using ThreadMaker = std::function<std::thread(std::function<void()>)>;

    UpgradeWorker() = default;
    ~UpgradeWorker() { Join(); }
    UpgradeWorker(const UpgradeWorker&) = delete;
    UpgradeWorker& operator=(const UpgradeWorker&) = delete;

    // Runs `body` on a thread `makeThread` makes, after the previous one has
    // been released. Throws what `makeThread` throws (std::system_error when
    // no thread can be had); nothing runs then.
    void Start(const ThreadMaker& makeThread, std::function<void()> body);

    // True from Start until the body has returned. Any thread may ask.
    bool Running() const { return running_.load(std::memory_order_acquire); }

    // Waits for the thread, when there is one, to end.
    void Join();

  private:
    std::thread thread_;
    std::atomic<bool> running_{false};
};

}  // namespace tavrin
