// The document's lifecycle: construction, opening (portable collections and encrypted
// payloads included), creating, beginning, ending, flushing and closing, and the
// per-document maps.
#include <rudadu/document/pdfdoc.h>

#include <rudadu/syntax/pdferror.h>
#include <rudadu/document/pdffilespec.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdpart.h>
#include <rudadu/document/pdfoptionalcontent.h>
#include <rudadu/document/pdfoutline.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdfstandardsecurity.h>
#include <rudadu/document/pdfxmpenvironment.h>

#include <libdoc/doccms.h>

#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <string>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errEncryptedPDFA = 0x0341860Du;
constexpr TPDFErrorCode c_errEncryptionParameters = 0x8041011Cu;
constexpr TPDFErrorCode c_errPayloadFilter = 0x8041011Du;
constexpr TPDFErrorCode c_errEmbeddedDocumentTooLarge = 0x82410A01u;

// The categories without object streams for everything but the kinds 1, 7 and 8.
constexpr TObjStmCategory c_aPlainCategories[CDocument::c_nObjectKinds] = {9, 1, 9, 9, 9, 9, 9, 7, 8, 9};
// The permissions of an encrypted document for which none were given: print, modify,
// copy, annotate, fill in forms, extract for accessibility, assemble, print in high
// quality.
constexpr int c_nDefaultPermissions = 3900;

CObjectPtr Name(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

// The embedded file stream a file dictionary names: the first of /UF, /F, /DOS, /Mac
// and /Unix in its /EF.
CObjectPtr EmbeddedFileStream(CObjectPtr const& pFileSpec)
{
    CObjectPtr const pEF = pFileSpec->GetEntry("EF");
    for (char const* szKey : {"UF", "F", "DOS", "Mac", "Unix"}) {
        CObjectPtr pStream = pEF->GetEntry(szKey);
        if (RUV::IsObjectAddress(pStream.get()))
            return pStream;
    }
    return CObjectPtr();
}

// Copies the decoded data into the sink; false when it cannot be read or written, or
// (with bTooLarge set) when it decodes to more than nMaxBytes.
bool CopyStream(TByteStream* pSource, TByteStream* pSink, long long nMaxBytes, bool& bTooLarge)
{
    bTooLarge = false;
    if (!RUV::IsValidObject(pSource) || !RUV::IsValidObject(pSink))
        return false;
    unsigned char buffer[16384];
    long long nTotal = 0;
    for (;;) {
        int64_t const nRead = pSource->Read2(buffer, sizeof buffer);
        if (nRead < 0)
            return false;
        if (nRead == 0)
            return true;
        nTotal += nRead;
        if (nMaxBytes >= 0 && nTotal > nMaxBytes) {
            bTooLarge = true;
            return false;
        }
        if (!pSink->WriteAll(buffer, static_cast<uint64_t>(nRead)))
            return false;
    }
}

} // namespace

void CDocumentEventListener::CDocumentEvent_OnClose(CDocument*) {}

// ---------------------------------------------------------------------------------------
// Construction and destruction

void CDocument::Construct()
{
    std::memcpy(m_aObjStmCategory, c_aPlainCategories, sizeof m_aObjStmCategory);
}

CDocument::CDocument(RUV::IErrorContext* pErrorContext)
    : m_pErrorContext(RUV::IsObjectAddress(pErrorContext) ? pErrorContext : nullptr), m_standardExtensions(this)
{
    Construct();
    m_pOwnFile = new CFile(m_pErrorContext);
    m_pFile = m_pOwnFile;
    m_pFile->SetDocument(this);
}

CDocument::CDocument(CFile* pFile)
    : m_pFile(RUV::IsObjectAddress(pFile) ? pFile : nullptr), m_pErrorContext(m_pFile), m_standardExtensions(this)
{
    Construct();
    if (m_pFile) {
        m_pFile->SetDocument(this);
        DoOpen(nullptr, RUV::CObjectArray<TByteStream*>(), CTextString(), false);
    }
}

