#include "midi/MidiInterfaceClass.h"

#include "midi/SystemMidiPortDirectory.h"

namespace
{
bool sameDevices (const juce::Array<juce::MidiDeviceInfo>& a, const juce::Array<juce::MidiDeviceInfo>& b)
{
    if (a.size() != b.size())
        return false;

    for (int i = 0; i < a.size(); ++i)
        if (a.getReference (i) != b.getReference (i))
            return false;

    return true;
}

int indexOfIdentifier (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
{
    for (int i = 0; i < devices.size(); ++i)
        if (devices.getReference (i).identifier == identifier)
            return i;

    return -1;
}

juce::String captionFor (bool listRead, const juce::String& serviceProblem, const juce::String& openingName)
{
    const juce::String caption ("Select an output device:");

    // Until the service answers, the choice is neither open nor refused.
    if (openingName.isNotEmpty())
        return caption + " opening \"" + openingName + "\" (waiting for the MIDI service)...";

    // An empty list under the plain caption would look like "nothing
    // connected", and the user would look for the fault at the pedal; so
    // would one that the service has not yet given.
    if (! listRead)
        return caption + " asking the MIDI service for its outputs...";

    if (serviceProblem.isEmpty())
        return caption;

    return caption + " the MIDI service cannot be reached, as " + serviceProblem;
}

/** How long the link lets Windows' word that devices changed settle before
    it asks for the list: one device is told of several times, and its port
    may be listed only a moment after its device. */
constexpr juce::uint32 deviceChangeSettleMs = 500;

/** How often the link looks whether the list is due: only flags are read. */
constexpr int scanCheckIntervalMs = 250;
} // namespace

MidiInterfaceClass::MidiInterfaceClass() : MidiInterfaceClass (std::make_unique<SystemMidiPortDirectory>()) {}

MidiInterfaceClass::MidiInterfaceClass (std::unique_ptr<MidiPortDirectory> directory)
    : portDirectory (std::move (directory))
{
    outputSelector = std::make_unique<juce::ComboBox> ("Output Selector");
    addAndMakeVisible (*outputSelector);
    outputSelector->setColour (juce::ComboBox::buttonColourId, juce::Colours::white);
    // A screen reader names the list by the entry it shows (JUCE's list
    // reports that as its title), so the description says what it is for.
    outputSelector->setTitle ("MIDI output");
    outputSelector->setDescription ("MIDI output: where the firmware is sent; choose the pedal in update mode.");

    outputLabel = std::make_unique<juce::Label> (juce::String(), captionFor (outputListRead, serviceProblem, {}));
    outputLabel->attachToComponent (outputSelector.get(), false);

    fillSelector (0);

    // The queued notification reaches comboBoxChanged once the message loop
    // runs, so the panel hears about the initial state like any other choice.
    outputSelector->setSelectedId (outputDeviceCount + 1, juce::sendNotificationAsync);
    outputSelector->addListener (this);

    followsChanges = portDirectory->followChanges ([this] { directoryChanged(); });

    // The window shows at once with the list empty; the first answer fills it.
    requestScanIfDue();
}

MidiInterfaceClass::~MidiInterfaceClass()
{
    portDirectory->followChanges ({});
    stopTimer();
    cancelPendingUpdate();

    outputSelector->removeListener (this);
    outputLabel.reset();
    outputSelector.reset();
    closeOutput();
}

int MidiInterfaceClass::sendMessage (const juce::uint8* data, int length)
{
    const juce::ScopedLock sl (outputLock);
    setLastHandOffMs (0.0);

    if (midiOutput == nullptr)
        return sendOk;

    // Failed before: the problem that failed it still stands.
    if (outputFailed)
        return sendFailed;

    if (midiOutput->send (data, length))
    {
        setLastHandOffMs (midiOutput->getHandOffMs());
        return sendOk;
    }

    setLastSendProblem (midiOutput->getProblem());

    // A send given up because the upload is being stopped says nothing about
    // the device. Any other failure means it is gone or unusable: the user
    // must see that at once, and must not be offered it for another try.
    if (! juce::Thread::currentThreadShouldExit())
    {
        outputFailed = true;
        triggerAsyncUpdate();
    }

    return sendFailed;
}

bool MidiInterfaceClass::isReady()
{
    // Ports change only on the message thread, which can read them freely;
    // any other thread (the upload thread, between messages) reads them under
    // the lock they change under. The message thread must not take it: a
    // send holds it for as long as a slow device takes.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        const juce::ScopedLock sl (outputLock);
        return readyNow();
    }

