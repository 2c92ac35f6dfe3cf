// New fonts from format-neutral descriptions: the descriptor of the metrics, the font
// dictionaries (simple, Type 0 over one CIDFont, Type 3), the CIDSystemInfo and the
// CID-to-glyph map, the widths (written by the width writers), and the embedded program,
// which is read and written back through the PDF font made over the new dictionary. Every
// object is a new one of the file; entries go in the order readers expect them.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocencoding.h>
#include <rudadu/pdfdoc/pdfdocfont.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdfdocinterp/pdfdoclog.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace PDFDOC {

namespace {

// Thrown by value when the file gives no new object, when a program cannot be read or when the
// finished dictionary gives the wrong kind of font.
constexpr TPDFErrorCode c_unexpected = 0x8030FFFF;
// Font flags.
constexpr uint32_t c_nSymbolic = 4;
// CreateFontDescriptor adds this bit whenever the symbolic bit is clear; a caller who sets both
// bits keeps both.
constexpr uint32_t c_nNonsymbolic = 32;
// Usages of an embedded program: CID-keyed, non-symbolic, symbolic.
constexpr int c_nUsageCid = 1;
// The two simple usages are chosen by CreateSimpleFont from the symbolic bit of the metrics and
// reach the encoder through EmbedProgram.
constexpr int c_nUsageNonsymbolic = 2;
constexpr int c_nUsageSymbolic = 4;

// Each call makes a new object that the returned pointer holds, so two dictionaries never share
// one value made here.
PDF::CObjectPtr Name(char const* szName)
{
    return PDF::CObjectPtr(new PDF::CNameObject(szName));
}

PDF::CObjectPtr Real(double d)
{
    return PDF::CObjectPtr(new PDF::CRealObject(d));
}

PDF::CObjectPtr Integer(long long n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}

// The length goes along with the bytes, so the text is not cut at a zero byte.
PDF::CObjectPtr String(RUV::CBasicString<char> const& text)
{
    return PDF::CObjectPtr(new PDF::CStringObject(reinterpret_cast<unsigned char const*>(text.data()),
                                                  static_cast<int>(text.size())));
}

// UTF-16 text (zero-terminated, may be null) in UTF-8; text that does not convert (a lone
// surrogate) gives the empty text.
std::string Utf8(unsigned short const* szText)
{
    // Null and empty text end here, before the converter is asked for a size.
    if (!szText || !*szText)
        return std::string();
    // The first call has no buffer and only asks for the size; a size of 0 means that the text
    // does not convert.
    size_t const nNeeded = UTF16_to_UTF8(szText, static_cast<size_t>(-1), nullptr, 0);
    if (nNeeded == 0)
        return std::string();
    // One byte more than asked for: if 5 are needed, 6 are allocated. The zero written at the end
    // then cannot overwrite a converted character, whether or not the reported size counts the
    // terminator.
    std::vector<char> bytes(nNeeded + 1, 0);
    if (UTF16_to_UTF8(szText, static_cast<size_t>(-1), bytes.data(), bytes.size()) == 0)
        return std::string();
    bytes.back() = 0;
    // Built from a zero-terminated pointer, so the padding bytes do not become part of the name.
    return std::string(bytes.data());
}

// Lower left corner first, then upper right, as a PDF rectangle is written. The sides go out as
// they come in; nothing is swapped or rounded.
PDF::CObjectPtr Rect(RUV::CRect const& rect)
{
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    pArray->Add(Real(rect.left));
    pArray->Add(Real(rect.bottom));
    pArray->Add(Real(rect.right));
    pArray->Add(Real(rect.top));
    return pArray;
}

// The six numbers keep the PDF order a b c d e f; with another order a reader would take a scale
// for a shift.
PDF::CObjectPtr Matrix(RUV::CTransformMatrix const& m)
{
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    for (double d : {m.a, m.b, m.c, m.d, m.e, m.f})
        pArray->Add(Real(d));
    return pArray;
}

// True for both formats with TrueType outlines, bare or inside OpenType. It decides the Subtype of
// the simple and the CID font and whether a CID-to-glyph map is written.
bool IsTrueTypeFormat(DOC::IStreamFont::TFormat iFormat)
{
    return iFormat == DOC::IStreamFont::eFormatTrueType || iFormat == DOC::IStreamFont::eFormatOpenTypeTrueType;
}

// The key depends on the container and not on the outlines. An OpenType program with TrueType
// outlines therefore goes under FontFile3, although IsTrueTypeFormat makes its font a TrueType
// one.
char const* FontFileKey(DOC::IStreamFont::TFormat iFormat)
{
    if (iFormat == DOC::IStreamFont::eFormatType1)
        return "FontFile";
    if (iFormat == DOC::IStreamFont::eFormatTrueType)
        return "FontFile2";
    return "FontFile3";
}

// Whether an object can be written into this file: a direct object, or one of the file
// (a reference into another file would be written dangling).
bool BelongsTo(PDF::CObjectPtr const& pObject, PDF::CFile* pFile)
{
    // The pointer is tested first, because the other two tests look into the object. A direct
    // object passes for any file, since it carries no object number that another file could not
    // resolve.
    return RUV::IsObjectAddress(pObject.get()) && (!pObject->IsReference() || pObject->GetFile() == pFile);
}

// The object a font names as its Encoding: only an encoding of this layer holds one.
PDF::CObjectPtr EncodingObject(DOC::ISimpleEncoding* pEncoding, PDF::CFile* pFile)
{
    // No encoding at all is a normal case and passes without a log entry; only an encoding that is
    // given but cannot be used is logged below.
    if (!RUV::IsObjectAddress(pEncoding))
        return PDF::CObjectPtr();
    auto* const pOwn = dynamic_cast<CEncodingBase*>(pEncoding);
    if (pOwn && BelongsTo(pOwn->GetObject(), pFile))
        return pOwn->GetObject();
    PDFDOC_LOG_ERROR("The encoding is none of this document's: no Encoding is written");
    return PDF::CObjectPtr();
}

// The same rule as for EncodingObject: a null map is silent, a foreign one is logged, and in both
// cases the empty result makes the caller leave the entry out.
PDF::CObjectPtr ToUnicodeObject(DOC::IToUnicode* pToUnicode, PDF::CFile* pFile)
{
    if (!RUV::IsObjectAddress(pToUnicode))
        return PDF::CObjectPtr();
    auto* const pOwn = dynamic_cast<CToUnicode*>(pToUnicode);
    if (pOwn && BelongsTo(pOwn->GetObject(), pFile))
        return pOwn->GetObject();
    PDFDOC_LOG_ERROR("The ToUnicode map is none of this document's: no ToUnicode is written");
    return PDF::CObjectPtr();
}

// Reads the program and writes it into the font file of the PDF font's descriptor.
void EmbedProgram(PDF::CFont* pFont, RUV::IBasicStream<unsigned char>* pProgramStream, int nUsage)
{
    // Tested before anything is read, so a font declared as embedded without a stream fails with
    // this layer's error.
    if (!RUV::IsObjectAddress(pProgramStream)) {
        PDFDOC_LOG_ERROR("An embedded font needs a program");
        throw RUV::CError(c_unexpected);
    }
    // Owns the program until the font file takes it, so the throws in between do not leak it.
    std::unique_ptr<PDF::CFontProgram> pProgram;
    try {
        pProgram.reset(PDF::CFontProgram::Create(pProgramStream, nullptr, false));
    } catch (RUV::CError* pError) {
        // The reader's own error (logged by the reader) becomes this layer's by value;
        // the shared out-of-memory error is never deleted and goes on as it is.
        if (pError == RUV::CError::GetMemoryAllocateError())
            throw;
        // After the delete the program is still empty, so control falls into the test below, which
        // throws this layer's own error.
        delete pError;
    }
    // Reached in two ways: the reader returned nothing, or it threw and its error was deleted
    // above.
    if (!pProgram) {
        PDFDOC_LOG_ERROR("The font program cannot be read");
        throw RUV::CError(c_unexpected);
    }
    // The callers have already put a new stream object under the FontFileKey entry of the
    // descriptor and made the PDF font over that dictionary. The font file asked for here belongs
    // to that font.
    PDF::CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
    PDF::CFontFile* const pFile = pDescriptor ? pDescriptor->GetFontFile(pFont) : nullptr;
    if (!pFile) {
        PDFDOC_LOG_ERROR("The new font has no font file");
        throw RUV::CError(c_unexpected);
    }
    // The release hands the program over to the font file. It must come before the encoding, which
    // works on the program the font file now has.
    pFile->SetFontProgram(pProgram.release());
    // Unlike the failures above, a failed write is logged without a throw, and the caller still
    // gets its font.
    if (!pFile->EncodeFontProgram(nUsage, "FlateDecode"))
        PDFDOC_LOG_ERROR("The font program could not be written");
}

} // namespace

