// Font dictionaries from bytes through the format-neutral font wrappers: a file is made
// whose page uses a font of fuzzed dictionary text, with a fuzzed second dictionary (a
// descendant, an encoding dictionary), a fuzzed descriptor and a fuzzed stream (a font
// program, a CMap, a ToUnicode map, a glyph procedure or a CIDToGIDMap) it may refer to.
// The document's caches make the wrapper (CreateFont, twice, under two states and both
// knockout flags), and every getter is asked: names, metrics, widths, ToUnicode, the
// font file and its format, the encoding and its bases, the collection, the CID-to-glyph
// table into empty, short, exact and long slices (nothing may be written past a slice),
// the vertical metrics, and for Type 3 fonts the box, matrix, resources, glyph procedures
// (their d0/d1 reading, their cache entry and their content) and context dependency;
// then libdoc's decoders run over the codes, whole and cut short.
//
// Input: an options byte, then four parts each after a two-byte length (little-endian):
// the font dictionary (object 4), the second dictionary (object 5), the descriptor
// (object 6) and the stream data (object 7, its dictionary entries chosen by the options);
// the rest is the codes.
#include <rudadu/pdfdoc/pdfdoccharproc.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocencoding.h>
#include <rudadu/pdfdoc/pdfdocfont.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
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
#include <vector>

namespace {

using pdffuzz::Check;
using pdffuzz::Forget;
using SInput = pdffuzz::SPartInput;

// What object 7's dictionary says it is.
constexpr char const* kStreamEntries[] = {
    "",
    "/Length1 0",
    "/Subtype /Type1C",
    "/Subtype /OpenType",
    "/Type /CMap /CMapName /Fuzz /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>",
    "/Type /CMap /CMapName /Fuzz /WMode 1 /UseCMap /UniJIS-UCS2-V",
    "/UseCMap 7 0 R",
    "/Subtype /CIDFontType0C",
};

size_t ReadAll(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!RUV::IsObjectAddress(pStream))
        return 0;
    unsigned char buffer[1024];
    size_t nTotal = 0;
    pStream->Reset();
    for (int i = 0; i < 1024; ++i) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0 || n > sizeof buffer)
            break;
        nTotal += static_cast<size_t>(n);
    }
    return nTotal;
}

template <class T>
void CheckTable(DOC::CGlyphMetrics<T> const& table, bool bSorted)
{
    int64_t nPrevious = INT64_MIN;
    for (auto const& r : table.m_Ranges) {
        Check(r.m_iKind == 0 || r.m_iKind == 1);
        Check(r.m_iKind == 0 || r.m_nCount == 0 || r.m_pValues);
        if (bSorted) {
            Check(static_cast<int32_t>(r.m_nFirst) >= nPrevious);
            nPrevious = static_cast<int32_t>(r.m_nFirst);
        }
        // Every explicit value is readable.
        if (r.m_iKind == 1)
            for (uint64_t k = 0; k < r.m_nCount; ++k)
                (void)(r.m_pValues[k] == r.m_pValues[k]);
    }
    (void)table[0];
    (void)table[65];
    (void)table[0xFFFF];
}

void AskCmap(DOC::ICmapEncoding* pEncoding)
{
    RUV::CObjectPtr<DOC::ICmapEncoding> p(pEncoding);
    for (int nDepth = 0; p && nDepth < 64; ++nDepth) {
        RUV::CBasicString<char> name;
        p->GetName(name);
        DOC::CCidSystemInfo info;
        p->GetCidSystemInfo(info);
        auto* const pCustom = dynamic_cast<DOC::ICustomCmapEncoding*>(p.get());
        if (!pCustom)
            return;
        ReadAll(pCustom->GetCMap().get());
        p = pCustom->GetBase();
    }
    Check(!p);
}

void AskSimple(DOC::ISimpleEncoding* pEncoding)
{
    if (auto* p = dynamic_cast<DOC::IPredefinedSimpleEncoding*>(pEncoding))
        Check(p->GetType() >= 0 && p->GetType() <= 2);
    if (auto* p = dynamic_cast<DOC::IDifferenceEncoding*>(pEncoding)) {
        if (RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> const pBase = p->GetBase())
            Check(pBase->GetType() >= 0 && pBase->GetType() <= 2);
        char const* names[256] = {};
        p->GetDifferences(names);
    }
}

