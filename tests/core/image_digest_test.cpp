// SHA-256 against the published vectors and at the padding's edges, fed whole
// and in pieces; the digest's text as the executable carries it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image_digest.h"
#include "upgrade/sha256.h"

namespace tavrin {
namespace {

std::string DigestTextOf(const std::string& message) {
    return ImageDigestText(
        Sha256Of(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
}

struct Vector {
    const char* name;
    std::string message;
    const char* digest;
};

class Sha256VectorTest : public ::testing::TestWithParam<Vector> {};

TEST_P(Sha256VectorTest, WholeAndInPiecesOfEverySize) {
    const Vector& v = GetParam();
    EXPECT_EQ(DigestTextOf(v.message), v.digest);
    // pieces that start and end anywhere in a block: the buffering must not
    // change the digest
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(v.message.data());
    for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(63), std::size_t(64),
                              std::size_t(65), std::size_t(1000)}) {
        Sha256 hash;
        for (std::size_t at = 0; at < v.message.size(); at += piece)
            hash.Update(bytes + at, std::min(piece, v.message.size() - at));
        EXPECT_EQ(ImageDigestText(hash.Finish()), v.digest) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sha256, Sha256VectorTest,
    ::testing::Values(
        // FIPS 180-2, appendix B and its additional messages
        Vector{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        Vector{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        Vector{"Message448Bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        Vector{"Message896Bits",
               "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmn"
               "opqrlmnopqrsmnopqrstnopqrstu",
               "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        Vector{"MillionA", std::string(1000000, 'a'),
               "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // the padding's edges: the length still fits the last block at 55
        // bytes, needs one more at 56, and a whole block pads into a new one
        Vector{"Fill55", std::string(55, 'a'),
               "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        Vector{"Fill56", std::string(56, 'a'),
               "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        Vector{"Fill64", std::string(64, 'a'),
               "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"}),
    [](const ::testing::TestParamInfo<Vector>& info) { return info.param.name; });

TEST(ImageDigestText, ReadsWhatItWritesInEitherCaseAndNothingElse) {
    const std::string text = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    ImageDigest digest{};
    ASSERT_TRUE(ReadImageDigestText(text.data(), text.size(), &digest));
    EXPECT_EQ(digest[0], 0xba);
    EXPECT_EQ(digest[31], 0xad);
    EXPECT_EQ(ImageDigestText(digest), text);

    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ImageDigest fromUpper{};
    ASSERT_TRUE(ReadImageDigestText(upper.data(), upper.size(), &fromUpper));
    EXPECT_EQ(fromUpper, digest);

    // a record cut short, one too long (a terminating zero), a stray character
    const ImageDigest before = digest;
    const std::string withZero = text + std::string(1, '\0');
    std::string stray = text;
    stray[17] = 'g';
    EXPECT_FALSE(ReadImageDigestText(text.data(), text.size() - 1, &digest));
    EXPECT_FALSE(ReadImageDigestText(withZero.data(), withZero.size(), &digest));
    EXPECT_FALSE(ReadImageDigestText(stray.data(), stray.size(), &digest));
    EXPECT_FALSE(ReadImageDigestText(nullptr, 64, &digest));
    EXPECT_EQ(digest, before);
}

}  // namespace
}  // namespace tavrin
