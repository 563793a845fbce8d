// A skin picture as the windows show it: drawn at its natural size on a screen at scale 1, and
// from its double-size drawing, smoothly, on screens scaled above 1.
#pragma once

#include "ui/Application.h"

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <utility>

class QPaintEvent;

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

// The base of every control that shows one skin picture: TBase is the Qt widget the control is
// (a plain widget, a push button). The picture is drawn at its natural size at the top-left
// corner of the control, never stretched; where it is smaller than the control, whatever lies
// behind shows through. The control never takes the keyboard focus, and takes the mouse as TBase
// does.
template <class TBase>
class TPictureWidget : public TBase {
  public:
    // Shows the picture at `path` as TSkinPicture::Load reads it, and throws as that does; the
    // control then shows nothing but still works.
    void LoadPicture(const QString& path) {
        this->update();
        FPicture.Load(path);  // a picture that does not decode leaves the control empty
    }
    // Shows the picture carried inside the program at `path` (Latin-1) as LoadPicture does, but
    // never throws: should it not decode, the failure box says so and the control works without
    // it.
    void ShowPicture(const char* path) {
        Guarded([&] { LoadPicture(QString::fromLatin1(path)); });
    }
    const TSkinPicture& Picture() const { return FPicture; }

  protected:
    // Places the control at `place` in its parent; `arguments` go to TBase's constructor.
    template <class... TArguments>
    explicit TPictureWidget(const QRect& place, TArguments&&... arguments)
        : TBase(std::forward<TArguments>(arguments)...) {
        this->setGeometry(place);
        this->setFocusPolicy(Qt::NoFocus);
    }

    void paintEvent(QPaintEvent*) override {
        if (FPicture.IsNull()) return;
        QPainter painter(this);
        FPicture.Draw(painter, QPoint(0, 0));
        PaintOver(painter);
    }
    // Draws what a control shows over its picture, in the picture's logical pixels; nothing here.
    virtual void PaintOver(QPainter&) {}

  private:
    TSkinPicture FPicture;
};

// A control that shows one skin picture. Presses pass through it to the window behind.
class TSkinPictureView : public TPictureWidget<QWidget> {
  public:
    TSkinPictureView(const QRect& place, QWidget* parent) : TPictureWidget(place, parent) {}
};
