// The whole-document copier: metadata, then the pages, then the catalog.
#include <rudadu/copy/pdfcopy.h>
#include <rudadu/copy/pdfcontexttraversernonrec.h>

#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/document/pdfxmpenvironment.h>
#include <rudadu/syntax/pdfcrypt.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfsecurityhandler.h>
#include <rudadu/syntax/pdfstandardsecurity.h>

#include <libxmp/xmppacket.h>
#include <libxmp/xmpschema.h>
#include <libxmp/xmpschemaext.h>
#include <libxmp/xmpschemarepair.h>
#include <libxmp/xmptree.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvfilestream.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errNoPages = 0x80410408u;
constexpr TPDFErrorCode c_errArgument = 0x80300052u;
// The input's encryption cannot be carried over to the output.
constexpr TPDFErrorCode c_errEncryptionKept = 0x8041011Cu;

// The object kinds of the output document's category mapping that the copier uses.
constexpr int c_nKindPage = 5;

CObjectPtr Integer(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

// Brings degrees into 0..359.
int NormalisedRotation(long long nDegrees)
{
    long long n = nDegrees % 360;
    if (n < 0)
        n += 360;
    return static_cast<int>(n);
}

unsigned short const c_szPart[] = {'p', 'a', 'r', 't', 0};
unsigned short const c_szConformance[] = {'c', 'o', 'n', 'f', 'o', 'r', 'm', 'a', 'n', 'c', 'e', 0};

} // namespace

template <class TCopier>
CDocumentCopierT<TCopier>::CDocumentCopierT(RUV::IErrorContext* pErrorContext)
    : TCopier(nullptr, nullptr, eObjStmCategoryNone), m_pErrorContext(pErrorContext), m_ownInput(pErrorContext),
      m_ownOutput(pErrorContext), m_pInput(&m_ownInput), m_pOutput(&m_ownOutput)
{
}

template <class TCopier>
CDocumentCopierT<TCopier>::CDocumentCopierT(CDocument* pInput, CDocument* pOutput)
    : TCopier(nullptr, nullptr, eObjStmCategoryNone),
      m_pErrorContext(pInput ? static_cast<RUV::IErrorContext*>(pInput->GetFile()) : nullptr),
      m_ownInput(m_pErrorContext), m_ownOutput(m_pErrorContext), m_pInput(pInput ? pInput : &m_ownInput),
      m_pOutput(pOutput ? pOutput : &m_ownOutput)
{
}

template <class TCopier>
CDocumentCopierT<TCopier>::CDocumentCopierT(CDocumentCopierT const& other)
    : TCopier(nullptr, nullptr, eObjStmCategoryNone), m_pErrorContext(other.m_pErrorContext),
      m_ownInput(other.m_pErrorContext), m_ownOutput(other.m_pErrorContext), m_pInput(&m_ownInput),
      m_pOutput(&m_ownOutput), m_bKeepDocumentID(other.m_bKeepDocumentID),
      m_bCompressedOutput(other.m_bCompressedOutput)
{
}

template <class TCopier> CDocumentCopierT<TCopier>::~CDocumentCopierT()
{
    m_pSchemaPool = nullptr;
    // The caller's documents are the caller's to close; the own ones end here, the
    // output first, since it refers to the input's objects until it is written.
    if (m_ownOutput.IsOpen())
        m_ownOutput.Close();
    if (m_ownInput.IsOpen())
        m_ownInput.Close();
}

template <class TCopier> bool CDocumentCopierT<TCopier>::Bind()
{
    if (m_bBound)
        return true;
    if (!this->Init(m_pInput->GetFile(), m_pOutput->GetFile()))
        return false;
    m_bBound = true;
    return true;
}

template <class TCopier> void CDocumentCopierT<TCopier>::ReportError(unsigned nCode, char const* szArgument)
{
    CError* const pError = szArgument ? new CError(nCode, 0, "argument", szArgument) : new CError(nCode, 0);
    RUV::IErrorContext::ReportError(m_pErrorContext, pError);
}

