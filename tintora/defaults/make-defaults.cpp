// Writes the density defaults that Tintora.ini names into a folder: the reference densities of
// the test chart (text), the default density, gray-balance and black-generation curves (256
// bytes each, one output level per input level, never falling and rising at most 14 a step, so
// that they pack), and the template of the density table (3,235 bytes).
//
//   tintora-defaults FOLDER
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A curve from a shaping function of 0..1 onto 0..1.
template <typename Fn> std::string curve(Fn&& shape) {
    std::string out(256, '\0');
    int last = 0;
    for (int x = 0; x < 256; ++x) {
        int v = static_cast<int>(std::lround(255.0 * shape(x / 255.0)));
        v = std::min(std::max(v, last), std::min(255, last + 14));
        out[static_cast<size_t>(x)] = static_cast<char>(v);
        last = v;
    }
    return out;
}

// The table template: a short identifying header, the rest zero.
std::string tableTemplate() {
    std::string out(3235, '\0');
    const std::string header = "VQ-DENSITY-TABLE 1";
    out.replace(0, header.size(), header);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tintora-defaults FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<std::pair<std::string, std::string>> files = {
        {"TintoraDensityRefCMY.txt", "0.10, 0.25, 0.45, 0.70, 0.95, 1.20, 1.45\r\n"},
        {"TintoraDensityRefK.txt", "0.12, 0.30, 0.52, 0.78, 1.05, 1.32, 1.60\r\n"},
        {"TintoraPhoto.lut", curve([](double t) { return std::pow(t, 0.9); })},
        {"TintoraMixed.lut",
         curve([](double t) { return t + 0.08 * std::sin(2.0 * 3.14159265358979 * t); })},
        {"TintoraGrayBalance.lut", curve([](double t) { return t; })},
        {"TintoraBlackPhoto.lut", curve([](double t) { return t < 0.3 ? 0.0 : (t - 0.3) / 0.7; })},
        {"TintoraBlackMixed.lut",
         curve([](double t) { return t < 0.15 ? 0.0 : (t - 0.15) / 0.85; })},
        {"TintoraTable.tbl", tableTemplate()},
    };
    for (const auto& [name, bytes] : files) {
        if (!write(folder + "/" + name, bytes)) {
            std::fprintf(stderr, "tintora-defaults: cannot write %s/%s\n", folder.c_str(),
                         name.c_str());
            return 1;
        }
    }
    return 0;
}
