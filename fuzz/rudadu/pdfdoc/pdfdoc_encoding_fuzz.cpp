// Font encodings and ToUnicode maps from bytes through the format-neutral wrappers: a file
// is made whose simple font has the fuzzed Encoding value (a dictionary with Differences,
// or a name), whose Type 0 font has a fuzzed embedded CMap stream (or a predefined CMap
// named by the input) and whose fonts share a fuzzed ToUnicode stream, each stream with a
// UseCMap entry chosen by the input (none, a name, itself, or another stream that uses it
// back). The wrappers are built as the resource container builds them (the models borrowed
// from the PDF fonts) and as the document creates them (the models owned), then every
// getter is asked, the bases followed, and the codes decoded through libdoc's decoder, in
// whole and cut short.
//
// Input: an options byte, then three parts each after a two-byte length (little-endian):
// the Encoding value as PDF object text, the CMap program, the ToUnicode program; the rest
// is the codes to decode.
#include <rudadu/pdfdoc/pdfdocencoding.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>

#include <libdoc/doctexthelper.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"
#include "pdffuzz_input.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using pdffuzz::Check;
using pdffuzz::Forget;
using SInput = pdffuzz::SPartInput;

constexpr char const* kCmapNames[] = {"Identity-H",   "Identity-V",   "UniJIS-UCS2-H", "UniGB-UCS2-V",
                                      "ETHK-B5-H",    "90ms-RKSJ-H",  "UniKS-UTF16-H", "Nope-H"};
constexpr TPDFCompliance kCompliances[] = {ePDFUnk, ePDF13, ePDF14, ePDFA1b};

std::string UseCMap(unsigned nChoice, int nSelf, int nOther)
{
    switch (nChoice & 3) {
    case 1:
        return "/UseCMap /UniJIS-UCS2-H";
    case 2:
        return "/UseCMap " + std::to_string(nSelf) + " 0 R";
    case 3:
        return "/UseCMap " + std::to_string(nOther) + " 0 R";
    default:
        return "";
    }
}

size_t ReadAll(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!RUV::IsObjectAddress(pStream))
        return 0;
    unsigned char buffer[1024];
    size_t nTotal = 0;
    pStream->Reset();
    for (int i = 0; i < 256; ++i) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0 || n > sizeof buffer)
            break;
        nTotal += static_cast<size_t>(n);
    }
    return nTotal;
}

void Resource(DOC::IResource* p)
{
    Check(!p->IsInline());
    p->Finalize();
}

void AskSimple(DOC::ISimpleEncoding* pEncoding)
{
    if (!pEncoding)
        return;
    Resource(pEncoding);
    if (auto* p = dynamic_cast<DOC::IPredefinedSimpleEncoding*>(pEncoding)) {
        int const t = p->GetType();
        Check(t >= 0 && t <= 2);
    }
    if (auto* p = dynamic_cast<DOC::IDifferenceEncoding*>(pEncoding)) {
        if (RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> const pBase = p->GetBase())
            AskSimple(pBase.get());
        char const* names[256] = {};
        p->GetDifferences(names);
        for (char const* sz : names)
            if (sz)
                Check(std::strlen(sz) < (1u << 20));
    }
}

void AskCmap(DOC::ICmapEncoding* pEncoding)
{
    // The used CMaps form the chain the wrappers were given, which ends.
    RUV::CObjectPtr<DOC::ICmapEncoding> p(pEncoding);
    for (int nDepth = 0; p && nDepth < 64; ++nDepth) {
        Resource(p.get());
        RUV::CBasicString<char> name;
        p->GetName(name);
        DOC::CCidSystemInfo info;
        p->GetCidSystemInfo(info);
        auto* pCustom = dynamic_cast<DOC::ICustomCmapEncoding*>(p.get());
        if (!pCustom)
            return;
        int const mode = pCustom->GetWritingMode();
        Check(mode == 0 || mode == 1);
        ReadAll(pCustom->GetCMap().get());
        p = pCustom->GetBase();
    }
    Check(!p);
}

void AskToUnicode(DOC::IToUnicode* pMap)
{
    // GetBase makes a new wrapper each time: a map that uses itself goes on for ever, so
    // only a bounded walk is taken.
    RUV::CObjectPtr<DOC::IToUnicode> p(pMap);
    for (int i = 0; p && i < 20; ++i) {
        Resource(p.get());
        ReadAll(p->GetCMap().get());
        p = p->GetBase();
    }
}

