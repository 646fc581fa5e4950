/*
 * Checks the platform folder helpers against Qt's standard locations and against a scratch tree.
 * The helpers covered are the special-folder lookup, the fixed list of protected system folders,
 * picking a default editor from a list of directories, and the facts a properties dialog shows for
 * a file. Each test that touches disk makes its own TempTree, so programs and files are created
 * only inside it.
 */
#include <gtest/gtest.h>

#include "platform/filepropertiesdialog.h"
#include "platform/systemfolders.h"
#include "support/tempdir.h"

#include <QFile>
#include <QStandardPaths>

using namespace platform;
using testing_support::TempTree;

TEST(SystemFolders, SpecialFolders)
{
    EXPECT_EQ(specialFolderPath(sfDocuments), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(specialFolderPath(sfDesktop), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    EXPECT_FALSE(specialFolderPath(sfDocuments).isEmpty());
    EXPECT_EQ(specialFolderPath(sfFavourites), QString());
    // An id that matches no known folder gives an empty string, the same as the unsupported
    // favourites folder.
    EXPECT_EQ(specialFolderPath(12345), QString());
}

TEST(SystemFolders, ProtectedFoldersHoldTheStandIns)
{
    const QStringList& p = protectedSystemFolders();
    // Every entry ends in a slash, so the system and program folders are looked up with one
    // appended.
    EXPECT_EQ(p.size(), 16);
    EXPECT_EQ(p.first(), QStringLiteral("/bin/"));
    EXPECT_EQ(p.last(), QStringLiteral("/var/"));
    for (const QString& f : p)
        EXPECT_TRUE(f.startsWith(QLatin1Char('/')) && f.endsWith(QLatin1Char('/'))) << f.toStdString();
    EXPECT_TRUE(p.contains(systemFolder() + QLatin1Char('/')));
    EXPECT_TRUE(p.contains(programFilesFolder() + QLatin1Char('/')));
}

TEST(SystemFolders, DefaultEditorIsTheFirstInstalledOne)
{
    TempTree t;
    // Writes a shell script and gives its owner the execute bit, which is what makes a file count
    // as an installed program.
    auto program = [&t](const QString& rel) {
        const QString path = t.write(rel, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const QString a = t.mkdir(QStringLiteral("a"));
    const QString b = t.mkdir(QStringLiteral("b"));
    // When neither directory holds a program, the bare name is returned, not a path.
    EXPECT_EQ(defaultEditorIn({a, b}), QStringLiteral("xdg-open"));
    const QString opener = program(QStringLiteral("b/xdg-open"));
    EXPECT_EQ(defaultEditorIn({a, b}), opener);
    program(QStringLiteral("a/pluma"));
    const QString kate = program(QStringLiteral("b/kate"));
    t.write(QStringLiteral("a/gedit"), "not executable");
    // Kate wins although pluma sits in the earlier directory, so the order of editor names decides
    // before directory order, and gedit without the execute bit is passed over.
    EXPECT_EQ(defaultEditorIn({a, b}), kate);
}

TEST(FileProperties, FactsOfAFileAndOfAMissingOne)
{
    TempTree t;
    const QString f = t.write(QStringLiteral("dir/report 1.txt"), "12345");
    const auto facts = filePropertiesFacts(f);
    // Facts come in a fixed order: name, folder, then size at index 3 ("5 " for the five bytes
    // written) and permissions at index 5.
    ASSERT_GE(facts.size(), 6);
    EXPECT_EQ(facts[0], qMakePair(QStringLiteral("Name"), QStringLiteral("report 1.txt")));
    EXPECT_EQ(facts[1].second, t.abs(QStringLiteral("dir")));
    EXPECT_EQ(facts[3].first, QStringLiteral("Size"));
    EXPECT_TRUE(facts[3].second.startsWith(QStringLiteral("5 "))) << facts[3].second.toStdString();
    EXPECT_EQ(facts[5].first, QStringLiteral("Permissions"));
    EXPECT_TRUE(facts[5].second.startsWith(QStringLiteral("rw"))) << facts[5].second.toStdString();
    // A missing file yields only two facts.
    EXPECT_EQ(filePropertiesFacts(t.abs(QStringLiteral("gone"))).size(), 2);
    FilePropertiesDialog dialog(f); // builds without a file manager or a display
    EXPECT_TRUE(dialog.windowTitle().contains(QStringLiteral("report 1.txt")));
}
