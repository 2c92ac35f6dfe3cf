// The security handlers against files encrypted by qpdf (RC4 40 and 128 bits, AES-128,
// AES-256 revisions 5 and 6, restricted permissions, clear-text metadata, Unicode
// passwords), the refusals and their codes, and new encryption read back by qpdf.
#include <rudadu/syntax/pdfcrypt.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfsecurityhandler.h>
#include <rudadu/syntax/pdfstandardsecurity.h>

#include "pdfcrypt_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlogger.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace cryptotest;

// --- Fixtures ----------------------------------------------------------------------------

struct TEntry {
    // One entry of the /Encrypt dictionary as text. The path uses slashes for nesting, as in
    // CF/StdCF/CFM, and the type tells EncryptOf how to read the value: int, name, bool, or else
    // hexadecimal bytes.
    std::string path, type, value;
};

// A string or stream of a fixture: the bytes as stored in the file, the bytes expected after
// decryption, and the object and generation number from which the key of the object is derived.
struct TPart {
    std::string role;
    int nObj = 0, nGen = 0;
    TBytes raw, plain;
};

struct TCase {
    std::string name;
    std::string user, owner; // UTF-8
    // The key is the expected file key, compared with what Authenticate leaves in the handler. The
    // id goes into the handler as well, because the key derivation up to revision 4 includes it.
    TBytes key, id;
    std::vector<TEntry> entries;
    TPart title;
    // The order counts: the test that opens whole files compares index 0 with the page content and
    // index 1 with the metadata.
    std::vector<TPart> streams;

    // Gives the text of the first entry with this path, or an empty string when there is none.
    // FromHex turns that into an empty vector, so a missing byte string shows up as a size of 0.
    std::string Entry(std::string const& path) const
    {
        for (auto const& e : entries)
            if (e.path == path)
                return e.value;
        return {};
    }
};

using vorlex_test::RunCommand;

// The script path is quoted for the shell. Callers append the subcommand, make or extract, and its
// own quoted argument.
std::string Script()
{
    return "python3 '" + vorlex_test::SourceDir() + "/pdfsecurity_fixtures.py'";
}

// Passwords come from the script as hexadecimal so that spaces and non-ASCII bytes survive the
// splitting into words. An empty password is a line with no second word, which gives an empty
// string here too.
std::string FromHexText(std::string const& hex)
{
    TBytes const bytes = FromHex(hex);
    return std::string(bytes.begin(), bytes.end());
}

// Runs the script on the first call and keeps the parsed result for the rest of the process, so
// references into it stay valid. The output is a list of lines, each starting with a tag; a case
// line opens a record and the lines after it fill that record.
std::vector<TCase> const& Cases()
{
    static std::vector<TCase> const cases = [] {
        std::vector<TCase> result;
        // The script gets the scratch folder as its target. Tests that open whole files later look
        // there for the case name with .pdf appended, so Cases has to run before them.
        std::istringstream lines(RunCommand(Script() + " make '" + TempPath("") + "'"));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string tag;
            words >> tag;
            if (tag == "case") {
                result.emplace_back();
                words >> result.back().name;
                continue;
            }
            // Whatever comes before the first case line is skipped, because back() on an empty
            // vector is undefined.
            if (result.empty())
                continue;
            // The reference holds for this line only: the vector grows in the branch above, which
            // goes on to the next line.
            TCase& c = result.back();
            // Declared afresh for each line, so a word that is missing leaves an empty string and
            // not the value of an earlier line.
            std::string a, b, d, e;
            if (tag == "user" || tag == "owner") {
                words >> a;
                (tag == "user" ? c.user : c.owner) = FromHexText(a);
            } else if (tag == "key") {
                words >> a;
                c.key = FromHex(a);
            } else if (tag == "id") {
                words >> a;
                c.id = FromHex(a);
            } else if (tag == "entry") {
                TEntry entry;
                words >> entry.path >> entry.type >> entry.value;
                c.entries.push_back(entry);
            } else if (tag == "string") {
                // Object number, generation, stored bytes, plain bytes. Stream lines have the same
                // order after their role.
                words >> c.title.nObj >> c.title.nGen >> a >> b;
                c.title.raw = FromHex(a);
                c.title.plain = FromHex(b);
            } else if (tag == "stream") {
                TPart part;
                words >> part.role >> part.nObj >> part.nGen >> a >> b;
                part.raw = FromHex(a);
                part.plain = FromHex(b);
                c.streams.push_back(part);
            }
        }
        return result;
    }();
    return cases;
}

// Finds a fixture by name. For an unknown name it records a failure that does not end the test and
// returns an empty case, so the caller goes on to its own checks with no key, entries or streams.
TCase const& Case(char const* szName)
{
    for (auto const& c : Cases())
        if (c.name == szName)
            return c;
    ADD_FAILURE() << "no fixture " << szName;
    // Static, because a reference to it is returned.
    static TCase const empty;
    return empty;
}

PDF::CObjectPtr Name(char const* sz)
{
    return new PDF::CNameObject(sz);
}

// Passes the length along with the data, so zero bytes inside a key or hash do not end the string.
PDF::CObjectPtr Bytes(TBytes const& bytes)
{
    return new PDF::CStringObject(bytes.data(), static_cast<int>(bytes.size()));
}

// The /Encrypt dictionary of a case, nested dictionaries made from the paths.
PDF::CObjectPtr EncryptOf(TCase const& c)
{
    // Each entry starts again from the top dictionary and walks down its path, making the
    // dictionaries that are not there yet. Each call builds a new tree, so a test may change the
    // result without touching the fixture or another test.
    PDF::CObjectPtr dict = new PDF::CDictionaryObject();
    for (auto const& e : c.entries) {
        PDF::CObjectPtr parent = dict;
        std::string path = e.path;
        // Takes off one name per round: CF/StdCF/CFM goes down through CF and StdCF and leaves CFM
        // as the key for the value. A path without a slash skips the loop and lands in the top
        // dictionary.
        for (size_t slash; (slash = path.find('/')) != std::string::npos; path = path.substr(slash + 1)) {
            std::string const key = path.substr(0, slash);
            PDF::CObjectPtr child = parent->GetEntry(key.c_str());
            // A dictionary that an earlier entry made is reused, so CF/StdCF/CFM and
            // CF/StdCF/Length end up side by side and do not replace each other.
            if (!child->IsDictionary()) {
                child = new PDF::CDictionaryObject();
                // The child is attached first and filled afterwards, which works only as long as
                // the parent holds this same object.
                parent->AddEntry(key.c_str(), child);
            }
            parent = child;
        }
        // The text is turned into the object type that the script named. Integers are read as 64
        // bits, which leaves room for a /P written as an unsigned 32-bit number. A type not tested
        // for here is taken as hexadecimal bytes.
        PDF::CObjectPtr value;
        if (e.type == "int")
            value = new PDF::CIntegerObject(std::stoll(e.value));
        else if (e.type == "name")
            value = Name(e.value.c_str());
        else if (e.type == "bool")
            value = new PDF::CBooleanObject(e.value == "true");
        else
            value = Bytes(FromHex(e.value));
        parent->AddEntry(path.c_str(), value);
    }
    return dict;
}

PDF::CString StringOf(TBytes const& bytes)
{
    PDF::CString s;
    if (!bytes.empty())
        s.Copy(bytes.data(), static_cast<unsigned long>(bytes.size()));
    return s;
}

// Copies by length, not up to a zero byte, so binary values stay whole. An empty string gives an
// empty vector without using its data pointer.
TBytes BytesOf(PDF::CString const& s)
{
    return s.GetLength() > 0 ? TBytes(s.GetData(), s.GetData() + s.GetLength()) : TBytes();
}

// A password from UTF-8 text, as a caller of the API hands it in (UTF-16).
PDF::CTextString Password(std::string const& utf8)
{
    // A UTF-8 byte yields at most one UTF-16 unit, so the byte count plus one for the terminator
    // is enough: "pässwörd" has 10 bytes and needs 8 units and the end.
    std::vector<unsigned short> units(utf8.size() + 1);
    // Text that does not convert gives the empty password, just like empty text, so a typing error
    // in a test password shows as a failed authentication.
    if (utf8.empty() || UTF8_to_UTF16(utf8.c_str(), static_cast<size_t>(-1), units.data(), units.size()) == 0)
        return PDF::CTextString();
    return PDF::CTextString(units.data());
}

using CRecordingContext = vorlex_test::CCodeContext;

// Makes the handler of a fixture through the factory, as reading a file would, and expects no
// error code on the way. The handler is not authenticated yet. A refusal gives null, which is why
// callers assert on the result before they use it.
std::unique_ptr<PDF::CStandardSecurityHandler> Open(TCase const& c)
{
    CRecordingContext context;
    std::unique_ptr<PDF::CSecurityHandler> handler(
        PDF::CSecurityHandler::CreateHandler(EncryptOf(c), StringOf(c.id), &context));
    EXPECT_TRUE(context.m_codes.empty()) << c.name;
    EXPECT_NE(handler, nullptr) << c.name;
    return std::unique_ptr<PDF::CStandardSecurityHandler>(
        dynamic_cast<PDF::CStandardSecurityHandler*>(handler.release()));
}

