#include "ui/ContentComp.h"

#include "midi/SystemMidiPortDirectory.h"
#include "protocol/SysexImageCheck.h"

#include <algorithm>

const juce::Colour ContentComp::readyColour = juce::Colours::green.brighter (0.99f);
const juce::Colour ContentComp::notReadyColour = juce::Colours::red.brighter (0.99f);
const juce::Colour ContentComp::focusColour = juce::Colour (0xff0a4fc4);

namespace
{
std::unique_ptr<MidiPortDirectory> orSystemPorts (std::unique_ptr<MidiPortDirectory> ports)
{
    if (ports == nullptr)
        return std::make_unique<SystemMidiPortDirectory>();

    return ports;
}

// Names as the outcome line quotes them: one that holds a line break or a
// bidirectional control cannot disguise the others.
juce::String quotedList (const juce::StringArray& names)
{
    juce::StringArray quoted;

    for (const auto& name : names)
        quoted.add (OutcomeLine::quoted (name));

    return quoted.joinIntoString (", ");
}

// The numbers (from 1) of the outputs --outputname name means: the one or
// ones named exactly name, otherwise those whose name holds it in any case.
std::vector<int> outputsNamed (const juce::StringArray& names, const juce::String& name)
{
    std::vector<int> exact, partial;

    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i] == name)
            exact.push_back (i + 1);
        else if (names[i].containsIgnoreCase (name))
            partial.push_back (i + 1);
    }

    return exact.empty() ? partial : exact;
}
} // namespace

ContentComp::ContentComp (const juce::String& commandLine, std::unique_ptr<MidiPortDirectory> ports,
                          UserAlert::Function tellUserFunction, OutcomeLine::Sink printLineFunction,
                          int outputListWaitMs)
    : ContentComp (CommandLineOptions (commandLine), std::move (ports), std::move (tellUserFunction),
                   std::move (printLineFunction), outputListWaitMs)
{
}

