// Separating the annotations of a document's pages into a new FDF file: the writing side
// of the FDF file and the copier that takes one annotation with its pop-up, parent and
// in-reply-to annotations, without their page links and (but for stamps) appearances.
#include <rudadu/fdf/fdffile.h>

#include <rudadu/document/pdffilespec.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdfparser.h>
#include <rudadu/syntax/pdfserializer.h>

#include <duzuru/core/ruvlog.h>

#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace FDF {

namespace {

// Create reports this one code for a refused stream, a missing generator and a failed flush alike,
// so the code alone does not tell a caller which step went wrong.
constexpr TPDFErrorCode c_errCreate = 0x80410102u;

// The annotation subtypes an FDF file carries.
constexpr char const* c_aszSupported[] = {"Text",      "Highlight", "FreeText", "Line",      "Square",
                                          "Circle",    "Polygon",   "PolyLine", "Underline", "Squiggly",
                                          "StrikeOut", "Stamp",     "Caret",    "Ink"};

// The match is exact and minds case: "Highlight" passes, while "highlight", "Link" and "Popup" do
// not. A pop-up therefore never enters the output as a choice of its own; it comes along with the
// annotation that owns it.
bool IsSupported(PDF::CObjectPtr const& pAnnot)
{
    char const* const szSubtype = pAnnot->GetEntry("Subtype")->GetName();
    // A Subtype that yields no name counts as unsupported, which also keeps a null pointer out of
    // strcmp.
    if (!szSubtype)
        return false;
    for (char const* sz : c_aszSupported)
        if (std::strcmp(sz, szSubtype) == 0)
            return true;
    return false;
}

PDF::CObjectPtr Integer(int n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}

} // namespace

// ---------------------------------------------------------------------------------------
// The annotation copier

CAnnotCopier::CAnnotCopier(PDF::CFile* pInput, PDF::CFile* pOutput, PDF::TObjStmCategory category)
    : PDF::CObjectCopier(pInput, pOutput, category)
{
    // Copies are written by the separation once their page links are gone.
    SetStore(false);
}

CAnnotCopier::~CAnnotCopier() = default;

// Copies one annotation with the annotation rules switched on for its own keys. The traversal
// comes back through OnDictionaryElement, which reads the two flags and calls this method again
// for linked annotations. Both flags are therefore saved first and put back at the end, so that
// the outer annotation goes on under its own rules.
PDF::CObjectPtr CAnnotCopier::CopyAnnot(PDF::CObjectPtr const& pAnnot)
{
    bool const bWasAnnotLevel = m_bAnnotLevel;
    bool const bWasStamp = m_bStamp;
    m_bAnnotLevel = true;
    // Judged anew for each annotation: when a Text note replies to a Stamp, the stamp reached
    // through IRT keeps its AP while the note loses its own.
    m_bStamp = pAnnot->GetEntry("Subtype")->NameIs("Stamp");
    // Recorded before the traversal, because OnDeferred uses the number to recognise an annotation
    // whose copying was put off. A direct object has no number and cannot be recorded.
    if (pAnnot->IsReference() && pAnnot->GetObjNumber() > 0)
        m_annotSources.insert(pAnnot->GetObjNumber());
    PDF::CObjectPtr const pCopy = OnTraverse(pAnnot);
    // A copy met before, or one still being made further up, is stripped there.
    if (!pCopy->IsLocked())
        StripPageLinks(pCopy, m_bStamp);
    m_bAnnotLevel = bWasAnnotLevel;
    m_bStamp = bWasStamp;
    return pCopy;
}

// Copies an object as ordinary data. With both flags cleared, keys such as P or AP inside it are
// not filtered; afterwards the flags return to what a surrounding annotation copy had set.
PDF::CObjectPtr CAnnotCopier::Traverse(PDF::CObjectPtr const& pObject)
{
    bool const bWasAnnotLevel = m_bAnnotLevel;
    bool const bWasStamp = m_bStamp;
    m_bAnnotLevel = false;
    m_bStamp = false;
    PDF::CObjectPtr const pCopy = OnTraverse(pObject);
    m_bAnnotLevel = bWasAnnotLevel;
    m_bStamp = bWasStamp;
    return pCopy;
}

// Removes from a finished copy the same keys that OnDictionaryElement refuses during the
// traversal. The two lists, with the exception for stamps, have to be changed together.
void CAnnotCopier::StripPageLinks(PDF::CObjectPtr const& pCopy, bool bStamp)
{
    if (!pCopy->IsDictionary())
        return;
    // The copier adds the keys it dropped with empty values.
    pCopy->DeleteEntry("P");
    pCopy->DeleteEntry("Page");
    if (!bStamp)
        pCopy->DeleteEntry("AP");
}

