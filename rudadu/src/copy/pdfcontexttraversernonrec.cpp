// Queue-based traversal and copying.
#include <rudadu/copy/pdfcontexttraversernonrec.h>

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>

#include <duzuru/core/ruvlog.h>

namespace PDF {

namespace {

// Leaves the flag false, not at its former value, so it may be opened only where the flag is
// false, as OnTraverse checks first.
class CFlagScope {
public:
    explicit CFlagScope(bool& bFlag) noexcept : m_bFlag(bFlag) { m_bFlag = true; }
    ~CFlagScope() { m_bFlag = false; }
    CFlagScope(CFlagScope const&) = delete;
    CFlagScope& operator=(CFlagScope const&) = delete;

private:
    bool& m_bFlag;
};

bool IsReference(CObjectPtr const& pObject)
{
    return RUV::IsObjectAddress(pObject.get()) && pObject->GetType() == CObject::eIndirect;
}

} // namespace

// ---------------------------------------------------------------------------------------

bool CObjectNumberSet::Contains(int nNumber) const
{
    // Has to split the numbers just as Insert does: those from 0 up to the limit in the bit array,
    // negative and larger ones in the set.
    if (nNumber >= 0 && nNumber < c_nBitLimit)
        return m_bits.Get(static_cast<unsigned long>(nNumber));
    return m_large.count(nNumber) != 0;
}

void CObjectNumberSet::Insert(int nNumber)
{
    if (nNumber >= 0 && nNumber < c_nBitLimit) {
        auto const nBit = static_cast<unsigned long>(nNumber);
        if (nBit >= m_bits.GetLength()) {
            // Doubling keeps growing amortised over a walk that meets numbers upward.
            unsigned long nLength = m_bits.GetLength() < 1024 ? 1024 : m_bits.GetLength();
            // The length has to exceed the bit, not equal it: from 1024, number 5000 leads through
            // 2048 and 4096 to 8192, and so does number 4096.
            while (nLength <= nBit)
                nLength *= 2;
            m_bits.SetLength(nLength);
        }
        m_bits.Set(nBit, true);
        return;
    }
    m_large.insert(nNumber);
}

// ---------------------------------------------------------------------------------------

CObjectTraverserNonRec::~CObjectTraverserNonRec() = default;

// Calls made while the queue is being drained only add to it; any other call drains it before
// returning. A long chain of references therefore costs queue entries, not stack.
CObjectPtr CObjectTraverserNonRec::OnTraverse(CObjectPtr const& pObject)
{
    // The base dispatches every other kind and bounds the nesting of direct containers.
    CObjectPtr const result = IsReference(pObject) ? OnQueueIndirectObject(pObject) : CObjectTraverser::OnTraverse(pObject);
    if (!m_bProcessing) {
        CFlagScope const processing(m_bProcessing);
        OnProcessQueue();
    }
    return result;
}

CObjectPtr CObjectTraverserNonRec::OnIndirectObject(CObjectPtr const& pObject)
{
    OnTraverse(pObject->GetValueObject());
    CObjectPtr const pStream = pObject->GetStreamObject();
    if (RUV::IsObjectAddress(pStream.get()))
        OnTraverse(pStream);
    return pObject;
}

CObjectPtr CObjectTraverserNonRec::OnQueueIndirectObject(CObjectPtr const& pObject)
{
    Push(pObject);
    return pObject;
}

bool CObjectTraverserNonRec::Pop(CObjectPtr& pObject)
{
    if (m_queue.empty())
        return false;
    pObject = std::move(m_queue.back());
    m_queue.pop_back();
    return true;
}

// Duplicates in the queue are dropped by the visited test. An object that refers to itself is
// queued again during its own visit, marked when that ends, and skipped when popped the second
// time.
void CObjectTraverserNonRec::OnProcessQueue()
{
    CObjectPtr pObject;
    while (Pop(pObject)) {
        if (!RUV::IsObjectAddress(pObject.get()) || IsVisited(pObject.get()))
            continue;
        OnIndirectObject(pObject);
        MarkVisited(pObject.get());
    }
}

// ---------------------------------------------------------------------------------------

CObjectCopierNonRec::CObjectCopierNonRec(CFile* pInput, CFile* pOutput, TObjStmCategory category) : m_category(category)
{
    Init(pInput, pOutput);
}

CObjectCopierNonRec::~CObjectCopierNonRec() = default;

// Links both files to each other. A null file is still stored before false is returned; MapOutput
// and OnIndirectObject test for a missing output file.
bool CObjectCopierNonRec::Init(CFile* pInput, CFile* pOutput)
{
    m_pInputFile = pInput;
    m_pOutputFile = pOutput;
    if (!pInput || !pOutput)
        return false;
    pOutput->AddInputFile(pInput);
    return pInput->AddOutputFile(pOutput);
}

CObjectPtr CObjectCopierNonRec::OnDictionaryObject(CObjectPtr const& pObject)
{
    if (TooDeep())
        return CObjectPtr();
    CObjectPtr const pCopy(new CDictionaryObject());
    VisitEntries(pObject.operator->(), pCopy.operator->());
    return pCopy;
}

CObjectPtr CObjectCopierNonRec::OnArrayObject(CObjectPtr const& pObject)
{
    if (TooDeep())
        return CObjectPtr();
    CObjectPtr const pCopy(new CArrayObject());
    int const nSize = pObject->GetSize();
    // Sized first so that each copy lands at the index of its source, also where an element yields
    // an empty handle.
    pCopy->SetSize(nSize);
    for (int i = 0; i < nSize; ++i)
        pCopy->SetAt(i, OnArrayElement(i, pObject->GetAt(i)));
    return pCopy;
}

// The source file is part of the lookup, so equal object numbers from different files do not meet.
// A category set on the copier wins over the source object's own.
CObjectPtr CObjectCopierNonRec::MapOutput(CObjectPtr const& pSource, bool& bCreated)
{
    bCreated = false;
    if (!m_pOutputFile)
        return CObjectPtr();
    TObjStmCategory const category = m_category == eObjStmCategoryNone ? pSource->GetObjStmCategory() : m_category;
    return m_pOutputFile->CreateOutputObject(pSource->GetFile(), pSource->GetObjNumber(), bCreated, category);
}

// Returns the output object while it is still empty, so that the parent can refer to it at once.
// With A and B referring to each other, A's output exists when B is copied; it is found, not
// created, and A is not queued again.
CObjectPtr CObjectCopierNonRec::OnQueueIndirectObject(CObjectPtr const& pObject)
{
    bool bCreated = false;
    CObjectPtr pOutput = MapOutput(pObject, bCreated);
    if (bCreated && RUV::IsObjectAddress(pOutput.get())) {
        Push(pObject);
        // Not written while it is empty.
        pOutput->Lock();
    }
    return pOutput;
}

// Fills the output made when the object was queued, so it relies on OnQueueIndirectObject having
// run for it. Its OnTraverse calls come during the drain and only queue further references.
CObjectPtr CObjectCopierNonRec::OnIndirectObject(CObjectPtr const& pObject)
{
    CObjectPtr const pOutput =
        m_pOutputFile ? m_pOutputFile->GetOutputObject(pObject->GetFile(), pObject->GetObjNumber()) : CObjectPtr();
    if (!RUV::IsObjectAddress(pOutput.get())) {
        RUV_LOG_ERROR("Indirect object has not been created.");
        return CObjectPtr();
    }
    pOutput->SetValueObject(OnTraverse(pObject->GetValueObject()));
    CObjectPtr const pStream = pObject->GetStreamObject();
    if (RUV::IsObjectAddress(pStream.get()))
        pOutput->SetStreamObject(OnTraverse(pStream));
    return pOutput;
}

// Undoes the lock set at queueing, which has to go before Store; with no output there is nothing
// to release.
void CObjectCopierNonRec::Finish(CObjectPtr const& pOutput)
{
    if (!RUV::IsObjectAddress(pOutput.get()))
        return;
    pOutput->Unlock();
    // A failed store leaves the copy dirty; it is written with the rest of the output.
    if (m_bStore)
        pOutput->Store(true);
}

void CObjectCopierNonRec::OnProcessQueue()
{
    CObjectPtr pSource;
    while (Pop(pSource)) {
        if (!RUV::IsObjectAddress(pSource.get()) || IsVisited(pSource.get()))
            continue;
        CObjectPtr const pOutput = OnIndirectObject(pSource);
        MarkVisited(pSource.get());
        Finish(pOutput);
        // Copied: the source may drop its value, as the recursive copier lets it.
        pSource->Unload();
    }
}

// ---------------------------------------------------------------------------------------

class CContextDocumentCopierNonRec::CContextScope {
public:
    CContextScope(std::vector<CTX::IContext const*>& stack, CTX::IContext const* pContext) : m_stack(stack)
    {
        m_stack.push_back(pContext);
    }
    ~CContextScope() { m_stack.pop_back(); }
    CContextScope(CContextScope const&) = delete;
    CContextScope& operator=(CContextScope const&) = delete;

private:
    std::vector<CTX::IContext const*>& m_stack;
};

CContextDocumentCopierNonRec::CContextDocumentCopierNonRec(RUV::IErrorContext* pErrorContext)
    : CDocumentCopierT<CObjectCopierNonRec>(pErrorContext)
{
}

CContextDocumentCopierNonRec::CContextDocumentCopierNonRec(CDocument* pInput, CDocument* pOutput)
    : CDocumentCopierT<CObjectCopierNonRec>(pInput, pOutput)
{
}

CContextDocumentCopierNonRec::~CContextDocumentCopierNonRec() = default;

CObjectPtr CContextDocumentCopierNonRec::Traverse(CObjectPtr const& pObject, CTX::IContext const* pContext)
{
    CContextScope const scope(m_contexts, pContext);
    return OnTraverse(pObject);
}

// Under a null node the elements get null nodes as well, so everything directly below is copied
// without a node; OnDictionaryElement does the same.
CObjectPtr CContextDocumentCopierNonRec::OnArrayElement(int nIndex, CObjectPtr const& pElement)
{
    auto const* pArray = CTX::AsArray(GetContext());
    return Traverse(pElement, pArray ? pArray->Get(nIndex, pElement.get()) : nullptr);
}

CObjectPtr CContextDocumentCopierNonRec::OnDictionaryElement(char const* szKey, CObjectPtr const& pValue)
{
    auto const* pDict = CTX::AsDict(GetContext());
    return Traverse(pValue, pDict ? pDict->Get(szKey, pValue.get()) : nullptr);
}

// A new object goes to the queue with nodes if one is known here, otherwise to the plain queue.
// The two number sets record what went where, so that a plain entry can still gain a node later.
CObjectPtr CContextDocumentCopierNonRec::OnQueueIndirectObject(CObjectPtr const& pObject)
{
    bool bCreated = false;
    CObjectPtr pOutput = MapOutput(pObject, bCreated);
    if (!RUV::IsObjectAddress(pOutput.get()))
        return pOutput;
    CTX::IContext const* const pContext = GetContext();
    int const nNumber = pObject->GetObjNumber();
    if (bCreated) {
        if (pContext) {
            m_contextQueue.emplace_back(pObject, pContext);
            m_contextQueued.Insert(nNumber);
        } else {
            Push(pObject);
            m_plainQueued.Insert(nNumber);
        }
        pOutput->Lock();
    } else if (pContext && m_plainQueued.Contains(nNumber) && !m_contextQueued.Contains(nNumber) &&
               !IsVisited(pObject.get())) {
        // Still waiting in the plain queue: it is copied under the first node met. Only
        // objects this copier queued count: an output page prepared (and locked) by the
        // document copier is filled by its own page copy, not here.
        m_contextQueue.emplace_back(pObject, pContext);
        // The plain entry stays in its queue and is skipped as visited when popped. Noting the
        // number keeps a later meeting under another node from queueing it once more.
        m_contextQueued.Insert(nNumber);
    }
    return pOutput;
}

void CContextDocumentCopierNonRec::OnProcessQueue()
{
    for (;;) {
        CObjectPtr pSource;
        CTX::IContext const* pContext = nullptr;
        // Entries with a node go first, which gives plain ones the longest chance to be met under
        // a node before they are copied.
        if (!m_contextQueue.empty()) {
            pSource = std::move(m_contextQueue.back().first);
            pContext = m_contextQueue.back().second;
            m_contextQueue.pop_back();
        } else if (!Pop(pSource)) {
            return;
        }
        if (!RUV::IsObjectAddress(pSource.get()) || IsVisited(pSource.get()))
            continue;
        CObjectPtr pOutput;
        {
            // Puts the node back for the children, as the stack has moved on since the object was
            // queued.
            CContextScope const scope(m_contexts, pContext);
            pOutput = OnIndirectObject(pSource);
        }
        MarkVisited(pSource.get());
        Finish(pOutput);
        pSource->Unload();
    }
}

// The base class copies the page while the page node is on the stack, so entries visited from
// there choose their nodes from it; OnCopyCatalog does the same with the catalog node.
bool CContextDocumentCopierNonRec::OnCopyPage(int nPage)
{
    CContextScope const scope(m_contexts, CTX::Instance<CTX::CPage>());
    return CDocumentCopierT<CObjectCopierNonRec>::OnCopyPage(nPage);
}

bool CContextDocumentCopierNonRec::OnCopyCatalog()
{
    CContextScope const scope(m_contexts, CTX::Instance<CTX::CCatalog>());
    return CDocumentCopierT<CObjectCopierNonRec>::OnCopyCatalog();
}

} // namespace PDF
