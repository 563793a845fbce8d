// The program icon and the updater icon: the twelve images each .ico holds, read both field by
// field and through Qt's ico reader, which the windows' setWindowIcon relies on.
#include "skins/hash/HashSkin.h"
#include "skins/updater/UpdaterSkin.h"

#include <QByteArray>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

namespace {

QByteArray ReadResource(const char* path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
}

uint32_t U16(const QByteArray& d, qsizetype at) { return uchar(d[at]) | uchar(d[at + 1]) << 8; }
uint32_t U32(const QByteArray& d, qsizetype at) { return U16(d, at) | U16(d, at + 2) << 16; }
int32_t S32(const QByteArray& d, qsizetype at) { return static_cast<int32_t>(U32(d, at)); }

// Bytes per row of a bitmap, rows padded to four bytes.
uint32_t Stride(uint32_t bits, uint32_t width) { return (bits * width + 31) / 32 * 4; }

// Size and colour depth of every image in the icon's directory.
using TImageKinds = std::multiset<std::pair<int, int>>;

const TImageKinds TwelveImages = {
    {16, 4},  {32, 4},  {48, 4},  {64, 4},  {16, 24}, {32, 24},
    {48, 24}, {64, 24}, {16, 32}, {32, 32}, {48, 32}, {64, 32},
};

// Reads the icon directory and checks, for every image, that its bitmap header agrees with its
// directory entry and that the entry's byte count is exactly header, palette, colour bitmap and
// AND mask. Returns what the directory lists.
TImageKinds ReadIconDirectory(const QByteArray& ico) {
    TImageKinds kinds;
    EXPECT_GE(ico.size(), 6);
    if (ico.size() < 6) return kinds;
    EXPECT_EQ(U16(ico, 0), 0u) << "reserved";
    EXPECT_EQ(U16(ico, 2), 1u) << "type: icon";
    const uint32_t count = U16(ico, 4);
    EXPECT_GE(ico.size(), 6 + 16 * qsizetype(count));
    for (uint32_t i = 0; i < count && 6 + 16 * qsizetype(i + 1) <= ico.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "image " << i);
        const qsizetype entry = 6 + 16 * qsizetype(i);
        const uint32_t width = uchar(ico[entry]), height = uchar(ico[entry + 1]);
        const uint32_t colours = uchar(ico[entry + 2]);
        const uint32_t bits = U16(ico, entry + 6);
        const uint32_t bytes = U32(ico, entry + 8), offset = U32(ico, entry + 12);
        kinds.insert({int(width), int(bits)});
        EXPECT_EQ(width, height);
        EXPECT_EQ(U16(ico, entry + 4), 1u) << "planes";
        EXPECT_EQ(colours, bits == 4 ? 16u : 0u) << "colour count";
        EXPECT_LE(qsizetype(offset) + bytes, ico.size());
        if (qsizetype(offset) + 40 > ico.size()) continue;

        // The image: a BITMAPINFOHEADER whose height counts the colour bitmap and the mask.
        EXPECT_EQ(U32(ico, offset), 40u) << "header size";
        EXPECT_EQ(S32(ico, offset + 4), int32_t(width));
        EXPECT_EQ(S32(ico, offset + 8), int32_t(2 * height));
        EXPECT_EQ(U16(ico, offset + 12), 1u) << "planes";
        EXPECT_EQ(U16(ico, offset + 14), bits) << "bit count";
        EXPECT_EQ(U32(ico, offset + 16), 0u) << "uncompressed";
        const uint32_t used = U32(ico, offset + 32);
        const uint32_t palette = bits <= 8 ? (used ? used : 1u << bits) : 0;
        EXPECT_EQ(palette, bits == 4 ? 16u : 0u);
        EXPECT_EQ(bytes,
                  40 + 4 * palette + Stride(bits, width) * height + Stride(1, width) * height);
    }
    return kinds;
}

}  // namespace

TEST(Icons, EachHoldsFourSizesInSixteenColoursAnd24And32BitColour) {
    for (const char* path : {HashSkin::IconFile, UpdaterSkin::IconFile}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ReadIconDirectory(ReadResource(path)), TwelveImages);
    }
}

TEST(Icons, QtReadsEveryImage) {
    for (const char* path : {HashSkin::IconFile, UpdaterSkin::IconFile}) {
        SCOPED_TRACE(path);
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), "ico");
        ASSERT_EQ(reader.imageCount(), 12);
        TImageKinds read;
        for (int i = 0; i < 12; ++i) {
            ASSERT_TRUE(reader.jumpToImage(i));
            const QImage image = reader.read();
            ASSERT_FALSE(image.isNull())
                << "image " << i << ": " << reader.errorString().toStdString();
            // Qt's reader keeps each image's depth in the file as a text key.
            read.insert({image.width(), image.text("_q_icoOrigDepth").toInt()});
        }
        EXPECT_EQ(read, TwelveImages);
    }
}

// What setWindowIcon gets: the four sizes, each the 32-bit image (soft, partly transparent
// edges), a green shield on a transparent ground; the updater's bears a black U.
TEST(Icons, ShowAGreenShieldOnATransparentGround) {
    const struct {
        QIcon Icon;
        bool Letter;
    } icons[] = {{HashSkin::ProgramIcon(), false}, {UpdaterSkin::UpdaterIcon(), true}};
    for (const auto& [icon, letter] : icons) {
        SCOPED_TRACE(letter ? "updater icon" : "program icon");
        QList<QSize> sizes = icon.availableSizes();
        std::sort(sizes.begin(), sizes.end(),
                  [](QSize a, QSize b) { return a.width() < b.width(); });
        EXPECT_EQ(sizes, QList<QSize>({{16, 16}, {32, 32}, {48, 48}, {64, 64}}));

        const QImage image = icon.pixmap(64, 64).toImage();
        ASSERT_EQ(image.size(), QSize(64, 64));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "transparent corner";
        EXPECT_EQ(qAlpha(image.pixel(63, 63)), 0);
        const QRgb field = image.pixel(32, 14);  // between the U's stems, below the top rim
        EXPECT_EQ(qAlpha(field), 255);
        EXPECT_GT(qGreen(field), qRed(field) + 40);
        const QRgb stem = image.pixel(23, 28);
        if (letter)
            EXPECT_LT(qGray(stem), 40) << "the U's left stem";
        else
            EXPECT_GT(qGreen(stem), qRed(stem) + 40);
        int soft = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) soft += qAlpha(image.pixel(x, y)) % 255 != 0;
        EXPECT_GT(soft, 20) << "the edge is smooth only in the 32-bit image";
    }
}