ContentComp::ContentComp (const CommandLineOptions& options, std::unique_ptr<MidiPortDirectory> ports,
                          UserAlert::Function tellUserFunction, OutcomeLine::Sink printLineFunction,
                          int outputListWaitMs)
    : runLog (options.logPath.isEmpty() ? juce::File()
                                        : juce::File::getCurrentWorkingDirectory().getChildFile (options.logPath)),
      tellUser (logged (options.unattended ? UserAlert::standardError() : std::move (tellUserFunction))),
      unattended (options.unattended),
      run (
          options.autoUpdate, std::move (printLineFunction), [this] { return chosenOutput(); },
          UpdateRun::askApplicationToQuit(), options.outputId, options.filePath),
      firmwareImage (FirmwareImage::createBuiltIn()), midiInterface (orSystemPorts (std::move (ports)))
{
    run.setLog (runLog);
    juce::StringArray arguments;

    for (const auto& argument : options.argumentsGiven)
        arguments.add (OutcomeLine::quoted (argument));

    runLog.add ("command-line", arguments.joinIntoString (" "));
    firmwareImage->name = builtInImageName;
    run.setImage (*firmwareImage);
    run.onUploadEnd = [this] { showUploadEnd(); };
    run.setUnattended (options.unattended);

    if (options.progress)
        progressReport = std::make_unique<ProgressReport> (ProgressReport::standardError());

    makeProtocol();

    // An automatic update sends the image it was asked to send or nothing:
    // never the built-in one in place of a file that cannot be used.
    bool fileRefused = false;

    if (options.hasFile)
        fileRefused = ! loadFirmwareFile (options.filePath);

    firmwareImage->fixedPacing = true;

    addAndMakeVisible (midiInterface);
    midiInterface.addChangeListener (this);
    // The classic look outlines a focused list in a pale lilac that white
    // hardly sets off.
    midiInterface.getOutputSelector().setColour (juce::ComboBox::focusedOutlineColourId, focusColour);

    descriptionLabel.setText (describe (*firmwareImage), juce::dontSendNotification);
    addAndMakeVisible (descriptionLabel);
    addAndMakeVisible (step1Label);
    addAndMakeVisible (step2Label);

    addAndMakeVisible (updateButton);
    updateButton.addListener (this);
    updateButton.setConnectedEdges (juce::Button::ConnectedOnLeft);

    applyUpdateButtonRule();

    addAndMakeVisible (progressBar);
    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xffffffff));
    progressLabel.attachToComponent (&progressBar, false);

    addAndMakeVisible (helpButton);
    helpButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffeff2f3));
    helpButton.addListener (this);

    // The keyboard goes the way the steps go: choose the output, update,
    // then Help, which sits above them on the screen.
    midiInterface.setExplicitFocusOrder (1);
    updateButton.setExplicitFocusOrder (2);
    helpButton.setExplicitFocusOrder (3);

    updateButton.setTitle ("Update");
    updateButton.setDescription ("Sends the firmware to the pedal chosen in the list of MIDI outputs; the pedal "
                                 "must be in update mode.");
    helpButton.setTitle ("Help");
    helpButton.setDescription ("Shows how to start the pedal in update mode and update it.");
    progressBar.setTitle ("Update progress");

    // Under the bar, where the panel has room for four lines: what to do after
    // an upload that failed, which the caption has no room for.
    adviceLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (adviceLabel);

    // A person who started it from a shortcut or by dropping a file on it
    // has no terminal to read why the line did not do what was meant.
    if (options.ignored.isNotEmpty())
    {
        tellUser (juce::MessageBoxIconType::InfoIcon, "Command line", options.ignored);
    }
    else if (options.autoUpdate)
    {
        if (fileRefused)
            refuseUpdates ("Nothing was sent: the firmware file " + fileProblem,
                           "Check the file given with --file, then start the automatic update again.");

        awaitedName = options.outputName;
        awaitOutputList (awaitedName.isEmpty() ? options.outputId : 0, outputListWaitMs);
    }
}

ContentComp::~ContentComp() { run.end(); }

juce::String ContentComp::describe (const FirmwareImage& image)
{
    auto text =
        "This software updater will update your " + image.getName() + " firmware to version " + image.getVersion();

    if (image.revision != 0)
        text << " - R" << image.revision;

    return text;
}

juce::String ContentComp::titleFor (const FirmwareImage& image)
{
    auto title = image.getName() + " version " + image.getVersion();

    if (image.revision != 0)
        title << " - R" << image.revision;

    return title;
}

void ContentComp::resized()
{
    const int w = getWidth();

    descriptionLabel.setBounds (10, 15, w - 20, 50);
    helpButton.setBounds (w - 104, 70, 94, 30);
    step1Label.setBounds (10, descriptionLabel.getBottom() + 5, w - 20, 30);
    midiInterface.setBounds (10, step1Label.getBottom() + 5, w - 20, midiInterface.getPreferredHeight());
    step2Label.setBounds (10, midiInterface.getBottom() + 10, w - 20, 30);
    updateButton.setBounds (w - 104, step2Label.getBottom() + 20, 94, 30);
    progressBar.setBounds (10, step2Label.getBottom() + 20, w - 114, 30);
    adviceLabel.setBounds (10, progressBar.getBottom() + 10, w - 20, 80);
}

void ContentComp::paintOverChildren (juce::Graphics& g)
{
    // The classic look marks a focused button only by a slightly deeper
    // colour, which cannot be told apart on the pale buttons of this panel.
    for (auto* button : { &updateButton, &helpButton })
    {
        if (button->hasKeyboardFocus (false))
        {
            g.setColour (focusColour);
            g.drawRect (button->getBounds().reduced (2), 2);
        }
    }
}