// Used by all three kinds of font. Name, flags, angle, ascent, descent and StemV are written in
// every case, while the other metrics are written only when they hold something. The result is an
// object of the file, to which the caller may still add the font file entry.
PDF::CObjectPtr CDocument::CreateFontDescriptor(unsigned short const* szName, DOC::CFontMetrics const& metrics)
{
    PDF::CFile* const pFile = GetFile();
    PDF::CObjectPtr const pDescriptor =
        pFile ? pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone) : PDF::CObjectPtr();
    // A document without a file ends here too. The three font creators call this method before
    // they use their own file pointer, which they do not test, so that call has to stay first.
    if (!RUV::IsObjectAddress(pDescriptor.get()))
        throw RUV::CError(c_unexpected);
    pDescriptor->AddEntry("Type", Name("FontDescriptor"));
    // A name that is null or does not convert becomes an empty name; the entry is written all the
    // same.
    pDescriptor->AddEntry("FontName", Name(Utf8(szName).c_str()));
    // The family is a text string while the stretch below is a name, hence the two ways of
    // conversion. Size, pointer and first unit are all tested, so that an empty text leaves no
    // entry.
    if (metrics.m_FontFamily.size() > 0 && metrics.m_FontFamily.data() && metrics.m_FontFamily.data()[0])
        pDescriptor->AddEntry("FontFamily",
                              PDF::CObjectPtr(new PDF::CStringObject(PDF::CTextString(metrics.m_FontFamily.data()))));
    if (metrics.m_FontStretch.size() > 0 && metrics.m_FontStretch.data() && metrics.m_FontStretch.data()[0])
        pDescriptor->AddEntry("FontStretch", Name(Utf8(metrics.m_FontStretch.data()).c_str()));
    // A weight of 0 or less counts as not given.
    if (metrics.m_iFontWeight > 0)
        pDescriptor->AddEntry("FontWeight", Integer(metrics.m_iFontWeight));
    // Worked on as unsigned bits. Flags of 1 become 33, because the symbolic bit 4 is clear; flags
    // of 4 stay 4.
    uint32_t nFlags = static_cast<uint32_t>(metrics.m_iFlags);
    if (!(nFlags & c_nSymbolic))
        nFlags |= c_nNonsymbolic;
    // Widened from the unsigned value, so a set top bit gives a large positive number and not a
    // negative one.
    pDescriptor->AddEntry("Flags", Integer(static_cast<long long>(nFlags)));
    // A box of four zeros counts as not given and leaves no entry; one side that differs from 0 is
    // enough to write it.
    RUV::CRect const& box = metrics.m_FontBBox;
    // A NaN is never equal to 0, so it counts as given.
    if (!(box.left == 0 && box.bottom == 0 && box.right == 0 && box.top == 0))
        pDescriptor->AddEntry("FontBBox", Rect(box));
    // These three are written even when they are 0, since 0 is a real value for them: an upright
    // font has the angle 0.
    pDescriptor->AddEntry("ItalicAngle", Real(metrics.m_dItalicAngle));
    pDescriptor->AddEntry("Ascent", Real(metrics.m_dAscent));
    pDescriptor->AddEntry("Descent", Real(metrics.m_dDescent));
    // The comparison is false for a NaN as well, so a NaN, a zero and a negative leading are all
    // left out. The same holds for the other entries tested with "> 0".
    if (metrics.m_dLeading > 0)
        pDescriptor->AddEntry("Leading", Real(metrics.m_dLeading));
    // Here 0 is a value worth writing, unlike for the leading. As 0 is let in, infinity and NaN
    // are ruled out by a test of their own.
    if (std::isfinite(metrics.m_dCapHeight) && metrics.m_dCapHeight >= 0)
        pDescriptor->AddEntry("CapHeight", Real(metrics.m_dCapHeight));
    if (metrics.m_dXHeight > 0)
        pDescriptor->AddEntry("XHeight", Real(metrics.m_dXHeight));
    pDescriptor->AddEntry("StemV", Real(metrics.m_dStemV));
    if (metrics.m_dStemH > 0)
        pDescriptor->AddEntry("StemH", Real(metrics.m_dStemH));
    if (metrics.m_dAvgWidth > 0)
        pDescriptor->AddEntry("AvgWidth", Real(metrics.m_dAvgWidth));
    if (metrics.m_dMaxWidth > 0)
        pDescriptor->AddEntry("MaxWidth", Real(metrics.m_dMaxWidth));
    return pDescriptor;
}

