// A verdict told by its shape as well as by its ground: a check or a cross at the digest field's
// right end and in the log's margin beside each checked entry, drawn at screen scales 1, 1.5 and
// 2, in the usual scheme and in a dark high-contrast one. Each case is checked by its pixels; the
// window as drawn is kept beside the test as verdict-marks-<scheme>-<scale>x.png.
#include "HashWindowFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>
#include <optional>

namespace {

using namespace hashwindow;

// A dark high-contrast scheme: white text on black.
QPalette HighContrast() {
    QPalette palette;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, Qt::white);
    return palette;
}

class VerdictMarksTest : public HashWindowTest {
  protected:
    void TearDown() override {
        Form.reset();
        QApplication::setPalette(FPlain);
        QGuiApplication::clipboard()->clear();
    }

    // Makes the window again under `palette`, as a program started in that scheme is made.
    void Remake(const QPalette& palette) {
        Form.reset();
        QApplication::setPalette(palette);
        Form = std::make_unique<TForm1>();
        ASSERT_FALSE(Form->Refused());
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    // `widget` drawn on a screen of `scale`, one image pixel per device pixel.
    static QImage Drawn(QWidget* widget, qreal scale) {
        QImage image((QSizeF(widget->size()) * scale).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::magenta);
        widget->render(&image);
        image.setDevicePixelRatio(1);
        return image;
    }

    // Whether `image` (drawn at `scale`) shows `ink` at or next to the point (x, y) of the unit
    // square of `box` (in the drawn widget's pixels).
    static bool InkAt(const QImage& image, qreal scale, const QRectF& box, qreal x, qreal y,
                      const QColor& ink) {
        const QPointF at = (box.topLeft() + QPointF(x * box.width(), y * box.height())) * scale;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor seen =
                    image.pixelColor(static_cast<int>(at.x()) + dx, static_cast<int>(at.y()) + dy);
                if (std::abs(seen.lightness() - ink.lightness()) < 48) return true;
            }
        return false;
    }

    // Describes the shape that `image` shows in `box`: "check", "cross", "none" or "unclear".
    static std::string Shape(const QImage& image, qreal scale, const QRectF& box,
                             const QColor& ink) {
        const auto at = [&](qreal x, qreal y) { return InkAt(image, scale, box, x, y, ink); };
        // A check's strokes pass neither corner of the falling diagonal; a cross's cross both.
        const bool corners = at(0.15, 0.15) || at(0.85, 0.85);
        if (at(0.38, 0.85) && at(0.92, 0.18) && at(0.08, 0.55) && !corners) return "check";
        if (at(0.15, 0.15) && at(0.85, 0.85) && at(0.85, 0.15) && at(0.15, 0.85) && at(0.5, 0.5))
            return "cross";
        return !corners && !at(0.38, 0.85) && !at(0.5, 0.5) ? "none" : "unclear";
    }

    // Where the log's margin shows the shape beside the first line of line `line`, in the
    // log's pixels.
    QRectF LogMarkBox(int line) const {
        const QTextBlock block = Form->Memo1->document()->findBlockByNumber(line);
        const QRect cursor = Form->Memo1->cursorRect(QTextCursor(block));
        const qreal lineHeight = std::ceil(block.layout()->lineAt(0).height());
        const QRect inside = Form->Memo1->contentsRect();
        const qreal margin = Form->Memo1->viewport()->x() - inside.left();
        return QRectF(inside.left() + (margin - 9) / 2,
                      inside.top() + cursor.top() + (lineHeight - 9) / 2, 9, 9);
    }

    QPalette FPlain = QApplication::palette();
};

TEST_F(VerdictMarksTest, TheVerdictShowsAsACheckOrACrossAtEveryScaleAndInHighContrast) {
    const QString a = WriteFile("a.iso", "abc");
    const QString b = WriteFile("b.iso", "abd");
    const struct {
        const char* Name;
        QPalette Palette;
    } schemes[] = {{"usual", FPlain}, {"high-contrast", HighContrast()}};
    for (const auto& [scheme, palette] : schemes) {
        SCOPED_TRACE(scheme);
        Remake(palette);
        TDigestEdit* field = Form->Edit1;
        TLogMemo* log = Form->Memo1;
        const QColor ink = field->palette().color(QPalette::Text);
        const int textLeft = log->viewport()->x();

        // Unchecked: no shape, and the log has no margin.
        EXPECT_TRUE(Drop(Form.get(), {a}));
        for (qreal scale : {1.0, 1.5, 2.0})
            EXPECT_EQ(Shape(Drawn(field, scale), scale, field->MarkPlace(), ink), "none");

        // A list on the clipboard: a.iso matches, b.iso does not.
        QGuiApplication::clipboard()->setText(DigestOfAbc.toLower() + "  a.iso\n" +
                                              DigestOfAbc.toLower() + "  b.iso\n");
        const QString before = log->toPlainText();
        EXPECT_TRUE(Drop(Form.get(), {a}));
        const QImage matched[] = {Drawn(field, 1), Drawn(field, 1.5), Drawn(field, 2)};
        EXPECT_TRUE(Drop(Form.get(), {b}));
        EXPECT_EQ(
            log->toPlainText(),
            before +
                (Entry(a, DigestOfAbc) + Entry(b, "4911E516E5AA21D327512E0C8B197616")).join('\n') +
                '\n');
        EXPECT_GT(log->viewport()->x(), textLeft) << "the checked entries have no margin";

        // The shape stands out from its ground as the digits do.
        const QColor ground = field->palette().color(QPalette::Base);
        EXPECT_GT(std::abs(ground.lightness() - ink.lightness()), 120)
            << ground.name().toStdString();

        int index = 0;
        for (qreal scale : {1.0, 1.5, 2.0}) {
            SCOPED_TRACE(scale);
            EXPECT_EQ(Shape(matched[index++], scale, field->MarkPlace(), ink), "check");
            EXPECT_EQ(Shape(Drawn(field, scale), scale, field->MarkPlace(), ink), "cross");
            // Beside the first line of each checked entry: unchecked, checked, checked.
            const QImage drawn = Drawn(log, scale);
            EXPECT_EQ(Shape(drawn, scale, LogMarkBox(0), ink), "none");
            EXPECT_EQ(Shape(drawn, scale, LogMarkBox(3), ink), "check");
            EXPECT_EQ(Shape(drawn, scale, LogMarkBox(4), ink), "none");
            EXPECT_EQ(Shape(drawn, scale, LogMarkBox(6), ink), "cross");
            Drawn(Form.get(), scale)
                .save(QStringLiteral("verdict-marks-%1-%2x.png").arg(scheme).arg(scale));
        }

        // Cleared, the log loses its margin with its marks.
        QTest::mouseClick(Form->clearlog, Qt::LeftButton);
        EXPECT_EQ(log->viewport()->x(), textLeft);
        QGuiApplication::clipboard()->clear();
    }
}

}  // namespace
