/*
 * Maps help context numbers to topic file names and joins them to a folder. It also builds the
 * update-check query and the About box text from string-table entries, so every user-visible text
 * here except the fixed query keys and line breaks comes from the table.
 */
#include "shell/helplinks.h"

#include "foundation/stringtable.h"

namespace helplinks {

// A number missing from the switch falls to the default, and so does hcNone (0): 102, for
// instance, opens the start topic.
QString TopicForContext(int context)
{
    switch (context) {
    case hcMarking: return QStringLiteral("mark.htm");
    case hcReview: return QStringLiteral("review.htm");
    case hcRename: return QStringLiteral("rename.htm");
    case hcSupport: return QStringLiteral("support.htm");
    case hcOptions: return QStringLiteral("options.htm");
    case hcExport: return QStringLiteral("export.htm");
    case hcFileOps: return QStringLiteral("fileops.htm");
    case hcSearchPaths: return QStringLiteral("paths.htm");
    case hcSearchOptions: return QStringLiteral("searchoptions.htm");
    case hcSessions: return QStringLiteral("sessions.htm");
    case hcSearch: return QStringLiteral("search.htm");
    default: return QString::fromLatin1(kStartTopic);
    }
}

QString TopicPath(const QString& helpFolder, const QString& topic)
{
    // The test prevents a doubled slash: "/opt/app/" gives "/opt/app/mark.htm", and "/opt/app"
    // gets the slash inserted.
    if (helpFolder.endsWith(QLatin1Char('/')))
        return helpFolder + topic;
    return helpFolder + QLatin1Char('/') + topic;
}

QString UpdateCheckAddress(const QString& page, int major, int minor, int rev)
{
    // For major 2, minor 5, rev 11 the result is page + "?Major=2&Minor=5&Rev=11". The page is not
    // encoded or checked, so it must not already carry a query.
    return page + QStringLiteral("?Major=") + QString::number(major) + QStringLiteral("&Minor=") +
           QString::number(minor) + QStringLiteral("&Rev=") + QString::number(rev);
}

QString WebSiteAddress() { return LoadResString(5001); }
QString SupportForumAddress() { return LoadResString(5002); }
QString MailAddress() { return QStringLiteral("mailto:") + LoadResString(5004); }

QString AboutText(int major, int minor, int rev)
{
    // No separator is inserted between a label entry and the address that follows it, so entries
    // 3011 and 3012 must carry their own spacing.
    return LoadResString(3003) + QString::number(major) + QLatin1Char('.') +
           QString::number(minor) + QLatin1Char('.') + QString::number(rev) +
           QStringLiteral("\r\n\r\n") + LoadResString(3011) + LoadResString(5003) +
           QStringLiteral("\r\n") + LoadResString(3012) + LoadResString(5004);
}

QString AboutTitle() { return LoadResString(3013); }

} // namespace helplinks