// Copies the key bytes, so the result keeps its value when a later Authenticate changes or clears
// the key of the handler.
TBytes KeyOf(PDF::CSecurityHandler const& handler)
{
    return TBytes(handler.GetKey(), handler.GetKey() + handler.GetKeyLength());
}

// Decrypts with the object numbers of the part, not with the current object of the handler. The
// handler has to be authenticated or have its key set before.
TBytes DecryptStream(PDF::CSecurityHandler& handler, TPart const& part)
{
    CObjectPtr<CByteStream> raw = new CByteStream(part.raw);
    CObjectPtr<RUV::IBasicStream<unsigned char>> plain = handler.CreateDecryptedStream(raw.get(), part.nObj, part.nGen);
    EXPECT_NE(plain.get(), nullptr);
    // A handler that returned its source would hand out ciphertext as if it were plain, so the two
    // pointers must differ.
    EXPECT_NE(plain.get(), static_cast<RUV::IBasicStream<unsigned char>*>(raw.get())) << "a decrypting stream";
    // 1000 is not a multiple of the 16-byte AES block, so reads end inside blocks and the filter
    // must carry the rest over. After a null stream the result is empty, since the failed check
    // above does not stop the function.
    return plain ? ReadAllBytes(plain.get(), 1000) : TBytes();
}

// Collects what the library logs on "rudadu" at level error.
struct CErrorLog : vorlex_test::CLogCapture {
    CErrorLog() : vorlex_test::CLogCapture({"rudadu"}, RUV::Logging::error) {}

    // Whether one message is the text.
    bool Has(std::string const& text) const
    {
        // Compares whole messages, so a test fails when the wording changes or text is added
        // around it.
        std::vector<std::string> const messages = Messages();
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }
};

// --- Reading files encrypted by qpdf -------------------------------------------------------

TEST(StandardSecurity, FixturesWereMade)
{
    // Asserted by number because the other tests loop over Cases: if the tools were missing and
    // the list empty, those loops would pass without checking anything.
    ASSERT_EQ(Cases().size(), 11u) << "qpdf and python3 make the fixtures";
    for (auto const& c : Cases()) {
        EXPECT_FALSE(c.key.empty()) << c.name;
        EXPECT_EQ(c.streams.size(), 2u) << c.name;
    }
}

TEST(StandardSecurity, UserAndOwnerPasswordsGiveQpdfsKey)
{
    for (auto const& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto handler = Open(c);
        ASSERT_NE(handler, nullptr);
        EXPECT_TRUE(handler->OnIsValid());
        EXPECT_FALSE(handler->IsAuthenticated());

        // Starts as true so that the false expected below must have been written by Authenticate.
        // The owner call then has to turn it back to true. The same handler takes all the
        // attempts, which shows that one result does not depend on the state left by the last.
        bool bOwner = true;
        ASSERT_TRUE(handler->Authenticate(Password(c.user), &bOwner));
        EXPECT_FALSE(bOwner);
        EXPECT_TRUE(handler->IsAuthenticated());
        EXPECT_EQ(Hex(KeyOf(*handler)), Hex(c.key));

        ASSERT_TRUE(handler->Authenticate(Password(c.owner), &bOwner));
        EXPECT_TRUE(bOwner);
        EXPECT_EQ(Hex(KeyOf(*handler)), Hex(c.key));
        // The owner flag is optional: a null pointer is accepted and the password is still tested.
        EXPECT_TRUE(handler->Authenticate(Password(c.owner), nullptr));

        // The prefix keeps the wrong password different from the right one, also where the user
        // password is empty.
        EXPECT_FALSE(handler->Authenticate(Password("wrong" + c.user), &bOwner));
        EXPECT_FALSE(handler->IsAuthenticated());
        // The key length stays after a failure while the bytes are cleared: a 16-byte key is
        // expected to read as 32 zero digits.
        EXPECT_EQ(Hex(KeyOf(*handler)), std::string(2 * static_cast<size_t>(handler->GetKeyLength()), '0'))
            << "a failed attempt leaves no key behind";
    }
}

TEST(StandardSecurity, StringsAndStreamsDecryptAsQpdfDecryptsThem)
{
    for (auto const& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto handler = Open(c);
        ASSERT_NE(handler, nullptr);
        ASSERT_TRUE(handler->Authenticate(Password(c.user), nullptr));
        // Strings are decrypted with the key of the current object, so the object of the title has
        // to be set first. Streams get their numbers as arguments in DecryptStream.
        handler->SetObject(c.title.nObj, c.title.nGen);
        PDF::CString plain;
        handler->Decrypt(StringOf(c.title.raw), plain);
        EXPECT_EQ(BytesOf(plain), c.title.plain);
        for (auto const& part : c.streams) {
            SCOPED_TRACE(part.role);
            // With clear metadata the stored bytes are already the plain ones. Running them
            // through the cipher would garble them, so the test compares the two directly and
            // skips decryption.
            if (part.role == "metadata" && !handler->GetEncryptMetadata()) {
                EXPECT_EQ(part.raw, part.plain) << "stored in the clear";
                continue;
            }
            EXPECT_EQ(DecryptStream(*handler, part), part.plain);
        }
        // The stream keys did not change the current object.
        EXPECT_EQ(handler->GetObjNumber(), c.title.nObj);
    }
}

TEST(StandardSecurity, ParametersOfTheFixtures)
{
    // Key lengths are in bytes, so 5 stands for 40 bits. The two 256-bit forms share /V 5 and
    // AESV3 and differ only in the revision, which decides how passwords are hashed.
    struct {
        char const* szCase;
        int nV, nR, nKey;
        char const* szMethod;
        bool bEncryptMetadata;
    } const expected[] = {
        {"rc4-40", 1, 2, 5, "V2", true},
        {"rc4-128", 2, 3, 16, "V2", true},
        {"aes-128", 4, 4, 16, "AESV2", true},
        {"aes-128-clear-metadata", 4, 4, 16, "AESV2", false},
        {"aes-256", 5, 6, 32, "AESV3", true},
        {"aes-256-r5", 5, 5, 32, "AESV3", true},
        {"aes-256-clear-metadata", 5, 6, 32, "AESV3", false},
    };
    for (auto const& e : expected) {
        SCOPED_TRACE(e.szCase);
        auto handler = Open(Case(e.szCase));
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->GetV(), e.nV);
        EXPECT_EQ(handler->GetR(), e.nR);
        EXPECT_EQ(handler->GetKeyLength(), e.nKey);
        EXPECT_STREQ(handler->GetStringAlgorithm()->GetName(), e.szMethod);
        EXPECT_STREQ(handler->GetStreamAlgorithm()->GetName(), e.szMethod);
        EXPECT_EQ(handler->GetEncryptMetadata(), e.bEncryptMetadata);
    }
    // Restricted permissions: print, modify, extract and annotate refused.
    auto restricted = Open(Case("aes-256-restricted"));
    ASSERT_NE(restricted, nullptr);
    // The fixture gives /P as signed decimal text, and the handler has to report the same signed
    // number.
    EXPECT_EQ(restricted->GetP(), std::stoi(Case("aes-256-restricted").Entry("P")));
    EXPECT_EQ(restricted->GetPermissions() & (4 | 8 | 16 | 32 | 2048), 0);
    // 0xF3C is 3900, the sum of the eight permission bits. The mask removes the high bits that are
    // set in a negative /P: -4 gives 3900, all allowed, and -3904 gives 0.
    EXPECT_EQ(restricted->GetPermissions(), restricted->GetP() & 0xF3C);
    auto rc4 = Open(Case("rc4-40"));
    ASSERT_NE(rc4, nullptr);
    EXPECT_EQ(rc4->GetPermissions() & (4 | 8), 0);
}

TEST(StandardSecurity, PasswordForms)
{
    // The empty user password of a file with only an owner password.
    auto empty = Open(Case("aes-128-empty-user"));
    ASSERT_NE(empty, nullptr);
    bool bOwner = true;
    // A default text string is the empty password. It must count as the user's, so the flag that
    // was set to true has to come back false.
    EXPECT_TRUE(empty->Authenticate(PDF::CTextString(), &bOwner));
    EXPECT_FALSE(bOwner);

    // Non-ASCII passwords: PDFDocEncoding for revision 4, UTF-8 for revision 6; the forms
    // of the text as 8-bit bytes match too.
    for (char const* szCase : {"aes-128-latin", "aes-256-unicode"}) {
        TCase const& c = Case(szCase);
        auto handler = Open(c);
        ASSERT_NE(handler, nullptr);
        EXPECT_TRUE(handler->Authenticate(Password(c.user), &bOwner)) << szCase;
        EXPECT_FALSE(bOwner);
        EXPECT_TRUE(handler->Authenticate(Password(c.owner), &bOwner)) << szCase;
        EXPECT_TRUE(bOwner);
        EXPECT_EQ(Hex(KeyOf(*handler)), Hex(c.key));
    }
    // A revision 4 password given as its PDFDocEncoding bytes (a text string read from a
    // file) matches as well.
    TCase const& latin = Case("aes-128-latin");
    auto handler = Open(latin);
    ASSERT_NE(handler, nullptr);
    // Takes the password to PDFDocEncoding and makes a text string from those bytes, so the
    // handler meets the 8-bit form and not UTF-16. The revision 4 hash works on these same bytes,
    // hence the match.
    PDF::CString const docBytes = Password(latin.user).GetPDFDocEncodedString();
    EXPECT_TRUE(handler->Authenticate(PDF::CTextString(docBytes), nullptr));
    // Case matters.
    EXPECT_FALSE(handler->Authenticate(Password("PÄSSWÖRD"), nullptr));
}

