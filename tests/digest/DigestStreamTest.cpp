// The hash classes on streams held in memory: published vectors for MD5 and MD4, both MD5
// transforms, hexadecimal rendering, 64-bit lengths, and streams that fail or lie about size.
#include "digest/IdHashMessageDigest.h"

#include "digest/Md5Transform.h"
#include "digest/ReadAheadStream.h"
#include "platform/Exceptions.h"
#include "support/Sanitizers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A stream over bytes in memory, served `window` bytes at a time so that blocks straddle
// refills the way they can in a file stream.
class TMemoryStream : public TStream {
  public:
    TMemoryStream(std::string bytes, int64_t window) : FBytes(std::move(bytes)), FWindow(window) {}
    int64_t Size() const override { return static_cast<int64_t>(FBytes.size()); }

  protected:
    int64_t ReadMore(void* buffer, int64_t count) override {
        auto* out = static_cast<unsigned char*>(buffer);
        int64_t delivered = 0;
        while (delivered < count) {
            if (FWindowNext == FWindowEnd) {
                const int64_t start = FPosition;
                if (start >= Size()) break;
                FWindowNext = reinterpret_cast<const unsigned char*>(FBytes.data()) + start;
                FWindowEnd = FWindowNext + std::min(FWindow, Size() - start);
            }
            const int64_t take = std::min<int64_t>(count - delivered, FWindowEnd - FWindowNext);
            std::memcpy(out + delivered, FWindowNext, static_cast<size_t>(take));
            FWindowNext += take;
            FPosition += take;
            delivered += take;
        }
        return delivered;
    }

  private:
    std::string FBytes;
    int64_t FWindow;
};

// MD5 through the real class, or the message-digest steps over a given transform.
class TMd5Using : public TIdHashMessageDigest4 {
  public:
    explicit TMd5Using(TMd5Transform transform) : FTransform(transform) {}

  protected:
    void TransformBlock() override { FTransform(FChain.data(), FBlock, 1); }
    void TransformBlocks(const unsigned char* blocks, int64_t count) override {
        FTransform(FChain.data(), blocks, static_cast<size_t>(count));
    }

  private:
    TMd5Transform FTransform;
};

struct TMd5Maker {
    const char* Name;
    std::function<std::unique_ptr<TIdHash128>()> Make;  // nullptr when this CPU cannot run it
};

void PrintTo(const TMd5Maker& maker, std::ostream* out) { *out << maker.Name; }

const TMd5Maker Md5Makers[] = {
    {"TIdHashMessageDigest5", [] { return std::make_unique<TIdHashMessageDigest5>(); }},
    {"Portable", [] { return std::make_unique<TMd5Using>(Md5TransformPortable); }},
    {"Avx512",
     []() -> std::unique_ptr<TIdHash128> {
         if (!Md5TransformAvx512()) return nullptr;
         return std::make_unique<TMd5Using>(Md5TransformAvx512());
     }},
};

std::string HexOf(TIdHash128& hash, const std::string& bytes, int64_t window = 1 << 20) {
    TMemoryStream stream(bytes, window);
    return TIdHash128::DigestToHex(hash.DigestStream(stream));
}

