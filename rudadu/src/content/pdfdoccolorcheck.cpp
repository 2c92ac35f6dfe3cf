// The page questions a caller asks without rendering: does the page paint colour, does
// it carry annotations, does it carry pop-ups. The colour question follows the content
// through forms, coloured tiling patterns, shadings and images and stops at the first
// colour; image verdicts are kept in the document by object number.
#include <rudadu/content/pdfcolorchecker.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpagetree.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace PDF {

namespace {

// Reported both for a form or pattern met again while it is being checked and for nesting beyond
// c_nMaxFormDepth.
constexpr TPDFErrorCode kErrFormContainsItself = 0x8041080E;
// The pixels of one piece of image samples read and tested at a time.
constexpr int kPiecePixels = 4096;

// Keeps an object locked while it is checked; unlocks on every way out.
class CCheckLock {
public:
    // The argument must not be null, since it is locked at once. The result of Lock is kept so
    // that the destructor does not release a lock this guard never obtained.
    explicit CCheckLock(CObject* p) : m_p(p), m_bLocked(p->Lock()) {}
    ~CCheckLock()
    {
        if (m_bLocked)
            m_p->Unlock();
    }
    // A copy would unlock the same object a second time.
    CCheckLock(CCheckLock const&) = delete;
    CCheckLock& operator=(CCheckLock const&) = delete;

private:
    // A counted pointer, so the object lives at least until it has been unlocked.
    CObjectPtr m_p;
    bool m_bLocked;
};

// NaN compares unequal to everything, so it counts as a difference.
bool Differs(double first, double second, double third) { return second != first || third != first; }

// Looks at the first three bytes and ignores a fourth. That suits CMYK, where equal C, M and Y are
// neutral whatever K is, and BGRA, where the fourth byte is alpha.
bool BytesDiffer(unsigned char const* p) { return p[1] != p[0] || p[2] != p[0]; }

// The space a colour is converted through: the base, else the alternate.
PDF::CColorSpace* Underlying(PDF::CColorSpace* pSpace)
{
    PDF::CColorSpace* p = pSpace->GetBase();
    return p ? p : pSpace->GetAlternate();
}

// Reads up to n bytes, as many as the stream has.
uint64_t ReadFull(TByteStream* pStream, unsigned char* p, uint64_t n)
{
    // One Read may deliver less than asked for, so it is repeated until n bytes are there or a
    // read gives 0. A result below n therefore means the stream has ended.
    uint64_t nDone = 0;
    while (nDone < n) {
        uint64_t const got = pStream->Read(p + nDone, n - nDone);
        if (got == 0)
            break;
        nDone += got;
    }
    return nDone;
}

// Packs the verdict into the pointer-sized value of the map: 1 for colour, 2 for none. Neither is
// 0, because CheckColor takes a null entry to mean that the image has not been judged yet.
void* Verdict(bool bColor) { return reinterpret_cast<void*>(static_cast<uintptr_t>(bColor ? 1 : 2)); }

} // namespace

CColorChecker::CColorChecker(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream, CRect const& rcPage,
                             int nRotation)
    : CContentParser(pDocument, pStream, rcPage, nRotation)
{
}

CColorChecker::~CColorChecker() = default;

// Once a colour is found the parser is told that the content has ended, which stops the parse
// without an error. Each enclosing checker stops the same way after CheckFormXObject has passed
// the flag up.
int CColorChecker::GetNextOperator()
{
    if (m_bColorFound)
        return CScanner::eTokenEOF;
    return CContentParser::GetNextOperator();
}

// Nested content gets a checker of the same class, so it is judged by the same rules. The caller
// owns the new object; CheckFormXObject puts it into a unique_ptr.
CContentParser* CColorChecker::OnCreate(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream,
                                        CRect const& rect, int nRotation)
{
    return new CColorChecker(pDocument, pStream, rect, nRotation);
}

// These operators set no colour directly, so they are passed over. Text needs no test of its own:
// a colour is judged when it is set, whether or not anything is painted with it afterwards.
void CColorChecker::OnGraphicsStateParameters(char const*) {}
void CColorChecker::OnFont(char const*, double) {}
void CColorChecker::OnText(CString const&) {}
void CColorChecker::OnAdjustment(double) {}

