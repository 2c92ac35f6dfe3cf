// Stream, file log and API error handlers: the exact bytes they write and the error the
// API handler keeps.
#include "core/ruverror_testutil.h"
#include "ruvfile_testutil.h"

#include <duzuru/system/ruverrorhandling.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using errtest::A;
using errtest::U;
using RUV::CError;
using RUV::CErrorHandler;
using RUV::CTextStream;

// A byte sink whose whole content can be read while the handler still writes to it.
class CSink {
public:
    // The sink holds its own reference to the stream, so the content stays readable beside a
    // handler that uses the same stream.
    CSink() : m_pStream(new RUV::CBufferStream()) {}
    RUV::CBufferStream* Get() const { return m_pStream.get(); }
    // Copies what has reached the stream so far; text still held back by the handler would be
    // missing, and that is how the tests notice a late flush.
    std::string Bytes() const
    {
        auto const& buffer = m_pStream->GetBuffer();
        // Built with an explicit size, because UTF-16 output contains zero bytes that would end a
        // C string early.
        return std::string(reinterpret_cast<char const*>(buffer.data()), buffer.size());
    }

private:
    RUV::CObjectPtr<RUV::CBufferStream> m_pStream;
};

// Counts its destructions, to see which errors a handler keeps.
class CCountedError : public CError {
public:
    explicit CCountedError(TPDFErrorCode code, int* pDeleted) : CError(code), m_pDeleted(pDeleted) {}
    // Counts in the destructor, so the number rises whichever code path deletes the error.
    ~CCountedError() override { ++*m_pDeleted; }

private:
    // Not owned; the counter must outlive the handler, which deletes its kept error at its own
    // end.
    int* m_pDeleted;
};

// Makes an error with one property that its template uses and one that it does not, so a report
// gives a message line and a detail line. The caller gives the new object away to ReportError and
// must not delete it.
CError* KeyError()
{
    auto* pError = new CError(0x80410604, "key", "Type");
    pError->GetProperties().Add(CError::g_szFile, "/tmp/a.pdf");
    return pError;
}

TEST(StreamErrorHandler, ErrorLinesReachTheStreamAtOnce)
{
    CSink sink;
    RUV::CStreamErrorHandler handler(sink.Get(), CTextStream::eEncodingLocale);
    {
        // One level indents by two blanks. The detail line adds its own four, so "- File" starts
        // after six.
        RUV::CIndentOutput indent(&handler);
        handler.ReportError(KeyError());
        EXPECT_EQ(sink.Bytes(), "  0x80410604 - E - The key Type is required but missing.\n"
                                "      - File: /tmp/a.pdf\n");
    }
    // The warning below would not pass the initial threshold.
    handler.SetReportingLevel(CErrorHandler::eReportAll);
    handler.ReportError(new CError(0x00418604));
    auto* pError = new RUV::CErrnoError(2);
    pError->GetProperties().Add("Count", 7);
    // A null text still counts as a property and is printed as "(null)", so its line is not lost.
    pError->GetProperties().Add("Empty", static_cast<char const*>(nullptr));
    handler.ReportError(pError);
    char szErrno[256];
    std::string const errnoText = strerror_r(2, szErrno, sizeof(szErrno));
    // The whole content is compared again: the first two lines are unchanged, and the new ones
    // start without blanks because the indentation scope has ended.
    EXPECT_EQ(sink.Bytes(), "  0x80410604 - E - The key Type is required but missing.\n"
                            "      - File: /tmp/a.pdf\n"
                            "0x00418604 - W - The key %key% is required but missing.\n"
                            "0x00000002 - E - " + errnoText + "\n"
                            "    - Count: 7\n"
                            "    - Empty: (null)\n");
}

TEST(StreamErrorHandler, EncodingsAndByteOrderMark)
{
    // A new error for each report, since the handler takes over the one it receives.
    auto const pError = [] { return new CError(0x80410604, "key", U(u"Z\u00fcrich").c_str()); };
    {
        CSink sink;
        RUV::CStreamErrorHandler handler(sink.Get(), CTextStream::eEncodingUTF8);
        handler.ReportError(pError());
        // The literal is split behind \xBF because the 0 that follows is a hexadecimal digit and
        // would be read as part of the escape. The u with diaeresis, 00FC, becomes the two bytes
        // C3 BC.
        EXPECT_EQ(sink.Bytes(), "\xEF\xBB\xBF" "0x80410604 - E - The key Z\xC3\xBCrich is required but missing.\n");
    }
    {
        CSink sink;
        RUV::CStreamErrorHandler handler(sink.Get(), CTextStream::eEncodingUTF16);
        handler.ReportError(new CError(0x80300040));
        // The mark FF FE announces little-endian order, so each plain character below is its own
        // byte followed by a zero byte.
        std::string expected = "\xFF\xFE";
        for (char c : std::string("0x80300040 - E - Unexpected end of stream or invalid number of bytes in stream.\n")) {
            expected.push_back(c);
            expected.push_back('\0');
        }
        EXPECT_EQ(sink.Bytes(), expected);
    }
    {
        // A stream that does not stand at its start gets no byte-order mark.
        CSink sink;
        // Moves the stream to position 4 before the handler sees it.
        sink.Get()->Write(reinterpret_cast<unsigned char const*>("log:"), 4);
        RUV::CStreamErrorHandler handler(sink.Get(), CTextStream::eEncodingUTF8);
        handler.ReportError(new CError(0x80300040));
        EXPECT_EQ(sink.Bytes(), "log:0x80300040 - E - Unexpected end of stream or invalid number of bytes in stream.\n");
    }
}

