/*
 * Checks cInifile, a reader whose path, section, key and default are set one by one and kept
 * between reads. Each value() call then reads the file anew with whatever is set at that moment,
 * and wasFound and wasCut report on the last read.
 */
#include <gtest/gtest.h>

#include "foundation/inifile.h"
#include "support/tempdir.h"

TEST(cInifile, PropertiesPersistBetweenReads)
{
    testing_support::TempTree t;
    const QString path = t.write(QStringLiteral("batch.ini"),
                                 "[Id]\r\nFile Type=Varnelo Batch\r\nVersion=3.1\r\n[Removal]\r\nMode=\r\n");
    cInifile ini;
    ini.Path(path);
    EXPECT_EQ(ini.Path(), path);
    ini.Section(QStringLiteral("Id"));
    ini.key(QStringLiteral("File Type"));
    ini.Default(QStringLiteral("No"));
    EXPECT_EQ(ini.value(), QStringLiteral("Varnelo Batch"));
    EXPECT_TRUE(ini.wasFound());
    // Only the key changes: section and default stay.
    ini.key(QStringLiteral("version"));
    // "version" finds the file's "Version", so key lookup ignores case here.
    EXPECT_EQ(ini.value(), QStringLiteral("3.1"));
    ini.key(QStringLiteral("Missing"));
    EXPECT_EQ(ini.value(), QStringLiteral("No"));
    EXPECT_FALSE(ini.wasFound());
    ini.Section(QStringLiteral("Removal"));
    ini.key(QStringLiteral("Mode"));
    // A key that is present but empty counts as found and gives an empty string, not the default
    // "No".
    EXPECT_EQ(ini.value(), QString());
    EXPECT_TRUE(ini.wasFound());
    // Each read goes to the file anew.
    t.write(QStringLiteral("batch.ini"), "[Removal]\nMode=Recycle\n");
    EXPECT_EQ(ini.value(), QStringLiteral("Recycle"));
    ini.Path(t.abs(QStringLiteral("gone.ini")));
    // A path that does not exist also falls back to the default.
    EXPECT_EQ(ini.value(), QStringLiteral("No"));
}

TEST(cInifile, LongValueIsCutTo254AndSaysSo)
{
    testing_support::TempTree t;
    const QByteArray longValue(300, 'p');
    cInifile ini;
    // Long holds 300 characters and Short exactly 254: only the first is cut to 254 and flagged.
    ini.Path(t.write(QStringLiteral("b.ini"), "[S]\nLong=" + longValue + "\nShort=" + longValue.left(254) + "\n"));
    ini.Section(QStringLiteral("S"));
    ini.key(QStringLiteral("Long"));
    EXPECT_EQ(ini.value(), QString::fromLatin1(longValue.left(254)));
    EXPECT_TRUE(ini.wasCut());
    ini.key(QStringLiteral("Short"));
    EXPECT_EQ(ini.value().size(), 254);
    EXPECT_FALSE(ini.wasCut());
}