void ContentComp::focusOfChildComponentChanged (FocusChangeType)
{
    // The focus outline is the panel's drawing, not the buttons': only the
    // panel can put it where the focus has gone and take it off the last.
    repaint();
}

bool ContentComp::keyPressed (const juce::KeyPress& key)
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
        for (auto* button : { &updateButton, &helpButton })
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

void ContentComp::moveFocus (bool forwards)
{
    const auto controls = createKeyboardFocusTraverser()->getAllComponents (this);

    if (controls.empty())
        return;

    const auto count = (int) controls.size();
    const auto at =
        (int) (std::find (controls.begin(), controls.end(), getCurrentlyFocusedComponent()) - controls.begin());
    // From outside the panel, Tab starts at the first control and Shift-Tab at the last.
    const auto next = at == count ? (forwards ? 0 : count - 1) : (at + (forwards ? 1 : count - 1)) % count;
    controls[(size_t) next]->grabKeyboardFocus();
}

void ContentComp::buttonClicked (juce::Button* button)
{
    if (button == &updateButton)
    {
        if (run.isUploadRunning() || updatesRefused)
            return;

        // A person who chose an output while the automatic update still
        // waited for its name has taken over.
        if (autoStartOutputId == 0 && awaitedOutputId.has_value())
        {
            awaitedOutputId.reset();
            stopTimer();
        }

        if (midiInterface.isReady())
        {
            // The log names the output before the upload that goes to it.
            logOutputs();

            // The program is closing: a quit asked before an upload starts
            // means that it never starts.
            if (progressReport != nullptr)
                progressReport->begin (firmwareImage->size, juce::Time::getMillisecondCounterHiRes());

            if (! run.startUpload (*protocol))
                return;

            const bool hadFocus = hasKeyboardFocus (true);
            progress = 0.0;
            showAdvice ({});
            // The worker disables the link before each message anyway; doing
            // it now also keeps the output list from changing before the first.
            midiInterface.setEnabled (false);
            updateButton.setEnabled (false);

            // A disabled control gives the focus away to nothing, and the
            // keyboard would do nothing until the upload ends.
            if (hadFocus)
                helpButton.grabKeyboardFocus();
        }
        else
        {
            // Recorded before the box, which waits for the user: a script
            // reading the outcome line must not wait with it.
            const auto failure = midiInterface.takeOpenFailure();
            const auto attempt = run.notStarted (
                failure.problem, UpdateRun::Output { autoStartOutputId, failure.portName, failure.path });

            if (autoStartOutputId > 0)
                showAutoStartFailed (attempt);

            if (! tellOpenFailure (failure))
                tellUser (juce::MessageBoxIconType::WarningIcon, {}, "Please select an output device:");
        }
    }
    else if (button == &helpButton)
    {
        helpWindow.toggleFrom (helpButton);
    }
}

void ContentComp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &midiInterface)
    {
        // Whatever the list broadcasts, nobody may change the port or press
        // update again while an upload runs.
        midiInterface.setEnabled (! run.isUploadRunning());
        applyUpdateButtonRule();
        logOutputs();

        // Before the box below: an automatic start records why its output
        // did not open, which only the first to take the failure learns.
        if (awaitedOutputId.has_value() && midiInterface.hasOutputList())
            startAutoUpdate (false);
        else if (awaitedOpenId.has_value() && ! midiInterface.isOpening())
            finishAutoStart (*std::exchange (awaitedOpenId, std::nullopt));

        tellOpenFailure (midiInterface.takeOpenFailure());
    }
    else if (protocol != nullptr && source == static_cast<juce::ChangeBroadcaster*> (protocol.get()))
    {
        // An upload that was refused or failed never reaches 1.0, but ends all
        // the same: the controls must become usable again.
        // The last progress line comes before the outcome line.
        if (progressReport != nullptr)
            progressReport->flush();

        if (! run.takeUploadEnd())
        {
            const auto state = protocol->getSnapshot();
            progress = state.progress;
            showCaption (state.statusText);
        }
    }

    repaint();
}

