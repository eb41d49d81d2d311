#include "ui/HelpWindowbaseClass.h"

HelpWindowbaseClass::HelpWindowbaseClass (int width, int height)
    : juce::DocumentWindow ("Help", juce::Colour (0xffeff2f3), juce::DocumentWindow::allButtons, true),
      shownWidth (width), shownHeight (height)
{
    setSize (shownWidth, shownHeight);
}

HelpWindowbaseClass::~HelpWindowbaseClass() = default;

void HelpWindowbaseClass::toggleFrom (juce::Component& opener)
{
    if (isVisible())
    {
        hide();
        return;
    }

    lastOpener = &opener;
    const auto over = opener.getTopLevelComponent()->getScreenBounds();
    auto bounds = juce::Rectangle<int> (shownWidth, shownHeight).withCentre (over.getCentre());

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (over))
        bounds = bounds.constrainedWithin (display->userArea);

    // Placed before it is shown: a window manager places a window by the
    // position hint it finds when the window is mapped, not by a move that
    // follows.
    setBounds (bounds);
    setVisible (true);
    toFront (true);
}

void HelpWindowbaseClass::closeButtonPressed() { hide(); }

bool HelpWindowbaseClass::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        hide();
        return true;
    }

    return juce::DocumentWindow::keyPressed (key);
}

void HelpWindowbaseClass::hide()
{
    // Hiding a window that holds the keyboard leaves it with no component at
    // all, and the person would have to click the main window to go on.
    auto* peer = getPeer();
    const bool hadKeyboard = hasKeyboardFocus (true) || (peer != nullptr && peer->isFocused());
    setVisible (false);

    if (hadKeyboard && lastOpener != nullptr && lastOpener->isShowing())
        lastOpener->grabKeyboardFocus();
}
