#pragma once
// A real number format with a decimal comma for the duration of a test: German number rules are
// compiled once per test run with localedef into a temporary folder (no system locale needed)
// and selected for LC_NUMERIC.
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

    static std::string Build() {
        auto Folder = std::filesystem::temp_directory_path() / ("kx-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Folder);
        std::string Command =
            "localedef -i de_DE -f UTF-8 '" + (Folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        int Rc = std::system(Command.c_str());
        // localedef warns with exit code 1 but still writes the locale.
        if (Rc != 0 && !std::filesystem::exists(Folder / "de_DE.UTF-8" / "LC_NUMERIC")) return {};
        return Folder.string();
    }
};

// Skips (with the reason) when no comma locale can be made on this machine.
#define KX_WITH_COMMA_LOCALE(VAR)                                                                            \
    TScopedCommaLocale VAR;                                                                                  \
    if (!VAR.Active())                                                                                       \
    GTEST_SKIP() << "localedef or the de_DE locale source (Debian package locales) is missing"
