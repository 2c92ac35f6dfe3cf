// The standard security handler: password checks, file keys and the /Encrypt values.
#include <rudadu/syntax/pdfstandardsecurity.h>

#include <rudadu/syntax/pdfcrypt.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include "pdfcipher.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace PDF {

// Checks passwords against the /Encrypt values to recover the file key, and derives those values
// for a new encryption. A handler read from a dictionary has no key until Authenticate finds one,
// through Alg6 and Alg7 for revisions 2 to 4 or Alg2A for 5 and 6; a handler built from passwords
// gets key and values at once in MakeKeys. The methods share m_key: Alg2 and TestR5 write it even
// while they only test a candidate, so a failed attempt has to end in ClearKey. CreateDictionary
// turns the state back into /Encrypt entries.
unsigned char const padding_string[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                          0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                          0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

// The longest password revisions 5 and 6 look at.
constexpr int kMaxPasswordR6 = 127;

// Wipes a local buffer on every way out of its scope.
template <size_t N>
struct CWipe {
    // A reference, not a copy: the object has to be declared after its buffer in the same scope,
    // so that it is destroyed first. OPENSSL_cleanse is used because a plain memset of a dying
    // buffer may be optimized away.
    unsigned char (&m_bytes)[N];
    ~CWipe() { OPENSSL_cleanse(m_bytes, N); }
};

void WipeString(CString& s)
{
    // The bytes are overwritten before Clear, since afterwards the string no longer gives access
    // to them.
    if (s.GetData() && s.GetLength() > 0)
        OPENSSL_cleanse(s.GetData(), static_cast<size_t>(s.GetLength()));
    s.Clear();
}

CString BytesOf(unsigned char const* p, int n)
{
    CString s;
    if (n > 0)
        s.Copy(p, static_cast<unsigned long>(n));
    return s;
}

// RC4 of 32 or 16 bytes, in place, with a key of n bytes.
void RC4(unsigned char const* pKey, int nKey, unsigned char* pData, unsigned long n)
{
    // A new cipher object for each call starts the key stream from its beginning. RC4 is its own
    // inverse, so the same call encrypts and decrypts. If the key is refused, the data stays as it
    // was.
    CRC4CryptAlgorithm rc4;
    if (rc4.SetEncryptKey(pKey, nKey))
        rc4.Encrypt(pData, pData, n);
}

// The 20 rounds of revisions 3 and 4: the key XORed with each round number in turn.
void RC4Rounds(unsigned char const* pKey, int nKey, unsigned char* pData, unsigned long n, bool bDecrypt)
{
    // Holds the longest key allowed; Alg2 and OwnerKey refuse lengths above 16 before a caller
    // gets here.
    unsigned char key[16];
    CWipe<16> wipe{key};
    for (int k = 0; k < 20; ++k) {
        // Decryption runs the rounds backwards, 19 down to 0, to undo 0 up to 19. Round 0 uses the
        // key unchanged; in round 3 a key byte 0x5A becomes 0x59.
        int const nRound = bDecrypt ? 19 - k : k;
        for (int i = 0; i < nKey; ++i)
            key[i] = static_cast<unsigned char>(pKey[i] ^ nRound);
        RC4(key, nKey, pData, n);
    }
}

// The UTF-8 form of a text: its UTF-16 form converted, the bytes before the first zero.
CString UTF8Of(CTextString const& text)
{
    CString result;
    unsigned short const* szUnicode = text.GetUnicode();
    if (!szUnicode || !*szUnicode)
        return result;
    // The first call only measures. A result of 0 counts as a failed conversion and gives an empty
    // string, the same as an empty password.
    size_t const nNeeded = UTF16_to_UTF8(szUnicode, static_cast<size_t>(-1), nullptr, 0);
    if (nNeeded == 0)
        return result;
    std::vector<char> buffer(nNeeded);
    if (UTF16_to_UTF8(szUnicode, static_cast<size_t>(-1), buffer.data(), buffer.size()) == 0)
        return result;
    // The conversion may leave a terminator in the buffer, which must not become part of the
    // password.
    size_t const nLength = std::strlen(buffer.data());
    result.Copy(reinterpret_cast<unsigned char const*>(buffer.data()), static_cast<unsigned long>(nLength));
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return result;
}

// The process-locale 8-bit form of a text (empty for an empty text).
CString LocalOf(CTextString const& text)
{
    CString result;
    char const* szLocal = text.GetLocal();
    if (szLocal && *szLocal)
        result = szLocal;
    return result;
}

bool Equal(unsigned char const* a, unsigned char const* b, size_t n)
{
    // The time this comparison takes does not depend on where the first difference lies.
    return CRYPTO_memcmp(a, b, n) == 0;
}

int ReadInt32(CObjectPtr const& value)
{
    // /P is a 32-bit field: writers that store it unsigned (4294967292) mean -4.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value->Tell())));
}

} // namespace

// --- Construction ------------------------------------------------------------------------

CStandardSecurityHandler::CStandardSecurityHandler(CFile* pFile)
    : CStandardSecurityHandler(pFile ? pFile->GetEncryptDictionary() : CObjectPtr::Null,
                               pFile ? pFile->GetFirstID() : CString::Null)
{
}

