// Optional-content merging of split and merge: an input whose default configuration
// orders the same groups as the output's (same nesting, labels, group names and "OFF"
// list) has its groups identified with the output's, so that the output keeps one set.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <unordered_set>
#include <vector>

namespace PDF {

namespace {

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

CObjectPtr EntryOf(CObjectPtr const& pDictionary, char const* szKey)
{
    return IsSet(pDictionary) && pDictionary->IsDictionary() ? pDictionary->GetEntry(szKey) : CObjectPtr();
}

// The text of a string object (empty for anything else).
CTextString TextOf(CObjectPtr const& p)
{
    return IsSet(p) && p->IsString() ? CTextString(p->GetStringValue()) : CTextString();
}

// Whether two objects are one: the same object of a file, or the same direct object.
bool IsSameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    if (!IsSet(a) || !IsSet(b))
        return false;
    if (a.get() == b.get())
        return true;
    return a->IsReference() && b->IsReference() && a->GetFile() == b->GetFile() &&
           a->GetObjNumber() == b->GetObjNumber() && a->GetObjNumber() > 0;
}

// The index of the object among the pairs, or the count when it is none of them.
int PositionOf(CObjectPtr const& p, RUV::CObjectArray<CObject*> const& pairs)
{
    int const nCount = static_cast<int>(pairs.size());
    for (int i = 0; i < nCount; ++i)
        if (IsSameObject(p, CObjectPtr(pairs.GetAt(i))))
            return i;
    return nCount;
}

// Writes the streams of a copy made without store-on-completion: a stream copy reads its
// data from the input file until it is written, and the input may be closed before the
// output. Nothing else of the copy is written (the properties are completed later).
void StoreStreams(CObjectPtr const& pCopy, CFile* pOutputFile)
{
    constexpr size_t c_nMaxNodes = 100000;
    std::vector<CObjectPtr> pending{pCopy};
    std::unordered_set<int> visited;
    size_t nNodes = 0;
    while (!pending.empty() && ++nNodes <= c_nMaxNodes) {
        CObjectPtr const p = pending.back();
        pending.pop_back();
        if (!IsSet(p))
            continue;
        if (p->IsReference()) {
            if (p->GetFile() != pOutputFile || !visited.insert(p->GetObjNumber()).second)
                continue;
            if (p->IsStream()) {
                if (!p->IsLocked())
                    p->Store(false);
                continue;
            }
        }
        if (p->IsArray()) {
            for (int i = 0, n = p->GetSize(); i < n; ++i)
                pending.push_back(p->GetAt(i));
        } else if (p->IsDictionary()) {
            CObject* const pDictionary = p.operator->();
            int const nEnd = pDictionary->GetEnd();
            for (int i = pDictionary->GetBegin(); i != nEnd;) {
                int const nNext = pDictionary->GetNext(i);
                pending.push_back(pDictionary->GetValue(i));
                if (nNext <= i)
                    break;
                i = nNext;
            }
        }
    }
}

} // namespace

