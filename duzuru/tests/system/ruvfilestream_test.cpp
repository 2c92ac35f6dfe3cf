// File streams, their duplicates, temporary files and file copies.
#include <duzuru/system/ruvfilestream.h>

#include "core/ruverror_testutil.h"
#include "ruvfile_testutil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using RUV::CFile;
using RUV::CFileStream;
using RUV::CObjectPtr;
using RUV::CTempFileStream;
using RUV::IBasicStream;
using namespace filetest;

namespace {

using Stream = IBasicStream<unsigned char>;

// The result is cut to the bytes really delivered, so a read near the end gives a shorter string:
// asking for 100 bytes at 250 of 300 gives 50.
std::string ReadString(Stream* stream, uint64_t count)
{
    std::string text(count, '\0');
    uint64_t const n = stream->Read(reinterpret_cast<unsigned char*>(text.data()), count);
    text.resize(n);
    return text;
}

bool WriteString(Stream* stream, std::string const& text)
{
    return stream->WriteAll(reinterpret_cast<unsigned char const*>(text.data()), text.size());
}

// Letters repeat every 26 bytes, so a read at a wrong offset shows unless it is off by a multiple
// of 26. Shorter patterns are beginnings of longer ones, which lets tests cut expected text out
// with substr.
std::string Pattern(std::size_t n)
{
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// Names in the folder that begin with the prefix.
std::vector<std::string> NamesWithPrefix(std::string const& dir, std::string const& prefix)
{
    // A folder that cannot be opened gives the same empty list as one without matching names.
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

} // namespace

TEST(FileStream, OpenModes)
{
    CScratch scratch;
    std::string const path = scratch / "data";

    // eWrite creates and truncates; new files are rw-rw-r-- within the mask.
    {
        // The inner blocks release the stream at their end, so the file is closed before its mode
        // and content are checked from outside.
        CObjectPtr<CFileStream> s = new CFileStream(path.c_str(), CFileStream::eWrite);
        ASSERT_TRUE(s->IsValid());
        EXPECT_TRUE(s->IsSeekable());
        EXPECT_TRUE(s->IsFile());
        EXPECT_STREQ(s->GetFileName(), path.c_str());
        EXPECT_EQ(s->GetPreferredBufferSize(), 8192u);
        EXPECT_TRUE(WriteString(s, "hello world"));
    }
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the expected mode is 0664 & ~022 = 0644.
    mode_t const mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0664u & ~mask);
    EXPECT_EQ(ReadFile(path), "hello world");
    {
        CObjectPtr<CFileStream> s = new CFileStream(path.c_str(), CFileStream::eWrite);
        // Nothing is written here, so a length of 0 shows that opening alone truncates.
        EXPECT_EQ(s->GetLength(), 0);
    }
    EXPECT_EQ(ReadFile(path), "");

    // eReadWrite keeps the content.
    WriteFile(path, "0123456789");
    {
        CObjectPtr<CFileStream> s = new CFileStream(path.c_str(), CFileStream::eReadWrite);
        ASSERT_TRUE(s->IsValid());
        EXPECT_EQ(s->GetLength(), 10);
        EXPECT_TRUE(s->Seek(4));
        // Writing replaces bytes in place and moves the position: "ab" goes over "45" at offset 4,
        // Tell gives 6, and the next read continues with "67".
        EXPECT_TRUE(WriteString(s, "ab"));
        EXPECT_EQ(s->Tell(), 6);
        EXPECT_EQ(ReadString(s, 2), "67");
    }
    EXPECT_EQ(ReadFile(path), "0123ab6789");

    // eAppend writes at the end wherever the position is.
    {
        CObjectPtr<CFileStream> s = new CFileStream(path.c_str(), CFileStream::eAppend);
        ASSERT_TRUE(s->IsValid());
        // The seek itself succeeds, yet the two bytes go behind the existing ten and the length
        // becomes 12.
        EXPECT_TRUE(s->Seek(0));
        EXPECT_TRUE(WriteString(s, "XY"));
        EXPECT_EQ(s->GetLength(), 12);
    }
    EXPECT_EQ(ReadFile(path), "0123ab6789XY");
    {
        // eAppend creates a missing file, unlike eReadWrite, which fails on one.
        CObjectPtr<CFileStream> s = new CFileStream((scratch / "appended").c_str(), CFileStream::eAppend);
        EXPECT_TRUE(s->IsValid());
    }
    EXPECT_TRUE(PathExists(scratch / "appended"));

    // Unknown access values read only.
    {
        CObjectPtr<CFileStream> s = new CFileStream(path.c_str(), static_cast<CFileStream::TAccess>(77));
        ASSERT_TRUE(s->IsValid());
        EXPECT_EQ(ReadString(s, 4), "0123");
        // The descriptor is open for reading only, so the system refuses the write with EBADF and
        // Write reports it as 0 bytes.
        EXPECT_EQ(s->Write(reinterpret_cast<unsigned char const*>("z"), 1), 0u);
        EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EBADF));
    }
}

