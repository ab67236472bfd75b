// The index of short search words. A trigram index cannot find a word of one or two characters,
// so every drawing also records each character and each pair of neighbouring characters of its
// folded texts, information fields and layer names (line by line, never across two lines), once
// each, as tokens (and so does each file's folded name): the field's letter and the hex digits of the UTF-8 bytes ("t6162" is "ab" in
// a text). A word of one or two characters is then found exactly, like the find bar finds it
// anywhere inside a text, and a short run between wildcards narrows the drawings to be checked.
//
// Standard C++ only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace planora {

enum class GramField : char { Text = 't', Info = 'i', Layer = 'l', Name = 'n' };

// Collects the grams of folded UTF-8 lines of one drawing and gives their tokens.
class ShortGramSet {
  public:
    // Adds the grams of every line of `folded` (lines end at '\n').
    void add(GramField field, std::string_view folded);
    // The tokens, each once, separated by blanks, in a fixed order.
    std::string tokens();

  private:
    void addKey(GramField field, std::string_view gram);

    // Grams of ASCII characters (nearly all) are marked in a bit set, one bit per field, first
    // character and second character (none for a single one); the others are kept as numbers.
    static constexpr std::size_t kAsciiBits = 4 * 128 * 129;
    std::vector<std::uint64_t> ascii_ = std::vector<std::uint64_t>(kAsciiBits / 64 + 1);
    std::vector<std::uint64_t> keys_;
};

// The token of a gram of one or two characters (folded UTF-8).
std::string shortGramToken(GramField field, std::string_view gram);

// The runs of a folded pattern between its wildcards (`*`, `?`), in characters; empty runs left
// out.
std::vector<std::string> patternRuns(std::string_view folded);
// The number of characters of UTF-8 text.
std::size_t utf8Length(std::string_view utf8);

}  // namespace planora