// Decides key by key what enters the copy of an annotation: an empty pointer for a dropped key, an
// annotation copy for a linked annotation, and the base copier's result for everything else.
PDF::CObjectPtr CAnnotCopier::OnDictionaryElement(char const* szKey, PDF::CObjectPtr const& pValue)
{
    if (!m_bAnnotLevel)
        return PDF::CObjectCopier::OnDictionaryElement(szKey, pValue);
    if (std::strcmp(szKey, "P") == 0 || std::strcmp(szKey, "Page") == 0)
        return PDF::CObjectPtr();
    if (std::strcmp(szKey, "AP") == 0 && !m_bStamp)
        return PDF::CObjectPtr();
    // Linked annotations go through CopyAnnot so that they lose their page links too. Copied as
    // plain values, they would lead through their own P to the source page and all that hangs on
    // it.
    if (std::strcmp(szKey, "Popup") == 0 || std::strcmp(szKey, "Parent") == 0 || std::strcmp(szKey, "IRT") == 0)
        return CopyAnnot(pValue);
    // Below this key the dictionaries are no longer the annotation itself, so a P or Page key
    // found there is ordinary data and is kept. The flag was true on the way in, hence the plain
    // reset to true afterwards.
    m_bAnnotLevel = false;
    PDF::CObjectPtr const pCopy = PDF::CObjectCopier::OnDictionaryElement(szKey, pValue);
    m_bAnnotLevel = true;
    return pCopy;
}

void CAnnotCopier::OnDeferred(PDF::CObjectPtr const& pSource, PDF::CObjectPtr const& pOutput)
{
    // An annotation reached through Popup, Parent or IRT too deep for the stack is still
    // copied as an annotation.
    if (m_annotSources.count(pSource->GetObjNumber()) == 0) {
        PDF::CObjectCopier::OnDeferred(pSource, pOutput);
        return;
    }
    // The flags now set may belong to another annotation or to none, so they are worked out again
    // from the source object, as CopyAnnot does.
    bool const bWasAnnotLevel = m_bAnnotLevel;
    bool const bWasStamp = m_bStamp;
    m_bAnnotLevel = true;
    m_bStamp = pSource->GetEntry("Subtype")->NameIs("Stamp");
    PDF::CObjectCopier::OnDeferred(pSource, pOutput);
    // The entries arrive during the base call, so the stripping has to follow it.
    StripPageLinks(pOutput, m_bStamp);
    m_bAnnotLevel = bWasAnnotLevel;
    m_bStamp = bWasStamp;
}

// ---------------------------------------------------------------------------------------
// Writing an FDF file

bool CFdfFile::Create(TByteStream* pOutput)
{
    // Holds a reference until the function returns, so that the stream outlives the
    // ReleaseContents calls on the way.
    PDF::CByteStreamPtr const pKeep(pOutput);
    // The copier of a running separation writes into this file, so it goes before the contents it
    // refers to.
    DeleteSeparationState();
    ReleaseContents();
    m_xref.Clear();
    // Both flags stay false on each failing path and turn true only after the header has been
    // flushed.
    m_bCreated = false;
    m_bMarkedOpen = false;
    if (!SetStream(pOutput, true)) {
        RUV::IErrorContext::ReportError(static_cast<PDF::CFile*>(this), new PDF::CError(c_errCreate, 0));
        return false;
    }
    m_pParser = new PDF::CParser(this);
    m_xref.Clear();
    m_candidates.Clear();
    m_xrefType = eXRefNone;
    m_nLastXRefOffset = 0;
    m_bWriteCompressed = false;
    // The header text below spells 1.2 with its own literals; the two have to be changed together.
    m_version = RUV::CMajorMinorVersion(1, 2);
    PDF::CGenerator* const pGenerator = GetGenerator();
    if (!pGenerator) {
        ReleaseContents();
        RUV::IErrorContext::ReportError(static_cast<PDF::CFile*>(this), new PDF::CError(c_errCreate, 0));
        return false;
    }
    // The FDF header stands in for the PDF one the generator would write.
    MarkOutputPending();
    RUV::CBufferedOutputStream* const pOut = pGenerator->GetOutput();
    // The header goes to the present end of the stream, and its offset is remembered, so it need
    // not be 0.
    long long const nStart = pOut->GetLength();
    pOut->Seek(nStart);
    m_nHeaderOffset = nStart;
    // The text takes 15 characters and a terminator. Its second line is a PDF comment of four
    // bytes above 127, the usual hint to transfer programs that the file is binary.
    char szHeader[32];
    std::snprintf(szHeader, sizeof szHeader, "%%FDF-%d.%d\n%%\342\343\317\323\n", 1, 2);
    pGenerator->WriteRaw(szHeader);
    m_writtenHeaderVersion = m_version;
    m_bHeaderPresent = true;
    m_bSeparatorWritten = true;
    // Flushing at once lets an output that cannot be written fail here rather than during the
    // separation.
    if (!pOut->Flush()) {
        ReleaseContents();
        RUV::IErrorContext::ReportError(static_cast<PDF::CFile*>(this), new PDF::CError(c_errCreate, 0));
        return false;
    }
    m_bCreated = true;
    m_bMarkedOpen = true;
    return true;
}