void CColorChecker::OnStrokeColor(CColor const& color, char const* szPattern)
{
    // The base class goes first because the check reads the colour space and pattern from
    // m_GraphicsState, which must already reflect this operator.
    CContentParser::OnStrokeColor(color, szPattern);
    // Lent to CheckPattern for its error report and cleared again below, as the name belongs to
    // the caller.
    m_szPattern = szPattern;
    CheckCurrentColor(color, m_GraphicsState.m_pStrokeColorSpace, m_GraphicsState.m_strokePattern);
    m_szPattern = nullptr;
}

void CColorChecker::OnFillColor(CColor const& color, char const* szPattern)
{
    CContentParser::OnFillColor(color, szPattern);
    m_szPattern = szPattern;
    CheckCurrentColor(color, m_GraphicsState.m_pFillColorSpace, m_GraphicsState.m_fillPattern);
    m_szPattern = nullptr;
}

// Judges the components first, then the pattern if the space is Pattern and no colour has been
// found. A null space gives no verdict.
void CColorChecker::CheckCurrentColor(CColor const& color, PDF::CColorSpace* pSpace, CObjectPtr const& pPattern)
{
    if (!pSpace)
        return;
    if (pSpace->IsColor()) {
        double const* c = color.m_aComponents;
        switch (pSpace->GetType()) {
        case DOC::CColorSpace::eDeviceGray:
        case DOC::CColorSpace::eCalGray:
            break;
        case DOC::CColorSpace::eDeviceRGB:
        case DOC::CColorSpace::eDeviceCMYK:
        case DOC::CColorSpace::eCalRGB:
            // Equal first three components are neutral: 0.5 0.5 0.5 in RGB, or 0.2 0.2 0.2 0.7 in
            // CMYK, where the black component is left out of the test.
            if (color.m_nCount >= 3 && Differs(c[0], c[1], c[2]))
                m_bColorFound = true;
            break;
        case DOC::CColorSpace::eLab:
            // In Lab the lightness says nothing about colour; a and b must both be 0 for a neutral
            // tone.
            if (color.m_nCount >= 3 && Differs(0, c[1], c[2]))
                m_bColorFound = true;
            break;
        default: {
            // Other spaces have components that cannot be compared directly, such as an index or a
            // tint, so the value is converted first. The result is RGB if there is no underlying
            // space or it is DeviceRGB, otherwise CMYK. If the conversion fails, the value does
            // not count as colour.
            PDF::CColorSpace* pUnder = Underlying(pSpace);
            DOC::CColor const value = color;
            double converted[4] = {0, 0, 0, 0};
            bool bDone;
            if (pUnder && pUnder->GetType() != DOC::CColorSpace::eDeviceRGB)
                bDone = pSpace->ColorToCMYK(value, converted);
            else
                bDone = pSpace->ColorToRGB(value, converted);
            if (bDone && Differs(converted[0], converted[1], converted[2]))
                m_bColorFound = true;
            break;
        }
        }
    }
    if (m_bColorFound)
        return;
    char const* szName = pSpace->GetName();
    // This stands outside the IsColor test, so a pattern is followed whatever the Pattern space
    // answers there.
    if (szName && !std::strcmp(szName, "Pattern") && RUV::IsObjectAddress(pPattern.get()))
        CheckPattern(pPattern.get());
}

// A shading pattern counts as colour without a look at its shading. A coloured tiling pattern is
// parsed like a form, since its cell is a content stream with its own resources.
void CColorChecker::CheckPattern(CObject* pPattern)
{
    if (!RUV::IsObjectAddress(pPattern) || !pPattern->IsDictionary())
        return;
    int const nType = pPattern->GetEntry("PatternType")->GetIntegerValue();
    if (nType == 2) {
        m_bColorFound = true;
        return;
    }
    // An uncoloured tiling (PaintType 2) takes its colour from the operands, so its cell is not
    // parsed.
    if (nType != 1 || pPattern->GetEntry("PaintType")->GetIntegerValue() != 1)
        return;
    // A pattern being checked already paints with itself, and a chain of distinct
    // patterns is cut where forms are: both end like a form that contains itself.
    if (pPattern->IsLocked() || m_nFormDepth + 1 > c_nMaxFormDepth) {
        ReportName(kErrFormContainsItself, m_szPattern);
        return;
    }
    // The lock must be held during the parse: it is what lets a nested use of the same pattern be
    // recognised by IsLocked above.
    CCheckLock lock(pPattern);
    CheckFormXObject(pPattern);
}

// Any shading counts as colour, even one that runs between grays.
void CColorChecker::OnFillWithShading(char const*)
{
    m_bColorFound = true;
}

