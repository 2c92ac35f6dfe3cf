// Stream descriptors over memory and files, and the adapter over a caller's descriptor.
#include "frame/capi.h"
#include "capi_testutil.h"

#include <duzuru/core/ruvlogger.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using capitest::TCallerStream;

std::string Digits(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>('0' + i % 10));
    return s;
}

std::string ReadN(RUV::IBasicStream<unsigned char>* p, size_t n)
{
    std::string s(n, '\0');
    int64_t got = p->Read2(reinterpret_cast<unsigned char*>(s.data()), n);
    s.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return s;
}

TEST(CApiStream, ReleaseCalledExactlyOnce)
{
    TCallerStream caller;
    caller.data = "abc";
    TVorlexSys_StreamDescriptor d = caller.Descriptor();
    {
        RUV::CObjectPtr<CCAPIStreamAdapter> p(new CCAPIStreamAdapter(&d));
        EXPECT_TRUE(p->IsValid());
        // Duplicates come without a reference; the first one taken owns them.
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pDup(p->Duplicate());
        ASSERT_NE(pDup.get(), nullptr);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pDup2(pDup->Duplicate());
        ASSERT_NE(pDup2.get(), nullptr);
        EXPECT_EQ(p->GetShareCount(), 2);
        p = nullptr; // the duplicates keep the source alive
        EXPECT_EQ(caller.releases, 0);
        pDup = nullptr;
        EXPECT_EQ(caller.releases, 0);
        pDup2 = nullptr;
    }
    EXPECT_EQ(caller.releases, 1);
}

TEST(CApiStream, DuplicateAndInterleave)
{
    TCallerStream caller;
    caller.data = Digits(300);
    TVorlexSys_StreamDescriptor d = caller.Descriptor();
    RUV::CObjectPtr<CCAPIStreamAdapter> p(new CCAPIStreamAdapter(&d));
    EXPECT_EQ(ReadN(p, 100), Digits(100));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pDup(p->Duplicate());
    ASSERT_NE(pDup.get(), nullptr);
    EXPECT_EQ(pDup->Tell(), 0);
    EXPECT_EQ(ReadN(pDup, 10), Digits(10));
    EXPECT_EQ(ReadN(p, 5), Digits(105).substr(100));
    EXPECT_EQ(ReadN(pDup, 5), Digits(15).substr(10));
    EXPECT_EQ(p->Tell(), 105);
    EXPECT_TRUE(pDup->Seek(250));
    EXPECT_EQ(ReadN(pDup, 100), Digits(300).substr(250));
    pDup = nullptr;
    EXPECT_EQ(p->GetShareCount(), 0);
    EXPECT_EQ(caller.position, 105) << "the caller's stream stands at the source's position again";
    EXPECT_EQ(ReadN(p, 3), Digits(108).substr(105));
}

// A duplicate of a duplicate hangs off the first adapter; destroying one of two leaves it
// sharing, destroying the last puts the caller's stream back at the source's position.
TEST(CApiStream, LastDuplicateRestoresTheSourcePosition)
{
    TCallerStream caller;
    caller.data = Digits(200);
    TVorlexSys_StreamDescriptor d = caller.Descriptor();
    RUV::CObjectPtr<CCAPIStreamAdapter> p(new CCAPIStreamAdapter(&d));
    EXPECT_EQ(ReadN(p, 40), Digits(40));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pA(p->Duplicate());
    ASSERT_NE(pA.get(), nullptr);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pB(pA->Duplicate());
    ASSERT_NE(pB.get(), nullptr);
    EXPECT_EQ(p->GetShareCount(), 2);
    EXPECT_EQ(pB->Tell(), 0);
    EXPECT_EQ(ReadN(pB, 70), Digits(70));
    pB = nullptr;
    EXPECT_EQ(p->GetShareCount(), 1);
    EXPECT_EQ(caller.position, 70) << "one duplicate left: the source still shares";
    EXPECT_EQ(ReadN(pA, 3), Digits(3));
    pA = nullptr;
    EXPECT_EQ(p->GetShareCount(), 0);
    EXPECT_EQ(caller.position, 40);
    EXPECT_EQ(caller.releases, 0) << "only the source releases the descriptor";
    p = nullptr;
    EXPECT_EQ(caller.releases, 1);
}

