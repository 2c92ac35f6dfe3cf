// The optimizer's content rewriting: colours, images, forms, default colour spaces and
// structure marked content on their way through the content copier.
#include <rudadu/optimize/pdfoptimizecontent.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/optimize/pdfoptimizer.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <cstring>
#include <string>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errEmptyForm = 0x80410515;
constexpr TPDFErrorCode c_errMarkedContentStack = 0x80410519;
constexpr TPDFErrorCode c_errFormContainsItself = 0x8041080E;
// The object kind of page content and forms in the output's category table.
constexpr int c_nKindPageObjects = 6;
constexpr unsigned long c_nFormBufferBytes = 8 * 1024;

bool IsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

bool IsDeviceType(DOC::CColorSpace::TType type) noexcept
{
    return type == DOC::CColorSpace::eDeviceGray || type == DOC::CColorSpace::eDeviceRGB ||
           type == DOC::CColorSpace::eDeviceCMYK;
}

// Names that stand for their space without a resource entry.
bool IsFamilyName(char const* sz) noexcept
{
    // The last three are the short forms that inline images use. The comparison is exact, so a
    // resource named "rgb" is not taken for a family.
    for (char const* f : {"DeviceGray", "DeviceRGB", "DeviceCMYK", "Pattern", "G", "RGB", "CMYK"})
        if (std::strcmp(sz, f) == 0)
            return true;
    return false;
}

// Entries of a stream dictionary that describe its stored data: a rewritten stream gets
// its own.
bool IsStreamDataKey(char const* sz) noexcept
{
    // Copied along, these would describe bytes the new stream no longer holds, such as the old
    // length or a filter chain that was not applied. The last three concern data kept in an
    // external file.
    for (char const* k : {"Length", "Filter", "DecodeParms", "DL", "F", "FFilter", "FDecodeParms"})
        if (std::strcmp(sz, k) == 0)
            return true;
    return false;
}

// The output category of a new stream made for a source object: the output's own for
// page objects, else page objects when the source lived in an object stream.
TObjStmCategory CategoryFor(CDocument* pOutput, CObjectPtr const& pSource)
{
    TObjStmCategory category = pOutput ? pOutput->GetObjStmCategory(c_nKindPageObjects) : eObjStmCategoryNone;
    if (category == eObjStmCategoryNone && IsObject(pSource) && pSource->GetObjStmCategory() != eObjStmCategoryNone)
        category = c_nKindPageObjects;
    return category;
}

// Restores the object copier's category when a copy ends.
class CCategoryScope {
public:
    CCategoryScope(CObjectCopier* pCopier, TObjStmCategory category) : m_pCopier(pCopier)
    {
        // The old category has to be read before the new one is set. The copier is used without a
        // null test, so callers check it beforehand, and it must outlive the scope.
        m_saved = pCopier->GetCategory();
        pCopier->SetCategory(category);
    }
    ~CCategoryScope() { m_pCopier->SetCategory(m_saved); }
    CCategoryScope(CCategoryScope const&) = delete;
    CCategoryScope& operator=(CCategoryScope const&) = delete;

private:
    CObjectCopier* m_pCopier;
    TObjStmCategory m_saved = eObjStmCategoryNone;
};

double At(std::vector<double> const& values, size_t i) noexcept
{
    // The layer arrays run in parallel; an entry missing from a shorter one reads as 0 instead of
    // reaching past its end.
    return i < values.size() ? values[i] : 0.0;
}

} // namespace

// The optimizer is handed over twice: to the base class, as the copier for objects the content
// refers to, and to this class, for its settings and image records.
COptContentCopier::COptContentCopier(CDocument* pInputDocument, RUV::IBasicStream<unsigned char>* pContent,
                                     CRect const& rcClip, int nRotation, CDocument* pOutputDocument,
                                     COptimizer* pOptimizer)
    : CContentCopier(pInputDocument, pContent, rcClip, nRotation, pOutputDocument, pOptimizer),
      m_pOptimizer(pOptimizer)
{
    // Content of hidden optional content is the document's too: a reader may show it.
    m_bIgnoreOptionalContent = true;
}

COptContentCopier::~COptContentCopier()
{
    m_aMarkedContent.clear();
}

