// The extended content parser: content items made in the operator callbacks and queued
// in a ring until the caller pulls them; text strings joined into runs.
#include <rudadu/extract/pdftextextract.h>

#include <rudadu/content/pdfcontentgen.h>
#include <rudadu/content/pdfgraphics_path.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfoptionalcontent.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace PDF {

namespace {

constexpr double c_dEpsilon = 0.001;

bool IsWhitespace(unsigned u)
{
    return u == 0x09 || u == 0x20 || u == 0xA0 || u == 0x2009;
}

// A ligature and the letters it joins (its compatibility decomposition).
struct CLigature {
    unsigned short nLigature;
    unsigned short letters[3];
};

// Sorted by the ligature.
CLigature const c_ligatures[] = {
    {0x0132, {'I', 'J'}},         {0x0133, {'i', 'j'}},         {0x01C4, {'D', 0x017D}},
    {0x01C5, {'D', 0x017E}},      {0x01C6, {'d', 0x017E}},      {0x01C7, {'L', 'J'}},
    {0x01C8, {'L', 'j'}},         {0x01C9, {'l', 'j'}},         {0x01CA, {'N', 'J'}},
    {0x01CB, {'N', 'j'}},         {0x01CC, {'n', 'j'}},         {0x01F1, {'D', 'Z'}},
    {0x01F2, {'D', 'z'}},         {0x01F3, {'d', 'z'}},         {0xFB00, {'f', 'f'}},
    {0xFB01, {'f', 'i'}},         {0xFB02, {'f', 'l'}},         {0xFB03, {'f', 'f', 'i'}},
    {0xFB04, {'f', 'f', 'l'}},    {0xFB05, {0x017F, 't'}},      {0xFB06, {'s', 't'}},
    {0xFB13, {0x0574, 0x0576}},   {0xFB14, {0x0574, 0x0565}},   {0xFB15, {0x0574, 0x056B}},
    {0xFB16, {0x057E, 0x0576}},   {0xFB17, {0x0574, 0x056D}},   {0xFB4F, {0x05D0, 0x05DC}},
};

// The most marks one letter carries, as far as the gap before the next letter is
// measured from that letter.
constexpr int c_nMaxMarks = 16;

CLigature const* FindLigature(unsigned short u)
{
    if (u < 0x0132 || (u > 0x01F3 && u < 0xFB00) || u > 0xFB4F)
        return nullptr;
    CLigature const* const pEnd = std::end(c_ligatures);
    CLigature const* const p = std::lower_bound(std::begin(c_ligatures), pEnd, u,
                                                [](CLigature const& l, unsigned short v) { return l.nLigature < v; });
    return p != pEnd && p->nLigature == u ? p : nullptr;
}

// C0 and C1 control characters and DEL: no glyph stands for one.
bool IsControl(unsigned u)
{
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

bool IsPrivateUse(unsigned u)
{
    return u >= 0xE000 && u <= 0xF8FF;
}

// Whether a Type 1 program could give a code of this name a value that the name did not:
// the code reaches the glyph of that very name (".notdef" reaches glyph 0, whatever it is
// called; no name reaches none), and the program values its glyphs by the glyph list.
bool GlyphValueMayAnswer(char const* szName)
{
    if (!szName || !*szName)
        return false;
    if (std::strcmp(szName, ".notdef") == 0)
        return true;
    int const i = FindGlyph(szName);
    if (i < 0)
        return false;
    unsigned const u = g_iUnicode[i];
    return u != 0 && !IsControl(u) && !IsPrivateUse(u);
}

// Whether a guessed value only stands in for the code: the private-use value that fills
// the codes which the font's own map and its glyph names leave without one.
bool IsFill(IToUnicode const* pMap, unsigned nKey, unsigned short u, unsigned short nBase)
{
    auto const* pGuesser = dynamic_cast<CToUnicodeGuesser const*>(pMap);
    if (!pGuesser || u != static_cast<unsigned short>(nBase + nKey))
        return false;
    unsigned short own[2];
    IToUnicode const* pOwn = pGuesser->GetOwnMap();
    return !pOwn || pOwn->GetUnicodes(static_cast<unsigned short>(nKey), own, 2) == 0;
}

// Drops the control characters of a value; the units that are left.
unsigned long DropControls(unsigned short* pUnits, unsigned long n)
{
    unsigned long k = 0;
    for (unsigned long i = 0; i < n; ++i)
        if (!IsControl(pUnits[i]))
            pUnits[k++] = pUnits[i];
    return k;
}

// The ActualText of a marked-content property list, inline (the operands of BDC from
// "<<" to ">>") or named in the resources' Properties: its text without control
// characters. False when the list has none that is a string.
bool ActualTextOf(CDocument* pDocument, CParserContext const* pContext, CContentOperand const* pProperties,
                  int nCount, std::vector<unsigned short>& text)
{
    if (!pProperties || nCount <= 0)
        return false;
    CString bytes;
    bool bFound = false;
    if (pProperties[0].m_iKind == CScanner::eTokenDictBegin) {
        int nDepth = 0;
        for (int i = 0; i < nCount && !bFound; ++i) {
            CContentOperand const& o = pProperties[i];
            if (o.m_iKind == CScanner::eTokenDictBegin || o.m_iKind == CScanner::eTokenArrayBegin) {
                ++nDepth;
            } else if (o.m_iKind == CScanner::eTokenDictEnd || o.m_iKind == CScanner::eTokenArrayEnd) {
                --nDepth;
            } else if (nDepth == 1 && o.m_iKind == CScanner::eTokenName && i + 1 < nCount &&
                       std::strcmp(o.m_Name.c_str(), "ActualText") == 0) {
                // A key at the top level: its value is the next operand.
                if (pProperties[i + 1].m_iKind != CScanner::eTokenString)
                    return false;
                bytes = pProperties[i + 1].m_String;
                bFound = true;
            } else if (nDepth == 1 && o.m_iKind == CScanner::eTokenName && i + 1 < nCount &&
                       pProperties[i + 1].m_iKind == CScanner::eTokenName) {
                // A name value: it is no key, so the key scan must not read it as one.
                ++i;
            }
        }
    } else if (nCount == 1 && pProperties[0].m_iKind == CScanner::eTokenName && pContext && pDocument) {
        CObjectPtr const pList = pContext->m_Resources.GetProperties(pDocument, pProperties[0].m_Name.c_str());
        if (!RUV::IsObjectAddress(pList.get()) || !pList->IsDictionary())
            return false;
        CObjectPtr const pText = pList->GetEntry("ActualText");
        if (!RUV::IsObjectAddress(pText.get()) || !pText->IsString())
            return false;
        bytes = pText->GetStringValue();
        bFound = true;
    }
    if (!bFound)
        return false;
    CTextString const decoded(bytes);
    text.clear();
    // No more than one run holds: the text goes into the run of the span's first glyph.
    if (unsigned short const* p = decoded.GetUnicode()) {
        for (; *p && text.size() < static_cast<size_t>(CContentParserEx::c_nMaxRunLength); ++p)
            if (!IsControl(*p))
                text.push_back(*p);
    }
    return true;
}

// The value of a glyph name without control characters.
unsigned long UnicodesOfName(char const* szName, bool bDingbats, unsigned short* pUnits, unsigned long nCapacity)
{
    if (!szName || !*szName)
        return 0;
    int const n = GetGlyphNameUnicodes(szName, pUnits, static_cast<int>(nCapacity), bDingbats);
    return DropControls(pUnits, static_cast<unsigned long>(std::max(n, 0)));
}

// One character code of a shown string: its bytes, and for composite fonts the CID.
struct CCode {
    unsigned nCode = 0;
    int nCID = 0;
    bool bOneByte = true;
};

// Reads the code at i (moving i past it): one byte for simple fonts; for composite fonts
// one byte when the encoding maps it alone, else two (a lone last byte as the high one).
CCode NextCode(CEncoding& encoding, bool bCID, unsigned char const* p, int n, int& i)
{
    CCode c;
    unsigned const k = p[i++];
    c.nCode = k;
    c.nCID = static_cast<int>(k);
    if (!bCID)
        return c;
    int cid = encoding.GetCID1(static_cast<unsigned short>(k));
    if (cid == 0xFFFF || cid < 0) {
        unsigned code = k * 256;
        if (i < n)
            code += p[i++];
        cid = encoding.GetCID2(static_cast<unsigned short>(code));
        if (cid == 0xFFFF || cid < 0)
            cid = 0;
        c.nCode = code;
        c.bOneByte = false;
    }
    c.nCID = cid;
    return c;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Contexts

CExtractorContext::CExtractorContext(CDocument* pDocument, CObjectPtr const& pResources, CPage const& page)
    : CParserContext(pDocument, pResources), m_Page(page)
{
}

CExtractorContext::~CExtractorContext() = default;

// ---------------------------------------------------------------------------------------
// The queue

CContentFifo::CFifoEntry::CFifoEntry(CContentFifo* pFifo)
    : m_GraphicsState(pFifo ? pFifo->GetDocument() : nullptr)
{
    Clear();
}

CContentFifo::CFifoEntry::~CFifoEntry() = default;

void CContentFifo::CFifoEntry::Clear()
{
    delete m_pText;
    m_pText = nullptr;
    if (m_pImage) {
        // The image's object was loaded for the item only.
        (*m_pImage)->SetDirty(false);
        (*m_pImage)->Unload();
        delete m_pImage;
        m_pImage = nullptr;
    }
    m_pPath = nullptr;
    m_GraphicsState.Clear();
    m_bSave = false;
    m_bRestore = false;
    m_OCExpression = CTextString();
    m_bOCEnd = false;
    m_iAnnotFlags = -1;
}

CContentFifo::CContentFifo(CDocument* pDocument) : m_pDocument(pDocument)
{
    Alloc(2);
}

CContentFifo::~CContentFifo()
{
    Clear();
    for (int i = 0; i < m_nCapacity; ++i)
        delete m_ppEntries[i];
    delete[] m_ppEntries;
}

CContentFifo::CFifoEntry* CContentFifo::ShiftIn()
{
    if (m_nCount >= m_nCapacity)
        Alloc(m_nCapacity * 2);
    m_iTail = m_iTail + 1 >= m_nCapacity ? 0 : m_iTail + 1;
    ++m_nCount;
    CFifoEntry* p = m_ppEntries[m_iTail];
    // The text and image of a slot were handed over when it left the queue.
    p->m_pText = nullptr;
    p->m_pImage = nullptr;
    p->m_GraphicsState.Clear();
    p->m_pPath = nullptr;
    p->m_bSave = false;
    p->m_bRestore = false;
    p->m_OCExpression = CTextString();
    p->m_bOCEnd = false;
    p->m_iAnnotFlags = -1;
    p->m_MCID = m_MCID;
    return p;
}

CContentFifo::CFifoEntry* CContentFifo::ShiftOut()
{
    CFifoEntry* p = m_ppEntries[m_iHead];
    if (m_nCount != 0) {
        --m_nCount;
        m_iHead = m_iHead + 1 >= m_nCapacity ? 0 : m_iHead + 1;
    }
    return p;
}

void CContentFifo::Clear()
{
    while (m_nCount > 0)
        ShiftOut()->Clear();
}

void CContentFifo::Alloc(int n)
{
    if (n < m_nCount || n < 1)
        return;
    auto** pp = new CFifoEntry*[n]();
    for (int i = 0; i < m_nCount; ++i) {
        int const k = (m_iHead + i) % m_nCapacity;
        pp[i] = m_ppEntries[k];
        m_ppEntries[k] = nullptr;
    }
    for (int i = 0; i < m_nCapacity; ++i)
        delete m_ppEntries[i];
    delete[] m_ppEntries;
    for (int i = m_nCount; i < n; ++i)
        pp[i] = new CFifoEntry(this);
    m_ppEntries = pp;
    m_nCapacity = n;
    m_iHead = 0;
    m_iTail = m_nCount > 0 ? m_nCount - 1 : n - 1;
}

// ---------------------------------------------------------------------------------------
// The parser

CContentParserEx::CContentParserEx(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream,
                                   CRect const& rcPage, int nRotation)
    : CContentParser(pDocument, pStream, rcPage, nRotation), m_Fifo(pDocument), m_Current(&m_Fifo)
{
    m_pOCEnd = new bool[c_nVisibilityLevels]();
}

CContentParserEx::~CContentParserEx()
{
    m_Current.Clear();
    delete m_pCurrentPath;
    delete[] m_pOCEnd;
}

void CContentParserEx::Reset(bool bApplyPageTransform)
{
    m_Fifo.Clear();
    m_Fifo.m_MCID.reset();
    m_Current.Clear();
    m_Current.m_MCID.reset();
    delete m_pCurrentPath;
    m_pCurrentPath = nullptr;
    m_iAnnotFlags = -1;
    m_bColorChanged = true;
    m_bStateChanged = true;
    m_bPositionChanged = true;
    m_bClipPending = false;
    m_bTextWanted = m_bImagesWanted = m_bPathsWanted = false;
    std::fill(m_pOCEnd, m_pOCEnd + c_nVisibilityLevels, false);
    m_nMarkedDepth = 0;
    m_nActualTextDepth = 0;
    m_ActualText.clear();
    m_bActualTextGiven = false;
    CContentParser::Reset(bApplyPageTransform);
}

void CContentParserEx::Deliver()
{
    m_Current.Clear();
    CContentFifo::CFifoEntry* p = m_Fifo.ShiftOut();
    m_Current.m_pText = p->m_pText;
    m_Current.m_pImage = p->m_pImage;
    p->m_pText = nullptr;
    p->m_pImage = nullptr;
    m_Current.m_pPath = p->m_pPath;
    p->m_pPath = nullptr;
    m_Current.m_GraphicsState = p->m_GraphicsState;
    m_Current.m_bSave = p->m_bSave;
    m_Current.m_bRestore = p->m_bRestore;
    m_Current.m_OCExpression = p->m_OCExpression;
    m_Current.m_bOCEnd = p->m_bOCEnd;
    m_Current.m_iAnnotFlags = p->m_iAnnotFlags;
    m_Current.m_MCID = p->m_MCID;
}

int CContentParserEx::GetNextOperator()
{
    int const nQueued = m_Fifo.GetCount();
    if (nQueued > 1 || (nQueued == 1 && !m_Fifo.GetOldest()->m_pText)) {
        Deliver();
        return 0;
    }
    int const r = CContentParserBase::GetNextOperator();
    if (m_Fifo.GetCount() == 0)
        return r;
    bool const bEnded = r == c_nEndOfContent || r == c_nAborted;
    // A lone run may still grow with the next string.
    if (!bEnded && m_Fifo.GetCount() == 1 && m_Fifo.GetOldest()->m_pText)
        return r;
    Deliver();
    // The end is reported on the next call, once the queue is empty.
    return r == c_nEndOfContent ? 0 : r;
}

int CContentParserEx::GetObject() const
{
    CContentFifo::CFifoEntry const& e = m_Current;
    if (e.m_pText && e.m_pText->m_nLength > 0)
        return eObjectText;
    if (e.m_pImage)
        return eObjectImage;
    if (e.m_pPath)
        return eObjectPath;
    if (e.m_bSave)
        return eObjectSave;
    if (e.m_bRestore)
        return eObjectRestore;
    if (e.m_OCExpression.GetLength() > 0)
        return eObjectOCBegin;
    if (e.m_bOCEnd)
        return eObjectOCEnd;
    return eObjectNone;
}

bool CContentParserEx::OnCreate(CDocument*, CObjectPtr const&, CRect const&, int)
{
    return false;
}

CParserContext* CContentParserEx::OnCreateContext(CDocument* pDocument, CObjectPtr const& pResources,
                                                  CParserContext const* pParent)
{
    auto const* pExtractor = dynamic_cast<CExtractorContext const*>(pParent);
    return new CExtractorContext(pDocument, pResources, pExtractor ? pExtractor->m_Page : CPage());
}

CContentFifo::CFifoEntry* CContentParserEx::AddItem()
{
    CContentFifo::CFifoEntry* p = m_Fifo.ShiftIn();
    p->m_GraphicsState = m_GraphicsState;
    p->m_iAnnotFlags = m_iAnnotFlags;
    return p;
}

CContentFifo::CFifoEntry* CContentParserEx::AddRun()
{
    CContentFifo::CFifoEntry* p = m_Fifo.ShiftIn();
    p->m_pText = new CText(static_cast<CFont*>(nullptr));
    return p;
}

// --- State changes ---------------------------------------------------------------------

void CContentParserEx::OnCTM(CTransformMatrix const& m)
{
    CContentParser::OnCTM(m);
    m_bStateChanged = true;
}

void CContentParserEx::OnFont(char const* szName, double dSize)
{
    CContentParser::OnFont(szName, dSize);
    m_bStateChanged = true;
}

void CContentParserEx::OnHorizontalScaling(double d)
{
    CContentParser::OnHorizontalScaling(d);
    m_bStateChanged = true;
}

void CContentParserEx::OnTextRise(double d)
{
    CContentParser::OnTextRise(d);
    m_bStateChanged = true;
}

void CContentParserEx::OnBeginText()
{
    CContentParser::OnBeginText();
    m_bPositionChanged = true;
}

void CContentParserEx::OnMoveToNextLine(double tx, double ty)
{
    CContentParser::OnMoveToNextLine(tx, ty);
    m_bPositionChanged = true;
}

void CContentParserEx::OnTextMatrix(CTransformMatrix& m)
{
    CContentParser::OnTextMatrix(m);
    m_bPositionChanged = true;
}

void CContentParserEx::OnFillColor(CColor const& color, char const* szPattern)
{
    CContentParser::OnFillColor(color, szPattern);
    m_bColorChanged = true;
}

void CContentParserEx::OnStrokeColor(CColor const& color, char const* szPattern)
{
    CContentParser::OnStrokeColor(color, szPattern);
    m_bColorChanged = true;
}

void CContentParserEx::OnSave()
{
    CContentParser::OnSave();
    if (m_bPathsWanted)
        AddItem()->m_bSave = true;
}

void CContentParserEx::OnRestore()
{
    CContentParser::OnRestore();
    if (m_bPathsWanted)
        AddItem()->m_bRestore = true;
}

// --- Paths -----------------------------------------------------------------------------

void CContentParserEx::OnFillMode(bool bEvenOdd)
{
    CContentParser::OnFillMode(bEvenOdd);
    if (m_pCurrentPath)
        m_pCurrentPath->m_iFillRule = bEvenOdd ? 1 : 0;
}

void CContentParserEx::OnMove(double x, double y)
{
    CContentParser::OnMove(x, y);
    if (m_bPathsWanted && !m_pCurrentPath) {
        m_pCurrentPath = new CPath(32);
        m_bClipPending = false;
    }
    if (m_pCurrentPath)
        m_pCurrentPath->MoveTo(x, y);
}

void CContentParserEx::OnRectangle(double x, double y, double w, double h)
{
    CContentParser::OnRectangle(x, y, w, h);
    if (m_bPathsWanted && !m_pCurrentPath) {
        m_pCurrentPath = new CPath(32);
        m_bClipPending = false;
    }
    if (m_pCurrentPath)
        m_pCurrentPath->Rectangle(x, y, w, h);
}

void CContentParserEx::OnLine(double x, double y)
{
    if (m_pCurrentPath)
        m_pCurrentPath->LineTo(x, y);
}

void CContentParserEx::OnCurve(double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (m_pCurrentPath)
        m_pCurrentPath->CurveTo(x1, y1, x2, y2, x3, y3);
}

void CContentParserEx::OnClosePath()
{
    if (m_pCurrentPath)
        m_pCurrentPath->CloseSubpath();
}

void CContentParserEx::OnIntersectClipping()
{
    m_bClipPending = true;
}

void CContentParserEx::OnStroke()
{
    CContentParser::OnStroke();
    if (m_pCurrentPath)
        ExecPath(false, true, m_bClipPending);
}

void CContentParserEx::OnFill()
{
    CContentParser::OnFill();
    if (m_pCurrentPath)
        ExecPath(true, false, m_bClipPending);
}

void CContentParserEx::OnStrokeAndFill()
{
    CContentParser::OnStrokeAndFill();
    if (m_pCurrentPath)
        ExecPath(true, true, m_bClipPending);
}

void CContentParserEx::OnEndPath()
{
    CContentParser::OnEndPath();
    if (m_pCurrentPath)
        ExecPath(false, false, m_bClipPending);
}

void CContentParserEx::ExecPath(bool bFill, bool bStroke, bool bClip)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream(0, 8192));
    {
        CContentGenerator generator(pStream.get());
        CPath const& path = *m_pCurrentPath;
        CTransformMatrix const& ctm = m_GraphicsState.m_ctm;
        auto Map = [&](int i) {
            RUV::CPoint p(path.m_pPoints[i].x, path.m_pPoints[i].y);
            ctm.RUV::CTransformMatrix::Transform(p);
            return p;
        };
        for (int i = 0; i < path.m_nLength; ++i) {
            int const kind = path.m_pKinds[i] & CPath::eSegmentMask;
            int nLast = i;
            if (kind == CPath::eCurve && i + 2 < path.m_nLength) {
                RUV::CPoint const a = Map(i), b = Map(i + 1), c = Map(i + 2);
                generator.Curve(a.x, a.y, b.x, b.y, c.x, c.y);
                nLast = i + 2;
            } else if (kind == CPath::eMove) {
                RUV::CPoint const a = Map(i);
                generator.Move(a.x, a.y);
            } else {
                RUV::CPoint const a = Map(i);
                generator.Line(a.x, a.y);
            }
            if (path.m_pKinds[nLast] & CPath::eClose)
                generator.CloseSubpath();
            i = nLast;
        }
        bool const bEvenOdd = path.m_iFillRule == 1;
        generator.SetFillMode(bEvenOdd);
        if (bClip) {
            generator.SetClipPathFillMode(bEvenOdd);
            generator.SetClipPath();
        }
        if (bFill && bStroke)
            generator.StrokeAndFillPath();
        else if (bFill)
            generator.FillPath();
        else if (bStroke)
            generator.StrokePath();
        else
            generator.EndNoPaintPath();
        generator.EndStream();
    }
    pStream->Reset();
    AddItem()->m_pPath = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pStream.get());
    delete m_pCurrentPath;
    m_pCurrentPath = nullptr;
}

