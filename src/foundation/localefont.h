#pragma once
// The font switch of a localised build. Entry 10 of the string table names the build's language;
// only "Jp" (exactly) switches fonts: every control of a form, except the kinds that the form
// keeps in its design font, gets the face of entry 7001 first, followed by the families that the
// font database lists for the writing system of the character set in entry 7000 (128: Japanese),
// so that a system without that face still shows the texts.

#include <QFontDatabase>
#include <QStringList>

class QWidget;

namespace localefont {

// Kinds of control, as the font switch tells them apart. Timers and image lists are no widgets
// and never change.
enum class ControlKind { Menu, ProgressBar, Image, ListView, Line, Other };

// The kinds a form keeps in its design font.
enum SkipKinds : unsigned {
    skipMenus = 1u << 0,
    skipProgressBars = 1u << 1,
    skipImages = 1u << 2,
    skipListViews = 1u << 3,
    skipLines = 1u << 4,
};
// Not a kind: the form's own font takes the families too, so that whatever the form draws itself
// and any unnamed part of it follow (the message box).
inline constexpr unsigned switchForm = 1u << 8;
// The main window keeps menus, progress bars and images.
inline constexpr unsigned kMainWindowSkips = skipMenus | skipProgressBars | skipImages;
// The dialogs (message box, tip, file operation, options) keep their list views too.
inline constexpr unsigned kDialogSkips = kMainWindowSkips | skipListViews;

// The property that declares a widget's kind where its class does not tell it ("Image" for a
// label that only shows a picture).
inline constexpr const char* kKindProperty = "controlKind";

// The kind of a widget: menus and menu bars; progress bars; widgets whose kKindProperty is
// "Image"; report-style lists (tree and table views; a plain list box is Other); horizontal and
// vertical line frames; everything else Other.
ControlKind KindOf(const QWidget* w);

// True when a form with these skips keeps a control of this kind in its design font.
bool Skips(unsigned skips, ControlKind kind);

// The writing system of a Windows character-set number (128 Japanese, 129 Korean, 134
// simplified Chinese, 136 traditional Chinese); Any for every other number.
QFontDatabase::WritingSystem WritingSystemForCharset(int charset);

// face first, then the families of the given list that are not face (in their order).
QStringList LocaleFamilies(const QString& face, const QStringList& systemFamilies);

// True when entry 10 of the string table is exactly "Jp". Throws StringTableError when it is
// missing.
bool IsJapaneseBuild();

// InitLocaleFont of a form: does nothing unless IsJapaneseBuild(). Otherwise every named child
// widget of form (object name set, not one of the toolkit's own "qt_" parts) whose kind the
// skips do not name gets the families LocaleFamilies(entry 7001, font database families of the
// writing system of entry 7000). Skipped widgets keep their design font even where their
// parent's font changes. With switchForm in skips the form itself gets the families as well.
// Throws StringTableError when an entry is missing.
void InitLocaleFont(QWidget* form, unsigned skips);

} // namespace localefont
