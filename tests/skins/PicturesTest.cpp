// The pictures as the programs carry them: linked resources, decoded at their natural sizes and
// at twice those sizes, each drawing with the look that the windows are laid out against.
#include "skins/hash/HashSkin.h"
#include "skins/hash/SumstoneVersion.h"
#include "skins/updater/UpdaterSkin.h"
#include "ui/Jpeg.h"
#include "ui/SkinPicture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

struct TColour {
    int R, G, B;
};
const TColour Black{0, 0, 0}, White{255, 255, 255}, SkinGreen{108, 196, 94};

// One drawing of a picture: at its natural size (Scale 1) or at twice it (Scale 2). Places are
// given in natural-size pixels; the colour at a place is the mean of the pixels that cover it.
struct TDrawing {
    QImage Image;
    int Scale = 1;
    QRgb pixel(int x, int y) const {
        int r = 0, g = 0, b = 0;
        for (int dy = 0; dy < Scale; ++dy)
            for (int dx = 0; dx < Scale; ++dx) {
                const QRgb p = Image.pixel(x * Scale + dx, y * Scale + dy);
                r += qRed(p), g += qGreen(p), b += qBlue(p);
            }
        const int n = Scale * Scale;
        return qRgb(r / n, g / n, b / n);
    }
};

// The drawing of the picture at `path` at `scale`, as the program carries it.
TDrawing Drawing(const char* path, int scale) {
    const QString natural = QString::fromLatin1(path);
    return {LoadJpeg(scale == 1 ? natural : DoubleSizePath(natural)), scale};
}

const int Scales[] = {1, 2};

testing::AssertionResult Near(const TDrawing& image, int x, int y, TColour expected,
                              int tolerance) {
    const QRgb p = image.pixel(x, y);
    if (std::abs(qRed(p) - expected.R) <= tolerance &&
        std::abs(qGreen(p) - expected.G) <= tolerance &&
        std::abs(qBlue(p) - expected.B) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "pixel " << x << "," << y << " is (" << qRed(p) << "," << qGreen(p) << "," << qBlue(p)
           << "), expected near (" << expected.R << "," << expected.G << "," << expected.B << ")";
}

// Light grey: the edges of the field panels, visible against white and green alike.
testing::AssertionResult LightGrey(const TDrawing& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    const int grey = qGray(p);
    if (grey >= 170 && grey <= 240 && std::abs(qRed(p) - qBlue(p)) <= 8 &&
        std::abs(qRed(p) - qGreen(p)) <= 8)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "pixel " << x << "," << y << " is (" << qRed(p) << ","
                                       << qGreen(p) << "," << qBlue(p) << "), not light grey";
}

// The pixels of the drawing in `area` (in natural-size pixels) that pass `test`, counted in
// natural-size pixels: at scale 2 each device pixel counts a quarter.
int CountPixels(const TDrawing& image, const QRect& area, bool (*test)(QRgb)) {
    const QRect pixels(area.topLeft() * image.Scale, area.size() * image.Scale);
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            count += test(image.Image.pixel(x, y));
    return count / (image.Scale * image.Scale);
}

bool IsWhite(QRgb p) { return qRed(p) > 215 && qGreen(p) > 215 && qBlue(p) > 215; }
bool IsDark(QRgb p) { return qGray(p) < 90; }
bool IsGreen(QRgb p) { return qGreen(p) > qRed(p) + 40 && qGreen(p) > qBlue(p) + 40; }

// The text of the JPEG comment segment (FF FE) among the segments before the scan.
std::string JpegComment(const QByteArray& data) {
    qsizetype at = 2;
    while (at + 4 <= data.size() && uchar(data[at]) == 0xFF) {
        const uchar marker = uchar(data[at + 1]);
        const int length = uchar(data[at + 2]) << 8 | uchar(data[at + 3]);
        if (marker == 0xFE) return data.mid(at + 4, length - 2).toStdString();
        if (marker == 0xDA) break;
        at += 2 + length;
    }
    return {};
}

}  // namespace

