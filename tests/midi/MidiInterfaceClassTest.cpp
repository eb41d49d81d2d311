/*
 * Exercises MidiInterfaceClass through a fake port directory that logs each port request, open,
 * send and close, and checks the output selector's entries and ids, which ports open and when, and
 * the change messages sent. LinkFixture builds the link around a FakePortDirectory, keeps a raw
 * pointer to it after handing it over, and listens for change messages. Tests then drive the
 * selector or selectOutput, and pump the message loop with settle, pumpFor or pumpUntil before
 * reading state, since many effects arrive as queued messages. Ports take ids 1, 2, … in list
 * order, and "(Disconnected)" takes the id after the last port. One test runs the real
 * SystemMidiPortDirectory on a machine without an ALSA sequencer.
 */
#include "midi/MidiInterfaceClass.h"
#include "TestHelpers.h"
#include "midi/SystemMidiPortDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{
struct LinkFixture
{
    // The service problem and the change-telling flag are set before the directory is moved into
    // the link, so the link's first read of it already sees them; the test at the service problem
    // relies on an empty list straight after construction.
    explicit LinkFixture (juce::StringArray names, const juce::String& serviceProblem = {}, bool tellsOfChanges = false)
    {
        auto directory = std::make_unique<FakePortDirectory> (names, log);
        directory->setServiceProblem (serviceProblem);
        directory->tellsOfChanges = tellsOfChanges;
        // The raw pointer is taken before the move and stays usable because the link owns the
        // directory for as long as the fixture lives.
        ports = directory.get();
        link = std::make_unique<MidiInterfaceClass> (std::move (directory));
        link->addChangeListener (&changes);
        waitForOutputList (*link);
    }

    // Members are destroyed in reverse order, so changes goes before link; removing the listener
    // here keeps the link from holding a pointer to a dead counter.
    ~LinkFixture() { link->removeChangeListener (&changes); }

    /** Lets the queued selector notification and change messages arrive. */
    void settle() { pumpFor (60); }

    juce::ComboBox& selector() { return link->getOutputSelector(); }

    // Handed to the fake directory, it records port events as text such as "open 1", where the
    // number is the port's zero-based position (id minus one), and counts the ports still open.
    std::shared_ptr<PortLog> log = std::make_shared<PortLog>();
    FakePortDirectory* ports = nullptr;
    std::unique_ptr<MidiInterfaceClass> link;
    ChangeCounter changes;
};

/** Whether the caption can be read whole in the main window, where the link
    is 630 px wide: a label squeezes its text that far and cuts off the rest. */
bool captionFitsTheWindow (MidiInterfaceClass& link)
{
    link.setSize (630, link.getPreferredHeight());
    auto& label = link.getOutputLabel();
    auto& look = label.getLookAndFeel();
    // The text area is the label's bounds less the border its look-and-feel puts around the text.
    const auto area = look.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    // A scale of 0 means the label sets none of its own, so the font's default minimum applies.
    const auto squeeze = label.getMinimumHorizontalScale() > 0.0f
                             ? label.getMinimumHorizontalScale()
                             : juce::Font::getDefaultMinimumHorizontalScaleFactor();
    // The text fits if its full width, shrunk by the most the label allows, still fits the area;
    // with a scale of 0.7, for example, an 850 px caption needs 595 px.
    return look.getLabelFont (label).getStringWidthFloat (label.getText()) * squeeze <= (float) area.getWidth();
}

// Turns a brace list of C strings into a vector of juce::String, so that an expected log can be
// compared with getEvents() in one EXPECT_EQ.
std::vector<juce::String> events (std::initializer_list<const char*> list)
{
    std::vector<juce::String> result;
    for (auto* e : list)
        result.push_back (e);
    return result;
}
} // namespace