CStandardSecurityHandler::CStandardSecurityHandler(CObjectPtr const& encrypt, CString const& id)
    : CSecurityHandler(encrypt), m_ID(id)
{
    // Only loads the values. The key comes later, from Authenticate or from CreateCopy.
    ReadDictionary(encrypt);
}

void CStandardSecurityHandler::ReadDictionary(CObjectPtr const& encrypt)
{
    // Without a dictionary /O and /U stay empty, which OnIsValid refuses for every version.
    if (!encrypt->IsDictionary())
        return;
    m_nR = static_cast<int>(encrypt->GetEntry("R")->GetIntegerValue());
    m_O = encrypt->GetEntry("O")->GetStringValue();
    m_U = encrypt->GetEntry("U")->GetStringValue();
    m_nP = ReadInt32(encrypt->GetEntry("P"));
    // The mask keeps the eight permission bits that ConvertFlags can set: 4, 8, 16, 32, 256, 512,
    // 1024 and 2048. A /P of -4 gives 0xF3C, all eight granted.
    m_nPermissions = m_nP & 0xF3C;
    m_bEncryptMetadata = true;
    // An entry that is absent or not a boolean leaves the value true. It matters to the key,
    // because Alg2 hashes four more bytes when it is false.
    if (m_nR >= 4) {
        CObjectPtr const encryptMetadata = encrypt->GetEntry("EncryptMetadata");
        if (encryptMetadata->IsBoolean())
            m_bEncryptMetadata = encryptMetadata->GetBooleanValue();
    }
    if (m_nR >= 5) {
        m_UE = encrypt->GetEntry("UE")->GetStringValue();
        m_OE = encrypt->GetEntry("OE")->GetStringValue();
        m_Perms = encrypt->GetEntry("Perms")->GetStringValue();
    }
}

// The file's first ID is taken because Alg2 and Alg5 hash it; the dictionary must be used with
// that same ID later.
CStandardSecurityHandler::CStandardSecurityHandler(CFile* pFile, CTextString const& user, CTextString const& owner,
                                                   int nPermissions, int nBits, char const* szStringMethod,
                                                   char const* szStreamMethod)
    : CStandardSecurityHandler(pFile ? pFile->GetFirstID() : CString::Null, user, owner, nPermissions, nBits,
                               szStringMethod, szStreamMethod)
{
}

CStandardSecurityHandler::CStandardSecurityHandler(CString const& id, CTextString const& user, CTextString const& owner,
                                                   int nPermissions, int nBits, char const* szStringMethod,
                                                   char const* szStreamMethod)
    : CSecurityHandler(nBits, szStringMethod, szStreamMethod), m_ID(id)
{
    m_nPermissions = nPermissions;
    // The revision follows from the version the base class settled on. Revision 5 is read but
    // never produced: version 5 is written as revision 6.
    if (m_nV <= 1)
        m_nR = 2;
    else if (m_nV <= 3)
        m_nR = 3;
    else if (m_nV == 4)
        m_nR = 4;
    else
        m_nR = 6;
    // Sets every bit outside the low twelve and also bits 0x40 and 0x80, clears the lowest two,
    // and takes the eight permission bits from the argument. For 4 the result is 0xFFFFF0C4, or
    // -3900; for -1 it is -4.
    m_nP = static_cast<int>(~0xF3Fu | (static_cast<unsigned>(nPermissions) & 0xF3Cu));
    m_bEncryptMetadata = true;
    // The password bytes as they stand; an empty owner password means the user password.
    CString userBytes(user);
    CString ownerBytes(owner.IsEmpty() ? static_cast<CString const&>(user) : static_cast<CString const&>(owner));
    MakeKeys(userBytes, ownerBytes);
    WipeString(userBytes);
    WipeString(ownerBytes);
}

// Derives the file key together with the values that let either password recover it. On failure
// the strings left empty make OnIsValid false.
void CStandardSecurityHandler::MakeKeys(CString const& user, CString const& owner)
{
    // The base class's check is named explicitly, as the one of this class also wants /O and /U,
    // which are only made below.
    if (!CSecurityHandler::OnIsValid())
        return;
    if (m_nR <= 4) {
        unsigned char o[32], u[32];
        CWipe<32> wipeU{u};
        // O first: the file key hashes it.
        if (!Alg3(user, owner, o))
            return;
        m_O = BytesOf(o, 32);
        // Alg4 and Alg5 run Alg2, which reads m_O and leaves the file key in m_key, so no separate
        // step derives the key.
        if (!(m_nR == 2 ? Alg4(user, u) : Alg5(user, u)))
            return;
        m_U = BytesOf(u, 32);
    } else {
        // The order matters: Alg8 wraps the random key drawn first, Alg9 hashes the /U that Alg8
        // made, and Alg10 encrypts with the same key.
        if (!Cipher::RandomBytes(m_key, 32) || !Alg8(user) || !Alg9(owner) || !Alg10(m_nP)) {
            // A failure halfway must not leave a /U or /O that belongs to no complete set.
            ClearKey();
            m_U.Clear();
            m_O.Clear();
            return;
        }
    }
    // Whoever supplied the passwords needs no check against them.
    m_bAuthenticated = true;
}

