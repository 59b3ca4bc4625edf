// The preview's picture file and its hue and saturation changes.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <filesystem>

#include "preview.h"
#include "testsupport/peer-process.h"

namespace {

using namespace tintora::image;

// A failed load is recorded but doesn't stop the calling test, which goes on with a null image.
QImage picture() {
    auto loaded = loadPicture(std::string(SUITE_DIR) + "/ColorImage.bmp");
    EXPECT_TRUE(loaded);
    return loaded ? *loaded : QImage();
}

// Hue in degrees and saturation (0 to 1) of a pixel, by Qt's own conversion.
std::pair<float, float> hueAndSaturation(const QImage& image, int x, int y) {
    QColor c = image.pixelColor(x, y);
    // For a grey pixel Qt gives a hue of -1, which comes out here as -360, so ask for the hue of
    // coloured pixels only.
    return {c.hslHueF() * 360.0f, c.hslSaturationF()};
}

TEST(PreviewPicture, TheShippedPictureIsA24BitBitmap) {
    QImage image = picture();
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    EXPECT_EQ(image.width(), 200);
    EXPECT_EQ(image.height(), 150);
}

TEST(PreviewPicture, OtherFilesAreRefused) {
    testsupport::TempFolder folder("tintora-image");
    QImage mono(8, 8, QImage::Format_Mono);
    mono.fill(1);
    ASSERT_TRUE(mono.save(QString::fromStdString(folder.file("mono.bmp")), "BMP"));
    ASSERT_TRUE(mono.save(QString::fromStdString(folder.file("picture.png")), "PNG"));
    // Starts with the bitmap signature, but its six bytes end inside the 14-byte file header.
    testsupport::writeFile(folder.file("short.bmp"), "BM1234");
    for (const char* name : {"mono.bmp", "picture.png", "short.bmp", "missing.bmp"}) {
        EXPECT_FALSE(loadPicture(folder.file(name))) << name;
    }
}

TEST(PreviewChanges, ZeroLeavesThePictureAsItIs) {
    QImage image = picture();
    auto same = preview(image, 0, 0);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, image);
}

TEST(PreviewChanges, HueTurnsAndSaturationScales) {
    QImage red(4, 4, QImage::Format_RGB888);
    red.fill(QColor(220, 40, 40));
    // The red has hue 0 and a step is 1.8 degrees: 50 gives 90, and -50 gives -90, read back as
    // 270. The tolerance of 2 degrees leaves room for rounding to 8-bit channels.
    auto turned = preview(red, 50, 0); // a quarter turn
    ASSERT_TRUE(turned);
    EXPECT_NEAR(hueAndSaturation(*turned, 0, 0).first, 90.0f, 2.0f);
    auto back = preview(red, -50, 0);
    ASSERT_TRUE(back);
    EXPECT_NEAR(hueAndSaturation(*back, 0, 0).first, 270.0f, 2.0f);
    // A half turn either way gives the same colour.
    EXPECT_EQ(preview(red, 100, 0)->pixel(1, 1), preview(red, -100, 0)->pixel(1, 1));

    auto grey = preview(red, 0, -100);
    ASSERT_TRUE(grey);
    QColor g = grey->pixelColor(2, 2);
    EXPECT_EQ(g.red(), g.green());
    EXPECT_EQ(g.green(), g.blue());
    // A dull colour leaves room to grow: its saturation is 40/250 = 0.16, and 1.5 times that is
    // 0.24. The red above has 0.72 and would pass the limit of 1.
    QImage muted(2, 2, QImage::Format_RGB888);
    muted.fill(QColor(150, 110, 110));
    const float before = hueAndSaturation(muted, 0, 0).second;
    EXPECT_NEAR(hueAndSaturation(*preview(muted, 0, 50), 0, 0).second, before * 1.5f, 0.02f);
}

TEST(PreviewChanges, ValuesOutOfRangeAndOtherFormatsFail) {
    QImage image = picture();
    EXPECT_FALSE(preview(image, 101, 0));
    EXPECT_FALSE(preview(image, 0, -101));
    EXPECT_FALSE(changeSaturation(image, 1001));
    // The pixels stay unset because the format alone must cause the refusal.
    QImage other(2, 2, QImage::Format_ARGB32);
    EXPECT_FALSE(changeHue(other, 10));
    // Zero changes don't excuse a null image, though they return a real picture unaltered.
    EXPECT_FALSE(preview(QImage(), 0, 0));
}

} // namespace
