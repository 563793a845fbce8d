// A skin picture as the windows show it: drawn at its natural size on a screen at scale 1, and
// from its double-size drawing, smoothly, on screens scaled above 1.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

class QPainter;
class QPoint;
class QString;

// The path of the double-size drawing of the picture at `path`: "@2x" before the extension
// (":/skins/hash/face.jpg" gives ":/skins/hash/face@2x.jpg").
QString DoubleSizePath(const QString& path);

// One picture of a skin: the JPEG at a path and, where one is carried beside it, its drawing at
// twice the size. Every place and size is in the natural size's pixels, whatever the screen.
class TSkinPicture {
  public:
    // Reads the JPEG at `path` and its double-size drawing, when there is one. Throws Exception,
    // naming the path, when either cannot be read or decoded, or when the double-size drawing is
    // not exactly twice the natural size; the picture is then empty.
    void Load(const QString& path);

    bool IsNull() const { return FNatural.isNull(); }
    QSize Size() const { return FNatural.size(); }
    // The natural-size drawing, as decoded.
    const QImage& Natural() const { return FNatural; }

    // The picture for a device whose pixel ratio is `ratio`: the natural-size drawing itself up
    // to a ratio of 1, pixel for pixel; above 1, the double-size drawing (or, without one, the
    // natural one) scaled smoothly to Size() × ratio device pixels and marked with that ratio,
    // so that it still covers Size() in logical pixels. Never throws.
    QImage ForRatio(qreal ratio) const;

    // Draws the picture with its top-left corner at `at`, covering Size() in logical pixels,
    // picked for the pixel ratio of the painter's device. Never throws.
    void Draw(QPainter& painter, const QPoint& at) const;

  private:
    QImage FNatural;
    QImage FDouble;
    // The last picture ForRatio made above ratio 1, kept since every repaint asks again.
    mutable QImage FScaled;
};

// A control that shows one skin picture at its top-left corner, at the picture's natural size.
// Presses pass through it to the window behind.
class TSkinPictureView : public QWidget {
  public:
    TSkinPictureView(const QRect& place, QWidget* parent);

    // Shows the picture at `path` as TSkinPicture::Load reads it, and throws as that does; the
    // control then shows nothing.
    void LoadPicture(const QString& path);
    const TSkinPicture& Picture() const { return FPicture; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TSkinPicture FPicture;
};
