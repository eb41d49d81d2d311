#pragma once

#include "midi/InterfaceBaseClass.h"
#include "midi/MidiPortDirectory.h"
#include "midi/MidiPortOpener.h"
#include "midi/OutputListScanner.h"

#if JUCE_WINDOWS
    #include "midi/DeviceChangeWatch.h"
#endif

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <optional>

/** The MIDI link: a drop-down list of the MIDI output ports under the caption
    "Select an output device:". Choosing a port opens it, choosing
    "(Disconnected)" closes it, and every handled choice is broadcast.

    Item ids: the port at list position i has id i + 1, "(Disconnected)" has
    id outputDeviceCount + 1. The MIDI service is asked for its ports on a
    thread of the link's own (OutputListScanner), never on the message
    thread, and its answers are applied on the message thread. Until the
    first answer the list holds only "(Disconnected)" and the caption says
    that the service is being asked. The list follows the system: while the
    link is enabled (no upload runs), no port is being opened and the list is
    not open, ports that come and go are added and removed as soon as the
    directory tells of them (MidiPortDirectory::followChanges; the system's
    does on Linux), or else within listRefreshIntervalMs (on Windows also
    soon after the system says a device came or went), and the open port
    stays chosen while it exists. The selector shows "(Disconnected)" whenever
    no port is open: after a port failed to open (takeOpenFailure tells why),
    after a send failed (the dead port is closed), and after the open port
    went away. While the MIDI service cannot be reached, the caption says so
    and the list holds only "(Disconnected)"; both come back by themselves
    with the service.

    Ports are opened and closed on a thread of the link's own too
    (MidiPortOpener): a service that answers within a moment is as if asked
    here; one that is slower leaves the link opening (isOpening, and the
    caption says so) until its answer comes, which is then handled and
    broadcast like a choice. Choosing again meanwhile drops that answer.

    sendMessage runs on the upload thread while the message thread may change
    the port; outputLock keeps a port from being closed during a send on it.
*/
class MidiInterfaceClass :
    public InterfaceBaseClass,
    public juce::ComboBox::Listener,
    private juce::Timer,
    private juce::AsyncUpdater
{
public:
#if JUCE_WINDOWS
    /** How often the list is compared with the system's when nothing says
        that it changed. Windows' enumeration is heavy, and devices that come
        and go are heard of (DeviceChangeWatch); the poll catches only ports
        that are no device, such as those of Windows' new MIDI service. */
    static constexpr int listRefreshIntervalMs = 5000;
#else
    /** How often the list is compared with a directory's that cannot tell
        of its changes. */
    static constexpr int listRefreshIntervalMs = 500;
#endif

    /** Why the last chosen port did not open. */
    struct OpenFailure
    {
        OpenProblem problem = OpenProblem::none;
        juce::String portName;
        juce::String detail;
        /** How the port was to be reached (OpenResult::path). */
        juce::String path;
    };

    /** A link to the system's MIDI ports. */
    MidiInterfaceClass();

    /** A link to the ports of the given directory (tests pass a fake). */
    explicit MidiInterfaceClass (std::unique_ptr<MidiPortDirectory> portDirectory);

    ~MidiInterfaceClass() override;

    /** Sends through the open port. When the port reports a failure (and the
        sending thread was not asked to stop), the port counts as dead from
        then on: isReady is false at once, and the port is closed on the
        message thread. */
    int sendMessage (const juce::uint8* data, int length) override;

    bool isReady() override;
    int getPreferredHeight() override;
    void selectOutput (int id) override;

    void resized() override;
    void comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged) override;

    /** Why the last port that was chosen could not be opened, once: the next
        call returns no problem until another open fails. */
    OpenFailure takeOpenFailure();

    /** Whether a port that was chosen is still being opened: the MIDI
        service has not answered yet. */
    bool isOpening() const noexcept { return openingDevice.has_value(); }

    /** Whether the MIDI service has answered once (perhaps that it cannot be
        reached): before, the list holds only "(Disconnected)". The first
        answer is broadcast, whether or not it changed the list. */
    bool hasOutputList() const noexcept { return outputListRead; }

    /** The name an output is listed with, in the window and by
        --list-outputs, number counted from 1: its own, or for a port that
        has none a name that says so (a list entry cannot be empty). */
    static juce::String listedName (const juce::MidiDeviceInfo& device, int number);

    /** How the open port is reached (OpenResult::path); empty when none is open. */
    juce::String getOpenPath() const { return openPath; }

    /** The output list, for tests and for the panel's layout checks. */
    juce::ComboBox& getOutputSelector() noexcept { return *outputSelector; }

    /** The caption above the output list. */
    juce::Label& getOutputLabel() noexcept { return *outputLabel; }

