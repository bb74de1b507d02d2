/*
 * Drives a fixed-capacity byte queue through both ways in, copying with put() or writing into
 * free_space() and reporting the count with added(), and checks that bytes leave in the order they
 * came. Each test takes bytes from the front before refilling, so the free space is no longer all
 * behind the data.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "posix/codecs/byte_queue.h"

namespace {

using posix::ByteQueue;

const uint8_t* bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

std::string take(ByteQueue& queue, size_t max) {
    // Sized to max so the queue can write into it, then cut to the count taken, which is 0 for an
    // empty queue.
    std::string out(max, '\0');
    out.resize(queue.take(reinterpret_cast<uint8_t*>(out.data()), max));
    return out;
}

TEST(ByteQueue, TakesOnlyWhatFitsAndHandsItOutInOrder) {
    ByteQueue queue(8);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.put(bytes("abcdef"), 6), 6u);
    EXPECT_EQ(queue.put(bytes("ghijk"), 5), 2u);  // room for two more only
    EXPECT_TRUE(queue.full());
    EXPECT_EQ(queue.put(bytes("x"), 1), 0u);
    EXPECT_EQ(take(queue, 3), "abc");
    EXPECT_EQ(queue.room(), 3u);
    // The free space is at the front now: what is left moves so the new bytes fit after it.
    EXPECT_EQ(queue.put(bytes("XYZW"), 4), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(queue.front()), queue.size()), "defghXYZ");
    queue.drop_front(5);
    EXPECT_EQ(take(queue, 10), "XYZ");
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(take(queue, 10), "");
}

TEST(ByteQueue, ReadsStraightIntoTheWholeFreeSpace) {
    ByteQueue queue(6);
    queue.put(bytes("abcd"), 4);
    EXPECT_EQ(take(queue, 3), "abc");
    uint8_t* space = queue.free_space();
    ASSERT_EQ(queue.room(), 5u);
    for (size_t i = 0; i < queue.room(); ++i) space[i] = static_cast<uint8_t>('1' + i);
    // The bytes written above join the queue only with this call; 1 left over plus 5 added fills
    // all 6.
    queue.added(5);
    EXPECT_TRUE(queue.full());
    EXPECT_EQ(take(queue, 6), "d12345");
    queue.put(bytes("q"), 1);
    queue.clear();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.room(), 6u);
}

}  // namespace
