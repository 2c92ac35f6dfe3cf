// The shared half of the appearance description fuzzers: parse, check the outcome's code,
// then read the appearance back: every block laid out in the appearance's size, its
// transformation for a content size, and the widget placed on a rotated page; then draw
// it: a prepared signature (no value to compute) with the appearance on a one-page
// document whose page is rotated by the input's size. Whatever the blocks hold is drawn
// and failures are ignored. Sources and fonts never leave the machine: each source
// becomes one of a few local files chosen by its text, and a font given by URL or path
// becomes "Arial".
#pragma once

#include <libsign/signer/pdfsign_signer.h>
#include "signer_fuzz_key.h"
#include "document/vorlex_c_impl.h"
#include "sign/vorlex_sign_c_appparse.h"

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <libsig/provider/sigprovider.h>
#include <libsig/signed/sigbuiltin.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace appearance_fuzz {

class CQuietHandler : public RUV::CErrorHandler {
public:
    CQuietHandler() { SetReportingLevel(eReportAll); }

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
};

// A one-page document of 612 x 792 with the rotation and a blue square on it.
inline std::string Document(int nRotate)
{
    std::string const content = "0 0 1 rg 9 9 50 50 re f";
    std::string const objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " + std::to_string(nRotate) +
            " /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string data = "%PDF-1.7\n";
    std::string offsets;
    int n = 0;
    for (std::string const& body : objects) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%010zu 00000 n \n", data.size());
        offsets += sz;
        data += std::to_string(++n) + " 0 obj\n" + body + "\nendobj\n";
    }
    std::size_t const nXref = data.size();
    data += "xref\n0 5\n0000000000 65535 f \n" + offsets + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" +
            std::to_string(nXref) + "\n%%EOF\n";
    return data;
}

