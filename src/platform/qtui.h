#pragma once
// The real Ui: Qt dialogs, parented to the active window. The program's main installs one
// (platform::setUi); it needs a QApplication and QtWidgets.

#include "platform/ui.h"

namespace platform {

// The text with a break opportunity (a zero-width space) inside each run of more than 40
// characters without a blank, after each "/" and every 40 characters: a word-wrapping label then
// shows a long path or file name whole instead of growing past the screen. Shorter runs are
// unchanged.
QString wrappable(const QString& text);

class QtUi final : public Ui {
public:
    int messageBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                   const QString& title) override;
    bool inputBox(const QString& prompt, const QString& title, const QString& defaultText,
                  QString& answer) override;
    QString openFileDialog(const QString& title, const QList<FileFilter>& filters,
                           const QString& initialFolder, const QString& initialName) override;
    QString saveFileDialog(const QString& title, const QList<FileFilter>& filters,
                           const QString& initialFolder, const QString& initialName,
                           const QString& defaultExt) override;
    QString browseForFolder(const QString& title, const QString& startFolder) override;
    int messageBoxDefault(const QString& text, MsgButtons buttons, MsgIcon icon,
                          const QString& title, int defaultAnswer) override;

private:
    int showBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                int defaultAnswer);
};

} // namespace platform