bool CSplMrgCopier::OnMergeOCProperties()
{
    Init();
    if (!m_bBound)
        return false;
    CObjectPtr const pInputProperties = EntryOf(m_pSplMrgInput->GetCatalog(), "OCProperties");
    CObjectPtr const& pOutputCatalog = m_pSplMrgOutput->GetCatalog();
    CObjectPtr const pOutputProperties = EntryOf(pOutputCatalog, "OCProperties");
    if (!IsSet(pInputProperties) || !pInputProperties->IsDictionary())
        return true;
    if (!IsSet(pOutputProperties)) {
        if (!IsSet(pOutputCatalog))
            return false;
        CObjectPtr pCopy = OnTraverse(pInputProperties);
        if (!IsSet(pCopy) || !pCopy->IsReference()) {
            CObjectPtr const pHolder = m_pOutputFile->CreateObject(0, 0, 9);
            if (!IsSet(pHolder))
                return false;
            pHolder->SetValueObject(IsSet(pCopy) ? pCopy : CObjectPtr(new CDictionaryObject()));
            pCopy = pHolder;
        }
        StoreStreams(pCopy, m_pOutputFile);
        pOutputCatalog->AddEntry("OCProperties", pCopy);
        if (pOutputCatalog->IsReference())
            pOutputCatalog->SetDirty(true);
        return true;
    }

    // Groups copied before: this input's optional content is in the output already.
    CObjectPtr const pGroups = EntryOf(pInputProperties, "OCGs");
    int const nGroups = IsSet(pGroups) && pGroups->IsArray() ? pGroups->GetSize() : 0;
    for (int i = 0; i < nGroups; ++i) {
        CObjectPtr const pGroup = pGroups->GetAt(i);
        if (IsSet(pGroup) && pGroup->IsReference() && pGroup->GetFile() == m_pInputFile && pGroup->GetObjNumber() > 0 &&
            IsSet(m_pOutputFile->GetOutputObject(m_pInputFile, pGroup->GetObjNumber())))
            return true;
    }

    CObjectPtr const pInputConfig = EntryOf(pInputProperties, "D");
    CObjectPtr const pOutputConfig = EntryOf(pOutputProperties, "D");
    RUV::CObjectArray<CObject*> inputPairs;
    RUV::CObjectArray<CObject*> outputPairs;
    if (!CompareOCGOrder(EntryOf(pInputConfig, "Order"), EntryOf(pOutputConfig, "Order"), inputPairs, outputPairs))
        return false;

    CObjectPtr const pInputOff = EntryOf(pInputConfig, "OFF");
    CObjectPtr const pOutputOff = EntryOf(pOutputConfig, "OFF");
    int const nInputOff = IsSet(pInputOff) && pInputOff->IsArray() ? pInputOff->GetSize() : 0;
    int const nOutputOff = IsSet(pOutputOff) && pOutputOff->IsArray() ? pOutputOff->GetSize() : 0;
    if (nInputOff != nOutputOff)
        return false;
    for (int i = 0; i < nInputOff; ++i)
        if (PositionOf(pInputOff->GetAt(i), inputPairs) != PositionOf(pOutputOff->GetAt(i), outputPairs))
            return false;

    int const nPairs = static_cast<int>(inputPairs.size());
    for (int i = 0; i < nPairs; ++i) {
        CObjectPtr const pInput(inputPairs.GetAt(i));
        CObjectPtr const pOutput(outputPairs.GetAt(i));
        // Only objects of the two files can be associated (groups are indirect objects).
        if (IsSet(pInput) && IsSet(pOutput) && pInput->IsReference() && pOutput->IsReference() &&
            pInput->GetFile() == m_pInputFile && pOutput->GetFile() == m_pOutputFile && pInput->GetObjNumber() > 0 &&
            pOutput->GetObjNumber() > 0)
            m_pOutputFile->SetAssociation(m_pInputFile, pInput->GetObjNumber(), pOutput->GetObjNumber());
    }
    return true;
}

bool CSplMrgCopier::CompareOCGOrder(CObjectPtr const& pInput, CObjectPtr const& pOutput,
                                    RUV::CObjectArray<CObject*>& inputPairs, RUV::CObjectArray<CObject*>& outputPairs)
{
    m_nOrderNodes = 0;
    return CompareOCGOrder(pInput, pOutput, inputPairs, outputPairs, 0);
}

bool CSplMrgCopier::CompareOCGOrder(CObjectPtr const& pInput, CObjectPtr const& pOutput,
                                    RUV::CObjectArray<CObject*>& inputPairs, RUV::CObjectArray<CObject*>& outputPairs,
                                    int nDepth)
{
    if (!IsSet(pInput) || !IsSet(pOutput))
        return false;
    // Real orders are a few levels deep and list each group once; deeper ones, and ones
    // whose shared sub-arrays multiply the walk, are hostile or lead back into themselves
    // (an array that holds itself), and compare unequal.
    if (nDepth > c_nMaxOrderDepth || ++m_nOrderNodes > c_nMaxOrderNodes) {
        RUV_LOG_INFO("Optional content order too deep or too large to compare.");
        return false;
    }
    if (pInput->IsDictionary() && pOutput->IsDictionary()) {
        if (TextOf(pInput->GetEntry("Name")) != TextOf(pOutput->GetEntry("Name")))
            return false;
        inputPairs.Add(pInput.get());
        outputPairs.Add(pOutput.get());
        return true;
    }
    if (!pInput->IsArray() || !pOutput->IsArray())
        return false;
    int const nCount = pInput->GetSize();
    if (nCount != pOutput->GetSize())
        return false;
    int nStart = 0;
    if (nCount > 0) {
        CObjectPtr const pInputLabel = pInput->GetAt(0);
        CObjectPtr const pOutputLabel = pOutput->GetAt(0);
        if (IsSet(pInputLabel) && pInputLabel->IsString() && IsSet(pOutputLabel) && pOutputLabel->IsString()) {
            if (TextOf(pInputLabel) != TextOf(pOutputLabel))
                return false;
            nStart = 1;
        }
    }
    for (int i = nStart; i < nCount; ++i)
        if (!CompareOCGOrder(pInput->GetAt(i), pOutput->GetAt(i), inputPairs, outputPairs, nDepth + 1))
            return false;
    return true;
}

} // namespace PDF
