#pragma once

/** The program's exit statuses, for scripts.

    With --autoupdate a run ends with the status of its last update attempt:
    0 only when that attempt was an upload that completed. A run without
    --autoupdate that opened its window always ends with 0: a person read
    the window. The numbers are part of the command-line interface; never
    reuse one for another meaning.
*/
enum class ExitStatus : int
{
    success = 0, ///< the last upload completed (every byte was sent), or nothing was asked of a script
    noDisplay = 2, ///< no X server answers on DISPLAY (Linux)
    unusableFile =
        3, ///< the --file image cannot be read: missing, a folder, not a regular file, unreadable, empty, too large
    refusedImage = 4, ///< the image is not a gapless run of complete SysEx messages
    noOutput = 5, ///< no output with that number, or none open when the upload was to start
    outputBusy = 6, ///< another program holds the output
    outputNotOpened = 7, ///< the output is listed but the MIDI service would not open it
    sendFailed = 8, ///< the upload broke off: a send failed or the output went away
    closedBeforeCompletion = 9, ///< the window was closed (or the program asked to quit) during the upload
    alreadyRunning = 10, ///< another updater was running, so this one did nothing
    midiServiceUnavailable = 11, ///< --list-outputs: the MIDI service cannot be asked
    usageError = 12, ///< the command line cannot be followed: an unknown option, or a value that is not one
    displayLost = 13, ///< the connection to the display broke while the program ran (Linux)
    listNotWritten = 14, ///< --list-outputs: the list could not be written (stdout closed or full)
    tooFewDescriptors = 15 ///< too few files may be open to hear the quit signals and reach the display; nothing done
};

/** Every exit status, in order, with the words --help lists it by. */
struct ExitStatusMeaning
{
    ExitStatus status;
    const char* words;
};

inline constexpr ExitStatusMeaning exitStatusMeanings[] = {
    { ExitStatus::success, "completed (or no --autoupdate)" },
    { ExitStatus::noDisplay, "no display" },
    { ExitStatus::unusableFile, "unusable file" },
    { ExitStatus::refusedImage, "refused image" },
    { ExitStatus::noOutput, "no output" },
    { ExitStatus::outputBusy, "output busy" },
    { ExitStatus::outputNotOpened, "output not opened" },
    { ExitStatus::sendFailed, "send failed" },
    { ExitStatus::closedBeforeCompletion, "closed before completion" },
    { ExitStatus::alreadyRunning, "another updater running" },
    { ExitStatus::midiServiceUnavailable, "MIDI service unavailable" },
    { ExitStatus::usageError, "command line not understood" },
    { ExitStatus::displayLost, "display lost" },
    { ExitStatus::listNotWritten, "list not written" },
    { ExitStatus::tooFewDescriptors, "too few files may be open" },
};