CDocument::~CDocument()
{
    if (m_pFile)
        CDocument::Close();
    // What a close of a file that is not open leaves: nothing may reach back into the
    // document's maps while its members go.
    DetachRoots();
    m_pOutlines = nullptr;
    m_pDPartRoot = nullptr;
    DetachSemanticObjects();
    DeleteOCGs();
    // Colour spaces go before the file and the modules they were made with.
    ReleaseResourceCaches();
    if (m_pFile && m_pFile->GetDocument() == this)
        m_pFile->SetDocument(nullptr);
    delete m_pOwnFile;
    m_pOwnFile = nullptr;
    m_pFile = nullptr;
    DeleteRetiredCMS();
    delete m_pCMS;
    m_pCMS = nullptr;
    DeletePageTree();
}

// ---------------------------------------------------------------------------------------
// Opening

bool CDocument::Open(TByteStream* pStream, CTextString const& password, bool bUpdate)
{
    return DoOpen(pStream, RUV::CObjectArray<TByteStream*>(), password, bUpdate);
}

bool CDocument::Open(TByteStream* pStream, RUV::CObjectArray<TByteStream*> const& fdf, CTextString const& password,
                     bool bUpdate)
{
    return DoOpen(pStream, fdf, password, bUpdate);
}

bool CDocument::OpenCopy(TByteStream* pStream, CFile& source, long long nEnd)
{
    if (!RUV::IsObjectAddress(pStream))
        return false;
    m_pCopySource = &source;
    m_nCopyEnd = nEnd;
    bool const bOpened = DoOpen(pStream, RUV::CObjectArray<TByteStream*>(), CTextString(), true);
    m_pCopySource = nullptr;
    return bOpened;
}

bool CDocument::OnOpenPdfFile(TByteStream* pStream, bool bUpdate)
{
    if (m_pCopySource)
        return m_pFile && m_pFile->OpenCopy(pStream, *m_pCopySource, m_nCopyEnd);
    return m_pFile && m_pFile->Open(pStream, bUpdate);
}

void CDocument::TakeCatalog()
{
    m_catalog = m_pFile ? m_pFile->GetRootObject() : CObjectPtr::Null;
}

bool CDocument::DoOpen(TByteStream* pStream, RUV::CObjectArray<TByteStream*> const& fdf,
                       CTextString const& password, bool bUpdate)
{
    Close();
    m_bComplianceDetermined = false;
    if (!m_pFile)
        return false;
    if (!RUV::IsObjectAddress(pStream)) {
        // Over a file the caller opened.
        TakeCatalog();
        if (!IsOpen())
            return false;
    } else {
        if (fdf.size() > 0) {
            CByteStreamPtr const pMerged = GetMergedPdf(pStream, fdf, password);
            if (!RUV::IsObjectAddress(pMerged.get()) || !m_pFile->Open(pMerged.get(), false))
                return false;
            m_bModified = true;
        } else if (!OnOpenPdfFile(pStream, bUpdate)) {
            // What is no PDF may be an FDF or XFDF file naming its PDF: that PDF is
            // opened with the file's annotations merged in.
            CByteStreamPtr const pMerged = GetMergedPdf(pStream, password);
            if (!RUV::IsObjectAddress(pMerged.get()) || !m_pFile->Open(pMerged.get(), false))
                return false;
            m_bModified = true;
        }
        m_pFile->SetDocument(this);
        TakeCatalog();
        if (!m_pFile->Authenticate(password)) {
            Close();
            return false;
        }
        bool bClosed = false;
        OpenCollectionDocument(password, bClosed);
        if (bClosed)
            return false;
    }

    LoadOCGs();
    if (!m_pPageTree) {
        CCompliance const* pCompliance = nullptr;
        if (bUpdate) {
            if (!m_bComplianceDetermined)
                DetermineCompliance();
            pCompliance = &m_compliance;
        }
        m_pPageTree = new CBTree(m_pFile, this, this, pCompliance);
    }
    m_pColorants = new CDictionaryObject();
    if (bUpdate) {
        CObjectPtr const pTree = m_catalog->GetEntry("Names")->GetEntry("EmbeddedFiles");
        m_embeddedFilesTree.Load(pTree.get());
    }
    return true;
}

