// Multi-buffer MD5: each lanes transform against the one-lane transform lane by lane, and the
// lane group over drops of messages, every count of lanes, against the one-lane digest and
// OpenSSL's, with lanes refilled as messages end at different blocks.
#include "digest/Md5LaneGroup.h"

#include "digest/IdHashMessageDigest.h"
#include "digest/Md5Lanes.h"
#include "digest/Md5Steps.h"
#include "digest/Md5Transform.h"
#include "platform/Exceptions.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A stream over bytes in memory that promises `reported` bytes, delivering what it has.
class TBytesStream : public TStream {
  public:
    explicit TBytesStream(std::string bytes, int64_t reported = -1)
        : FBytes(std::move(bytes)),
          FReported(reported < 0 ? static_cast<int64_t>(FBytes.size()) : reported) {}
    int64_t Size() const override { return FReported; }

  protected:
    int64_t ReadMore(void* buffer, int64_t count) override {
        const int64_t n =
            std::clamp<int64_t>(static_cast<int64_t>(FBytes.size()) - FPosition, 0, count);
        std::memcpy(buffer, FBytes.data() + FPosition, static_cast<size_t>(n));
        FPosition += n;
        return n;
    }

  private:
    std::string FBytes;
    int64_t FReported;
};

// Keeps every byte it is fed; throws at Feed when told to.
class TKeepingTap : public TByteTap {
  public:
    explicit TKeepingTap(bool fails = false) : FFails(fails) {}
    void Feed(const unsigned char* bytes, size_t count) override {
        if (FFails) throw std::runtime_error("the tap failed");
        Bytes.append(reinterpret_cast<const char*>(bytes), count);
    }
    TDigestTexts Finish() override { return {}; }
    std::string Bytes;

  private:
    bool FFails;
};

// Byte i of message `seed`: no period of 64, and no two messages alike.
std::string Message(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * i + 7 * i + 13 * seed + 3) % 251);
    return bytes;
}

std::string OneLaneHex(const std::string& bytes) {
    TBytesStream stream(bytes);
    TIdHashMessageDigest5 md5;
    return TIdHash128::DigestToHex(md5.DigestStream(stream));
}

std::string OpenSslHex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr), 1);
    return BytesToHex({digest, length});
}

class Md5LanesTest : public ::testing::TestWithParam<TMd5LanesChoice> {};

// Every lane from a chain and blocks of its own, as the one-lane transform takes them one lane
// at a time: a word that lands in the wrong lane or place shows.
TEST_P(Md5LanesTest, EachLaneIsTheOneLaneTransformOfItsBlocks) {
    const TMd5LanesChoice& lanes = GetParam();
    std::mt19937 random(20261215);
    for (const size_t count : {size_t{1}, size_t{2}, size_t{7}}) {
        SCOPED_TRACE(count);
        std::vector<std::vector<unsigned char>> blocks(static_cast<size_t>(lanes.Lanes));
        std::vector<const unsigned char*> starts;
        std::vector<uint32_t> chains(4 * static_cast<size_t>(lanes.Lanes));
        for (auto& word : chains) word = random();
        for (auto& lane : blocks) {
            lane.resize(64 * count);
            for (auto& byte : lane) byte = static_cast<unsigned char>(random());
            starts.push_back(lane.data());
        }
        std::vector<uint32_t> expected = chains;
        for (size_t l = 0; l < blocks.size(); ++l) {
            uint32_t chain[4];
            for (size_t w = 0; w < 4; ++w) chain[w] = expected[w * blocks.size() + l];
            Md5TransformPortable(chain, blocks[l].data(), count);
            for (size_t w = 0; w < 4; ++w) expected[w * blocks.size() + l] = chain[w];
        }
        lanes.Transform(chains.data(), starts.data(), count);
        EXPECT_EQ(chains, expected);
    }
}

