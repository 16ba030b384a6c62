#pragma once

#include <filesystem>
#include <string>

namespace tessaly::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
   public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return mPath; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return mPath / name; }

   private:
    std::filesystem::path mPath;
};

}  // namespace tessaly::testing
