// The security handler of an encrypted file: the file key, the encryption version, the
// crypt algorithms for strings and for streams, and the object whose strings and
// streams are being processed. The parser decrypts strings through Decrypt and stream
// data through CreateDecryptedStream; the serializer encrypts through Encrypt and
// CreateEncryptFilter. The concrete handler is CStandardSecurityHandler
// (pdfstandardsecurity.h); CreateHandler picks it from the /Encrypt dictionary and
// refuses every other one.
//
// The file owns its handler and deletes it through the virtual destructor; one handler
// serves one thread at a time (the current object is handler state).
#pragma once

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvversion.h>

#include <memory>

namespace RUV {
class IErrorContext;
}

namespace PDF {

class CCryptAlgorithm;
class CFile;
class CObjectPtr;

class CSecurityHandler {
public:
    // The handler for an opened file, or null. Without an /Encrypt dictionary nothing is
    // reported; a /Filter other than /Standard is refused with 0x80410118 (a public-key
    // handler with 0x80410119), as are standard parameters that are not valid.
    static CSecurityHandler* CreateHandler(CFile* pFile);
    // The same from the parts of the file it needs: the /Encrypt dictionary, the first
    // string of the trailer's /ID, and the context that receives the errors.
    static CSecurityHandler* CreateHandler(CObjectPtr const& encrypt, CString const& id, RUV::IErrorContext* pContext);

    // Reads V, the key length and the crypt algorithms of an /Encrypt dictionary. The key
    // is not known until Authenticate succeeds.
    explicit CSecurityHandler(CObjectPtr const& encrypt);
    // For new encryption: key length in bits and the crypt filter methods for strings
    // and streams ("V2"/"RC4"/null, "AESV2", "AESV3").
    CSecurityHandler(int nBits, char const* szStringMethod, char const* szStreamMethod);
    CSecurityHandler(CSecurityHandler const&) = delete;
    CSecurityHandler& operator=(CSecurityHandler const&) = delete;
    virtual ~CSecurityHandler();

    // The /Encrypt dictionary of a file being written, made in the file.
    virtual CObjectPtr CreateObject(CFile* pFile) = 0;
    // Checks a password and, when it matches, sets the file key. The owner flag, when
    // given, tells whether it was the owner password.
    virtual bool Authenticate(CTextString const& password, bool* pbOwner) = 0;
    // V and key length agree, both algorithms exist and use one method.
    virtual bool OnIsValid() const;
    bool IsValid() const { return OnIsValid(); }

    // The object whose key the next string or stream uses; an empty pointer gives 0 0.
    void SetObject(int nObjNumber, int nGenNumber);
    void SetObject(CObjectPtr const& object);

    // One string of the current object. Without string algorithm the bytes are copied.
    void Encrypt(CString const& plain, CString& encrypted);
    void Decrypt(CString const& encrypted, CString& plain);

    // A stream that yields the plain data of the raw stream data of that object (a new
    // counted object; the stream itself when streams are not encrypted). Null when the
    // decryption cannot be set up: the raw bytes are never passed off as plain text.
    RUV::IBasicStream<unsigned char>* CreateDecryptedStream(RUV::IBasicStream<unsigned char>* pStream, int nObjNumber,
                                                            int nGenNumber);
    // A stream that encrypts what is written into the sink with the key of the stream
    // object (a new counted object; encrypted data ends when its last reference goes).
    // Null when it cannot be set up: plain text is never written in its place.
    RUV::IBasicStream<unsigned char>* CreateEncryptFilter(RUV::IBasicStream<unsigned char>* pSink,
                                                          CObjectPtr const& object);

    // The encrypted length of n plain bytes.
    int GetStreamLength(int nPlain) const;
    int GetStringLength(int nPlain) const;
    // The lowest PDF version that allows this encryption: 1.2 for V 1, 1.4 for V 2 (keys
    // over 40 bits), 1.6 for V 4 (crypt filters, AES-128), 1.7 for V 5 (AES-256, which
    // also needs Adobe extension level GetExtensionLevel()). 0.0 for an unknown V.
    RUV::CMajorMinorVersion GetMinimalVersion() const;
    // The ADBE extension level that V 5 needs on top of 1.7 (8 for revision 6, 3 for
    // revision 5); 0 when none.
    virtual int GetExtensionLevel() const;

    void md5(unsigned char const* pData, unsigned long nLength, unsigned char* pOutput);

    unsigned char const* GetKey() const noexcept { return m_key; }
    int GetKeyLength() const noexcept { return m_nKeyLength; }
    int GetV() const noexcept { return m_nV; }
    int GetObjNumber() const noexcept { return m_nObjNumber; }
    int GetGenNumber() const noexcept { return m_nGenNumber; }
    bool IsAuthenticated() const noexcept { return m_bAuthenticated; }
    CCryptAlgorithm* GetStringAlgorithm() const noexcept { return m_pStringAlgorithm.get(); }
    CCryptAlgorithm* GetStreamAlgorithm() const noexcept { return m_pStreamAlgorithm.get(); }
    // False when the metadata streams of the file are stored in the clear (their /Type is
    // /Metadata); the reader and the writer then leave those streams as they are.
    virtual bool GetEncryptMetadata() const { return true; }

protected:
    // Wipes the key (a failed attempt may have left a candidate key there).
    void ClearKey() noexcept;

    unsigned char m_key[32] = {};
    std::unique_ptr<CCryptAlgorithm> m_pStringAlgorithm;
    std::unique_ptr<CCryptAlgorithm> m_pStreamAlgorithm;
    int m_nV = 1;
    int m_nKeyLength = 5;
    int m_nObjNumber = 0;
    int m_nGenNumber = 0;
    bool m_bAuthenticated = false;
    RUV::CHashMD5 m_md5;
};

} // namespace PDF
