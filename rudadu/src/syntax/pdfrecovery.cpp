// Rebuilding the cross-reference information of a damaged file by scanning its input.
#include <rudadu/syntax/pdffile.h>

#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobjectstream.h>
#include <rudadu/syntax/pdfparser.h>
#include <rudadu/syntax/pdfscanner.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errTrailer = 0x8041010Eu;
constexpr TPDFErrorCode c_errRoot = 0x8041010Fu;

// Object numbers the scan accepts.
constexpr long long c_nMaxScannedObjNumber = 9999999;

struct SToken {
    int nKind = CScanner::eTokenInvalid;
    long long nValue = 0;
    long long nPosition = 0;
};

struct SObjectRef {
    int nObjNumber;
    int nGenNumber;
};

// Keeps the scanner's token, position and position recording for a scope.
class CScannerStateScope {
public:
    explicit CScannerStateScope(CScanner& scanner) : m_scanner(scanner), m_bRecord(scanner.IsRecordingPosition())
    {
        scanner.Save(m_state);
    }
    ~CScannerStateScope()
    {
        m_scanner.SetRecordPosition(m_bRecord);
        m_scanner.Restore(m_state);
    }
    CScannerStateScope(CScannerStateScope const&) = delete;
    CScannerStateScope& operator=(CScannerStateScope const&) = delete;

private:
    CScanner& m_scanner;
    CScanner::CScannerState m_state;
    bool m_bRecord;
};


// The pages a file still holds, for a page tree made anew after its own was lost with the
// end of the file: the page objects the table knows, ordered by the page tree nodes that
// are left, else by object number; a linearized file's first page (its parameters name
// it, the page tree coming last) comes first.
std::vector<CObjectPtr> FindPages(CFile& file)
{
    constexpr int c_nMaxParents = 64;
    constexpr size_t c_nMaxVisited = 1 << 20;
    CXRefTable& xref = file.GetXRefTable();
    struct SPage {
        CObjectPtr pPage;
        int nTop;    // object number of the highest tree node left above it, else its own
        size_t nAt;  // its place under that node
    };
    std::vector<SPage> pages;
    int nFirstPage = 0;
    int const nCount = xref.GetCount();
    for (int n = xref.GetNextEntryNumber(1); n > 0 && n < nCount; n = xref.GetNextEntryNumber(n + 1)) {
        CXRefTable::CEntry const& entry = xref.GetEntry(n);
        bool const bCompressed = entry.m_type == CXRefTable::eCompressed;
        if (!bCompressed && !(entry.m_type == CXRefTable::eInUse && entry.m_nOffset >= 0))
            continue;
        CObjectPtr const pObject = xref.GetEntry(n, bCompressed ? 0 : entry.m_nGeneration);
        if (!RUV::IsObjectAddress(pObject.get()))
            continue;
        if (pObject->IsDictionary() && !pObject->IsStream() && pObject->GetEntry("Type")->NameIs("Page")) {
            pages.push_back({pObject, n, 0});
            continue;
        }
        if (pObject->IsDictionary() && !pObject->IsStream() && pObject->GetEntry("Linearized")->IsNumber()) {
            CObjectPtr const pFirst = pObject->GetEntry("O");
            if (pFirst->IsInteger() && nFirstPage == 0)
                nFirstPage = pFirst->GetIntegerValue();
        }
        pObject->Unload();
    }
    // The place of each page under the highest node above it that is left: kids in order,
    // depth first; each such node is walked once, and the walks together are bounded.
    std::unordered_map<int, std::pair<int, size_t>> places; // page number: (node, place)
    std::unordered_set<int> walked;
    size_t nVisited = 0;
    for (SPage& page : pages) {
        CObjectPtr pTop;
        CObjectPtr pParent = page.pPage->GetEntry("Parent");
        for (int nDepth = 0; nDepth < c_nMaxParents && pParent->IsDictionary() && pParent->GetObjNumber() > 0;
             ++nDepth) {
            pTop = pParent;
            pParent = pParent->GetEntry("Parent");
        }
        if (!pTop)
            continue;
        int const nTop = pTop->GetObjNumber();
        if (walked.insert(nTop).second) {
            size_t nAt = 0;
            std::vector<std::pair<CObjectPtr, int>> stack{{pTop, 0}};
            while (!stack.empty() && nVisited < c_nMaxVisited) {
                CObjectPtr const pKids = stack.back().first->GetEntry("Kids");
                int const nKid = stack.back().second++;
                if (!pKids->IsArray() || nKid >= pKids->GetSize() || stack.size() > c_nMaxParents) {
                    stack.pop_back();
                    continue;
                }
                CObjectPtr const pKid = pKids->GetAt(nKid);
                ++nVisited;
                if (!pKid->IsDictionary() || pKid->GetObjNumber() <= 0)
                    continue;
                if (pKid->GetEntry("Type")->NameIs("Page"))
                    places.emplace(pKid->GetObjNumber(), std::make_pair(nTop, nAt++));
                else
                    stack.emplace_back(pKid, 0);
            }
        }
        auto const found = places.find(page.pPage->GetObjNumber());
        if (found != places.end() && found->second.first == nTop) {
            page.nTop = nTop;
            page.nAt = found->second.second;
        }
    }
    std::stable_sort(pages.begin(), pages.end(), [nFirstPage](SPage const& a, SPage const& b) {
        bool const bFirstA = a.pPage->GetObjNumber() == nFirstPage;
        bool const bFirstB = b.pPage->GetObjNumber() == nFirstPage;
        if (bFirstA != bFirstB)
            return bFirstA;
        return a.nTop != b.nTop ? a.nTop < b.nTop : a.nAt < b.nAt;
    });
    std::vector<CObjectPtr> out;
    out.reserve(pages.size());
    for (SPage& page : pages)
        out.push_back(page.pPage);
    return out;
}

