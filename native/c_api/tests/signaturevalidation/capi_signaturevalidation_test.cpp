// The validation handles over engine objects made here: embedded time-stamps, times in
// local time and as written, constraint results and empty verdicts, equality across the
// content kinds, and custom trust lists over streams that fail.
#include "capi_testutil.h"
#include "signaturevalidation/vorlex_signaturevalidation_c_handles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

using capitest::LastMessage;
using capitest::U;
using capitest::W;

// Wraps a message and its two codes as the shared verdict that the content constructors in this
// file take. The narrow text goes through U and W to become the engine's own text type.
SIGVAL::TConstraintResultPtr Finding(char const* szMessage, int32_t nIndication, int32_t nSub)
{
    auto pResult = std::make_shared<SIGVAL::CConstraintResult>(SIGVAL::TText(W(U(szMessage))));
    pResult->indication = nIndication;
    pResult->subIndication = nSub;
    return pResult;
}

// A CMS content with an embedded time-stamp, as the engine leaves them.
std::shared_ptr<SIGVAL::CmsSignatureContent> CmsWithTimeStamp()
{
    // The outer content and its stamp get different times, sources and hash algorithms, so a
    // getter that reads the wrong one of the two shows up in the checks. Neither gets a
    // certificate or a chain, which the null checks at the end of the first test rely on.
    auto pCms = std::make_shared<SIGVAL::CmsSignatureContent>(Finding("The signature is valid.", 1, 1024));
    // Seconds since 1970 in UTC: 86400 is exactly one day, so 2 January 1970, 00:00. The stamp's 0
    // below is the day before.
    pCms->validationTime.time = RUV::CTime(86400);
    pCms->validationTime.source = 2;
    pCms->hashAlgorithm = 5;
    auto pStamp = std::make_shared<SIGVAL::CTimeStampContent>(Finding("The time-stamp is valid.", 1, 1024));
    // The last argument is the offset from UTC in minutes: 90 is read back through the C API as
    // sign 1, hour 1, minute 30.
    pStamp->date = RUV::CDate(2026, 12, 30, 1, 2, 3, 0, 90);
    pStamp->validationTime.time = RUV::CTime(0);
    pStamp->validationTime.source = 1;
    pStamp->hashAlgorithm = 4;
    pCms->timeStamp = pStamp;
    return pCms;
}

// Releases a handle at the end of a scope.
struct THandle {
    // Owns exactly one reference. An object made with new needs its AddRef before it is put here,
    // while a handle returned by the C functions goes in as it is. Don't copy a THandle, since
    // both copies would release the same reference.
    void* p;
    ~THandle() { Vorlex_Release(p); }
};

// Pins the process-wide time zone for one test, so that local times have fixed expected values on
// every machine, and puts the previous setting back for the tests that run after it.
class LocalZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied at once, because the setenv below may invalidate the pointer that
        // getenv returned.
        char const* sz = std::getenv("TZ");
        m_saved = sz ? sz : "";
        m_bHad = sz != nullptr;
        // Two hours east of UTC, no daylight saving.
        setenv("TZ", "XYZ-2", 1);
        // POSIX counts the offset in TZ westwards, so "XYZ-2" means UTC+2. Without tzset the C
        // library may go on using the zone it read earlier.
        tzset();
    }
    void TearDown() override
    {
        // A TZ that was unset must be removed again and not set to an empty text, which the C
        // library can treat as a different zone from the system default.
        if (m_bHad)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_saved;
    bool m_bHad = false;
};

