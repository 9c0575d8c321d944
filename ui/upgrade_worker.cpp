/*
 * Runs one upgrade thread at a time and tracks it in a flag that the thread clears when its body
 * returns.
 */
#include "ui/upgrade_worker.h"

#include <utility>

namespace tavrin {

void UpgradeWorker::Start(const ThreadMaker& makeThread, std::function<void()> body) {
    // Assigning to a thread_ that is still joinable would call std::terminate.
    Join();
    // Set before the thread exists; set afterwards, it could overwrite the false of a body that
    // had already returned.
    running_.store(true, std::memory_order_release);
    try {
        thread_ = makeThread([this, body = std::move(body)] {
            body();
            running_.store(false, std::memory_order_release);
        });
    } catch (...) {
        running_.store(false, std::memory_order_release);
        throw;
    }
}

void UpgradeWorker::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace tavrin
