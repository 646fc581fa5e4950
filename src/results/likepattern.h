#pragma once
// File-name patterns of the marking rules: "*.jpg", "a*.gif", "IMG_#[0-4]*".
//
// The language:
//   *        any run of characters, also none
//   ?        any one character
//   #        any one digit 0-9
//   [abc]    any one character of the list; ranges of two characters joined by "-" ("[a-c]");
//            a "-" first or last in the list stands for itself; "[[]" and "[*]" match "[" and "*"
//   [!abc]   any one character not in the list
//   []       matches no character at all (an empty list stands for nothing)
//   other    the character itself
// The pattern must match the whole name. Pattern and name are compared case-folded (Unicode
// simple case folding, by code point), so "*.JPG" matches "a.jpg" and "É*" matches "école".
// Unlike the wildcards of the file dialogs, "*.*" matches only names that hold a dot, and an
// empty pattern matches only the empty name.
//
// A pattern is compiled once and then matched against many names. Matching never backtracks
// more than over the last "*": it takes at most (name length) x (pattern length) steps, so
// "*a*a*a*a*b" against 255 "a"s answers at once.

#include <QString>
#include <QStringView>
#include <optional>
#include <string>
#include <vector>

class LikePattern {
public:
    // Compiles pattern as it stands (no trimming). Returns nothing for a malformed pattern: a "["
    // without its "]", or a descending range such as "[z-a]"; error then tells why.
    static std::optional<LikePattern> compile(QStringView pattern, QString* error = nullptr);

    // Whether the whole name matches.
    bool matches(QStringView name) const;
    // The same for a name already folded with Fold().
    bool matchesFolded(std::u32string_view folded) const;

    // The case-folded code points of text, into out (replaced).
    static void Fold(QStringView text, std::u32string& out);

private:
    enum class Kind : unsigned char { Literal, Any, Digit, Class, Star };
    struct Token {
        Kind kind;
        char32_t ch;          // Literal
        unsigned classIndex;  // Class
    };
    struct CharClass {
        bool negate = false;
        std::vector<std::pair<char32_t, char32_t>> ranges; // folded, lo <= hi
    };
    bool single(const Token& t, char32_t c) const;

    std::vector<Token> m_tokens;
    std::vector<CharClass> m_classes;
};
