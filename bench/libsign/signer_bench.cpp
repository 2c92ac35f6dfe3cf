// Whole-process signing, timed from outside by farm-bench against poppler's pdfsig (and qpdf
// for the full copy). signer_bench_fixtures.py makes the inputs, the key and the NSS
// database; then, for example:
//
//   farm-bench -n 5 --timeout 600 -- build-bench/bench/libsign/signer_bench DIR/big-signed.pdf /tmp/o.pdf DIR/signer.p12 secret --vs "pdfsig -add-signature -nssdir sql:DIR/nss -nick signer DIR/big-signed.pdf /tmp/p.pdf"
//   farm-bench -n 5 --timeout 600 -- build-bench/bench/libsign/signer_bench DIR/pages1000.pdf /tmp/o.pdf DIR/signer.p12 secret --vs "sh -c 'qpdf DIR/pages1000.pdf /tmp/q.pdf && pdfsig -add-signature -nssdir sql:DIR/nss -nick signer /tmp/q.pdf /tmp/p.pdf'"
//
// The program signs INPUT into OUTPUT with an invisible adbe.pkcs7.detached signature made
// with the software key of the PKCS#12 file: an incremental update when INPUT is signed, a
// full copy otherwise. Exit status 0 when the output was written.
#include <libsign/signer/pdfsign_signer.h>

#include "document/vorlex_c_impl.h"

#include <rudadu/syntax/pdfstring.h>

#include <libsig/provider/sigprovider.h>
#include <libsig/signed/sigbuiltin.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

class CPrintingHandler : public RUV::CErrorHandler {
public:
    CPrintingHandler() { SetReportingLevel(eReportErrors); }

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError* pError, bool& bKeep) override
    {
        unsigned short szMessage[1024] = {};
        pError->FormatMessage(szMessage, 1024);
        std::string text;
        for (unsigned short const* p = szMessage; *p; ++p)
            text.push_back(*p < 128 ? static_cast<char>(*p) : '?');
        std::fprintf(stderr, "error 0x%08X %s\n", pError->GetCode(), text.c_str());
        bKeep = false;
    }
};

PDFSIGN::TText Wide(char const* sz)
{
    PDFSIGN::TText text;
    for (; *sz; ++sz)
        text += static_cast<unsigned short>(static_cast<unsigned char>(*sz));
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT KEY.p12 PASSWORD\n", argv[0]);
        return 2;
    }
    RUV::CObjectPtr<SIG::BuiltIn::CSession> const pSession(new SIG::BuiltIn::CSession());
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pKey(new RUV::CFileStream(argv[3], RUV::CFileStream::eRead));
    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfig =
        pSession->CreateSignatureFromCertificate(pKey, Wide(argv[4]).data());
    if (!pConfig) {
        std::fprintf(stderr, "the key cannot be read: %s\n", RUV::IError::GetLastErrorMessage());
        return 1;
    }
    if (auto* p = dynamic_cast<SIG::BuiltIn::CSignatureConfiguration*>(pConfig.get()))
        p->SetSignatureFormat(SIG::eAdbePkcs7Detached);
    CPrintingHandler handler;
    bool bSaved = false;
    {
        PDFSIGN::CSigner signer(&handler, {}, {});
        signer.AddSignature(RUV::CObjectPtr<SIG::CSession>(pSession.get()), pConfig, PDFSIGN::TText(), nullptr);
        RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(argv[1], RUV::CFileStream::eRead));
        if (!signer.Open(pIn.get(), PDF::CTextString()))
            return 1;
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pOut(
            new RUV::CFileStream(argv[2], RUV::CFileStream::eWrite));
        PDF::CTextString password;
        bSaved = signer.SaveAs(pOut, RUV::CObjectPtr<TVorlexPdf_Encryption>(), password);
        signer.Close();
    }
    return bSaved ? 0 : 1;
}
