// Gives this test process a login session of its own: a private $XDG_RUNTIME_DIR, so that the
// forms' single-instance name and published title never meet a developer's running Sumstone
// or a test running in parallel.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class TSessionIsolation {
  public:
    TSessionIsolation() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "hash-tests-session-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            FFolder = pattern;
            setenv("XDG_RUNTIME_DIR", FFolder.c_str(), 1);
        }
    }
    ~TSessionIsolation() {
        std::error_code ignored;
        if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ignored);
    }

  private:
    std::string FFolder;
};

const TSessionIsolation isolation;

}  // namespace
