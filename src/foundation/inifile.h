#pragma once
// cInifile: reads values of one INI file, a property bag over the profile-string reader.
//
// The caller sets the file, the section, the key and a default, then reads value(). The file is
// not held open: each read goes to the file anew. The properties keep their values between
// reads, so changing only the key reads another key of the same section with the same default.
// Reading rules (case-insensitive names, first match wins, quotes and blanks dropped, 254
// characters at most) are those of platform/profilestring.h.

#include <QString>

class cInifile {
public:
    void Default(const QString& defaultValue) { m_default = defaultValue; }
    void Path(const QString& path) { m_path = path; }
    QString Path() const { return m_path; }
    void key(const QString& name) { m_key = name; }
    void Section(const QString& section) { m_section = section; }

    // The value of the key: at most 254 characters; an empty text when the key is present
    // with nothing after its "="; the default when the key, its section or the file is missing
    // or the file cannot be read.
    QString value() const;

    // True when the last value() was longer than 254 characters and came back cut.
    bool wasCut() const { return m_wasCut; }

    // True when the last value() found the key (false: the default was given).
    bool wasFound() const { return m_wasFound; }

private:
    QString m_path;
    QString m_key;
    QString m_section;
    QString m_default;
    mutable bool m_wasCut = false;
    mutable bool m_wasFound = false;
};