void CDocument::OpenCollectionDocument(CTextString const& password, bool& bClosed)
{
    bClosed = false;
    m_bDummyCollectionCover = false;
    CObjectPtr const pCollection = m_catalog->GetEntry("Collection");
    if (!pCollection->IsDictionary())
        return;
    char const* szView = pCollection->GetEntry("View")->GetName();
    bool const bHidden = szView && szView[0] == 'H';
    if (!bHidden)
        m_bDummyCollectionCover = true;

    // The initial document "D" names a key of the embedded files; an unencrypted wrapper
    // names its payload in "AF".
    CObjectPtr pCandidate;
    RUV::CBasicString<unsigned short> fileName;
    CObjectPtr const pInitial = pCollection->GetEntry("D");
    if (pInitial->IsString()) {
        CFileSpec const spec(GetEmbeddedFile(pInitial));
        pCandidate = spec.GetEmbeddedFile(nullptr);
        spec.GetFileName(fileName, nullptr);
        if (pCandidate->IsStream())
            m_bDummyCollectionCover = true;
    }
    bool bWrapper = false;
    if (bHidden) {
        CObjectPtr const pFileSpec = m_catalog->GetEntry("AF")->GetAt(0);
        if (pFileSpec->GetEntry("AFRelationship")->NameIs("EncryptedPayload")) {
            pCandidate = EmbeddedFileStream(pFileSpec);
            bWrapper = pCandidate->IsStream();
        }
        if (!m_bOpenCollectionDocument && !bWrapper)
            return;
    } else if (!m_bOpenCollectionDocument) {
        return;
    }
    if (!pCandidate->IsStream())
        return;
    // The stored name may hold folders, "..", or control characters: the file is named
    // by its last component only, and not at all when that is unsafe.
    RUV::CBasicString<unsigned short> leaf;
    RUV::CBasicString<char> local;
    if (CFileSpec::GetSafeLeafName(fileName, leaf))
        local = UTF16ToLocal(leaf.data());
    OpenEmbeddedDocument(pCandidate, password, local.data(), bWrapper, bClosed);
}

void CDocument::OpenEmbeddedDocument(CObjectPtr const& pStream, CTextString const& password, char const* szFileName,
                                     bool bWrapper, bool& bClosed)
{
    bClosed = false;
    auto* pFile = new CFile(m_pErrorContext);
    CByteStreamPtr const pTemp(new RUV::CTempFileStream());
    CByteStreamPtr const pData = pStream->GetDecodedStream();
    pFile->SetValidateCompliance(m_pFile->GetValidateCompliance().GetCompliance(), m_pFile->GetValidationChecks());
    // A bound on what the embedded document may decode to: a small stream of a
    // compressed bomb must not fill the temporary folder.
    bool bTooLarge = false;
    bool const bCopied = CopyStream(pData.get(), pTemp.get(), m_nMaxEmbeddedDocumentSize, bTooLarge) && pTemp->Reset();
    if (bTooLarge) {
        RUV_LOG_ERROR("The embedded document decodes to more than {} bytes; it is not opened.",
                      m_nMaxEmbeddedDocumentSize);
        RUV::IErrorContext::ReportError(m_pFile, new CError(c_errEmbeddedDocumentTooLarge, 0));
    }
    if (!bCopied || !pFile->Open(pTemp.get(), true)) {
        delete pFile;
        if (bWrapper) {
            RUV::IErrorContext::ReportError(m_pFile, new CError(c_errPayloadFilter, 0));
            Close();
            bClosed = true;
        }
        return;
    }
    m_pPayloadStream = pTemp;
    m_pWrapperFile = m_pFile;
    m_pFile = pFile;
    m_pFile->SetDocument(this);
    TakeCatalog();
    if (!m_pFile->Authenticate(password)) {
        Close();
        bClosed = true;
        return;
    }
    if (szFileName && *szFileName)
        m_pFile->SetFileName(szFileName);
    m_bDummyCollectionCover = false;
}