// Images are judged here and forms are passed on. A name that does not resolve to a dictionary, or
// a missing context, is ignored without an error.
void CColorChecker::OnInvokeXObject(char const* szName)
{
    CObjectPtr const pXObject = m_pContext ? m_pContext->m_Resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    if (!RUV::IsObjectAddress(pXObject.get()) || !pXObject->IsDictionary())
        return;
    CObjectPtr const pSubtype = pXObject->GetEntry("Subtype");
    if (pSubtype->NameIs("Image")) {
        m_bNothingPainted = false;
        CImage image(pXObject);
        CheckColor(image);
    } else if (pSubtype->NameIs("Form")) {
        OnInvokeFormXObject(szName);
    }
}

void CColorChecker::OnInvokeFormXObject(char const* szName)
{
    CObjectPtr const pXObject = m_pContext ? m_pContext->m_Resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    if (!RUV::IsObjectAddress(pXObject.get()))
        return;
    // A chain of distinct forms is cut at the depth the content parser allows.
    if (pXObject->IsLocked() || m_nFormDepth + 1 > c_nMaxFormDepth) {
        ReportName(kErrFormContainsItself, szName);
        return;
    }
    // Held until the form has been parsed, so that a form invoking itself, directly or through
    // others, finds itself locked.
    CCheckLock lock(pXObject.get());
    CheckFormXObject(pXObject.get());
}

// Parses the form with a child checker that starts from the current graphics state. Two results
// come back to this checker: whether a colour was found and whether anything was painted.
void CColorChecker::CheckFormXObject(CObject* pForm)
{
    if (!RUV::IsObjectAddress(pForm) || m_nFormDepth + 1 > c_nMaxFormDepth)
        return;
    // A form already parsed to its end without colour is not parsed again. What is still needed
    // from it is whether it painted, which was stored with it.
    if (auto const it = m_pGreyForms->find(pForm); it != m_pGreyForms->end()) {
        if (it->second.second)
            m_bNothingPainted = false;
        return;
    }
    // Charged after the lookup above, so a repeated gray form costs nothing. When the charge is
    // refused, the form is skipped without a verdict.
    if (!ChargeWork(c_nFormWork))
        return;
    CByteStreamPtr const pStream = pForm->GetDecodedStream();
    if (!pStream.IsValid())
        return;
    CObjectPtr pResources = pForm->GetEntry("Resources");
    // A form without its own Resources uses those of the content that invokes it.
    if (!RUV::IsObjectAddress(pResources.get()) && m_pContext)
        pResources = m_pContext->m_Resources;
    // The page rectangle stands in unless BBox is an array of exactly four numbers.
    CRect rect = m_rcPage;
    CObjectPtr const pBBox = pForm->GetEntry("BBox");
    if (pBBox->IsArray() && pBBox->GetSize() == 4) {
        bool bNumbers = true;
        for (int i = 0; i < 4; ++i)
            bNumbers = bNumbers && pBBox->GetAt(i)->IsNumber();
        if (bNumbers)
            rect = pBBox;
    }
    std::unique_ptr<CContentParser> pChild(OnCreate(m_pDocument, pStream.get(), rect, m_iRotation));
    if (!pChild)
        return;
    std::unique_ptr<CParserContext> pContext(OnCreateContext(m_pDocument, pResources, m_pContext));
    if (!pContext)
        return;
    pContext->m_InitialState = m_GraphicsState;
    CObjectPtr const pMatrix = pForm->GetEntry("Matrix");
    if (RUV::IsObjectAddress(pMatrix.get())) {
        CTransformMatrix const matrix(pMatrix);
        // Multiplied from the left, so the form's matrix applies before the current one, as PDF
        // defines for forms.
        pContext->m_InitialState.m_ctm.LeftMultiply(matrix);
    }
    pChild->SetIgnoreOptionalContent(true);
    // Passing the depth on makes the limit hold for the whole chain of forms and patterns, not
    // just for one level.
    pChild->SetFormDepth(m_nFormDepth + 1);
    AdoptChild(*pChild);
    auto* const pChecker = dynamic_cast<CColorChecker*>(pChild.get());
    if (pChecker)
        pChecker->m_pGreyForms = m_pGreyForms;
    bool const bComplete = pChild->ParseContent(pContext.get(), false);
    if (!pChild->IsNothingPainted())
        m_bNothingPainted = false;
    // Colour is tested first because a parse cut short by a found colour may also end normally.
    // The record takes a form only if it was read to its end. It is keyed by address, and the
    // counted pointer stored with it keeps the object alive so that the address cannot pass to
    // another one.
    if (pChecker && pChecker->m_bColorFound)
        m_bColorFound = true;
    else if (pChecker && bComplete)
        m_pGreyForms->emplace(pForm, std::make_pair(CObjectPtr(pForm), !pChild->IsNothingPainted()));
}