TEST (MidiInterface, ListsPortsWithTheirIdsAndDisconnectedLast)
{
    {
        LinkFixture none ({});
        // With no ports, "(Disconnected)" is the only entry and so takes id 1.
        EXPECT_EQ (none.selector().getNumItems(), 1);
        EXPECT_EQ (none.selector().getItemText (0), "(Disconnected)");
        EXPECT_EQ (none.selector().getItemId (0), 1);
        EXPECT_EQ (none.selector().getRootMenu()->getNumItems(), 1) << "no separator without ports";
        none.settle();
        EXPECT_FALSE (none.link->isReady());
    }

    LinkFixture two ({ "A", "B" });
    EXPECT_EQ (two.selector().getName(), "Output Selector");
    EXPECT_EQ (two.selector().findColour (juce::ComboBox::buttonColourId), juce::Colours::white);
    EXPECT_EQ (two.link->getOutputLabel().getText(), "Select an output device:");
    EXPECT_FALSE (two.link->getOutputLabel().isAttachedOnLeft());

    ASSERT_EQ (two.selector().getNumItems(), 3);
    EXPECT_EQ (two.selector().getItemText (0), "(Disconnected)");
    // With ports A and B, A is 1, B is 2 and "(Disconnected)" moves to 3, while still listed
    // first.
    EXPECT_EQ (two.selector().getItemId (0), 3);
    EXPECT_EQ (two.selector().getItemText (1), "A");
    EXPECT_EQ (two.selector().getItemId (1), 1);
    EXPECT_EQ (two.selector().getItemId (2), 2);
    EXPECT_EQ (two.selector().getSelectedId(), 3);

    // The initial "(Disconnected)" is handled like a choice: a change
    // message (and one for the first list, unless the two came as one), no
    // port touched.
    two.settle();
    EXPECT_GE (two.changes.count, 1);
    EXPECT_LE (two.changes.count, 2);
    EXPECT_FALSE (two.link->isReady());
    EXPECT_TRUE (two.log->getEvents().empty());
}

TEST (MidiInterface, AnUnnamedPortIsListedAndChosenLikeAnyOther)
{
    LinkFixture f ({ "A", "", "C" });
    ASSERT_EQ (f.selector().getNumItems(), 4);
    // The placeholder counts outputs from 1, so the port at position 1 is "output 2", and it keeps
    // id 2 like any other entry.
    EXPECT_EQ (f.selector().getItemText (2), "(output 2 has no name)");
    EXPECT_EQ (f.selector().getItemId (2), 2);
    f.settle();

    // As --outputid 2 chooses it.
    f.link->selectOutput (2);
    f.settle();
    EXPECT_TRUE (f.link->isReady());
    // Id 2 is position 1 in the log.
    EXPECT_EQ (f.log->getEvents(), events ({ "request 1", "open 1" }));
}

TEST (MidiInterface, NamesAreShownAsTheServiceReadThem)
{
    // A name with accents, and one carrying U+FFFD where a reader marked bytes it could not read,
    // must both be shown exactly as the directory gives them.
    const auto accented = juce::String::fromUTF8 (u8"P\u00e9dale \u00c5kerman");
    const auto marked = "Nimbo" + juce::String::charToString (0xfffd) + "Receiver";
    LinkFixture f (juce::StringArray (accented, marked));
    EXPECT_EQ (f.selector().getItemText (1), accented);
    EXPECT_EQ (f.selector().getItemText (2), marked);
}

TEST (MidiInterface, ChoosingPortsOpensThemInTurnAndDisconnectedCloses)
{
    LinkFixture f ({ "A", "B" });
    f.settle();
    // Resetting after the first settle keeps the initial messages out, so each later step counts
    // alone.
    f.changes.count = 0;

    f.selector().setSelectedId (1);
    f.settle();
    EXPECT_TRUE (f.link->isReady());
    EXPECT_EQ (f.changes.count, 1);

    f.selector().setSelectedId (2);
    f.settle();
    EXPECT_EQ (f.changes.count, 2);

    // Choosing the entry already shown does nothing at all.
    f.selector().setSelectedId (2);
    f.settle();
    EXPECT_EQ (f.changes.count, 2);

    f.selector().setSelectedId (3);
    f.settle();
    EXPECT_FALSE (f.link->isReady());
    EXPECT_EQ (f.changes.count, 3);

    // Going from A to B closes A before B is requested, and choosing "(Disconnected)" closes B
    // without requesting anything.
    EXPECT_EQ (f.log->getEvents(), events ({ "request 0", "open 0", "close 0", "request 1", "open 1", "close 1" }));
}