// ---------------------------------------------------------------------------------------
// Creating

bool CDocument::Create(CByteStreamPtr const& pOutput, CTextString const& userPassword,
                       CTextString const& ownerPassword, int nPermissions, int nKeyLength, char const* szStringMethod,
                       char const* szStreamMethod, CString const& id, bool bCompressed)
{
    Close();
    m_bComplianceDetermined = true;
    if (!m_pFile)
        return false;
    if (!m_pFile->Create(pOutput, id, bCompressed))
        return false;
    m_pFile->SetDocument(this);

    // -1 and -2 stand for no permissions given.
    bool bEncrypt = true;
    if (static_cast<unsigned>(nPermissions) > 0xFFFFFFFDu) {
        if (userPassword.IsEmpty() && ownerPassword.IsEmpty())
            bEncrypt = false;
        else
            nPermissions = c_nDefaultPermissions;
    }
    if (bEncrypt) {
        if (m_compliance.IsPDFA()) {
            m_pFile->Close();
            RUV::IErrorContext::ReportError(m_pFile, new CError(c_errEncryptedPDFA, 0));
            return false;
        }
        auto* pHandler = new CStandardSecurityHandler(m_pFile, userPassword, ownerPassword, nPermissions, nKeyLength,
                                                      szStringMethod, szStreamMethod);
        if (!pHandler->IsValid()) {
            delete pHandler;
            RUV::IErrorContext::ReportError(m_pFile, new CError(c_errEncryptionParameters, 0));
            return false;
        }
        Secure(pHandler);
    }
    return Begin();
}

bool CDocument::Create(CByteStreamPtr const& pOutput, std::unique_ptr<CSecurityHandler> pHandler, CString const& id,
                       bool bCompressed)
{
    Close();
    m_bComplianceDetermined = true;
    if (!m_pFile || !pHandler)
        return false;
    if (!pHandler->IsValid()) {
        RUV::IErrorContext::ReportError(m_pFile, new CError(c_errEncryptionParameters, 0));
        return false;
    }
    if (!m_pFile->Create(pOutput, id, bCompressed))
        return false;
    m_pFile->SetDocument(this);
    if (m_compliance.IsPDFA()) {
        m_pFile->Close();
        RUV::IErrorContext::ReportError(m_pFile, new CError(c_errEncryptedPDFA, 0));
        return false;
    }
    Secure(pHandler.release());
    return Begin();
}

void CDocument::Secure(CSecurityHandler* pHandler)
{
    m_compliance.SetMinimalVersion(pHandler->GetMinimalVersion());
    if (m_compliance.GetCompliance() != 0)
        m_pFile->SetVersion(m_compliance.GetVersion());
    m_pFile->Secure(pHandler);
}

bool CDocument::Begin()
{
    m_pPageTree = new CBTree(m_pFile, this, this, &m_compliance);
    m_pColorants = new CDictionaryObject();
    BeginDocument();
    return true;
}

bool CDocument::BeginDocument()
{
    CObjectPtr const pCatalog = m_pFile->CreateObject(0, 0, eObjStmCategoryNone);
    m_catalog = pCatalog;
    pCatalog->Lock();
    pCatalog->AddEntry("Type", Name("Catalog"));

    CObjectPtr const pRoot = m_pFile->CreateObject(0, 0, m_aObjStmCategory[eKindPageTree]);
    pRoot->Lock();
    pRoot->AddEntry("Type", Name("Pages"));
    pRoot->AddEntry("Kids", CObjectPtr(new CArrayObject()));
    pRoot->AddEntry("Count", CObjectPtr(new CIntegerObject(0)));

    pCatalog->AddEntry("Pages", pRoot);
    m_pFile->SetRootObject(pCatalog);
    m_bModified = true;
    m_nNextResourceNumber = 0;
    return true;
}

// ---------------------------------------------------------------------------------------
// Ending, flushing

