#include <rudadu/syntax/pdffile.h>

#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobjectstream.h>
#include <rudadu/syntax/pdfparser.h>
#include <rudadu/syntax/pdfscanner.h>
#include <rudadu/syntax/pdfsecurityhandler.h>

#include "pdfcipher.h"

#include <duzuru/core/ruvcompoundstream.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errOpen = 0x80410101u;
constexpr TPDFErrorCode c_errCreate = 0x80410102u;
constexpr TPDFErrorCode c_errXRef = 0x8041010Bu;
constexpr TPDFErrorCode c_errTrailer = 0x8041010Eu;
constexpr TPDFErrorCode c_warnNoFreeHead = 0x0041811Cu;
constexpr TPDFErrorCode c_warnCorrupt = 0x00418114u;
constexpr TPDFErrorCode c_errRoot = 0x8041010Fu;
constexpr TPDFErrorCode c_infoVersion = 0x00410106u;
constexpr TPDFErrorCode c_pdfaLinearizedID = 0x0341851Cu;
constexpr TPDFErrorCode c_checkXRefOffset = 0x03428309u;
constexpr TPDFErrorCode c_checkXRefStream = 0x8342010Bu;
constexpr TPDFErrorCode c_errPassword = 0x80410112u;
constexpr TPDFErrorCode c_errAlgorithm = 0x80410119u;
constexpr TPDFErrorCode c_errOffset = 0x00418309u;

// 16 bytes from the cryptographically secure source.
void RandomID(CString& id)
{
    id.Alloc(16);
    if (Cipher::RandomBytes(id.GetData(), 16))
        return;
    RUV_LOG_ERROR("No random bytes for the file identifier.");
    RUV::ThrowMemoryAllocateError();
}

uint64_t Word(CString const& s, int nOffset)
{
    uint64_t n = 0;
    std::memcpy(&n, s.GetData() + nOffset, sizeof n);
    return n;
}

} // namespace

void CFileEventListener::CFileEvent_OnLoadObject(CFile*, int, int) {}

void CFileEventListener::CFileEvent_RecoveredXRefTable(CFile*) {}

void CreateIDsIfEmpty(CString aID[2])
{
    if (aID[0].GetLength() >= 16 && aID[1].GetLength() >= 16)
        return;
    RandomID(aID[0]);
    RandomID(aID[1]);
}

CFile::CFile(RUV::IErrorContext* pParent)
    : RUV::CBasicErrorContext(RUV::IsObjectAddress(pParent) ? pParent : nullptr), m_xref(this), m_candidates(this)
{
}

CFile::~CFile()
{
    ReleaseContents();
    // Objects a caller keeps beyond the file never reach back into it.
    m_xref.OrphanObjects();
    m_candidates.OrphanObjects();
    m_xref.Clear();
    m_candidates.Clear();
    std::free(m_szFileName);
    m_szFileName = nullptr;
}

void CFile::ReleaseContents() noexcept
{
    ReleaseStoreState();
    DeleteObjectStreams();
    delete m_pParser;
    m_pParser = nullptr;
    m_candidates.Clear();
    m_recoveredObjStms.Clear();
    m_bFullRebuild = false;
    m_bOpenedByRebuild = false;
    m_nLoading = 0;
    m_pChainLink = nullptr;
    m_pRoot = nullptr;
    m_pInfo = nullptr;
    m_pEncrypt = nullptr;
    m_pTrailer = nullptr;
    m_pLinearization = nullptr;
    m_nLinearizedLength = 0;
    m_bTableValid = false;
    m_bStoredSinceFlush = false;
    m_bRebuilt = false;
    m_revisions.Clear();
    delete m_pSecurityHandler;
    m_pSecurityHandler = nullptr;
    m_pInput = nullptr;
    m_pOutput = nullptr;
    m_nInputLength = c_nInputLengthUnknown;
}

// ---------------------------------------------------------------------------------------
// Streams, opening, creating, closing

bool CFile::SetStream(TByteStream* pStream, bool bUpdate)
{
    if (!RUV::IsValidObject(pStream))
        return false;
    m_nInputLength = c_nInputLengthUnknown;
    if (!bUpdate) {
        m_pInput = pStream;
        return true;
    }
    CByteStreamPtr const pDuplicate(pStream->Duplicate());
    if (!pDuplicate.IsValid()) {
        m_pInput = nullptr;
        return false;
    }
    m_pInput = pDuplicate;
    m_pOutput = pStream;
    return true;
}

namespace {

// A section of the trailer chain: a classic table at an offset, or a cross-reference
// stream object.
struct SSection {
    CObjectPtr pStream;
    long long nOffset;
    // The XRefStm stream of the classic table before it in the list.
    bool bHidden = false;
};

// Copies the entries of one table that a cross-reference stream listed into another: all
// of them, or only those the target holds as free. Only the listed ones: the other
// records of the source's blocks read as free too, and copying them would free objects
// that older sections place.
void CopyEntries(CXRefTable& source, std::vector<CXRefStream::SRun> const& listed, CXRefTable& target,
                 bool bWhereFree)
{
    for (CXRefStream::SRun const& run : listed) {
        for (long long k = 0; k < run.nCount; ++k) {
            int const n = static_cast<int>(run.nFirst + k);
            CXRefTable::CEntry const entry = source.GetEntry(n);
            if (bWhereFree &&
                (entry.m_type == CXRefTable::eFree || target.GetEntry(n).m_type != CXRefTable::eFree))
                continue;
            if (entry.m_type == CXRefTable::eInUse)
                target.AddNewEntry(n, entry.m_nGeneration, entry.m_nOffset, -1, -1);
            else if (entry.m_type == CXRefTable::eCompressed)
                target.AddNewEntry(n, 0, 0, static_cast<int>(entry.m_nOffset), entry.m_nGeneration);
            else
                target.AddFreeEntry(n, entry.m_nGeneration, static_cast<int>(entry.m_nOffset));
        }
    }
}

long long SectionPosition(SSection const& section)
{
    return RUV::IsObjectAddress(section.pStream.get()) ? section.pStream->Tell() : section.nOffset;
}

bool ReportsEverything(RUV::IErrorContext* pContext)
{
    RUV::CErrorHandler* pHandler = RUV::IErrorContext::GetErrorHandler(pContext);
    return RUV::IsObjectAddress(pHandler) && pHandler->GetReportingThreshold() == 0;
}

// The string value of an element of an ID array (empty when it is no string).
CString IDString(CObjectPtr const& pArray, int i)
{
    CObjectPtr const pElement = pArray->GetAt(i);
    return pElement->IsString() ? pElement->GetStringValue() : CString();
}

} // namespace

