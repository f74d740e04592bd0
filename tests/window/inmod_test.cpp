// The INMOD module as FastLoad uses it: a separate reader process (this program started again as
// "fastload") loads the module file, resolves its entry points, opens the window named by the NOTIFY
// text, reads records in FastLoad's buffer until end of data and hands its counts back through the
// notify events. The test is the writer, or starts a writer that dies while the reader waits.
#include "standins/fastload/interface/inmodinterface.h"
#include "teradata/window/sharedmemorywindow.h"
#include "windowtestsupport.h"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace windowlayout;

namespace {

constexpr uint32_t kRecordLength = 60;
constexpr int kCapacity = 64000;   // FastLoad's record buffer

void fillRecord(uint8_t *record, uint32_t n)
{
    for (uint32_t k = 0; k < kRecordLength; ++k)
        record[k] = uint8_t(n * 31 + k * 3 + (n >> 8));
}

// The module file loaded and its five entry points resolved, as FastLoad does.
struct Module
{
    explicit Module(const std::string &path)
    {
#if defined(_WIN32)
        handle = LoadLibraryA(path.c_str());
        auto symbol = [this](const char *name) {
            return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
        };
#else
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto symbol = [this](const char *name) { return ::dlsym(handle, name); };
#endif
        if (!handle)
            return;
        notify = reinterpret_cast<OmbrixNotifyFunction>(symbol(OMBRIX_NOTIFY_SYMBOL));
        open = reinterpret_cast<OmbrixInmodOpenFunction>(symbol(OMBRIX_INMOD_OPEN_SYMBOL));
        read = reinterpret_cast<OmbrixInmodReadFunction>(symbol(OMBRIX_INMOD_READ_SYMBOL));
        close = reinterpret_cast<OmbrixInmodCloseFunction>(symbol(OMBRIX_INMOD_CLOSE_SYMBOL));
        lastError = reinterpret_cast<OmbrixLastErrorFunction>(symbol(OMBRIX_LAST_ERROR_SYMBOL));
    }
    bool complete() const { return notify && open && read && close && lastError; }

    void *handle = nullptr;   // never unloaded: FastLoad keeps its module until it exits
    OmbrixNotifyFunction notify = nullptr;
    OmbrixInmodOpenFunction open = nullptr;
    OmbrixInmodReadFunction read = nullptr;
    OmbrixInmodCloseFunction close = nullptr;
    OmbrixLastErrorFunction lastError = nullptr;
};

// What a reader process reports: "ok <records>" or "error <records> <module's text>".
struct ReaderResult
{
    std::string outcome;
    long records = -1;
    std::string text;
};

ReaderResult parseResult(const std::string &line)
{
    ReaderResult r;
    std::istringstream in(line);
    in >> r.outcome >> r.records;
    std::getline(in >> std::ws, r.text);
    return r;
}

std::string uniqueTempFile(const char *what)
{
    return (std::filesystem::temp_directory_path() /
            (std::string("ombrix_") + what + "_" + std::to_string(uniqueRandomId()) + ".txt"))
        .string();
}

} // namespace