bool CDocument::EndDocument()
{
    if (!m_pFile)
        return false;
    if (!m_bComplianceDetermined)
        DetermineCompliance();

    CMetadata* pMetadata = GetMetadata();
    if (m_bUpdateMetadata) {
        // Info and XMP in step before the document describes itself.
        pMetadata->Harmonize();
        pMetadata->UpdatePdfProperties();
        pMetadata->Finalize();
    }
    CObjectPtr const pInfo = pMetadata->GetInfo(true);
    m_pFile->SetInfoObject(pInfo);
    if (RUV::IsObjectAddress(pInfo.get()))
        pInfo->SetObjStmCategory(m_aObjStmCategory[eKindPageTree]);

    bool const bForce = m_bUpdateMetadata && (m_compliance.IsPDFA() || m_compliance.GetVersion().GetMajor() > 1);
    CObjectPtr const pXmp = pMetadata->StoreXmp(bForce);
    CObjectPtr const pRoot = m_pFile->GetRootObject();
    // Entries are only touched when they change: an unchanged catalog stays out of an
    // incremental update.
    if (RUV::IsObjectAddress(pXmp.get())) {
        if (pRoot->GetEntry("Metadata").get() != pXmp.get())
            pRoot->AddEntry("Metadata", pXmp);
    } else if (pRoot->GetIndex("Metadata") >= 0) {
        pRoot->DeleteEntry("Metadata");
    }

    m_standardExtensions.Store();

    bool bResult = true;
    if (m_embeddedFilesTree.IsModified()) {
        CObject* pTree = m_embeddedFilesTree.Store(this);
        CObjectPtr pNames = m_catalog->GetEntry("Names");
        if (!RUV::IsObjectAddress(pTree) && m_embeddedFilesTree.GetCount() > 0) {
            // The tree could not be written: the file keeps the tree it has, and the
            // entries stay for the next try.
            bResult = false;
        } else if (RUV::IsObjectAddress(pTree)) {
            if (!pNames->IsDictionary()) {
                pNames = new CDictionaryObject();
                m_catalog->AddEntry("Names", pNames);
            }
            pNames->AddEntry("EmbeddedFiles", CObjectPtr(pTree));
            if (pNames->IsReference())
                pNames->Store(true);
            else
                // A direct Names dictionary is written with the catalog.
                m_catalog->SetDirty(true);
        } else if (pNames->IsDictionary() && pNames->GetIndex("EmbeddedFiles") >= 0) {
            pNames->DeleteEntry("EmbeddedFiles");
            if (!pNames->IsReference())
                m_catalog->SetDirty(true);
        }
        // The entries stay, unmodified: they are what the file's tree now holds, and
        // files added later join them instead of replacing them.
    }

    CObjectPtr const pStructTreeRoot = pRoot->GetEntry("StructTreeRoot");
    if (RUV::IsObjectAddress(pStructTreeRoot.get())) {
        if (pStructTreeRoot->IsLocked())
            pStructTreeRoot->Unlock();
        pStructTreeRoot->Store(true);
    }

    // Form fields: a loaded tree with fields writes them into "AcroForm". A store that
    // fails keeps the catalog's "AcroForm" (the file keeps the form it had) and the end
    // reports the failure. Without fields an "AcroForm" without entries goes.
    if (m_pFormFields && HasFormFields()) {
        if (PDF::CObject* const pForm = m_pFormFields->Store(this)) {
            if (m_catalog->GetEntry("AcroForm").get() != pForm)
                m_catalog->AddEntry("AcroForm", CObjectPtr(pForm));
            else if (pForm->GetType() != PDF::CObject::eIndirect)
                // A direct "AcroForm" is written with the catalog.
                m_catalog->SetDirty(true);
        } else {
            RUV_LOG_ERROR("Failed to store form fields.");
            bResult = false;
        }
    } else if (m_catalog->GetIndex("AcroForm") < 0 || m_catalog->GetEntry("AcroForm")->GetSize() == 0) {
        m_catalog->DeleteEntry("AcroForm");
    }

    if (m_pPageTree)
        m_pPageTree->Store();
    if (RUV::IsObjectAddress(m_pFile->GetInfoObject().get()))
        m_pFile->GetInfoObject()->Store(true);
    return bResult;
}