bool CFile::Open(TByteStream* pInput, bool bUpdate)
{
    // A file that was open before starts afresh: the caller's stream may be the old one.
    CByteStreamPtr const pKeep(pInput);
    ReleaseContents();
    m_xref.Clear();
    if (!SetStream(pInput, bUpdate)) {
        RUV::IErrorContext::ReportError(this, new CError(c_errOpen, 0));
        return false;
    }
    m_pParser = new CParser(this);
    m_nHeaderOffset = 0;
    m_version = RUV::CMajorMinorVersion(0, 0);
    m_bHeaderPresent = true;
    m_nPlaceholderBudget = c_nPlaceholderBudget;
    if (!m_pParser->ParseHeader(false)) {
        Close();
        return false;
    }
    m_bSeparatorWritten = !bUpdate;

    // Linearization: the first object, read without reports.
    {
        RUV::IErrorContext* pParent = m_pParent;
        m_pParent = nullptr;
        CObjectPtr const pFirst(new CIndirectObject(CIndirectObject::eSpecialTrailer, this, m_pParser->Tell()));
        m_pParser->ParseObject(pFirst);
        CObjectPtr const pDictionary = pFirst->GetValueObject();
        m_pLinearization = nullptr;
        m_nLinearizedLength = 0;
        if (pDictionary->IsDictionary() && pDictionary->GetEntry("Linearized")->GetRealValue() >= 1.0) {
            CObjectPtr const pL = pDictionary->GetEntry("L");
            long long const nL = RUV::IsObjectAddress(pL.get()) ? pL->Tell() : -1;
            if (nL != 0 && nL == m_pInput->GetLength()) {
                m_pLinearization = pDictionary;
                m_nLinearizedLength = nL;
            }
        }
        m_pParent = pParent;
    }

    m_xrefType = eXRefNone;
    m_nLastXRefOffset = 0;
    m_xref.Clear();
    m_bRebuilt = false;
    m_bFirstSectionSubsections = false;
    int nLoaded = 0;
    bool bBroken = true;
    if (m_pParser->ParseTrailer(m_nLastXRefOffset))
        bBroken = !ReadSections(nLoaded);

    // Decide whether the table must be rebuilt.
    if (m_xref.IsEmpty())
        RUV::IErrorContext::ReportError(this, new CError(c_errTrailer, 0));
    else if (!m_xref.HasFreeListHead())
        // Object 0 in use (or left out) is a slip of the writer; the trailer may be sound.
        RUV::IErrorContext::ReportError(this, new CError(c_warnNoFreeHead, 0));
    else if (!RUV::IsObjectAddress(m_pRoot.get()))
        RUV::IErrorContext::ReportError(this, new CError(c_errRoot, 0));
    if (m_xref.GetCount() > 1) {
        // Entries of objects that the sections do not place are placeholders made by
        // references read on the way; they go, and so does every value read meanwhile.
        bool bUnload = false;
        for (int n = m_xref.GetNextEntryNumber(1); n < m_xref.GetCount(); n = m_xref.GetNextEntryNumber(n + 1)) {
            CXRefTable::CEntry const& entry = m_xref.GetEntry(n);
            if (entry.m_type == CXRefTable::eInUse && entry.m_nOffset == -1) {
                m_xref.DeleteEntry(n);
                if (!bUnload) {
                    bUnload = true;
                    n = 0;
                }
            } else if (bUnload && entry.m_pObject) {
                entry.m_pObject->Unload();
            }
        }
    }
    bool const bKeepTable = !m_xref.IsEmpty() && nLoaded > 0;
    bool bRebuild = false;
    bool bRequireRoot = false;
    if (!HasCatalog()) {
        bRebuild = true;
        bRequireRoot = true;
    } else if (m_xref.IsEmpty() || bBroken) {
        bRebuild = true;
    }
    if (bRebuild) {
        m_bRebuilt = false;
        if (!RecoverXRefTable(bKeepTable, bRequireRoot)) {
            Close();
            return false;
        }
        m_bOpenedByRebuild = true;
    }

    m_bTableValid = true;
    int const nRevisions = m_revisions.size();
    for (int i = 0; i < nRevisions / 2; ++i)
        std::swap(m_revisions[i], m_revisions[nRevisions - 1 - i]);
    if (m_revisions.size() > 1 && m_revisions[1] < m_revisions[0])
        m_revisions.Delete(1);

    // An /Encrypt that names a missing object is null, as is an /Encrypt null: the file
    // is not encrypted, as other readers take it, rather than encrypted by nothing.
    if (RUV::IsObjectAddress(m_pEncrypt.get())) {
        CObjectPtr const pValue = m_pEncrypt->IsReference() ? m_pEncrypt->GetValueObject() : m_pEncrypt;
        if (!RUV::IsObjectAddress(pValue.get()) || pValue->GetType() == CObject::eNull) {
            RUV_LOG_WARN("The trailer's Encrypt entry names no object; the file is read as not encrypted.");
            m_pEncrypt = nullptr;
        }
    }
    if (!IsEncryptedCatalog())
        ApplyCatalogVersion();
    if (CCompliance(m_version).IsEmpty() ||
        (!m_validateCompliance.IsEmpty() && m_version > m_validateCompliance.GetVersion())) {
        if (ReportsEverything(this))
            RUV::IErrorContext::ReportError(this, new CError(c_infoVersion, 0));
    }

    if (!HasCatalog()) {
        RUV::IErrorContext::ReportError(this, new CError(c_errRoot, 0));
        Close();
        return false;
    }
    // The file holds the catalog; a catalog that stayed loaded would hold everything
    // read below it loaded too. It is read again on first use.
    m_pRoot->Unload();
    return true;
}

bool CFile::IsEncryptedCatalog()
{
    // A catalog in an object stream of an encrypted file cannot be read before the file is
    // authenticated: its stream is encrypted.
    return IsEncrypted() && m_pRoot->IsReference() &&
           m_xref.GetEntry(m_pRoot->GetObjNumber()).m_type == CXRefTable::eCompressed &&
           m_xref.GetEntry(m_pRoot->GetObjNumber()).m_pObject == m_pRoot.get();
}

bool CFile::HasCatalog()
{
    if (!RUV::IsObjectAddress(m_pRoot.get()))
        return false;
    if (IsEncryptedCatalog())
        return true;
    return m_pRoot->IsDictionary();
}