template <class TCopier> bool CDocumentCopierT<TCopier>::Open(TByteStream* pStream, CTextString const& password)
{
    Close();
    bool const bOpened = m_pInput->Open(pStream, password, false);
    if (bOpened) {
        this->m_pInputFile = m_pInput->GetFile();
        CCompliance const compliance = m_pInput->GetCompliance();
        // An output not yet begun has no compliance of its own to merge with: the version
        // of its empty file would turn a PDF/A input into plain PDF.
        if (!m_pOutput->IsOpen() && !m_pOutput->IsComplianceDetermined())
            m_pOutput->SetCompliance(compliance);
        else
            m_pOutput->MergeCompliance(compliance.GetCompliance());
    }
    m_bBound = false;
    return bOpened;
}

template <class TCopier>
bool CDocumentCopierT<TCopier>::SaveAs(CByteStreamPtr const& pStream, CTextString const& userPassword,
                                       CTextString const& ownerPassword, int nPermissions, int nKeyLength,
                                       CString const& stringCryptFilter, CString const& streamCryptFilter)
{
    if (!m_pInput->IsOpen())
        return false;
    CFile* const pInputFile = m_pInput->GetFile();
    bool bDone = false;
    if (m_bKeepInputEncryption && pInputFile && pInputFile->IsEncrypted()) {
        // The key of revisions 2 to 4 comes from the first identifier: the output keeps it.
        std::unique_ptr<CStandardSecurityHandler> pHandler = CStandardSecurityHandler::CreateCopy(pInputFile);
        CString const id = pInputFile->GetFirstID();
        if (!pHandler || (pHandler->GetR() <= 4 && id.GetLength() == 0)) {
            ReportError(c_errEncryptionKept, nullptr);
            return false;
        }
        bDone = m_pOutput->Create(pStream, std::move(pHandler), id, m_bCompressedOutput);
    } else {
        CString const id = m_bKeepDocumentID && pInputFile ? pInputFile->GetDocumentID() : CString();
        CString stringFilter = stringCryptFilter;
        CString streamFilter = streamCryptFilter;
        CopyEncryptionParamsFromInput(nPermissions, nKeyLength, stringFilter, streamFilter);
        std::string const stringMethod(stringFilter.ToStringView());
        std::string const streamMethod(streamFilter.ToStringView());
        bDone = m_pOutput->Create(pStream, userPassword, ownerPassword, nPermissions, nKeyLength,
                                  stringMethod.empty() ? nullptr : stringMethod.c_str(),
                                  streamMethod.empty() ? nullptr : streamMethod.c_str(), id, m_bCompressedOutput);
    }
    if (bDone) {
        m_bBound = false;
        bDone = CopyDocumentMetadata() && CopyPages(1, m_pInput->GetPageCount()) && CopyCatalog();
    }
    if (!bDone) {
        m_pOutput->Close();
        return false;
    }
    return m_pOutput->Close();
}

template <class TCopier>
bool CDocumentCopierT<TCopier>::CopyEncryptionParamsFromInput(int& nPermissions, int& nKeyLength,
                                                              CString& stringCryptFilter, CString& streamCryptFilter)
{
    if (nPermissions != -2)
        return true;
    CFile* const pFile = m_pInput->GetFile();
    auto* const pHandler = dynamic_cast<CStandardSecurityHandler*>(pFile ? pFile->GetHandler() : nullptr);
    if (!pHandler) {
        nPermissions = -1;
        return true;
    }
    nPermissions = pHandler->GetP();
    nKeyLength = pHandler->GetKeyLength() * 8;
    CCryptAlgorithm const* const pString = pHandler->GetStringAlgorithm();
    CCryptAlgorithm const* const pStream = pHandler->GetStreamAlgorithm();
    stringCryptFilter = CString(pString ? pString->GetName() : "");
    streamCryptFilter = CString(pStream ? pStream->GetName() : "");
    return true;
}

template <class TCopier> bool CDocumentCopierT<TCopier>::CopyDocumentMetadata()
{
    return Bind() && OnCopyDocumentMetadata();
}

template <class TCopier> bool CDocumentCopierT<TCopier>::CopyCatalog()
{
    return Bind() && OnCopyCatalog();
}

template <class TCopier> bool CDocumentCopierT<TCopier>::CopyOutline()
{
    return Bind();
}

template <class TCopier> bool CDocumentCopierT<TCopier>::CopyNamedDestinations()
{
    return Bind();
}