CStandardSecurityHandler::~CStandardSecurityHandler() = default;

// --- Validity ----------------------------------------------------------------------------

bool CStandardSecurityHandler::OnIsValid() const
{
    // Each version admits certain revisions, key lengths in bytes and minimum string lengths.
    // Longer strings pass, since the password checks read only the leading 32 or 48 bytes.
    int const nO = m_O.GetLength(), nU = m_U.GetLength();
    bool bRow = false;
    switch (m_nV) {
    case 1:
        bRow = (m_nR == 2 || m_nR == 3) && m_nKeyLength == 5 && nO >= 32 && nU >= 32;
        break;
    case 2:
        bRow = m_nR == 3 && m_nKeyLength >= 5 && m_nKeyLength <= 16 && nO >= 32 && nU >= 32;
        break;
    case 4:
        bRow = m_nR == 4 && m_nKeyLength == 16 && nO >= 32 && nU >= 32;
        break;
    case 5:
        // /Perms is decrypted as one 16-byte block: a shorter one cannot be checked.
        bRow = (m_nR == 5 || m_nR == 6) && m_nKeyLength == 32 && nO >= 48 && nU >= 48 && m_OE.GetLength() >= 32 &&
            m_UE.GetLength() >= 32 && m_Perms.GetLength() >= 16;
        break;
    default:
        break;
    }
    // The row alone does not suffice: the base class has its own conditions on the handler.
    return bRow && CSecurityHandler::OnIsValid();
}

// Names the first condition of OnIsValid that fails, or returns an empty text for a valid handler.
// The two tables have to change together: a condition added only to OnIsValid would fall through
// to the last message, about crypt filters.
std::string CStandardSecurityHandler::DescribeProblem() const
{
    if (OnIsValid())
        return std::string();
    std::string const v = "/V " + std::to_string(m_nV);
    std::string const r = "/R " + std::to_string(m_nR);
    // Per version: the revisions it goes with, the key lengths in bytes, the length of /O and /U.
    char const* szRevisions = nullptr;
    bool bRevision = false;
    int nMinKey = 0, nMaxKey = 0, nHash = 32;
    switch (m_nV) {
    case 1:
        szRevisions = "2 or 3";
        bRevision = m_nR == 2 || m_nR == 3;
        nMinKey = nMaxKey = 5;
        break;
    case 2:
        szRevisions = "3";
        bRevision = m_nR == 3;
        nMinKey = 5;
        nMaxKey = 16;
        break;
    case 4:
        szRevisions = "4";
        bRevision = m_nR == 4;
        nMinKey = nMaxKey = 16;
        break;
    case 5:
        szRevisions = "5 or 6";
        bRevision = m_nR == 5 || m_nR == 6;
        nMinKey = nMaxKey = 32;
        nHash = 48;
        break;
    default:
        return v + " is no version of the standard security handler (1, 2, 4 or 5)";
    }
    if (!bRevision)
        return r + " does not go with " + v + ", which takes /R " + szRevisions;
    if (m_nKeyLength < nMinKey || m_nKeyLength > nMaxKey)
        return "a key of " + std::to_string(m_nKeyLength * 8) + " bits (/Length) does not go with " + v;
    // Below version 5 the last three entries are given exactly their minimum, so they never count
    // as short. A 32-byte /U in version 5, revision 6 yields "/U holds 32 bytes, fewer than the 48
    // of /R 6".
    struct SString {
        char const* szKey;
        int nLength;
        int nMin;
    } const strings[] = {{"/O", m_O.GetLength(), nHash},
                         {"/U", m_U.GetLength(), nHash},
                         {"/OE", m_nV == 5 ? m_OE.GetLength() : 32, 32},
                         {"/UE", m_nV == 5 ? m_UE.GetLength() : 32, 32},
                         {"/Perms", m_nV == 5 ? m_Perms.GetLength() : 16, 16}};
    for (SString const& string : strings) {
        if (string.nLength < string.nMin)
            return string.szKey + std::string(" holds ") + std::to_string(string.nLength) + " bytes, fewer than the " +
                   std::to_string(string.nMin) + " of " + r;
    }
    // Version, revision, key length and strings have passed by now, so it was the base class that
    // refused.
    return "/StrF and /StmF name crypt filters of different or unknown methods";
}

int CStandardSecurityHandler::GetExtensionLevel() const
{
    // Versions below 5 need no extension; in version 5, revision 5 gives level 3 and revision 6
    // gives level 8.
    if (m_nV != 5)
        return 0;
    return m_nR >= 6 ? 8 : 3;
}

// --- Authentication ----------------------------------------------------------------------

bool CStandardSecurityHandler::TryForm(CString const& candidate, bool* pbOwner)
{
    // The user's side is tried first. After either success m_key holds the file key, since Alg7
    // ends in Alg6 as well; after a failure it may hold the key of the last candidate.
    if (Alg6(candidate)) {
        if (pbOwner)
            *pbOwner = false;
        return true;
    }
    if (Alg7(candidate)) {
        if (pbOwner)
            *pbOwner = true;
        return true;
    }
    return false;
}