// A drop of messages through a group of every lane count, each free lane taking the next
// message as soon as its own ends: lengths around the padding's edges (one final block up to
// 55 bytes left, two from 56 on) and around the buffer's end, so messages end at different
// blocks of one group and lanes are refilled mid-drop; with the lanes reading for themselves
// and reading ahead on the group's thread. Each digest equals the one-lane digest and
// OpenSSL's, and each tap sees every byte once, in order.
TEST_P(Md5LanesTest, AGroupDigestsADropAsOneLaneAndOpenSslDo) {
    const TMd5LanesChoice& lanes = GetParam();
    for (const bool ahead : {false, true})
        for (const size_t buffer : {size_t{256}, TMd5LaneGroup::DefaultBufferSize}) {
            std::vector<size_t> lengths = {0, 55, 56, 63, 64, 65, 119, 120};
            for (const size_t around : {buffer, 2 * buffer})
                for (const int delta : {-65, -64, -9, -8, -1, 0, 1, 55, 56, 64})
                    lengths.push_back(around + static_cast<size_t>(delta));
            // Twice over, so that the widest group refills lanes too.
            const std::vector<size_t> once = lengths;
            lengths.insert(lengths.end(), once.begin(), once.end());
            std::vector<std::string> messages, expected;
            for (size_t i = 0; i < lengths.size(); ++i) {
                messages.push_back(Message(lengths[i], static_cast<unsigned>(i)));
                expected.push_back(OneLaneHex(messages.back()));
                ASSERT_EQ(expected.back(), OpenSslHex(messages.back())) << lengths[i] << " bytes";
            }
            for (int count = 1; count <= lanes.Lanes; ++count) {
                SCOPED_TRACE(std::to_string(count) + " lanes, buffer " + std::to_string(buffer) +
                             (ahead ? ", reading ahead" : ""));
                TMd5LaneGroup group(lanes, count, buffer, ahead);
                std::deque<TBytesStream> streams;
                std::deque<TKeepingTap> taps;
                std::deque<TDigestWatch> watches;
                std::vector<size_t> in(static_cast<size_t>(count));
                size_t next = 0, done = 0, startedBesideOthers = 0;
                while (done < messages.size()) {
                    for (int l = 0; l < count && next < messages.size(); ++l) {
                        if (group.Busy(l)) continue;
                        startedBesideOthers += next >= static_cast<size_t>(count);
                        streams.emplace_back(messages[next]);
                        taps.emplace_back();
                        watches.push_back({{}, nullptr, nullptr, &taps.back()});
                        group.Start(l, streams.back(), &watches.back());
                        in[static_cast<size_t>(l)] = next++;
                    }
                    const uint32_t ended = group.Step();
                    for (int l = 0; l < count; ++l) {
                        if (!(ended >> l & 1)) continue;
                        const size_t m = in[static_cast<size_t>(l)];
                        EXPECT_EQ(TIdHash128::DigestToHex(group.Finish(l)), expected[m])
                            << lengths[m] << " bytes";
                        EXPECT_TRUE(taps[m].Bytes == messages[m]) << lengths[m] << " bytes";
                        ++done;
                    }
                }
                EXPECT_EQ(next, messages.size());
                EXPECT_GT(startedBesideOthers, 0u);
            }
        }
}

// A lane whose stream comes up short, or whose tap fails, ends with that failure alone; the
// lanes beside it go on to their digests. The short stream comes up short past its first
// buffer, where a lane that reads ahead finds it on the group's thread.
TEST_P(Md5LanesTest, ALaneThatFailsEndsAloneWithItsFailure) {
    const TMd5LanesChoice& lanes = GetParam();
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "reading ahead" : "reading in the lanes");
        TMd5LaneGroup group(lanes, 3, 256, ahead);
        const std::string good = Message(1000, 1);
        TBytesStream shortStream(Message(980, 2), 1000), failingTap(Message(700, 3)), whole(good);
        TKeepingTap failing(true);
        const TDigestWatch tapped{{}, nullptr, nullptr, &failing};
        group.Start(0, shortStream, nullptr);
        group.Start(1, failingTap, &tapped);
        group.Start(2, whole, nullptr);
        bool shortSeen = false, tapSeen = false, wholeSeen = false;
        for (int step = 0; step < 100 && !(shortSeen && tapSeen && wholeSeen); ++step) {
            const uint32_t ended = group.Step();
            if (ended & 1) {
                EXPECT_THROW(group.Finish(0), EReadError);
                shortSeen = true;
            }
            if (ended & 2) {
                EXPECT_THROW(group.Finish(1), std::runtime_error);
                tapSeen = true;
            }
            if (ended & 4) {
                EXPECT_EQ(TIdHash128::DigestToHex(group.Finish(2)), OneLaneHex(good));
                wholeSeen = true;
            }
        }
        EXPECT_TRUE(shortSeen && tapSeen && wholeSeen);
        EXPECT_FALSE(group.Busy(0) || group.Busy(1) || group.Busy(2));
        EXPECT_EQ(group.Step(), 0u);
    }
}