TEST(FileStream, OpenFailures)
{
    CScratch scratch;
    errtest::CLogCapture capture;
    RUV::Logging::CLogger::GetInstance().SetLogLevel("duzuru", RUV::Logging::error);
    CKeepingContext context;

    std::string const missing = scratch / "missing";
    {
        CObjectPtr<CFileStream> s = new CFileStream(missing.c_str(), CFileStream::eRead, &context);
        EXPECT_FALSE(s->IsValid());
        EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));
        EXPECT_EQ(LastFile(), missing);
        // On a stream that is not open even a read of zero bytes into a null buffer is an error.
        // Read2 can tell this apart from the end of the data by returning -1.
        EXPECT_EQ(s->Read2(nullptr, 0), -1);
        EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EBADF));
        // The read error has replaced the open error and carries no file name, so LastFile has
        // nothing to give.
        EXPECT_FALSE(LastFile().has_value());
    }
    // Only the failed open is logged. The failed read reaches the context and the last error but
    // not the log, hence one entry here and two errors in the context.
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message,
              "Error 2 while opening file '" + missing + "': " + PythonStrerror(ENOENT));
    // The open failure and the read on the closed stream, both as system errors.
    ASSERT_EQ(context.m_errors.size(), 2u);
    EXPECT_EQ(FileProperty(context.m_errors[0]), missing);
    EXPECT_NE(dynamic_cast<RUV::CErrnoError*>(context.m_errors[0]), nullptr);

    {
        CObjectPtr<CFileStream> s = new CFileStream(missing.c_str(), CFileStream::eReadWrite);
        EXPECT_FALSE(s->IsValid());
        EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));
    }
    // eReadWrite must not have created the file as a side effect of failing.
    EXPECT_FALSE(PathExists(missing));

    // A directory opens for reading only, and then its reads fail.
    {
        CObjectPtr<CFileStream> s = new CFileStream(scratch.Path().c_str(), CFileStream::eRead);
        // The system lets a directory be opened for reading and refuses only the read, so IsValid
        // says nothing yet about whether data can be had.
        ASSERT_TRUE(s->IsValid());
        EXPECT_FALSE(s->IsSeekable());
        unsigned char byte;
        EXPECT_EQ(s->Read2(&byte, 1), -1);
        EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EISDIR));
        // Read has no error value: the failure that Read2 reports as -1 is 0 bytes here.
        EXPECT_EQ(s->Read(&byte, 1), 0u);
    }
    for (auto access : {CFileStream::eWrite, CFileStream::eReadWrite, CFileStream::eAppend}) {
        CObjectPtr<CFileStream> s = new CFileStream(scratch.Path().c_str(), access);
        EXPECT_FALSE(s->IsValid()) << access;
        EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EISDIR)) << access;
    }
    {
        CObjectPtr<CFileStream> s = new CFileStream((missing + "/child").c_str(), CFileStream::eWrite);
        EXPECT_FALSE(s->IsValid());
        // The error names the full path that was asked for, not the parent folder that is missing.
        EXPECT_EQ(LastFile(), missing + "/child");
    }
}