// Tries the password in the byte forms a writer may have used and keeps the file key of the first
// that fits. An earlier success is revoked at the start, and pbOwner is written only on a match.
bool CStandardSecurityHandler::Authenticate(CTextString const& password, bool* pbOwner)
{
    m_bAuthenticated = false;
    m_bOwnerAuthenticated = false;
    bool bOwner = false;
    bool bMatch = false;
    // Whether the password also opens the owner's side: one that is the user password
    // and the owner password at once is reported as the user's (what callers compare),
    // yet grants the owner's rights.
    bool bOwnerToo = false;
    bool const bUnicode = password.IsUnicode();
    std::vector<CString> forms;
    if (m_nR <= 4) {
        // Older revisions hash plain bytes without saying how the text was encoded, so up to three
        // encodings of the same password are tried.
        forms.push_back(bUnicode ? password.GetPDFDocEncodedString() : CString(password));
        if (bUnicode)
            forms.push_back(CString(password));
        if (!password.IsEmpty())
            forms.push_back(LocalOf(password));
        for (size_t i = 0; i < forms.size() && !bMatch; ++i) {
            // A form equal to one tried before cannot match now.
            if (std::find(forms.begin(), forms.begin() + static_cast<std::ptrdiff_t>(i), forms[i]) !=
                forms.begin() + static_cast<std::ptrdiff_t>(i))
                continue;
            // On a match m_key holds the file key and bOwner tells which side accepted the form.
            bMatch = TryForm(forms[i], &bOwner);
            if (bMatch && !bOwner) {
                // The owner test derives candidate keys: the user's key is put back.
                unsigned char key[sizeof m_key];
                CWipe<sizeof m_key> wipeKey{key};
                std::memcpy(key, m_key, sizeof key);
                bOwnerToo = Alg7(forms[i]);
                std::memcpy(m_key, key, sizeof key);
            }
        }
    } else {
        // Revision 6 is tried with UTF-8 alone. On this path bOwnerToo stays false, as Alg2A tests
        // the owner's side first.
        forms.push_back(UTF8Of(password));
        bMatch = Alg2A(reinterpret_cast<char const*>(forms[0].GetData()), forms[0].GetLength(), &bOwner);
        // Revision 5 gets the older byte forms as a second chance; the loop below starts at 1
        // because form 0 has just been tried.
        if (!bMatch && m_nR == 5) {
            forms.push_back(password.GetPDFDocEncodedString());
            if (bUnicode)
                forms.push_back(CString(password));
            forms.push_back(LocalOf(password));
            for (size_t i = 1; i < forms.size() && !bMatch; ++i)
                bMatch = Alg2A(reinterpret_cast<char const*>(forms[i].GetData()), forms[i].GetLength(), &bOwner);
        }
    }
    for (CString& form : forms)
        WipeString(form);
    if (!bMatch) {
        // The failed tests may have left a candidate's key behind.
        ClearKey();
        return false;
    }
    m_bAuthenticated = true;
    m_bOwnerAuthenticated = bOwner || bOwnerToo;
    if (pbOwner)
        *pbOwner = bOwner;
    return true;
}

// --- Revisions 2 to 4 --------------------------------------------------------------------

void CStandardSecurityHandler::Pad(CString const& password, unsigned char* pOutput) const
{
    // Takes at most 32 bytes of the password and fills up from the start of padding_string;
    // pOutput must hold 32. Five bytes are followed by the first 27 padding bytes, an empty
    // password gives the whole padding, and 32 or more bytes leave no room for it.
    int const n = std::clamp(password.GetLength(), 0, 32);
    if (n > 0)
        std::memcpy(pOutput, password.GetData(), static_cast<size_t>(n));
    std::memcpy(pOutput + n, padding_string, static_cast<size_t>(32 - n));
}

// Derives the file key from a user password and stores it in m_key, right or wrong: only the
// comparison in Alg6 tells whether the password was the true one.
bool CStandardSecurityHandler::Alg2(CString const& password)
{
    int const n = m_nKeyLength;
    if (m_nR >= 3 && n > 16) {
        RUV_LOG_ERROR("Invalid key length = {:d} in /Length in encryption dictionary.", n);
        return false;
    }
    if (n < 1 || n > 16 || m_O.GetLength() < 32)
        return false;
    unsigned char padded[32], digest[16];
    CWipe<32> wipePadded{padded};
    CWipe<16> wipeDigest{digest};
    Pad(password, padded);
    // Low byte first whatever the machine's byte order: -4 is hashed as FC FF FF FF.
    unsigned char const p[4] = {static_cast<unsigned char>(m_nP), static_cast<unsigned char>(m_nP >> 8),
                                static_cast<unsigned char>(m_nP >> 16), static_cast<unsigned char>(m_nP >> 24)};
    // Password, /O, /P, ID and the optional four bytes must go in exactly this order, or the key
    // differs from the one other programs derive.
    m_md5.BeginHash();
    m_md5.ContinueHash(padded, 32);
    m_md5.ContinueHash(m_O.GetData(), 32);
    m_md5.ContinueHash(p, 4);
    if (m_ID.GetLength() > 0)
        m_md5.ContinueHash(m_ID.GetData(), static_cast<unsigned long>(m_ID.GetLength()));
    if (m_nR >= 4 && !m_bEncryptMetadata) {
        static unsigned char const ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        m_md5.ContinueHash(ff, 4);
    }
    m_md5.EndHash(digest);
    if (m_nR >= 3) {
        // Each round hashes only the first n bytes of the digest before it: with a 40-bit key 5
        // bytes, not 16.
        for (int i = 0; i < 50; ++i)
            md5(digest, static_cast<unsigned long>(n), digest);
    }
    // Only the first n bytes of m_key are set; those behind them keep their old content.
    std::memcpy(m_key, digest, static_cast<size_t>(n));
    return true;
}