// FastLoad's side. Arguments: module file, NOTIFY text, buffer capacity, result file ("-": standard
// output). Exit code 0 at end of data, 1 when the module refused something (the result says what),
// 2 when the module could not be loaded or lacks an entry point.
OMBRIX_CHILD_ROLE(fastload)
{
    if (args.size() != 4)
        return 9;
    Module module(args[0]);
    if (!module.complete())
        return 2;
    std::vector<unsigned char> buffer(size_t(std::stoi(args[2])));
    long records = 0;
    long wrong = 0;
    auto report = [&args, &records](const std::string &line) {
        const std::string text = line + "\n";
        if (args[3] == "-")
            std::fputs(text.c_str(), stdout);
        else
            std::ofstream(args[3]) << text;
    };
    auto refused = [&](const char *step) {
        report(std::string("error ") + std::to_string(records) + " " + step + ": " + module.lastError());
        return 1;
    };
    if (module.notify(OMBRIX_NOTIFY_INITIALIZE, args[1].c_str(), nullptr) != 0)
        return refused("initialize");
    void *ctx = module.open();
    if (!ctx)
        return refused("open");
    for (;;) {
        int length = -1;
        const int result = module.read(ctx, buffer.data(), int(buffer.size()), &length);
        if (result == OMBRIX_INMOD_END)
            break;
        if (result != OMBRIX_INMOD_RECORD)
            return refused("read");
        uint8_t expected[kRecordLength];
        fillRecord(expected, uint32_t(records));
        if (length != int(kRecordLength) || std::memcmp(buffer.data(), expected, kRecordLength) != 0)
            ++wrong;
        ++records;
    }
    module.close(ctx);
    int64_t counts[OMBRIX_COUNT_TOTAL] = {};
    counts[OMBRIX_COUNT_RECORDS_READ] = records;
    counts[OMBRIX_COUNT_RECORDS_REJECTED] = wrong;
    counts[OMBRIX_COUNT_RECORDS_SENT] = records - wrong;
    if (module.notify(OMBRIX_NOTIFY_PHASE1_END, args[1].c_str(), counts) != 0)
        return refused("phase 1");
    counts[OMBRIX_COUNT_RECORDS_LOADED] = records - wrong;
    if (module.notify(OMBRIX_NOTIFY_PHASE2_END, args[1].c_str(), counts) != 0 ||
        module.notify(OMBRIX_NOTIFY_EXIT, args[1].c_str(), counts) != 0)
        return refused("end");
    report("ok " + std::to_string(records));
    return 0;
}

// A writer that dies while FastLoad waits for its next record: creates the window, starts FastLoad
// (arguments: module file, FastLoad's result file), writes `records` records, waits until FastLoad has
// read them all and waits for more, then ends at once without the end command. It releases the window
// first so that no name outlives the test; the reader's handles keep the objects for the reader.
OMBRIX_CHILD_ROLE(dyingWriter)
{
    if (args.size() != 3)
        return 9;
    const int records = std::stoi(args[2]);
    SharedMemoryWindow w;
    std::string error;
    if (w.create(kRecordLength, 1, uniqueRandomId(), 1, &error))
        return 2;
    testsupport::ChildProcess reader;
    const std::string text = std::to_string(w.totalSize()) + " " + w.name();
    if (reader.startRole("fastload", {args[0], text, std::to_string(kCapacity), args[1]}))
        return 3;
    uint8_t *writePos = w.ringStart();
    bool needFreeSlot = true;
    for (int n = 0; n < records; ++n) {
        if (w.beginRecord(writePos, needFreeSlot))
            return 4;
        fillRecord(writePos, uint32_t(n));
        writePos += kRecordLength;
        w.commitRecord(writePos);
    }
    // Every record posted (the last ones by the window's poster thread) and taken, the reader waiting.
    while (w.postedSlots() != uint64_t(records) || w.filledSlots().value() != 0 || w.filledSlots().waiters() != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    reader.detach();
    w.release();
    testsupport::killThisProcess();
}

TEST(InmodModule, AReaderProcessGetsEveryRecordThenEndOfDataAndHandsBackItsCounts)
{
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(kRecordLength, 1, uniqueRandomId(), 1, &error)) << error;
    const int records = w.nSlots() * 2 + 7;   // the ring wraps twice
    const std::string resultFile = uniqueTempFile("inmod");
    testsupport::ChildProcess reader;
    const std::string notifyText = std::to_string(w.totalSize()) + " " + w.name();
    const std::string capacity = std::to_string(kCapacity);
    ASSERT_FALSE(reader.startRole("fastload", {OMBRIX_INMOD_MODULE, notifyText, capacity, resultFile}));
    uint8_t *writePos = w.ringStart();
    bool needFreeSlot = true;
    for (int n = 0; n < records; ++n) {
        ASSERT_FALSE(w.beginRecord(writePos, needFreeSlot));
        fillRecord(writePos, uint32_t(n));
        writePos += kRecordLength;
        w.commitRecord(writePos);
    }
    ASSERT_FALSE(w.writeEnd(writePos, needFreeSlot));
    EXPECT_EQ(reader.wait(), 0);
    std::string line;
    std::getline(std::ifstream(resultFile), line);
    std::filesystem::remove(resultFile);
    EXPECT_EQ(line, "ok " + std::to_string(records));
    const auto stats = w.readStatistics();
    EXPECT_EQ(stats[RecordsRead], records);
    EXPECT_EQ(stats[RecordsRejected], 0) << "records arrived changed";
    EXPECT_EQ(stats[RecordsLoaded], records);
}