void ContentComp::showUploadEnd()
{
    const auto state = protocol->getSnapshot();
    progress = state.progress;
    showCaption (state.statusText);
    midiInterface.setEnabled (true);
    const auto reason = run.getLastAttempt().has_value() ? run.getLastAttempt()->reason : UpdateAttempt::Reason::quit;
    auto advice = adviceFor (reason);

    // No box for the upload's own end: the window says it under the bar,
    // where a person who failed also finds what to send to support.
    if (state.outcome != UploadOutcome::completed && state.outcome != UploadOutcome::stopped)
        advice << (advice.isEmpty() ? "" : "\n") << logSentence();

    showAdvice (advice);
    applyUpdateButtonRule();

    // The keyboard was sent to Help for the upload; whatever comes next
    // starts at the list. Only in the window that has the system's focus:
    // it must not be taken from another program.
    if (auto* peer = getPeer(); peer != nullptr && peer->isFocused())
        midiInterface.getOutputSelector().grabKeyboardFocus();
}

bool ContentComp::loadFirmwareFile (const juce::String& filePath)
{
    auto loaded = FirmwareImage::readFile (filePath);

    // A person learns at once, as of a missing file, that the built-in image
    // takes its place, and the window is named after what will be sent. An
    // automatic update never sends another image: its file goes to the
    // worker, whose own check refuses it and reports it as refused.
    if (! run.isAutoUpdate() && loaded->data != nullptr)
        if (const auto check = SysexImageCheck::check (loaded->data, (juce::uint64) loaded->size); ! check.valid)
            loaded->refuseFormat (check.problem);

    if (loaded->data == nullptr)
    {
        fileProblem = loaded->describeProblem();

        // The record names the output, which only the output list can.
        if (run.isAutoUpdate())
            refusedImage = std::move (loaded);
        else if (const auto notice = loaded->getNotice (FirmwareImage::Fallback::builtInImage))
            tellUser (notice->icon, notice->title, notice->message);

        return false;
    }

    protocol.reset();
    firmwareImage = std::move (loaded);
    run.setImage (*firmwareImage);
    makeProtocol();
    return true;
}

void ContentComp::makeProtocol()
{
    protocol = std::make_unique<BasicSysexProtocolClass> (&midiInterface, firmwareImage.get());
    protocol->addChangeListener (this);

    if (auto* report = progressReport.get())
        protocol->onMessageSent = [report] (juce::uint32 messages, juce::uint64 bytes)
        { report->messageSent (messages, bytes, juce::Time::getMillisecondCounterHiRes()); };
}

void ContentComp::applyUpdateButtonRule()
{
    const bool ready = midiInterface.isReady() && ! updatesRefused;
    updateButton.setEnabled (ready && ! run.isUploadRunning());
    updateButton.setColour (juce::TextButton::buttonColourId, ready ? readyColour : notReadyColour);
}

bool ContentComp::tellOpenFailure (const MidiInterfaceClass::OpenFailure& failure)
{
    if (failure.problem == OpenProblem::none)
        return false;

    const auto [title, message] = describeOpenFailure (failure);
    tellUser (juce::MessageBoxIconType::WarningIcon, title, message);
    return true;
}

namespace
{
const char* const restartPedalAdvice =
    "start the pedal in update mode again (hold the leftmost footswitch while you plug in its power supply)";
}

