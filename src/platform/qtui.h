#pragma once
// The real Ui: Qt dialogs, parented to the active window. The program's main installs one
// (platform::setUi); it needs a QApplication and QtWidgets.

#include "platform/ui.h"

namespace platform {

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
