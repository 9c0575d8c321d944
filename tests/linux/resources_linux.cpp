// The Linux build's resources: compiled in from the same texts, version
// numbers and image file as the Windows resource script.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/embedded_resources.h"
#include "res/version_info.h"
#include "support/program_resources.h"

namespace tavrin {

std::unique_ptr<Resources> MakeProgramResources() {
    return std::make_unique<EmbeddedResources>();
}

namespace {

TEST(ResourcesLinuxTest, EmbedsTheConfiguredImageFileByteForByte) {
    std::ifstream file(TAVRIN_IMAGE_FILE_PATH, std::ios::binary);
    ASSERT_TRUE(file) << TAVRIN_IMAGE_FILE_PATH;
    std::vector<unsigned char> expected((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());

    ImageResource image = EmbeddedResources().FindImage();
    ASSERT_EQ(image.status, ImageResource::Status::Loaded);
    ASSERT_EQ(image.size, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.bytes));
}

TEST(ResourcesLinuxTest, VersionTextsFollowTheVersionNumbers) {
    // The product version shows the packed date 7001 as YYMMDD.
    EXPECT_STREQ(TAVRIN_FILE_VERSION_TEXT, "1.0.7001.30772");
    EXPECT_STREQ(TAVRIN_PRODUCT_VERSION_TEXT, "1.0.131025.150139");
}

TEST(ResourcesLinuxTest, ApplicationNameIsTheExecutableNameUnlessGiven) {
    EXPECT_EQ(EmbeddedResources().ApplicationName(), "TavrinUpgrade");
    EXPECT_EQ(EmbeddedResources("tavrin-upgrade").ApplicationName(), "tavrin-upgrade");
}

}  // namespace
}  // namespace tavrin
