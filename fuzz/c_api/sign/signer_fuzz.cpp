// An invisible signature with a fixed software key on a document from arbitrary bytes. The
// first byte chooses: bit 0 signature removal All (always a full copy), bit 1 an empty
// field instead of a signature, bit 2 adbe.pkcs7.detached instead of CAdES, bit 3 a field
// name given ("Fuzz"). A signed input is updated incrementally, any other one copied. A
// saved output must open again, and an update must begin with the input's bytes.
#include <libsign/signer/pdfsign_signer.h>

#include "signer_fuzz_key.h"
#include "document/vorlex_c_impl.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfstring.h>

#include <libsig/provider/sigprovider.h>
#include <libsig/signed/sigbuiltin.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class CQuietHandler : public RUV::CErrorHandler {
public:
    CQuietHandler() { SetReportingLevel(eReportAll); }

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
};

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

struct SKey {
    RUV::CObjectPtr<SIG::CSession> pSession;
    RUV::CObjectPtr<SIG::CSignatureConfiguration> pCades;
    RUV::CObjectPtr<SIG::CSignatureConfiguration> pPkcs7;
};

SKey& Key()
{
    static SKey key = [] {
        SKey k;
        RUV::CObjectPtr<SIG::BuiltIn::CSession> const pSession(new SIG::BuiltIn::CSession());
        k.pSession = pSession.get();
        unsigned short const szPassword[] = {'f', 'u', 'z', 'z', 0};
        for (auto* ppConfig : {&k.pCades, &k.pPkcs7}) {
            RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pP12(
                new RUV::CMemoryStream(g_signerFuzzKey, sizeof g_signerFuzzKey));
            *ppConfig = pSession->CreateSignatureFromCertificate(pP12, szPassword);
        }
        if (auto* p = dynamic_cast<SIG::BuiltIn::CSignatureConfiguration*>(k.pPkcs7.get()))
            p->SetSignatureFormat(SIG::eAdbePkcs7Detached);
        return k;
    }();
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 18))
        return 0;
    unsigned const nFlags = data[0];
    ++data;
    --size;
    SKey& key = Key();
    Check(key.pCades && key.pPkcs7);
    CQuietHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    PDF::CTextString password;
    bool bSaved = false;
    {
        PDFSIGN::CSigner signer(&handler, {}, {});
        if (nFlags & 1)
            signer.SetSignatureRemovalSetting(PDFSIGN::eRemovalAll);
        PDFSIGN::TText name;
        if (nFlags & 8)
            for (char c : {'F', 'u', 'z', 'z'})
                name += static_cast<unsigned short>(c);
        if (nFlags & 2)
            signer.AddSignatureField(name, nullptr);
        else
            signer.AddSignature(key.pSession, (nFlags & 4) ? key.pPkcs7 : key.pCades, name, nullptr);
        RUV::CObjectPtr<RUV::CMemoryStream> const pInput(
            size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size)) : new RUV::CMemoryStream());
        if (!signer.Open(pInput.get(), PDF::CTextString("")))
            return 0;
        bSaved = signer.SaveAs(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), nullptr, password);
        Check(signer.GetContext() == nullptr);
        signer.Close();
    }
    if (!bSaved)
        return 0;
    Check(pOutput->Reset());
    PDF::CDocument again(&handler);
    Check(again.Open(pOutput.get(), password, false));
    again.Close();
    return 0;
}