// Registry and ordering are written as strings, not as names. The result is an object of the file
// that CreateCidFont puts into the descendant font.
PDF::CObjectPtr CDocument::CreateCidSystemInfo(DOC::CCidSystemInfo& info)
{
    PDF::CFile* const pFile = GetFile();
    PDF::CObjectPtr const pInfo = pFile ? pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone) : PDF::CObjectPtr();
    if (!RUV::IsObjectAddress(pInfo.get()))
        throw RUV::CError(c_unexpected);
    pInfo->AddEntry("Registry", String(info.m_Registry));
    pInfo->AddEntry("Ordering", String(info.m_Ordering));
    pInfo->AddEntry("Supplement", Integer(info.m_iSupplement));
    return pInfo;
}

// Gives the name Identity for an empty map, otherwise a compressed stream of two bytes per CID,
// with the glyph of CID i at offset 2 * i. Three entries make 6 bytes, and CID 2 is found at
// offset 4. Callers can add either result as the entry's value.
PDF::CObjectPtr CDocument::CreateCidToGidMap(RUV::CSlice<unsigned short const> map)
{
    if (map.size() == 0)
        return Name("Identity");
    // The size is doubled in 64 bits, so a long map cannot overflow the product.
    RUV::CObjectPtr<RUV::CMemoryStream> pData(new RUV::CMemoryStream(2 * static_cast<uint64_t>(map.size()), 8192));
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pData.get(), true));
        for (size_t i = 0; i < static_cast<size_t>(map.size()); ++i)
            pOutput->WriteShort(map[i]);
        // Without the flush, values still held in the writer's buffer would be missing from the
        // memory stream.
        pOutput->Flush();
    }
    // Back to the start, because the encoder below reads the stream from its current position.
    pData->Reset();
    PDF::CFile* const pFile = GetFile();
    PDF::CObjectPtr const pMap = pFile ? pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone) : PDF::CObjectPtr();
    if (!RUV::IsObjectAddress(pMap.get()) || !pMap->Encode(pData.get(), "FlateDecode", PDF::CObjectPtr::Null))
        throw RUV::CError(c_unexpected);
    return pMap;
}

