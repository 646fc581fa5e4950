#include "platform/qtui.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace platform {

namespace {

QWidget* ownerWindow()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QApplication::activeWindow();
}

QString plain(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QString titleOr(const QString& title) { return title.isEmpty() ? programTitle() : title; }

QString filterText(const QList<FileFilter>& filters)
{
    QStringList parts;
    for (const FileFilter& f : filters) {
        QString pats = f.patterns;
        pats.replace(QLatin1Char(';'), QLatin1Char(' '));
        parts << QStringLiteral("%1 (%2)").arg(f.description, pats);
    }
    return parts.join(QLatin1String(";;"));
}

// Where a file dialog starts: the initial name inside the initial folder, either alone when
// the other is empty.
QString startPath(const QString& initialFolder, const QString& initialName)
{
    if (initialName.isEmpty())
        return initialFolder;
    return initialFolder.isEmpty() ? initialName : initialFolder + QLatin1Char('/') + initialName;
}

// A box with a short text is narrow, and the window manager cuts a longer title to fit
// ("Can't...ame"): the box is made at least as wide as its title in a bold face, with room for
// the title bar's icon and buttons.
void roomForTitle(QMessageBox& box, const QString& title)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont bold = box.font();
    bold.setBold(true);
    constexpr int kTitleBarButtons = 140;
    const int width = QFontMetrics(bold).horizontalAdvance(title) + kTitleBarButtons;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// Shows a file dialog made ready by the caller; the file chosen, or "" when none was.
QString chosenFile(QFileDialog& dlg)
{
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().first();
}
} // namespace

// A text as a wrapping label can break it: a run of more than 40 characters without a blank
// (a long path or file name) gets a break opportunity, a zero-width space, after each "/" in it
// and every 40 characters, so a long name neither widens a dialog past the screen nor is cut
// off. Shorter runs stay as they are.
QString wrappable(const QString& text)
{
    constexpr qsizetype kRun = 40;
    const QChar kBreak(char16_t(0x200B));
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].isSpace()) {
            out += text[i++];
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        if (end - i <= kRun) {
            out += QStringView(text).mid(i, end - i);
        } else {
            qsizetype run = 0;
            for (; i < end; ++i) {
                out += text[i];
                ++run;
                if (i + 1 < end && (run >= kRun || text[i] == QLatin1Char('/'))) {
                    out += kBreak;
                    run = 0;
                }
            }
        }
        i = end;
    }
    return out;
}

int QtUi::messageBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title)
{
    return showBox(text, buttons, icon, title, 0);
}

int QtUi::messageBoxDefault(const QString& text, MsgButtons buttons, MsgIcon icon,
                            const QString& title, int defaultAnswer)
{
    return showBox(text, buttons, icon, title, defaultAnswer);
}

int QtUi::showBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                  int defaultAnswer)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return ansNone;
    QMessageBox box(ownerWindow());
    box.setTextFormat(Qt::PlainText);
    box.setText(wrappable(plain(text)));
    box.setWindowTitle(titleOr(title));
    switch (icon) {
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct B { QMessageBox::StandardButton qt; int answer; };
    QList<B> list;
    switch (buttons) {
    case MsgButtons::OK: list = {{QMessageBox::Ok, ansOK}}; break;
    case MsgButtons::OKCancel: list = {{QMessageBox::Ok, ansOK}, {QMessageBox::Cancel, ansCancel}}; break;
    case MsgButtons::AbortRetryIgnore:
        list = {{QMessageBox::Abort, ansAbort}, {QMessageBox::Retry, ansRetry}, {QMessageBox::Ignore, ansIgnore}};
        break;
    case MsgButtons::YesNoCancel:
        list = {{QMessageBox::Yes, ansYes}, {QMessageBox::No, ansNo}, {QMessageBox::Cancel, ansCancel}};
        break;
    case MsgButtons::YesNo: list = {{QMessageBox::Yes, ansYes}, {QMessageBox::No, ansNo}}; break;
    case MsgButtons::RetryCancel: list = {{QMessageBox::Retry, ansRetry}, {QMessageBox::Cancel, ansCancel}}; break;
    }
    QMessageBox::StandardButtons set;
    for (const B& b : list)
        set |= b.qt;
    box.setStandardButtons(set);
    QMessageBox::StandardButton def = list.first().qt;
    for (const B& b : list)
        if (b.answer == defaultAnswer)
            def = b.qt;
    box.setDefaultButton(def);
    // After the icon, which lays the box out anew.
    roomForTitle(box, box.windowTitle());
    // Closing the box with Escape or the close box gives the cautious answer.
    const int shown = box.exec();
    for (const B& b : list)
        if (shown == b.qt)
            return b.answer;
    switch (buttons) {
    case MsgButtons::OK: return ansOK;
    case MsgButtons::YesNo: return ansNo;
    case MsgButtons::AbortRetryIgnore: return ansAbort;
    default: return ansCancel;
    }
}

bool QtUi::inputBox(const QString& prompt, const QString& title, const QString& defaultText,
                    QString& answer)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    QInputDialog dlg(ownerWindow());
    dlg.setWindowTitle(titleOr(title));
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setLabelText(wrappable(plain(prompt)));
    dlg.setTextValue(defaultText);
    for (QLabel* label : dlg.findChildren<QLabel*>())
        label->setWordWrap(true);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    answer = dlg.textValue();
    return true;
}

QString QtUi::openFileDialog(const QString& title, const QList<FileFilter>& filters,
                             const QString& initialFolder, const QString& initialName)
{
    QFileDialog dlg(ownerWindow(), title, startPath(initialFolder, initialName),
                    filterText(filters));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontResolveSymlinks);
    return chosenFile(dlg);
}

QString QtUi::saveFileDialog(const QString& title, const QList<FileFilter>& filters,
                             const QString& initialFolder, const QString& initialName,
                             const QString& defaultExt)
{
    QFileDialog dlg(ownerWindow(), title, startPath(initialFolder, initialName),
                    filterText(filters));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(defaultExt);
    return chosenFile(dlg);
}

QString QtUi::browseForFolder(const QString& title, const QString& startFolder)
{
    return QFileDialog::getExistingDirectory(ownerWindow(), title, startFolder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

} // namespace platform