// A page tree over the pages found, each page keeping what it inherited from the nodes
// that are left. Empty when there is no page.
CObjectPtr MakePageTree(CFile& file)
{
    // Attributes a page may inherit from the tree it has lost.
    static char const* const s_aszInherited[] = {"Resources", "MediaBox", "CropBox", "Rotate"};
    constexpr int c_nMaxParents = 64;
    std::vector<CObjectPtr> const pages = FindPages(file);
    if (pages.empty())
        return CObjectPtr();
    CObjectPtr const pTree = file.CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pTree.get()))
        return CObjectPtr();
    CObjectPtr const pKids(new CArrayObject());
    for (CObjectPtr const& pPage : pages) {
        CObjectPtr pParent = pPage->GetEntry("Parent");
        for (int nDepth = 0; nDepth < c_nMaxParents && pParent->IsDictionary(); ++nDepth) {
            for (char const* szKey : s_aszInherited) {
                CObjectPtr const pValue = pParent->GetEntry(szKey);
                if (RUV::IsObjectAddress(pValue.get()) && !RUV::IsObjectAddress(pPage->GetEntry(szKey).get()))
                    pPage->AddEntry(szKey, pValue);
            }
            pParent = pParent->GetEntry("Parent");
        }
        pPage->AddEntry("Parent", pTree);
        pKids->Add(pPage);
    }
    CObjectPtr const pNode(new CDictionaryObject());
    pNode->AddEntry("Type", CObjectPtr(new CNameObject("Pages")));
    pNode->AddEntry("Kids", pKids);
    pNode->AddEntry("Count", CObjectPtr(new CIntegerObject(static_cast<int>(pages.size()))));
    pTree->SetValueObject(pNode);
    RUV_LOG_ERROR("No page tree found: a new one over the {:d} pages found.", static_cast<int>(pages.size()));
    return pTree;
}

// After a full rebuild that found no catalog (a file cut before its end, where most
// writers put the catalog and the page tree): a new catalog over a new page tree of the
// page objects that are left. Empty when there is no page.
CObjectPtr MakeCatalogOfPages(CFile& file)
{
    CObjectPtr const pTree = MakePageTree(file);
    if (!pTree)
        return CObjectPtr();
    CObjectPtr const pCatalog = file.CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pCatalog.get()))
        return CObjectPtr();
    CObjectPtr const pRoot(new CDictionaryObject());
    pRoot->AddEntry("Type", CObjectPtr(new CNameObject("Catalog")));
    pRoot->AddEntry("Pages", pTree);
    pCatalog->SetValueObject(pRoot);
    RUV_LOG_ERROR("No catalog found: a new one over the page tree made.");
    return pCatalog;
}

} // namespace

void CFile::ResolveAgain(CObjectPtr& pObject)
{
    if (!pObject->IsReference() || pObject->GetFile() != this)
        return;
    int const n = pObject->GetObjNumber();
    if (n <= 0)
        return;
    if (m_xref.GetEntry(n).m_pObject == pObject.get())
        return;
    pObject = m_xref.GetEntry(n, pObject->GetGenNumber());
}

