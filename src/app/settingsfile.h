#pragma once
// The settings store's file: reading it safely, the INI text in memory, and writing it whole.
//
// File format (what the program writes, and what earlier versions wrote through Qt's INI
// settings): UTF-8 text, lines ending in LF (CR LF read too). "[name]" starts a section; a line
// "key=value" holds a value; lines starting with ";" or "#", blank lines and anything else are
// kept as they stand and mean nothing. Section and key names escape every character other than
// letters, digits, "_", "-" and "." as "%XX" (up to U+00FF) or "%UXXXX". A value is written
// as IniEscaped() gives it (quoted when it holds ";", "," or "=" or has outer blanks; backslash
// escapes for quotes, backslashes and control characters); a value that begins with "@" gets a
// second "@". A value that is not in that form (one written by hand) is taken as it stands,
// outer blanks aside. When a key stands twice in a section, the last line counts.
//
// Lines the program does not change are written back byte for byte: hand-written values,
// comments and unknown sections survive a save.

#include <QByteArray>
#include <QString>
#include <vector>

// The INI text of the store in memory: its lines, each section header and key line parsed.
class SettingsFile {
public:
    SettingsFile() = default;
    // Parses bytes (a leading UTF-8 byte order mark is skipped).
    explicit SettingsFile(const QByteArray& bytes);

    // The value of section/key as the program reads it; false when there is no such key, or
    // when it holds the writer's mark of an invalid value ("@Invalid()").
    bool value(const QString& section, const QString& key, QString& text) const;
    bool contains(const QString& section, const QString& key) const;
    // Sets the value of the key's last line, or adds a line at the end of the section (the
    // section at the end of the file when there is none).
    void setValue(const QString& section, const QString& key, const QString& text);
    // Removes every line of the section, its headers included.
    void removeSection(const QString& section);

    QByteArray bytes() const;

private:
    struct Line {
        enum class Kind { Section, Key, Other } kind = Kind::Other;
        QByteArray text;  // the line as it stands, without its line end
        QString name;     // Section: the section's name; Key: the key's name
        QString section;  // Key: the section it stands in ("" before the first header)
        QByteArray raw;   // Key: the text after "=", outer blanks removed
    };
    static Line parseLine(const QByteArray& text, const QString& section);
    // The index of the last line of section/key, or -1.
    qsizetype find(const QString& section, const QString& key) const;

    std::vector<Line> m_lines;
};

// A text as the store's INI writer puts it after "=": quoted when it holds ";", "," or "=" or
// starts or ends with a blank; backslash escapes for quotes, backslashes and control characters.
QString IniEscaped(const QString& text);

// A section or key name as the file writes it, and back.
QByteArray IniEscapedKey(const QString& name);
QString IniUnescapedKey(const QByteArray& escaped);

// A value as the file writes it after "=", and the value a line's raw text stands for.
QByteArray IniValueText(const QString& text);
// False for the writer's mark of an invalid value.
bool IniValueOf(const QByteArray& raw, QString& text);

// What reading the store's file found.
struct StoreFileRead {
    enum class State {
        Missing,    // no file (yet): the defaults; the file is made on the first save
        Regular,    // read: bytes hold the whole file
        NotRegular, // a folder, FIFO, socket, device or a link to one or to nothing: not used
        Unreadable, // it could not be read (no permission, a read error, too large): not used
    } state = State::Missing;
    QByteArray bytes;
    QString reason; // why it is not used ("" for Missing and Regular)
};

// The largest store file that is read (a settings file is a few kilobytes; a larger file at that
// place is not one, and is neither read into memory nor written over).
constexpr qint64 kMaxStoreFileSize = 16 * 1024 * 1024;

// Reads the file at path only when it is a regular file (or a link to one): the path is
// looked at without opening it, then opened without blocking and without becoming the
// controlling terminal, checked again on the open descriptor (it may have been swapped in
// between) and read from that descriptor. A FIFO, a device or a socket is never opened.
StoreFileRead ReadStoreFile(const QString& path);

// Writes bytes whole in place of the file at path (through a link to a regular file, keeping
// the link), making its folder when needed. "" on success, else why not. A path that is not a
// regular file or missing is refused.
QString WriteStoreFile(const QString& path, const QByteArray& bytes);