private:
    /** isReady's answer, for a caller that may read the ports. */
    bool readyNow() const;

    void timerCallback() override;
    void handleAsyncUpdate() override;

    /** Whether the list may change now: not while an upload runs (it keeps
        the link disabled), nor while the user is looking at the open list. */
    bool listMayChange() const;

    /** Asks the scanner for the list when one is wanted and may change, and
        keeps the timer for as long as something is left to look at. */
    void requestScanIfDue();

    /** The directory said that the list may have changed. */
    void directoryChanged();

    /** Applies the service's answer to the list and its caption. */
    void takeAnswer (OutputListScanner::Answer answer);

    /** Windows said that a device came or went. */
    void deviceSetChanged();

    /** Fills the list from outputDevices and shows the entry with this id;
        0 shows none, a negative id "(Disconnected)". */
    void fillSelector (int selectedId);
    void openOutput (int id);
    /** The service's answer to opening device. */
    void takeOpenResult (const juce::MidiDeviceInfo& device, OpenResult result);
    /** An answer that came after the open was left waiting. */
    void takeLateOpenResult (int ticket, OpenResult result);
    void updateCaption();
    /** Whether the port with this id (from 1) is the one open. */
    bool isOpenAt (int id) const;
    void closeOutput();
    void showDisconnected();

    std::shared_ptr<MidiPortDirectory> portDirectory;
    juce::String serviceProblem;
    bool outputListRead = false;

    int outputDeviceCount = 0;
    juce::Array<juce::MidiDeviceInfo> outputDevices;
    juce::StringArray outputDeviceNames;
    std::unique_ptr<MidiOutputPort> midiOutput;
    juce::MidiDeviceInfo openDevice;
    juce::String openPath;
    std::atomic<bool> outputFailed { false };
    OpenFailure lastOpenFailure;
    /** The port being opened while the service has not answered, and the
        ticket of the last open asked for. */
    std::optional<juce::MidiDeviceInfo> openingDevice;
    int openTicket = 0;

    // Declared after the ports so that the children go first on destruction.
    std::unique_ptr<juce::ComboBox> outputSelector;
    std::unique_ptr<juce::Label> outputLabel;

    juce::CriticalSection outputLock;

    // When the list is asked for, and who asks. Built after the directory
    // and the list they use, so gone before either.
    bool followsChanges = false;
    bool scanWanted = true;
    bool scanUnderWay = false;
    juce::uint32 lastAnswerMs = 0;
    bool deviceChangeHeard = false;
    juce::uint32 deviceChangeMs = 0;
    OutputListScanner scanner { portDirectory, [this] (OutputListScanner::Answer answer)
                                {
                                    takeAnswer (std::move (answer));
                                    requestScanIfDue();
                                } };
    MidiPortOpener opener { portDirectory, [this] (int ticket, OpenResult result)
                            { takeLateOpenResult (ticket, std::move (result)); } };
#if JUCE_WINDOWS
    DeviceChangeWatch deviceChanges { [this] { deviceSetChanged(); } };
#endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInterfaceClass)
};
