/*
 * Drives a ContentComp panel through the Panel test helper, which pairs it with a fake port
 * directory, a log of what the fake ports saw, and recorders for alert boxes and outcome lines.
 * Each test builds a panel from a command line, then pumps the message loop (settle, pumpUntil,
 * pumpFor) until the asynchronous output list, port open or upload thread reaches the state under
 * test. It then checks labels, button state and colour, the messages the fake ports received, and
 * the recorded lines. The run object from getRun ties each upload attempt to one outcome line and
 * to the ExitStatus that end() returns. Destroying the panel in the middle of an upload is
 * expected to stop the worker and close every port.
 */
#include "ui/ContentComp.h"
#include "TestHelpers.h"

#include "run/CommandLineOptions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
/** `sha256sum firmware/data/NimboDelay-1.0.01-R473.syx` */
const char* const builtInSha256 = "cc1cb2edfda31c2787dee5a17983d795b7c1857b4ac3b5d5df9c8a52886fadcb";

} // namespace

TEST (Panel, DescribesTheBuiltInImageAndLaysOutTheRows)
{
    // An empty command line leaves the built-in image in place.
    Panel p ("");
    auto& image = p.panel->getFirmwareImage();
    EXPECT_EQ (image.getName(), "Tremoran Roduza Delay");
    EXPECT_EQ (p.panel->getDescriptionLabel().getText(),
               "This software updater will update your Tremoran Roduza Delay firmware to version 1.0.01 - R473");
    EXPECT_EQ (ContentComp::titleFor (image), "Tremoran Roduza Delay version 1.0.01 - R473");
    EXPECT_EQ (p.panel->getStep1Label().getText(), "STEP1");
    EXPECT_EQ (p.panel->getStep2Label().getText(), "STEP2");
    EXPECT_EQ (p.update().getButtonText(), "update");
    EXPECT_EQ (p.update().getTooltip(), "click here to update the product");
    EXPECT_EQ (p.panel->getHelpButton().getTooltip(), "click here to get help");
    EXPECT_EQ (p.panel->getHelpButton().findColour (juce::TextButton::buttonColourId), juce::Colour (0xffeff2f3));
    EXPECT_EQ (p.panel->getProgressBar().findColour (juce::ProgressBar::backgroundColourId), juce::Colours::white);

    using R = juce::Rectangle<int>;
    // The rows form a column at x 10 and width 630. The help and update buttons are 94 wide and
    // end at 640 (546 + 94), so the bar between 10 and 546 is 536 wide and the help button sits on
    // the STEP1 row.
    EXPECT_EQ (p.panel->getDescriptionLabel().getBounds(), R (10, 15, 630, 50));
    EXPECT_EQ (p.panel->getHelpButton().getBounds(), R (546, 70, 94, 30));
    EXPECT_EQ (p.panel->getStep1Label().getBounds(), R (10, 70, 630, 30));
    EXPECT_EQ (p.panel->getMidiInterface().getBounds(), R (10, 105, 630, 50));
    EXPECT_EQ (p.panel->getStep2Label().getBounds(), R (10, 165, 630, 30));
    EXPECT_EQ (p.update().getBounds(), R (546, 215, 94, 30));
    EXPECT_EQ (p.panel->getProgressBar().getBounds(), R (10, 215, 536, 30));
    // The caption's bottom, 215, is the bar's top.
    EXPECT_EQ (p.panel->getProgressLabel().getBottom(), 215) << "caption sits right above the bar";
    // The help window already has its fixed size while hidden.
    EXPECT_EQ (p.panel->getHelpWindow().getBounds().getWidth(), 550);
    EXPECT_EQ (p.panel->getHelpWindow().getBounds().getHeight(), 400);
}

TEST (Panel, UpdateButtonFollowsTheLinkWithItsTwoColours)
{
    EXPECT_EQ (ContentComp::readyColour.getARGB(), 0xff7ebf7eu);
    EXPECT_EQ (ContentComp::notReadyColour.getARGB(), 0xffff7e7eu);

    Panel p ("");
    p.settle();
    // With no output chosen, update is disabled and drawn in notReadyColour.
    EXPECT_FALSE (p.update().isEnabled());
    EXPECT_EQ (p.updateColour(), ContentComp::notReadyColour);

    // Selector ids start at 1 and follow the fake list. Id 2 gives a ready link, while id 3 leaves
    // it not ready and takes the button back to its disabled colour.
    p.panel->getMidiInterface().getOutputSelector().setSelectedId (2);
    p.settle();
    EXPECT_TRUE (p.update().isEnabled());
    EXPECT_EQ (p.updateColour(), ContentComp::readyColour);

    p.panel->getMidiInterface().getOutputSelector().setSelectedId (3);
    p.settle();
    EXPECT_FALSE (p.update().isEnabled());
    EXPECT_EQ (p.updateColour(), ContentComp::notReadyColour);
}