// Builds the whole dictionary first, then makes the PDF font over it, then embeds the program, and
// last wraps the font. Failures are reported in two ways: refused widths give an empty pointer,
// everything else throws, so a caller has to expect both.
RUV::CObjectPtr<DOC::ISimpleStreamFont> CDocument::CreateSimpleFont(
    unsigned short const* szName, DOC::CFontMetrics const& metrics, DOC::ISimpleEncoding* pEncoding,
    DOC::IToUnicode* pToUnicode, DOC::IStreamFont::TFormat iFormat, TStream* pFontFile,
    DOC::CGlyphMetrics<double> const& widths, bool bEmbedded)
{
    PDF::CFile* const pFile = GetFile();
    PDF::CObjectPtr const pDescriptor = CreateFontDescriptor(szName, metrics);
    // The stream is still empty at this point. It has to be in the descriptor before the PDF font
    // is made, since EmbedProgram fills it through that font.
    if (bEmbedded) {
        PDF::CObjectPtr const pStream = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        pDescriptor->AddEntry(FontFileKey(iFormat), pStream);
    }
    PDF::CObjectPtr const pFont = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pFont.get()))
        throw RUV::CError(c_unexpected);
    pFont->AddEntry("Type", Name("Font"));
    if (PDF::CObjectPtr const pEncodingObject = EncodingObject(pEncoding, pFile))
        pFont->AddEntry("Encoding", pEncodingObject);
    if (PDF::CObjectPtr const pMap = ToUnicodeObject(pToUnicode, pFile))
        pFont->AddEntry("ToUnicode", pMap);
    // OpenType with TrueType outlines is a TrueType font here; every other format is written as
    // Type1.
    pFont->AddEntry("Subtype", Name(IsTrueTypeFormat(iFormat) ? "TrueType" : "Type1"));
    std::string const name = Utf8(szName);
    pFont->AddEntry("BaseFont", Name(name.c_str()));
    pFont->AddEntry("FontDescriptor", pDescriptor);
    // The writer gets the descriptor as well as the font, because the default width of a simple
    // font is kept there: OnGetGlyphWidths reads it back as the missing width.
    if (!SetSimpleFontWidths(widths, pFont, pDescriptor))
        return {};

    auto* const pPdfFont = dynamic_cast<PDF::CSimpleFont*>(PDF::CFont::Create(this, pFont));
    // A Type 3 font can pass the cast to the simple font too, so it is refused separately; its
    // glyphs are procedures and it has no program to embed.
    if (!pPdfFont || dynamic_cast<PDF::CType3Font*>(pPdfFont)) {
        PDFDOC_LOG_ERROR("The new font dictionary gives no simple font");
        throw RUV::CError(c_unexpected);
    }
    if (bEmbedded) {
        // Taken from the caller's flags. This agrees with the descriptor, since
        // CreateFontDescriptor never changes the symbolic bit.
        bool const bSymbolic = static_cast<uint32_t>(metrics.m_iFlags) & c_nSymbolic;
        EmbedProgram(pPdfFont, pFontFile, bSymbolic ? c_nUsageSymbolic : c_nUsageNonsymbolic);
    }
    return RUV::CObjectPtr<DOC::ISimpleStreamFont>(new PDFDOC::CSimpleFont(pPdfFont, this, pEncoding));
}