TEST(CApiStream, DescriptorWithoutSeek)
{
    TCallerStream caller;
    caller.data = "0123456789";
    TVorlexSys_StreamDescriptor d = caller.Descriptor(TCallerStream::eNoSeek | TCallerStream::eNoLength);
    RUV::CObjectPtr<CCAPIStreamAdapter> p(new CCAPIStreamAdapter(&d));
    EXPECT_EQ(RUV::IError::s_lastError->GetCode(), 0x80300062u) << "the first seek failed";
    EXPECT_TRUE(p->IsValid());
    EXPECT_FALSE(p->IsSeekable());
    EXPECT_EQ(p->GetLength(), -1);
    EXPECT_EQ(p->Duplicate(), nullptr);
    EXPECT_FALSE(p->Seek(0));
    EXPECT_EQ(RUV::IError::s_lastError->GetCode(), 0x80300062u);
    EXPECT_TRUE(p->Skip(2) == false);
    EXPECT_FALSE(p->Reset());
    EXPECT_EQ(MapGenericCode(RUV::IError::s_lastError->GetCode(), 10), eVorlex_Error_IO);
}

TEST(CApiStream, QuietAndReportingReads)
{
    TCallerStream caller;
    caller.data = "xyz";
    caller.failRead = true;
    TVorlexSys_StreamDescriptor d = caller.Descriptor();
    RUV::CObjectPtr<CCAPIStreamAdapter> p(new CCAPIStreamAdapter(&d));
    unsigned char buf[4];
    EXPECT_EQ(p->Read2(buf, 4), -1);
    EXPECT_EQ(RUV::IError::s_lastError->GetCode(), 0x80300060u);
    RUV::IError::s_lastError.Replace(new RUV::CError(0));
    EXPECT_EQ(p->Read(buf, 4), 0u);
    EXPECT_EQ(RUV::IError::s_lastError->GetCode(), 0u) << "the quiet read reports nothing";
    EXPECT_EQ(p->Write(buf, 1), 0u);
    EXPECT_EQ(RUV::IError::s_lastError->GetCode(), 0x80300061u);
    // Near-null descriptors and functions count as absent.
    EXPECT_FALSE(CCAPIStreamAdapter::HasRead(reinterpret_cast<TVorlexSys_StreamDescriptor*>(8)));
    TVorlexSys_StreamDescriptor odd{};
    odd.pfRead = reinterpret_cast<TVorlexSys_StreamDescriptor_Read>(static_cast<uintptr_t>(12));
    EXPECT_FALSE(CCAPIStreamAdapter::HasRead(&odd));
    RUV::CObjectPtr<CCAPIStreamAdapter> pOdd(new CCAPIStreamAdapter(&odd));
    EXPECT_FALSE(pOdd->IsValid());
    RUV::CObjectPtr<CCAPIStreamAdapter> pNull(new CCAPIStreamAdapter(nullptr));
    EXPECT_FALSE(pNull->IsValid());
}

TEST(CApiStream, MemoryDescriptor)
{
    TVorlexSys_StreamDescriptor d;
    ASSERT_EQ(VorlexSys_MemoryStreamDescriptor_Create(&d), 1);
    EXPECT_EQ(d.pfRelease, nullptr);
    char ten[10] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    EXPECT_EQ(d.pfWrite(d.pHandle, ten, 10), 10);
    struct TSeek {
        int64_t pos;
        int result;
    } const seeks[] = {{10, 1}, {11, 0}, {-1, 0}, {0, 1}};
    for (TSeek const& s : seeks)
        EXPECT_EQ(d.pfSeek(d.pHandle, s.pos), s.result) << s.pos;
    d.pfSeek(d.pHandle, 10);
    char buf[16];
    EXPECT_EQ(d.pfRead(d.pHandle, buf, 4), 0);
    EXPECT_EQ(d.pfSeek(d.pHandle, 4), 1);
    EXPECT_EQ(d.pfWrite(d.pHandle, ten, 10), 10);
    EXPECT_EQ(d.pfGetLength(d.pHandle), 14);
    EXPECT_EQ(d.pfTell(d.pHandle), 14);
    d.pfSeek(d.pHandle, 0);
    EXPECT_EQ(d.pfRead(d.pHandle, buf, 16), 14);
    EXPECT_EQ(std::string(buf, 14), "abcdabcdefghij");
    // Large writes grow the buffer past its first 1024 bytes.
    std::vector<char> big(5000, 'z');
    EXPECT_EQ(d.pfWrite(d.pHandle, big.data(), big.size()), 5000);
    EXPECT_EQ(d.pfGetLength(d.pHandle), 5014);
    EXPECT_EQ(d.pfWrite(d.pHandle, ten, SIZE_MAX), -1);
    // Through the adapter, written then read back through the same descriptor.
    {
        RUV::CObjectPtr<CCAPIStreamAdapter> p(new CCAPIStreamAdapter(&d));
        EXPECT_EQ(p->Tell(), 0);
        EXPECT_EQ(ReadN(p, 4), "abcd");
    }
    VorlexSys_MemoryStreamDescriptor_Close(&d);
    VorlexSys_MemoryStreamDescriptor_Close(&d);
    VorlexSys_MemoryStreamDescriptor_Close(nullptr);
    EXPECT_EQ(d.pHandle, nullptr);
}

