#pragma once
// The own message box: an icon, the message, "Don't show this dialog again." and OK / Cancel.
// Set Message, Title and IconType, call Form_Load(), then exec(); Rtn holds the answer
// (MyMsgResult) once the dialog has closed. Shown through MyMsgBox (modmymsgbox.h).

#include "foundation/modmymsgbox.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

class frmMyMsgBox : public QDialog {
    Q_OBJECT
public:
    explicit frmMyMsgBox(QWidget* parent = nullptr);

    int IconType = 0;  // MyMsgIcon
    QString Message;
    QString Title;     // "" means the program's title
    int Rtn = 0;       // MyMsgResult, written by the buttons

    // Fonts and captions for the build's language.
    void InitLocale();
    // Sets the dialog up for Message, Title and IconType: captions, icon, buttons, and a taller
    // dialog when the message does not fit its label. Failures are reported, never thrown.
    void Form_Load();

    QLabel* imgWarning = nullptr;
    QLabel* imgTips = nullptr;
    QLabel* lblMsg = nullptr;
    QCheckBox* chkDontShow = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* cmdCancel = nullptr;

    void OKButton_Click();
    void cmdCancel_Click();

    // Escape or the title-bar close box: Cancel where Cancel is offered, else OK.
    void reject() override;
};

// The presenter that shows frmMyMsgBox, owned by the active window. The program's main installs
// it (setMyMsgBoxPresenter). Without a QApplication the box fails and MyMsgBox reports it.
class DialogMyMsgBoxPresenter final : public MyMsgBoxPresenter {
public:
    int show(const QString& message, const QString& title, int iconType) override;
};
