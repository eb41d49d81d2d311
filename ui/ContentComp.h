#pragma once

#include "firmware/FirmwareImage.h"
#include "midi/MidiInterfaceClass.h"
#include "midi/MidiStack.h"
#include "protocol/BasicSysexProtocolClass.h"
#include "ui/CommandLineOptions.h"
#include "ui/NimboHelpWindowClass.h"
#include "ui/OutcomeLine.h"
#include "ui/ProgressReport.h"
#include "ui/RunLog.h"
#include "ui/UpdateRun.h"
#include "ui/UserAlert.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

/** The updater panel, the main window's content: it owns the MIDI link, the
    firmware image, the upload protocol and the help window, reads the command
    line, and leads the user through choosing a port and pressing update. */
class ContentComp :
    public juce::Component,
    public juce::Button::Listener,
    public juce::ChangeListener,
    private juce::Timer
{
public:
    /** How long an automatic update waits for the MIDI service's first
        output list before it gives up. */
    static constexpr int defaultOutputListWaitMs = 30000;

    /** Builds the panel for the options of this command line.
        In auto-update mode the start waits for the MIDI service's first
        output list, so that --outputid numbers the outputs as --list-outputs
        does (with --outputname, for the first list that holds the output of
        that name): then the upload starts, or a --file image that cannot be used
        is recorded as such and nothing is started at all. A service that
        gives no list within outputListWaitMs ends the attempt as no output;
        one that does not answer the open of the output within as long ends
        it as an output not opened.
        ports, tellUser and printLine are the MIDI service, the way to show
        messages and where outcome lines go; tests pass fakes, the program
        passes nothing. */
    explicit ContentComp (const CommandLineOptions& options, std::unique_ptr<MidiPortDirectory> ports = {},
                          UserAlert::Function tellUser = UserAlert::modalBox(),
                          OutcomeLine::Sink printLine = OutcomeLine::standardOutput(),
                          int outputListWaitMs = defaultOutputListWaitMs);

    /** The same for a command line given as one string (tests). */
    explicit ContentComp (const juce::String& commandLine, std::unique_ptr<MidiPortDirectory> ports = {},
                          UserAlert::Function tellUser = UserAlert::modalBox(),
                          OutcomeLine::Sink printLine = OutcomeLine::standardOutput(),
                          int outputListWaitMs = defaultOutputListWaitMs);

    /** Ends the run first (see UpdateRun::end); the members then go in the
        reverse of their declaration: the worker first, then the controls,
        the image and the help window. */
    ~ContentComp() override;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    /** Tab and Shift-Tab go round the output list, update and Help (those
        that are enabled); Space presses the focused button, as Return does. */
    bool keyPressed (const juce::KeyPress& key) override;

    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The run: its attempts, its upload, how it ends. */
    UpdateRun& getRun() noexcept { return run; }

    /** "This software updater will update your <name> firmware to version
        <version>", with " - R<revision>" when the revision is not 0. */
    static juce::String describe (const FirmwareImage& image);

    /** The window title for this image: "<name> version <version>", with
        " - R<revision>" when the revision is not 0. */
    static juce::String titleFor (const FirmwareImage& image);

    /** The name the built-in image is shown with. */
    static constexpr const char* builtInImageName = "Tremoran Roduza Delay";

    static const juce::Colour readyColour;
    static const juce::Colour notReadyColour;
    /** The outline of the control that has the keyboard focus. */
    static const juce::Colour focusColour;

    FirmwareImage& getFirmwareImage() noexcept { return *firmwareImage; }
    BasicSysexProtocolClass* getProtocol() noexcept { return protocol.get(); }
    MidiInterfaceClass& getMidiInterface() noexcept { return midiInterface; }
    NimboHelpWindowClass& getHelpWindow() noexcept { return helpWindow; }
    juce::TextButton& getUpdateButton() noexcept { return updateButton; }
    juce::TextButton& getHelpButton() noexcept { return helpButton; }
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }
    juce::Label& getProgressLabel() noexcept { return progressLabel; }
    juce::Label& getDescriptionLabel() noexcept { return descriptionLabel; }
    juce::Label& getStep1Label() noexcept { return step1Label; }
    juce::Label& getStep2Label() noexcept { return step2Label; }
    juce::Label& getAdviceLabel() noexcept { return adviceLabel; }
    double getProgressValue() const noexcept { return progress; }

    /** What the user is told when a chosen output cannot be opened on this
        MIDI stack: the box's title and text. */
    static std::pair<juce::String, juce::String>
        describeOpenFailure (const MidiInterfaceClass::OpenFailure& failure,
                             std::optional<MidiStack::Kind> stack = MidiStack::known (MidiStack::messageThreadWaitMs));

    /** What the user can do after an upload ended for this reason on this
        MIDI stack; empty when there is nothing to add to the status. */
    static juce::String
        adviceFor (UpdateAttempt::Reason reason,
                   std::optional<MidiStack::Kind> stack = MidiStack::known (MidiStack::messageThreadWaitMs));

    /** The run's log, for support. */
    const RunLog& getRunLog() const noexcept { return runLog; }

    /** The way out when the MIDI stack itself may be the cause (Windows 11's
        new MIDI service), long for a box or short for under the bar; empty
        on any other stack, or one not known yet. */
    static juce::String stackAdvice (std::optional<MidiStack::Kind> stack, bool inBox);

