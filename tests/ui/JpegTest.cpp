// The JPEG decoder: natural size, faithful colours, and refusal of anything not a whole JPEG.
#include "ui/Jpeg.h"

#include "platform/Exceptions.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace {

// A picture of four flat quarters (red, green, blue, white), encoded by Qt's own JPEG writer.
QImage Quarters(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = width / 2, h = height / 2;
    painter.fillRect(0, 0, w, h, QColor(220, 30, 30));
    painter.fillRect(w, 0, width - w, h, QColor(30, 200, 40));
    painter.fillRect(0, h, w, height - h, QColor(30, 40, 210));
    painter.fillRect(w, h, width - w, height - h, Qt::white);
    return image;
}

QByteArray Encoded(const QImage& image, const char* format = "JPG") {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, 100)) << format;
    return data;
}

bool Near(QRgb pixel, QRgb expected, int tolerance = 12) {
    return std::abs(qRed(pixel) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

}  // namespace

// Odd widths give scan lines whose length is not their stride; grey pictures have one
// component per pixel in the file but must come out as RGB like the rest.
TEST(Jpeg, DecodesAtNaturalSizeWithFaithfulColours) {
    struct TCase {
        int Width, Height;
        bool Grey;
    };
    for (const TCase& c : {TCase{64, 32, false}, TCase{17, 5 * 16 + 3, false}, TCase{1, 1, false},
                           TCase{340, 340, false}, TCase{33, 21, true}}) {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << (c.Grey ? " grey" : ""));
        QImage source = Quarters(c.Width, c.Height);
        if (c.Grey) source = source.convertToFormat(QImage::Format_Grayscale8);
        const QImage decoded = DecodeJpeg(Encoded(source));
        ASSERT_EQ(decoded.size(), source.size());
        EXPECT_FALSE(decoded.hasAlphaChannel());
        // The centre of each quarter (one pixel for the 1 x 1 picture); JPEG is lossy, so near.
        for (int qx : {0, 1})
            for (int qy : {0, 1}) {
                const int x = c.Width == 1 ? 0 : (qx * 2 + 1) * c.Width / 4;
                const int y = c.Height == 1 ? 0 : (qy * 2 + 1) * c.Height / 4;
                const QRgb expected = source.pixel(x, y);
                EXPECT_TRUE(Near(decoded.pixel(x, y), expected))
                    << "at " << x << "," << y << ": " << std::hex << decoded.pixel(x, y) << " for "
                    << expected;
            }
    }
}

TEST(Jpeg, RefusesWhatIsNotAWholeJpeg) {
    const QByteArray good = Encoded(Quarters(64, 64));
    QByteArray zeroWidth = good;
    // SOF0 (FF C0): length (2), precision (1), height (2), width (2). A width of 0 is invalid.
    const qsizetype sof = good.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    zeroWidth[sof + 7] = 0;
    zeroWidth[sof + 8] = 0;
    const qsizetype scan = good.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);

    const struct {
        const char* Name;
        QByteArray Data;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("This is not a picture at all.")},
        {"png", Encoded(Quarters(8, 8), "PNG")},
        {"headers only", good.left(scan + 20)},
        {"cut in the middle of the scan", good.left((scan + good.size()) / 2)},
        {"end marker missing", good.left(good.size() - 2)},
        {"zero width", zeroWidth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            DecodeJpeg(c.Data);
            ADD_FAILURE() << "decoded";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Cannot decode the picture. ", 0), 0u)
                << e.what();
            EXPECT_GT(std::string(e.what()).size(),
                      std::string("Cannot decode the picture. ").size())
                << "no reason given";
        }
    }
    // The decoder's state is sound again after a refusal.
    EXPECT_EQ(DecodeJpeg(good).size(), QSize(64, 64));
}

// The size check comes before anything is allocated for the picture: a header claiming a huge
// picture over a few hundred bytes of data is refused for its size, not after asking for the
// memory. A picture at the cap passes the check and fails only for its missing data.
TEST(Jpeg, RefusesAClaimedSizeBeyondAnySkinBeforeDecoding) {
    const QByteArray small = Encoded(Quarters(16, 16));
    const qsizetype sof = small.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    // SOF0: marker (2), length (2), precision (1), height (2), width (2), big-endian.
    const auto claiming = [&](unsigned width, unsigned height) {
        QByteArray data = small;
        data[sof + 5] = static_cast<char>(height >> 8);
        data[sof + 6] = static_cast<char>(height & 0xFF);
        data[sof + 7] = static_cast<char>(width >> 8);
        data[sof + 8] = static_cast<char>(width & 0xFF);
        return data;
    };
    const struct {
        unsigned Width, Height;
        bool TooLarge;
    } cases[] = {
        {65500, 65500, true},
        {MaxPictureSide + 1, 1, true},
        {1, MaxPictureSide + 1, true},
        {MaxPictureSide, MaxPictureSide, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
        try {
            DecodeJpeg(claiming(c.Width, c.Height));
            ADD_FAILURE() << "decoded";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()).find("larger than any skin") != std::string::npos,
                      c.TooLarge)
                << e.what();
        }
    }
}

TEST(Jpeg, LoadsFromAPathAndNamesThePathOnFailure) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath("quarters.jpg");
    const QString damaged = dir.filePath("damaged.jpg");
    const QByteArray data = Encoded(Quarters(40, 30));
    for (const auto& [path, bytes] :
         {std::pair{picture, data}, std::pair{damaged, data.left(100)}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    EXPECT_EQ(LoadJpeg(picture).size(), QSize(40, 30));
    for (const QString& path : {damaged, dir.filePath("missing.jpg"), QString(":/no/such.jpg")}) {
        try {
            LoadJpeg(path);
            ADD_FAILURE() << "loaded " << path.toStdString();
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path.toStdString() + "\""),
                      std::string::npos)
                << e.what();
        }
    }
}
