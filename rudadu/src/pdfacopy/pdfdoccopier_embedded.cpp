// Embedded and associated files: the records of the input's embedded-file streams, the
// caller's files by association, the embedded-files name tree, associated files turned
// into name-tree entries, the output embedded-file streams, and the rules of file
// file spec and output intent dictionaries.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfacopy/pdfdoccopier_internal.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdffilespec.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/syntax/pdffile.h>

#include <libdoc/doccms.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace PDF {

namespace {

using CEvents = CConversionEvents;

// Name-tree levels followed below the root; the validator walks the same tree no
// deeper.
constexpr int c_nMaxNameTreeDepth = 256;

// The record of an "EF" or "RF" stream value: null for values that are no streams
// (bStream false then).
CEFRef* RecordOf(RUV::CSparsePtrArray<CEFRef*> const& refs, CObjectPtr const& pValue, bool& bStream)
{
    // The number used for the lookup is that of the value as passed, so callers hand over the
    // dictionary or array entry itself and not what Resolved makes of it.
    bStream = Present(pValue) && pValue->IsStream();
    if (!bStream)
        return nullptr;
    return refs.Get(pValue->GetObjNumber());
}

// The answer of one stream: 1 kept (ends the test), 0 to be removed, -1 no stream.
int StreamVerdict(RUV::CSparsePtrArray<CEFRef*> const& refs, CObjectPtr const& pValue)
{
    bool bStream = false;
    // A stream without a record, one whose record is still undecided and one decided against all
    // answer 0; a single record that is decided and kept answers 1.
    CEFRef const* const pRef = RecordOf(refs, pValue, bStream);
    if (!bStream)
        return -1;
    return pRef && pRef->m_bDecided && pRef->m_bKeep ? 1 : 0;
}

// The file name of a file spec for events and keys.
RUV::CBasicString<unsigned short> FileNameOf(CObjectPtr const& pFileSpec)
{
    RUV::CBasicString<unsigned short> name;
    CFileSpec const spec(Resolved(pFileSpec));
    // A failed lookup may not leave half a name behind, so callers get either the full file name
    // or an empty one.
    if (!spec.GetFileName(name, nullptr))
        name.Clear();
    return name;
}

CObjectPtr TextObject(char const* szText)
{
    return CObjectPtr(new CStringObject(CTextString(szText)));
}

// The present moment in local time, as a date object. CreateEFStream writes it as ModDate when the
// data was changed or when a PDF/A-3 output would otherwise carry a date that does not parse.
CObjectPtr CurrentDate()
{
    CDate date;
    date.SetLocalTime(nullptr, RUV::CDate::eFieldsFromTime);
    return CObjectPtr(date);
}

// Comparison is by exact bytes, so "source" is not taken for "Source". The length test comes
// before index 4 is read: "ABCD_Invoice" passes because its fifth character is "_", while
// "ABC_Invoice" fails because its fifth is "I".
bool IsStandardRelationship(char const* szName)
{
    if (!szName)
        return false;
    for (char const* szKnown : {"Unspecified", "Source", "Data", "Alternative", "Supplement"})
        if (std::strcmp(szName, szKnown) == 0)
            return true;
    // A second-class name: a four-character prefix and "_".
    return std::strlen(szName) > 4 && szName[4] == '_';
}

// The text of a string object, or empty.
bool IsNonEmptyString(CObjectPtr const& p)
{
    // The answer is only whether there is text: a reference is followed first, and a value of
    // another type or a string of length zero gives false. The output intent rules use it to
    // decide which entries need a filler.
    CObjectPtr const pValue = Resolved(p);
    return pValue->IsString() && pValue->GetStringValue().GetLength() > 0;
}

// The description of the ICC profile in the stream, or empty.
std::string ProfileDescription(CObjectPtr const& pProfile)
{
    // Each step that fails (no stream, data that does not decode, a profile the library rejects,
    // no description in it) ends in an empty string, which tells OnPostFilespec to try its next
    // source.
    CObjectPtr const pStream = Resolved(pProfile);
    if (!Present(pStream) || !pStream->IsStream())
        return std::string();
    CByteStreamPtr const pData = pStream->GetDecodedStream();
    if (!RUV::IsValidObject(pData.get()))
        return std::string();
    DOC::ClcmsProfile profile(pData.get());
    if (!profile.IsValid())
        return std::string();
    char const* const szDesc = profile.TakeProductDesc();
    // A std::string must not be built from a null pointer, hence the test; the text is copied
    // while the profile object still exists.
    return szDesc ? std::string(szDesc) : std::string();
}

} // namespace

