// The options of produced documents: metadata settings, encryption and output options
// through their exported functions, the two forms of the encryption's Apply, and
// documents written with them, judged by qpdf (encryption, passwords) and pdfinfo
// (document information).
#include "capi_testutil.h"
#include "document/vorlex_c_impl.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdfindirectobject.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using capitest::LastMessage;
using capitest::U;
using capitest::W;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// Copies units up to the terminator into a string that EXPECT_EQ can compare with a char16_t text.
// A null pointer gives an empty string, so a null and an empty text look the same here; the tests
// tell them apart by the size the getters return.
std::u16string WText(unsigned short const* sz)
{
    std::u16string s;
    for (; sz && *sz; ++sz)
        s.push_back(static_cast<char16_t>(*sz));
    return s;
}

// ---------------------------------------------------------------------------
// Metadata settings

using TSettingsGetW = size_t (*)(TVorlexPdf_MetadataSettings*, TVorlex_Char16*, size_t);
using TSettingsGetA = size_t (*)(TVorlexPdf_MetadataSettings*, char*, size_t);
using TSettingsSetW = int (*)(TVorlexPdf_MetadataSettings*, TVorlex_Char16 const*);
using TSettingsSetA = int (*)(TVorlexPdf_MetadataSettings*, char const*);

// One row binds a text's four accessors together, so each rule below is checked for all the texts
// by one loop. A new text of the settings needs only a new row. szName also serves as the failure
// label and as part of the test value.
struct TSettingsText {
    char const* szName;
    TSettingsGetW getW;
    TSettingsGetA getA;
    TSettingsSetW setW;
    TSettingsSetA setA;
};

TSettingsText const g_aSettingsTexts[] = {
    {"Title", VorlexPdf_MetadataSettings_GetTitleW, VorlexPdf_MetadataSettings_GetTitleA,
     VorlexPdf_MetadataSettings_SetTitleW, VorlexPdf_MetadataSettings_SetTitleA},
    {"Author", VorlexPdf_MetadataSettings_GetAuthorW, VorlexPdf_MetadataSettings_GetAuthorA,
     VorlexPdf_MetadataSettings_SetAuthorW, VorlexPdf_MetadataSettings_SetAuthorA},
    {"Subject", VorlexPdf_MetadataSettings_GetSubjectW, VorlexPdf_MetadataSettings_GetSubjectA,
     VorlexPdf_MetadataSettings_SetSubjectW, VorlexPdf_MetadataSettings_SetSubjectA},
    {"Keywords", VorlexPdf_MetadataSettings_GetKeywordsW, VorlexPdf_MetadataSettings_GetKeywordsA,
     VorlexPdf_MetadataSettings_SetKeywordsW, VorlexPdf_MetadataSettings_SetKeywordsA},
    {"Creator", VorlexPdf_MetadataSettings_GetCreatorW, VorlexPdf_MetadataSettings_GetCreatorA,
     VorlexPdf_MetadataSettings_SetCreatorW, VorlexPdf_MetadataSettings_SetCreatorA},
    {"Producer", VorlexPdf_MetadataSettings_GetProducerW, VorlexPdf_MetadataSettings_GetProducerA,
     VorlexPdf_MetadataSettings_SetProducerW, VorlexPdf_MetadataSettings_SetProducerA},
};

// A getter's 0 can mean "unset" or "failed", and only the last error tells which. The checks
// therefore come in pairs: the result is 0, and the code is success.
TEST(MetadataSettings, NewObjectHasEveryValueUnset)
{
    TVorlexPdf_MetadataSettings* const p = VorlexPdf_MetadataSettings_New();
    ASSERT_NE(p, nullptr);
    for (TSettingsText const& t : g_aSettingsTexts) {
        // A leftover error is planted first, so the success code read afterwards proves that the
        // getter itself reset it.
        Vorlex_SetLastErrorA(eVorlex_Error_Generic, "stale");
        EXPECT_EQ(t.getW(p, nullptr, 0), 0u) << t.szName;
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success) << t.szName;
        // The buffer has room for a short text, so the 0 comes from the missing value and not from
        // lack of space.
        char sz[8] = "x";
        EXPECT_EQ(t.getA(p, sz, sizeof sz), 0u) << t.szName;
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success) << t.szName;
    }
    TVorlexSys_Date date{};
    // A marker year: if the getters wrote to the record although they return false, 1999 would be
    // gone at the last check.
    date.iYear = 1999;
    Vorlex_SetLastErrorA(eVorlex_Error_Generic, "stale");
    EXPECT_FALSE(VorlexPdf_MetadataSettings_GetCreationDate(p, &date));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    EXPECT_FALSE(VorlexPdf_MetadataSettings_GetModificationDate(p, &date));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    EXPECT_EQ(date.iYear, 1999) << "an unset date leaves the record untouched";
    Vorlex_Release(p);
}

// Sizes returned by the getters count the terminator. That is what separates the states: unset
// gives 0, a set empty text gives 1, and "plain" gives 6.
TEST(MetadataSettings, TextsSetUnsetAndGetExactly)
{
    TVorlexPdf_MetadataSettings* const p = VorlexPdf_MetadataSettings_New();
    for (TSettingsText const& t : g_aSettingsTexts) {
        std::u16string const empty;
        EXPECT_TRUE(t.setW(p, W(empty))) << t.szName;
        EXPECT_EQ(t.getW(p, nullptr, 0), 1u) << "a set empty text differs from unset: " << t.szName;
        // Setting null takes the value back to unset, which a set empty text does not do.
        EXPECT_TRUE(t.setW(p, nullptr));
        EXPECT_EQ(t.getW(p, nullptr, 0), 0u) << t.szName;
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);

        // The added units lie outside ASCII, so the wide form is checked for more than plain
        // letters. For "Title" the value has 5 + 3 = 8 units, and n is 9 with the terminator.
        std::u16string const value = U(t.szName) + u" \u00e9\u20ac";
        EXPECT_TRUE(t.setW(p, W(value)));
        size_t const n = value.size() + 1;
        EXPECT_EQ(t.getW(p, nullptr, 0), n);
        // Filled with 0xFFFF so that a write by the refused call would show. With n - 1 units the
        // getter must return 0 and leave the first unit alone rather than store a cut text.
        std::vector<unsigned short> buffer(n, 0xFFFF);
        EXPECT_EQ(t.getW(p, buffer.data(), n - 1), 0u) << "no room for the terminator";
        EXPECT_EQ(buffer[0], 0xFFFF);
        EXPECT_EQ(t.getW(p, buffer.data(), n), n);
        EXPECT_EQ(WText(buffer.data()), value);

        // Replacing a set text keeps the latest one.
        EXPECT_TRUE(t.setA(p, "plain"));
        // The narrow getter follows the same size rule: "plain" needs 6 bytes, so 16 are enough,
        // while the call with 5 below returns 0.
        char sz[16] = {};
        EXPECT_EQ(t.getA(p, sz, sizeof sz), 6u);
        EXPECT_STREQ(sz, "plain");
        EXPECT_EQ(t.getA(p, sz, 5), 0u);
        EXPECT_TRUE(t.setA(p, nullptr));
        EXPECT_EQ(t.getA(p, nullptr, 0), 0u);
    }
    Vorlex_Release(p);
}

