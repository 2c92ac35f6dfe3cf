// The optimizer's copy driver: analysis, font stages, conformance and the object hooks.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/optimize/pdfoptimizeanalysis.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <string>

namespace PDF {

namespace {

// The first two end Analyze, and with it SaveAs, with a failure. The third is reported for an
// annotation while the analysis goes on.
constexpr uint32_t c_errInvalidOperation = 0x80300051u;
constexpr uint32_t c_errInvalidCompliance = 0x83410546u;
constexpr uint32_t c_errAppearance = 0x8A1B0001u;

bool IsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// Sets a flag for the length of a block and puts the former value back on every way out, including
// a continue. It holds a reference, so the flag has to outlive it.
class CFlagScope {
public:
    // The old value is saved by the initializers, before the body overwrites the flag.
    CFlagScope(bool& bFlag, bool bValue) noexcept : m_bFlag(bFlag), m_bSaved(bFlag) { m_bFlag = bValue; }
    ~CFlagScope() { m_bFlag = m_bSaved; }
    // A copy would restore the flag a second time, at a moment nobody expects, so copying is ruled
    // out.
    CFlagScope(CFlagScope const&) = delete;
    CFlagScope& operator=(CFlagScope const&) = delete;

private:
    bool& m_bFlag;
    bool m_bSaved;
};

// Anything but an array of exactly four entries gives the fallback; the entries themselves are not
// checked.
CRect RectOf(CObjectPtr const& pArray, CRect const& fallback)
{
    if (!pArray->IsArray() || pArray->GetSize() != 4)
        return fallback;
    return CRect(pArray);
}

// True as soon as one kind of object is mapped to a category. SaveAs asks this for versions below
// 1.5, which do not know object streams.
bool UsesObjectStreams(CDocument* pDocument)
{
    for (int i = 0; i < CDocument::c_nObjectKinds; ++i)
        if (pDocument->GetObjStmCategory(i) != eObjStmCategoryNone)
            return true;
    return false;
}

} // namespace

// The document the copier writes to is a member of this object, so m_pOutput can be set only in
// the body, after the member has been constructed.
COptimizer::COptimizer(RUV::IErrorContext* pErrorContext)
    : CDocumentCopierT<CObjectCopier>(pErrorContext), m_redundantObjects(this), m_docOutput(pErrorContext)
{
    // The copier writes into the importer, whose file the image stage adds images to.
    m_pOutput = &m_docOutput;
    // Appearances are made by the classes of the subtypes, not the generic one.
    InstallAnnotationClasses();
}

COptimizer::~COptimizer()
{
    // The output refers to the input's objects until it is written: it ends first.
    if (m_docOutput.IsOpen())
        m_docOutput.Close();
    Clear();
}

void COptimizer::ReportCode(uint32_t nCode)
{
    RUV::IErrorContext::ReportError(m_pErrorContext, new CError(nCode, 0));
}

// Returns null for an object that has no entry. The map owns the result, so the pointer ends with
// Clear.
COptimizer::CImageInfo* COptimizer::FindImage(uint32_t nObjNum) const
{
    auto const it = m_mapImages.find(nObjNum);
    return it == m_mapImages.end() ? nullptr : it->second.get();
}

// Drops all that was collected about one input. Resetting m_bAnalyzed makes the next Analyze run
// in full, and the font cache gets a fresh dictionary so that it can be filled without a check.
void COptimizer::Clear()
{
    m_mapImages.clear();
    m_mapMrcLayers.clear();
    m_mapFonts.clear();
    m_dictStdFontCache = CObjectPtr(new CDictionaryObject());
    m_redundantObjects.Clear();
    m_bAnalyzed = false;
}

bool COptimizer::Close()
{
    // The collected data belongs to the open input, so it is dropped before the document copier
    // closes that input.
    if (m_pInput && m_pInput->IsOpen())
        Clear();
    return CDocumentCopierT<CObjectCopier>::Close();
}

// Runs after Analyze, whose results the stages work on. The result is true whatever the stages do,
// so a failure in the fonts does not stop the saving.
bool COptimizer::Update()
{
    // The fixed order of the font stages; a stage that fails leaves the next its fonts.
    if (m_bSubsetFonts || m_bMergeFonts || m_bMergeFontPrograms)
        PrepareFonts();
    if (m_bUnembedFonts)
        UnembedFonts();
    if (m_bRemoveStandardFonts)
        RemoveStandardFonts();
    if (m_bEmbedFonts)
        EmbedFonts();
    if (m_bSubsetFonts)
        SubsetEmbeddedFonts();
    if (m_bMergeFontPrograms)
        MergeFontPrograms();
    if (m_bMergeFonts)
        MergeFonts();
    if (m_bRenameFonts)
        RenameFonts();
    // Unlike the stages above, this one depends on no setting.
    OptimizeFonts();
    return true;
}

// Analyzes the input, runs the font stages, settles conformance and then lets the document copier
// write, which calls the hooks. The settings are adjusted before that call because the hooks read
// them while copying.
bool COptimizer::SaveAs(CByteStreamPtr const& pStream, CTextString const& userPassword,
                        CTextString const& ownerPassword, int nPermissions, int nKeyLength,
                        CString const& stringCryptFilter, CString const& streamCryptFilter)
{
    if (!Analyze())
        return false;
    Update();

    CDocument* const pOutput = m_pOutput;
    CCompliance compliance = pOutput->GetCompliance();
    bool bGiveUp = false;
    // Without PDF/A there is nothing to reconcile: the output is only raised to version 1.7 at
    // least.
    if (!compliance.IsPDFA()) {
        pOutput->SetMinimalVersion(1, 7);
    } else {
        if (!m_pInput->IsOutputIntentDetermined())
            m_pInput->DetermineOutputIntent();
        int const iIntent = m_pInput->GetOutputIntentKind();
        bool const bHasIntent = iIntent != CDocument::eOutputIntentNone;
        // A conversion to RGB, CMYK or gray (1, 2, 3) has to agree with the output intent.
        // Conversion 2 with an RGB intent conflicts, and so does any of the three without an
        // intent.
        bool const bConflict = (m_iColorConversion == 1 && iIntent != CDocument::eOutputIntentRGB) ||
                               (m_iColorConversion == 2 && iIntent != CDocument::eOutputIntentCMYK) ||
                               (m_iColorConversion == 3 && iIntent != CDocument::eOutputIntentGray);
        if (bConflict) {
            // m_bKeepCompliance settles each conflict the same way: if set, the setting gives way;
            // if not, the conformance does.
            if (m_bKeepCompliance)
                m_iColorConversion = 0;
            else
                bGiveUp = true;
        }
        // A loss recorded earlier is final, even when conformance is to be kept.
        if (m_bComplianceLost)
            bGiveUp = true;
        int const nPart = compliance.GetPDFAPart();
        bool bPart1Adjust = false;
        if (!bGiveUp) {
            // Removing an output intent that exists would break the conformance. To keep it, the
            // removal flag is taken back, and for part 1 the compression settings are adjusted as
            // well.
            if ((m_iRemoveFlags & c_iRemoveOutputIntents) != 0 && bHasIntent) {
                if (!m_bKeepCompliance) {
                    bGiveUp = true;
                } else {
                    m_iRemoveFlags &= ~c_iRemoveOutputIntents;
                    bPart1Adjust = nPart == 1;
                }
            } else if (nPart == 1) {
                // Part 1 is given up outright when conformance need not be kept, whether or not a
                // setting is in its way.
                if (!m_bKeepCompliance)
                    bGiveUp = true;
                else
                    bPart1Adjust = true;
            } else if (!m_bKeepCompliance) {
                RUV::CMajorMinorVersion const version = compliance.GetVersion();
                // Version 1.4 counts as below 1.5, as does a major version of 0; 1.7 and 2.0 do
                // not.
                bool const bBelow15 = version.GetMajor() == 0 || (version.GetMajor() == 1 && version.GetMinor() < 5);
                if (bBelow15 && UsesObjectStreams(pOutput))
                    bGiveUp = true;
            }
        }
        if (!bGiveUp && bPart1Adjust) {
            // PDF/A-1 knows neither JPEG 2000 nor the layers that would need it.
            if ((m_iCntCompr & eComprAttemptMRC) != 0) {
                // The layers and the pictures of a mixed raster split have separate settings, so
                // each is moved from JPEG 2000 to DCT by itself.
                if (m_iMrcLayerCompr == eCompressionJPX)
                    m_iMrcLayerCompr = eCompressionDCT;
                if (m_iMrcPictCompr == eCompressionJPX)
                    m_iMrcPictCompr = eCompressionDCT;
            }
            if ((m_iCntCompr & eComprAttemptJPX) != 0) {
                // DCT takes the place of JPEG 2000 only if a method other than none and Flate
                // remains. JPX with Flate becomes Flate alone, while JPX with MRC becomes MRC with
                // DCT.
                m_iCntCompr &= ~eComprAttemptJPX;
                if ((m_iCntCompr & ~(eComprAttemptNone | eComprAttemptFlate)) != 0)
                    m_iCntCompr |= eComprAttemptDCT;
            }
        }
        // Level A demands a tagged structure, which the removal takes away. Either the conformance
        // as a whole goes or a different one is set, chosen by the part.
        if (!bGiveUp && compliance.GetConformanceLevel() == CCompliance::eLevelA &&
            (m_iRemoveFlags & c_iRemoveStructure) != 0) {
            if (!m_bKeepCompliance) {
                bGiveUp = true;
            } else {
                compliance = nPart == 1 ? TPDFCompliance(0x1401) : nPart == 2 ? TPDFCompliance(0x1702)
                                                                              : TPDFCompliance(0x1712);
                pOutput->SetCompliance(compliance);
            }
        }
        // The output becomes a plain document of version 1.7 or higher: 1.4 is raised to 1.7, 2.0
        // stays. The loss is recorded, so a later call takes the same way.
        if (bGiveUp) {
            m_bComplianceLost = true;
            RUV::CMajorMinorVersion version = compliance.GetVersion();
            if (version.GetMajor() == 0 || (version.GetMajor() == 1 && version.GetMinor() < 7))
                version = RUV::CMajorMinorVersion(1, 7);
            pOutput->SetCompliance(CCompliance(version));
        }
    }
    return CDocumentCopierT<CObjectCopier>::SaveAs(pStream, userPassword, ownerPassword, nPermissions, nKeyLength,
                                                   stringCryptFilter, streamCryptFilter);
}

// Collects from all pages what the font and image stages and the copy need, once per input: a
// second call returns at once until Clear resets the mark.
bool COptimizer::Analyze()
{
    if (!m_pInput || !m_pInput->IsOpen()) {
        ReportCode(c_errInvalidOperation);
        return false;
    }
    if (m_bAnalyzed)
        return true;
    // Checked before any page is read, so an output conformance that the input does not fit fails
    // early and changes nothing.
    if (!m_pInput->GetCompliance().IsCompatibleWith(m_pOutput->GetCompliance())) {
        ReportCode(c_errInvalidCompliance);
        return false;
    }
    // The full search covers the fonts too, so the search for fonts alone is needed only when
    // duplicates are otherwise left in place but fonts are to be merged.
    if (m_bRemoveDuplicates)
        m_redundantObjects.Analyze(CRedundantObjectOptimizer::c_iAll);
    else if (m_bMergeFonts)
        m_redundantObjects.Analyze(CRedundantObjectOptimizer::c_iFont);

    // Decides for all pages whether CopyPageContent rewrites the content. Removing the structure
    // is among the reasons because its marks lie inside the content streams.
    m_bCopyContent = m_bRewriteContent || m_bClipImages || (m_iCntCompr & eComprAttemptMRC) != 0 ||
                     (m_iRemoveFlags & c_iRemoveStructure) != 0;
    // If none of these is set, appearances are not parsed for the fonts they use.
    m_bAnalyzeFonts = m_bMergeFonts || m_bMergeFontPrograms || m_bSubsetFonts || m_bRemoveStandardFonts ||
                      m_bUnembedFonts;

    CObjectPtr const pForm = m_pInput->GetCatalog()->GetEntry("AcroForm");
    CObjectPtr const pDR = pForm->GetEntry("DR");
    bool const bNeedAppearances = pForm->GetEntry("NeedAppearances")->GetBooleanValue();

    int const nPages = m_pInput->GetPageCount();
    // Pages are counted from 1. A page that cannot be loaded is skipped here; OnCopyPage is where
    // it becomes a failure.
    for (int i = 1; i <= nPages; ++i) {
        CPage page = m_pInput->GetPage(i);
        CObjectPtr const& pPage = page;
        if (!IsObject(pPage))
            continue;
        CByteStreamPtr const pContent = CPage::GetContent(pPage->GetEntry("Contents"));
        CObjectPtr const pResources = page.GetAttribute("Resources");
        // A page without a valid MediaBox is analyzed as 612 by 792 units, which is US Letter.
        CRect const mediaBox = RectOf(page.GetAttribute("MediaBox"), CRect(0, 0, 612, 792));
        int const nRotate = page.GetAttribute("Rotate")->GetIntegerValue();
        if (pContent.IsValid()) {
            COptContentAnalyzer analyzer(this, pContent.get(), mediaBox, nRotate);
            COptAnalyzerContext context(m_pInput, pResources, i);
            analyzer.ParseContent(&context, false);
        }
        // The annotations matter only if some may be flattened, which can require an appearance to
        // be made, or if the fonts in their appearances are wanted.
        if (pPage->GetEntry("Annots")->IsArray() &&
            ((m_iRemoveFlags & (c_iFlattenFormFields | c_iFlattenLinks | c_iFlattenAnnotations)) != 0 ||
             m_bAnalyzeFonts))
            AnalyzeAnnotations(page, i, pDR, bNeedAppearances);
        // Each page is given up before the next is loaded, so memory does not grow with the length
        // of the document.
        pPage->Unload();
    }

    CObjectPtr const pFonts = pDR->GetEntry("Font");
    if (pFonts->IsDictionary()) {
        for (int k = pFonts->GetBegin(); k != pFonts->GetEnd();) {
            CObjectPtr const pFont = m_redundantObjects.GetObject(pFonts->GetValue(k));
            if (IsObject(pFont) && !pFont->GetUserData())
                PrepareObject(m_redundantObjects, pFont);
            // Fonts in DR serve the form fields, whose text can change after saving. Which glyphs
            // will be needed is unknown, so the font is marked as needing all of them.
            if (IsObject(pFont) && pFont->IsDictionary())
                if (PDF::CFont* const pWrapper = PDF::CFont::Create(m_pInput, pFont))
                    pWrapper->m_bAllGlyphs = true;
            int const nNext = pFonts->GetNext(k);
            if (nNext <= k)
                break;
            k = nNext;
        }
    }
    m_bAnalyzed = true;
    if (m_bExtractFonts)
        ExtractFonts();
    return true;
}

// Works in two steps per annotation: first it makes the appearance that flattening will need, then
// it parses the appearance for its fonts. Invisible annotations are skipped, as FlattenAnnotation
// does not draw them either.
void COptimizer::AnalyzeAnnotations(CPage const& page, int nPage, CObjectPtr const& pDR, bool bNeedAppearances)
{
    int const nAnnots = page.GetAnnotCount();
    CObjectPtr const pAnnots = static_cast<CObjectPtr const&>(page)->GetEntry("Annots");
    int const nRotate = page.GetAttribute("Rotate")->GetIntegerValue();
    for (int k = 0; k < nAnnots; ++k) {
        CAnnotation* const pAnnot = page.GetAnnot(k);
        if (!pAnnot || !pAnnot->IsVisible(false))
            continue;
        CWidgetAnnotation* const pWidget = pAnnot->IsWidget() ? static_cast<CWidgetAnnotation*>(pAnnot) : nullptr;
        char const* const szState = pAnnot->GetAppearanceState();
        CObjectPtr pAppearance = pAnnot->GetAppearance(eAnnotAPNormal, szState);
        bool const bStream = IsObject(pAppearance) && pAppearance->IsStream();
        // True for a button that has an appearance in a form that asks viewers to rebuild
        // appearances; its existing look is not replaced.
        bool const bButtonKept =
            pWidget && bStream && pWidget->GetFieldType() == eWidgetFieldButton && bNeedAppearances;

        bool bMake = false;
        bool bLeave = false;
        // For a widget the need for a new appearance has two outcomes: such a button is left out
        // of the rest of the loop, any other widget gets a new appearance.
        auto const widgetRule = [&] {
            if (bButtonKept)
                bLeave = true;
            else
                bMake = true;
        };
        // A field to be flattened needs a new appearance if it has none, or if its text may be
        // outdated because NeedAppearances is set. In the other cases an existing stream is used
        // as it is, and only links or other annotations without one get a new one.
        if (pWidget && (m_iRemoveFlags & c_iFlattenFormFields) != 0 &&
            (!bStream || (bNeedAppearances && pWidget->IsVariableText())))
            widgetRule();
        else if (bStream)
            bMake = false;
        else if ((m_iRemoveFlags & c_iFlattenLinks) != 0 && pAnnot->IsLink())
            pWidget ? widgetRule() : void(bMake = true);
        else if ((m_iRemoveFlags & c_iFlattenAnnotations) != 0 && !pAnnot->IsLink() && !pWidget)
            bMake = true;
        if (bLeave)
            continue;

        // Used in the messages alone, so that the annotation can be found in the input.
        int const nObjNum = pAnnots->GetAt(k)->GetObjNumber();
        if (bMake) {
            bool const bCreated = pAnnot->CreateAppearance(eAnnotAPNormal, szState, true);
            // Fetched again because the pointer from before still refers to the old appearance, or
            // to none.
            pAppearance = pAnnot->GetAppearance(eAnnotAPNormal, szState);
            bool const bNowStream = IsObject(pAppearance) && pAppearance->IsStream();
            // A popup has no appearance of its own, so failing to make one is not reported for it.
            if (!bCreated && !pAnnot->IsPopup()) {
                char const* const szType = pWidget ? CObjectPtr(pWidget->GetObject())->GetEntry("FT")->GetName()
                                                   : pAnnot->GetSubtype();
                char const* const szText = szType ? szType : "";
                // A failure can still leave a stream behind. The two cases are logged apart,
                // because that stream is used all the same while without one nothing is drawn.
                if (!bNowStream) {
                    if (pWidget)
                        RUV_LOG_ERROR("Unable to create appearance stream for Widget annotation of type {}, obj Nr {:d}.",
                                      szText, nObjNum);
                    else
                        RUV_LOG_ERROR("Unable to create appearance stream for {} annotation, obj {:d}.", szText,
                                      nObjNum);
                } else if (pWidget) {
                    RUV_LOG_ERROR("Created a possibly wrong appearance stream for Widget annotation of type {}, obj Nr "
                                  "{:d}.",
                                  szText, nObjNum);
                } else {
                    RUV_LOG_ERROR("Created a possibly wrong appearance stream for {} annotation, obj {:d}.", szText,
                                  nObjNum);
                }
                ReportCode(c_errAppearance);
            }
            if (bNowStream)
                StoreAppearance(pAnnots->GetAt(k), szState, pAppearance);
        }

        if (!(IsObject(pAppearance) && pAppearance->IsStream()) || !m_bAnalyzeFonts)
            continue;
        bool bAllGlyphs = m_bMarkAllGlyphs;
        if (pWidget) {
            TPDFWidgetFieldType const type = pWidget->GetFieldType();
            // The look of such a button is to be rebuilt by the viewer, so the fonts of the
            // present one are not counted.
            if (type == eWidgetFieldButton && bNeedAppearances)
                continue;
            // When fields stay interactive, text and choice fields can show characters that are
            // not in the file yet and need all glyphs; a check box does not. When fields are
            // flattened, the general setting holds.
            if ((m_iRemoveFlags & c_iFlattenFormFields) == 0)
                bAllGlyphs = type == eWidgetFieldText || type == eWidgetFieldChoice;
        }
        CObjectPtr pResources = pAppearance->GetEntry("Resources");
        // Fields may rely on the form's default resources; without them the font names in the
        // appearance would not resolve.
        if (!IsObject(pResources))
            pResources = pDR;
        CByteStreamPtr const pContent = pAppearance->GetDecodedStream();
        if (!pContent.IsValid())
            continue;
        // The analyzer reads both flags from this object while it parses. The scopes end with the
        // loop round, so one annotation's choice does not reach the next.
        CFlagScope const glyphs(m_bMarkAllGlyphs, bAllGlyphs);
        CFlagScope const keep(m_bMarkKeep, true);
        COptContentAnalyzer analyzer(this, pContent.get(), pAnnot->GetRect(), nRotate);
        COptAnalyzerContext context(m_pInput, pResources, nPage);
        analyzer.ParseContent(&context, false);
    }
}

// Enters a new appearance into the input's annotation, so that the copy of the page, which looks
// it up again, finds it.
void COptimizer::StoreAppearance(CObjectPtr const& pAnnot, char const* szState, CObjectPtr const& pAppearance)
{
    CFile* const pFile = m_pInput->GetFile();
    if (!IsObject(pAnnot) || !pAnnot->IsDictionary() || !pFile)
        return;
    CObjectPtr pAP = pAnnot->GetEntry("AP");
    // Without an AP dictionary a new indirect one is created in the input file and attached before
    // the appearance goes in.
    if (!pAP->IsDictionary()) {
        pAP = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        if (!IsObject(pAP))
            return;
        pAP->SetValueObject(CObjectPtr(new CDictionaryObject()));
        pAnnot->AddEntry("AP", pAP);
    }
    // Without a state N is the stream itself. With a state, say On, N becomes a dictionary that
    // leads from On to the stream.
    if (!szState || !*szState) {
        pAP->AddEntry("N", pAppearance);
        return;
    }
    CObjectPtr const pStates = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!IsObject(pStates))
        return;
    pStates->SetValueObject(CObjectPtr(new CDictionaryObject()));
    pStates->AddEntry(szState, pAppearance);
    pAP->AddEntry("N", pStates);
}

