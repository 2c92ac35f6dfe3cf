// Certificate stores: which certificate is this, and which certificate issued this one.
// CCertificateList answers over an in-memory list, CLazyLoadingStore over a list that a
// subclass fills on first use (the system store, a token's store), and
// CCertificateStore::GetCertificateChain builds a trust chain by asking stores in turn.
// No locks: a store is used by one thread at a time.
#pragma once

#include <libsig/asn1/sigasn1.h>
#include <libsig/cert/sigcertificate.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <initializer_list>

namespace SIG {

class CSession;

class CCertificateStore : public RUV::CObject {
public:
    CCertificateStore() noexcept;
    ~CCertificateStore() override;

    // By SHA-1 fingerprint (20 octets; the other arguments then unused), else by issuer
    // display name and serial number as hexadecimal text, else by subject display name
    // (and the issuer's when given). Any argument may be null; null when nothing matches.
    virtual RUV::CObjectPtr<CCertificate> FindCertificate(unsigned char const* pSha1FP, unsigned short const* szSubject,
                                                          unsigned short const* szIssuer,
                                                          unsigned short const* szSerial) = 0;
    // The certificate that issued the given one, or null.
    virtual RUV::CObjectPtr<CCertificate> GetIssuerCertificate(CCertificate* pCertificate) = 0;

    // Fills the array from the certificate up through the issuers the stores give (asked
    // in order, null entries skipped). True when it ends at a self-issued certificate
    // (its issuer Name equals its subject Name); false, with an info line, when no store
    // knows the next issuer, when an issuer comes round again or the chain grows past
    // kMaxChainLength.
    static constexpr int kMaxChainLength = 32;
    static bool GetCertificateChain(RUV::CObjectArray<CCertificate*>& chain, CCertificate* pCertificate,
                                    std::initializer_list<RUV::CObjectPtr<CCertificateStore>> stores);
};

class CCertificateList : public CCertificateStore {
public:
    // A label only (null gives the empty name); it plays no part in matching.
    explicit CCertificateList(char const* szName);
    // Starts with the array's certificates (one more reference each).
    CCertificateList(char const* szName, RUV::CObjectArray<CCertificate*>& certificates);
    ~CCertificateList() override;
    CCertificateList(CCertificateList const&) = delete;
    CCertificateList& operator=(CCertificateList const&) = delete;

    RUV::CObjectPtr<CCertificate> FindCertificate(unsigned char const* pSha1FP, unsigned short const* szSubject,
                                                  unsigned short const* szIssuer,
                                                  unsigned short const* szSerial) override;
    // The first certificate of the list that issued the given one: by key identifier when
    // the authority key identifier starts with one (no fall-back), by the issuer Name and
    // serial it names, else by the issuer Name (DER, then RFC 4514 text); candidates must
    // first have the issuer's display name.
    RUV::CObjectPtr<CCertificate> GetIssuerCertificate(CCertificate* pCertificate) override;
    virtual int GetSize() const;
    // With a new reference; null outside 0 to GetSize() - 1.
    virtual RUV::CObjectPtr<CCertificate> operator[](int nIndex) const;

    // Appends the certificate (duplicates allowed); true.
    bool AddCertificate(CCertificate* pCertificate);
    // The certificate that made a CMS signature: the SignerInfo's sid (issuerAndSerialNumber
    // or [0] subjectKeyIdentifier) and, when given, the signing-certificate attribute (v2
    // or v1) whose hash must match. The session makes the hash objects; a hash it does not
    // know ends the search with null.
    RUV::CObjectPtr<CCertificate> FindSignerCertificate(CSession* pSession, RUV::CObjectPtr<CDataValue> const& pSid,
                                                        RUV::CObjectPtr<CDataValue> const& pAttribute);

    char const* GetName() const noexcept { return m_name; }

private:
    void BuildIndex();
    void IndexCertificate(CCertificate* pCertificate);

    RUV::CBasicString<char> m_name;
    RUV::CObjectArray<CCertificate*> m_certificates;
    // SHA-1 fingerprint to certificate (no references), empty until the first lookup by
    // fingerprint, then kept current.
    RUV::CBasicMap m_index;
};

class CLazyLoadingStore : public CCertificateStore {
public:
    explicit CLazyLoadingStore(char const* szName);
    ~CLazyLoadingStore() override;
    CLazyLoadingStore(CLazyLoadingStore const&) = delete;
    CLazyLoadingStore& operator=(CLazyLoadingStore const&) = delete;

    // Each loads the store first.
    RUV::CObjectPtr<CCertificate> FindCertificate(unsigned char const* pSha1FP, unsigned short const* szSubject,
                                                  unsigned short const* szIssuer,
                                                  unsigned short const* szSerial) override;
    RUV::CObjectPtr<CCertificate> GetIssuerCertificate(CCertificate* pCertificate) override;
    int GetSize();
    RUV::CObjectPtr<CCertificate> operator[](int nIndex);
    bool AddCertificate(CCertificate* pCertificate);

    char const* GetName() const noexcept { return m_name; }

protected:
    // Fills the list, once per store; the list is already in place, so calls the
    // subclass makes to the store itself see it. An exception passes to the caller.
    virtual void OnLoad(RUV::CObjectPtr<CCertificateList> const& pList) = 0;

    RUV::CObjectPtr<CCertificateList> const& Load();

private:
    RUV::CBasicString<char> m_name;
    RUV::CObjectPtr<CCertificateList> m_pList;
};

} // namespace SIG