void CFile::IndexRecoveredObjectStreams()
{
    // Streams read before (perhaps before the file was authenticated) read their index again.
    for (int i = 0; i < m_objectStreams.size(); ++i)
        m_objectStreams[i]->Unload();
    for (int k = 0; k < m_recoveredObjStms.size(); ++k) {
        int const nStream = m_recoveredObjStms[k];
        CXRefTable::CEntry const& streamEntry = m_xref.GetEntry(nStream);
        if (streamEntry.m_type != CXRefTable::eInUse)
            continue;
        CObjectPtr const pObject = m_xref.GetEntry(nStream, streamEntry.m_nGeneration);
        if (!RUV::IsObjectAddress(pObject.get()))
            continue;
        CObjectStream stream(pObject);
        if (!stream.Load())
            continue;
        for (int i = stream.GetBegin(); i != stream.GetEnd(); i = stream.GetNext(i)) {
            int const n = stream.GetEntryObjNumber(i);
            if (n < 1 || n > c_nMaxScannedObjNumber || n == nStream)
                continue;
            // Objects found at an offset keep it; an object stream found later in the file
            // replaces what an earlier one said.
            CXRefTable::CEntry const& entry = m_xref.GetEntry(n);
            if (entry.m_type == CXRefTable::eFree || entry.m_type == CXRefTable::eCompressed ||
                (entry.m_type == CXRefTable::eInUse && entry.m_nOffset == -1))
                m_xref.AddNewEntry(n, 0, 0, nStream, i);
        }
        stream.Unload();
    }
}

void CFile::TakeTrailerValues(CObjectPtr const& pDictionary)
{
    // The last trailer in the file wins, key by key.
    m_pTrailer = pDictionary;
    CObjectPtr const pRoot = pDictionary->GetEntry("Root");
    if (RUV::IsObjectAddress(pRoot.get()))
        m_pRoot = pRoot;
    CObjectPtr const pEncrypt = pDictionary->GetEntry("Encrypt");
    if (RUV::IsObjectAddress(pEncrypt.get()))
        m_pEncrypt = pEncrypt;
    CObjectPtr const pInfo = pDictionary->GetEntry("Info");
    if (RUV::IsObjectAddress(pInfo.get()))
        m_pInfo = pInfo;
    CObjectPtr const pID = pDictionary->GetEntry("ID");
    if (pID->IsArray() && pID->GetSize() == 2) {
        m_aID[0] = pID->GetAt(0)->GetStringValue();
        m_aID[1] = pID->GetAt(1)->GetStringValue();
    }
}


