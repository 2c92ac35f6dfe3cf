// Embedded and associated files: the EmbeddedFiles name tree, file specifications with
// their embedded file streams by part, AF arrays, the portable-collection dictionary,
// and the nested validation of an embedded PDF whose findings join this validator's
// records under the embedded file's name.
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfa/pdfvalidator_internal.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdffilespec.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/pdfa/pdfvalprofile.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errEmbeddedFiles = 0x03418613;
constexpr TPDFErrorCode c_errAttachmentProhibited = 0x83510103;
constexpr TPDFErrorCode c_errAttachmentNotListed = 0x83510102;
constexpr TPDFErrorCode c_errType = 0x80410603;
constexpr TPDFErrorCode c_errRequired = 0x80410604;
constexpr TPDFErrorCode c_errIndirect = 0x80410605;
constexpr TPDFErrorCode c_errForbidden = 0x00418608;
constexpr TPDFErrorCode c_errMissing = 0x00418604;
constexpr TPDFErrorCode c_errValue = 0x80410607;
constexpr TPDFErrorCode c_errIgnored = 0x00410602;
constexpr TPDFErrorCode c_errRecommended = 0x0041060B;
constexpr TPDFErrorCode c_errNotPdf = 0x0041860F;
constexpr TPDFErrorCode c_errOpen = 0x80410101;
constexpr TPDFErrorCode c_errNotPdfA = 0x00418610;

// A name tree deeper than this is no real document; a hostile one must not exhaust the
// stack.
constexpr int c_nMaxEmbeddedTreeDepth = 256;
// Where the PDF header has to be for the data to be taken as a PDF file.
constexpr std::size_t c_nHeaderWindow = 1024;
// The file name made for an entry without a name, in UTF-16 units.
constexpr int c_nMaxMadeName = 512;

CTextString TextOf(CObjectPtr const& p)
{
    if (!RUV::IsObjectAddress(p.get()) || !p->IsString())
        return CTextString();
    return CTextString(p->GetStringValue());
}

RUV::CContextError* KeyFinding(TPDFErrorCode code, TPdfIssueCategory category, char const* szKey)
{
    return CValidatorErrors::Create(code, category, "key", szKey ? szKey : "");
}

RUV::CContextError* NameFinding(TPDFErrorCode code, TPdfIssueCategory category, CTextString const& name)
{
    return CValidatorErrors::Create(code, category, "name", Text(name));
}

bool IsPredefinedRelationship(char const* szName)
{
    for (char const* sz : {"Source", "Data", "Alternative", "Supplement", "Unspecified"})
        if (std::strcmp(szName, sz) == 0)
            return true;
    return false;
}