// Rewrites the content of a page into one new compressed stream. The page gets an empty resource
// dictionary, which the copier fills with what the content uses, so unused resources stay behind.
// A page without content succeeds with the empty dictionary and no Contents entry.
bool COptContentCopier::CopyPageContent(COptimizer* pOptimizer, CObjectPtr const& pInputPage,
                                        CObjectPtr const& pOutputPage)
{
    if (!pOptimizer || !IsObject(pOutputPage) || !pOutputPage->IsDictionary() || !IsObject(pInputPage))
        return false;
    CDocument* const pInput = pOptimizer->GetInputDocument();
    CDocument* const pOutput = pOptimizer->GetOutputDocument();
    CFile* const pOutputFile = pOutput ? pOutput->GetFile() : nullptr;
    if (!pInput || !pOutputFile)
        return false;
    CObjectPtr const pResources(new CDictionaryObject());
    // Attached before the content is looked at, so that a page without any still has its own
    // dictionary. The copier fills this same object later.
    pOutputPage->AddEntry("Resources", pResources);

    CObjectPtr const pContents = pInputPage->GetEntry("Contents");
    CByteStreamPtr const pContent = CPage::GetContent(pContents);
    if (!pContent.IsValid())
        return true;
    CObjectPtr const pBox = CPage::GetAttribute(pInputPage, "MediaBox");
    // A missing or malformed MediaBox is replaced by 612 by 792 units, so that the copier has a
    // rectangle to start from.
    CRect const mediaBox = pBox->IsArray() && pBox->GetSize() == 4 ? CRect(pBox) : CRect(0, 0, 612, 792);
    int const nRotate = static_cast<int>(CPage::GetAttribute(pInputPage, "Rotate")->GetIntegerValue());
    CObjectPtr const pInputResources = CPage::GetAttribute(pInputPage, "Resources");

    CObjectPtr const pStream = pOutputFile->CreateObject(0, 0, CategoryFor(pOutput, pContents));
    if (!IsObject(pStream))
        return false;
    pStream->SetValueObject(CObjectPtr(new CDictionaryObject()));
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream(0, c_nFormBufferBytes));
    {
        // The category holds for the objects created while the content is copied. The block ends
        // the copier and restores the category before the buffer is encoded.
        CCategoryScope const category(pOptimizer, c_nKindPageObjects);
        COptContentCopier copier(pInput, pContent.get(), mediaBox, nRotate, pOutput, pOptimizer);
        CParserContext context(pInput, pInputResources);
        CGeneratorContext target(pResources);
        copier.Copy(&context, &target, pData.get());
    }
    // The copier has written to this buffer; it is reset so that Encode reads it from the start.
    pData->Reset();
    if (!pStream->Encode(pData.get(), "FlateDecode", CObjectPtr()))
        return false;
    pStream->Store(true);
    pOutputPage->AddEntry("Contents", pStream);
    return true;
}

bool COptContentCopier::Copy(CParserContext* pSource, CGeneratorContext* pTarget,
                             RUV::IBasicStream<unsigned char>* pOutput)
{
    if (CopyContent(pSource, pTarget, pOutput, false))
        return true;
    // A copy that broke off may leave saves open. Each is closed by a restore before the stream
    // ends, so the part written so far is balanced: content that stopped after two unclosed "q"
    // gets two "Q".
    if (m_pGenerator && m_pGenerator->HasStream()) {
        while (m_pGenerator->GetSaveDepth() > 0)
            m_pGenerator->Restore();
        m_pGenerator->EndStream();
    }
    return false;
}

bool COptContentCopier::RemovesStructure() const noexcept
{
    return m_pOptimizer && (m_pOptimizer->m_iRemoveFlags & COptimizerSettings::c_iRemoveStructure) != 0;
}

void COptContentCopier::OnBegin(CParserContext* pSource)
{
    CContentCopier::OnBegin(pSource);
    // Six decimals keep rewritten coordinates and matrices close to their source; one third goes
    // out as 0.333333. The generator is tested after the base call, which may be what creates it.
    if (m_pGenerator)
        m_pGenerator->m_iDecimals = 6;
}

CObjectPtr COptContentCopier::CopyDefaultColorSpace(char const* szName, CObjectPtr const& pObject)
{
    // Default spaces say how device colours look: only a PDF/A output needs them (its
    // device colours must be characterised); elsewhere they change the rendering only.
    if (m_pTargetDocument && m_pTargetDocument->GetCompliance().IsPDFA())
        return CContentCopier::CopyDefaultColorSpace(szName, pObject);
    // The empty pointer stands for no copy, so the default space is left out.
    return CObjectPtr();
}