// FastLoad's buffer is shorter than a record: the read fails with the module's text, nothing is cut.
TEST(InmodModule, ARecordLongerThanFastLoadsBufferFailsTheRead)
{
    SharedMemoryWindow w;
    std::string error;
    ASSERT_FALSE(w.create(kRecordLength, 1, uniqueRandomId(), 2, &error)) << error;
    const std::string resultFile = uniqueTempFile("inmod");
    testsupport::ChildProcess reader;
    const std::string notifyText = std::to_string(w.totalSize()) + " " + w.name();
    const std::string capacity = std::to_string(kRecordLength - 1);
    ASSERT_FALSE(reader.startRole("fastload", {OMBRIX_INMOD_MODULE, notifyText, capacity, resultFile}));
    uint8_t *writePos = w.ringStart();
    bool needFreeSlot = true;
    ASSERT_FALSE(w.beginRecord(writePos, needFreeSlot));
    fillRecord(writePos, 0);
    writePos += kRecordLength;
    w.commitRecord(writePos);
    EXPECT_EQ(reader.wait(), 1);
    std::string line;
    std::getline(std::ifstream(resultFile), line);
    std::filesystem::remove(resultFile);
    EXPECT_EQ(line, "error 0 read: OmbrixTeradata: the window's records are longer than FastLoad's buffer");
}

TEST(InmodModule, TheReaderStopsWaitingWhenTheWriterDies)
{
    const std::string resultFile = uniqueTempFile("inmod");
    testsupport::ChildProcess writer;
    ASSERT_FALSE(writer.startRole("dyingWriter", {OMBRIX_INMOD_MODULE, resultFile, "25"}));
    EXPECT_EQ(writer.wait(), testsupport::kKilledExitStatus);
    // FastLoad notices at its next wait slice; the bound only keeps a broken module from hanging the test.
    std::string line;
    for (int i = 0; i < 600 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::getline(std::ifstream(resultFile), line);
    }
    std::filesystem::remove(resultFile);
    EXPECT_EQ(parseResult(line).records, 25) << line;
    EXPECT_EQ(line, "error 25 read: OmbrixTeradata: the writing process has gone; no more records will come");
}

// Refusals before any record: the module is loaded into this process (its state is per process and no
// window is ever opened here).
TEST(InmodModule, RefusesToReadWithoutAWindowAndRefusesBadNotifyTexts)
{
    Module module(OMBRIX_INMOD_MODULE);
    ASSERT_TRUE(module.complete());
    const std::string noWindow =
        "OmbrixTeradata: no window is open; the NOTIFY statement must name it before the loading starts";
    EXPECT_EQ(module.open(), nullptr);
    EXPECT_EQ(module.lastError(), noWindow);
    int64_t counts[OMBRIX_COUNT_TOTAL] = {};
    EXPECT_NE(module.notify(OMBRIX_NOTIFY_PHASE1_END, "", counts), 0);
    EXPECT_EQ(module.lastError(), noWindow);
    int length = 0;
    unsigned char buffer[16];
    EXPECT_EQ(module.read(nullptr, buffer, sizeof buffer, &length), OMBRIX_INMOD_ERROR);

    const std::string missing = "1048801 " + windowName(uniqueRandomId(), 1);
    const std::string cannotOpen = "OmbrixTeradata: Cannot open Shared Memory Window ";
    struct Case {
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        {"", "OmbrixTeradata: the NOTIFY TEXT is not \"<size> <window name>\": "},
        {"1048801 /dev/shm/x",
         "OmbrixTeradata: the NOTIFY TEXT is not \"<size> <window name>\": 1048801 /dev/shm/x"},
        {missing.c_str(), nullptr},   // well formed, but no such window
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NE(module.notify(OMBRIX_NOTIFY_INITIALIZE, c.text, nullptr), 0);
        if (c.error)
            EXPECT_EQ(module.lastError(), std::string(c.error));
        else
            EXPECT_EQ(std::string(module.lastError()).rfind(cannotOpen, 0), 0u) << module.lastError();
        EXPECT_EQ(module.open(), nullptr);
    }
    EXPECT_EQ(module.notify(99, "", counts), 0) << "later events are not refused";
}
