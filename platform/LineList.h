// The line list: text lines loaded from a file and saved to one, as the programs' records use them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The lines of `text`: a CR LF pair, a lone CR and a lone LF each end a line, and text after the
// last break is the last line. The views point into `text`. Throws only std::bad_alloc.
std::vector<std::string_view> SplitLines(std::string_view text);

// True when `text` ends with a line break (CR or LF). Never fails.
bool EndsWithLineBreak(std::string_view text);

class TLineList {
  public:
    // Reads the whole file with deny-write sharing and cuts it into lines: CR LF, a lone CR and
    // a lone LF each end a line; text after the last break is the last line. Replaces the list.
    // Throws EFOpenError when the file cannot be opened, EReadError when reading fails; the
    // list is then unchanged.
    void LoadFromFile(const std::string& path);
    // Cuts `text` into lines as LoadFromFile does (SplitLines).
    void SetText(const std::string& text);
    // The lines joined, each followed by CR LF.
    std::string Text() const;
    // Line `index` counted from 0; an empty line past the end.
    std::string Line(size_t index) const;
    size_t Count() const { return FLines.size(); }
    void Clear() { FLines.clear(); }
    // Writes Text() to `path` through the file writer (WriteWholeFile). Throws EFCreateError or
    // EWriteError as WriteWholeFile does.
    void SaveToFile(const std::string& path) const;

  private:
    std::vector<std::string> FLines;
};