bool CStandardSecurityHandler::Alg3_1_4(CString const& owner, unsigned char (&key)[16])
{
    // New files are written with the reading that hashes just the key's length in each round.
    return OwnerKey(owner, key, false);
}

// Turns an owner password into the RC4 key that protects /O. bWholeDigest selects between two
// readings of the 50 rounds: with a 5-byte key each round hashes either 5 bytes or all 16, and the
// keys differ.
bool CStandardSecurityHandler::OwnerKey(CString const& owner, unsigned char (&key)[16], bool bWholeDigest)
{
    // The caller hands the length on to RC4Rounds, whose key buffer holds 16 bytes.
    if (m_nKeyLength < 1 || m_nKeyLength > 16)
        return false;
    unsigned char padded[32];
    CWipe<32> wipe{padded};
    Pad(owner, padded);
    md5(padded, 32, key);
    if (m_nR >= 3) {
        unsigned long const n = bWholeDigest ? 16 : static_cast<unsigned long>(m_nKeyLength);
        for (int i = 0; i < 50; ++i)
            md5(key, n, key);
    }
    return true;
}

// /O is the padded user password encrypted under the owner's key. That is why the owner password
// opens the file: Alg7 decrypts /O and goes on with the user password it finds.
bool CStandardSecurityHandler::Alg3(CString const& user, CString const& owner, unsigned char (&output)[32])
{
    unsigned char key[16];
    CWipe<16> wipe{key};
    if (!Alg3_1_4(owner, key))
        return false;
    Pad(user, output);
    if (m_nR == 2)
        RC4(key, m_nKeyLength, output, 32);
    else
        RC4Rounds(key, m_nKeyLength, output, 32, false);
    return true;
}

bool CStandardSecurityHandler::Alg4(CString const& user, unsigned char (&output)[32])
{
    // Also leaves the file key in m_key, which the encryption below needs and which callers rely
    // on.
    if (!Alg2(user))
        return false;
    // In revision 2, /U is the padding string encrypted with the file key, so it can be recomputed
    // without knowing anything but the password and the dictionary.
    std::memcpy(output, padding_string, 32);
    RC4(m_key, m_nKeyLength, output, 32);
    return true;
}

bool CStandardSecurityHandler::Alg5(CString const& user, unsigned char (&output)[32])
{
    if (!Alg2(user))
        return false;
    // From revision 3 on, the encrypted text is a hash of the padding and the ID, which ties /U to
    // the one document.
    unsigned char digest[16];
    m_md5.BeginHash();
    m_md5.ContinueHash(padding_string, 32);
    if (m_ID.GetLength() > 0)
        m_md5.ContinueHash(m_ID.GetData(), static_cast<unsigned long>(m_ID.GetLength()));
    m_md5.EndHash(digest);
    RC4Rounds(m_key, m_nKeyLength, digest, 16, false);
    std::memcpy(output, digest, 16);
    // Filler that brings /U to its 32 bytes; Alg6 does not compare it.
    std::memcpy(output + 16, padding_string, 16);
    return true;
}

// Tests a user password by computing /U from it and comparing. On success m_key is left holding
// the file key.
bool CStandardSecurityHandler::Alg6(CString const& user)
{
    if (m_U.GetLength() < 16)
        return false;
    unsigned char u[32];
    CWipe<32> wipe{u};
    if (!(m_nR == 2 ? Alg4(user, u) : Alg5(user, u)))
        return false;
    // Only the first 16 bytes are compared in every revision: writers fill the rest of U
    // as they like.
    return Equal(u, m_U.GetData(), 16);
}

bool CStandardSecurityHandler::Alg7(CString const& owner)
{
    // With a 16-byte key both readings of the 50 rounds are the same.
    int const nVariants = (m_nR >= 3 && m_nKeyLength < 16) ? 2 : 1;
    // Files exist for which only one of the two readings fits, so the key-length one is tried
    // first and the whole digest after it.
    for (int nVariant = 0; nVariant < nVariants; ++nVariant) {
        unsigned char key[16], user[32] = {};
        CWipe<16> wipeKey{key};
        CWipe<32> wipeUser{user};
        if (!OwnerKey(owner, key, nVariant == 1))
            return false;
        int const nO = std::min(m_O.GetLength(), 32);
        if (nO > 0)
            std::memcpy(user, m_O.GetData(), static_cast<size_t>(nO));
        if (m_nR == 2)
            RC4(key, m_nKeyLength, user, 32);
        else
            RC4Rounds(key, m_nKeyLength, user, 32, true);
        // The decrypted block is the padded password. Its 32 bytes pass through Pad unchanged, so
        // the padding need not be removed before Alg6.
        CString userPassword = BytesOf(user, 32);
        bool const bMatch = Alg6(userPassword);
        WipeString(userPassword);
        if (bMatch)
            return true;
    }
    return false;
}

