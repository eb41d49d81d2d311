#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The keyboard of a panel of a few controls, for a person without a mouse:
    Tab and Shift-Tab go round the enabled controls (round from the last to
    the first), Space presses the focused button as Return does, and the
    focused button is outlined. The panel passes its keys and its painting on. */
class PanelKeyboard
{
public:
    /** The outline of the control that has the keyboard focus. */
    static const juce::Colour focusColour;

    PanelKeyboard (juce::Component& panel, std::vector<juce::Button*> buttons);

    /** Whether the key was the keyboard's. */
    bool keyPressed (const juce::KeyPress& key);

    /** Draws the outline over the panel's children. */
    void paintOutline (juce::Graphics& g) const;

private:
    void moveFocus (bool forwards);

    juce::Component& panel;
    const std::vector<juce::Button*> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelKeyboard)
};