// ---------------------------------------------------------------------------------------
// Colour

void COptContentCopier::OnStrokeColorSpace(char const* szName)
{
    // The parser's handler is called directly, past the copier's: the state has to be updated, but
    // what is written, if anything, is decided in ColorSpace.
    CContentParser::OnStrokeColorSpace(szName);
    ColorSpace(szName, true);
}

void COptContentCopier::OnFillColorSpace(char const* szName)
{
    CContentParser::OnFillColorSpace(szName);
    ColorSpace(szName, false);
}

// Decides whether choosing a space is written now or held back. Held back, it leaves one of two
// marks: "initial" for a device space that goes out unconverted, "converted" for a space whose
// colours will be converted. The mark is settled by the next colour or, failing one, by the first
// operator that paints.
void COptContentCopier::ColorSpace(char const* szName, bool bStroke)
{
    CColorSpace* const pSpace = bStroke ? m_GraphicsState.m_pStrokeColorSpace : m_GraphicsState.m_pFillColorSpace;
    bool& bInitial = bStroke ? m_bStrokeInitial : m_bFillInitial;
    // Both marks are cleared first, since a newly chosen space cancels whatever the previous one
    // left pending.
    bInitial = false;
    (bStroke ? m_bStrokeConverted : m_bFillConverted) = false;
    if (!m_pGenerator || !szName || !pSpace)
        return;
    DOC::CColorSpace::TType const type = pSpace->GetType();
    int32_t const iConversion = m_pOptimizer ? m_pOptimizer->m_iColorConversion : 0;
    // The colour operator that follows writes the device operator; painting before one
    // uses the space's initial colour (converted as well).
    if (iConversion != 0 && type != DOC::CColorSpace::ePattern) {
        (bStroke ? m_bStrokeConverted : m_bFillConverted) = true;
        return;
    }
    if (IsDeviceType(type)) {
        // The device colour operators choose the space along with the colour, so the space alone
        // need not be written: "/DeviceRGB cs 1 0 0 sc" can go out as "1 0 0 rg". The mark
        // remembers that no colour has followed yet.
        bInitial = true;
        return;
    }
    if (!IsFamilyName(szName)) {
        CObjectPtr pObject = pSpace->GetObject();
        CObjectPtr const pEntry = m_pContext ? m_pContext->m_Resources.GetResource("ColorSpace", szName) : CObjectPtr();
        // The entry in the source's resources takes precedence over the object the space itself
        // reports.
        if (IsObject(pEntry))
            pObject = pEntry;
        // A pattern space without an object of its own is represented by its plain name, so that
        // the resource entry still has a value.
        if (!IsObject(pObject) && type == DOC::CColorSpace::ePattern)
            pObject = CObjectPtr(new CNameObject("Pattern"));
        if (IsObject(pObject))
            EnsureResource("ColorSpace", szName, pObject, &CContentCopier::CopyColorSpace);
    }
    // The name goes out as it stood in the source, so an entry for it has to be in the target's
    // resources by now; family names need none.
    if (bStroke)
        m_pGenerator->StrokeColorSpace(szName);
    else
        m_pGenerator->FillColorSpace(szName);
}

void COptContentCopier::OnStrokeColor(CColor const& color, char const* szPattern)
{
    // The state is brought up to date first, because Color reads the current space from it.
    CContentParser::OnStrokeColor(color, szPattern);
    Color(color, szPattern, true);
}

void COptContentCopier::OnFillColor(CColor const& color, char const* szPattern)
{
    CContentParser::OnFillColor(color, szPattern);
    Color(color, szPattern, false);
}

