// The bench program: digests the file named on the command line and prints the digest text, or,
// given --sha256 FILE, the file's MD5 and SHA-256 from one read of it, as a SHA-256 published
// hash has the window compute them, or, given --transform, the name of the MD5 transform that this
// process chose, or, given
// --transforms, the names of those this CPU can run (SUMSTONE_MD5_TRANSFORM forces one by name).
#include "Exceptions.h"
#include "ExtraDigestTap.h"
#include "HashFile.h"
#include "Md5Transform.h"

#include <cstdio>
#include <cstring>

// A failure goes to the terminal. The digest shows no box, so no widget or GUI library is loaded:
// on a 64 MiB file, loading them was a tenth of the run, which would be timing the loader rather
// than HashFile.
int main(int argc, char** argv) {
    const bool sha256 = argc == 3 && std::strcmp(argv[1], "--sha256") == 0;
    if (argc != 2 && !sha256) {
        std::fprintf(stderr, "usage: %s FILE | --sha256 FILE | --transform | --transforms\n",
                     argv[0]);
        return 2;
    }
    if (std::strcmp(argv[1], "--transform") == 0) {
        std::printf("%s\n", Md5TransformChosen().Name);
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
