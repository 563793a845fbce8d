// The bench program: digests the file named on the command line and prints the digest text, or,
// given --sha256 FILE, the file's MD5 and SHA-256 from one read of it, as a SHA-256 published
// hash has the window compute them, or, given --transform, the name of the MD5 transform that this
// process chose and of the lanes transform it chose for a worker with 32, 16, 8, 4 and 2 files at
// once ("none" without one), or, given --transforms, the
// names of the one-lane transforms this CPU can run (SUMSTONE_MD5_TRANSFORM forces one by name),
// or, given --read FILE..., reads the files with plain reads into a buffer, as many at once as
// there are cores, and discards their bytes: what reading them costs, the limit of any digest;
// or, given --session WORKERS FILE..., digests the files in one digest session as the window
// would, without the window, and prints its times and the workers it ran.
#include "digest/DigestSession.h"
#include "digest/ExtraDigestTap.h"
#include "digest/HashFile.h"
#include "digest/Md5Lanes.h"
#include "digest/Md5Transform.h"
#include "platform/Cores.h"
#include "platform/Exceptions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Reads files[i] for every i it claims, unbuffered, 128 KiB a call (the size of the stream's
// read-ahead). Returns false when a file could not be opened or read.
bool ReadEach(char** files, int count, std::atomic<int>& next) {
    constexpr size_t Chunk = 128 * 1024;
    const std::unique_ptr<char[]> buffer(new char[Chunk]);
    bool ok = true;
    for (int i = next++; i < count; i = next++) {
        std::FILE* file = std::fopen(files[i], "rb");
        if (!file) {
            ok = false;
            continue;
        }
        std::setvbuf(file, nullptr, _IONBF, 0);
        while (std::fread(buffer.get(), 1, Chunk, file) == Chunk) {
        }
        ok &= std::ferror(file) == 0;
        std::fclose(file);
    }
    return ok;
}

int ReadAll(char** files, int count) {
    std::atomic<int> next{0};
    std::atomic<bool> ok{true};
    {
        std::vector<std::jthread> readers;
        for (int i = 0; i < UsableCores(); ++i)
            readers.emplace_back([&] {
                if (!ReadEach(files, count, next)) ok = false;
            });
    }
    return ok ? 0 : 1;
}

// Digests the files in one session of `workers` workers (0: the session's own choice), taking
// the results on this thread in order as the window does, and prints the seconds from the start
// to the last result, the process's processor seconds meanwhile and the workers the session ran.
// Returns 1 when a file failed.
int Session(int workers, char** files, int count) {
    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    TDigestSession::TOptions options;
    options.Workers = workers;
    const std::clock_t processorStart = std::clock();  // every thread of the process
    const auto start = std::chrono::steady_clock::now();
    TDigestSession session(
        std::vector<std::string>(files, files + count),
        [&] {
            std::lock_guard held(lock);
            ++calls;
            changed.notify_one();
        },
        options);
    bool ok = true;
    while (!session.Done()) {
        int seen = 0;
        {
            std::lock_guard held(lock);
            seen = calls;
        }
        while (const std::optional<TFileDigest> result = session.TakeNext())
            ok &= result->Outcome == TFileDigest::TOutcome::Digest;
        if (session.Done() || session.WatchForNext()) continue;
        std::unique_lock held(lock);
        changed.wait(held, [&] { return calls != seen; });
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double processor = static_cast<double>(std::clock() - processorStart) / CLOCKS_PER_SEC;
    std::printf("%.6f %.6f %d\n", took.count(), processor, session.Workers());
    return ok ? 0 : 1;
}

}  // namespace

// A failure goes to the terminal. The digest shows no box, so no widget or GUI library is loaded:
// on a 64 MiB file, loading them was a tenth of the run, which would be timing the loader rather
// than HashFile.
int main(int argc, char** argv) {
    const bool sha256 = argc == 3 && std::strcmp(argv[1], "--sha256") == 0;
    const bool read = argc >= 2 && std::strcmp(argv[1], "--read") == 0;
    const bool session = argc >= 3 && std::strcmp(argv[1], "--session") == 0;
    if (argc != 2 && !sha256 && !read && !session) {
        std::fprintf(stderr,
                     "usage: %s FILE | --sha256 FILE | --transform | --transforms | "
                     "--read FILE... | --session WORKERS FILE...\n",
                     argv[0]);
        return 2;
    }
    if (read) return ReadAll(argv + 2, argc - 2);
    if (argc >= 3 && std::strcmp(argv[1], "--session") == 0)
        return Session(std::atoi(argv[2]), argv + 3, argc - 3);
    if (std::strcmp(argv[1], "--transform") == 0) {
        std::printf("%s lanes:", Md5TransformChosen().Name);
        for (const int files : {32, 16, 8, 4, 2}) {
            const TMd5LanesChoice* lanes = Md5LanesChosen(files);
            std::printf("%s%d=%s", files == 32 ? "" : ",", files, lanes ? lanes->Name : "none");
        }
        std::printf("\n");
        return 0;
    }
    if (std::strcmp(argv[1], "--transforms") == 0) {
        for (const TMd5TransformChoice& transform : Md5Transforms())
            std::printf("%s\n", transform.Name);
        return 0;
    }
    try {
        if (sha256) {
            TDigestKinds kinds;
            kinds.Add(TDigestKind::Sha256);
            TExtraDigestTap tap(kinds);
            TDigestWatch watch;
            watch.Tap = &tap;
            const std::string md5 = HashFile(argv[2], watch);
            const TDigestTexts digests = tap.Finish();
            std::printf("%s %s\n", md5.c_str(), DigestText(digests, TDigestKind::Sha256).c_str());
        } else {
            std::printf("%s\n", HashFile(argv[1]).c_str());
        }
        return 0;
    } catch (const Exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
