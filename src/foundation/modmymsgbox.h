#pragma once
// The program's own message box with a "Don't show this dialog again." choice, tied to one
// don't-show-again flag that the caller passes in (the settings store keeps them). Callers use
// MyMsgBoxNSettings only.
//
// The modal showing goes through a MyMsgBoxPresenter installed by the program's main: the real
// one shows the frmMyMsgBox dialog (DialogMyMsgBoxPresenter, frmmymsgbox.h); tests install one
// that answers by script. This part needs QtCore alone.

#include <QString>

// Icon (and buttons) of the box: warning with OK and Cancel; tips with OK alone, centred; any
// other value: no icon, OK and Cancel.
enum MyMsgIcon : int { mmiWarning = 1, mmiTips = 2 };
// The answer: OK with the check box clear, OK with it ticked, Cancel.
enum MyMsgResult : int { mmrOK = 0, mmrOKDontShow = 1, mmrCancel = 2 };

class MyMsgBoxPresenter {
public:
    virtual ~MyMsgBoxPresenter() = default;
    // Shows the box modally and returns a MyMsgResult. Any other value, or an exception,
    // means the box failed.
    virtual int show(const QString& message, const QString& title, int iconType) = 0;
};

// The cautious answer of a box that is not shown: Cancel where the box offers it, OK for the
// tips box (which offers OK alone).
int cautiousMyMsgAnswer(int iconType);

// The installed presenter. Never null: while nothing is installed, a presenter that shows
// nothing gives the cautious answer.
MyMsgBoxPresenter& myMsgBoxPresenter();
// Installs a presenter (the caller keeps ownership; nullptr puts the cautious one back);
// returns the one it replaces.
MyMsgBoxPresenter* setMyMsgBoxPresenter(MyMsgBoxPresenter* presenter);

// Shows the box and returns the answer (mmrOK, mmrOKDontShow or mmrCancel). A box that fails
// is reported ("MyMsgBox error.") and answers mmrOK. An empty title means the program's title.
int MyMsgBox(const QString& message, const QString& title, int iconType);

// Shows an advice or warning box unless it has been silenced. Returns true to go on: in batch
// mode (nothing shown, flag unchanged), when flag is 1 (nothing shown), after OK (flag becomes
// 0, or 1 when "Don't show this dialog again." was ticked) and after a failure (flag 0). Returns
// false only when the user chose Cancel; the flag is then unchanged.
bool MyMsgBoxNSettings(int& flag, const QString& message, const QString& title, int iconType);
