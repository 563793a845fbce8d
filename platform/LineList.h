// The line list: text lines loaded from a file and saved to one, as the programs' records use them.
#pragma once

#include <string>
#include <vector>

class TLineList {
  public:
    // Reads the whole file with deny-write sharing and cuts it into lines: CR LF, a lone CR and
    // a lone LF each end a line; text after the last break is the last line. Replaces the list.
    // Throws EFOpenError when the file cannot be opened, EReadError when reading fails; the
    // list is then unchanged.
    void LoadFromFile(const std::string& path);
    // Cuts `text` into lines as LoadFromFile does.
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
