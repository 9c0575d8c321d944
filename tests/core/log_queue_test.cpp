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

// The writer's hand-over: the whole list moves in order, behind whatever the
// taker holds, and both queues stay usable (tail, size and bytes carried).
TEST(LogQueueTest, MoveAllToHandsOverEveryEntryInOrder) {
    LogQueue queue;
    LogQueue taker;
    queue.MoveAllTo(taker);  // nothing to move
    EXPECT_TRUE(taker.Empty());

    Append(queue, "a");
    Append(queue, "bb");
    queue.MoveAllTo(taker);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_EQ(queue.BytesHeld(), 0u);

    Append(queue, "ccc");  // the source starts a fresh list
    Append(taker, "dddd");  // the taker's tail is its last moved entry
    queue.MoveAllTo(taker);
    EXPECT_EQ(taker.Size(), 4u);
    EXPECT_EQ(taker.BytesHeld(), 4 * sizeof(LogQueueEntry) + 10u);
    EXPECT_EQ(DrainAll(taker), (std::vector<std::string>{"a", "bb", "dddd", "ccc"}));
    EXPECT_TRUE(DrainAll(queue).empty());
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