// The reporting level (CErrorHandler numbering) a handler's threshold stands for.
RUV::CErrorHandler::TReportingLevel LevelOf(RUV::CErrorHandler const* pHandler)
{
    if (!RUV::IsObjectAddress(pHandler))
        return RUV::CErrorHandler::eReportNothing;
    switch (pHandler->GetReportingThreshold()) {
    case 0:
        return RUV::CErrorHandler::eReportAll;
    case 0x8000u:
        return RUV::CErrorHandler::eReportWarnings;
    case 0x80000000u:
        return RUV::CErrorHandler::eReportErrors;
    default:
        return RUV::CErrorHandler::eReportNothing;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// The EmbeddedFiles name tree

bool CValidator::OnEmbeddedFiles(CObjectPtr const& pNode)
{
    m_embeddedTreeVisited.clear();
    bool const bResult = WalkEmbeddedFiles(pNode, 0);
    m_embeddedTreeVisited.clear();
    return bResult;
}

bool CValidator::WalkEmbeddedFiles(CObjectPtr const& pNode, int nDepth)
{
    CStaticContextDescription const desc(m_pChainTop, "embedded files");
    bool const bPDFA = m_compliance.IsPDFA();
    bool const bNode = Given(pNode);
    CFile* const pOuter = m_pDocument ? m_pDocument->GetOuterFile() : nullptr;
    // A node reached again (a kid shared by two parents, or one pointing back up) is
    // walked once.
    if (bNode && !m_embeddedTreeVisited.insert(KeyOf(pNode)).second)
        return true;
    if (bPDFA && m_compliance.GetPDFAPart() == 1 && (bNode || pOuter)) {
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errEmbeddedFiles, eIssueExternal);
        if (pOuter)
            RUV::IErrorContext::ReportError(pOuter, pError);
        else
            ReportError(pError);
    }
    if (pOuter && m_pProfile && m_pProfile->m_bProhibitEmbeddedFiles) {
        CFile* const pOwn = m_pDocument->GetFile();
        char const* szOwn = RUV::IsObjectAddress(pOwn) ? pOwn->GetFileName() : nullptr;
        CTextString const name(szOwn && *szOwn ? szOwn : "file.pdf");
        RUV::IErrorContext::ReportError(pOuter, NameFinding(c_errAttachmentProhibited, eIssueProfile, name));
    }
    if (!bNode)
        return true;
    if (nDepth >= c_nMaxEmbeddedTreeDepth) {
        RUV_LOG_ERROR("The embedded files name tree is nested deeper than {} levels; the walk ends there.",
                      c_nMaxEmbeddedTreeDepth);
        return true;
    }

    CObjectPtr const pKids = pNode->GetEntry("Kids");
    if (pKids->IsArray()) {
        int const nKids = pKids->GetSize();
        for (int i = 0; i < nKids; ++i) {
            if (!WalkEmbeddedFiles(pKids->GetAt(i), nDepth + 1))
                return false;
        }
        return true;
    }
    CObjectPtr const pNames = pNode->GetEntry("Names");
    if (pNames->IsArray()) {
        int const nSize = pNames->GetSize();
        for (int i = 0; i < nSize; i += 2) {
            if (!OnFilespec(i + 1 < nSize ? pNames->GetAt(i + 1) : CObjectPtr(), true, false))
                return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// File specifications

CTextString CValidator::EmbeddedFileName(CObjectPtr const& pFileSpec, char const* szKey) const
{
    char const* szEntry = szKey;
    if (std::strcmp(szKey, "F") == 0 && Given(pFileSpec->GetEntry("UF")))
        szEntry = "UF";
    CTextString name = TextOf(pFileSpec->GetEntry(szEntry));
    if (IsEmptyText(name)) {
        char sz[64];
        std::snprintf(sz, sizeof sz, "embedded file %d", pFileSpec->GetObjNumber());
        static_assert(sizeof sz <= c_nMaxMadeName, "the made name fits its bound");
        name = CTextString(sz);
    }
    return name;
}

bool CValidator::OnFilespec(CObjectPtr const& pFileSpec, bool bNameTreeEntry, bool bAFElement)
{
    if (!Given(pFileSpec) || pFileSpec->IsString())
        return true;
    if (!pFileSpec->IsDictionary()) {
        RUV::CContextError* const pError = KeyFinding(c_errType, eIssuePdf, "file specification");
        pError->GetProperties().Add("type", "string or dictionary");
        ReportError(pError);
        return true;
    }
    // A file spec reached again (the name tree, an AF array, an annotation or an
    // action naming the same one) was checked when first met: its findings are reported
    // once, and only the mark of where it was found is added.
    if (m_fileSpecs.Contains(static_cast<RUV::IObject*>(pFileSpec.get()))) {
        bool const bEmbedded = Given(pFileSpec->GetEntry("EF")) || Given(pFileSpec->GetEntry("RF")) ||
                               (m_bPrepareToConvert && pFileSpec->GetEntry("QXK.EF.DATA-ID")->IsString());
        if (bEmbedded && !bAFElement)
            AddObjFlag(pFileSpec->GetObjNumber(), eObjFlagEmbeddedFile);
        if (bNameTreeEntry && !Given(pFileSpec->GetEntry("Desc")) && ReportsInformation()) {
            CObjectNumberGuard const number(this, pFileSpec);
            CStaticContextDescription const desc(m_pChainTop, "file specification");
            ReportError(KeyFinding(c_errRecommended, eIssuePdf, "Desc"));
        }
        return true;
    }
    CObjectNumberGuard const number(this, pFileSpec);
    CStaticContextDescription const desc(m_pChainTop, "file specification");
    ValidateDictionary(&g_filespec, pFileSpec, eIssuePdf);

    bool const bPDFA = m_compliance.IsPDFA();
    int const nPart = bPDFA ? m_compliance.GetPDFAPart() : 0;
    int const nNumber = pFileSpec->GetObjNumber();

    bool bPlatformName = false;
    for (char const* szKey : {"DOS", "Mac", "Unix"})
        bPlatformName = bPlatformName || pFileSpec->GetEntry(szKey)->IsString();
    if (!bPlatformName && !pFileSpec->GetEntry("F")->IsString())
        ReportError(KeyFinding(c_errRequired, eIssuePdf, "F"));

    CObjectPtr const pThumb = pFileSpec->GetEntry("Thumb");
    if (Given(pThumb)) {
        CObjectNumberGuard const thumbNumber(this, pThumb);
        OnImage(pThumb, true, false, false);
    }

    m_fileSpecs.AddEntry(static_cast<RUV::IObject*>(pFileSpec.get()));

    CObjectPtr const pEF = pFileSpec->GetEntry("EF");
    CObjectPtr const pRF = pFileSpec->GetEntry("RF");
    bool const bEF = Given(pEF);
    bool const bRF = Given(pRF);
    if (bEF || bRF || (m_bPrepareToConvert && pFileSpec->GetEntry("QXK.EF.DATA-ID")->IsString())) {
        if (!Given(pFileSpec->GetEntry("Type")))
            ReportError(KeyFinding(c_errRequired, eIssuePdf, "Type"));
        if (nNumber == 0)
            ReportError(KeyFinding(c_errIndirect, eIssuePdf, "file specification dictionary"));
        if (bRF && !bEF)
            ReportError(KeyFinding(c_errRequired, eIssuePdf, "EF"));
        if (!bAFElement)
            AddObjFlag(nNumber, eObjFlagEmbeddedFile);
    }

    if (nPart == 1) {
        if (bEF)
            ReportError(KeyFinding(c_errForbidden, eIssueEmbeddedFile, "EF"));
    } else if (nPart == 2 || nPart == 3) {
        if (!pFileSpec->GetEntry("F")->IsString())
            ReportError(KeyFinding(c_errMissing, eIssuePdf, "F"));
        if (!pFileSpec->GetEntry("UF")->IsString())
            ReportError(KeyFinding(c_errMissing, eIssuePdf, "UF"));
    }

    if (pEF->IsDictionary()) {
        for (int i = pEF->GetBegin(); i != pEF->GetEnd(); i = pEF->GetNext(i)) {
            char const* const szKey = pEF->GetKey(i);
            if (!szKey)
                continue;
            bool bKnown = false;
            for (char const* sz : {"F", "UF", "DOS", "Mac", "Unix"})
                bKnown = bKnown || std::strcmp(szKey, sz) == 0;
            if (bKnown)
                OnEmbeddedFile(pEF->GetValue(i), EmbeddedFileName(pFileSpec, szKey));
            else if (ReportsInformation())
                ReportError(KeyFinding(c_errIgnored, eIssuePdf, szKey));
        }
    }
    if (pRF->IsDictionary()) {
        for (int i = pRF->GetBegin(); i != pRF->GetEnd(); i = pRF->GetNext(i)) {
            char const* const szKey = pRF->GetKey(i);
            if (!szKey)
                continue;
            if (!bEF || !Given(pEF->GetEntry(szKey)))
                ReportError(KeyFinding(c_errRequired, eIssuePdf, szKey));
            CObjectPtr const pArray = pRF->GetValue(i);
            int const nSize = pArray->IsArray() ? pArray->GetSize() : 0;
            for (int j = 0; j + 1 < nSize; j += 2)
                OnEmbeddedFile(pArray->GetAt(j + 1), TextOf(pArray->GetAt(j)));
        }
    }

    if (bNameTreeEntry && !Given(pFileSpec->GetEntry("Desc")) && ReportsInformation())
        ReportError(KeyFinding(c_errRecommended, eIssuePdf, "Desc"));

    if (nPart == 3) {
        CObjectPtr const pRelationship = pFileSpec->GetEntry("AFRelationship");
        char const* const szName = pRelationship->IsName() ? pRelationship->GetName() : nullptr;
        if (!szName) {
            ReportError(KeyFinding(c_errMissing, eIssuePdf, "AFRelationship"));
        } else if (!IsPredefinedRelationship(szName) && !(std::strlen(szName) > 4 && szName[4] == '_')) {
            // A second-class name: a registered prefix of four characters and "_".
            RUV::CContextError* const pError = KeyFinding(c_errValue, eIssuePdf, "AFRelationship");
            pError->GetProperties().Add("v1", szName);
            pError->GetProperties().Add("v2", "one of the predefined values or a second class name");
            ReportError(pError);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Embedded file streams

bool CValidator::OnEmbeddedFile(CObjectPtr const& pStream, CTextString const& fileName)
{
    CObjectNumberGuard const number(this, pStream);
    CStaticContextDescription const desc(m_pChainTop, "embedded file");
    ValidateDictionary(&g_embeddedfile, pStream, eIssuePdf);
    bool const bObject = RUV::IsObjectAddress(pStream.get());
    if (bObject)
        AddObjFlag(pStream->GetObjNumber(), eObjFlagChecked);

    if (bObject && m_compliance.IsPDFA() && m_compliance.GetPDFAPart() == 3) {
        CObjectPtr const pParams = pStream->GetEntry("Params");
        if (Given(pParams)) {
            CDate const date(pParams->IsDictionary() ? pParams->GetEntry("ModDate") : CObjectPtr());
            if (!date.IsValid())
                ReportError(KeyFinding(c_errMissing, eIssuePdf, "ModDate"));
        } else if (ReportsInformation()) {
            ReportError(KeyFinding(c_errRecommended, eIssuePdf, "Params"));
        }
        if (!pStream->GetEntry("Subtype")->IsName())
            ReportError(KeyFinding(c_errMissing, eIssuePdf, "Subtype"));
    }

    if (m_pProfile) {
        if (m_pProfile->m_bProhibitEmbeddedFiles)
            ReportError(NameFinding(c_errAttachmentProhibited, eIssueProfile, fileName));
        else if (m_pProfile->m_embeddedFiles.IsSet() &&
                 (IsEmptyText(fileName) || !m_pProfile->m_embeddedFiles.Find(fileName.GetUnicode())))
            ReportError(NameFinding(c_errAttachmentNotListed, eIssueProfile, fileName));
    }

    OnEmbeddedFileStream(pStream, fileName);
    return true;
}

long long CValidator::GetEmbeddedFileSizeLimit() const
{
    if (m_nMaxEmbeddedFileSize > 0)
        return m_nMaxEmbeddedFileSize;
    long long nLimit = c_nDefaultMaxEmbeddedFileSize;
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    if (RUV::IsObjectAddress(pFile)) {
        TByteStream* const pInput = pFile->GetInputStream().get();
        int64_t const nLength = RUV::IsObjectAddress(pInput) ? pInput->GetLength() : -1;
        nLimit = std::max<long long>(nLimit, nLength);
    }
    return nLimit;
}

bool CValidator::OnEmbeddedFileStream(CObjectPtr const& pStream, CTextString const& fileName)
{
    bool const bObject = RUV::IsObjectAddress(pStream.get());
    int const nNumber = bObject ? pStream->GetObjNumber() : 0;
    if (nNumber > 0 && nNumber < GetObjFlagCount() && (GetObjFlag(nNumber) & eObjFlagEmbeddedStream) != 0)
        return true;
    AddObjFlag(nNumber, eObjFlagEmbeddedStream);

    bool const bPart2 = m_compliance.IsPDFA() && m_compliance.GetPDFAPart() == 2;
    CByteStreamPtr const pData = bObject && pStream->IsStream() ? pStream->GetDecodedStream() : CByteStreamPtr();
    if (!RUV::IsValidObject(pData.get())) {
        ReportError(NameFinding(c_errNotPdf, eIssueEmbeddedFile, fileName));
        return true;
    }

    // Only data that starts like a PDF file is copied: what is known to be something else
    // costs no copy, however large it decodes.
    unsigned char header[c_nHeaderWindow];
    std::size_t nHeader = 0;
    while (nHeader < sizeof header) {
        int64_t const nRead = pData->Read2(header + nHeader, sizeof header - nHeader);
        if (nRead < 0) {
            ReportError(NameFinding(c_errNotPdf, eIssueEmbeddedFile, fileName));
            return true;
        }
        if (nRead == 0)
            break;
        nHeader += static_cast<std::size_t>(nRead);
    }
    if (!HasPdfHeader(header, nHeader)) {
        if (bPart2)
            ReportError(NameFinding(c_errNotPdf, eIssueEmbeddedFile, fileName));
        return true;
    }
    // Every level of nesting holds a copy, two documents and a validator: a file that
    // embeds itself, or a long chain, must end.
    if (m_nEmbeddedDepth >= c_nMaxEmbeddedDepth) {
        RUV_LOG_ERROR("The embedded file '{}' is nested more than {} levels deep; it is not opened.",
                      fileName.GetLocal() ? fileName.GetLocal() : "", c_nMaxEmbeddedDepth);
        if (bPart2)
            ReportError(NameFinding(c_errNotPdfA, eIssueEmbeddedFile, fileName));
        return true;
    }

    CByteStreamPtr pCopy;
    if (m_bNoTempFiles)
        pCopy = new RUV::CMemoryStream(0, 8192);
    else
        pCopy = new RUV::CTempFileStream();
    long long const nLimit = GetEmbeddedFileSizeLimit();
    bool bCopied = RUV::IsValidObject(pCopy.get()) && pCopy->WriteAll(header, nHeader);
    bool bTooLarge = static_cast<long long>(nHeader) > nLimit;
    if (bCopied && !bTooLarge) {
        unsigned char buffer[16384];
        long long nTotal = static_cast<long long>(nHeader);
        for (;;) {
            int64_t const nRead = pData->Read2(buffer, sizeof buffer);
            if (nRead < 0) {
                bCopied = false;
                break;
            }
            if (nRead == 0)
                break;
            nTotal += nRead;
            if (nTotal > nLimit) {
                bTooLarge = true;
                break;
            }
            if (!pCopy->WriteAll(buffer, static_cast<uint64_t>(nRead))) {
                bCopied = false;
                break;
            }
        }
    }
    if (bTooLarge) {
        // A small stream may decode to gigabytes: the copy is dropped at the limit.
        pCopy = nullptr;
        RUV_LOG_ERROR("The embedded file '{}' decodes to more than {} bytes; it is not opened.",
                      fileName.GetLocal() ? fileName.GetLocal() : "", nLimit);
        if (bPart2)
            ReportError(NameFinding(c_errNotPdfA, eIssueEmbeddedFile, fileName));
        return true;
    }
    if (!bCopied || !pCopy->Reset()) {
        RUV_LOG_ERROR("Failed to read embedded file stream.");
        ReportError(CValidatorErrors::Create(c_errOpen, eIssueEmbeddedFile));
        return false;
    }

    // What the data claims, read by a document of its own that reports nothing here. The
    // file is opened as a PDF file and nothing else: a document's Open takes what is no
    // PDF for an FDF or XFDF file and opens the PDF it names, and an attachment must not
    // make the validator read files of this machine. Nor is a portfolio's initial
    // document opened in its place.
    TPDFCompliance claimed = 0;
    bool bOpened = false;
    {
        RUV::CStreamErrorHandler handler(nullptr, RUV::CTextStream::eEncodingUTF8);
        handler.SetReportingLevel(LevelOf(RUV::IErrorContext::GetErrorHandler(this)));
        CFile file(&handler);
        file.SetFileName(UTF16ToLocal(Text(fileName)).data());
        if (file.Open(pCopy.get(), false) && file.Authenticate(CTextString(""))) {
            CDocument probe(&file);
            bOpened = probe.IsOpen();
            if (bOpened)
                claimed = probe.GetClaimedCompliance();
            probe.Close();
        }
        file.Close();
    }
    if (!bOpened) {
        if (bPart2)
            ReportError(NameFinding(c_errNotPdf, eIssueEmbeddedFile, fileName));
        return true;
    }
    if (bPart2) {
        CCompliance const claim(claimed);
        TPDFCompliance const target =
            claim.IsPDFA() && (claim.GetPDFAPart() == 1 || claim.GetPDFAPart() == 2) ? claimed : ePDFA2b;
        pCopy->Reset();
        if (!OnValidateEmbeddedPdf(pCopy, fileName, target))
            ReportError(NameFinding(c_errNotPdfA, eIssueEmbeddedFile, fileName));
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The nested validation

bool CValidator::OnValidateEmbeddedPdf(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pData,
                                       CTextString const& fileName, TPDFCompliance compliance)
{
    if (!RUV::IsValidObject(pData.get()))
        return false;
    // Destroyed in reverse: the validator, the document, the handler.
    RUV::CStreamErrorHandler handler(nullptr, RUV::CTextStream::eEncodingUTF8);
    CDocument document(&handler);
    // The file adds its name as "File" to every finding made in the nested document.
    if (CFile* const pFile = document.GetFile(); RUV::IsObjectAddress(pFile))
        pFile->SetFileName(UTF16ToLocal(Text(fileName)).data());
    CValidator nested(&document);
    nested.m_bNoTempFiles = m_bNoTempFiles;
    nested.m_bRecordFindings = m_bRecordFindings;
    nested.m_bReportDetails = false;
    nested.m_bReportSummary = false;
    nested.m_nEmbeddedDepth = m_nEmbeddedDepth + 1;
    // The copies of all levels share one limit: what this level holds is not left to the
    // levels below, so a chain of large embedded files cannot hold the limit once per level.
    int64_t const nHeld = pData->GetLength();
    long long const nLimit = GetEmbeddedFileSizeLimit();
    nested.m_nMaxEmbeddedFileSize = nHeld <= 0 ? nLimit : nHeld < nLimit ? nLimit - nHeld : 1;
    // A PDF/A-1 validation opens a portfolio's initial document in the cover's place: it
    // is bound by the same limit.
    document.SetMaxEmbeddedDocumentSize(nested.m_nMaxEmbeddedFileSize);

    bool bResult = false;
    if (nested.Open(pData.get(), CTextString(""), compliance)) {
        nested.SetStopOnError(m_bStopOnError);
        bResult = nested.Validate() && !nested.GetFindingSeen();
    }
    // Appended after this validator's records, their sequence numbers raised; they pass
    // neither the handler nor the verdict of this document again. What a failed opening
    // recorded is kept too.
    m_observer.MoveErrors(nested.GetObserver());
    nested.Close();
    document.Close();
    return bResult;
}

// ---------------------------------------------------------------------------------------
// Associated files and collections

bool CValidator::OnAssociatedFiles(CObjectPtr const& pFiles)
{
    if (!Given(pFiles))
        return true;
    int const nPart = m_compliance.IsPDFA() ? m_compliance.GetPDFAPart() : 0;
    if (nPart == 3 || (nPart == 2 && m_bPrepareToConvert)) {
        if (!pFiles->IsArray()) {
            RUV::CContextError* const pError = KeyFinding(c_errType, eIssuePdf, "associated files");
            pError->GetProperties().Add("type", "array");
            ReportError(pError);
            // A conversion keeps one file spec given in place of the array as the array
            // of that one: walked as its element, its embedded file gets a record.
            if (m_bPrepareToConvert && pFiles->IsDictionary() && !pFiles->IsStream()) {
                OnFilespec(pFiles, false, true);
                AddObjFlag(pFiles->GetObjNumber(), eObjFlagAssociatedFile);
            }
            return true;
        }
        int const nSize = pFiles->GetSize();
        for (int i = 0; i < nSize; ++i) {
            CObjectPtr const pElement = pFiles->GetAt(i);
            OnFilespec(pElement, false, true);
            AddObjFlag(RUV::IsObjectAddress(pElement.get()) ? pElement->GetObjNumber() : 0, eObjFlagAssociatedFile);
        }
        return true;
    }
    if (ReportsInformation())
        ReportError(KeyFinding(c_errIgnored, eIssuePdf, "AF"));
    return true;
}

bool CValidator::OnCollection(CObjectPtr const& pCollection)
{
    if (!Given(pCollection))
        return true;
    CObjectNumberGuard const number(this, pCollection);
    CStaticContextDescription const desc(m_pChainTop, "collection");
    ValidateDictionary(&g_collection, pCollection, eIssuePdf);
    if (!pCollection->IsDictionary())
        return true;
    CObjectPtr const pSchema = pCollection->GetEntry("Schema");
    if (Given(pSchema)) {
        {
            CObjectNumberGuard const schemaNumber(this, pSchema);
            ValidateDictionary(&g_collection_schema, pSchema, eIssuePdf);
        }
        if (pSchema->IsDictionary()) {
            for (int i = pSchema->GetBegin(); i != pSchema->GetEnd(); i = pSchema->GetNext(i)) {
                char const* const szKey = pSchema->GetKey(i);
                if (!szKey || std::strcmp(szKey, "Type") == 0)
                    continue;
                CObjectPtr const pField = pSchema->GetValue(i);
                CObjectNumberGuard const fieldNumber(this, pField);
                ValidateDictionary(&g_collection_field, pField, eIssuePdf);
            }
        }
    }
    CObjectPtr const pSort = pCollection->GetEntry("Sort");
    if (Given(pSort)) {
        CObjectNumberGuard const sortNumber(this, pSort);
        ValidateDictionary(&g_collection_sort, pSort, eIssuePdf);
    }
    return true;
}

} // namespace PDF
