// The command line: what is accepted, and the real program answering --help, --version and an
// unknown switch before it makes any application object, without a display.

#include <gtest/gtest.h>

#include "app/programargs.h"
#include "support/casename.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// One row of the argument table: the arguments, the action CheckProgramArgs must choose, and a
// piece of text its error must contain. An empty piece is contained in any text, so for accepted
// cases the error text is not checked at all.
struct ArgsCase {
    const char* name;
    QStringList args;
    ProgramArgs::Action action;
    const char* error; // part of the refusal
};
// Found by argument-dependent lookup, so gtest prints a failing case through PrintCase instead of
// dumping the struct's bytes.
void PrintTo(const ArgsCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

class ProgramArgsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ProgramArgsTest, AcceptsWhatTheProgramKnowsAndRefusesTheRest)
{
    const ArgsCase& c = GetParam();
    // Only the parsing is tested here; no process is started and no application object is made.
    const ProgramArgs a = CheckProgramArgs(c.args);
    // Both sides are cast to int so that a mismatch prints as two numbers rather than as an enum
    // gtest may not know how to show.
    EXPECT_EQ(int(a.action), int(c.action));
    EXPECT_TRUE(a.error.contains(QLatin1String(c.error))) << a.error.toStdString();
}

using A = ProgramArgs::Action;
// The order of arguments matters in one case: "--version" before "--help" still gives Help.
// "/batch:" without a file is accepted, but the same switch followed by a file and one more
// argument is refused, and its error names the extra argument.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramArgsTest,
    ::testing::Values(ArgsCase{"nothing", {}, A::Run, ""},
                      ArgsCase{"batch", {"/batch:/tmp/a.ini"}, A::Run, ""},
                      ArgsCase{"batch in capitals, quoted", {"/BATCH:\"/tmp/a b.ini\""}, A::Run, ""},
                      ArgsCase{"batch file as the next argument", {"/batch:", "a.ini"}, A::Run, ""},
                      ArgsCase{"batch without a file", {"/batch:"}, A::Run, ""},
                      ArgsCase{"toolkit options", {"-style", "fusion", "--reverse", "-session=x", "-platform", "xcb"},
                               A::Run, ""},
                      ArgsCase{"help", {"--help"}, A::Help, ""},
                      ArgsCase{"h", {"-h"}, A::Help, ""},
                      ArgsCase{"slash question mark", {"/?"}, A::Help, ""},
                      ArgsCase{"help wins over version", {"--version", "--help"}, A::Help, ""},
                      ArgsCase{"version", {"--version"}, A::Version, ""},
                      ArgsCase{"unknown dash switch", {"--bogus"}, A::Refuse, "Unknown switch \"--bogus\""},
                      ArgsCase{"unknown slash switch", {"/delete:all"}, A::Refuse, "Unknown switch \"/delete:all\""},
                      ArgsCase{"a stray argument", {"/tmp/a.ini"}, A::Refuse, "Unexpected argument \"/tmp/a.ini\""},
                      ArgsCase{"batch twice", {"/batch:a.ini", "/batch:b.ini"}, A::Refuse, "given twice"},
                      ArgsCase{"batch file then more", {"/batch:", "a.ini", "b.ini"}, A::Refuse, "\"b.ini\""},
                      ArgsCase{"toolkit option without its value", {"-style"}, A::Refuse, "needs a value"}),
    testing_support::CaseName());

// One run of the real binary. An empty out or err means that stream must stay empty; a non-empty
// one means the stream must be non-empty and contain it.
struct RunCase {
    const char* name;
    QStringList args;
    int exitCode;
    const char* out; // on standard output ("" for nothing)
    const char* err; // on standard error ("" for nothing)
};
void PrintTo(const RunCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

class ProgramRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(ProgramRunTest, AnswersWithoutADisplay)
{
    const RunCase& c = GetParam();
    // A fresh temporary home and XDG folders, so that any settings or log the program wrote would
    // show up under it and be caught by the checks at the end.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // All display variables are removed, so a run that tried to open a window would fail instead
    // of passing by accident.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(v));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    QProcess p;
    p.setProcessEnvironment(env);
    // VARNELO_BINARY names the program to run; the arguments are passed without a shell.
    p.start(QStringLiteral(VARNELO_BINARY), c.args);
    ASSERT_TRUE(p.waitForStarted(10000));
    // A program that hangs is killed and reaped before the failure, so the test never waits
    // forever or leaves a process behind.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        FAIL() << "the program did not end";
    }
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // A crash is reported first, since its exit code would mean nothing.
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), c.exitCode) << err.toStdString();
    // !*c.out is true only for an empty expectation, so this demands an empty output exactly when
    // none is expected.
    EXPECT_EQ(out.isEmpty(), !*c.out) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String(c.out))) << out.toStdString();
    if (c.args == QStringList{QStringLiteral("--version")}) {
        // For a bare --version the whole output must equal VersionText, not merely contain the
        // expected piece.
        EXPECT_EQ(out, VersionText());
    }
    EXPECT_EQ(err.isEmpty(), !*c.err) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String(c.err))) << err.toStdString();
    // Nothing was made in the home: no settings, no log.
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/.config")));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/.local")));
}

// An unknown switch ends with exit code 2, writes only to standard error, and the message also
// names the /batch:FILE usage, even when the unknown switch follows a valid batch switch.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramRunTest,
    ::testing::Values(RunCase{"help", {"--help"}, 0, "/batch:FILE", ""},
                      RunCase{"h", {"-h"}, 0, "Usage: varnelo", ""},
                      RunCase{"version", {"--version"}, 0, "Varnelo ", ""},
                      RunCase{"unknown switch", {"--bogus"}, 2, "", "Unknown switch \"--bogus\""},
                      RunCase{"unknown switch names the batch switch", {"-x"}, 2, "", "/batch:FILE"},
                      RunCase{"unknown switch beside a batch switch", {"/batch:/nowhere.ini", "/force:yes"}, 2, "",
                              "Unknown switch \"/force:yes\""}),
    testing_support::CaseName());

} // namespace