template <class TCopier> bool CDocumentCopierT<TCopier>::PrepareCopyPages(int nFirst, int nLast)
{
    if (!Bind())
        return false;
    int const nCount = m_pInput->GetPageCount();
    if (nCount == 0) {
        ReportError(c_errNoPages, nullptr);
        return false;
    }
    if (nFirst < 1 || nFirst > nCount) {
        ReportError(c_errArgument, "firstPage");
        return false;
    }
    if (nLast < 1 || nLast > nCount)
        nLast = nCount;
    else if (nLast < nFirst) {
        ReportError(c_errArgument, "lastPage");
        return false;
    }
    CFile* const pInputFile = m_pInput->GetFile();
    CFile* const pOutputFile = m_pOutput->GetFile();
    // A page copied before gets a new output object.
    for (int n = nLast; n >= nFirst; --n) {
        CObjectPtr const pPage = m_pInput->GetPageTree()->GetPage(n);
        if (RUV::IsObjectAddress(pPage.get()))
            pOutputFile->RemoveAssociation(pInputFile, pPage->GetObjNumber());
    }
    TObjStmCategory category = m_pOutput->GetObjStmCategory(c_nKindPage);
    for (int n = nFirst; n <= nLast; ++n) {
        CObjectPtr const pPage = m_pInput->GetPageTree()->GetPage(n);
        if (!RUV::IsObjectAddress(pPage.get()))
            continue;
        TObjStmCategory own = category;
        if (own == eObjStmCategoryNone && pPage->GetObjStmCategory() != eObjStmCategoryNone)
            own = c_nKindPage;
        bool bCreated = false;
        CObjectPtr const pOutput = pOutputFile->CreateOutputObject(pInputFile, pPage->GetObjNumber(), bCreated, own);
        // Not stored while still empty: pages of the range refer to each other.
        if (RUV::IsObjectAddress(pOutput.get()))
            pOutput->Lock();
    }
    return true;
}

template <class TCopier> bool CDocumentCopierT<TCopier>::CopyPages(int nFirst, int nLast)
{
    if (!PrepareCopyPages(nFirst, nLast))
        return false;
    // The range as PrepareCopyPages took it: a last page outside the document means the
    // last page, so the associated pages are exactly the copied ones.
    int const nCount = m_pInput->GetPageCount();
    if (nLast < 1 || nLast > nCount)
        nLast = nCount;
    for (int n = nFirst; n <= nLast; ++n)
        if (!OnCopyPage(n))
            return false;
    return true;
}

template <class TCopier> bool CDocumentCopierT<TCopier>::Close()
{
    m_bBound = false;
    m_pSchemaPool = nullptr;
    return m_pInput->Close();
}

template <class TCopier> CObjectPtr CDocumentCopierT<TCopier>::OnIndirectObject(CObjectPtr const& pObject)
{
    if constexpr (!std::is_same_v<TCopier, CObjectCopier>) {
        return TCopier::OnIndirectObject(pObject);
    } else {
        CFile* const pOutputFile = this->m_pOutputFile;
        if (!pOutputFile || !RUV::IsObjectAddress(pObject.get()))
            return CObjectPtr();
        // Past the chain bound only a copy made before (on a shorter path) is referred to.
        if (this->ChainTooDeep())
            return this->CopyMadeBefore(pOutputFile, pObject);
        TObjStmCategory const own = this->m_category;
        TObjStmCategory category = m_pOutput->GetObjStmCategory(own);
        if (pObject->GetObjStmCategory() != eObjStmCategoryNone && category == eObjStmCategoryNone)
            category = own == eObjStmCategoryNone ? 8 : own;
        bool bCreated = false;
        CObjectPtr const pOutput =
            pOutputFile->CreateOutputObject(pObject->GetFile(), pObject->GetObjNumber(), bCreated, category);
        if (!RUV::IsObjectAddress(pOutput.get()))
            return CObjectPtr();
        if (!bCreated || pOutput->IsLocked())
            return pOutput;
        if (this->ShouldDefer()) {
            // Filled once the walk is back at its start (OnDeferred of the base).
            pOutput->Lock();
            this->Defer(pObject, pOutput, false);
            return pOutput;
        }
        this->CopyInto(pObject, pOutput);
        return pOutput;
    }
}

