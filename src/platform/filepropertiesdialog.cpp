/*
 * Collects a file's properties as label/value pairs through QFileInfo and shows them in a dialog
 * of read-only labels. filePropertiesFacts does every file query; the dialog only lays out the
 * pairs it returns, one form row each, in the same order.
 */
#include "platform/filepropertiesdialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace platform {

namespace {

QString permissionText(QFile::Permissions p)
{
    // Nine flags in owner, group, other order, each giving its letter or "-"; mode 0644 gives
    // "rw-r--r--".
    const struct { QFile::Permission bit; char c; } bits[] = {
        {QFile::ReadOwner, 'r'}, {QFile::WriteOwner, 'w'}, {QFile::ExeOwner, 'x'},
        {QFile::ReadGroup, 'r'}, {QFile::WriteGroup, 'w'}, {QFile::ExeGroup, 'x'},
        {QFile::ReadOther, 'r'}, {QFile::WriteOther, 'w'}, {QFile::ExeOther, 'x'},
    };
    QString text;
    for (const auto& b : bits)
        text += (p & b.bit) ? QLatin1Char(b.c) : QLatin1Char('-');
    return text;
}

QString typeText(const QFileInfo& fi)
{
    // The link test comes first because QFileInfo's isDir and isFile follow a link to its target.
    if (fi.isSymLink())
        return QStringLiteral("Symbolic link to %1").arg(fi.symLinkTarget());
    if (fi.isDir())
        return QStringLiteral("Folder");
    if (fi.isFile())
        return QStringLiteral("File");
    return QStringLiteral("Special file");
}

} // namespace

QList<QPair<QString, QString>> filePropertiesFacts(const QString& path)
{
    const QFileInfo fi(path);
    QList<QPair<QString, QString>> facts;
    facts.append({QStringLiteral("Name"), fi.fileName()});
    facts.append({QStringLiteral("Folder"), fi.absolutePath()});
    // A dangling link does not exist for QFileInfo, which follows links, yet is still a link, so
    // it passes on and gets its remaining facts.
    if (!fi.exists() && !fi.isSymLink())
        return facts;
    const QLocale locale;
    facts.append({QStringLiteral("Type"), typeText(fi)});
    if (fi.isFile())
        facts.append({QStringLiteral("Size"), QStringLiteral("%1 bytes").arg(locale.toString(fi.size()))});
    facts.append({QStringLiteral("Modified"),
                  fi.lastModified().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))});
    // The owner becomes "user:group"; an empty owner with a group reads ":group", and with both
    // empty only the permission letters are shown.
    QString owner = fi.owner();
    if (!fi.group().isEmpty())
        owner += QLatin1Char(':') + fi.group();
    facts.append({QStringLiteral("Permissions"),
                  owner.isEmpty() ? permissionText(fi.permissions())
                                  : permissionText(fi.permissions()) + QLatin1Char(' ') + owner});
    return facts;
}

FilePropertiesDialog::FilePropertiesDialog(const QString& path, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Properties - %1").arg(QFileInfo(path).fileName()));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (const auto& [label, value] : filePropertiesFacts(path)) {
        auto* text = new QLabel(value, this);
        // Plain text keeps a file name holding markup characters from being rendered as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label + QLatin1Char(':'), text);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so pressing it closes the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace platform
