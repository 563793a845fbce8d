// A fresh folder of this user under the system's temporary folder, removed with all it holds.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

class TTempFolder {
  public:
    // Makes the folder (mode 0700 where the system has modes); Valid() tells whether that
    // worked.
    explicit TTempFolder(const std::string& stem = "sumstone-test") {
        namespace fs = std::filesystem;
        static constexpr char Letters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        thread_local std::mt19937_64 random{std::random_device{}()};
        std::uniform_int_distribution<size_t> pick(0, sizeof Letters - 2);
        std::error_code error;
        const fs::path temporary = fs::temp_directory_path(error);
        // A name that is taken is tried again with other letters, as mkdtemp does.
        for (int attempt = 0; !error && attempt < 100; ++attempt) {
            std::string name = stem + "-";
            for (int i = 0; i < 6; ++i) name += Letters[pick(random)];
            const fs::path folder = temporary / name;
            // Made: it is ours. Not made and no error: the name existed.
            if (fs::create_directory(folder, error)) {
                fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
                if (!error) FPath = folder.string();
                if (error) fs::remove(folder, error);
                return;
            }
        }
    }
    ~TTempFolder() {
        std::error_code ignored;
        if (!FPath.empty()) std::filesystem::remove_all(FPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    bool Valid() const { return !FPath.empty(); }
    // The folder's path; "" when it could not be made.
    const std::string& Path() const { return FPath; }
    // The path of `name` inside the folder.
    std::string PathOf(const std::string& name) const { return FPath + "/" + name; }

  private:
    std::string FPath;
};