TEST(CApiStream, PathDescriptor)
{
    char const* tmp = std::getenv("PDFTMPDIR");
    std::string path = std::string(tmp ? tmp : "/tmp") + "/capi_path_stream.bin";
    Vorlex_SetLastErrorA(17, nullptr);
    TVorlexSys_StreamDescriptor d;
    ASSERT_EQ(VorlexSys_PathStreamDescriptor_CreateA(&d, path.c_str(), 0), 1);
    EXPECT_EQ(Vorlex_GetLastError(), 0) << "success clears the last error";
    EXPECT_EQ(d.pfWrite(d.pHandle, "hello file", 10), 10);
    EXPECT_EQ(d.pfGetLength(d.pHandle), 10);
    EXPECT_EQ(d.pfTell(d.pHandle), 10);
    EXPECT_EQ(d.pfSeek(d.pHandle, 6), 1);
    char buf[8];
    EXPECT_EQ(d.pfRead(d.pHandle, buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "file");
    VorlexSys_PathStreamDescriptor_Close(&d);

    std::u16string wpath(path.begin(), path.end());
    ASSERT_EQ(VorlexSys_PathStreamDescriptor_CreateW(&d, reinterpret_cast<unsigned short const*>(wpath.c_str()), 1),
              1);
    EXPECT_EQ(d.pfWrite(d.pHandle, "x", 1), -1) << "read-only";
    EXPECT_EQ(d.pfRead(d.pHandle, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    VorlexSys_PathStreamDescriptor_Close(&d);

    // Nothing on the console unless the caller set up logging: the line goes to the log.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    d.pHandle = &d;
    EXPECT_EQ(VorlexSys_PathStreamDescriptor_CreateA(&d, "/nonexistent/dir/file.pdf", 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(d.pHandle, nullptr);
    {
        std::vector<std::string> logged;
        RUV::Logging::CLogger::InitializeCallback(
            [&logged](RUV::Logging::LogMessage const& m) { logged.emplace_back(m.message); });
        RUV::Logging::CLogger::GetInstance().SetDefaultLogLevel(RUV::Logging::info);
        EXPECT_EQ(VorlexSys_PathStreamDescriptor_CreateA(&d, "/nonexistent/dir/file.pdf", 1), 0);
        RUV::Logging::CLogger::InitializeFromEnv();
        EXPECT_EQ(logged, std::vector<std::string>{"Failed to open file \"/nonexistent/dir/file.pdf\"."});
    }
    // The failure is reported as one, with what and why.
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_NotFound);
    char szMessage[256] = {};
    Vorlex_GetLastErrorMessageA(szMessage, sizeof szMessage);
    EXPECT_STREQ(szMessage, "Failed to open file \"/nonexistent/dir/file.pdf\": the file does not exist.");
    // Not a missing file: an I/O failure with the system's reason.
    testing::internal::CaptureStderr();
    std::string const folder = std::string(tmp ? tmp : "/tmp");
    EXPECT_EQ(VorlexSys_PathStreamDescriptor_CreateA(&d, folder.c_str(), 0), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IO);
    Vorlex_GetLastErrorMessageA(szMessage, sizeof szMessage);
    EXPECT_EQ(std::string(szMessage).rfind("Failed to open file \"" + folder + "\": ", 0), 0u) << szMessage;
    testing::internal::CaptureStderr();
    EXPECT_EQ(VorlexSys_PathStreamDescriptor_CreateA(&d, nullptr, 1), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(VorlexSys_PathStreamDescriptor_CreateA(nullptr, path.c_str(), 1), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    std::remove(path.c_str());
}

// A file open for both turns between writing and reading at any place, with or without a
// seek to where it already is (those are skipped), across its buffer's size.
TEST(CApiStream, PathDescriptorTurnsBetweenWritingAndReading)
{
    char const* tmp = std::getenv("PDFTMPDIR");
    std::string const path = std::string(tmp ? tmp : "/tmp") + "/capi_path_turns.bin";
    std::string const digits = Digits(200000);
    TVorlexSys_StreamDescriptor d;
    ASSERT_EQ(VorlexSys_PathStreamDescriptor_CreateA(&d, path.c_str(), 0), 1);
    ASSERT_EQ(d.pfWrite(d.pHandle, digits.data(), digits.size()), static_cast<ptrdiff_t>(digits.size()));
    char buf[16] = {};
    // Where it is, then a read: the end.
    EXPECT_EQ(d.pfSeek(d.pHandle, static_cast<int64_t>(digits.size())), 1);
    EXPECT_EQ(d.pfRead(d.pHandle, buf, sizeof buf), 0);
    struct SCase {
        int64_t nAt;     // where to read
        bool bSeekHere;  // a seek to where the read ended, before the write
    };
    std::string expected = digits;
    for (SCase const c : {SCase{10, false}, SCase{70000, true}, SCase{131070, false}, SCase{199990, true}}) {
        SCOPED_TRACE(c.nAt);
        ASSERT_EQ(d.pfSeek(d.pHandle, c.nAt), 1);
        ASSERT_EQ(d.pfRead(d.pHandle, buf, 5), 5);
        EXPECT_EQ(std::string(buf, 5), expected.substr(static_cast<size_t>(c.nAt), 5));
        EXPECT_EQ(d.pfTell(d.pHandle), c.nAt + 5);
        if (c.bSeekHere) {
            EXPECT_EQ(d.pfSeek(d.pHandle, c.nAt + 5), 1);
        }
        // Straight after the read, the write lands where the read ended.
        ASSERT_EQ(d.pfWrite(d.pHandle, "XY", 2), 2);
        expected.replace(static_cast<size_t>(c.nAt + 5), 2, "XY");
        // And a read straight after the write reads on from there.
        ASSERT_EQ(d.pfRead(d.pHandle, buf, 3), 3);
        EXPECT_EQ(std::string(buf, 3), expected.substr(static_cast<size_t>(c.nAt + 7), 3));
    }
    EXPECT_EQ(d.pfGetLength(d.pHandle), static_cast<int64_t>(expected.size()));
    ASSERT_EQ(d.pfSeek(d.pHandle, 0), 1);
    std::string back(expected.size(), '\0');
    EXPECT_EQ(d.pfRead(d.pHandle, back.data(), back.size()), static_cast<ptrdiff_t>(back.size()));
    EXPECT_EQ(back, expected);
    VorlexSys_PathStreamDescriptor_Close(&d);

    // What was written is in the file, read by another opening.
    ASSERT_EQ(VorlexSys_PathStreamDescriptor_CreateA(&d, path.c_str(), 1), 1);
    std::string file(expected.size() + 1, '\0');
    EXPECT_EQ(d.pfRead(d.pHandle, file.data(), file.size()), static_cast<ptrdiff_t>(expected.size()));
    file.resize(expected.size());
    EXPECT_EQ(file, expected);
    VorlexSys_PathStreamDescriptor_Close(&d);
    std::remove(path.c_str());
}

TEST(CApiStream, InternalStreamOfferedAsDescriptor)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream("internal", 8));
    TVorlexSys_StreamDescriptor d{};
    ASSERT_TRUE(FillStreamDescriptor(&d, pStream, nullptr, false));
    EXPECT_EQ(d.pfWrite, nullptr);
    ASSERT_NE(d.pfSeek, nullptr);
    EXPECT_EQ(d.pfGetLength(d.pHandle), 8);
    EXPECT_EQ(d.pfSeek(d.pHandle, 2), 1);
    char buf[8];
    EXPECT_EQ(d.pfRead(d.pHandle, buf, 8), 6);
    EXPECT_EQ(std::string(buf, 6), "ternal");
    EXPECT_EQ(d.pfTell(d.pHandle), 8);
    // Round trip: the adapter over the offered descriptor releases it once.
    {
        RUV::CObjectPtr<CCAPIStreamAdapter> p(new CCAPIStreamAdapter(&d));
        EXPECT_EQ(ReadN(p, 3), "int");
    }
    EXPECT_EQ(pStream->GetRefCount(), 1) << "the native handle and its reference are gone";
}

} // namespace
