/*
 * Writes a per-run log file on its own thread. Callers queue lines through add, addMessage,
 * addCommandLine and addOutputs into a deque held in state shared with the thread. writeFile takes
 * each batch under the lock, writes it with the lock released, and counts it as done, so that
 * waitUntilWritten can compare done with queued. A failure to create the folder, open the file or
 * write to it sets failed: from then on lines are dropped, and supportSentence names no file.
 */
#include "run/RunLog.h"

#include "midi/MidiStack.h"
#include "midi/ServiceThreadState.h"
#include "run/OutcomeLine.h"
#include "run/StreamLineWriter.h"

#include <atomic>
#include <chrono>
#include <deque>

#if ! defined(_WIN32)
    #include <sys/utsname.h>
#endif

struct RunLog::Shared : public ServiceThreadState
{
    // Lines are held as std::string and turned back into text from UTF-8 on the writer thread.
    std::deque<std::string> lines;
    /** Lines handed to the log, and lines written (or dropped) since. */
    juce::uint64 queued = 0;
    // The writer thread adds to this even for lines it drops after a failure, so done still
    // catches up with queued.
    juce::uint64 done = 0;
    std::atomic<bool> opened { false };
    std::atomic<bool> failed { false };
};

namespace
{
juce::String operatingSystem()
{
#if defined(_WIN32)
    return juce::SystemStats::getOperatingSystemName();
#else
    struct utsname name
    {
    };
    return uname (&name) == 0 ? juce::String (name.sysname) + " " + juce::String (name.release)
                              : juce::SystemStats::getOperatingSystemName();
#endif
}

juce::String midiStackName()
{
    // Off the message thread: the detection may wait for the registry.
    const auto known = MidiStack::known (1000);

    if (! known.has_value())
        return "-";

    // ALSA is reported as plain "alsa". Every other known stack reports its path name, and an
    // unknown stack reports "-".
    return *known == MidiStack::Kind::alsa ? juce::String ("alsa") : MidiStack::pathName (*known);
}

void removeOldLogs (const juce::File& folder)
{
    // Only what this program names so: a folder given by mistake loses nothing else.
    auto logs = folder.findChildFiles (juce::File::findFiles, false, "20*Z.log");
    // Names begin with the UTC time in fixed-width fields, so a descending name sort puts the
    // newest first. The file this run just opened is one of those kept.
    std::sort (logs.begin(), logs.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() > b.getFileName(); });

    for (int i = RunLog::keptLogs; i < logs.size(); ++i)
        logs.getReference (i).deleteFile();
}

} // namespace

void RunLog::writeFile (std::shared_ptr<Shared> shared, juce::File file, bool inOwnFolder, juce::String header,
                        Complaint complain)
{
    // This only sets failed and complains. The code after it checks failed, so nothing goes on to
    // use a stream that did not open.
    const auto giveUp = [&] (const juce::String& why)
    {
        shared->failed = true;
        complain ("NimboSwUpdater: the log " + file.getFullPathName() + " cannot be written (" + why
                  + "); the update goes on without it");
    };

    std::unique_ptr<juce::FileOutputStream> stream;

    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        giveUp (made.getErrorMessage());
    else if (stream = std::make_unique<juce::FileOutputStream> (file, 0); ! stream->openedOk())
        giveUp (stream->getStatus().getErrorMessage());

    if (! shared->failed)
    {
        if (inOwnFolder)
            removeOldLogs (file.getParentDirectory());

        shared->opened = true;
    }

    // The header goes out with the first batch, after the file is open and old logs are gone.
    auto pending = header + "\n";
    std::unique_lock<std::mutex> held (shared->lock);

    for (;;)
    {
        for (auto& line : shared->lines)
            pending << juce::String::fromUTF8 (line.data(), (int) line.size()) << "\n";

        const auto taken = (juce::uint64) shared->lines.size();
        shared->lines.clear();

        if (! shared->failed && pending.isNotEmpty())
        {
            // The lock is released around the write, so callers queueing lines do not wait on the
            // disk.
            held.unlock();
            const auto utf8 = pending.toUTF8();

            // sizeInBytes counts the terminating null, and the - 1 leaves it out of the file.
            if (! stream->write (utf8.getAddress(), utf8.sizeInBytes() - 1))
                giveUp (stream->getStatus().failed() ? stream->getStatus().getErrorMessage() : "a write failed");

            held.lock();
        }

        pending.clear();
        // Lines taken are counted as done whether they were written or dropped, and notify_all
        // wakes waitUntilWritten.
        shared->done += taken;
        shared->changed.notify_all();

        if (shared->lines.empty() && shared->stopping)
            break;

        shared->changed.wait (held, [&] { return ! shared->lines.empty() || shared->stopping; });
    }

    // The stream is gone before the owner learns that the log is finished.
    held.unlock();
    // The stream is reset while the lock is released. That closes the file before finish lets the
    // owner see that the log is finished.
    stream.reset();
    held.lock();
    shared->finish();
}

RunLog::Complaint RunLog::standardError()
{
    return [] (const juce::String& text)
    { StreamLineWriter::write (StreamLineWriter::Stream::err, text.toStdString() + "\n"); };
}

juce::File RunLog::defaultFolder()
{
#if defined(_WIN32)
    const auto base = juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
#else
    // An XDG variable that is not an absolute path is to be ignored.
    const auto state = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    // An unset XDG_STATE_HOME is treated like a relative one, and both fall back to
    // ~/.local/state.
    const auto base = juce::File::isAbsolutePath (state) ? juce::File (state) : juce::File ("~/.local/state");
#endif
    return base.getChildFile ("NimboSwUpdater");
}

