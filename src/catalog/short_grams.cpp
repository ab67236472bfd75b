/*
 * Turns folded UTF-8 lines into short-gram tokens. add walks each line character by character and
 * hands every character and every neighbouring pair to addKey. addKey marks ASCII grams in the
 * ascii_ bit set and stores the others as packed 64-bit keys. tokens turns the marked bits into
 * keys as well, sorts and deduplicates them, and writes each key as a token. shortGramToken and
 * patternRuns serve the query side with the same key form.
 */
#include "short_grams.h"

#include <algorithm>

namespace planora {

namespace {

// A gram as a number: the field in the top byte, the byte count below it and the UTF-8 bytes
// in the low six bytes. Folded drawing text comes from Windows-1252, whose characters take at
// most three bytes each, so two of them always fit.
constexpr std::size_t kMostGramBytes = 6;

constexpr GramField kFields[] = {GramField::Text, GramField::Info, GramField::Layer,
                                 GramField::Name};

// Position of a field in kFields and in the bit set; any value other than Text, Info and Layer
// maps to the Name slot.
std::size_t fieldIndex(GramField field) {
    switch (field) {
        case GramField::Text: return 0;
        case GramField::Info: return 1;
        case GramField::Layer: return 2;
        default: return 3;
    }
}

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Example: Text and "ab" give 't' in the top byte, 2 below it, then 0x61 and 0x62 in the highest
// two of the low six bytes, with the unused bytes zero. Sorting keys therefore orders them by
// field letter, then by length, then by bytes.
std::uint64_t keyOf(GramField field, std::string_view gram) {
    std::uint64_t key = static_cast<std::uint64_t>(static_cast<unsigned char>(field)) << 56 |
                        static_cast<std::uint64_t>(gram.size()) << 48;
    for (std::size_t i = 0; i < gram.size(); ++i) {
        key |= static_cast<std::uint64_t>(static_cast<unsigned char>(gram[i])) << (8 * (5 - i));
    }
    return key;
}

void appendToken(std::string& out, std::uint64_t key) {
    static const char kHex[] = "0123456789abcdef";
    out += static_cast<char>(key >> 56);
    const std::size_t bytes = (key >> 48) & 0xFF;
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto b = static_cast<unsigned>((key >> (8 * (5 - i))) & 0xFF);
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
}

}  // namespace

void ShortGramSet::add(GramField field, std::string_view folded) {
    std::size_t previous = std::string_view::npos;  // start of the character before
    for (std::size_t i = 0; i < folded.size();) {
        if (folded[i] == '\n') {
            previous = std::string_view::npos;
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < folded.size() && continuation(static_cast<unsigned char>(folded[end]))) {
            ++end;
        }
        // A character is recorded, and paired with the one before, only when it takes three bytes
        // or fewer. A longer character resets previous, as a newline does, so no pair spans
        // either.
        if (end - i <= kMostGramBytes / 2) {
            addKey(field, folded.substr(i, end - i));
            if (previous != std::string_view::npos) {
                addKey(field, folded.substr(previous, end - previous));
            }
            previous = i;
        } else {
            previous = std::string_view::npos;  // not from Windows-1252: never searched for
        }
        i = end;
        // Once more than 65536 keys pile up, the duplicates are folded away to bound memory on
        // long texts; tokens() sorts again in any case.
        if (keys_.size() > (1u << 16)) {
            std::sort(keys_.begin(), keys_.end());
            keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
        }
    }
}

void ShortGramSet::addKey(GramField field, std::string_view gram) {
    const auto first = static_cast<unsigned char>(gram[0]);
    const auto second = gram.size() > 1 ? static_cast<unsigned char>(gram[1]) : 0u;
    // A gram of at most two bytes, both below 0x80, is one or two ASCII characters. Its bit is
    // (field*128 + first)*129 plus second+1, or plus 0 for a single character. For example, "ab"
    // in a text gives 97*129 + 99 = 12612, which is word 197, bit 4.
    if (gram.size() <= 2 && first < 0x80 && second < 0x80) {
        const std::size_t bit =
            (fieldIndex(field) * 128 + first) * 129 + (gram.size() > 1 ? second + 1 : 0);
        ascii_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    } else {
        keys_.push_back(keyOf(field, gram));
    }
}

std::string ShortGramSet::tokens() {
    for (std::size_t word = 0; word < ascii_.size(); ++word) {
        for (std::uint64_t bits = ascii_[word]; bits != 0; bits &= bits - 1) {
            const std::size_t bit = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            // Inverts addKey's bit index: 12612 gives second 99 (so 'b'), first 97 ('a') and field
            // 0 (Text).
            const std::size_t second = bit % 129, first = bit / 129 % 128, field = bit / 129 / 128;
            char gram[2] = {static_cast<char>(first), static_cast<char>(second - 1)};
            keys_.push_back(keyOf(kFields[field], std::string_view(gram, second == 0 ? 1 : 2)));
        }
    }
    std::fill(ascii_.begin(), ascii_.end(), 0);
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    std::string out;
    out.reserve(keys_.size() * 6);
    for (std::uint64_t key : keys_) {
        if (!out.empty()) {
            out += ' ';
        }
        appendToken(out, key);
    }
    return out;
}

std::string shortGramToken(GramField field, std::string_view gram) {
    std::string out;
    // Cutting the gram to six bytes keeps keyOf's shifts inside the low six bytes.
    appendToken(out, keyOf(field, gram.substr(0, kMostGramBytes)));
    return out;
}

std::vector<std::string> patternRuns(std::string_view folded) {
    std::vector<std::string> runs;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= folded.size(); ++i) {
        if (i == folded.size() || folded[i] == '*' || folded[i] == '?') {
            if (i > start) {
                runs.emplace_back(folded.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return runs;
}

std::size_t utf8Length(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return !continuation(static_cast<unsigned char>(c));
    }));
}

}  // namespace planora
