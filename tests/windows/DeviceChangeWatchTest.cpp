#include "midi/DeviceChangeWatch.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <windows.h>

// After windows.h, whose types it uses.
#include <dbt.h>

TEST (DeviceChangeWatch, HearsWhatWindowsTellsEveryWindowWhenADeviceComesOrGoes)
{
    int heard = 0;
    DeviceChangeWatch watch ([&heard] { ++heard; });
    ASSERT_NE (watch.getWindowHandle(), nullptr);

    // As Windows broadcasts it to the top-level windows, which a
    // message-only window is not.
    DWORD_PTR answer = 0;
    SendMessageTimeoutW (HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    EXPECT_TRUE (pumpUntil ([&heard] { return heard > 0; }));
}