// --- Images ----------------------------------------------------------------------------

void CContentParserEx::AddImage(CObjectPtr const& pObject)
{
    auto* pImage = new CImage(pObject);
    pImage->SetDocument(m_pDocument);
    double dX = -1, dY = -1;
    CTransformMatrix const& ctm = m_GraphicsState.m_ctm;
    pImage->ComputeDPI(ctm, dX, dY, false);
    pImage->SetXDPI(dX);
    pImage->SetYDPI(dY);
    pImage->SetPageQuad(RUV::CQuadPoints(RUV::CRect(0, 0, 1, 1), ctm));
    CContentFifo::CFifoEntry* p = AddItem();
    p->m_pImage = pImage;
}

void CContentParserEx::OnInvokeImageXObject(char const* szName)
{
    if (m_bImagesWanted && m_pContext) {
        CObjectPtr const pXObject = m_pContext->m_Resources.GetXObject(m_pDocument, szName);
        if (RUV::IsObjectAddress(pXObject.get()))
            AddImage(pXObject);
    }
    m_bNothingPainted = false;
}

void CContentParserEx::OnInlineImage(CObjectPtr const& pImage)
{
    CContentParser::OnInlineImage(pImage);
    if (!m_bImagesWanted || !RUV::IsObjectAddress(pImage.get()))
        return;
    char const* szKey = "CS";
    CObjectPtr pSpace = pImage->GetEntry(szKey);
    if (!RUV::IsObjectAddress(pSpace.get())) {
        szKey = "ColorSpace";
        pSpace = pImage->GetEntry(szKey);
    }
    if (RUV::IsObjectAddress(pSpace.get()) && pSpace->IsName() && m_pContext) {
        static char const* const kDevice[] = {"G", "RGB", "CMYK", "DeviceGray", "DeviceRGB", "DeviceCMYK"};
        bool bDevice = false;
        for (char const* sz : kDevice)
            bDevice = bDevice || pSpace->NameIs(sz);
        if (!bDevice) {
            CObjectPtr const pResource = m_pContext->m_Resources.GetResource("ColorSpace", pSpace->GetName());
            if (RUV::IsObjectAddress(pResource.get()))
                pImage->AddEntry(szKey, pResource);
        }
    }
    AddImage(pImage);
}