void CidTable(DOC::ICidKeyedFont* pFont)
{
    int64_t const nCount = pFont->GetCidToGidMap(RUV::CSlice<unsigned short>());
    Check(nCount >= -1 && nCount <= 65536);
    if (nCount < 0)
        return;
    // Slices of 1, 2, half, all and more than all; one guard entry after each.
    for (int64_t nSlice : {int64_t(1), int64_t(2), nCount / 2, nCount, nCount + 3}) {
        if (nSlice <= 0)
            continue;
        std::vector<unsigned short> buffer(static_cast<size_t>(nSlice) + 1, 0xA5A5);
        Check(pFont->GetCidToGidMap(RUV::CSlice<unsigned short>(buffer.data(), static_cast<uint64_t>(nSlice))) ==
              nCount);
        Check(buffer.back() == 0xA5A5);
        for (int64_t k = nCount; k < nSlice; ++k)
            Check(buffer[static_cast<size_t>(k)] == 0xA5A5);
    }
}

void Decode(DOC::IFont* pFont, std::string const& codes)
{
    auto const* p = reinterpret_cast<unsigned char const*>(codes.data());
    DOC::CToUnicodeDecoder text;
    DOC::CWidthsDecoder widths;
    DOC::CVerticalMetricsDecoder verticals;
    auto* const pCid = dynamic_cast<DOC::ICidKeyedFont*>(pFont);
    try {
        text.LoadFont(pFont, 0, nullptr);
        widths.LoadFont(pFont, nullptr);
        if (pCid)
            verticals.LoadFont(pCid, nullptr);
    } catch (RUV::CError* pError) {
        Forget(pError);
        return;
    } catch (RUV::CError const&) {
        return;
    }
    for (size_t n : {codes.size(), codes.size() / 2, size_t(1), size_t(0)}) {
        if (n > codes.size())
            continue;
        RUV::CBasicString<unsigned short> out;
        DOC::CToUnicodeDecoder::TSlice slice(p, n);
        text.Decode(out, slice);
        try {
            RUV::CBuffer<double> advances;
            DOC::CWidthsDecoder::TSlice w(p, n);
            widths.Decode(advances, w);
            if (pCid) {
                RUV::CBuffer<DOC::CVerticalGlyphMetric> metrics;
                DOC::CVerticalMetricsDecoder::TSlice v(p, n);
                verticals.Decode(metrics, v);
            }
        } catch (RUV::CError* pError) {
            Forget(pError);
        } catch (RUV::CError const&) {
        }
    }
}