// The resource container's rules for a font's model.
RUV::CObjectPtr<DOC::ISimpleEncoding> WrapSimple(PDF::CEncoding* pModel, int nDepth = 0)
{
    if (auto* pDifferences = dynamic_cast<PDF::CDifferenceEncoding*>(pModel)) {
        RUV::CObjectPtr<DOC::ISimpleEncoding> pBase;
        if (nDepth < 8)
            pBase = WrapSimple(const_cast<PDF::CEncoding*>(pDifferences->GetBaseEncoding()), nDepth + 1);
        return RUV::CObjectPtr<DOC::ISimpleEncoding>(new PDFDOC::CDifferenceEncoding(
            dynamic_cast<DOC::IPredefinedSimpleEncoding*>(pBase.get()), pModel, PDF::CObjectPtr(), false));
    }
    if (dynamic_cast<PDF::CWinAnsiEncoding*>(pModel) || dynamic_cast<PDF::CMacRomanEncoding*>(pModel) ||
        dynamic_cast<PDF::CMacExpertEncoding*>(pModel))
        return RUV::CObjectPtr<DOC::ISimpleEncoding>(
            new PDFDOC::CPredefinedSimpleEncoding(pModel, PDF::CObjectPtr(), false));
    return RUV::CObjectPtr<DOC::ISimpleEncoding>();
}

RUV::CObjectPtr<DOC::ICmapEncoding> WrapCmap(PDF::CObjectPtr const& pEntry, PDF::CEncoding* pModel,
                                             TPDFCompliance compliance, int nDepth = 0)
{
    if (dynamic_cast<PDF::CStandardCMapEncoding*>(pModel))
        return RUV::CObjectPtr<DOC::ICmapEncoding>(
            new PDFDOC::CStandardCmapEncoding(pModel, PDF::CObjectPtr(), compliance, false));
    if (auto* pEmbedded = dynamic_cast<PDF::CEmbeddedCMapEncoding*>(pModel)) {
        RUV::CObjectPtr<DOC::ICmapEncoding> pUsed;
        if (pEmbedded->GetBase() && nDepth < 16)
            pUsed = WrapCmap(pEntry->GetEntry("UseCMap"), pEmbedded->GetBase(), compliance, nDepth + 1);
        return RUV::CObjectPtr<DOC::ICmapEncoding>(new PDFDOC::CCustomCmapEncoding(pUsed.get(), pModel, pEntry, false));
    }
    return RUV::CObjectPtr<DOC::ICmapEncoding>();
}

DOC::CCidSystemInfo DescendantInfo(PDF::CObjectPtr const& pFont)
{
    PDF::CObjectPtr const pInfo = pFont->GetEntry("DescendantFonts")->GetAt(0)->GetEntry("CIDSystemInfo");
    auto text = [&](char const* szKey) {
        PDF::CString const& s = pInfo->GetEntry(szKey)->GetStringValue();
        return std::string(reinterpret_cast<char const*>(s.GetData()), static_cast<size_t>(s.GetLength()));
    };
    DOC::CCidSystemInfo info;
    info.m_Registry = text("Registry").c_str();
    info.m_Ordering = text("Ordering").c_str();
    info.m_iSupplement = pInfo->GetEntry("Supplement")->GetIntegerValue();
    return info;
}

void Decode(DOC::CToUnicodeDecoder const& decoder, std::string const& codes)
{
    auto const* p = reinterpret_cast<unsigned char const*>(codes.data());
    for (size_t n : {codes.size(), codes.size() / 2, size_t(1), size_t(0)}) {
        if (n > codes.size())
            continue;
        RUV::CBasicString<unsigned short> text;
        DOC::CToUnicodeDecoder::TSlice slice(p, n);
        decoder.Decode(text, slice);
    }
}