// ---------------------------------------------------------------------------
// Records

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CEFRef::GetTempFileStream(std::uint64_t nMaxSize,
                                                                            bool bPdfOnly) const
{
    using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;
    // The result is a temporary file holding the decoded data, positioned at its start, or null
    // when any step fails. A limit of 0 means no limit. A copy that was begun and then given up is
    // released with its pointer on return.
    CObjectPtr const pStream = m_pStream;
    if (!Present(pStream) || !pStream->IsStream())
        return TStreamPtr();
    CByteStreamPtr const pData = pStream->GetDecodedStream();
    if (!RUV::IsValidObject(pData.get()) || !pData->Reset())
        return TStreamPtr();

    // The head is read before anything is written: data that is no PDF costs no copy
    // however far it decodes.
    unsigned char header[c_nHeaderWindow];
    // A read may deliver fewer bytes than asked for, so reading goes on until the window is full
    // or the data ends. For short data nHeader is less than the window, and only that many bytes
    // are valid afterwards.
    std::size_t nHeader = 0;
    while (nHeader < sizeof header) {
        std::int64_t const nRead = pData->Read2(header + nHeader, sizeof header - nHeader);
        if (nRead < 0)
            return TStreamPtr();
        if (nRead == 0)
            break;
        nHeader += static_cast<std::size_t>(nRead);
    }
    if (bPdfOnly && !HasPdfHeader(header, nHeader))
        return TStreamPtr();
    // Data that fits into the window makes the first read of the copy loop return 0, which leaves
    // that loop before its own size test. The limit therefore has to be tested here as well.
    if (nMaxSize > 0 && nHeader > nMaxSize)
        return TStreamPtr();

    TStreamPtr pCopy(new RUV::CTempFileStream());
    if (!RUV::IsValidObject(pCopy.get()) || !pCopy->WriteAll(header, nHeader))
        return TStreamPtr();
    // The bytes of the head are already in the copy, so the count starts with them and the limit
    // applies to the whole file. With a limit of 1000, a file of exactly 1000 bytes is still
    // copied and one of 1001 is not.
    std::uint64_t nTotal = nHeader;
    unsigned char buffer[16384];
    for (;;) {
        std::int64_t const nRead = pData->Read2(buffer, sizeof buffer);
        if (nRead < 0)
            return TStreamPtr();
        if (nRead == 0)
            break;
        nTotal += static_cast<std::uint64_t>(nRead);
        // Tested before the block is written, so the temporary file does not grow past the limit.
        if (nMaxSize > 0 && nTotal > nMaxSize) {
            RUV_LOG_ERROR("The embedded file decodes to more than {} bytes; it is not copied.", nMaxSize);
            return TStreamPtr();
        }
        if (!pCopy->WriteAll(buffer, static_cast<std::uint64_t>(nRead)))
            return TStreamPtr();
    }
    // Writing left the position at the end; a caller would read nothing without this.
    if (!pCopy->Reset())
        return TStreamPtr();
    return pCopy;
}

// Returns 0 when the stream cannot be rewound, is no PDF file, does not open with the password or
// claims nothing. The caller's stream is borrowed: it is read from the start and rewound again at
// the end.
TPDFCompliance CEFRef::GetClaimedCompliance(RUV::IBasicStream<unsigned char>* pStream, CTextString const& password)
{
    if (!RUV::IsValidObject(pStream) || !pStream->Reset())
        return 0;
    TPDFCompliance claimed = 0;
    {
        // Its messages are dropped. The data is opened as a PDF file only: a document's
        // own Open would take other data for an FDF file and open the file it names.
        RUV::CStreamErrorHandler handler(nullptr, RUV::CTextStream::eEncodingUTF8);
        handler.SetReportingLevel(RUV::CErrorHandler::eReportNothing);
        // The file reports to the handler and the document reads from the file, so they are
        // declared in this order and closed in the reverse one: the document first, then the file,
        // while the handler still exists.
        CFile file(&handler);
        if (file.Open(pStream, false) && file.Authenticate(password)) {
            CDocument probe(&file);
            if (probe.IsOpen())
                claimed = probe.GetClaimedCompliance();
            probe.Close();
        }
        file.Close();
    }
    // Opening the file moved the position; whoever encodes or copies the same stream next expects
    // it at the start.
    pStream->Reset();
    return claimed;
}