bool CDocument::Flush()
{
    if (!m_bModified)
        return true;
    bool const bEnded = EndDocument();
    bool const bFlushed = m_pFile && m_pFile->Flush();
    // A failed write leaves the document modified: a retry writes it again instead of
    // reporting success for nothing written.
    bool const bResult = bEnded && bFlushed;
    if (bResult)
        m_bModified = false;
    return bResult;
}

// ---------------------------------------------------------------------------------------
// Closing

void CDocument::ReleaseResourceCaches()
{
    m_pDefaultFont = nullptr;
    // Colour spaces a caller keeps beyond this point no longer reach into the document.
    DetachColorSpaces();
    m_aKeptObjects.Clear();
    for (auto& pColorSpace : m_apColorSpaces)
        pColorSpace = nullptr;
    for (auto& pColorSpace : m_apColorSpaceOf)
        pColorSpace = nullptr;
    m_pDefaultGray = nullptr;
    m_pDefaultGrayOf = nullptr;
    // The fonts, font descriptors and font files belong to the document; the font layer
    // that makes them deletes them here.
    DeleteDocumentFonts(this);
    m_mapColorSpaces.Clear();
    m_mapFontsByName.Clear();
    m_mapEncodings.Clear();
    m_mapAppearances.Clear();
}

void CDocument::DetachSemanticObjects()
{
    // Page objects forget their document and clear their dictionary's user data;
    // annotations forget theirs, so that one the caller keeps never reaches back into a
    // closed document. The map never owned them.
    for (int i = 0; i < m_aPages.size(); ++i)
        if (auto* pPage = dynamic_cast<CPage_new*>(m_aPages[i]))
            pPage->Detach();
    // Outline nodes forget theirs the same way.
    // Replies and pop-ups may hold each other in rings: every annotation is kept here
    // until all have forgotten the document and left the map, then they let go of each
    // other, so that none goes while the map is walked.
    std::vector<RUV::CObjectPtr<CAnnotation>> annotations;
    for (int i = m_mapSemanticObjects.GetBegin(); i != m_mapSemanticObjects.GetEnd(); i = m_mapSemanticObjects.GetNext(i)) {
        auto* pObject = static_cast<CSemanticObject*>(m_mapSemanticObjects.GetValue(i));
        if (auto* pAnnotation = dynamic_cast<CAnnotation*>(pObject)) {
            annotations.emplace_back(pAnnotation);
            pAnnotation->Detach();
        } else if (auto* pOutline = dynamic_cast<COutline*>(pObject)) {
            pOutline->Detach();
        }
    }
    m_mapSemanticObjects.Clear();
    for (auto const& pAnnotation : annotations)
        pAnnotation->ReleaseLinks();
}

void CDocument::DetachRoots()
{
    // The roots a caller may keep beyond the close forget the document down through what
    // they loaded; the outline nodes also leave the map, so that releasing them below
    // never reaches into it.
    if (auto* pOutlines = static_cast<COutline*>(m_pOutlines.get()))
        pOutlines->Detach(true);
    if (auto* pParts = static_cast<CDPartRoot*>(m_pDPartRoot.get()))
        pParts->Detach();
}

void CDocument::DeletePageTree()
{
    delete m_pPageTree;
    m_pPageTree = nullptr;
}

bool CDocument::Abandon()
{
    if (m_pOwnFile && m_pFile)
        m_pFile->DropOutput();
    m_bModified = false;
    return CDocument::Close();
}

