// velmora_ini_encode SOURCE OUTPUT: writes the UTF-8 text file SOURCE as a UTF-16LE INI file
// (byte-order mark FF FE, every line ended by CR LF). Exit status 1 when SOURCE is not UTF-8.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/os/atomic-file.h"
#include "platform/os/codepage.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora_ini_encode SOURCE OUTPUT\n");
        return 2;
    }
    const std::optional<std::string> text = platform::os::readWholeFile(argv[1]);
    if (!text) {
        std::fprintf(stderr, "velmora_ini_encode: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string lines;
    for (char c : *text) {
        if (c == '\r') {
            continue;
        }
        if (c == '\n') {
            lines += "\r\n";
        } else {
            lines.push_back(c);
        }
    }
    const std::optional<std::u16string> units = platform::os::toUtf16(lines);
    if (!units) {
        std::fprintf(stderr, "velmora_ini_encode: %s is not UTF-8 text\n", argv[1]);
        return 1;
    }
    std::string bytes("\xFF\xFE", 2);
    for (char16_t u : *units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    if (!platform::os::writeFileAtomically(argv[2], bytes)) {
        std::fprintf(stderr, "velmora_ini_encode: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