// True only if the file spec refers to at least one stream and none of them is kept. With F
// removed and UF kept the answer is false; with both removed it is true; with no stream at all it
// is false, so a file spec that merely names a file stays.
bool FileSpecRemoveEmbeddedFiles(RUV::CSparsePtrArray<CEFRef*> const& refs, CObjectPtr const& pFileSpec)
{
    CObjectPtr const pSpec = Resolved(pFileSpec);
    if (!Present(pSpec) || !pSpec->IsDictionary())
        return false;
    bool bRemove = false;
    CObjectPtr const pEF = Resolved(pSpec->GetEntry("EF"));
    if (pEF->IsDictionary()) {
        for (int i = pEF->GetBegin(); i != pEF->GetEnd(); i = pEF->GetNext(i)) {
            int const n = StreamVerdict(refs, pEF->GetValue(i));
            // One kept stream settles the matter, so the scan stops; a removed one is only noted,
            // because a later entry may still be kept.
            if (n == 1)
                return false;
            if (n == 0)
                bRemove = true;
        }
    }
    CObjectPtr const pRF = Resolved(pSpec->GetEntry("RF"));
    if (pRF->IsDictionary()) {
        for (int i = pRF->GetBegin(); i != pRF->GetEnd(); i = pRF->GetNext(i)) {
            CObjectPtr const pValue = Resolved(pRF->GetValue(i));
            if (pValue->IsArray()) {
                // The related files: pairs of a file name and its stream.
                int const nCount = pValue->GetSize();
                // Names and streams of the pairs are both tested. A name is no stream, gives -1
                // and changes nothing, so the pairs need not be told apart here.
                for (int j = 0; j < nCount; ++j) {
                    int const n = StreamVerdict(refs, pValue->GetAt(j));
                    if (n == 1)
                        return false;
                    if (n == 0)
                        bRemove = true;
                }
                continue;
            }
            // A value that is no array is judged as if it were the stream itself.
            int const n = StreamVerdict(refs, pRF->GetValue(i));
            if (n == 1)
                return false;
            if (n == 0)
                bRemove = true;
        }
    }
    return bRemove;
}