// --- Revisions 5 and 6 -------------------------------------------------------------------

bool CStandardSecurityHandler::Alg2B(unsigned char* pK, char const* pPassword, int nLength, bool bWithU)
{
    // pK holds the 32-byte starting hash on entry and the result on return. With bWithU the first
    // 48 bytes of /U enter each round, so they must exist.
    if (!pK || nLength < 0 || (nLength > 0 && !pPassword) || (bWithU && m_U.GetLength() < 48))
        return false;
    nLength = std::min(nLength, kMaxPasswordR6);
    unsigned char K[64];
    CWipe<64> wipe{K};
    std::memcpy(K, pK, 32);
    int nK = 32;
    RUV::CHashSHA256 sha256;
    RUV::CHashSHA384 sha384;
    RUV::CHashSHA512 sha512;
    std::vector<unsigned char> K1, E;
    for (int r = 1;; ++r) {
        // Password, K and perhaps /U form one sequence, repeated 64 times. An 8-byte password
        // without /U gives 8 + 32 = 40 bytes in the first round, 2560 in all. The factor 64 makes
        // the length a multiple of the AES block, so no padding is needed.
        size_t const nSequence = static_cast<size_t>(nLength) + static_cast<size_t>(nK) + (bWithU ? 48 : 0);
        K1.resize(64 * nSequence);
        unsigned char* p = K1.data();
        if (nLength > 0)
            std::memcpy(p, pPassword, static_cast<size_t>(nLength));
        std::memcpy(p + nLength, K, static_cast<size_t>(nK));
        if (bWithU)
            std::memcpy(p + nLength + nK, m_U.GetData(), 48);
        for (int i = 1; i < 64; ++i)
            std::memcpy(p + i * nSequence, p, nSequence);
        E.resize(K1.size());
        // The first 16 bytes of K are the AES key and the next 16 the initial vector, which K
        // always has, being at least 32 bytes long.
        bool const bOK = Cipher::AES(true, true, K, 16, K + 16, K1.data(), E.data(), K1.size());
        OPENSSL_cleanse(K1.data(), K1.size());
        if (!bOK)
            return false;
        // The first 16 bytes as a number modulo 3 equal the sum of the bytes modulo 3.
        unsigned nSum = 0;
        // The shortcut holds because 256 leaves a remainder of 1 when divided by 3, so the place
        // of a byte in the number does not matter.
        for (int i = 0; i < 16; ++i)
            nSum += E[static_cast<size_t>(i)];
        RUV::CHashFunction* pHash = nullptr;
        switch (nSum % 3) {
        case 0:
            pHash = &sha256;
            break;
        case 1:
            pHash = &sha384;
            break;
        default:
            pHash = &sha512;
            break;
        }
        pHash->Hash(E.data(), static_cast<unsigned long>(E.size()), K);
        // K is 32, 48 or 64 bytes long from here on, and the next round's sequence grows or
        // shrinks with it.
        nK = pHash->GetHashSize();
        // Read before E is wiped, as the end test needs it: in round 64 a last byte of 32 ends the
        // loop, while 33 asks for another round.
        unsigned const nLast = E.back();
        OPENSSL_cleanse(E.data(), E.size());
        // Ends by round 287 at the latest, when r - 32 exceeds every byte value.
        if (r >= 64 && static_cast<int>(nLast) <= r - 32)
            break;
    }
    // Just the first 32 bytes count, even when the last hash was longer.
    std::memcpy(pK, K, 32);
    return true;
}

bool CStandardSecurityHandler::Hash(unsigned char (&out)[32], char const* pPassword, int nLength,
                                    unsigned char const* pSalt, bool bWithU)
{
    // The callers have already cut nLength to 127 bytes, since the first digest below takes it as
    // given.
    if (nLength < 0 || (nLength > 0 && !pPassword) || (bWithU && m_U.GetLength() < 48))
        return false;
    RUV::CHashSHA256 sha256;
    sha256.BeginHash();
    if (nLength > 0)
        sha256.ContinueHash(pPassword, static_cast<unsigned long>(nLength));
    sha256.ContinueHash(pSalt, 8);
    // The owner's hashes also cover /U, which binds /O and /OE to it.
    if (bWithU)
        sha256.ContinueHash(m_U.GetData(), 48);
    sha256.EndHash(out);
    // Revision 5 stops at the single SHA-256; revision 6 uses it as the start of the long hash.
    return m_nR < 6 || Alg2B(out, pPassword, nLength, bWithU);
}

bool CStandardSecurityHandler::CheckPerms()
{
    if (m_Perms.GetLength() < 16)
        return false;
    unsigned char perms[16];
    CWipe<16> wipe{perms};
    // One block is decrypted without chaining, hence no initial vector. The marker "adb" at bytes
    // 9 to 11 appears when m_key is the key the block was encrypted with.
    return Cipher::AES(false, false, m_key, 32, nullptr, m_Perms.GetData(), perms, 16) && perms[9] == 'a' &&
        perms[10] == 'd' && perms[11] == 'b';
}

