// The password-based security handler (/Filter /Standard): RC4 with 40- to 128-bit keys
// (revisions 2 and 3, and 4 with V2 crypt filters when read), AES-128 (revision 4) and
// AES-256 (revision 6 written, 5 and 6 read).
//
// For an opened file it reads the /Encrypt dictionary, checks a password and recovers the
// file key. For a new file it makes the file key and the /O, /U, /OE, /UE and /Perms
// values from a user password, an owner password and permissions, and writes the
// /Encrypt dictionary. The key and password algorithms are those of ISO 32000-1
// (Algorithms 2 to 7) and ISO 32000-2 (2.A, 2.B, 8 to 13); the member names follow their
// numbers.
#pragma once

#include <rudadu/syntax/pdfsecurityhandler.h>

#include <memory>
#include <string>

namespace PDF {

// The 32-byte padding string of the password algorithms.
extern unsigned char const padding_string[32];

class CStandardSecurityHandler : public CSecurityHandler {
public:
    // The handler for an opened file; not authenticated until Authenticate succeeds.
    explicit CStandardSecurityHandler(CFile* pFile);
    // The same from the /Encrypt dictionary and the first string of the file's /ID.
    CStandardSecurityHandler(CObjectPtr const& encrypt, CString const& id);

    // For new encryption (user password, owner password, permission bits, key length in
    // bits, crypt filter methods for strings and streams): valid and authenticated on
    // success. An empty owner password means the user password. The file's first /ID
    // string must be set before.
    CStandardSecurityHandler(CFile* pFile, CTextString const& user, CTextString const& owner, int nPermissions,
                             int nBits, char const* szStringMethod, char const* szStreamMethod);
    CStandardSecurityHandler(CString const& id, CTextString const& user, CTextString const& owner, int nPermissions,
                             int nBits, char const* szStringMethod, char const* szStreamMethod);
    ~CStandardSecurityHandler() override;

    // A handler that writes a new file encrypted exactly as the opened, authenticated
    // file is: the same /Encrypt values and file key, so that the new file opens with the
    // same passwords and grants the same permissions. The new file's first /ID string must
    // be the opened file's (revisions 2 to 4 derive the key from it). Null when the file has
    // no authenticated standard handler.
    static std::unique_ptr<CStandardSecurityHandler> CreateCopy(CFile* pInput);

    CObjectPtr CreateObject(CFile* pFile) override;
    bool Authenticate(CTextString const& password, bool* pbOwner) override;
    bool OnIsValid() const override;
    // What makes the dictionary unusable, naming the entry ("/R 2 does not go with /V 4,
    // which takes /R 4"); empty when it is valid.
    std::string DescribeProblem() const;
    int GetExtensionLevel() const override;
    bool GetEncryptMetadata() const override { return m_bEncryptMetadata; }
    // Whether the password last authenticated opens the owner's side (also when it is the
    // user password as well): the holder may do everything, whatever the permissions say.
    bool IsOwnerAuthenticated() const noexcept { return m_bAuthenticated && m_bOwnerAuthenticated; }

    // The /Encrypt dictionary as a direct dictionary (what CreateObject stores).
    CObjectPtr CreateDictionary() const;

    // Permission letters to permission bits: p print (4), m modify (8), c copy (16),
    // o annotations (32), f fill in forms (256), s accessibility (512), a assemble (1024),
    // d high-quality print (2048); "0" clears the result and any other character makes it
    // -1. Null or "" give -1.
    static int ConvertFlags(char const* szFlags);

    int GetR() const noexcept { return m_nR; }
    int GetP() const noexcept { return m_nP; }
    // The permissions reported to callers: -1 when unknown, P AND 0xF3C for an opened
    // file, the permissions as given for new encryption.
    int GetPermissions() const noexcept { return m_nPermissions; }
    CString const& GetO() const noexcept { return m_O; }
    CString const& GetU() const noexcept { return m_U; }
    CString const& GetOE() const noexcept { return m_OE; }
    CString const& GetUE() const noexcept { return m_UE; }
    CString const& GetPerms() const noexcept { return m_Perms; }
    CString const& GetID() const noexcept { return m_ID; }

    // The password algorithms; the Boolean ones are false when the password does not match
    // or the algorithm cannot run.
    void Pad(CString const& password, unsigned char* pOutput) const;
    bool Alg2(CString const& password);
    bool Alg2A(char const* pPassword, int nLength, bool* pbOwner);
    bool Alg2B(unsigned char* pK, char const* pPassword, int nLength, bool bWithU);
    bool Alg3(CString const& user, CString const& owner, unsigned char (&output)[32]);
    bool Alg3_1_4(CString const& owner, unsigned char (&key)[16]);
    bool Alg4(CString const& user, unsigned char (&output)[32]);
    bool Alg5(CString const& user, unsigned char (&output)[32]);
    bool Alg6(CString const& user);
    bool Alg7(CString const& owner);
    bool Alg8(CString const& user);
    bool Alg9(CString const& owner);
    bool Alg10(int nP);

private:
    // The RC4 key of the owner password. Revisions 3 and 4 hash the digest 50 times: the
    // readers in use hash its first key-length bytes each time (what we write); the
    // letter of ISO 32000 says the whole digest, which is accepted when reading too.
    bool OwnerKey(CString const& owner, unsigned char (&key)[16], bool bWholeDigest);
    void ReadDictionary(CObjectPtr const& encrypt);
    void MakeKeys(CString const& user, CString const& owner);
    // Algorithms 11 to 13 for one side: the hash test, the key and the /Perms check.
    bool TestR5(char const* pPassword, int nLength, bool bOwner);
    bool CheckPerms();
    // SHA-256 of the parts, then Algorithm 2.B for revision 6.
    bool Hash(unsigned char (&out)[32], char const* pPassword, int nLength, unsigned char const* pSalt, bool bWithU);
    bool TryForm(CString const& candidate, bool* pbOwner);

    CString m_ID;
    CString m_U;
    CString m_O;
    CString m_UE;
    CString m_OE;
    CString m_Perms;
    int m_nP = 0;
    int m_nR = 0;
    int m_nPermissions = -1;
    bool m_bEncryptMetadata = true;
    bool m_bOwnerAuthenticated = false;
};

} // namespace PDF
