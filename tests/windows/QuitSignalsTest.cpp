// The console's control events end the program as its close button does:
// on the message thread, once however many come; a console that closes is
// held until the program ends by itself.
#include "app/QuitSignals.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <windows.h>

namespace
{
// Takes what the updater's handler leaves: Wine's own handler would end the
// whole test run, with status 0.
BOOL WINAPI takeLeftOverEvent (DWORD) { return TRUE; }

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

    // Gone: Windows' own handling, which never reaches a destroyed instance.
    EXPECT_EQ (QuitSignals::takeConsoleEvent (CTRL_C_EVENT), FALSE);
}

TEST (QuitSignals, HearsCtrlCOnItsConsole)
{
    // Under Wine a run whose streams are not a terminal sits on a console
    // without a window, which passes no events on: it gets one of its own.
    const bool consoleOfItsOwn = GetConsoleWindow() == nullptr && FreeConsole() && AllocConsole();
    SetConsoleCtrlHandler (takeLeftOverEvent, TRUE);
    int quits = 0;

    {
        // Called before the handlers set earlier.
        QuitSignals signals ([&quits] { ++quits; }, {});
        EXPECT_TRUE (GenerateConsoleCtrlEvent (CTRL_C_EVENT, 0)) << GetLastError();
        EXPECT_TRUE (pumpUntil ([&quits] { return quits > 0; }));
    }

    SetConsoleCtrlHandler (takeLeftOverEvent, FALSE);

    if (consoleOfItsOwn)
        FreeConsole();
}