// A file whose password bytes are the UTF-8 form (what a UTF-8 desktop writes for
// revisions 2 to 4) opens with the text through its form in the process locale.
TEST(StandardSecurity, LocalePasswordForm)
{
    char const* szOld = std::setlocale(LC_CTYPE, nullptr);
    // A copy, because the text that setlocale returns may be overwritten by the next call, and the
    // old name is needed to restore the locale.
    std::string const old = szOld ? szOld : "C";
    // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        GTEST_SKIP() << "no UTF-8 locale";
    std::string const utf8 = "pässwörd";
    PDF::CString raw;
    // The password is made of the 10 UTF-8 bytes and not of the 8 characters, so the handler made
    // from it hashes the bytes a UTF-8 terminal would have passed.
    raw.Copy(reinterpret_cast<unsigned char const*>(utf8.data()), static_cast<unsigned long>(utf8.size()));
    PDF::CTextString const password{raw};
    PDF::CStandardSecurityHandler made(PDF::CString(), password, password, -1, 128, "AESV2", "AESV2");
    PDF::CStandardSecurityHandler reader(made.CreateDictionary(), PDF::CString());
    // Authentication must run while the UTF-8 locale is set, since that is what turns the
    // characters back into those 10 bytes. The result is kept and checked after the locale is
    // restored, so the other tests see the old one.
    bool const bMatch = reader.Authenticate(Password(utf8), nullptr);
    std::setlocale(LC_CTYPE, old.c_str());
    EXPECT_TRUE(bMatch);
    EXPECT_EQ(KeyOf(reader), KeyOf(made));
}

TEST(StandardSecurity, Revision6OwnerHashWithBadPermsFallsBackToUser)
{
    // One password for both: the owner hash matches, but a damaged /OE gives a key that
    // fails the /Perms test, so the password is then tried, and accepted, as the user's.
    PDF::CString const id = StringOf(RandomBytes(16, 30));
    PDF::CStandardSecurityHandler made(id, Password("same"), Password("same"), -1, 256, "AESV3", "AESV3");
    ASSERT_TRUE(made.OnIsValid());
    PDF::CObjectPtr dict = made.CreateDictionary();
    TBytes oe = BytesOf(made.GetOE());
    // One changed bit in the encrypted file key is enough to decrypt it to another key. The owner
    // hash lies in /O and still matches, so the failure comes only at the /Perms test.
    oe[0] ^= 1;
    dict->AddEntry("OE", Bytes(oe));
    PDF::CStandardSecurityHandler handler(dict, id);
    bool bOwner = true;
    EXPECT_TRUE(handler.Authenticate(Password("same"), &bOwner));
    EXPECT_FALSE(bOwner);
    EXPECT_EQ(KeyOf(handler), KeyOf(made));

    // Damaged /Perms: no password opens the file.
    dict = made.CreateDictionary();
    // The dictionary was made anew, so /OE is whole again and /Perms is the only damage. /Perms is
    // a single AES block, so changing one byte garbles all 16 after decryption, and neither the
    // user nor the owner path can confirm its key.
    TBytes perms = BytesOf(made.GetPerms());
    perms[10] ^= 0x55;
    dict->AddEntry("Perms", Bytes(perms));
    PDF::CStandardSecurityHandler damaged(dict, id);
    EXPECT_FALSE(damaged.Authenticate(Password("same"), nullptr));
}

TEST(StandardSecurity, ShortPermsIsRefusedNotOverRead)
{
    TCase const& c = Case("aes-256");
    // Lengths from nothing to one byte short of the 16-byte block. Each must be refused before
    // /Perms is decrypted, because a block read would go past the end of the string.
    for (size_t n : {size_t(0), size_t(1), size_t(8), size_t(15)}) {
        PDF::CObjectPtr dict = EncryptOf(c);
        dict->AddEntry("Perms", Bytes(RandomBytes(n, 31)));
        CRecordingContext context;
        std::unique_ptr<PDF::CSecurityHandler> handler(
            PDF::CSecurityHandler::CreateHandler(dict, StringOf(c.id), &context));
        EXPECT_EQ(handler, nullptr) << n;
        ASSERT_EQ(context.m_codes.size(), 1u);
        EXPECT_EQ(context.m_codes[0], 0x8041011Bu);
        // Built directly, the handler is not valid and no password matches.
        PDF::CStandardSecurityHandler direct(dict, StringOf(c.id));
        EXPECT_FALSE(direct.OnIsValid());
        EXPECT_EQ(direct.DescribeProblem(), "/Perms holds " + std::to_string(n) + " bytes, fewer than the 16 of /R 6");
        EXPECT_FALSE(direct.Authenticate(Password(c.user), nullptr));
    }
}

TEST(StandardSecurity, Revision2ComparesOnlyTheFirst16BytesOfU)
{
    TCase const& c = Case("rc4-40");
    PDF::CObjectPtr dict = EncryptOf(c);
    TBytes u = FromHex(c.Entry("U"));
    ASSERT_EQ(u.size(), 32u); // no fixture: reported by Case, nothing to change
    // XOR with a nonzero value changes each of the bytes 16 to 31, so a comparison of all 32 bytes
    // would fail here. The password still has to match and give the file key.
    for (size_t i = 16; i < 32; ++i)
        u[i] ^= 0xA5;
    dict->AddEntry("U", Bytes(u));
    PDF::CStandardSecurityHandler handler(dict, StringOf(c.id));
    EXPECT_TRUE(handler.Authenticate(Password(c.user), nullptr));
    EXPECT_EQ(Hex(KeyOf(handler)), Hex(c.key));
}

// Revision 3 with a key under 16 bytes: /O made with the whole MD5 digest in each of the
// 50 rounds (the letter of ISO 32000) instead of its first key-length bytes (what qpdf,
// poppler and MuPDF do, and what we write) still opens with the owner password.
TEST(StandardSecurity, OwnerKeyOfEitherReadingOfThe50Rounds)
{
    // 56 bits: the two readings differ only for a key shorter than the 16-byte MD5 digest. With 16
    // bytes the first key-length bytes would be the whole digest and the test would show nothing.
    int const nKey = 7;
    PDF::CString const id = StringOf(RandomBytes(16, 60));
    auto md5 = [](TBytes const& data) {
        RUV::CHashMD5 hash;
        TBytes digest(16);
        hash.Hash(data.data(), static_cast<unsigned long>(data.size()), digest.data());
        return digest;
    };
    // Appends all 32 padding bytes and then cuts to 32, which covers each length: "owner" keeps
    // its 5 bytes and takes 27 of padding, and a password of 32 bytes or more loses its tail and
    // takes none.
    auto pad = [](std::string const& password) {
        TBytes padded(password.begin(), password.end());
        padded.insert(padded.end(), PDF::padding_string, PDF::padding_string + 32);
        padded.resize(32);
        return padded;
    };
    TBytes key = md5(pad("owner"));
    for (int i = 0; i < 50; ++i)
        key = md5(key);
    // Cut only after the 50 rounds, so each round hashed all 16 bytes. Cutting inside the loop
    // would give the other reading, the one that the handler uses when it writes.
    key.resize(nKey);
    TBytes o = pad("user");
    // Twenty RC4 passes over the padded user password. Each byte of the key is XORed with the pass
    // number, so pass 0 uses the key itself. A new cipher object in each pass starts the key
    // stream from its beginning.
    for (int round = 0; round < 20; ++round) {
        TBytes roundKey = key;
        for (auto& b : roundKey)
            b = static_cast<unsigned char>(b ^ round);
        PDF::CRC4CryptAlgorithm rc4;
        ASSERT_TRUE(rc4.SetEncryptKey(roundKey.data(), nKey));
        rc4.Encrypt(o.data(), o.data(), 32);
    }
    PDF::CObjectPtr dict = new PDF::CDictionaryObject();
    dict->AddEntry("Filter", Name("Standard"));
    dict->AddEntry("V", new PDF::CIntegerObject(2));
    dict->AddEntry("R", new PDF::CIntegerObject(3));
    dict->AddEntry("Length", new PDF::CIntegerObject(nKey * 8));
    // Stored unsigned by some writers: the same 32 bits as -4.
    dict->AddEntry("P", new PDF::CIntegerObject(4294967292LL));
    dict->AddEntry("O", Bytes(o));
    dict->AddEntry("U", Bytes(TBytes(32, 0)));
    // /U is computed from the file key, which depends on /O, /P, the key length and the id. So one
    // handler takes these from the dictionary and computes /U with Alg5, and a second one reads
    // the finished dictionary.
    PDF::CStandardSecurityHandler maker(dict, id);
    EXPECT_EQ(maker.GetP(), -4);
    unsigned char u[32];
    ASSERT_TRUE(maker.Alg5(StringOf({'u', 's', 'e', 'r'}), u));
    dict->AddEntry("U", Bytes(TBytes(u, u + 32)));
    PDF::CStandardSecurityHandler reader(dict, id);
    ASSERT_TRUE(reader.OnIsValid());
    bool bOwner = false;
    EXPECT_TRUE(reader.Authenticate(Password("user"), &bOwner));
    EXPECT_FALSE(bOwner);
    // The owner password is used to recover the user password from /O, and the file key comes from
    // that. The key of the user's login is therefore kept and must come out again.
    TBytes const fileKey = KeyOf(reader);
    EXPECT_TRUE(reader.Authenticate(Password("owner"), &bOwner));
    EXPECT_TRUE(bOwner);
    EXPECT_EQ(KeyOf(reader), fileKey);
}