TEST (Panel, UpdateWithoutAPortWarnsAndStartsNothing)
{
    Panel p ("");
    p.settle();
    // Calling buttonClicked directly gets past the disabled button, which shows that the panel
    // checks for a port itself.
    p.panel->buttonClicked (&p.update());

    ASSERT_EQ (p.alerts.entries.size(), 1u);
    EXPECT_EQ (p.alerts.entries[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (p.alerts.entries[0].title, "");
    EXPECT_EQ (p.alerts.entries[0].message, "Please select an output device:");
    EXPECT_FALSE (p.panel->getProtocol()->isThreadRunning());
}

TEST (Panel, ControlsStayLockedForTheWholeUploadWhateverTheLinkBroadcasts)
{
    // 60 short messages: about 0.9 s of upload.
    TempImage image (makeImage (std::vector<int> (60, 20)));
    // The file holds 60 messages of 20 bytes each, so the count of messages sent tells a restart
    // from a single pass.
    Panel p ("--file " + image.file.getFullPathName());
    p.settle();
    auto& link = p.panel->getMidiInterface();
    EXPECT_EQ (p.panel->getProgressLabel().getText(), "Update progress:");

    link.getOutputSelector().setSelectedId (1);
    p.settle();
    ASSERT_TRUE (p.update().isEnabled());
    p.panel->buttonClicked (&p.update());
    // Waiting until more than 10% is done makes the broadcast and the press below land in the
    // middle of the upload.
    ASSERT_TRUE (pumpUntil ([&] { return p.panel->getProgressValue() > 0.1; }));

    // A link broadcast, and a press of the (disabled) button from code, while
    // the upload runs: nothing is unlocked, the bar is not reset.
    link.sendChangeMessage();
    p.settle();
    EXPECT_FALSE (p.update().isEnabled());
    EXPECT_FALSE (link.isEnabled());
    const auto progressBefore = p.panel->getProgressValue();
    p.panel->buttonClicked (&p.update());
    // The bar only needs to be no lower, since it keeps rising on its own; a restart would drop it
    // back to 0.
    EXPECT_GE (p.panel->getProgressValue(), progressBefore);
    EXPECT_TRUE (p.panel->getRun().isUploadRunning());
    EXPECT_EQ (p.panel->getProgressLabel().getText(), "Update progress: Uploading firmware");

    ASSERT_TRUE (pumpUntil ([&] { return ! p.panel->getRun().isUploadRunning(); }));
    EXPECT_TRUE (p.update().isEnabled());
    EXPECT_TRUE (link.isEnabled());
    EXPECT_EQ (p.panel->getProgressValue(), 1.0);
    EXPECT_EQ (p.panel->getProgressLabel().getText(), "Update progress: Update completed");
    // Exactly 60 messages means one pass over the image.
    EXPECT_EQ (p.log->getMessages().size(), 60u) << "sent once, not restarted";
}

TEST (Panel, ABusyOrVanishedOutputGetsItsOwnBoxAndNothingElse)
{
    // Each open problem gets exactly one warning box, whose title comes from
    // FailureText::openFailed for that problem. The selector falls back to "(Disconnected)" and
    // update stays disabled.
    for (const auto problem : { OpenProblem::busy, OpenProblem::gone, OpenProblem::failed })
    {
        auto log = std::make_shared<PortLog>();
        auto ports = std::make_unique<FakePortDirectory> (juce::StringArray { "A", "Pedal" }, log);
        ports->openProblems["Pedal"] = problem;
        AlertLog alerts;
        // The panel is built directly so that openProblems can be set before the panel scans the
        // ports.
        ContentComp panel (CommandLineOptions (""), std::move (ports), alerts.recorder());
        ASSERT_TRUE (waitForOutputList (panel.getMidiInterface()));

        panel.getMidiInterface().getOutputSelector().setSelectedId (2);
        // pumpFor gives the asynchronous open time to fail and post its box.
        pumpFor (60);
        ASSERT_EQ (alerts.entries.size(), 1u);
        EXPECT_EQ (alerts.entries[0].icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_TRUE (alerts.entries[0].message.startsWith ("\"Pedal\" ")) << alerts.entries[0].message;
        EXPECT_EQ (panel.getMidiInterface().getOutputSelector().getText(), "(Disconnected)");
        EXPECT_FALSE (panel.getUpdateButton().isEnabled());
        EXPECT_EQ (panel.getUpdateButton().findColour (juce::TextButton::buttonColourId), ContentComp::notReadyColour);

        EXPECT_EQ (alerts.entries[0].title, FailureText::openFailed (problem, "Pedal", {}, {}).title);
    }
}

TEST (Panel, AFailedSendShowsWhatToDoAndLeavesNoDeadPortChosen)
{
    TempImage image (makeImage (std::vector<int> (60, 20)));
    Panel p ("--file " + image.file.getFullPathName());
    p.settle();
    p.panel->getMidiInterface().getOutputSelector().setSelectedId (2);
    p.settle();
    p.panel->buttonClicked (&p.update());
    // Waiting for 5 messages makes the failure below hit in the middle of the upload.
    ASSERT_TRUE (pumpUntil ([&] { return p.log->getMessages().size() >= 5; }));

    // From here on every send fails, which the panel reports as a port that is gone.
    p.log->sendsFail = true;
    ASSERT_TRUE (pumpUntil ([&] { return ! p.panel->getRun().isUploadRunning(); }));
    p.settle();

    EXPECT_EQ (p.panel->getProgressLabel().getText(),
               "Update progress: " + BasicSysexProtocolClass::sendFailedTextFor (SendProblem::portGone));
    EXPECT_TRUE (p.panel->getAdviceLabel().getText().contains ("leftmost footswitch"));
    EXPECT_EQ (p.panel->getMidiInterface().getOutputSelector().getText(), "(Disconnected)");
    EXPECT_FALSE (p.panel->getMidiInterface().isReady());
    EXPECT_FALSE (p.update().isEnabled());
    EXPECT_EQ (p.updateColour(), ContentComp::notReadyColour);
    EXPECT_TRUE (p.panel->getMidiInterface().isEnabled()) << "the user can choose the pedal again";
    // The port that failed is closed, not left open.
    EXPECT_EQ (p.log->openPorts, 0);

    // Chosen again after a replug, it takes the whole image from its first byte.
    p.log->sendsFail = false;
    const auto sentBefore = p.log->getMessages().size();
    p.panel->getMidiInterface().getOutputSelector().setSelectedId (2);
    p.settle();
    p.panel->buttonClicked (&p.update());
    // Pressing update clears the advice left by the last failure at once.
    EXPECT_TRUE (p.panel->getAdviceLabel().getText().isEmpty());
    ASSERT_TRUE (pumpUntil ([&] { return ! p.panel->getRun().isUploadRunning(); }));
    EXPECT_EQ (p.log->getMessages().size(), sentBefore + 60);
    // The retry sends all 60 messages, and its first one equals the first ever sent, so it starts
    // over instead of resuming.
    EXPECT_EQ (p.log->getMessages()[sentBefore], p.log->getMessages().front());
}

TEST (Panel, AutoUpdateSelectsTheOutputAndStartsOnceTheListIsThere)
{
    // --outputid counts from 1, while the fake log's "send N" events count list positions from 0,
    // so output 2 shows up as "send 1".
    Panel p ("--autoupdate --outputid 2");
    EXPECT_TRUE (p.panel->getRun().isAutoUpdate());
    EXPECT_TRUE (p.panel->getProtocol()->isThreadRunning()) << "started with the first list";
    EXPECT_FALSE (p.update().isEnabled());

    ASSERT_TRUE (pumpUntil ([&] { return p.log->getMessages().size() >= 3; }));
    for (const auto& e : p.log->getEvents())
        EXPECT_FALSE (e.startsWith ("send 0")) << "only output 2 (list position 1) is used";

    p.panel.reset(); // mid-upload: the worker must be stopped before the link goes
    EXPECT_LT (p.log->getMessages().size(), 495u);
    // Every port opened was closed when the panel was destroyed.
    EXPECT_EQ (p.log->openPorts, 0);
}

TEST (Panel, AutoUpdateWithAMissingOutputWarnsAndSendsNothing)
{
    // The fake list holds two outputs, so output 5 fails while the panel is being built. It gets
    // the box, an outcome line with status 5, output_name "-" and zero counts, and no send.
    Panel p ("--autoupdate --outputid 5");
    ASSERT_EQ (p.alerts.entries.size(), 1u);
    EXPECT_EQ (p.alerts.entries[0].message, "Please select an output device:");
    EXPECT_FALSE (p.panel->getProtocol()->isThreadRunning());
    p.settle();
    EXPECT_TRUE (p.log->getMessages().empty());

    const auto line = p.onlyLine();
    EXPECT_TRUE (line.startsWith ("NimboSwUpdater: outcome=no-output status=5 ")) << line;
    EXPECT_TRUE (line.contains (" output=5 output_name=- messages=0 bytes=0")) << line;
    EXPECT_EQ (p.panel->getProgressLabel().getText(), "Update progress: Nothing was sent: there is no MIDI output 5");
    EXPECT_TRUE (p.panel->getAdviceLabel().getText().contains ("--list-outputs"))
        << p.panel->getAdviceLabel().getText();
    EXPECT_EQ (p.panel->getRun().end(), ExitStatus::noOutput);
    EXPECT_EQ (p.lines.entries.size(), 1u) << "closing an idle window adds no line";
}

// What a box would say goes to stderr: nobody is there to close it.
TEST (Panel, AnUnattendedUpdateShowsNoBox)
{
    // One line fails on its output and the other on its file; both would show a box if a person
    // were present.
    for (const auto* line :
         { "--autoupdate --unattended --outputid 5", "--autoupdate --unattended --file /nonexistent/fw.syx" })
    {
        Panel p (line);
        p.settle();
        EXPECT_TRUE (p.alerts.entries.empty()) << line;
        EXPECT_EQ (p.lines.entries.size(), 1u) << line;
    }
}

// The run's own tests cover every ending; here, that what it records is what
// the panel did: the image, the output chosen, and how far each upload got.
TEST (Panel, TheRunRecordsEachUploadToTheOutputChosenAsFarAsItGot)
{
    Panel p ("--autoupdate --outputid 2");
    ASSERT_TRUE (pumpUntil ([&] { return p.log->getMessages().size() >= 3; }));
    p.log->sendsFail = true;
    ASSERT_TRUE (pumpUntil ([&] { return ! p.panel->getRun().isUploadRunning(); }));
    const auto sent = p.log->getMessages();
    // failedAfter counts the messages handed over before sends began to fail, and bytes adds up
    // their sizes; the first outcome line must report both.
    const auto failedAfter = (int) sent.size();
    size_t bytes = 0;

    for (const auto& m : sent)
        bytes += m.size();

    // These are the fields both lines share: file=- because no --file was given, and output_name
    // "B", the fake list's second name.
    const auto builtIn = "image=\"Tremoran Roduza Delay\" version=\"1.0.01\" revision=473 size=295325 sha256="
                         + juce::String (builtInSha256) + " file=- output=2 output_name=\"B\" ";
    ASSERT_EQ (p.lines.entries.size(), 1u);
    EXPECT_EQ (p.lines.entries[0].line, "NimboSwUpdater: outcome=send-failed status=8 " + builtIn
                                            + "messages=" + juce::String (failedAfter)
                                            + " bytes=" + juce::String ((int) bytes) + " midi=fake reason=output-gone");

    // The person at the window chooses the pedal again and presses update,
    // then closes the window mid-upload: the last attempt decides.
    p.log->sendsFail = false;
    p.panel->getMidiInterface().getOutputSelector().setSelectedId (2);
    p.settle();
    // This time the click goes through the enabled button rather than straight to buttonClicked.
    p.update().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return (int) p.log->getMessages().size() >= failedAfter + 3; }));
    // Calling end() during the upload records "closed" with status 9 and stops the worker. The
    // line is compared only up to "bytes=".
    EXPECT_EQ (p.panel->getRun().end(), ExitStatus::closedBeforeCompletion);
    EXPECT_FALSE (p.panel->getProtocol()->isThreadRunning()) << "stopped, not left sending";
    const auto messages = (int) p.log->getMessages().size() - failedAfter;
    ASSERT_EQ (p.lines.entries.size(), 2u);
    EXPECT_TRUE (p.lines.entries[1].line.startsWith ("NimboSwUpdater: outcome=closed status=9 " + builtIn
                                                     + "messages=" + juce::String (messages) + " bytes="))
        << p.lines.entries[1].line;
}