// --- Marked content --------------------------------------------------------------------

CTextString CContentParserEx::GetOCExpression(CObjectPtr const& pProperties) const
{
    CDocument* pDocument = m_pDocument;
    if (!pDocument || !RUV::IsObjectAddress(pProperties.get()) || !pProperties->IsDictionary())
        return CTextString();
    auto IndexOf = [pDocument](CObject const* pGroup) {
        int const n = pDocument->GetOCGCount();
        for (int i = 0; i < n; ++i) {
            COCG const* p = pDocument->GetOCG(i);
            if (p && p->GetObject() == pGroup)
                return i;
        }
        return -1;
    };
    std::string expression;
    if (pProperties->GetEntry("Type")->NameIs("OCMD")) {
        CObjectPtr const pGroups = pProperties->GetEntry("OCGs");
        CObjectPtr const pPolicy = pProperties->GetEntry("P");
        bool bAll = false, bOff = false;
        if (RUV::IsObjectAddress(pPolicy.get())) {
            bAll = pPolicy->NameIs("AllOn") || pPolicy->NameIs("AllOff");
            bOff = pPolicy->NameIs("AllOff") || pPolicy->NameIs("AnyOff");
        }
        char const* szJoin = bAll ? " && " : " || ";
        auto Add = [&](CObject const* pGroup) {
            int const k = IndexOf(pGroup);
            if (k < 0)
                return;
            if (!expression.empty())
                expression += szJoin;
            if (bOff)
                expression += "!";
            expression += std::to_string(k);
        };
        if (RUV::IsObjectAddress(pGroups.get()) && pGroups->IsArray()) {
            int const n = pGroups->GetSize();
            for (int i = 0; i < n; ++i)
                Add(pGroups->GetAt(i).get());
        } else if (RUV::IsObjectAddress(pGroups.get())) {
            Add(pGroups.get());
        }
    } else {
        int const k = IndexOf(pProperties.get());
        if (k >= 0)
            expression = std::to_string(k);
    }
    return CTextString(expression.c_str());
}

