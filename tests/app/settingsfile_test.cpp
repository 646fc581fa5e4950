// The settings file and paths whose bytes are not UTF-8: a folder named in Latin-1 (or any
// stray byte) is read from the file, kept and written back as the very bytes it has.

#include <gtest/gtest.h>

#include "app/settingsstore.h"
#include "platform/nativepath.h"
#include "support/tempdir.h"

using platform::fromNative;
using platform::toNative;

// A path written by hand or by an earlier run, then saved again by a store that changed
// something else; and a path the program sets itself and reads back in a new store.
TEST(SettingsFileBytes, PathsThatAreNotUtf8RoundTrip)
{
    testing_support::TempTree t;
    ASSERT_TRUE(t.isValid());
    const QString ini = t.abs(QStringLiteral("Varnelo.ini"));
    const QByteArray latin1 = "/data/\xe9t\xe9/";        // Latin-1, not UTF-8
    const QByteArray mixed = "/d/caf\xc3\xa9 \xff\xfe;x/"; // valid UTF-8, stray bytes, a ";"
    const QByteArray text = "[PathHistory]\n0=" + latin1 + "\n1=/plain/\n";
    t.write(QStringLiteral("Varnelo.ini"), text);
    {
        SettingsStore store(ini);
        EXPECT_EQ(store.value(SettingsStore::secPathHistory, QStringLiteral("0")), fromNative(latin1));
        EXPECT_EQ(toNative(store.value(SettingsStore::secPathHistory, QStringLiteral("0"))), latin1);
        EXPECT_EQ(store.value(SettingsStore::secPathHistory, QStringLiteral("1")), QStringLiteral("/plain/"));
        // The value read, set again as it came: the line keeps its bytes.
        store.setValue(SettingsStore::secPathHistory, QStringLiteral("0"),
                       store.value(SettingsStore::secPathHistory, QStringLiteral("0")));
        store.setValue(SettingsStore::secPathHistory, QStringLiteral("2"), fromNative(mixed));
        ASSERT_TRUE(store.sync());
    }
    EXPECT_EQ(ReadStoreFile(ini).bytes, text + "2=\"" + mixed + "\"\n");
    SettingsStore again(ini);
    EXPECT_EQ(toNative(again.value(SettingsStore::secPathHistory, QStringLiteral("0"))), latin1);
    EXPECT_EQ(toNative(again.value(SettingsStore::secPathHistory, QStringLiteral("2"))), mixed);
}