TEST (Panel, AutoUpdateNeverSendsAnotherImageThanTheFileItWasGiven)
{
    TempImage folder (makeImage ({ 9 }));
    const auto emptyFile = folder.dir.getFile().getChildFile ("empty.syx");
    ASSERT_TRUE (emptyFile.create());
    const auto fifo = folder.dir.getFile().getChildFile ("pipe.syx");
    // mkfifo makes a named pipe, a path that exists but is not a regular file.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Each case pairs a bad --file with the reason the outcome line must give.
    const struct
    {
        juce::String file;
        juce::String reason;
    } cases[] = {
        { folder.dir.getFile().getChildFile ("missing.syx").getFullPathName(), "file-missing" },
        { folder.dir.getFile().getFullPathName(), "file-is-folder" },
        { emptyFile.getFullPathName(), "file-empty" },
        { fifo.getFullPathName(), "file-not-regular" },
    };

    for (const auto& c : cases)
    {
        const auto commandLine = "--autoupdate --outputid 2 --file " + c.file;
        Panel p (commandLine);
        // With --autoupdate a bad file gives one box saying nothing will be sent. A person's start
        // with a bad file falls back to the built-in image instead.
        ASSERT_EQ (p.alerts.entries.size(), 1u) << "the file's box, and no other: " << commandLine;
        EXPECT_TRUE (p.alerts.entries[0].message.contains (
            "Nothing will be sent: the automatic update does not start.\n\nFor support, the log of"))
            << p.alerts.entries[0].message;
        EXPECT_FALSE (p.panel->getProtocol()->isThreadRunning());
        EXPECT_FALSE (p.panel->getMidiInterface().isReady()) << "no output is opened for it either";
        EXPECT_FALSE (p.update().isEnabled());

        const auto line = p.onlyLine();
        // The file field is options.filePath quoted by OutcomeLine::quoted, the same text the run
        // writes.
        const auto options = CommandLineOptions (commandLine);
        EXPECT_EQ (line, "NimboSwUpdater: outcome=unusable-file status=3 image=- version=- revision=- size=- "
                         "sha256=- file="
                             + OutcomeLine::quoted (options.filePath)
                             + " output=2 output_name=\"B\" messages=0 bytes=0 midi=- reason=" + c.reason);

        p.settle();
        EXPECT_TRUE (p.log->getMessages().empty());
        // No open event at all: the output named by --outputid is never opened.
        EXPECT_TRUE (p.log->getEvents().empty()) << "not even an open: " << p.log->getEvents().front();
        EXPECT_TRUE (p.panel->getProgressLabel().getText().startsWith ("Update progress: Nothing was sent: the "
                                                                       "firmware file "))
            << p.panel->getProgressLabel().getText();

        // The built-in image the panel holds instead is not sent either, for
        // the rest of the run, whoever chooses an output and presses update.
        p.panel->getMidiInterface().getOutputSelector().setSelectedId (1);
        p.settle();
        ASSERT_TRUE (p.panel->getMidiInterface().isReady());
        EXPECT_FALSE (p.update().isEnabled());
        EXPECT_EQ (p.updateColour(), ContentComp::notReadyColour);
        // Both the button's click and a direct buttonClicked are tried; neither sends the built-in
        // image.
        p.update().triggerClick();
        p.panel->buttonClicked (&p.update());
        p.settle();
        EXPECT_TRUE (p.log->getMessages().empty());
        EXPECT_EQ (p.lines.entries.size(), 1u);
        EXPECT_TRUE (p.panel->getProgressLabel().getText().startsWith ("Update progress: Nothing was sent"));
        EXPECT_EQ (p.panel->getRun().end(), ExitStatus::unusableFile);
    }

    // Output 3 of two is no output at all, whatever the list holds at 3.
    Panel p ("--autoupdate --outputid 3 --file x.syx");
    // The file check is still reported for output 3. Its output_name is "-" because no third
    // output exists.
    EXPECT_TRUE (
        p.onlyLine().endsWith (" file=\"x.syx\" output=3 output_name=- messages=0 bytes=0 midi=- reason=file-missing"))
        << p.onlyLine();
}

