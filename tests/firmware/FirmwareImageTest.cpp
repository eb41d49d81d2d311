/*
 * Tests how FirmwareImage::readFile loads a firmware file from a path and how getNotice turns each
 * failure into a message box's title, text and icon. Each test works in a fresh hidden temporary
 * directory. readAndTell reads a path and records any notice in an AlertLog, so a test can compare
 * the exact texts. The cases cover missing, empty and relative paths, empty and refused files,
 * folders, files at and over maximumFileSize, unreadable files, and pipes, sockets and devices,
 * with either fallback.
 */
#include "firmware/FirmwareImage.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// The TemporaryFile only supplies a unique hidden name. SetUp creates a directory there, and
// TearDown removes it together with everything the test wrote into it.
struct FirmwareFileTest : public ::testing::Test
{
    juce::TemporaryFile folder { juce::String(), juce::TemporaryFile::useHiddenFile };
    juce::File dir;
    AlertLog alerts;

    void SetUp() override
    {
        dir = folder.getFile();
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    // Every notice given with Fallback::builtInImage ends with this text, and the tests compare it
    // verbatim, leading newline and space included.
    const char* const useBuiltIn = "\n The application will use the build-in firmware version.";

    /** The file read as the panel reads it, and its box shown to alerts. */
    std::unique_ptr<FirmwareImage>
        readAndTell (const juce::String& path, FirmwareImage::Fallback fallback = FirmwareImage::Fallback::builtInImage)
    {
        auto image = FirmwareImage::readFile (path);

        // getNotice returns no value when there is nothing to tell, so an empty alerts log means
        // the read succeeded without a box.
        if (const auto notice = image->getNotice (fallback))
            alerts.recorder() (notice->icon, notice->title, notice->message);

        return image;
    }
};
} // namespace

TEST_F (FirmwareFileTest, MissingFileTellsTheUserWithTheExactTextsAndKeepsNoData)
{
    const juce::String path = dir.getChildFile ("nope.syx").getFullPathName();
    const auto read = readAndTell (path);
    auto& image = *read;

    EXPECT_EQ (image.data, nullptr);
    ASSERT_EQ (alerts.entries.size(), 1u);
    EXPECT_EQ (alerts.entries[0].icon, juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (alerts.entries[0].title, "File " + path + " not found");
    EXPECT_EQ (alerts.entries[0].message,
               juce::String ("A firmware file was specified, but it could not be found.") + useBuiltIn);
}

TEST_F (FirmwareFileTest, EmptyPathIsReportedAsNotFoundRatherThanReadingTheWorkingDirectory)
{
    const auto read = readAndTell (juce::String());
    auto& image = *read;
    EXPECT_EQ (image.data, nullptr);
    ASSERT_EQ (alerts.entries.size(), 1u);
    // The empty path sits between "File " and " not found", hence the two spaces.
    EXPECT_EQ (alerts.entries[0].title, "File  not found");
}

TEST_F (FirmwareFileTest, ReadableFileIsReadWholeAndNamedAfterItsBaseName)
{
    const auto bytes = makeImage ({ 9, 20, 9 });
    auto file = dir.getChildFile ("My.Pedal v2.syx");
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));

    const auto read = readAndTell (file.getFullPathName());
    auto& image = *read;

    EXPECT_TRUE (alerts.entries.empty());
    ASSERT_NE (image.data, nullptr);
    ASSERT_EQ (image.size, (juce::int64) bytes.size());
    EXPECT_EQ (0, memcmp (image.data, bytes.data(), bytes.size()));
    // Only the final extension is cut, so "My.Pedal v2.syx" keeps its inner dot and space and
    // becomes "My.Pedal v2". A file image has no version and revision 0, unlike the built-in one.
    EXPECT_EQ (image.getName(), "My.Pedal v2");
    EXPECT_EQ (image.getVersion(), "");
    EXPECT_EQ (image.revision, 0);
}

TEST_F (FirmwareFileTest, RelativePathIsTakenFromTheWorkingDirectory)
{
    const auto bytes = makeImage ({ 9 });
    ASSERT_TRUE (dir.getChildFile ("rel.syx").replaceWithData (bytes.data(), bytes.size()));

    const auto previous = juce::File::getCurrentWorkingDirectory();
    dir.setAsCurrentWorkingDirectory();
    const auto read = readAndTell ("rel.syx");
    auto& image = *read;
    // The working directory is put back before any ASSERT can return early, so a failure here
    // cannot leave later tests running in the temporary folder.
    previous.setAsCurrentWorkingDirectory();

    ASSERT_NE (image.data, nullptr);
    EXPECT_EQ (image.size, 9);
    EXPECT_EQ (image.getName(), "rel");
}

