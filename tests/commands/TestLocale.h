#pragma once
// A real number format with a decimal comma for the duration of a test: German number rules are
// compiled with localedef into a temporary folder (no system locale needed, kept for later
// runs) and selected for LC_NUMERIC.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class TScopedCommaLocale {
public:
    TScopedCommaLocale() {
        static const std::string Folder = Build();
        if (Folder.empty()) return;
        ::setenv("LOCPATH", Folder.c_str(), 1);
        FActive = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~TScopedCommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        ::unsetenv("LOCPATH");
    }
    bool Active() const { return FActive; }

private:
    bool FActive = false;

    // One compiled locale per user, kept between test runs; made beside and renamed into place
    // so that parallel test processes never see half of it.
    static std::string Build() {
        namespace fs = std::filesystem;
        const fs::path Folder = fs::temp_directory_path() / ("kx-locale-" + std::to_string(::getuid()));
        if (fs::exists(Folder / "de_DE.UTF-8" / "LC_NUMERIC")) return Folder.string();
        const fs::path Work = Folder.string() + ".tmp" + std::to_string(::getpid());
        std::error_code Ec;
        fs::remove_all(Work, Ec);
        fs::create_directories(Work, Ec);
        std::string Command =
            "localedef -i de_DE -f UTF-8 '" + (Work / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        // localedef warns with exit code 1 but still writes the locale.
        (void)std::system(Command.c_str());
        if (!fs::exists(Work / "de_DE.UTF-8" / "LC_NUMERIC")) {
            fs::remove_all(Work, Ec);
            return {};
        }
        fs::rename(Work, Folder, Ec);
        if (Ec) fs::remove_all(Work, Ec); // another process was first
        return fs::exists(Folder / "de_DE.UTF-8" / "LC_NUMERIC") ? Folder.string() : std::string();
    }
};

// Skips (with the reason) when no comma locale can be made on this machine.
#define KX_WITH_COMMA_LOCALE(VAR)                                                                            \
    TScopedCommaLocale VAR;                                                                                  \
    if (!VAR.Active())                                                                                       \
    GTEST_SKIP() << "localedef or the de_DE locale source (Debian package locales) is missing"