TEST (Panel, FileImageReplacesTheBuiltInOneWithANewProtocol)
{
    TempImage image (makeImage ({ 9, 40, 9 }));
    // The path is wrapped in quotes; the parser strips them.
    Panel p ("--file \"" + image.file.getFullPathName() + "\"");

    EXPECT_TRUE (p.alerts.entries.empty());
    auto& loaded = p.panel->getFirmwareImage();
    EXPECT_EQ (loaded.getName(), "Other Pedal");
    // 58 bytes is the three messages of 9, 40 and 9 bytes.
    EXPECT_EQ (loaded.size, 58);
    EXPECT_EQ (p.panel->getDescriptionLabel().getText(),
               "This software updater will update your Other Pedal firmware to version ");
    // An image that carries no version leaves the text after "version " empty.
    EXPECT_EQ (ContentComp::titleFor (loaded), "Other Pedal version ");

    p.panel->getMidiInterface().getOutputSelector().setSelectedId (1);
    p.settle();
    p.panel->buttonClicked (&p.update());
    // The status text arrives before the word that the upload has ended.
    ASSERT_TRUE (pumpUntil ([&] { return ! p.panel->getRun().isUploadRunning(); }));
    EXPECT_TRUE (p.panel->getProgressLabel().getText().endsWith ("Update completed"));
    // Three sends, one for each message in the file.
    EXPECT_EQ (p.log->getMessages().size(), 3u);
    EXPECT_TRUE (p.update().isEnabled());
}

