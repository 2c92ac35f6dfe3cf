// The creation side of font encodings, CMaps, ToUnicode maps and widths from bytes: a new
// format-neutral document makes a named encoding of the type the input gives (any value),
// a Differences encoding over it or none from the input's glyph names, a predefined CMap
// by the input's name, two embedded CMaps from the input's program (the second using the
// first, or a predefined CMap), two ToUnicode maps (the second over the first), and asks
// the value each CMap is referred to by. A simple font and a Type 0 font are written by
// hand around them with the width entries of the input's glyph-metrics tables; the page
// shows the input's codes in both. Every wrapper getter is asked and the codes decoded
// through libdoc's decoder. The document then creates a simple, a CID-keyed and a Type 3
// font from the input's description (name, metrics, format, embedding, program, CID-to-GID
// map) over those encodings, maps and tables, and every getter of the new wrappers is
// asked (short slices included). The file is closed, reopened, and its fonts, encodings
// and widths read back, the accepted simple widths checked against the table and the
// created fonts against what they were made from.
//
// Input: two option bytes, then eight parts each after a two-byte length (little-endian):
// the glyph names (one line per code from 0: "-" for none, an empty line for the empty
// name), the CMap name, the CMap program, the ToUnicode program, the width table, the
// vertical table, the font description and the font program; the rest is the codes.
// The font description: the format byte, an option byte (bit 0 embed the simple font,
// bit 1 embed the CID font, bits 2-3 the simple fonts' encoding: none, named, Differences,
// bit 4 ToUnicode maps on the new fonts, bit 5 the CID font over the predefined CMap,
// bit 6 over none), the flags (uint32), the weight (int16), the box, italic angle,
// ascent, descent, leading, cap height, x height, StemV, StemH, average and maximum width,
// the Type 3 box and matrix (int16 values in quarter units, 0x7FFF NaN, 0x7FFE infinity),
// a name of a length byte and as many UTF-16 units, then the CID-to-GID map (uint16s). A table is a default (int16, in quarter units),
// then ranges of a kind byte (bits 0-1 the kind, bit 2 an eight-byte first code, bit 3 a
// two-byte count), the first code, the count and, for explicit ranges, the values;
// constant ranges have one value. A vertical value is three int16; 0x7FFF reads as NaN.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocencoding.h>
#include <rudadu/pdfdoc/pdfdocfont.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include <libdoc/doctexthelper.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_input.h"
#include "pdffuzz_quiet.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;
using TWidths = DOC::CGlyphMetrics<double>;
using TVertical = DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric>;

constexpr int kMaxRanges = 64;
constexpr uint64_t kMaxValues = 4096;

using pdffuzz::Check;
using SInput = pdffuzz::SPartInput;

// Reads a table part byte by byte; past the end everything is zero.
struct SReader {
    std::string const& s;
    size_t i = 0;

    bool More() const { return i < s.size(); }
    uint64_t Unsigned(int nBytes)
    {
        uint64_t v = 0;
        for (int k = 0; k < nBytes; ++k)
            v |= static_cast<uint64_t>(i < s.size() ? static_cast<unsigned char>(s[i++]) : 0) << (8 * k);
        return v;
    }
    double Value()
    {
        auto const v = static_cast<int16_t>(Unsigned(2));
        return v == 0x7FFF ? std::numeric_limits<double>::quiet_NaN() : v / 4.0;
    }
};

double ReadValue(SReader& r, double*)
{
    return r.Value();
}

DOC::CVerticalGlyphMetric ReadValue(SReader& r, DOC::CVerticalGlyphMetric*)
{
    DOC::CVerticalGlyphMetric m;
    m.m_dW1y = r.Value();
    m.m_dVx = r.Value();
    m.m_dVy = r.Value();
    return m;
}

// The new fonts' description.
struct SFont {
    DOC::IStreamFont::TFormat iFormat = DOC::IStreamFont::eFormatNone;
    unsigned nOptions = 0;
    DOC::CFontMetrics metrics;
    RUV::CRect type3Box;
    RUV::CTransformMatrix matrix;
    std::vector<unsigned short> name;  // zero-terminated
    std::vector<unsigned short> cidToGid;
};

