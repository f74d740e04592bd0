// The counter protocol between two real processes: the test is the writer, a second process (the test
// program started again as a reader) opens the window by its name as the INMOD module does and checks
// every record's bytes and order.
#include "teradata/window/sharedmemorywindow.h"
#include "teradata/window/sharedmemorywindowreader.h"
#include "windowtestsupport.h"
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace windowlayout;

namespace {

constexpr uint32_t kRecordLength = 100;

// The bytes of the s-th sent record: its number, then a pattern that depends on it.
void fillRecord(uint8_t *record, uint64_t s)
{
    std::memcpy(record, &s, sizeof s);
    for (uint32_t k = sizeof s; k < kRecordLength; ++k)
        record[k] = uint8_t(s * 131 + k * 7 + (s >> 8));
}

bool recordMatches(const uint8_t *record, uint64_t s)
{
    uint8_t expected[kRecordLength];
    fillRecord(expected, s);
    return std::memcmp(record, expected, kRecordLength) == 0;
}

} // namespace

// The reader process: pauses now and then so that the writer meets a full ring. Reports through the
// window's statistics (records read, records that differed) and its exit code.
// Arguments: window name, total size, pause after every that many records (0: never).
OMBRIX_CHILD_ROLE(ringReader)
{
    if (args.size() != 3)
        return 9;
    const uint64_t pauseEvery = std::stoull(args[2]);
    SharedMemoryWindowReader reader;
    std::string error;
    if (reader.open(args[0], uint32_t(std::stoul(args[1])), &error))
        return 2;
    uint64_t read = 0;
    uint64_t wrong = 0;
    for (;;) {
        const uint8_t *record = nullptr;
        const auto slot = reader.nextSlot(20000, &record);
        if (slot == SharedMemoryWindowReader::Slot::TimedOut)
            return 3;
        if (slot == SharedMemoryWindowReader::Slot::End)
            break;
        if (!recordMatches(record, read))
            ++wrong;
        ++read;
        if (pauseEvery && read % pauseEvery == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        reader.releaseSlot();
    }
    reader.writeStatistic(RecordsRead, int64_t(read));
    reader.writeStatistic(RecordsRejected, int64_t(wrong));
    reader.close();
    return 0;
}

// Exit code 0 when the window of the arguments (name, total size) can NOT be opened.
OMBRIX_CHILD_ROLE(openRefused)
{
    SharedMemoryWindowReader reader;
    std::string error;
    return args.size() == 2 && reader.open(args[0], uint32_t(std::stoul(args[1])), &error) ? 0 : 1;
}

namespace {

bool waitUntil(const std::function<bool()> &condition)
{
    for (int i = 0; i < 5000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

TEST(TwoProcesses, RecordsArriveWholeAndInOrderThroughAWrappingRing)
{
    const uint64_t id = uniqueRandomId();
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(kRecordLength, 1, id, 1, &error)) << error;
    const int32_t nSlots = w.nSlots();   // 9987
    const uint64_t sent = uint64_t(nSlots) * 6 + 1234;
    const uint64_t readerPause = uint64_t(nSlots) * 2;   // the reader stalls twice: the ring fills up
    const uint64_t writerPause = uint64_t(nSlots) * 5;   // the writer stalls once: the reader sleeps

    testsupport::ChildProcess child;
    ASSERT_FALSE(child.startRole("ringReader",
                                 {w.name(), std::to_string(w.totalSize()), std::to_string(readerPause)}));

    uint8_t *writePos = w.ringStart();
    bool needFreeSlot = true;
    uint64_t s = 0;
    uint64_t rows = 0;
    int fullRingSeen = 0;
    bool readerWasWaiting = false;
    while (s < sent) {
        if (needFreeSlot && w.freeSlots().value() + w.freeSlots().heldUnits() == 0)
            ++fullRingSeen;
        ASSERT_FALSE(w.beginRecord(writePos, needFreeSlot));
        ++rows;
        if (rows % 13 == 5) {
            // A rejected row: half a record of rubbish, then the slot is reused by the next row.
            std::memset(writePos, 0xEE, kRecordLength / 2);
            writePos += kRecordLength / 2;
            w.abandonRecord(writePos, needFreeSlot);
            continue;
        }
        fillRecord(writePos, s);
        writePos += kRecordLength;
        w.commitRecord(writePos);
        ++s;
        if (s == writerPause)
            readerWasWaiting = waitUntil([&w] { return w.filledSlots().waiters() == 1; });
    }
    ASSERT_FALSE(w.writeEnd(writePos, needFreeSlot));
    EXPECT_EQ(child.wait(), 0);

    const auto stats = w.readStatistics();
    EXPECT_EQ(stats[RecordsRead], int64_t(sent));
    EXPECT_EQ(stats[RecordsRejected], 0);
    EXPECT_GT(fullRingSeen, 0) << "the writer never met a full ring";
    EXPECT_TRUE(readerWasWaiting) << "the reader never waited on an empty ring";
    EXPECT_EQ(w.freeSlots().waiters(), 0);
    EXPECT_EQ(w.filledSlots().waiters(), 0);
    EXPECT_EQ(w.freeSlots().lockCount(), 0);
    EXPECT_EQ(w.filledSlots().lockCount(), 0);
    // Every record's slot came back; the end command took one unit that the reader keeps.
    EXPECT_EQ(w.freeSlots().value() + w.freeSlots().heldUnits(), nSlots - kReaderDistance - 1);
    EXPECT_EQ(w.filledSlots().value(), 0);
    w.release();
    EXPECT_EQ(windowObjectsLeft(windowName(id, 1)), std::vector<std::string>{});
}

TEST(TwoProcesses, AReaderOpensNothingAfterTheWriterReleased)
{
    const uint64_t id = uniqueRandomId();
    std::string name;
    uint32_t size = 0;
    {
        SharedMemoryWindow w;
        std::string error;
        ASSERT_FALSE(w.create(kRecordLength, 1, id, 2, &error)) << error;
        name = w.name();
        size = w.totalSize();
    }   // destroyed without an explicit release
    EXPECT_EQ(windowObjectsLeft(name), std::vector<std::string>{});
    testsupport::ChildProcess child;
    ASSERT_FALSE(child.startRole("openRefused", {name, std::to_string(size)}));
    EXPECT_EQ(child.wait(), 0);
}