TEST (Panel, MissingFileKeepsTheBuiltInImageForAPerson)
{
    Panel p ("--file x.syx", {});
    ASSERT_EQ (p.alerts.entries.size(), 1u);
    // Without --autoupdate a missing file is only told in a box: the built-in image stays, no
    // outcome line is written, and end() reports success.
    EXPECT_EQ (p.alerts.entries[0].title, "File x.syx not found");
    EXPECT_TRUE (p.alerts.entries[0].message.contains ("The application will use the build-in firmware version."));
    EXPECT_EQ (p.panel->getFirmwareImage().getName(), "Tremoran Roduza Delay");
    EXPECT_EQ (p.panel->getFirmwareImage().size, 295325);
    EXPECT_TRUE (p.lines.entries.empty());
    EXPECT_EQ (p.panel->getRun().end(), ExitStatus::success);
}

TEST (Panel, RefusedImageFreesTheControlsAndShowsWhy)
{
    auto bytes = makeImage ({ 9, 9 });
    // A byte 0x42 after the two messages leaves bytes that are not a message.
    bytes.push_back (0x42);
    TempImage image (bytes, "broken.syx");
    // With --autoupdate the upload starts at once and the engine refuses the image, which changes
    // the caption.
    Panel p ("--autoupdate --file " + image.file.getFullPathName());

    auto refused = [&]
    { return p.panel->getProgressLabel().getText().startsWith ("Update progress: Invalid firmware file"); };
    ASSERT_TRUE (pumpUntil (refused));
    p.settle();

    // Pressed again, with no link change to re-enable anything: only the
    // engine's word that the upload ended frees the controls.
    p.panel->getProgressLabel().setText ({}, juce::dontSendNotification);
    p.panel->buttonClicked (&p.update());
    // Pressing update locks the controls until the refusal comes back.
    EXPECT_FALSE (p.update().isEnabled());
    ASSERT_TRUE (pumpUntil (refused));
    p.settle();
    EXPECT_TRUE (p.update().isEnabled());
    EXPECT_TRUE (p.panel->getMidiInterface().isEnabled());
    EXPECT_TRUE (p.log->getMessages().empty());

    // The first line comes from the automatic start and the second from this press.
    ASSERT_EQ (p.lines.entries.size(), 2u) << "one line per upload";
    EXPECT_TRUE (
        p.lines.entries[1].line.startsWith ("NimboSwUpdater: outcome=refused-image status=4 image=\"broken\" "))
        << p.lines.entries[1].line;
    EXPECT_TRUE (p.lines.entries[1].line.endsWith (" messages=0 bytes=0 midi=fake reason=not-sysex"));
    EXPECT_EQ (p.panel->getRun().end(), ExitStatus::refusedImage);
}

