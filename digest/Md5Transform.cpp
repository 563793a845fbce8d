#include "digest/Md5Transform.h"

#include "digest/Md5Steps.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Each step is a += f(b, c, d) + X[k] + T[i]; a = b + (a <<< s). Its speed is set by the chain
// through b, the one input that the step before has just produced. So X[k] + T[i] goes into a
// first (a is four steps old and long known), every term that does without b is folded in
// before b arrives, and only the shortest function of b is left on the chain:
// - F = (b & c) | (~b & d), as d ^ (b & (c ^ d)): two operations after b;
// - G = (b & d) | (c & ~d): the two halves never share a bit, so the or is an addition, and the
//   half without b goes in early: one operation after b;
// - H = b ^ c ^ d, with c ^ d formed before b arrives: one operation after b;
// - I = c ^ (b | ~d), with ~d formed early: two operations after b.
template <size_t I>
__attribute__((always_inline)) inline void Step(uint32_t (&v)[4], const uint32_t (&x)[16]) {
    using R = TMd5Roles<I>;
    uint32_t& a = v[R::A];
    const uint32_t b = v[R::B], c = v[R::C], d = v[R::D];
    a += x[R::Step.Word] + R::Step.Constant;
    if constexpr (R::Round == 0) {
        a += d ^ (b & (c ^ d));
    } else if constexpr (R::Round == 1) {
        a += c & ~d;
        a += b & d;
    } else if constexpr (R::Round == 2) {
        a += b ^ (c ^ d);
    } else {
        a += c ^ (b | ~d);
    }
    a = std::rotl(a, R::Step.Shift) + b;
}

template <size_t... I>
__attribute__((always_inline)) inline void Steps(uint32_t (&v)[4], const uint32_t (&x)[16],
                                                 std::index_sequence<I...>) {
    (Step<I>(v, x), ...);
}

// One block: the four rounds, added into `chain`.
__attribute__((always_inline)) inline void Md5Block(uint32_t* chain, const unsigned char* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian32(block + 4 * i);
    uint32_t v[4] = {chain[0], chain[1], chain[2], chain[3]};
    Steps(v, x, std::make_index_sequence<Md5Steps.size()>{});
    for (int i = 0; i < 4; ++i) chain[i] += v[i];
}

}  // namespace

void Md5TransformPortable(uint32_t* chain, const unsigned char* blocks, size_t count) {
    // The chaining words stay in registers from block to block; through memory, every block
    // would first wait for the stores of the one before.
    uint32_t words[4] = {chain[0], chain[1], chain[2], chain[3]};
    for (; count > 0; --count, blocks += 64) Md5Block(words, blocks);
    std::memcpy(chain, words, sizeof words);
}

namespace {

// Blocks per timing: enough that reading the clock (tens of nanoseconds) is small beside them,
// few enough that the whole choice stays near a third of a millisecond.
constexpr int TimingBlocks = 32;
// Timed rounds per transform, after one that warms the caches and is not counted. Only each
// one's best round counts, so a round that the system interrupted does not decide; with five,
// one run in seven on a machine busy with builds still took a transform 10% slower.
constexpr int TimingRounds = 20;

}  // namespace

std::span<const TMd5TransformChoice> Md5Transforms() {
    static const std::vector<TMd5TransformChoice> available = [] {
        std::vector<TMd5TransformChoice> list{{"portable", Md5TransformPortable}};
        if (const TMd5Transform avx512 = Md5TransformAvx512()) list.push_back({"avx512", avx512});
        return list;
    }();
    return available;
}

const TMd5TransformChoice& Md5TransformFastest(std::span<const TMd5TransformChoice> candidates) {
    if (candidates.size() == 1) return candidates.front();
    alignas(64) unsigned char blocks[TimingBlocks * 64];
    for (size_t i = 0; i < sizeof blocks; ++i) blocks[i] = static_cast<unsigned char>(i * 131 + 17);
    std::array<uint32_t, 4> chain = MdInitialChain;
    using TClock = std::chrono::steady_clock;
    std::vector<TClock::duration> best(candidates.size(), TClock::duration::max());
    // In turn, so that a clock that speeds up or slows down meanwhile favours none of them.
    for (int round = 0; round <= TimingRounds; ++round) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            const TClock::time_point start = TClock::now();
            candidates[i].Transform(chain.data(), blocks, TimingBlocks);
            const TClock::duration took = TClock::now() - start;
            if (round > 0) best[i] = std::min(best[i], took);
        }
    }
    return candidates[std::min_element(best.begin(), best.end()) - best.begin()];
}

bool Md5TransformNamed(const char* forced, const char* name) {
    if (!forced) return false;
    const std::string_view wanted = name;
    for (std::string_view rest = forced;;) {
        const size_t comma = rest.find(',');
        if (rest.substr(0, comma) == wanted) return true;
        if (comma == std::string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}

const TMd5TransformChoice& Md5TransformChoose(std::span<const TMd5TransformChoice> candidates,
                                              const char* forced) {
    for (const TMd5TransformChoice& candidate : candidates)
        if (Md5TransformNamed(forced, candidate.Name)) return candidate;
    return Md5TransformFastest(candidates);
}

const TMd5TransformChoice& Md5TransformChosen() {
    static const TMd5TransformChoice& chosen =
        Md5TransformChoose(Md5Transforms(), std::getenv("SUMSTONE_MD5_TRANSFORM"));
    return chosen;
}
