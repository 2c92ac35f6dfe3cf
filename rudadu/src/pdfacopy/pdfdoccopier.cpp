// The converter object: construction with its defaults, settings, Close, and the
// default behaviour of the hooks that later conversion rules fill.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/pdfa/pdfcontextdesc.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <libdoc/doccms.h>


namespace PDF {

namespace {

unsigned short const c_szInputFile[] = {'i', 'n', 'p', 'u', 't', ' ', 'f', 'i', 'l', 'e', 0};
unsigned short const c_szOutputFile[] = {'o', 'u', 't', 'p', 'u', 't', ' ', 'f', 'i', 'l', 'e', 0};

// Profile files, profile streams and substitutes: one slot per colour-space kind.
constexpr int c_nColorTypes = 13;

} // namespace

// ---------------------------------------------------------------------------
// Records

CEFRef::CEFRef(CObjectPtr const& pStream, unsigned short const* szFileName, bool bPdf)
    : m_pStream(pStream), m_fileName(szFileName), m_bPdf(bPdf)
{
}

CEFRef::~CEFRef() = default;

// ---------------------------------------------------------------------------
// Construction and settings

CConverter::CConverter(RUV::CAPIErrorHandler* pHandler)
    : CDocumentCopierT<CObjectCopier>(static_cast<RUV::IErrorContext*>(pHandler)),
      m_szDefaultInputName(c_szInputFile), m_szDefaultOutputName(c_szOutputFile), m_pHandler(pHandler)
{
    // The arrays are sized once; the profile setters, ResetColorProfiles and Close write to slots
    // by index and rely on these sizes.
    m_aProfileFiles.SetSize(c_nColorTypes);
    m_aProfileStreams.SetSize(c_nColorTypes);
    m_aDeviceSubstitutes.SetSize(c_nColorTypes);
    // Profile checks read this level when a profile is set, so a different level has to be chosen
    // before the profile setters are called.
    m_compliance = ePDFA2b;
    m_pColorantMap = CObjectPtr(new CDictionaryObject());
    // Close empties this cache but doesn't release it, which is why the counters below use it
    // without a null test.
    m_pInstalledFontFiles = std::make_unique<CInstalledFontFileCache>();
}

CConverter::~CConverter()
{
    // The font records are Close's to delete; an owner that never closed leaves them
    // here.
    for (int i = 0; i < m_aFontDescRefs.size(); ++i)
        delete m_aFontDescRefs[i];
    m_aFontDescRefs.Clear();
    for (int i = 0; i < m_aFontRefs.size(); ++i)
        delete m_aFontRefs[i];
    m_aFontRefs.Clear();
    // Null after Close, and deleting null does nothing; the arrays and the map are likewise empty
    // then, so nothing is deleted twice.
    delete m_pSubstituteFonts;
    m_pSubstituteFonts = nullptr;
    for (int i = m_mapEFRefs.GetBegin(); i != m_mapEFRefs.GetEnd(); i = m_mapEFRefs.GetNext(i))
        delete m_mapEFRefs.GetValue(i);
    m_mapEFRefs.Clear();
}

int CConverter::GetInstalledFontFileOpens() const noexcept
{
    return m_pInstalledFontFiles->GetFileOpenCount();
}

int CConverter::GetInstalledFontFiles() const noexcept
{
    return m_pInstalledFontFiles->GetFileCount();
}

// Must run before the other converter's Close, which deletes its events. The events change owner,
// while the summary bits are merged and also stay set in the other converter.
void CConverter::MoveConversionEvents(CConverter& other)
{
    m_nSummary |= other.m_nSummary;
    m_events.Add(other.m_events);
}

void CConverter::SetInvoiceXml(TInvoice invoice, RUV::CObjectPtr<CEmbeddedFile> const& pFile,
                               char const* szRelationship)
{
    m_invoice = invoice;
    m_pInvoice = pFile;
    // A null relationship is stored as empty text. Close drops the file set here, so a later
    // document needs it set again.
    m_strInvoiceRelationship = szRelationship ? szRelationship : "";
}

bool CConverter::Close()
{
    // The arrays own the font records; the maps cleared after them are emptied without deleting
    // anything. m_mapEFRefs differs: it owns its values, so they are deleted one by one before it
    // is cleared.
    for (int i = 0; i < m_aFontDescRefs.size(); ++i)
        delete m_aFontDescRefs[i];
    m_aFontDescRefs.Clear();
    m_mapFontDescRefs.Clear();
    for (int i = 0; i < m_aFontRefs.size(); ++i)
        delete m_aFontRefs[i];
    m_aFontRefs.Clear();
    m_mapFontRefs.Clear();
    m_mapDescriptorRefs.Clear();
    m_mapInstalledPrograms.Clear();
    m_setFullEmbedding.Clear();
    delete m_pSubstituteFonts;
    m_pSubstituteFonts = nullptr;
    m_pInstalledFontFiles->Clear();
    for (int i = m_mapEFRefs.GetBegin(); i != m_mapEFRefs.GetEnd(); i = m_mapEFRefs.GetNext(i))
        delete m_mapEFRefs.GetValue(i);
    m_mapEFRefs.Clear();
    m_pOutputIntentColorSpace = nullptr;
    m_iOutputIntentType = -1;
    // Slots are set to null rather than removed, so the arrays keep their size for the next
    // document. m_aProfileFiles isn't touched: the chosen profile paths are settings and outlast
    // Close.
    for (int i = 0; i < c_nColorTypes; ++i) {
        m_aProfileStreams.SetAt(i, nullptr);
        m_aDeviceSubstitutes.SetAt(i, nullptr);
    }
    m_pTreeValueNode = nullptr;
    m_pCurrentObject = CObjectPtr();
    m_pOCGs = CObjectPtr();
    m_aEmbeddedFiles.Clear();
    m_aFormFields.Clear();
    m_mapNamedObjects.Clear();
    m_pInvoice = nullptr;
    m_fontCollection.Clear();
    m_aObjFlags.Clear();
    m_mapFontProps.Clear();
    m_mapStructTypes.Clear();
    m_setVisited.Clear();
    m_setRemovedStreams.Clear();
    m_mapPaintFaults.clear();
    m_bNestingExceeded = false;
    // Replaced with a fresh empty dictionary, as in the constructor, so the map is never null
    // between documents.
    m_pColorantMap = CObjectPtr(new CDictionaryObject());
    m_bSimulateTransparency = false;
    m_pContext = nullptr;
    // Events can't be read after Close; the summary bits in m_nSummary remain.
    m_events.Clear();
    m_mapPatterns.Clear();
    m_mapCopied.Clear();
    m_nTraverseDepth = 0;
    m_bDepthReported = false;
    m_aDefaultCSDone.clear();
    // Closing a converter with nothing open (a second Close) succeeds.
    bool const bOpen = GetInputDocument()->IsOpen();
    bool const bClosed = CDocumentCopierT<CObjectCopier>::Close();
    return bOpen ? bClosed : true;
}

unsigned short const* CConverter::GetContextText() const
{
    if (!m_pContext)
        return nullptr;
    unsigned short const* const szText = m_pContext->GetDescription();
    // An empty description is returned as null, so that AddEvent stores no context and a later
    // repeat can still supply one.
    return szText && *szText ? szText : nullptr;
}

// ---------------------------------------------------------------------------
// Hooks whose rules come with the colour, font, embedded-file and optional-content
// conversion: until then they keep what the copier does.

CValidator* CConverter::OnCreateValidator(CDocument* pDocument)
{
    return new CConverterValidator(this, pDocument);
}

namespace {

// "The file couldn't be opened.", "The embedded ICC profile couldn't be read.", "The
// embedded ICC profile's version is not supported."
constexpr TPDFErrorCode c_errFileNotOpened = 0x80410101u;
constexpr TPDFErrorCode c_errProfileUnreadable = 0x83410517u;
constexpr TPDFErrorCode c_errProfileVersion = 0x03418518u;

} // namespace

// Returns the slot of the profile's colour family (0 gray, 1 RGB, 2 CMYK), or -1 when it is
// refused. A null or empty path is refused without an error; the other refusals report one.
int CConverter::CheckProfileFile(char const* szPath)
{
    if (!szPath || !*szPath)
        return -1;
    // The stream reports nothing itself: a refusal is one error, the setter's own.
    RUV::IErrorContext* const pContext = GetErrorContext();
    RUV::CObjectPtr<RUV::CFileStream> const pStream(new RUV::CFileStream(szPath, RUV::CFileStream::eRead));
    if (!pStream->IsValid()) {
        RUV::IErrorContext::ReportError(pContext, new RUV::CError(c_errFileNotOpened));
        return -1;
    }
    // The profile reads from the stream, which is declared first and therefore outlives it.
    DOC::ClcmsProfile const profile(pStream.get());
    if (!profile.IsValid()) {
        RUV::IErrorContext::ReportError(pContext, new RUV::CError(c_errProfileUnreadable));
        return -1;
    }
    // ICC versions carry the major number in the top byte, so a plain comparison works: 4.3 is
    // 0x04300000, above the PDF/A-1 limit 0x02FFFFFF but below 0x04FFFFFF.
    if (profile.GetProfileICCversion() > GetICCVersionLimit()) {
        RUV::IErrorContext::ReportError(pContext, new RUV::CError(c_errProfileVersion));
        return -1;
    }
    switch (profile.GetColorSpace()) {
    case DOC::CCMS::eCSGray:
        return 0;
    case DOC::CCMS::eCSRGB:
        return 1;
    case DOC::CCMS::eCSCMYK:
        return 2;
    // A valid profile of another colour space, such as Lab, has no slot here and gets the same
    // error as an unreadable one.
    default:
        RUV::IErrorContext::ReportError(pContext, new RUV::CError(c_errProfileUnreadable));
        return -1;
    }
}

std::uint32_t CConverter::GetICCVersionLimit() const noexcept
{
    // Without PDF/A the limit is the largest 32-bit value, so no version is refused. Part 1 admits
    // major version 2 at most, the other parts 4.
    if (!m_compliance.IsPDFA())
        return 0xFFFFFFFFu;
    return m_compliance.GetPDFAPart() == 1 ? 0x02FFFFFFu : 0x04FFFFFFu;
}

// A refused profile leaves the earlier settings as they were. An accepted one fills its family's
// slot and also records that family as the output intent's; SetColorSpaceProfile writes to the
// same slots but doesn't touch the record.
bool CConverter::SetOutputIntentProfile(char const* szPath)
{
    int const iFamily = CheckProfileFile(szPath);
    if (iFamily < 0)
        return false;
    m_aProfileFiles.SetAt(iFamily, szPath);
    m_iOutputIntentProfile = iFamily;
    return true;
}

bool CConverter::SetColorSpaceProfile(char const* szPath)
{
    int const iFamily = CheckProfileFile(szPath);
    if (iFamily < 0)
        return false;
    m_aProfileFiles.SetAt(iFamily, szPath);
    return true;
}

void CConverter::ResetColorProfiles()
{
    // CheckProfileFile returns only 0 to 2, so these are the slots the setters can have filled.
    for (int i = 0; i < 3; ++i)
        m_aProfileFiles.SetAt(i, nullptr);
    m_iOutputIntentProfile = -1;
}

CObjectPtr CConverter::OnDictionaryElement(char const* szKey, CObjectPtr const& pValue)
{
    // The child's kind is looked up from the current node before the guard replaces that node for
    // the traversal of the value.
    RUV::CValueGuard<TKind> const kind(m_pCurrentNode, FindChildKind(m_pCurrentNode, szKey));
    return OnTraverse(pValue);
}

bool CConverter::OnCopyDocumentMetadata()
{
    if (!CDocumentCopierT<CObjectCopier>::OnCopyDocumentMetadata())
        return false;
    // Runs only after the base class has copied the metadata successfully.
    FitInfoTexts();
    return true;
}

// ---------------------------------------------------------------------------
// The rule frame's per-kind hooks: nothing until the rules of each kind arrive.

// Carries out what font preparation decided for the font: a Type 0 form, a font made
// anew from the program to embed, or a repaired copy.
CObjectPtr CConverter::OnFont(CObjectPtr const& pFontDict, CFont* pFont)
{
    if (!pFont || !RUV::IsObjectAddress(pFontDict.get()))
        return CObjectPtr();
    CFontContextDescription const context(m_pContext, pFont);
    CFontRef* const pRef = GetFontRef(pFont);
    CFontDescRef* const pDescRef = pRef ? pRef->m_pDescRef : nullptr;
    // Tested before the rebuild, so a font marked for both is converted to Type 0. A font that is
    // already CID falls through to the later cases.
    if (pRef && pDescRef && pRef->m_bToType0 && !pFont->IsCID())
        return ConvertFontToType0(pFontDict, pFont, pRef, pDescRef);
    // A rebuild needs the program to embed; without one, the font is only repaired.
    if (pRef && pDescRef && pDescRef->m_pProgram && pDescRef->m_bRebuild)
        return RebuildFont(pFontDict, pFont, pRef, pDescRef);
    // RepairFontCopy may leave a message here. It is cleared before, so that an earlier font's
    // message isn't logged for this one, and again after logging.
    m_szFontSubtypeLog = nullptr;
    CObjectPtr const pResult = RepairFontCopy(pFontDict, pFont, pRef, pDescRef);
    if (m_szFontSubtypeLog)
        RUV_LOG_ERROR("{}", m_szFontSubtypeLog);
    m_szFontSubtypeLog = nullptr;
    return pResult;
}

} // namespace PDF