// Order for qsort: files of a page come first by ascending page number, then those of the document
// (0) and those without association (-1), which compare equal. From 0, 3, -1, 1 it makes 1, 3 and
// then the other two in an order qsort does not promise.
int compareAFRef(void const* pLeft, void const* pRight)
{
    // The sorted elements are themselves pointers, so qsort passes pointers to pointers. An object
    // that is no embedded file counts as -1 and goes to the end instead of being dereferenced.
    auto const* const pA = RUV::ObjectCast<CEmbeddedFile*>(*static_cast<RUV::IObject* const*>(pLeft));
    auto const* const pB = RUV::ObjectCast<CEmbeddedFile*>(*static_cast<RUV::IObject* const*>(pRight));
    int const a = RUV::IsObjectAddress(pA) ? pA->GetAssociate() : -1;
    int const b = RUV::IsObjectAddress(pB) ? pB->GetAssociate() : -1;
    if (a > 0 && b > 0)
        return a < b ? -1 : a > b ? 1 : 0;
    if (a > 0)
        return -1;
    if (b > 0)
        return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// The caller's files

void CConverter::PrepareEmbeddedFiles()
{
    CStaticContextDescription const context(m_pContext, "embedded files");
    int const nPart = m_compliance.GetPDFAPart();
    CDocument* const pInput = GetInputDocument();
    // Without an input document there are no pages, so the range test below moves each page
    // association to the document.
    int const nPages = pInput ? pInput->GetPageCount() : 0;
    for (int i = 0; i < m_aEmbeddedFiles.size(); ++i) {
        auto* const pFile = RUV::ObjectCast<CEmbeddedFile*>(m_aEmbeddedFiles[i]);
        if (!RUV::IsObjectAddress(pFile))
            continue;
        if (nPart != 3) {
            // Association exists only for part 3; for other targets -1 marks the file as not
            // associated, whatever the caller asked for.
            pFile->SetAssociate(-1);
            continue;
        }
        // A page beyond the input's last has nothing to attach to: the document takes it.
        if (pFile->GetAssociate() < 0 || pFile->GetAssociate() > nPages)
            pFile->SetAssociate(0);
    }
    // Sorting puts the files of one page next to each other and the pages in ascending order. With
    // fewer than two files there is nothing to reorder.
    if (m_aEmbeddedFiles.size() > 1) {
        // The array's references are held while its slots are rewritten in the new order.
        std::vector<RUV::IObject*> order;
        std::vector<RUV::CObjectPtr<RUV::IObject>> held;
        for (int i = 0; i < m_aEmbeddedFiles.size(); ++i) {
            order.push_back(m_aEmbeddedFiles[i]);
            held.emplace_back(m_aEmbeddedFiles[i]);
        }
        // The sort moves raw pointers in a separate vector and not the slots of the array, whose
        // references are counted; the slots are set afterwards through SetAt.
        std::qsort(order.data(), order.size(), sizeof(RUV::IObject*), compareAFRef);
        for (int i = 0; i < m_aEmbeddedFiles.size(); ++i)
            m_aEmbeddedFiles.SetAt(i, order[static_cast<std::size_t>(i)]);
    }
    // The cursor starts at the front of the sorted array, so it has to be set after the sort.
    m_iNextEmbeddedFile = 0;
}

// ---------------------------------------------------------------------------
// The embedded-files name tree

CObjectPtr CConverter::OnTraverseEmbeddedFiles(CObjectPtr const& pTree)
{
    // The nodes on the path from the root: a node listed among its own descendants is
    // passed over when it is met again, and the depth is bounded.
    std::unordered_set<CObject const*> path;
    int const nPart = m_compliance.GetPDFAPart();
    CDocument* const pOutput = GetOutputDocument();

    // A local class has the same access to the converter as this method, and a named member
    // function can call itself, which the walk down the tree needs.
    struct SWalker {
        CConverter& converter;
        std::unordered_set<CObject const*>& path;
        int nPart;
        CDocument* pOutput;

        void Walk(CObjectPtr const& pNode, int nDepth)
        {
            CObjectPtr const pDict = Resolved(pNode);
            if (!Present(pDict) || !pDict->IsDictionary() || nDepth > c_nMaxNameTreeDepth)
                return;
            // An insert that fails means the node is its own ancestor. This return must not erase
            // the node, because the entry belongs to the call higher up that is still walking it.
            if (!path.insert(pDict.get()).second) {
                RUV_LOG_ERROR("Loop detected in embedded files name tree.");
                return;
            }
            // An array of kids makes the node an intermediate one, and its Names are not looked at
            // then.
            CObjectPtr const pKids = Resolved(pDict->GetEntry("Kids"));
            if (pKids->IsArray()) {
                int const nCount = pKids->GetSize();
                for (int i = 0; i < nCount; ++i)
                    Walk(pKids->GetAt(i), nDepth + 1);
            } else {
                CObjectPtr const pNames = Resolved(pDict->GetEntry("Names"));
                int const nCount = pNames->IsArray() ? pNames->GetSize() : 0;
                // A key at the end without a value is passed over: five elements give two pairs.
                for (int i = 0; i + 1 < nCount; i += 2)
                    AddPair(pNames->GetAt(i), pNames->GetAt(i + 1));
            }
            // The set holds the current path, not everything seen. A node reached through two
            // different parents is therefore walked twice and not mistaken for a loop.
            path.erase(pDict.get());
        }

        void AddPair(CObjectPtr const& pKey, CObjectPtr const& pValue)
        {
            CObjectPtr pKeyCopy;
            {
                // With no kind set, the key is copied as a plain string and does not pick up the
                // rules of the slot the tree stands in. The guard restores the former kind on
                // leaving the block.
                RUV::CValueGuard<TKind> const node(converter.m_pCurrentNode, nullptr);
                pKeyCopy = converter.OnTraverse(pKey);
            }
            CObjectPtr pSpec;
            {
                // This kind is what sends the value through the file spec rules, which also create
                // the output streams of its embedded files.
                RUV::CValueGuard<TKind> const node(converter.m_pCurrentNode, g_aFilespec);
                pSpec = converter.OnTraverse(pValue);
            }
            // Tested after both copies were made: below part 2 the objects are still traversed,
            // but no entry is added to the output's tree.
            if (nPart < 2 || !pOutput || !Present(pSpec) || !Present(pKeyCopy) || !pKeyCopy->IsString())
                return;
            // Only a file spec may stand in the tree: a value of another kind, or one the
            // file-spec rules dropped (no file name), is left out with its key.
            CObjectPtr const pTarget = Resolved(pSpec);
            if (!Present(pTarget) || pSpec->IsStream() || pTarget->IsStream() ||
                !(pTarget->IsString() || pTarget->IsDictionary()))
                return;
            // The verdict is taken from the input value, since the records are found by the object
            // numbers of the input; the copy carries numbers of the output.
            if (FileSpecRemoveEmbeddedFiles(converter.m_mapEFRefs, pValue))
                return;
            CTextString key(pKeyCopy->GetStringValue());
            pOutput->AddEmbeddedFile(key, pSpec.get(), false);
        }
    };
    SWalker walker{*this, path, nPart, pOutput};
    walker.Walk(pTree, 0);
    // The output document writes its own tree when it is closed.
    return CObjectPtr();
}

// ---------------------------------------------------------------------------
// Output embedded-file streams

bool CConverter::CreateEFStream(CEFRef* pRef, CObjectPtr const& pInputStream)
{
    // Only a decided and kept record yields a stream. The result true means that m_pOutputStream
    // is set and may be referred to.
    if (!pRef || !pRef->m_bDecided || !pRef->m_bKeep)
        return false;
    // F and UF often point to the same input stream; the second call reuses the first one's
    // output. This test has to precede the one for the data, which is gone once the stream was
    // written.
    if (Present(pRef->m_pOutputStream))
        return true;
    if (!m_pOutputFile || !RUV::IsValidObject(pRef->m_pData.get()))
        return false;
    CStaticContextDescription const context(m_pContext, "embedded file");
    CObjectPtr const pStream = m_pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!Present(pStream))
        return false;
    pStream->AddEntry("Type", Name("EmbeddedFile"));

    CObjectPtr const pInput = Resolved(pInputStream);
    CObjectPtr const pSubtype = Resolved(pInput->GetEntry("Subtype"));
    // The record's own finding that the data is a PDF outranks what the input states. Otherwise a
    // name is taken over, a string is turned into a name, and anything else becomes the general
    // binary type.
    if (pRef->IsPdf()) {
        pStream->AddEntry("Subtype", Name("application/pdf"));
    } else if (pSubtype->IsName() && pSubtype->GetName()) {
        pStream->AddEntry("Subtype", Name(pSubtype->GetName()));
    } else if (pSubtype->IsString()) {
        CTextString const text(pSubtype->GetStringValue());
        RUV::CStringAdapter<unsigned short, char> const utf8(text.GetUnicode());
        // A string that converts to nothing would give an empty name, so it falls back to the
        // general type too.
        pStream->AddEntry("Subtype", Name(utf8.data() && *utf8.data() ? utf8.data() : "application/octet-stream"));
    } else {
        pStream->AddEntry("Subtype", Name("application/octet-stream"));
    }

    CObjectPtr const pParamsIn = pInput->GetEntry("Params");
    if (Present(pParamsIn)) {
        CObjectPtr pParams;
        {
            // The parameters are copied as an ordinary dictionary, without the rules of the slot
            // the file spec is being copied in.
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, nullptr);
            pParams = Resolved(OnTraverse(pParamsIn));
        }
        if (Present(pParams) && pParams->IsDictionary()) {
            // Data that was converted no longer matches the input's description: the size is set
            // from the new data, the date to now, and the checksum removed. A negative length
            // means it is unknown, and the copied size is left.
            if (!pRef->m_bUnchanged) {
                std::int64_t const nLength = pRef->m_pData->GetLength();
                if (nLength >= 0)
                    pParams->AddEntry("Size", CObjectPtr(new CIntegerObject(static_cast<long long>(nLength))));
                pParams->AddEntry("ModDate", CurrentDate());
                pParams->DeleteEntry("CheckSum");
            }
            // A ModDate that is no date counts as missing.
            if (m_compliance.GetPDFAPart() == 3 && !CDate(pParams->GetEntry("ModDate")).IsValid())
                pParams->AddEntry("ModDate", CurrentDate());
            pStream->AddEntry("Params", pParams);
        }
    }

    // The data may have been read before, so it is rewound to be encoded from its first byte.
    pRef->m_pData->Reset();
    bool const bEncoded = pStream->Encode(pRef->m_pData.get(), "FlateDecode", CObjectPtr());
    // The data is released whether or not encoding worked. After a failure m_pOutputStream stays
    // empty, and a later call for this record ends at the data test with false.
    pRef->m_pData = nullptr;
    if (!bEncoded)
        return false;
    pStream->Store(true);
    // Set last, after the stream is stored, so that a record with an output stream stands for a
    // finished one.
    pRef->m_pOutputStream = pStream;
    return true;
}