TEST(FileStream, StandardStreams)
{
    // Taken before the stream exists, to compare afterwards. If the stream closed descriptor 0 the
    // later call would give -1, and a changed close-on-exec flag would show too.
    int const flagsBefore = fcntl(0, F_GETFD);
    {
        CObjectPtr<CFileStream> s = new CFileStream("", CFileStream::eRead);
        EXPECT_TRUE(s->IsValid());
        EXPECT_FALSE(s->IsSeekable());
        // Standard input has no file name, and since it cannot be positioned there is no duplicate
        // of it either.
        EXPECT_EQ(s->GetFileName(), nullptr);
        EXPECT_EQ(s->Duplicate(), nullptr);
    }
    EXPECT_EQ(fcntl(0, F_GETFD), flagsBefore);
    {
        // A null name works like an empty one: the access value picks the standard stream.
        CObjectPtr<CFileStream> s = new CFileStream(nullptr, CFileStream::eWriteStdErr);
        EXPECT_TRUE(s->IsValid());
        CObjectPtr<CFileStream> none = new CFileStream("", CFileStream::eAppend);
        // Appending and temporary access have no standard stream to stand for, so without a name
        // they give an invalid stream.
        EXPECT_FALSE(none->IsValid());
        CObjectPtr<CFileStream> temporary = new CFileStream("", CFileStream::eTemporary);
        EXPECT_FALSE(temporary->IsValid());
    }
    // Releasing the streams must leave descriptors 1 and 2 open, or the test program would lose
    // its own output.
    EXPECT_NE(fcntl(1, F_GETFD), -1);
    EXPECT_NE(fcntl(2, F_GETFD), -1);
}

TEST(FileStream, PositionsAndLength)
{
    CScratch scratch;
    std::string const path = scratch / "pos";
    WriteFile(path, Pattern(1000));
    CObjectPtr<CFileStream> s = new CFileStream(path.c_str(), CFileStream::eRead);
    ASSERT_TRUE(s->IsValid());
    EXPECT_EQ(s->GetLength(), 1000);
    EXPECT_EQ(ReadString(s, 10), Pattern(10));
    // Skip counts from the current position: 10 bytes were read, so 90 more lead to 100.
    EXPECT_TRUE(s->Skip(90));
    EXPECT_EQ(s->Tell(), 100);
    EXPECT_EQ(ReadString(s, 3), Pattern(103).substr(100));
    EXPECT_TRUE(s->Skip(Stream::kSkipToEnd));
    EXPECT_EQ(s->Tell(), 1000);
    EXPECT_EQ(ReadString(s, 10), "");
    // Asking for the length does not depend on where the stream stands, here at the end.
    EXPECT_EQ(s->GetLength(), 1000);
    EXPECT_TRUE(s->Reset());
    EXPECT_EQ(s->Tell(), 0);
    EXPECT_FALSE(s->Seek(-1));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EINVAL));
    EXPECT_TRUE(s->Seek(2000));  // beyond the end: reads deliver nothing
    unsigned char byte = 0;
    // Reading beyond the end gives 0, not -1: it is the end of the data and no error.
    EXPECT_EQ(s->Read2(&byte, 1), 0);
    // A second stream on the same path has its own descriptor, so it starts at 0 although the
    // first one stands at 2000.
    CObjectPtr<CFileStream> t = new CFileStream(path.c_str(), CFileStream::eRead);
    Stream::TBuffer buffer;
    EXPECT_TRUE(t->ReadToEnd(buffer));
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(buffer.data()), buffer.size()), Pattern(1000));
}

