// What the program's own resources hold, checked on every platform through
// the same interface the program uses. Expected texts are written out here
// on purpose, byte for byte, independent of the tables that produce them.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "emulator/image_format.h"
#include "support/program_resources.h"
#include "upgrade/sha256.h"

namespace tavrin {
namespace {

struct TextCase {
    unsigned id;
    const char* text;
};

const TextCase kTexts[] = {
    {101, "&About Tavrin USB Device Firmware Upgrade..."},
    {102, "Please make sure there is only 1 device connected"},
    {103, "Cannot start firmware downloading process"},
    {104, "Upgrading in progress, please wait..."},
    {105, "Done! "},
    {106,
     "The firmware running in your device is newer than this version.\x0A"
     "Do you want to continue?"},
    {107, "Downloading firmware..."},
    {108, "Please close the Lumivox before upgrading the firmware."},
    {109, "Firmware upgrading failed!"},
    {110,
     "Your Tavrin Device is not detected, please connect the device, install the software "
     "drivers (if not done), and restart the application."},
    {111, "This program will upgrade the firmware of your Tavrin Device. Press Upgrade to begin."},
    {113, "Tavrin Firmware Upgrade"},
    {114, "Current Firmware Version: "},
    {115, "Unknown."},
    {116, "Firmware downloading failed!"},
    {117,
     "The firmware running in your device has different version. \x0A"
     "Firmware Upgrade is not allowed!"},
    {118,
     "The firmware running in your device has the same version. \x0A"
     "Do you want to continue?"},
    {119, "Reloading driver and updating current firmware version....."},
    {120, "Driver not loaded after firmware upgrade."},
    {121, "Another copy of the firmware upgrade is already running."},
    // Numbers the table lacks load as empty texts.
    {0, ""},
    {100, ""},
    {112, ""},
    {122, ""},
    {133, ""},
    {0xFFFF, ""},
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << "text " << c.id;
}

class ResourcesTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ResourcesTextTest, LoadsExactBytes) {
    auto resources = MakeProgramResources();
    EXPECT_EQ(resources->LoadText(GetParam().id), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Resources, ResourcesTextTest, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                             return "Text" + std::to_string(info.param.id);
                         });

TEST(ResourcesVersionTest, FixedPartNamesTheCarriedImage) {
    auto resources = MakeProgramResources();
    FixedFileVersion version;
    ASSERT_TRUE(resources->ReadFixedFileVersion(&version));
    EXPECT_EQ(version.fileVersionMS, 0x00010000u);  // 1.0
    EXPECT_EQ(version.fileVersionLS, 0x1B597834u);  // 7001.30772
    EXPECT_EQ(version.productVersionMS, 0x00010000u);
    EXPECT_EQ(version.productVersionLS, 0x1B597834u);

    // What the main dialog takes from it: minor number and packed date.
    const unsigned minor = version.fileVersionMS & 0xFFFF;
    const unsigned date = version.fileVersionLS >> 16;
    EXPECT_EQ(minor, 0u);
    EXPECT_EQ(date, 7001u);
    EXPECT_EQ(date >> 9, 13u);          // year 2013
    EXPECT_EQ((date >> 5) & 0xF, 10u);  // October
    EXPECT_EQ(date & 0x1F, 25u);        // the 25th
}

TEST(ResourcesImageTest, CarriesTheWholeImageOfTheStatedVersion) {
    auto resources = MakeProgramResources();
    ImageResource image = resources->FindImage();
    ASSERT_EQ(image.status, ImageResource::Status::Loaded) << "last error " << image.lastError;
    ASSERT_NE(image.bytes, nullptr);
    EXPECT_EQ(image.size, 165160u);

    std::uint32_t imageVersion = 0;
    ASSERT_TRUE(CheckImage(image.bytes, image.size, &imageVersion));
    EXPECT_EQ(imageVersion, 0x01001B59u);

    // The image and the version record must agree, or the version policy
    // judges the device against the wrong image.
    FixedFileVersion version;
    ASSERT_TRUE(resources->ReadFixedFileVersion(&version));
    EXPECT_EQ((imageVersion >> 16) & 0xFF, version.fileVersionMS & 0xFFFF);
    EXPECT_EQ(imageVersion & 0xFFFF, version.fileVersionLS >> 16);
}

// The digest recorded beside the image is the committed file's (sha256sum of
// res/firmware/tavrin-1.0.131025.bin), and the run's SHA-256 agrees with it.
TEST(ResourcesImageTest, CarriesTheDigestOfItsImage) {
    const ImageResource image = MakeProgramResources()->FindImage();
    ASSERT_EQ(image.status, ImageResource::Status::Loaded) << "last error " << image.lastError;
    ASSERT_TRUE(image.digestRecorded);
    EXPECT_EQ(ImageDigestText(image.recordedDigest),
              "967dce8216102a3eb763f5e2d3bcb5cbf0e5b16cd8498c222c6fa47345048beb");
    EXPECT_EQ(Sha256Of(image.bytes, image.size), image.recordedDigest);
}

TEST(ResourcesNameTest, ApplicationNameIsABareFileName) {
    std::string name = MakeProgramResources()->ApplicationName();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find_first_of("\\/:."), std::string::npos) << name;
}

}  // namespace
}  // namespace tavrin
