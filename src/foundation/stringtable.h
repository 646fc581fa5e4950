#pragma once
// The built-in string table: every user-visible text by number. One table is compiled into
// each build (resources/strings/<language>.txt); entry 10 holds the build's language code.
//
// File format: UTF-8, one entry per line, "<number>=<text>". The text is everything after the
// first "=" up to the end of the line, blanks included; a trailing CR is dropped. Lines that are
// empty or start with "#" are comments. A backslash followed by "n" stays as those two
// characters in the table (LoadResStringCrLf turns it into CR LF).

#include <QHash>
#include <QString>
#include <stdexcept>

// Thrown by LoadResString for a number that has no entry.
class StringTableError : public std::runtime_error {
public:
    explicit StringTableError(int id);
    int id() const { return m_id; }
private:
    int m_id;
};

// The text of entry id. Throws StringTableError when there is none.
QString LoadResString(int id);

// The text of entry id, or fallback when there is none. Never throws: for failure paths.
QString LoadResStringOr(int id, const QString& fallback = QString());

bool HasResString(int id);

namespace stringtable {

// Parses a table in the file format above. Lines that are not entries are skipped.
QHash<int, QString> parse(const QByteArray& data);

// Replaces the table for the rest of the run (tests, e.g. a small "Jp" table). An empty hash
// puts the built-in table back.
void install(const QHash<int, QString>& table);

// The built-in table, as compiled into the binary.
const QHash<int, QString>& builtIn();

} // namespace stringtable