void CColorChecker::OnInlineImage(CObjectPtr const& pImage)
{
    if (!RUV::IsObjectAddress(pImage.get()))
        return;
    // Inline images may use the short or the full key. The one found is remembered so that the
    // resolved space replaces the name under the same key.
    char const* szKey = "CS";
    CObjectPtr pSpace = pImage->GetEntry("CS");
    if (!RUV::IsObjectAddress(pSpace.get())) {
        szKey = "ColorSpace";
        pSpace = pImage->GetEntry("ColorSpace");
    }
    if (pSpace->IsName() && m_pContext) {
        static char const* const kDevice[] = {"G", "RGB", "CMYK", "DeviceGray", "DeviceRGB", "DeviceCMYK"};
        bool bDevice = false;
        for (char const* sz : kDevice)
            bDevice = bDevice || pSpace->NameIs(sz);
        // Device names stand for themselves. Any other name is looked up in the page or form
        // resources, which the image object cannot reach itself; if nothing is found there, the
        // name stays.
        if (!bDevice) {
            CObjectPtr const pResolved = m_pContext->m_Resources.GetResource("ColorSpace", pSpace->GetName());
            if (RUV::IsObjectAddress(pResolved.get()))
                pImage->AddEntry(szKey, pResolved);
        }
    }
    CImage image(pImage);
    image.SetDocument(m_pDocument);
    CheckColor(image);
}

// Sets m_bColorFound if the image has colour and never clears it. An image without a colour space,
// or with one that is not a colour space in the sense of IsColor, is left without a verdict.
void CColorChecker::CheckColor(CImage& image)
{
    PDF::CColorSpace* pSpace = image.GetColorSpace();
    if (!pSpace || !pSpace->IsColor())
        return;
    // Number 0 covers inline and other direct images. They have no number to be recognised by, so
    // their verdict is not kept.
    int const nObjNumber = RUV::IsObjectAddress(image.get()) ? image->GetObjNumber() : 0;
    int32_t const nKey = nObjNumber;
    // The document's map outlives this checker, so an image used on many pages is scanned once.
    RUV::CBasicMap& cache = m_pDocument ? m_pDocument->m_mapColorCheck : m_localCache;
    bool bColor = false;
    if (image.GetBitsPerComponent() != 8) {
        // Samples of other depths are not inspected: they count as colour.
        bColor = true;
    } else {
        if (nObjNumber != 0) {
            void* const pValue = cache.GetEntry(&nKey, sizeof nKey);
            if (pValue) {
                if (pValue == Verdict(true))
                    m_bColorFound = true;
                return;
            }
        }
        bColor = ScanSamples(image, pSpace);
    }
    if (bColor)
        m_bColorFound = true;
    if (nObjNumber != 0)
        cache.AddEntry(&nKey, sizeof nKey, Verdict(bColor));
}

