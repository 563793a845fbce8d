// The hash log's entries as the window writes them: lines queued and appended at the very end of
// the log in one edit.
#pragma once

#include "hash/ExpectedHashMark.h"

#include <QObject>
#include <QString>

#include <string>
#include <unordered_map>
#include <vector>

class TLogMemo;
class TDigestField;

// Laying the log out and scrolling it per line made a drop of many small files spend most of its
// time there, so lines wait until Write: the results shown together are written in one edit,
// and before a box the log is written first, so the window never shows the log without them.
// Queued lines are written at the latest at the next turn of the message loop.
class THashLog : public QObject {
    Q_OBJECT
  public:
    // Writes into `log`. Never throws.
    explicit THashLog(TLogMemo* log);

    // Queues `line`, the system's bytes (FromSystem), for the very end of the log. Never throws
    // but for memory.
    void Queue(const std::string& line);
    // Gives the three lines queued last, a checked entry, the band of `colour` once written.
    // Never throws but for memory.
    void MarkEntry(TExpectedHashMark::TColour colour);
    // Appends the queued lines at the very end of the log in one edit and scrolls to the end.
    // Never throws but for memory.
    void Write();
    // The log's text as a saved log holds it: CR LF in place of each line break, in the
    // system's 8-bit text. Never throws but for memory.
    QByteArray SavedBytes() const;
    // The log's whole text, the queued lines written first: "\n" between paragraphs, a line
    // break within one (Shift+Enter's) kept as it is. Never throws but for memory.
    QString Text();
    // Replaces the log by `text` as Text gives it, scrolled to its end, its lines banded as
    // `bands` say. Never throws but for memory.
    void SetText(const QString& text, const std::vector<TLogMarks::TLines>& bands = {});
    // The bands of the log's lines (TLogMarks::Marked), the queued lines written first. Never
    // throws but for memory.
    std::vector<TLogMarks::TLines> Bands();
    // The log's text as SavedBytes gives it, but with each line that the log could not show as
    // it was queued (a path holding a byte that is no UTF-8, shown as U+FFFD) back as it was
    // queued, so that a checksum list names the very file. Never throws but for memory.
    std::string SystemBytes() const;

  private:
    // Scrolls the log to where its end lies just out of sight, for ensureCursorVisible to
    // scroll the rest of the way. Never throws.
    void ScrollCloseToEnd();

    TLogMemo* FLog;
    // The lines queued, joined by "\n", and how many there are.
    QString FQueued;
    int FQueuedLines = 0;
    TLogMarks* FMarks;
    // The lines queued that the log could not show as they were, by what the log shows.
    std::unordered_map<std::string, std::string> FUnshowable;
    // The bands of the queued lines, their lines counted from the first queued.
    std::vector<TLogMarks::TLines> FQueuedMarks;
};

// Shows in `log` and `field` what the Sumstone before kept in `folder` as the updater's quit
// request ended it (TakeKeptWork), and keeps them there when that request ends this one in turn
// (KeepWork): the run's restart keeps the user's work. A close by the mark or the window manager
// keeps nothing. Connect it after the window's own handler of the quit, which cancels the files
// being hashed. Never throws but for memory.
void KeepAcrossUpdates(THashLog& log, TDigestField& field, const std::string& folder);