TEST (MidiInterface, APortTheServiceIsSlowToOpenIsOpenedWithoutHoldingTheWindow)
{
    LinkFixture f ({ "A", "B" });
    f.settle();
    // The fake's opens stay unanswered until release() is called.
    f.ports->openDelay->holdScans (60000);

    const auto askedMs = juce::Time::getMillisecondCounterHiRes();
    f.link->selectOutput (1);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - askedMs, 1000.0) << "the window waits a moment at most";
    // The open is still pending, yet the call has returned, so the link reports itself as opening
    // and not as ready.
    EXPECT_TRUE (f.link->isOpening());
    EXPECT_FALSE (f.link->isReady());
    // While the open is pending, the caption names the port being opened.
    EXPECT_TRUE (f.link->getOutputLabel().getText().contains ("opening \"A\"")) << f.link->getOutputLabel().getText();

    f.ports->openDelay->release();
    // The open finishes whenever the fake answers, so the test waits for it instead of pumping for
    // a fixed time.
    ASSERT_TRUE (pumpUntil ([&] { return f.link->isReady(); }));
    EXPECT_FALSE (f.link->isOpening());
    EXPECT_EQ (f.link->getOutputLabel().getText(), "Select an output device:");

    // Chosen, then left for "(Disconnected)" while the service still opens
    // it: the answer is dropped and its port closed.
    f.ports->openDelay->holdScans (60000);
    f.link->selectOutput (2);
    ASSERT_TRUE (f.link->isOpening());
    f.selector().setSelectedId (3);
    f.settle();
    EXPECT_FALSE (f.link->isOpening());
    f.ports->openDelay->release();
    // The sixth event comes only once the held open is answered and the link closes that port, so
    // the test waits for it.
    ASSERT_TRUE (pumpUntil ([&] { return f.log->getEvents().size() == 6; })) << f.log->getEvents().size();
    EXPECT_EQ (f.log->getEvents(), events ({ "request 0", "open 0", "close 0", "request 1", "open 1", "close 1" }));
    EXPECT_FALSE (f.link->isReady());
}

TEST (MidiInterface, PortThatFailsToOpenIsReportedOnceAndTheListShowsDisconnected)
{
    LinkFixture f ({ "A", "Busy", "Broken" });
    // "Busy" fails with a busy error; the port at position 2 ("Broken") fails without a specific
    // cause and is reported as failed.
    f.ports->openProblems["Busy"] = OpenProblem::busy;
    f.ports->failingPositions.add (2);
    f.settle();
    f.changes.count = 0;
    // Nothing has been tried yet, so there is no failure to take.
    EXPECT_EQ (f.link->takeOpenFailure().problem, OpenProblem::none);

    f.selector().setSelectedId (2);
    f.settle();
    EXPECT_FALSE (f.link->isReady());
    EXPECT_EQ (f.changes.count, 1);
    EXPECT_EQ (f.selector().getText(), "(Disconnected)") << "the list must not claim a port that is not open";

    // takeOpenFailure hands the last failure over and clears it, as the next line checks.
    const auto failure = f.link->takeOpenFailure();
    EXPECT_EQ (failure.problem, OpenProblem::busy);
    EXPECT_EQ (failure.portName, "Busy");
    EXPECT_EQ (f.link->takeOpenFailure().problem, OpenProblem::none) << "told once";

    // Choosing it again tries again: the list no longer shows it as chosen.
    f.selector().setSelectedId (2);
    f.settle();
    EXPECT_EQ (f.link->takeOpenFailure().problem, OpenProblem::busy);

    // With three ports, id 3 is "Broken", not "(Disconnected)", which is id 4.
    f.selector().setSelectedId (3);
    f.settle();
    EXPECT_EQ (f.link->takeOpenFailure().problem, OpenProblem::failed);

    // A port that opens clears what an earlier one left.
    f.selector().setSelectedId (2);
    f.settle();
    f.selector().setSelectedId (1);
    f.settle();
    EXPECT_TRUE (f.link->isReady());
    EXPECT_EQ (f.link->takeOpenFailure().problem, OpenProblem::none);
}