void CFile::ApplyCatalogVersion()
{
    // The catalog may raise the version of the header.
    CObjectPtr const pVersion = m_pRoot->GetEntry("Version");
    char const* szVersion = pVersion->GetName();
    unsigned nMajor = 0;
    unsigned nMinor = 0;
    if (szVersion && std::sscanf(szVersion, "%u.%u", &nMajor, &nMinor) == 2) {
        RUV::CMajorMinorVersion const catalog(nMajor, nMinor);
        if (CCompliance(catalog).GetCompliance() > CCompliance(m_version).GetCompliance())
            m_version = catalog;
    }
}

bool CFile::ReadSections(int& nLoaded)
{
    nLoaded = 0;
    m_aID[0] = CString();
    m_aID[1] = CString();
    std::vector<SSection> sections;
    // Sections already met: a Prev chain that comes back to one ends there, whether or not
    // its trailer is followed by a revision end.
    std::vector<long long> visited;
    auto const Visit = [&visited](long long nOffset) {
        if (std::find(visited.begin(), visited.end(), nOffset) != visited.end())
            return false;
        visited.push_back(nOffset);
        return true;
    };
    bool bBroken = false;
    bool bRootFound = false;
    bool bFirst = true;
    long long nOffset = m_nLastXRefOffset;
    for (;;) {
        CObjectPtr pTrailer;
        if (Visit(nOffset))
            pTrailer = m_pParser->GetTrailerDictionary(nOffset);
        if (!RUV::IsObjectAddress(pTrailer.get())) {
            RUV::IErrorContext::ReportError(this, new CError(c_errXRef, 0));
            bBroken = true;
            break;
        }
        bool bKeep = pTrailer->IsDictionary();
        bool const bHasRoot = RUV::IsObjectAddress(pTrailer->GetEntry("Root").get());
        if (bKeep && !bHasRoot) {
            if (IsLinearized())
                bKeep = bRootFound;
            else
                bKeep = pTrailer->GetEntry("Size")->IsInteger() || pTrailer->GetEntry("Prev")->IsInteger();
        }
        if (!bKeep) {
            RUV::IErrorContext::ReportError(this, new CError(c_errTrailer, 0));
            bBroken = true;
            break;
        }
        bRootFound = bRootFound || bHasRoot;
        if (!RUV::IsObjectAddress(m_pTrailer.get()))
            m_pTrailer = pTrailer;
        if (!RUV::IsObjectAddress(m_pRoot.get()))
            m_pRoot = pTrailer->GetEntry("Root");
        if (!RUV::IsObjectAddress(m_pEncrypt.get()))
            m_pEncrypt = pTrailer->GetEntry("Encrypt");
        if (!RUV::IsObjectAddress(m_pInfo.get()))
            m_pInfo = pTrailer->GetEntry("Info");

        CObjectPtr const pID = pTrailer->GetEntry("ID");
        if (bFirst) {
            if (pID->IsArray() && pID->GetSize() == 2) {
                m_aID[0] = IDString(pID, 0);
                m_aID[1] = IDString(pID, 1);
            }
        } else if (m_validateCompliance.IsPDFA() && m_validateCompliance.GetPDFAPart() == 1 && IsLinearized() &&
                   m_nLinearizedLength >= m_pParser->TellRaw() && !m_aID[0].IsEmpty() && pID->IsArray()) {
            if (IDString(pID, 0) != m_aID[0] || IDString(pID, 1) != m_aID[1])
                RUV::IErrorContext::ReportError(this, new CError(c_pdfaLinearizedID, 0));
        }
        bFirst = false;

        if (!pTrailer->IsStream()) {
            sections.push_back(SSection{CObjectPtr(), nOffset});
            if (m_xrefType == eXRefNone)
                m_xrefType = eXRefTable;
            else if (m_xrefType != eXRefTable && m_xrefType != eXRefHybrid)
                RUV_LOG_INFO("File XRef type {:d} contains XRef table.", static_cast<int>(m_xrefType));
        } else {
            sections.push_back(SSection{pTrailer, nOffset});
            if (m_xrefType == eXRefNone) {
                m_xrefType = eXRefStream;
                m_bWriteCompressed = true;
            } else if (m_xrefType != eXRefStream) {
                RUV_LOG_INFO("File XRef type {:d} contains XRef stream.", static_cast<int>(m_xrefType));
            }
        }

        CObjectPtr pXRefStm = pTrailer->GetEntry("XRefStm");
        if (pXRefStm->IsReference())
            pXRefStm = pXRefStm->GetValueObject();
        long long const nXRefStm = pXRefStm->IsNumber() ? pXRefStm->Tell() : 0;
        if (nXRefStm > 0 && Visit(nXRefStm)) {
            CObjectPtr const pStream = m_pParser->GetTrailerDictionary(nXRefStm);
            if (pStream->IsStream()) {
                sections.push_back(SSection{pStream, nXRefStm, true});
                if (m_xrefType == eXRefTable)
                    m_xrefType = eXRefHybrid;
                else if (m_xrefType != eXRefHybrid)
                    RUV_LOG_INFO("File XRef type {:d} contains XRefStm entry.", static_cast<int>(m_xrefType));
            }
        }

        CObjectPtr const pPrev = pTrailer->GetEntry("Prev");
        if (!RUV::IsObjectAddress(pPrev.get()))
            break;
        nOffset = pPrev->IsNumber() ? pPrev->Tell() : 0;
        if (nOffset <= 0) {
            RUV::IErrorContext::ReportError(this, new CError(c_errXRef, 0));
            bBroken = true;
            break;
        }
    }

    // Oldest first, so that newer entries replace older ones.
    int const nSections = static_cast<int>(sections.size());
    for (int i = nSections - 1; i >= 0; --i) {
        SSection& section = sections[static_cast<size_t>(i)];
        if (section.bHidden)
            continue;
        bool bSubsections = false;
        bool bOK;
        SSection* pHidden = i + 1 < nSections && sections[static_cast<size_t>(i + 1)].bHidden
                                ? &sections[static_cast<size_t>(i + 1)]
                                : nullptr;
        if (RUV::IsObjectAddress(section.pStream.get())) {
            bOK = m_pParser->ParseXRefStm(section.pStream, m_xref);
        } else if (pHidden) {
            // A hybrid section: the table's own entries win over those of its XRefStm
            // stream, except that the stream places the objects the table lists as free
            // (the objects in object streams, which older readers must not see).
            CXRefTable hidden(this);
            std::vector<CXRefStream::SRun> listed;
            bool const bHiddenOK = m_pParser->ParseXRefStm(pHidden->pStream, hidden, &listed);
            if (bHiddenOK)
                CopyEntries(hidden, listed, m_xref, false);
            bOK = m_pParser->ParseXRef(section.nOffset, m_xref, &bSubsections);
            if (bHiddenOK)
                CopyEntries(hidden, listed, m_xref, true);
        } else {
            bOK = m_pParser->ParseXRef(section.nOffset, m_xref, &bSubsections);
        }
        if (bSubsections) {
            long long const nHere = SectionPosition(section);
            bool bBase = nSections == 1;
            if (i == nSections - 1 && nSections > 1 && nHere < SectionPosition(sections[static_cast<size_t>(i - 1)]))
                bBase = true;
            if (i == nSections - 2 && nHere < SectionPosition(sections[static_cast<size_t>(nSections - 1)]))
                bBase = true;
            if (bBase)
                m_bFirstSectionSubsections = true;
        }
        if (!bOK) {
            RUV::IErrorContext::ReportError(this, new CError(c_errXRef, 0));
            bBroken = true;
            break;
        }
        ++nLoaded;
        if (m_bValidationChecks && RUV::IsObjectAddress(section.pStream.get())) {
            int const nNumber = section.pStream->GetObjNumber();
            CXRefTable::CEntry const& entry = m_xref.GetEntry(nNumber);
            if (entry.m_type != CXRefTable::eInUse || entry.m_nOffset != section.pStream->Tell())
                RUV::IErrorContext::ReportError(this, new CError(c_checkXRefOffset, nNumber));
            for (int j = i + 1; j < nSections; ++j) {
                CObjectPtr const& pOlder = sections[static_cast<size_t>(j)].pStream;
                if (RUV::IsObjectAddress(pOlder.get()) && pOlder->GetObjNumber() == nNumber)
                    RUV::IErrorContext::ReportError(this, new CError(c_checkXRefStream, nNumber));
            }
        }
    }
    return !bBroken;
}