    return readyNow();
}

bool MidiInterfaceClass::readyNow() const { return midiOutput != nullptr && ! outputFailed; }

int MidiInterfaceClass::getPreferredHeight() { return 50; }

void MidiInterfaceClass::selectOutput (int id)
{
    // Opened here, once: a notification from the list would close the device
    // and open it again right before the upload, which some drivers answer
    // with "allocated".
    outputSelector->setSelectedId (id, juce::dontSendNotification);
    openOutput (id);
    sendChangeMessage();
}

void MidiInterfaceClass::resized() { outputSelector->setBounds (0, 20, getWidth(), 30); }

void MidiInterfaceClass::comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged)
{
    if (comboBoxThatHasChanged != outputSelector.get())
        return;

    const int id = outputSelector->getSelectedId();

    if (id >= 1 && id <= outputDeviceCount)
    {
        // The list's own notification, queued before selectOutput opened the
        // port it shows (or asked for it), has nothing left to do.
        if (! isOpenAt (id) && ! (isOpening() && *openingDevice == outputDevices[id - 1]))
            openOutput (id);

        sendChangeMessage();
    }
    else if (id == outputDeviceCount + 1 || id == 0)
    {
        // Id 0 means the list shows no entry; it must never open a port.
        closeOutput();
        sendChangeMessage();
    }
}

MidiInterfaceClass::OpenFailure MidiInterfaceClass::takeOpenFailure() { return std::exchange (lastOpenFailure, {}); }

bool MidiInterfaceClass::listMayChange() const
{
    return isEnabled() && ! isOpening() && ! outputSelector->isPopupActive();
}

void MidiInterfaceClass::requestScanIfDue()
{
    const auto now = juce::Time::getMillisecondCounter();

    if (! followsChanges && ! scanUnderWay && now - lastAnswerMs >= (juce::uint32) listRefreshIntervalMs)
        scanWanted = true;

    if (deviceChangeHeard && now - deviceChangeMs >= deviceChangeSettleMs)
    {
        deviceChangeHeard = false;
        scanWanted = true;
    }

    // One scan at a time: a service slow to answer is not asked again and
    // again meanwhile.
    if (scanWanted && ! scanUnderWay && listMayChange())
    {
        scanWanted = false;
        scanUnderWay = true;
        scanner.requestScan();
    }

    // A directory that tells of its changes leaves nothing to look at until
    // it does, so that an idle window sleeps; only a scan held back until
    // the list may change is looked for.
    if (followsChanges && ! scanWanted && ! deviceChangeHeard)
        stopTimer();
    else if (! isTimerRunning())
        startTimer (scanCheckIntervalMs);
}

void MidiInterfaceClass::directoryChanged()
{
    scanWanted = true;
    requestScanIfDue();
}

void MidiInterfaceClass::deviceSetChanged()
{
    deviceChangeHeard = true;
    deviceChangeMs = juce::Time::getMillisecondCounter();
}

void MidiInterfaceClass::takeAnswer (OutputListScanner::Answer answer)
{
    scanUnderWay = false;
    lastAnswerMs = juce::Time::getMillisecondCounter();

    // Asked while the list could change, answered when it may not: asked
    // again once it may.
    if (! listMayChange())
    {
        scanWanted = true;
        return;
    }

    const bool first = ! outputListRead;
    outputListRead = true;

    if (first || answer.serviceProblem != serviceProblem)
    {
        serviceProblem = answer.serviceProblem;
        updateCaption();
    }

    if (sameDevices (answer.outputs, outputDevices))
    {
        // An automatic update waits for the first answer, whatever it says.
        if (first)
            sendChangeMessage();

        return;
    }

    outputDevices = std::move (answer.outputs);

    int selectedId = -1;

    if (midiOutput != nullptr)
    {
        const int position = indexOfIdentifier (outputDevices, openDevice.identifier);

        if (position >= 0)
            selectedId = position + 1;
        else
            closeOutput();
    }

    fillSelector (selectedId);
    sendChangeMessage();
}