template <class TCopier> bool CDocumentCopierT<TCopier>::OnCopyPage(int nPage)
{
    if (!Bind())
        return false;
    CPage const input = m_pInput->GetPage(nPage);
    CObjectPtr const& pInput = input;
    if (!RUV::IsObjectAddress(pInput.get()) || !pInput->IsDictionary())
        return false;
    CPage output = m_pOutput->CreatePage(input);
    CObjectPtr const& pOutput = output;
    if (!RUV::IsObjectAddress(pOutput.get()))
        return false;

    for (char const* szKey : {"CropBox", "MediaBox", "Resources"}) {
        CObjectPtr pValue = input.GetAttribute(szKey);
        if (!RUV::IsObjectAddress(pValue.get()))
            continue;
        // Each page gets its own resource dictionary; what lies in it stays shared.
        if (std::strcmp(szKey, "Resources") == 0 && pValue->IsReference()) {
            CObjectPtr const pDirect = pValue->GetValueObject();
            if (RUV::IsObjectAddress(pDirect.get()) && pDirect->IsDictionary())
                pValue = pDirect;
        }
        pOutput->AddEntry(szKey, this->OnDictionaryElement(szKey, pValue));
    }

    long long nRotate = m_nRotate;
    CObjectPtr const pRotate = input.GetAttribute("Rotate");
    if (RUV::IsObjectAddress(pRotate.get()) && pRotate->IsInteger())
        nRotate += pRotate->GetIntegerValue();
    int const nRotation = NormalisedRotation(nRotate);
    if (nRotation != 0)
        pOutput->AddEntry("Rotate", Integer(nRotation));

    CObject* const p = pInput.operator->();
    std::string key;
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
        char const* const szKey = p->GetKey(i);
        if (!szKey)
            continue;
        key.assign(szKey);
        if (key == "CropBox" || key == "MediaBox" || key == "Parent" || key == "Resources" || key == "Rotate" ||
            key == "Type")
            continue;
        CObjectPtr const pValue = p->GetValue(i);
        if constexpr (std::is_same_v<TCopier, CObjectCopier>) {
            if (key == "B") {
                CObjectPtr const pBeads(new CArrayObject());
                CListCopier beads(m_pInput->GetFile(), m_pOutput->GetFile(), eObjStmCategoryNone);
                CObjectPtr const pArray = RUV::IsObjectAddress(pValue.get()) && pValue->IsReference()
                                              ? pValue->GetValueObject()
                                              : pValue;
                if (RUV::IsObjectAddress(pArray.get()) && pArray->IsArray()) {
                    int const nBeads = pArray->GetSize();
                    for (int j = 0; j < nBeads; ++j)
                        pBeads->Add(beads.CopyBeads(pArray->GetAt(j)));
                }
                pOutput->AddEntry("B", pBeads);
                continue;
            }
        }
        pOutput->AddEntry(key.c_str(), this->OnDictionaryElement(key.c_str(), pValue));
    }

    // The lock of PrepareCopyPages ends here: appending writes the page.
    bool const bAdded = m_pOutput->AddPage(output);
    CObjectPtr const pInputPage = pInput;
    pInputPage->Unload();
    pOutput->Unload();
    return bAdded;
}

