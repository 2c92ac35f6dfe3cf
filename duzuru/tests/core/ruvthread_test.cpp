#include <duzuru/core/ruvthread.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

TEST(TLSSlot, ValueIsPerThread)
{
    RUV::CTLSPtr<int> slot;
    EXPECT_EQ(slot.Get(), nullptr);

    int mainValue = 1;
    slot.Set(&mainValue);

    int* seenBeforeSet = &mainValue;
    int* seenAfterSet = nullptr;
    int threadValue = 2;
    std::thread other([&] {
        seenBeforeSet = slot.Get();
        slot.Set(&threadValue);
        seenAfterSet = slot.Get();
    });
    other.join();

    EXPECT_EQ(seenBeforeSet, nullptr);
    EXPECT_EQ(seenAfterSet, &threadValue);
    EXPECT_EQ(slot.Get(), &mainValue);

    slot.Set(nullptr);
    EXPECT_EQ(slot.Get(), nullptr);
}

TEST(TLSSlot, SlotsAreIndependent)
{
    RUV::CTLSBase first;
    RUV::CTLSBase second;
    int a = 0;
    first.Set(&a);
    EXPECT_EQ(first.Get(), &a);
    EXPECT_EQ(second.Get(), nullptr);
}

// The slot frees nothing: neither at thread end nor when it is destroyed. Deleting the
// values here would be a double free under AddressSanitizer if the slot had freed them.
TEST(TLSSlot, ValuesOutliveThreadAndSlot)
{
    int* leftByThread = nullptr;
    auto mine = std::make_unique<int>(8);
    {
        RUV::CTLSPtr<int> slot;
        std::thread other([&] {
            leftByThread = new int(7);
            slot.Set(leftByThread);
        });
        other.join();

        // Destroyed below with a value still set in this thread.
        slot.Set(mine.get());
    }
    EXPECT_EQ(*mine, 8);
    ASSERT_NE(leftByThread, nullptr);
    EXPECT_EQ(*leftByThread, 7);
    delete leftByThread;
}

} // namespace