// The whole path: a file opened, authenticated, its strings and streams read decrypted.
TEST(StandardSecurity, EncryptedFilesOpenThroughTheFile)
{
    for (auto const& c : Cases()) {
        SCOPED_TRACE(c.name);
        // The loop has called Cases already, so the script has written this file. Its name is that
        // of the case.
        std::string const path = TempPath((c.name + ".pdf").c_str());
        // Declared before the file, which gets a pointer to it, so that the context is destroyed
        // after the file.
        CRecordingContext context;
        PDF::CFile file(&context);
        CObjectPtr<RUV::CFileStream> input = new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead);
        ASSERT_TRUE(file.Open(input.get(), false));
        EXPECT_TRUE(file.IsEncrypted());
        EXPECT_FALSE(file.Authenticate(Password("not" + c.user)));
        // Looks for the code anywhere in the list, so other codes reported while the file was
        // opened do not matter. The right password is then tried on the same file, which shows
        // that a failed attempt can be repeated.
        EXPECT_NE(std::find(context.m_codes.begin(), context.m_codes.end(), 0x80410112u), context.m_codes.end());
        ASSERT_TRUE(file.Authenticate(Password(c.user)));
        ASSERT_NE(file.GetHandler(), nullptr);
        EXPECT_EQ(Hex(KeyOf(*file.GetHandler())), Hex(c.key));
        EXPECT_EQ(BytesOf(file.GetInfoObject()->GetEntry("Title")->GetStringValue()), c.title.plain);
        PDF::CObjectPtr const root = file.GetRootObject();
        // Same order as the streams of the fixture: content, then metadata. In files with clear
        // metadata the same call has to give the stored bytes without running the cipher over
        // them.
        PDF::CObjectPtr const streams[] = {root["Pages"]["Kids"][0]["Contents"], root->GetEntry("Metadata")};
        for (size_t i = 0; i < 2; ++i) {
            PDF::CByteStreamPtr decoded = streams[i]->GetDecodedStream();
            ASSERT_TRUE(decoded.IsValid()) << c.streams[i].role;
            EXPECT_EQ(ReadAllBytes(decoded.get(), 4096), c.streams[i].plain) << c.streams[i].role;
        }
    }
}

// Who opened the file, and a copy of its handler for a new file encrypted as it is.
TEST(StandardSecurity, OwnerAuthenticationAndTheCopyForANewFile)
{
    for (auto const& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto handler = Open(c);
        ASSERT_NE(handler, nullptr);
        EXPECT_FALSE(handler->IsOwnerAuthenticated());
        ASSERT_TRUE(handler->Authenticate(Password(c.user), nullptr));
        // This tells more than the flag Authenticate writes: the user path is taken, yet the
        // password counts as the owner's too if both are equal. The handler therefore tests it as
        // owner as well, and the next check makes sure that this test did not replace the key.
        EXPECT_EQ(handler->IsOwnerAuthenticated(), c.user == c.owner);
        EXPECT_EQ(Hex(KeyOf(*handler)), Hex(c.key)) << "the owner test leaves the user's key";
        ASSERT_TRUE(handler->Authenticate(Password(c.owner), nullptr));
        EXPECT_TRUE(handler->IsOwnerAuthenticated());
        // A failed attempt also takes back the owner state of the successful one before it.
        EXPECT_FALSE(handler->Authenticate(Password("wrong" + c.owner), nullptr));
        EXPECT_FALSE(handler->IsOwnerAuthenticated());

        std::string const path = TempPath((c.name + ".pdf").c_str());
        CRecordingContext context;
        PDF::CFile file(&context);
        CObjectPtr<RUV::CFileStream> input = new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead);
        ASSERT_TRUE(file.Open(input.get(), false));
        // The copy takes over a key that only exists after authentication, so before that there is
        // nothing to copy and the result is null.
        EXPECT_EQ(PDF::CStandardSecurityHandler::CreateCopy(&file), nullptr) << "not authenticated yet";
        ASSERT_TRUE(file.Authenticate(Password(c.user)));
        std::unique_ptr<PDF::CStandardSecurityHandler> const copy = PDF::CStandardSecurityHandler::CreateCopy(&file);
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->IsValid());
        EXPECT_EQ(Hex(KeyOf(*copy)), Hex(c.key));
        EXPECT_EQ(copy->IsOwnerAuthenticated(), c.user == c.owner);
        // What the new file's /Encrypt holds: the values that give these passwords this key.
        PDF::CObjectPtr const written = copy->CreateDictionary();
        PDF::CObjectPtr const read = file.GetEncryptDictionary();
        // Entries that a revision does not have, such as /OE below revision 5, come out empty on
        // both sides and compare equal.
        for (char const* szKey : {"O", "U", "OE", "UE", "Perms"})
            EXPECT_EQ(BytesOf(written->GetEntry(szKey)->GetStringValue()), BytesOf(read->GetEntry(szKey)->GetStringValue()))
                << szKey;
        for (char const* szKey : {"P", "R", "V"})
            EXPECT_EQ(written->GetEntry(szKey)->GetIntegerValue(), read->GetEntry(szKey)->GetIntegerValue()) << szKey;
        // Metadata is clear only where the entry is a boolean and false. A missing entry counts as
        // true, the default of the format.
        bool const bClearMetadata = read->GetEntry("EncryptMetadata")->IsBoolean() &&
                                    !read->GetEntry("EncryptMetadata")->GetBooleanValue();
        // The entry is written only when it differs from the default and the revision is at least
        // 4, where it has a meaning. So its mere presence is checked against the value read.
        EXPECT_EQ(written->GetEntry("EncryptMetadata")->IsBoolean(), bClearMetadata && copy->GetR() >= 4);
        // The id of the old file is passed on, because up to revision 4 it is part of the key
        // derivation. The copied values give the same key only together with that id.
        PDF::CStandardSecurityHandler reader(written, file.GetFirstID());
        ASSERT_TRUE(reader.Authenticate(Password(c.owner), nullptr));
        EXPECT_EQ(Hex(KeyOf(reader)), Hex(c.key));
    }
}

// --- Choosing and refusing handlers --------------------------------------------------------