TEST_F(LocalZone, EmbeddedTimeStampTimesAndEquality)
{
    auto* const pCms = new TVorlexSignatureValidation_CmsSignatureContent(CmsWithTimeStamp());
    pCms->AddRef();
    THandle const cms{pCms};

    // Each call returns a new handle over the same engine stamp. The pointers therefore differ,
    // while equality and hash code follow the content behind them.
    TVorlexSignatureValidation_TimeStampContent* const a = VorlexSignatureValidation_CmsSignatureContent_GetTimeStamp(pCms);
    TVorlexSignatureValidation_TimeStampContent* const b = VorlexSignatureValidation_CmsSignatureContent_GetTimeStamp(pCms);
    THandle const ha{a}, hb{b};
    // Checked only after both handles have their owners, so a fatal failure that leaves the test
    // here still releases them.
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(Vorlex_Equals(a, b), 1);
    EXPECT_EQ(Vorlex_GetHashCode(a), Vorlex_GetHashCode(b));
    // Other engine contents of other kinds are not equal.
    EXPECT_EQ(Vorlex_Equals(pCms, a), 0);
    // Asked in both directions, since each call may be answered by a different handle class.
    EXPECT_EQ(Vorlex_Equals(a, pCms), 0);
    EXPECT_EQ(VorlexSignatureValidation_SignatureContent_GetType(reinterpret_cast<TVorlexSignatureValidation_SignatureContent*>(a)),
              eVorlexSignatureValidation_SignatureContentType_TimeStamp);

    // The date as the token writes it, offset included.
    TVorlexSys_Date date{};
    ASSERT_EQ(VorlexSignatureValidation_TimeStampContent_GetDate(a, &date), 1);
    EXPECT_EQ(date.iYear, 2026);
    EXPECT_EQ(date.iHour, 1);
    EXPECT_EQ(date.iSecond, 3);
    // The offset fields are what prove that nothing was converted: 01:02:03 at +01:30 would be
    // 01:32:03 in the local +02:00 zone, so the hour is 1 either way.
    EXPECT_EQ(date.iTZSign, 1);
    EXPECT_EQ(date.iTZHour, 1);
    EXPECT_EQ(date.iTZMinute, 30);
    // Validation times in local time with the local offset.
    ASSERT_EQ(VorlexSignatureValidation_TimeStampContent_GetValidationTime(a, &date), 1);
    // Time 0 is midnight UTC on 1 January 1970, which is 02:00 at +02:00. The CMS content's 86400
    // gives the same hour on 2 January.
    EXPECT_EQ(date.iYear, 1970);
    EXPECT_EQ(date.iDay, 1);
    EXPECT_EQ(date.iHour, 2);
    EXPECT_EQ(date.iTZSign, 1);
    EXPECT_EQ(date.iTZHour, 2);
    ASSERT_EQ(VorlexSignatureValidation_CmsSignatureContent_GetValidationTime(pCms, &date), 1);
    EXPECT_EQ(date.iDay, 2);
    EXPECT_EQ(date.iHour, 2);
    EXPECT_EQ(VorlexSignatureValidation_CmsSignatureContent_GetValidationTimeSource(pCms), 2);
    EXPECT_EQ(VorlexSignatureValidation_TimeStampContent_GetValidationTimeSource(a), 1);
    EXPECT_EQ(VorlexSignatureValidation_CmsSignatureContent_GetHashAlgorithm(pCms), 5);
    EXPECT_EQ(VorlexSignatureValidation_TimeStampContent_GetHashAlgorithm(a), 4);
    EXPECT_EQ(VorlexSignatureValidation_TimeStampContent_GetDate(a, nullptr), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);

    // No certificate and no chain: null with the last error cleared.
    Vorlex_SetLastErrorA(eVorlex_Error_IO, nullptr);
    // The I/O error planted above would still be there if the getter left the last error alone. A
    // caller can thus tell "not present" (null with success) from a failed call.
    EXPECT_EQ(VorlexSignatureValidation_TimeStampContent_GetSigningCertificate(a), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    EXPECT_EQ(VorlexSignatureValidation_CmsSignatureContent_GetCertificateChain(pCms), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
}

TEST(ValidationHandles, ConstraintResultGettersAndEmptyVerdicts)
{
    // The test keeps its own pointer to the content, so that it can change the engine object
    // behind the handle later on.
    auto pContent = std::make_shared<SIGVAL::CmsSignatureContent>(
        Finding("The certificate has expired or is not yet valid.", 2, 7));
    auto* const pCms = new TVorlexSignatureValidation_CmsSignatureContent(pContent);
    pCms->AddRef();
    THandle const cms{pCms};
    auto* const pGeneric = reinterpret_cast<TVorlexSignatureValidation_SignatureContent*>(pCms);

    TVorlexSignatureValidation_ConstraintResult* const pValidity = VorlexSignatureValidation_SignatureContent_GetValidity(pGeneric);
    THandle const validity{pValidity};
    EXPECT_EQ(VorlexSignatureValidation_ConstraintResult_GetIndication(pValidity), 2);
    EXPECT_EQ(VorlexSignatureValidation_ConstraintResult_GetSubIndication(pValidity), 7);
    // A null buffer of size 0 asks for the size needed: 48 characters plus the terminator.
    EXPECT_EQ(VorlexSignatureValidation_ConstraintResult_GetMessageA(pValidity, nullptr, 0), 49u);
    char a[64] = "untouched";
    // 48 has room for the text but not for its terminator. The call returns 0 and leaves the
    // buffer as it was instead of cutting the text short.
    EXPECT_EQ(VorlexSignatureValidation_ConstraintResult_GetMessageA(pValidity, a, 48), 0u);
    EXPECT_STREQ(a, "untouched");
    EXPECT_EQ(VorlexSignatureValidation_ConstraintResult_GetMessageA(pValidity, a, sizeof a), 49u);
    EXPECT_STREQ(a, "The certificate has expired or is not yet valid.");
    unsigned short w[64] = {};
    // The wide getter takes its size in 16-bit units, not bytes, and its result counts the
    // terminator as well.
    EXPECT_EQ(VorlexSignatureValidation_ConstraintResult_GetMessageW(pValidity, w, 64), 49u);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(w)), U("The certificate has expired or is not yet valid."));

    // The engine replacing the verdict is seen through the content, not the old handle.
    pContent->validity = nullptr;
    // A content without a verdict still yields a handle, and without an error. The failure only
    // appears when that handle is asked for a value.
    TVorlexSignatureValidation_ConstraintResult* const pEmpty = VorlexSignatureValidation_SignatureContent_GetValidity(pGeneric);
    THandle const empty{pEmpty};
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    EXPECT_EQ(VorlexSignatureValidation_ConstraintResult_GetIndication(pEmpty), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The constraint result object must be valid.");
    EXPECT_EQ(Vorlex_Equals(pValidity, pEmpty), 0);
    EXPECT_EQ(VorlexSignatureValidation_ConstraintResult_GetIndication(pValidity), 2);

    // A content of another kind is refused by the CMS and the time-stamp getters.
    auto* const pUnsupported =
        new TVorlexSignatureValidation_UnsupportedSignatureContent(std::make_shared<SIGVAL::CUnsupportedContent>(
            Finding("Unsupported signature format.", 2, 9)));
    pUnsupported->AddRef();
    THandle const unsupported{pUnsupported};
    EXPECT_EQ(VorlexSignatureValidation_SignatureContent_GetType(pUnsupported), 1);
    // The cast gets the wrong kind past the compiler, so the getter has to check the actual object
    // at run time. It returns null or 0 and names the kind it expected in the message.
    EXPECT_EQ(VorlexSignatureValidation_CmsSignatureContent_GetTimeStamp(
                  reinterpret_cast<TVorlexSignatureValidation_CmsSignatureContent*>(pUnsupported)),
              nullptr);
    EXPECT_EQ(LastMessage(), "The cms signature content object must be valid.");
    EXPECT_EQ(VorlexSignatureValidation_TimeStampContent_GetHashAlgorithm(
                  reinterpret_cast<TVorlexSignatureValidation_TimeStampContent*>(pUnsupported)),
              0);
    EXPECT_EQ(LastMessage(), "The time-stamp content object must be valid.");
    EXPECT_EQ(Vorlex_Equals(pUnsupported, pCms), 0);
}

TEST(ValidationHandles, ClosedHandlesAreRefusedAndNoLongerEqual)
{
    auto pChain = std::make_shared<SIGVAL::CCertificateChain>();
    pChain->complete = true;
    // Two handles share one chain, so that closing the first can be told apart from losing the
    // chain itself.
    auto* const a = new TVorlexSignatureValidation_CertificateChain(pChain);
    auto* const b = new TVorlexSignatureValidation_CertificateChain(pChain);
    a->AddRef();
    b->AddRef();
    THandle const ha{a}, hb{b};
    EXPECT_EQ(Vorlex_Equals(a, b), 1);
    EXPECT_EQ(VorlexSignatureValidation_CertificateChain_IsComplete(a), 1);
    // The chain has no certificates, so even index 0 is out of range.
    EXPECT_EQ(VorlexSignatureValidation_CertificateChain_Get(a, 0), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    // Close ends the use of the handle but not its memory, which lasts until the THandle releases
    // it. That is why the calls below may still pass this pointer.
    EXPECT_TRUE(a->Close());
    // An empty chain has the count 0 too, so only the message shows that the handle was refused.
    EXPECT_EQ(VorlexSignatureValidation_CertificateChain_GetCount(a), 0);
    EXPECT_EQ(LastMessage(), "The certificate chain object must be valid.");
    EXPECT_EQ(Vorlex_Equals(a, b), 0);
    EXPECT_EQ(Vorlex_Equals(b, a), 0);

    // A closed profile or options handle hashes without reaching freed settings.
    TVorlexSignatureValidationProfiles_Default* const pProfile = VorlexSignatureValidationProfiles_Default_New();
    THandle const profile{pProfile};
    TVorlexSignatureValidationProfiles_ValidationOptions* const pOptions =
        VorlexSignatureValidationProfiles_Profile_GetValidationOptions(pProfile);
    THandle const options{pOptions};
    EXPECT_TRUE(pOptions->Close());
    // The two hash codes taken next are thrown away, as no particular value is promised. The point
    // is that the calls return at all after Close.
    EXPECT_TRUE(pProfile->Close());
    (void)Vorlex_GetHashCode(pOptions);
    (void)Vorlex_GetHashCode(pProfile);
    EXPECT_EQ(VorlexSignatureValidationProfiles_Profile_GetType(pProfile), 0);
    EXPECT_EQ(LastMessage(), "The profile object must be valid.");
}

TEST(ValidationHandles, TrustListStreamThatCannotBeReadFailsWithCodeFour)
{
    TVorlexSignatureValidation_CustomTrustList* const pList = VorlexSignatureValidation_CustomTrustList_New();
    THandle const list{pList};
    capitest::TCallerStream stream("-----BEGIN CERTIFICATE-----\n");
    // The text starts like a PEM certificate, but every outcome here must come from the failing
    // read, reported as an I/O error and not as bad content.
    stream.failRead = true;
    TVorlexSys_StreamDescriptor const desc = stream.Descriptor();
    EXPECT_EQ(VorlexSignatureValidation_CustomTrustList_AddCertificates(pList, &desc), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IO);
    EXPECT_EQ(VorlexSignatureValidation_CustomTrustList_AddArchiveW(pList, &desc, nullptr), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IO);
    capitest::TCallerStream noRead("x");
    // Unlike a read that fails, a descriptor without a read function is refused as a bad argument,
    // and the message names that argument.
    TVorlexSys_StreamDescriptor const desc2 = noRead.Descriptor(capitest::TCallerStream::eNoRead);
    EXPECT_EQ(VorlexSignatureValidation_CustomTrustList_AddArchiveA(pList, &desc2, "x"), 0);
    EXPECT_EQ(LastMessage(), "Argument archive must be a readable stream.");
}

} // namespace
