// The drawing operations of CGraphics: state, painting, images, text, hand-over.
#include <rudadu/content/pdfgraphics.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdfserializer.h>
#include <rudadu/font/pdftext.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <cstdarg>
#include <cstring>
#include <iterator>
#include <string>

namespace PDF {

namespace {

// Short forms of the inline-image keys and values.
struct TAbbreviation {
    // Abbreviate compares the long form in full and with case. The short form is handed out as a
    // pointer into these static tables, so it stays valid for the whole run.
    char const* szLong;
    char const* szShort;
};

// A filter that is not listed, such as JPXDecode, keeps its long name in the output.
constexpr TAbbreviation c_filters[] = {
    {"ASCIIHexDecode", "AHx"}, {"ASCII85Decode", "A85"},   {"LZWDecode", "LZW"}, {"FlateDecode", "Fl"},
    {"RunLengthDecode", "RL"}, {"CCITTFaxDecode", "CCF"}, {"DCTDecode", "DCT"},
};

constexpr TAbbreviation c_colorSpaces[] = {
    {"DeviceGray", "G"}, {"DeviceRGB", "RGB"}, {"DeviceCMYK", "CMYK"},
};

// Linear search that falls back to szName itself, so the result may be the caller's own pointer
// and then lives no longer than that. FlateDecode gives Fl, and Fl gives Fl too, because it
// matches no long name.
char const* Abbreviate(TAbbreviation const* pTable, size_t nCount, char const* szName)
{
    for (size_t i = 0; i < nCount; ++i)
        if (std::strcmp(pTable[i].szLong, szName) == 0)
            return pTable[i].szShort;
    return szName;
}

char const* AbbreviateFilter(char const* szName)
{
    return Abbreviate(c_filters, std::size(c_filters), szName);
}

// Entry under the short key, else under the long one.
CObjectPtr GetImageEntry(CObjectPtr const& pImage, char const* szShort, char const* szLong)
{
    CObjectPtr p = pImage->GetEntry(szShort);
    // A short key that holds a null object counts as absent, so an image with a null IM and a true
    // ImageMask is still read as a mask.
    if (!RUV::IsObjectAddress(p.get()) || p->GetType() == CObject::eNull)
        p = pImage->GetEntry(szLong);
    return p;
}

// Every call makes a new dictionary, so every call gets a new name.
CObjectPtr NewGraphicsState()
{
    CObjectPtr const pState(new CDictionaryObject());
    pState->AddEntry("Type", CObjectPtr(new CNameObject("ExtGState")));
    return pState;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Output

void CGraphics::Write(char const* sz)
{
    // A missing output or string is skipped without an error, so callers can write without
    // checking first.
    if (m_pOutput && sz)
        m_pOutput->WriteString(sz);
}

// Formats into a fixed buffer of 1024 bytes, which suits operators with a few numbers or a name.
// Text of unknown length, such as a decode array, goes through Write, which has no such limit.
void CGraphics::Printf(char const* szFormat, ...)
{
    if (!m_pOutput || !szFormat)
        return;
    char szBuffer[1024];
    va_list args;
    va_start(args, szFormat);
    CGenerator::vsnprintf(szBuffer, sizeof szBuffer, szFormat, args);
    va_end(args);
    m_pOutput->WriteString(szBuffer);
}

// szOperator carries its own leading space and line end, as in " gs\n". A null name drops the
// operator as well, so a resource that got no name does not leave an operator without its operand
// in the content. With a null szOperator the caller writes the rest, as the text methods do for
// the font size.
void CGraphics::WriteName(char const* szName, char const* szOperator)
{
    if (!m_pOutput || !szName)
        return;
    m_pOutput->WriteChar('/');
    m_pOutput->WriteString(szName);
    if (szOperator)
        m_pOutput->WriteString(szOperator);
}

// False means that there is no output or that the output's own flush failed.
bool CGraphics::Flush()
{
    return m_pOutput && m_pOutput->Flush();
}

// Copies everything written so far and consumes nothing, so a later call returns the same bytes
// again plus the new ones. The destructor and AddToPage rely on this when they compare lengths.
std::vector<unsigned char> CGraphics::GetContent()
{
    std::vector<unsigned char> bytes;
    if (!m_pOutput || !m_pMemory)
        return bytes;
    // The storage holds just what has left the output buffer; without the flush the latest
    // operators would be missing from the copy.
    Flush();
    RUV::CMemoryStream::CStorage const* pStorage = m_pMemory->GetStorage();
    if (!pStorage)
        return bytes;
    uint64_t const nLength = pStorage->GetLength();
    uint64_t const nBlock = pStorage->GetBlockSize();
    bytes.reserve(nLength);
    // The test of nBlock keeps a block size of zero from reaching the division below.
    for (uint64_t nDone = 0; nDone < nLength && nBlock;) {
        unsigned char const* pBlock = pStorage->GetBlock(nDone / nBlock);
        if (!pBlock)
            break;
        // The last block is usually partly filled. With blocks of 8192 and a length of 20000 the
        // steps are 8192, 8192 and 3616 bytes.
        uint64_t const n = std::min(nBlock, nLength - nDone);
        bytes.insert(bytes.end(), pBlock, pBlock + n);
        nDone += n;
    }
    return bytes;
}

// Records the new object in m_created, whose entries the destructor deletes. The Create methods
// therefore return pointers that the caller must not delete and must not use after this CGraphics
// is gone.
template <class T>
T* CGraphics::Own(T* pResource)
{
    if (pResource)
        m_created.push_back(pResource);
    return pResource;
}

// ---------------------------------------------------------------------------------------
// Creating resources

CForm* CGraphics::CreateForm(CObjectPtr const& pStream)
{
    return Own(new CForm(pStream));
}

CStroke* CGraphics::CreateStroke(double dWidth, TPDFLineCap iLineCap, TPDFLineJoin iLineJoin, double dMiterLimit,
                                 int nDashCount, double const* pDash, double dDashPhase)
{
    // Count and array have to agree: without an array the count becomes 0, so the stroke is not
    // told of dashes it cannot read.
    if (!pDash || nDashCount < 0)
        nDashCount = 0;
    return Own(new CStroke(dWidth, iLineCap, iLineJoin, dMiterLimit, nDashCount, pDash, dDashPhase));
}

CTransparency* CGraphics::CreateTransparency(double dAlpha, bool bAlphaIsShape, TPDFBlendMode iBlendMode)
{
    return Own(new CTransparency(dAlpha, bAlphaIsShape, iBlendMode));
}

CPaint* CGraphics::CreatePaint(CColorSpace* pColorSpace, CColor const& color, CTransparency* pTransparency)
{
    return Own(new CPaint(pColorSpace, color, pTransparency));
}

// The three overloads pair colour space index 0 with one component, 1 with three and 2 with four,
// so a change to one side needs the same change on the other. Without a document the paint gets a
// null colour space.
CPaint* CGraphics::CreatePaint(double dGray, CTransparency* pTransparency)
{
    CColor color;
    color.m_nCount = 1;
    color.m_aComponents[0] = dGray;
    return CreatePaint(m_pDocument ? m_pDocument->CreateColorSpace(0) : nullptr, color, pTransparency);
}

CPaint* CGraphics::CreatePaint(double r, double g, double b, CTransparency* pTransparency)
{
    CColor color;
    color.m_nCount = 3;
    color.m_aComponents[0] = r;
    color.m_aComponents[1] = g;
    color.m_aComponents[2] = b;
    return CreatePaint(m_pDocument ? m_pDocument->CreateColorSpace(1) : nullptr, color, pTransparency);
}

CPaint* CGraphics::CreatePaint(double c, double m, double y, double k, CTransparency* pTransparency)
{
    CColor color;
    color.m_nCount = 4;
    color.m_aComponents[0] = c;
    color.m_aComponents[1] = m;
    color.m_aComponents[2] = y;
    color.m_aComponents[3] = k;
    return CreatePaint(m_pDocument ? m_pDocument->CreateColorSpace(2) : nullptr, color, pTransparency);
}

CTilingPatternPaint* CGraphics::CreatePaint(CColor const& color, double dXStep, double dYStep, CForm* pForm)
{
    // A tiling pattern needs a form as its cell, so without one the result is null and nothing is
    // recorded in m_created.
    if (!pForm)
        return nullptr;
    return Own(new CTilingPatternPaint(m_pDocument, color, dXStep, dYStep, pForm));
}

CPath* CGraphics::CreatePath(int nCapacity)
{
    return Own(new CPath(nCapacity));
}

CFont* CGraphics::CreateFont(unsigned short const*)
{
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Graphics state

bool CGraphics::Save()
{
    // The last array slot is the deepest level, so c_nMaxLevels - 1 saves can be open at once. A
    // refused save writes no q; a caller that still calls Restore afterwards would close an outer
    // level instead.
    if (m_pTop == m_stack + c_nMaxLevels - 1)
        return false;
    Write("q\n");
    // The new level starts as a copy, just as q leaves the current parameters in force. Changes
    // then go to the copy and the level below stays as it was.
    m_pTop[1] = m_pTop[0];
    ++m_pTop;
    return true;
}

bool CGraphics::Restore()
{
    // At the bottom level there is no open q to match, so no Q is written and the content stays
    // balanced.
    if (m_pTop == m_stack)
        return false;
    Write("Q\n");
    --m_pTop;
    return true;
}

// The matrix is concatenated to the current one by the viewer, so two calls add up. The way back
// is a Save before and a Restore after.
bool CGraphics::Transform(CTransformMatrix const& m)
{
    Printf("%f %f %f %f %f %f cm\n", m.a, m.b, m.c, m.d, m.e, m.f);
    return true;
}

bool CGraphics::SetRenderingIntent(char const* szIntent)
{
    // No intent means no operator and still counts as success.
    if (szIntent)
        WriteName(szIntent, " ri\n");
    return true;
}

// Common end of the setters below: the dictionary is registered as an ExtGState resource and
// selected by the name it got there. These parameters have no operator of their own in a content
// stream.
bool CGraphics::WriteGraphicsState(CObjectPtr const& pState)
{
    char const* szName = m_resources.AddGraphicsState(m_pDocument, pState);
    WriteName(szName, " gs\n");
    return true;
}

bool CGraphics::SetSMask(CObjectPtr const& pSMask)
{
    CObjectPtr const pState(NewGraphicsState());
    pState->AddEntry("SMask", pSMask);
    return WriteGraphicsState(pState);
}

bool CGraphics::SetTransferFunction(CObjectPtr const& pFunction)
{
    CObjectPtr const pState(NewGraphicsState());
    pState->AddEntry("TR", pFunction);
    return WriteGraphicsState(pState);
}

// Differs from SetTransferFunction in the key alone. PDF gives TR2 precedence over TR when one
// dictionary has both; here each call fills a dictionary of its own.
bool CGraphics::SetTransferFunction2(CObjectPtr const& pFunction)
{
    CObjectPtr const pState(NewGraphicsState());
    pState->AddEntry("TR2", pFunction);
    return WriteGraphicsState(pState);
}

bool CGraphics::SetConversionFunctions(CObjectPtr const& pUndercolorRemoval, CObjectPtr const& pBlackGeneration)
{
    CObjectPtr const pState(NewGraphicsState());
    // The keys are written in the opposite order of the parameters: the second argument is the
    // black generation and goes under BG2, the first goes under UCR2.
    pState->AddEntry("BG2", pBlackGeneration);
    pState->AddEntry("UCR2", pUndercolorRemoval);
    return WriteGraphicsState(pState);
}

bool CGraphics::SetOverprint(bool bStroke, bool bFill, bool bMode)
{
    CObjectPtr const pState(NewGraphicsState());
    // Both keys are written because PDF applies OP to filling as well when op is missing. Called
    // with true, false, true this gives OP true, op false and OPM 1.
    pState->AddEntry("OP", CObjectPtr(new CBooleanObject(bStroke)));
    pState->AddEntry("op", CObjectPtr(new CBooleanObject(bFill)));
    pState->AddEntry("OPM", CObjectPtr(new CIntegerObject(bMode ? 1 : 0)));
    return WriteGraphicsState(pState);
}

// ---------------------------------------------------------------------------------------
// Painting

bool CGraphics::StrokePath(CPath* pPath, CStroke* pStroke, CPaint* pPaint, bool bClip)
{
    // The checks come before any output, so a false result leaves the content unchanged.
    if (!pPath)
        return false;
    (pStroke ? pStroke : m_pDefaultStroke)->Generate(this, true);
    (pPaint ? pPaint : m_pDefaultPaint)->Generate(this, true);
    // Stroke and paint are written before the path, since PDF allows no state operators between
    // the start of a path and the operator that paints it. The other path methods keep the same
    // order.
    pPath->Generate(this, !bClip);
    // W and W* belong between the path and its painting operator. They take effect after the
    // painting, so this stroke itself is not clipped by its own path.
    if (bClip)
        Write(pPath->m_iFillRule == 1 ? "W*\n" : "W\n");
    // The small s closes the last subpath before stroking it, the capital S leaves it open.
    Write(pPath->m_bClosed ? "s\n" : "S\n");
    return true;
}

bool CGraphics::FillPath(CPath* pPath, CPaint* pPaint, bool bClip)
{
    if (!pPath)
        return false;
    (pPaint ? pPaint : m_pDefaultPaint)->Generate(this, false);
    pPath->Generate(this, false);
    // Fill rule 1 is even-odd and selects the starred operators; other values mean the nonzero
    // winding rule. Clip and fill use the same rule, so they cover the same area.
    bool const bEvenOdd = pPath->m_iFillRule == 1;
    if (bClip)
        Write(bEvenOdd ? "W*\n" : "W\n");
    Write(bEvenOdd ? "f*\n" : "f\n");
    return true;
}

// Paints in a single operator, so the fill lies under the whole stroke. A null stroke paint and a
// null fill paint both fall back to the same default paint, once for each role.
bool CGraphics::StrokeAndFillPath(CPath* pPath, CStroke* pStroke, CPaint* pStrokePaint, CPaint* pFillPaint,
                                  bool bClip)
{
    if (!pPath)
        return false;
    (pStroke ? pStroke : m_pDefaultStroke)->Generate(this, true);
    (pStrokePaint ? pStrokePaint : m_pDefaultPaint)->Generate(this, true);
    (pFillPaint ? pFillPaint : m_pDefaultPaint)->Generate(this, false);
    pPath->Generate(this, !bClip);
    bool const bEvenOdd = pPath->m_iFillRule == 1;
    if (bClip)
        Write(bEvenOdd ? "W*\n" : "W\n");
    // Closing and fill rule are chosen independently: a closed path with rule 1 ends in b*, an
    // open one with another rule in B.
    if (pPath->m_bClosed)
        Write(bEvenOdd ? "b*\n" : "b\n");
    else
        Write(bEvenOdd ? "B*\n" : "B\n");
    return true;
}

bool CGraphics::ClipPath(CPath* pPath)
{
    if (!pPath)
        return false;
    pPath->Generate(this, false);
    Write(pPath->m_iFillRule == 1 ? "W*\n" : "W\n");
    // The path has to be ended by a painting operator before the clip takes effect, and n does
    // that without a mark on the page. The clip can then only shrink further until a Restore.
    Write("n\n");
    return true;
}

bool CGraphics::PaintImage(CObjectPtr const& pImage, CPaint* pPaint)
{
    if (!RUV::IsObjectAddress(pImage.get()))
        return false;
    // A mask carries no colours and is painted in the current fill colour, so the paint matters
    // just here. For an ordinary image pPaint is ignored.
    if (pImage->GetEntry("ImageMask")->GetBooleanValue())
        (pPaint ? pPaint : m_pDefaultPaint)->Generate(this, false);
    WriteName(m_resources.AddXObject(m_pDocument, pImage), " Do\n");
    return true;
}

// A form starts with the graphics state in force at Do, so the stroke and paints set here reach
// whatever the form does not set itself. They stay in force afterwards unless the caller brackets
// the call with Save and Restore.
bool CGraphics::PaintForm(CForm* pForm, CStroke* pStroke, CPaint* pStrokePaint, CPaint* pFillPaint)
{
    if (!pForm || !RUV::IsObjectAddress(static_cast<CObjectPtr*>(pForm)->get()))
        return false;
    (pStroke ? pStroke : m_pDefaultStroke)->Generate(this, true);
    (pStrokePaint ? pStrokePaint : m_pDefaultPaint)->Generate(this, true);
    (pFillPaint ? pFillPaint : m_pDefaultPaint)->Generate(this, false);
    WriteName(m_resources.AddXObject(m_pDocument, *static_cast<CObjectPtr*>(pForm)), " Do\n");
    return true;
}

// Needs no path or paint: sh fills the current clip area, so a caller limits the shading with
// ClipPath first.
bool CGraphics::FillWithShading(CObjectPtr const& pShading)
{
    if (!RUV::IsObjectAddress(pShading.get()))
        return false;
    WriteName(m_resources.AddShading(m_pDocument, pShading), " sh\n");
    return true;
}

// ---------------------------------------------------------------------------------------
// Inline images

namespace {

// A value of the inline-image dictionary: numbers, Booleans, names (filter names
// abbreviated when bFilter) and arrays and dictionaries of them; false for anything an
// inline dictionary cannot carry (streams, strings are written as they are).
bool FormatInlineValue(std::string& out, CObjectPtr const& pValue, bool bFilter, int nDepth)
{
    // Stops structures that contain themselves. Values at depths 0 to 8 are written and depth 9 is
    // refused; out may then hold a partial text, which the caller has to discard.
    if (nDepth > 8)
        return false;
    if (!RUV::IsObjectAddress(pValue.get())) {
        out += "null";
        return true;
    }
    CObjectPtr pObject = pValue;
    // The content has to carry the value itself, because a content stream cannot hold indirect
    // references.
    if (pObject->IsReference())
        pObject = pObject->GetValueObject();
    char szNumber[64];
    switch (pObject->GetType()) {
    case CObject::eNull:
        out += "null";
        return true;
    case CObject::eBoolean:
        out += pObject->GetBooleanValue() ? "true" : "false";
        return true;
    case CObject::eInteger:
        CGenerator::snprintf(szNumber, sizeof szNumber, "%d", pObject->GetIntegerValue());
        out += szNumber;
        return true;
    case CObject::eReal:
        CGenerator::snprintf(szNumber, sizeof szNumber, "%f", pObject->GetRealValue());
        out += szNumber;
        return true;
    case CObject::eName:
        out += '/';
        out += bFilter ? AbbreviateFilter(pObject->GetName()) : pObject->GetName();
        return true;
    case CObject::eString: {
        CString const& s = pObject->GetStringValue();
        // Four characters per byte cover the longest escape, a backslash with three octal digits,
        // and the extra four leave room for the delimiters. Three bytes get a buffer of 16.
        std::vector<char> buffer(static_cast<size_t>(s.GetLength()) * 4 + 4);
        int64_t const n = CGenerator::stoa(reinterpret_cast<unsigned char const*>(s.GetData()), s.GetLength(),
                                           buffer.data(), static_cast<int64_t>(buffer.size()));
        out.append(buffer.data(), static_cast<size_t>(n));
        return true;
    }
    case CObject::eArray: {
        out += '[';
        for (int i = 0; i < pObject->GetSize(); ++i) {
            if (i)
                out += ' ';
            // Array elements inherit bFilter, so ASCII85Decode and FlateDecode in one array come
            // out as [/A85 /Fl].
            if (!FormatInlineValue(out, pObject->GetAt(i), bFilter, nDepth + 1))
                return false;
        }
        out += ']';
        return true;
    }
    case CObject::eDictionary: {
        out += "<<";
        for (int i = pObject->GetBegin(); i != pObject->GetEnd(); i = pObject->GetNext(i)) {
            if (i != pObject->GetBegin())
                out += ' ';
            out += '/';
            out += pObject->GetKey(i);
            out += ' ';
            // Names inside a dictionary are parameter values and not filters, so they are kept as
            // they are.
            if (!FormatInlineValue(out, pObject->GetValue(i), false, nDepth + 1))
                return false;
        }
        out += ">>";
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// The dictionary texts are all prepared before BI is written. A value that cannot be formatted
// then ends the call with false, and no half-finished image is left in the content.
bool CGraphics::PaintInlineImage(CObjectPtr const& pImage, CPaint* pPaint)
{
    if (!RUV::IsObjectAddress(pImage.get()))
        return false;
    bool const bMask = GetImageEntry(pImage, "IM", "ImageMask")->GetBooleanValue();
    if (bMask)
        (pPaint ? pPaint : m_pDefaultPaint)->Generate(this, false);

    // Colour space: device names short, other names as they are, anything else a
    // resource.
    std::string sColorSpace;
    if (!bMask) {
        CObjectPtr pSpace = GetImageEntry(pImage, "CS", "ColorSpace");
        // An indirect name is resolved first, so a reference to DeviceRGB comes out as RGB and
        // does not become a resource.
        if (pSpace->IsReference() && pSpace->GetValueObject()->IsName())
            pSpace = pSpace->GetValueObject();
        if (pSpace->IsName()) {
            sColorSpace = Abbreviate(c_colorSpaces, std::size(c_colorSpaces), pSpace->GetName());
        } else if (RUV::IsObjectAddress(pSpace.get()) && pSpace->GetType() != CObject::eNull) {
            // Spaces given as arrays, such as ICCBased, do not fit into the inline dictionary and
            // are entered in the resources. If no name comes back, the string stays empty and the
            // CS line is left out.
            if (char const* szName = m_resources.AddColorSpace(m_pDocument, pSpace))
                sColorSpace = szName;
        }
    }

    // Filter: one name, or an array of names; their parameters go along, since the data
    // is copied encoded.
    std::string sFilter;
    CObjectPtr const pFilter = GetImageEntry(pImage, "F", "Filter");
    if (RUV::IsObjectAddress(pFilter.get()) && pFilter->GetType() != CObject::eNull)
        if (!FormatInlineValue(sFilter, pFilter, true, 0))
            return false;
    std::string sParms;
    CObjectPtr const pParms = GetImageEntry(pImage, "DP", "DecodeParms");
    // Parameters mean something just together with a filter, so without one they are dropped.
    if (!sFilter.empty() && RUV::IsObjectAddress(pParms.get()) && pParms->GetType() != CObject::eNull)
        if (!FormatInlineValue(sParms, pParms, false, 0))
            return false;
    std::string sDecode;
    CObjectPtr const pDecode = GetImageEntry(pImage, "D", "Decode");
    if (pDecode->IsArray() || (pDecode->IsReference() && pDecode->GetValueObject()->IsArray()))
        if (!FormatInlineValue(sDecode, pDecode, false, 0))
            return false;

    bool const bInterpolate = GetImageEntry(pImage, "I", "Interpolate")->GetBooleanValue();
    CObjectPtr const pIntent = pImage->GetEntry("Intent");
    int nWidth = pImage->GetEntry("W")->GetIntegerValue();
    // Zero stands for a missing entry here, so the long key is tried when the short one gives 0.
    // Height and bits per component work the same way.
    if (nWidth == 0)
        nWidth = pImage->GetEntry("Width")->GetIntegerValue();
    int nHeight = pImage->GetEntry("H")->GetIntegerValue();
    if (nHeight == 0)
        nHeight = pImage->GetEntry("Height")->GetIntegerValue();
    int nBits = pImage->GetEntry("BPC")->GetIntegerValue();
    if (nBits == 0)
        nBits = pImage->GetEntry("BitsPerComponent")->GetIntegerValue();
    // A mask has one bit per sample by definition, so the entry may be missing there.
    if (bMask && nBits == 0)
        nBits = 1;

    Write("BI\n");
    Printf("/W %d\n", nWidth);
    Printf("/H %d\n", nHeight);
    Printf("/BPC %d\n", nBits);
    // RenameInContent looks for the name that follows CS, so a resource name written here can
    // still be changed by AddToPage.
    if (!sColorSpace.empty())
        Printf("/CS /%s\n", sColorSpace.c_str());
    if (bMask)
        Write("/IM true\n");
    if (bInterpolate)
        Write("/I true\n");
    if (pIntent->IsName())
        Printf("/Intent /%s\n", pIntent->GetName());
    if (!sFilter.empty()) {
        // These texts may be longer than the buffer of Printf, so they are written in pieces.
        Write("/F ");
        Write(sFilter.c_str());
        Write("\n");
    }
    if (!sParms.empty()) {
        Write("/DP ");
        Write(sParms.c_str());
        Write("\n");
    }
    if (!sDecode.empty()) {
        Write("/D ");
        Write(sDecode.c_str());
        Write("\n");
    }
    // One white-space byte separates ID from the data; the line end is that byte.
    Write("ID\n");

    // The data as stored (still encoded).
    uint64_t nData = 0;
    if (m_pOutput) {
        TByteStream* pData = pImage->GetStream();
        RUV::CObjectPtr<TByteStream> const hold(pData);
        if (pData) {
            // The stream belongs to the image and may have been read before, so it is reset ahead
            // of the first read.
            pData->Reset();
            unsigned char buffer[8192];
            for (;;) {
                uint64_t const n = pData->Read(buffer, sizeof buffer);
                if (n == 0)
                    break;
                m_pOutput->Write(buffer, n);
                nData += n;
            }
        }
    }
    // One entry for each BI, also when the length is 0, because RenameInContent matches lengths
    // and images by their order. Without the length it could take image bytes for operators or
    // names.
    m_inlineLengths.push_back(nData);
    // The line end before EI sets it off from the data and is not part of the recorded length.
    Write("\nEI\n");
    return true;
}

// ---------------------------------------------------------------------------------------
// Text

namespace {

// The bytes as a string literal, then " Tj" and "ET".
void WriteShownString(RUV::CBufferedOutputStream* pOutput, std::vector<unsigned char> const& bytes)
{
    if (!pOutput)
        return;
    std::vector<char> buffer(bytes.size() * 4 + 4);
    int64_t const n = CGenerator::stoa(bytes.data(), static_cast<int64_t>(bytes.size()), buffer.data(),
                                       static_cast<int64_t>(buffer.size()));
    if (n > 0)
        pOutput->Write(reinterpret_cast<unsigned char const*>(buffer.data()), static_cast<uint64_t>(n));
    // Ends the text object, so callers write BT but no ET once they have come here.
    pOutput->WriteString(" Tj\nET\n");
}

} // namespace

// No position is written and the font size is 1, so place and scale come from the current matrix,
// set with Transform beforehand. The second parameter is ignored. A null text shows an empty
// string.
bool CGraphics::ShowText(unsigned short const* szText, double const*, CFont* pFont, CPaint* pPaint)
{
    if (!pFont)
        return false;
    (pPaint ? pPaint : m_pDefaultPaint)->Generate(this, false);
    Write("BT\n");
    WriteName(m_resources.AddFont(m_pDocument, *pFont), " 1 Tf\n");
    // Spacing and leading outlive ET, so values from an earlier CText run would otherwise apply
    // here as well.
    Write("0 Tc\n0 Tw\n0 TL\n");
    std::vector<unsigned char> bytes;
    // Each unit is cut to its low byte and no font encoding is consulted: 0x0041 goes out as byte
    // 0x41.
    for (unsigned short const* p = szText; p && *p; ++p)
        bytes.push_back(static_cast<unsigned char>(*p & 0xFF));
    WriteShownString(m_pOutput.get(), bytes);
    return true;
}

// Expects an open text object with the font already set, a pFont that is not null and nLength
// units in szText. It maps the units to character codes, marks their glyphs, writes the string and
// closes the text object.
bool CGraphics::WriteEncodedText(CFont* pFont, unsigned short const* szText, int nLength)
{
    bool const bCID = pFont->IsCID();
    IToUnicode* pToUnicode = pFont->GetToUnicode();
    uint16_t const* pToGID = pFont->GetToGIDMap();
    // The used glyphs are marked in the program.
    CFontProgram* pProgram = pFont->GetFontDescriptor() ? pFont->GetOwnFontProgram() : nullptr;
    unsigned char* pSet = pProgram ? pProgram->GetGIDSet() : nullptr;
    int const nGlyphs = pProgram ? pProgram->OnGetGlyphCount() : 0;
    int const nCodes = bCID ? 65536 : 256;

    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(nLength) * (bCID ? 2 : 1));
    for (int i = 0; i < nLength; ++i) {
        int nCode = pToUnicode ? pToUnicode->Encode(szText[i]) : 0;
        // A code outside the range of the font is replaced by 0, which also keeps the index into
        // the glyph map within 0 to nCodes - 1.
        if (nCode < 0 || nCode >= nCodes)
            nCode = 0;
        // CID fonts take two bytes per code, high byte first: code 0x0141 becomes 01 41. Simple
        // fonts take one byte.
        if (bCID) {
            bytes.push_back(static_cast<unsigned char>(nCode >> 8));
            bytes.push_back(static_cast<unsigned char>(nCode & 0xFF));
        } else {
            bytes.push_back(static_cast<unsigned char>(nCode));
        }
        if (pSet) {
            int nGlyph = -1;
            if (pToGID)
                nGlyph = pToGID[nCode];
            else
                nGlyph = bCID ? nCode : 0;
            // The glyph count comes from the program that owns the set, so a map entry beyond it
            // is left out and nothing is written past the end.
            if (nGlyph >= 0 && nGlyph < nGlyphs)
                pSet[nGlyph] = 1;
        }
    }
    WriteShownString(m_pOutput.get(), bytes);
    return true;
}

bool CGraphics::ShowText(double x, double y, unsigned short const* szText, double const*, CFont* pFont, double dSize,
                         CPaint* pFillPaint, CStroke* pStroke, CPaint* pStrokePaint)
{
    if (!pFont)
        return false;
    // The paints decide the rendering mode: both give 2 (fill, then stroke), a stroke paint alone
    // gives 1, and everything else gives 0. With no paint at all the text is filled with the
    // default paint.
    int nMode = 0;
    if (pFillPaint && pStrokePaint) {
        pFillPaint->Generate(this, false);
        pStrokePaint->Generate(this, true);
        (pStroke ? pStroke : m_pDefaultStroke)->Generate(this, true);
        nMode = 2;
    } else if (pStrokePaint) {
        pStrokePaint->Generate(this, true);
        (pStroke ? pStroke : m_pDefaultStroke)->Generate(this, true);
        nMode = 1;
    } else {
        (pFillPaint ? pFillPaint : m_pDefaultPaint)->Generate(this, false);
    }
    Write("BT\n");
    char const* szFont = m_resources.AddFont(m_pDocument, *pFont);
    Printf("%d Tr\n", nMode);
    Printf("%f %f Td\n", x, y);
    WriteName(szFont, nullptr);
    Printf(" %f Tf\n", dSize);
    Write("0 Tc\n0 Tw\n0 TL\n");
    int nLength = 0;
    while (szText && szText[nLength])
        ++nLength;
    // An empty or null text still closes the text object, so BT and ET stay paired.
    if (nLength == 0) {
        Write("ET\n");
        return true;
    }
    return WriteEncodedText(pFont, szText, nLength);
}

// The caller picks the rendering mode, so fill paint, stroke paint and stroke are all set whatever
// the mode uses.
bool CGraphics::ShowText(CText const* pText, CFont* pFont, CStroke* pStroke, CPaint* pStrokePaint, CPaint* pFillPaint,
                         unsigned iRenderingMode)
{
    if (!pText || !pFont)
        return false;
    (pFillPaint ? pFillPaint : m_pDefaultPaint)->Generate(this, false);
    (pStrokePaint ? pStrokePaint : m_pDefaultPaint)->Generate(this, true);
    (pStroke ? pStroke : m_pDefaultStroke)->Generate(this, true);
    Write("BT\n");
    char const* szFont = m_resources.AddFont(m_pDocument, *pFont);
    Printf("%d Tr\n", static_cast<int>(iRenderingMode));
    Printf("%f Tc\n", pText->m_dCharSpacing);
    Printf("%f Tw\n", pText->m_dWordSpacing);
    // The run keeps the leading as T* adds it, the TL operand negated.
    Printf("%f TL\n", 0.0 - pText->m_dLeading);
    Printf("%f Ts\n", pText->m_dRise);
    // Tz takes a percentage while the run keeps a factor: 0.5 is written as 50.
    Printf("%f Tz\n", pText->m_dHorizScaling * 100);
    CTransformMatrix const& tm = pText->m_textMatrix;
    // The text matrix is the identity right after BT, so for a pure shift Td has the same effect
    // as the full Tm with 1 0 0 1.
    if (tm.a == 1 && tm.b == 0 && tm.c == 0 && tm.d == 1)
        Printf("%f %f Td\n", tm.e, tm.f);
    else
        Printf("%f %f %f %f %f %f Tm\n", tm.a, tm.b, tm.c, tm.d, tm.e, tm.f);
    WriteName(szFont, nullptr);
    Printf(" %f Tf\n", pText->m_dFontSize);
    if (!pText->m_pText || pText->m_nLength <= 0) {
        Write("ET\n");
        return true;
    }
    return WriteEncodedText(pFont, pText->m_pText, pText->m_nLength);
}

} // namespace PDF