bool CFile::Create(CByteStreamPtr const& pOutput, CString const& id, bool bCompressed)
{
    // Nothing of a file open before belongs to the new one (the caller's stream may be the
    // old output).
    CByteStreamPtr const pKeep(pOutput);
    CString const keepID(id);
    if (RUV::IsValidObject(pKeep.get()))
        ReleaseContents();
    if (!SetStream(pKeep.get(), true)) {
        RUV::IErrorContext::ReportError(this, new CError(c_errCreate, 0));
        return false;
    }
    // Written objects drop their values and are read back through the input.
    m_pParser = new CParser(this);
    m_nHeaderOffset = 0;
    m_nPlaceholderBudget = c_nPlaceholderBudget;
    if (keepID.GetLength() > 0)
        m_aID[0] = keepID;
    else
        RandomID(m_aID[0]);
    RandomID(m_aID[1]);
    m_xrefType = eXRefNone;
    m_nLastXRefOffset = 0;
    m_xref.Clear();
    m_candidates.Clear();
    m_bHeaderPresent = false;
    m_bSeparatorWritten = true;
    m_bWriteCompressed = bCompressed;
    return true;
}

namespace {

// An object's place in the file, for the check that its head is there.
struct SHead {
    long long nOffset;
    int nObj;
    int nGen;
};

// Bytes enough for "nObj nGen obj" and the white space readers pass over before it.
constexpr long long c_nHeadBytes = 64;
constexpr long long c_nWindowBytes = 1 << 20;

// Whether the bytes begin with "nObj nGen obj" (after white space) and a delimiter or the
// end of what is given. Anything unusual (a comment, a sign) is not taken: the object
// copy reads such a file as readers do.
bool IsObjectHead(unsigned char const* p, size_t nSize, int nObj, int nGen)
{
    size_t i = 0;
    auto const Spaces = [&]() {
        size_t const nFrom = i;
        while (i < nSize && CScanner::IsWhiteSpace(p[i]))
            ++i;
        return i > nFrom;
    };
    auto const Number = [&](int nWant) {
        long long n = 0;
        size_t const nFrom = i;
        while (i < nSize && p[i] >= '0' && p[i] <= '9' && i - nFrom < 12)
            n = n * 10 + (p[i++] - '0');
        return i > nFrom && n == nWant;
    };
    Spaces();
    if (!Number(nObj) || !Spaces() || !Number(nGen) || !Spaces() || nSize - i < 3 || std::memcmp(p + i, "obj", 3) != 0)
        return false;
    i += 3;
    return i == nSize || CScanner::IsWhiteSpace(p[i]) || std::strchr("<[(/%", p[i]) != nullptr;
}

} // namespace

bool CFile::CanOpenCopy(CFile& source)
{
    if (!source.IsOpen() || !source.m_bTableValid || source.IsEncrypted() || source.m_bRebuilt ||
        source.IsLinearized() || source.m_revisions.size() != 1 || source.m_nHeaderOffset != 0 ||
        source.m_nLastXRefOffset <= 0 || !RUV::IsObjectAddress(source.m_pRoot.get()) ||
        (source.m_xrefType != eXRefTable && source.m_xrefType != eXRefStream))
        return false;
    // Every object lies before the section; a cross-reference stream is the object at its
    // start, and is left behind.
    long long const nEnd = source.m_nLastXRefOffset;
    CXRefTable& table = source.m_xref;
    std::vector<SHead> heads;
    for (int n = table.GetNextEntryNumber(1); n < table.GetCount(); n = table.GetNextEntryNumber(n + 1)) {
        CXRefTable::CEntry const& entry = table.GetEntry(n);
        if (entry.m_type != CXRefTable::eInUse)
            continue;
        if (entry.m_nOffset < 0 || entry.m_nOffset > nEnd ||
            (entry.m_nOffset == nEnd && source.m_xrefType != eXRefStream))
            return false;
        // Changed since it was read: the bytes at its place are no longer it.
        if (entry.m_pObject && entry.m_pObject->IsDirty())
            return false;
        if (entry.m_nOffset < nEnd)
            heads.push_back({entry.m_nOffset, n, entry.m_nGeneration});
    }
    // An object that is not where the table says would be found by reading it (the object
    // copy mends the table); kept bytes would keep the fault. The heads are read in file
    // order through a window, so the check reads about the file once.
    std::sort(heads.begin(), heads.end(), [](SHead const& a, SHead const& b) { return a.nOffset < b.nOffset; });
    TByteStream* const pInput = source.m_pInput.get();
    if (!heads.empty() && !RUV::IsObjectAddress(pInput))
        return false;
    std::vector<unsigned char> window;
    long long nWindow = 0;
    for (SHead const& head : heads) {
        long long const nNeed = std::min(head.nOffset + c_nHeadBytes, nEnd);
        if (head.nOffset < nWindow || nNeed > nWindow + static_cast<long long>(window.size())) {
            long long const nSize = std::min<long long>(c_nWindowBytes, nEnd - head.nOffset);
            window.resize(static_cast<size_t>(nSize));
            nWindow = head.nOffset;
            if (!pInput->Seek(nWindow) || pInput->ReadAll(window.data(), window.size()) != window.size())
                return false;
        }
        size_t const nAt = static_cast<size_t>(head.nOffset - nWindow);
        size_t const nTo = static_cast<size_t>(nNeed - nWindow);
        if (!IsObjectHead(window.data() + nAt, nTo - nAt, head.nObj, head.nGen))
            return false;
    }
    return true;
}

