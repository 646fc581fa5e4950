#pragma once
// The logic behind the options dialog, without a window: which state each control shows for
// the options, what OK changes, and the check of the default minimum size.
//
// Each control shows what the program acts on: a check box is ticked exactly when the search
// or the window treats its option as on, so that pressing OK without a change never changes
// what the program does.

#include <QString>

struct UserOptions;

namespace optionvalues {

// What the dialog's controls show.
struct OptionStates {
    bool loadTipsAtStartup = false; // chkLoadTipsAtStartup: showTipsAtStartup
    bool noTooltips = false;        // chkNoTooltips: not tooltips
    QString editor;                 // txtEditor: defaultEditor
    bool sameFileExt = false;       // chkSameFileExt: sameNameWithExtension
    bool dupFilename = false;       // chkDupFilename: duplicatesSameName
    bool fileContent = false;       // chkFileContent: duplicatesByContent
    bool fuzzy = false;             // OptFuzzy chosen for fuzzy comparison, OptExact otherwise
                                    // (one of the two is always chosen)
    QString minFileSize;            // txtMinFileSize: minFileSize
};

// The states the controls take from the options.
OptionStates StatesFromValues(const UserOptions& o);

// OK: the options take the controls' values, the texts as they are. (The settings store writes
// an option that changed as 0 or 1, the comparison as -1 for the chosen one.)
void ValuesFromStates(const OptionStates& s, UserOptions& o);

// The number at the start of a text (a numeric-prefix conversion, as users of the size boxes
// have always typed them): blanks, tabs and line feeds are skipped wherever they stand
// (" 1 615 KB" is 1615); then an optional sign, digits, a "." fraction and an exponent (E or D,
// with its own sign); or "&H" / "&O" followed by hexadecimal / octal digits (unsigned). Reading
// stops at the first character that does not fit. No number at all gives 0. The decimal point is
// "." in every locale.
struct NumericPrefix {
    double value = 0;
    bool overflow = false; // the number does not fit a double (1e400)
};
NumericPrefix ReadNumericPrefix(const QString& text);

// The outcome of checking the default minimum size.
struct MinSizeCheck {
    QString text;         // what the box shows afterwards
    bool keepFocus = false; // the focus stays in the box
    bool negative = false;  // tell the user that the size must be greater than 0
};

// The minimum size check: the number at the start of the text, rounded to the nearest whole
// 32-bit number (halves to the even neighbour). The text becomes that number in decimal, or
// empty for 0. A negative number keeps its text, keeps the focus and is told to the user; a
// number beyond the 32-bit range empties the box and keeps the focus without a message.
MinSizeCheck CheckMinFileSize(const QString& text);

} // namespace optionvalues
