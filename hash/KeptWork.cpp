#include "KeptWork.h"

#include "Exceptions.h"
#include "FileStream.h"
#include "FileWriter.h"

#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

// The kept work is one file: a first line that names the form, then one line each for the time
// it was kept (seconds since the epoch), whether the field is ours ("1" or "0") and the field's
// length in bytes; then the field's bytes and the log's, to the end. Lengths rather than line
// breaks mark the texts, so that any text comes back byte for byte.

namespace {

constexpr std::string_view FormLine = "Sumstone kept work 1";
constexpr char FileName[] = "kept-work";

std::string PathIn(const std::string& folder) { return folder + "/" + FileName; }

// The next line of `text` from `at`, without its "\n"; nothing when no "\n" follows.
std::optional<std::string_view> NextLine(std::string_view text, size_t& at) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    return line;
}

// `line` as a whole decimal number; nothing when it is anything else.
template <class Number>
std::optional<Number> NumberIn(std::string_view line) {
    Number number{};
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), number);
    if (error != std::errc() || end != line.data() + line.size() || line.empty())
        return std::nullopt;
    return number;
}

std::optional<TKeptWork> Parse(std::string_view text) {
    size_t at = 0;
    const auto form = NextLine(text, at);
    if (!form || *form != FormLine) return std::nullopt;
    const auto keptAt = NextLine(text, at);
    const auto ours = NextLine(text, at);
    const auto fieldSize = NextLine(text, at);
    if (!keptAt || !ours || !fieldSize || (*ours != "0" && *ours != "1")) return std::nullopt;
    const auto seconds = NumberIn<long long>(*keptAt);
    const auto size = NumberIn<size_t>(*fieldSize);
    if (!seconds || !size || *size > text.size() - at) return std::nullopt;
    TKeptWork work;
    work.KeptAt = std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
    work.FieldIsOurs = *ours == "1";
    work.Field = text.substr(at, *size);
    work.Log = text.substr(at + *size);
    return work;
}

}  // namespace

bool KeepWork(const TKeptWork& work, const std::string& folder) {
    if (folder.empty()) return false;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(work.KeptAt.time_since_epoch()).count();
    std::string bytes;
    for (const std::string& line :
         {std::string(FormLine), std::to_string(seconds), std::string(work.FieldIsOurs ? "1" : "0"),
          std::to_string(work.Field.size())})
        bytes.append(line).append(1, '\n');
    bytes.append(work.Field).append(work.Log);
    try {
        WriteWholeFile(PathIn(folder), bytes);
        return true;
    } catch (const EStreamError&) {
        return false;
    }
}

std::optional<TKeptWork> TakeKeptWork(std::chrono::system_clock::time_point now,
                                      const std::string& folder) {
    if (folder.empty()) return std::nullopt;
    const std::string path = PathIn(folder);
    std::optional<TKeptWork> work;
    try {
        work = Parse(ReadWholeFile(path));
    } catch (const EStreamError&) {
        return std::nullopt;  // none kept, or none that can be read
    }
    // Taken once: a later start, or one after a close, never brings it back. Work that cannot
    // be removed is not shown either, as every start would show it again.
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error || (work && now - work->KeptAt > KeptWorkLife)) return std::nullopt;
    return work;
}
