// Where the Win32 back end puts the progress strip: plain arithmetic, checked
// on every build.
#include <gtest/gtest.h>

#include "platform/win32/win32_strip_placement.h"

namespace tavrin {
namespace {

TEST(StripPlacementTest, PlacementUsesWidthAndHeightWhereverCreationPutTheStrip) {
    struct Case {
        int width, height;
        StripRect rect;
        int x, y;
    };
    const Case cases[] = {
        {1920, 1080, {0, 0, 380, 24}, 770, 918},
        {1920, 1080, {100, 200, 480, 224}, 770, 918},  // made over a centred dialog
        {1024, 768, {291, 441, 733, 469}, 291, 604},   // wine: client origin of the dialog
        {1921, 1081, {0, 0, 381, 25}, 770, 919},       // odd halves round down
        {1920, 1080, {-10, -10, -3, -3}, 957, 927},    // off the screen's origin to the left
        {1920, 1080, {5, 5, 4, 4}, 960, 930},          // negative halves round toward zero
    };
    for (const Case& c : cases) {
        const StripPoint at = PlaceStrip(c.width, c.height, c.rect);
        EXPECT_EQ(at.x, c.x) << c.rect.right;
        EXPECT_EQ(at.y, c.y) << c.rect.bottom;
    }
}

}  // namespace
}  // namespace tavrin
