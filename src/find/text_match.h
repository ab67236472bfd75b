// Matching a typed search pattern against drawing texts, as the find bar and the catalogue do:
// case does not matter, "ß" and "ss" are the same, and so are the umlauts and their spelled-out
// forms ("ä" and "ae", as German names are written both ways: "Müller" finds "Mueller"); `*`
// stands for any run of characters and `?` for one. A pattern matches anywhere in a text.
//
// Drawing texts are Windows-1252 bytes, patterns are UTF-8 as typed. Both are folded into one
// form (lower case, "ß" as "ss", "ä" as "ae", ...) before they are compared. Standard C++ only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace planora {

// Where a pattern was found in a text, in bytes of the original text.
struct TextMatchSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Windows-1252 bytes in the folded form, with the byte of the original text each folded byte
// comes from (`origin[i]` for `folded[i]`).
struct FoldedText {
    std::string folded;
    std::vector<std::size_t> origin;
};
FoldedText foldCp1252(std::string_view cp1252);

class TextPattern {
  public:
    // Longest pattern taken, in characters; longer input is refused.
    static constexpr std::size_t kMostCharacters = 256;

    enum class Problem { None, Empty, OnlyWildcards, TooLong };

    // Makes the pattern of typed UTF-8 text. Leading and trailing blanks are dropped.
    explicit TextPattern(std::string_view utf8);

    // Why the pattern cannot be searched for (Problem::None when it can).
    Problem problem() const { return problem_; }
    bool usable() const { return problem_ == Problem::None; }
    // A German sentence for the status line about the problem; empty for none.
    std::string problemText() const;

    // The first place the pattern matches in a Windows-1252 text, none where it does not.
    std::optional<TextMatchSpan> find(std::string_view cp1252) const;
    bool matches(std::string_view cp1252) const { return find(cp1252).has_value(); }

    bool hasWildcards() const { return wildcards_; }

  private:
    // A run of the pattern between two `*`: folded bytes, kAnyByte for `?`, kNoByte for a
    // character no drawing text can hold.
    using Piece = std::vector<int>;
    static constexpr int kAnyByte = -1;
    static constexpr int kNoByte = -2;

    // The first place at or after `from` where the piece matches the folded text.
    static std::optional<std::size_t> findPiece(std::string_view text, std::size_t from,
                                                const Piece& piece);

    std::vector<Piece> pieces_;  // none empty
    bool wildcards_ = false;
    Problem problem_ = Problem::None;
};

}  // namespace planora