void COptContentCopier::Color(CColor const& color, char const* szPattern, bool bStroke)
{
    CColorSpace* const pSpace = bStroke ? m_GraphicsState.m_pStrokeColorSpace : m_GraphicsState.m_pFillColorSpace;
    int32_t const iConversion = m_pOptimizer ? m_pOptimizer->m_iColorConversion : 0;
    (bStroke ? m_bStrokeConverted : m_bFillConverted) = false;
    // Convert knows the settings 1 to 3; for other values, for patterns and without an optimizer
    // the colour is passed on unconverted. The pending mark is cleared above this test, because an
    // explicit colour replaces the initial one on either path.
    if (!m_pGenerator || !pSpace || szPattern || iConversion < 1 || iConversion > 3) {
        // Patterns whatever the setting, and unconverted colours, as the copier writes
        // them: device colours by their own operators, the others with the space set.
        WriteColor(color, szPattern, bStroke);
        return;
    }
    (bStroke ? m_bStrokeInitial : m_bFillInitial) = false;
    // Four places serve the largest case, CMYK; RGB uses three of them and gray one.
    double values[4] = {0, 0, 0, 0};
    DOC::CColorSpace::TType type = DOC::CColorSpace::eDeviceGray;
    if (!Convert(pSpace, color, type, values)) {
        // No conversion for this colour (a pattern space without a pattern): nothing a
        // device operator could stand for.
        RUV_LOG_INFO("Content rewriting: a colour of a {} space could not be converted.",
                     pSpace->GetName() ? pSpace->GetName() : "");
        return;
    }
    // The device operator written here brings its own space, which is why ColorSpace could
    // withhold the space operator.
    m_pGenerator->SetColorSpaceAndColor(type, values, bStroke);
}

bool COptContentCopier::Convert(CColorSpace* pSpace, CColor const& color, DOC::CColorSpace::TType& type,
                                double (&values)[4]) const
{
    DOC::CColor const value = color;
    // Setting 1 gives RGB, 2 CMYK and 3 gray. The type is set even when the conversion itself then
    // fails, so callers must look at the result before using it. Gray fills values[0] alone and
    // leaves the other three as the caller set them.
    switch (m_pOptimizer ? m_pOptimizer->m_iColorConversion : 0) {
    case 1:
        type = DOC::CColorSpace::eDeviceRGB;
        return pSpace->ColorToRGB(value, values);
    case 2:
        type = DOC::CColorSpace::eDeviceCMYK;
        return pSpace->ColorToCMYK(value, values);
    case 3:
        type = DOC::CColorSpace::eDeviceGray;
        return pSpace->ColorToGray(value, values[0]);
    default:
        return false;
    }
}

// With conversion on, the choice of a space is not written. Content that paints without naming a
// colour relies on that space's initial colour, so the converted form is written here, just before
// it is needed. Stroke and fill are handled separately, and nothing happens when neither is
// pending.
void COptContentCopier::FlushConvertedInitialColors()
{
    if (!m_pGenerator)
        return;
    for (bool const bStroke : {true, false}) {
        bool& bPending = bStroke ? m_bStrokeConverted : m_bFillConverted;
        if (!bPending)
            continue;
        // Cleared before the attempt, so a colour that cannot be converted is tried once and not
        // at each painting operator.
        bPending = false;
        CColorSpace* const pSpace = bStroke ? m_GraphicsState.m_pStrokeColorSpace : m_GraphicsState.m_pFillColorSpace;
        if (!pSpace)
            continue;
        // The initial colour: every tint at its full value for spot colours, black for
        // DeviceCMYK, index 0, else each component 0 brought into its range.
        CColor initial;
        int const nCount = pSpace->GetComponentsPerPixel();
        // The count is held between 0 and the size of the component array, which the loop below
        // fills without a further check.
        initial.m_nCount = nCount < 0 ? 0 : nCount > CColor::c_nMaxComponents ? CColor::c_nMaxComponents : nCount;
        DOC::CColorSpace::TType const type = pSpace->GetType();
        RUV::CSlice<double const> const range = pSpace->GetRange();
        for (int i = 0; i < initial.m_nCount; ++i) {
            double d = 0;
            if (type == DOC::CColorSpace::eSeparation || type == DOC::CColorSpace::eDeviceN) {
                d = 1;
            } else if (type == DOC::CColorSpace::eDeviceCMYK) {
                // Only the fourth component is 1, which gives 0 0 0 1, black.
                d = i == 3 ? 1 : 0;
            } else if (type != DOC::CColorSpace::eIndexed && range.size() >= static_cast<size_t>(2 * i + 2)) {
                // The range holds a low and a high limit for each component, at 2i and 2i + 1.
                // Limits of 10 and 20 turn the 0 into 10, while -100 and 100 leave it alone. Where
                // the list is too short, 0 stands.
                if (d < range[2 * i])
                    d = range[2 * i];
                if (d > range[2 * i + 1])
                    d = range[2 * i + 1];
            }
            initial.m_aComponents[i] = d;
        }
        double values[4] = {0, 0, 0, 0};
        DOC::CColorSpace::TType device = DOC::CColorSpace::eDeviceGray;
        if (Convert(pSpace, initial, device, values))
            m_pGenerator->SetColorSpaceAndColor(device, values, bStroke);
    }
}

