#include "KeptWork.h"

#include "Exceptions.h"
#include "FileWriter.h"

#include <algorithm>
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
// The most bytes the four header lines take: the form line, and three numbers of at most 20
// digits, each with its line break.
constexpr size_t HeaderLimit = 96;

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

std::string HeaderOf(long long seconds, bool fieldIsOurs, size_t fieldSize) {
    std::string header;
    for (const std::string& line :
         {std::string(FormLine), std::to_string(seconds), std::string(fieldIsOurs ? "1" : "0"),
          std::to_string(fieldSize)})
        header.append(line).append(1, '\n');
    return header;
}

// What the header at the start of `start` says, and where the field begins: nothing when it does
// not read as one, names a time more than KeptWorkLife away from `now`, or a field longer than
// the `bytes` that the file holds.
struct THeader {
    TKeptWork Work;  // without its texts
    size_t FieldSize = 0;
    size_t End = 0;
};
std::optional<THeader> ParseHeader(std::string_view start, std::uint64_t bytes,
                                   std::chrono::system_clock::time_point now) {
    size_t at = 0;
    const auto form = NextLine(start, at);
    if (!form || *form != FormLine) return std::nullopt;
    const auto keptAt = NextLine(start, at);
    const auto ours = NextLine(start, at);
    const auto fieldSize = NextLine(start, at);
    if (!keptAt || !ours || !fieldSize || (*ours != "0" && *ours != "1")) return std::nullopt;
    const auto seconds = NumberIn<long long>(*keptAt);
    const auto size = NumberIn<size_t>(*fieldSize);
    if (!seconds || !size || *size > bytes - at) return std::nullopt;
    // Compared in whole seconds, so that no time the file may hold overflows on the way.
    const long long nowSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const long long life = std::chrono::seconds(KeptWorkLife).count();
    if (*seconds < nowSeconds - life || *seconds > nowSeconds + life) return std::nullopt;
    THeader header;
    header.Work.KeptAt = std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
    header.Work.FieldIsOurs = *ours == "1";
    header.FieldSize = *size;
    header.End = at;
    return header;
}

// The work in the file at `path`, read only as far as it holds.
std::optional<TKeptWork> ReadKeptWork(const std::string& path,
                                      std::chrono::system_clock::time_point now) {
    TPrivateFile file(path);
    if (!file.Valid() || file.Size() > KeptWorkLimit) return std::nullopt;
    const std::optional<std::string> start =
        file.Read(static_cast<size_t>(std::min<std::uint64_t>(file.Size(), HeaderLimit)));
    if (!start) return std::nullopt;
    std::optional<THeader> header = ParseHeader(*start, file.Size(), now);
    if (!header) return std::nullopt;
    const size_t rest = static_cast<size_t>(file.Size() - start->size());
    const std::optional<std::string> more = file.Read(rest);
    if (!more || more->size() != rest) return std::nullopt;
    const std::string texts = start->substr(header->End) + *more;
    TKeptWork work = std::move(header->Work);
    work.Field = texts.substr(0, header->FieldSize);
    work.Log = texts.substr(header->FieldSize);
    return work;
}

}  // namespace

bool KeepWork(const TKeptWork& work, const std::string& folder) {
    if (folder.empty()) return false;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(work.KeptAt.time_since_epoch()).count();
    const std::string path = PathIn(folder);
    const std::string notKept = folder + "/" + LogNotKeptName;
    // Whatever stands at the name goes first, so that the work is written afresh: a link there
    // would lead the write elsewhere, and a pipe or a file this user may not write would refuse
    // it at every keep.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(notKept, ignored);

    std::string field = work.Field;
    std::string_view log = work.Log;
    const size_t header = HeaderOf(seconds, work.FieldIsOurs, field.size()).size();
    const bool logFits = header + field.size() + log.size() <= KeptWorkLimit;
    if (!logFits) log = {};
    if (header + field.size() > KeptWorkLimit) field.clear();
    std::string bytes = HeaderOf(seconds, work.FieldIsOurs, field.size());
    bytes.append(field).append(log);
    try {
        if (!logFits) WriteWholeFile(notKept, {});
        WriteWholeFile(path, bytes);
        return true;
    } catch (const EStreamError&) {
        return false;
    }
}

std::optional<TKeptWork> TakeKeptWork(std::chrono::system_clock::time_point now,
                                      const std::string& folder) {
    if (folder.empty()) return std::nullopt;
    const std::string path = PathIn(folder);
    std::optional<TKeptWork> work = ReadKeptWork(path, now);
    // Taken once: a later start, or one after a close, never brings it back; nor is what could
    // not be taken left to fail every later start. Work that cannot be removed is not shown
    // either, as every start would show it again.
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) return std::nullopt;
    return work;
}