bool CFile::RecoverXRefTable(bool bKeepTable, bool bRequireRoot)
{
    RUV_LOG_ERROR("Recover XRef table.");
    m_bRebuilt = true;
    // What failed to read before may be found now.
    ++m_nReadEpoch;
    if (!m_pParser)
        return false;
    CParser& parser = *m_pParser;
    CScanner& scanner = *parser.GetScanner();
    bool bTrailer = false;
    bool bMadeRoot = false;
    {
        CScannerStateScope const callerState(scanner);
        if (!bKeepTable) {
            m_bTableValid = false;
            m_xref.Clear();
            m_nHeaderOffset = 0;
            m_bFullRebuild = true;
            m_recoveredObjStms.Clear();
        }
        m_candidates.Clear();
        CXRefTable& target = bKeepTable ? m_candidates : m_xref;
        scanner.SetBegin();
        scanner.SetRecordPosition(true);

        // What the scan finds besides object headers: objects whose dictionary says
        // /Type /XRef (their dictionaries stand in for trailers when a file has no other),
        // /Type /ObjStm (their objects are entered too) and /Type /Catalog.
        std::vector<SObjectRef> xrefStreams;
        SObjectRef catalog{0, 0};
        SObjectRef open{0, 0};
        bool bTypeKey = false;

        SToken older;
        SToken last;
        bool bNext = true;
        long long nFurthest = 0;
        for (;;) {
            if (bNext && !scanner.GetToken())
                break;
            bNext = true;
            int const nKind = scanner.GetTokenKind();
            if (nKind == CScanner::eTokenEOF)
                break;
            SToken const current{nKind, scanner.GetIntegerValue(), scanner.GetTokenPosition()};
            bool bName = false;
            switch (nKind) {
            case CScanner::eTokenStream:
                // Stream data is never tokenized: an object header inside it is no header.
                scanner.ScanToStartOfStream();
                scanner.ScanToEndOfStream();
                break;
            case CScanner::eTokenTrailer: {
                parser.GetToken();
                CObjectPtr const pDictionary = parser.ParseDictionary();
                bNext = false;
                if (bRequireRoot && pDictionary->IsDictionary()) {
                    // Its values may be references whose loading moves the scanner: the
                    // scan goes on right after the dictionary, or it would run again over
                    // what it has read.
                    CScannerStateScope const after(scanner);
                    TakeTrailerValues(pDictionary);
                    bTrailer = true;
                }
                break;
            }
            case CScanner::eTokenObj: {
                if (older.nKind != CScanner::eTokenInteger || last.nKind != CScanner::eTokenInteger)
                    break;
                long long const nObj = older.nValue;
                long long const nGen = last.nValue;
                if (nObj < 1 || nObj > c_nMaxScannedObjNumber || nGen < 0 || nGen > 65535)
                    break;
                int const n = static_cast<int>(nObj);
                int const g = static_cast<int>(nGen);
                open = SObjectRef{n, g};
                long long const nOffset = older.nPosition - m_nHeaderOffset;
                CXRefTable::CEntry const& entry = m_xref.GetEntry(n);
                if (!bKeepTable || entry.m_type == CXRefTable::eFree) {
                    // The newest copy in the file wins.
                    target.AddNewEntry(n, g, nOffset, -1, -1);
                    break;
                }
                long long const nRecorded = entry.m_type == CXRefTable::eInUse ? entry.m_nOffset : 0;
                if (nRecorded == nOffset)
                    break;
                CIndirectObject* pObject = entry.m_pObject;
                if (pObject && pObject->Tell() < 0 && pObject->IsLoaded())
                    break;
                bool bRight = false;
                {
                    CScannerStateScope const probe(scanner);
                    if (nRecorded == 0) {
                        CObjectPtr const pTableObject = m_xref.GetEntry(n, g);
                        auto* pIndirect = static_cast<CIndirectObject*>(pTableObject.get());
                        bRight = RUV::IsObjectAddress(pIndirect) && (pIndirect->IsLoaded() || LoadObject(pTableObject));
                    } else if (nRecorded > 0 && parser.SeekRaw(m_nHeaderOffset + nRecorded)) {
                        bRight = scanner.GetToken() && scanner.GetTokenKind() == CScanner::eTokenInteger &&
                                 scanner.GetIntegerValue() == nObj && scanner.GetToken() &&
                                 scanner.GetTokenKind() == CScanner::eTokenInteger && scanner.GetToken() &&
                                 scanner.GetTokenKind() == CScanner::eTokenObj;
                    }
                }
                if (!bRight)
                    m_candidates.AddNewEntry(n, g, nOffset, -1, -1);
                break;
            }
            case CScanner::eTokenEndObj:
                open = SObjectRef{0, 0};
                break;
            case CScanner::eTokenName: {
                bName = true;
                char const* szName = scanner.GetText();
                if (bTypeKey && open.nObjNumber > 0) {
                    if (std::strcmp(szName, "XRef") == 0)
                        xrefStreams.push_back(open);
                    else if (std::strcmp(szName, "ObjStm") == 0 && !bKeepTable)
                        m_recoveredObjStms.push_back(open.nObjNumber);
                    else if (std::strcmp(szName, "Catalog") == 0)
                        catalog = open;
                }
                bTypeKey = std::strcmp(szName, "Type") == 0;
                break;
            }
            default:
                break;
            }
            if (!bName)
                bTypeKey = false;
            older = last;
            last = current;
            // One pass over the input: whatever a step read on the way, the scan never
            // goes back over what it has passed.
            long long const nAfter = parser.TellRaw();
            if (nAfter < nFurthest) {
                RUV_LOG_ERROR("The recovery scan went back from {:d} to {:d}.", nFurthest, nAfter);
                if (!parser.SeekRaw(nFurthest))
                    break;
                bNext = true;
            } else {
                nFurthest = nAfter;
            }
        }

        if (!bKeepTable) {
            IndexRecoveredObjectStreams();
            ResolveAgain(m_pRoot);
            ResolveAgain(m_pInfo);
            ResolveAgain(m_pEncrypt);
        }
        if (bRequireRoot && !bTrailer) {
            // A file whose only cross-reference data was a stream has no "trailer": the
            // dictionaries of its cross-reference streams hold the trailer values.
            for (SObjectRef const& ref : xrefStreams) {
                CObjectPtr const pStream = m_xref.GetEntry(ref.nObjNumber, ref.nGenNumber);
                if (!pStream->IsDictionary() || !pStream->GetEntry("Type")->NameIs("XRef"))
                    continue;
                TakeTrailerValues(pStream->GetValueObject());
                bTrailer = true;
            }
        }
        int const nRoot = m_pRoot->GetObjNumber();
        bool const bRoot = m_pRoot->IsReference() && nRoot >= 1 && nRoot < m_xref.GetCount() && HasCatalog();
        if (bRequireRoot && !bRoot && catalog.nObjNumber > 0) {
            // No trailer names a usable catalog: take the last one the scan met.
            CObjectPtr const pCatalog = m_xref.GetEntry(catalog.nObjNumber, catalog.nGenNumber);
            if (pCatalog->IsDictionary()) {
                m_pRoot = pCatalog;
                if (!m_pTrailer->IsDictionary())
                    m_pTrailer = new CDictionaryObject();
                if (m_pTrailer->GetEntry("Root").get() != m_pRoot.get())
                    m_pTrailer->AddEntry("Root", m_pRoot);
                bTrailer = true;
            }
        }
        int const nFound = m_pRoot->GetObjNumber();
        bool const bFound = m_pRoot->IsReference() && nFound >= 1 && nFound < m_xref.GetCount() && HasCatalog();
        if (bRequireRoot && !bKeepTable && bFound && !m_pRoot->GetEntry("Pages")->IsDictionary()) {
            // A catalog in front whose page tree was lost (a linearized file cut short).
            if (CObjectPtr const pTree = MakePageTree(*this))
                m_pRoot->AddEntry("Pages", pTree);
        }
        if (bRequireRoot && !bKeepTable && !bFound) {
            if (CObjectPtr const pMade = MakeCatalogOfPages(*this)) {
                m_pRoot = pMade;
                if (!m_pTrailer->IsDictionary())
                    m_pTrailer = new CDictionaryObject();
                m_pTrailer->AddEntry("Root", m_pRoot);
                bMadeRoot = true;
                bTrailer = true;
            }
        }
    }

    if (bKeepTable && !bTrailer) {
        if (!bRequireRoot)
            return true;
        RUV::IErrorContext::ReportError(this, new CError(c_errTrailer, 0));
        return false;
    }
    for (int i = 0; i < GetListenerCount(); ++i)
        if (CFileEventListener* pListener = GetListener(i))
            pListener->CFileEvent_RecoveredXRefTable(this);
    if (bRequireRoot) {
        if (!bTrailer) {
            RUV::IErrorContext::ReportError(this, new CError(c_errTrailer, 0));
            return false;
        }
        // A placeholder that a reference made for a missing object is no catalog.
        int const nRoot = m_pRoot->GetObjNumber();
        CXRefTable::CEntry const& rootEntry = m_xref.GetEntry(nRoot);
        bool const bPlaced = bMadeRoot || rootEntry.m_type == CXRefTable::eCompressed ||
                             (rootEntry.m_type == CXRefTable::eInUse && rootEntry.m_nOffset >= 0);
        if (!RUV::IsObjectAddress(m_pRoot.get()) || nRoot < 1 || nRoot >= m_xref.GetCount() || !bPlaced) {
            RUV::IErrorContext::ReportError(this, new CError(c_errRoot, 0));
            return false;
        }
    }
    if (!bKeepTable)
        m_bTableValid = true;
    return true;
}

bool CFile::RecoverObject(int nObjNumber)
{
    if (!m_bRebuilt && !RecoverXRefTable(true, false))
        return false;
    CXRefTable::CEntry const entry = m_candidates.GetEntry(nObjNumber);
    if (entry.m_type == CXRefTable::eFree)
        return false;
    if (entry.m_type == CXRefTable::eInUse)
        m_xref.AddNewEntry(nObjNumber, entry.m_nGeneration, entry.m_nOffset, -1, -1);
    else
        m_xref.AddNewEntry(nObjNumber, 0, 0, static_cast<int>(entry.m_nOffset), entry.m_nGeneration);
    for (int i = 0; i < GetListenerCount(); ++i)
        if (CFileEventListener* pListener = GetListener(i))
            pListener->CFileEvent_RecoveredXRefTable(this);
    m_candidates.DeleteEntry(nObjNumber);
    return true;
}

} // namespace PDF
