#pragma once
// Reading values from INI files with the rules of the Windows profile functions, which the
// batch settings files were written for.
//
// The format: lines separated by LF or CR LF; "[name]" starts a section; "key=value" lines
// belong to the section above them (lines before the first section belong to none); every other
// line (blank, ";" comments, text without "=") is skipped. Section and key names are matched
// without regard to case, after dropping the blanks around them; when a name occurs more than
// once the first one wins (only the first section of a name is searched). The value is
// everything after the first "=", with the blanks around it dropped and then one pair of
// surrounding double or single quotes removed; a ";" inside a value is part of it. Text is
// UTF-8 (a byte-order mark is skipped); a file that is not valid UTF-8 is read as Latin-1; a
// file that starts with the byte-order mark of UTF-16 or UTF-32 is read in that encoding.
//
// Backslashes, commas and everything else stay exactly as written (unlike QSettings).

#include <QByteArray>
#include <QString>
#include <vector>

namespace platform {

struct ProfileString {
    QString text;       // the value, or the default
    bool found = false; // true when the key exists in the section (even with an empty value)
    bool cut = false;   // true when text was shortened to fit the buffer
};

// The value of key in section of the INI text data, as GetPrivateProfileString gives it with a
// buffer of bufferSize characters: at most bufferSize - 1 characters come back, cut is set when
// the value (or the default) was longer. A missing key, a missing section or an empty section
// or key name give the default. A bufferSize below 1 gives "" and cut set when there was text.
ProfileString profileStringFromData(const QByteArray& data, const QString& section, const QString& key,
                                    const QString& defaultText, int bufferSize = 255);

// The same for the INI file at path, read anew on each call. A file that does not exist or
// cannot be read is not a failure: it reads as empty and gives the default. Only regular files
// (or links to them) are read: a folder, FIFO, socket or device reads as missing, at once.
ProfileString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultText,
                                      const QString& path, int bufferSize = 255);

// One line of an INI file as the reader sees it, for checking a file's layout: a "key=value"
// line, or a line that is neither a section, a key, a blank nor a ";" comment.
struct ProfileLine {
    int line = 0;         // 1-based line number
    QString key;          // the key name, blanks around it dropped; the whole line when !hasEquals
    bool hasEquals = true; // false: a line without "=" (the reader skips it)
};

struct ProfileSectionLayout {
    QString name;                   // as written, blanks around it dropped
    int line = 0;
    std::vector<ProfileLine> lines; // in file order, duplicates kept
};

// Every section of an INI text in file order (a name given twice is listed twice) with its
// lines; lines before the first section go to `outside`.
struct ProfileLayout {
    std::vector<ProfileLine> outside;
    std::vector<ProfileSectionLayout> sections;
};

ProfileLayout profileLayoutFromData(const QByteArray& data);

// The same for the INI file at path, read as GetPrivateProfileString reads it (a missing or
// unreadable file, or one that is not a regular file, gives an empty layout).
ProfileLayout GetPrivateProfileLayout(const QString& path);

// Text of an INI file: UTF-16 or UTF-32 when the bytes start with their byte-order mark, else
// UTF-8 without its byte-order mark, or Latin-1 when the bytes are not valid UTF-8.
QString decodeProfileText(const QByteArray& data);

} // namespace platform
