// The log's line queue: order, memory held, and reuse after a drain.

#include "log/log_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tavrin {
namespace {

std::vector<std::string> DrainAll(LogQueue& queue) {
    std::vector<std::string> lines;
    queue.Drain(
        [&lines](const char* text, std::size_t length) { lines.emplace_back(text, length); });
    return lines;
}

void Append(LogQueue& queue, const std::string& line) {
    LogQueueEntryPtr entry = LogQueue::NewEntry(line.data(), line.size());
    ASSERT_NE(entry, nullptr);
    queue.Append(std::move(entry));
}

TEST(LogQueueTest, DrainsInArrivalOrderAndCanBeReused) {
    LogQueue queue;
    EXPECT_TRUE(DrainAll(queue).empty());

    for (const char* line : {"one", "", "three\0with zero"}) Append(queue, line);
    Append(queue, std::string("nul\0inside", 10));
    EXPECT_EQ(queue.Size(), 4u);
    EXPECT_EQ(DrainAll(queue),
              (std::vector<std::string>{"one", "", "three", std::string("nul\0inside", 10)}));
    EXPECT_TRUE(queue.Empty());

    Append(queue, "after");  // the tail was reset with the last entry
    Append(queue, "again");
    EXPECT_EQ(DrainAll(queue), (std::vector<std::string>{"after", "again"}));
}

TEST(LogQueueTest, HoldsOnlyTheLineAndASmallHeaderPerEntry) {
    LogQueue queue;
    const std::string shortLine(40, 's');
    const std::string longLine(1051, 'l');  // the longest line the log builds
    Append(queue, shortLine);
    Append(queue, longLine);
    EXPECT_EQ(queue.BytesHeld(), 2 * sizeof(LogQueueEntry) + shortLine.size() + longLine.size());
    EXPECT_LE(sizeof(LogQueueEntry), 32u);

    DrainAll(queue);
    EXPECT_EQ(queue.BytesHeld(), 0u);
}

}  // namespace
}  // namespace tavrin
