/*
 * Checks the pure helpers behind the update reminder, the startup-dialog rule, the update-check
 * address, help-topic lookup and the about box. Each test calls free functions with fixed inputs
 * and compares the result with literal strings or flags. The last test installs its own string
 * table for the about strings and installs an empty one at the end, so later tests are left with
 * the built-in strings.
 */
#include <gtest/gtest.h>

#include "foundation/stringtable.h"
#include "shell/helplinks.h"
#include "app/updatereminder.h"

#include <QFileInfo>

using namespace helplinks;

// The cases count calendar midnights crossed, not elapsed hours. From 23:59 on January 10,
// February 24 at 00:00:01 has crossed 45 midnights although less than 45 full days have passed, so
// the reminder is due.
TEST(UpdateReminder, FortyFiveDayBoundaries)
{
    // The stored check sits one minute before midnight, so counting midnights and counting elapsed
    // days give different answers.
    const QDateTime last(QDate(2026, 1, 10), QTime(23, 59));
    struct Case { QDateTime now; bool due; };
    // The same moment crosses no midnight, and a now earlier than the stored check gives a
    // negative count; neither is due.
    const Case cases[] = {
        {QDateTime(QDate(2026, 2, 23), QTime(0, 0, 1)), false}, // 44 days later
        {QDateTime(QDate(2026, 2, 24), QTime(0, 0, 1)), true},  // 45 boundaries, < 45 * 24 h
        {QDateTime(QDate(2026, 2, 24), QTime(23, 0)), true},
        {QDateTime(QDate(2027, 1, 1), QTime(12, 0)), true},
        {last, false},                                          // the same moment
        {QDateTime(QDate(2025, 1, 1), QTime(12, 0)), false},    // clock set back
    };
    for (const Case& c : cases) {
        // The ISO date of the current case appears in any failure message.
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(updatereminder::ReminderDue(last, c.now), c.due);
    }
    // Two minutes across one midnight count as one boundary, which shows that DayBoundaries
    // compares dates rather than durations.
    EXPECT_EQ(updatereminder::DayBoundaries(QDateTime(QDate(2026, 3, 1), QTime(23, 59)),
                                            QDateTime(QDate(2026, 3, 2), QTime(0, 1))), 1);
    // A stored date that could not be read makes the reminder due.
    EXPECT_TRUE(updatereminder::ReminderDue(QDateTime(), QDateTime::currentDateTime()));
}

TEST(UpdateReminder, QuestionTextAndTitle)
{
    // The text is compared exactly, including the CRLF pairs that separate the two paragraphs.
    EXPECT_EQ(
        updatereminder::ReminderText(),
        QStringLiteral("Varnelo can check its update periodically, and you haven't checked it "
                       "for more than45 days. \r\n\r\nDo you want to check whether a new "
                       "version is available online?"));
    EXPECT_EQ(updatereminder::ReminderTitle(), QStringLiteral("Check new version"));
}

TEST(UpdateReminder, BatchWithoutDisplayShowsNothing)
{
    // Only the pair (true, false) returns false; every other combination allows the startup
    // dialogs.
    EXPECT_TRUE(updatereminder::StartupDialogsAllowed(false, false));
    EXPECT_TRUE(updatereminder::StartupDialogsAllowed(false, true));
    EXPECT_TRUE(updatereminder::StartupDialogsAllowed(true, true));
    EXPECT_FALSE(updatereminder::StartupDialogsAllowed(true, false));
}

TEST(HelpLinks, UpdateCheckAddressJoinsThePiecesWithoutPadding)
{
    // The three numbers are appended as plain decimals with no zero padding, so 10, 12 and 100
    // appear exactly as written.
    EXPECT_EQ(UpdateCheckAddress(QStringLiteral("https://x.example/ChkUpdate.asp"), 3, 0, 5),
              QStringLiteral("https://x.example/ChkUpdate.asp?Major=3&Minor=0&Rev=5"));
    EXPECT_EQ(UpdateCheckAddress(QStringLiteral("p"), 10, 12, 100),
              QStringLiteral("p?Major=10&Minor=12&Rev=100"));
}

TEST(HelpLinks, TopicOfEachHelpContextExistsInTheHelpFolder)
{
    // 999 matches no context and is listed so that the fallback topic is also checked as an
    // existing file.
    const int contexts[] = {hcNone,   hcMarking,      hcReview,        hcRename,
                            hcSupport, hcOptions,     hcExport,        hcFileOps,
                            hcSearchPaths, hcSearchOptions, hcSessions, hcSearch, 999};
    const QString folder = QStringLiteral(VARNELO_SOURCE_DIR "/resources/help");
    for (int c : contexts) {
        // Every topic must exist in the source tree's help folder, so renaming a help file without
        // changing TopicForContext fails here.
        const QString path = TopicPath(folder, TopicForContext(c));
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(QFileInfo(path).isFile());
    }
    EXPECT_EQ(TopicForContext(0), QStringLiteral("quickstart.htm"));
    EXPECT_EQ(TopicForContext(999), QStringLiteral("quickstart.htm"));
    EXPECT_EQ(TopicForContext(hcMarking), QStringLiteral("mark.htm"));
    // A folder that already ends in a slash gets no second slash.
    EXPECT_EQ(TopicPath(QStringLiteral("/opt/v/"), QStringLiteral("a.htm")),
              QStringLiteral("/opt/v/a.htm"));
}

TEST(HelpLinks, AboutTextAndLinksFromTheStringTable)
{
    QHash<int, QString> t;
    t[3003] = QStringLiteral("Varnelo Ver. ");
    t[3011] = QStringLiteral("Web site: ");
    t[3012] = QStringLiteral("Email: ");
    t[3013] = QStringLiteral("About Varnelo");
    t[5001] = QStringLiteral("https://w.example/?from=exe");
    t[5002] = QStringLiteral("https://w.example/support.asp?from=exe");
    t[5003] = QStringLiteral("https://w.example/");
    t[5004] = QStringLiteral("help@w.example");
    // The about helpers read only these ids during this test.
    stringtable::install(t);
    // The version parts are joined with dots after entry 3003. A blank line follows, then entry
    // 3011 with the site from 5003, and entry 3012 with the mail from 5004 on the next CRLF line.
    EXPECT_EQ(AboutText(3, 1, 0),
              QStringLiteral("Varnelo Ver. 3.1.0\r\n\r\nWeb site: https://w.example/\r\n"
                             "Email: help@w.example"));
    EXPECT_EQ(AboutTitle(), QStringLiteral("About Varnelo"));
    // MailAddress is entry 5004 with mailto: in front.
    EXPECT_EQ(MailAddress(), QStringLiteral("mailto:help@w.example"));
    EXPECT_EQ(WebSiteAddress(), t[5001]);
    EXPECT_EQ(SupportForumAddress(), t[5002]);
    // Installing an empty table puts the built-in strings back for the tests that follow.
    stringtable::install({});
}
