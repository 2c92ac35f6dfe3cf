// Adding validation information for a signature from arbitrary bytes (a CMS as a document
// brings it): the revocation data it carries, its signer and chain, its time-stamp tokens,
// into an in-memory document security store, twice, so that the second run reads what the
// first one stored. Every address goes through a proxy on a closed loopback port, so
// nothing leaves the machine and downloads fail at once.
#include <libsig/provider/sigprovider.h>
#include <libsig/revoke/sigdss.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/signed/sigsigneddata.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvuri.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/system/ruvlibrary.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class CMemorySource : public RUV::CObject, public SIG::IDSSArraySource {
public:
    uint64_t GetCount() override { return m_entries.size(); }
    bool GetAt(uint64_t nIndex, RUV::CBuffer<unsigned char, false, 8ul>& buffer) override
    {
        if (nIndex >= m_entries.size())
            return false;
        std::vector<unsigned char> const& b = m_entries[nIndex];
        buffer = RUV::CBuffer<unsigned char, false, 8ul>(RUV::CSlice<unsigned char const>(b.data(), b.size()));
        return true;
    }
    bool Add(unsigned char const* pData, uint64_t nSize) override
    {
        // A bounded store: what a crafted signature may make the walk add is bounded too.
        if (m_entries.size() >= 64)
            return false;
        m_entries.emplace_back(pData, pData + nSize);
        return true;
    }
    bool IsWriteable() const override { return true; }

protected:
    void OnAddRef() override { RUV::CObject::OnAddRef(); }
    void OnRelease() override { RUV::CObject::OnRelease(); }
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }

private:
    std::vector<std::vector<unsigned char>> m_entries;
};

SIG::BuiltIn::CSession* Session()
{
    static RUV::CObjectPtr<SIG::BuiltIn::CSession> const s_pSession = [] {
        RUV::CUri const proxy("http://127.0.0.1:1");
        RUV::CLibrary::GetInstance()->SetProxy(&proxy);
        return RUV::CObjectPtr<SIG::BuiltIn::CSession>(new SIG::BuiltIn::CSession);
    }();
    return s_pSession.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    SIG::BuiltIn::CSession* const pSession = Session();
    RUV::CObjectPtr<SIG::CDataValue> pValue;
    {
        RUV::CLastErrorSetter quiet;
        SIG::CMessage message(pData, static_cast<unsigned long>(nSize));
        pValue = message.Decode();
    }
    RUV::CObjectPtr<SIG::CCMS> const pCMS = pValue ? SIG::CCMS::FromValue(pValue.get()) : nullptr;
    if (!pCMS)
        return 0;
    RUV::CObjectPtr<CMemorySource> const pCerts = new CMemorySource;
    RUV::CObjectPtr<CMemorySource> const pOCSPs = new CMemorySource;
    RUV::CObjectPtr<CMemorySource> const pCRLs = new CMemorySource;
    RUV::CObjectPtr<SIG::CDSS> const pDSS = new SIG::CDSS(pCerts.get(), pOCSPs.get(), pCRLs.get());
    RUV::CTime const now = RUV::CTime::Now();
    for (int i = 0; i < 2; ++i) {
        bool const bAdded = pSession->AddValidationInformation(pCMS, now, pDSS);
        // A refusal always says why.
        if (!bAdded && RUV::IError::s_lastError->GetCode() == 0)
            std::abort();
    }
    return 0;
}