// Tests one side of revision 5 or 6 and unwraps the file key into m_key. The 48 bytes of /O or /U
// are a 32-byte hash, an 8-byte salt for checking the password at offset 32 and an 8-byte salt for
// the key at offset 40.
bool CStandardSecurityHandler::TestR5(char const* pPassword, int nLength, bool bOwner)
{
    CString const& hashed = bOwner ? m_O : m_U;
    CString const& wrapped = bOwner ? m_OE : m_UE;
    if (hashed.GetLength() < 48 || wrapped.GetLength() < 32 || m_U.GetLength() < 48)
        return false;
    unsigned char h[32];
    CWipe<32> wipe{h};
    if (!Hash(h, pPassword, nLength, hashed.GetData() + 32, bOwner) || !Equal(h, hashed.GetData(), 32))
        return false;
    // The same password with the second salt gives a different hash, which is the AES key that
    // unwraps /OE or /UE.
    if (!Hash(h, pPassword, nLength, hashed.GetData() + 40, bOwner) ||
        !Cipher::AES(false, true, h, 32, nullptr, wrapped.GetData(), m_key, 32)) {
        ClearKey();
        return false;
    }
    if (!CheckPerms()) {
        ClearKey();
        return false;
    }
    return true;
}

bool CStandardSecurityHandler::Alg2A(char const* pPassword, int nLength, bool* pbOwner)
{
    // A password of 200 bytes is tested by its first 127, the same cut that Alg8 and Alg9 make
    // when they write.
    nLength = std::clamp(nLength, 0, kMaxPasswordR6);
    if (nLength > 0 && !pPassword)
        return false;
    // Owner first: a password that passes the owner hash but not /Perms is then tried
    // as the user password.
    for (bool const bOwner : {true, false}) {
        if (TestR5(pPassword, nLength, bOwner)) {
            if (pbOwner)
                *pbOwner = bOwner;
            return true;
        }
    }
    return false;
}

// Makes /U and /UE for a new file. m_key must already hold the file key, because /UE is that key
// encrypted under a hash of the password.
bool CStandardSecurityHandler::Alg8(CString const& user)
{
    unsigned char salts[16], h[32], ue[32];
    CWipe<32> wipeH{h};
    if (!Cipher::RandomBytes(salts, 16))
        return false;
    CString password = UTF8Of(CTextString(user));
    int const nLength = std::min(password.GetLength(), kMaxPasswordR6);
    char const* pPassword = reinterpret_cast<char const*>(password.GetData());
    bool bOK = Hash(h, pPassword, nLength, salts, false);
    if (bOK) {
        unsigned char u[48];
        std::memcpy(u, h, 32);
        // The first 8 random bytes land at offset 32 and the other 8 at offset 40, where TestR5
        // looks for them.
        std::memcpy(u + 32, salts, 16);
        m_U = BytesOf(u, 48);
        bOK = Hash(h, pPassword, nLength, salts + 8, false) && Cipher::AES(true, true, h, 32, nullptr, m_key, ue, 32);
        if (bOK)
            m_UE = BytesOf(ue, 32);
    }
    WipeString(password);
    return bOK;
}

// Makes /O and /OE the way Alg8 makes the user's pair, except that both hashes include /U. Alg8
// therefore has to run first, and a /U changed afterwards would invalidate both values.
bool CStandardSecurityHandler::Alg9(CString const& owner)
{
    if (m_U.GetLength() < 48)
        return false;
    unsigned char salts[16], h[32], oe[32];
    CWipe<32> wipeH{h};
    if (!Cipher::RandomBytes(salts, 16))
        return false;
    CString password = UTF8Of(CTextString(owner));
    int const nLength = std::min(password.GetLength(), kMaxPasswordR6);
    char const* pPassword = reinterpret_cast<char const*>(password.GetData());
    bool bOK = Hash(h, pPassword, nLength, salts, true);
    if (bOK) {
        unsigned char o[48];
        std::memcpy(o, h, 32);
        std::memcpy(o + 32, salts, 16);
        m_O = BytesOf(o, 48);
        bOK = Hash(h, pPassword, nLength, salts + 8, true) && Cipher::AES(true, true, h, 32, nullptr, m_key, oe, 32);
        if (bOK)
            m_OE = BytesOf(oe, 32);
    }
    WipeString(password);
    return bOK;
}

bool CStandardSecurityHandler::Alg10(int nP)
{
    // P low byte first, FF FF FF FF, T or F for EncryptMetadata, "adb", 4 random bytes.
    unsigned char block[16] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'F', 'a', 'd', 'b'};
    // A permission value of -4 puts FC FF FF FF into the first four bytes; the four FF bytes after
    // them extend it to 64 bits.
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<unsigned char>(static_cast<unsigned>(nP) >> (8 * i));
    if (m_bEncryptMetadata)
        block[8] = 'T';
    CWipe<16> wipe{block};
    unsigned char perms[16];
    // The random tail makes the encrypted block differ between files even if key and permissions
    // were the same.
    if (!Cipher::RandomBytes(block + 12, 4) || !Cipher::AES(true, false, m_key, 32, nullptr, block, perms, 16))
        return false;
    m_Perms = BytesOf(perms, 16);
    return true;
}

