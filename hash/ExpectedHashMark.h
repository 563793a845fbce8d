// The expected-hash mark: the digest field's ground turns green when the file it shows matches
// the hash the user expected and red when it does not, and its hover text says which and why;
// the log marks each checked entry the same way.
#pragma once

#include <QObject>
#include <QPalette>
#include <QString>

#include <vector>

class QFont;
class QLineEdit;
class QPlainTextEdit;
struct TCheck;

class TExpectedHashMark {
  public:
    enum class TColour { None, Match, Mismatch };
    // What the mark shows, to be put back when a file gives no digest after all.
    struct TState {
        TColour Colour = TColour::None;
        QString Text;
    };

    // Marks `field`, whose palette as it is now is the plain one. Never throws.
    explicit TExpectedHashMark(QLineEdit* field);

    // Shows `colour` and the hover text `text` ("" for none), wrapped within the window's
    // width. Never throws but for memory.
    void Show(TColour colour, const QString& text);
    // Shows the verdict of `check` in its own words: green for a match, red for a mismatch,
    // no colour otherwise. Never throws but for memory.
    void Show(const TCheck& check);
    // No colour, no hover text. Never throws.
    void Clear() { Show(TColour::None, QString()); }

    TState State() const { return FState; }
    void Restore(const TState& state) { Show(state.Colour, state.Text); }
    // The hover text as given, before it was wrapped.
    const QString& Text() const { return FState.Text; }
    TColour Colour() const { return FState.Colour; }

  private:
    QLineEdit* FField;
    QPalette FPlainPalette;
    TState FState;
};

// Returns `text` broken into lines (joined by "\n") that are each at most `width` pixels wide in
// `font`: after a blank where it can, which stays at the end of its line, and anywhere within a
// word longer than a line (a hash). Without the "\n"s it is `text` again. Never throws but for
// memory.
QString WrapToWidth(const QString& text, const QFont& font, int width);

// The marks of checked entries in the hash log: a green or red band behind an entry's lines. The
// lines themselves carry their mark (as their block's state), so lines typed elsewhere leave it
// in place and clearing the log clears it; the log's text, its copy and a saved log hold nothing
// of it. The bands are painted from those states for the lines in sight only: a mark costs
// nothing once set, whatever the log holds, and an edit looks at no mark.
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
    explicit TLogMarks(QPlainTextEdit* log);

    // Gives each of `lines` its band. Never throws but for memory.
    void Mark(const std::vector<TLines>& lines);
    // The band of line `line`, None for none. Never throws.
    TColour Colour(int line) const;
    // The lines that bear a band, each run of lines of one colour once, in order. Never throws
    // but for memory.
    std::vector<TLines> Marked() const;

  protected:
    // Paints the bands in sight under the log's own painting of its text.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void PaintBands();

    QPlainTextEdit* FLog;
    bool FAny = false;  // a line was ever marked: until then painting looks at nothing
};