// Gives the output object for an input reference, creating and filling it at the first visit. An
// empty result means that the value is not copied.
CObjectPtr COptimizer::OnIndirectObject(CObjectPtr const& pObject)
{
    CFile* const pOutputFile = m_pOutputFile;
    if (!pOutputFile || !IsObject(pObject) || !pObject->IsReference())
        return CObjectPtr();
    // Duplicates are replaced by the one object that stands for them, so all references to them
    // end at a single copy.
    CObjectPtr const pSource = m_redundantObjects.GetObject(pObject);
    CObjectPtr const pDone = pOutputFile->GetOutputObject(pSource->GetFile(), pSource->GetObjNumber());
    if (IsObject(pDone))
        return pDone;
    // Past the chain bound nothing new is copied.
    if (ChainTooDeep())
        return CObjectPtr();
    if (pSource->IsDictionary() || pSource->IsStream()) {
        CObjectPtr const pImage = ProcessImage(pSource);
        // The same pointer back means the object was not dealt with as an image and is copied
        // below. Any other result is final, even an empty one.
        if (pImage.get() != pSource.get())
            return pImage;
    }
    // The same category rule as the document copier's.
    TObjStmCategory const own = m_category;
    TObjStmCategory category = m_pOutput->GetObjStmCategory(own);
    // The output maps the wanted category to none, but the source had one: the wanted category is
    // used, or 8 if none was wanted. Wanted 6 gives 6.
    if (pSource->GetObjStmCategory() != eObjStmCategoryNone && category == eObjStmCategoryNone)
        category = own == eObjStmCategoryNone ? 8 : own;
    bool bCreated = false;
    CObjectPtr const pOutput =
        pOutputFile->CreateOutputObject(pSource->GetFile(), pSource->GetObjNumber(), bCreated, category);
    if (!IsObject(pOutput))
        return CObjectPtr();
    // An object that exists already or is locked for a later copy is returned as it is; filling it
    // again would repeat the work.
    if (!bCreated || pOutput->IsLocked())
        return pOutput;
    // The object is handed out before it has a value. The lock marks it as unfinished until the
    // deferred copy fills it.
    if (ShouldDefer()) {
        pOutput->Lock();
        Defer(pSource, pOutput, false);
        return pOutput;
    }
    // Filled only after it is registered. With A referring to B and B back to A, the second visit
    // to A finds the registered object and the recursion ends.
    CopyInto(pSource, pOutput);
    return pOutput;
}