void CContentParserEx::OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount)
{
    // The identifier of an inline property list with MCID at its top level.
    std::optional<int32_t> mcid;
    if (pProperties && nCount > 0 && pProperties[0].m_iKind == CScanner::eTokenDictBegin) {
        int nDepth = 0;
        for (int i = 0; i < nCount; ++i) {
            CContentOperand const& o = pProperties[i];
            if (o.m_iKind == CScanner::eTokenDictBegin || o.m_iKind == CScanner::eTokenArrayBegin) {
                ++nDepth;
            } else if (o.m_iKind == CScanner::eTokenDictEnd || o.m_iKind == CScanner::eTokenArrayEnd) {
                --nDepth;
            } else if (nDepth == 1 && o.m_iKind == CScanner::eTokenName && i + 1 < nCount &&
                       std::strcmp(o.m_Name.c_str(), "MCID") == 0 &&
                       pProperties[i + 1].m_iKind == CScanner::eTokenInteger) {
                int64_t const v = pProperties[i + 1].m_iValue;
                if (v >= INT32_MIN && v <= INT32_MAX)
                    mcid = static_cast<int32_t>(v);
                break;
            }
        }
    }
    m_Fifo.m_MCID = mcid;
    // An ActualText span: its text stands for the glyphs it covers (a span inside one
    // adds nothing).
    if (m_nMarkedDepth < INT32_MAX)
        ++m_nMarkedDepth;
    if (m_nActualTextDepth == 0 && ActualTextOf(m_pDocument, m_pContext, pProperties, nCount, m_ActualText)) {
        m_nActualTextDepth = m_nMarkedDepth;
        m_bActualTextGiven = false;
    }
    if (m_iVisibility < c_nVisibilityLevels - 1 && m_nUnpushedLevels == 0) {
        m_pOCEnd[m_iVisibility + 1] = false;
        if (szTag && std::strcmp(szTag, "OC") == 0 && nCount == 1 && pProperties &&
            pProperties->m_iKind == CScanner::eTokenName && m_pContext) {
            CObjectPtr const pProps = m_pContext->m_Resources.GetProperties(m_pDocument, pProperties->m_Name.c_str());
            CTextString const expression = GetOCExpression(pProps);
            if (expression.GetLength() > 0) {
                AddItem()->m_OCExpression = expression;
                m_pOCEnd[m_iVisibility + 1] = true;
            }
        }
    }
    CContentParser::OnBeginMarkedContent(szTag, pProperties, nCount);
}