// The skins are static libraries whose resources nothing names at link time; they must still
// be in the program, registered before main, with no Q_INIT_RESOURCE anywhere.
TEST(Pictures, ComeWithTheLinkedSkins) {
    EXPECT_EQ(
        QDir(":/skins/hash").entryList(QDir::Files, QDir::Name),
        QStringList({"Sumstone.ico", "about-note.txt", "about.jpg", "about@2x.jpg", "clearlog.jpg",
                     "clearlog@2x.jpg", "close.jpg", "close@2x.jpg", "face.jpg", "face@2x.jpg",
                     "minimize.jpg", "minimize@2x.jpg", "openfile.jpg", "openfile@2x.jpg",
                     "savelog.jpg", "savelog@2x.jpg", "update.jpg", "update@2x.jpg"}));
    EXPECT_EQ(QDir(":/skins/updater").entryList(QDir::Files, QDir::Name),
              QStringList({"SumstoneUpdater.ico", "background.jpg", "background@2x.jpg"}));
}

TEST(Pictures, DecodeAtTheSizesTheWindowsAreLaidOutFor) {
    const struct {
        const char* Path;
        int Width, Height;
    } pictures[] = {
        {HashSkin::Face, 340, 340},          {HashSkin::MinimizeMark, 7, 7},
        {HashSkin::CloseMark, 7, 7},         {HashSkin::OpenFileButton, 60, 15},
        {HashSkin::SaveLogButton, 60, 15},   {HashSkin::UpdateButton, 60, 15},
        {HashSkin::ClearLogButton, 60, 15},  {HashSkin::About, 500, 250},
        {UpdaterSkin::Background, 220, 460},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.Path);
        EXPECT_EQ(LoadJpeg(p.Path).size(), QSize(p.Width, p.Height));
        EXPECT_EQ(LoadJpeg(DoubleSizePath(p.Path)).size(), QSize(2 * p.Width, 2 * p.Height));
    }
}

TEST(Pictures, FaceHasTitleStripFieldPanelsGreenMarginsAndEdge) {
    for (const int scale : Scales) {
        SCOPED_TRACE(scale);
        const TDrawing face = Drawing(HashSkin::Face, scale);
        ASSERT_EQ(face.Image.size(), QSize(340, 340) * scale);

        // The title strip: black rows 0 to 12, a green sheen on its top row, white lettering at
        // its left end (the product name).
        for (int x : {120, 200, 300}) EXPECT_TRUE(Near(face, x, 10, Black, 24));
        EXPECT_TRUE(IsGreen(face.pixel(200, 0))) << std::hex << face.pixel(200, 0);
        EXPECT_GT(CountPixels(face, QRect(2, 0, 70, 13), IsWhite), 40);
        EXPECT_EQ(CountPixels(face, QRect(90, 0, 200, 13), IsWhite), 0);
        // The shade under the strip runs from dark to light grey.
        EXPECT_LT(qGray(face.pixel(200, 13)) + 60, qGray(face.pixel(200, 16)));
        EXPECT_GT(qGray(face.pixel(200, 13)), 40);

        // White behind the labels and the fields; the fields' panels edged in light grey.
        for (const auto& [x, y] : {std::pair{75, 22}, {40, 65}, {170, 42}, {170, 190}, {5, 60}})
            EXPECT_TRUE(Near(face, x, y, White, 10));
        for (const auto& [x, y] : {std::pair{50, 42}, {289, 42}, {170, 32}, {170, 52}})
            EXPECT_TRUE(LightGrey(face, x, y)) << "Edit1's frame";
        for (const auto& [x, y] : {std::pair{10, 190}, {329, 190}, {170, 72}, {170, 304}})
            EXPECT_TRUE(LightGrey(face, x, y)) << "Memo1's panel";

        // The margins fade from white to the skin's green, which is whole from row 195 down,
        // across the band where the picture buttons lie.
        const QRgb fading = face.pixel(5, 130);
        EXPECT_GT(qRed(fading), SkinGreen.R + 30);
        EXPECT_LT(qRed(fading), 240);
        for (const auto& [x, y] : {std::pair{5, 200}, {5, 300}, {336, 250}, {20, 318}, {170, 330}})
            EXPECT_TRUE(Near(face, x, y, SkinGreen, 10));

        // A black line along the left, the right and the bottom edge.
        for (const auto& [x, y] : {std::pair{0, 100}, {0, 320}, {339, 100}, {339, 320}, {170, 339}})
            EXPECT_TRUE(Near(face, x, y, Black, 30));
    }
}