std::pair<juce::String, juce::String> ContentComp::describeOpenFailure (const MidiInterfaceClass::OpenFailure& failure,
                                                                        std::optional<MidiStack::Kind> stack)
{
    const auto port = "\"" + failure.portName + "\"";
    const auto wayOut = stackAdvice (stack, true);

    switch (failure.problem)
    {
        case OpenProblem::busy:
            return { "MIDI output in use",
                     port
                         + " is in use by another program, so the updater cannot send to it.\n"
                           "Please quit any MIDI related application on your PC or Mac, then choose the pedal "
                           "in the list again."
                         + wayOut };

        case OpenProblem::gone:
            return { "MIDI output not found", port + " is no longer connected.\nConnect the pedal, "
                                                  + restartPedalAdvice + ", then choose it in the list again."
                                                  + wayOut };

        case OpenProblem::none:
        case OpenProblem::failed:
            break;
    }

    return { "MIDI output cannot be opened",
             port + " could not be opened" + (failure.detail.isEmpty() ? juce::String() : " (" + failure.detail + ")")
                 + ".\nCheck the cable, " + restartPedalAdvice + ", then choose it in the list again." + wayOut };
}

juce::String ContentComp::stackAdvice (std::optional<MidiStack::Kind> stack, bool inBox)
{
    if (stack != MidiStack::Kind::windowsMidiServices)
        return {};

    // Updates of USB devices fail on this stack for many users, and nothing
    // the pedal or the cable can do about it: the two ways out both need an
    // administrator, and both are harmless to a pedal that waits in update mode.
    if (inBox)
        return "\n\nThis PC runs Windows 11's new MIDI service, on which firmware updates of USB devices often "
               "fail. The pedal stays in update mode. Switch Windows to its legacy MIDI stack (as an administrator, "
               "set the DWORD value UseLegacyMidi to 1 under "
               + juce::String (MidiStack::drivers32Key)
               + ", then restart the PC), or in Device Manager give the pedal the in-box \"USB Audio Device\" "
                 "driver; then run the update again.";

    return "Windows 11's new MIDI service may be the cause: the pedal stays in update mode. Switch Windows to its "
           "legacy MIDI stack (UseLegacyMidi = 1 and a restart, see the README) or give the pedal the in-box USB "
           "Audio driver, then run the update again.";
}

juce::String ContentComp::adviceFor (UpdateAttempt::Reason reason, std::optional<MidiStack::Kind> stack)
{
    using Reason = UpdateAttempt::Reason;
    const auto tryAgain =
        "To try again, " + juce::String (restartPedalAdvice) + ", then choose it in the list above and press update.";

    switch (reason)
    {
        case Reason::messageTooLarge:
            return "This is not the pedal's fault, and restarting it will not help: the output chosen cannot take "
                   "a message this large. Choose the pedal's own output in the list above (not a MIDI router or "
                   "another program's port), then press update.";

        case Reason::messageRefused:
            if (const auto wayOut = stackAdvice (stack, false); wayOut.isNotEmpty())
                return wayOut;

            return "Quit other MIDI programs, then " + juce::String (restartPedalAdvice)
                   + ", choose it in the list above and press update.";

        case Reason::outputGone:
            if (const auto wayOut = stackAdvice (stack, false); wayOut.isNotEmpty())
                return wayOut;

            return "Check the cable. " + tryAgain;

        case Reason::receiverStalled:
        case Reason::serviceTimedOut:
        case Reason::deviceError:
            if (const auto wayOut = stackAdvice (stack, false); wayOut.isNotEmpty())
                return wayOut;

            return tryAgain;

        case Reason::notListed:
            return "Choose the pedal in the list above, then press update.";

        // Nothing was sent, and what the window already says is the way
        // on; or the run is ending.
        case Reason::none:
        case Reason::fileMissing:
        case Reason::fileIsFolder:
        case Reason::fileNotRegular:
        case Reason::fileUnreadable:
        case Reason::fileTooLarge:
        case Reason::fileEmpty:
        case Reason::notSysex:
        case Reason::outputBusy:
        case Reason::openFailed:
        case Reason::serviceSilent:
        case Reason::quit:
        case Reason::sendStuck:
        case Reason::usage:
        case Reason::nameAmbiguous:
        case Reason::displayLost:
            break;
    }

    return {};
}