bool CFile::OpenCopy(TByteStream* pStream, CFile& source, long long nEnd)
{
    // The object-by-object checks were CanOpenCopy's, which the caller asked just before:
    // a second pass would read the file again.
    if (nEnd != source.m_nLastXRefOffset || !source.IsOpen() || !source.m_bTableValid || source.IsEncrypted() ||
        source.m_bRebuilt || source.m_revisions.size() != 1)
        return false;
    CByteStreamPtr const pKeep(pStream);
    ReleaseContents();
    m_xref.Clear();
    m_candidates.Clear();
    if (!SetStream(pStream, true)) {
        RUV::IErrorContext::ReportError(this, new CError(c_errOpen, 0));
        return false;
    }
    m_pParser = new CParser(this);
    m_nHeaderOffset = 0;
    m_version = source.m_version;
    m_bHeaderPresent = true;
    m_bBinaryMarker = source.m_bBinaryMarker;
    m_nPlaceholderBudget = c_nPlaceholderBudget;
    // The stream ends where the source's section began: what is written next starts a
    // new section there, and no earlier one exists.
    m_bSeparatorWritten = false;
    m_nLastXRefOffset = 0;
    m_xrefType = source.m_xrefType;
    m_bWriteCompressed = source.m_xrefType == eXRefStream;
    m_bRebuilt = false;
    m_bFirstSectionSubsections = false;
    m_pLinearization = nullptr;
    m_nLinearizedLength = 0;
    m_revisions.Clear();

    CXRefTable& table = source.m_xref;
    for (int n = table.GetNextEntryNumber(0); n < table.GetCount(); n = table.GetNextEntryNumber(n + 1)) {
        CXRefTable::CEntry const& entry = table.GetEntry(n);
        if (entry.m_type == CXRefTable::eInUse) {
            if (entry.m_nOffset < nEnd)
                m_xref.AddNewEntry(n, entry.m_nGeneration, entry.m_nOffset, -1, 0);
            else
                m_xref.AddFreeEntry(n, 0, 0);
        } else if (entry.m_type == CXRefTable::eCompressed) {
            m_xref.AddNewEntry(n, 0, 0, static_cast<int>(entry.m_nOffset), entry.m_nGeneration);
        } else if (n == 0 || entry.m_nOffset != 0 || entry.m_nGeneration != 0) {
            m_xref.AddFreeEntry(n, entry.m_nGeneration, static_cast<int>(entry.m_nOffset));
        }
    }
    if (!m_xref.HasFreeListHead())
        m_xref.AddFreeEntry(0, 65535, 0);
    auto const Same = [this](CObjectPtr const& pObject) {
        if (!RUV::IsObjectAddress(pObject.get()) || !pObject->IsReference())
            return CObjectPtr();
        return m_xref.GetEntry(pObject->GetObjNumber(), pObject->GetGenNumber());
    };
    m_pRoot = Same(source.m_pRoot);
    m_pInfo = Same(source.m_pInfo);
    m_pEncrypt = nullptr;
    m_pTrailer = new CDictionaryObject();
    m_pTrailer->AddEntry("Size", CObjectPtr(new CIntegerObject(m_xref.GetListedCount())));
    if (RUV::IsObjectAddress(m_pRoot.get()))
        m_pTrailer->AddEntry("Root", m_pRoot);
    if (RUV::IsObjectAddress(m_pInfo.get()))
        m_pTrailer->AddEntry("Info", m_pInfo);
    m_aID[0] = source.m_aID[0];
    if (m_aID[0].GetLength() == 0)
        RandomID(m_aID[0]);
    RandomID(m_aID[1]);
    m_bTableValid = true;
    if (!HasCatalog()) {
        RUV::IErrorContext::ReportError(this, new CError(c_errRoot, 0));
        ReleaseContents();
        return false;
    }
    m_pRoot->Unload();
    // The section is written even when nothing changes: the stream holds none yet.
    m_bStoredSinceFlush = true;
    return true;
}

bool CFile::Close()
{
    if (!RUV::IsObjectAddress(m_pInput.get())) {
        ReleaseContents();
        return false;
    }
    bool const bFlushed = Flush();
    ReleaseContents();
    return bFlushed;
}

void CFile::DropOutput() noexcept
{
    // The generator goes first: the bytes it buffered were written as far as the file is
    // concerned, and reach the stream while it is still there.
    ReleaseStoreState();
    m_pOutput = nullptr;
    m_bStoredSinceFlush = false;
}

bool CFile::IsOpen() const
{
    return m_pInput.IsValid();
}

bool CFile::IsEncrypted() const
{
    return RUV::IsObjectAddress(m_pEncrypt.get());
}

bool CFile::Authenticate(CTextString const& password)
{
    if (!IsEncrypted())
        return true;
    try {
        if (!m_pSecurityHandler)
            m_pSecurityHandler = CSecurityHandler::CreateHandler(m_pEncrypt, m_aID[0], this);
        if (!m_pSecurityHandler)
            return false;
        if (!m_pSecurityHandler->Authenticate(password, nullptr)) {
            RUV::IErrorContext::ReportError(this, new CError(c_errPassword, 0));
            return false;
        }
    } catch (...) {
        RUV::IErrorContext::ReportError(this, new CError(c_errAlgorithm, 0));
        return false;
    }
    // Read the catalog again, now through the handler; object streams that only a
    // rebuild found can be read now too, and so can whatever failed before.
    ++m_nReadEpoch;
    m_pRoot->Unload();
    if (m_bFullRebuild)
        IndexRecoveredObjectStreams();
    ApplyCatalogVersion();
    return true;
}