void CContentParserEx::LeaveMarkedContent(int32_t nDepth)
{
    if (m_nMarkedDepth > nDepth)
        m_nMarkedDepth = std::max(nDepth, 0);
    if (m_nActualTextDepth > m_nMarkedDepth) {
        m_nActualTextDepth = 0;
        m_ActualText.clear();
    }
}

void CContentParserEx::OnEndMarkedContent()
{
    if (m_nMarkedDepth > 0)
        LeaveMarkedContent(m_nMarkedDepth - 1);
    if (m_nUnpushedLevels == 0 && m_iVisibility > 0 && m_iVisibility < c_nVisibilityLevels &&
        m_pOCEnd[m_iVisibility]) {
        m_pOCEnd[m_iVisibility] = false;
        AddItem()->m_bOCEnd = true;
    }
    CContentParser::OnEndMarkedContent();
}

// --- Text ------------------------------------------------------------------------------

unsigned long CContentParserEx::UnicodesOfGlyph(CFont* pFont, CEncoding* pEncoding, bool bCID, unsigned nCode,
                                                int nCID, unsigned short* pUnits, unsigned long nCapacity)
{
    if (pFont != m_pGlyphFont) {
        // What the font offers besides its map, looked up once per font and page (its
        // program only when the names do not answer).
        m_pGlyphFont = pFont;
        m_bGlyphProgram = false;
        m_bGlyphClearText = false;
        m_pGlyphNames = bCID ? nullptr : pEncoding->GetEncoding();
        m_bGlyphDingbats = !bCID && IsDingbatsFont(pFont);
        m_szGlyphFont[0] = 0;
        if (!bCID)
            pFont->GetFontNameUTF8(m_szGlyphFont, sizeof m_szGlyphFont);
        m_pBuiltInNames = nullptr;
        m_pGlyphUnicodes = nullptr;
        m_pToGlyph = nullptr;
        m_nGlyphs = 0;
        m_nCIDs = 0;
    }
    unsigned const k = nCode & 0xFF;
    if (!bCID && m_pGlyphNames) {
        // The name as every reader of glyph names takes it: dingbats only in a font of
        // the dingbats, the shapes of LaTeX's picture fonts, the code of a name that only
        // numbers its glyph (a85 in a dvips bitmap font).
        uint16_t units[32];
        int const n = GetEncodedGlyphUnicodes(m_szGlyphFont, m_bGlyphDingbats, m_pGlyphNames[k], k, units,
                                              static_cast<int>(std::min<unsigned long>(nCapacity, 32)));
        for (int i = 0; i < n; ++i)
            pUnits[i] = units[i];
        if (unsigned long const m = DropControls(pUnits, static_cast<unsigned long>(std::max(n, 0))))
            return m;
        // A name that numbers its glyph at a control code: the program may know more.
    }
    if (!m_bGlyphProgram && !bCID) {
        // A Type 1 file not read yet: its built-in names come from the clear text, and
        // reading the whole program (the most of a short document's time) is left for a
        // code whose glyph value could say more than its name did.
        if (!m_bGlyphClearText) {
            m_bGlyphClearText = true;
            CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
            CFontFile* const pFile = pDescriptor ? pDescriptor->GetFontFile(pFont) : nullptr;
            if (pFile && !pFile->IsLoaded())
                m_pBuiltInNames = pFile->GetClearTextEncoding();
        }
        if (m_pBuiltInNames) {
            if (unsigned long const n = UnicodesOfName(m_pBuiltInNames[k], m_bGlyphDingbats, pUnits, nCapacity))
                return n;
            if (!GlyphValueMayAnswer(m_pGlyphNames ? m_pGlyphNames[k] : nullptr))
                return 0;
        }
    }
    if (!m_bGlyphProgram) {
        m_bGlyphProgram = true;
        // The program's own names, when it reads, stand for those of the clear text.
        m_pBuiltInNames = nullptr;
        if (CFontProgram* const pProgram = pFont->GetFontProgram()) {
            if (!bCID)
                m_pBuiltInNames = pProgram->OnGetEncoding();
            m_pGlyphUnicodes = pProgram->OnGetGIDToUnicodeMap();
            m_nGlyphs = m_pGlyphUnicodes ? pProgram->OnGetGlyphCount() : 0;
            if (m_nGlyphs > 0 && (m_pToGlyph = pFont->GetToGIDMap()) != nullptr)
                m_nCIDs = pFont->GetCIDCount();
        }
    }
    if (!bCID && m_pBuiltInNames)
        if (unsigned long const n = UnicodesOfName(m_pBuiltInNames[k], m_bGlyphDingbats, pUnits, nCapacity))
            return n;
    // The value the program gives the glyph (from its cmap or its glyph names); a simple
    // font's codes reach their glyphs through the font's map only.
    int const nKey = bCID ? nCID : static_cast<int>(k);
    if (!m_pGlyphUnicodes || nKey < 0 || nCapacity == 0 || (!bCID && !m_pToGlyph))
        return 0;
    int nGlyph = nKey;
    if (m_pToGlyph)
        nGlyph = nKey < m_nCIDs ? m_pToGlyph[nKey] : -1;
    if (nGlyph < 0 || nGlyph >= m_nGlyphs)
        return 0;
    unsigned short const u = m_pGlyphUnicodes[nGlyph];
    if (u == 0 || IsControl(u) || IsPrivateUse(u))
        return 0;
    pUnits[0] = u;
    return 1;
}