TEST(FileStream, DuplicatesShareTheDescriptor)
{
    CScratch scratch;
    std::string const path = scratch / "dup";
    std::string const content = Pattern(300);
    WriteFile(path, content);
    CObjectPtr<CFileStream> s = new CFileStream(path.c_str(), CFileStream::eRead);
    ASSERT_TRUE(s->IsValid());
    EXPECT_EQ(ReadString(s, 100), content.substr(0, 100));
    {
        CObjectPtr<Stream> d = s->Duplicate();
        ASSERT_TRUE(d.IsValid());
        EXPECT_TRUE(d->IsFile());
        EXPECT_STREQ(d->GetFileName(), path.c_str());
        // A duplicate starts at the beginning, not at the 100 the original has reached.
        EXPECT_EQ(d->Tell(), 0);
        // The streams take turns on one descriptor, which has a single position, so each must
        // return to its own before reading: s goes from 100 to 110, d from 0 to 20, s from 110 to
        // 120.
        EXPECT_EQ(ReadString(s, 10), content.substr(100, 10));
        EXPECT_EQ(ReadString(d, 20), content.substr(0, 20));
        EXPECT_EQ(ReadString(s, 10), content.substr(110, 10));
        EXPECT_TRUE(d->Seek(250));
        // Only 50 bytes are left at 250, so the read for 100 comes back short, and the position of
        // s stays at 120.
        EXPECT_EQ(ReadString(d, 100), content.substr(250));
        EXPECT_EQ(s->Tell(), 120);
        // Duplicates of duplicates are siblings over the same primary stream.
        CObjectPtr<Stream> e = d->Duplicate();
        ASSERT_TRUE(e.IsValid());
        // This duplicate also starts at 0, although d, from which it was made, stands at 300.
        EXPECT_EQ(ReadString(e, 5), content.substr(0, 5));
        EXPECT_EQ(ReadString(s, 5), content.substr(120, 5));
        EXPECT_TRUE(s->Skip(Stream::kSkipToEnd));
        EXPECT_EQ(s->Tell(), 300);
        // Puts s back at 125, where its last read had ended. The read through d that follows moves
        // the descriptor to 1, which s must not notice.
        EXPECT_TRUE(s->Seek(125));
        EXPECT_TRUE(d->Reset());
        EXPECT_EQ(ReadString(d, 1), content.substr(0, 1));
    }
    // Unshared again: the descriptor stands where the stream stood.
    EXPECT_EQ(s->Tell(), 125);
    // The last read on the descriptor was made by d near the start, so without restoring the
    // position this would deliver the wrong bytes.
    EXPECT_EQ(ReadString(s, 5), content.substr(125, 5));

    // A duplicate keeps the primary stream, and so the file, open.
    CObjectPtr<Stream> late = s->Duplicate();
    // Drops the test's own reference to the original; the duplicate must still be able to read.
    s = nullptr;
    EXPECT_EQ(ReadString(late, 3), content.substr(0, 3));

    // Writes through a duplicate land at its own position.
    std::string const wpath = scratch / "dupw";
    CObjectPtr<CFileStream> w = new CFileStream(wpath.c_str(), CFileStream::eWrite);
    EXPECT_TRUE(WriteString(w, "0123456789"));
    CObjectPtr<Stream> wd = w->Duplicate();
    // w stands at 10 after its write. The duplicate puts "ab" over "23" at offset 2, then w goes
    // on at 10 with "XY", which gives "01ab456789XY".
    EXPECT_TRUE(wd->Seek(2));
    EXPECT_TRUE(WriteString(wd, "ab"));
    EXPECT_TRUE(WriteString(w, "XY"));
    // Both streams have to be released before the file is read back, as either one keeps it open.
    wd = nullptr;
    w = nullptr;
    EXPECT_EQ(ReadFile(wpath), "01ab456789XY");
}