// ---------------------------------------------------------------------------
// Associated files of targets below PDF/A-3

void CConverter::ConvertAFtoEF(CObjectPtr const& pAF)
{
    CObjectPtr const pArray = Resolved(pAF);
    // One file spec where an array of them belongs counts as the array of that one.
    bool const bSingle = pArray->IsDictionary() && !pAF->IsStream();
    if (!pArray->IsArray() && !bSingle)
        return;
    int const nPart = m_compliance.GetPDFAPart();
    CDocument* const pOutput = GetOutputDocument();
    CDocument* const pInput = GetInputDocument();
    int const nCount = bSingle ? 1 : pArray->GetSize();
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr const pElement = bSingle ? pAF : pArray->GetAt(i);
        CObjectPtr const pSpec = Resolved(pElement);
        if (!pSpec->IsDictionary())
            continue;
        // A file spec with no embedded or related files and no data identifier only names a file;
        // there is nothing to put in the name tree, and it is skipped.
        bool const bData = Present(pSpec->GetEntry("EF")) || Present(pSpec->GetEntry("RF")) ||
                           Resolved(pSpec->GetEntry("QXK.EF.DATA-ID"))->IsString();
        if (!bData)
            continue;
        // Files the name tree lists already come with the tree.
        int const nNumber = pElement->GetObjNumber();
        // A direct object has no number of its own and cannot be looked up in the flags, hence the
        // lower bound; the upper one keeps the index inside the array.
        if (nNumber >= 1 && nNumber < m_aObjFlags.size() && (m_aObjFlags[nNumber] & 0x400) != 0)
            continue;
        CObjectPtr pCopy;
        {
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aFilespec);
            pCopy = OnTraverse(pElement);
        }
        // The copy is made first, since it is what creates the streams. The test for removal then
        // looks at the input element, because its object numbers lead to the records.
        if (nPart < 2 || !pOutput || !Present(pCopy) || FileSpecRemoveEmbeddedFiles(m_mapEFRefs, pElement))
            continue;
        RUV::CBasicString<unsigned short> const base = FileNameOf(pCopy);
        RUV::CBasicString<unsigned short> name = base;
        // Looks for a key that neither the output's tree nor the input's uses, so that no listed
        // file is displaced. If "a.xml" is taken, the next tries are "a.xml1" and "a.xml2"; the
        // number goes after the whole name, extension included.
        for (int n = 1; n < 1000000; ++n) {
            CTextString const probe(name.data());
            bool const bUsed = Present(pOutput->GetEmbeddedFile(probe)) ||
                               (pInput && pInput->IsOpen() && Present(pInput->GetEmbeddedFile(probe)));
            if (!bUsed)
                break;
            // Each try starts from the plain name again; otherwise the numbers would pile up as
            // "a.xml12" on the second one.
            name = base;
            std::string const digits = std::to_string(n);
            RUV::CBasicString<unsigned short> suffix(RUV::CStringAdapter<char, unsigned short>(digits.c_str()).data());
            name += suffix;
        }
        CTextString key(name.data());
        pOutput->AddEmbeddedFile(key, pCopy.get(), false);
    }
}

