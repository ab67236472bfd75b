/*
 * Folds Windows-1252 text and typed UTF-8 patterns into one comparison form and matches them. The
 * constructor splits the pattern at `*` into pieces of folded bytes, with markers for `?` and for
 * characters no drawing text can hold. find folds the text while keeping the original byte for
 * each folded byte, places the pieces left to right, and maps the match back to original byte
 * offsets.
 */
#include "text_match.h"

#include <cstdint>

#include "text_encoding.h"

namespace planora {

namespace {

// The folded form of one Windows-1252 byte: one or two bytes, written to `out`; returns how many.
int foldByte(unsigned char b, char out[2]) {
    auto one = [&](unsigned char c) {
        out[0] = static_cast<char>(c);
        return 1;
    };
    auto two = [&](char a, char c) {
        out[0] = a;
        out[1] = c;
        return 2;
    };
    switch (b) {
        case 0xC4:  // Ä
        case 0xE4:  // ä
            return two('a', 'e');
        case 0xD6:  // Ö
        case 0xF6:  // ö
            return two('o', 'e');
        case 0xDC:  // Ü
        case 0xFC:  // ü
            return two('u', 'e');
        case 0xDF:  // ß
            return two('s', 's');
        case 0x8A:  // Š
        case 0x8C:  // Œ
        case 0x8E:  // Ž
            return one(static_cast<unsigned char>(b + 0x10));
        case 0x9F:  // Ÿ
            return one(0xFF);
        default:
            break;
    }
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) {
        return one(static_cast<unsigned char>(b + 0x20));
    }
    // Any other byte, digits and punctuation among them, is compared as it is.
    return one(b);
}

// The next code point of UTF-8 text as its own bytes; advances `at`. A broken sequence is taken
// byte by byte.
std::string_view nextCodePoint(std::string_view utf8, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    // The length comes from the lead byte; a stray continuation byte or a sequence running past
    // the end counts as one byte.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (at + length > utf8.size()) {
        length = 1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        // For example, 0xC3 followed by 'x' fails here and yields just the 0xC3 byte, leaving 'x'
        // for the next call.
        if ((static_cast<unsigned char>(utf8[at + k]) & 0xC0) != 0x80) {
            length = 1;
            break;
        }
    }
    const std::string_view cp = utf8.substr(at, length);
    at += length;
    return cp;
}

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

FoldedText foldCp1252(std::string_view cp1252) {
    FoldedText out;
    out.folded.reserve(cp1252.size());
    out.origin.reserve(cp1252.size());
    // A two-byte fold records the same origin twice: "Mü" gives folded "mue" with origins 0, 1, 1.
    for (std::size_t i = 0; i < cp1252.size(); ++i) {
        char f[2];
        const int n = foldByte(static_cast<unsigned char>(cp1252[i]), f);
        for (int k = 0; k < n; ++k) {
            out.folded.push_back(f[k]);
            out.origin.push_back(i);
        }
    }
    return out;
}

TextPattern::TextPattern(std::string_view utf8) {
    const std::string_view text = trimmed(utf8);
    if (text.empty()) {
        problem_ = Problem::Empty;
        return;
    }
    Piece piece;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::string_view cp = nextCodePoint(text, at);
        // Wildcards count toward the limit too, so 257 characters of any kind are refused.
        if (++characters > kMostCharacters) {
            problem_ = Problem::TooLong;
            pieces_.clear();
            return;
        }
        if (cp == "*") {
            wildcards_ = true;
            // A `*` only ends the current piece; leading, trailing or repeated stars add no empty
            // piece, so pieces_ never holds an empty one.
            if (!piece.empty()) {
                pieces_.push_back(std::move(piece));
                piece.clear();
            }
            continue;
        }
        if (cp == "?") {
            wildcards_ = true;
            piece.push_back(kAnyByte);
            continue;
        }
        const std::string byte = toCp1252FromUtf8(cp);
        // A literal `?` was handled above, so a `?` here, or a result longer than one byte, comes
        // from the conversion and becomes kNoByte, which equals no byte and keeps the pattern from
        // ever matching.
        if (byte.size() != 1 || byte == "?") {
            piece.push_back(kNoByte);  // no Windows-1252 text holds this character
            continue;
        }
        char f[2];
        const int n = foldByte(static_cast<unsigned char>(byte[0]), f);
        for (int k = 0; k < n; ++k) {
            piece.push_back(static_cast<unsigned char>(f[k]));
        }
    }
    if (!piece.empty()) {
        pieces_.push_back(std::move(piece));
    }
    bool anyByte = false;
    for (const Piece& p : pieces_) {
        for (int b : p) {
            anyByte = anyByte || b != kAnyByte;
        }
    }
    if (!anyByte) {
        problem_ = Problem::OnlyWildcards;
        pieces_.clear();
    }
}

std::string TextPattern::problemText() const {
    switch (problem_) {
        case Problem::None:
            return {};
        case Problem::Empty:
            return "Bitte einen Suchtext eingeben.";
        case Problem::OnlyWildcards:
            return "Der Suchtext besteht nur aus Platzhaltern (* und ?); bitte mindestens ein "
                   "Zeichen dazu eingeben.";
        case Problem::TooLong:
            return "Der Suchtext ist zu lang (höchstens 256 Zeichen).";
    }
    // This is reached only for a value outside the enumerators.
    return {};
}

std::optional<std::size_t> TextPattern::findPiece(std::string_view text, std::size_t from,
                                                  const Piece& piece) {
    if (piece.size() > text.size()) {
        return std::nullopt;
    }
    // Each start from `from` onwards is tried, comparing byte by byte; a `from` past the end tries
    // nothing.
    for (std::size_t start = from; start + piece.size() <= text.size(); ++start) {
        std::size_t k = 0;
        while (k < piece.size() &&
               (piece[k] == kAnyByte ||
                piece[k] == static_cast<unsigned char>(text[start + k]))) {
            ++k;
        }
        if (k == piece.size()) {
            return start;
        }
    }
    return std::nullopt;
}

std::optional<TextMatchSpan> TextPattern::find(std::string_view cp1252) const {
    if (!usable()) {
        return std::nullopt;
    }
    const FoldedText text = foldCp1252(cp1252);
    // Each piece at the first place after the one before: where that fails, no later place of
    // the earlier pieces can succeed either.
    std::size_t at = 0;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        const std::optional<std::size_t> found = findPiece(text.folded, at, pieces_[i]);
        if (!found) {
            return std::nullopt;
        }
        if (i == 0) {
            begin = *found;
        }
        // The next piece must start after this one, so pieces never overlap.
        at = *found + pieces_[i].size();
    }
    TextMatchSpan span;
    // A usable pattern has a non-empty piece, so `at` is above 0. For example, "ue" in "Müller"
    // matches folded bytes 1–2, both from ü, which gives the span [1, 2).
    span.begin = text.origin[begin];
    span.end = text.origin[at - 1] + 1;
    return span;
}

}  // namespace planora
