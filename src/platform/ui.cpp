/*
 * Holds the installed Ui and the program title in file-level globals, with a CautiousUi that shows
 * nothing and that ui() installs lazily while nothing else is, so callers never meet a null Ui.
 */
#include "platform/ui.h"

namespace platform {

namespace {
Ui* g_installed = nullptr;
QString g_title = QStringLiteral("Varnelo");

// Shows nothing and gives the cautious answer: what runs when no Ui has been installed.
class CautiousUi final : public Ui {
public:
    // CautiousUi has no messageBoxDefault of its own, so the base form forwards here and the
    // default answer is dropped.
    int messageBox(const QString&, MsgButtons buttons, MsgIcon, const QString&) override
    {
        return cautiousAnswer(buttons);
    }
    bool inputBox(const QString&, const QString&, const QString&, QString&) override { return false; }
    QString openFileDialog(const QString&, const QList<FileFilter>&, const QString&,
                           const QString&) override
    {
        return {};
    }
    QString saveFileDialog(const QString&, const QList<FileFilter>&, const QString&, const QString&,
                           const QString&) override
    {
        return {};
    }
    QString browseForFolder(const QString&, const QString&) override { return {}; }
};
} // namespace

Ui& ui()
{
    // This also runs after setUi(nullptr), which brings the fallback back.
    if (!g_installed) {
        static CautiousUi fallback;
        g_installed = &fallback;
    }
    return *g_installed;
}

Ui* setUi(Ui* newUi)
{
    Ui* prev = g_installed;
    g_installed = newUi;
    return prev;
}

int cautiousAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK: return ansOK;
    case MsgButtons::OKCancel: return ansCancel;
    case MsgButtons::AbortRetryIgnore: return ansAbort;
    case MsgButtons::YesNoCancel: return ansNo;
    case MsgButtons::YesNo: return ansNo;
    case MsgButtons::RetryCancel: return ansCancel;
    }
    // Reached only for a value outside MsgButtons; such a box is answered Cancel.
    return ansCancel;
}

QString programTitle() { return g_title; }
void setProgramTitle(const QString& title) { g_title = title; }

} // namespace platform
