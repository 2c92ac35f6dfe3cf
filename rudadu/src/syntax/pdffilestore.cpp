// The write side of a PDF file: storing changed objects into the output (into object
// streams where they may go), writing a revision (objects, object streams, cross-
// reference section and trailer), encryption for writing, and patching signature
// placeholders after the write.
#include <rudadu/syntax/pdffile.h>

#include <rudadu/syntax/pdffileassociation.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobjstmwriter.h>
#include <rudadu/syntax/pdfparser.h>
#include <rudadu/syntax/pdfscanner.h>
#include <rudadu/syntax/pdfsecurityhandler.h>
#include <rudadu/syntax/pdfserializer.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace PDF {

namespace {

// The largest offset the ten digits of a classic table entry can hold.
constexpr long long c_nMaxClassicOffset = 9999999999LL;
// Direct values nest at most this deep in what is written (the serializer refuses more).
constexpr int c_nMaxDirectDepth = 1000;
constexpr int c_nCategories = 9;

bool AtLeast15(RUV::CMajorMinorVersion const& version)
{
    int const nMajor = static_cast<int>(version.GetMajor());
    int const nMinor = static_cast<int>(version.GetMinor());
    return (nMajor == 1 && nMinor > 4) || (nMajor != 0 && nMajor != 1);
}

bool IsPlaceholder(CObject* pObject)
{
    return pObject->GetType() == CObject::eIndirect && static_cast<CIndirectObject*>(pObject)->IsPlaceholder();
}

// The indirect objects of this file that a direct value refers to and that wait to be
// written, in the order of the value (the value's own nesting is bounded).
void CollectUnwritten(CObject* pValue, CFile* pFile, std::vector<CObjectPtr>& refs, int nDepth)
{
    if (!RUV::IsObjectAddress(pValue))
        return;
    switch (pValue->GetType()) {
    case CObject::eIndirect:
        if (pValue->GetFile() == pFile && pValue->IsDirty() && !pValue->IsLocked() && !IsPlaceholder(pValue))
            refs.push_back(CObjectPtr(pValue));
        return;
    case CObject::eArray:
        if (nDepth < c_nMaxDirectDepth) {
            int const nCount = pValue->GetSize();
            for (int i = 0; i < nCount; ++i)
                CollectUnwritten(pValue->GetAt(i).get(), pFile, refs, nDepth + 1);
        }
        return;
    case CObject::eDictionary:
        if (nDepth < c_nMaxDirectDepth) {
            for (int i = pValue->GetBegin(); i != pValue->GetEnd(); i = pValue->GetNext(i))
                CollectUnwritten(pValue->GetValue(i).get(), pFile, refs, nDepth + 1);
        }
        return;
    default:
        return;
    }
}

CObjectPtr Integer(long long n)
{
    return CObjectPtr(new CIntegerObject(n));
}

// "M.m" of a name such as /1.7; 0.0 when it is none.
RUV::CMajorMinorVersion VersionOfName(char const* szName)
{
    unsigned nMajor = 0;
    unsigned nMinor = 0;
    if (!szName || std::sscanf(szName, "%u.%u", &nMajor, &nMinor) != 2)
        return RUV::CMajorMinorVersion(0, 0);
    return RUV::CMajorMinorVersion(static_cast<int>(nMajor), static_cast<int>(nMinor));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Output, generator, parser

CGenerator* CFile::GetGenerator()
{
    // A generator of an earlier output (the file was created again) writes there no more.
    if (m_pGenerator && m_pGenerator->GetOutput() && m_pGenerator->GetOutput()->GetSource() != m_pOutput.get()) {
        delete m_pGenerator;
        m_pGenerator = nullptr;
    }
    if (!m_pGenerator && RUV::IsValidObject(m_pOutput.get()))
        m_pGenerator = new CGenerator(this);
    return m_pGenerator;
}

bool CFile::BeginOutput()
{
    if (!RUV::IsValidObject(m_pOutput.get()) || !GetGenerator())
        return false;
    // What is written is read back through the input (objects drop their values once
    // written); Open and Create make the parser.
    if (!m_pParser && RUV::IsObjectAddress(m_pInput.get()))
        m_pParser = new CParser(this);
    RUV::CBufferedOutputStream* pOut = m_pGenerator->GetOutput();
    MarkOutputPending();
    if (!m_bHeaderPresent) {
        // A new file starts after whatever the stream holds already; its offsets count
        // from the header.
        long long const nStart = pOut->GetLength();
        pOut->Seek(nStart);
        m_nHeaderOffset = nStart;
        m_pGenerator->GenerateHeader();
        m_writtenHeaderVersion = m_version;
        m_bHeaderPresent = true;
        m_bSeparatorWritten = true;
    } else if (!m_bSeparatorWritten) {
        m_pGenerator->GenerateRevSep();
        m_bSeparatorWritten = true;
    } else {
        return true;
    }
    // The start of a revision reaches the output at once, before anything else may write.
    return pOut->Flush();
}

void CFile::MarkOutputPending()
{
    if (m_bOutputPending)
        return;
    m_nPendingFrom = RUV::IsObjectAddress(m_pInput.get()) ? GetInputLength() : 0;
    m_bOutputPending = true;
    m_nInputLength = c_nInputLengthUnknown;
}

bool CFile::SyncInput()
{
    if (!m_bOutputPending)
        return true;
    if (m_pGenerator && !m_pGenerator->GetOutput()->Flush())
        return false;
    m_bOutputPending = false;
    m_nInputLength = c_nInputLengthUnknown;
    RefreshInput(m_nPendingFrom);
    return true;
}

long long CFile::GetInputLength()
{
    TByteStream* const pInput = m_pInput.get();
    if (!RUV::IsObjectAddress(pInput))
        return -1;
    // While stored bytes wait in the output's buffer, the input may grow at any write.
    if (m_bOutputPending)
        return pInput->GetLength();
    if (m_nInputLength == c_nInputLengthUnknown)
        m_nInputLength = pInput->GetLength();
    return m_nInputLength;
}

void CFile::RefreshInput(long long nOldEnd)
{
    if (!m_pParser)
        return;
    CScanner* pScanner = m_pParser->GetScanner();
    RUV::CBufferedInputStream* pStream = pScanner ? pScanner->GetStream() : nullptr;
    // Appended bytes are read as soon as the window moves on to them; only a window that
    // reached the old end (or knows the end) can hold a stale view.
    if (!RUV::IsObjectAddress(pStream) || pStream->IsAtEnd() ||
        pStream->Tell() + static_cast<long long>(pStream->GetAvailable()) >= nOldEnd)
        m_pParser->InvalidateBuffer();
    else if (pStream->GetSource() == m_pInput.get())
        // Its bytes hold, but the input is longer now: a stream written since is measured
        // against the new length, or its Length would look wrong and be searched for.
        pStream->SetSourceLength(GetInputLength());
}

// ---------------------------------------------------------------------------------------
// Storing

bool CFile::StoreObject(CObjectPtr const& pObject, bool bRecurse)
{
    if (!RUV::IsObjectAddress(m_pOutput.get()))
        return false;
    // Nothing to write, and no change to flush.
    if (RUV::IsObjectAddress(pObject.get()) && pObject->GetFile() == this && IsPlaceholder(pObject.get()))
        return true;
    // What is written waits in the generator's buffer until the input is read again
    // (SyncInput) or the revision is finished, so that the output receives large blocks.
    if (!BeginOutput())
        return false;
    bool const bStored = OnStoreObject(pObject, bRecurse);
    m_bStoredSinceFlush = true;
    return bStored;
}

bool CFile::OnStoreObject(CObjectPtr const& pObject, bool bRecurse)
{
    return DoStoreObject(pObject, bRecurse);
}

bool CFile::DoStoreObject(CObjectPtr const& pObject, bool bRecurse)
{
    CObject* p = pObject.get();
    if (!RUV::IsObjectAddress(p))
        return true;
    if (p->GetType() != CObject::eIndirect) {
        // A direct array or dictionary: what its elements refer to.
        std::vector<CObjectPtr> refs;
        CollectUnwritten(p, this, refs, 0);
        for (CObjectPtr const& pRef : refs)
            if (!DoStoreObject(pRef, bRecurse))
                return false;
        return true;
    }
    // Another file's object would be written under this file's numbers.
    if (p->GetFile() != this || !p->IsDirty() || p->IsLocked())
        return true;
    if (!bRecurse)
        return StoreSingleObject(pObject);

    // Depth first, the referenced objects before the objects that refer to them. Each
    // object on the stack is locked: a reference back to it ends there, so cycles end.
    struct SFrame {
        CObjectPtr pObject;
        std::vector<CObjectPtr> refs;
        size_t nNext;
    };
    std::vector<SFrame> stack;
    auto const enter = [&](CObjectPtr const& pEntered) {
        pEntered->Lock();
        stack.push_back(SFrame{pEntered, {}, 0});
        CObjectPtr const pValue = pEntered->GetValueObject();
        CollectUnwritten(pValue.get(), this, stack.back().refs, 0);
    };
    enter(pObject);
    bool bOk = true;
    while (!stack.empty()) {
        SFrame& top = stack.back();
        if (bOk && top.nNext < top.refs.size()) {
            CObjectPtr const pChild = top.refs[top.nNext++];
            if (pChild->IsDirty() && !pChild->IsLocked())
                enter(pChild);
            continue;
        }
        CObjectPtr const pDone = top.pObject;
        stack.pop_back();
        pDone->Unlock();
        if (bOk)
            bOk = StoreSingleObject(pDone);
    }
    return bOk;
}

bool CFile::IsObjectStreamCandidate(CObjectPtr const& pObject)
{
    // Only a section written as a stream can name objects inside object streams.
    if (!m_bWriteCompressed || !AtLeast15(m_version) || (m_xrefType != eXRefNone && m_xrefType != eXRefStream))
        return false;
    TObjStmCategory const category = pObject->GetObjStmCategory();
    if (category < 0 || category >= c_nCategories)
        return false;
    if (pObject->GetObjNumber() <= 0 || pObject->GetGenNumber() != 0 || pObject->IsStream())
        return false;
    CObjectPtr const pValue = pObject->GetValueObject();
    if (!RUV::IsObjectAddress(pValue.get()) || pValue->GetType() == CObject::eIndirect)
        return false;
    // A reader needs the encryption dictionary before it can decrypt an object stream,
    // and a signature placeholder inside compressed data could never be patched.
    if (pObject->IsEqual(m_pEncrypt.get()) && RUV::IsObjectAddress(m_pEncrypt.get()))
        return false;
    // Readers look at the catalog of an encrypted file before they have a password; it
    // stays readable without one.
    if (m_pSecurityHandler && RUV::IsObjectAddress(m_pRoot.get()) && pObject->IsEqual(m_pRoot.get()))
        return false;
    if (CGenerator::ContainsPlaceholder(pValue))
        return false;
    // Signature dictionaries stay ordinary objects also without placeholders, where
    // signature tools look for them.
    CObjectPtr const pType = pValue->GetEntry("Type");
    return !pType->NameIs("Sig") && !pType->NameIs("DocTimeStamp");
}

bool CFile::StoreSingleObject(CObjectPtr const& pObject)
{
    if (!pObject->IsDirty() || pObject->IsLocked() || IsPlaceholder(pObject.get()))
        return true;
    if (IsObjectStreamCandidate(pObject)) {
        CObjectStreamWriter*& pWriter = m_apObjStmWriter[pObject->GetObjStmCategory()];
        if (!pWriter) {
            CObjectPtr const pStream = CreateObject(0, 0, eObjStmCategoryNone);
            if (!RUV::IsObjectAddress(pStream.get()))
                return false;
            pWriter = new CObjectStreamWriter(pStream);
        }
        bool const bStored = pWriter->StoreObject(pObject);
        // A stream that filled up was written; the next object starts another one.
        if (pWriter->IsWritten()) {
            delete pWriter;
            pWriter = nullptr;
        }
        return bStored;
    }
    if (m_bWriteCompressed && pObject->GetObjStmCategory() != eObjStmCategoryNone)
        pObject->SetObjStmCategory(eObjStmCategoryNone);

    // The encryption dictionary is never encrypted, whenever it is written.
    bool const bEncryptDictionary = RUV::IsObjectAddress(m_pEncrypt.get()) && pObject->IsEqual(m_pEncrypt.get());
    CSecurityHandler* pDetached = bEncryptDictionary ? DetachHandler() : nullptr;
    bool const bGenerated = m_pGenerator->GenerateObject(pObject);
    if (bEncryptDictionary)
        AttachHandler(pDetached);
    return bGenerated;
}

bool CFile::FlushObjectStream(TObjStmCategory category)
{
    if (category < 0 || category >= c_nCategories)
        return true;
    CObjectStreamWriter*& pWriter = m_apObjStmWriter[category];
    if (!pWriter)
        return true;
    if (!pWriter->IsWritten() && pWriter->HasPendingData()) {
        // Kept on failure, so that a later flush tries again.
        if (!pWriter->Flush(true))
            return false;
    } else if (!pWriter->IsWritten()) {
        // Made for an object that could not be stored: its number stays unused.
        int const nNumber = pWriter->GetObjNumber();
        delete pWriter;
        pWriter = nullptr;
        m_xref.DeleteEntry(nNumber);
        return true;
    }
    delete pWriter;
    pWriter = nullptr;
    return true;
}

bool CFile::LoadPendingObject(CIndirectObject* pObject, int nStream, int nIndex, bool& bPending)
{
    bPending = false;
    for (CObjectStreamWriter* pWriter : m_apObjStmWriter) {
        if (pWriter && !pWriter->IsWritten() && pWriter->GetObjNumber() == nStream) {
            bPending = true;
            return RUV::IsObjectAddress(pWriter->LoadObject(CObjectPtr(pObject), nIndex).get());
        }
    }
    return false;
}

bool CFile::HasUnwrittenChanges()
{
    if (m_bStoredSinceFlush)
        return true;
    for (int n = m_xref.GetNextEntryNumber(1); n < m_xref.GetCount(); n = m_xref.GetNextEntryNumber(n + 1)) {
        CIndirectObject* pObject = m_xref.GetEntry(n).m_pObject;
        if (RUV::IsObjectAddress(pObject) && pObject->Tell() < 0 && !pObject->IsPlaceholder() && !pObject->IsLocked())
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Revisions

void CFile::EnsureEncryptionVersion()
{
    CSecurityHandler* pHandler = m_pSecurityHandler;
    if (!pHandler)
        return;
    RUV::CMajorMinorVersion const needed = pHandler->GetMinimalVersion();
    if (!needed.IsEmpty() && needed > m_version)
        SetVersion(needed);
    CObjectPtr const pRoot = m_pRoot;
    if (!pRoot->IsDictionary())
        return;
    // A header written before the version was raised: the catalog carries the version.
    if (!m_writtenHeaderVersion.IsEmpty() && m_version > m_writtenHeaderVersion &&
        VersionOfName(pRoot->GetEntry("Version")->GetName()) < m_version) {
        char szName[32];
        std::snprintf(szName, sizeof szName, "%d.%d", static_cast<int>(m_version.GetMajor()),
                      static_cast<int>(m_version.GetMinor()));
        pRoot->AddEntry("Version", CObjectPtr(new CNameObject(szName)));
    }
    int const nLevel = pHandler->GetExtensionLevel();
    if (nLevel <= 0)
        return;
    CObjectPtr pExtensions = pRoot->GetEntry("Extensions");
    CObjectPtr const pADBE = pExtensions->GetEntry("ADBE");
    if (pADBE->IsDictionary() && pADBE->GetEntry("ExtensionLevel")->GetIntegerValue() >= nLevel)
        return;
    CObjectPtr const pNew(new CDictionaryObject());
    pNew->AddEntry("BaseVersion", CObjectPtr(new CNameObject("1.7")));
    pNew->AddEntry("ExtensionLevel", Integer(nLevel));
    if (!pExtensions->IsDictionary())
        pExtensions = new CDictionaryObject();
    pExtensions->AddEntry("ADBE", pNew);
    // Set again, so that a direct dictionary marks the catalog changed.
    if (!pExtensions->IsReference())
        pRoot->AddEntry("Extensions", pExtensions);
}

void CFile::TakeCandidatesForWriting()
{
    // The scan's finds stand in for the entries that do not place their objects; an
    // entry whose object was read, changed or made here keeps its place.
    for (int n = m_candidates.GetNextEntryNumber(1); n < m_candidates.GetCount();
         n = m_candidates.GetNextEntryNumber(n + 1)) {
        CXRefTable::CEntry const found = m_candidates.GetEntry(n);
        if (found.m_type == CXRefTable::eFree)
            continue;
        CIndirectObject* const pObject = m_xref.GetEntry(n).m_pObject;
        if (RUV::IsObjectAddress(pObject) && (pObject->IsLoaded() || pObject->Tell() < 0))
            continue;
        if (found.m_type == CXRefTable::eInUse)
            m_xref.AddNewEntry(n, found.m_nGeneration, found.m_nOffset, -1, -1);
        else
            m_xref.AddNewEntry(n, 0, 0, static_cast<int>(found.m_nOffset), found.m_nGeneration);
        m_candidates.DeleteEntry(n);
    }
}

bool CFile::HasCompressedEntries()
{
    for (int n = m_xref.GetNextEntryNumber(1); n < m_xref.GetCount(); n = m_xref.GetNextEntryNumber(n + 1))
        if (m_xref.GetEntry(n).m_type == CXRefTable::eCompressed)
            return true;
    return false;
}

bool CFile::Flush()
{
    if (!RUV::IsObjectAddress(m_pOutput.get()))
        return !m_bStoredSinceFlush;
    // Changed objects count as much as stored ones: a change that was never stored
    // explicitly is still part of the file.
    if (!HasUnwrittenChanges())
        return true;
    if (!BeginOutput())
        return false;
    // The input's end before anything of this revision reached the file.
    long long const nOldEnd = m_nPendingFrom;
    EnsureEncryptionVersion();

    // Objects at or after the end of the newest revision belong to this one.
    long long nRevisionStart = 0;
    if (!m_bOpenedByRebuild && m_revisions.size() > 0 && m_revisions[m_revisions.size() - 1] > 0)
        nRevisionStart = std::max(1LL, m_revisions[m_revisions.size() - 1] - std::max(0LL, m_nHeaderOffset));
    // A revision that lists every object stands on its own and names no earlier section:
    // so does an update of a file whose sections could not be read or whose last one
    // ends in no revision end. A reader that followed Prev would meet the damage again,
    // and its repair of the old bytes may not find the new ones (a string left open in
    // them swallows what follows). The objects are listed where the repair found them.
    bool const bComplete = nRevisionStart == 0;
    if (bComplete)
        TakeCandidatesForWriting();
    long long const nPrev = bComplete ? 0 : m_nLastXRefOffset;

    // Every changed object not yet written. The objects of a new file are written as
    // they are stored; those that never were are written now, so no change is lost.
    for (int n = m_xref.GetNextEntryNumber(1); n < m_xref.GetCount(); n = m_xref.GetNextEntryNumber(n + 1)) {
        CIndirectObject* pEntry = m_xref.GetEntry(n).m_pObject;
        // A placeholder has nothing to write: its entry reads as free.
        if (!RUV::IsObjectAddress(pEntry) || pEntry->Tell() >= 0 || pEntry->IsLocked() || pEntry->IsPlaceholder())
            continue;
        // Held here: storing may drop the table's interest in the object.
        CObjectPtr const pObject(pEntry);
        if (!pObject->Store(true)) {
            RUV_LOG_ERROR("Object {:d} could not be written.", n);
            return false;
        }
    }

    for (int i = 0; i < c_nCategories; ++i)
        if (!FlushObjectStream(i))
            return false;
    RUV_LOG_INFO("Saved bytes in object streams: {:d}", m_nSavedBytes);
    if (!m_pGenerator->GetOutput()->Flush())
        return false;

    long long const nOffset = m_pGenerator->GetLength();
    if (!IsEncrypted()) {
        // A file without identifiers gets them (an encrypted one keeps what its key was
        // made with).
        if (m_aID[0].GetLength() == 0)
            CreateIDsIfEmpty(m_aID);
        else if (m_aID[1].GetLength() == 0)
            m_aID[1] = m_aID[0];
    }
    CObjectPtr const pTrailer(new CDictionaryObject());
    // Entries at the top that hold nothing (placeholders of missing objects) are left out.
    pTrailer->AddEntry("Size", Integer(m_xref.GetListedCount()));
    if (nPrev != 0)
        pTrailer->AddEntry("Prev", Integer(nPrev));
    if (RUV::IsObjectAddress(m_pRoot.get()))
        pTrailer->AddEntry("Root", m_pRoot);
    if (RUV::IsObjectAddress(m_pEncrypt.get()))
        pTrailer->AddEntry("Encrypt", m_pEncrypt);
    if (RUV::IsObjectAddress(m_pInfo.get()))
        pTrailer->AddEntry("Info", m_pInfo);
    CObjectPtr const pID(new CArrayObject());
    pID->Add(CObjectPtr(new CStringObject(m_aID[0])));
    pID->Add(CObjectPtr(new CStringObject(m_aID[1])));
    pTrailer->AddEntry("ID", pID);

    TXRefType kind = m_xrefType;
    if (kind == eXRefNone)
        kind = m_bWriteCompressed && AtLeast15(m_version) ? eXRefStream : eXRefTable;
    if (nOffset > c_nMaxClassicOffset && kind != eXRefStream) {
        kind = eXRefStream;
        RUV_LOG_ERROR("Forced to use cross-reference stream because of file size.");
    }
    // A table that lists everything cannot place objects that lie in object streams.
    if (nRevisionStart == 0 && kind != eXRefStream && HasCompressedEntries())
        kind = eXRefStream;

    // The section and the trailer are never encrypted.
    CSecurityHandler* pHandler = DetachHandler();
    bool bWritten = true;
    if (kind == eXRefStream) {
        int const nStreams = m_objectStreams.size();
        int64_t const nLength = m_pGenerator->GenerateXrefStm(nOffset, m_xref, nRevisionStart, pTrailer);
        if (nLength < 0) {
            bWritten = false;
        } else {
            m_nSavedBytes += 19LL * (m_xref.GetListedCount() - nStreams) - nLength;
            m_pGenerator->GenerateTrailer(CObjectPtr(), nOffset);
        }
    } else {
        bWritten = m_pGenerator->GenerateXref(nOffset, m_xref, nRevisionStart);
        if (bWritten)
            m_pGenerator->GenerateTrailer(pTrailer, nOffset);
    }
    AttachHandler(pHandler);
    if (!bWritten || !m_pGenerator->GetOutput()->Flush()) {
        RUV_LOG_ERROR("The cross-reference section of the revision could not be written.");
        return false;
    }

    m_bOutputPending = false;
    RefreshInput(nOldEnd);
    // The section just written is sound: later revisions follow it as usual.
    m_bOpenedByRebuild = false;
    m_xrefType = kind;
    m_nLastXRefOffset = nOffset;
    m_pTrailer = pTrailer;
    AddRevision(m_pOutput->GetLength());
    m_bStoredSinceFlush = false;
    return true;
}

// ---------------------------------------------------------------------------------------
// Encryption, placeholders

bool CFile::Secure(CSecurityHandler* pHandler)
{
    delete m_pSecurityHandler;
    m_pSecurityHandler = nullptr;
    if (!pHandler) {
        m_pEncrypt = nullptr;
        return true;
    }
    // The header (or, once written, the catalog) names a version that knows the
    // encryption.
    RUV::CMajorMinorVersion const needed = pHandler->GetMinimalVersion();
    if (!needed.IsEmpty() && needed > m_version)
        SetVersion(needed);
    CObjectPtr const pEncrypt = pHandler->CreateObject(this);
    m_pEncrypt = pEncrypt;
    if (RUV::IsObjectAddress(pEncrypt.get()) && RUV::IsObjectAddress(m_pOutput.get()))
        StoreObject(pEncrypt, true);
    m_pSecurityHandler = pHandler;
    return true;
}

bool CFile::UpdateByteRange(CObjectPtr const& pByteRange)
{
    if (!RUV::IsObjectAddress(pByteRange.get()))
        return true;
    CGenerator* pGenerator = GetGenerator();
    if (!pGenerator) {
        RUV_LOG_ERROR("The byte range cannot be updated: the file has no output.");
        return false;
    }
    bool const bUpdated = pGenerator->UpdateByteRange(pByteRange);
    bool const bFlushed = pGenerator->GetOutput()->Flush();
    if (bFlushed)
        m_bOutputPending = false;
    // The bytes were changed in place: nothing the parser holds may be trusted.
    if (m_pParser)
        m_pParser->InvalidateBuffer();
    return bUpdated && bFlushed;
}

bool CFile::UpdateSignature(CObjectPtr const& pContents)
{
    if (!RUV::IsObjectAddress(pContents.get()))
        return true;
    CGenerator* pGenerator = GetGenerator();
    if (!pGenerator) {
        RUV_LOG_ERROR("The signature cannot be updated: the file has no output.");
        return false;
    }
    bool const bUpdated = pGenerator->UpdateSignature(pContents);
    bool const bFlushed = pGenerator->GetOutput()->Flush();
    if (bFlushed)
        m_bOutputPending = false;
    if (m_pParser)
        m_pParser->InvalidateBuffer();
    return bUpdated && bFlushed;
}

// ---------------------------------------------------------------------------------------
// Teardown

void CFile::ReleaseStoreState() noexcept
{
    for (CObjectStreamWriter*& pWriter : m_apObjStmWriter) {
        delete pWriter;
        pWriter = nullptr;
    }
    delete m_pGenerator;
    m_pGenerator = nullptr;
    m_bOutputPending = false;
    DissolveAssociations();
    m_writtenHeaderVersion = RUV::CMajorMinorVersion(0, 0);
}

} // namespace PDF
