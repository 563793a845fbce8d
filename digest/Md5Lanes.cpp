/*
 * Finds which multi-lane MD5 transforms this CPU can run, times them, and picks one for a given
 * number of files. The list of transforms, the forced choice and the timings are function-local
 * statics, set up on first use and then reused. A choice by timing therefore costs one measurement
 * per process, while the pick itself is redone for each lane count.
 */
#include "digest/Md5Lanes.h"

#include "digest/Md5Steps.h"
#include "digest/Md5Transform.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

// As for the one-lane transforms: blocks per lane and timing, and rounds, best round each.
constexpr int TimingBlocks = 16;
constexpr int TimingRounds = 20;
// Sizes the timing buffers, so no candidate may have more lanes than this.
constexpr int MostLanes = 32;

// Each candidate's best time for one call over TimingBlocks blocks, in seconds.
std::vector<double> TimesPerCall(std::span<const TMd5LanesChoice> candidates) {
    alignas(64) static unsigned char blocks[MostLanes][TimingBlocks * 64];
    for (int l = 0; l < MostLanes; ++l)
        for (size_t i = 0; i < sizeof blocks[l]; ++i)
            blocks[l][i] = static_cast<unsigned char>(i * 131 + l * 7 + 17);
    const unsigned char* starts[MostLanes];
    for (int l = 0; l < MostLanes; ++l) starts[l] = blocks[l];
    // Narrower candidates read this layout with their own stride: with 8 lanes, word 1 of lane 0
    // is chains[8], which holds an A here. Only the time counts, so the digests may be
    // meaningless.
    alignas(64) uint32_t chains[4 * MostLanes];
    for (int w = 0; w < 4; ++w)
        std::fill_n(chains + w * MostLanes, MostLanes, MdInitialChain[static_cast<size_t>(w)]);
    using TClock = std::chrono::steady_clock;
    std::vector<double> best(candidates.size(), 1e30);
    // In turn, so that a clock that speeds up or slows down meanwhile favours none of them.
    for (int round = 0; round <= TimingRounds; ++round) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            const TClock::time_point start = TClock::now();
            candidates[i].Transform(chains, starts, TimingBlocks);
            const double took = std::chrono::duration<double>(TClock::now() - start).count();
            // Round 0 only warms up, leaving 20 counted rounds.
            if (round > 0) best[i] = std::min(best[i], took);
        }
    }
    return best;
}

const TMd5LanesChoice* Pick(std::span<const TMd5LanesChoice> candidates,
                            const std::vector<double>& perCall, int lanes) {
    const TMd5LanesChoice* picked = nullptr;
    double pickedTime = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        // Whole calls are compared here: for 8 files, 8 lanes in 5 us beat 16 lanes in 6 us.
        if (candidates[i].Lanes < lanes) continue;
        if (!picked || perCall[i] < pickedTime) picked = &candidates[i], pickedTime = perCall[i];
    }
    if (picked) return picked;
    // Reached only when no candidate is wide enough. For 40 files, 32 lanes in 16 us (0.5 each)
    // beat 16 in 10 us (0.625). Ties keep the earlier candidate.
    for (size_t i = 0; i < candidates.size(); ++i) {
        const double perLane = perCall[i] / candidates[i].Lanes;
        if (!picked || perLane < pickedTime) picked = &candidates[i], pickedTime = perLane;
    }
    return picked;
}

}  // namespace

std::span<const TMd5LanesChoice> Md5LanesTransforms() {
    static const std::vector<TMd5LanesChoice> available = [] {
        std::vector<TMd5LanesChoice> list;
        if (const TMd5LanesTransform twice = Md5LanesAvx512Twice())
            list.push_back({"avx512x32", 32, twice});
        if (const TMd5LanesTransform wide = Md5LanesAvx512())
            list.push_back({"avx512x16", 16, wide});
        if (const TMd5LanesTransform narrow = Md5LanesAvx512Eight())
            list.push_back({"avx512x8", 8, narrow});
        if (const TMd5LanesTransform avx2 = Md5LanesAvx2()) list.push_back({"avx2x8", 8, avx2});
        return list;
    }();
    return available;
}

const TMd5LanesChoice* Md5LanesFastest(std::span<const TMd5LanesChoice> candidates, int lanes) {
    if (candidates.size() <= 1) return candidates.empty() ? nullptr : &candidates.front();
    return Pick(candidates, TimesPerCall(candidates), lanes);
}

const TMd5LanesChoice* Md5LanesChosen(int lanes) {
    static const std::span<const TMd5LanesChoice> candidates = Md5LanesTransforms();
    // If the variable names several candidates, list order decides, not the order of the names. A
    // forced choice ignores `lanes`.
    static const TMd5LanesChoice* const forced = [] {
        const char* names = std::getenv("SUMSTONE_MD5_TRANSFORM");
        for (const TMd5LanesChoice& candidate : candidates)
            if (Md5TransformNamed(names, candidate.Name)) return &candidate;
        return static_cast<const TMd5LanesChoice*>(nullptr);
    }();
    if (forced || candidates.empty()) return forced;
    static const std::vector<double> perCall = TimesPerCall(candidates);
    return Pick(candidates, perCall, lanes);
}