// ---------------------------------------------------------------------------
// File spec and output intent rules

CObjectPtr CConverter::OnEarlyFilespecRule(SDictionaryCopy& copy, bool& bDone)
{
    // An empty result has two meanings that only bDone tells apart: false lets the copying go on
    // as usual, true ends it with the file spec left out. The loop looks for one of four names; UF
    // alone does not count.
    bDone = false;
    CObjectPtr const& pInput = copy.pInput;
    for (char const* szKey : {"DOS", "Mac", "Unix", "F"})
        if (Present(pInput->GetEntry(szKey)))
            return CObjectPtr();
    // Only UF (or no name at all): the file spec names no file a PDF/A reader may
    // rely on.
    bDone = true;
    return CObjectPtr();
}

bool CConverter::FilterFilespecEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const&)
{
    // True lets the entry into the copy. Outputs that are not PDF/A take over each entry
    // unfiltered.
    if (!m_compliance.IsPDFA())
        return true;
    // The output intent shares these hooks with the file spec, so the kind decides first. From
    // part 2 on its reference to an external profile is left out.
    if (copy.kind == g_aOutputIntent)
        return m_compliance.GetPDFAPart() < 2 || !Is(szKey, "DestOutputProfileRef");
    // The post-step writes EF and RF from the records.
    return !Is(szKey, "EF") && !Is(szKey, "RF") && !Is(szKey, "Thumb");
}

CConverter::TEntryRule CConverter::OnFilespecEntry(SDictionaryCopy& copy, char const* szKey,
                                                   CObjectPtr const& pValue, CObjectPtr& pReplacement)
{
    if (copy.kind == g_aOutputIntent) {
        if (m_compliance.GetPDFAPart() < 2 || !Is(szKey, "DestOutputProfile"))
            return eEntryDefault;
        // The type is also an index, so both bounds are checked. If the converter holds a profile
        // stream for this type, the output intent refers to that stream instead of a separate copy
        // of the input's.
        if (m_pOutputIntentColorSpace && m_iOutputIntentType >= 0 && m_iOutputIntentType < m_aProfileStreams.size()) {
            auto* const pProfile = RUV::ObjectCast<CObject*>(m_aProfileStreams[m_iOutputIntentType]);
            if (RUV::IsObjectAddress(pProfile)) {
                pReplacement = CObjectPtr(pProfile);
                return eEntryReplaced;
            }
        }
        return eEntryDefault;
    }

    // A collection item written directly into the file spec is copied and becomes the value of a
    // new indirect object. A reference is already indirect and takes the ordinary way, as does any
    // item when there is no output file to create objects in.
    if (Is(szKey, "CI")) {
        if (pValue->IsReference() || !m_pOutputFile)
            return eEntryDefault;
        CObjectPtr const pCopy = CopyEntry(g_aFilespec, szKey, pValue);
        if (!Present(pCopy))
            return eEntryDrop;
        CObjectPtr const pObject = m_pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
        if (!Present(pObject))
            return eEntryDrop;
        pObject->SetValueObject(pCopy);
        pReplacement = pObject;
        return eEntryReplaced;
    }
    // Any other type name, such as F, is replaced, so that the copy does not carry the old one.
    if (Is(szKey, "Type")) {
        if (Resolved(pValue)->NameIs("Filespec"))
            return eEntryDefault;
        pReplacement = Name("Filespec");
        return eEntryReplaced;
    }
    // A value that is no name or not an accepted one becomes Unspecified. An entry missing from
    // the input does not come through here; OnPostFilespec adds it for part 3.
    if (Is(szKey, "AFRelationship")) {
        CObjectPtr const pName = Resolved(pValue);
        if (pName->IsName() && IsStandardRelationship(pName->GetName()))
            return eEntryDefault;
        pReplacement = Name("Unspecified");
        return eEntryReplaced;
    }
    return eEntryDefault;
}

