/*
 * Creates a uniquely named folder under the system temp folder when constructed and deletes it,
 * with everything in it, when destroyed. Copying is disabled, so only one object ever removes a
 * given folder. Paths inside it are joined as plain strings, and the static helpers write or read
 * a whole file in binary mode.
 */
#pragma once
// A real folder under the system's temp folder, removed with everything in it at the end.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

class TTempFolder {
public:
    TTempFolder() {
        // mkdtemp overwrites the trailing XXXXXX in place, so the template has to be a writable
        // string buffer.
        std::string Template = (std::filesystem::temp_directory_path() / "kxtest_XXXXXX").string();
        if (!mkdtemp(Template.data())) throw std::runtime_error("mkdtemp failed");
        FPath = Template;
    }
    ~TTempFolder() {
        std::error_code Ec;
        // Folders made read-only by a test must not survive it.
        for (auto It = std::filesystem::recursive_directory_iterator(FPath, Ec);
             !Ec && It != std::filesystem::recursive_directory_iterator(); It.increment(Ec))
            std::filesystem::permissions(It->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, Ec);
        // Every step reports into Ec instead of throwing, because an exception leaving a
        // destructor would terminate the program.
        std::filesystem::remove_all(FPath, Ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& AName) const { return FPath + "/" + AName; }

    static void WriteFile(const std::string& AFile, const std::string& AText) {
        std::ofstream Out(AFile, std::ios::binary);
        Out << AText;
    }
    static std::string ReadFile(const std::string& AFile) {
        std::ifstream In(AFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }

private:
    std::string FPath;
};