void DecodeFont(PDF::CDocument& document, PDF::CObjectPtr const& pFont, bool bCID, TPDFCompliance compliance,
                std::string const& codes)
{
    PDF::CFont* const pPdfFont = PDF::CFont::Create(&document, pFont);
    RUV::CObjectPtr<PDFDOC::CToUnicode> const pMap = PDFDOC::CToUnicode::FromFont(pFont);
    AskToUnicode(pMap.get());
    DOC::CToUnicodeDecoder decoder;
    try {
        if (pMap)
            decoder.LoadToUnicode(pMap.get(), nullptr);
        if (pPdfFont && bCID && pPdfFont->IsCID()) {
            RUV::CObjectPtr<DOC::ICmapEncoding> const pEncoding =
                WrapCmap(pFont->GetEntry("Encoding"), pPdfFont->GetEncoding(), compliance);
            AskCmap(pEncoding.get());
            DOC::CToUnicodeDecoder cmap;
            cmap.LoadCmapEncoding(pEncoding.get(), DescendantInfo(pFont), nullptr);
            Decode(cmap, codes);
        } else if (pPdfFont && !pPdfFont->IsCID()) {
            RUV::CObjectPtr<DOC::ISimpleEncoding> const pEncoding = WrapSimple(pPdfFont->GetEncoding());
            AskSimple(pEncoding.get());
            DOC::CToUnicodeDecoder simple;
            auto* pDifferences = dynamic_cast<DOC::IDifferenceEncoding*>(pEncoding.get());
            RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> pPredefined(
                dynamic_cast<DOC::IPredefinedSimpleEncoding*>(pEncoding.get()));
            if (!pPredefined && pDifferences)
                pPredefined = pDifferences->GetBase();
            if (pPredefined)
                simple.LoadPredefinedSimpleEncoding(pPredefined.get());
            else
                simple.LoadStandardEncoding();
            if (pDifferences)
                simple.LoadDifferences(pDifferences, 0);
            Decode(simple, codes);
        }
    } catch (RUV::CError* pError) {
        Forget(pError);
    }
    Decode(decoder, codes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    unsigned const options = data[0];
    SInput in{data + 1, size - 1};
    std::string encoding = in.Part();
    std::string const cmap = in.Part();
    std::string const tounicode = in.Part();
    std::string const codes = in.Rest();
    if (encoding.empty())
        encoding = "null";
    TPDFCompliance const compliance = kCompliances[(options >> 6) & 3];

    // 1 catalog, 2 pages, 3 page, 4 simple font, 5 Type 0 font, 6 descendant, 7 CMap,
    // 8 second CMap, 9 ToUnicode, 10 second ToUnicode.
    std::string const typeZeroEncoding =
        (options & 0x10) ? std::string("/") + kCmapNames[(options >> 1) & 7] : std::string("7 0 R");
    std::string const wmode = (options & 0x20) ? " /WMode 1" : "";
    std::string const file = pdffuzz::MakeFile(
        {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding " + encoding + " /ToUnicode 9 0 R >>",
            "<< /Type /Font /Subtype /Type0 /BaseFont /CIDX /Encoding " + typeZeroEncoding +
                " /DescendantFonts [6 0 R] " + ((options & 1) ? "/ToUnicode 9 0 R" : "") + " >>",
            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /CIDX /CIDSystemInfo << /Registry (Adobe) /Ordering "
            "(Japan1) /Supplement 4 >> /DW 1000 >>",
            pdffuzz::Stream("/Type /CMap /CMapName /Fuzz" + wmode + " " + UseCMap(options >> 2, 7, 8), cmap),
            pdffuzz::Stream("/Type /CMap /CMapName /Fuzz2 /UseCMap 7 0 R", cmap),
            pdffuzz::Stream(UseCMap(options >> 4, 9, 10), tounicode),
            pdffuzz::Stream("/UseCMap 9 0 R", tounicode),
        },
        "1.4");

    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    RUV::CObjectPtr<RUV::CMemoryStream> const pInput(
        new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(file.data()), file.size()));
    try {
        if (!document.Open(pInput.get(), PDF::CTextString(), false))
            return 0;
        PDF::CObjectPtr const pFonts = document.GetPage(1).GetResources()->GetEntry("Font");
        DecodeFont(document, pFonts->GetEntry("F1"), false, compliance, codes);
        DecodeFont(document, pFonts->GetEntry("F2"), true, compliance, codes);

        // As the document creates them: the models owned, over the objects.
        PDF::CObjectPtr const pCMap = pFonts->GetEntry("F2")->GetEntry("Encoding");
        if (pCMap->IsStream()) {
            RUV::CObjectPtr<PDFDOC::CCustomCmapEncoding> const p(
                new PDFDOC::CCustomCmapEncoding(nullptr, new PDF::CEmbeddedCMapEncoding(pCMap), pCMap, true));
            AskCmap(p.get());
        }
        RUV::CObjectPtr<PDFDOC::CStandardCmapEncoding> const pStandard(new PDFDOC::CStandardCmapEncoding(
            PDF::CStandardCMapEncoding::Create(codes.c_str()), PDF::CObjectPtr(), compliance, true));
        AskCmap(pStandard.get());
        PDF::CObjectPtr const pDict = pFonts->GetEntry("F1")->GetEntry("Encoding");
        if (pDict->IsDictionary()) {
            RUV::CObjectPtr<PDFDOC::CDifferenceEncoding> const p(
                new PDFDOC::CDifferenceEncoding(nullptr, new PDF::CDifferenceEncoding(pDict, nullptr), pDict, true));
            AskSimple(p.get());
        }
        RUV::CObjectPtr<PDFDOC::CToUnicode> const pMap(new PDFDOC::CToUnicode(pFonts->GetEntry("F1")->GetEntry("Encoding")));
        AskToUnicode(pMap.get());
    } catch (RUV::CError* pError) {
        Forget(pError);
    }
    return 0;
}