// 3 x 2 RGB and 2 x 2 RGBA PNG files.
static unsigned char const c_png[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0x12, 0x16, 0xf1, 0x4d, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x3c, 0xc1, 0x00, 0x05, 0x4c, 0x30, 0x06, 0x03, 0x00, 0x0f, 0x14, 0x00, 0xcc,
    0xc8, 0xb3, 0xbf, 0x2d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
static unsigned char const c_rgba[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00,
    0x15, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x64, 0x48, 0x61, 0xf8, 0xcf, 0xc0, 0xc0, 0xc0, 0xc0, 0xc4,
    0x00, 0x01, 0x8c, 0x00, 0x14, 0x69, 0x01, 0x68, 0xb6, 0x42, 0x37, 0x7d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
    0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The local sources, written once into a folder of their own that is removed at exit.
struct SSources {
    std::string folder;
    std::string paths[4];

    SSources()
    {
        char const* szBase = std::getenv("PDFTMPDIR");
        if (!szBase || !*szBase)
            szBase = std::getenv("TMPDIR");
        std::string templ = std::string(szBase && *szBase ? szBase : "/tmp") + "/appearance-fuzz-XXXXXX";
        if (mkdtemp(templ.data()))
            folder = templ;
        auto const write = [&](char const* szName, void const* pData, std::size_t nSize) {
            std::string const path = folder + "/" + szName;
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(pData, 1, nSize, f);
                std::fclose(f);
            }
            return path;
        };
        std::string const page = Document(0);
        paths[0] = write("rgb.png", c_png, sizeof c_png);
        paths[1] = write("rgba.png", c_rgba, sizeof c_rgba);
        paths[2] = write("page.pdf", page.data(), page.size());
        paths[3] = folder + "/missing.png";
    }
    ~SSources()
    {
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
};

inline SSources& Sources()
{
    static SSources sources;
    return sources;
}

struct SKey {
    RUV::CObjectPtr<SIG::CSession> pSession;
    RUV::CObjectPtr<SIG::CSignatureConfiguration> pConfig;
};

inline SKey& Key()
{
    static SKey key = [] {
        SKey k;
        RUV::CObjectPtr<SIG::BuiltIn::CSession> const pSession(new SIG::BuiltIn::CSession());
        k.pSession = pSession.get();
        unsigned short const szPassword[] = {'f', 'u', 'z', 'z', 0};
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pP12(
            new RUV::CMemoryStream(g_signerFuzzKey, sizeof g_signerFuzzKey));
        k.pConfig = pSession->CreateSignatureFromCertificate(pP12, szPassword);
        if (auto* p = dynamic_cast<SIG::BuiltIn::CSignatureConfiguration*>(k.pConfig.get()))
            p->SetSignatureFormat(SIG::eAdbePkcs7Detached);
        return k;
    }();
    return key;
}

inline PDFSIGN::TText Text(std::string const& text)
{
    PDFSIGN::TText out;
    for (char c : text)
        out += static_cast<unsigned short>(static_cast<unsigned char>(c));
    return out;
}

// Fonts by URL or path (anything with ':' or '/') would be fetched or read.
inline void LocalFont(PDFSIGN::TAppearanceTextParam& param)
{
    for (std::size_t i = 0; i < param.font.size(); ++i)
        if (param.font.data()[i] == ':' || param.font.data()[i] == '/' || param.font.data()[i] == '\\') {
            param.font = Text("Arial");
            return;
        }
}

inline void KeepLocal(PDFSIGN::CAppearance& app)
{
    SSources& sources = Sources();
    for (auto const& pBlock : app.GetBlocks()) {
        if (auto* pSource = dynamic_cast<PDFSIGN::CAppearanceSourceBlock*>(pBlock.get())) {
            std::size_t nHash = pSource->GetSource().size();
            for (std::size_t i = 0; i < pSource->GetSource().size(); ++i)
                nHash = nHash * 31 + pSource->GetSource().data()[i];
            // Mostly a file of the block's kind; now and then another kind or none.
            static int const c_anImage[8] = {0, 0, 0, 1, 1, 1, 2, 3};
            static int const c_anPdf[8] = {2, 2, 2, 2, 2, 0, 1, 3};
            bool const bPdf = dynamic_cast<PDFSIGN::CAppearancePdf*>(pBlock.get()) != nullptr;
            int const nChoice = (bPdf ? c_anPdf : c_anImage)[nHash % 8];
            pSource->SetSource(Text(sources.paths[nChoice]).data());
        }
        if (auto* pText = dynamic_cast<PDFSIGN::CAppearanceText*>(pBlock.get())) {
            LocalFont(pText->GetParam());
            for (auto const& pFragment : pText->GetFragments())
                if (auto* pSpan = dynamic_cast<PDFSIGN::CAppearanceTextSpan*>(pFragment.get()))
                    LocalFont(pSpan->GetParam());
        }
    }
}

// Draws the appearance into a prepared signature of a one-page document; a saved output
// must open again.
inline void Draw(RUV::CObjectPtr<PDFSIGN::CAppearance> const& pAppearance, int nRotate)
{
    KeepLocal(*pAppearance);
    SKey& key = Key();
    if (!key.pConfig)
        std::abort();
    CQuietHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    PDF::CTextString password;
    bool bSaved = false;
    {
        PDFSIGN::CSigner signer(&handler, {}, {});
        signer.AddPreparedSignature(key.pSession, key.pConfig, PDFSIGN::TText(), pAppearance);
        std::string const document = Document(nRotate);
        RUV::CObjectPtr<RUV::CMemoryStream> const pInput(
            new RUV::CMemoryStream(document.data(), static_cast<unsigned long>(document.size())));
        if (!signer.Open(pInput.get(), PDF::CTextString("")))
            std::abort();
        bSaved = signer.SaveAs(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), nullptr, password);
        signer.Close();
    }
    if (!bSaved)
        return;
    if (!pOutput->Reset())
        std::abort();
    PDF::CDocument again(&handler);
    if (!again.Open(pOutput.get(), password, false))
        std::abort();
    again.Close();
}

inline void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

template <class TParser>
int Run(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
    TParser parser(pStream.get());
    bool const ok = parser.Parse();
    int32_t const code = parser.GetCode();
    Check(ok == parser.IsSuccess());
    Check(ok ? code == 0 : (code == 10 || code == 16 || code == 21));
    Check(ok || !parser.GetMessage().empty());
    PDFSIGN::CAppearance& app = *parser.GetAppearance();
    Check(app.HasContent());
    for (auto const& pBlock : app.GetBlocks()) {
        pBlock->Accommodate(app.GetSize());
        auto const& box = pBlock->GetBox();
        Check(box.width && box.height && box.marginTop && box.marginLeft && box.marginRight && box.marginBottom);
        RUV::CTransformMatrix m;
        Check(pBlock->GetTransformation(100.0, 50.0, m));
        if (auto* pText = dynamic_cast<PDFSIGN::CAppearanceText*>(pBlock.get())) {
            for (auto const& pFragment : pText->GetFragments())
                Check(pFragment->GetOwner() == pText);
        }
    }
    PDF::CObjectPtr const pPage(new PDF::CDictionaryObject());
    pPage->AddEntry("MediaBox", PDF::CRect(0, 0, 612, 792));
    pPage->AddEntry("Rotate", PDF::CObjectPtr(new PDF::CIntegerObject(static_cast<int>(size % 4) * 90)));
    PDF::CRect rect;
    if (app.GetBoundingBox(pPage, rect))
        Check(rect.left <= rect.right && rect.bottom <= rect.top);
    Draw(RUV::CObjectPtr<PDFSIGN::CAppearance>(&app), static_cast<int>(size % 4) * 90);
    return 0;
}

} // namespace appearance_fuzz
