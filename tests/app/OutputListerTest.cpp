#include "app/OutputLister.h"
#include "TestHelpers.h"
#include "run/ExitStatus.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

namespace
{
struct Listing
{
    std::string out, err;
    int status = -1;
};

Listing listed (juce::StringArray names, const juce::String& serviceProblem = {})
{
    auto ports = std::make_shared<FakePortDirectory> (names, std::make_shared<PortLog>());
    ports->setServiceProblem (serviceProblem);
    std::ostringstream out, err;
    Listing result;
    result.status = OutputLister::list (ports, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

/** Takes what fits in its buffer and then fails, as a file on a full disk
    does: a short list fails only when it is flushed. */
struct FullDiskBuffer : public std::streambuf
{
    FullDiskBuffer() { setp (area, area + sizeof (area)); }
    int_type overflow (int_type) override { return traits_type::eof(); }
    int sync() override { return -1; }

    char area[64];
};

/** Refuses every byte at once. */
struct RefusingBuffer : public std::streambuf
{
    int_type overflow (int_type) override { return traits_type::eof(); }
};

int statusWritingTo (std::ostream& out, juce::StringArray names, std::string& err)
{
    auto ports = std::make_shared<FakePortDirectory> (names, std::make_shared<PortLog>());
    std::ostringstream errStream;
    const int status = OutputLister::list (ports, out, errStream);
    err = errStream.str();
    return status;
}
} // namespace

TEST (OutputListerTest, PrintsTheNumbersThatOutputIdTakes)
{
    auto l = listed ({});
    EXPECT_EQ (l.status, 0);
    EXPECT_EQ (l.out, "");
    EXPECT_NE (l.err, "");

    l = listed ({ "Midi Through Port-0" });
    EXPECT_EQ (l.status, 0);
    EXPECT_EQ (l.out, "1\tMidi Through Port-0\n");
    EXPECT_EQ (l.err, "");

    // The unnamed port has a number and a name, as the window lists it.
    l = listed ({ "A", "", "Pedal MIDI 1" });
    EXPECT_EQ (l.out, "1\tA\n2\t(output 2 has no name)\n3\tPedal MIDI 1\n");
}

TEST (OutputListerTest, EveryOutputIsOneLineWhateverItsNameHolds)
{
    const auto l = listed ({ "Tab\there", "Two\nlines", "CR\rLF", "back\\slash", "say \"hi\"", "bell\a", "Pedal MIDI 1",
                             juce::String::fromUTF8 (u8"P\u00e9dale \u00c5kerman\u0085") });
    EXPECT_EQ (l.status, 0);
    EXPECT_EQ (l.out, "1\tTab\\there\n"
                      "2\tTwo\\nlines\n"
                      "3\tCR\\rLF\n"
                      "4\tback\\\\slash\n"
                      "5\tsay \\\"hi\\\"\n"
                      "6\tbell\\x07\n"
                      "7\tPedal MIDI 1\n"
                      u8"8\tP\u00e9dale \u00c5kerman\\u0085\n");
}

TEST (OutputListerTest, AServiceThatCannotBeAskedIsNotAnEmptyList)
{
    const auto l = listed ({ "Pedal MIDI 1" }, "the ALSA sequencer cannot be opened (No such file or directory)");
    EXPECT_EQ (l.status, (int) ExitStatus::midiServiceUnavailable);
    EXPECT_EQ (l.out, "") << "nothing a script could take for a list";
    EXPECT_NE (l.err.find ("cannot ask the MIDI service"), std::string::npos) << l.err;
    EXPECT_NE (l.err.find ("No such file or directory"), std::string::npos) << l.err;

    // Nor is one that does not answer, as a hung enumeration: no list, and
    // no waiting for ever.
    auto silent =
        std::make_shared<FakePortDirectory> (juce::StringArray { "Pedal MIDI 1" }, std::make_shared<PortLog>());
    silent->delay->holdScans (60000);
    std::ostringstream out, err;
    EXPECT_EQ (OutputLister::list (silent, out, err, 200), (int) ExitStatus::midiServiceUnavailable);
    EXPECT_EQ (out.str(), "");
    EXPECT_NE (err.str().find ("did not answer within 0.2 s"), std::string::npos) << err.str();

    // The question left behind lets go of the service once it answers.
    const auto delay = silent->delay;
    silent.reset();
    delay->release();
    EXPECT_TRUE (pumpUntil ([&delay] { return delay->directoryGone.load(); }));
}

TEST (OutputListerTest, AListThatCannotBeWrittenIsNotReportedAsListed)
{
    const auto saysSoInOneLine = [] (const std::string& err)
    { return err.find ("could not be written") != std::string::npos && err.find ('\n') == err.size() - 1; };
    std::string err;

    FullDiskBuffer fullDisk;
    std::ostream toFullDisk (&fullDisk);
    EXPECT_EQ (statusWritingTo (toFullDisk, { "A", "Pedal MIDI 1" }, err), (int) ExitStatus::listNotWritten);
    EXPECT_TRUE (saysSoInOneLine (err)) << err;

    RefusingBuffer refusing;
    std::ostream toRefusing (&refusing);
    EXPECT_EQ (statusWritingTo (toRefusing, { "A" }, err), (int) ExitStatus::listNotWritten);
    EXPECT_TRUE (saysSoInOneLine (err)) << err;

    // A closed stdout: its stream has failed before anything is listed, and
    // even an empty list must not pass for one a script has read.
    std::ostringstream closed;
    closed.setstate (std::ios::badbit);
    EXPECT_EQ (statusWritingTo (closed, {}, err), (int) ExitStatus::listNotWritten);
    EXPECT_TRUE (saysSoInOneLine (err)) << err;
}
