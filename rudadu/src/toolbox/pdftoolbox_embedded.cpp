// Embedded files copied from a toolbox input into a toolbox output under the PDF/A
// embedding rules: none in PDF/A-1, only PDF/A-1 and PDF/A-2 files in PDF/A-2, none
// through this path in PDF/A-3.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvfilestream.h>

namespace PDF {
namespace TBX {

namespace {

// Copies embedded files from the input's name tree into the output or, with bReferencedOnly, just
// lists those whose specification has already been copied. CopyEmbeddedFiles prepares the copier
// and starts a recursion over the tree, in which one SNameTreeWalk carries the visited nodes and
// their locks. At each leaf the output's PDF/A part decides whether files may be added, and
// CheckForPDFA2 may open a file's data as a document to find out. Both the walk and the
// single-file CopyEmbeddedFile ask GetOutputObject for an earlier copy before making one, and both
// copy with immediate storing switched off, so the result can still be changed before it is
// written.
constexpr TPDFErrorCode c_errWrongPassword = 0x80410112u;

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// The private handler of the conformance check: remembers whether the password was
// refused, drops everything else.
class CCheckContext : public RUV::IErrorContext {
public:
    // Set by either report method and never cleared, so a context serves a single Open.
    bool m_bWrongPassword = false;

protected:
    RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(RUV::CContextError* pError) override
    {
        if (pError && pError->GetCode() == c_errWrongPassword)
            m_bWrongPassword = true;
        // The reported error is owned here and ends here; delete also accepts the null that the
        // test above allows for.
        delete pError;
    }
    void OnReport(TPDFErrorCode code, va_list) override
    {
        if (code == c_errWrongPassword)
            m_bWrongPassword = true;
    }
    void OnAddContextInfo(RUV::CContextError*) override {}
};

enum class TCheck { eAccept, eRefuse };

// Whether an embedded file may go into a PDF/A-2 output: a PDF/A-1 or PDF/A-2 document,
// or an encrypted one that cannot be checked. The data is decoded into a temporary file
// no larger than a document may open an embedded one.
TCheck CheckForPDFA2(TByteStream* pData)
{
    CByteStreamPtr const pTemp(new RUV::CTempFileStream());
    // An invalid stream skips the loop and ends in the refusal at the bottom.
    bool bCopied = RUV::IsValidObject(pData);
    long long nTotal = 0;
    unsigned char buffer[16384];
    while (bCopied) {
        int64_t const nRead = pData->Read2(buffer, sizeof buffer);
        if (nRead <= 0) {
            // Zero is the regular end of the data; a negative count is a read error and leads to
            // refusal.
            bCopied = nRead == 0;
            break;
        }
        nTotal += nRead;
        // The total is tested before the write, so a chunk that crosses the limit never reaches
        // the temporary file. Were the limit 20000, the first 16384 bytes would be written and the
        // second full chunk, making 32768, would stop the copy. A total equal to the limit passes.
        if (nTotal > PDF::CDocument::c_nDefaultMaxEmbeddedDocumentSize ||
            !pTemp->WriteAll(buffer, static_cast<uint64_t>(nRead)))
            bCopied = false;
    }
    // Reset takes the stream back to its start, where Open has to begin reading.
    if (bCopied && pTemp->Reset()) {
        CCheckContext context;
        // Declared after the context it reports to, so it is destroyed first.
        PDF::CDocument document(&context);
        if (document.Open(pTemp.get(), PDF::CTextString(), false)) {
            PDF::CCompliance const compliance = document.GetCompliance();
            document.Close();
            // A PDF that declares no PDF/A conformance fails this test too and is refused like a
            // PDF/A-3 one.
            if (compliance.IsPDFA() && (compliance.GetPDFAPart() == 1 || compliance.GetPDFAPart() == 2))
                return TCheck::eAccept;
            RUV_LOG_ERROR("Cannot add PDF/A-x file for x > 2 to PDF/A-2.");
            return TCheck::eRefuse;
        }
        // Reached only when Open failed. A failure other than the refused password falls through
        // to the final refusal.
        if (context.m_bWrongPassword) {
            RUV_LOG_ERROR("Skipping PDF conformance check for embedded file in PDF/A-2.");
            return TCheck::eAccept;
        }
    }
    RUV_LOG_ERROR("Cannot add non-pdf file to PDF/A-2.");
    return TCheck::eRefuse;
}

// Whether the object is one of the document's listed embedded files.
bool IsListed(PDF::CDocument& document, PDF::CObject* pFileSpec)
{
    int const nCount = document.GetEmbeddedFilesCount();
    // Compares addresses, not contents: an equal specification held in another object does not
    // count.
    for (int i = 0; i < nCount; ++i)
        if (document.GetEmbeddedFileNo(i).get() == pFileSpec)
            return true;
    return false;
}

// Restores the copier's immediate-store switch when the copy ends.
class CStoreOff {
public:
    // Keeps the previous setting instead of assuming it was on, so nested scopes unwind correctly.
    explicit CStoreOff(PDF::CObjectCopier& copier) : m_copier(copier), m_bOld(copier.GetStore())
    {
        copier.SetStore(false);
    }
    ~CStoreOff() { m_copier.SetStore(m_bOld); }
    CStoreOff(CStoreOff const&) = delete;
    CStoreOff& operator=(CStoreOff const&) = delete;

private:
    PDF::CObjectCopier& m_copier;
    bool m_bOld;
};

} // namespace

// Runs when the top call returns, also after an early false. The list holds only nodes whose Lock
// succeeded, so each Unlock has its Lock.
CCopier::SNameTreeWalk::~SNameTreeWalk()
{
    for (auto const& pNode : locked)
        pNode->Unlock();
}

bool CCopier::CopyEmbeddedFiles(bool bReferencedOnly)
{
    CInputDocument* const pInput = GetInput();
    COutputDocument* const pOutput = GetOutput();
    if (!pInput || !pOutput || !pInput->IsOpen() || !pOutput->IsOpen())
        return false;
    Init();
    SetContext(nullptr);
    PDF::CObjectPtr const pRoot = pInput->GetCatalog()->GetEntry("Names")->GetEntry("EmbeddedFiles");
    // An input without the tree passes null, which the walk treats as nothing to do, so the result
    // is true.
    return DoCopyEmbeddedFiles(IsSet(pRoot) ? pRoot.get() : nullptr, bReferencedOnly);
}

bool CCopier::DoCopyEmbeddedFiles(PDF::CObject* pNode, bool bReferencedOnly)
{
    SNameTreeWalk walk;
    return DoCopyEmbeddedFiles(pNode, bReferencedOnly, walk, 0);
}

// False ends the whole walk, since each level passes it up at once. True also covers nodes that
// were skipped.
bool CCopier::DoCopyEmbeddedFiles(PDF::CObject* pNode, bool bReferencedOnly, SNameTreeWalk& walk, int nDepth)
{
    CInputDocument* const pInput = GetInput();
    COutputDocument* const pOutput = GetOutput();
    if (!RUV::IsObjectAddress(pNode) || !pInput || !pOutput)
        return true;
    // A node met before closes a "Kids" loop (or is shared): it was handled already. The
    // visited nodes stay locked, so that a node is the same object when it is met again.
    if (!walk.visited.insert(pNode).second)
        return true;
    if (pNode->GetObjNumber() > 0 && pNode->Lock())
        walk.locked.emplace_back(pNode);
    PDF::CObjectPtr const pKids = pNode->GetEntry("Kids");
    if (IsSet(pKids) && pKids->IsArray()) {
        // The root has depth 0. With a maximum of 2, a leaf at depth 2 is still handled, but
        // "Kids" found there are not followed. The result stays true so that the siblings are
        // still copied.
        if (nDepth >= c_nMaxNameTreeDepth) {
            RUV_LOG_ERROR("Maximum embedded files nesting depth {:d} exceeded.", c_nMaxNameTreeDepth);
            return true;
        }
        int const nKids = pKids->GetSize();
        for (int i = 0; i < nKids; ++i) {
            PDF::CObjectPtr const pKid = pKids->GetAt(i);
            if (!DoCopyEmbeddedFiles(IsSet(pKid) ? pKid.get() : nullptr, bReferencedOnly, walk, nDepth + 1))
                return false;
        }
        return true;
    }
    PDF::CObjectPtr const pNames = pNode->GetEntry("Names");
    if (!IsSet(pNames) || !pNames->IsArray())
        return true;
    // The qualified call bypasses virtual dispatch and takes CDocument's own answer, not that of
    // an override.
    PDF::CCompliance const outputCompliance = pOutput->PDF::CDocument::GetCompliance();
    int const nOutputPart = outputCompliance.IsPDFA() ? outputCompliance.GetPDFAPart() : 0;
    // Tested before the mode and the entries, so a leaf with a "Names" array stops the walk for a
    // PDF/A-1 output even when bReferencedOnly is set.
    if (nOutputPart == 1) {
        RUV_LOG_ERROR("Cannot add embedded file to PDF/A-1.");
        return false;
    }
    PDF::CCompliance const inputCompliance = pInput->PDF::CDocument::GetCompliance();
    bool const bInputPDFA2 = inputCompliance.IsPDFA() && inputCompliance.GetPDFAPart() == 2;
    int const nSize = pNames->GetSize();
    // Names and specifications alternate. With 5 elements, k takes 0 and 1, and the unpaired last
    // name is ignored.
    for (int k = 0; 2 * k + 1 < nSize; ++k) {
        PDF::CObjectPtr const pName = pNames->GetAt(2 * k);
        PDF::CObjectPtr const pSpec = pNames->GetAt(2 * k + 1);
        if (!IsSet(pSpec))
            continue;
        // A direct object has no number to look up and so counts as not yet copied.
        int const nNumber = pSpec->GetObjNumber();
        PDF::CObjectPtr const pExisting =
            nNumber > 0 ? GetOutputFile()->GetOutputObject(GetInputFile(), nNumber) : PDF::CObjectPtr();
        if (bReferencedOnly) {
            // Skips what never reached the output, what has no usable key, and what is listed
            // already; the last two tests prevent a second entry for the same file.
            if (!IsSet(pExisting) || !pName->IsString() || IsListed(*pOutput, pExisting.get()) ||
                pOutput->GetEmbeddedFile(pName).get() == pExisting.get())
                continue;
            PDF::CTextString key(pName->GetStringValue());
            pOutput->AddEmbeddedFile(key, pExisting.get(), false);
            continue;
        }
        // Stands before the PDF/A-3 refusal, so a file that got into the output by another route
        // does not make the copy fail.
        if (IsSet(pExisting))
            continue;
        if (nOutputPart == 3) {
            RUV_LOG_ERROR("Cannot add embedded file to PDF/A-3.");
            return false;
        }
        // The files of a PDF/A-2 input are not tested one by one, which spares decoding each of
        // them.
        if (nOutputPart == 2 && !bInputPDFA2) {
            RUV::CObjectPtr<PDF::CEmbeddedFile> const pFile(new PDF::CEmbeddedFile());
            if (!pFile->Load(pSpec.get(), pInput))
                return false;
            if (CheckForPDFA2(pFile->GetStream()) == TCheck::eRefuse)
                return false;
        }
        PDF::CObjectPtr pCopy;
        {
            CStoreOff const storeOff(*this);
            pCopy = OnTraverse(pSpec);
        }
        if (!IsSet(pCopy))
            continue;
        // The key must go while the copy is still unwritten: that is why storing was off during
        // the traversal and Store follows only now.
        pCopy->DeleteEntry("AFRelationship");
        pCopy->Store(true);
        // Without a string name the copy is stored all the same, just not listed.
        if (pName->IsString() && pCopy->IsDictionary()) {
            PDF::CTextString key(pName->GetStringValue());
            pOutput->AddEmbeddedFile(key, pCopy.get(), false);
        }
    }
    return true;
}

RUV::CObjectPtr<PDF::CEmbeddedFile> CCopier::CopyEmbeddedFile(RUV::CObjectPtr<PDF::CEmbeddedFile> const& pFile)
{
    using TFilePtr = RUV::CObjectPtr<PDF::CEmbeddedFile>;
    CInputDocument* const pInput = GetInput();
    COutputDocument* const pOutput = GetOutput();
    if (!pFile || !pInput || !pOutput || !pInput->IsOpen() || !pOutput->IsOpen())
        return TFilePtr();
    Init();
    PDF::CObjectPtr const pSpec = pFile->GetObject();
    if (!IsSet(pSpec))
        return TFilePtr();
    int const nNumber = pSpec->GetObjNumber();
    PDF::CObjectPtr pCopy =
        nNumber > 0 ? GetOutputFile()->GetOutputObject(GetInputFile(), nNumber) : PDF::CObjectPtr();
    if (!IsSet(pCopy)) {
        {
            CStoreOff const storeOff(*this);
            pCopy = OnTraverse(pSpec);
        }
        if (!IsSet(pCopy))
            return TFilePtr();
        // The file streams are written at once: they may be large.
        PDF::CObjectPtr const pEF = pCopy->GetEntry("EF");
        // Only the streams are stored here; the specification itself gets no Store call and can
        // still be changed.
        if (IsSet(pEF) && pEF->IsDictionary())
            for (int i = pEF->GetBegin(); i != pEF->GetEnd(); i = pEF->GetNext(i)) {
                PDF::CObjectPtr const pStream = pEF->GetValue(i);
                if (IsSet(pStream))
                    pStream->Store(true);
            }
    }
    // Only the fact that user data was set is carried over, as the marker 1; the input's pointer
    // itself does not reach the output. A reused copy is marked as well.
    if (pSpec->GetUserData())
        pCopy->SetUserData(reinterpret_cast<void*>(1));
    TFilePtr const pResult(new PDF::CEmbeddedFile());
    // The result is loaded from the copy with the output as its document, so it does not refer to
    // the input's specification.
    if (!pResult->Load(pCopy.get(), pOutput))
        return TFilePtr();
    return pResult;
}

} // namespace TBX
} // namespace PDF