TEST (Panel, HelpButtonShowsAndHidesTheHelpWindow)
{
    Panel p ("");
    auto& help = p.panel->getHelpWindow();
    EXPECT_FALSE (help.isVisible());

    // The help window is shrunk first, so the check below shows that the button restores 550 by
    // 400.
    help.setBounds (0, 0, 300, 200);
    p.panel->buttonClicked (&p.panel->getHelpButton());
    EXPECT_TRUE (help.isVisible());
    EXPECT_EQ (help.getWidth(), 550);
    EXPECT_EQ (help.getHeight(), 400);

    // A second click hides the window again.
    p.panel->buttonClicked (&p.panel->getHelpButton());
    EXPECT_FALSE (help.isVisible());

    p.panel->buttonClicked (&p.panel->getHelpButton());
    // The window's own close button hides it too.
    help.closeButtonPressed();
    EXPECT_FALSE (help.isVisible());
}

TEST (Panel, AFileInTheWrongFormatOrEmptyIsToldAtStartAndTheBuiltInImageIsOffered)
{
    auto bytes = makeImage ({ 9, 9 });
    bytes.push_back (0x42);
    TempImage broken (bytes, "broken.syx");
    TempImage empty ({ 0xf0, 0xf7 }, "empty.syx");
    // The file is emptied after creation, so it exists with no bytes at all.
    ASSERT_TRUE (empty.file.replaceWithText ({}));
    const std::pair<juce::File, juce::String> files[] = {
        { broken.file, " is not a firmware image" },
        { empty.file, " is empty" },
    };

    for (const auto& [file, titleEnd] : files)
    {
        Panel p ("--file " + file.getFullPathName());
        ASSERT_EQ (p.alerts.entries.size(), 1u) << "at start, before update is pressed: " << file.getFileName();
        EXPECT_EQ (p.alerts.entries[0].title, "File " + file.getFullPathName() + titleEnd);
        EXPECT_TRUE (p.alerts.entries[0].message.contains ("The application will use the build-in firmware version."))
            << p.alerts.entries[0].message;

        auto& image = p.panel->getFirmwareImage();
        EXPECT_EQ (image.size, 295325);
        EXPECT_EQ (ContentComp::titleFor (image), "Tremoran Roduza Delay version 1.0.01 - R473");
        // The description is the one describe gives for the built-in image, not for the file.
        EXPECT_EQ (p.panel->getDescriptionLabel().getText(), ContentComp::describe (image));
        EXPECT_TRUE (p.lines.entries.empty());

        // What the window names is what goes out.
        p.panel->getMidiInterface().getOutputSelector().setSelectedId (2, juce::sendNotificationSync);
        ASSERT_TRUE (pumpUntil ([&] { return p.update().isEnabled(); }));
        p.panel->buttonClicked (&p.update());
        ASSERT_TRUE (pumpUntil ([&] { return ! p.log->getMessages().empty(); }));
        const auto builtIn = builtInImageBytes();
        // The first message sent is the first 9 bytes of the built-in image, so the file named in
        // the box was not sent.
        EXPECT_EQ (p.log->getMessages()[0], std::vector<juce::uint8> (builtIn.begin(), builtIn.begin() + 9));
        EXPECT_EQ (p.alerts.entries.size(), 1u) << "no second box at update";
    }

    // The broken line of the bytes is the one the check gives, in the box.
    Panel p ("--file " + broken.file.getFullPathName());
    // The two 9-byte messages take offsets 0 to 17, so the stray byte sits at offset 18.
    EXPECT_TRUE (p.alerts.entries[0].message.contains ("(byte 0x42 at offset 18 where a message should start)"))
        << p.alerts.entries[0].message;
}

TEST (Panel, TheBarKeepsThePercentageReachedWhenAnUploadFailsUntilTheNextOneStarts)
{
    TempImage image (makeImage (std::vector<int> (10, 20)));
    Panel p ("--file " + image.file.getFullPathName(), { "A", "B" },
             [] (FakePortDirectory& ports) { ports.failSendsAfter = 4; });
    auto& list = p.panel->getMidiInterface().getOutputSelector();

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        list.setSelectedId (2, juce::sendNotificationSync);
        ASSERT_TRUE (pumpUntil ([&] { return p.update().isEnabled(); }));
        p.panel->buttonClicked (&p.update());
        // Right after the press the bar is back at 0, even though the last attempt left it at 0.4.
        EXPECT_EQ (p.panel->getProgressValue(), 0.0) << "a new upload starts from 0";

        ASSERT_TRUE (pumpUntil ([&] { return ! p.panel->getRun().isUploadRunning(); }));
        // 4 messages out of 10 gives 0.4.
        EXPECT_EQ (p.panel->getProgressValue(), 0.4) << "4 of 10 messages went out";
        EXPECT_EQ (p.panel->getProgressLabel().getText(),
                   "Update progress: " + BasicSysexProtocolClass::sendFailedTextFor (SendProblem::portGone));
        pumpPostedMessages();
        EXPECT_EQ (p.panel->getProgressValue(), 0.4) << "nothing comes later to reset it";
    }

    // Two attempts of four messages each gives 8.
    EXPECT_EQ (p.log->getMessages().size(), 8u);
}