void ContentComp::showCaption (const juce::String& text)
{
    const auto caption = "Update progress: " + text;

    if (progressLabel.getText() == caption)
        return;

    progressLabel.setText (caption, juce::dontSendNotification);
    runLog.add ("caption", OutcomeLine::quoted (caption));
}

void ContentComp::showAdvice (const juce::String& text)
{
    if (adviceLabel.getText() == text)
        return;

    adviceLabel.setText (text, juce::dontSendNotification);
    runLog.add ("advice", OutcomeLine::quoted (text));
}

UserAlert::Function ContentComp::logged (UserAlert::Function show)
{
    return [this, show = std::move (show)] (juce::MessageBoxIconType icon, const juce::String& title,
                                            const juce::String& message)
    {
        // A person with a failure to report is told where its record is:
        // every failure's box has a title (a bare prompt has none) and no
        // mere information's icon.
        auto text = message;

        if (icon != juce::MessageBoxIconType::InfoIcon && title.isNotEmpty())
            if (const auto sentence = logSentence(); sentence.isNotEmpty())
                text << "\n\n" << sentence;

        runLog.add ("box", "title=" + OutcomeLine::quoted (title) + " text=" + OutcomeLine::quoted (text));
        show (icon, title, text);
    };
}

juce::String ContentComp::logSentence() const
{
    if (runLog.hasFailed())
        return {};

    return "For support, the log of this run is " + runLog.getFile().getFullPathName();
}

void ContentComp::logOutputs()
{
    auto& list = midiInterface.getOutputSelector();
    juce::String outputs;

    // The first entry is "(Disconnected)", which names no output.
    for (int i = 1; i < list.getNumItems(); ++i)
        outputs << " " << list.getItemId (i) << "=" << OutcomeLine::quoted (list.getItemText (i));

    if (outputs != loggedOutputs)
        runLog.add ("outputs", outputs.isEmpty() ? juce::String ("none") : outputs.substring (1));

    loggedOutputs = outputs;
    const auto open = midiInterface.isReady() ? chosenOutput() : UpdateRun::Output();
    const auto openText = open.number == 0
                              ? juce::String()
                              : "number=" + juce::String (open.number) + " name=" + OutcomeLine::quoted (open.name)
                                    + " midi=" + (open.path.isEmpty() ? "-" : open.path);

    if (openText != loggedOpenOutput)
        runLog.add (openText.isEmpty() ? "output-closed" : "output-open", openText);

    loggedOpenOutput = openText;
}

void ContentComp::awaitOutputList (int outputId, int waitMs)
{
    awaitedOutputId = outputId;
    serviceWaitMs = waitMs;
    if (refusedImage != nullptr)
        run.awaitStart ({ outputId, {}, {} }, refusedImage->filePath, UpdateRun::reasonOf (refusedImage->getProblem()));
    else
        run.awaitStart ({ outputId, {}, {} });
    startTimer (waitMs);
}

void ContentComp::timerCallback()
{
    if (awaitedOutputId.has_value())
        startAutoUpdate (true);
    else if (awaitedOpenId.has_value())
        showOpenSilent (*std::exchange (awaitedOpenId, std::nullopt));
}