// --- Permissions -------------------------------------------------------------------------

int CStandardSecurityHandler::ConvertFlags(char const* szFlags)
{
    // No flags at all means no restriction: -1 has every bit set.
    if (!szFlags || !*szFlags)
        return -1;
    // Letters add up, so "pc" gives 4 + 16 = 20. A "0" discards what came before it: "p0c" gives
    // 16, and "0" alone grants nothing.
    int nResult = 0;
    for (char const* p = szFlags; *p; ++p) {
        int nBit = 0;
        switch (*p) {
        case 'p':
            nBit = 4;
            break;
        case 'm':
            nBit = 8;
            break;
        case 'c':
            nBit = 16;
            break;
        case 'o':
            nBit = 32;
            break;
        case 'f':
            nBit = 256;
            break;
        case 's':
            nBit = 512;
            break;
        case 'a':
            nBit = 1024;
            break;
        case 'd':
            nBit = 2048;
            break;
        case '0':
            nResult = 0;
            continue;
        default:
            nResult = -1;
            continue;
        }
        // After an unknown letter the result stays -1 (all bits set) until a "0".
        nResult |= nBit;
    }
    return nResult;
}

// --- Writing -----------------------------------------------------------------------------

std::unique_ptr<CStandardSecurityHandler> CStandardSecurityHandler::CreateCopy(CFile* pInput)
{
    // Yields nothing for a null file, for a handler of another class or for one that has not been
    // authenticated, as there would be no key to copy.
    auto const* const pSource = dynamic_cast<CStandardSecurityHandler const*>(pInput ? pInput->GetHandler() : nullptr);
    if (!pSource || !pSource->IsAuthenticated())
        return nullptr;
    auto pCopy = std::make_unique<CStandardSecurityHandler>(pInput->GetEncryptDictionary(), pInput->GetFirstID());
    // The source may not have the key length its file's dictionary states; a copied key would then
    // not fit the new handler.
    if (!pCopy->IsValid() || pCopy->GetKeyLength() != pSource->GetKeyLength())
        return nullptr;
    // The key is carried over directly, so the copy can encrypt without the password being asked
    // for again.
    std::memcpy(pCopy->m_key, pSource->m_key, sizeof pCopy->m_key);
    pCopy->m_bAuthenticated = true;
    pCopy->m_bOwnerAuthenticated = pSource->m_bOwnerAuthenticated;
    return pCopy;
}

// Builds the /Encrypt entries from the present state; ReadDictionary with the same ID reads them
// back.
CObjectPtr CStandardSecurityHandler::CreateDictionary() const
{
    CObjectPtr dict = new CDictionaryObject();
    dict->AddEntry("Filter", new CNameObject("Standard"));
    dict->AddEntry("V", new CIntegerObject(m_nV));
    // Given in bits here but in bytes in the crypt filter below: a 16-byte key is written as 128
    // and then as 16.
    dict->AddEntry("Length", new CIntegerObject(m_nKeyLength * 8));
    dict->AddEntry("R", new CIntegerObject(m_nR));
    dict->AddEntry("O", new CStringObject(m_O));
    dict->AddEntry("U", new CStringObject(m_U));
    dict->AddEntry("P", new CIntegerObject(m_nP));
    if (m_nR >= 5) {
        dict->AddEntry("OE", new CStringObject(m_OE));
        dict->AddEntry("UE", new CStringObject(m_UE));
        dict->AddEntry("Perms", new CStringObject(m_Perms));
    }
    if (m_nR >= 4) {
        CObjectPtr stdCF = new CDictionaryObject();
        stdCF->AddEntry("Type", new CNameObject("CryptFilter"));
        // A single filter serves strings and streams, so the method is taken from the string
        // algorithm alone; without one the filter is named "None".
        stdCF->AddEntry("CFM", new CNameObject(m_pStringAlgorithm ? m_pStringAlgorithm->GetName() : "None"));
        stdCF->AddEntry("AuthEvent", new CNameObject("DocOpen"));
        stdCF->AddEntry("Length", new CIntegerObject(m_nKeyLength));
        CObjectPtr cf = new CDictionaryObject();
        cf->AddEntry("StdCF", stdCF);
        dict->AddEntry("CF", cf);
        dict->AddEntry("StrF", new CNameObject("StdCF"));
        dict->AddEntry("StmF", new CNameObject("StdCF"));
        // Part of the key's derivation from revision 4 on.
        if (!m_bEncryptMetadata)
            dict->AddEntry("EncryptMetadata", new CBooleanObject(false));
    }
    return dict;
}

CObjectPtr CStandardSecurityHandler::CreateObject(CFile* pFile)
{
    if (!pFile)
        return CObjectPtr::Null;
    // Never in an object stream: a reader needs it before it can decrypt one.
    CObjectPtr object = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!object)
        return CObjectPtr::Null;
    CObjectPtr const dict = CreateDictionary();
    // The entries are moved over one by one because the numbered object has to come from the file
    // itself, while CreateDictionary builds a direct one.
    for (int i = dict->GetBegin(); i != dict->GetEnd(); i = dict->GetNext(i))
        object->AddEntry(dict->GetKey(i), dict->GetValue(i));
    return object;
}

} // namespace PDF
