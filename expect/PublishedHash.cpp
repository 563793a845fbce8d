#include "expect/PublishedHash.h"

#include "expect/TextParts.h"

namespace {

// `text` without the blanks and line breaks around it.
std::string_view Trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The algorithm that `label` names, as labels on download pages and the tools' names give it:
// one of its kind's labels (TDigestKindFacts), that name with "sum" after it ("sha256sum"), or with
// a word such as "hash" after a blank ("MD5 hash"); any case.
std::optional<TDigestKind> KindOfLabel(std::string_view label) {
    std::string upper = Upper(label);
    const size_t blank = upper.find_first_of(" \t");
    if (blank != std::string::npos) {
        std::string_view word = std::string_view(upper).substr(blank);
        while (!word.empty() && IsBlank(word.front())) word.remove_prefix(1);
        if (word != "HASH" && word != "CHECKSUM" && word != "DIGEST" && word != "SUM")
            return std::nullopt;
        upper.resize(blank);
    } else if (upper.size() > 3 && upper.ends_with("SUM")) {
        upper.resize(upper.size() - 3);
    }
    return DigestKindOfLabel(upper);
}

// A line "<label><blanks, ":" or "="><digits>" whose label names an algorithm, its digits as
// many as they come.
struct TLabelledDigits {
    TDigestKind Kind;
    std::string_view Digits;
};
std::optional<TLabelledDigits> LabelledDigits(std::string_view line) {
    size_t digits = 0;
    while (digits < line.size() && IsHexDigit(line[line.size() - 1 - digits])) ++digits;
    if (digits == 0) return std::nullopt;
    const std::string_view hex = line.substr(line.size() - digits);
    std::string_view label = line.substr(0, line.size() - digits);
    const auto isSeparator = [](char c) { return IsBlank(c) || c == ':' || c == '='; };
    if (label.empty() || !isSeparator(label.back())) return std::nullopt;
    while (!label.empty() && isSeparator(label.back())) label.remove_suffix(1);
    if (label.empty()) return std::nullopt;
    const std::optional<TDigestKind> kind = KindOfLabel(label);
    if (!kind) return std::nullopt;
    return TLabelledDigits{*kind, hex};
}

}  // namespace

std::optional<TPublishedHash> PublishedHashOfDigits(std::string_view digits) {
    const std::optional<TDigestKind> kind = DigestKindOfDigits(digits.size());
    if (!kind) return std::nullopt;
    return TPublishedHash{*kind, Upper(digits)};
}

std::optional<TPublishedHash> ParsePublishedHash(std::string_view text) {
    text = Trimmed(text);
    if (HexRun(text) == text.size()) return PublishedHashOfDigits(text);
    const std::optional<TLabelledDigits> labelled = LabelledDigits(text);
    if (!labelled || labelled->Digits.size() != DigestKindDigits(labelled->Kind))
        return std::nullopt;
    return TPublishedHash{labelled->Kind, Upper(labelled->Digits)};
}

std::string PublishedHashProblem(std::string_view text) {
    text = Trimmed(text);
    if (text.empty()) return std::string();
    if (HexRun(text) == text.size()) {
        if (DigestKindOfDigits(text.size())) return std::string();
        return "Not understood: " + std::to_string(text.size()) +
               " hexadecimal digits are no hash that Sumstone knows (" + DigestKindDigitsText() +
               ")";
    }
    const std::optional<TLabelledDigits> labelled = LabelledDigits(text);
    if (!labelled || labelled->Digits.size() == DigestKindDigits(labelled->Kind))
        return std::string();
    const TDigestKindFacts& facts = FactsOf(labelled->Kind);
    return std::string("Not understood: ") + facts.Article + " " + facts.Name + " hash has " +
           std::to_string(DigestKindDigits(labelled->Kind)) + " hexadecimal digits, this one " +
           std::to_string(labelled->Digits.size());
}