TEST (MidiInterface, ListFollowsPortsThatComeAndGoAndKeepsTheOpenOne)
{
    LinkFixture f ({ "Through", "Pedal" });
    f.settle();
    f.selector().setSelectedId (2);
    f.settle();
    ASSERT_TRUE (f.link->isReady());
    // Kept to show later that the pedal is still the same device after the list changes.
    const auto pedal = f.ports->identifierOf ("Pedal");

    // A port listed before the open one: ids follow the new order, the pedal stays open.
    f.ports->setPorts ({ "Synth", "Through", "Pedal" });
    f.changes.count = 0;
    // The new list is read asynchronously: Synth 1, Through 2, Pedal 3, "(Disconnected)" 4, so the
    // selection follows Pedal from id 2 to id 3.
    ASSERT_TRUE (pumpUntil ([&] { return f.selector().getNumItems() == 4; }, 2000));
    EXPECT_EQ (f.selector().getItemText (0), "(Disconnected)");
    EXPECT_EQ (f.selector().getItemId (0), 4);
    EXPECT_EQ (f.selector().getSelectedId(), 3);
    EXPECT_EQ (f.selector().getText(), "Pedal");
    EXPECT_TRUE (f.link->isReady());
    f.settle();
    EXPECT_GE (f.changes.count, 1);
    EXPECT_EQ (f.ports->identifierOf ("Pedal"), pedal);
    EXPECT_EQ (f.log->getEvents(), events ({ "request 1", "open 1" })) << "never reopened";

    // The open port goes away: closed, not ready, and the list says so.
    f.ports->setPorts ({ "Synth", "Through" });
    ASSERT_TRUE (pumpUntil ([&] { return f.selector().getNumItems() == 3; }, 2000));
    EXPECT_FALSE (f.link->isReady());
    EXPECT_EQ (f.selector().getText(), "(Disconnected)");
    // With two ports, "(Disconnected)" is id 3.
    EXPECT_EQ (f.selector().getSelectedId(), 3);
    EXPECT_EQ (f.log->openPorts, 0);

    // It comes back as a new device: listed again, and it opens.
    f.ports->setPorts ({ "Synth", "Through", "Pedal" });
    ASSERT_TRUE (pumpUntil ([&] { return f.selector().getNumItems() == 4; }, 2000));
    // The fake gives the returning port a new identifier, so the link must treat it as a new
    // device and not as the one it had open.
    EXPECT_NE (f.ports->identifierOf ("Pedal"), pedal);
    f.selector().setSelectedId (3);
    f.settle();
    EXPECT_TRUE (f.link->isReady());
}

TEST (MidiInterface, AListThatTellsOfItsChangesIsReadOnlyWhenItChanges)
{
    // The third argument makes the fake tell the link of its changes.
    LinkFixture f ({ "Pedal" }, {}, true);
    f.settle();
    const auto scans = f.ports->getScanCount();
    // Three refresh intervals pass with no change told, and the scan count must not move.
    pumpFor (3 * MidiInterfaceClass::listRefreshIntervalMs);
    EXPECT_EQ (f.ports->getScanCount(), scans) << "read again with nothing changed";

    // Each case has a name for the failure message, an action on the fake, and the number of
    // entries expected afterwards, "(Disconnected)" included.
    struct Change
    {
        const char* what;
        std::function<void()> make;
        int entries;
    };

    const juce::StringArray pedalAndSynth { "Pedal", "Synth" };
    // The cases run in order, each from the state the last one left; the third expects 3 entries
    // because Pedal and Synth come back with the service.
    const Change changes[] = {
        { "a port comes", [&] { f.ports->setPorts (pedalAndSynth); }, 3 },
        { "the service goes away", [&] { f.ports->setServiceProblem ("gone"); }, 1 },
        { "the service comes back", [&] { f.ports->setServiceProblem ({}); }, 3 },
        // Told while the list must stay (an upload runs): read once it may change.
        { "a port goes during an upload",
          [&]
          {
              // The port goes while the link is disabled, as during an upload; the 2 entries
              // expected show the change is read once the link is enabled again.
              f.link->setEnabled (false);
              f.ports->setPorts ({ "Pedal" });
              f.link->setEnabled (true);
          },
          2 },
    };

    for (const auto& change : changes)
    {
        change.make();
        EXPECT_TRUE (pumpUntil ([&] { return f.selector().getNumItems() == change.entries; }, 2000)) << change.what;
    }
}

