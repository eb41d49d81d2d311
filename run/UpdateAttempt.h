#pragma once

#include "firmware/FirmwareImageReader.h"
#include "midi/OpenResult.h"
#include "protocol/UploadOutcome.h"
#include "run/ExitStatus.h"

#include <juce_core/juce_core.h>

/** One attempt at an update during a run, as a script is told about it: how
    it ended, what was to be sent, to which output, and how much went out.

    An attempt is an upload that ended (however it ended), or a start that
    never became an upload: an automatic update whose file cannot be used,
    or an update asked for while no output could be opened.
*/
struct UpdateAttempt
{
    enum class Ending
    {
        completed, ///< every byte was sent
        unusableFile, ///< the --file image could not be read; nothing was sent
        refusedImage, ///< the image was refused before anything was sent
        noOutput, ///< no such output, or none open; nothing was sent
        outputBusy, ///< the output is held by another program; nothing was sent
        outputNotOpened, ///< the output could not be opened for another reason; nothing was sent
        sendFailed, ///< the upload broke off: the device stopped taking data or went away
        closed, ///< the program was closed before the upload completed
        usageError, ///< the command line cannot be followed; nothing was started
        displayLost ///< the display went away; an upload under way was stopped
    };

    /** Why an attempt did not complete, finer than its ending: what support
        and the advice shown need to tell failures apart. */
    enum class Reason
    {
        none, ///< completed
        fileMissing, ///< nothing exists at the --file path
        fileIsFolder, ///< the --file path names a folder
        fileNotRegular, ///< a pipe, a device or a socket
        fileUnreadable, ///< it cannot be opened or read
        fileTooLarge, ///< larger than any image can be
        fileEmpty, ///< not a byte in it
        notSysex, ///< not a gapless run of complete SysEx messages
        notListed, ///< no output has that number (or none was chosen)
        outputGone, ///< the output went away: before the open, or during the upload
        outputBusy, ///< another program holds the output
        openFailed, ///< the MIDI service would not open the output
        serviceSilent, ///< the MIDI service did not answer (the list, or the open) in time
        messageTooLarge, ///< a message needs more room than the receiver has at all
        receiverStalled, ///< the receiver took nothing for the stall limit
        messageRefused, ///< the MIDI service refused a message
        serviceTimedOut, ///< the MIDI service timed out on a message (Windows 11's)
        deviceError, ///< the output reported an error that says no more
        quit, ///< the window was closed or the program asked to quit
        sendStuck, ///< ... while a send never returned from the system
        usage, ///< the command line cannot be followed
        nameAmbiguous, ///< --outputname names more than one output
        displayLost ///< the display went away
    };

    Ending ending = Ending::closed;
    /** none picks the usual reason for the ending (reasonOf). */
    Reason reason = Reason::none;

    /** The image to be sent; no name and a size of -1 when there is none
        (the file named with --file could not be read). */
    juce::String imageName;
    juce::String imageVersion;
    int imageRevision = 0;
    juce::int64 imageSize = -1;
    /** Lower-case hex SHA-256 of the image's bytes, as sha256sum prints it;
        empty when there is no image. */
    juce::String imageSha256;

    /** The path given with --file, empty for the built-in image. */
    juce::String filePath;

    /** The output's number as --outputid takes it (0: none) and its name
        (empty: not known). */
    int outputNumber = 0;
    juce::String outputName;

    /** How the output was reached, as OpenResult::path; empty when no output
        was (on Windows the outcome line then names the MIDI stack). */
    juce::String midiPath;

    juce::uint32 messagesSent = 0;
    juce::uint64 bytesSent = 0;

    /** How an upload that ended this way is reported. An upload that was
        stopped was stopped by the program's closing; an output that went
        away mid-upload broke it off just as a failed send does. */
    static Ending endingOf (UploadOutcome outcome) noexcept;

    /** How an update that could not start for this reason is reported. */
    static Ending endingOf (OpenProblem problem) noexcept;

    /** Why an upload ended this way, after this send problem. */
    static Reason reasonOf (UploadOutcome outcome, SendProblem problem) noexcept;

    /** Why an update that could not start for this reason did not. */
    static Reason reasonOf (OpenProblem problem) noexcept;

    /** Why a --file image with this problem cannot be used (none: it was
        read, but is no gapless run of SysEx messages). */
    static Reason reasonOf (FirmwareImageReader::Problem problem) noexcept;

    /** The reason of an attempt that ended this way and gave none. */
    static Reason usualReasonFor (Ending ending) noexcept;

    /** The exit status of a run whose last attempt ended this way. */
    static ExitStatus statusOf (Ending ending) noexcept;
};
