#include "platform/LineList.h"

#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileWriter.h"

void TLineList::LoadFromFile(const std::string& path) { SetText(ReadWholeFile(path)); }

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        // Skips the LF of a pair, so "a\r\nb" gives "a" and "b" with no empty line between.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // A final break opens no further line: "a\n" gives one line, "a\n\n" two, an empty text none.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool EndsWithLineBreak(std::string_view text) {
    return !text.empty() && (text.back() == '\r' || text.back() == '\n');
}

void TLineList::SetText(const std::string& text) {
    const std::vector<std::string_view> lines = SplitLines(text);
    FLines.assign(lines.begin(), lines.end());
}

std::string TLineList::Text() const {
    std::string text;
    for (const std::string& line : FLines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string TLineList::Line(size_t index) const {
    return index < FLines.size() ? FLines[index] : std::string();
}

void TLineList::SaveToFile(const std::string& path) const { WriteWholeFile(path, Text()); }