// Two dictionaries share the work: the outer Type 0 font holds the encoding and the ToUnicode map,
// and the inner CID font holds the descriptor, the widths and the glyph map. The inner one is
// complete before it is hung into the outer one.
RUV::CObjectPtr<DOC::ICidKeyedStreamFont> CDocument::CreateCidFont(
    unsigned short const* szName, DOC::CFontMetrics const& metrics, DOC::ICmapEncoding* pEncoding,
    DOC::IToUnicode* pToUnicode, DOC::IStreamFont::TFormat iFormat, TStream* pFontFile,
    DOC::CGlyphMetrics<double> const& widths, DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric> const& verticalMetrics,
    DOC::CCidSystemInfo& info, RUV::CSlice<unsigned short const> cidToGid, bool bEmbedded)
{
    PDF::CFile* const pFile = GetFile();
    PDF::CObjectPtr const pDescriptor = CreateFontDescriptor(szName, metrics);
    if (bEmbedded) {
        PDF::CObjectPtr const pStream = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        pDescriptor->AddEntry(FontFileKey(iFormat), pStream);
    }
    // Converted once, because both dictionaries carry the same BaseFont.
    std::string const name = Utf8(szName);

    PDF::CObjectPtr const pType0 = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pType0.get()))
        throw RUV::CError(c_unexpected);
    pType0->AddEntry("Type", Name("Font"));
    // A Type 0 font gets this entry in every case, unlike a simple font, which may go without one.
    pType0->AddEntry("Encoding", CreateCmapEncoding(pEncoding));
    if (PDF::CObjectPtr const pMap = ToUnicodeObject(pToUnicode, pFile))
        pType0->AddEntry("ToUnicode", pMap);

    PDF::CObjectPtr const pCidFont = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pCidFont.get()))
        throw RUV::CError(c_unexpected);
    bool const bTrueType = IsTrueTypeFormat(iFormat);
    pCidFont->AddEntry("Type", Name("Font"));
    pCidFont->AddEntry("Subtype", Name(bTrueType ? "CIDFontType2" : "CIDFontType0"));
    pCidFont->AddEntry("BaseFont", Name(name.c_str()));
    pCidFont->AddEntry("CIDSystemInfo", CreateCidSystemInfo(info));
    pCidFont->AddEntry("FontDescriptor", pDescriptor);
    // Only an embedded TrueType program is addressed by glyph index through this map. For any
    // other font the caller's cidToGid is not used.
    if (bEmbedded && bTrueType)
        pCidFont->AddEntry("CIDToGIDMap", CreateCidToGidMap(cidToGid));
    // Widths go into the inner font, which is where OnGetGlyphWidths looks for DW and W.
    SetCidGlyphMetrics(pCidFont, widths, verticalMetrics);

    // The PDF format wants an array here even though it holds exactly one font; the readers of
    // this layer take element 0.
    PDF::CObjectPtr const pDescendants(new PDF::CArrayObject());
    pDescendants->Add(pCidFont);
    pType0->AddEntry("Subtype", Name("Type0"));
    pType0->AddEntry("BaseFont", Name(name.c_str()));
    pType0->AddEntry("DescendantFonts", pDescendants);

    // Made only after DescendantFonts is in place, so the PDF font finds its CID font and, through
    // it, the descriptor.
    auto* const pPdfFont = dynamic_cast<PDF::CType0Font*>(PDF::CFont::Create(this, pType0));
    if (!pPdfFont) {
        PDFDOC_LOG_ERROR("The new font dictionary gives no Type 0 font");
        throw RUV::CError(c_unexpected);
    }
    // The usage is the CID-keyed one whatever the symbolic flag says; that flag only matters for
    // simple fonts.
    if (bEmbedded)
        EmbedProgram(pPdfFont, pFontFile, c_nUsageCid);
    return RUV::CObjectPtr<DOC::ICidKeyedStreamFont>(new CCidKeyedFont(pPdfFont, this, pEncoding));
}