TEST(SecurityHandler, RefusedDictionaries)
{
    TCase const& aes = Case("aes-128");
    struct {
        char const* szWhat;
        // Changes applied to the valid AES-128 dictionary, one defect per case. A null object
        // means that the entry is deleted, as in the case without a filter.
        std::vector<std::pair<char const*, PDF::CObjectPtr>> changes;
        TPDFErrorCode code; // 0: accepted
        // The standard handler's refusal names the entry that is wrong.
        char const* szProblem = "";
    } const cases[] = {
        {"as made", {}, 0},
        {"V 3", {{"V", new PDF::CIntegerObject(3)}}, 0x8041011B,
         "/V 3 is no version of the standard security handler (1, 2, 4 or 5)"},
        {"V 0", {{"V", new PDF::CIntegerObject(0)}, {"R", new PDF::CIntegerObject(2)}}, 0x8041011B,
         "/V 0 is no version of the standard security handler (1, 2, 4 or 5)"},
        {"R 3 with V 4", {{"R", new PDF::CIntegerObject(3)}}, 0x8041011B, "/R 3 does not go with /V 4, which takes /R 4"},
        {"R 2 with V 4", {{"R", new PDF::CIntegerObject(2)}}, 0x8041011B, "/R 2 does not go with /V 4, which takes /R 4"},
        {"public key s5", {{"Filter", Name("Adobe.PubSec")}, {"SubFilter", Name("adbe.pkcs7.s5")}}, 0x80410119},
        {"public key s3", {{"Filter", Name("Adobe.PubSec")}, {"SubFilter", Name("adbe.pkcs7.s3")}}, 0x80410119},
        {"other sub-filter", {{"Filter", Name("Adobe.PubSec")}, {"SubFilter", Name("adbe.x509")}}, 0x80410118},
        {"other filter", {{"Filter", Name("Other")}}, 0x80410118},
        {"no filter", {{"Filter", PDF::CObjectPtr()}}, 0x80410118},
        {"identity string filter", {{"StrF", Name("Identity")}}, 0x8041011B,
         "/StrF and /StmF name crypt filters of different or unknown methods"},
        {"unknown method", {{"StmF", Name("Missing")}}, 0x8041011B,
         "/StrF and /StmF name crypt filters of different or unknown methods"},
        {"length 40 with V 4", {{"Length", new PDF::CIntegerObject(40)}}, 0x8041011B,
         "a key of 40 bits (/Length) does not go with /V 4"},
        {"short O", {{"O", Bytes(RandomBytes(31, 1))}}, 0x8041011B, "/O holds 31 bytes, fewer than the 32 of /R 4"},
        {"short U", {{"U", Bytes(RandomBytes(20, 2))}}, 0x8041011B, "/U holds 20 bytes, fewer than the 32 of /R 4"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szWhat);
        // Built anew for each case, so one defect does not carry over to the next. The first case
        // changes nothing and shows that the base is accepted, so each refusal is due to its
        // change.
        PDF::CObjectPtr dict = EncryptOf(aes);
        for (auto const& change : c.changes) {
            if (change.second)
                dict->AddEntry(change.first, change.second);
            else
                dict->DeleteEntry(change.first);
        }
        CRecordingContext context;
        std::unique_ptr<PDF::CSecurityHandler> handler(
            PDF::CSecurityHandler::CreateHandler(dict, StringOf(aes.id), &context));
        if (c.code == 0) {
            EXPECT_NE(handler, nullptr);
            EXPECT_TRUE(context.m_codes.empty());
        } else {
            EXPECT_EQ(handler, nullptr);
            // Exactly one code: a refusal must not be reported twice, once by the factory and once
            // by the handler.
            ASSERT_EQ(context.m_codes.size(), 1u);
            EXPECT_EQ(context.m_codes[0], c.code);
        }
        // The other codes concern the choice of the handler by /Filter and /SubFilter, before the
        // entries of the standard handler count. So the problem text is compared for this code
        // only.
        if (c.code == 0x8041011B) {
            EXPECT_EQ(PDF::CStandardSecurityHandler(dict, StringOf(aes.id)).DescribeProblem(), c.szProblem);
        }
    }
    // Mixed methods: an AESV2 filter for streams, a V2 filter for strings.
    PDF::CObjectPtr mixed = EncryptOf(aes);
    PDF::CObjectPtr rc4Filter = new PDF::CDictionaryObject();
    rc4Filter->AddEntry("CFM", Name("V2"));
    // The new filter is put next to the one for AES, and only /StrF is pointed at it. /StmF keeps
    // AESV2, so both names are valid and the difference between them is what is refused.
    mixed->GetEntry("CF")->AddEntry("RC4CF", rc4Filter);
    mixed->AddEntry("StrF", Name("RC4CF"));
    CRecordingContext context;
    EXPECT_EQ(PDF::CSecurityHandler::CreateHandler(mixed, StringOf(aes.id), &context), nullptr);
    EXPECT_EQ(context.m_codes, std::vector<TPDFErrorCode>{0x8041011Bu});
    // Not a dictionary: nothing to say.
    CRecordingContext quiet;
    EXPECT_EQ(PDF::CSecurityHandler::CreateHandler(PDF::CObjectPtr(), PDF::CString(), &quiet), nullptr);
    EXPECT_EQ(PDF::CSecurityHandler::CreateHandler(Name("Standard"), PDF::CString(), &quiet), nullptr);
    EXPECT_TRUE(quiet.m_codes.empty());
}

TEST(SecurityHandler, KeyLengthAndMethodsFromTheDictionary)
{
    struct {
        char const* szWhat;
        int nV;
        int nLength; // 0: no /Length
        bool bCF;
        int nKey;
        char const* szMethod;
    } const cases[] = {
        {"V 1 ignores /Length", 1, 128, false, 5, "V2"},
        {"V 2 40 bits by default", 2, 0, false, 5, "V2"},
        {"V 2 56 bits", 2, 56, false, 7, "V2"},
        {"V 4 without crypt filters is RC4", 4, 128, false, 16, "V2"},
        // /Length is optional outside V 2 and 3.
        {"V 4 without /Length", 4, 0, true, 16, "AESV2"},
        {"V 5 without /Length", 5, 0, true, 32, "AESV3"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szWhat);
        PDF::CObjectPtr dict = new PDF::CDictionaryObject();
        dict->AddEntry("Filter", Name("Standard"));
        dict->AddEntry("V", new PDF::CIntegerObject(c.nV));
        // A length of 0 leaves the entry out, to test the default for each version.
        if (c.nLength)
            dict->AddEntry("Length", new PDF::CIntegerObject(c.nLength));
        if (c.bCF) {
            PDF::CObjectPtr stdCF = new PDF::CDictionaryObject();
            stdCF->AddEntry("CFM", Name(c.nV == 5 ? "AESV3" : "AESV2"));
            PDF::CObjectPtr cf = new PDF::CDictionaryObject();
            cf->AddEntry("StdCF", stdCF);
            dict->AddEntry("CF", cf);
            dict->AddEntry("StrF", Name("StdCF"));
            dict->AddEntry("StmF", Name("StdCF"));
        }
        // The dictionary has no /R, /O or /U, so validity is not tested here. The key length and
        // the methods must be known from the construction alone: /V 1 stays at 5 bytes although
        // /Length says 128, and /V 2 with 56 bits gives 7.
        PDF::CStandardSecurityHandler handler(dict, PDF::CString());
        EXPECT_EQ(handler.GetKeyLength(), c.nKey);
        ASSERT_NE(handler.GetStringAlgorithm(), nullptr);
        EXPECT_STREQ(handler.GetStringAlgorithm()->GetName(), c.szMethod);
        EXPECT_STREQ(handler.GetStreamAlgorithm()->GetName(), c.szMethod);
    }
}

// The crypt filter factory over /CF, /StrF and /StmF.
TEST(SecurityHandler, CryptAlgorithmFromDictionary)
{
    // Four filters: A names a method, N has None, B has a /CFM that is not a name, and X is not a
    // dictionary at all. Each is then selected through /StmF.
    PDF::CObjectPtr dict = new PDF::CDictionaryObject();
    PDF::CObjectPtr cf = new PDF::CDictionaryObject();
    PDF::CObjectPtr aesCF = new PDF::CDictionaryObject();
    aesCF->AddEntry("CFM", Name("AESV2"));
    PDF::CObjectPtr noneCF = new PDF::CDictionaryObject();
    noneCF->AddEntry("CFM", Name("None"));
    PDF::CObjectPtr badCF = new PDF::CDictionaryObject();
    badCF->AddEntry("CFM", new PDF::CIntegerObject(1));
    cf->AddEntry("A", aesCF);
    cf->AddEntry("N", noneCF);
    cf->AddEntry("B", badCF);
    cf->AddEntry("X", new PDF::CIntegerObject(1));
    dict->AddEntry("CF", cf);
    struct {
        // Two outcomes must stay apart. A name that leads to no usable method gives no algorithm.
        // A /StmF that is absent or not a name gives RC4, as for files from before crypt filters.
        PDF::CObjectPtr value; // of /StmF; empty: absent
        char const* szName; // null: no algorithm
    } const cases[] = {
        {Name("A"), "AESV2"},        {Name("N"), nullptr},
        {Name("B"), nullptr},        {Name("X"), nullptr},
        {Name("Identity"), nullptr}, {Name("Missing"), nullptr},
        {PDF::CObjectPtr(), "V2"},   {new PDF::CIntegerObject(3), "V2"},
    };
    for (auto const& c : cases) {
        if (c.value)
            dict->AddEntry("StmF", c.value);
        else
            dict->DeleteEntry("StmF");
        std::unique_ptr<PDF::CCryptAlgorithm> algorithm(PDF::CCryptAlgorithm::Create(dict, "StmF"));
        if (c.szName) {
            ASSERT_NE(algorithm, nullptr);
            EXPECT_STREQ(algorithm->GetName(), c.szName);
        } else {
            EXPECT_EQ(algorithm, nullptr);
        }
    }
    // Without an entry name there is nothing to look up, so the result is null and not the RC4
    // default.
    EXPECT_EQ(PDF::CCryptAlgorithm::Create(dict, nullptr), nullptr);
    // Without /CF every entry means RC4.
    std::unique_ptr<PDF::CCryptAlgorithm> rc4(PDF::CCryptAlgorithm::Create(PDF::CObjectPtr(), "StrF"));
    ASSERT_NE(rc4, nullptr);
    EXPECT_STREQ(rc4->GetName(), "V2");
}

// A handler whose key and object are set by hand, for the per-object keys and strings;
// with the base's constructors for the parameters it reads.
class CTestHandler : public PDF::CSecurityHandler {
public:
    CTestHandler(int nBits, char const* szStrF, char const* szStmF) : CSecurityHandler(nBits, szStrF, szStmF) { }
    explicit CTestHandler(PDF::CObjectPtr const& encrypt) : CSecurityHandler(encrypt) { }
    CTestHandler(int nBits, char const* szMethod, TBytes const& key) : CSecurityHandler(nBits, szMethod, szMethod)
    {
        // Copies at most 32 bytes, the length of an AES-256 key. An empty key copies nothing.
        std::memcpy(m_key, key.data(), std::min<size_t>(key.size(), 32));
        // Authentication is what normally supplies the key. Here the key is set by hand, so the
        // state has to be set with it.
        m_bAuthenticated = true;
    }
    PDF::CObjectPtr CreateObject(PDF::CFile*) override { return PDF::CObjectPtr(); }
    bool Authenticate(PDF::CTextString const&, bool*) override { return true; }
};

