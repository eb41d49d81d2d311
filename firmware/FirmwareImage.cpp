/*
 * Builds firmware image records, either from a file on disk or from bytes compiled into the
 * program, and turns a failed read into text for the user. readFile makes an empty record and lets
 * read fill it: the path is stored first so every message can quote it, and only a read without a
 * problem points data and size at the bytes now held in fileData. refuseFormat, called by a caller
 * that finds the bytes are not firmware, clears them again. refusedFormat then takes precedence
 * over readResult in both getNotice and describeProblem. createBuiltIn points data at the
 * program's own array and owns no bytes.
 */
#include "firmware/FirmwareImage.h"

#include "NimboFirmwareData.h"

namespace
{
// The two endings appended to every notice; the Fallback picks one.
const char* const useBuiltInLine = "\n The application will use the build-in firmware version.";
const char* const sendNothingLine = "\n Nothing will be sent: the automatic update does not start.";

// Relative paths resolve against the working directory at the moment of the call, not against the
// program's folder.
juce::File fileFromPath (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path))
        return juce::File (path);

    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace

FirmwareImage::FirmwareImage (const juce::String& nameToUse, const juce::String& versionToUse, int revisionToUse)
    : name (nameToUse), version (versionToUse), revision (revisionToUse)
{
}

std::unique_ptr<FirmwareImage> FirmwareImage::readFile (const juce::String& path)
{
    // Empty texts and revision 0; the name is filled in from the file name only when reading
    // succeeds.
    auto image = std::make_unique<FirmwareImage> (juce::String(), juce::String(), 0);
    image->read (path);
    return image;
}

void FirmwareImage::read (const juce::String& path)
{
    filePath = path;

    // An empty path would otherwise resolve to the working directory itself.
    if (path.isEmpty())
    {
        readResult.problem = Problem::notFound;
        return;
    }

    const auto file = fileFromPath (path);
    // The reader fills fileData; on any problem, data and size keep their null and 0.
    readResult = FirmwareImageReader::read (file, maximumFileSize, fileData);

    if (readResult.problem != Problem::none)
        return;

    // data points into fileData, so it stays valid only while this record keeps fileData
    // unchanged.
    data = static_cast<const juce::uint8*> (fileData.getData());
    size = (juce::int64) fileData.getSize();
    // "fw.syx" gives the name "fw"; version and revision stay as given.
    name = file.getFileNameWithoutExtension();
}

void FirmwareImage::refuseFormat (const juce::String& formatProblem)
{
    refusedFormat = formatProblem;
    // data and size are cleared together with the bytes they point at, so data never outlives
    // fileData.
    data = nullptr;
    size = 0;
    fileData.reset();
}

std::optional<FirmwareImage::Notice> FirmwareImage::getNotice (Fallback fallback) const
{
    const juce::String instead (fallback == Fallback::builtInImage ? useBuiltInLine : sendNothingLine);
    const auto cannotBeRead = "File " + filePath + " cannot be read";
    const auto warning = juce::MessageBoxIconType::WarningIcon;

    if (refusedFormat.isNotEmpty())
        return Notice { warning, "File " + filePath + " is not a firmware image",
                        "A firmware file was specified, but it is not a firmware image (" + refusedFormat + ")."
                            + instead };

    // Every case but notFound shows a warning icon; notFound shows none.
    switch (readResult.problem)
    {
        case Problem::none:
            return std::nullopt;

        case Problem::notFound:
            return Notice { juce::MessageBoxIconType::NoIcon, "File " + filePath + " not found",
                            "A firmware file was specified, but it could not be found." + instead };

        case Problem::folder:
            return Notice { warning, cannotBeRead,
                            "A firmware file was specified, but it is a folder, not a file." + instead };

        case Problem::notRegularFile:
            return Notice { warning, cannotBeRead,
                            "A firmware file was specified, but it is " + readResult.detail + ", not a file."
                                + instead };

        case Problem::unreadable:
            return Notice { warning, cannotBeRead,
                            "A firmware file was specified, but it could not be opened for reading (check its "
                            "permissions"
                                + (readResult.detail.isEmpty() ? juce::String() : "; " + readResult.detail) + ")."
                                + instead };

        case Problem::tooLarge:
            // The size is quoted only when the reader recorded one above the limit: 20000000 bytes
            // gives "at 20000000 bytes it is larger than any firmware image (at most 16777216
            // bytes)".
            return Notice { warning, "File " + filePath + " is too large",
                            "A firmware file was specified, but "
                                + (readResult.fileSize > maximumFileSize
                                       ? "at " + juce::String (readResult.fileSize) + " bytes it"
                                       : juce::String ("it"))
                                + " is larger than any firmware image (at most " + juce::String (maximumFileSize)
                                + " bytes)." + instead };

        case Problem::empty:
            // Said like any other file that cannot be used: a person who gave
            // a file and got the built-in image without a word would take the
            // pedal to be updated with what was given.
            return Notice { warning, "File " + filePath + " is empty",
                            "A firmware file was specified, but it is empty." + instead };
    }

    // Reached only for a value outside the listed cases.
    return std::nullopt;
}

juce::String FirmwareImage::describeProblem() const
{
    if (refusedFormat.isNotEmpty())
        return "is not a firmware image (" + refusedFormat + ")";

    switch (readResult.problem)
    {
        case Problem::none:
            break;
        case Problem::notFound:
            return "was not found";
        case Problem::folder:
            return "is a folder";
        case Problem::notRegularFile:
            return "is " + readResult.detail + ", not a file";
        case Problem::unreadable:
            return "cannot be read";
        case Problem::tooLarge:
            return "is too large";
        case Problem::empty:
            return "is empty";
    }

    // Empty for Problem::none and for any value outside the cases.
    return {};
}

std::unique_ptr<FirmwareImage> FirmwareImage::createBuiltIn()
{
    // fileData stays empty here: data points at the array compiled into the program, so the record
    // frees nothing.
    auto image = std::make_unique<FirmwareImage> ("NimboDelay", "1.0.01", 473);
    image->data = reinterpret_cast<const juce::uint8*> (NimboFirmwareData::NimboDelay1_0_01R473_syx);
    image->size = NimboFirmwareData::NimboDelay1_0_01R473_syxSize;
    return image;
}