double MetricValue(SReader& r)
{
    auto const v = static_cast<int16_t>(r.Unsigned(2));
    if (v == 0x7FFE)
        return std::numeric_limits<double>::infinity();
    return v == 0x7FFF ? std::numeric_limits<double>::quiet_NaN() : v / 4.0;
}

SFont ReadFont(std::string const& part, std::vector<unsigned short>& family)
{
    SReader r{part};
    SFont f;
    f.iFormat = static_cast<DOC::IStreamFont::TFormat>(r.Unsigned(1) & 7);
    f.nOptions = static_cast<unsigned>(r.Unsigned(1));
    DOC::CFontMetrics& m = f.metrics;
    m.m_iFlags = static_cast<DOC::TFontFlags>(r.Unsigned(4));
    m.m_iFontWeight = static_cast<int16_t>(r.Unsigned(2));
    m.m_FontBBox.left = MetricValue(r);
    m.m_FontBBox.bottom = MetricValue(r);
    m.m_FontBBox.right = MetricValue(r);
    m.m_FontBBox.top = MetricValue(r);
    for (double* p : {&m.m_dItalicAngle, &m.m_dAscent, &m.m_dDescent, &m.m_dLeading, &m.m_dCapHeight,
                      &m.m_dXHeight, &m.m_dStemV, &m.m_dStemH, &m.m_dAvgWidth, &m.m_dMaxWidth})
        *p = MetricValue(r);
    f.type3Box = RUV::CRect(MetricValue(r), MetricValue(r), MetricValue(r), MetricValue(r));
    f.matrix.a = MetricValue(r);
    f.matrix.b = MetricValue(r);
    f.matrix.c = MetricValue(r);
    f.matrix.d = MetricValue(r);
    f.matrix.e = MetricValue(r);
    f.matrix.f = MetricValue(r);
    size_t const nName = static_cast<size_t>(r.Unsigned(1));
    for (size_t k = 0; k < nName; ++k)
        f.name.push_back(static_cast<unsigned short>(r.Unsigned(2)));
    f.name.push_back(0);
    // The family is the name too, when the name holds no zero unit.
    family = f.name;
    m.m_FontFamily = family.data();
    while (r.More() && f.cidToGid.size() < kMaxValues)
        f.cidToGid.push_back(static_cast<unsigned short>(r.Unsigned(2)));
    return f;
}

template <class T>
DOC::CGlyphMetrics<T> ReadTable(std::string const& part)
{
    SReader r{part};
    DOC::CGlyphMetrics<T> table(ReadValue(r, static_cast<T*>(nullptr)));
    uint64_t nValues = 0;
    for (int n = 0; r.More() && n < kMaxRanges; ++n) {
        unsigned const kind = static_cast<unsigned>(r.Unsigned(1));
        uint64_t const first = r.Unsigned(kind & 4 ? 8 : 2);
        uint64_t count = r.Unsigned(kind & 8 ? 2 : 1);
        if ((kind & 3) == DOC::CGlyphMetrics<T>::eExplicit) {
            count = std::min(count, kMaxValues - nValues);
            nValues += count;
            std::vector<T> values;
            for (uint64_t k = 0; k < count; ++k)
                values.push_back(ReadValue(r, static_cast<T*>(nullptr)));
            table.AddExplicitRange(first, count, values.data());
        } else {
            table.AddConstantRange(first, count, ReadValue(r, static_cast<T*>(nullptr)));
            // Kinds 2 and 3 are none the tables know.
            table.m_Ranges[table.m_Ranges.size() - 1].m_iKind = static_cast<int32_t>(kind & 3);
        }
    }
    return table;
}

TStreamPtr Bytes(std::string const& s)
{
    return TStreamPtr(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(s.data()),
                                             static_cast<unsigned long>(s.size())));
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