TEST(SecurityHandler, NewEncryptionParameters)
{
    // Expected parameters also for sets that are not valid: version and key length are filled in
    // before the sets are judged. A null method counts as RC4, so null with "RC4" is valid, and
    // AESV3 takes 32 bytes even if 40 bits are asked for.
    struct {
        int nBits;
        char const* szStrF;
        char const* szStmF;
        int nV, nKey;
        bool bValid;
    } const cases[] = {
        {40, "V2", "V2", 1, 5, true},         {128, "V2", "V2", 2, 16, true},
        {56, nullptr, "RC4", 2, 7, true},     {128, "AESV2", "AESV2", 4, 16, true},
        {256, "AESV3", "AESV3", 5, 32, true}, {40, "AESV2", "AESV3", 5, 32, false},
        {128, "AESV2", "V2", 4, 16, false},   {128, "None", "None", 2, 16, false},
        {256, "V2", "V2", 2, 32, false},
    };
    for (auto const& c : cases) {
        CTestHandler base(c.nBits, c.szStrF, c.szStmF);
        EXPECT_EQ(base.GetV(), c.nV) << c.nBits;
        EXPECT_EQ(base.GetKeyLength(), c.nKey) << c.nBits;
        // The null method is replaced by an empty text, because writing a null char pointer to a
        // stream is undefined.
        EXPECT_EQ(base.OnIsValid(), c.bValid) << c.nBits << " " << (c.szStrF ? c.szStrF : "") << " " << c.szStmF;
    }
}

TEST(SecurityHandler, StringsOfTheCurrentObject)
{
    TBytes const key = RandomBytes(16, 40);
    for (char const* szMethod : {"V2", "AESV2"}) {
        SCOPED_TRACE(szMethod);
        CTestHandler handler(128, szMethod, key);
        handler.SetObject(12, 3);
        // Lengths on both sides of the 16-byte block. With AES the result has a 16-byte vector in
        // front and padding behind: 15 bytes become 32, 16 become 48 since a full block still gets
        // a block of padding, and 100 become 128.
        for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(100)}) {
            PDF::CString const plain = StringOf(RandomBytes(n, static_cast<unsigned>(n)));
            PDF::CString encrypted, back;
            handler.Encrypt(plain, encrypted);
            EXPECT_EQ(encrypted.GetLength(), handler.GetStringLength(static_cast<int>(n)));
            handler.Decrypt(encrypted, back);
            EXPECT_EQ(BytesOf(back), BytesOf(plain)) << n;
            // Another object has another key.
            handler.SetObject(13, 3);
            PDF::CString other;
            handler.Decrypt(encrypted, other);
            // An empty string may decrypt to an empty string under another key as well, so the
            // comparison says something only for n above 0.
            if (n > 0) {
                EXPECT_NE(BytesOf(other), BytesOf(plain)) << n;
            }
            // Back to the first object, because the next length is encrypted with the key of the
            // current object.
            handler.SetObject(12, 3);
        }
    }
    // AES: 16 bytes are a vector alone (empty string); fewer leave the output untouched.
    CTestHandler aes(128, "AESV2", key);
    // Filled beforehand so that an output set to empty can be told from one that was not written.
    PDF::CString out = "untouched";
    aes.Decrypt(StringOf(RandomBytes(16, 41)), out);
    EXPECT_TRUE(out.IsEmpty());
    out = "untouched";
    aes.Decrypt(StringOf(RandomBytes(15, 42)), out);
    EXPECT_EQ(out.ToStringView(), "untouched");
    // A padding count above 16 is logged and taken as 16.
    TBytes block(16, 0x11);
    // The last byte of the last block is the padding count: 0x42 is 66, more than the 16 that a
    // block can hold.
    block[15] = 0x42;
    {
        // Encrypted without padding: the last byte is the count the reader sees.
        std::unique_ptr<PDF::CCryptAlgorithm> raw(PDF::CCryptAlgorithm::Create("AESV2"));
        // The cipher takes its key from the handler for the current object, and Decrypt below does
        // the same. The object must therefore not change between the two.
        aes.SetObject(0, 0);
        ASSERT_EQ(raw->SetEncryptKey(&aes), 16);
        unsigned char iv[16];
        // Supplies the initialization vector, which must be the first 16 bytes of the encrypted
        // string, since Decrypt reads it from there.
        ASSERT_TRUE(raw->StartEncrypt(iv));
        TBytes encrypted(iv, iv + 16);
        // The vector and two blocks. With the count taken as 16 the second block is dropped whole,
        // so exactly the first block is left to compare.
        encrypted.resize(48);
        ASSERT_EQ(raw->Encrypt(block.data(), encrypted.data() + 16, 16), 16u);
        ASSERT_EQ(raw->Encrypt(block.data(), encrypted.data() + 32, 16), 16u);
        // Capture starts after the encryption, so the message found can only come from this
        // Decrypt.
        CErrorLog log;
        aes.Decrypt(StringOf(encrypted), out);
        EXPECT_EQ(BytesOf(out), block);
        EXPECT_TRUE(log.Has("Error in AES decrypt of string"));
    }
}

TEST(SecurityHandler, InvalidDecryptFilterIsNeverTheRawStream)
{
    CTestHandler handler(128, "AESV2", RandomBytes(16, 43));
    CObjectPtr<CByteStream> raw = new CByteStream(RandomBytes(64, 44));
    // The same handler and source succeed first, so the null results below are due to what is
    // changed in each call.
    CObjectPtr<RUV::IBasicStream<unsigned char>> good = handler.CreateDecryptedStream(raw.get(), 5, 0);
    EXPECT_NE(good.get(), nullptr);
    // A source that is not there cannot be decrypted: no stream rather than ciphertext.
    EXPECT_EQ(handler.CreateDecryptedStream(nullptr, 5, 0), nullptr);
    // A handler whose key cannot key the algorithm: no stream either.
    CTestHandler broken(0, "V2", {});
    EXPECT_EQ(broken.CreateDecryptedStream(raw.get(), 5, 0), nullptr);
    // The calls above were for object 5, and the current object was never set, so it must still be
    // 0.
    EXPECT_EQ(handler.GetObjNumber(), 0) << "the current object is left as it was";
}

TEST(SecurityHandler, EncryptFilterAcceptsAnySink)
{
    TBytes const key = RandomBytes(32, 45);
    CTestHandler handler(256, "AESV3", key);
    TBytes const plain = RandomBytes(777, 46);
    PDF::CObjectPtr object = new PDF::CDictionaryObject();
    // Preferred sizes of 1 and 10 are smaller than an AES block, so the filter cannot count on a
    // sink buffer that holds a whole block.
    for (uint64_t nPreferred : {uint64_t(1), uint64_t(10), uint64_t(8192)}) {
        CObjectPtr<CByteStream> sink = new CByteStream(TBytes(), nPreferred);
        {
            CObjectPtr<RUV::IBasicStream<unsigned char>> filter = handler.CreateEncryptFilter(sink.get(), object);
            ASSERT_NE(filter.get(), nullptr) << nPreferred;
            // In pieces that are not whole blocks.
            for (size_t i = 0; i < plain.size(); i += 100)
                EXPECT_EQ(filter->Write(plain.data() + i, std::min<size_t>(100, plain.size() - i)),
                          std::min<size_t>(100, plain.size() - i));
        }
        // 777 bytes are padded to 784, the next multiple of 16, and the vector adds 16, which
        // makes 800. The sink is measured after the filter is gone, because the last block is
        // written at its end.
        EXPECT_EQ(static_cast<int>(sink->m_data.size()), handler.GetStreamLength(static_cast<int>(plain.size())));
        // The object numbers stay 0. They do not matter here, since AESV3 uses the file key for
        // each object without deriving another.
        TPart part;
        part.raw = sink->m_data;
        EXPECT_EQ(DecryptStream(handler, part), plain);
    }
    EXPECT_EQ(handler.CreateEncryptFilter(nullptr, object), nullptr) << "no plain text written in its place";
}

TEST(SecurityHandler, MinimalVersions)
{
    struct {
        int nBits;
        char const* szMethod;
        uint32_t nMajor, nMinor;
    } const cases[] = {{40, "V2", 1, 2}, {128, "V2", 1, 4}, {128, "AESV2", 1, 6}, {256, "AESV3", 1, 7}};
    for (auto const& c : cases) {
        CTestHandler handler(c.nBits, c.szMethod, c.szMethod);
        EXPECT_EQ(handler.GetMinimalVersion(), RUV::CMajorMinorVersion(c.nMajor, c.nMinor)) << c.szMethod << c.nBits;
    }
    PDF::CObjectPtr v3 = new PDF::CDictionaryObject();
    // The base constructor reads /V as it stands and does not refuse it, so a version without a
    // known minimum reaches GetMinimalVersion. The result is then an empty version and a logged
    // error.
    v3->AddEntry("V", new PDF::CIntegerObject(3));
    CTestHandler handler(v3);
    CErrorLog log;
    EXPECT_EQ(handler.GetMinimalVersion(), RUV::CMajorMinorVersion());
    EXPECT_TRUE(log.Has("Unknown V value 3 of security handler."));
    // Revision 6 needs the extension level on top of 1.7.
    PDF::CStandardSecurityHandler r6(PDF::CString(), Password("u"), Password("o"), -1, 256, "AESV3", "AESV3");
    EXPECT_EQ(r6.GetExtensionLevel(), 8);
    PDF::CStandardSecurityHandler r4(PDF::CString(), Password("u"), Password("o"), -1, 128, "AESV2", "AESV2");
    EXPECT_EQ(r4.GetExtensionLevel(), 0);
}