CSecurityHandler* CFile::DetachHandler() noexcept
{
    CSecurityHandler* pHandler = m_pSecurityHandler;
    m_pSecurityHandler = nullptr;
    return pHandler;
}

void CFile::AttachHandler(CSecurityHandler* pHandler) noexcept
{
    if (pHandler != m_pSecurityHandler)
        delete m_pSecurityHandler;
    m_pSecurityHandler = pHandler;
}

// ---------------------------------------------------------------------------------------
// Objects

CObjectPtr CFile::GetObject(int nObjNumber, int nGenNumber)
{
    return m_xref.GetEntry(nObjNumber, nGenNumber);
}

CObjectPtr CFile::GetObject(CObjectPtr const& pStart, char const* szPath)
{
    CObjectPtr pCurrent = RUV::IsObjectAddress(pStart.get()) ? pStart : m_pRoot;
    if (!RUV::IsObjectAddress(pCurrent.get()) || !szPath)
        return pCurrent;
    char const* p = szPath;
    std::string key;
    while (*p) {
        if (*p == '/') {
            char const* pKey = p + 1;
            char const* pEnd = pKey + std::strcspn(pKey, "/[");
            CObjectPtr pNext;
            for (;;) {
                key.assign(pKey, static_cast<size_t>(pEnd - pKey));
                pNext = pCurrent->GetEntry(key.c_str());
                if (pNext || !*pEnd)
                    break;
                // A key may itself contain "/" or "[": take the separator into the key.
                pEnd = pEnd + 1 + std::strcspn(pEnd + 1, "/[");
            }
            if (!pNext)
                return CObjectPtr();
            pCurrent = pNext;
            p = pEnd;
        } else if (*p == '[') {
            ++p;
            long long nIndex = 0;
            char const* pDigits = p;
            while (*p >= '0' && *p <= '9') {
                nIndex = nIndex * 10 + (*p - '0');
                if (nIndex > INT_MAX)
                    return CObjectPtr();
                ++p;
            }
            if (p == pDigits || *p != ']')
                return CObjectPtr();
            ++p;
            CObjectPtr pNext = pCurrent->GetAt(static_cast<int>(nIndex));
            if (!pNext)
                return CObjectPtr();
            pCurrent = pNext;
        } else {
            return CObjectPtr();
        }
    }
    return pCurrent;
}

CObjectPtr CFile::CreateObject(int nObjNumber, int nGenNumber, TObjStmCategory category)
{
    int n = nObjNumber;
    if (n == 0) {
        // Free numbers are never reused.
        n = m_xref.GetCount();
        if (n < 1)
            n = 1;
    } else {
        CObjectPtr pExisting = m_xref.GetEntry(n, nGenNumber);
        if (pExisting && pExisting->GetGenNumber() == nGenNumber)
            return pExisting;
    }
    CObjectPtr pObject;
    if (n > 0 && n <= CXRefTable::c_nMaxObjNumber) {
        m_xref.AddNewEntry(n, nGenNumber, -1, -1, -1);
        CXRefTable::CEntry const& entry = m_xref.GetEntry(n);
        if (entry.m_type == CXRefTable::eInUse && entry.m_nOffset == -1)
            pObject = m_xref.GetEntry(n, nGenNumber);
    }
    if (!pObject) {
        RUV::IErrorContext::ReportError(this, new CError(c_errXRef, 0));
        return CObjectPtr();
    }
    pObject->SetObjStmCategory(category);
    return pObject;
}

bool CFile::LoadObject(CObjectPtr const& pObject)
{
    auto* pIndirect = RUV::IsObjectAddress(pObject.get()) ? dynamic_cast<CIndirectObject*>(pObject.get()) : nullptr;
    int const nObjNumber = pObject->GetObjNumber();
    int const nGenNumber = pObject->GetGenNumber();
    if (!pIndirect || nObjNumber < 1 || nGenNumber < 0) {
        RUV::IErrorContext::ReportError(this, new CError(c_errOffset, nObjNumber));
        return false;
    }
    for (int i = 0; i < GetListenerCount(); ++i)
        if (CFileEventListener* pListener = GetListener(i))
            pListener->CFileEvent_OnLoadObject(this, nObjNumber, nGenNumber);
    // A load inside a load (a stream's Length, an object stream) never re-enters an object
    // on its way, and the nesting is bounded: hostile chains end here.
    for (int i = 0; i < m_nLoading; ++i) {
        if (m_anLoading[i] == nObjNumber) {
            RUV_LOG_ERROR("Object {:d} refers to itself while it is read.", nObjNumber);
            return false;
        }
    }
    if (m_nLoading >= c_nMaxLoadDepth) {
        RUV_LOG_ERROR("Reading object {:d} nests too deep.", nObjNumber);
        return false;
    }
    // A link read by a chain check is followed by that check, not by one of its own.
    bool const bOwnChain = pIndirect != m_pChainLink;
    m_pChainLink = nullptr;
    if (m_nLoading == 0) {
        if (++m_nLoadSerial == 0)
            ++m_nLoadSerial;
        m_nChainBudget = c_nChainBudget;
    }
    m_anLoading[m_nLoading++] = nObjNumber;
    // A report made while reading may throw (a validator stopping on its first error):
    // the read then ends here too, so the object can be read again later.
    struct CLoadScope {
        int& m_nLoading;
        bool m_bDone = false;
        ~CLoadScope()
        {
            if (!m_bDone)
                --m_nLoading;
        }
    } scope{m_nLoading};
    // An object written a moment ago is read back from the file.
    SyncInput();
    bool const bLoaded = OnLoadObject(pIndirect);
    if (bLoaded && bOwnChain)
        CheckReferenceChain(pIndirect);
    // A read that gave nothing is not repeated on every question (each would parse and
    // report again). A failure inside another load may owe itself to that load's nesting:
    // it is not tried again until the outermost load ends.
    if (bLoaded ? !pIndirect->IsLoaded() : m_nLoading == 1)
        pIndirect->RememberEmptyRead(m_nReadEpoch);
    else if (!bLoaded)
        pIndirect->RememberFailedLoad(m_nLoadSerial);
    --m_nLoading;
    scope.m_bDone = true;
    return bLoaded;
}

