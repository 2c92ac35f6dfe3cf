// The incremental hash of the signature core: bound to its digest OID, it takes data and
// hands out its value once, as a value-tree node. Providers supply the implementations (the
// software digests of the signing session, token digests).
#pragma once

#include <libsig/asn1/sigasn1.h>

#include <duzuru/core/ruvobject.h>

namespace SIG {

class CHash : public RUV::CObject {
public:
    CHash() noexcept;
    ~CHash() override;

    // Feeds octets into the digest; false when they were not taken.
    virtual bool AddData(void const* pData, unsigned long nSize) = 0;
    // The digest OID as dotted text (one of the OIDs of THashAlgorithm).
    virtual char const* GetOID() const = 0;

    // The digest, finished on the first call and kept: every call returns the same node (an
    // OCTET STRING in the implementations here), and data added afterwards does not change
    // it. Empty when the implementation could not finish; the next call then asks again.
    RUV::CObjectPtr<CDataValue> GetValue();

protected:
    // Finishes the digest and returns its value.
    virtual RUV::CObjectPtr<CDataValue> OnGetValue() = 0;

private:
    RUV::CObjectPtr<CDataValue> m_pValue;
};

} // namespace SIG