CObjectPtr CConverter::OnPostFilespec(SDictionaryCopy& copy, CObjectPtr const& pResult)
{
    if (!Present(pResult))
        return pResult;
    CObjectPtr const& S = pResult;
    CObjectPtr const& I = copy.pInput;

    if (copy.kind == g_aOutputIntent) {
        CObjectPtr const pId = Resolved(S->GetEntry("OutputConditionIdentifier"));
        // An output intent needs an identifier. If Info has text, "Custom" is enough; if not, the
        // profile's description serves. A profile described as "Press A" gives the identifier
        // "Press A"; one without a description gives "Custom", and the step below adds an Info
        // text.
        if (!IsNonEmptyString(pId)) {
            std::string text = "Custom";
            if (!IsNonEmptyString(S->GetEntry("Info"))) {
                std::string desc = ProfileDescription(S->GetEntry("DestOutputProfile"));
                // The input's profile is the second choice, for a copy whose profile is absent or
                // has no readable description.
                if (desc.empty())
                    desc = ProfileDescription(I->GetEntry("DestOutputProfile"));
                if (!desc.empty())
                    text = desc;
            }
            S->AddEntry("OutputConditionIdentifier", TextObject(text.c_str()));
        }
        // Read again because the entry may just have been written. An identifier "Custom" that
        // came from the input is treated the same way: it says nothing by itself, so an Info text
        // has to accompany it.
        CObjectPtr const pNewId = Resolved(S->GetEntry("OutputConditionIdentifier"));
        if (pNewId->IsString() && CTextString(pNewId->GetStringValue()) == "Custom" &&
            !IsNonEmptyString(S->GetEntry("Info")))
            S->AddEntry("Info",
                        TextObject("No further information on intended target device or production condition known."));
        return pResult;
    }

    // 1. File names.
    if (!Present(S->GetEntry("F"))) {
        // The first name present wins. The step after this one fills UF from F, so a file spec
        // with DOS alone ends up with the same name under DOS, F and UF.
        for (char const* szKey : {"UF", "DOS", "Mac", "Unix"}) {
            CObjectPtr const pName = S->GetEntry(szKey);
            if (Present(pName)) {
                S->AddEntry("F", pName);
                break;
            }
        }
    }
    if (!Present(S->GetEntry("UF")) && Present(S->GetEntry("F")))
        S->AddEntry("UF", S->GetEntry("F"));

    // 2. Embedded files, from the records.
    CObjectPtr E(new CDictionaryObject());
    // Tells whether at least one stream was written. EF is added only then, and the related files
    // and the marking below depend on it.
    bool bE = false;
    RUV::CBasicString<unsigned short> fileName;
    bool bNamed = false;
    // The name is worked out at the first dropped stream and kept for later ones. A separate flag
    // is needed because an empty name is a possible result.
    auto const dropped = [&]() {
        if (!bNamed) {
            fileName = FileNameOf(I);
            bNamed = true;
        }
        OnConversionEvent(CEvents::eEmbeddedFileRemoved, CEvents::eEmbeddedFileDropped, 0x06431102u, "file",
                          fileName.data());
    };
    CObjectPtr const pEF = Resolved(I->GetEntry("EF"));
    if (pEF->IsDictionary()) {
        for (int i = pEF->GetBegin(); i != pEF->GetEnd(); i = pEF->GetNext(i)) {
            char const* const szKey = pEF->GetKey(i);
            if (!(Is(szKey, "F") || Is(szKey, "UF") || Is(szKey, "DOS") || Is(szKey, "Mac") || Is(szKey, "Unix")))
                continue;
            CObjectPtr const s = pEF->GetValue(i);
            if (!Present(s) || !s->IsStream())
                continue;
            CEFRef* const pRef = m_mapEFRefs.Get(s->GetObjNumber());
            // A stream without a record is reported here as dropped. One whose record says it is
            // not kept makes CreateEFStream return false and is passed over without an event from
            // this place.
            if (!pRef) {
                dropped();
                continue;
            }
            if (CreateEFStream(pRef, s)) {
                E->AddEntry(szKey, pRef->m_pOutputStream);
                bE = true;
            }
        }
        if (bE)
            S->AddEntry("EF", E);
    }

    // 3. Related files of the kept embedded files.
    CObjectPtr const pRF = Resolved(I->GetEntry("RF"));
    // Related files belong to an embedded file under the same key, so they are considered only
    // when EF was written, and each key only when E has it.
    if (bE && pRF->IsDictionary()) {
        CObjectPtr const R(new CDictionaryObject());
        bool bR = false;
        for (int i = pRF->GetBegin(); i != pRF->GetEnd(); i = pRF->GetNext(i)) {
            char const* const szKey = pRF->GetKey(i);
            if (!szKey || !Present(E->GetEntry(szKey)))
                continue;
            CObjectPtr const pPairs = Resolved(pRF->GetValue(i));
            if (!pPairs->IsArray())
                continue;
            CObjectPtr const A(new CArrayObject());
            int const nCount = pPairs->GetSize();
            // Elements come in twos, the name at j and the stream at j + 1; a single element left
            // at the end is ignored.
            for (int j = 0; j + 1 < nCount; j += 2) {
                CObjectPtr const s = pPairs->GetAt(j + 1);
                if (!Present(s) || !s->IsStream())
                    continue;
                CEFRef* const pRef = m_mapEFRefs.Get(s->GetObjNumber());
                if (!pRef) {
                    dropped();
                    continue;
                }
                if (!CreateEFStream(pRef, s))
                    continue;
                CObjectPtr pName;
                {
                    // The name is copied after its stream has been written, and both are added
                    // together below, so the array keeps its strict alternation even when either
                    // of them fails.
                    RUV::CValueGuard<TKind> const node(m_pCurrentNode, nullptr);
                    pName = OnTraverse(pPairs->GetAt(j));
                }
                if (!Present(pName))
                    continue;
                A->Add(pName);
                A->Add(pRef->m_pOutputStream);
            }
            // If none of the pairs survived, the key is left out instead of holding an empty
            // array.
            if (A->GetSize() > 0) {
                R->AddEntry(szKey, A);
                bR = true;
            }
        }
        if (bR)
            S->AddEntry("RF", R);
    }

    // 4. Marking: a file spec that carries data is an indirect object.
    CObjectPtr result = pResult;
    bool const bDataId = Resolved(S->GetEntry("QXK.EF.DATA-ID"))->IsString();
    // An owner is the indirect input object whose value this dictionary is; its output counterpart
    // makes the copy indirect already. Without one the dictionary is direct, and a new object is
    // created for it below.
    bool const bOwned = Present(copy.pOwner);
    int const nPart = m_compliance.GetPDFAPart();
    if (bE || bDataId) {
        S->AddEntry("Type", Name("Filespec"));
        if (!bOwned && m_pOutputFile) {
            CObjectPtr const pObject = m_pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
            if (Present(pObject)) {
                pObject->SetValueObject(S);
                result = pObject;
            }
        }
    } else if (nPart == 3 && !bOwned && m_pOutputFile) {
        // For part 3 a direct file spec without data is made indirect too, so that the AF array
        // filled below can refer to it instead of holding a second copy.
        CObjectPtr const pObject = m_pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
        if (Present(pObject)) {
            pObject->SetValueObject(S);
            result = pObject;
        }
    }

    // 5. PDF/A-3: the file spec is associated with the page or document it is met
    // in, unless an AF array of the input names it already.
    if (nPart == 3) {
        bool const bNamedByAF = bOwned && (GetObjFlags(copy.pOwner->GetObjNumber()) & 0x200) != 0;
        if (!bNamedByAF && Present(m_pAFRef)) {
            CObjectPtr const pOwnerRef = Resolved(m_pAFRef);
            CObjectPtr pArray = pOwnerRef->GetEntry("AF");
            // An AF entry that is missing or is no array is replaced by a new array in the page or
            // document dictionary; an existing one is extended.
            if (!Resolved(pArray)->IsArray()) {
                pArray = CObjectPtr(new CArrayObject());
                pOwnerRef->AddEntry("AF", pArray);
            }
            CObjectPtr pElement = result;
            if (bOwned && m_pOutputFile) {
                // The array must refer to the output object of the owner. Adding the dictionary
                // itself would write its contents a second time; it is used only if no counterpart
                // is found.
                CObjectPtr const pCounterpart =
                    m_pOutputFile->GetOutputObject(copy.pOwner->GetFile(), copy.pOwner->GetObjNumber());
                if (Present(pCounterpart))
                    pElement = pCounterpart;
            }
            if (Present(pElement))
                Resolved(pArray)->Add(pElement);
        }
        // Added last and only if the copy has no such name, so a relationship that OnFilespecEntry
        // accepted or replaced remains.
        if (!Resolved(S->GetEntry("AFRelationship"))->IsName())
            S->AddEntry("AFRelationship", Name("Unspecified"));
    }
    // Either the dictionary itself or the indirect object now holding it; callers have to use this
    // value and not the one they passed in.
    return result;
}

bool CConverter::OnAFEntry(SDictionaryCopy&, CObjectPtr const& pValue, CObjectPtr& pReplacement, bool& bReplaced)
{
    bReplaced = false;
    if (m_compliance.GetPDFAPart() == 3) {
        // The array rules keep the file specs whose files stay.
        RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aAF);
        // Under this kind the dispatch also wraps a single file spec in an array, so the
        // replacement has the form the entry needs. An empty result makes the method return false.
        pReplacement = OnTraverse(pValue);
        bReplaced = true;
        return Present(pReplacement);
    }
    // For other parts no AF value is handed back; the files are moved into the embedded-files name
    // tree where the part permits that.
    ConvertAFtoEF(pValue);
    return false;
}

} // namespace PDF
