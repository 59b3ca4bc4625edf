// The colour page's preview: the picture file, and the hue and saturation changes applied to it
// the way the device applies its scan-to-print values. QImage holds the pixels; the colour
// arithmetic is our own.
#pragma once

#include <QImage>

#include <optional>
#include <string>

namespace tintora::image {

// Loads the preview picture: a bitmap file of 24 bits per pixel (a 14-byte file header and a
// 40-byte information header before the pixels). Nothing for any other file.
std::optional<QImage> loadPicture(const std::string& path);

// Turns every pixel's hue by hue / 100 of half a turn (-100 to 100; 0 leaves the picture as it
// is). False for a value out of range or a picture that is not 24-bit RGB.
bool changeHue(QImage& picture, int hue);

// Scales every pixel's saturation by 1 + saturation / 1000 (-1000 to 1000, tenths of a percent:
// -1000 gives grey, 1000 doubles it). False for a value out of range or a picture that is not
// 24-bit RGB.
bool changeSaturation(QImage& picture, int saturation);

// The picture with both changes applied (hue from -100 to 100, saturation from -100 to 100 as
// the page shows it, applied ten times as the saturation change). Nothing when a step fails.
std::optional<QImage> preview(const QImage& picture, int hue, int saturation);

} // namespace tintora::image