TEST(StandardSecurity, ConvertFlags)
{
    // Letters add bits: "pc" is 4 + 16 = 20, and all eight letters make 3900. A 0 clears what came
    // before it, an unknown letter included, so "x0p" gives 4 and "p0" gives 0. An unknown letter
    // without a later 0 gives -1, and so does empty or null text.
    struct {
        char const* szFlags;
        int nResult;
    } const cases[] = {
        {"pc", 20},         {"x0p", 4}, {"px", -1}, {"", -1},    {nullptr, -1},
        {"pmcofsad", 3900}, {"0", 0},   {"p0", 0},  {"d", 2048},
    };
    for (auto const& c : cases)
        EXPECT_EQ(PDF::CStandardSecurityHandler::ConvertFlags(c.szFlags), c.nResult)
            << (c.szFlags ? c.szFlags : "(null)");
}

// --- New encryption, read back by qpdf -----------------------------------------------------

// Writes a small PDF whose /Encrypt dictionary, title string and streams come from the
// handler; objects 1 catalog, 2 pages, 3 page, 4 content, 5 metadata, 6 info, 7 encrypt.
std::string SerializeValue(PDF::CObjectPtr const& value)
{
    if (value->IsName())
        return std::string("/") + value->GetName();
    if (value->IsInteger())
        return std::to_string(value->Tell());
    if (value->IsBoolean())
        return value->GetBooleanValue() ? "true" : "false";
    // Strings are written as hexadecimal, so encrypted bytes need no escapes for parentheses or
    // backslashes.
    if (value->IsString())
        return "<" + Hex(BytesOf(value->GetStringValue())) + ">";
    if (value->IsDictionary()) {
        std::string s = "<<";
        // Follows the order in which the dictionary lists its entries. The test of the written
        // dictionaries compares this order too.
        for (int i = value->GetBegin(); i != value->GetEnd(); i = value->GetNext(i))
            s += std::string(" /") + value->GetKey(i) + " " + SerializeValue(value->GetValue(i));
        return s + " >>";
    }
    // Arrays, references and other types are not handled and come out as null. The dictionaries
    // that the handlers make consist of the types above.
    return "null";
}

// Encrypts the text as the stream of object nObj and returns vector and ciphertext. It changes the
// current object of the handler, so a caller that encrypts strings afterwards has to set its
// object again.
TBytes EncryptedStream(PDF::CSecurityHandler& handler, int nObj, TBytes const& plain)
{
    CObjectPtr<CByteStream> sink = new CByteStream();
    handler.SetObject(nObj, 0);
    // The handler keys the filter for the object given; the current object stays.
    struct CNumbered : public PDF::CDictionaryObject {
        int m_nObj;
        explicit CNumbered(int nObj) : m_nObj(nObj) { }
        // The object belongs to no file and would have no number of its own. The stream key
        // depends on the number, so it has to be the one under which the stream is written.
        int OnGetObjNumber() const override { return m_nObj; }
    };
    PDF::CObjectPtr object = new CNumbered(nObj);
    {
        CObjectPtr<RUV::IBasicStream<unsigned char>> filter = handler.CreateEncryptFilter(sink.get(), object);
        EXPECT_NE(filter.get(), nullptr);
        // A missing filter is already reported by the check above, which does not stop the
        // function, so it must not be used here.
        if (filter) {
            EXPECT_EQ(filter->Write(plain.data(), plain.size()), plain.size());
        }
    }
    return sink->m_data;
}

// Builds the file as one string: header, seven objects, cross-reference table, trailer. Each value
// is encrypted for the number it is later written under, so the numbers used here and the order of
// the list have to change together.
std::string WriteEncryptedFile(PDF::CStandardSecurityHandler& handler, TBytes const& id, std::string const& path,
                               TBytes const& title, TBytes const& content, TBytes const& metadata)
{
    RUV::CMajorMinorVersion const version = handler.GetMinimalVersion();
    std::string extensions;
    if (handler.GetExtensionLevel())
        extensions = " /Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel " +
            std::to_string(handler.GetExtensionLevel()) + " >> >>";
    // The title is a string, so it takes the key of the current object: 6, the info dictionary. It
    // is encrypted before the streams, which move the current object on.
    handler.SetObject(6, 0);
    PDF::CString encryptedTitle;
    handler.Encrypt(StringOf(title), encryptedTitle);
    TBytes const encryptedContent = EncryptedStream(handler, 4, content);
    TBytes const encryptedMetadata = EncryptedStream(handler, 5, metadata);
    // /Length has to be the size of the encrypted data, which with AES is larger than the plain
    // text because of the vector and the padding.
    auto streamObject = [](std::string const& dict, TBytes const& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
            std::string(data.begin(), data.end()) + "\nendstream";
    };
    // The entry at index i becomes object i + 1. The /Encrypt dictionary comes last, and its
    // strings stay unencrypted, because a reader needs them to find the key.
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R" + extensions + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        streamObject("", encryptedContent),
        streamObject("/Type /Metadata /Subtype /XML", encryptedMetadata),
        "<< /Title <" + Hex(BytesOf(encryptedTitle)) + "> >>",
        SerializeValue(handler.CreateDictionary()),
    };
    std::string out = "%PDF-" + std::to_string(version.GetMajor()) + "." + std::to_string(version.GetMinor()) +
        "\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is where the object begins, so it is taken before the text of the object is
        // appended.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    // One more than the objects, for the free entry 0 that heads the table.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // The format requires entries of exactly 20 bytes: 10 digits, a space, 5 digits, a space,
        // the letter, a space and the line end. A reader finds entries by multiplication, so the
        // space before the line end must stay.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    // The first /ID string has to be the id that the handler was made with. Up to revision 4
    // another id would give a reader another key and no password would match.
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
        " /Root 1 0 R /Info 6 0 R /Encrypt 7 0 R /ID [<" + Hex(id) + "> <" + Hex(id) + ">] >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n";
    WriteFile(path, TBytes(out.begin(), out.end()));
    return path;
}