template <class TCopier> bool CDocumentCopierT<TCopier>::OnCopyCatalog()
{
    if (!Bind())
        return false;
    CObjectPtr const pCatalog = m_pInput->GetFile()->GetRootObject();
    CObjectPtr const& pTarget = m_pOutput->GetCatalog();
    if (!RUV::IsObjectAddress(pCatalog.get()) || !RUV::IsObjectAddress(pTarget.get()))
        return false;
    CFile* const pInputFile = m_pInput->GetFile();
    CFile* const pOutputFile = m_pOutput->GetFile();
    CObjectPtr pOutlines;
    CObject* const p = pCatalog.operator->();
    std::string key;
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
        char const* const szKey = p->GetKey(i);
        if (!szKey)
            continue;
        key.assign(szKey);
        CObjectPtr const pValue = p->GetValue(i);
        if (key == "Outlines") {
            pOutlines = pValue;
        } else if (key == "Metadata" || key == "Type" || key == "Pages") {
            continue;
        } else if (key == "StructTreeRoot") {
            CStructTreeCopier structure(pInputFile, pOutputFile);
            pTarget->AddEntry("StructTreeRoot", structure.OnStructTreeRoot(pValue));
        } else if (key == "Threads") {
            CListCopier threads(pInputFile, pOutputFile, eObjStmCategoryNone);
            CObjectPtr const pThreads = pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
            if (!RUV::IsObjectAddress(pThreads.get()))
                continue;
            CObjectPtr const pArray(new CArrayObject());
            CObjectPtr const pSource =
                RUV::IsObjectAddress(pValue.get()) && pValue->IsReference() ? pValue->GetValueObject() : pValue;
            if (RUV::IsObjectAddress(pSource.get()) && pSource->IsArray()) {
                int const nThreads = pSource->GetSize();
                for (int j = 0; j < nThreads; ++j)
                    pArray->Add(threads.CopyThread(pSource->GetAt(j)));
            }
            pThreads->SetValueObject(pArray);
            pTarget->AddEntry("Threads", pThreads);
        } else {
            pTarget->AddEntry(key.c_str(), this->OnDictionaryElement(key.c_str(), pValue));
        }
    }
    if (RUV::IsObjectAddress(pOutlines.get())) {
        CTreeCopier outlines(pInputFile, pOutputFile, eObjStmCategoryNone);
        pTarget->AddEntry("Outlines", outlines.Traverse(pOutlines));
    }
    m_pOutput->SetModified();
    return true;
}

template <class TCopier> bool CDocumentCopierT<TCopier>::OnCopyDocumentMetadata()
{
    if (!Bind())
        return false;
    CCompliance const compliance = m_pOutput->GetCompliance();
    CFile* const pOutputFile = m_pOutput->GetFile();

    RUV::CObjectPtr<CMetadata> pSource;
    if (RUV::IsObjectAddress(m_pUserMetadata.get())) {
        CObjectPtr const pInfo = m_pInput->GetFile()->GetInfoObject();
        pSource = new CMetadata(m_pInput, pInfo.get(), m_pUserMetadata.get());
    } else {
        pSource = m_pInput->GetMetadata();
    }
    if (!RUV::IsObjectAddress(pSource.get()))
        return false;
    pSource->SetModDate(nullptr, CMetadata::TSetOption(0));
    pSource->SetProducer(nullptr, CMetadata::TSetOption(0));
    pSource->Repair();

    CObjectPtr const pInfo = pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (RUV::IsObjectAddress(pInfo.get())) {
        // The entries, not the object: a copy of the input's Info object would stay in
        // the output beside the new one, referenced by nothing.
        CObjectPtr pSourceInfo = pSource->GetInfo(false);
        if (RUV::IsObjectAddress(pSourceInfo.get()) && pSourceInfo->IsReference())
            pSourceInfo = pSourceInfo->GetValueObject();
        CObjectPtr pCopy = RUV::IsObjectAddress(pSourceInfo.get()) ? this->OnTraverse(pSourceInfo) : CObjectPtr();
        if (RUV::IsObjectAddress(pCopy.get()) && pCopy->IsReference())
            pCopy = pCopy->GetValueObject();
        if (!RUV::IsObjectAddress(pCopy.get()) || !pCopy->IsDictionary())
            pCopy = CObjectPtr(new CDictionaryObject());
        pInfo->SetValueObject(pCopy);
    }

    RUV::CObjectPtr<XMP::CPacket> pPacket;
    XMP::CPacket* const pXmp = pSource->GetXmp(compliance.IsPDFA());
    CXMPEnvironment* const pEnvironment = m_pOutput->GetXMPEnvironment();
    if (pXmp && RUV::IsObjectAddress(pXmp->GetMetadata()) && pEnvironment) {
        pPacket = pEnvironment->CreatePacket();
        XMP::CCopier copier;
        RUV::CObjectPtr<XMP::CMeta> const pMeta =
            copier.Copy(*pXmp->GetMetadata(), pPacket.get(), pEnvironment->GetUriPool());
        if (RUV::IsObjectAddress(pMeta.get())) {
            // The output states its own conformance.
            XML::CUri* const pId = pMeta->GetPredefinedSchema(XMP::eSchemaPDFAid);
            if (pId) {
                pMeta->_RemoveProperty(pId, c_szPart);
                pMeta->_RemoveProperty(pId, c_szConformance);
            }
            pPacket->SetMetadata(pMeta.get());
        } else {
            pPacket = nullptr;
        }
    }

    RUV::CObjectPtr<CMetadata> const pMetadata(new CMetadata(m_pOutput, pInfo.get(), pPacket.get()));
    pMetadata->Repair();

    if (compliance.IsPDFA() && compliance.GetConformanceLevel() > CCompliance::eLevelB &&
        RUV::IsObjectAddress(pPacket.get()) && pEnvironment) {
        CXMPEnvironment::TSchemas eSchemas = CXMPEnvironment::eXMP_2005_06;
        switch (compliance.GetPDFAPart()) {
        case 1:
            eSchemas = CXMPEnvironment::ePDFA_1;
            break;
        case 2:
            eSchemas = CXMPEnvironment::ePDFA_2;
            break;
        case 3:
            eSchemas = CXMPEnvironment::ePDFA_3;
            break;
        default:
            break;
        }
        XMP::CSchemaDescriptionPool* const pSchemas = pEnvironment->GetXMPSchemas(eSchemas);
        if (pSchemas) {
            m_pSchemaPool = new XMP::CSchemaDescriptionPool(pSchemas, false);
            XMP::CSchemaParser parser;
            if (RUV::IsObjectAddress(pPacket->GetMetadata()))
                parser.ExtractSchemas(*pPacket->GetMetadata(), m_pSchemaPool.get());
        }
    }

    for (int i = m_infoEntries.GetBegin(); i != m_infoEntries.GetEnd(); i = m_infoEntries.GetNext(i))
        pMetadata->SetInfoEntry(m_infoEntries.GetKey(i), m_infoEntries.GetValue(i));
    return m_pOutput->SetMetadata(pMetadata.get());
}

