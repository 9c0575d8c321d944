// The log's line queue: order, the writer's swap, and the memory it keeps.

#include "log/log_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin {
namespace {

std::string Contents(const LogBuffer& queue) {
    return std::string(queue.Data() == nullptr ? "" : queue.Data(), queue.Size());
}

TEST(LogBufferTest, KeepsEveryByteInArrivalOrderAcrossGrowth) {
    LogBuffer queue;
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(Contents(queue), "");

    // Zeros inside a line are kept: the queue moves bytes, not C strings.
    std::string expected;
    for (int i = 0; i < 5000; ++i) {  // well past the first storage and several doublings
        const std::string line = "line " + std::to_string(i) + std::string("\0\r\n", 3);
        ASSERT_TRUE(queue.Append(line.data(), line.size()));
        expected += line;
    }
    ASSERT_TRUE(queue.Append("", 0));
    EXPECT_EQ(queue.Size(), expected.size());
    EXPECT_EQ(Contents(queue), expected);
}

// The writer's hand-over: the full queue and the empty batch trade places,
// so lines queued after the swap start a fresh run behind nothing.
TEST(LogBufferTest, SwapHandsTheWholeQueueToTheWriter) {
    LogBuffer queue;
    LogBuffer batch;
    ASSERT_TRUE(queue.Append("a\n", 2));
    ASSERT_TRUE(queue.Append("bb\n", 3));
    queue.SwapWith(batch);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(Contents(batch), "a\nbb\n");

    ASSERT_TRUE(queue.Append("ccc\n", 4));
    batch.Clear();
    queue.SwapWith(batch);
    EXPECT_EQ(Contents(batch), "ccc\n");
    EXPECT_TRUE(queue.Empty());
}

// After a batch is written its storage is reused: a steady stream of lines
// settles on two buffers and allocates nothing more.
TEST(LogBufferTest, ReusesItsStorageAfterClear) {
    LogBuffer queue;
    const std::string line(80, 'x');
    ASSERT_TRUE(queue.Append(line.data(), line.size()));
    const char* storage = queue.Data();
    const std::size_t capacity = queue.Capacity();
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    ASSERT_TRUE(queue.Append(line.data(), line.size()));
    EXPECT_EQ(queue.Data(), storage);
    EXPECT_EQ(queue.Capacity(), capacity);
}

// A waiting line holds at most twice its bytes (the storage doubles), and a
// burst's storage is given back once written.
TEST(LogBufferTest, HoldsAtMostTwiceTheQueuedBytesAndReleasesABurst) {
    LogBuffer queue;
    const std::string longLine(1051, 'l');  // the longest line the log builds
    while (queue.Size() <= LogBuffer::kKeptCapacity) {
        ASSERT_TRUE(queue.Append(longLine.data(), longLine.size()));
        EXPECT_LE(queue.Capacity(), 2 * queue.Size() + 4096);
    }
    queue.Clear();
    EXPECT_EQ(queue.Capacity(), 0u);
    EXPECT_TRUE(queue.Append("after\n", 6));
    EXPECT_EQ(Contents(queue), "after\n");
}

}  // namespace
}  // namespace tavrin