// Copies a dictionary entry by entry into a new direct one, without the keys that the settings
// remove. Past the depth bound the result is empty.
CObjectPtr COptimizer::OnDictionaryObject(CObjectPtr const& pObject)
{
    if (!IsObject(pObject))
        return CObjectPtr();
    if (TooDeep())
        return CObjectPtr();
    CObjectPtr const pCopy(new CDictionaryObject());
    int const nEnd = pObject->GetEnd();
    for (int i = pObject->GetBegin(); i != nEnd;) {
        char const* const szStored = pObject->GetKey(i);
        // The key is kept apart: copying the value may move the dictionary's keys.
        std::string const key(szStored ? szStored : "");
        char const* const szKey = szStored ? key.c_str() : nullptr;
        bool bSkip = !szKey;
        // The structure keys are indexes into the structure tree and go with it. The two producer
        // names are compared by their first four characters, so longer keys that start with them
        // are dropped too.
        if (szKey) {
            // Private data of some producers, never wanted in an optimized file.
            bSkip = std::strncmp(szKey, "CREO", 4) == 0 || std::strncmp(szKey, "HDAG", 4) == 0 ||
                    ((m_iRemoveFlags & c_iRemoveMetadata) != 0 && std::strcmp(szKey, "Metadata") == 0) ||
                    ((m_iRemoveFlags & c_iRemoveAlternates) != 0 && std::strcmp(szKey, "Alternates") == 0) ||
                    ((m_iRemoveFlags & c_iRemoveStructure) != 0 &&
                     (std::strcmp(szKey, "StructParent") == 0 || std::strcmp(szKey, "StructParents") == 0));
        }
        if (!bSkip) {
            CObjectPtr pValue;
            if (m_bInAcroForm && std::strcmp(szKey, "Fields") == 0) {
                // The Fields entry of the form is where OnArrayObject looks for signed fields.
                // Outside the form a key of the same name is copied like any other.
                CFlagScope const fields(m_bInFields, true);
                pValue = OnDictionaryElement(szKey, pObject->GetValue(i));
            } else {
                pValue = OnDictionaryElement(szKey, pObject->GetValue(i));
            }
            pCopy->AddEntry(szKey, pValue);
        }
        int const nNext = pObject->GetNext(i);
        if (nNext <= i)
            break;
        i = nNext;
    }
    return pCopy;
}

CObjectPtr COptimizer::OnArrayObject(CObjectPtr const& pObject)
{
    if (!m_bInFields)
        return CObjectCopier::OnArrayObject(pObject);
    // Off while the elements are copied, so that arrays inside a field, such as its Kids, take the
    // ordinary way. It is set again before returning, as the caller's scope expects.
    m_bInFields = false;
    int const nSize = pObject->GetSize();
    CObjectPtr const pCopy(new CArrayObject());
    for (int i = 0; i < nSize; ++i) {
        CObjectPtr const pElement = pObject->GetAt(i);
        // A signed signature field no longer matches the optimized document.
        if (pElement->GetEntry("FT")->NameIs("Sig") && pElement->GetEntry("V")->IsDictionary())
            continue;
        // Skipped fields leave no gap: [signed Sig, Tx] becomes an array with the Tx alone, though
        // its copy is still made under the input position 1.
        pCopy->Add(OnArrayElement(i, pElement));
    }
    m_bInFields = true;
    return pCopy;
}

} // namespace PDF
