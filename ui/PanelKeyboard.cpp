#include "ui/PanelKeyboard.h"

#include <algorithm>

const juce::Colour PanelKeyboard::focusColour = juce::Colour (0xff0a4fc4);

PanelKeyboard::PanelKeyboard (juce::Component& panelToServe, std::vector<juce::Button*> buttonsToPress)
    : panel (panelToServe), buttons (std::move (buttonsToPress))
{
}

bool PanelKeyboard::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::tabKey
        || key == juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0))
    {
        moveFocus (! key.getModifiers().isShiftDown());
        return true;
    }

    // The buttons take Return themselves; Space is the other key a person
    // presses a button with.
    if (key == juce::KeyPress::spaceKey)
    {
        for (auto* button : buttons)
        {
            if (button->hasKeyboardFocus (false) && button->isEnabled())
            {
                button->triggerClick();
                return true;
            }
        }
    }

    return false;
}

void PanelKeyboard::paintOutline (juce::Graphics& g) const
{
    // The classic look marks a focused button only by a slightly deeper
    // colour, which cannot be told apart on pale buttons.
    for (auto* button : buttons)
    {
        if (button->hasKeyboardFocus (false))
        {
            g.setColour (focusColour);
            g.drawRect (button->getBounds().reduced (2), 2);
        }
    }
}

void PanelKeyboard::moveFocus (bool forwards)
{
    const auto controls = panel.createKeyboardFocusTraverser()->getAllComponents (&panel);

    if (controls.empty())
        return;

    const auto count = (int) controls.size();
    const auto at = (int) (std::find (controls.begin(), controls.end(), juce::Component::getCurrentlyFocusedComponent())
                           - controls.begin());
    // From outside the panel, Tab starts at the first control and Shift-Tab at the last.
    const auto next = at == count ? (forwards ? 0 : count - 1) : (at + (forwards ? 1 : count - 1)) % count;
    controls[(size_t) next]->grabKeyboardFocus();
}
