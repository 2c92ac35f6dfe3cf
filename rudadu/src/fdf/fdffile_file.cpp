// FDF and XFDF files: recognised by their first bytes, opened, and listing their
// annotations page by page.
#include <rudadu/fdf/fdffile.h>

#include <rudadu/document/pdffilespec.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdfparser.h>

#include <libxml/xmldocument.h>
#include <libxml/xmlnode.h>
#include <libxml/xmluri.h>

#include <duzuru/core/ruvlog.h>

#include <climits>
#include <cstring>

namespace FDF {

namespace {

// c_errOpen reports a stream that SetStream refused, c_errRoot a scanned FDF file without a
// catalog, and c_errFdfFile an XFDF document that is invalid or has no root element. A failed
// header or object scan adds none of these; OnOpen just returns false.
constexpr TPDFErrorCode c_errOpen = 0x80410101u;
constexpr TPDFErrorCode c_errRoot = 0x8041010Fu;
constexpr TPDFErrorCode c_errFdfFile = 0x80410813u;

// UTF-16 literals as the XML layer's text type.
unsigned short const* Text(char16_t const* sz)
{
    // This is only a view of the same 16-bit units, not a copy, so the result lives as long as sz
    // does.
    return reinterpret_cast<unsigned short const*>(sz);
}

constexpr char16_t c_szXfdfNamespace[] = u"http://ns.adobe.com/xfdf/";

// The page (from 1) of a page index (from 0); -1 for an index no page can have.
int PageOfIndex(long long nIndex)
{
    // INT_MAX itself is refused because adding 1 would overflow int: 0 gives 1, 2147483646 gives
    // 2147483647, and 2147483647 gives -1.
    return nIndex >= 0 && nIndex < INT_MAX ? static_cast<int>(nIndex + 1) : -1;
}

// An XFDF "page" attribute: an optional sign and decimal digits, blanks around them
// allowed. False for anything else and for values outside int.
bool ParseInteger(unsigned short const* sz, long long& nValue)
{
    auto const blank = [](unsigned short c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (blank(*sz))
        ++sz;
    bool bNegative = false;
    if (*sz == '+' || *sz == '-')
        bNegative = *sz++ == '-';
    if (*sz < '0' || *sz > '9')
        return false;
    // The limit is tested after each digit, so n stays below about ten times INT_MAX and cannot
    // overflow long long, however many digits follow.
    long long n = 0;
    for (; *sz >= '0' && *sz <= '9'; ++sz) {
        n = n * 10 + (*sz - '0');
        if (n > INT_MAX)
            return false;
    }
    while (blank(*sz))
        ++sz;
    // Anything left after the trailing blanks makes the whole value invalid: " +12 " gives 12,
    // while "1.5" stops at the point and fails. nValue is left untouched on failure.
    if (*sz != 0)
        return false;
    nValue = bNegative ? -n : n;
    return true;
}

// The page of an XFDF annotation element, or -1 after logging why there is none.
int PageOfElement(XML::CElement* pElement)
{
    unsigned short const* szPage =
        RUV::IsObjectAddress(pElement) ? pElement->_GetAttributeText(Text(u"page")) : nullptr;
    if (!szPage) {
        RUV_LOG_ERROR("Required attribute 'page' is missing.");
        return -1;
    }
    long long nIndex = 0;
    if (!ParseInteger(szPage, nIndex)) {
        RUV_LOG_ERROR("Attribute 'page' has no value.");
        return -1;
    }
    // A negative index parses without a log entry but still ends as -1 here.
    return PageOfIndex(nIndex);
}

// The page of an FDF annotation dictionary: Page + 1, page 1 without Page.
int PageOfDictionary(PDF::CObjectPtr const& pAnnot)
{
    PDF::CObjectPtr const pPage = pAnnot->GetEntry("Page");
    // A Page that is not a number counts as missing, so the annotation lands on page 1. Otherwise
    // Page 0 gives 1, Page 4 gives 5 and a negative Page gives -1.
    if (!RUV::IsObjectAddress(pPage.get()) || !pPage->IsNumber())
        return 1;
    return PageOfIndex(pPage->GetIntegerValue());
}

} // namespace

// ---------------------------------------------------------------------------------------
// Annotations

CAnnotation::~CAnnotation() = default;

CFdfAnnotation::CFdfAnnotation(PDF::CObjectPtr const& pAnnot) : m_pAnnot(pAnnot) {}

CFdfAnnotation::~CFdfAnnotation() = default;

int CFdfAnnotation::GetPage()
{
    return RUV::IsObjectAddress(m_pAnnot.get()) ? PageOfDictionary(m_pAnnot) : 1;
}

PDF::CObjectPtr CFdfAnnotation::Accept(IVisitor& visitor)
{
    // The static type of *this selects the Visit overload, so a copier handles FDF dictionaries
    // and XFDF elements differently without the caller testing which kind it holds.
    return visitor.Visit(*this);
}

CXfdfAnnotation::CXfdfAnnotation(XML::CElement* pElement) : m_pElement(pElement) {}

CXfdfAnnotation::~CXfdfAnnotation() = default;

int CXfdfAnnotation::GetPage()
{
    return PageOfElement(m_pElement.get());
}

PDF::CObjectPtr CXfdfAnnotation::Accept(IVisitor& visitor)
{
    return visitor.Visit(*this);
}

// ---------------------------------------------------------------------------------------
// Recognising a file

CFile::~CFile() = default;

// Chooses the reader from the first five bytes and opens it on the same stream. The result is
// empty for a missing or empty stream, an unknown header or a failed OnOpen, so a returned file
// has been opened successfully.
RUV::CObjectPtr<CFile> CFile::OpenFdf(RUV::CObjectPtr<TByteStream> const& pStream, RUV::IErrorContext* pErrorContext,
                                      bool bUpdate)
{
    if (!RUV::IsObjectAddress(pStream.get()))
        return RUV::CObjectPtr<CFile>();
    if (!pStream->Reset())
        return RUV::CObjectPtr<CFile>();
    unsigned char header[5] = {};
    uint64_t nRead = 0;
    // A stream may deliver fewer bytes than asked, for example 2 and then 3, so reading goes on
    // until the header is full. A count above the space left is treated like the end of the data
    // and is not added to nRead.
    while (nRead < sizeof header) {
        uint64_t const n = pStream->Read(header + nRead, sizeof header - nRead);
        if (n == 0 || n > sizeof header - nRead)
            break;
        nRead += n;
    }
    // The second Reset puts the stream back at its start, because the reader chosen below has to
    // see the header bytes again.
    if (nRead == 0 || !pStream->Reset())
        return RUV::CObjectPtr<CFile>();
    RUV::CObjectPtr<CFile> pFile;
    // The markers must stand at the very start and be complete; a shorter stream matches neither.
    if (nRead == sizeof header && std::memcmp(header, "%FDF-", sizeof header) == 0)
        pFile = new CFdfFile(pErrorContext);
    else if (nRead == sizeof header && std::memcmp(header, "<?xml", sizeof header) == 0)
        pFile = new CXfdfFile(pErrorContext);
    else
        return RUV::CObjectPtr<CFile>();
    if (!pFile->OnOpen(pStream.get(), bUpdate))
        return RUV::CObjectPtr<CFile>();
    return pFile;
}

// ---------------------------------------------------------------------------------------
// FDF files

CFdfFile::CFdfFile(RUV::IErrorContext* pErrorContext) : FDF::CFile(pErrorContext), PDF::CFile(pErrorContext) {}

CFdfFile::~CFdfFile()
{
    DeleteSeparationState();
}

bool CFdfFile::OnOpen(TByteStream* pStream, bool bUpdate)
{
    // Holds the stream for the whole call, so releasing the previous contents cannot destroy it
    // when the same stream is opened again.
    PDF::CByteStreamPtr const pKeep(pStream);
    ForgetPageIndex();
    ReleaseContents();
    m_xref.Clear();
    // With m_bCreated cleared, Close will not try to write a trailer for a file that is only read.
    m_bCreated = false;
    m_bMarkedOpen = false;
    if (!SetStream(pStream, bUpdate)) {
        // The class has two file bases; the cast names the PDF one as the context that receives
        // the error.
        RUV::IErrorContext::ReportError(static_cast<PDF::CFile*>(this), new PDF::CError(c_errOpen, 0));
        return false;
    }
    m_pParser = new PDF::CParser(this);
    m_nHeaderOffset = 0;
    m_version = RUV::CMajorMinorVersion(0, 0);
    m_bHeaderPresent = true;
    m_bSeparatorWritten = !bUpdate;
    m_nPlaceholderBudget = c_nPlaceholderBudget;
    if (!m_pParser->ParseHeader(true)) {
        Close();
        return false;
    }
    // An FDF file needs no cross-reference table: its objects are found by scanning.
    if (!RecoverXRefTable(false, true))
        return false;
    m_bMarkedOpen = true;
    if (!HasCatalog()) {
        Close();
        RUV::IErrorContext::ReportError(static_cast<PDF::CFile*>(this), new PDF::CError(c_errRoot, 0));
        return false;
    }
    return true;
}

bool CFdfFile::IsOpen() const
{
    return m_bMarkedOpen && m_pInput.IsValid();
}

// Gives an empty pointer when there is no root or its FDF entry is not a dictionary.
PDF::CObjectPtr CFdfFile::GetFdfDictionary()
{
    if (!RUV::IsObjectAddress(m_pRoot.get()))
        return PDF::CObjectPtr();
    PDF::CObjectPtr const pFdf = m_pRoot->GetEntry("FDF");
    return pFdf->IsDictionary() ? pFdf : PDF::CObjectPtr();
}

// The index remembers the array by address, and a later array could be allocated at the same
// address with the same size. OnOpen and Close therefore call this before they release the
// contents. No array has size -1, so the next listing rebuilds the index.
void CFdfFile::ForgetPageIndex() noexcept
{
    m_pageIndex.clear();
    m_pIndexedAnnots = nullptr;
    m_nIndexedCount = -1;
}

void CFdfFile::ListAnnotsForPage(int nPage, RUV::CObjectArray<CAnnotation*>& out)
{
    PDF::CObjectPtr const pAnnots = GetFdfDictionary()->GetEntry("Annots");
    if (!pAnnots->IsArray())
        return;
    int const nCount = pAnnots->GetSize();
    // The index is built on the first request and again when the array object or its size differs,
    // so going through all pages does not scan the whole array for each one.
    if (pAnnots.get() != m_pIndexedAnnots || nCount != m_nIndexedCount) {
        m_pageIndex.clear();
        for (int i = 0; i < nCount; ++i) {
            PDF::CObjectPtr const pAnnot = pAnnots->GetAt(i);
            // Pop-ups come along through the Popup entry of the annotation that owns them.
            if (!pAnnot->IsDictionary() || pAnnot->GetEntry("Subtype")->NameIs("Popup"))
                continue;
            // Positions in Annots are stored, not objects. Three annotations with Page 0, Page 2
            // and no Page give {1: [0, 2], 3: [1]}, which keeps the array's order within a page.
            // Those with an unusable Page gather under -1.
            m_pageIndex[PageOfDictionary(pAnnot)].push_back(i);
        }
        m_pIndexedAnnots = pAnnots.get();
        m_nIndexedCount = nCount;
    }
    auto const found = m_pageIndex.find(nPage);
    if (found == m_pageIndex.end())
        return;
    for (int const i : found->second) {
        RUV::CObjectPtr<CAnnotation> const pWrapper(new CFdfAnnotation(pAnnots->GetAt(i)));
        // pWrapper releases its reference at the end of each turn, so the code depends on out
        // holding one of its own.
        out.Add(pWrapper.get());
    }
}

void CFdfFile::CopyAnnotsForPage(int nPage, PDF::CDocument* pTarget, RUV::CObjectArray<PDF::CObject*>& out,
                                 TMadeAnnotations*)
{
    CCopier copier(pTarget, RUV::CObjectPtr<CFdfFile>(this));
    RUV::CObjectArray<CAnnotation*> annots;
    ListAnnotsForPage(nPage, annots);
    // An annotation whose copy comes back empty is skipped, so out can hold fewer objects than
    // were listed.
    for (int i = 0; i < annots.size(); ++i) {
        PDF::CObjectPtr const pCopy = annots[i]->Accept(copier);
        if (RUV::IsObjectAddress(pCopy.get()))
            out.Add(pCopy.get());
    }
}

// Succeeds whenever the FDF dictionary exists, even without an F entry. pFileSpec may be null when
// the caller needs only the result.
bool CFdfFile::GetFileSpec(PDF::CFileSpec* pFileSpec)
{
    PDF::CObjectPtr const pFdf = GetFdfDictionary();
    if (!RUV::IsObjectAddress(pFdf.get()))
        return false;
    if (pFileSpec)
        *pFileSpec = pFdf->GetEntry("F");
    return true;
}

char const* CFdfFile::GetFdfFileName() const
{
    return RUV::IsObjectAddress(m_pInput.get()) ? m_pInput->GetFileName() : nullptr;
}

char const* CFdfFile::GetFileName() const
{
    return PDF::CFile::GetFileName();
}

void CFdfFile::SetFileName(char const* szName)
{
    PDF::CFile::SetFileName(szName);
}

bool CFdfFile::Close()
{
    ForgetPageIndex();
    if (!RUV::IsObjectAddress(m_pInput.get())) {
        ReleaseContents();
        m_xref.Clear();
        m_bMarkedOpen = false;
        return false;
    }
    // Only a file written here gets a trailer; one that was read writes nothing. A
    // trailer that could not be written is reported as a failed close.
    bool bWritten = true;
    // Flushing has to come before ReleaseContents, which gives up the objects still to be written.
    // A failed flush changes the result, but the file is closed all the same.
    if (m_bCreated && HasUnwrittenChanges())
        bWritten = Flush();
    ReleaseContents();
    m_xref.Clear();
    m_bCreated = false;
    m_bMarkedOpen = false;
    return bWritten;
}

// ---------------------------------------------------------------------------------------
// XFDF files

CXfdfFile::CXfdfFile(RUV::IErrorContext* pErrorContext) : CFile(pErrorContext) {}

CXfdfFile::~CXfdfFile() = default;

bool CXfdfFile::OnOpen(TByteStream* pStream, bool)
{
    RUV::CObjectPtr<TByteStream> const pKeep(pStream);
    // Cleared before parsing, so that after a failed open FindTopElement and CopyAnnotsForPage
    // stop at the null namespace. The page index goes too, since it holds raw pointers to elements
    // of the previous document.
    m_pNamespace = nullptr;
    m_pageIndex.clear();
    m_bIndexed = false;
    m_pDocument = new XML::CDocument(pStream, nullptr, true, nullptr, nullptr);
    if (!m_pDocument->IsValid() || !m_pDocument->_GetDocumentElement()) {
        RUV_LOG_ERROR("XFDF file is not valid.");
        RUV::IErrorContext::ReportError(m_pErrorContext, new PDF::CError(c_errFdfFile, 0));
        return false;
    }
    // The lookups in FindTopElement take this URI object from the document itself, so it has to be
    // fetched anew for each document opened.
    m_pNamespace = m_pDocument->UriFromString(Text(c_szXfdfNamespace));
    m_pStream = pStream;
    return RUV::IsObjectAddress(m_pNamespace);
}

// Searches only the direct children of the root that are in the XFDF namespace and returns the
// first with this local name, or null. Deeper elements are not visited.
XML::CElement* CXfdfFile::FindTopElement(char const* szLocalName) const
{
    if (!RUV::IsObjectAddress(m_pNamespace) || !RUV::IsObjectAddress(m_pDocument.get()))
        return nullptr;
    XML::CElement* const pRoot = m_pDocument->_GetDocumentElement();
    if (!RUV::IsObjectAddress(pRoot))
        return nullptr;
    for (XML::CElement* pChild = pRoot->_GetFirstChildElement(m_pNamespace); RUV::IsObjectAddress(pChild);
         pChild = pChild->_GetNextSiblingElement(m_pNamespace)) {
        char const* const szName = pChild->_GetLocalNameUtf8();
        if (szName && std::strcmp(szName, szLocalName) == 0)
            return pChild;
    }
    return nullptr;
}

void CXfdfFile::ListAnnotsForPage(int nPage, RUV::CObjectArray<CAnnotation*>& out)
{
    XML::CElement* const pAnnots = FindTopElement("annots");
    if (!pAnnots)
        return;
    if (!m_bIndexed) {
        // Each element's page is read (and a bad one logged) once.
        m_pageIndex.clear();
        // Elements without a usable page are filed under -1, where no request for a real page
        // finds them. Once built, the index stays until the next OnOpen.
        for (XML::CElement* pChild = pAnnots->_GetFirstChildElement(); RUV::IsObjectAddress(pChild);
             pChild = pChild->_GetNextSiblingElement())
            m_pageIndex[PageOfElement(pChild)].push_back(pChild);
        m_bIndexed = true;
    }
    auto const found = m_pageIndex.find(nPage);
    if (found == m_pageIndex.end())
        return;
    for (XML::CElement* const pChild : found->second) {
        RUV::CObjectPtr<CAnnotation> const pWrapper(new CXfdfAnnotation(pChild));
        out.Add(pWrapper.get());
    }
}

void CXfdfFile::CopyAnnotsForPage(int nPage, PDF::CDocument* pTarget, RUV::CObjectArray<PDF::CObject*>& out,
                                  TMadeAnnotations* pMade)
{
    if (!RUV::IsObjectAddress(m_pNamespace))
        return;
    CCopier copier(pTarget);
    // Has to be set before the loop, so that it applies to every annotation the copier makes for
    // this page.
    copier.KeepMade(pMade);
    RUV::CObjectArray<CAnnotation*> annots;
    ListAnnotsForPage(nPage, annots);
    for (int i = 0; i < annots.size(); ++i) {
        PDF::CObjectPtr const pCopy = annots[i]->Accept(copier);
        if (RUV::IsObjectAddress(pCopy.get()))
            out.Add(pCopy.get());
    }
}

// XFDF files are only read here, so creating one is refused.
bool CXfdfFile::Create(TByteStream*)
{
    return false;
}

// There is nothing to write back. The document, stream and page index stay in place until the next
// OnOpen or destruction.
bool CXfdfFile::Close()
{
    return true;
}

bool CXfdfFile::GetFileSpec(PDF::CFileSpec* pFileSpec)
{
    XML::CElement* const pF = FindTopElement("f");
    unsigned short const* const szHref = pF ? pF->_GetAttributeText(Text(u"href")) : nullptr;
    // A missing f element, a missing href and an empty href all count as no file specification,
    // and pFileSpec is then left unchanged.
    if (!szHref || !szHref[0])
        return false;
    if (pFileSpec)
        pFileSpec->SetFileName(szHref, nullptr);
    return true;
}

char const* CXfdfFile::GetFdfFileName() const
{
    return RUV::IsObjectAddress(m_pStream.get()) ? m_pStream->GetFileName() : nullptr;
}

char const* CXfdfFile::GetFileName() const
{
    // A name set by the caller takes precedence over the stream's own.
    return m_fileName.empty() ? GetFdfFileName() : m_fileName.data();
}

void CXfdfFile::SetFileName(char const* szName)
{
    // Null or an empty name removes the set name, and GetFileName falls back to the stream's.
    m_fileName = szName ? szName : "";
}

} // namespace FDF
