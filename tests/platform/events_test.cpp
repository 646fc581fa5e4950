#include <gtest/gtest.h>

#include "platform/events.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <thread>

using namespace platform;

TEST(PumpEvents, RunsPendingEventsAtMostEvery50Ms)
{
    int ran = 0;
    auto post = [&ran] { QMetaObject::invokeMethod(qApp, [&ran] { ++ran; }, Qt::QueuedConnection); };

    post();
    PumpEventsNow();
    EXPECT_EQ(ran, 1);

    const auto pumped = SteadyClock::now();
    post();
    PumpEvents(); // right after a pump: returns at once, the event waits
    if (SteadyClock::now() - pumped < std::chrono::milliseconds(40)) {
        EXPECT_EQ(ran, 1);
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    PumpEvents(); // the interval has passed
    EXPECT_EQ(ran, 2);
}