// Gives true at the first pixel that is not neutral. Missing samples, impossible sizes and a
// failed conversion all give false.
bool CColorChecker::ScanSamples(CImage& image, PDF::CColorSpace* pSpace)
{
    int const nComponents = pSpace->GetComponentsPerPixel();
    int64_t const nRowSize = image.GetRowSize();
    int64_t const nImageSize = image.GetImageSize();
    if (nComponents <= 0 || nRowSize <= 0 || nImageSize <= 0)
        return false;
    TByteStream* pSamples = image.GetSamples();
    if (!pSamples)
        return false;
    DOC::CColorSpace::TType const eType = pSpace->GetType();
    PDF::CColorSpace* pUnder = Underlying(pSpace);
    // CMYK is chosen for a DeviceCMYK base or alternate alone; everything else, including no
    // underlying space, is converted to RGB.
    bool const bToCMYK = pUnder && pUnder->GetType() == DOC::CColorSpace::eDeviceCMYK;
    // Rows of 8-bit samples carry no padding, so the samples are read as one run of
    // pixels, a bounded piece at a time, and never beyond the image's own size.
    int64_t const nPieceBytes = std::min<int64_t>(nRowSize, int64_t(kPiecePixels) * nComponents);
    std::vector<unsigned char> piece(static_cast<size_t>(nPieceBytes));
    std::vector<unsigned char> converted;
    int64_t nLeft = nImageSize;
    while (nLeft > 0) {
        uint64_t const nWant = static_cast<uint64_t>(std::min(nLeft, nPieceBytes));
        uint64_t const got = ReadFull(pSamples, piece.data(), nWant);
        nLeft -= static_cast<int64_t>(got);
        // Counts whole pixels: if the stream ends after 10 bytes of RGB, 3 pixels are tested and
        // the last byte is dropped.
        int64_t const n = static_cast<int64_t>(got) / nComponents;
        unsigned char const* p = piece.data();
        switch (eType) {
        case DOC::CColorSpace::eDeviceRGB:
        case DOC::CColorSpace::eDeviceCMYK:
        case DOC::CColorSpace::eCalRGB:
            if (nComponents >= 3)
                for (int64_t i = 0; i < n; ++i, p += nComponents)
                    if (BytesDiffer(p))
                        return true;
            break;
        case DOC::CColorSpace::eLab:
            for (int64_t i = 0; i < n; ++i, p += nComponents) {
                DOC::CColor color;
                // Lab bytes must be decoded first, because the byte that stands for a = 0 or b = 0
                // depends on the range of the space.
                if (pSpace->Decode(p, color) && color.m_nCount >= 3 &&
                    Differs(0, color.m_aComponents[1], color.m_aComponents[2]))
                    return true;
            }
            break;
        default: {
            if (n <= 0)
                break;
            // Both conversions write four bytes per pixel, hence the factor here and the step in
            // the loop below.
            converted.resize(static_cast<size_t>(n) * 4);
            bool const bDone =
                bToCMYK ? pSpace->ColorToCMYK(p, converted.data(), static_cast<int>(n))
                        : pSpace->ColorToRGB(p, converted.data(), static_cast<int>(n), DOC::CCMS::eFmtBGRA8);
            if (!bDone)
                return false;
            for (int64_t i = 0; i < n; ++i)
                if (BytesDiffer(converted.data() + i * 4))
                    return true;
            break;
        }
        }
        // The stream ended before the declared size. Without this exit nLeft would stop shrinking
        // and the loop would not end.
        if (got < nWant)
            break;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// The document's questions

bool CDocument::HasColor(int nPage)
{
    CPage page = GetPage(nPage);
    if (!RUV::IsObjectAddress(page.get()))
        return false;
    CRect box;
    page.GetCropBox(box);
    CByteStreamPtr const pContent = page.GetContent();
    CColorChecker checker(this, pContent.get(), box, page.GetRotate());
    CParserContext context(this, page.GetAttribute("Resources"));
    // Content of hidden groups may still be shown or printed: it is checked too.
    checker.SetIgnoreOptionalContent(true);
    // The result of the parse is not used: if the content breaks off, the answer rests on what was
    // found up to that point.
    checker.ParseContent(&context, false);
    return checker.HasColor();
}

namespace {

// Gives an empty pointer for a missing tree, a missing page or an Annots entry that is not an
// array, so both callers need a single test.
CObjectPtr PageAnnots(CBTree* pTree, int nPage)
{
    if (!pTree)
        return CObjectPtr();
    CObjectPtr const pPage = pTree->GetPage(nPage);
    if (!RUV::IsObjectAddress(pPage.get()))
        return CObjectPtr();
    CObjectPtr const pAnnots = pPage->GetEntry("Annots");
    return pAnnots->IsArray() ? pAnnots : CObjectPtr();
}

} // namespace

bool CDocument::HasAnnotations(int nPage)
{
    CObjectPtr const pAnnots = PageAnnots(m_pPageTree, nPage);
    // Entries are counted, not examined: an array holding anything at all answers true.
    return RUV::IsObjectAddress(pAnnots.get()) && pAnnots->GetSize() > 0;
}

bool CDocument::HasPopups(int nPage)
{
    CObjectPtr const pAnnots = PageAnnots(m_pPageTree, nPage);
    if (!RUV::IsObjectAddress(pAnnots.get()))
        return false;
    int const nCount = pAnnots->GetSize();
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr const pAnnot = pAnnots->GetAt(i);
        // Entries that do not resolve to an object are skipped, and the first pop-up settles the
        // answer.
        if (RUV::IsObjectAddress(pAnnot.get()) && pAnnot->GetEntry("Subtype")->NameIs("Popup"))
            return true;
    }
    return false;
}

} // namespace PDF
