// A window step that fails is skipped, and what it swallowed goes to the event log.

#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "search/eventlog.h"
#include "shell/skiponfailure.h"
#include "support/tempdir.h"

#include <QFile>

#include <new>
#include <stdexcept>

using testing_support::TempTree;

TEST(SkipOnFailure, LogsWhatItSwallowedAndTheNextStepRuns)
{
    TempTree tree;
    const QString logPath = tree.abs(QStringLiteral("Varnelo.log"));
    ASSERT_TRUE(eventLog().Open(logPath));
    int ran = 0;
    skipOnFailure([] { throw AppError(errFileNotFound, QStringLiteral("x")); });
    skipOnFailure([] { throw std::bad_alloc(); });
    skipOnFailure([] { throw 3; });
    skipOnFailure([&] { ++ran; });
    eventLog().Close();
    EXPECT_EQ(ran, 1);

    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList messages;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            messages << QString::fromUtf8(line).section(QLatin1Char('\t'), 1);
    EXPECT_EQ(messages, (QStringList{
                            QStringLiteral("Error 53: File not found - a window step was skipped."),
                            QStringLiteral("Error 7: Out of memory - a window step was skipped."),
                            QStringLiteral("A window step failed and was skipped."),
                        }));
}
