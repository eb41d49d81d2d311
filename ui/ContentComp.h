#pragma once

#include "firmware/FirmwareImage.h"
#include "midi/MidiInterfaceClass.h"
#include "protocol/BasicSysexProtocolClass.h"
#include "run/AutomaticStart.h"
#include "run/CommandLineOptions.h"
#include "run/OutcomeLine.h"
#include "run/ProgressReport.h"
#include "run/RunLog.h"
#include "run/UpdateRun.h"
#include "ui/NimboHelpWindowClass.h"
#include "ui/PanelKeyboard.h"
#include "ui/UserAlert.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The updater panel, the main window's content: it owns the MIDI link, the
    firmware image, the upload protocol and the help window, and leads the
    user through choosing a port and pressing update. What an update's end
    means is the run's (UpdateRun); the panel shows it. */
class ContentComp :
    public juce::Component,
    public juce::Button::Listener,
    public juce::ChangeListener,
    private AutomaticStart::Panel
{
public:
    /** Builds the panel for the options of this command line; with
        --autoupdate its AutomaticStart waits outputListWaitMs for the list.
        ports, tellUser and printLine are the MIDI service, the way to show
        messages and where outcome lines go; tests pass fakes, the program
        passes nothing. */
    explicit ContentComp (const CommandLineOptions& options, std::unique_ptr<MidiPortDirectory> ports = {},
                          UserAlert::Function tellUser = UserAlert::modalBox(),
                          OutcomeLine::Sink printLine = OutcomeLine::standardOutput(),
                          int outputListWaitMs = AutomaticStart::defaultWaitMs);

    /** Ends the run first (see UpdateRun::end); the members then go in the
        reverse of their declaration. */
    ~ContentComp() override;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    /** The keyboard's way round the controls (PanelKeyboard). */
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

private:
    /** show, with every box written to the log, and a warning naming the
        log's file for support. */
    UserAlert::Function logged (UserAlert::Function show);

    /** The caption under the bar ("Update progress: " and text) and the
        advice below it, each change logged. */
    void showCaption (const juce::String& text);
    void showAdvice (const juce::String& text);

    /** Logs the output list, and the output open, when they changed. */
    void logOutputs();

    /** Puts the image of this file in place of the current one, with a new
        protocol; false (and nothing changed) when the file cannot be used.
        Without auto-update a file that is no gapless run of SysEx messages
        cannot be used either, and the user is told why at once; in
        auto-update mode it is kept as refusedImage for the automatic start. */
    bool loadFirmwareFile (const juce::String& filePath);

    /** The upload protocol for the image in use, reporting its progress
        when --progress asks for it. */
    void makeProtocol();

    void applyUpdateButtonRule();

    /** The output chosen in the list now (number 0 when none is open). */
    UpdateRun::Output chosenOutput();

    /** The controls, caption and advice once an upload's end is recorded. */
    void showUploadEnd (const UpdateAttempt& attempt);

    // What the automatic start asks of the panel.
    std::optional<juce::StringArray> listedOutputs() override;
    void openOutput (int number) override;
    bool isOpening() override;
    void startUpdate (int number) override;
    void showFailure (const FailureText& text) override;
    void showFileUnusable() override;

    // Declared in the order they are built, so that they go in the reverse:
    // the worker uses the link and the image, the controls show both.
    RunLog runLog;
    UserAlert::Function tellUser;
    const bool unattended;
    UpdateRun run;
    /** Nothing may be sent for the rest of the run (the --file image of an
        automatic update cannot be used): update stays disabled. */
    bool updatesRefused = false;
    double progress = 0.0;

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
    PanelKeyboard keyboard { *this, { &updateButton, &helpButton } };

    /** --progress: told of each message by the worker, so made before it. */
    std::unique_ptr<ProgressReport> progressReport;
    std::unique_ptr<BasicSysexProtocolClass> protocol;
    /** With --autoupdate, until its start is made. */
    std::unique_ptr<AutomaticStart> automaticStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComp)
};
