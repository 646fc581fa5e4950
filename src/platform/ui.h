#pragma once
// Every modal interaction of the program with the user goes through one Ui object, installed
// once at start-up by the program's main. The real one (QtUi, platform/qtui.h) shows Qt dialogs;
// tests install a ScriptedUi that answers by script and records every prompt, so no test can
// hang on a box. This header and ui() need QtCore alone.

#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

// Buttons of the platform message box (values as the Windows message box numbers them).
enum class MsgButtons : int {
    OK = 0,
    OKCancel = 1,
    AbortRetryIgnore = 2,
    YesNoCancel = 3,
    YesNo = 4,
    RetryCancel = 5,
};

// Icon of the platform message box.
enum class MsgIcon : int {
    None = 0,
    Critical = 16,
    Question = 32,
    Exclamation = 48,
    Information = 64,
};

// Answer codes of the platform message box. 0 means the box could not be shown.
enum MsgAnswer : int {
    ansNone = 0,
    ansOK = 1,
    ansCancel = 2,
    ansAbort = 3,
    ansRetry = 4,
    ansIgnore = 5,
    ansYes = 6,
    ansNo = 7,
};

// One file-dialog filter: a description and its ";"-separated patterns ("*.Varnelo").
struct FileFilter {
    QString description;
    QString patterns;
};

class Ui {
public:
    virtual ~Ui() = default;

    // Shows a modal message box. CR LF in the text are line breaks; the text is plain, never
    // rich text. An empty title means the program's title. Returns a MsgAnswer.
    virtual int messageBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                           const QString& title) = 0;

    // As messageBox, with the button that Enter presses given as its answer (ansNo for a
    // question whose safe answer is No). The base form ignores it; the real Ui makes that
    // button the default one.
    virtual int messageBoxDefault(const QString& text, MsgButtons buttons, MsgIcon icon,
                                  const QString& title, int defaultAnswer)
    {
        (void)defaultAnswer;
        return messageBox(text, buttons, icon, title);
    }

    // Modal one-line input box. Returns false when the user cancelled.
    virtual bool inputBox(const QString& prompt, const QString& title, const QString& defaultText,
                          QString& answer) = 0;

    // Open dialog: an existing file. Returns the chosen path untouched, or "" on cancel.
    virtual QString openFileDialog(const QString& title, const QList<FileFilter>& filters,
                                   const QString& initialFolder, const QString& initialName) = 0;

    // Save dialog: asks before overwriting an existing file. Returns the chosen path, or "".
    virtual QString saveFileDialog(const QString& title, const QList<FileFilter>& filters,
                                   const QString& initialFolder, const QString& initialName,
                                   const QString& defaultExt) = 0;

    // Folder browser. Returns the chosen folder, or "" on cancel.
    virtual QString browseForFolder(const QString& title, const QString& startFolder) = 0;
};

// The installed Ui. Never null: while nothing is installed, a Ui that shows nothing answers
// every box cautiously (see cautiousAnswer), every input box and dialog as cancelled. Nothing
// widget-based is ever made behind the caller's back.
Ui& ui();

// Installs a Ui for the rest of the run (or until the next call); returns the one it replaces.
// The caller keeps ownership of the object it installs and must keep it alive while installed.
Ui* setUi(Ui* newUi);

// The cautious answer to a message box with these buttons: Cancel for OK-Cancel and
// Retry-Cancel, No for Yes-No and Yes-No-Cancel, Abort for Abort-Retry-Ignore, OK for OK alone.
int cautiousAnswer(MsgButtons buttons);

// The program's title, used for boxes without a title of their own.
QString programTitle();
void setProgramTitle(const QString& title);

} // namespace platform