private:
    /** show, with every box written to the log, and a warning naming the
        log's file for support. */
    UserAlert::Function logged (UserAlert::Function show);

    /** The caption under the bar ("Update progress: " and text) and the
        advice below it, each change logged. */
    void showCaption (const juce::String& text);
    void showAdvice (const juce::String& text);

    /** The sentence that names the log's file for support; empty when the
        log cannot be written. */
    juce::String logSentence() const;

    /** Logs the output list, and the output open, when they changed. */
    void logOutputs();

    /** Puts the image of this file in place of the current one, with a new
        protocol; false (and nothing changed) when the file cannot be used.
        Without auto-update a file that is no gapless run of SysEx messages
        cannot be used either, and the user is told why at once; in
        auto-update mode the file is kept for the automatic start, which
        records it as unusable and shows the box that says nothing will be
        sent. */
    bool loadFirmwareFile (const juce::String& filePath);

    /** The upload protocol for the image in use, reporting its progress
        when --progress asks for it. */
    void makeProtocol();

    void applyUpdateButtonRule();

    /** The automatic update to this output waits for the output list, at
        most waitMs. */
    void awaitOutputList (int outputId, int waitMs);

    /** The automatic update's start, once an output list is there or its
        wait is over. An output asked for by its name is waited for through
        every list the service gives until then. */
    void startAutoUpdate (bool waitIsOver);

    /** --outputname fits more than one output: nothing is sent. */
    void refuseAmbiguousName (const juce::StringArray& names, const std::vector<int>& matches);

    /** No output had the --outputname name by the end of the wait. */
    void showNameNotFound();

    /** A box for a person and a line on stderr for a script. */
    void tellUserAndScript (const juce::String& title, const juce::String& message);

    /** The outputs' names as listed, first to last. */
    juce::StringArray listedOutputNames();

    /** The automatic update that gave up waiting for the output list. */
    void showServiceSilent (int outputId);

    /** The automatic update's start once its output is open, or failed to. */
    void finishAutoStart (int outputId);

    /** The automatic update that gave up waiting for its output to open. */
    void showOpenSilent (int outputId);

    void timerCallback() override;

    /** Shows the box for a port that could not be opened, if one was not;
        returns whether it showed one. */
    bool tellOpenFailure (const MidiInterfaceClass::OpenFailure& failure);

    /** The output chosen in the list now (number 0 when none is open). */
    UpdateRun::Output chosenOutput();

    /** The name of the output that --outputid id names, empty when none. */
    juce::String listedOutputName (int id);

    /** Moves the keyboard focus to the next (or previous) enabled control,
        round from the last to the first. */
    void moveFocus (bool forwards);

    /** Nothing can be sent for the rest of the run: the update button stays
        disabled, and the caption and advice say why. */
    void refuseUpdates (const juce::String& status, const juce::String& advice);

    /** The controls, caption and advice once an upload's end is recorded. */
    void showUploadEnd();

    /** The caption and advice after an automatic update whose output did
        not open. */
    void showAutoStartFailed (const UpdateAttempt& attempt);

    // Declared in the order they are built, so that they go in the reverse:
    // the worker uses the link and the image, the controls show both.
    RunLog runLog;
    UserAlert::Function tellUser;
    const bool unattended;
    UpdateRun run;
    /** Why the --file image could not be used, for the status line. */
    juce::String fileProblem;
    /** The --outputid while the automatic start is made, for what it
        reports; 0 otherwise. */
    int autoStartOutputId = 0;
    bool updatesRefused = false;
    double progress = 0.0;
    /** The --outputid of an automatic update that waits for the output
        list, or for its output to open; and how long it waits for either. */
    std::optional<int> awaitedOutputId;
    /** The --outputname of an automatic update while it waits, and the
        names of every output listed meanwhile. */
    juce::String awaitedName;
    juce::StringArray namesSeen;
    std::optional<int> awaitedOpenId;
    int serviceWaitMs = defaultOutputListWaitMs;
    /** The output list and the open output as last logged. */
    juce::String loggedOutputs, loggedOpenOutput;

    NimboHelpWindowClass helpWindow;
    std::unique_ptr<FirmwareImage> firmwareImage;
    /** The --file image an automatic update cannot use, for its start. */
    std::unique_ptr<FirmwareImage> refusedImage;

    MidiInterfaceClass midiInterface;
    juce::Label descriptionLabel;
    juce::Label step1Label { {}, "STEP1" };
    juce::Label step2Label { {}, "STEP2" };
    juce::TextButton updateButton { "update", "click here to update the product" };
    juce::ProgressBar progressBar { progress };
    juce::Label progressLabel { {}, "Update progress:" };
    juce::TextButton helpButton { "Help", "click here to get help" };
    juce::Label adviceLabel;
    juce::TooltipWindow tooltipWindow;

    /** --progress: told of each message by the worker, so made before it. */
    std::unique_ptr<ProgressReport> progressReport;
    std::unique_ptr<BasicSysexProtocolClass> protocol;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComp)
};
