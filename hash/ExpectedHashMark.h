// The expected-hash mark: the digest field's ground turns green when the file it shows matches
// the hash the user expected and red when it does not, and its hover text says which and why;
// the log marks each checked entry the same way.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPalette>
#include <QPlainTextEdit>
#include <QString>

#include <functional>
#include <vector>

class QFont;
class QPainter;
class QPaintEvent;
class QRectF;
class QResizeEvent;
class QTextBlock;
struct TCheck;
class TDigestEdit;
enum class TVerdict;

class TExpectedHashMark {
  public:
    enum class TColour { None, Match, Mismatch };
    // The colour of `verdict`, the one rule for the field and the log alike: green for a match,
    // red for a mismatch and for a listed file that is missing, none otherwise. Never throws.
    static TColour ColourOf(TVerdict verdict);
    // What the mark shows, to be put back when a file gives no digest after all.
    struct TState {
        TColour Colour = TColour::None;
        QString Text;
    };

    // Marks `field`, whose palette as it is now is the plain one. Never throws.
    explicit TExpectedHashMark(TDigestEdit* field);

    // Shows `colour`, its shape at the field's right end, and the hover text `text` ("" for
    // none), wrapped within the window's width; the field's accessible description is `text`,
    // which screen readers hear of as it changes. Never throws but for memory.
    void Show(TColour colour, const QString& text);
    // Shows the verdict of `check` in its own words, in its colour (ColourOf). Never throws but
    // for memory.
    void Show(const TCheck& check);
    // No colour, no hover text. Never throws.
    void Clear() { Show(TColour::None, QString()); }

    TState State() const { return FState; }
    void Restore(const TState& state) { Show(state.Colour, state.Text); }
    // The hover text as given, before it was wrapped.
    const QString& Text() const { return FState.Text; }
    TColour Colour() const { return FState.Colour; }

  private:
    TDigestEdit* FField;
    QPalette FPlainPalette;
    TState FState;
};

// Draws the shape of a verdict in `ink`, centred in `box`: a check for Match, a cross for
// Mismatch, nothing for None. It is drawn as strokes, not pixels, so that it stays sharp on a
// screen of any scale, and tells the verdict to a reader who cannot tell the grounds apart.
// Never throws.
void DrawVerdictMark(QPainter& painter, const QRectF& box, TExpectedHashMark::TColour colour,
                     const QColor& ink);

// The digest field: a single-line field that shows, at its right end, the shape of the verdict
// that its ground shows, in the colour of its text.
class TDigestEdit : public QLineEdit {
  public:
    explicit TDigestEdit(QWidget* parent);

    // Shows the shape of `colour` (None: none), with room kept for it at the end of the text.
    // Never throws.
    void SetMark(TExpectedHashMark::TColour colour);
    TExpectedHashMark::TColour Mark() const { return FMark; }
    // Where the shape lies in the field.
    QRect MarkPlace() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TExpectedHashMark::TColour FMark = TExpectedHashMark::TColour::None;
};

// The hash log: a multi-line field that can keep a margin at its left, like line numbers, where
// TLogMarks shows the shape of each checked entry's verdict. Without a margin it lies as a plain
// field does.
class TLogMemo : public QPlainTextEdit {
  public:
    explicit TLogMemo(QWidget* parent);

    // Keeps a margin `width` pixels wide (0: none) between the frame and the text. Never throws.
    void SetMarginWidth(int width);
    // The margin, painted by whoever watches its paint events.
    QWidget* Margin() const { return FMargin; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* FMargin;
    int FMarginWidth = 0;
};

// Returns `text` broken into lines (joined by "\n") that are each at most `width` pixels wide in
// `font`: after a blank where it can, which stays at the end of its line, and anywhere within a
// word longer than a line (a hash). Without the "\n"s it is `text` again. Never throws but for
// memory.
QString WrapToWidth(const QString& text, const QFont& font, int width);

// The marks of checked entries in the hash log: a green or red band behind an entry's lines, and
// in the log's margin, beside the entry's first line, the shape of its verdict (DrawVerdictMark).
// The lines themselves carry their mark (as their block's state), so lines typed elsewhere leave
// it in place and clearing the log clears it; the log's text, its copy and a saved log hold
// nothing of it. The bands and shapes are painted from those states for the lines in sight only:
// a mark costs nothing once set, whatever the log holds, and an edit looks at no mark. The margin
// is there while the log holds text and was ever marked.
class TLogMarks : public QObject {
  public:
    using TColour = TExpectedHashMark::TColour;
    // Lines of the log, counted from 0, and the band they get; None takes it away.
    struct TLines {
        int First;
        int Count;
        TColour Colour;
    };

    // Marks the lines of `log`. Never throws.
    explicit TLogMarks(TLogMemo* log);

    // Gives each of `lines` its band. Never throws but for memory.
    void Mark(const std::vector<TLines>& lines);
    // The band of line `line`, None for none. Never throws.
    TColour Colour(int line) const;
    // The lines that bear a band, each run of lines of one colour once, in order, a run cut
    // where an entry starts: given to Mark, they come back with their shapes. Never throws but
    // for memory.
    std::vector<TLines> Marked() const;

  protected:
    // Paints the bands in sight under the log's own painting of its text.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Each marked line in sight, the log's viewport's `top` of its first row, the height of its
    // `rows`, and its state.
    void ForMarkedInSight(
        const std::function<void(const QTextBlock& block, int top, int rows, int state)>& line);
    void PaintBands();
    // Beside the bands, in the margin: each marked line's band, and the shape of its verdict
    // beside an entry's first line.
    void PaintMargin();

    TLogMemo* FLog;
    bool FAny = false;  // a line was ever marked: until then painting looks at nothing
};
