#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The frame of a help window: a top-level window whose close button and
    Escape only hide it, so the program keeps running and the window can be
    shown again. */
class HelpWindowbaseClass : public juce::DocumentWindow
{
public:
    /** Created hidden, with the size it has each time it is shown. */
    HelpWindowbaseClass (int shownWidth, int shownHeight);
    ~HelpWindowbaseClass() override;

    /** Hides the window if it is showing; otherwise shows it at its own size,
        centred over opener's window, in front. Hidden while it has the
        keyboard, it gives the keyboard back to opener. */
    void toggleFrom (juce::Component& opener);

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void hide();

    const int shownWidth, shownHeight;
    juce::Component::SafePointer<juce::Component> lastOpener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpWindowbaseClass)
};
