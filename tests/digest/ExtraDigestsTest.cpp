// The digests beside the MD5: the published examples of FIPS 180-2 for each algorithm, fed whole
// and in uneven pieces as a file's reads deliver them, and only the kinds asked for.
#include "digest/ExtraDigests.h"

#include "digest/ExtraDigestTap.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

struct TVector {
    std::string Message;
    TDigestKind Kind;
    std::string Digest;
};

// FIPS 180-2, appendices A to C (one block and the empty message), upper case.
const TVector Vectors[] = {
    {"", TDigestKind::Sha1, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    {"abc", TDigestKind::Sha1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
    {"", TDigestKind::Sha256, "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
    {"abc", TDigestKind::Sha256,
     "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
    {"", TDigestKind::Sha512,
     "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE47D0D13C5D85F2B0FF8318D2877E"
     "EC2F63B931BD47417A81A538327AF927DA3E"},
    {"abc", TDigestKind::Sha512,
     "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FE"
     "EBBD454D4423643CE80E2A9AC94FA54CA49F"},
    {std::string(1000000, 'a'), TDigestKind::Sha256,
     "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
};

const unsigned char* Bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(ExtraDigestsTest, EachAlgorithmGivesThePublishedDigestHoweverTheBytesArrive) {
    for (const TVector& v : Vectors) {
        TDigestKinds kinds;
        kinds.Add(v.Kind);
        TExtraDigests whole(kinds), pieces(kinds);
        whole.Update(Bytes(v.Message), v.Message.size());
        // Pieces of 1, 2, 3, ... bytes cross every block edge somewhere.
        for (size_t at = 0, piece = 1; at < v.Message.size(); at += piece, ++piece)
            pieces.Update(Bytes(v.Message) + at, std::min(piece, v.Message.size() - at));
        TDigestTexts fromWhole, fromPieces;
        whole.Finish(fromWhole);
        pieces.Finish(fromPieces);
        EXPECT_EQ(DigestText(fromWhole, v.Kind), v.Digest) << DigestKindName(v.Kind);
        EXPECT_EQ(DigestText(fromPieces, v.Kind), v.Digest) << DigestKindName(v.Kind);
    }
}

// Several kinds in one pass each get their own digest; MD5 is the MD5 engine's, so its slot and
// those of the kinds not asked for are left as they were.
TEST(ExtraDigestsTest, ComputesOnlyTheKindsAskedForBesideTheMd5) {
    TDigestKinds kinds;
    kinds.Add(TDigestKind::Md5);
    kinds.Add(TDigestKind::Sha1);
    kinds.Add(TDigestKind::Sha512);
    TExtraDigests digests(kinds);
    EXPECT_TRUE(digests.Any());
    EXPECT_FALSE(digests.Kinds().Has(TDigestKind::Md5));
    digests.Update(Bytes("abc"), 3);
    TDigestTexts texts;
    texts[static_cast<size_t>(TDigestKind::Md5)] = "from the MD5 engine";
    digests.Finish(texts);
    EXPECT_EQ(DigestText(texts, TDigestKind::Md5), "from the MD5 engine");
    EXPECT_EQ(DigestText(texts, TDigestKind::Sha1), Vectors[1].Digest);
    EXPECT_EQ(DigestText(texts, TDigestKind::Sha256), "");
    EXPECT_EQ(DigestText(texts, TDigestKind::Sha512), Vectors[5].Digest);

    TDigestKinds md5Only;
    md5Only.Add(TDigestKind::Md5);
    EXPECT_FALSE(TExtraDigests(md5Only).Any());
}

// The tap gives what the digests give over the same bytes, whether the file stays small enough
// to digest inline or goes on to a second core, however the reads cut its bytes; a tap dropped
// before the end stops its second core.
TEST(ExtraDigestTapTest, GivesTheDigestsOfEveryByteInlineOrOnASecondCore) {
    TDigestKinds kinds;
    kinds.Add(TDigestKind::Sha256);
    kinds.Add(TDigestKind::Sha512);
    const size_t large = TExtraDigestTap::InlineSize + 5 * TExtraDigestTap::BufferSize + 4321;
    for (const size_t size : {size_t{0}, size_t{1000}, TExtraDigestTap::InlineSize, large}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * i + 7 * i + 3) % 251);
        TExtraDigests direct(kinds);
        direct.Update(Bytes(bytes), size);
        TDigestTexts expected;
        direct.Finish(expected);

        TExtraDigestTap tap(kinds);
        // Pieces of the digest's batches and of odd sizes, crossing the buffers' edges.
        for (size_t at = 0, piece = 4096; at < size;
             at += piece, piece = piece == 4096 ? 333'333 : 4096)
            tap.Feed(Bytes(bytes) + at, std::min(piece, size - at));
        EXPECT_EQ(tap.Finish(), expected) << size;
    }

    TExtraDigestTap dropped(kinds);
    const std::string chunk(TExtraDigestTap::BufferSize, 'x');
    for (int i = 0; i < 12; ++i) dropped.Feed(Bytes(chunk), chunk.size());
}

}  // namespace