void MidiInterfaceClass::timerCallback() { requestScanIfDue(); }

void MidiInterfaceClass::handleAsyncUpdate()
{
    if (! outputFailed)
        return;

    closeOutput();
    showDisconnected();
    sendChangeMessage();
}

void MidiInterfaceClass::fillSelector (int selectedId)
{
    outputDeviceNames.clear();

    for (int i = 0; i < outputDevices.size(); ++i)
        outputDeviceNames.add (listedName (outputDevices.getReference (i), i + 1));

    outputDeviceCount = outputDeviceNames.size();

    outputSelector->clear (juce::dontSendNotification);
    outputSelector->addItem ("(Disconnected)", outputDeviceCount + 1);
    outputSelector->addSeparator();

    for (int i = 0; i < outputDeviceCount; ++i)
        outputSelector->addItem (outputDeviceNames[i], i + 1);

    if (selectedId > 0)
        outputSelector->setSelectedId (selectedId, juce::dontSendNotification);
    else if (selectedId < 0)
        showDisconnected();
}

void MidiInterfaceClass::openOutput (int id)
{
    closeOutput();

    if (id < 1 || id > outputDeviceCount)
        return;

    const auto device = outputDevices[id - 1];
    const int ticket = ++openTicket;

    if (auto result = opener.open (device, ticket))
        return takeOpenResult (device, std::move (*result));

    openingDevice = device;
    updateCaption();
}

void MidiInterfaceClass::takeLateOpenResult (int ticket, OpenResult result)
{
    // Chosen again, or closed, while it was opening: the port is not wanted.
    if (ticket != openTicket || ! isOpening())
        return opener.close (std::move (result.port));

    const auto device = *openingDevice;
    openingDevice.reset();
    updateCaption();
    takeOpenResult (device, std::move (result));
    sendChangeMessage();
}

void MidiInterfaceClass::updateCaption()
{
    // Closing on the way out, once the caption is gone.
    if (outputLabel == nullptr)
        return;

    outputLabel->setText (
        captionFor (outputListRead, serviceProblem, isOpening() ? openingDevice->name : juce::String()),
        juce::dontSendNotification);
}

void MidiInterfaceClass::takeOpenResult (const juce::MidiDeviceInfo& device, OpenResult result)
{
    if (result.port == nullptr)
    {
        lastOpenFailure = { result.problem == OpenProblem::none ? OpenProblem::failed : result.problem, device.name,
                            result.detail, result.path };

        // The list must not claim a port that is not open.
        showDisconnected();
        return;
    }

    lastOpenFailure = {};

    const juce::ScopedLock sl (outputLock);
    midiOutput = std::move (result.port);
    openDevice = device;
    openPath = result.path;
}

juce::String MidiInterfaceClass::listedName (const juce::MidiDeviceInfo& device, int number)
{
    return device.name.isNotEmpty() ? device.name : "(output " + juce::String (number) + " has no name)";
}

bool MidiInterfaceClass::isOpenAt (int id) const
{
    return midiOutput != nullptr && ! outputFailed && openDevice == outputDevices[id - 1];
}

void MidiInterfaceClass::closeOutput()
{
    std::unique_ptr<MidiOutputPort> closing;

    if (isOpening())
    {
        openingDevice.reset();
        updateCaption();
    }

    {
        const juce::ScopedLock sl (outputLock);
        closing = std::move (midiOutput);
        openDevice = {};
        openPath = {};
        outputFailed = false;
    }

    // Closed outside the lock, but only once no send can be using it: a send
    // holds the lock for as long as it uses the port. A driver may take its
    // time to let go of it.
    opener.close (std::move (closing));
}

void MidiInterfaceClass::showDisconnected()
{
    outputSelector->setSelectedId (outputDeviceCount + 1, juce::dontSendNotification);
}
