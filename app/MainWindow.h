#pragma once

#include "app/DisplayEventWake.h"
#include "app/WindowDestroyWatch.h"
#include "ui/ContentComp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The main window: 650 x 400 and no other size, close button only, titled
    after the firmware image, holding the updater panel, with the keyboard
    focus on the panel's output list when it opens. Closing it stops the
    upload first, then asks once for the program to quit; so does another
    program that destroys it. */
class MainWindow : public juce::DocumentWindow
{
public:
    using QuitRequest = UpdateRun::QuitRequest;

    /** Shows the panel in a window centred on the screen; requestQuit is
        called when the user closes it (tests count the calls). */
    explicit MainWindow (std::unique_ptr<ContentComp> panel,
                         QuitRequest requestQuit = UpdateRun::askApplicationToQuit());
    ~MainWindow() override;

    void closeButtonPressed() override;

    ContentComp& getContent() noexcept { return content; }

private:
    QuitRequest requestQuit;
    ContentComp& content; // owned by the window (setContentOwned)
    DisplayEventWake eventWake { *this };
    std::unique_ptr<WindowDestroyWatch> destroyWatch; // of the window JUCE shows, once it shows it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