void CContentParserEx::OnAdjustment(double d)
{
    CContentParser::OnAdjustment(d);
    if (!m_bTextWanted || m_bPositionChanged)
        return;
    CContentFifo::CFifoEntry* p = m_Fifo.GetNewest();
    CText* pRun = p ? p->m_pText : nullptr;
    if (!pRun || pRun->m_nLength <= 0)
        return;
    CGraphicsState const& gs = m_GraphicsState;
    double t = -d * 0.001 * gs.m_dFontSize;
    if (!gs.m_bVertical)
        t *= gs.m_dHorizScaling;
    pRun->m_pMetrics[pRun->m_nLength - 1].m_dAdvance += t;
    pRun->m_dEndX = gs.m_textMatrix.e;
    pRun->m_dEndY = gs.m_textMatrix.f;
}

void CContentParserEx::OnText(CString const& s)
{
    CGraphicsState& gs = m_GraphicsState;
    CFont* pFont = gs.m_pFont;
    CEncoding* pEncoding = pFont ? pFont->GetEncoding() : nullptr;
    if (!pEncoding)
        return;
    IToUnicode* pMap = m_bGuessUnicode ? pFont->GuessToUnicode() : pFont->GetToUnicode();
    bool const bCID = gs.m_bCIDFont;
    bool const bVertical = gs.m_bVertical;
    double const Tc = gs.m_dCharSpacing;
    double const Tw = gs.m_dWordSpacing;
    double const Th = gs.m_dHorizScaling;
    double const size = gs.m_dFontSize;
    unsigned char const* pBytes = s.GetData();
    int const nBytes = s.GetLength();
    CTransformMatrix& tm = gs.m_textMatrix;

    bool bHasUnicodes = false;
    // Marks join the letters they sit on unless runs split on every change of state.
    bool const bJoinMarks = (m_nJoinOptions & eJoinSplitOnState) == 0;
    // Whether the code at byte iByte of the string is a combining mark (or a glyph of
    // marks, a shadda with its vowel), by the font's map.
    auto const IsMarkAt = [&](int iByte) {
        if (!bJoinMarks || !pMap || iByte >= nBytes || (bCID && !bHasUnicodes))
            return false;
        CCode const c = NextCode(*pEncoding, bCID, pBytes, nBytes, iByte);
        unsigned short units[4];
        unsigned long const n = pMap->GetUnicodes(static_cast<unsigned short>(bCID ? c.nCID : c.nCode), units, 4);
        if (n == 0 || n > 4)
            return false;
        for (unsigned long k = 0; k < n; ++k)
            if (!IsCombiningMark(units[k]))
                return false;
        return true;
    };
    // A mark, or a glyph of a composite font that its map gives no value (a dot Nastaliq
    // draws on its own): no gap opens before it, the next character's is measured.
    auto const IsQuietAt = [&](int iByte) {
        if (IsMarkAt(iByte))
            return true;
        if (!bJoinMarks || !bCID || !bHasUnicodes || iByte >= nBytes)
            return false;
        CCode const c = NextCode(*pEncoding, bCID, pBytes, nBytes, iByte);
        unsigned short units[4];
        unsigned long const n = pMap->GetUnicodes(static_cast<unsigned short>(c.nCID), units, 4);
        if (n > 4)
            return false;
        for (unsigned long k = 0; k < n; ++k)
            if (!IsControl(units[k]) && !IsPrivateUse(units[k]))
                return false;
        return true;
    };
    double sw = 0, sc = 0, ss = 0;
    CContentFifo::CFifoEntry* pRunEntry = nullptr;
    CText* pRun = nullptr;
    if (m_bTextWanted) {
        bHasUnicodes = pMap && pMap->HasUnicodes();
        double const space = gs.m_dSpaceWidth;
        sw = space;
        sc = space + Tc;
        ss = space + Tc + Tw;
        if (!bVertical) {
            sw *= Th;
            sc *= Th;
            ss *= Th;
        }
        pRunEntry = m_Fifo.GetNewest();
        pRun = pRunEntry ? pRunEntry->m_pText : nullptr;
        if (!pRun)
            pRunEntry = nullptr;
        if (pRun && pRun->m_nLength > 0) {
            bool bEnd = false;
            // A mark moved onto its letter (by Ts, TJ or Td, as typesetters place Arabic
            // vowels and Thai tone marks) stays in the letter's run, and so does the
            // letter after a run of marks.
            bool const bMarkJoins =
                IsMarkAt(0) || (bJoinMarks && IsCombiningMark(pRun->m_pText[pRun->m_nLength - 1]));
            if (m_bStateChanged) {
                CGraphicsState const& rs = pRunEntry->m_GraphicsState;
                if ((m_nJoinOptions & eJoinSplitOnState) &&
                    (gs.m_pFont != rs.m_pFont || gs.m_dFontSize != rs.m_dFontSize || Th != pRun->m_dHorizScaling))
                    bEnd = true;
                if (gs.m_dRise != pRun->m_dRise && !bMarkJoins)
                    bEnd = true;
                m_bStateChanged = false;
                if (!(gs.m_ctm == pRun->m_ctm))
                    bEnd = true;
            }
            if (!bEnd && m_bPositionChanged) {
                CTransformMatrix const& rm = pRun->m_textMatrix;
                bool const bDiffers = std::fabs(tm.a - rm.a) >= c_dEpsilon || std::fabs(tm.b - rm.b) >= c_dEpsilon ||
                                      std::fabs(tm.c - rm.c) >= c_dEpsilon || std::fabs(tm.d - rm.d) >= c_dEpsilon;
                if (bDiffers && ((m_nJoinOptions & eJoinSplitOnState) || tm.GetOrientation() != rm.GetOrientation()))
                    bEnd = true;
                if (!bEnd) {
                    bool bSameLine = false;
                    double const det = tm.a * tm.d - tm.b * tm.c;
                    if (std::fabs(det) > c_dEpsilon) {
                        double const dx = tm.e - pRun->m_dEndX;
                        double const dy = tm.f - pRun->m_dEndY;
                        double const u = (tm.d * dx - tm.c * dy) / det;
                        double const v = (tm.a * dy - tm.b * dx) / det;
                        CText::CMetric& last = pRun->m_pMetrics[pRun->m_nLength - 1];
                        double const near = bMarkJoins ? std::fabs(size) : c_dEpsilon;
                        if (!bVertical && std::fabs(v) < near) {
                            last.m_dAdvance += u;
                            bSameLine = true;
                        } else if (bVertical && std::fabs(u) < near) {
                            last.m_dAdvance += v;
                            bSameLine = true;
                        }
                        if (bSameLine && std::fabs(tm.a) > c_dEpsilon && rm.a / tm.a > 1.0) {
                            pRun->m_textMatrix.a = tm.a;
                            pRun->m_textMatrix.d = tm.d;
                        }
                    }
                    if (!bSameLine)
                        bEnd = true;
                }
                m_bPositionChanged = false;
            }
            if (!bEnd && (m_nJoinOptions & eJoinSplitOnColor) && m_bColorChanged) {
                CGraphicsState const& rs = pRunEntry->m_GraphicsState;
                if (gs.m_fillColor != rs.m_fillColor || gs.m_strokeColor != rs.m_strokeColor)
                    bEnd = true;
            }
            m_bColorChanged = false;
            if (bEnd) {
                m_bPositionChanged = false;
                m_bColorChanged = false;
                pRunEntry = AddRun();
                pRun = pRunEntry->m_pText;
            }
        }
    }

    // A string of whitespace only never opens a gap.
    bool bWhitespace = true;
    if (m_bTextWanted) {
        for (int i = 0; i < nBytes && bWhitespace;) {
            CCode const c = NextCode(*pEncoding, bCID, pBytes, nBytes, i);
            if (!bHasUnicodes) {
                bWhitespace = IsWhitespace(c.nCode);
                continue;
            }
            unsigned short units[2];
            unsigned long const n =
                pMap->GetUnicodes(static_cast<unsigned short>(bCID ? c.nCID : c.nCode), units, 2);
            if (n == 0)
                continue;
            bWhitespace = n == 1 && IsWhitespace(units[0]);
        }
    }

    double const* pWidths = bCID ? nullptr : pFont->GetWidths();
    for (int i = 0; i < nBytes;) {
        int const iCode = i;
        CCode const c = NextCode(*pEncoding, bCID, pBytes, nBytes, i);

        // Inside an ActualText span the span's text stands for the glyphs: the first glyph
        // gives it, the others are left out, and no gap opens between them.
        bool const bInSpan = m_bTextWanted && m_nActualTextDepth > 0;
        bool const bActual = bInSpan && !m_bActualTextGiven && !m_ActualText.empty();
        if (bInSpan)
            m_bActualTextGiven = true;

        // 1. The gap between the run's last character and this one. Marks after the last
        //    letter count with it: the gap is from that letter to this character. No gap
        //    opens before a mark, whatever the pen did to place it.
        if (m_bTextWanted && !bWhitespace && pRun && pRun->m_nLength > 0 && std::fabs(Th) > 0 &&
            (!bInSpan || bActual)) {
            int const nLast = pRun->m_nLength - 1;
            int nBase = nLast;
            // Bounded: a letter carries a few marks, a string of a million marks is no letter's.
            while (bJoinMarks && nBase > 0 && nLast - nBase < c_nMaxMarks && IsCombiningMark(pRun->m_pText[nBase]))
                --nBase;
            // A run of marks only waits for the letter they sit on, wherever it stands.
            bool const bOnlyMarks = bJoinMarks && nBase == 0 && IsCombiningMark(pRun->m_pText[0]);
            bool const bSpace = pRun->m_pText[nBase] == 0x20;
            double const unit = bSpace ? ss : sc;
            double const t = bSpace ? unit : unit * m_dSpaceFactor;
            // Measured along the writing direction: vertical text usually advances down,
            // with negative widths and advances, and is not backwards for that.
            double const w0 = pRun->m_pMetrics[nBase].m_dWidth;
            double const a00 = pRun->m_pMetrics[nBase].m_dAdvance;
            double const dir = bVertical && (w0 < 0 || (w0 == 0 && a00 < 0)) ? -1.0 : 1.0;
            // The letter's extent grows by the marks that start on it (TeX's \not); marks
            // past it sit on what comes.
            double w = dir * w0;
            double adv = dir * a00;
            for (int k = nBase + 1; k <= nLast; ++k) {
                if (adv <= w + t)
                    w = std::max(w, adv + dir * pRun->m_pMetrics[k].m_dWidth);
                adv += dir * pRun->m_pMetrics[k].m_dAdvance;
            }
            if (bOnlyMarks) {
            } else if (adv <= w + t) {
                if (adv < -c_dEpsilon && !IsQuietAt(iCode)) {
                    pRunEntry = AddRun();
                    pRun = pRunEntry->m_pText;
                }
            } else if (!IsQuietAt(iCode)) {
                bool const bWide = adv > (m_dSpaceFactor + 1) * unit + w;
                bool const bFill = (m_nJoinOptions & (bWide ? eJoinFillWideGaps : eJoinFillNarrowGaps | eJoinFillWideGaps)) != 0;
                if (!bFill || ss <= 0.1) {
                    pRunEntry = AddRun();
                    pRun = pRunEntry->m_pText;
                } else {
                    char spaceCode = 32;
                    if (!bCID && pMap) {
                        for (unsigned short u : {0x20, 0xA0, 0x2009}) {
                            int const k = pMap->EncodeEx(u);
                            if (k >= 0) {
                                spaceCode = static_cast<char>(k);
                                break;
                            }
                        }
                    }
                    // Marks that stand past the gap sit on this character, as right-to-left
                    // text written as it stands has them (the mark before its letter): the
                    // spaces go before them.
                    bool const bMarksAhead = nBase < nLast && dir * pRun->m_pMetrics[nBase].m_dAdvance > w + t;
                    int nSpaces = 0;
                    double rest = adv;
                    do {
                        pRun->m_pMetrics[nLast].m_dAdvance -= dir * ss;
                        rest -= ss;
                        pRun->Append(0x20, dir * sw, dir * ss);
                        if (!bCID)
                            pRun->m_codes += spaceCode;
                        ++nSpaces;
                    } while (rest >= ss + w && nSpaces < c_nMaxGapSpaces && pRun->m_nLength < c_nMaxRunLength);
                    if (bMarksAhead) {
                        int const nEnd = pRun->m_nLength;
                        std::rotate(pRun->m_pText + nBase + 1, pRun->m_pText + nLast + 1, pRun->m_pText + nEnd);
                        std::rotate(pRun->m_pMetrics + nBase + 1, pRun->m_pMetrics + nLast + 1,
                                    pRun->m_pMetrics + nEnd);
                        if (pRun->m_codes.size() == static_cast<size_t>(nEnd)) {
                            auto const codes = pRun->m_codes.begin();
                            std::rotate(codes + nBase + 1, codes + nLast + 1, codes + nEnd);
                        }
                    }
                    // Inserted spaces count as work of the parse: spacing that makes every
                    // gap of a long string thousands of spaces wide stops at its bound.
                    if (!ChargeWork(nSpaces))
                        return;
                }
            }
        }

        // 2. Unicode and metrics.
        unsigned short units[32];
        unsigned long nUnits = 0;
        double w, adv;
        if (!bCID) {
            nUnits = pMap ? pMap->GetUnicodes(static_cast<unsigned short>(c.nCode), units, 32) : 0;
            if (nUnits > 32)
                nUnits = 32;
            // The symbol range stands for the code when symbols are mapped; otherwise the
            // code has no value of its own.
            if (m_bTextWanted && nUnits == 1 && !m_bMapSymbols && IsFill(pMap, c.nCode & 0xFF, units[0], 0xF000))
                nUnits = 0;
            w = (pWidths ? pWidths[c.nCode & 0xFF] : 0) * gs.m_dFontScale * size;
            adv = (Tc + w + (c.nCode == 32 ? Tw : 0)) * Th;
            w *= Th;
        } else {
            if (bHasUnicodes)
                nUnits = pMap->GetUnicodes(static_cast<unsigned short>(c.nCID), units, 32);
            if (nUnits > 32)
                nUnits = 32;
            if (m_bTextWanted && nUnits == 1 && IsFill(pMap, static_cast<unsigned>(c.nCID), units[0], 0xE000))
                nUnits = 0;
            double const ws = c.bOneByte && c.nCode == 32 ? Tw : 0;
            if (bVertical) {
                w = 0.001 * pFont->GetW1(c.nCID) * size;
                adv = Tc + w + ws;
            } else {
                w = 0.001 * pFont->GetW0(c.nCID) * size;
                adv = (Tc + w + ws) * Th;
                w *= Th;
            }
        }

        bool bStore = m_bTextWanted;
        // 3. Symbol fonts' private range, and whitespace that ends runs.
        if (m_bTextWanted && nUnits == 1) {
            if (m_bMapSymbols && units[0] >= 0xF000 && units[0] <= 0xF0FF) {
                unsigned const b = units[0] & 0xFF;
                units[0] = static_cast<unsigned short>(b);
                uint16_t const glyph = g_iWinAnsiEncoding[b];
                if (glyph)
                    units[0] = g_iUnicode[glyph];
            }
        }
        // 3a. No control characters for glyphs: a code without a usable value is read
        //     through its glyph name, then through the font program's own encoding
        //     (its glyphs' values for composite fonts), else left out. A code 32 that
        //     nothing names is still the space.
        if (bInSpan) {
            // The span's text, appended below; a placeholder unit until then.
            nUnits = bActual ? 1 : 0;
            units[0] = 0;
        } else if (m_bTextWanted) {
            nUnits = DropControls(units, nUnits);
            if (nUnits == 0)
                nUnits = UnicodesOfGlyph(pFont, pEncoding, bCID, c.nCode, c.nCID, units, 32);
            if (nUnits == 0 && c.bOneByte && c.nCode == 32) {
                units[0] = 0x20;
                nUnits = 1;
            }
        }
        if (m_bTextWanted) {
            if (nUnits == 0) {
                // Left out: the character before it covers its place, so that no gap
                // opens where it stood.
                // One without an advance (a dot Nastaliq draws on its own) takes no place.
                if (pRun && pRun->m_nLength > 0) {
                    CText::CMetric& prev = pRun->m_pMetrics[pRun->m_nLength - 1];
                    if (!bJoinMarks || std::fabs(adv) >= c_dEpsilon)
                        prev.m_dWidth = prev.m_dAdvance + w;
                    prev.m_dAdvance += adv;
                }
                bStore = false;
            }
        }
        if (m_bTextWanted && nUnits == 1 && !bActual) {
            if ((m_nJoinOptions & eJoinDropWhitespace) && IsWhitespace(units[0])) {
                if (pRun && pRun->m_nLength > 0) {
                    pRunEntry = AddRun();
                    pRun = pRunEntry->m_pText;
                }
                bStore = false;
            }
        }

        if (bStore) {
            // 4. The run to append to, set up from the state when empty.
            if (!pRun || pRun->m_nLength >= c_nMaxRunLength) {
                pRunEntry = AddRun();
                pRun = pRunEntry->m_pText;
            }
            if (pRun->m_nLength == 0) {
                pRun->m_ctm = gs.m_ctm;
                pRun->m_textMatrix = tm;
                pRun->SetFont(pFont);
                pRun->m_dFontSize = size;
                pRun->m_dHorizScaling = Th;
                pRun->m_dRise = gs.m_dRise;
                pRun->m_dCharSpacing = Tc;
                pRun->m_dWordSpacing = Tw;
                pRun->m_dLeading = gs.m_dLeading;
                pRun->SetVertical(bVertical);
                pRunEntry->m_GraphicsState = gs;
                pRunEntry->m_iAnnotFlags = m_iAnnotFlags;
            }
            // 5. Append.
            unsigned short letters[32 * 3];
            unsigned short const* pUnits = units;
            int n = static_cast<int>(nUnits);
            bool bSingle = n == 1;
            // The span's text, its ligatures expanded when asked, turned as a right-to-left
            // glyph's letters are.
            std::vector<unsigned short> actual;
            if (bActual) {
                for (unsigned short const u : m_ActualText) {
                    CLigature const* pLigature = m_bExpandLigatures ? FindLigature(u) : nullptr;
                    if (!pLigature) {
                        actual.push_back(u);
                        continue;
                    }
                    for (unsigned short const v : pLigature->letters)
                        if (v)
                            actual.push_back(v);
                }
                if (actual.size() > 1 && IsRightToLeftCluster(actual.data(), static_cast<int>(actual.size())))
                    std::reverse(actual.begin(), actual.end());
                pUnits = actual.data();
                n = static_cast<int>(actual.size());
                bSingle = n == 1;
            } else if (m_bExpandLigatures) {
                int m = 0;
                bool bExpanded = false;
                for (int k = 0; k < n; ++k) {
                    if (CLigature const* pLigature = FindLigature(units[k])) {
                        for (unsigned short const u : pLigature->letters)
                            if (u)
                                letters[m++] = u;
                        bExpanded = true;
                    } else {
                        letters[m++] = units[k];
                    }
                }
                if (bExpanded) {
                    pUnits = letters;
                    n = m;
                    bSingle = false;
                }
            }
            // The letters of one right-to-left glyph are stored as the rest of the line
            // is, as they stand on the page: turning the line into reading order then
            // gives them back in their own order.
            unsigned short reversed[32 * 3];
            if (!bActual && !bSingle && IsRightToLeftCluster(pUnits, n)) {
                std::reverse_copy(pUnits, pUnits + n, reversed);
                pUnits = reversed;
            }
            bool bAppend = true;
            if (bSingle && pRun->m_nLength > 0) {
                int const nLast = pRun->m_nLength - 1;
                CText::CMetric& prev = pRun->m_pMetrics[nLast];
                if (pUnits[0] == pRun->m_pText[nLast] && std::fabs(prev.m_dAdvance) < c_dEpsilon) {
                    // Printed over itself (simulated bold): kept once.
                    prev.m_dWidth = w;
                    prev.m_dAdvance = adv;
                    bAppend = false;
                } else if (pUnits[0] == 0x20 && std::fabs(adv) > c_dEpsilon &&
                           std::fabs(prev.m_dWidth - prev.m_dAdvance - adv) < c_dEpsilon) {
                    // A space that only makes up for a negative kerning.
                    prev.m_dAdvance += adv;
                    bAppend = false;
                }
            }
            if (bAppend) {
                if (bSingle) {
                    pRun->Append(pUnits[0], w, adv);
                } else {
                    for (int k = 0; k < n; ++k)
                        pRun->Append(pUnits[k], w / n, w / n + (k == n - 1 ? adv - w : 0));
                }
                if (!bCID)
                    pRun->m_codes += static_cast<char>(c.nCode);
            }
        }

        // 6. Move the text position.
        if (bVertical) {
            tm.e += adv * tm.c;
            tm.f += adv * tm.d;
        } else {
            tm.e += adv * tm.a;
            tm.f += adv * tm.b;
        }
        if (m_bTextWanted && pRun) {
            pRun->m_dEndX = tm.e;
            pRun->m_dEndY = tm.f;
        }
    }
}

} // namespace PDF
