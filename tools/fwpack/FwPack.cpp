// kx-fwpack: makes and reads adapter-box firmware update files.
//   kx-fwpack [--key-file FILE] pack IMAGE FWUpdNAME.kv3
//   kx-fwpack [--key-file FILE] unpack FWUpdNAME.kv3 IMAGE
// The key comes from --key-file (the file's first line), else KX_FIRMWARE_KEY, else the system
// ini's FirmwareKey, else the program's built-in key.
#include "usb/FirmwareFile.h"
#include "usb/KordavexDevice.h"

#include <fstream>
#include <iostream>

namespace {

// The same text goes to stdout for --help (exit 0) and to stderr for a usage error (exit 2).
constexpr const char* KUsage =
    "Usage: kx-fwpack [--key-file FILE] pack IMAGE FWUpdNAME.kv3\n"
    "       kx-fwpack [--key-file FILE] unpack FWUpdNAME.kv3 IMAGE\n"
    "\n"
    "Makes (pack) and reads (unpack) adapter box firmware update files.\n"
    "\n"
    "Options:\n"
    "  --key-file FILE   the key on the file's first line (else KX_FIRMWARE_KEY, else the\n"
    "                    system settings' FirmwareKey, else the built-in key)\n"
    "  --help            show this text\n"
    "  --version         print the program's version and exit\n";

int Usage() {
    std::cerr << KUsage;
    return 2;
}

// Any existing file is truncated. The stream is checked only after close, so a failure in opening,
// writing or the final flush ends in ECryptoError. main reports that error like any other
// exception, with exit code 1.
void WriteFile(const std::string& AName, const std::vector<uint8_t>& ABytes) {
    std::ofstream Out(AName, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(ABytes.data()), std::streamsize(ABytes.size()));
    Out.close();
    if (!Out) throw ECryptoError("Cannot write file \"" + AName + "\"");
}

} // namespace

// --help and --version are recognised only as the sole argument. --key-file must come first and
// takes two arguments. What remains must be exactly a verb and two paths, otherwise the usage text
// is shown.
int main(int argc, char** argv) {
    std::vector<std::string> Args(argv + 1, argv + argc);
    if (Args.size() == 1 && Args[0] == "--help") {
        std::cout << KUsage;
        return 0;
    }
    if (Args.size() == 1 && Args[0] == "--version") {
        std::cout << "kx-fwpack (Kordavex III) " << KX_VERSION << "\n";
        return 0;
    }
    std::string Key;
    bool KeyGiven = false;
    if (Args.size() >= 2 && Args[0] == "--key-file") {
        std::ifstream In(Args[1]);
        // An unreadable key file or an empty first line is rejected with exit 2; it does not fall
        // back to the other key sources.
        if (!In || !std::getline(In, Key) || Key.empty()) {
            std::cerr << "kx-fwpack: cannot read a key from \"" << Args[1] << "\"" << std::endl;
            return 2;
        }
        // A trailing carriage return is dropped, so a key file with CRLF line endings gives the
        // same key as one with LF.
        if (!Key.empty() && Key.back() == '\r') Key.pop_back();
        KeyGiven = true;
        Args.erase(Args.begin(), Args.begin() + 2);
    }
    if (Args.size() != 3 || (Args[0] != "pack" && Args[0] != "unpack")) return Usage();
    if (!KeyGiven) Key = FirmwareKey();
    try {
        if (Args[0] == "pack") {
            const std::vector<uint8_t> Image = ReadWholeFile(Args[1]);
            // A wrong image size only prints a warning; the image is still packed and written.
            if (Image.size() != KX_FIRMWARE_IMAGE_SIZE_100 && Image.size() != KX_FIRMWARE_IMAGE_SIZE_200)
                std::cerr << "kx-fwpack: warning: " << Image.size() << " bytes is no firmware image size ("
                          << KX_FIRMWARE_IMAGE_SIZE_100 << " or " << KX_FIRMWARE_IMAGE_SIZE_200 << ")" << std::endl;
            TCrypto Crypto;
            WriteFile(Args[2], PackFirmwareFile(Image, Key, Crypto));
        } else {
            WriteFile(Args[2], DecodeFirmwareFile(ReadWholeFile(Args[1]), Key, KX_FIRMWARE_IMAGE_SIZE_200));
        }
    } catch (const std::exception& E) {
        // The key's bytes are overwritten on both the error path and the success path before main
        // returns.
        WipeBytes(Key.data(), Key.size());
        std::cerr << "kx-fwpack: " << E.what() << std::endl;
        return 1;
    }
    WipeBytes(Key.data(), Key.size());
    return 0;
}