TEST(FileStream, TemporaryFiles)
{
    char const* tmp = std::getenv("PDFTMPDIR");
    // The test needs PDFTMPDIR to be set by whoever runs it, because the expected names are built
    // from its value.
    ASSERT_NE(tmp, nullptr);
    std::string const dir = tmp;
    std::string name;
    {
        CObjectPtr<CTempFileStream> t = new CTempFileStream();
        ASSERT_TRUE(t->IsValid());
        name = t->GetTempName();
        ASSERT_EQ(name.substr(0, dir.size() + 4), dir + "/qxk");
        // The folder is followed by "/", the three letters "qxk" and six more characters, ten in
        // all.
        EXPECT_EQ(name.size(), dir.size() + 10);
        EXPECT_TRUE(PathExists(name));
        struct stat st;
        ASSERT_EQ(lstat(name.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u);  // private to the user
        // The stream does not present itself as a file: IsFile is false and there is no file name.
        // The path is available through GetTempName alone.
        EXPECT_FALSE(t->IsFile());
        EXPECT_EQ(t->GetFileName(), nullptr);
        EXPECT_TRUE(t->IsSeekable());

        EXPECT_TRUE(WriteString(t, Pattern(20000)));
        EXPECT_EQ(t->GetLength(), 20000);
        EXPECT_EQ(t->Tell(), 20000);
        EXPECT_TRUE(t->Seek(19990));
        // Ten bytes remain between 19990 and 20000, so the read for 100 returns just those.
        EXPECT_EQ(ReadString(t, 100), Pattern(20000).substr(19990));
        EXPECT_TRUE(t->Reset());
        EXPECT_EQ(ReadString(t, 5), "abcde");

        CObjectPtr<Stream> d = t->Duplicate();
        ASSERT_TRUE(d.IsValid());
        EXPECT_EQ(ReadString(d, 3), "abc");
        t = nullptr;
        EXPECT_TRUE(PathExists(name));  // the duplicate still uses it
        // The duplicate continues at its own position 3 after the original has been released.
        EXPECT_EQ(ReadString(d, 3), "def");
    }
    // The file is deleted when its last user goes, here the duplicate at the end of the block.
    EXPECT_FALSE(PathExists(name));

    // Two temporary streams never share a file.
    CObjectPtr<CTempFileStream> a = new CTempFileStream();
    CObjectPtr<CTempFileStream> b = new CTempFileStream();
    EXPECT_STRNE(a->GetTempName(), b->GetTempName());
    // This counts the whole folder, so temporary streams that another process holds open there
    // would change the result.
    EXPECT_EQ(NamesWithPrefix(dir, "qxk").size(), 2u);
    a = nullptr;
    b = nullptr;
    EXPECT_TRUE(NamesWithPrefix(dir, "qxk").empty());
}

TEST(FileStream, TemporaryFileFailures)
{
    CEnvGuard guard;
    errtest::CLogCapture capture;
    RUV::Logging::CLogger::GetInstance().SetLogLevel("duzuru", RUV::Logging::error);
    struct Case {
        std::optional<std::string> pdftmpdir;
    } const cases[] = {
        {"/nonexistent-folder-for-files-test"},
        {""},  // no temporary directory: never a file in the root folder
        {std::string(400, 'x')},
    };
    for (auto const& c : cases) {
        SetEnv("PDFTMPDIR", c.pdftmpdir);
        std::size_t const before = capture.Entries().size();
        // Each case sets the variable just before the constructor, which has to pick up the new
        // value; the guard restores the old one at the end.
        CObjectPtr<CTempFileStream> t = new CTempFileStream();
        EXPECT_FALSE(t->IsValid());
        // A failed stream has an empty temporary name, not a null one, so the result can be used
        // as a string.
        EXPECT_STREQ(t->GetTempName(), "");
        EXPECT_EQ(t->Read(nullptr, 0), 0u);
        EXPECT_EQ(t->GetLength(), 0);
        EXPECT_EQ(t->Duplicate(), nullptr);
        // The capture keeps the entries of earlier cases, so the count is compared with the one
        // taken before this case.
        ASSERT_EQ(capture.Entries().size(), before + 1);
        EXPECT_EQ(capture.Entries().back().message, "Failed to create temporary file.");
    }
    // An empty folder name followed by "/" and the prefix would name a file in the root folder, so
    // that is where to look for leftovers.
    EXPECT_TRUE(NamesWithPrefix("/", "qxk").empty());
}

TEST(FileStream, TempFileNames)
{
    CScratch scratch;
    char buffer[400];
    ASSERT_TRUE(RUV::get_temp_file_name(buffer, sizeof(buffer), scratch.Path().c_str(), "pre"));
    std::string const name = buffer;
    EXPECT_EQ(name.substr(0, scratch.Path().size() + 4), scratch.Path() + "/pre");
    EXPECT_EQ(name.size(), scratch.Path().size() + 10);
    // The call also creates the file: ReadFile would give "<missing>" if only a name had been made
    // up.
    EXPECT_EQ(ReadFile(name), "");

    // The name needs directory, "/", prefix, six characters and the terminator.
    int const exact = static_cast<int>(scratch.Path().size() + 1 + 3 + 6 + 1);
    // For a folder path of 17 characters this is 17 + 1 + 3 + 6 + 1 = 28; a buffer of 27 has no
    // room for the terminator and is refused.
    EXPECT_TRUE(RUV::get_temp_file_name(buffer, exact, scratch.Path().c_str(), "pre"));
    EXPECT_FALSE(RUV::get_temp_file_name(buffer, exact - 1, scratch.Path().c_str(), "pre"));
    EXPECT_FALSE(RUV::get_temp_file_name(buffer, sizeof(buffer), (scratch / "missing").c_str(), "pre"));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));
    EXPECT_FALSE(RUV::get_temp_file_name(buffer, sizeof(buffer), "", "pre"));
    EXPECT_FALSE(RUV::get_temp_file_name(nullptr, 10, scratch.Path().c_str(), "pre"));
    // Two files, one from the first call and one from the call with the exact size; the failed
    // calls have left nothing behind.
    EXPECT_EQ(NamesWithPrefix(scratch.Path(), "pre").size(), 2u);
}

