// Drawing a visible signature appearance: a one-page PDF signed invisibly, then with an
// appearance of an image block, then of a text and an image block (read from an XML
// description), all in this process; what drawing adds is the difference to the invisible
// signature. The yardstick is one qpdf --overlay of the same image as a PDF page onto the
// same one-page PDF (a whole process, wall time), for a PNG (whose samples are compressed
// again) and for a JPEG (whose bytes are kept). The inputs are made on first use by
// bench/libsign/appearance_draw_bench_fixtures.py in APPEARANCE_DRAW_BENCH_DIR or a new folder
// below /tmp.
#include <libsign/signer/pdfsign_signer.h>

#include "document/vorlex_c_impl.h"
#include "sign/vorlex_sign_c_appparse.h"

#include <rudadu/syntax/pdfstring.h>

#include <libsig/provider/sigprovider.h>
#include <libsig/signed/sigbuiltin.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_launch.h"
#include "pdfbench_util.h"

#include <cstdarg>
#include <string>

namespace {

using namespace pdfbench;

class CQuietHandler : public RUV::CErrorHandler {
public:
    CQuietHandler() { SetReportingLevel(eReportErrors); }

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
};

std::string const& Folder()
{
    static std::string const s_dir = [] {
        std::string const dir = BenchFolder("APPEARANCE_DRAW_BENCH_DIR", "appearance-draw-bench");
        if (!Exists(dir + "/logo-jpg.pdf"))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/libsign/appearance_draw_bench_fixtures.py' '" + dir + "'");
        return dir;
    }();
    return s_dir;
}

struct SKey {
    RUV::CObjectPtr<SIG::CSession> pSession;
    RUV::CObjectPtr<SIG::CSignatureConfiguration> pConfig;
};

SKey const& Key()
{
    static SKey const s_key = [] {
        SKey key;
        RUV::CObjectPtr<SIG::BuiltIn::CSession> const pSession(new SIG::BuiltIn::CSession());
        key.pSession = pSession.get();
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pP12(
            new RUV::CFileStream((Folder() + "/signer.p12").c_str(), RUV::CFileStream::eRead));
        unsigned short const szPassword[] = {'s', 'e', 'c', 'r', 'e', 't', 0};
        key.pConfig = pSession->CreateSignatureFromCertificate(pP12, szPassword);
        if (auto* p = dynamic_cast<SIG::BuiltIn::CSignatureConfiguration*>(key.pConfig.get()))
            p->SetSignatureFormat(SIG::eAdbePkcs7Detached);
        return key;
    }();
    return s_key;
}

// An appearance of 200 x 60 points from its description, the image given by its path.
RUV::CObjectPtr<PDFSIGN::CAppearance> Appearance(bool bText, char const* szImage = "logo.png")
{
    std::string const xml = "<content size=\"200pt 60pt\"><image src=\"" + Folder() + "/" + szImage +
                            "\" width=\"90pt\"/>" +
                            (bText ? "<text font-size=\"9\" margin-left=\"95pt\">Signed for [signature:reason]\n"
                                     "on [signature:date,utc,%Y-%m-%d]</text>"
                                   : "") +
                            "</content>";
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
        new RUV::CMemoryStream(xml.data(), static_cast<unsigned long>(xml.size())));
    APPPARSE::CXmlAppearanceParser parser(pStream.get());
    if (!parser.Parse())
        return {};
    return parser.GetAppearance();
}

// One signature of page.pdf into memory; false when it was not written.
bool SignOnce(RUV::CObjectPtr<PDFSIGN::CAppearance> const& pAppearance)
{
    CQuietHandler handler;
    PDFSIGN::CSigner signer(&handler, {}, {});
    signer.AddSignature(Key().pSession, Key().pConfig, PDFSIGN::TText(), pAppearance);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(
        new RUV::CFileStream((Folder() + "/page.pdf").c_str(), RUV::CFileStream::eRead));
    PDF::CTextString password;
    if (!signer.Open(pIn.get(), password))
        return false;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pOut(new RUV::CMemoryStream());
    bool const bSaved = signer.SaveAs(pOut, RUV::CObjectPtr<TVorlexPdf_Encryption>(), password);
    signer.Close();
    return bSaved;
}

void Sign(benchmark::State& state, RUV::CObjectPtr<PDFSIGN::CAppearance> const& pAppearance, bool bVisible)
{
    if (bVisible && !pAppearance) {
        state.SkipWithError("the description was refused");
        return;
    }
    for (auto _ : state) {
        if (!SignOnce(pAppearance)) {
            state.SkipWithError("signing failed (a block cannot draw)");
            break;
        }
    }
}

void BM_SignInvisible(benchmark::State& state) { Sign(state, {}, false); }
void BM_SignVisibleImage(benchmark::State& state) { Sign(state, Appearance(false), true); }
void BM_SignVisibleTextAndImage(benchmark::State& state) { Sign(state, Appearance(true), true); }
void BM_SignVisibleJpeg(benchmark::State& state) { Sign(state, Appearance(false, "logo.jpg"), true); }

void Overlay(benchmark::State& state, char const* szPage)
{
    std::string const& dir = Folder();
    for (auto _ : state) {
        double dSeconds = 0;
        long nRss = 0;
        if (!Spawn({"qpdf", dir + "/page.pdf", "--overlay", dir + "/" + szPage, "--", dir + "/overlaid.pdf"}, &dSeconds,
                   &nRss)) {
            state.SkipWithError("qpdf failed");
            break;
        }
        state.SetIterationTime(dSeconds);
    }
}

void BM_QpdfOverlay(benchmark::State& state) { Overlay(state, "logo.pdf"); }
void BM_QpdfOverlayJpeg(benchmark::State& state) { Overlay(state, "logo-jpg.pdf"); }

} // namespace

BENCHMARK(BM_SignInvisible)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SignVisibleImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SignVisibleTextAndImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QpdfOverlay)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SignVisibleJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QpdfOverlayJpeg)->Unit(benchmark::kMillisecond)->UseManualTime();