void CFile::CheckReferenceChain(CIndirectObject* pObject)
{
    // An object whose value is a reference answers for the object it names, and so on:
    // every question asked of it recurses along the chain, so the chain must end in a
    // value within c_nMaxReferenceChain steps. The links are read one after the other
    // (never one check inside another), and whatever is found too far from a value, or
    // on a loop, is cut to null and remembered, so that it is neither read nor reported
    // again.
    CObject* pFirst = pObject->GetLoadedValue();
    if (!RUV::IsObjectAddress(pFirst) || !pFirst->IsReference())
        return;
    std::vector<CObjectPtr> path;
    path.reserve(c_nChainWalk);
    path.emplace_back(pObject);
    // How far the last object of the path is from a value, at least.
    int nLastDistance = 0;
    bool bLoop = false;
    for (;;) {
        CObject* pValue = static_cast<CIndirectObject*>(path.back().get())->GetLoadedValue();
        if (!RUV::IsObjectAddress(pValue) || !pValue->IsReference())
            break;
        auto* pLink = static_cast<CIndirectObject*>(pValue);
        nLastDistance = 1;
        if (std::any_of(path.begin(), path.end(), [pLink](CObjectPtr const& p) { return p.get() == pLink; })) {
            bLoop = true;
            break;
        }
        // Changed objects and objects of other files are not cut: the walk ends there.
        if (static_cast<int>(path.size()) >= c_nChainWalk || pLink->Tell() < 0 || pLink->GetFile() != this)
            break;
        if (!pLink->IsLoaded()) {
            // An object that cannot be read now ends the walk; when it is read later, it
            // checks its own chain. So does the rest of a walk cut short by the budget.
            if (pLink->IsKnownEmpty(m_nReadEpoch, GetLoadSerial()) || m_nChainBudget <= 0)
                break;
            --m_nChainBudget;
            CObjectPtr const pLinkPtr(pLink);
            m_pChainLink = pLink;
            bool const bLoaded = LoadObject(pLinkPtr);
            m_pChainLink = nullptr;
            if (!bLoaded || !pLink->IsLoaded())
                break;
        }
        path.emplace_back(pLink);
        nLastDistance = 0;
    }
    // Object i of the path lies nLastDistance + (last - i) references from a value.
    int const nLast = static_cast<int>(path.size()) - 1;
    int const nCut = bLoop ? nLast + 1 : std::max(0, nLast + nLastDistance - c_nMaxReferenceChain);
    if (nCut == 0)
        return;
    if (!pObject->IsOnReportedChain(m_nReadEpoch))
        RUV::IErrorContext::ReportError(this, new CError(c_warnCorrupt, pObject->GetObjNumber()));
    for (int i = 0; i <= nLast; ++i) {
        auto* pLink = static_cast<CIndirectObject*>(path[static_cast<size_t>(i)].get());
        pLink->MarkReportedChain(m_nReadEpoch);
        if (i < nCut) {
            pLink->SetLoadedValue(CObjectPtr());
            pLink->RememberEmptyRead(m_nReadEpoch);
        }
    }
}

bool CFile::OnLoadObject(CIndirectObject* pObject)
{
    int const nObjNumber = pObject->GetObjNumber();
    CXRefTable::CEntry const& entry = m_xref.GetEntry(nObjNumber);
    if (entry.m_type == CXRefTable::eCompressed && entry.m_pObject == pObject)
        return LoadCompressedObject(pObject);
    if (!m_pParser)
        return false;
    CObjectPtr const pThis(pObject);
    if (pObject->Tell() > 0 && RUV::IsObjectAddress(m_pParser->ParseObject(pThis).get()))
        return true;
    if (!RecoverObject(nObjNumber))
        return false;
    if (m_xref.GetEntry(nObjNumber).m_type == CXRefTable::eCompressed) {
        if (!LoadCompressedObject(pObject))
            return false;
    } else if (pObject->Tell() <= 0 || !RUV::IsObjectAddress(m_pParser->ParseObject(pThis).get())) {
        return false;
    }
    RUV::IErrorContext::ReportError(this, new CError(c_errOffset, nObjNumber));
    return true;
}

bool CFile::LoadCompressedObject(CIndirectObject* pObject)
{
    int const nObjNumber = pObject->GetObjNumber();
    int const nStream = m_xref.GetObjStreamNumber(nObjNumber);
    int const nIndex = m_xref.GetObjIndex(nObjNumber);
    // Still in an object stream being filled: read from its pending data.
    bool bPending = false;
    bool const bPendingLoaded = LoadPendingObject(pObject, nStream, nIndex, bPending);
    if (bPending)
        return bPendingLoaded;
    CObjectStream* pStream = GetObjectStream(nStream);
    if (!pStream) {
        RUV::IErrorContext::ReportError(this, new CError(c_errOffset, nStream));
        return false;
    }
    CObjectPtr const pResult = pStream->LoadObject(CObjectPtr(pObject), nIndex);
    CacheObjectStream(pStream);
    if (!RUV::IsObjectAddress(pResult.get())) {
        RUV::IErrorContext::ReportError(this, new CError(c_errOffset, nObjNumber));
        return false;
    }
    pObject->SetObjStmCategory(0);
    return true;
}

CObjectStream* CFile::GetObjectStream(int nObjNumber)
{
    // Binary search in the sorted array.
    int nLow = 0;
    int nHigh = m_objectStreams.size();
    while (nLow < nHigh) {
        int const nMiddle = (nLow + nHigh) / 2;
        int const nFound = m_objectStreams[nMiddle]->GetObjNumber();
        if (nFound == nObjNumber)
            return m_objectStreams[nMiddle];
        if (nFound < nObjNumber)
            nLow = nMiddle + 1;
        else
            nHigh = nMiddle;
    }
    // An object stream is a stream, and streams are never stored in object streams: only
    // an object at an offset can be one, which also ends chains of object streams.
    if (nObjNumber <= 0 || m_xref.GetEntry(nObjNumber).m_type != CXRefTable::eInUse)
        return nullptr;
    CObjectPtr const pObject = m_xref.GetEntry(nObjNumber, 0);
    if (!RUV::IsObjectAddress(pObject.get()))
        return nullptr;
    auto* pStream = new CObjectStream(pObject);
    m_objectStreams.Insert(nLow);
    m_objectStreams.SetAt(nLow, pStream);
    return pStream;
}