TEST(Pictures, MarksAndButtonsShowTheirShapes) {
    for (const int scale : Scales) {
        SCOPED_TRACE(scale);
        const TDrawing minimize = Drawing(HashSkin::MinimizeMark, scale);
        EXPECT_TRUE(Near(minimize, 3, 6, White, 40)) << "bar along the bottom";
        EXPECT_TRUE(Near(minimize, 3, 1, Black, 40)) << "black above it";

        const TDrawing close = Drawing(HashSkin::CloseMark, scale);
        for (const auto& [x, y] : {std::pair{0, 0}, {3, 3}, {6, 0}, {0, 6}, {6, 6}})
            EXPECT_TRUE(Near(close, x, y, White, 50)) << "cross";
        for (const auto& [x, y] : {std::pair{3, 0}, {0, 3}, {6, 3}, {3, 6}})
            EXPECT_TRUE(Near(close, x, y, Black, 50)) << "black between its arms";

        for (const char* path : {HashSkin::OpenFileButton, HashSkin::SaveLogButton,
                                 HashSkin::UpdateButton, HashSkin::ClearLogButton}) {
            SCOPED_TRACE(path);
            const TDrawing button = Drawing(path, scale);
            // Green, lighter at the top than at the bottom (left of the caption).
            EXPECT_TRUE(IsGreen(button.pixel(4, 3)));
            EXPECT_TRUE(IsGreen(button.pixel(4, 12)));
            EXPECT_GT(qGray(button.pixel(4, 3)), qGray(button.pixel(4, 12)) + 30);
            // The caption: white strokes in the middle of the button, with a dark shadow.
            EXPECT_GT(CountPixels(button, QRect(10, 2, 40, 11), IsWhite), 15);
            EXPECT_GT(CountPixels(button, QRect(10, 2, 42, 12), IsDark), 10);
        }
    }
}

TEST(Pictures, AboutCardShowsEmblemNameWaveAndTheCurrentVersion) {
    for (const int scale : Scales) {
        SCOPED_TRACE(scale);
        const QString path = QString::fromLatin1(HashSkin::About);
        QFile file(scale == 1 ? path : DoubleSizePath(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const TDrawing about{DecodeJpeg(data), scale};
        ASSERT_EQ(about.Image.size(), QSize(500, 250) * scale);

        EXPECT_TRUE(Near(about, 10, 10, White, 8)) << "white card";
        EXPECT_TRUE(Near(about, 480, 10, White, 8));
        EXPECT_TRUE(IsGreen(about.pixel(490, 235))) << "the wave in the lower right";
        EXPECT_TRUE(IsGreen(about.pixel(70, 100))) << "the emblem";
        EXPECT_GT(CountPixels(about, QRect(168, 34, 230, 50), IsDark), 500) << "the name, large";
        // The version line is drawn from the version facts and kept in the picture's comment.
        EXPECT_EQ(JpegComment(data), std::string("Version ") + SumstoneVersion::FileVersion);
    }
}

TEST(Pictures, UpdaterBackgroundShadesInsideANearBlackFrame) {
    for (const int scale : Scales) {
        SCOPED_TRACE(scale);
        const TDrawing background = Drawing(UpdaterSkin::Background, scale);
        ASSERT_EQ(background.Image.size(), QSize(220, 460) * scale);
        const TColour frame{10, 10, 10};
        // Two pixels of near black on every side.
        for (const auto& [x, y] : {std::pair{0, 0},
                                   {1, 1},
                                   {219, 0},
                                   {218, 1},
                                   {0, 230},
                                   {1, 230},
                                   {218, 230},
                                   {219, 230},
                                   {110, 0},
                                   {110, 1},
                                   {110, 458},
                                   {110, 459},
                                   {219, 459}})
            EXPECT_TRUE(Near(background, x, y, frame, 8));
        EXPECT_GT(qGray(background.pixel(3, 100)), 25) << "the plane starts at the third pixel";

        // The mean of a row, so that the stripe does not count.
        const auto rowMean = [&](int y) {
            int sum = 0;
            for (int x = 10; x < 210; ++x) sum += qGray(background.pixel(x, y));
            return sum / 200;
        };
        EXPECT_NEAR(rowMean(4), 50, 6);
        EXPECT_NEAR(rowMean(455), 12, 5);
        EXPECT_GT(rowMean(100), rowMean(200));
        EXPECT_GT(rowMean(200), rowMean(300));
        // The fine stripe: a row is not flat.
        int lowest = 255, highest = 0;
        for (int x = 10; x < 30; ++x) {
            lowest = std::min(lowest, qGray(background.pixel(x, 60)));
            highest = std::max(highest, qGray(background.pixel(x, 60)));
        }
        EXPECT_GE(highest - lowest, 3);
    }
}