void ContentComp::startAutoUpdate (bool waitIsOver)
{
    if (awaitedName.isNotEmpty() && midiInterface.hasOutputList())
    {
        const auto names = listedOutputNames();
        const auto matches = outputsNamed (names, awaitedName);
        namesSeen.mergeArray (names);

        // A file that cannot be used names the output it would have gone to,
        // but is not held back for a pedal still to come.
        if (refusedImage != nullptr)
            *awaitedOutputId = matches.size() == 1 ? matches[0] : 0;
        else if (matches.size() > 1)
            return refuseAmbiguousName (names, matches);
        else if (! matches.empty())
            *awaitedOutputId = matches[0];
        else if (waitIsOver)
            return showNameNotFound();
        else
            return;
    }

    stopTimer();
    const int outputId = *awaitedOutputId;
    awaitedOutputId.reset();

    if (refusedImage != nullptr)
    {
        // Recorded before the box, which waits for the user.
        run.fileUnusable (refusedImage->filePath, { outputId, listedOutputName (outputId), {} },
                          UpdateRun::reasonOf (refusedImage->getProblem()));

        if (const auto notice = refusedImage->getNotice (FirmwareImage::Fallback::nothing))
            tellUser (notice->icon, notice->title, notice->message);

        return;
    }

    if (! midiInterface.hasOutputList())
        return showServiceSilent (outputId);

    midiInterface.selectOutput (outputId);

    // The service that answers slowly answers later, or not in time.
    if (midiInterface.isOpening())
    {
        awaitedOpenId = outputId;
        startTimer (serviceWaitMs);
        return;
    }

    finishAutoStart (outputId);
}

void ContentComp::finishAutoStart (int outputId)
{
    stopTimer();
    autoStartOutputId = outputId;
    buttonClicked (&updateButton);
    autoStartOutputId = 0;
}

void ContentComp::showOpenSilent (int outputId)
{
    stopTimer();
    const auto name = listedOutputName (outputId);
    const auto service = MidiStack::serviceName (MidiStack::known (MidiStack::messageThreadWaitMs));
    const auto seconds =
        serviceWaitMs % 1000 == 0 ? juce::String (serviceWaitMs / 1000) : juce::String (serviceWaitMs / 1000.0, 1);

    // Its answer would come too late for this start: choosing nothing drops it.
    midiInterface.selectOutput (midiInterface.getOutputSelector().getItemId (0));

    // Recorded before the box, which waits for the user.
    run.notStarted (OpenProblem::failed, UpdateRun::Output { outputId, name, {} },
                    UpdateAttempt::Reason::serviceSilent);
    showCaption ("Nothing was sent: " + service + " did not open output " + juce::String (outputId) + " within "
                 + seconds + " s");
    showAdvice ("Once the MIDI service answers, choose the pedal in the list above and press update.");
    tellUser (juce::MessageBoxIconType::WarningIcon, "The MIDI service does not answer",
              juce::String (service).substring (0, 1).toUpperCase() + service.substring (1) + " did not open \"" + name
                  + "\" within " + seconds
                  + " s, so the automatic update did not start. Nothing was sent.\n"
                    "Once the MIDI service answers, choose the pedal in the list and press update.");
}

void ContentComp::showServiceSilent (int outputId)
{
    // Without a list no output can be named, let alone opened. Recorded
    // before the box, which waits for the user.
    run.notStarted (OpenProblem::none, UpdateRun::Output { outputId, {}, {} }, UpdateAttempt::Reason::serviceSilent);
    showCaption ("Nothing was sent: the MIDI service did not answer");
    showAdvice ("Once the list above shows the pedal, choose it and press update.");
    tellUser (juce::MessageBoxIconType::WarningIcon, "The MIDI service does not answer",
              "The MIDI service did not list its outputs in time, so the automatic update did not start.\n"
              "Once the list in the window shows the pedal, choose it there and press update.");
}

void ContentComp::refuseUpdates (const juce::String& status, const juce::String& advice)
{
    // What the run was asked to send cannot be sent; the built-in image the
    // panel holds instead must not go out in its place, whoever presses update.
    updatesRefused = true;
    applyUpdateButtonRule();
    showCaption (status);
    showAdvice (advice);
}

