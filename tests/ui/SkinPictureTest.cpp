// Skin pictures on scaled screens: the natural drawing pixel for pixel at scale 1, the
// double-size drawing, smoothly scaled, above it.
#include "ui/SkinPicture.h"

#include "platform/Exceptions.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A flat picture of `colour` with a white left half, written as a JPEG at `path`.
void WritePicture(const QString& path, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // The painter is a temporary, so it ends with this statement and has let go of the image
    // before the save.
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::white);
    // A failed save returns only from this helper, not from the test that called it.
    ASSERT_TRUE(image.save(path, "JPG", 100)) << path.toStdString();
}

// The tolerance holds for each channel separately and includes its bound, which leaves room for
// JPEG loss.
bool Near(QRgb pixel, QColor expected, int tolerance = 12) {
    return std::abs(qRed(pixel) - expected.red()) <= tolerance &&
           std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
           std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

class SkinPictureTest : public testing::Test {
  protected:
    QString Path(const char* name) const { return FFolder.filePath(QString::fromLatin1(name)); }

  private:
    // Each test gets a fresh folder, deleted with the fixture, so names can't clash between tests.
    QTemporaryDir FFolder;
};

// Red and blue differ by 170 between the two, far beyond the tolerance, so a pixel shows which
// drawing it came from.
const QColor NaturalColour(200, 30, 30), DoubleColour(30, 30, 200);

}  // namespace

TEST(SkinPicturePath, PutsTwoTimesBeforeTheExtensionOfTheName) {
    const struct {
        const char* Path;
        const char* Double;
    } cases[] = {
        {":/skins/hash/face.jpg", ":/skins/hash/face@2x.jpg"},
        {"/a.b/face", "/a.b/face@2x"},
        {"/a/face.small.jpg", "/a/face.small@2x.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(DoubleSizePath(c.Path), QString::fromLatin1(c.Double));
}

TEST_F(SkinPictureTest, PicksTheNaturalDrawingAtScaleOneAndTheDoubleAbove) {
    WritePicture(Path("mark.jpg"), QSize(10, 6), NaturalColour);
    WritePicture(Path("mark@2x.jpg"), QSize(20, 12), DoubleColour);
    TSkinPicture picture;
    picture.Load(Path("mark.jpg"));
    EXPECT_EQ(picture.Size(), QSize(10, 6));

    const QImage natural = picture.ForRatio(1);
    EXPECT_EQ(natural, picture.Natural());
    EXPECT_EQ(natural.devicePixelRatio(), 1.0);

    const struct {
        qreal Ratio;
        QSize Pixels;
    } scaled[] = {{2, {20, 12}}, {1.5, {15, 9}}, {1.25, {13, 8}}, {3, {30, 18}}};
    for (const auto& c : scaled) {
        SCOPED_TRACE(c.Ratio);
        const QImage image = picture.ForRatio(c.Ratio);
        EXPECT_EQ(image.size(), c.Pixels);
        EXPECT_EQ(image.devicePixelRatio(), c.Ratio);
        // The last column lies in the coloured half, where blue proves that the double drawing was
        // the source, even at 1.25.
        EXPECT_TRUE(Near(image.pixel(image.width() - 1, image.height() / 2), DoubleColour));
        EXPECT_TRUE(Near(image.pixel(0, 0), Qt::white));
    }
    // Drawn at scale 2, the double-size drawing lands pixel for pixel.
    QImage device(20, 12, QImage::Format_RGB32);
    // At ratio 2 the 20 x 12 pixels span 10 x 6 logical units, just what the picture covers from
    // the origin.
    device.setDevicePixelRatio(2);
    device.fill(Qt::black);
    {
        QPainter painter(&device);
        picture.Draw(painter, QPoint(0, 0));
    }
    // This comparison is exact, so any resampling on the way would fail it.
    EXPECT_EQ(device.convertToFormat(QImage::Format_RGB32),
              QImage(Path("mark@2x.jpg")).convertToFormat(QImage::Format_RGB32));
}

TEST_F(SkinPictureTest, WithoutADoubleDrawingScalesTheNaturalOneSmoothly) {
    WritePicture(Path("plain.jpg"), QSize(8, 8), NaturalColour);
    TSkinPicture picture;
    picture.Load(Path("plain.jpg"));
    const QImage image = picture.ForRatio(2);
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_TRUE(Near(image.pixel(15, 8), NaturalColour));
    // Smooth: where the white half meets the colour, a pixel of neither.
    bool between = false;
    // The seam falls between x = 7 and 8; the wider tolerance keeps slight JPEG noise from passing
    // for a blend.
    for (int x = 0; x < 16; ++x)
        between |=
            !Near(image.pixel(x, 8), Qt::white, 30) && !Near(image.pixel(x, 8), NaturalColour, 30);
    EXPECT_TRUE(between);
}

TEST_F(SkinPictureTest, ADoubleDrawingThatIsNotTwiceTheSizeOrNoJpegIsRefused) {
    WritePicture(Path("odd.jpg"), QSize(10, 6), NaturalColour);
    // Twice 10 x 6 is 20 x 12, so this one is a single row too tall.
    WritePicture(Path("odd@2x.jpg"), QSize(20, 13), DoubleColour);
    WritePicture(Path("broken.jpg"), QSize(10, 6), NaturalColour);
    QFile broken(Path("broken@2x.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closing flushes the buffered bytes to disk before the load reads them.
    broken.close();

    for (const char* name : {"odd.jpg", "broken.jpg"}) {
        SCOPED_TRACE(name);
        TSkinPicture picture;
        try {
            picture.Load(Path(name));
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            // The natural file's name lacks this suffix, so the message must name the double
            // drawing.
            EXPECT_NE(std::string(e.what()).find("@2x.jpg"), std::string::npos) << e.what();
        }
        // The natural drawing is valid here, yet a refused load must not leave it behind.
        EXPECT_TRUE(picture.IsNull());
    }
}
