/*
 * Builds the texts shown after a session is saved or loaded. RowsLeftOutText reports how many
 * result rows the writer dropped and names the first one. SessionLoadNotes builds one paragraph
 * for each kind of loss. It uses the gone and changed counts of the re-check and the path-row
 * indexes that the reader noted. Lines within a paragraph are joined with CR LF, and paragraphs
 * are separated by an empty line. An empty result therefore means there is nothing to report.
 */
#include "app/sessionnotes.h"

#include <QStringList>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The first ten entries, one a line, then how many there are in all.
QString joinedList(const QStringList& items)
{
    // Caps each listing at ten lines. With 25 entries the text holds the first ten and then "...
    // (25 in all)". With exactly ten entries no tally line is added.
    const int shown = 10;
    QString s = items.mid(0, shown).join(kCrLf);
    if (items.size() > shown)
        s += kCrLf + QStringLiteral("... (%1 in all)").arg(items.size());
    return s;
}

} // namespace

QString RowsLeftOutText(qint64 count, const QString& first)
{
    const QString head =
        count == 1
            ? QStringLiteral("1 result row was left out of the session: its name or folder holds "
                             "\"|-\" or a line break, which a session file cannot hold:")
            : QStringLiteral("%1 result rows were left out of the session: their names or folders "
                             "hold \"|-\" or a line break, which a session file cannot hold. The "
                             "first of them:")
                  .arg(count);
    return head + kCrLf + first;
}

QString SessionLoadNotes(const SessionData& d, const SessionRecheck& recheck)
{
    QStringList notes;
    // Singular and plural are separate texts, and a count of 0 adds no paragraph at all.
    if (recheck.gone == 1)
        notes << QStringLiteral("1 file listed in the session is gone; its row was left out.");
    else if (recheck.gone > 1)
        notes << QStringLiteral("%1 files listed in the session are gone; their rows were left "
                                "out.")
                     .arg(recheck.gone);
    if (recheck.changed == 1)
        notes << QStringLiteral("1 file changed since the session was saved, or could not be "
                                "checked; it is listed under read errors, unmarked.");
    else if (recheck.changed > 1)
        notes << QStringLiteral("%1 files changed since the session was saved, or could not be "
                                "checked; they are listed under read errors, unmarked.")
                     .arg(recheck.changed);
    QStringList folders, dates;
    // The indexes in missingFolders and unreadableDates point into pathRows of the same
    // SessionData, so each must be below pathRows.size().
    for (int i : d.missingFolders)
        folders << d.pathRows[std::size_t(i)].Text;
    // The saved date is shown in brackets after the path text, because the row keeps the date as
    // it was saved.
    for (int i : d.unreadableDates)
        dates << d.pathRows[std::size_t(i)].Text + QStringLiteral("  (")
                     + d.pathRows[std::size_t(i)].Date + QLatin1Char(')');
    if (!folders.isEmpty())
        notes << QStringLiteral("The folders of these path rows do not exist now (a disk may not "
                                "be mounted):")
                     + kCrLf + joinedList(folders);
    if (!dates.isEmpty())
        notes << QStringLiteral("The dates of these path rows cannot be read here; they are kept "
                                "as saved, and a search takes no file from them until they are "
                                "added again with a date:")
                     + kCrLf + joinedList(dates);
    return notes.join(kCrLf + kCrLf);
}
