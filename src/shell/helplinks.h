#pragma once
// The Help menu's targets: help topics beside the program, the web site, the support forum, the
// mail link, the update-check page, and the text of the About box.
//
// The help topics are HTML files in the program's folder; the help context numbers of controls
// and menu entries choose among them.

#include <QString>

namespace helplinks {

// Help context numbers of the main window's controls and menu entries.
enum HelpContext : int {
    hcNone = 0,
    hcMarking = 100,       // marking commands
    hcReview = 101,        // reviewing a result file: open, folder, properties, version, preview
    hcRename = 104,
    hcSupport = 107,
    hcOptions = 112,
    hcExport = 114,
    hcFileOps = 116,       // delete, move, copy marked files
    hcSearchPaths = 117,   // the path page
    hcSearchOptions = 118, // search types and options
    hcSessions = 119,
    hcSearch = 120,        // starting, cancelling and resetting a search
};

// The start topic of the help.
inline constexpr const char* kStartTopic = "quickstart.htm";

// The topic file of a help context number; the start topic for 0 and for a number that has no
// topic of its own.
QString TopicForContext(int context);

// Full path of a topic in the help folder (the program's folder), joined with "/".
QString TopicPath(const QString& helpFolder, const QString& topic);

// The update-check page; the version query is appended by UpdateCheckAddress.
inline constexpr const char* kUpdateCheckPage = "https://www.varnelo.example/ChkUpdate.asp";

// page + "?Major=" + major + "&Minor=" + minor + "&Rev=" + rev, numbers as plain decimals.
QString UpdateCheckAddress(const QString& page, int major, int minor, int rev);

// The web-site page (entry 5001), the support-forum page (5002), and "mailto:" + the support
// mail address (5004). Throw StringTableError when an entry is missing.
QString WebSiteAddress();
QString SupportForumAddress();
QString MailAddress();

// The About box: entry 3003 + "major.minor.rev", two line breaks (CR LF), 3011 + the home page
// (5003), a line break, 3012 + the mail address (5004). Throws StringTableError when an entry is
// missing.
QString AboutText(int major, int minor, int rev);
// Its title (entry 3013).
QString AboutTitle();

} // namespace helplinks
