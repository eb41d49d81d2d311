// The console's control events end the program as its close button does:
// on the message thread, once however many come; a console that closes is
// held until the program ends by itself. Under Wine only Ctrl+C can be
// raised, which the .exe's own test does (troubled-service.sh); here the
// handler is called as Windows calls it.
#include "app/QuitSignals.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <windows.h>

namespace
{
bool returnsInTime (std::future<int>& handler)
{
    return handler.wait_for (std::chrono::seconds (5)) == std::future_status::ready && handler.get() == TRUE;
}
} // namespace

TEST (QuitSignals, ConsoleEventsQuitOnceOnTheMessageThread)
{
    const struct
    {
        DWORD event;
        bool heldUntilTheProcessEnds;
    } rows[] = { { CTRL_C_EVENT, false },
                 { CTRL_BREAK_EVENT, false },
                 { CTRL_CLOSE_EVENT, true },
                 { CTRL_LOGOFF_EVENT, true },
                 { CTRL_SHUTDOWN_EVENT, true } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "event " << row.event);
        int quits = 0;
        // A quit off the message thread counts as many.
        QuitSignals signals ([&quits] { quits += juce::MessageManager::existsAndIsCurrentThread() ? 1 : 100; }, {});

        // As Windows calls it, on threads of its own.
        const auto raise = [&row] { return QuitSignals::takeConsoleEvent (row.event); };
        auto first = std::async (std::launch::async, raise);
        auto second = std::async (std::launch::async, raise);
        EXPECT_TRUE (pumpUntil ([&quits] { return quits > 0; }));

        if (row.heldUntilTheProcessEnds)
        {
            // Either may be the one that handed the quit over.
            for (auto* handler : { &first, &second })
                EXPECT_EQ (handler->wait_for (std::chrono::milliseconds (100)), std::future_status::timeout);

            QuitSignals::releaseHeldConsoleEvents();
        }

        EXPECT_TRUE (returnsInTime (first));
        EXPECT_TRUE (returnsInTime (second));
        pumpPostedMessages();
        EXPECT_EQ (quits, 1);
    }

    // Gone: what comes now is left to the handler that holds events until
    // an instance listens (or to Windows'), never to a destroyed instance.
    EXPECT_EQ (QuitSignals::takeConsoleEvent (CTRL_C_EVENT), FALSE);
}