// Setting a date has three outcomes: a valid one is stored, an invalid one is refused and changes
// nothing, and a null pointer unsets the value.
TEST(MetadataSettings, DatesRoundTripAndRefuseTheInvalidOne)
{
    TVorlexPdf_MetadataSettings* const p = VorlexPdf_MetadataSettings_New();
    // A record of zeros has month 0 and day 0, which is no calendar date, so the setter must
    // refuse it with an illegal argument.
    TVorlexSys_Date const zero{};
    EXPECT_FALSE(VorlexPdf_MetadataSettings_SetCreationDate(p, &zero));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);

    // The fields run year, month, day, hour, minute, second, then the sign, hours and minutes of
    // the offset: 31 January 2024, 10:00:00 at -05:30.
    TVorlexSys_Date const date{2024, 1, 31, 10, 0, 0, -1, 5, 30};
    EXPECT_TRUE(VorlexPdf_MetadataSettings_SetCreationDate(p, &date));
    TVorlexSys_Date out{};
    EXPECT_TRUE(VorlexPdf_MetadataSettings_GetCreationDate(p, &out));
    // The whole record is compared, so the sign and the offset must come back as well as the date
    // and the time.
    EXPECT_EQ(std::memcmp(&out, &date, sizeof date), 0);
    // A refused date leaves the stored one.
    EXPECT_FALSE(VorlexPdf_MetadataSettings_SetCreationDate(p, &zero));
    EXPECT_TRUE(VorlexPdf_MetadataSettings_GetCreationDate(p, &out));
    EXPECT_EQ(out.iYear, 2024);
    // A null output record is a bad argument even though the value is set; a bad handle is
    // reported as an illegal state instead.
    EXPECT_FALSE(VorlexPdf_MetadataSettings_GetCreationDate(p, nullptr));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);

    // Offset 0 comes back with sign +1.
    TVorlexSys_Date const utc{2023, 12, 24, 15, 30, 5, -1, 0, 0};
    // The sign changes from -1 to +1 on the way, so this record cannot be compared as a whole like
    // the one above; single fields are checked.
    EXPECT_TRUE(VorlexPdf_MetadataSettings_SetModificationDate(p, &utc));
    EXPECT_TRUE(VorlexPdf_MetadataSettings_GetModificationDate(p, &out));
    EXPECT_EQ(out.iTZSign, 1);
    EXPECT_EQ(out.iSecond, 5);
    // A null date is accepted and unsets the value. The getter then returns false with a success
    // code, just as for a new object.
    EXPECT_TRUE(VorlexPdf_MetadataSettings_SetModificationDate(p, nullptr));
    EXPECT_FALSE(VorlexPdf_MetadataSettings_GetModificationDate(p, &out));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    Vorlex_Release(p);
}