void COptContentCopier::OnSave()
{
    // Written before the save, so that its restore brings it back.
    FlushConvertedInitialColors();
    CContentCopier::OnSave();
}

void COptContentCopier::OnRestore()
{
    // OnSave wrote whatever was pending at the outer level, so nothing is owed there once the
    // state is back.
    CContentCopier::OnRestore();
    // The colours set since the save are undone by "Q".
    m_bStrokeConverted = m_bFillConverted = false;
}

void COptContentCopier::OnStroke()
{
    // This has to come before the base writes the painting operator, which would otherwise use the
    // colour last set in the output.
    FlushConvertedInitialColors();
    CContentCopier::OnStroke();
}

void COptContentCopier::OnFill()
{
    FlushConvertedInitialColors();
    CContentCopier::OnFill();
}

void COptContentCopier::OnStrokeAndFill()
{
    FlushConvertedInitialColors();
    CContentCopier::OnStrokeAndFill();
}

void COptContentCopier::OnShowText(CString const& s)
{
    // Depending on the rendering mode, text is filled, stroked or both, so both pending colours
    // matter here.
    FlushConvertedInitialColors();
    CContentCopier::OnShowText(s);
}

void COptContentCopier::OnShowTextWithAdjustment(CContentOperand* pElements, int nCount)
{
    FlushConvertedInitialColors();
    CContentCopier::OnShowTextWithAdjustment(pElements, nCount);
}

void COptContentCopier::OnInlineImage(CObjectPtr const& pImage)
{
    // An image mask paints in the fill colour.
    FlushConvertedInitialColors();
    CContentCopier::OnInlineImage(pImage);
}

// ---------------------------------------------------------------------------------------
// XObjects

CObjectPtr COptContentCopier::RewriteForm(char const* szName, CObjectPtr const& pForm)
{
    // The form's content goes through a nested copier into a buffer first; the output object is
    // requested only when that has painted something. An empty result tells the caller to draw
    // nothing. The caller holds the lock on the form and has checked depth and work.
    CFile* const pOutputFile = m_pTargetDocument ? m_pTargetDocument->GetFile() : nullptr;
    if (!pOutputFile || !m_pOptimizer || !m_pContext)
        return CObjectPtr();
    CByteStreamPtr const pContent = pForm->GetDecodedStream();
    CObjectPtr const pBBox = pForm->GetEntry("BBox");
    // A form without a usable BBox is bounded by the rectangle of the content that draws it.
    CRect const box = pBBox->IsArray() && pBBox->GetSize() == 4 ? CRect(pBBox) : m_rcPage;
    CObjectPtr pInputResources = pForm->GetEntry("Resources");
    // A form without a resource dictionary uses the names of the content that invokes it, so that
    // content's resources are taken for the copy.
    if (!IsObject(pInputResources) || !pInputResources->IsDictionary())
        pInputResources = static_cast<CObjectPtr const&>(m_pContext->m_Resources);
    CObjectPtr const pResources(new CDictionaryObject());
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream(0, c_nFormBufferBytes));
    bool bPainted = false;
    if (pContent.IsValid()) {
        COptContentCopier nested(m_pDocument, pContent.get(), box, 0, m_pTargetDocument, m_pOptimizer);
        nested.SetFormDepth(m_nFormDepth + 1);
        nested.SetCheckNumbers(m_bCheckNumbers);
        nested.m_bIgnoreOptionalContent = m_bIgnoreOptionalContent;
        AdoptChild(nested);
        CParserContext context(m_pDocument, pInputResources);
        // A form starts with the graphics state in force where it is invoked. The copier is also
        // told, before Copy starts, that this state is inherited and not the default one.
        context.m_InitialState = m_GraphicsState;
        context.m_Object = pForm;
        CGeneratorContext target(pResources);
        nested.SetGSInherited();
        nested.Copy(&context, &target, pData.get());
        bPainted = !nested.IsNothingPainted();
    }
    // Covers a stream that could not be decoded as well as content that leaves no mark.
    if (!bPainted) {
        ReportName(c_errEmptyForm, szName);
        return CObjectPtr();
    }
    bool bCreated = false;
    CObjectPtr const pOutput = pOutputFile->CreateOutputObject(pForm->GetFile(), pForm->GetObjNumber(), bCreated,
                                                               CategoryFor(m_pTargetDocument, pForm));
    // Made already (the form's own entries reached it while its content was copied):
    // that copy stands.
    if (!IsObject(pOutput) || !bCreated)
        return pOutput;
    {
        // Locked while it is filled: a reference back to it finds it, nothing copies into it.
        CObjectLockGuard const guard(pOutput, false);
        pOutput->SetValueObject(CObjectPtr(new CDictionaryObject()));
        pOutput->AddEntry("Resources", pResources);
        // The other entries go through the optimizer's own dictionary hook, which leaves
        // out what the removal settings name.
        CObjectPtr const pDictionary = pForm->GetValueObject();
        CObjectPtr const pEntries(new CDictionaryObject());
        if (IsObject(pDictionary) && pDictionary->IsDictionary()) {
            for (int i = pDictionary->GetBegin(); i != pDictionary->GetEnd();) {
                char const* const szKey = pDictionary->GetKey(i);
                // Resources is left out because the nested copier has built a new dictionary; the
                // data keys are left out because the stream is encoded afresh below.
                if (szKey && std::strcmp(szKey, "Resources") != 0 && !IsStreamDataKey(szKey))
                    pEntries->AddEntry(szKey, pDictionary->GetValue(i));
                int const nNext = pDictionary->GetNext(i);
                // The walk must move forward; an index that stays or falls back would keep the
                // loop running for ever.
                if (nNext <= i)
                    break;
                i = nNext;
            }
        }
        // Up to here the temporary dictionary holds values of the source document. Traverse turns
        // them into objects of the output before they are attached.
        CObjectPtr const pCopy = m_pCopier->Traverse(pEntries);
        if (IsObject(pCopy) && pCopy->IsDictionary()) {
            for (int i = pCopy->GetBegin(); i != pCopy->GetEnd(); i = pCopy->GetNext(i))
                if (char const* const szKey = pCopy->GetKey(i))
                    pOutput->AddEntry(szKey, pCopy->GetValue(i));
        }
        pData->Reset();
        pOutput->Encode(pData.get(), "FlateDecode", CObjectPtr());
    }
    pOutput->Store(true);
    return pOutput;
}