TEST (MidiInterface, AServiceThatCannotBeReachedIsSaidAboveAnEmptyListUntilItComesBack)
{
    const juce::String problem ("the ALSA sequencer cannot be opened (No such file or directory)");
    LinkFixture f ({ "Pedal" }, problem);
    // Read anew each time it is called, because the caption changes as the service comes and goes.
    const auto caption = [&f] { return f.link->getOutputLabel().getText(); };

    EXPECT_TRUE (caption().startsWith ("Select an output device:")) << caption();
    EXPECT_TRUE (caption().contains ("the MIDI service cannot be reached")) << caption();
    EXPECT_TRUE (caption().contains (problem)) << caption();
    // Even with the long problem text appended, the caption must still fit the 630 px window.
    EXPECT_TRUE (captionFitsTheWindow (*f.link)) << caption();
    ASSERT_EQ (f.selector().getNumItems(), 1) << "the fake's port must not be listed while its service is away";
    EXPECT_EQ (f.selector().getItemText (0), "(Disconnected)");

    // It comes back by itself, at the next refresh.
    f.ports->setServiceProblem ({});
    ASSERT_TRUE (pumpUntil ([&] { return f.selector().getNumItems() == 2; }, 2000));
    EXPECT_EQ (caption(), "Select an output device:");
    EXPECT_EQ (f.selector().getItemText (1), "Pedal");
    f.selector().setSelectedId (1);
    f.settle();
    ASSERT_TRUE (f.link->isReady());

    // The service goes away under an open port: the port is closed with the list.
    f.ports->setServiceProblem (problem);
    // The service's going is noticed at a refresh, so the test waits for the caption instead of
    // checking it at once.
    ASSERT_TRUE (pumpUntil ([&] { return caption().contains (problem); }, 2000)) << caption();
    EXPECT_EQ (f.selector().getNumItems(), 1);
    EXPECT_EQ (f.selector().getText(), "(Disconnected)");
    EXPECT_FALSE (f.link->isReady());
    EXPECT_EQ (f.log->openPorts, 0);

    f.ports->setServiceProblem ({});
    ASSERT_TRUE (pumpUntil ([&] { return f.selector().getNumItems() == 2; }, 2000));
    EXPECT_EQ (caption(), "Select an output device:");
    EXPECT_EQ (f.selector().getItemText (1), "Pedal");
}

