#include "drop/KeptWork.h"

#include "platform/Exceptions.h"
#include "platform/FileWriter.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

// The kept work is one file: a first line that names the form, then one line each for the time
// it was kept (seconds since the epoch), whether the field is ours ("1" or "0"), the field's
// length in bytes, the field's colour ("0" none, "1" a match, "2" a mismatch), its hover text's
// length and the bands' length; then the field's bytes, the hover's, the bands' (a line
// "<first> <count> <colour>" each) and the log's, to the end. Lengths rather than line breaks
// mark the texts, so that any text comes back byte for byte. The first form, kept by builds
// before verdicts were kept, stops after the field's length and has no hover and no bands.

namespace {

constexpr std::string_view FormLine = "Sumstone kept work 2";
constexpr std::string_view FirstFormLine = "Sumstone kept work 1";
constexpr char FileName[] = "kept-work";
// The most bytes the seven header lines take: the form line, and six numbers of at most 20
// digits, each with its line break.
constexpr size_t HeaderLimit = 160;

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

// The sizes of the texts that follow the header, in their order.
struct TTextSizes {
    size_t Field = 0;
    size_t Hover = 0;
    size_t Bands = 0;
};

std::string HeaderOf(long long seconds, const TKeptWork& work, const TTextSizes& sizes) {
    std::string header;
    for (const std::string& line :
         {std::string(FormLine), std::to_string(seconds), std::string(work.FieldIsOurs ? "1" : "0"),
          std::to_string(sizes.Field), std::to_string(static_cast<int>(work.FieldColour)),
          std::to_string(sizes.Hover), std::to_string(sizes.Bands)})
        header.append(line).append(1, '\n');
    return header;
}

std::string BandsText(const std::vector<TKeptBand>& bands) {
    std::string text;
    for (const TKeptBand& band : bands)
        text += std::to_string(band.First) + " " + std::to_string(band.Count) + " " +
                std::to_string(static_cast<int>(band.Colour)) + "\n";
    return text;
}

std::optional<TKeptColour> ColourIn(std::string_view text) {
    const auto colour = NumberIn<int>(text);
    if (!colour || *colour < 0 || *colour > static_cast<int>(TKeptColour::Mismatch))
        return std::nullopt;
    return static_cast<TKeptColour>(*colour);
}

// The bands that `text` lists; nothing when a line is not one.
std::optional<std::vector<TKeptBand>> ParseBands(std::string_view text) {
    std::vector<TKeptBand> bands;
    size_t at = 0;
    while (at < text.size()) {
        const auto line = NextLine(text, at);
        if (!line) return std::nullopt;
        const size_t blank = line->find(' ');
        const size_t second = line->find(' ', blank == std::string_view::npos ? 0 : blank + 1);
        if (second == std::string_view::npos) return std::nullopt;
        const auto first = NumberIn<int>(line->substr(0, blank));
        const auto count = NumberIn<int>(line->substr(blank + 1, second - blank - 1));
        const auto colour = ColourIn(line->substr(second + 1));
        if (!first || !count || !colour) return std::nullopt;
        bands.push_back({*first, *count, *colour});
    }
    return bands;
}

// What the header at the start of `start` says, and where the field begins: nothing when it does
// not read as one, names a time more than KeptWorkLife away from `now`, or texts longer than
// the `bytes` that the file holds.
struct THeader {
    TKeptWork Work;  // without its texts
    TTextSizes Sizes;
    size_t End = 0;
};
std::optional<THeader> ParseHeader(std::string_view start, std::uint64_t bytes,
                                   std::chrono::system_clock::time_point now) {
    size_t at = 0;
    const auto form = NextLine(start, at);
    if (!form || (*form != FormLine && *form != FirstFormLine)) return std::nullopt;
    const auto keptAt = NextLine(start, at);
    const auto ours = NextLine(start, at);
    const auto fieldSize = NextLine(start, at);
    if (!keptAt || !ours || !fieldSize || (*ours != "0" && *ours != "1")) return std::nullopt;
    const auto seconds = NumberIn<long long>(*keptAt);
    const auto size = NumberIn<size_t>(*fieldSize);
    if (!seconds || !size) return std::nullopt;
    THeader header;
    header.Sizes.Field = *size;
    if (*form == FormLine) {
        const auto colourLine = NextLine(start, at);
        const auto hoverSize = NextLine(start, at);
        const auto bandsSize = NextLine(start, at);
        if (!colourLine || !hoverSize || !bandsSize) return std::nullopt;
        const auto colour = ColourIn(*colourLine);
        const auto hover = NumberIn<size_t>(*hoverSize);
        const auto bands = NumberIn<size_t>(*bandsSize);
        if (!colour || !hover || !bands) return std::nullopt;
        header.Work.FieldColour = *colour;
        header.Sizes.Hover = *hover;
        header.Sizes.Bands = *bands;
    }
    // Each size against what is left, so that no size the file may hold overflows on the way.
    std::uint64_t left = bytes - at;
    for (const size_t text : {header.Sizes.Field, header.Sizes.Hover, header.Sizes.Bands}) {
        if (text > left) return std::nullopt;
        left -= text;
    }
    // Compared in whole seconds, so that no time the file may hold overflows on the way.
    const long long nowSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const long long life = std::chrono::seconds(KeptWorkLife).count();
    if (*seconds < nowSeconds - life || *seconds > nowSeconds + life) return std::nullopt;
    header.Work.KeptAt = std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
    header.Work.FieldIsOurs = *ours == "1";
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
    const TTextSizes& sizes = header->Sizes;
    std::optional<std::vector<TKeptBand>> bands =
        ParseBands(std::string_view(texts).substr(sizes.Field + sizes.Hover, sizes.Bands));
    if (!bands) return std::nullopt;
    TKeptWork work = std::move(header->Work);
    work.Field = texts.substr(0, sizes.Field);
    work.FieldHover = texts.substr(sizes.Field, sizes.Hover);
    work.Bands = std::move(*bands);
    work.Log = texts.substr(sizes.Field + sizes.Hover + sizes.Bands);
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
    std::string hover = work.FieldHover;
    std::string bands = BandsText(work.Bands);
    std::string_view log = work.Log;
    const size_t header =
        HeaderOf(seconds, work, {field.size(), hover.size(), bands.size()}).size();
    // The bands go with the log they mark, the hover with the field.
    const bool logFits =
        header + field.size() + hover.size() + bands.size() + log.size() <= KeptWorkLimit;
    if (!logFits) {
        log = {};
        bands.clear();
    }
    if (header + field.size() + hover.size() > KeptWorkLimit) {
        field.clear();
        hover.clear();
    }
    std::string bytes = HeaderOf(seconds, work, {field.size(), hover.size(), bands.size()});
    bytes.append(field).append(hover).append(bands).append(log);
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