// A bad object handle gives an illegal state, whichever accessor is called. Equality of settings
// is by identity, so two objects with the same title still differ.
TEST(MetadataSettings, InvalidHandleAndIdentityEquality)
{
    // Not null, but no object lives there either. The call has to reject the address itself, since
    // reading through it would be undefined.
    auto* const pBad = reinterpret_cast<TVorlexPdf_MetadataSettings*>(uintptr_t(16));
    EXPECT_FALSE(VorlexPdf_MetadataSettings_SetSubjectA(pBad, "x"));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(VorlexPdf_MetadataSettings_GetTitleW(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    TVorlexSys_Date d{2024, 1, 1, 0, 0, 0, 1, 0, 0};
    EXPECT_FALSE(VorlexPdf_MetadataSettings_SetCreationDate(nullptr, &d));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);

    TVorlexPdf_MetadataSettings* const a = VorlexPdf_MetadataSettings_New();
    TVorlexPdf_MetadataSettings* const b = VorlexPdf_MetadataSettings_New();
    VorlexPdf_MetadataSettings_SetTitleA(a, "same");
    VorlexPdf_MetadataSettings_SetTitleA(b, "same");
    // An object equals itself, but not a second one with the same content. The hash fits this
    // rule: it is computed from the address and ignores the texts.
    EXPECT_TRUE(Vorlex_Equals(a, a));
    EXPECT_FALSE(Vorlex_Equals(a, b));
    EXPECT_EQ(Vorlex_GetHashCode(a), CApiObject::HashAddress(a));
    Vorlex_Release(a);
    Vorlex_Release(b);
}

// ---------------------------------------------------------------------------
// Encryption: the exported functions

TVorlexPdf_Encryption* NewEncryption(char const* szUser, char const* szOwner, int nPermissions)
{
    // Null is kept apart from the empty text and passed on as null, so a test can choose either.
    // The strings are locals that live until the call returns, which keeps pointers into them
    // valid for it. The caller owns the returned handle and must release it.
    std::u16string const user = szUser ? U(szUser) : std::u16string();
    std::u16string const owner = szOwner ? U(szOwner) : std::u16string();
    return VorlexPdf_Encryption_NewW(szUser ? W(user) : nullptr, szOwner ? W(owner) : nullptr, nPermissions);
}

std::string UserPassword(TVorlexPdf_Encryption* p)
{
    // The getter counts the terminator, so an empty password still returns 1 and yields an empty
    // text. "(none)" stands for a result of 0, as an invalid handle or a password that does not
    // fit in 128 bytes gives.
    char sz[128] = {};
    return VorlexPdf_Encryption_GetUserPasswordA(p, sz, sizeof sz) ? sz : "(none)";
}

std::string OwnerPassword(TVorlexPdf_Encryption* p)
{
    // Same convention as for the user password: empty text for an empty password, "(none)" when
    // the getter returns 0.
    char sz[128] = {};
    return VorlexPdf_Encryption_GetOwnerPasswordA(p, sz, sizeof sz) ? sz : "(none)";
}

// Construction does not judge the combination of passwords and permissions; Apply does that later.
// Null passwords are stored as empty ones and have size 1, unlike the metadata texts, where null
// means unset and gives 0.
TEST(Encryption, NewAcceptsAnythingAndNullIsTheEmptyPassword)
{
    TVorlexPdf_Encryption* const p = VorlexPdf_Encryption_NewW(nullptr, nullptr, eVorlexPdf_Permission_All);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(VorlexPdf_Encryption_GetUserPasswordW(p, nullptr, 0), 1u);
    EXPECT_EQ(VorlexPdf_Encryption_GetOwnerPasswordW(p, nullptr, 0), 1u);
    EXPECT_EQ(VorlexPdf_Encryption_GetPermissions(p), eVorlexPdf_Permission_All);
    Vorlex_Release(p);

    // Equal passwords are accepted here, although Apply refuses the same pair in the table of
    // EncryptionApply below.
    TVorlexPdf_Encryption* const q = VorlexPdf_Encryption_NewA("same", "same", 4);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(UserPassword(q), "same");
    EXPECT_EQ(OwnerPassword(q), "same");
    EXPECT_EQ(VorlexPdf_Encryption_GetPermissions(q), 4);
    // "same" takes 5 bytes with its terminator, so a buffer of 4 is one short and the getter
    // returns 0.
    char sz[4];
    EXPECT_EQ(VorlexPdf_Encryption_GetUserPasswordA(q, sz, 4), 0u) << "too small for the terminator";
    EXPECT_EQ(VorlexPdf_Encryption_GetUserPasswordA(q, sz, 5 - 1), 0u);
    Vorlex_Release(q);
}

// The owner password and the permissions are set by one call, so a refusal must leave both of them
// as they were. The user password has its own setter, which does not compare it with the owner
// password.
TEST(Encryption, SettersAndTheirRefusals)
{
    TVorlexPdf_Encryption* const p = NewEncryption("user", "owner", 4);
    EXPECT_TRUE(VorlexPdf_Encryption_SetUserPasswordW(p, nullptr));
    EXPECT_EQ(VorlexPdf_Encryption_GetUserPasswordW(p, nullptr, 0), 1u);
    // This also prepares the third case below: with the user password now "owner", passing "owner"
    // to SetPermissions meets the rule against equal passwords.
    EXPECT_TRUE(VorlexPdf_Encryption_SetUserPasswordA(p, "owner"))
        << "the setter accepts a user password equal to the owner password";
    EXPECT_EQ(UserPassword(p), "owner");

    struct TCase {
        char const* szOwner;
        char const* szMessage;
    };
    for (TCase const& c : {TCase{nullptr, "The owner password must not be null or empty."},
                           TCase{"", "The owner password must not be null or empty."},
                           TCase{"owner", "The owner password must not be the same as the user password."}}) {
        // The call asks for 8 while 4 is stored, so permissions written before the password check
        // would show up in the comparison below.
        EXPECT_FALSE(VorlexPdf_Encryption_SetPermissionsA(p, c.szOwner, 8));
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
        EXPECT_EQ(LastMessage(), c.szMessage);
        EXPECT_EQ(VorlexPdf_Encryption_GetPermissions(p), 4) << "a refused setter changes nothing";
        EXPECT_EQ(OwnerPassword(p), "owner");
    }
    // Differs from the user password only by length: exact comparison.
    EXPECT_TRUE(VorlexPdf_Encryption_SetPermissionsA(p, "owne", 8));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    EXPECT_EQ(OwnerPassword(p), "owne");
    EXPECT_EQ(VorlexPdf_Encryption_GetPermissions(p), 8);
    Vorlex_Release(p);

    // A non-null address that is no object. The getter's 0 is not enough to report this, so the
    // code and the message are checked too.
    auto* const pBad = reinterpret_cast<TVorlexPdf_Encryption*>(uintptr_t(4095));
    EXPECT_EQ(VorlexPdf_Encryption_GetPermissions(pBad), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The encryption object must be valid.");
    EXPECT_FALSE(VorlexPdf_Encryption_SetUserPasswordA(nullptr, "x"));
    EXPECT_EQ(LastMessage(), "The encryption object must be valid.");
    EXPECT_EQ(VorlexPdf_Encryption_GetOwnerPasswordW(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
}

// A text that fails to convert must be refused, never stored as an empty one: an empty user
// password would let a document open without any password. Constructor and setters are checked,
// and after each refusal the earlier values must still be there.
TEST(Encryption, EightBitTextThatDoesNotConvertIsRefused)
{
    // Not a character in the process locale (the tests run in "C"; in UTF-8 a lone 0xFF
    // is no character either).
    char const szBad[] = "secr\xff";
    // The probe has ample room for five characters and a terminator, so a result of 0 means that
    // the conversion failed. In a locale where 0xFF is a character the result is not 0, and the
    // test has nothing to check.
    unsigned short probe[16];
    if (ruv_a2w(probe, 16, szBad) != 0)
        GTEST_SKIP() << "the process locale converts every byte";
    EXPECT_EQ(VorlexPdf_Encryption_NewA(szBad, "owner", 4), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "The text cannot be converted from the process locale.");
    // Each argument is tested as the bad one in turn, so both conversions have to be checked by
    // the constructor.
    EXPECT_EQ(VorlexPdf_Encryption_NewA("user", szBad, 4), nullptr);

    TVorlexPdf_Encryption* const p = NewEncryption("user", "owner", 4);
    EXPECT_FALSE(VorlexPdf_Encryption_SetUserPasswordA(p, szBad));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(UserPassword(p), "user") << "never silently the empty password";
    EXPECT_FALSE(VorlexPdf_Encryption_SetPermissionsA(p, szBad, 8));
    EXPECT_EQ(OwnerPassword(p), "owner");
    EXPECT_EQ(VorlexPdf_Encryption_GetPermissions(p), 4);
    Vorlex_Release(p);

    TVorlexPdf_MetadataSettings* const s = VorlexPdf_MetadataSettings_New();
    VorlexPdf_MetadataSettings_SetTitleA(s, "kept");
    EXPECT_FALSE(VorlexPdf_MetadataSettings_SetTitleA(s, szBad));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    // "kept" is 4 units plus the terminator, so 5 shows that the refused text neither replaced nor
    // cleared the title.
    EXPECT_EQ(VorlexPdf_MetadataSettings_GetTitleW(s, nullptr, 0), 5u);
    Vorlex_Release(s);
}

// Two encryptions with the same content are equal and must then have the same hash. Each part,
// permissions and user password, is changed alone to show that it takes part in the comparison.
TEST(Encryption, EqualityAndHashByValue)
{
    TVorlexPdf_Encryption* const a = NewEncryption("u", "o", 4);
    TVorlexPdf_Encryption* const b = NewEncryption("u", "o", 4);
    EXPECT_TRUE(Vorlex_Equals(a, b));
    EXPECT_EQ(Vorlex_GetHashCode(a), Vorlex_GetHashCode(b));

    // The hash is the CRC-32 of the permissions, then the owner's and the user's units.
    RUV::CHashCRC32 crc;
    // The expected value is rebuilt by hand, which pins the order and the widths of the hashed
    // data. Changing either in the implementation makes this fail even if equal objects still hash
    // alike.
    crc.BeginHash();
    int32_t const nPermissions = 4;
    unsigned short const owner[] = {'o'};
    unsigned short const user[] = {'u'};
    // Eight bytes go in: 4 for the permissions and 2 for each password of one 16-bit unit. The
    // terminators are not hashed. As "o" and "u" differ, swapping owner and user would change the
    // result.
    crc.ContinueHash(&nPermissions, 4);
    crc.ContinueHash(owner, 2);
    crc.ContinueHash(user, 2);
    EXPECT_EQ(Vorlex_GetHashCode(a), static_cast<int32_t>(crc.GetValue()));

    // The owner password is passed again unchanged, so only the permissions differ: 8 against 4 is
    // unequal, and going back to 4 makes the two equal again.
    VorlexPdf_Encryption_SetPermissionsA(b, "o", 8);
    EXPECT_FALSE(Vorlex_Equals(a, b));
    VorlexPdf_Encryption_SetPermissionsA(b, "o", 4);
    EXPECT_TRUE(Vorlex_Equals(a, b));
    VorlexPdf_Encryption_SetUserPasswordA(b, "uu");
    EXPECT_FALSE(Vorlex_Equals(a, b));
    // Other handle types never compare equal to an encryption.
    TVorlexPdf_MetadataSettings* const s = VorlexPdf_MetadataSettings_New();
    // Both directions are tried, because each one starts the comparison from an object of a
    // different type.
    EXPECT_FALSE(Vorlex_Equals(a, s));
    EXPECT_FALSE(Vorlex_Equals(s, a));
    Vorlex_Release(s);
    Vorlex_Release(a);
    Vorlex_Release(b);
}

// ---------------------------------------------------------------------------
// Encryption: Apply

struct TApplied {
    // Holds all that one call of Apply leaves behind, so that both forms of it can be judged by
    // the same checks. The initial values are what the call receives.
    bool bOk = false;
    PDF::CTextString user;
    PDF::CTextString owner;
    // Starts at -1, so a successful Apply has to replace it with the permissions of the
    // encryption.
    int32_t nPermissions = -1;
    // Passed by reference but expected to stay: the tests check that 128 is still there after a
    // successful call.
    int32_t nKeyLength = 128;
    // Stays null unless Apply names a filter. It is a bare pointer that is read after the document
    // is gone, so Apply must give out a text that does not belong to the document.
    char const* szFilter = nullptr;
    // The compliance after the call, which may be higher than the requested one because Apply can
    // raise it.
    TPDFCompliance compliance = 0;
    TVorlex_ErrorCode code = 0;
    std::string message;
};

TApplied ApplyToDocument(TVorlexPdf_Encryption* p, TPDFCompliance compliance, bool bAllowPdfA)
{
    // Declared before the document, which keeps its address: locals are destroyed in reverse
    // order, so the handler outlives the document.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    // With 0 the document is left at its own default, which covers a caller that asks for no
    // particular version.
    if (compliance)
        document.SetCompliance(compliance);
    TApplied r;
    r.bOk = p->Apply(&document, bAllowPdfA, r.user, r.owner, r.nPermissions, r.nKeyLength, r.szFilter);
    // Read back after Apply to catch a raised version. The error code and the message are copied
    // at once as well, before a later exported call can replace them.
    r.compliance = document.GetCompliance().GetCompliance();
    r.code = Vorlex_GetLastError();
    r.message = LastMessage();
    return r;
}

TApplied ApplyToCompliance(TVorlexPdf_Encryption* p, TPDFCompliance compliance)
{
    // A named variable, because Apply raises the compliance in place and the new value is read
    // from it afterwards. This form needs no document and takes no switch for PDF/A.
    PDF::CCompliance value(compliance);
    TApplied r;
    r.bOk = p->Apply(value, r.user, r.owner, r.nPermissions, r.nKeyLength, r.szFilter);
    r.compliance = value.GetCompliance();
    r.code = Vorlex_GetLastError();
    r.message = LastMessage();
    return r;
}

// Each row gives one input and the message that must win. Where two rules are broken at once, the
// row fixes which check comes first, so reordering the checks in Apply breaks this test.
TEST(EncryptionApply, ChecksInOrderWithTheirMessages)
{
    struct TCase {
        char const* szUser;
        char const* szOwner;
        int nPermissions;
        TPDFCompliance compliance;
        bool bAllowPdfA;
        char const* szMessage; // null: succeeds
    };
    // Without an owner password, 3900 passes while 4 is refused, with or without a user password.
    // Equal passwords are refused only when they are not empty: "same" twice fails, and two empty
    // ones succeed with 3900.
    TCase const aCases[] = {
        {"same", "same", 4, ePDF17, false, "The owner password must not be the same as the user password."},
        {nullptr, nullptr, 3900, ePDF17, false, nullptr},
        {nullptr, nullptr, 4, ePDF17, false, "Permissions cannot be set without the owner password."},
        {"u", nullptr, 4, ePDF17, false, "Permissions cannot be set without the owner password."},
        {"u", "o", 4, ePDFA2b, false, "Encryption not allowed for PDF/A output."},
        // The PDF/A test comes first.
        {nullptr, nullptr, 4, ePDFA2b, false, "Encryption not allowed for PDF/A output."},
        {"u", "o", 4, ePDFA2b, true, nullptr},
        // The empty user password may equal the empty owner password.
        {"", "", 3900, ePDF17, false, nullptr},
    };
    for (TCase const& c : aCases) {
        TVorlexPdf_Encryption* const p = NewEncryption(c.szUser, c.szOwner, c.nPermissions);
        TApplied const r = ApplyToDocument(p, c.compliance, c.bAllowPdfA);
        // A null message in the row marks success, so this one comparison covers both kinds of
        // row.
        EXPECT_EQ(r.bOk, c.szMessage == nullptr) << r.message;
        if (c.szMessage) {
            EXPECT_EQ(r.code, eVorlex_Error_IllegalArgument);
            EXPECT_EQ(r.message, c.szMessage);
            EXPECT_EQ(r.compliance, c.compliance) << "a failed Apply leaves the compliance";
        } else {
            EXPECT_EQ(r.code, eVorlex_Error_Success);
            EXPECT_STREQ(r.szFilter, "AESV3");
            EXPECT_EQ(r.nPermissions, c.nPermissions);
            EXPECT_EQ(r.nKeyLength, 128) << "the key length is left as the caller set it";
        }
        // The compliance form has no PDF/A test.
        if (c.szMessage && std::string(c.szMessage).find("PDF/A") == std::string::npos) {
            // Rows with the PDF/A message are left out, as this form would not give it: "u" and
            // "o" with 4 would pass the password checks, and the row without passwords would fail
            // on the missing owner password instead.
            TApplied const rc = ApplyToCompliance(p, c.compliance);
            EXPECT_FALSE(rc.bOk);
            EXPECT_EQ(rc.message, c.szMessage);
        }
        Vorlex_Release(p);
    }

}

TEST(EncryptionApply, AlwaysAes256AndAtLeastPdf17)
{
    // Every output that asks for encryption gets AES-256; anything below PDF 1.7 is
    // raised to it, PDF/A-1 (PDF 1.4) included, instead of falling to RC4 or AES-128.
    struct TCase {
        // The requested compliance, and the one expected after Apply. They are equal in the rows
        // where nothing has to be raised.
        TPDFCompliance compliance;
        TPDFCompliance expected;
    };
    // PDF/A-1b does not merely go up a version: it ends as plain PDF 1.7 and loses its PDF/A mark.
    // The PDF/A-2 and PDF/A-3 rows stay as they are, and so does PDF 2.0, so Apply never lowers a
    // version here.
    TCase const aCases[] = {
        {0, ePDF17},         {ePDF13, ePDF17},    {ePDF14, ePDF17},  {ePDF15, ePDF17},
        {ePDF16, ePDF17},    {ePDF17, ePDF17},    {ePDF20, ePDF20},  {ePDFA1b, ePDF17},
        {ePDFA2u, ePDFA2u},  {ePDFA3a, ePDFA3a},
    };
    // One object serves all rows and both forms, so Apply must leave it unchanged and ready for
    // the next call.
    TVorlexPdf_Encryption* const p = NewEncryption("user", "owner", 4);
    for (TCase const& c : aCases) {
        // PDF/A is allowed here; otherwise the PDF/A rows would be refused before a version could
        // be chosen.
        TApplied const r = ApplyToDocument(p, c.compliance, true);
        ASSERT_TRUE(r.bOk) << std::hex << c.compliance << " " << r.message;
        EXPECT_STREQ(r.szFilter, "AESV3") << std::hex << c.compliance;
        EXPECT_EQ(r.compliance, c.expected) << std::hex << c.compliance;
        EXPECT_TRUE(r.user == "user");
        EXPECT_TRUE(r.owner == "owner");

        TApplied const rc = ApplyToCompliance(p, c.compliance);
        ASSERT_TRUE(rc.bOk) << rc.message;
        EXPECT_STREQ(rc.szFilter, "AESV3");
        EXPECT_EQ(rc.compliance, c.expected) << std::hex << c.compliance;
    }
    Vorlex_Release(p);
}

TEST(EncryptionApply, UnicodeAndLongPasswordsRaiseToPdf17)
{
    // The last character has no place in PDFDocEncoding, so this password has to stay Unicode. The
    // second one is plain ASCII with 33 characters, one more than the 32 bytes that the older PDF
    // password schemes use.
    std::u16string const unicode = u"pass\u4e2d";
    std::u16string const longPassword(33, u'x');
    std::u16string const owner = u"owner";
    // The loop runs over addresses, so comparing pUser with &unicode below tells which of the two
    // passwords is being tested.
    for (std::u16string const* pUser : {&unicode, &longPassword}) {
        TVorlexPdf_Encryption* const p = VorlexPdf_Encryption_NewW(W(*pUser), W(owner), 4);
        TApplied const r = ApplyToDocument(p, ePDF14, false);
        ASSERT_TRUE(r.bOk) << r.message;
        EXPECT_EQ(r.compliance, ePDF17);
        EXPECT_STREQ(r.szFilter, "AESV3");
        EXPECT_EQ(r.user.IsUnicode(), pUser == &unicode) << "PDFDocEncoding where it suffices";
        // Whichever encoding was chosen, the text must convert back to the password that was
        // given, with nothing cut off.
        EXPECT_EQ(WText(r.user.GetUnicode()), *pUser);
        Vorlex_Release(p);
    }
}

// ---------------------------------------------------------------------------
// Output options

TEST(OutputOptions, MembersAreSharedAndReferenced)
{
    TVorlexPdf_OutputOptions* const p = VorlexPdf_OutputOptions_New();
    ASSERT_NE(p, nullptr);
    // As with the settings, null can mean "not set" or "failed"; clearing the planted error shows
    // that it means "not set".
    Vorlex_SetLastErrorA(eVorlex_Error_Generic, "stale");
    EXPECT_EQ(VorlexPdf_OutputOptions_GetEncryption(p), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    EXPECT_EQ(VorlexPdf_OutputOptions_GetMetadataSettings(p), nullptr);
    EXPECT_EQ(VorlexPdf_OutputOptions_GetType(p), eVorlexPdf_OutputOptionsType_OutputOptions);

    TVorlexPdf_Encryption* const e = NewEncryption("u", "o", 4);
    EXPECT_TRUE(VorlexPdf_OutputOptions_SetEncryption(p, e));
    // The refused pointer must not displace the encryption set just before; the getter further
    // down still returns e.
    EXPECT_FALSE(VorlexPdf_OutputOptions_SetEncryption(p, reinterpret_cast<TVorlexPdf_Encryption*>(uintptr_t(16))));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    // The same object again: referenced before it is released, so it stays.
    EXPECT_TRUE(VorlexPdf_OutputOptions_SetEncryption(p, p->GetEncryption()));
    // The exported getter adds a reference that the caller must release, whereas
    // p->GetEncryption() above adds none. The count goes 1 from creation, 2 after the setter,
    // unchanged by setting the same object again, and 3 here.
    TVorlexPdf_Encryption* const got = VorlexPdf_OutputOptions_GetEncryption(p);
    EXPECT_EQ(got, e);
    EXPECT_EQ(e->GetRefCount(), 3) << "the caller's, the options' and the getter's";
    Vorlex_Release(got);

    // A change made through the caller's handle is seen through the options.
    VorlexPdf_Encryption_SetPermissionsA(e, "o2", 8);
    EXPECT_EQ(VorlexPdf_Encryption_GetPermissions(p->GetEncryption()), 8);

    TVorlexPdf_MetadataSettings* const s = VorlexPdf_MetadataSettings_New();
    EXPECT_TRUE(VorlexPdf_OutputOptions_SetMetadataSettings(p, s));
    TVorlexPdf_MetadataSettings* const gotSettings = VorlexPdf_OutputOptions_GetMetadataSettings(p);
    EXPECT_EQ(gotSettings, s);
    Vorlex_Release(gotSettings);
    EXPECT_FALSE(
        VorlexPdf_OutputOptions_SetMetadataSettings(p, reinterpret_cast<TVorlexPdf_MetadataSettings*>(uintptr_t(8))));
    EXPECT_EQ(p->GetMetadataSettings(), s);
    // Null is a valid argument that clears the member, unlike a bad pointer, which is refused and
    // leaves it in place.
    EXPECT_TRUE(VorlexPdf_OutputOptions_SetMetadataSettings(p, nullptr));
    EXPECT_EQ(VorlexPdf_OutputOptions_GetMetadataSettings(p), nullptr);
    // Set once more so that the options hold a reference to both members when they are released
    // below.
    EXPECT_TRUE(VorlexPdf_OutputOptions_SetMetadataSettings(p, s));

    // The last release runs the close hook; the caller's own references stay usable.
    Vorlex_Release(p);
    // Each count is back to the caller's single reference: a higher one would mean a leak, and a
    // lower one would leave e or s dangling.
    EXPECT_EQ(e->GetRefCount(), 1);
    EXPECT_EQ(s->GetRefCount(), 1);
    EXPECT_EQ(OwnerPassword(e), "o2");
    Vorlex_Release(e);
    Vorlex_Release(s);
}

// These handles point to live objects of the wrong type, so checking the address is not enough;
// the functions must find out the real type in spite of the casts.
TEST(OutputOptions, HandlesOfAnotherTypeAreRefused)
{
    TVorlexPdf_OutputOptions* const p = VorlexPdf_OutputOptions_New();
    TVorlexPdf_MetadataSettings* const s = VorlexPdf_MetadataSettings_New();
    TVorlexPdf_Encryption* const e = NewEncryption("u", "o", 4);
    // The wrong object is passed as the value to set, hence an illegal argument. When it stands in
    // for the object that is acted on, as further down, the error is an illegal state.
    EXPECT_FALSE(VorlexPdf_OutputOptions_SetEncryption(p, reinterpret_cast<TVorlexPdf_Encryption*>(s)));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_FALSE(VorlexPdf_OutputOptions_SetMetadataSettings(p, reinterpret_cast<TVorlexPdf_MetadataSettings*>(e)));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(VorlexPdf_OutputOptions_GetEncryption(p), nullptr);
    EXPECT_EQ(VorlexPdf_OutputOptions_GetMetadataSettings(p), nullptr);

    EXPECT_EQ(VorlexPdf_Encryption_GetPermissions(reinterpret_cast<TVorlexPdf_Encryption*>(s)), 0);
    EXPECT_EQ(LastMessage(), "The encryption object must be valid.");
    EXPECT_EQ(VorlexPdf_OutputOptions_GetType(reinterpret_cast<TVorlexPdf_OutputOptions*>(e)), 0);
    EXPECT_EQ(LastMessage(), "The output options object must be valid.");
    EXPECT_FALSE(VorlexPdf_MetadataSettings_SetTitleA(reinterpret_cast<TVorlexPdf_MetadataSettings*>(p), "x"));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    // The encryption still answers with its own value after having been passed as three other
    // things.
    EXPECT_EQ(VorlexPdf_Encryption_GetPermissions(e), 4);
    Vorlex_Release(p);
    Vorlex_Release(s);
    Vorlex_Release(e);
}

TEST(OutputOptions, EqualityByMembersAndHash)
{
    TVorlexPdf_OutputOptions* const a = VorlexPdf_OutputOptions_New();
    TVorlexPdf_OutputOptions* const b = VorlexPdf_OutputOptions_New();
    EXPECT_TRUE(Vorlex_Equals(a, b));
    EXPECT_EQ(Vorlex_GetHashCode(a), Vorlex_GetHashCode(b));
    {
        RUV::CHashCRC32 crc;
        crc.BeginHash();
        // With both members missing, each one adds the hash of a null address. Two values of 4
        // bytes make the 8 bytes hashed below.
        int32_t const aEmpty[2] = {CApiObject::HashAddress(nullptr), CApiObject::HashAddress(nullptr)};
        crc.ContinueHash(aEmpty, 8);
        EXPECT_EQ(Vorlex_GetHashCode(a), static_cast<int32_t>(crc.GetValue()));
    }
    TVorlexPdf_Encryption* const ea = NewEncryption("u", "o", 4);
    TVorlexPdf_Encryption* const eb = NewEncryption("u", "o", 4);
    VorlexPdf_OutputOptions_SetEncryption(a, ea);
    // One side has an encryption and the other has none. Both directions are checked, since the
    // null member is then once on the right and once on the left.
    EXPECT_FALSE(Vorlex_Equals(a, b));
    EXPECT_FALSE(Vorlex_Equals(b, a));
    VorlexPdf_OutputOptions_SetEncryption(b, eb);
    EXPECT_TRUE(Vorlex_Equals(a, b)) << "encryptions compare by value";
    EXPECT_EQ(Vorlex_GetHashCode(a), Vorlex_GetHashCode(b));

    TVorlexPdf_MetadataSettings* const sa = VorlexPdf_MetadataSettings_New();
    TVorlexPdf_MetadataSettings* const sb = VorlexPdf_MetadataSettings_New();
    VorlexPdf_OutputOptions_SetMetadataSettings(a, sa);
    // Both settings are new and hold no values, yet they make the options unequal; only sharing
    // the same object, as below, makes them equal again.
    VorlexPdf_OutputOptions_SetMetadataSettings(b, sb);
    EXPECT_FALSE(Vorlex_Equals(a, b)) << "metadata settings compare by identity";
    VorlexPdf_OutputOptions_SetMetadataSettings(b, sa);
    EXPECT_TRUE(Vorlex_Equals(a, b));

    // The signing output options are output options of type 1.
    auto* const pSign = new TVorlexSign_OutputOptions();
    // Takes the reference that the release loop at the end gives back, as this object does not
    // come from an exported constructor.
    pSign->AddRef();
    auto* const pSignHandle = static_cast<TVorlexPdf_OutputOptions*>(pSign);
    EXPECT_EQ(VorlexPdf_OutputOptions_GetType(pSignHandle), eVorlexPdf_OutputOptionsType_SignOutputOptions);
    // The functions for output options must accept the derived object too, since its handle is
    // passed as the base type.
    EXPECT_TRUE(VorlexPdf_OutputOptions_SetEncryption(pSignHandle, ea));
    EXPECT_EQ(VorlexPdf_OutputOptions_GetType(nullptr), 0);
    EXPECT_EQ(LastMessage(), "The output options object must be valid.");
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);

    // The order does not matter, because the options hold references of their own. ea, for
    // example, outlives its release here until pSign, which still refers to it, goes last.
    for (void* h : {static_cast<void*>(a), static_cast<void*>(b), static_cast<void*>(ea), static_cast<void*>(eb),
                    static_cast<void*>(sa), static_cast<void*>(sb), static_cast<void*>(pSign)})
        Vorlex_Release(h);
}

// ---------------------------------------------------------------------------
// Documents written with the options, read back by qpdf and pdfinfo

std::string Scratch(std::string const& name)
{
    // The folder is made on the first call and shared by all later ones in the process, so the
    // tests must use different file names.
    static std::string const dir = vorlex_test::NewScratchFolder("capi-options");
    return dir + "/" + name;
}

bool HavePeers()
{
    // Both programs are needed by the tests that call this; those tests skip themselves when one
    // is missing instead of failing.
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdfinfo");
}

// A value of qpdf --show-encryption ("R = 6") or pdfinfo ("Title:   x").
std::string Field(std::string const& text, std::string const& key)
{
    // The key must start a line and be followed by " = " or a colon, so "P" does not match "PDF
    // version". For "R = 6" the groups are the line start, the separator and "6", hence group 3
    // below. The key goes into the pattern as it is, so it must not contain characters special to
    // a regex.
    std::regex const line("(^|\n)" + key + "( = |:\\s*)([^\n]*)");
    std::smatch m;
    // The placeholder matches none of the expected values, so a missing line fails the comparison
    // with a readable text.
    return std::regex_search(text, m, line) ? m[3].str() : std::string("(missing)");
}

PDF::CByteStreamPtr NewFileStream(std::string const& path)
{
    // The path is removed and written anew as an empty file, so the stream opens an existing file
    // and no bytes of an earlier, longer one can remain behind the new document.
    std::remove(path.c_str());
    vorlex_test::WriteFile(path, "");
    return PDF::CByteStreamPtr(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eReadWrite));
}

void AddPage(PDF::CDocument& document)
{
    // Works on the page tree of the catalog, so the document must have been created first. Count
    // is set to a fixed 1 and has to agree with the number of Kids, so call this once per
    // document.
    PDF::CFile* const pFile = document.GetFile();
    PDF::CObjectPtr const pRoot = document.GetCatalog()->GetEntry("Pages");
    PDF::CObjectPtr const pPage = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pPage->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Page")));
    pPage->AddEntry("Parent", pRoot);
    PDF::CObjectPtr const pBox(new PDF::CArrayObject());
    // Lower left and upper right corner in points of 1/72 inch: 612 by 792 is 8.5 by 11 inches.
    for (int n : {0, 0, 612, 792})
        pBox->Add(PDF::CObjectPtr(new PDF::CIntegerObject(n)));
    pPage->AddEntry("MediaBox", pBox);
    pRoot->GetEntry("Kids")->Add(pPage);
    pRoot->AddEntry("Count", PDF::CObjectPtr(new PDF::CIntegerObject(1)));
}

// Writes a one-page document with the compliance, encrypted as Apply (document form)
// says, with the settings applied to its metadata. False with a reason when a step fails.
bool WriteDocument(std::string const& path, TPDFCompliance compliance, TVorlexPdf_Encryption* pEncryption,
                   TVorlexPdf_MetadataSettings* pSettings, std::string& reason,
                   void (*prepare)(PDF::CMetadata&) = nullptr)
{
    // The order matters. The compliance is set before Apply, which reads and may raise it; Apply
    // runs before Create, which takes the passwords, permissions and filter; the page and the
    // metadata need the created document; Close comes last.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    if (compliance)
        document.SetCompliance(compliance);
    // Without an encryption object these values go to Create as they are: empty passwords, -1, 128
    // and no filter.
    PDF::CTextString user, owner;
    int32_t nPermissions = -1, nKeyLength = 128;
    char const* szFilter = nullptr;
    if (pEncryption &&
        !pEncryption->Apply(&document, false, user, owner, nPermissions, nKeyLength, szFilter)) {
        reason = "Apply: " + LastMessage();
        return false;
    }
    if (!document.Create(NewFileStream(path), user, owner, nPermissions, nKeyLength, szFilter, szFilter,
                         PDF::CString(), false)) {
        reason = "Create: " + handler.Dump();
        return false;
    }
    AddPage(document);
    RUV::CObjectPtr<PDF::CMetadata> const pMetadata(document.GetMetadata());
    // Runs before the settings, so its values stand for metadata that the output already had,
    // which the settings then replace or leave.
    if (prepare && pMetadata)
        prepare(*pMetadata);
    if (pSettings)
        pSettings->Apply(pMetadata);
    // A failure can still come up while the document is closed, so success is reported only after
    // this step.
    if (!document.Close()) {
        reason = "Close: " + handler.Dump();
        return false;
    }
    return true;
}

// Each requested version is written with the same encryption and judged by independent programs.
// The file must show the strongest scheme, ask for a password, open with the right one and stay
// shut with a wrong one.
TEST(OptionsPeers, EveryVersionIsWrittenWithAes256AndOpensWithTheUserPassword)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf and pdfinfo are needed";
    struct TCase {
        char const* szName;
        TPDFCompliance compliance;
        char const* szVersion; // pdfinfo's "PDF version"
    };
    TCase const aCases[] = {
        {"none", 0, "1.7"},      {"pdf13", ePDF13, "1.7"}, {"pdf14", ePDF14, "1.7"}, {"pdf15", ePDF15, "1.7"},
        {"pdf16", ePDF16, "1.7"}, {"pdf17", ePDF17, "1.7"}, {"pdf20", ePDF20, "2.0"},
    };
    TVorlexPdf_Encryption* const p = NewEncryption("user", "owner", eVorlexPdf_Permission_Print);
    for (TCase const& c : aCases) {
        std::string const path = Scratch(std::string("enc-") + c.szName + ".pdf");
        std::string reason;
        ASSERT_TRUE(WriteDocument(path, c.compliance, p, nullptr, reason)) << c.szName << " " << reason;
        // Error output is merged in, so a failing check prints what the tool complained about.
        std::string const show = RunCommand("qpdf --show-encryption --password=user " + ShellQuote(path) + " 2>&1");
        EXPECT_EQ(Field(show, "R"), "6") << c.szName << "\n" << show;
        EXPECT_EQ(Field(show, "stream encryption method"), "AESv3") << c.szName << "\n" << show;
        // P is a signed 32-bit field. -3900 is 0xFFFFF0C4: the print bit 4 together with the
        // reserved bits that the PDF standard wants set, which make the number negative.
        EXPECT_EQ(Field(show, "P"), "-3900") << c.szName << "\n" << show;
        int status = -1;
        RunCommand("qpdf --requires-password " + ShellQuote(path), &status);
        EXPECT_EQ(status, 0) << c.szName << ": qpdf says a password is required";
        std::string out = RunCommand("qpdf --check --password=user " + ShellQuote(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << c.szName << "\n" << out;
        // The counterpart of the check before it: without this, a file that opens with any
        // password would pass.
        out = RunCommand("qpdf --check --password=wrong " + ShellQuote(path) + " 2>&1", &status);
        EXPECT_NE(status, 0) << c.szName << ": a wrong password opens it";
        out = RunCommand("pdfinfo -upw user " + ShellQuote(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(Field(out, "PDF version"), c.szVersion) << c.szName << "\n" << out;
        // pdfinfo adds details after the word, so only its first three letters are compared.
        EXPECT_EQ(Field(out, "Encrypted").substr(0, 3), "yes") << out;
    }
    Vorlex_Release(p);
}

TEST(OptionsPeers, UnicodeAndEmptyUserPasswords)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf and pdfinfo are needed";
    // The Unicode password as qpdf takes it: UTF-8 bytes on the command line.
    std::u16string const user = u"k\u00e4se\u4e2d";
    std::u16string const owner = u"owner";
    TVorlexPdf_Encryption* const p = VorlexPdf_Encryption_NewW(W(user), W(owner), 4);
    std::string const path = Scratch("enc-unicode.pdf");
    std::string reason;
    ASSERT_TRUE(WriteDocument(path, ePDF14, p, nullptr, reason)) << reason;
    // Opened with the owner password here and with the user password in the next command, so both
    // are shown to work.
    std::string const show = RunCommand("qpdf --show-encryption --password=owner " + ShellQuote(path) + " 2>&1");
    EXPECT_EQ(Field(show, "R"), "6") << show;
    int status = -1;
    std::string out = RunCommand("qpdf --check --password=" + ShellQuote("k\xc3\xa4se\xe4\xb8\xad") + " " +
                                     ShellQuote(path) + " 2>&1",
                                 &status);
    EXPECT_EQ(status, 0) << out;
    Vorlex_Release(p);

    // No user password, all permissions: encrypted, opens without a password.
    TVorlexPdf_Encryption* const q = VorlexPdf_Encryption_NewW(nullptr, nullptr, eVorlexPdf_Permission_All);
    std::string const open = Scratch("enc-open.pdf");
    ASSERT_TRUE(WriteDocument(open, ePDF16, q, nullptr, reason)) << reason;
    out = RunCommand("qpdf --show-encryption " + ShellQuote(open) + " 2>&1", &status);
    EXPECT_EQ(Field(out, "R"), "6") << out;
    RunCommand("qpdf --requires-password " + ShellQuote(open), &status);
    // RunCommand hands back the raw wait status, in which the exit code sits in the second byte: 3
    // << 8 is 768.
    EXPECT_EQ(status, 3 << 8) << "encrypted but no password needed (exit status 3)";
    Vorlex_Release(q);
}

// The two characters outside ASCII show whether the title survives the way into the file and back;
// pdfinfo prints them as the UTF-8 bytes expected below.
std::u16string const g_title = u"Titel \u00e9\u20ac";

// Gives the document a title, an author and a creation date of its own. The first part of the next
// test expects them to be replaced, the second expects them to be kept.
void PrepareInput(PDF::CMetadata& metadata)
{
    std::u16string const title = u"Old title";
    std::u16string const author = u"Old author";
    metadata.SetTitle(W(title), PDF::CMetadata::eSetDefault);
    metadata.SetAuthor(W(author), PDF::CMetadata::eSetDefault);
    PDF::CDate const created(RUV::CDate(2001, 2, 3, 4, 5, 6, -1, 0));
    metadata.SetCreationDate(&created, PDF::CMetadata::eSetDefault);
}

TEST(OptionsPeers, MetadataSettingsReadBackByPdfinfo)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf and pdfinfo are needed";
    TVorlexPdf_MetadataSettings* const s = VorlexPdf_MetadataSettings_New();
    VorlexPdf_MetadataSettings_SetTitleW(s, W(g_title));
    VorlexPdf_MetadataSettings_SetAuthorA(s, "An Author");
    VorlexPdf_MetadataSettings_SetSubjectA(s, "A subject");
    VorlexPdf_MetadataSettings_SetKeywordsA(s, "one, two");
    VorlexPdf_MetadataSettings_SetCreatorA(s, "The creator");
    VorlexPdf_MetadataSettings_SetProducerA(s, "The producer");
    // The two dates have offsets of opposite sign, one with minutes and one without. pdfinfo shows
    // them as -05:30 and +01, dropping minutes that are zero.
    TVorlexSys_Date const created{2024, 1, 31, 10, 0, 0, -1, 5, 30};
    TVorlexSys_Date const modified{2024, 2, 1, 12, 30, 15, 1, 1, 0};
    VorlexPdf_MetadataSettings_SetCreationDate(s, &created);
    VorlexPdf_MetadataSettings_SetModificationDate(s, &modified);
    TVorlexPdf_Encryption* const e = NewEncryption("user", "owner", 4);

    std::string const path = Scratch("metadata.pdf");
    std::string reason;
    // The file is encrypted as well, so the texts read back below also show that the document
    // information can be decrypted.
    ASSERT_TRUE(WriteDocument(path, ePDF17, e, s, reason, PrepareInput)) << reason;
    int status = -1;
    std::string const out = RunCommand("pdfinfo -isodates -upw user " + ShellQuote(path) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(Field(out, "Title"), "Titel \xc3\xa9\xe2\x82\xac") << out;
    EXPECT_EQ(Field(out, "Author"), "An Author");
    EXPECT_EQ(Field(out, "Subject"), "A subject");
    EXPECT_EQ(Field(out, "Keywords"), "one, two");
    EXPECT_EQ(Field(out, "Creator"), "The creator");
    EXPECT_EQ(Field(out, "Producer"), "The producer");
    EXPECT_EQ(Field(out, "CreationDate"), "2024-01-31T10:00:00-05:30");
    EXPECT_EQ(Field(out, "ModDate"), "2024-02-01T12:30:15+01");
    Vorlex_Release(s);

    // Only the producer set: the rest stays as the output had it.
    TVorlexPdf_MetadataSettings* const only = VorlexPdf_MetadataSettings_New();
    VorlexPdf_MetadataSettings_SetProducerA(only, "Only the producer");
    std::string const kept = Scratch("metadata-producer.pdf");
    // Written without encryption, so pdfinfo needs no password here.
    ASSERT_TRUE(WriteDocument(kept, ePDF17, nullptr, only, reason, PrepareInput)) << reason;
    std::string const info = RunCommand("pdfinfo -isodates " + ShellQuote(kept) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_EQ(Field(info, "Producer"), "Only the producer") << info;
    EXPECT_EQ(Field(info, "Title"), "Old title") << info;
    EXPECT_EQ(Field(info, "Author"), "Old author") << info;
    EXPECT_EQ(Field(info, "CreationDate"), "2001-02-03T04:05:06Z") << info;
    Vorlex_Release(only);
    Vorlex_Release(e);
}

TEST(OptionsPeers, PdfAOutputIsRefusedUnlessAllowed)
{
    // No outside tool is needed, so nothing is skipped. The "Apply: " prefix shows that the
    // refusal came before Create, and the output file is made only for that call, so none is
    // written.
    TVorlexPdf_Encryption* const p = NewEncryption("user", "owner", 4);
    std::string reason;
    EXPECT_FALSE(WriteDocument(Scratch("pdfa.pdf"), ePDFA2b, p, nullptr, reason));
    EXPECT_EQ(reason, "Apply: Encryption not allowed for PDF/A output.");
    Vorlex_Release(p);
}

} // namespace
