// The four objects a signing session works on with the signer and the C API: what to sign
// with and how (signature configuration), how to time-stamp a document (time-stamp
// configuration), what the document must reserve before its hash is known (prepared
// signature) and the bytes to write into the reserved room (signature). Every provider
// implements them; the software-key forms are in signed/sigbuiltin.h.
#pragma once

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>

namespace SIG {

class CSignatureConfiguration : public RUV::CObject {
public:
    CSignatureConfiguration();
    ~CSignatureConfiguration() override;
    CSignatureConfiguration(CSignatureConfiguration const&) = delete;
    CSignatureConfiguration& operator=(CSignatureConfiguration const&) = delete;

    // The signer's name (UTF-16).
    virtual unsigned short const* GetName() const = 0;
    // The signature dictionary's SubFilter, or null.
    virtual char const* GetSubFilter() const = 0;
    // The dotted OID of the digest the document is hashed with, or null.
    virtual char const* GetMessageDigestOID() const = 0;
    virtual bool HasSHA3() const = 0;
    virtual bool HasECDSA() const = 0;

    // The texts of the signature dictionary, empty until set; a null text sets the empty one.
    unsigned short const* GetLocation() const noexcept { return m_location; }
    void SetLocation(unsigned short const* szText) { m_location = Text(szText); }
    unsigned short const* GetReason() const noexcept { return m_reason; }
    void SetReason(unsigned short const* szText) { m_reason = Text(szText); }
    unsigned short const* GetContactInfo() const noexcept { return m_contactInfo; }
    void SetContactInfo(unsigned short const* szText) { m_contactInfo = Text(szText); }

private:
    static RUV::CBasicString<unsigned short> Text(unsigned short const* szText);

    RUV::CBasicString<unsigned short> m_location;
    RUV::CBasicString<unsigned short> m_reason;
    RUV::CBasicString<unsigned short> m_contactInfo;
};

class CTimestampConfiguration : public RUV::CObject {
public:
    CTimestampConfiguration() noexcept;
    ~CTimestampConfiguration() override;

    virtual char const* GetMessageDigestOID() const = 0;
    virtual bool HasSHA3() const = 0;
};

class CPreparedSignature : public RUV::CObject {
public:
    CPreparedSignature() noexcept;
    ~CPreparedSignature() override;

    // The number of bytes the signature may take.
    virtual uint64_t GetSize() const = 0;
};

class CSignature : public RUV::CObject {
public:
    CSignature() noexcept;
    ~CSignature() override;

    virtual uint64_t GetSize() const = 0;
    virtual unsigned char const* GetData() const = 0;
};

} // namespace SIG
