// Bitmap loading and the hue and saturation changes.
#include "preview.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tintora::image {

namespace {

// Loads a 24-bit bitmap and shifts its hue and scales its saturation for the preview. Each change
// checks its range and the pixel format, then eachPixel converts every pixel to HSL, lets the
// change edit it and writes it back as bytes. The two change functions work in place; preview runs
// them on a copy, hue first, so the loaded picture can be reused for the next values.
constexpr qint64 kFileHeaderSize = 14;
constexpr qint64 kInfoHeaderSize = 40;

uint32_t little32(const char* p) {
    // The cast to uint8_t comes first because char may be signed: a byte 0xFF would otherwise
    // spread its sign over the higher bits. Bytes 28 00 00 00 give 40.
    return static_cast<uint32_t>(static_cast<uint8_t>(p[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(p[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24;
}

uint16_t little16(const char* p) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}

struct Hsl {
    float h; // 0 to 6 (sixths of a turn)
    float s; // 0 to 1
    float l; // 0 to 1
};

Hsl toHsl(float r, float g, float b) {
    const float maxC = std::max({r, g, b});
    const float minC = std::min({r, g, b});
    const float l = (maxC + minC) / 2.0f;
    const float d = maxC - minC;
    // Grey has no hue. Leaving here also keeps d out of the divisions below; for black and white
    // the saturation divisor would be 0 too.
    if (d <= 0.0f) {
        return {0.0f, 0.0f, l};
    }
    const float s = d / (1.0f - std::fabs(2.0f * l - 1.0f));
    float h;
    if (maxC == r) {
        // Adding 6 keeps the hue from going negative: for r 1, g 0, b 0.5 it is -0.5 + 6 = 5.5.
        h = std::fmod((g - b) / d + 6.0f, 6.0f);
    } else if (maxC == g) {
        h = (b - r) / d + 2.0f;
    } else {
        h = (r - g) / d + 4.0f;
    }
    return {h, std::min(s, 1.0f), l};
}

// The inverse of toHsl. For h 0.5, s 1, l 0.5 the chroma is 1, x is 0.5 and m is 0, so sector 0
// gives r 1, g 0.5, b 0.
void fromHsl(const Hsl& c, float& r, float& g, float& b) {
    const float chroma = (1.0f - std::fabs(2.0f * c.l - 1.0f)) * c.s;
    const float x = chroma * (1.0f - std::fabs(std::fmod(c.h, 2.0f) - 1.0f));
    const float m = c.l - chroma / 2.0f;
    float r1 = 0, g1 = 0, b1 = 0;
    switch (static_cast<int>(c.h) % 6) {
    case 0:
        r1 = chroma, g1 = x;
        break;
    case 1:
        r1 = x, g1 = chroma;
        break;
    case 2:
        g1 = chroma, b1 = x;
        break;
    case 3:
        g1 = x, b1 = chroma;
        break;
    case 4:
        r1 = x, b1 = chroma;
        break;
    default:
        r1 = chroma, b1 = x;
        break;
    }
    r = r1 + m;
    g = g1 + m;
    b = b1 + m;
}

uint8_t toByte(float v) {
    // Rounds to the nearest byte, and the clamp catches results that float rounding pushes just
    // outside 0 to 1.
    return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0f), 0L, 255L));
}

// Runs fn over every pixel's HSL value.
template <typename Fn> void eachPixel(QImage& picture, Fn&& fn) {
    for (int y = 0; y < picture.height(); ++y) {
        // Taken anew for each row because QImage pads rows to 4 bytes: 5 pixels use 15 bytes but
        // the next row starts at 16.
        uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            uint8_t* p = row + 3 * x;
            Hsl c = toHsl(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
            fn(c);
            float r, g, b;
            fromHsl(c, r, g, b);
            p[0] = toByte(r);
            p[1] = toByte(g);
            p[2] = toByte(b);
        }
    }
}

} // namespace

std::optional<QImage> loadPicture(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray headers = file.read(kFileHeaderSize + kInfoHeaderSize);
    if (headers.size() != kFileHeaderSize + kInfoHeaderSize || headers[0] != 'B' ||
        headers[1] != 'M') {
        return std::nullopt;
    }
    const char* info = headers.constData() + kFileHeaderSize;
    // Header size, bits per pixel and compression are checked here, since Qt's own loader also
    // accepts other kinds of bitmap.
    if (little32(info) != kInfoHeaderSize || little16(info + 14) != 24 ||
        little32(info + 16) != 0) {
        return std::nullopt;
    }
    file.close();
    QImage picture;
    if (!picture.load(QString::fromStdString(path), "BMP")) {
        return std::nullopt;
    }
    // eachPixel steps through three bytes per pixel in the order red, green, blue, so the picture
    // has to leave in this format.
    return picture.convertToFormat(QImage::Format_RGB888);
}

bool changeHue(QImage& picture, int hue) {
    if (hue < -100 || hue > 100 || picture.format() != QImage::Format_RGB888) {
        return false;
    }
    if (hue == 0) {
        return true;
    }
    // A hue of 50 gives 1.5 sixths, a quarter turn. The 12 added below keeps the sum positive
    // before fmod: red at 0 turned by -1.5 becomes 10.5, then 4.5.
    const float turn = static_cast<float>(hue) * 3.0f / 100.0f; // of 6 sixths
    eachPixel(picture, [turn](Hsl& c) { c.h = std::fmod(c.h + turn + 12.0f, 6.0f); });
    return true;
}

bool changeSaturation(QImage& picture, int saturation) {
    if (saturation < -1000 || saturation > 1000 || picture.format() != QImage::Format_RGB888) {
        return false;
    }
    // Returns before the pixel pass, so an unchanged picture does not go through the float
    // conversion.
    if (saturation == 0) {
        return true;
    }
    const float factor = 1.0f + static_cast<float>(saturation) / 1000.0f;
    // The clamp limits strong colours: with 500 the factor is 1.5, and a saturation of 0.8 would
    // become 1.2 but stops at 1.
    eachPixel(picture, [factor](Hsl& c) { c.s = std::clamp(c.s * factor, 0.0f, 1.0f); });
    return true;
}

std::optional<QImage> preview(const QImage& picture, int hue, int saturation) {
    QImage out = picture.copy();
    // The page's 30 becomes 300 here, a factor of 1.3.
    if (out.isNull() || !changeHue(out, hue) || !changeSaturation(out, saturation * 10)) {
        return std::nullopt;
    }
    return out;
}

} // namespace tintora::image