TEST_F (FirmwareFileTest, EmptyFileOrOneRefusedForItsFormatGivesNoDataAndTellsTheUser)
{
    auto file = dir.getChildFile ("empty.syx");
    ASSERT_TRUE (file.create());

    const auto read = readAndTell (file.getFullPathName());
    auto& image = *read;
    EXPECT_EQ (image.data, nullptr);
    EXPECT_EQ (image.size, 0);
    ASSERT_EQ (alerts.entries.size(), 1u);
    EXPECT_EQ (alerts.entries[0].title, "File " + file.getFullPathName() + " is empty");
    EXPECT_EQ (alerts.entries[0].message,
               juce::String ("A firmware file was specified, but it is empty.") + useBuiltIn);

    const auto bytes = makeImage ({ 9 });
    auto text = dir.getChildFile ("notes.syx");
    ASSERT_TRUE (text.replaceWithData (bytes.data(), bytes.size()));
    // readFile accepts these bytes, so refuseFormat is called by hand with a reason text. It must
    // drop the data already read and set the size back to 0.
    auto refused = FirmwareImage::readFile (text.getFullPathName());
    ASSERT_NE (refused->data, nullptr);
    refused->refuseFormat ("byte 0x42 at offset 0 where a message should start");
    EXPECT_EQ (refused->data, nullptr);
    EXPECT_EQ (refused->size, 0);
    EXPECT_EQ (refused->describeProblem(),
               "is not a firmware image (byte 0x42 at offset 0 where a message should start)");
    const auto notice = refused->getNotice (FirmwareImage::Fallback::builtInImage);
    ASSERT_TRUE (notice.has_value());
    EXPECT_EQ (notice->icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (notice->title, "File " + text.getFullPathName() + " is not a firmware image");
    // The message is built as "A firmware file was specified, but it " + describeProblem() + "."
    // followed by the fallback text. This problem gets a warning icon, where a missing file gets
    // none.
    EXPECT_EQ (notice->message, juce::String ("A firmware file was specified, but it is not a firmware image (byte "
                                              "0x42 at offset 0 where a message should start).")
                                    + useBuiltIn);
}

TEST_F (FirmwareFileTest, FolderAndOversizedFileAreRefusedWithAMessage)
{
    // A directory path is reported as "cannot be read", not as missing.
    const auto folderImage = readAndTell (dir.getFullPathName());
    EXPECT_EQ (folderImage->data, nullptr);
    ASSERT_EQ (alerts.entries.size(), 1u);
    EXPECT_EQ (alerts.entries[0].title, "File " + dir.getFullPathName() + " cannot be read");
    EXPECT_TRUE (alerts.entries[0].message.endsWith (useBuiltIn));

    // A sparse file: its size is refused before a single byte is read.
    auto big = dir.getChildFile ("huge.syx");
    {
        juce::FileOutputStream out (big);
        ASSERT_TRUE (out.openedOk());
        // Seeking to maximumFileSize and writing one byte makes the file maximumFileSize + 1 bytes
        // long, one over the limit, without writing the bytes before it.
        ASSERT_TRUE (out.setPosition (FirmwareImage::maximumFileSize));
        out.writeByte (0);
    }

    const auto bigImage = readAndTell (big.getFullPathName());
    EXPECT_EQ (bigImage->data, nullptr);
    EXPECT_EQ (bigImage->fileData.getSize(), 0u);
    ASSERT_EQ (alerts.entries.size(), 2u);
    EXPECT_EQ (alerts.entries[1].title, "File " + big.getFullPathName() + " is too large");
}

TEST_F (FirmwareFileTest, FileOfExactlyTheLimitIsAccepted)
{
    auto file = dir.getChildFile ("limit.syx");
    {
        juce::FileOutputStream out (file);
        // Seeking to maximumFileSize - 1 and writing one byte gives a file of exactly
        // maximumFileSize bytes, which shows the limit itself is allowed.
        ASSERT_TRUE (out.setPosition (FirmwareImage::maximumFileSize - 1));
        out.writeByte (0);
    }

    const auto read = readAndTell (file.getFullPathName());
    auto& image = *read;
    EXPECT_TRUE (alerts.entries.empty());
    EXPECT_EQ (image.size, FirmwareImage::maximumFileSize);
}

TEST_F (FirmwareFileTest, UnreadableFileIsRefusedWithAMessage)
{
    // Permission bits do not stop root from reading, so the refusal could not be seen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads any file";

    auto file = dir.getChildFile ("locked.syx");
    ASSERT_TRUE (file.replaceWithText ("x"));
    // setReadOnly only takes away the write bits; the chmod to 0 that follows removes the read
    // bits too, so opening the file for reading fails.
    ASSERT_TRUE (file.setReadOnly (true));
    ::chmod (file.getFullPathName().toRawUTF8(), 0);

    const auto read = readAndTell (file.getFullPathName());
    auto& image = *read;
    EXPECT_EQ (image.data, nullptr);
    ASSERT_EQ (alerts.entries.size(), 1u);
    EXPECT_EQ (alerts.entries[0].title, "File " + file.getFullPathName() + " cannot be read");
}

TEST_F (FirmwareFileTest, PipesSocketsAndDevicesAreRefusedWithoutWaitingForThem)
{
    // Nobody writes to the FIFO: a blocking open or read would never return.
    const auto fifo = dir.getChildFile ("pipe.syx");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto socketFile = dir.getChildFile ("sock.syx");
    // Binding a Unix socket to the path leaves a socket file there, and open() cannot open that as
    // a file.
    const int listening = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (listening, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    socketFile.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
    ASSERT_EQ (::bind (listening, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);

    // /dev/zero would never end; /dev/null would look like an empty file.
    const std::pair<juce::String, const char*> specials[] = { { fifo.getFullPathName(), "a pipe (FIFO)" },
                                                              { socketFile.getFullPathName(), "a socket" },
                                                              { "/dev/zero", "a device" },
                                                              { "/dev/null", "a device" } };

    for (const auto& [path, kind] : specials)
    {
        // Clearing the log on each round keeps entry 0 the notice for this path.
        alerts.entries.clear();
        const auto read = readAndTell (path);
        auto& image = *read;
        EXPECT_EQ (image.data, nullptr) << path;
        // Every kind, /dev/null included, must be reported as Problem::notRegularFile, with its
        // kind named in the message as "it is <kind>, not a file".
        EXPECT_EQ (image.getProblem(), FirmwareImage::Problem::notRegularFile) << path;
        ASSERT_EQ (alerts.entries.size(), 1u) << path;
        EXPECT_EQ (alerts.entries[0].title, "File " + path + " cannot be read");
        EXPECT_TRUE (alerts.entries[0].message.contains (juce::String ("it is ") + kind + ", not a file"))
            << alerts.entries[0].message;
        EXPECT_TRUE (alerts.entries[0].message.endsWith (useBuiltIn));
    }

    // JUCE's folder listing passes over sockets, so the folder's own
    // clean-up could not remove it.
    ::close (listening);
    ::unlink (socketFile.getFullPathName().toRawUTF8());
}

// With Fallback::nothing no image can stand in for the file. Each failure, even an empty file or
// an empty path, must still give a box whose text ends by saying nothing will be sent and never
// mentions a built-in image.
TEST_F (FirmwareFileTest, WhenNothingTakesTheFilesPlaceNoBoxPromisesTheBuiltInImage)
{
    const auto empty = dir.getChildFile ("empty.syx");
    ASSERT_TRUE (empty.create());
    const auto fifo = dir.getChildFile ("pipe.syx");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    auto big = dir.getChildFile ("huge.syx");
    {
        juce::FileOutputStream out (big);
        ASSERT_TRUE (out.setPosition (FirmwareImage::maximumFileSize));
        out.writeByte (0);
    }

    const juce::String paths[] = { dir.getChildFile ("nope.syx").getFullPathName(),
                                   dir.getFullPathName(),
                                   fifo.getFullPathName(),
                                   big.getFullPathName(),
                                   empty.getFullPathName(),
                                   "" };

    for (const auto& path : paths)
    {
        alerts.entries.clear();
        const auto read = readAndTell (path, FirmwareImage::Fallback::nothing);
        auto& image = *read;
        EXPECT_EQ (image.data, nullptr) << path;
        ASSERT_EQ (alerts.entries.size(), 1u) << "even an empty file is told about: " << path;
        const auto& message = alerts.entries[0].message;
        EXPECT_FALSE (message.containsIgnoreCase ("build-in")) << message;
        EXPECT_FALSE (message.containsIgnoreCase ("built-in")) << message;
        EXPECT_TRUE (message.endsWith ("\n Nothing will be sent: the automatic update does not start.")) << message;
        // Only the "File <path> " start is fixed, since the endings differ by kind; for the empty
        // path that start is "File  ".
        EXPECT_TRUE (alerts.entries[0].title.startsWith ("File " + path + " ")) << alerts.entries[0].title;
        EXPECT_TRUE (image.describeProblem().isNotEmpty());
    }
}
