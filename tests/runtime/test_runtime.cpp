// Runtime services: the millisecond clock, the aligned allocator and grouped allocation.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "common/runtime/runtime.h"

namespace {

// A scripted clock: tests move the fine counter and the tick count by hand.
struct FakeClock {
    // The fields are static so that plain functions can read them through the TimerClock function
    // pointers.
    static inline uint64_t frequency = 1000000;
    static inline uint64_t counter = 0;
    static inline uint32_t tick = 0;
    static inline uint32_t system = 0;
    static uint64_t freq() { return frequency; }
    static uint64_t count() { return counter; }
    static uint32_t ticks() { return tick; }
    static uint32_t sys() { return system; }
    static fw::TimerClock clock() { return {freq, count, ticks, sys}; }
    // The counts start at nonzero values, so a reading must be measured from the first call rather
    // than from zero.
    static void reset(uint64_t f) {
        frequency = f;
        counter = 5000000;
        tick = 777;
        system = 123456;
    }
};

// At 1 MHz, 1,000,000 counts are 1000 ms.
TEST(Timer, FirstCallIsZeroAndFollowsCounter) {
    FakeClock::reset(1000000);
    fw::TimerState state;
    const auto clock = FakeClock::clock();
    EXPECT_EQ(fw::timer_read(state, clock), 0u);
    FakeClock::counter += 1000000;
    FakeClock::tick += 1000;
    EXPECT_EQ(fw::timer_read(state, clock), 1000u);
}

// The counter claims 5 s while the ticks show 1 s, and the reading follows the ticks. The next
// 500,000 counts add 500 ms to give 1500, so the 4 s offset is kept.
TEST(Timer, CounterLeapIsAbsorbedByTheTickCount) {
    FakeClock::reset(1000000);
    fw::TimerState state;
    const auto clock = FakeClock::clock();
    fw::timer_read(state, clock);
    FakeClock::counter += 5000000;  // counter leaps 5 s
    FakeClock::tick += 1000;        // while only 1 s passed
    EXPECT_EQ(fw::timer_read(state, clock), 1000u);
    FakeClock::counter += 500000;
    FakeClock::tick += 500;
    EXPECT_EQ(fw::timer_read(state, clock), 1500u);  // the correction stays
}

// The counter drops 100 ms while the ticks stay put, and the reading holds at 2000. Then +300,000
// counts (net +200 ms) and +200 ticks give 2200.
TEST(Timer, NeverRunsBackwards) {
    FakeClock::reset(1000000);
    fw::TimerState state;
    const auto clock = FakeClock::clock();
    fw::timer_read(state, clock);
    FakeClock::counter += 2000000;
    FakeClock::tick += 2000;
    EXPECT_EQ(fw::timer_read(state, clock), 2000u);
    FakeClock::counter -= 100000;  // counter steps back 100 ms, within tick tolerance
    EXPECT_EQ(fw::timer_read(state, clock), 2000u);
    FakeClock::counter += 300000;
    FakeClock::tick += 200;
    EXPECT_EQ(fw::timer_read(state, clock), 2200u);
}

// A frequency of 0 means there is no fine counter. The reading is then the system time itself, not
// measured from the first call.
TEST(Timer, WithoutFineCounterUsesSystemTime) {
    FakeClock::reset(0);
    fw::TimerState state;
    const auto clock = FakeClock::clock();
    EXPECT_EQ(fw::timer_read(state, clock), 123456u);
    FakeClock::system = 123999;
    EXPECT_EQ(fw::timer_read(state, clock), 123999u);
}

TEST(Timer, ExportedClockStartsAtZeroAndAdvances) {
    const uint32_t first = KVTTimerRead();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint32_t later = KVTTimerRead();
    // The lower bound is 25 rather than 30 to leave room for a coarse system clock.
    EXPECT_GE(later, first + 25);
}

// Each block must be 32-byte aligned. The byte just before it holds a value from 33 to 64, and the
// byte before that is zero.
TEST(Alloc, AlignmentDistanceAndTag) {
    for (uint32_t size : {1u, 31u, 32u, 33u, 1000u, 65536u}) {
        auto* block = static_cast<unsigned char*>(utilmalloc(size));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u) << size;
        EXPECT_GE(block[-1], 33) << size;
        EXPECT_LE(block[-1], 64) << size;
        EXPECT_EQ(block[-2], 0) << size;
        block[size - 1] = 0xAB;  // the whole size is usable
        utilfree(block);
    }
}

// Sizes 0 and 0xFFFFFFFF are refused with null, and freeing null must not crash.
TEST(Alloc, RefusedSizesAndNullFree) {
    EXPECT_EQ(utilmalloc(0), nullptr);
    EXPECT_EQ(utilmalloc(0xFFFFFFFFu), nullptr);
    utilfree(nullptr);
}

