/*
 * Loads a skin picture with its optional double-size drawing and picks the image that suits the
 * device being painted on. Load fills the two source images; Draw finds the device's pixel ratio
 * and hands it to ForRatio, which scales a source and keeps the result.
 */
#include "ui/SkinPicture.h"

#include "platform/Exceptions.h"
#include "ui/Jpeg.h"

#include <QFile>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPoint>
#include <QString>

#include <cmath>

QString DoubleSizePath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder, so "a.b/face" gives "a.b/face@2x".
    const qsizetype at = dot > slash ? dot : path.size();
    return path.left(at) + QStringLiteral("@2x") + path.mid(at);
}

void TSkinPicture::Load(const QString& path) {
    // Cleared first, and set again only once both drawings have passed, so a throw in between
    // leaves the picture empty.
    FNatural = FDouble = FScaled = QImage();
    QImage natural = LoadJpeg(path);
    QImage doubled;
    const QString doublePath = DoubleSizePath(path);
    if (QFile::exists(doublePath)) {
        doubled = LoadJpeg(doublePath);
        if (doubled.size() != natural.size() * 2)
            throw Exception("The picture \"" + doublePath.toStdString() +
                            "\" is not twice the size of \"" + path.toStdString() + "\"");
    }
    FNatural = std::move(natural);
    FDouble = std::move(doubled);
}

QImage TSkinPicture::ForRatio(qreal ratio) const {
    if (ratio <= 1 || FNatural.isNull()) return FNatural;
    const QSize pixels(static_cast<int>(std::lround(FNatural.width() * ratio)),
                       static_cast<int>(std::lround(FNatural.height() * ratio)));
    // One scaled image is kept, so another ratio replaces it. A 150 x 100 picture at ratio 1.5
    // becomes 225 x 150 device pixels.
    if (FScaled.isNull() || FScaled.devicePixelRatio() != ratio) {
        const QImage& source = FDouble.isNull() ? FNatural : FDouble;
        FScaled = source.size() == pixels
                      ? source
                      : source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        FScaled.setDevicePixelRatio(ratio);
    }
    return FScaled;
}

void TSkinPicture::Draw(QPainter& painter, const QPoint& at) const {
    if (FNatural.isNull()) return;
    // The device that takes the pixels: a widget's painter may be redirected into another one
    // (a grab, a render into an image), whose own ratio is the one that counts.
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine != nullptr ? engine->paintDevice() : painter.device();
    painter.drawImage(at, ForRatio(device != nullptr ? device->devicePixelRatio() : 1.0));
}