// The glyphs of this font are drawing procedures, so there is no format, no program and no
// embedding step. As in CreateSimpleFont, refused widths give an empty pointer and other failures
// throw.
RUV::CObjectPtr<DOC::IType3Font> CDocument::CreateType3Font(unsigned short const* szName,
                                                            DOC::CFontMetrics const& metrics,
                                                            DOC::ISimpleEncoding* pEncoding,
                                                            DOC::IToUnicode* pToUnicode,
                                                            DOC::CGlyphMetrics<double> const& widths,
                                                            RUV::CRect const& bbox,
                                                            RUV::CTransformMatrix const& matrix)
{
    PDF::CFile* const pFile = GetFile();
    PDF::CObjectPtr const pDescriptor = CreateFontDescriptor(szName, metrics);
    PDF::CObjectPtr const pFont = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pFont.get()))
        throw RUV::CError(c_unexpected);
    pFont->AddEntry("Type", Name("Font"));
    pFont->AddEntry("Subtype", Name("Type3"));
    if (PDF::CObjectPtr const pEncodingObject = EncodingObject(pEncoding, pFile))
        pFont->AddEntry("Encoding", pEncodingObject);
    if (PDF::CObjectPtr const pMap = ToUnicodeObject(pToUnicode, pFile))
        pFont->AddEntry("ToUnicode", pMap);
    // A Type 3 font carries its name under Name and gets no BaseFont.
    pFont->AddEntry("Name", Name(Utf8(szName).c_str()));
    pFont->AddEntry("FontDescriptor", pDescriptor);
    if (!SetSimpleFontWidths(widths, pFont, pDescriptor))
        return {};
    // This is the separate box argument; the box inside the metrics goes into the descriptor
    // instead.
    pFont->AddEntry("FontBBox", Rect(bbox));
    pFont->AddEntry("FontMatrix", Matrix(matrix));
    // One dictionary for every Type 3 font and glyph procedure of the document.
    if (!EnsureCharProcResources())
        throw RUV::CError(c_unexpected);
    // The test above has to run first, since it makes sure that the shared dictionary exists.
    pFont->AddEntry("Resources", GetCharProcResources());

    auto* const pPdfFont = dynamic_cast<PDF::CType3Font*>(PDF::CFont::Create(this, pFont));
    if (!pPdfFont) {
        PDFDOC_LOG_ERROR("The new font dictionary gives no Type 3 font");
        throw RUV::CError(c_unexpected);
    }
    // The wrapper starts with a new graphics state of this document; the cast picks the PDF base
    // of the document for it.
    return RUV::CObjectPtr<DOC::IType3Font>(
        new PDFDOC::CType3Font(pPdfFont, this, pEncoding, CGraphicsState(static_cast<PDF::CDocument*>(this)), false));
}

