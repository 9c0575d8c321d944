// The rules of upgrade/ and device/ on their own, no dialog: version text,
// version policy, chunk plan, process match, accepted products and hardware ID.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/stand_ins.h"
#include "upgrade/chunk_plan.h"
#include "upgrade/firmware_version.h"
#include "device/hardware_ids.h"
#include "upgrade/process_check.h"
#include "upgrade/products.h"
#include "upgrade/version_policy.h"

namespace tavrin {
namespace {

TEST(FirmwareVersionTest, SplitsAndWritesTheWord) {
    struct Case {
        std::uint32_t word;
        std::uint16_t major, minor, date;
        int year, month, day;
        const char* text;
    };
    const Case cases[] = {
        {0x01021B59, 1, 2, 0x1B59, 13, 10, 25, "1.2.131025"},  // 25 October 2013
        {0x01031B59, 1, 3, 0x1B59, 13, 10, 25, "1.3.131025"},
        {0x01020267, 1, 2, 0x0267, 1, 3, 7, "1.2.010307"},  // leading zeros
        {0x0102C822, 1, 2, 0xC822, 100, 1, 2, "1.2.1000102"},  // year 100 takes three digits
        {0xFFFFFFFF, 255, 255, 0xFFFF, 127, 15, 31, "255.255.1271531"},  // every field at its widest
        {0x00000000, 0, 0, 0x0000, 0, 0, 0, "0.0.000000"},
    };
    for (const Case& c : cases) {
        const FirmwareVersionParts parts = SplitFirmwareVersion(c.word);
        EXPECT_EQ(parts.major, c.major) << std::hex << c.word;
        EXPECT_EQ(parts.minor, c.minor) << std::hex << c.word;
        EXPECT_EQ(parts.date, c.date) << std::hex << c.word;
        EXPECT_EQ(PackedDateYear(c.date), c.year) << std::hex << c.word;
        EXPECT_EQ(PackedDateMonth(c.date), c.month) << std::hex << c.word;
        EXPECT_EQ(PackedDateDay(c.date), c.day) << std::hex << c.word;
        EXPECT_EQ(FormatFirmwareVersion(parts.major, parts.minor, parts.date), c.text)
            << std::hex << c.word;
    }
}

TEST(VersionPolicyTest, MinorThenDateEachOnItsOwn) {
    struct Case {
        std::uint16_t deviceMinor, deviceDate, imageMinor, imageDate;
        VersionVerdict verdict;
    };
    const Case cases[] = {
        {0, 7000, 0, 7001, VersionVerdict::Upgrade},      // older date
        {0, 7001, 0, 7001, VersionVerdict::SameVersion},  // equal
        {0, 7002, 0, 7001, VersionVerdict::DeviceNewer},  // later date
        {5, 7000, 0, 7001, VersionVerdict::Upgrade},      // higher minor, older date
        {0, 7001, 3, 7001, VersionVerdict::Upgrade},      // lower minor, equal date
        {0, 7002, 3, 7001, VersionVerdict::Upgrade},      // lower minor outweighs the date
        {3, 7001, 0, 7001, VersionVerdict::SameVersion},  // minors differ, dates equal
        {3, 7002, 0, 7001, VersionVerdict::DeviceNewer},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JudgeVersions(c.deviceMinor, c.deviceDate, c.imageMinor, c.imageDate), c.verdict)
            << c.deviceMinor << "/" << c.deviceDate << " vs " << c.imageMinor << "/" << c.imageDate;
    }
}

TEST(ChunkPlanTest, CountAndFirstChunk) {
    struct Case {
        std::uint32_t size, chunk, count, first;
    };
    const Case cases[] = {
        {165160, 64, 2581, 64}, {165160, 8, 20645, 8}, {165160, 512, 323, 512},
        {165160, 1, 165160, 1}, {128, 64, 2, 64},  // a whole multiple: no short chunk
        {40, 64, 1, 40},   // smaller than one chunk: one chunk of its whole size
        {100, 64, 2, 64},  // between one and two chunks: a whole chunk first
        {0, 64, 0, 0},
    };
    for (const Case& c : cases) {
        const ChunkPlan plan = PlanChunks(c.size, c.chunk);
        EXPECT_EQ(plan.count, c.count) << c.size << "/" << c.chunk;
        EXPECT_EQ(plan.firstLength, c.first) << c.size << "/" << c.chunk;
    }
}

TEST(ChunkPlanTest, ChunkSizeRules) {
    EXPECT_TRUE(NeedsSmallChunks(0x7A10));
    EXPECT_TRUE(NeedsSmallChunks(0x7A11));
    EXPECT_FALSE(NeedsSmallChunks(0x7A12));
    EXPECT_FALSE(NeedsSmallChunks(0x7A02));
    EXPECT_FALSE(NeedsSmallChunks(0x17A10));  // the whole 32-bit identifier counts
    EXPECT_FALSE(IsUsablePreferredChunkSize(0));
    EXPECT_TRUE(IsUsablePreferredChunkSize(1));
    EXPECT_TRUE(IsUsablePreferredChunkSize(512));
    EXPECT_FALSE(IsUsablePreferredChunkSize(513));
}

TEST(ProcessCheckTest, MatchesTheBaseNameByThePatternsLength) {
    struct Case {
        const char* image;
        bool matches;
    };
    const Case cases[] = {
        {"lumivox2.exe", true},
        {"LUMIVOX2.EXE", true},
        {"LumiVox2.Exe", true},
        {"C:\\Program Files\\Korvane\\lumivox2.exe", true},
        {"lumivox2.exe.old", true},  // a further extension: only the pattern's length counts
        {"lumivox2.exe2", true},
        {"lumivox.exe", false},  // lacks the 2
        {"lumivox2.ex", false},  // shorter than the pattern
        {"mylumivox2.exe", false},
        {"C:\\lumivox2.exe\\other.exe", false},  // only the part after the last backslash
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageNameMatches(c.image, "lumivox2.exe"), c.matches) << c.image;
    }
}

TEST(ProcessCheckTest, LooksAtEveryEntryFirstIncluded) {
    ListedProcesses first({"LUMIVOX2.EXE", "System"});
    ListedProcesses last({"System", "explorer.exe", "D:\\apps\\lumivox2.exe"});
    ListedProcesses none({"System", "lumivox.exe"});
    ListedProcesses empty;  // the snapshot failed
    EXPECT_EQ(IsProcessRunning(first, "lumivox2.exe"), 1);
    EXPECT_EQ(IsProcessRunning(last, "lumivox2.exe"), 1);
    EXPECT_EQ(IsProcessRunning(none, "lumivox2.exe"), 0);
    EXPECT_EQ(IsProcessRunning(empty, "lumivox2.exe"), 0);
}

TEST(HardwareIdTest, FourUpperCaseDigitsEach) {
    EXPECT_EQ(MakeHardwareIdText(0x0D8C, 0x7A01), "USB\\VID_0D8C&PID_7A01");
    EXPECT_EQ(MakeHardwareIdText(0xabcd, 0x0A01), "USB\\VID_ABCD&PID_0A01");
    EXPECT_EQ(MakeHardwareIdText(0x0001, 0x0000), "USB\\VID_0001&PID_0000");
}

TEST(AcceptedProductTest, OnlyTheThreeProducts) {
    for (std::uint32_t product = 0; product <= 0xFFFF; ++product) {
        const bool accepted = product == 0x7A01 || product == 0x7A02 || product == 0x7A03;
        EXPECT_EQ(IsAcceptedProduct(static_cast<std::uint16_t>(product)), accepted)
            << std::hex << product;
    }
}

}  // namespace
}  // namespace tavrin