template <class TCopier> bool CDocumentCopierT<TCopier>::SetMetadata(TByteStream* pStream)
{
    if (!RUV::IsObjectAddress(pStream) || !pStream->IsValid() || pStream->GetLength() == 0)
        return false;
    CXMPEnvironment* const pEnvironment = m_pInput->GetXMPEnvironment();
    if (!pEnvironment)
        return false;
    m_pUserMetadata = nullptr;
    RUV::CObjectPtr<XMP::CPacket> const pPacket =
        pEnvironment->ParsePacket(pStream, RUV::CByteEncoding(), XMP::TConformance(0), false, nullptr);
    if (!RUV::IsObjectAddress(pPacket.get()) || !pPacket->IsValid())
        return false;
    m_pUserMetadata = pPacket;
    return true;
}

template <class TCopier> bool CDocumentCopierT<TCopier>::SetMetadata(char const* szPath)
{
    if (!szPath)
        return false;
    RUV::IErrorContext* const pContext = m_pOutput->GetFile();
    RUV::CObjectPtr<RUV::CFileStream> const pFile(new RUV::CFileStream(szPath, RUV::CFileStream::eRead, pContext));
    if (!pFile->IsValid())
        return false;
    return SetMetadata(pFile.get());
}

template <class TCopier> bool CDocumentCopierT<TCopier>::DeleteMetadata()
{
    return m_pOutput->DeleteMetadata();
}

template <class TCopier>
bool CDocumentCopierT<TCopier>::SetInfoEntry(unsigned short const* szKey, unsigned short const* szValue)
{
    if (!szKey || !szValue)
        return false;
    m_infoEntries.AddEntry(szKey, szValue);
    return true;
}

template <class TCopier>
unsigned short const* CDocumentCopierT<TCopier>::GetInfoEntry(unsigned short const* szKey) const
{
    return szKey ? m_infoEntries.GetEntry(szKey) : nullptr;
}

template <class TCopier> void CDocumentCopierT<TCopier>::SetObjStmAggressive(bool bAggressive)
{
    m_pOutput->SetObjStmMapping(bAggressive);
}

template class CDocumentCopierT<CObjectCopier>;
template class CDocumentCopierT<CObjectCopierNonRec>;

} // namespace PDF