TEST(FileStream, CopyTo)
{
    CScratch scratch;
    errtest::CLogCapture capture;
    RUV::Logging::CLogger::GetInstance().SetLogLevel("duzuru", RUV::Logging::error);
    std::string const source = scratch / "source", target = scratch / "target";
    std::string const content = Pattern(100000);
    WriteFile(source, content);

    EXPECT_TRUE(CFile(source.c_str()).CopyTo(CFile(target.c_str())));
    // A successful copy sets the last error to 0, so the code can be checked without clearing it
    // first.
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(ReadFile(target), content);

    // Without overwrite an existing target stays as it is.
    WriteFile(target, "mine");
    CKeepingContext context;
    EXPECT_FALSE(CFile(source.c_str(), &context).CopyTo(CFile(target.c_str())));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EEXIST));
    // The error names the target, since that is the file in the way, although it is reported to
    // the context given to the source.
    EXPECT_EQ(LastFile(), target);
    // A refused copy is reported through the return value, the last error and the context, but not
    // in the log.
    EXPECT_TRUE(capture.Entries().empty());
    ASSERT_EQ(context.m_errors.size(), 1u);
    EXPECT_EQ(ReadFile(target), "mine");

    // A source that cannot be read leaves the target alone, even with overwrite.
    EXPECT_FALSE(CFile((scratch / "missing").c_str()).CopyTo(CFile(target.c_str()), true));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));
    EXPECT_EQ(LastFile(), scratch / "missing");
    // A directory can be opened for reading and fails only later, so a target truncated right
    // after opening the source would already have lost its content.
    EXPECT_FALSE(CFile(scratch.Path().c_str()).CopyTo(CFile(target.c_str()), true));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EISDIR));
    EXPECT_EQ(ReadFile(target), "mine");

    // Onto itself nothing is truncated.
    EXPECT_FALSE(CFile(source.c_str()).CopyTo(CFile((scratch.Path() + "/./source").c_str()), true));
    // The "/./" makes the two paths differ as text, so comparing names would not reveal that they
    // are the same file. Truncating the target would have emptied the source.
    EXPECT_EQ(ReadFile(source), content);

    EXPECT_TRUE(CFile(source.c_str()).CopyTo(CFile(target.c_str()), true));
    EXPECT_EQ(ReadFile(target), content);

    EXPECT_FALSE(CFile(source.c_str()).CopyTo(CFile((scratch / "no/dir").c_str())));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));
    // The missing folder "no" is not created, and the error carries the target's path.
    EXPECT_EQ(LastFile(), scratch / "no/dir");
    EXPECT_FALSE(CFile().CopyTo(CFile(target.c_str())));
    // A source without a path fails but leaves 0 as the last code, so the ENOENT of the previous
    // copy is gone. Callers have to go by the return value here.
    EXPECT_EQ(LastCode(), 0u);
}