// Draws an XObject in three stages: find the source object behind its duplicates, get or make its
// output counterpart, then write the invocation with any clip matrix and layers. Stopping before
// the last stage leaves the output content untouched.
void COptContentCopier::OnInvokeXObject(char const* szName)
{
    if (!szName || !m_pContext || !m_pOptimizer || !m_pGenerator || !m_pTargetContext)
        return;
    CObjectPtr pXObject = m_pContext->m_Resources.GetXObject(m_pDocument, szName);
    if (!IsObject(pXObject))
        return;
    // A reference is led to the object that represents its duplicates, so that equal XObjects
    // share one output object.
    if (pXObject->IsReference())
        pXObject = m_pOptimizer->GetRedundantObjects().GetObject(pXObject);
    if (!IsObject(pXObject))
        return;
    // Locked: it is being copied further up, a form that draws itself.
    if (pXObject->IsLocked()) {
        ReportName(c_errFormContainsItself, szName);
        return;
    }
    CFile* const pOutputFile = m_pTargetDocument ? m_pTargetDocument->GetFile() : nullptr;
    int const nNumber = pXObject->GetObjNumber();
    CObjectPtr pOutput;
    // An object that has been copied before is found by its number and not rewritten again. Direct
    // objects have no number and cannot be looked up.
    if (pOutputFile && nNumber > 0)
        pOutput = pOutputFile->GetOutputObject(pXObject->GetFile(), nNumber);

    bool bClip = false;
    CTransformMatrix clip = CTransformMatrix::Identity;
    CObjectPtr const pSubtype = pXObject->GetEntry("Subtype");
    if (pSubtype->NameIs("Form")) {
        if (!IsObject(pOutput)) {
            // RewriteForm files the new object under the source's number, so a form without one
            // cannot take that way. The work is charged last, and only for forms that pass the
            // other tests.
            if (nNumber <= 0 || m_nFormDepth + 1 > c_nMaxFormDepth || !ChargeWork(c_nFormWork)) {
                // Too deep to rewrite (each level costs a parser on the stack): the form
                // goes out as it stands.
                RUV_LOG_INFO("Content rewriting: form XObject {} is copied without rewriting its content.", szName);
                pOutput = m_pCopier->Traverse(pXObject);
            } else {
                // Locked while its content is copied: an invocation of it inside is
                // refused above.
                CObjectLockGuard const lock(pXObject, false);
                pOutput = RewriteForm(szName, pXObject);
            }
        }
    } else if (pSubtype->NameIs("Image")) {
        // The record comes from the analysis of the content. It is fetched only when images are to
        // be clipped and not removed; otherwise the image is drawn in full.
        COptimizer::CImageInfo* const pInfo =
            m_pOptimizer->m_bClipImages && !m_pOptimizer->m_bRemoveImages && nNumber > 0
                ? m_pOptimizer->FindImage(static_cast<uint32_t>(nNumber))
                : nullptr;
        // An image entirely to the left of the clip rectangle has both u limits clamped to 0, so
        // its minimum and maximum column are both 0. Equal limits in either direction mean that
        // nothing of it shows.
        if (pInfo) {
            // Nowhere visible: not drawn at all.
            if (pInfo->m_iMinX == pInfo->m_iMaxX || pInfo->m_iMinY == pInfo->m_iMaxY)
                return;
            // Reset only when the image is about to be copied, since the flag tells how that copy
            // turned out. For an image already in the output the earlier answer still holds.
            if (!IsObject(pOutput))
                pInfo->m_bClipped = false;
            int32_t const w = pInfo->m_iMaxX - pInfo->m_iMinX;
            int32_t const h = pInfo->m_iMaxY - pInfo->m_iMinY;
            if (pInfo->m_iWidth > 0 && pInfo->m_iHeight > 0 && (w < pInfo->m_iWidth || h < pInfo->m_iHeight)) {
                double const W = pInfo->m_iWidth;
                double const H = pInfo->m_iHeight;
                // Maps the unit square of the cut image to the place of the visible part. For an
                // image of 400 by 200 with columns 100 to 300 and all rows visible, the matrix is
                // 0.5 0 0 1 0.25 0, so the cut image spans 0.25 to 0.75 of the full width. The
                // divisors are doubles, as integers would truncate to 0.
                clip = CTransformMatrix(w / W, 0, 0, h / H, pInfo->m_iMinX / W, pInfo->m_iMinY / H);
            }
        }
        if (!IsObject(pOutput))
            pOutput = m_pCopier->Traverse(pXObject);
        // The image stage cut the image to its visible part: the cut image's unit square
        // goes where that part lay in the full image's.
        bClip = pInfo && pInfo->m_bClipped;
    }
    // Reached without an object when a form painted nothing or the copy gave no result; no
    // operator is written then.
    if (!IsObject(pOutput))
        return;

    m_bNothingPainted = false;
    // Pending colours are written before the save below, so that they outlast its restore. Forms
    // inherit these colours, and an image mask paints with the fill colour.
    FlushInitialColors();
    FlushConvertedInitialColors();
    if (bClip) {
        // The matrix applies to this one image; the save and the restore at the end keep it from
        // shifting what follows.
        m_pGenerator->Save();
        m_pGenerator->CTM(clip);
    }
    COptimizer::CMrcLayers const* pLayers = nullptr;
    if (int const nOutput = pOutput->GetObjNumber(); nOutput > 0) {
        // The layers are filed under the number of the output object, not of the source image.
        auto const it = m_pOptimizer->m_mapMrcLayers.find(static_cast<uint32_t>(nOutput));
        if (it != m_pOptimizer->m_mapMrcLayers.end())
            pLayers = it->second.get();
    }
    if (pLayers) {
        // Later objects cover earlier ones, so the order matters: the background first, the image
        // itself over it, the pictures last.
        if (IsObject(pLayers->m_pBackground))
            m_pGenerator->InvokeXObject(pLayers->m_pBackground);
        m_pGenerator->InvokeXObject(pOutput);
        for (size_t i = 0; i < pLayers->m_aPictures.size(); ++i) {
            m_pGenerator->Save();
            // Places the picture within the image's unit square. Width 0.5, height 0.25, x 0.1 and
            // y 0.2 cover 0.1 to 0.6 across and 0.2 to 0.45 up. Each picture has its own save and
            // restore, so the matrices do not multiply up.
            m_pGenerator->CTM(CTransformMatrix(At(pLayers->m_aWidth, i), 0, 0, At(pLayers->m_aHeight, i),
                                               At(pLayers->m_aX, i), At(pLayers->m_aY, i)));
            m_pGenerator->InvokeXObject(pLayers->m_aPictures[i]);
            m_pGenerator->Restore();
        }
    } else {
        // The source's name when it is free (or names this object already), else a new one.
        CResources& target = m_pTargetContext->m_Resources;
        CObjectPtr pXObjects = target->GetEntry("XObject");
        if (!pXObjects->IsDictionary()) {
            pXObjects = CObjectPtr(new CDictionaryObject());
            target->AddEntry("XObject", pXObjects);
        }
        if (pXObjects->GetIndex(szName) < 0)
            pXObjects->AddEntry(szName, pOutput);
        // The entry may be the object itself or a reference to it, so the object number is
        // compared when the pointers differ.
        if (pXObjects->GetEntry(szName).get() == pOutput.get() ||
            pXObjects->GetEntry(szName)->GetObjNumber() == pOutput->GetObjNumber()) {
            m_pGenerator->InvokeXObject(szName);
        } else {
            m_pGenerator->InvokeXObject(pOutput);
        }
    }
    if (bClip)
        m_pGenerator->Restore();
}

