// Work off the window's thread: what the work posts and asks runs on the window's thread in
// the order given while that thread goes on handling its events, and a failure comes back to
// its caller.

#include <gtest/gtest.h>

#include "platform/workrunner.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <stdexcept>
#include <thread>

using platform::WorkRunner;

namespace {

bool onWindowThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

TEST(WorkRunner, PostsAndCallsRunOnTheWindowThreadInOrderWhileItHandlesEvents)
{
    WorkRunner runner;
    QStringList seen;
    bool workOffWindow = false, allOnWindow = true;
    int timerFired = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++timerFired; });
    timer.start();
    int answer = 0;
    runner.Run([&] {
        workOffWindow = !onWindowThread();
        for (int i = 0; i < 3000; ++i)
            runner.Post([&, i] {
                allOnWindow = allOnWindow && onWindowThread();
                if (i % 1000 == 0)
                    seen << QString::number(i);
            });
        runner.Call([&] {
            allOnWindow = allOnWindow && onWindowThread();
            seen << QStringLiteral("call");
            answer = 42;
        });
        // The work goes on with what the window's thread answered.
        seen << QStringLiteral("after %1").arg(answer);
        // Long enough for the window's timer to fire while the work runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        runner.Post([&] { seen << QStringLiteral("last"); });
    });
    timer.stop();
    EXPECT_TRUE(workOffWindow);
    EXPECT_TRUE(allOnWindow);
    EXPECT_EQ(seen, (QStringList{"0", "1000", "2000", "call", "after 42", "last"}));
    EXPECT_GT(timerFired, 0);
    EXPECT_FALSE(runner.Running());
}

TEST(WorkRunner, AFailureOfTheWorkOrOfACallComesBackToItsCaller)
{
    WorkRunner runner;
    bool caughtInWork = false;
    EXPECT_THROW(runner.Run([&] {
        try {
            runner.Call([] { throw std::runtime_error("in the window"); });
        } catch (const std::runtime_error&) {
            caughtInWork = true;
        }
        throw std::length_error("in the work");
    }),
                 std::length_error);
    EXPECT_TRUE(caughtInWork);
    // The runner is ready for the next run.
    bool ran = false;
    runner.Run([&] { ran = !onWindowThread(); });
    EXPECT_TRUE(ran);
}

} // namespace