TEST(StreamErrorHandler, PlainReportsTrackTheLineStart)
{
    CSink sink;
    RUV::CStreamErrorHandler handler(sink.Get(), CTextStream::eEncodingLocale);
    RUV::CIndentOutput indent(&handler);
    handler.Report(0x06430001, U(u"a.pdf").c_str());
    EXPECT_EQ(sink.Bytes(), "  - Opening file a.pdf.\n") << "flushed at once";
    // The line stays open after this report, so the next output has to know that it does not start
    // a line.
    handler.Report(0x8A040000, 7); // no line feed at its end
    // No indentation is put before this error, because it continues the open line. Its own line
    // feed closes that line, and the last report is indented again.
    handler.ReportError(new CError(0x80410101));
    handler.Report(0x80410100); // no row: nothing
    // The template takes both 8-bit and UTF-16 text. Variable arguments are not converted, so
    // their kinds and order must match what the template asks for.
    handler.Report(0x06430017, "*", "x", U(u"y").c_str(), U(u"z").c_str());
    EXPECT_EQ(sink.Bytes(), "  - Opening file a.pdf.\n"
                            "  Error in DCT stream: Bogus message code 7."
                            "0x80410101 - E - The file couldn't be opened.\n"
                            "  * xyz\n");
}

// Eleven levels of two blanks make 22, beyond the 20 at which the console handler stops.
TEST(StreamErrorHandler, IndentationHasNoLimit)
{
    CSink sink;
    RUV::CStreamErrorHandler handler(sink.Get(), CTextStream::eEncodingLocale);
    // Declared after the handler and so destroyed before it, as the scopes still work on the
    // handler when they end.
    std::vector<std::unique_ptr<RUV::CIndentOutput>> scopes;
    for (int i = 0; i < 11; ++i)
        scopes.push_back(std::make_unique<RUV::CIndentOutput>(&handler));
    handler.ReportError(new CError(0x80410101));
    EXPECT_EQ(sink.Bytes(), std::string(22, ' ') + "0x80410101 - E - The file couldn't be opened.\n");
}

TEST(StreamErrorHandler, WithoutOutputItStillCollects)
{
    // A handler without a stream prints nothing but still records codes, so it can serve callers
    // that want only the outcome.
    RUV::CStreamErrorHandler silent(nullptr, CTextStream::eEncodingLocale);
    EXPECT_EQ(silent.GetTextStream(), nullptr);
    // Lets the warning pass the threshold, so it gets as far as the printing step that has no
    // stream.
    silent.SetReportingLevel(CErrorHandler::eReportWarnings);
    silent.ReportError(new CError(0x00418604));
    silent.Report(0x06430001, U(u"a.pdf").c_str());
    EXPECT_TRUE(silent.HasWarnings());
    EXPECT_FALSE(silent.HasErrors());
    // The plain report in between does not count as an error and leaves the last code alone.
    EXPECT_EQ(silent.GetLastCode(), 0x00418604u);

    // A stream that is not valid counts as none.
    RUV::CObjectPtr<RUV::CFileStream> pMissing =
        new RUV::CFileStream("/nonexistent-dir/none.log", RUV::CFileStream::eRead);
    RUV::CStreamErrorHandler invalid(pMissing, CTextStream::eEncodingLocale);
    EXPECT_EQ(invalid.GetTextStream(), nullptr);
    invalid.ReportError(KeyError());
    EXPECT_TRUE(invalid.HasErrors());
}