void CFile::CacheObjectStream(CObjectStream* pStream)
{
    constexpr int nSlots = static_cast<int>(sizeof m_apLoadedObjStm / sizeof m_apLoadedObjStm[0]);
    int nAt = nSlots - 1;
    for (int i = 0; i < nSlots; ++i) {
        if (m_apLoadedObjStm[i] == pStream) {
            nAt = i;
            break;
        }
    }
    if (nAt == nSlots - 1 && m_apLoadedObjStm[nAt] != pStream && m_apLoadedObjStm[nAt])
        m_apLoadedObjStm[nAt]->Unload();
    for (int i = nAt; i > 0; --i)
        m_apLoadedObjStm[i] = m_apLoadedObjStm[i - 1];
    m_apLoadedObjStm[0] = pStream;
}

RUV::CPtrArray<CObjectStream*> const& CFile::GetObjectStreams()
{
    for (int n = m_xref.GetNextEntryNumber(0); n < m_xref.GetCount(); n = m_xref.GetNextEntryNumber(n + 1)) {
        int const nStream = m_xref.GetObjStreamNumber(n);
        if (nStream > 0)
            GetObjectStream(nStream);
    }
    return m_objectStreams;
}

void CFile::DeleteObjectStreams() noexcept
{
    for (auto& p : m_apLoadedObjStm)
        p = nullptr;
    for (auto& p : m_apCurrentObjStm)
        p = nullptr;
    for (int i = 0; i < m_objectStreams.size(); ++i)
        delete m_objectStreams[i];
    m_objectStreams.Clear();
}

bool CFile::AllowPlaceholder(int n)
{
    if (m_xref.GetNextEntryNumber(n) == n)
        return true;
    if (m_nPlaceholderBudget <= 0)
        return false;
    --m_nPlaceholderBudget;
    return true;
}

// StoreObject, OnStoreObject and Flush: the storing side, pdffilestore.cpp.

bool CFile::SetVersion(RUV::CMajorMinorVersion const& version)
{
    if (CCompliance(version).IsEmpty())
        return false;
    if (!m_bHeaderPresent || version <= m_version) {
        m_version = version;
        return true;
    }
    if (m_version < RUV::CMajorMinorVersion(1, 4))
        RUV_LOG_INFO("Upgrading PDF version from {}.", fmt::format("{}.{}", m_version.m_nMajor, m_version.m_nMinor));
    char szName[32];
    std::snprintf(szName, sizeof szName, "%u.%u", version.m_nMajor, version.m_nMinor);
    m_pRoot->AddEntry("Version", CObjectPtr(new CNameObject(szName)));
    m_version = version;
    return true;
}

// ---------------------------------------------------------------------------------------
// Revisions and identifiers

long long const* CFile::GetRevision(int i) const noexcept
{
    if (i < 0 || i >= m_revisions.size())
        return nullptr;
    return &m_revisions[i];
}

long long* CFile::GetRevision(int i) noexcept
{
    if (i < 0 || i >= m_revisions.size())
        return nullptr;
    return &m_revisions[i];
}

CByteStreamPtr CFile::GetRevisionData(int i)
{
    long long const* pEnd = GetRevision(i);
    if (!pEnd || *pEnd <= 0 || !m_pInput.IsValid())
        return CByteStreamPtr();
    SyncInput();
    return CByteStreamPtr(new RUV::CEmbeddedStream(m_pInput, 0, *pEnd));
}

bool CFile::HasRevision(long long nEnd) const noexcept
{
    return m_revisions.Find(nEnd) < m_revisions.size();
}

bool CFile::HasDataAfterLastRevision()
{
    if (m_revisions.size() == 0 || !m_pInput.IsValid())
        return false;
    long long nEnd = 0;
    for (int i = 0; i < m_revisions.size(); ++i)
        nEnd = std::max(nEnd, m_revisions[i]);
    SyncInput();
    int64_t const nLength = m_pInput->GetLength();
    if (nLength <= nEnd)
        return false;
    int64_t const nSaved = m_pInput->Tell();
    bool bData = false;
    if (m_pInput->Seek(nEnd)) {
        unsigned char buffer[4096];
        for (uint64_t n; !bData && (n = m_pInput->Read(buffer, sizeof(buffer))) != 0;)
            for (uint64_t i = 0; i < n && !bData; ++i)
                bData = !(buffer[i] == 0 || buffer[i] == 9 || buffer[i] == 10 || buffer[i] == 12 || buffer[i] == 13 ||
                          buffer[i] == 32);
    }
    m_pInput->Seek(nSaved);
    return bData;
}

bool CFile::AddRevision(long long nEnd)
{
    if (HasRevision(nEnd))
        return false;
    m_revisions.push_back(nEnd);
    return true;
}

uint64_t CFile::GetID()
{
    CreateIDsIfEmpty(m_aID);
    uint64_t const x0 = Word(m_aID[0], 0) ^ Word(m_aID[0], 8);
    uint64_t const x1 = Word(m_aID[1], 0) ^ Word(m_aID[1], 8);
    return x0 == x1 ? x1 : (x0 ^ x1);
}

CString const& CFile::GetDocumentID()
{
    CreateIDsIfEmpty(m_aID);
    return m_aID[0];
}

// ---------------------------------------------------------------------------------------
// Names, compliance, error context

char const* CFile::GetFileName() const
{
    if (m_szFileName)
        return m_szFileName;
    TByteStream* pInput = m_pInput.get();
    return RUV::IsObjectAddress(pInput) ? pInput->GetFileName() : nullptr;
}

void CFile::SetFileName(char const* szName)
{
    char* szCopy = nullptr;
    if (szName) {
        szCopy = strdup(szName);
        if (!szCopy)
            RUV::ThrowMemoryAllocateError();
    }
    std::free(m_szFileName);
    m_szFileName = szCopy;
}

void CFile::SetValidateCompliance(TPDFCompliance compliance, bool bChecks) noexcept
{
    m_validateCompliance = compliance;
    m_bValidationChecks = bChecks;
    // Reads are checked (and reported) differently now.
    ++m_nReadEpoch;
    // What is read from now on is validated too.
    if (m_pParser)
        m_pParser->GetScanner()->SetValidateCompliance(compliance);
}

void CFile::OnAddContextInfo(RUV::CContextError* pError)
{
    if (!RUV::IsObjectAddress(pError))
        return;
    char const* szName = GetFileName();
    if (szName)
        pError->GetProperties().Add(RUV::CError::g_szFile, szName);
}

} // namespace PDF