void ContentComp::showAutoStartFailed (const UpdateAttempt& attempt)
{
    const auto output = "output " + juce::String (attempt.outputNumber)
                        + (attempt.outputName.isEmpty() ? juce::String() : " (\"" + attempt.outputName + "\")");
    juce::String status, advice;

    if (attempt.ending == UpdateAttempt::Ending::outputBusy)
    {
        status = output + " is in use by another program";
        advice = "Quit the program that uses it, then choose the pedal in the list above and press update.";
    }
    else if (attempt.ending == UpdateAttempt::Ending::outputNotOpened)
    {
        status = output + " could not be opened";
        advice = stackAdvice (MidiStack::known (MidiStack::messageThreadWaitMs), false);

        if (advice.isEmpty())
            advice = "Check the cable, then choose the pedal in the list above and press update.";
    }
    else
    {
        status = "there is no MIDI output " + juce::String (attempt.outputNumber);
        advice = "Connect the pedal in update mode and check the number given with --outputid (--list-outputs "
                 "lists the outputs); or choose the pedal in the list above and press update.";
    }

    showCaption ("Nothing was sent: " + status);
    showAdvice (advice);
}

void ContentComp::refuseAmbiguousName (const juce::StringArray& names, const std::vector<int>& matches)
{
    stopTimer();
    awaitedOutputId.reset();
    juce::StringArray matching;

    for (const auto id : matches)
        matching.add (names[id - 1]);

    // Recorded before the box, which waits for the user. Guessing could
    // flash the wrong pedal.
    run.notStarted (UpdateAttempt::Ending::usageError, UpdateRun::Output {}, UpdateAttempt::Reason::nameAmbiguous);
    const auto what = "--outputname " + OutcomeLine::quoted (awaitedName) + " names "
                      + juce::String ((int) matches.size()) + " MIDI outputs (" + quotedList (matching)
                      + "), so the automatic update did not start. Nothing was sent.";
    showCaption ("Nothing was sent: --outputname names more than one output");
    showAdvice ("Give --outputname a name only one output has, or choose the pedal in the list above and "
                "press update.");
    tellUserAndScript ("More than one MIDI output has that name", what);
}

void ContentComp::showNameNotFound()
{
    stopTimer();
    awaitedOutputId.reset();

    // Recorded before the box, which waits for the user.
    run.notStarted (UpdateAttempt::Ending::noOutput, UpdateRun::Output {});
    showCaption ("Nothing was sent: no MIDI output is named " + OutcomeLine::quoted (awaitedName));
    showAdvice ("Connect the pedal in update mode and check the name given with --outputname (--list-outputs "
                "lists the outputs); or choose the pedal in the list above and press update.");
    const auto listed = namesSeen.isEmpty() ? juce::String ("none") : quotedList (namesSeen);
    tellUserAndScript ("MIDI output not found", "No MIDI output is named " + OutcomeLine::quoted (awaitedName)
                                                    + " or has that in its name after "
                                                    + juce::String (serviceWaitMs / 1000.0, 1)
                                                    + " s, so the automatic update did not start. Nothing was "
                                                      "sent. The outputs listed meanwhile: "
                                                    + listed + ".");
}

void ContentComp::tellUserAndScript (const juce::String& title, const juce::String& message)
{
    // A script reads stderr whether or not a person reads the box; unattended,
    // the box's text goes there already.
    if (! unattended)
        UserAlert::standardError() (juce::MessageBoxIconType::WarningIcon, title, message);

    tellUser (juce::MessageBoxIconType::WarningIcon, title, message);
}

juce::StringArray ContentComp::listedOutputNames()
{
    juce::StringArray names;

    for (int id = 1; listedOutputName (id).isNotEmpty(); ++id)
        names.add (listedOutputName (id));

    return names;
}

juce::String ContentComp::listedOutputName (int id)
{
    // The list's first entry is "(Disconnected)", whose id follows the ports'.
    auto& list = midiInterface.getOutputSelector();

    if (id < 1 || id >= list.getItemId (0))
        return {};

    return list.getItemText (list.indexOfItemId (id));
}

UpdateRun::Output ContentComp::chosenOutput()
{
    if (! midiInterface.isReady())
        return {};

    auto& list = midiInterface.getOutputSelector();
    return { list.getSelectedId(), list.getText(), midiInterface.getOpenPath() };
}