TEST(FileLogErrorHandler, WritesANewOrEmptiedFile)
{
    filetest::CScratch scratch;
    std::string const path = scratch / "errors.log";
    // A handler that appended to the file would leave this text in front of the first line.
    filetest::WriteFile(path, "old content that must go\n");
    {
        RUV::CFileLogErrorHandler handler(path.c_str(), CTextStream::eEncodingLocale);
        handler.ReportError(KeyError());
        // Read while the handler still exists, so the line must have been flushed and not wait for
        // the destructor.
        EXPECT_EQ(filetest::ReadFile(path), "0x80410604 - E - The key Type is required but missing.\n"
                                            "    - File: /tmp/a.pdf\n")
            << "each error reaches the file at once";
        handler.SetReportingLevel(CErrorHandler::eReportWarnings);
        handler.ReportError(new CError(0x00418604));
    }
    // The handler is gone here; closing the file adds nothing to the two reports.
    EXPECT_EQ(filetest::ReadFile(path), "0x80410604 - E - The key Type is required but missing.\n"
                                        "    - File: /tmp/a.pdf\n"
                                        "0x00418604 - W - The key %key% is required but missing.\n");

    // The parent directory is missing, so the file cannot be created. The handler then works
    // without output, and it does not create the directory either.
    std::string const blocked = scratch / "missing-dir/errors.log";
    RUV::CFileLogErrorHandler none(blocked.c_str(), CTextStream::eEncodingLocale);
    EXPECT_EQ(none.GetTextStream(), nullptr);
    none.ReportError(KeyError());
    EXPECT_TRUE(none.HasErrors());
    EXPECT_FALSE(filetest::PathExists(blocked));
}

TEST(APIErrorHandler, KeepsOnlyTheLastErrorThatPassed)
{
    // Outside the block, because the handler's destructor deletes the kept error and that raises
    // the count once more.
    int nDeleted = 0;
    {
        RUV::CAPIErrorHandler handler;
        EXPECT_TRUE(handler.GetPrint());
        EXPECT_EQ(handler.GetTextStream(), nullptr);
        EXPECT_EQ(handler.GetKeptError(), nullptr);

        // The plain pointer stays valid for comparison only as long as the handler keeps this
        // error.
        auto* pFirst = new CCountedError(0x80410101, &nDeleted);
        handler.ReportError(pFirst);
        EXPECT_EQ(handler.GetKeptError(), pFirst);
        // Reporting alone must not delete the error, since its message is asked for later.
        EXPECT_EQ(nDeleted, 0);
        EXPECT_EQ(A(handler.GetLastErrorMessage()), "The file couldn't be opened.");

        auto* pSecond = new CCountedError(0x80300040, &nDeleted);
        handler.ReportError(pSecond);
        EXPECT_EQ(nDeleted, 1) << "the first error is deleted";
        EXPECT_EQ(handler.GetKeptError(), pSecond);

        // Filtered out with the initial threshold: deleted, but it is the last code now.
        handler.ReportError(new CCountedError(0x00418604, &nDeleted));
        EXPECT_EQ(nDeleted, 2);
        EXPECT_EQ(handler.GetKeptError(), pSecond);
        EXPECT_EQ(handler.GetLastCode(), 0x00418604u);
        EXPECT_EQ(handler.GetLastErrorMessage(), nullptr) << "the table's text has an unfilled placeholder";
    }
    // One deletion for the replaced error, one for the filtered one and one for the kept one: each
    // of the three is deleted exactly once.
    EXPECT_EQ(nDeleted, 3) << "the kept error goes with the handler";
}

TEST(APIErrorHandler, LastErrorMessage)
{
    RUV::CAPIErrorHandler handler;
    handler.ReportError(KeyError());
    EXPECT_EQ(A(handler.GetLastErrorMessage()), "The key Type is required but missing.");

    // The last code without a matching kept error: the table's text when it is complete.
    handler.SetReportingLevel(CErrorHandler::eReportNothing);
    handler.ReportError(new CError(0x80300040));
    EXPECT_EQ(A(handler.GetLastErrorMessage()), "Unexpected end of stream or invalid number of bytes in stream.");
    // A system code has no table row; its text comes from the C library.
    handler.ReportError(new RUV::CErrnoError(2));
    char szErrno[256];
    EXPECT_EQ(A(handler.GetLastErrorMessage()), strerror_r(2, szErrno, sizeof(szErrno)));
    errtest::CLogCapture log; // a code without a row logs its missing template
    handler.ReportError(new CError(0x80410100));
    EXPECT_EQ(handler.GetLastErrorMessage(), nullptr);

    // A kept error whose message is empty still answers, with the empty text.
    RUV::CAPIErrorHandler other;
    other.ReportError(new CError(0x80410100));
    ASSERT_NE(other.GetLastErrorMessage(), nullptr);
    EXPECT_EQ(A(other.GetLastErrorMessage()), "");
}

// Nothing reported, or a report of code 0, is no message: a failure told by the
// handler's last message must never read as success.
TEST(APIErrorHandler, NoMessageWithoutAFailure)
{
    RUV::CAPIErrorHandler handler;
    EXPECT_EQ(handler.GetLastCode(), 0u);
    EXPECT_EQ(handler.GetLastErrorMessage(), nullptr);
    // Code 0 has a text of its own, "The operation was completed successfully.", and the handler
    // must not hand it out as an error message.
    handler.ReportError(new CError(0));
    EXPECT_EQ(handler.GetLastErrorMessage(), nullptr);
}

} // namespace