TEST(BlockPlan, StaggerRule) {
    struct Case {
        uint32_t total, size, padded;
    };
    const Case cases[] = {
        {0, 100, 1056},  // S = 128, ((0 - 4 + 1) mod 32) * 32 = 928
        {1056, 40, 64},  // S = 64, ((33 - 2 + 1) mod 32) * 32 = 0
        {0, 0, 32},      // an empty piece still moves the next one on
        {0, 32, 32},     // (0 - 1 + 1) mod 32 = 0
        {32, 1024, 1024 + 32 * ((1 - 32 + 1 + 64) % 32)},
        {96, 31, 32 + 32 * 3},
    };
    // Example: {32, 1024} gives 1024 + 32*(34 % 32) = 1088, and {96, 31} gives 32 + 96 = 128.
    for (const auto& c : cases)
        EXPECT_EQ(fw::block_plan_padded_size(c.total, c.size), c.padded) << c.total << "/" << c.size;
}

TEST(BlockPlan, PiecesLandInOrderAfterTheHead) {
    fw::BlockPlan plan;
    void* a = nullptr;
    void* b = nullptr;
    EXPECT_EQ(fw::BlockPlanAdd(plan, &a, 100), 0u);
    EXPECT_EQ(fw::BlockPlanAdd(plan, &b, 40), 1u);
    // The total 1120 is 1056 + 64, the two padded sizes from the stagger table.
    EXPECT_EQ(fw::BlockPlanTotal(plan), 1120u);
    // The 10-byte head takes 32 bytes, so the first piece starts at head + 32. Committing also
    // empties the plan.
    auto* head = static_cast<unsigned char*>(fw::BlockPlanCommit(plan, 10));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(a, head + 32);
    EXPECT_EQ(b, head + 32 + 1056);
    EXPECT_EQ(fw::BlockPlanTotal(plan), 0u);
    // Writes byte 63, the last padded byte of b, to show it lies inside the block.
    static_cast<unsigned char*>(b)[63] = 1;  // the last byte of the plan is inside the block
    utilfree(head);
}

TEST(BlockPlan, EmptyPlanCommitsHeadOnly) {
    fw::BlockPlan plan;
    // An empty plan still allocates an aligned block for the head alone.
    auto* head = fw::BlockPlanCommit(plan, 1);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(head) % 32, 0u);
    utilfree(head);
}

TEST(BlockPlan, GrowsPastThirtyTwoPieces) {
    fw::BlockPlan plan;
    std::vector<void*> slots(100, nullptr);
    std::vector<uint32_t> sizes;
    for (uint32_t i = 0; i < slots.size(); ++i) {
        // Each expected size is computed from the running total before the piece is added, just as
        // the plan pads it.
        sizes.push_back(fw::block_plan_padded_size(fw::BlockPlanTotal(plan), 16 + i));
        EXPECT_EQ(fw::BlockPlanAdd(plan, &slots[i], 16 + i), i);
    }
    auto* head = static_cast<unsigned char*>(fw::BlockPlanCommit(plan, 64));
    ASSERT_NE(head, nullptr);
    unsigned char* expected = head + 64;
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i], expected) << i;
        expected += sizes[i];
    }
    utilfree(head);
}

// Two pieces of almost 4 GiB each cannot be allocated. The commit returns null, leaves the slot
// unchanged and empties the plan, and the plan can then be reused.
TEST(BlockPlan, FailedCommitLeavesSlotsAndEmptiesThePlan) {
    fw::BlockPlan plan;
    void* a = reinterpret_cast<void*>(0x1234);
    fw::BlockPlanAdd(plan, &a, 0xFFFFFF00u);
    fw::BlockPlanAdd(plan, &a, 0xFFFFFF00u);
    EXPECT_EQ(fw::BlockPlanCommit(plan, 32), nullptr);
    EXPECT_EQ(a, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(fw::BlockPlanTotal(plan), 0u);
    void* b = nullptr;
    fw::BlockPlanAdd(plan, &b, 8);
    auto* head = fw::BlockPlanCommit(plan, 0);
    ASSERT_NE(head, nullptr);
    utilfree(head);
}

TEST(BlockPlan, PlansAreIndependent) {
    // Two plans built side by side (as two threads opening files do) keep
    // their own pieces.
    fw::BlockPlan first, second;
    void *a = nullptr, *b = nullptr, *c = nullptr;
    fw::BlockPlanAdd(first, &a, 100);
    fw::BlockPlanAdd(second, &b, 40);
    fw::BlockPlanAdd(first, &c, 40);
    EXPECT_EQ(fw::BlockPlanTotal(second), fw::block_plan_padded_size(0, 40));
    auto* head2 = static_cast<unsigned char*>(fw::BlockPlanCommit(second, 10));
    ASSERT_NE(head2, nullptr);
    EXPECT_EQ(b, head2 + 32);
    // a stays null until its own plan is committed; committing the second plan does not touch it.
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(fw::BlockPlanTotal(first), 1120u);
    auto* head1 = static_cast<unsigned char*>(fw::BlockPlanCommit(first, 10));
    ASSERT_NE(head1, nullptr);
    EXPECT_EQ(a, head1 + 32);
    EXPECT_EQ(c, head1 + 32 + 1056);
    utilfree(head1);
    utilfree(head2);
}

}  // namespace
