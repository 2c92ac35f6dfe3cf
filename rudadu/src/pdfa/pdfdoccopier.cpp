// The converter object: construction with its defaults, settings, Close, and the
// default behaviour of the hooks that later conversion rules fill.
#include <rudadu/pdfa/pdfdoccopier.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/pdfa/pdfcontextdesc.h>

#include <duzuru/system/ruverrorhandlers.h>

#include <cstdio>
#include <cstring>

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
    m_aProfileFiles.SetSize(c_nColorTypes);
    m_aProfileStreams.SetSize(c_nColorTypes);
    m_aDeviceSubstitutes.SetSize(c_nColorTypes);
    m_compliance = ePDFA2b;
    m_pColorantMap = CObjectPtr(new CDictionaryObject());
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
    delete m_pSubstituteFonts;
    m_pSubstituteFonts = nullptr;
    for (int i = m_mapEFRefs.GetBegin(); i != m_mapEFRefs.GetEnd(); i = m_mapEFRefs.GetNext(i))
        delete m_mapEFRefs.GetValue(i);
    m_mapEFRefs.Clear();
}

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
    m_strInvoiceRelationship = szRelationship ? szRelationship : "";
}

bool CConverter::Close()
{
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
    for (int i = m_mapEFRefs.GetBegin(); i != m_mapEFRefs.GetEnd(); i = m_mapEFRefs.GetNext(i))
        delete m_mapEFRefs.GetValue(i);
    m_mapEFRefs.Clear();
    m_pOutputIntentColorSpace = nullptr;
    m_iOutputIntentType = -1;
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
    m_bNestingExceeded = false;
    m_pColorantMap = CObjectPtr(new CDictionaryObject());
    m_bSimulateTransparency = false;
    m_pContext = nullptr;
    m_events.Clear();
    m_mapPatterns.Clear();
    m_mapCopied.Clear();
    m_nTraverseDepth = 0;
    m_bDepthReported = false;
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

// The device family of the ICC profile file from the colour space of its header (0 gray,
// 1 RGB, 2 CMYK), -1 when the file is no usable profile of those.
int ProfileFamily(char const* szPath)
{
    if (!szPath || !*szPath)
        return -1;
    std::FILE* const pFile = std::fopen(szPath, "rb");
    if (!pFile)
        return -1;
    unsigned char header[128] = {};
    std::size_t const nRead = std::fread(header, 1, sizeof header, pFile);
    std::fclose(pFile);
    if (nRead < sizeof header || std::memcmp(header + 36, "acsp", 4) != 0)
        return -1;
    if (std::memcmp(header + 16, "GRAY", 4) == 0)
        return 0;
    if (std::memcmp(header + 16, "RGB ", 4) == 0)
        return 1;
    if (std::memcmp(header + 16, "CMYK", 4) == 0)
        return 2;
    return -1;
}

// "The embedded ICC profile couldn't be read."
constexpr TPDFErrorCode c_errProfileUnreadable = 0x83410517u;

} // namespace

void CConverter::SetOutputIntentProfile(char const* szPath)
{
    int const iFamily = ProfileFamily(szPath);
    if (iFamily < 0) {
        RUV::IErrorContext::ReportError(GetErrorContext(),
                                        new RUV::CError(c_errProfileUnreadable, "file", szPath ? szPath : ""));
        return;
    }
    m_iOutputIntentProfile = iFamily;
    m_aProfileFiles.SetAt(iFamily, szPath);
}

void CConverter::SetColorSpaceProfile(char const* szPath)
{
    int const iFamily = ProfileFamily(szPath);
    if (iFamily < 0) {
        RUV::IErrorContext::ReportError(GetErrorContext(),
                                        new RUV::CError(c_errProfileUnreadable, "file", szPath ? szPath : ""));
        return;
    }
    m_aProfileFiles.SetAt(iFamily, szPath);
}

CObjectPtr CConverter::OnDictionaryElement(char const* szKey, CObjectPtr const& pValue)
{
    RUV::CValueGuard<TKind> const kind(m_pCurrentNode, FindChildKind(m_pCurrentNode, szKey));
    return OnTraverse(pValue);
}

bool CConverter::OnCopyDocumentMetadata()
{
    return CDocumentCopierT<CObjectCopier>::OnCopyDocumentMetadata();
}

// ---------------------------------------------------------------------------
// The rule frame's per-kind hooks: nothing until the rules of each kind arrive.

} // namespace PDF