TEST (Panel, APersonsStartSaysWhatItIgnoredAndGoesOn)
{
    // A person's start with an unknown option gets one box titled "Command line" holding the
    // ignored text, and no outcome line.
    Panel p ("--bogus");
    ASSERT_EQ (p.alerts.entries.size(), 1u);
    EXPECT_EQ (p.alerts.entries[0].title, "Command line");
    EXPECT_EQ (p.alerts.entries[0].message, CommandLineOptions ("--bogus").ignored);
    EXPECT_TRUE (p.lines.entries.empty());

    p.panel->getMidiInterface().getOutputSelector().setSelectedId (2);
    p.settle();
    EXPECT_TRUE (p.update().isEnabled()) << "updates are not refused";
}

TEST (Panel, AnAutomaticUpdateWaitsForASlowMidiServiceAndGivesUpOnASilentOne)
{
    TempImage image (makeImage (std::vector<int> (10, 20)));

    struct Case
    {
        int answerMs; // how long the service takes to list its outputs
        int openMs; // and to open one
        int waitMs; // how long the panel waits for either
        const char* outcome;
        ExitStatus status;
        bool busy = false; // the open's answer, when it comes: another program has the output
    };

    // Cases: a list answered after 5 s and an open after 1 s both end within the default wait. A
    // busy output is reported as busy. A list held 60 s with a 300 ms wait gives no-output. An
    // open held 60 s with a 600 ms wait gives output-not-opened.
    for (const auto& c :
         { Case { 5000, 0, AutomaticStart::defaultWaitMs, "completed status=0", ExitStatus::success },
           Case { 0, 1000, AutomaticStart::defaultWaitMs, "completed status=0", ExitStatus::success },
           Case { 0, 1000, AutomaticStart::defaultWaitMs, "output-busy status=6", ExitStatus::outputBusy, true },
           Case { 60000, 0, 300, "no-output status=5", ExitStatus::noOutput },
           Case { 0, 60000, 600, "output-not-opened status=7", ExitStatus::outputNotOpened } })
    {
        // The delays are captured so that a held scan or open can be released once the run has
        // given up.
        std::shared_ptr<ScanDelay> delay, openDelay;
        Panel p (
            "--autoupdate --outputid 2 --file " + image.file.getFullPathName(), { "A", "B" },
            [&] (FakePortDirectory& ports)
            {
                delay = ports.delay;
                openDelay = ports.openDelay;
                delay->holdScans (c.answerMs);
                openDelay->holdScans (c.openMs);

                if (c.busy)
                    ports.openProblems["B"] = OpenProblem::busy;
            },
            c.waitMs);
        EXPECT_FALSE (p.panel->getRun().isUploadRunning());
        EXPECT_TRUE (p.lines.entries.empty());

        // The run writes its line on its own, so this waits up to 15000 ms for it.
        ASSERT_TRUE (pumpUntil ([&] { return ! p.lines.entries.empty(); }, 15000)) << c.outcome;
        const auto line = p.onlyLine();
        EXPECT_TRUE (line.contains (" outcome=" + juce::String (c.outcome) + " ")) << line;

        if (c.status == ExitStatus::success)
        {
            EXPECT_TRUE (line.endsWith (" output=2 output_name=\"B\" messages=10 bytes=200 midi=fake reason=-"))
                << line;
            // The fake log counts list positions from 0, so --outputid 2 is requested as "request
            // 1".
            EXPECT_EQ (p.log->getEvents().front(), "request 1") << "the output --outputid 2 names in the list";
            EXPECT_TRUE (p.alerts.entries.empty());
        }
        else if (c.status == ExitStatus::outputBusy)
        {
            EXPECT_TRUE (line.endsWith (" output=2 output_name=\"B\" messages=0 bytes=0 midi=fake reason=output-busy"))
                << line;
            ASSERT_EQ (p.alerts.entries.size(), 1u) << "that box, not the one asking for an output";
            EXPECT_EQ (p.alerts.entries[0].title, "MIDI output in use");
        }
        else if (c.status == ExitStatus::outputNotOpened)
        {
            EXPECT_TRUE (line.endsWith (" output=2 output_name=\"B\" messages=0 bytes=0 midi=- reason=service-silent"))
                << line;
            EXPECT_EQ (p.panel->getProgressLabel().getText(),
                       "Update progress: Nothing was sent: the ALSA sequencer did not open output 2 within 0.6 s");
            ASSERT_EQ (p.alerts.entries.size(), 1u);
            EXPECT_EQ (p.alerts.entries[0].title, "The MIDI service does not answer");

            // An open that answers after the run gave up starts nothing, and
            // its port goes.
            openDelay->release();
            // The third event is the late port being closed, and no second outcome line follows.
            ASSERT_TRUE (pumpUntil ([&] { return p.log->getEvents().size() == 3; })) << p.log->getEvents().size();
            EXPECT_EQ (p.log->getEvents()[2], "close 1");
            EXPECT_EQ (p.lines.entries.size(), 1u);
        }
        else
        {
            EXPECT_TRUE (line.endsWith (" output=2 output_name=- messages=0 bytes=0 midi=- reason=service-silent"))
                << line;
            EXPECT_EQ (p.panel->getProgressLabel().getText(),
                       "Update progress: Nothing was sent: the MIDI service did not answer");
            ASSERT_EQ (p.alerts.entries.size(), 1u);
            EXPECT_EQ (p.alerts.entries[0].title, "The MIDI service does not answer");

            // A list that comes after the run gave up starts nothing.
            delay->release();
            // Once the late list arrives, no port is requested and no line is added.
            ASSERT_TRUE (waitForOutputList (p.panel->getMidiInterface()));
            EXPECT_TRUE (p.log->getEvents().empty());
            EXPECT_EQ (p.lines.entries.size(), 1u);
        }

        EXPECT_EQ (p.panel->getRun().end(), c.status);
    }
}