// ---------------------------------------------------------------------------------------
// Separation

void CFdfFile::DeleteSeparationState() noexcept
{
    // Each pointer is cleared after its delete, so the call can be repeated. The source document
    // is not owned and is merely forgotten.
    delete m_pSepPageTree;
    m_pSepPageTree = nullptr;
    delete m_pSepCopier;
    m_pSepCopier = nullptr;
    m_pSepAnnots = PDF::CObjectPtr();
    m_pSepDocument = nullptr;
    m_bSepRemove = false;
}

// Sets up a separation: a copier from the source file into this one, an array that gathers the
// copies across pages, and a page tree for finding pages by number. The arguments are checked
// first, so a refused call leaves an earlier separation untouched. The source document is not
// owned and must outlive the separation.
bool CFdfFile::StartSeparateAnnotations(PDF::CDocument* pSource, bool bRemove)
{
    if (!pSource || !pSource->GetFile() || !IsOpen())
        return false;
    DeleteSeparationState();
    m_pSepDocument = pSource;
    m_pSepCopier = new CAnnotCopier(pSource->GetFile(), this, PDF::eObjStmCategoryNone);
    m_pSepAnnots = new PDF::CArrayObject();
    m_pSepPageTree = new PDF::CBTree(pSource->GetFile(), pSource, pSource, nullptr);
    m_bSepRemove = bRemove;
    return true;
}

// Copies the supported annotations of one page. nPage counts from 1, the entries of pIndices are
// positions in the page's Annots array from 0, and a null pIndices takes all of them. A page
// without annotations is a success; false means that no separation was started.
bool CFdfFile::SeparateAnnotationsFromPage(PDF::CObjectPtr const& pPageObject, int nPage,
                                           RUV::CBasicArray<int> const* pIndices)
{
    if (!m_pSepDocument || !m_pSepCopier || !RUV::IsObjectAddress(m_pSepAnnots.get()) || !m_pSepPageTree)
        return false;
    PDF::CObjectPtr const pPage =
        RUV::IsObjectAddress(pPageObject.get()) ? pPageObject : m_pSepPageTree->GetPage(nPage);
    PDF::CObjectPtr const pPageAnnots = pPage->GetEntry("Annots");
    if (!pPage->IsDictionary() || !pPageAnnots->IsArray())
        return true;

    // The array keeps growing from page to page; this marks where the present page begins for the
    // store below.
    int const nFirstNew = m_pSepAnnots->GetSize();
    // What leaves the page with the remove flag: objects by number, direct ones by index.
    std::unordered_set<int> removeNumbers;
    std::unordered_set<int> removeIndices;
    // As a set, an index listed twice still copies its annotation once, and one beyond the array
    // matches nothing.
    std::unordered_set<int> listed;
    if (pIndices)
        for (int k = 0; k < pIndices->size(); ++k)
            listed.insert((*pIndices)[k]);
    int const nCount = pPageAnnots->GetSize();
    for (int j = 0; j < nCount; ++j) {
        if (pIndices && listed.count(j) == 0)
            continue;
        PDF::CObjectPtr const pAnnot = pPageAnnots->GetAt(j);
        if (!pAnnot->IsDictionary() || !IsSupported(pAnnot)) {
            RUV_LOG_INFO("Annotation with index {:d} on page {:d} are dropped.", j, nPage);
            continue;
        }
        PDF::CObjectPtr pCopy = m_pSepCopier->CopyAnnot(pAnnot);
        if (!pCopy->IsDictionary())
            continue;
        // Every entry of the FDF's Annots is an indirect object.
        if (!pCopy->IsReference()) {
            PDF::CObjectPtr const pIndirect = CreateObject(0, 0, PDF::eObjStmCategoryNone);
            if (!RUV::IsObjectAddress(pIndirect.get()))
                continue;
            pIndirect->SetValueObject(pCopy);
            pCopy = pIndirect;
        }
        // Page in an FDF annotation counts from 0: the third page is written as 2.
        int const nPageIndex = nPage - 1;
        // CopyAnnot has already copied the pop-up; here it becomes an entry of its own, on the
        // same page and ahead of its owner.
        PDF::CObjectPtr const pPopupCopy = pCopy->GetEntry("Popup");
        if (pPopupCopy->IsDictionary()) {
            pPopupCopy->AddEntry("Page", Integer(nPageIndex));
            m_pSepAnnots->Add(pPopupCopy);
        }
        pCopy->AddEntry("Page", Integer(nPageIndex));
        m_pSepAnnots->Add(pCopy);
        // Removal is only noted here. Deleting at once would shift the positions that this loop
        // and pIndices still use.
        if (m_bSepRemove) {
            if (pAnnot->IsReference() && pAnnot->GetObjNumber() > 0)
                removeNumbers.insert(pAnnot->GetObjNumber());
            else
                removeIndices.insert(j);
            // The pop-up may be listed in the same Annots array, and it has to leave together with
            // its owner.
            PDF::CObjectPtr const pPopup = pAnnot->GetEntry("Popup");
            if (pPopup->IsReference() && pPopup->GetObjNumber() > 0)
                removeNumbers.insert(pPopup->GetObjNumber());
        }
    }

    // The copier leaves its copies unstored, so this writes them, now that Page has been set.
    for (int i = nFirstNew; i < m_pSepAnnots->GetSize(); ++i)
        m_pSepAnnots->GetAt(i)->Store(true);

    if (m_bSepRemove && (!removeNumbers.empty() || !removeIndices.empty())) {
        // Walking from the back keeps the recorded positions valid: with 1 and 3 to go, 3 is
        // deleted first and 1 still names the same entry.
        for (int j = pPageAnnots->GetSize() - 1; j >= 0; --j) {
            PDF::CObjectPtr const pEntry = pPageAnnots->GetAt(j);
            int const nNumber = pEntry->IsReference() ? pEntry->GetObjNumber() : 0;
            if ((nNumber > 0 && removeNumbers.count(nNumber) != 0) || (nNumber == 0 && removeIndices.count(j) != 0))
                pPageAnnots->Delete(j);
        }
        // A page left without annotations loses the key instead of keeping an empty array.
        if (pPageAnnots->GetSize() > 0)
            pPage->AddEntry("Annots", pPageAnnots);
        else
            pPage->DeleteEntry("Annots");
    }
    return true;
}

