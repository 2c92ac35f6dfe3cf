// DSS documents: building and writing 200 SignRequests (the Swisscom session's request
// document) and judging 200 SignResponses (XML reader, result, Base64 signature) with the
// sessions' own operations, beside one
// "xmllint --noout" process reading the same 400 documents, timed in the same run. The
// documents are written into $PDFTMPDIR/sig_dss_bench (or /tmp).
#include <libsig/remote/sigserverdss.h>
#include <libsig/remote/sigswisscomsigsrv.h>

#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Sets both the number of file pairs written and the length of the timed loop, which indexes
// Responses() with it. The xmllint side picks its input by file name pattern instead, so after
// lowering this, files with higher numbers left in the folder would still be read.
constexpr int kCount = 200;

// Reinterprets the literal in place without a copy, so the result lives only as long as its
// argument.
unsigned short const* W(char16_t const* sz)
{
    return reinterpret_cast<unsigned short const*>(sz);
}

std::string Folder()
{
    char const* tmp = std::getenv("PDFTMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/sig_dss_bench";
}

std::string Response(int n)
{
    std::string signature;
    // The step of 7 shares no factor with 64, so every letter of the alphabet occurs: n = 0 starts
    // A, H, O and n = 1 starts B, I, P. 6000 is a multiple of 4, so the text needs no padding and
    // stands for 4500 bytes.
    for (int i = 0; i < 6000; ++i)
        signature += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 7 + n) % 64];
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><dss:SignResponse "
           "xmlns:dss=\"urn:oasis:names:tc:dss:1.0:core:schema\" RequestID=\"r" +
           std::to_string(n) +
           "\"><dss:Result><dss:ResultMajor>urn:oasis:names:tc:dss:1.0:resultmajor:Success</dss:ResultMajor>"
           "</dss:Result><dss:SignatureObject><dss:Base64Signature>" +
           signature + "</dss:Base64Signature></dss:SignatureObject></dss:SignResponse>";
}

// The request of signature n, written as the Swisscom session posts it.
std::string Request(int n)
{
    using Base = SIG::SRVDSS::CSessionBase;
    // These start null and go through CreateRequestDoc before the calls below use them, so the
    // document has to be created first.
    XML::CNamespaceDecl *pDss = nullptr, *pSchema = nullptr, *pDsig = nullptr;
    RUV::CObjectPtr<XML::CDocument> const pDocument =
        SIG::SwisscomSigSrv::CSession::CreateRequestDoc(W(u"customer:key"), W(u"req"), pDss, pSchema, pDsig);
    XML::CElement* const pRoot = pDocument->_GetDocumentElement();
    if (XML::CElement* const pStandard =
            Base::GetOrCreateOptionalInputs(pRoot, pDss)->_AppendNewChildElementNS(pSchema, W(u"SignatureStandard")))
        pStandard->SetValue(W(u"PAdES"));
    Base::SetSignatureType(pRoot, W(u"urn:ietf:rfc:3369"), pDss);
    Base::SetAddTimestamp(pRoot, W(u"urn:ietf:rfc:3161"), pDss);
    unsigned char digest[32];
    // Gives each request its own digest: 0 to 31 for n = 0, 199 to 230 for n = 199, so no value
    // wraps with the present count.
    for (int i = 0; i < 32; ++i)
        digest[i] = static_cast<unsigned char>(i + n);
    Base::SetDocumentHash(pRoot, W(u"http://www.w3.org/2001/04/xmlenc#sha256"), new SIG::COctetStringValue(digest, 32),
                          pDss, pDsig);
    RUV::CObjectPtr<RUV::CMemoryStream> const pBody = new RUV::CMemoryStream(0, 8192);
    pRoot->Serialize(pBody.get());
    // The string gets its full length first because Read writes straight into its storage.
    std::string text(static_cast<size_t>(pBody->GetLength()), '\0');
    pBody->Reset();
    pBody->Read(reinterpret_cast<unsigned char*>(text.data()), text.size());
    return text;
}

std::vector<std::string> const& Responses()
{
    // Built on the first call and kept for the process, so whichever benchmark runs first pays for
    // it, outside its timed section.
    static std::vector<std::string> const s_responses = [] {
        std::vector<std::string> all;
        std::string const folder = Folder();
        std::system(("mkdir -p '" + folder + "'").c_str());
        for (int i = 0; i < kCount; ++i) {
            all.push_back(Response(i));
            // Each stream is a temporary that closes at the end of its statement, so the files are
            // complete before xmllint starts.
            std::ofstream(folder + "/response" + std::to_string(i) + ".xml") << all.back();
            std::ofstream(folder + "/request" + std::to_string(i) + ".xml") << Request(i);
        }
        return all;
    }();
    return s_responses;
}

void BM_DssDocuments_Ours(benchmark::State& state)
{
    std::vector<std::string> const& responses = Responses();
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        size_t nBytes = 0;
        for (int i = 0; i < kCount; ++i) {
            nBytes += Request(i).size();
            RUV::CObjectPtr<XML::CDocument> pResponse;
            RUV::CBasicString<unsigned short> major, minor, message;
            std::string const& body = responses[static_cast<size_t>(i)];
            // The status, reason and content type are passed as constants, so no network time is
            // measured. The document handed back in pResponse is what ParseSignature reads next.
            if (!SIG::SRVDSS::JudgeResponse(200, "OK", "application/xml;charset=UTF-8",
                                            reinterpret_cast<unsigned char const*>(body.data()), body.size(),
                                            W(u"sign"), pResponse, major, minor, message)) {
                state.SkipWithError("response refused");
                return;
            }
            RUV::CBuffer<unsigned char> bytes;
            if (!SIG::SRVDSS::ParseSignature(bytes, pResponse->_GetDocumentElement())) {
                state.SkipWithError("signature refused");
                return;
            }
            // Sums request text and decoded signature sizes, giving DoNotOptimize a result that
            // depends on both halves of the work.
            nBytes += bytes.size();
        }
        benchmark::DoNotOptimize(nBytes);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_DssDocuments_XmllintNoout(benchmark::State& state)
{
    // Called only for the files it writes; without it, running this benchmark alone could find
    // nothing to match.
    Responses();
    std::string const command = "cd '" + Folder() + "' && xmllint --noout request*.xml response*.xml";
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        // A failed cd, a missing xmllint and a rejected document all end here as a nonzero status.
        // The measured time includes starting the shell and the process.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("xmllint failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

} // namespace

// One iteration covers the whole set, so the reported milliseconds are for 400 documents, not for
// one.
BENCHMARK(BM_DssDocuments_Ours)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DssDocuments_XmllintNoout)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