// RFC 1321, appendix A.5 (the "test suite"), digests in upper case.
const std::pair<std::string, std::string> Md5Suite[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

class Md5Test : public ::testing::TestWithParam<TMd5Maker> {
  protected:
    void SetUp() override {
        FHash = GetParam().Make();
        if (!FHash) GTEST_SKIP() << GetParam().Name << " needs CPU features this machine lacks";
    }
    std::unique_ptr<TIdHash128> FHash;
};

TEST_P(Md5Test, Rfc1321Suite) {
    for (const auto& [message, digest] : Md5Suite) {
        EXPECT_EQ(HexOf(*FHash, message), digest) << '"' << message << '"';
        EXPECT_EQ(HexOf(*FHash, message, 7), digest) << '"' << message << "\" in 7-byte reads";
    }
}

// Long enough for whole batches of blocks, a part batch and a final block: "a" a million
// times, a vector published with the RFC 1321 suite in many test sets; the digest checked with
// `md5sum` (GNU coreutils).
TEST_P(Md5Test, AMillionAs) {
    const std::string message(1'000'000, 'a');
    EXPECT_EQ(HexOf(*FHash, message), "7707D6AE4E027C70EEA2A935C2296F21");
    EXPECT_EQ(HexOf(*FHash, message, 1000), "7707D6AE4E027C70EEA2A935C2296F21")
        << "1000-byte reads";
}

// One object digests many messages; nothing may carry over from one to the next.
TEST_P(Md5Test, AnObjectStartsAfreshForEachStream) {
    HexOf(*FHash, std::string(1000, 'x'));
    EXPECT_EQ(HexOf(*FHash, "abc"), "900150983CD24FB0D6963F7D28E17F72");
}

INSTANTIATE_TEST_SUITE_P(Transforms, Md5Test, ::testing::ValuesIn(Md5Makers),
                         [](const auto& info) { return std::string(info.param.Name); });

// The transforms agree on blocks and chaining values that the vectors never reach, over runs
// of blocks of several lengths, and a run gives what its blocks give one at a time.
TEST(Md5TransformTest, TransformsAgreeOnRandomRunsOfBlocks) {
    std::mt19937 random(20240611);
    std::vector<unsigned char> blocks(100 * 64);
    for (int run = 0; run < 300; ++run) {
        const size_t count = std::array<size_t, 5>{1, 2, 3, 64, 100}[run % 5];
        uint32_t start[4];
        for (auto& w : start) w = random();
        for (auto& b : blocks) b = static_cast<unsigned char>(random());

        uint32_t oneByOne[4];
        std::memcpy(oneByOne, start, sizeof start);
        for (size_t i = 0; i < count; ++i) Md5TransformPortable(oneByOne, &blocks[64 * i], 1);
        for (const TMd5TransformChoice& transform : Md5Transforms()) {
            uint32_t chain[4];
            std::memcpy(chain, start, sizeof start);
            transform.Transform(chain, blocks.data(), count);
            ASSERT_EQ(std::memcmp(chain, oneByOne, sizeof chain), 0)
                << transform.Name << ", run " << run << " of " << count << " blocks";
        }
    }
}

// The portable transform forty times over: a candidate that is slower by far more than any
// interruption of a timing round could make up.
void Md5TransformSlow(uint32_t* chain, const unsigned char* blocks, size_t count) {
    for (int i = 0; i < 40; ++i) Md5TransformPortable(chain, blocks, count);
}

// The choice goes by speed, whichever place the faster one has in the list.
TEST(Md5TransformTest, TimingPicksTheFasterCandidate) {
    const TMd5TransformChoice slowFirst[] = {{"slow", Md5TransformSlow},
                                             {"portable", Md5TransformPortable}};
    const TMd5TransformChoice slowLast[] = {{"portable", Md5TransformPortable},
                                            {"slow", Md5TransformSlow}};
    EXPECT_STREQ(Md5TransformFastest(slowFirst).Name, "portable");
    EXPECT_STREQ(Md5TransformFastest(slowLast).Name, "portable");
}

// A name forces its transform even when it is the slower; a name that is not on offer (a typo,
// a transform this CPU cannot run) leaves the choice to timing.
TEST(Md5TransformTest, ANamedCandidateIsTakenAndAnUnknownNameIgnored) {
    const TMd5TransformChoice candidates[] = {{"portable", Md5TransformPortable},
                                              {"slow", Md5TransformSlow}};
    EXPECT_STREQ(Md5TransformChoose(candidates, "slow").Name, "slow");
    EXPECT_STREQ(Md5TransformChoose(candidates, "portable").Name, "portable");
    EXPECT_STREQ(Md5TransformChoose(candidates, "avx1024").Name, "portable");
    EXPECT_STREQ(Md5TransformChoose(candidates, nullptr).Name, "portable");
}

// The transforms on offer are the portable one, first, and AVX-512 exactly when this CPU has it.
TEST(Md5TransformTest, OnOfferAreThoseThisCpuRuns) {
    const auto offered = Md5Transforms();
    ASSERT_FALSE(offered.empty());
    EXPECT_STREQ(offered[0].Name, "portable");
    EXPECT_EQ(offered[0].Transform, &Md5TransformPortable);
    const bool hasAvx512 = Md5TransformAvx512() != nullptr;
    ASSERT_EQ(offered.size(), hasAvx512 ? 2u : 1u);
    if (hasAvx512) {
        EXPECT_STREQ(offered[1].Name, "avx512");
    }
}

// RFC 1320, appendix A.5.
TEST(Md4Test, Rfc1320Suite) {
    const std::pair<std::string, std::string> suite[] = {
        {"", "31D6CFE0D16AE931B73C59D7E0C089C0"},
        {"a", "BDE52CB31DE33E46245E05FBDBD6FB24"},
        {"abc", "A448017AAF21D8525FC10AE87AA6729D"},
        {"message digest", "D9130A8164549FE818874806E1C7014B"},
        {"abcdefghijklmnopqrstuvwxyz", "D79E1C308AA5BBCDEEA8ED63DF412DA9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043F8582F241DB351CE627E153E7F0E4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "E33B4DDC9C38F2199C3E7B164FCC0536"},
    };
    TIdHashMessageDigest4 md4;
    for (const auto& [message, digest] : suite) EXPECT_EQ(HexOf(md4, message), digest) << message;
}

TEST(WordsToHexTest, BytesOfEachWordLeastSignificantFirstInUpperCase) {
    const uint32_t words[] = {0x01234567, 0x89ABCDEF, 0x000000FF};
    EXPECT_EQ(WordsToHex(words), "67452301EFCDAB89FF000000");
    EXPECT_EQ(WordsToHex(std::span(words, 1)), "67452301");
    EXPECT_EQ(WordsToHex({}), "");
    EXPECT_EQ(TIdHash128::DigestToHex({0xd98c1dd4, 0x04b2008f, 0x980980e9, 0x7e42f8ec}),
              "D41D8CD98F00B204E9800998ECF8427E");
}

// A stream of zeros of any size, served from one small buffer, so that sizes past 4 GiB cost
// only the digest's own time.
// Each refill can be made slow, as on a stalled network share, and is counted.
class TZeroStream : public TStream {
  public:
    explicit TZeroStream(int64_t size, std::chrono::milliseconds delay = {})
        : FSize(size), FDelay(delay) {}
    int64_t Size() const override { return FSize; }
    // Refills begun so far; read from any thread.
    std::atomic<int> Refills{0};

  protected:
    int64_t ReadMore(void* buffer, int64_t count) override {
        ++Refills;
        if (FDelay.count() > 0) std::this_thread::sleep_for(FDelay);
        const int64_t left = FSize - FPosition;
        if (left <= 0) return 0;
        // Written, not left to the system's shared zero page, which reads far slower.
        static const std::vector<unsigned char> zeros(1 << 16);
        if (count > left || count > static_cast<int64_t>(zeros.size())) {
            const int64_t take = std::min(count, left);
            std::memset(buffer, 0, static_cast<size_t>(take));
            FPosition += take;
            return take;
        }
        FWindowNext = zeros.data();
        FWindowEnd = FWindowNext + std::min<int64_t>(static_cast<int64_t>(zeros.size()), left);
        return Read(buffer, count);
    }

  private:
    int64_t FSize;
    std::chrono::milliseconds FDelay;
};

// Every byte past 4 GiB is digested and the length block carries the full 64-bit bit count.
// Expected value: `head -c 4294967363 /dev/zero | md5sum` (GNU coreutils), and the same from
// `openssl dgst -md5`.
TEST(Md5LengthTest, MoreThan4GiBIsDigestedWhole) {
    TIdHashMessageDigest5 md5;
    TZeroStream stream((int64_t{1} << 32) + 67);
    EXPECT_EQ(TIdHash128::DigestToHex(md5.DigestStream(stream)),
              "B8B3B7226036B11E553EB9A4EEC87172");
    EXPECT_EQ(stream.Position(), (int64_t{1} << 32) + 67);
}

// A stream that promises `reported` bytes and has `actual`: past them a read delivers what is
// left and then 0, the way a failed or cut-short file does. A digest that keeps reading long
// after the promised size is stopped with a failure of another kind.
class TFaultyStream : public TStream {
  public:
    TFaultyStream(int64_t reported, int64_t actual) : FReported(reported), FActual(actual) {}
    int64_t Size() const override { return FReported; }

  protected:
    int64_t ReadMore(void* buffer, int64_t count) override {
        if (++FReads > FReported / 64 + 2) throw std::logic_error("the digest kept reading");
        const int64_t n = std::clamp<int64_t>(FActual - FPosition, 0, count);
        std::memset(buffer, 'q', static_cast<size_t>(n));
        FPosition += n;
        return n;
    }

  private:
    int64_t FReported, FActual;
    int64_t FReads = 0;
};

// Whatever the stream does, the digest ends, and with a failure rather than a digest of bytes
// that are not the whole file.
TEST(DigestStreamFailureTest, ReadsThatDeliverOtherThanTheSizeEndInAReadError) {
    const struct {
        const char* Name;
        int64_t Reported, Actual;
    } cases[] = {
        {"fails at a block boundary", 10'000, 4'000},
        {"fails inside a block", 10'000, 4'010},
        {"fails inside the last part-block", 1'000, 980},
        {"fails just before the end", 1'000, 999},
        {"grew after its size was taken", 1'000, 2'000},
        {"grew, size a whole number of blocks", 1'024, 1'100},
    };
    for (const auto& c : cases) {
        TIdHashMessageDigest5 md5;
        TFaultyStream stream(c.Reported, c.Actual);
        EXPECT_THROW(md5.DigestStream(stream), EReadError) << c.Name;
    }
}

// Keeps every byte it is fed.
class TKeepingTap : public TByteTap {
  public:
    void Feed(const unsigned char* bytes, size_t count) override {
        Bytes.append(reinterpret_cast<const char*>(bytes), count);
    }
    TDigestTexts Finish() override { return {}; }
    std::string Bytes;
};

// Byte i of a message that no block boundary repeats: misplaced or doubled stretches show.
std::string Message(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return bytes;
}

// The watch's tap takes each byte once, in order, the last partial block included, and the
// count of bytes done ends at the size; read ahead on a thread of its own, a stream gives the
// same bytes and digest, whatever its size against the stretches it is read in.
TEST(DigestWatchTest, TheTapAndTheReadAheadSeeEveryByteOnceInOrder) {
    for (const size_t size : {size_t{0}, size_t{63}, size_t{4096 * 3 + 5}, size_t{512 * 1024},
                              size_t{512 * 1024 * 9 + 77}}) {
        SCOPED_TRACE(size);
        const std::string bytes = Message(size);
        TIdHashMessageDigest5 plain;
        const std::string expected = HexOf(plain, bytes);

        TKeepingTap tap;
        std::atomic<int64_t> digested{-1}, total{-1};
        const TDigestWatch watch{{}, &total, &digested, &tap};
        TIdHashMessageDigest5 md5;
        md5.SetWatch(&watch);
        TMemoryStream source(bytes, 7000);
        {
            TReadAheadStream ahead(source, {});
            EXPECT_EQ(TIdHash128::DigestToHex(md5.DigestStream(ahead)), expected);
        }
        EXPECT_TRUE(tap.Bytes == bytes);
        EXPECT_EQ(total, static_cast<int64_t>(size));
        EXPECT_EQ(digested, static_cast<int64_t>(size));
    }
}

// A stop requested from another thread ends a digest that would run for hours with EAbort,
// promptly, both where the digest reads its stream itself and where it waits on a read ahead;
// once the stop is asked, the source is read at most once more (the read under way), however
// much room the read-ahead's ring still has.
TEST(DigestWatchTest, AStopEndsTheDigestWithEAbort) {
    using namespace std::chrono_literals;
    const struct {
        const char* Name;
        bool ReadAhead;
        std::chrono::milliseconds Delay;
    } cases[] = {
        {"read in place", false, 0ms},
        {"read ahead", true, 0ms},
        {"read ahead from a slow source", true, 20ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TZeroStream source(int64_t{1} << 40, c.Delay);
        std::stop_source stop;
        std::atomic<int64_t> digested{0};
        std::atomic<int> refillsAsked{0};
        const TDigestWatch watch{stop.get_token(), nullptr, &digested, nullptr};
        TIdHashMessageDigest5 md5;
        md5.SetWatch(&watch);
        std::chrono::steady_clock::time_point asked;
        std::jthread stopper([&] {
            while (digested.load() < (int64_t{4} << 20)) std::this_thread::yield();
            asked = std::chrono::steady_clock::now();
            stop.request_stop();
            // Counted once asked: a refill begun before counts here, only later ones after.
            refillsAsked = source.Refills.load();
        });
        if (c.ReadAhead) {
            TReadAheadStream ahead(source, stop.get_token());
            EXPECT_THROW(md5.DigestStream(ahead), EAbort);
        } else {
            EXPECT_THROW(md5.DigestStream(source), EAbort);
        }
        const auto ended = std::chrono::steady_clock::now();
        stopper.join();
        const auto took = ended - asked;
        // Generous against a loaded machine: what is checked is that the digest does not run on.
        if (!UnderThreadSanitizer) {
            EXPECT_LT(took, std::chrono::seconds(2));
        }
        EXPECT_LT(digested.load(), int64_t{1} << 36);
        EXPECT_LE(source.Refills.load() - refillsAsked.load(), 1);
    }
}

}  // namespace