TEST (MidiInterface, WithoutASequencerTheRealServiceSaysSoAndAlsaLibPrintsNothing)
{
    // The test needs the sequencer to be missing, so it is skipped on machines that have one.
    if (juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "this machine has an ALSA sequencer";

    // alsa-lib writes to fd 2 itself, past std::cerr; only the descriptor
    // shows what it printed.
    juce::TemporaryFile captured;
    // The real stderr is duplicated first so it can be put back once the captured part is over.
    const int saved = ::dup (STDERR_FILENO);
    const int file = ::open (captured.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (saved, 0);
    ASSERT_GE (file, 0);
    ::dup2 (file, STDERR_FILENO);
    ::close (file);

    // The results are copied out of the block so that the link and directory are destroyed, and
    // anything they print then is captured, before stderr is restored.
    juce::String problem, caption;
    int items = 0;
    {
        auto directory = std::make_unique<SystemMidiPortDirectory>();
        auto& ports = *directory;
        MidiInterfaceClass link (std::move (directory));
        waitForOutputList (link);

        // The link's refreshes, beside JUCE's own attempt, which the link spares itself.
        for (int i = 0; i < 3; ++i)
        {
            // Each pass asks the directory for a scan directly, then waits a refresh interval for
            // the link's own scan.
            ports.scanOutputs();
            pumpFor (MidiInterfaceClass::listRefreshIntervalMs);
        }

        problem = ports.findServiceProblem();
        caption = link.getOutputLabel().getText();
        items = link.getOutputSelector().getNumItems();
    }

    ::dup2 (saved, STDERR_FILENO);
    ::close (saved);

    // The file holds everything written to fd 2 while it was redirected.
    const auto printed = captured.getFile().loadFileAsString();
    EXPECT_FALSE (printed.contains ("ALSA lib")) << printed;
    EXPECT_TRUE (problem.contains ("the ALSA sequencer cannot be opened")) << problem;
    EXPECT_TRUE (caption.contains (problem)) << caption;
    // Only "(Disconnected)" is listed while the sequencer is missing.
    EXPECT_EQ (items, 1);
}

TEST (MidiInterface, ListStaysAsItIsWhileTheLinkIsDisabled)
{
    LinkFixture f ({ "Pedal" });
    f.settle();
    f.selector().setSelectedId (1);
    f.settle();

    // An upload keeps the link disabled; its port and ids must not change
    // under it, not even by a scan that was under way when it started.
    auto& delay = *f.ports->delay;
    delay.holdScans (30000);
    // The test waits until a scan is held, that is, already under way, before anything else
    // changes.
    ASSERT_TRUE (pumpUntil ([&] { return delay.scansHeld == 1; }, 2000));
    // The ports change while that scan is held, and the link is disabled before its answer comes.
    f.ports->setPorts ({ "Synth" });
    f.link->setEnabled (false);
    // The count is taken after disabling, so any scan started from here on would show.
    const auto scans = f.ports->getScanCount();
    delay.release();
    // The held scan's answer arrives while the link is disabled and must not change the list or
    // close the open port.
    ASSERT_TRUE (pumpUntil ([&] { return delay.scansAnswered == 1; }));
    pumpFor (3 * MidiInterfaceClass::listRefreshIntervalMs);
    EXPECT_EQ (f.ports->getScanCount(), scans);
    EXPECT_TRUE (f.link->isReady());
    EXPECT_EQ (f.selector().getText(), "Pedal");

    f.link->setEnabled (true);
    // Once enabled, the link reads the list again; Pedal is gone, so the selection falls to
    // "(Disconnected)".
    ASSERT_TRUE (pumpUntil ([&] { return f.selector().getText() == "(Disconnected)"; }, 2000));
    EXPECT_FALSE (f.link->isReady());
}

TEST (MidiInterface, AFailedSendClosesTheDeadPortAtOnce)
{
    LinkFixture f ({ "A", "Pedal" });
    f.settle();
    f.selector().setSelectedId (2);
    f.settle();
    f.changes.count = 0;

    const juce::uint8 message[] = { 0xF0, 0x01, 0xF7 };
    // While the port is open and sends succeed, the link reports sendOk.
    EXPECT_EQ (f.link->sendMessage (message, 3), InterfaceBaseClass::sendOk);

    // From here on, every send on the fake fails.
    f.log->sendsFail = true;
    EXPECT_EQ (f.link->sendMessage (message, 3), InterfaceBaseClass::sendFailed);
    EXPECT_FALSE (f.link->isReady()) << "not ready from the failure on, before the message thread runs";
    EXPECT_EQ (f.link->sendMessage (message, 3), InterfaceBaseClass::sendFailed) << "the dead port is not used again";

    f.settle();
    EXPECT_EQ (f.log->openPorts, 0);
    EXPECT_EQ (f.selector().getText(), "(Disconnected)");
    EXPECT_EQ (f.changes.count, 1);
    // "send 1 3" is a send of the 3 bytes to the port at position 1.
    EXPECT_EQ (f.log->getEvents(), events ({ "request 1", "open 1", "send 1 3", "close 1" }));
}

TEST (MidiInterface, SelectOutputOpensTheDeviceOnceAtOnce)
{
    // As an automatic update does, once the list is there.
    LinkFixture f ({ "A", "B" });
    // There is no settle before the call, so it runs right after the first list is in, with no
    // queued message handled.
    f.changes.count = 0;

    f.link->selectOutput (2);
    EXPECT_TRUE (f.link->isReady()) << "open before the message loop runs";
    EXPECT_EQ (f.selector().getText(), "B");

    f.settle();
    EXPECT_TRUE (f.link->isReady());
    // As at the start of the first test, the initial message and the one for this choice may
    // arrive as one.
    EXPECT_GE (f.changes.count, 1);
    EXPECT_LE (f.changes.count, 2);
    EXPECT_EQ (f.log->getEvents(), events ({ "request 1", "open 1" })) << "never closed and opened again";

    // With two ports, id 3 is "(Disconnected)".
    f.link->selectOutput (3);
    f.settle();
    EXPECT_FALSE (f.link->isReady());
    EXPECT_EQ (f.selector().getText(), "(Disconnected)");
    EXPECT_EQ (f.log->openPorts, 0);
}

TEST (MidiInterface, IdWithoutAnEntryNeverOpensAPort)
{
    LinkFixture f ({ "A", "B" });
    f.settle();
    f.link->selectOutput (1);
    f.settle();
    ASSERT_TRUE (f.link->isReady());
    f.changes.count = 0;

    // Id 7 has no entry among the three.
    f.link->selectOutput (7);
    EXPECT_FALSE (f.link->isReady());
    f.settle();

    // The selector shows no entry at all, not "(Disconnected)".
    EXPECT_EQ (f.selector().getSelectedId(), 0);
    EXPECT_FALSE (f.link->isReady());
    EXPECT_GE (f.changes.count, 1);

    // No request with a negative position is logged, as one would be for an id mapped to no port.
    for (const auto& e : f.log->getEvents())
        EXPECT_FALSE (e.startsWith ("request -")) << e;
}

TEST (MidiInterface, SendPassesTheBytesUnchangedAndNothingWhileDisconnected)
{
    LinkFixture f ({ "A" });
    f.settle();

    const auto message = makeImage ({ 599 });
    // While disconnected, a send still reports sendOk, but no bytes reach any port, as the next
    // line checks.
    EXPECT_EQ (f.link->sendMessage (message.data(), (int) message.size()), InterfaceBaseClass::sendOk);
    EXPECT_TRUE (f.log->getMessages().empty());

    f.link->selectOutput (1);
    f.settle();
    EXPECT_EQ (f.link->sendMessage (message.data(), (int) message.size()), InterfaceBaseClass::sendOk);
    ASSERT_EQ (f.log->getMessages().size(), 1u);
    EXPECT_EQ (f.log->getMessages()[0], message);

    // After failSendsAfter is set to 0, A is opened again by switching to B and back, and the next
    // send on it fails.
    f.ports->failSendsAfter = 0;
    f.selector().setSelectedId (2);
    f.settle();
    f.selector().setSelectedId (1);
    f.settle();
    EXPECT_EQ (f.link->sendMessage (message.data(), (int) message.size()), InterfaceBaseClass::sendFailed);
}

// The port may be swapped on the message thread while the worker sends; the
// link's lock must keep a port alive for as long as a send uses it.
TEST (MidiInterface, PortSwapsRacingASendStreamAreSafe)
{
    LinkFixture f ({ "A", "B" });
    f.settle();
    f.link->selectOutput (1);
    f.settle();

    const auto message = makeImage ({ 64 });
    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };

    // The sender sends as fast as it can until told to stop, while the main thread swaps ports.
    std::thread sender (
        [&]
        {
            while (! stop)
            {
                f.link->sendMessage (message.data(), (int) message.size());
                ++sent;
            }
        });

    // Waiting for the first send makes sure the swaps overlap a running stream.
    while (sent < 1)
        std::this_thread::yield();

    // Ids 1, 2 and 3 cycle through A, B and "(Disconnected)", at least 300 times and until 2000
    // sends have been made.
    for (int i = 0; i < 300 || sent < 2000; ++i)
        f.link->selectOutput (1 + (i % 3));

    stop = true;
    sender.join();
    f.settle();

    EXPECT_FALSE (f.log->getMessages().empty());
    // Each message that reached a port must match the one sent, byte for byte.
    for (const auto& m : f.log->getMessages())
        ASSERT_EQ (m, message);
}