juce::String RunLog::fileNameFor (juce::Time t)
{
    // UTC, and no ':' (Windows has none in a name).
    const auto utc = juce::Time (t.toMilliseconds() - t.getUTCOffsetSeconds() * (juce::int64) 1000);
    const auto two = [] (int n) { return juce::String (n).paddedLeft ('0', 2); };
    return juce::String (utc.getYear()) + "-" + two (utc.getMonth() + 1) + "-" + two (utc.getDayOfMonth()) + "T"
           + two (utc.getHours()) + "-" + two (utc.getMinutes()) + "-" + two (utc.getSeconds()) + "."
           + juce::String (utc.getMilliseconds()).paddedLeft ('0', 3) + "Z.log";
}

juce::String RunLog::headerLine (const juce::String& midiStack, juce::Time t, double clockMs)
{
    // clock_ms records the counter at start, so adding a line's stamp to it gives the counter
    // value at that line.
    return "NimboSwUpdater log=1 version=" + juce::String (NIMBO_VERSION)
           + " os=" + OutcomeLine::quoted (operatingSystem()) + " midi=" + midiStack + " started=" + t.toISO8601 (true)
           + " clock_ms=" + juce::String (clockMs, 3);
}

RunLog::RunLog (const juce::File& givenFile, const juce::File& folder, Complaint complain)
    : started (juce::Time::getCurrentTime()), startedMs (juce::Time::getMillisecondCounterHiRes()),
      file (givenFile != juce::File() ? givenFile : folder.getChildFile (fileNameFor (started))),
      shared (std::make_shared<Shared>())
{
    // The header is built on the writer thread because midiStackName may wait up to a second. own
    // marks a log in the program's own folder, which is the only case where old logs are pruned.
    writer =
        std::thread ([s = shared, f = file, own = givenFile == juce::File(), t = started, ms = startedMs,
                      c = std::move (complain)] { writeFile (s, f, own, headerLine (midiStackName(), t, ms), c); });
}

RunLog::~RunLog() { shared->stopOrLeave (writer, drainBoundMs); }

void RunLog::waitUntilWritten (int boundMs)
{
    std::unique_lock<std::mutex> held (shared->lock);
    // The wait ends early if the writer finishes, so a failed or stopped log does not hold the
    // caller for the whole bound.
    shared->changed.wait_for (held, std::chrono::milliseconds (boundMs),
                              [this] { return shared->done == shared->queued || shared->finished; });
}

bool RunLog::isWritable() const noexcept { return shared->opened && ! shared->failed; }

bool RunLog::hasFailed() const noexcept { return shared->failed; }

// The stamp is milliseconds since the run started, with three decimals.
juce::String RunLog::stamp (double clockMs) const { return juce::String (clockMs - startedMs, 3); }

void RunLog::add (const juce::String& kind, const juce::String& text)
{
    queue (stamp (juce::Time::getMillisecondCounterHiRes()) + " " + kind + (text.isEmpty() ? "" : " " + text));
}

void RunLog::addMessage (juce::uint32 number, juce::uint32 length, double handOffMs, double sinceUploadMs)
{
    // The stamp uses handOffMs, not the time of queueing, so the line shows when the message was
    // handed off.
    queue (stamp (handOffMs) + " message number=" + juce::String (number) + " bytes=" + juce::String (length)
           + " ms=" + juce::String (sinceUploadMs, 3));
}

void RunLog::queue (const juce::String& line)
{
    const std::lock_guard<std::mutex> held (shared->lock);

    // Once the log has failed or is stopping, lines are neither kept nor counted, so
    // waitUntilWritten does not wait for them.
    if (shared->failed || shared->stopping)
        return;

    shared->lines.push_back (line.toStdString());
    ++shared->queued;
    shared->changed.notify_all();
}

void RunLog::addCommandLine (const juce::StringArray& arguments)
{
    juce::StringArray quoted;

    for (const auto& argument : arguments)
        quoted.add (OutcomeLine::quoted (argument));

    add ("command-line", quoted.joinIntoString (" "));
}

void RunLog::addOutputs (const juce::StringArray& names, int openNumber, const juce::String& openName,
                         const juce::String& openPath)
{
    juce::String outputs;

    for (int i = 0; i < names.size(); ++i)
        outputs << " " << (i + 1) << "=" << OutcomeLine::quoted (names[i]);

    // The list is logged only when it differs from the last one logged, so a repeated poll adds no
    // lines.
    if (outputs != loggedOutputs)
        add ("outputs", outputs.isEmpty() ? juce::String ("none") : outputs.substring (1));

    loggedOutputs = outputs;
    const auto open = openNumber == 0
                          ? juce::String()
                          : "number=" + juce::String (openNumber) + " name=" + OutcomeLine::quoted (openName)
                                + " midi=" + (openPath.isEmpty() ? "-" : openPath);

    // An open number of 0 means no output is open. The change to that state is logged as
    // output-closed, and a repeat of the same state is not logged.
    if (open != loggedOpenOutput)
        add (open.isEmpty() ? "output-closed" : "output-open", open);

    loggedOpenOutput = open;
}

juce::String RunLog::supportSentence() const
{
    if (hasFailed())
        return {};

    // This is empty once the log has failed, so a message never points to a file that may be
    // incomplete or missing.
    return "For support, the log of this run is " + file.getFullPathName();
}