// ---------------------------------------------------------------------------------------
// Marked content

void COptContentCopier::OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount)
{
    if (!RemovesStructure()) {
        CContentCopier::OnBeginMarkedContent(szTag, pProperties, nCount);
        return;
    }
    // One entry per open sequence tells OnEndMarkedContent what to do: 0 means the start was
    // written and its end must be too, 1 means it was dropped. It is pushed as 0 before any of the
    // returns below, and only the last line of the method turns it into 1.
    m_aMarkedContent.push_back(0);
    if (!szTag) {
        CContentCopier::OnBeginMarkedContent(szTag, pProperties, nCount);
        return;
    }
    // Optional content is no structure: kept.
    if (std::strcmp(szTag, "OC") == 0 && nCount == 1 && pProperties &&
        pProperties->m_iKind == CScanner::eTokenName) {
        CContentCopier::OnBeginMarkedContent(szTag, pProperties, nCount);
        return;
    }
    CObjectPtr pList = nCount > 0 && pProperties ? GetMCProperties(pProperties, nCount) : CObjectPtr();
    // A name stands for a property list of the resources.
    if (pList->IsName() && m_pContext)
        pList = m_pContext->m_Resources.GetProperties(m_pDocument, pList->GetName());
    // "/P <</MCID 3 /ActualText (x)>> BDC" goes out as "/Span <</ActualText (x)>> BDC". The stack
    // entry stays 0, so the matching end is written.
    if (m_pGenerator && IsObject(pList) && pList->IsDictionary() && pList->GetIndex("ActualText") >= 0) {
        // The replacement text stays with what it replaces; the structure link goes. The
        // list may be a shared resource of the input: changed in a copy.
        CObjectPtr const pCopy(new CDictionaryObject());
        for (int i = pList->GetBegin(); i != pList->GetEnd();) {
            char const* const szKey = pList->GetKey(i);
            if (szKey && std::strcmp(szKey, "MCID") != 0)
                pCopy->AddEntry(szKey, pList->GetValue(i));
            int const nNext = pList->GetNext(i);
            if (nNext <= i)
                break;
            i = nNext;
        }
        m_pGenerator->BeginMarkedContent("Span", m_pCopier ? m_pCopier->Traverse(pCopy) : pCopy);
        return;
    }
    // Only the operators disappear: of "/P <</MCID 0>> BDC ... EMC" the content in between is
    // still copied.
    m_aMarkedContent.back() = 1;
}

void COptContentCopier::OnDesignateMarkedContentPoint(char const* szTag, CContentOperand* pProperties, int nCount)
{
    // A point has no end operator, so it can be dropped without an entry on the stack.
    if (!RemovesStructure())
        CContentCopier::OnDesignateMarkedContentPoint(szTag, pProperties, nCount);
}

void COptContentCopier::OnEndMarkedContent()
{
    if (!RemovesStructure()) {
        CContentCopier::OnEndMarkedContent();
        return;
    }
    // An end without a start is reported and not written, so it cannot close a sequence in the
    // output that is still open.
    if (m_aMarkedContent.empty()) {
        ReportCode(c_errMarkedContentStack);
        return;
    }
    // With a dropped /P around a kept /OC the stack holds 1, 0: the first end finds 0 and is
    // written, the second finds 1 and vanishes. Starts and ends in the output stay paired.
    if (m_aMarkedContent.back() == 0)
        CContentCopier::OnEndMarkedContent();
    m_aMarkedContent.pop_back();
}

} // namespace PDF
