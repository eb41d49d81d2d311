#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <thread>

/** The log of one run, for support: a file a person can send after an update
    failed, also when no console showed the outcome line. Lines are written
    as the run goes, so a process that is killed keeps what it wrote.

    Nothing here waits for the disk: the file is made, and every line
    written, on a thread of the log's own, so a slow or hung disk can hold
    neither the window nor the upload's pacing. A log that cannot be written
    says so once (on stderr) and the run goes on without it.

    Every line after the first starts with the milliseconds since the run
    started (three decimals); the first and the per-message lines are read
    by support tools and stay as documented in the README.
*/
class RunLog
{
public:
    /** How many logs the log folder keeps: the newest. */
    static constexpr int keptLogs = 20;

    /** How long the end of a run waits for the last lines to be written. */
    static constexpr int drainBoundMs = 2000;

    /** Where one line that says the log cannot be written goes. */
    using Complaint = std::function<void (const juce::String& text)>;

    /** Says it on stderr, within a bound. */
    static Complaint standardError();

    /** Where the logs go: $XDG_STATE_HOME/NimboSwUpdater (by default
        ~/.local/state/NimboSwUpdater) on Linux, %LOCALAPPDATA%\NimboSwUpdater
        on Windows. */
    static juce::File defaultFolder();

    /** The log of a run started now: into givenFile when it names one
        (--log, appended to), otherwise into a new file in folder named by
        the start time, of which the newest keptLogs are kept. */
    RunLog (const juce::File& givenFile, const juce::File& folder = defaultFolder(),
            Complaint complain = standardError());

    /** Writes what is still queued, waiting at most drainBoundMs. */
    ~RunLog();

    const juce::File& getFile() const noexcept { return file; }

    /** Waits at most boundMs until every line added so far is written: for
        a process that ends without destroying the log. */
    void waitUntilWritten (int boundMs = drainBoundMs);

    /** The file was made and nothing failed to be written to it so far:
        whether a person can be sent to it. */
    bool isWritable() const noexcept;

    /** The file could not be made, or a line could not be written. */
    bool hasFailed() const noexcept;

    /** A line of this kind and text, stamped now. Any thread. */
    void add (const juce::String& kind, const juce::String& text = {});

    /** The arguments the program was given, each quoted. */
    void addCommandLine (const juce::StringArray& arguments);

    /** The outputs listed, numbered from 1, and the one open (openNumber 0:
        none), each when it changed since the last call. Message thread. */
    void addOutputs (const juce::StringArray& names, int openNumber, const juce::String& openName,
                     const juce::String& openPath);

    /** The sentence that sends a person with a failure to this log; empty
        when the log cannot be written. */
    juce::String supportSentence() const;

    /** The line for a message that was handed over at handOffMs (on
        juce::Time::getMillisecondCounterHiRes's clock) sinceUploadMs after
        its upload started. Any thread; never waits. */
    void addMessage (juce::uint32 number, juce::uint32 length, double handOffMs, double sinceUploadMs);

    /** The first line: the program, the system and the run's start. */
    static juce::String headerLine (const juce::String& midiStack, juce::Time started, double clockMs);

    /** A log file's name for a run started at this time (UTC): it sorts as
        the runs began. */
    static juce::String fileNameFor (juce::Time started);

    /** The milliseconds-since-start stamp of a line at clockMs. */
    juce::String stamp (double clockMs) const;

private:
    struct Shared;

    void queue (const juce::String& line);

    /** The writer thread: makes the file, then writes what is queued until
        the log is destroyed. */
    static void writeFile (std::shared_ptr<Shared> shared, juce::File file, bool inOwnFolder, juce::String header,
                           Complaint complain);

    const juce::Time started;
    const double startedMs;
    const juce::File file;
    std::shared_ptr<Shared> shared;
    std::thread writer;
    /** The output list and the open output as last logged. */
    juce::String loggedOutputs, loggedOpenOutput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RunLog)
};
