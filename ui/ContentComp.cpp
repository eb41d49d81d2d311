#include "ui/ContentComp.h"

#include "midi/SystemMidiPortDirectory.h"
#include "protocol/SysexImageCheck.h"

#include <utility>

const juce::Colour ContentComp::readyColour = juce::Colours::green.brighter (0.99f);
const juce::Colour ContentComp::notReadyColour = juce::Colours::red.brighter (0.99f);

namespace
{
std::unique_ptr<MidiPortDirectory> orSystemPorts (std::unique_ptr<MidiPortDirectory> ports)
{
    if (ports == nullptr)
        return std::make_unique<SystemMidiPortDirectory>();

    return ports;
}
} // namespace

ContentComp::ContentComp (const CommandLineOptions& options, std::unique_ptr<MidiPortDirectory> ports,
                          UserAlert::Function tellUserFunction, OutcomeLine::Sink printLineFunction,
                          int outputListWaitMs)
    : runLog (options.logPath.isEmpty() ? juce::File()
                                        : juce::File::getCurrentWorkingDirectory().getChildFile (options.logPath)),
      tellUser (logged (options.unattended ? UserAlert::standardError() : std::move (tellUserFunction))),
      unattended (options.unattended), run (options.autoUpdate, std::move (printLineFunction),
                                            UpdateRun::askApplicationToQuit(), options.outputId, options.filePath),
      firmwareImage (FirmwareImage::createBuiltIn()), midiInterface (orSystemPorts (std::move (ports)))
{
    run.setLog (runLog);
    runLog.addCommandLine (options.argumentsGiven);
    firmwareImage->name = builtInImageName;
    run.setImage (*firmwareImage);
    run.onUploadEnd = [this] (const UpdateAttempt& attempt) { showUploadEnd (attempt); };
    run.setUnattended (options.unattended);

    if (options.progress)
        progressReport = std::make_unique<ProgressReport> (ProgressReport::standardError());

    makeProtocol();

    if (options.hasFile)
        loadFirmwareFile (options.filePath);

    addAndMakeVisible (midiInterface);
    midiInterface.addChangeListener (this);
    // The classic look outlines a focused list in a pale lilac that white
    // hardly sets off.
    midiInterface.getOutputSelector().setColour (juce::ComboBox::focusedOutlineColourId, PanelKeyboard::focusColour);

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
        std::optional<AutomaticStart::UnusableFile> unusableFile;

        if (refusedImage != nullptr)
        {
            // An automatic update sends the image it was asked to send or
            // nothing: never the built-in one in place of a file that cannot
            // be used, whoever presses update.
            updatesRefused = true;
            applyUpdateButtonRule();
            showFailure (FailureText::fileRefused (refusedImage->describeProblem()));
            unusableFile = { refusedImage->filePath, UpdateAttempt::reasonOf (refusedImage->getProblem()) };
        }

        AutomaticStart::Panel& panel = *this;
        automaticStart = std::make_unique<AutomaticStart> (run, panel, options.outputId, options.outputName,
                                                           unusableFile, outputListWaitMs);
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

void ContentComp::paintOverChildren (juce::Graphics& g) { keyboard.paintOutline (g); }

void ContentComp::focusOfChildComponentChanged (FocusChangeType)
{
    // The focus outline is the panel's drawing, not the buttons': only the
    // panel can put it where the focus has gone and take it off the last.
    repaint();
}

bool ContentComp::keyPressed (const juce::KeyPress& key) { return keyboard.keyPressed (key); }

void ContentComp::buttonClicked (juce::Button* button)
{
    if (button == &updateButton)
    {
        // A person who chose an output while the automatic update still
        // waited for it has taken over.
        if (automaticStart != nullptr)
            automaticStart->personTookOver();

        startUpdate (0);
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
        if (automaticStart != nullptr)
            automaticStart->outputsChanged();

        if (const auto failure = midiInterface.takeOpenFailure(); failure.problem != OpenProblem::none)
            showFailure (FailureText::openFailed (failure.problem, failure.portName, failure.detail,
                                                  MidiStack::known (MidiStack::messageThreadWaitMs)));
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

void ContentComp::showUploadEnd (const UpdateAttempt& attempt)
{
    const auto state = protocol->getSnapshot();
    progress = state.progress;
    showCaption (state.statusText);
    midiInterface.setEnabled (true);
    auto advice = FailureText::adviceAfter (attempt.reason, MidiStack::known (MidiStack::messageThreadWaitMs));

    // No box for the upload's own end: the window says it under the bar,
    // where a person who failed also finds what to send to support.
    if (state.outcome != UploadOutcome::completed && state.outcome != UploadOutcome::stopped)
        advice << (advice.isEmpty() ? "" : "\n") << runLog.supportSentence();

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
            if (const auto sentence = runLog.supportSentence(); sentence.isNotEmpty())
                text << "\n\n" << sentence;

        runLog.add ("box", "title=" + OutcomeLine::quoted (title) + " text=" + OutcomeLine::quoted (text));
        show (icon, title, text);
    };
}

void ContentComp::logOutputs()
{
    const auto open = chosenOutput();
    runLog.addOutputs (listedOutputs().value_or (juce::StringArray()), open.number, open.name, open.path);
}

UpdateRun::Output ContentComp::chosenOutput()
{
    if (! midiInterface.isReady())
        return {};

    auto& list = midiInterface.getOutputSelector();
    return { list.getSelectedId(), list.getText(), midiInterface.getOpenPath() };
}

void ContentComp::startUpdate (int number)
{
    if (run.isUploadRunning() || updatesRefused)
        return;

    if (! midiInterface.isReady())
    {
        // Recorded before the box, which waits for the user: a script
        // reading the outcome line must not wait with it.
        const auto failure = midiInterface.takeOpenFailure();
        const auto stack = MidiStack::known (MidiStack::messageThreadWaitMs);
        const auto attempt = run.notStarted (failure.problem, { number, failure.portName, failure.path });

        if (number > 0)
            showFailure (FailureText::automaticStartFailed (attempt, stack));

        showFailure (failure.problem == OpenProblem::none
                         ? FailureText::noOutputChosen()
                         : FailureText::openFailed (failure.problem, failure.portName, failure.detail, stack));
        return;
    }

    // The log names the output before the upload that goes to it.
    logOutputs();

    if (progressReport != nullptr)
        progressReport->begin (firmwareImage->size, juce::Time::getMillisecondCounterHiRes());

    // The program is closing: a quit asked before an upload starts means
    // that it never starts.
    if (! run.startUpload (*protocol, chosenOutput()))
        return;

    const bool hadFocus = hasKeyboardFocus (true);
    progress = 0.0;
    showAdvice ({});
    // The worker disables the link before each message anyway; doing it now
    // also keeps the output list from changing before the first.
    midiInterface.setEnabled (false);
    updateButton.setEnabled (false);

    // A disabled control gives the focus away to nothing, and the keyboard
    // would do nothing until the upload ends.
    if (hadFocus)
        helpButton.grabKeyboardFocus();
}

std::optional<juce::StringArray> ContentComp::listedOutputs()
{
    if (! midiInterface.hasOutputList())
        return std::nullopt;

    // The list's first entry is "(Disconnected)", whose id follows the ports'.
    auto& list = midiInterface.getOutputSelector();
    juce::StringArray names;

    for (int id = 1; id < list.getItemId (0); ++id)
        names.add (list.getItemText (list.indexOfItemId (id)));

    return names;
}

void ContentComp::openOutput (int number)
{
    midiInterface.selectOutput (number > 0 ? number : midiInterface.getOutputSelector().getItemId (0));
}

bool ContentComp::isOpening() { return midiInterface.isOpening(); }

void ContentComp::showFailure (const FailureText& text)
{
    if (text.caption.isNotEmpty())
        showCaption (text.caption);

    if (text.advice.isNotEmpty())
        showAdvice (text.advice);

    if (text.message.isEmpty())
        return;

    // A script reads stderr whether or not a person reads the box; unattended,
    // the box's text goes there already.
    if (text.toScript && ! unattended)
        UserAlert::standardError() (juce::MessageBoxIconType::WarningIcon, text.title, text.message);

    tellUser (juce::MessageBoxIconType::WarningIcon, text.title, text.message);
}

void ContentComp::showFileUnusable()
{
    if (const auto notice = refusedImage->getNotice (FirmwareImage::Fallback::nothing))
        tellUser (notice->icon, notice->title, notice->message);
}