// A lane given up mid-message, with a read ahead of it asked for, takes its next message
// whole: nothing read for the one given up reaches it.
TEST_P(Md5LanesTest, ALaneReleasedMidMessageTakesTheNextOneWhole) {
    const TMd5LanesChoice& lanes = GetParam();
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "reading ahead" : "reading in the lanes");
        TMd5LaneGroup group(lanes, 2, 256, ahead);
        const std::string next = Message(1500, 5);
        TBytesStream dropped(Message(2000, 4)), taken(next), beside(Message(5000, 6));
        group.Start(0, dropped, nullptr);
        group.Start(1, beside, nullptr);
        EXPECT_EQ(group.Step(), 0u);
        group.Release(0);
        group.Start(0, taken, nullptr);
        uint32_t ended = 0;
        for (int step = 0; step < 100 && !(ended & 1); ++step) ended = group.Step();
        ASSERT_TRUE(ended & 1);
        EXPECT_EQ(TIdHash128::DigestToHex(group.Finish(0)), OneLaneHex(next));
    }
}

std::vector<TMd5LanesChoice> LanesOnOffer() {
    const auto offered = Md5LanesTransforms();
    return {offered.begin(), offered.end()};
}

INSTANTIATE_TEST_SUITE_P(Transforms, Md5LanesTest, ::testing::ValuesIn(LanesOnOffer()),
                         [](const auto& info) { return std::string(info.param.Name); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Md5LanesTest);

// On offer are the widest first, each exactly when this CPU has its instructions; a name forces
// one, among others separated by commas.
TEST(Md5LanesChoiceTest, OnOfferAreThoseThisCpuRunsAndANameForcesOne) {
    const auto offered = Md5LanesTransforms();
    std::vector<std::string> names;
    for (const TMd5LanesChoice& choice : offered) names.push_back(choice.Name);
    std::vector<std::string> expected;
    if (Md5LanesAvx512Twice()) expected.push_back("avx512x32");
    if (Md5LanesAvx512()) expected.push_back("avx512x16");
    if (Md5LanesAvx512Eight()) expected.push_back("avx512x8");
    if (Md5LanesAvx2()) expected.push_back("avx2x8");
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(Md5TransformNamed("avx512,avx2x8", "avx2x8"));
    EXPECT_TRUE(Md5TransformNamed("avx512,avx2x8", "avx512"));
    EXPECT_FALSE(Md5TransformNamed("avx512,avx2x8", "avx2"));
    EXPECT_FALSE(Md5TransformNamed(nullptr, "avx2x8"));
}

// The portable transform lane by lane, over `Lanes` lanes, `Rounds` times over: candidates whose
// calls cost in proportion to Lanes * Rounds, far apart against any interruption of a timing.
template <int Lanes, int Rounds>
void PortableLanes(uint32_t* chains, const unsigned char* const* blocks, size_t count) {
    for (int round = 0; round < Rounds; ++round) {
        for (int l = 0; l < Lanes; ++l) {
            uint32_t chain[4];
            for (int w = 0; w < 4; ++w) chain[w] = chains[w * Lanes + l];
            Md5TransformPortable(chain, blocks[l], count);
            for (int w = 0; w < 4; ++w) chains[w * Lanes + l] = chain[w];
        }
    }
}

// Files that every candidate's lanes hold go to the one whose call is quickest; more files
// than a candidate has lanes rule it out; files that none holds go to the fastest per lane.
TEST(Md5LanesChoiceTest, TheFastestTransformThatHoldsTheFilesIsChosen) {
    const TMd5LanesChoice candidates[] = {
        {"wide", 16, PortableLanes<16, 1>},       // per call 16, per lane 1
        {"narrow", 8, PortableLanes<8, 1>},       // per call 8, per lane 1
        {"narrow-slow", 8, PortableLanes<8, 4>},  // per call 32, per lane 4
    };
    EXPECT_STREQ(Md5LanesFastest(candidates, 4)->Name, "narrow");
    EXPECT_STREQ(Md5LanesFastest(candidates, 8)->Name, "narrow");
    EXPECT_STREQ(Md5LanesFastest(candidates, 12)->Name, "wide");
    const TMd5LanesChoice narrowOnly[] = {candidates[2], candidates[1]};
    EXPECT_STREQ(Md5LanesFastest(narrowOnly, 16)->Name, "narrow");
    EXPECT_EQ(Md5LanesFastest({}, 4), nullptr);
}

}  // namespace