// The container's slots.
RUV::CObjectPtr<DOC::ISimpleStreamFont> CDocument::OnCreateSimpleFont(
    unsigned short const* szName, DOC::CFontMetrics const& metrics, DOC::ISimpleEncoding* pEncoding,
    DOC::IToUnicode* pToUnicode, DOC::IStreamFont::TFormat iFormat, TStream* pFontFile,
    DOC::CGlyphMetrics<double> const& widths, bool bEmbedded)
{
    // Passes everything on unchanged, so a font made through the container equals one made by a
    // direct call, including the empty result for refused widths.
    return CreateSimpleFont(szName, metrics, pEncoding, pToUnicode, iFormat, pFontFile, widths, bEmbedded);
}

RUV::CObjectPtr<DOC::ICidKeyedStreamFont> CDocument::OnCreateCidFont(
    unsigned short const* szName, DOC::CFontMetrics const& metrics, DOC::ICmapEncoding* pEncoding,
    DOC::IToUnicode* pToUnicode, DOC::IStreamFont::TFormat iFormat, TStream* pFontFile,
    DOC::CGlyphMetrics<double> const& widths, DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric> const& verticalMetrics,
    DOC::CCidSystemInfo& info, RUV::CSlice<unsigned short const> cidToGid, bool bEmbedded)
{
    // The info is passed on by reference and not copied on the way.
    return CreateCidFont(szName, metrics, pEncoding, pToUnicode, iFormat, pFontFile, widths, verticalMetrics, info,
                         cidToGid, bEmbedded);
}

RUV::CObjectPtr<DOC::IType3Font> CDocument::OnCreateType3Font(unsigned short const* szName,
                                                              DOC::CFontMetrics const& metrics,
                                                              DOC::ISimpleEncoding* pEncoding,
                                                              DOC::IToUnicode* pToUnicode,
                                                              DOC::CGlyphMetrics<double> const& widths,
                                                              RUV::CRect const& bbox,
                                                              RUV::CTransformMatrix const& matrix)
{
    return CreateType3Font(szName, metrics, pEncoding, pToUnicode, widths, bbox, matrix);
}

} // namespace PDFDOC