TEST(StandardSecurity, NewEncryptionIsReadByQpdf)
{
    struct {
        char const* szName;
        int nBits;
        char const* szMethod;
        char const* szUser;
        char const* szOwner;
        char const* szFlags;
    } const cases[] = {
        {"rc4-40", 40, "V2", "u40", "o40", "p"},
        {"rc4-56", 56, "RC4", "u56", "o56", "pmcofsad"},
        {"rc4-128", 128, nullptr, "u128", "o128", "pc"},
        {"aesv2", 128, "AESV2", "uaes", "oaes", "0"},
        {"aesv3", 256, "AESV3", "uaes3", "oaes3", "pcd"},
        {"aesv3-unicode", 256, "AESV3", "pässwörd€", "Öwner✓", "pmcofsad"},
        {"aesv2-latin", 128, "AESV2", "pässwörd", "öwner", "pmcofsad"},
        {"aesv2-empty-owner", 128, "AESV2", "only", "", "p"},
        {"aesv3-empty-owner", 256, "AESV3", "only", "", "p"},
    };
    // Contains a parenthesis pair and a backslash, the characters that need an escape in a literal
    // PDF string, to show that they come back unchanged.
    TBytes const title = {'O', 'u', 'r', ' ', 't', 'i', 't', 'l', 'e', ' ', '(', '\\', ')'};
    std::string const text = "BT /F1 12 Tf (New file) Tj ET\n";
    TBytes const content(text.begin(), text.end());
    TBytes const metadata(50, 'm');
    // A folder of its own: the fixture files read by the other tests have the same names.
    std::string const folder = vorlex_test::NewScratchFolder("new-encryption");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        TBytes const id = RandomBytes(16, 50);
        // Between 0 for "0" and 3900 for all eight letters. The handler must report the same
        // number, although /P itself holds further bits.
        int const nPermissions = PDF::CStandardSecurityHandler::ConvertFlags(c.szFlags);
        PDF::CStandardSecurityHandler handler(StringOf(id), Password(c.szUser), Password(c.szOwner), nPermissions,
                                              c.nBits, c.szMethod, c.szMethod);
        ASSERT_TRUE(handler.OnIsValid());
        ASSERT_TRUE(handler.IsAuthenticated());
        EXPECT_EQ(handler.GetPermissions(), nPermissions);
        std::string const path = WriteEncryptedFile(handler, id, folder + "/" + c.szName + ".pdf",
                                                    title, content, metadata);
        // An empty owner password is replaced by the user password when the file is made, so the
        // user password is also what opens it as owner.
        std::string const owner = *c.szOwner ? c.szOwner : c.szUser;
        // qpdf gives a nonzero status for warnings as well as for errors, so 0 means that the
        // structure and the decryption both passed its check.
        EXPECT_EQ(
            std::system(("qpdf --check --password='" + std::string(c.szUser) + "' '" + path + "' >/dev/null").c_str()),
            0);
        // Both passwords must lead to the very key that the handler holds. qpdf prints it in
        // hexadecimal, in the form that Hex writes.
        for (auto const& [password, szWhich] : {std::pair{std::string(c.szUser), "user"}, std::pair{owner, "owner"}}) {
            std::string const shown = RunCommand("qpdf --show-encryption --show-encryption-key --password='" +
                                                 password + "' '" + path + "' 2>&1");
            EXPECT_NE(shown.find("Encryption key = " + Hex(KeyOf(handler))), std::string::npos) << shown;
            // With one password for both roles the line about the supplied password does not have
            // to name the role asked for, so it is checked only for separate passwords.
            if (*c.szOwner) {
                EXPECT_NE(shown.find(std::string("Supplied password is ") + szWhich + " password"), std::string::npos)
                    << shown;
            }
            bool const bPrint = nPermissions & 4;
            EXPECT_NE(shown.find(std::string("print low resolution: ") + (bPrint ? "allowed" : "not allowed")),
                      std::string::npos)
                << shown;
        }
        // poppler agrees (it takes the password bytes as given, so ASCII only).
        auto const ascii = [](std::string const& text) {
            // The cast is needed where char is signed: a UTF-8 byte above 0x7F would be negative
            // there and pass as below 0x80.
            return std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        };
        if (ascii(c.szUser) && ascii(owner)) {
            for (auto const& option : {"-upw '" + std::string(c.szUser) + "'", "-opw '" + owner + "'"})
                EXPECT_EQ(std::system(("pdfinfo " + option + " '" + path + "' >/dev/null 2>&1").c_str()), 0) << option;
        }
        // Our own reader agrees.
        PDF::CStandardSecurityHandler reader(handler.CreateDictionary(), StringOf(id));
        bool bOwner = false;
        EXPECT_TRUE(reader.Authenticate(Password(c.szUser), &bOwner));
        EXPECT_EQ(KeyOf(reader), KeyOf(handler));
        EXPECT_TRUE(reader.Authenticate(Password(owner), &bOwner));
        // With an empty owner password the one password is both; which one it is taken
        // for follows the order of the tests (user first up to revision 4, owner first in 6).
        if (*c.szOwner) {
            EXPECT_TRUE(bOwner);
        }

        // qpdf decrypts what we encrypted.
        std::string const decrypted = folder + "/" + c.szName + "-decrypted.pdf";
        // The content is left as it is, without normalization, so it can be compared byte for
        // byte. The other options give a file without compression or object streams, which the
        // script can read simply.
        ASSERT_EQ(std::system(("qpdf --decrypt --qdf --normalize-content=n --object-streams=disable --password='" +
                               std::string(c.szUser) + "' '" + path + "' '" + decrypted + "'")
                                  .c_str()),
                  0);
        std::string const parts = RunCommand(Script() + " extract '" + decrypted + "'");
        // (qpdf numbers the objects anew.)
        EXPECT_NE(parts.find(" " + Hex(title) + "\n"), std::string::npos) << parts;
        // The script prints the plain bytes as the last word of a line. Searching from the space
        // before it to the line end compares the whole value and not a part of a longer one. The
        // content must be followed directly by the metadata line.
        EXPECT_NE(parts.find(" " + Hex(content) + "\nstream metadata "), std::string::npos) << parts;
        EXPECT_NE(parts.find(" " + Hex(metadata) + "\n"), std::string::npos) << parts;
    }
}

TEST(StandardSecurity, WrittenDictionaries)
{
    struct {
        int nBits;
        char const* szMethod;
        char const* szExpected;
    } const cases[] = {
        {40, "V2", "/Filter /Standard /V 1 /Length 40 /R 2 /O /U /P"},
        {128, "V2", "/Filter /Standard /V 2 /Length 128 /R 3 /O /U /P"},
        {128, "AESV2",
         "/Filter /Standard /V 4 /Length 128 /R 4 /O /U /P /CF << /StdCF << /Type /CryptFilter /CFM "
         "/AESV2 /AuthEvent /DocOpen /Length 16 >> >> /StrF /StdCF /StmF /StdCF"},
        {256, "AESV3",
         "/Filter /Standard /V 5 /Length 256 /R 6 /O /U /P /OE /UE /Perms /CF << /StdCF << /Type "
         "/CryptFilter /CFM /AESV3 /AuthEvent /DocOpen /Length 32 >> >> /StrF /StdCF /StmF /StdCF"},
    };
    for (auto const& c : cases) {
        PDF::CStandardSecurityHandler handler(PDF::CString(), Password("u"), Password("o"), 0, c.nBits, c.szMethod,
                                              c.szMethod);
        std::string dict = SerializeValue(handler.CreateDictionary());
        // Drop the string values (random) and /P's value, checked below.
        std::string shape;
        // SerializeValue puts "<< " in front and " >>" behind. Starting at 3 and taking 6
        // characters off the length removes both, so what is left are the entries.
        std::istringstream words(dict.substr(3, dict.size() - 6));
        // Hexadecimal strings start with a single angle bracket and are left out, while the double
        // bracket of a nested dictionary stays. The names and their order remain, together with
        // the numbers.
        for (std::string word; words >> word;)
            if (word[0] != '<' || word == "<<")
                shape += (shape.empty() ? "" : " ") + word;
        // The search includes the number, so it finds /P and not /Perms, which begins with the
        // same letter.
        std::string const p = " /P " + std::to_string(handler.GetP());
        EXPECT_NE(dict.find(p), std::string::npos);
        shape.replace(shape.find(p), p.size(), " /P");
        EXPECT_EQ(shape, c.szExpected);
        // No permission granted: the eight bits, 3900 in sum, are cleared from -4, which gives
        // -3904. With all of them granted the value is -4, as checked after the loop.
        EXPECT_EQ(handler.GetP(), -3904);
        // In revision 6 the value is a 32-byte hash followed by two salts of 8 bytes, one for
        // testing the password and one for the file key. Earlier revisions have 32 bytes.
        EXPECT_EQ(BytesOf(handler.GetO()).size(), c.nBits == 256 ? 48u : 32u);
        if (c.nBits == 256) {
            EXPECT_EQ(handler.GetOE().GetLength(), 32);
            EXPECT_EQ(handler.GetUE().GetLength(), 32);
            EXPECT_EQ(handler.GetPerms().GetLength(), 16);
        }
    }
    PDF::CStandardSecurityHandler all(PDF::CString(), Password("u"), Password(""), 3900, 128, "AESV2", "AESV2");
    EXPECT_EQ(all.GetP(), -4);
    // An empty owner password makes O from the user password: the user password is then
    // also the owner password.
    bool bOwner = false;
    PDF::CStandardSecurityHandler reader(all.CreateDictionary(), PDF::CString());
    EXPECT_TRUE(reader.Authenticate(Password("u"), &bOwner));
    // Fresh salts and keys every time.
    PDF::CStandardSecurityHandler a(PDF::CString(), Password("u"), Password("o"), 0, 256, "AESV3", "AESV3");
    PDF::CStandardSecurityHandler b(PDF::CString(), Password("u"), Password("o"), 0, 256, "AESV3", "AESV3");
    EXPECT_NE(KeyOf(a), KeyOf(b));
    EXPECT_NE(BytesOf(a.GetU()), BytesOf(b.GetU()));
    // Parameters outside the accepted sets: not valid, not authenticated, no key.
    PDF::CStandardSecurityHandler bad(PDF::CString(), Password("u"), Password("o"), 0, 128, "AESV2", "AESV3");
    EXPECT_FALSE(bad.OnIsValid());
    EXPECT_FALSE(bad.IsAuthenticated());
}

TEST(StandardSecurity, LongPasswords)
{
    // Revisions 2 to 4 use the first 32 bytes, revision 6 the first 127 bytes of UTF-8.
    std::string const long40(40, 'a');
    std::string const long200(200, 'b');
    // The same password differs from the original only after the limit, the different one at its
    // last counted byte. For 32 bytes that is a changed or missing 32nd character; for 127 bytes
    // it is a text of 126.
    struct {
        int nBits;
        char const* szMethod;
        std::string password, same, different;
    } const cases[] = {
        {128, "V2", long40, long40.substr(0, 32) + "zzzz", long40.substr(0, 31) + "z"},
        {128, "AESV2", long40, long40.substr(0, 32), long40.substr(0, 31)},
        {256, "AESV3", long200, long200.substr(0, 127) + "tail", long200.substr(0, 126)},
    };
    for (auto const& c : cases) {
        // The owner password is another one, so a match below can only come from the user
        // password.
        PDF::CStandardSecurityHandler made(PDF::CString(), Password(c.password), Password("owner"), 0, c.nBits,
                                           c.szMethod, c.szMethod);
        PDF::CStandardSecurityHandler reader(made.CreateDictionary(), PDF::CString());
        EXPECT_TRUE(reader.Authenticate(Password(c.password), nullptr)) << c.szMethod;
        EXPECT_TRUE(reader.Authenticate(Password(c.same), nullptr)) << c.szMethod;
        EXPECT_FALSE(reader.Authenticate(Password(c.different), nullptr)) << c.szMethod;
    }
}

} // namespace
