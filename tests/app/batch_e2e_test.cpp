// Batch mode end to end: the real program, without a display, on a temporary tree, in a private
// home. Each case gives a settings file and checks the exit code, the files left (size, time and
// inode unchanged), the trash or destination and the log.

#include <gtest/gtest.h>

#include "support/casename.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The three facts compared before and after a run. A size of -1 is what stateOf leaves when lstat
// fails, and the checks read that as the file being gone.
struct FileState {
    qint64 size = -1;
    qint64 mtime = 0;
    ino_t ino = 0;
};

// Uses lstat, so a link is judged by itself and not by its target. On any failure the defaults
// stay: size -1, mtime 0, ino 0.
FileState stateOf(const QString& path)
{
    struct stat st {};
    FileState s;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        s.size = st.st_size;
        s.mtime = st.st_mtime;
        s.ino = st.st_ino;
    }
    return s;
}

// MissingPlugin: QT_QPA_PLATFORM names a platform plugin that does not exist.
enum class Setup { None, SizeOnlyStore, FileUnderKeep, Relative, Fifo, NoFile, MissingPlugin };

// One row of the end-to-end table: the settings text, the expected exit code, and what must be
// gone, trashed, copied or logged.
struct E2ECase {
    const char* name;
    const char* body;        // after the [Id] section; "%T" the searched tree, "%R" the root,
                             // "%L" 300 letters; a default [Search Path] unless given
    int exitCode;
    // Every file of the tree not listed here must keep its size, time and inode. An entry ending
    // in "/" names a folder that must no longer exist.
    QStringList gone;        // relative to %T
    // Compared, after sorting, with every file under the private home's Trash/files, so an empty
    // list demands an empty trash.
    QStringList trash;       // names in the trash
    // An empty string skips the destination check, so destContent is then not read.
    const char* destFolder;  // relative to %R, "" for none
    QStringList destContent; // relative to destFolder; "%t" is %T without its leading "/"
    QStringList log;         // texts the log holds
    Setup setup = Setup::None;
};
// Lets the test framework print a case through the shared helper.
void PrintTo(const E2ECase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

// Prepended whenever a case's body has no [Search Path] section of its own. Its %T is expanded
// together with the rest of the batch file.
const char* kDefaultPath = "[Search Path]\nPath1=%T/*.*;Yes;;;;Yes;No\n";

// The tree: two groups of same content (one alone in its folder), a same-name pair of other
// content, a same-size pair of other content, two empty files.
const QStringList kFiles = {"a/old/photo.jpg", "ab/photo_copy.jpg", "a/dup.txt",   "ab/dup.txt", "a/report.txt",
                            "ab/report.txt",   "a/big.bin",         "ab/big2.bin", "a/empty1.log", "ab/empty2.log"};

// Each test builds the same tree under m_t inside a fresh temporary root. The helpers write files
// with chosen times, expand placeholders and list folders.
class BatchE2E : public ::testing::TestWithParam<E2ECase> {
protected:
    // Creates the parent folders, writes the content and, when given, sets the modification time
    // from ISO text such as "2020-01-01T10:00:00". An empty `when` keeps the time the write gave.
    void write(const QString& rel, const QByteArray& content, const QString& when = {})
    {
        const QString p = m_t + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.flush(); // a later write would move the time again
        if (!when.isEmpty())
            f.setFileTime(QDateTime::fromString(when, Qt::ISODate), QFileDevice::FileModificationTime);
    }
    // QString::replace is case-sensitive by default, so %T and %t are distinct. With root /tmp/x,
    // %T becomes /tmp/x/t and %t becomes tmp/x/t, which is the form the tree takes when it is
    // rebuilt under a destination folder.
    QString expand(QString text) const
    {
        text.replace(QStringLiteral("%T"), m_t);
        text.replace(QStringLiteral("%R"), m_root.path());
        text.replace(QStringLiteral("%t"), m_t.mid(1));
        // 300 letters, enough to make a path value pass the 254-character limit that one case's
        // log text names.
        text.replace(QStringLiteral("%L"), QString(300, QLatin1Char('a')));
        return text;
    }
    // Lists every file, hidden and system ones included, under the folder and its subfolders, as
    // relative paths. Folders themselves are not listed. Sorting lets the comparison ignore the
    // iterator's order.
    static QStringList listUnder(const QString& folder)
    {
        QStringList out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(folder).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    // QTemporaryDir removes itself and its contents when the fixture is destroyed, so every case
    // starts from an empty root.
    QTemporaryDir m_root;
    // Set at the start of each test to root + "/t". It stays empty until then, so write and expand
    // must not be called earlier.
    QString m_t;
};

TEST_P(BatchE2E, RunsThePassAndExitsWithItsCode)
{
    const E2ECase& c = GetParam();
    ASSERT_TRUE(m_root.isValid());
    m_t = m_root.path() + QStringLiteral("/t");
    // The photo and dup pairs share content. Their older copies (2020) are the ones that
    // KEEP_NEWEST cases expect to be removed.
    const QByteArray photo(3000, 'p'), dup = "the same text in two places\n";
    // The two big files have the same size, 5000 bytes, and differ only in the last byte. A
    // size-only comparison would group them; an exact content comparison must not.
    QByteArray big1(5000, 'x'), big2(5000, 'x');
    big2[4999] = 'y';
    write(QStringLiteral("a/old/photo.jpg"), photo, QStringLiteral("2020-01-01T10:00:00"));
    write(QStringLiteral("ab/photo_copy.jpg"), photo, QStringLiteral("2022-01-01T10:00:00"));
    write(QStringLiteral("a/dup.txt"), dup, QStringLiteral("2020-06-01T10:00:00"));
    write(QStringLiteral("ab/dup.txt"), dup, QStringLiteral("2022-06-01T10:00:00"));
    // Same name in both folders, but different sizes (8 and 11 bytes), so only a same-name search
    // can pair them.
    write(QStringLiteral("a/report.txt"), "report A");
    write(QStringLiteral("ab/report.txt"), "report BBBB");
    write(QStringLiteral("a/big.bin"), big1);
    write(QStringLiteral("ab/big2.bin"), big2);
    write(QStringLiteral("a/empty1.log"), QByteArray());
    write(QStringLiteral("ab/empty2.log"), QByteArray());
    // The files checked before and after the run. The FileUnderKeep setup adds its extra file here
    // so it is checked too.
    QStringList files = kFiles;
    if (c.setup == Setup::FileUnderKeep) {
        // An even older copy of the photo (2019) inside ab/keep. The destination case uses ab/keep
        // as its destination, and this file must stay there unmarked.
        write(QStringLiteral("ab/keep/photo_old.jpg"), photo, QStringLiteral("2019-01-01T10:00:00"));
        files << QStringLiteral("ab/keep/photo_old.jpg");
    }
    const QString root = m_root.path();
    // Destination folders exist before the run. "Dest Mixed" contains a space and capitals.
    QDir(root).mkpath(QStringLiteral("Dest Mixed"));
    QDir(root).mkpath(QStringLiteral("Copies"));
    const QString home = root + QStringLiteral("/home");
    // XDG_RUNTIME_DIR points here. It gets mode 0700, the owner-only mode a runtime folder is
    // expected to have.
    QDir(home).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A stored options file comparing sizes only (SameDupFileCont=0). The checks at the end
    // require the same line to be there after the run.
    if (c.setup == Setup::SizeOnlyStore) {
        QDir(home).mkpath(QStringLiteral(".config/Varnelo"));
        QFile ini(home + QStringLiteral("/.config/Varnelo/Varnelo.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Options]\nSameDupFileCont=0\n");
    }

    QString body = QString::fromUtf8(c.body);
    if (!body.contains(QStringLiteral("[Search Path]")))
        body.prepend(QString::fromLatin1(kDefaultPath));
    const QString batchFile = root + QStringLiteral("/batch.ini");
    // A FIFO with no writer as the batch file. The case expects exit code 2 and "not found"
    // instead of a run that waits.
    if (c.setup == Setup::Fifo) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(batchFile).constData(), 0600), 0);
    } else {
        QFile f(batchFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Every batch file starts with the [Id] section, file type and version 3.1, followed by
        // the case's body with all placeholders expanded.
        f.write(expand(QStringLiteral("[Id]\nFile Type=Varnelo Batch\nVersion=3.1\n") + body).toUtf8());
    }
    // Recorded after every file is written and every time is set, so later differences come only
    // from the program.
    std::map<QString, FileState> before;
    for (const QString& f : files)
        before[f] = stateOf(m_t + QLatin1Char('/') + f);

    // The display variables are removed so the child cannot reach a display. MissingPlugin then
    // names a platform plugin that does not exist.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(v));
    if (c.setup == Setup::MissingPlugin)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform-plugin"));
    // Home, configuration, data, cache and runtime folders all lie inside the temporary root, so
    // the trash, options and log of the run can be inspected and vanish with it.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    QProcess p;
    p.setProcessEnvironment(env);
    // The working folder is the root, so the Relative case's "batch.ini" resolves to
    // root/batch.ini, as its log text %R/batch.ini expects.
    p.setWorkingDirectory(root);
    QStringList args;
    // Relative passes a lower-case switch with a relative name. NoFile passes the switch with
    // nothing after it and no further argument. Every other case passes capitals and the absolute
    // path in quotes.
    switch (c.setup) {
    case Setup::Relative: args << QStringLiteral("/batch:batch.ini"); break;
    case Setup::NoFile: args << QStringLiteral("/batch:"); break;
    default: args << QStringLiteral("/BATCH:\"") + batchFile + QLatin1Char('"');
    }
    p.start(QStringLiteral(VARNELO_BINARY), args);
    // The time limits bound a run that hangs (10 s to start, 60 s to end). The child is killed
    // before failing, so it does not outlive the test.
    ASSERT_TRUE(p.waitForStarted(10000));
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        FAIL() << "the program did not end within 60 s";
    }
    // The program's log is its standard error, read whole after the run has ended.
    const QString log = QString::fromLocal8Bit(p.readAllStandardError());
    // A crash is reported first, since the exit code of an abnormal end means nothing.
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(p.exitCode(), c.exitCode) << log.toStdString();

    // A listed file must make lstat fail. Every other file must match in size, time and inode, and
    // the inode check catches a file replaced by a copy of itself.
    for (const QString& f : files) {
        const FileState now = stateOf(m_t + QLatin1Char('/') + f);
        if (c.gone.contains(f)) {
            EXPECT_EQ(now.size, -1) << f.toStdString() << " is still there";
            continue;
        }
        const FileState& was = before[f];
        EXPECT_EQ(now.size, was.size) << f.toStdString();
        EXPECT_EQ(now.mtime, was.mtime) << f.toStdString();
        EXPECT_EQ(now.ino, was.ino) << f.toStdString();
    }
    // Folder entries are not in `files`, so the loop above never sees them. Here only those ending
    // in "/" are checked, with a plain existence test.
    for (const QString& g : c.gone) {
        if (g.endsWith(QLatin1Char('/'))) {
            EXPECT_FALSE(QFileInfo::exists(m_t + QLatin1Char('/') + g)) << g.toStdString();
        }
    }

    // Trash entries are compared by name relative to Trash/files, which is why case tables list
    // "photo.jpg" and not its path.
    QStringList trash;
    for (const QString& f : listUnder(home + QStringLiteral("/.local/share/Trash/files")))
        trash << f;
    QStringList wantTrash = c.trash;
    wantTrash.sort();
    EXPECT_EQ(trash, wantTrash);
    if (*c.destFolder) {
        QStringList want;
        for (const QString& d : c.destContent)
            want << expand(d);
        want.sort();
        EXPECT_EQ(listUnder(root + QLatin1Char('/') + QString::fromUtf8(c.destFolder)), want);
    }
    // Each expected text is expanded before the search, so paths in the table can use %T and %R.
    for (const QString& l : c.log)
        EXPECT_TRUE(log.contains(expand(l))) << "log lacks \"" << expand(l).toStdString() << "\":\n" << log.toStdString();
    // Every case, refused ones included, must log the end line carrying its own exit code.
    EXPECT_TRUE(log.contains(QStringLiteral("Batch: end: exit code %1").arg(c.exitCode))) << log.toStdString();
    if (c.setup == Setup::SizeOnlyStore) {
        QFile ini(home + QStringLiteral("/.config/Varnelo/Varnelo.ini"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_TRUE(ini.readAll().contains("SameDupFileCont=0"));
    }
}

#define KEEP_NEWEST "[Zovir Ozovuz - Duplicates]\nDate=older\nKeep at least one=newer\n"
// With no Destination line, the cases using this alone expect the removed files in the trash.
#define DELETE "[Removal]\nAction=delete\n"

// The exit codes the table expects: 0 for a completed run, 2 for refused settings, a refused
// switch or a FIFO batch file, 3 when the same-content check fails, and 4 for a permanent delete
// without the yes-to-all answer.
INSTANTIATE_TEST_SUITE_P(
    Table, BatchE2E,
    ::testing::Values(
        E2ECase{"trash keeping the newest", KEEP_NEWEST DELETE, 0, {"a/old/photo.jpg", "a/dup.txt"},
                {"photo.jpg", "dup.txt"}, "", {}, {"trash %T/a/old/photo.jpg: done", "same-content check passed"}},
        E2ECase{"permanent delete with emptied folders",
                KEEP_NEWEST DELETE "Destination=Delete Permanently\nRemove empty directories=yes\n"
                                   "Response Yes to All=Yes\n",
                0, {"a/old/photo.jpg", "a/dup.txt", "a/old/"}, {}, "", {}, {"removed the emptied folder %T/a/old"}},
        E2ECase{"move with structure to a mixed-case destination",
                KEEP_NEWEST "[Removal]\nAction=Move\nDestination=%R/Dest Mixed\nDirectory Structure=Yes\n", 0,
                {"a/old/photo.jpg", "a/dup.txt"}, {}, "Dest Mixed",
                {"%t/a/old/photo.jpg", "%t/a/dup.txt"}, {"move %T/a/dup.txt: done -> %R/Dest Mixed/%t/a/dup.txt"}},
        E2ECase{"copy", KEEP_NEWEST "[Removal]\nAction=COPY\nDestination=%R/Copies\n", 0, {}, {}, "Copies",
                {"photo.jpg", "dup.txt"}, {"copy %T/a/old/photo.jpg: done"}},
        E2ECase{"bad pattern", KEEP_NEWEST "Pattern=*.jpg;[abc\n" DELETE, 2, {}, {}, "", {},
                {"refused: [Zovir Ozovuz - Duplicates] Pattern=*.jpg;[abc"}},
        E2ECase{"empty folder to mark", "[Zovir Ozovuz - Duplicates]\nFolder1=\n" DELETE, 2, {}, {}, "", {},
                {"Folder1=: the folder is empty"}},
        // Without the trailing "/", "a" would also cover "ab": every copy marked, none removable.
        E2ECase{"folder a without ab", "[Zovir Ozovuz - Duplicates]\nFolder1=%T/a\n" DELETE, 0,
                {"a/old/photo.jpg", "a/dup.txt"}, {"photo.jpg", "dup.txt"}, "", {}, {"marked 2 of 4 rows in list 1"}},
        E2ECase{"keep yes", "[Zovir Ozovuz - Duplicates]\nFolder1=%T\nKeep at least one=Yes\n" DELETE, 0,
                {"a/old/photo.jpg", "a/dup.txt"}, {"photo.jpg", "dup.txt"}, "", {}, {}},
        E2ECase{"keep older", "[Zovir Ozovuz - Duplicates]\nFolder1=%T\nKeep at least one=Older\n" DELETE, 0,
                {"ab/photo_copy.jpg", "ab/dup.txt"}, {"photo_copy.jpg", "dup.txt"}, "", {}, {}},
        E2ECase{"keep newest is refused", "[Zovir Ozovuz - Duplicates]\nFolder1=%T\nKeep at least one=newest\n" DELETE,
                2, {}, {}, "", {}, {"part 1 \"newest\""}},
        E2ECase{"maybe", "[Search Options]\nHidden Folders And Files=maybe\n" KEEP_NEWEST DELETE, 2, {}, {}, "", {},
                {"Hidden Folders And Files=maybe: must be \"yes\" or \"no\""}},
        E2ECase{"lower-case yes excludes",
                "[Search Path]\nPath1=%T/*.*;Yes;;;;Yes;No\nPath2=%T/ab/*.*;Yes;;;;;yes\n" KEEP_NEWEST DELETE, 0, {},
                {}, "", {}, {"row 2: exclude %T/ab/*.*"}},
        E2ECase{"gap before an exclusion",
                "[Search Path]\nPath1=%T/*.*;Yes;;;;Yes;No\nPath3=%T/ab/*.*;Yes;;;;;Yes\n" KEEP_NEWEST DELETE, 2, {},
                {}, "", {}, {"Path3="}},
        E2ECase{"kept file marked in the same-name list",
                KEEP_NEWEST "[Zovir Ozovuz - Same File Name]\nFolder1=%T/ab\n" DELETE, 3, {}, {}, "", {},
                {"same-content check failed for 1 group(s)", "%T/ab/dup.txt"}},
        E2ECase{"shred", KEEP_NEWEST "[Removal]\nAction=Shred\n", 2, {}, {}, "", {}, {"Action=Shred"}},
        E2ECase{"move without destination", KEEP_NEWEST "[Removal]\nAction=move\n", 2, {}, {}, "", {},
                {"Destination=: no destination folder was given"}},
        E2ECase{"no file named", KEEP_NEWEST DELETE, 2, {}, {}, "", {}, {"names no batch settings file"},
                Setup::NoFile},
        E2ECase{"a value of 300 characters", "[Search Path]\nPath1=%T/%L/*.*;Yes;;;;Yes;No\n" KEEP_NEWEST DELETE, 2,
                {}, {}, "", {}, {"longer than 254 characters"}},
        E2ECase{"contents compared although the store compares sizes", KEEP_NEWEST DELETE, 0,
                {"a/old/photo.jpg", "a/dup.txt"}, {"photo.jpg", "dup.txt"}, "", {}, {}, Setup::SizeOnlyStore},
        E2ECase{"destination inside the searched folder", KEEP_NEWEST "[Removal]\nAction=move\nDestination=%T/ab/keep\n",
                0, {"a/old/photo.jpg", "a/dup.txt"}, {}, "t/ab/keep", {"photo_old.jpg", "photo.jpg", "dup.txt"},
                {"%T/ab/keep/photo_old.jpg already lies under the destination: unmarked"}, Setup::FileUnderKeep},
        E2ECase{"no yes to all", KEEP_NEWEST DELETE "Destination=delete permanently\n", 4, {}, {}, "", {},
                {"deleted permanently", "-> No"}},
        E2ECase{"relative path", KEEP_NEWEST DELETE, 0, {"a/old/photo.jpg", "a/dup.txt"}, {"photo.jpg", "dup.txt"}, "",
                {}, {"settings %R/batch.ini"}, Setup::Relative},
        E2ECase{"fifo", "", 2, {}, {}, "", {}, {"not found"}, Setup::Fifo},
        E2ECase{"no platform plugin", KEEP_NEWEST DELETE, 0, {"a/old/photo.jpg", "a/dup.txt"},
                {"photo.jpg", "dup.txt"}, "", {}, {"no display", "trash %T/a/dup.txt: done"}, Setup::MissingPlugin}),
    testing_support::CaseName());

} // namespace