void Ask(PDFDOC::CFont* pFont, PDF::CObjectPtr const& pGlyph, std::string const& codes)
{
    RUV::CBasicString<unsigned short> name;
    pFont->GetName(name);
    DOC::CFontMetrics metrics;
    try {
        pFont->GetMetrics(metrics);
    } catch (RUV::CError const& error) {
        Check(error.GetCode() == 0x8030FFFF);
    }
    DOC::CGlyphMetrics<double> widths;
    pFont->GetGlyphWidths(widths);
    CheckTable(widths, true);
    if (RUV::CObjectPtr<DOC::IToUnicode> const pMap = pFont->GetToUnicode()) {
        ReadAll(pMap->GetCMap().get());
        RUV::CObjectPtr<DOC::IToUnicode> pBase = pMap->GetBase();
        for (int i = 0; pBase && i < 8; ++i) {
            ReadAll(pBase->GetCMap().get());
            pBase = pBase->GetBase();
        }
    }
    bool const bEmbedded = pFont->IsEmbedded();
    if (auto* pStream = dynamic_cast<DOC::IStreamFont*>(pFont)) {
        int const format = pStream->GetFontFileFormat();
        Check(format >= 0 && format <= 5);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pFile = pStream->GetFontFile();
        Check(!pFile || bEmbedded);
        ReadAll(pFile.get());
    }
    if (auto* pSimple = dynamic_cast<DOC::ISimpleFont*>(pFont)) {
        Check(pSimple->GetType() == 0 || pSimple->GetType() == 1);
        AskSimple(pSimple->GetEncoding().get());
    }
    if (auto* pCid = dynamic_cast<DOC::ICidKeyedFont*>(pFont)) {
        AskCmap(pCid->GetEncoding().get());
        DOC::CCidSystemInfo info;
        pCid->GetCidSystemInfo(info);
        CidTable(pCid);
        DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric> verticals;
        pCid->GetVerticalGlyphMetrics(verticals);
        CheckTable(verticals, false);
    }
    if (auto* pType3 = dynamic_cast<PDFDOC::CType3Font*>(pFont)) {
        RUV::CRect box;
        pType3->GetBoundingBox(box);
        (void)pType3->GetMatrix();
        (void)pType3->GetResources(false);
        (void)pType3->GetContextDependency();
        RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::ICharProc>>> const pProcs =
            static_cast<DOC::IType3Font*>(pType3)->GetCharProcExtractor(nullptr);
        // Each glyph procedure: its d0/d1 reading, the cache answering the same wrapper,
        // and its content walked (bounded) so that it learns its dependency.
        for (int i = 0; pProcs && i < 4096; ++i) {
            RUV::CObjectPtr<DOC::ICharProc> const pNext = pProcs->GetNext();
            if (!pNext)
                break;
            auto* const pGlyphProc = dynamic_cast<PDFDOC::CCharProc*>(pNext.get());
            Check(pGlyphProc != nullptr);
            RUV::CRect glyphBox;
            pNext->GetBoundingBox(glyphBox);
            (void)pNext->GetWidth();
            (void)pNext->IsColored();
            RUV::CBasicString<char> glyphName;
            pNext->GetName(glyphName);
            if (i >= 8)
                continue;
            if (PDFDOC::CDocument* pOwner = pGlyphProc->GetDocument()) {
                RUV::CObjectPtr<PDFDOC::CCharProc> const pAgain = static_cast<PDFDOC::CResources*>(pOwner)->CreateCharProc(
                    pGlyphProc->GetGlyphName().c_str(), pGlyphProc->GetGlyphStream(), pType3->GetResources(false), pOwner,
                    pGlyphProc->GetInitialGraphicsState(), pGlyphProc->GetParentKnockout(), box, nullptr);
                Check(pAgain.get() == pGlyphProc);
            }
            RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> const pOps = pNext->GetContentExtractor(nullptr);
            for (int n = 0; pOps && n < 4096 && pOps->GetNext().m_iType != DOC::COperator::eNone; ++n) {
            }
        }
        (void)pType3->GetContextDependency();
        RUV::CObjectPtr<PDFDOC::CCharProc> const pProc(
            new PDFDOC::CCharProc(codes.c_str(), pGlyph, nullptr, nullptr, true, 0, RUV::CRect()));
        static_cast<DOC::IType3Font*>(pType3)->AddCharProc(pProc.get());
        (void)pType3->GetResources(true);
    }
    Decode(pFont, codes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    unsigned const options = data[0];
    SInput in{data + 1, size - 1};
    std::string font = in.Part();
    std::string second = in.Part();
    std::string descriptor = in.Part();
    std::string const stream = in.Part();
    std::string const codes = in.Rest();
    for (std::string* p : {&font, &second, &descriptor})
        if (p->empty())
            *p = "null";

    // 1 catalog, 2 pages, 3 page, 4 font, 5 second dictionary, 6 descriptor, 7 stream.
    std::string const file = pdffuzz::MakeFile(
        {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> "
            "/XObject << /S 7 0 R >> >> >>",
            font,
            second,
            descriptor,
            pdffuzz::Stream(kStreamEntries[options & 7], stream),
        },
        (options & 8) ? "1.3" : "1.7");

    pdffuzz::CQuietHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> const pInput(
        new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(file.data()), file.size()));
    RUV::CObjectPtr<PDFDOC::CDocument> pDocument;
    try {
        pDocument = PDFDOC::CDocument::Open(pInput.get(), PDF::CTextString(), &handler, false);
    } catch (RUV::CError const&) {
        return 0;
    } catch (RUV::CError* pError) {
        Forget(pError);
        return 0;
    }
    if (!pDocument)
        return 0;
    try {
        PDF::CDocument& document = *pDocument;
        PDF::CObjectPtr const pResources = document.GetPage(1).GetResources();
        PDF::CObjectPtr const pDictionary = pResources->GetEntry("Font")->GetEntry("F1");
        PDF::CFont* const pPdfFont = PDF::CFont::Create(&document, pDictionary);
        PDFDOC::CGraphicsState state(&document);
        bool const bKnockout = (options & 16) != 0;
        RUV::CObjectPtr<PDFDOC::CFont> const pFont =
            pDocument->CreateFont(pPdfFont, pDocument.get(), state, bKnockout, nullptr);
        if (!pFont) {
            Check(pDocument->GetWrapperCount() == 0);
            return 0;
        }
        // One wrapper per font and context.
        Check(pDocument->CreateFont(pPdfFont, pDocument.get(), state, bKnockout, nullptr).get() == pFont.get());
        PDFDOC::CGraphicsState other = state;
        other.m_TextParams.m_dFontSize = 17;
        other.m_Fill.m_dAlpha = (options & 32) ? 0.5 : 1.0;
        RUV::CObjectPtr<PDFDOC::CFont> const pOther =
            pDocument->CreateFont(pPdfFont, pDocument.get(), other, !bKnockout, nullptr);
        Check(RUV::IsObjectAddress(pOther.get()));
        Check(dynamic_cast<PDFDOC::CType3Font*>(pFont.get()) ? pOther.get() != pFont.get()
                                                              : pOther.get() == pFont.get());
        Ask(pFont.get(), pResources->GetEntry("XObject")->GetEntry("S"), codes);
        if (pOther.get() != pFont.get())
            Ask(pOther.get(), PDF::CObjectPtr(), codes);
        if (options & 64)
            pFont->Finalize();
    } catch (RUV::CError* pError) {
        Forget(pError);
    } catch (RUV::CError const&) {
    }
    return 0;
}