TEST (Panel, ARunsLogHoldsWhatHappenedAndTheFailureNamesIt)
{
    TempImage image (makeImage (std::vector<int> (10, 20)));
    const auto logFile = image.dir.getFile().getChildFile ("run.log");
    // --log makes the run write its log to that file, which is read back below.
    Panel p ("--log " + logFile.getFullPathName() + " --file " + image.file.getFullPathName(), { "A", "B" },
             [] (FakePortDirectory& ports) { ports.failSendsAfter = 4; });
    // failWith makes each failing send report a message that is too large.
    p.log->failWith = SendProblem::tooLarge;
    p.panel->getMidiInterface().getOutputSelector().setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return p.update().isEnabled(); }));
    p.panel->buttonClicked (&p.update());
    ASSERT_TRUE (pumpUntil ([&] { return ! p.panel->getRun().isUploadRunning(); }));

    EXPECT_TRUE (p.alerts.entries.empty()) << "an upload's end is told in the window";
    const auto advice = p.panel->getAdviceLabel().getText();
    EXPECT_TRUE (advice.contains ("not the pedal's fault")) << advice;
    EXPECT_TRUE (advice.endsWith ("\nFor support, the log of this run is " + logFile.getFullPathName())) << advice;
    // The panel is destroyed first, so its log is complete before the file is read.
    p.panel.reset();

    juce::StringArray lines;
    logFile.readLines (lines);
    lines.removeEmptyStrings();
    ASSERT_GT (lines.size(), 1) << logFile.loadFileAsString();
    EXPECT_TRUE (lines[0].startsWith ("NimboSwUpdater log=1 version=")) << lines[0];
    juce::StringArray kinds;
    std::vector<double> messageMs;

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto entry = lines[i].fromFirstOccurrenceOf (" ", false, false);
        // Every entry after the header starts with a time made of digits and dots.
        ASSERT_TRUE (lines[i].upToFirstOccurrenceOf (" ", false, false).containsOnly ("0123456789.")) << lines[i];

        if (entry.startsWith ("message "))
        {
            // Message entries are numbered from 1, each with its 20 bytes and the time it was
            // handed over.
            EXPECT_EQ (entry.upToLastOccurrenceOf (" ms=", false, false),
                       "message number=" + juce::String ((int) messageMs.size() + 1) + " bytes=20");
            messageMs.push_back (entry.fromLastOccurrenceOf ("ms=", false, false).getDoubleValue());
        }
        else
        {
            kinds.add (entry);
        }
    }

    ASSERT_EQ (messageMs.size(), 4u) << "one line for each message handed over";

    // Consecutive handovers are at least pacingMs apart.
    for (size_t i = 1; i < messageMs.size(); ++i)
        EXPECT_GE (messageMs[i] - messageMs[i - 1], BasicSysexProtocolClass::pacingMs);

    for (const auto& expected : juce::StringArray {
             "outputs 1=\"A\" 2=\"B\"", "output-open number=2 name=\"B\" midi=fake",
             "caption \"Update progress: " + BasicSysexProtocolClass::sendFailedTextFor (SendProblem::tooLarge) + "\"",
             "advice " + OutcomeLine::quoted (advice) })
        EXPECT_TRUE (kinds.contains (expected)) << expected << "\nin:\n" << kinds.joinIntoString ("\n");

    // The attempt's outcome line is also a log entry: 4 messages of 20 bytes gives bytes=80.
    EXPECT_TRUE (kinds.joinIntoString ("\n").contains (" messages=4 bytes=80 midi=fake reason=message-too-large\n"))
        << "the attempt's outcome line, as a script would read it";

    // The first entry that is not a message records the command line, with each argument quoted.
    EXPECT_TRUE (kinds[0].startsWith ("command-line \"--log\" " + OutcomeLine::quoted (logFile.getFullPathName())))
        << kinds[0];
}