// Builds the FDF dictionary from the gathered annotations, the source's file name and its two
// identifiers, and stores it under a new catalog that becomes the root. It has to run after the
// last page, and gives false when no separation was started or the catalog cannot be made or
// stored.
bool CFdfFile::EndSeparateAnnotations()
{
    if (!m_pSepDocument || !RUV::IsObjectAddress(m_pSepAnnots.get()))
        return false;
    PDF::CFile* const pSourceFile = m_pSepDocument->GetFile();
    char const* const szName = pSourceFile ? pSourceFile->GetFileName() : nullptr;
    PDF::CTextString const name(PDF::LocalToUTF16(szName ? szName : "").data());
    PDF::CObjectPtr const pName(new PDF::CStringObject(name));
    PDF::CObjectPtr const pID(new PDF::CArrayObject());
    for (int i = 0; i < 2; ++i)
        pID->Add(PDF::CObjectPtr(new PDF::CStringObject(pSourceFile ? pSourceFile->GetIdentifier(i) : PDF::CString())));
    PDF::CObjectPtr const pFdf(new PDF::CDictionaryObject());
    pFdf->AddEntry("Annots", m_pSepAnnots);
    pFdf->AddEntry("F", pName);
    pFdf->AddEntry("ID", pID);

    PDF::CObjectPtr const pCatalog = CreateObject(0, 0, PDF::eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pCatalog.get()))
        return false;
    SetRootObject(pCatalog);
    pCatalog->AddEntry("FDF", pFdf);
    return pCatalog->Store(true);
}

// Runs the start, page and end steps over all pages of the source. The remove flag is off, so the
// source pages keep their annotations.
bool CFdfFile::SeparateAnnotations(PDF::CFile*, PDF::CDocument* pSource, TAnnotSelection const* pSelection)
{
    if (!StartSeparateAnnotations(pSource, false))
        return false;
    int const nPages = m_pSepPageTree->GetPageCount();
    for (int nPage = 1; nPage <= nPages; ++nPage) {
        RUV::CBasicArray<int> const* const pIndices = pSelection ? pSelection->GetEntry(nPage) : nullptr;
        if (!SeparateAnnotationsFromPage(PDF::CObjectPtr(), nPage, pIndices))
            return false;
    }
    EndSeparateAnnotations();
    return true;
}

} // namespace FDF
