// A fresh folder of this user under the system's temporary folder, removed with all it holds.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class TTempFolder {
  public:
    // Makes the folder (mode 0700); Valid() tells whether that worked.
    explicit TTempFolder(const std::string& stem = "sumstone-test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) FPath = pattern;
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
