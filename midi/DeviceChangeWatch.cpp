#include "midi/DeviceChangeWatch.h"

#include <windows.h>

// After windows.h, whose types it uses.
#include <dbt.h>

struct DeviceChangeWatch::Native
{
    HWND window = nullptr;
};

namespace
{
const wchar_t* const watchWindowClassName = L"NimboSwUpdaterDeviceChangeWatch";

LRESULT CALLBACK watchWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DEVICECHANGE
        && (wParam == DBT_DEVNODES_CHANGED || wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE))
    {
        if (auto* onChange = reinterpret_cast<std::function<void()>*> (GetWindowLongPtrW (window, GWLP_USERDATA)))
            (*onChange)();

        return TRUE;
    }

    return DefWindowProcW (window, message, wParam, lParam);
}

ATOM registerWatchWindowClass()
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof (windowClass);
    windowClass.lpfnWndProc = watchWindowProc;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = watchWindowClassName;
    return RegisterClassExW (&windowClass);
}
} // namespace

DeviceChangeWatch::DeviceChangeWatch (std::function<void()> onChangeToCall)
    : onChange (std::move (onChangeToCall)), native (std::make_unique<Native>())
{
    // Once for the process, which keeps it to its end.
    static const bool registered = registerWatchWindowClass() != 0;

    if (! registered)
        return;

    // No parent, so that broadcasts reach it; never shown, and a tool window
    // in case anything shows it, so that no task bar lists it.
    native->window = CreateWindowExW (WS_EX_TOOLWINDOW, watchWindowClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                      nullptr, GetModuleHandleW (nullptr), nullptr);

    if (native->window != nullptr)
        SetWindowLongPtrW (native->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (&onChange));
}

DeviceChangeWatch::~DeviceChangeWatch()
{
    if (native->window != nullptr)
        DestroyWindow (native->window);
}

void* DeviceChangeWatch::getWindowHandle() const noexcept { return native->window; }