bool CDocument::Close()
{
    m_bDummyCollectionCover = false;
    if (!m_pFile)
        return true;
    if (!m_pFile->IsOpen())
        // A file of the caller's is never closed by the document.
        return m_pOwnFile ? m_pFile->Close() : true;

    // The count is read again after each call: a listener may remove itself.
    for (int i = 0; i < GetListenerCount(); ++i)
        if (CDocumentEventListener* pListener = GetListener(i))
            pListener->CDocumentEvent_OnClose(this);

    if (m_pOwnFile && m_bModified) {
        if (RUV::IsObjectAddress(m_pFile->GetOutputStream().get()))
            EndDocument();
        m_bModified = false;
    }
    // Written while the colour spaces live: image data pending as sample filters converts
    // through them when it is written.
    if (m_pOwnFile && RUV::IsObjectAddress(m_pFile->GetOutputStream().get()))
        m_pFile->Flush();

    ReleaseResourceCaches();
    m_catalog = CObjectPtr::Null;
    m_bOutputIntentDetermined = false;
    DetachRoots();
    m_pOutlines = nullptr;
    m_pFormFields = nullptr;
    m_pDPartRoot = nullptr;
    DetachSemanticObjects();
    m_aPages.Clear();
    DeletePageTree();
    m_pColorants = nullptr;
    m_pMetadata = nullptr;
    DeleteOCGs();
    m_pEmbeddedFiles = nullptr;
    // Emptied for the next open, not as a change to write.
    m_embeddedFilesTree.Clear();
    m_embeddedFilesTree.SetModified(false);

    bool bResult = true;
    if (m_pOwnFile)
        bResult = m_pFile->Close();
    if (m_pWrapperFile) {
        // Back to the cover's file; the payload's file was the document's own.
        if (!m_pOwnFile)
            m_pFile->Close();
        m_pPayloadStream = nullptr;
        if (m_pOwnFile)
            m_pWrapperFile->Close();
        delete m_pFile;
        m_pFile = m_pWrapperFile;
        m_pWrapperFile = nullptr;
    }
    if (!m_pOwnFile)
        return true;
    m_pXMPEnvironment = nullptr;
    m_bUpdateMetadata = true;
    return bResult;
}

bool CDocument::IsEncrypted() const
{
    return m_pFile && m_pFile->IsEncrypted();
}

// ---------------------------------------------------------------------------------------
// Settings, metadata, semantic objects

void CDocument::SetObjStmMapping(bool bUseObjectStreams)
{
    for (int k = 0; k < c_nObjectKinds; ++k)
        m_aObjStmCategory[k] = bUseObjectStreams ? k : c_aPlainCategories[k];
}

CMetadata* CDocument::GetMetadata()
{
    if (!RUV::IsObjectAddress(m_pMetadata.get())) {
        CObjectPtr const pInfo = m_pFile ? m_pFile->GetInfoObject() : CObjectPtr::Null;
        CObjectPtr const pStream = m_catalog->GetEntry("Metadata");
        m_pMetadata = new CMetadata(this, pInfo.get(), pStream.get());
    }
    return m_pMetadata.get();
}

bool CDocument::SetMetadata(CMetadata* pMetadata)
{
    m_pMetadata = pMetadata;
    return true;
}

bool CDocument::DeleteMetadata()
{
    m_pMetadata = nullptr;
    return true;
}

CXMPEnvironment* CDocument::GetXMPEnvironment()
{
    if (!RUV::IsObjectAddress(m_pXMPEnvironment.get()))
        m_pXMPEnvironment = new CXMPEnvironment(nullptr, m_pFile);
    return m_pXMPEnvironment.get();
}

CSemanticObject* CDocument::GetSemanticObject(int nObjNumber) const
{
    if (nObjNumber == 0 || m_mapSemanticObjects.GetCount() == 0)
        return nullptr;
    return static_cast<CSemanticObject*>(m_mapSemanticObjects.GetEntry(&nObjNumber, sizeof nObjNumber));
}

bool CDocument::SetObjectMapping(int nObjNumber, CSemanticObject* pObject)
{
    if (nObjNumber != 0)
        m_mapSemanticObjects.AddEntry(&nObjNumber, sizeof nObjNumber, pObject);
    return true;
}

bool CDocument::RemoveObjectMapping(int nObjNumber)
{
    if (nObjNumber == 0)
        return true;
    bool const bPresent = m_mapSemanticObjects.GetIndex(&nObjNumber, sizeof nObjNumber) >= 0;
    m_mapSemanticObjects.Delete(&nObjNumber, sizeof nObjNumber);
    return bPresent;
}

} // namespace PDF