void AskCmap(DOC::ICmapEncoding* pEncoding, std::string const& codes)
{
    RUV::CObjectPtr<DOC::ICmapEncoding> p(pEncoding);
    for (int nDepth = 0; p && nDepth < 64; ++nDepth) {
        RUV::CBasicString<char> name;
        p->GetName(name);
        DOC::CCidSystemInfo info;
        p->GetCidSystemInfo(info);
        DOC::CToUnicodeDecoder decoder;
        decoder.LoadCmapEncoding(p.get(), info, nullptr);
        Decode(decoder, codes);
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

void AskToUnicode(DOC::IToUnicode* pMap, std::string const& codes)
{
    RUV::CObjectPtr<DOC::IToUnicode> p(pMap);
    for (int i = 0; p && i < 8; ++i) {
        ReadAll(p->GetCMap().get());
        p = p->GetBase();
    }
    DOC::CToUnicodeDecoder decoder;
    decoder.LoadToUnicode(pMap, nullptr);
    Decode(decoder, codes);
}

void AskSimple(DOC::ISimpleEncoding* pEncoding, std::string const& codes)
{
    if (!RUV::IsObjectAddress(pEncoding))
        return;
    DOC::CToUnicodeDecoder decoder;
    if (auto* p = dynamic_cast<DOC::IPredefinedSimpleEncoding*>(pEncoding)) {
        int const t = p->GetType();
        Check(t >= 0 && t <= 2);
        decoder.LoadPredefinedSimpleEncoding(p);
    }
    if (auto* p = dynamic_cast<DOC::IDifferenceEncoding*>(pEncoding)) {
        RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> const pBase = p->GetBase();
        if (pBase)
            decoder.LoadPredefinedSimpleEncoding(pBase.get());
        else
            decoder.LoadStandardEncoding();
        char const* names[256] = {};
        p->GetDifferences(names);
        decoder.LoadDifferences(p, 0);
    }
    Decode(decoder, codes);
}

// Every getter of a created font, short slices included.
void AskFont(DOC::IFont* pFont, std::string const& codes)
{
    if (!RUV::IsObjectAddress(pFont))
        return;
    RUV::CBasicString<unsigned short> name;
    pFont->GetName(name);
    DOC::CFontMetrics metrics;
    try {
        pFont->GetMetrics(metrics);
    } catch (RUV::CError const& error) {
        Check(error.GetCode() == 0x8030FFFF);
    }
    TWidths widths;
    pFont->GetGlyphWidths(widths);
    RUV::CObjectPtr<DOC::IToUnicode> const pMap = pFont->GetToUnicode();
    if (pMap)
        AskToUnicode(pMap.get(), codes);
    (void)pFont->IsEmbedded();
    if (auto* pStream = dynamic_cast<DOC::IStreamFont*>(pFont)) {
        int const iFormat = pStream->GetFontFileFormat();
        Check(iFormat >= 0 && iFormat <= 5);
        size_t const n = ReadAll(pStream->GetFontFile().get());
        Check(pFont->IsEmbedded() || n == 0);
    }
    if (auto* pSimple = dynamic_cast<DOC::ISimpleFont*>(pFont)) {
        int const t = pSimple->GetType();
        Check(t == 0 || t == 1);
        AskSimple(pSimple->GetEncoding().get(), codes);
    }
    if (auto* pCid = dynamic_cast<DOC::ICidKeyedFont*>(pFont)) {
        TVertical vertical;
        pCid->GetVerticalGlyphMetrics(vertical);
        DOC::CCidSystemInfo info;
        pCid->GetCidSystemInfo(info);
        int64_t const n = pCid->GetCidToGidMap(RUV::CSlice<unsigned short>());
        Check(n >= -1);
        if (n > 0) {
            // A slice shorter than the map, then one longer.
            std::vector<unsigned short> shortSlice(static_cast<size_t>(n / 2)), longSlice(static_cast<size_t>(n) + 3);
            Check(pCid->GetCidToGidMap(RUV::CSlice<unsigned short>(shortSlice.data(), shortSlice.size())) == n);
            Check(pCid->GetCidToGidMap(RUV::CSlice<unsigned short>(longSlice.data(), longSlice.size())) == n);
        }
        AskCmap(pCid->GetEncoding().get(), codes);
    }
    if (auto* pType3 = dynamic_cast<DOC::IType3Font*>(pFont)) {
        RUV::CRect box;
        pType3->GetBoundingBox(box);
        (void)pType3->GetMatrix();
    }
}

PDF::CObjectPtr Name(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}

PDF::CObjectPtr Object(PDFDOC::CDocument& document, PDF::CObjectPtr const& pValue)
{
    PDF::CObjectPtr const p = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    p->SetValueObject(pValue);
    return p;
}

std::string Hex(std::string const& codes)
{
    static char const kDigits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char c : codes.substr(0, 512)) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out + ">";
}

// The reopened file: its fonts through the PDF layer, their encodings and widths, and
// the ToUnicode maps through the wrapper.
void Reread(RUV::CMemoryStream* pOutput, bool bSimpleWidths, std::string const& codes, SFont const& font)
{
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    pOutput->Reset();
    if (!document.Open(pOutput, PDF::CTextString(), false))
        return;
    PDF::CObjectPtr const pFonts = document.GetPage(1).GetResources()->GetEntry("Font");
    for (char const* szFont : {"F1", "F2", "F3", "F4", "F5"}) {
        PDF::CObjectPtr const pFont = pFonts->GetEntry(szFont);
        RUV::CObjectPtr<PDFDOC::CToUnicode> const pMap = PDFDOC::CToUnicode::FromFont(pFont);
        if (pMap)
            AskToUnicode(pMap.get(), codes);
        PDF::CFont* const pPdfFont = PDF::CFont::Create(&document, pFont);
        if (!pPdfFont)
            continue;
        if (PDF::CEncoding* pEncoding = pPdfFont->GetEncoding()) {
            for (unsigned char c : codes.substr(0, 64))
                (void)pEncoding->GetUnicode32(c);
        }
        (void)pPdfFont->GetWidths();
    }
    // Accepted simple widths: one per code from FirstChar to LastChar, at most code 255.
    PDF::CObjectPtr const pSimple = pFonts->GetEntry("F1");
    if (bSimpleWidths) {
        int const nFirst = pSimple->GetEntry("FirstChar")->GetIntegerValue();
        int const nLast = pSimple->GetEntry("LastChar")->GetIntegerValue();
        Check(nFirst >= 0 && nLast <= 255 && nFirst <= nLast);
        Check(pSimple->GetEntry("Widths")->GetSize() == nLast - nFirst + 1);
    } else {
        Check(pSimple->GetIndex("Widths") == -1);
    }
    // The created fonts as written: subtypes by format, CIDToGIDMap only for an embedded
    // CIDFontType2, the glyph-procedure resources of the Type 3 font.
    bool const bTrueType =
        font.iFormat == DOC::IStreamFont::eFormatTrueType || font.iFormat == DOC::IStreamFont::eFormatOpenTypeTrueType;
    PDF::CObjectPtr const pNewSimple = pFonts->GetEntry("F3");
    if (pNewSimple->IsDictionary()) {
        char const* const szSubtype = pNewSimple->GetEntry("Subtype")->GetName();
        Check(szSubtype && std::string(szSubtype) == (bTrueType ? "TrueType" : "Type1"));
        Check(pNewSimple->GetEntry("FontDescriptor")->GetEntry("Flags")->IsNumber());
    }
    PDF::CObjectPtr const pNewCid = pFonts->GetEntry("F4")->GetEntry("DescendantFonts")->GetAt(0);
    if (pNewCid->IsDictionary()) {
        char const* const szSubtype = pNewCid->GetEntry("Subtype")->GetName();
        Check(szSubtype && std::string(szSubtype) == (bTrueType ? "CIDFontType2" : "CIDFontType0"));
        Check((pNewCid->GetIndex("CIDToGIDMap") != -1) == (bTrueType && (font.nOptions & 2)));
    }
    PDF::CObjectPtr const pNewType3 = pFonts->GetEntry("F5");
    if (pNewType3->IsDictionary())
        Check(pNewType3->GetEntry("Resources")->IsDictionary() && pNewType3->GetIndex("CharProcs") == -1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2 || size > (1u << 16))
        return 0;
    unsigned const options = data[0];
    unsigned const more = data[1];
    SInput in{data + 2, size - 2};
    std::string const names = in.Part();
    std::string const cmapName = in.Part();
    std::string const cmap = in.Part();
    std::string const tounicode = in.Part();
    TWidths const widths = ReadTable<double>(in.Part());
    TVertical const vertical = ReadTable<DOC::CVerticalGlyphMetric>(in.Part());
    std::vector<unsigned short> family;
    SFont const font = ReadFont(in.Part(), family);
    std::string const program = in.Part();
    std::string const codes = in.Rest();

    // One glyph name per line; "-" for none.
    std::vector<std::string> lines;
    std::vector<char const*> glyphs(256, nullptr);
    for (size_t start = 0; start <= names.size() && lines.size() < 256;) {
        size_t const end = std::min(names.find('\n', start), names.size());
        lines.push_back(names.substr(start, end - start));
        start = end + 1;
    }
    for (size_t c = 0; c < lines.size(); ++c)
        glyphs[c] = lines[c] == "-" ? nullptr : lines[c].c_str();

    pdffuzz::CQuietHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    bool bSimpleWidths = false;
    try {
        RUV::CObjectPtr<PDFDOC::CDocument> const pDocument =
            PDFDOC::CDocument::Create(TStreamPtr(pOutput.get()), &handler);
        if (!pDocument)
            return 0;
        PDFDOC::CDocument& document = *pDocument;
        DOC::IResourceContainer* const c = pDocument.get();
        RUV::CObjectPtr<DOC::IPage> const pPage = pDocument->AppendNewPage(RUV::CRect(0, 0, 200, 200));

        // Any type value: 3 and beyond are refused.
        auto const iType = static_cast<DOC::IPredefinedSimpleEncoding::TType>((options & 3) | (options & 0x80 ? 0x100 : 0));
        RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> const pPredefined = c->CreatePredefinedSimpleEncoding(iType);
        Check(!pPredefined == !((options & 3) < 3 && !(options & 0x80)));
        RUV::CObjectPtr<DOC::IDifferenceEncoding> const pDifferences =
            c->CreateDifferenceEncoding(options & 4 ? nullptr : glyphs.data(), options & 8 ? pPredefined.get() : nullptr);
        Check(static_cast<bool>(pDifferences));
        AskSimple(pPredefined.get(), codes);
        AskSimple(pDifferences.get(), codes);

        DOC::CCidSystemInfo info;
        info.m_Registry = "Adobe";
        info.m_Ordering = more & 1 ? "Japan1" : "Identity";
        info.m_iSupplement = static_cast<int32_t>(more >> 4) - 2;
        RUV::CObjectPtr<DOC::IStandardCmapEncoding> pStandard;
        try {
            pStandard = c->CreateStandardCmapEncoding(cmapName.c_str(), info);
        } catch (RUV::CError const& error) {
            Check(error.GetCode() == 0x80300050);
        }
        auto const iMode = static_cast<DOC::TWritingMode>(more >> 1 & 3);
        RUV::CObjectPtr<DOC::ICustomCmapEncoding> const pFirst =
            c->CreateEmbeddedCMapEncoding(cmapName.c_str(), Bytes(cmap).get(), nullptr, iMode, info);
        DOC::ICmapEncoding* pUsed = more & 8 ? static_cast<DOC::ICmapEncoding*>(pStandard.get())
                                             : static_cast<DOC::ICmapEncoding*>(pFirst.get());
        RUV::CObjectPtr<DOC::ICustomCmapEncoding> const pSecond =
            c->CreateEmbeddedCMapEncoding("Second", Bytes(cmap).get(), pUsed, iMode, info);
        Check(pFirst && pSecond);
        AskCmap(pStandard.get(), codes);
        AskCmap(pSecond.get(), codes);
        Check(!document.CreateCmapEncoding(nullptr));
        PDF::CObjectPtr const pCmapValue =
            document.CreateCmapEncoding(options & 0x10 && pStandard ? static_cast<DOC::ICmapEncoding*>(pStandard.get())
                                                                    : static_cast<DOC::ICmapEncoding*>(pSecond.get()));
        Check(RUV::IsObjectAddress(pCmapValue.get()));

        RUV::CObjectPtr<DOC::IToUnicode> const pBaseMap = c->CreateToUnicode(Bytes(tounicode).get(), nullptr);
        RUV::CObjectPtr<DOC::IToUnicode> const pMap =
            c->CreateToUnicode(Bytes(tounicode).get(), options & 0x20 ? pBaseMap.get() : nullptr);
        Check(pBaseMap && pMap);
        AskToUnicode(pMap.get(), codes);

        // The fonts, written by hand around what was made.
        PDF::CObjectPtr const pDescriptor = Object(document, new PDF::CDictionaryObject());
        pDescriptor->AddEntry("Type", Name("FontDescriptor"));
        pDescriptor->AddEntry("FontName", Name("Helvetica"));
        PDF::CObjectPtr const pSimple = Object(document, new PDF::CDictionaryObject());
        pSimple->AddEntry("Type", Name("Font"));
        pSimple->AddEntry("Subtype", Name("Type1"));
        pSimple->AddEntry("BaseFont", Name("Helvetica"));
        auto* const pEncodingWrapper =
            dynamic_cast<PDFDOC::CEncodingBase*>(options & 0x40 && pPredefined
                                                     ? static_cast<DOC::ISimpleEncoding*>(pPredefined.get())
                                                     : static_cast<DOC::ISimpleEncoding*>(pDifferences.get()));
        Check(pEncodingWrapper != nullptr);
        pSimple->AddEntry("Encoding", pEncodingWrapper->GetObject());
        pSimple->AddEntry("ToUnicode", dynamic_cast<PDFDOC::CToUnicode*>(pMap.get())->GetObject());
        pSimple->AddEntry("FontDescriptor", pDescriptor);
        bSimpleWidths = PDFDOC::CDocument::SetSimpleFontWidths(widths, pSimple, pDescriptor);
        Check(pDescriptor->GetEntry("MissingWidth")->IsNumber());

        PDF::CObjectPtr const pCid = Object(document, new PDF::CDictionaryObject());
        pCid->AddEntry("Type", Name("Font"));
        pCid->AddEntry("Subtype", Name("CIDFontType0"));
        pCid->AddEntry("BaseFont", Name("CIDX"));
        PDF::CObjectPtr const pInfo(new PDF::CDictionaryObject());
        pInfo->AddEntry("Registry", PDF::CObjectPtr(new PDF::CStringObject(
                                        reinterpret_cast<unsigned char const*>("Adobe"), 5)));
        pInfo->AddEntry("Ordering", PDF::CObjectPtr(new PDF::CStringObject(
                                        reinterpret_cast<unsigned char const*>("Japan1"), 6)));
        pInfo->AddEntry("Supplement", PDF::CObjectPtr(new PDF::CIntegerObject(4)));
        pCid->AddEntry("CIDSystemInfo", pInfo);
        Check(PDFDOC::CDocument::SetCidGlyphMetrics(pCid, widths, vertical));
        Check(pCid->GetEntry("W")->IsArray());
        PDF::CObjectPtr const pType0 = Object(document, new PDF::CDictionaryObject());
        pType0->AddEntry("Type", Name("Font"));
        pType0->AddEntry("Subtype", Name("Type0"));
        pType0->AddEntry("BaseFont", Name("CIDX"));
        pType0->AddEntry("Encoding", pCmapValue);
        PDF::CObjectPtr const pDescendants(new PDF::CArrayObject());
        pDescendants->Add(pCid);
        pType0->AddEntry("DescendantFonts", pDescendants);
        if (more & 0x80)
            pType0->AddEntry("ToUnicode", dynamic_cast<PDFDOC::CToUnicode*>(pMap.get())->GetObject());

        // The three font creations over what was made.
        DOC::ISimpleEncoding* pNewEncoding = nullptr;
        if ((font.nOptions >> 2 & 3) == 1)
            pNewEncoding = pPredefined.get();
        else if ((font.nOptions >> 2 & 3) >= 2)
            pNewEncoding = pDifferences.get();
        DOC::IToUnicode* const pNewMap = font.nOptions & 0x10 ? pMap.get() : nullptr;
        TStreamPtr const pProgram = Bytes(program);
        bool const bEmbedSimple = font.nOptions & 1, bEmbedCid = font.nOptions & 2;
        RUV::CObjectPtr<DOC::ISimpleStreamFont> pNewSimple;
        bool bSimpleThrew = false;
        try {
            pNewSimple = c->CreateSimpleFont(font.name.data(), font.metrics, pNewEncoding, pNewMap, font.iFormat,
                                             pProgram.get(), widths, bEmbedSimple);
            // Refused exactly when the widths are.
            Check(!pNewSimple == !bSimpleWidths);
        } catch (RUV::CError const& error) {
            // Only an unreadable program throws.
            Check(error.GetCode() == 0x8030FFFF && bEmbedSimple);
            bSimpleThrew = true;
        }
        DOC::ICmapEncoding* pNewCmap = font.nOptions & 0x20 ? static_cast<DOC::ICmapEncoding*>(pStandard.get())
                                                            : static_cast<DOC::ICmapEncoding*>(pSecond.get());
        if (font.nOptions & 0x40)
            pNewCmap = nullptr;
        RUV::CObjectPtr<DOC::ICidKeyedStreamFont> pNewCid;
        try {
            DOC::CCidSystemInfo cidInfo = info;
            pNewCid = c->CreateCidFont(font.name.data(), font.metrics, pNewCmap, pNewMap, font.iFormat, pProgram.get(),
                                       widths, vertical, cidInfo,
                                       RUV::CSlice<unsigned short const>(font.cidToGid.data(), font.cidToGid.size()),
                                       bEmbedCid);
            Check(static_cast<bool>(pNewCid));
        } catch (RUV::CError const& error) {
            Check(error.GetCode() == 0x8030FFFF && bEmbedCid);
        }
        RUV::CObjectPtr<DOC::IType3Font> const pNewType3 = c->CreateType3Font(
            font.name.data(), font.metrics, pNewEncoding, pNewMap, widths, font.type3Box, font.matrix);
        Check(!pNewType3 == !bSimpleWidths);
        // The same program throws for both stream fonts or for neither.
        Check(!bSimpleThrew || !bEmbedCid || !pNewCid);
        AskFont(pNewSimple.get(), codes);
        AskFont(pNewCid.get(), codes);
        AskFont(pNewType3.get(), codes);

        auto* const pPdfPage = dynamic_cast<PDFDOC::CPage*>(pPage.get());
        PDF::CResources& resources = pPdfPage->GetResources(true);
        PDF::CObjectPtr const pFonts(new PDF::CDictionaryObject());
        pFonts->AddEntry("F1", pSimple);
        pFonts->AddEntry("F2", pType0);
        for (auto const& [szKey, pNew] : {std::pair<char const*, DOC::IFont*>{"F3", pNewSimple.get()},
                                          std::pair<char const*, DOC::IFont*>{"F4", pNewCid.get()},
                                          std::pair<char const*, DOC::IFont*>{"F5", pNewType3.get()}}) {
            if (auto* pOwn = dynamic_cast<PDFDOC::CFont*>(pNew))
                pFonts->AddEntry(szKey, pOwn->GetDictionary());
        }
        resources->AddEntry("Font", pFonts);
        std::string content =
            "BT /F1 12 Tf 10 100 Td " + Hex(codes) + " Tj ET BT /F2 12 Tf 10 50 Td " + Hex(codes) + " Tj ET";
        for (char const* szKey : {"F3", "F4", "F5"})
            content += std::string(" BT /") + szKey + " 12 Tf 10 20 Td " + Hex(codes) + " Tj ET";
        pPdfPage->SetContent(Bytes(content).get());

        for (DOC::IResource* p : std::initializer_list<DOC::IResource*>{
                 pDifferences.get(), pFirst.get(), pSecond.get(), pBaseMap.get(), pMap.get()})
            p->Finalize();
        if (pPredefined)
            pPredefined->Finalize();
        for (DOC::IResource* p : std::initializer_list<DOC::IResource*>{pNewSimple.get(), pNewCid.get(), pNewType3.get()})
            if (p)
                p->Finalize();
        pPage->Finalize();
        document.Finalize();
        if (!document.PDF::CCreator::Close())
            return 0;
    } catch (RUV::CError* pError) {
        // Out of memory: the shared error is never deleted.
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
        return 0;
    }
    try {
        Reread(pOutput.get(), bSimpleWidths, codes, font);
    } catch (RUV::CError* pError) {
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
    }
    return 0;
}
