// Destinations of copied pages: the pending output destinations, the manager that
// settles them when their pages arrive (or removes them when the pages never come), the
// output's destination name tree, and the copier's walk over the input's named
// destinations.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/document/pdfdestination.h>
#include <rudadu/document/pdfoutline.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace PDF {

namespace {

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// A present element: set and not the null object.
bool Present(CObjectPtr const& p)
{
    // IsSet tests only the pointer, while this also rules out the null object. OnCopyDest and
    // OnTransformDest need the difference: a null coordinate has to stay null in the result and
    // not turn into 0.
    return IsSet(p) && p->GetType() != CObject::eNull;
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

// The lower bound is tested first, so it wins if lo and hi are given in the wrong order: Clamp(5,
// 10, 0) gives 10. A NaN fails both tests and is returned unchanged.
double Clamp(double v, double lo, double hi)
{
    if (lo > v)
        return lo;
    if (hi < v)
        return hi;
    return v;
}

// The bytes of a name or string destination.
CString NameBytes(CObjectPtr const& pName)
{
    if (pName->IsString())
        return pName->GetStringValue();
    if (pName->IsName())
        return CString(pName->GetName());
    return CString();
}

CObjectPtr StringOf(CString const& bytes)
{
    return CObjectPtr(new CStringObject(bytes));
}

std::string KeyOf(CString const& bytes)
{
    // The key is made from a view of the bytes, so names are told apart by their exact content.
    // SettleNames turns the key back into a string the same way, by data and size.
    return std::string(bytes.ToStringView());
}

// The name followed by ".R<n>".
CString Candidate(CString const& name, int n)
{
    // With n = 0 the name stays as it is; Candidate("Intro", 3) gives "Intro.R3". The longest
    // suffix for a positive int is ".R" and ten digits, 13 bytes with the terminator, so the
    // buffer is large enough.
    CString candidate(name);
    if (n > 0) {
        char szSuffix[20];
        std::snprintf(szSuffix, sizeof szSuffix, ".R%d", n);
        candidate += szSuffix;
    }
    return candidate;
}

// Element 0 of a destination: an integer n stands for page n + 1 of the input.
CObjectPtr DestinationPage(CObjectPtr const& pDest, CSplMrgInputDocument* pInput)
{
    CObjectPtr pPage = pDest->GetAt(0);
    if (IsSet(pPage) && pPage->IsInteger()) {
        // The page number is compared as a long long before it is narrowed to int, so a huge value
        // cannot wrap into the valid range. With 10 pages, 0 yields page 1, 9 yields page 10, and
        // -1 or 10 yields an empty pointer.
        long long const n = pPage->Tell();
        CBTree* const pTree = pInput ? pInput->GetPageTree() : nullptr;
        pPage = CObjectPtr();
        if (pTree && n >= 0 && n < pInput->GetPageCount())
            pPage = pTree->GetPage(static_cast<int>(n + 1));
    }
    return pPage;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Output destinations

COutputDest::~COutputDest() = default;

// Takes over the fit name and the numbers of an input destination but not its page, so the copy
// refers to nothing in the input. Elements keep their index: [page /XYZ null 700 0] becomes
// [empty, /XYZ, empty, 700.0, 0.0]. OnTransformDest puts the output page in later. Input that is
// no array gives an empty array.
CObjectPtr COutputDest::OnCopyDest(CObjectPtr const& pInput) const
{
    CObjectPtr const pCopy(new CArrayObject());
    int const nSize = IsSet(pInput) && pInput->IsArray() ? pInput->GetSize() : 0;
    for (int i = 0; i < nSize; ++i) {
        CObjectPtr const pElement = pInput->GetAt(i);
        CObjectPtr pValue;
        if (i == 1) {
            if (IsSet(pElement) && pElement->IsName())
                pValue = CObjectPtr(new CNameObject(pElement->GetName()));
        } else if (i >= 2 && Present(pElement)) {
            // A value that is present but not a number counts as 0; a missing or null one is left
            // empty and so stays "not given".
            pValue = Real(pElement->IsNumber() ? pElement->GetRealValue() : 0.0);
        }
        pCopy->Add(pValue);
    }
    return pCopy;
}

// Builds the final destination array from the copy made by OnCopyDest, with coordinates moved
// through the page's matrix. At 90 or 270 degrees the axes change places: with the matrix (0, 1,
// -1, 0, 842, 0) the point (100, 700) maps to (142, 100), so the new x comes from the old y. Both
// the fit names and the null checks below follow that swap.
CObjectPtr COutputDest::OnTransformDest(CObjectPtr const& pCopy, CObjectPtr const& pPage,
                                        CTransformMatrix const& matrix, int nRotation, CRect const& box) const
{
    CObjectPtr const pFit = IsSet(pCopy) ? pCopy->GetAt(1) : CObjectPtr();
    // A missing copy, or one without a fit name, ends up as a plain "Fit".
    char const* const szFit = IsSet(pFit) && pFit->IsName() ? pFit->GetName() : "Fit";
    bool const bRotated = nRotation == 90 || nRotation == 270;
    bool const bIdentity = matrix.IsIdentity();
    auto present = [&](int i) { return IsSet(pCopy) && i < pCopy->GetSize() && Present(pCopy->GetAt(i)); };
    // A missing number is read as 0 just so that the mapping can be computed; whether the result
    // is written is decided separately by present().
    auto number = [&](int i) { return present(i) ? pCopy->GetAt(i)->GetRealValue() : 0.0; };
    // The point, clamped into the box and mapped (neither with the identity).
    auto map = [&](double x, double y, double& xOut, double& yOut) {
        // An unchanged page keeps its coordinates exactly, even those outside the box. Clamping
        // applies only when the content is really moved or scaled.
        if (bIdentity) {
            xOut = x;
            yOut = y;
            return;
        }
        double const X = Clamp(x, box.left, box.right);
        double const Y = Clamp(y, box.bottom, box.top);
        xOut = matrix.a * X + matrix.c * Y + matrix.e;
        yOut = matrix.b * X + matrix.d * Y + matrix.f;
    };

    CObjectPtr const pResult(new CArrayObject());
    pResult->Add(pPage);
    auto name = [&](char const* sz) { pResult->Add(CObjectPtr(new CNameObject(sz))); };
    auto value = [&](bool bPresent, double d) { pResult->Add(bPresent ? Real(d) : CObjectPtr()); };
    std::string_view const fit(szFit);
    if (fit == "XYZ") {
        double x = 0, y = 0;
        map(number(2), number(3), x, y);
        name("XYZ");
        // Each output value is written only if the input value it derives from was given. On a
        // rotated page that is the top value (3) for x and the left value (2) for y.
        if (bRotated) {
            value(present(3), x);
            value(present(2), y);
        } else {
            value(present(2), x);
            value(present(3), y);
        }
        if (!present(4)) {
            pResult->Add(CObjectPtr());
        } else {
            double const z = number(4);
            // The length of (a, b) is the scale of the matrix along the old x axis, and rotation
            // does not affect it. A page placed at half size (a = 0.5, b = 0) turns a zoom of 2
            // into 1. Zero stays zero, as in PDF it means to keep the current zoom.
            pResult->Add(Real(z == 0.0 ? 0.0 : z * std::sqrt(matrix.a * matrix.a + matrix.b * matrix.b)));
        }
    } else if (fit == "FitH" || fit == "FitBH") {
        // This form holds one y value, so x goes in as 0 and its result matters only for rotated
        // pages. There the horizontal line becomes a vertical one, hence "FitV" with the mapped x.
        // FitBH shares this branch and is written with the same two names.
        double x = 0, y = 0;
        map(0.0, number(2), x, y);
        name(bRotated ? "FitV" : "FitH");
        value(present(2), bRotated ? x : y);
    } else if (fit == "FitV" || fit == "FitBV") {
        double x = 0, y = 0;
        map(number(2), 0.0, x, y);
        name(bRotated ? "FitH" : "FitV");
        value(present(2), bRotated ? y : x);
    } else if (fit == "FitR") {
        // The corners are sorted first, since the input may give them in either order.
        double l = std::min(number(2), number(4)), r = std::max(number(2), number(4));
        double b = std::min(number(3), number(5)), t = std::max(number(3), number(5));
        if (!bIdentity) {
            // A rotated rectangle has other corners at its lower left and upper right, so all four
            // are mapped and their bounds taken. With the matrix (0, 1, -1, 0, 842, 0), and a box
            // that contains it, the rectangle 100 200 300 400 becomes 442 100 642 300.
            double xs[4], ys[4];
            map(l, b, xs[0], ys[0]);
            map(r, b, xs[1], ys[1]);
            map(l, t, xs[2], ys[2]);
            map(r, t, xs[3], ys[3]);
            l = r = xs[0];
            b = t = ys[0];
            for (int i = 1; i < 4; ++i) {
                l = std::min(l, xs[i]);
                r = std::max(r, xs[i]);
                b = std::min(b, ys[i]);
                t = std::max(t, ys[i]);
            }
        }
        name("FitR");
        pResult->Add(Real(l));
        pResult->Add(Real(b));
        pResult->Add(Real(r));
        pResult->Add(Real(t));
    } else if (fit == "FitB") {
        name("FitB");
    } else {
        // Besides "Fit" itself, an unknown fit name also ends here, and its numbers are dropped.
        name("Fit");
    }
    return pResult;
}

// Gives back one lock taken by a pending destination, and writes and unloads the object once no
// lock is left. Several destinations can wait on the same holder; the last one to be settled
// triggers the write, so the entries of the others are already in it.
void COutputDest::Release(CObjectPtr const& pObject) const
{
    if (!IsSet(pObject))
        return;
    pObject->Unlock();
    if (pObject->IsLocked())
        return;
    // The catalog and the outline nodes are completed when the output closes: writing
    // them now would leave their later entries out.
    int const nNumber = pObject->GetObjNumber();
    if (m_pOutput) {
        CObjectPtr const& pCatalog = m_pOutput->GetCatalog();
        if (nNumber > 0 && (pCatalog.get() == pObject.get() || pCatalog->GetObjNumber() == nNumber ||
                            m_pOutput->GetSemanticObject(nNumber)))
            return;
    }
    pObject->Store(true);
    pObject->Unload();
}

// The holder is locked from here until the destination is settled, which keeps it from being
// written without this entry. The array is copied now, so settling later does not need the input's
// array. A name destination has no copy; it is expected to be settled through SetName.
CExplicitOutputDest::CExplicitOutputDest(CSplMrgOutputDocument* pOutput, CObjectPtr const& pHolder,
                                         char const* szKey, CObjectPtr const& pDest)
    : COutputDest(pOutput), m_pHolder(pHolder), m_key(szKey ? szKey : "")
{
    if (IsSet(m_pHolder))
        m_pHolder->Lock();
    if (IsSet(pDest) && pDest->IsArray())
        m_pCopy = OnCopyDest(pDest);
}

CExplicitOutputDest::~CExplicitOutputDest()
{
    // A destination dropped without being settled keeps no lock on its holder.
    if (!m_bSettled && IsSet(m_pHolder))
        m_pHolder->Unlock();
}

void CExplicitOutputDest::SetPage(CObjectPtr const& pPage, CTransformMatrix const& matrix, int nRotation,
                                  CRect const& box)
{
    if (m_bSettled)
        return;
    // SetPage, SetName and RemoveDestination all test this flag first, so a destination is settled
    // at most once. Release gives back the one lock the constructor took; a second pass would
    // unlock the holder for somebody else.
    m_bSettled = true;
    m_pHolder->AddEntry(m_key.c_str(), OnTransformDest(m_pCopy, pPage, matrix, nRotation, box));
    Release(m_pHolder);
}

void CExplicitOutputDest::SetName(CObjectPtr const& pName)
{
    if (m_bSettled)
        return;
    m_bSettled = true;
    m_pHolder->AddEntry(m_key.c_str(), pName);
    Release(m_pHolder);
}

// The entry is added to the holder only on settling, so there is nothing to delete here: the key
// is simply never written by this object and the lock is given back.
void CExplicitOutputDest::RemoveDestination()
{
    if (m_bSettled)
        return;
    m_bSettled = true;
    Release(m_pHolder);
}

// The copied action is read back from the holder, so it must have been entered under the key
// before this object is created, as CopyItem does. Only an action that is an indirect object is
// locked, since it is written on its own; a direct one goes out as part of its holder.
CGoToOutputDest::CGoToOutputDest(CSplMrgOutputDocument* pOutput, CObjectPtr const& pHolder, char const* szKey,
                                 CObjectPtr const& pDest)
    : CExplicitOutputDest(pOutput, pHolder, szKey, pDest)
{
    m_pAction = IsSet(m_pHolder) ? m_pHolder->GetEntry(m_key.c_str()) : CObjectPtr();
    if (IsSet(m_pAction) && m_pAction->IsReference()) {
        m_pAction->Lock();
        m_bActionLocked = true;
    }
}

// Only the lock on the action is returned here; the base destructor runs afterwards and returns
// the one on the holder, under the same flag.
CGoToOutputDest::~CGoToOutputDest()
{
    if (!m_bSettled && m_bActionLocked)
        m_pAction->Unlock();
}

void CGoToOutputDest::ReleaseAction()
{
    if (m_bActionLocked) {
        // The flag is cleared first so that the lock on the action is returned only once.
        m_bActionLocked = false;
        Release(m_pAction);
    }
}

void CGoToOutputDest::SetPage(CObjectPtr const& pPage, CTransformMatrix const& matrix, int nRotation,
                              CRect const& box)
{
    if (m_bSettled)
        return;
    m_bSettled = true;
    // The destination belongs to the action's "D" entry, not to the holder. Both objects were
    // locked, so both are released, the action only if it is an indirect object.
    m_pAction->AddEntry("D", OnTransformDest(m_pCopy, pPage, matrix, nRotation, box));
    ReleaseAction();
    Release(m_pHolder);
}

void CGoToOutputDest::SetName(CObjectPtr const& pName)
{
    if (m_bSettled)
        return;
    m_bSettled = true;
    m_pAction->AddEntry("D", pName);
    ReleaseAction();
    Release(m_pHolder);
}

void CGoToOutputDest::RemoveDestination()
{
    if (m_bSettled)
        return;
    m_bSettled = true;
    // Unlike the explicit case, the holder already contains the action, which would be left
    // without a target. The whole action is taken out, not just its "D".
    m_pHolder->DeleteEntry(m_key.c_str());
    // An outline node writes its action itself: it forgets it too.
    int const nNumber = m_pHolder->GetObjNumber();
    if (m_pOutput && nNumber > 0)
        if (auto* const pItem = dynamic_cast<COutlineItem*>(m_pOutput->GetSemanticObject(nNumber)))
            pItem->SetAction(CAction());
    ReleaseAction();
    Release(m_pHolder);
}

// A named destination has no holder and takes no lock. It exists only as this object until its
// page arrives, and SetPage then enters it in the output's name tree.
CNamedOutputDest::CNamedOutputDest(CSplMrgOutputDocument* pOutput, int nInputFile, CString const& name,
                                   CObjectPtr const& pDest)
    : COutputDest(pOutput), m_nInputFile(nInputFile), m_name(name)
{
    m_pCopy = OnCopyDest(pDest);
}

CNamedOutputDest::~CNamedOutputDest() = default;

// Enters the destination under a free name, then passes that name on to the references waiting for
// it. If two inputs both define "Intro", the first gets "Intro" and sets the hint to 1; the second
// starts at "Intro.R1", finds it free and sets the hint to 2.
void CNamedOutputDest::SetPage(CObjectPtr const& pPage, CTransformMatrix const& matrix, int nRotation,
                               CRect const& box)
{
    if (m_bSettled || !m_pOutput)
        return;
    m_bSettled = true;
    CObjectPtr const pArray = OnTransformDest(m_pCopy, pPage, matrix, nRotation, box);
    COutputDestsTree& tree = m_pOutput->GetNamedDestinations();
    // The first claim keeps the name, later claims take the first free suffix. The
    // search starts after the suffixes known to be taken (entries never leave the tree),
    // so that many claims of one name do not test the same candidates again and again.
    int n = tree.GetFreeSuffixHint(m_name);
    CString candidate = Candidate(m_name, n);
    while (tree.Lookup(candidate)) {
        // When the suffixes run out the destination is not entered. References waiting for the
        // name remain in the table and get their old name when the input file or the manager is
        // closed.
        if (n >= CDestinationManger::c_nMaxNameSuffix)
            return;
        candidate = Candidate(m_name, ++n);
    }
    tree.Add(candidate, pArray);
    tree.SetFreeSuffixHint(m_name, n + 1);
    // Waiting references are looked up by input file and original name, so a rename caused by one
    // input does not touch references from another that uses the same name.
    m_pOutput->GetDestinationManager().SetNamedDestinationName(m_nInputFile, m_name, StringOf(candidate));
}

// ---------------------------------------------------------------------------------------
// The manager

CDestinationManger::~CDestinationManger() = default;

// A record without a map is a free slot left by a closed input and is passed over, whatever number
// it carries.
template <class K>
std::unordered_map<K, CDestinationManger::TDestList>* CDestinationManger::Find(std::vector<SRecord<K>>& table,
                                                                              int nInputFile)
{
    for (SRecord<K>& record : table)
        if (record.pMap && record.nInputFile == nInputFile)
            return record.pMap.get();
    return nullptr;
}

// Returns the input's map and creates it if needed, reusing a free slot before the table grows.
// The maps live on the heap behind their records, so a reference to one survives when the vector
// moves its records.
template <class K>
std::unordered_map<K, CDestinationManger::TDestList>& CDestinationManger::Map(std::vector<SRecord<K>>& table,
                                                                             int nInputFile)
{
    if (auto* const pMap = Find(table, nInputFile))
        return *pMap;
    SRecord<K>* pRecord = nullptr;
    for (SRecord<K>& record : table)
        if (!record.pMap) {
            pRecord = &record;
            break;
        }
    if (!pRecord) {
        table.emplace_back();
        pRecord = &table.back();
    }
    pRecord->nInputFile = nInputFile;
    pRecord->pMap = std::make_unique<std::unordered_map<K, TDestList>>();
    return *pRecord->pMap;
}

// For destinations whose page has no output copy yet; the key is the page's object number in the
// input. The list is created empty on first use.
CDestinationManger::TDestList& CDestinationManger::CreateInDestArray(int nInputFile, int nInputPage)
{
    return Map(m_byInputPage, nInputFile)[nInputPage];
}

// For destinations whose page is already copied but not yet placed, so its matrix is unknown. The
// inner key is the output object number, yet the outer key is still the input file, so that
// CloseInputFile can find what its input left behind.
CDestinationManger::TDestList& CDestinationManger::CreateOutDestArray(int nInputFile, int nOutputPage)
{
    return Map(m_byOutputPage, nInputFile)[nOutputPage];
}

CDestinationManger::TDestList& CDestinationManger::CreateNamedDestArray(int nInputFile, CString const& name)
{
    return Map(m_byName, nInputFile)[KeyOf(name)];
}

// Called when a page has received its place in the output. It settles what waited under the input
// page number and under the output object number, then records the placement, so that destinations
// arriving later are settled at once in RouteToPage or CopyNamedDest.
void CDestinationManger::SetPageTransform(int nInputKey, int nSourcePage, int nFormObject,
                                          CObjectPtr const& pTargetPage, CTransformMatrix const& matrix,
                                          int nRotation, CRect const& box)
{
    auto settle = [&](std::vector<SRecord<int>>& table, int nKey) {
        auto* const pMap = Find(table, nInputKey);
        if (!pMap)
            return;
        auto const it = pMap->find(nKey);
        if (it == pMap->end())
            return;
        // The list is taken out of the map before any destination is called, because
        // CNamedOutputDest::SetPage calls back into the manager. No iterator into the table is in
        // use by then.
        TDestList const list = std::move(it->second);
        pMap->erase(it);
        for (auto const& pDest : list)
            pDest->SetPage(pTargetPage, matrix, nRotation, box);
    };
    settle(m_byInputPage, nSourcePage);
    settle(m_byOutputPage, nFormObject);
    SetPageTransform(nFormObject, pTargetPage, matrix, nRotation, box);
}

void CDestinationManger::SetPageTransform(int nOutputPage, CObjectPtr const& pTargetPage,
                                          CTransformMatrix const& matrix, int nRotation, CRect const& box)
{
    SPageTransform& record = m_pageTransforms[nOutputPage];
    record.pPage = pTargetPage;
    record.matrix = matrix;
    record.nRotation = nRotation;
    record.box = box;
}

// An empty result means the page has not been placed yet; the three output arguments are then left
// unchanged.
CObjectPtr CDestinationManger::GetPageTransform(int nOutputPage, CTransformMatrix& matrix, int& nRotation,
                                                CRect& box) const
{
    auto const it = m_pageTransforms.find(nOutputPage);
    if (it == m_pageTransforms.end())
        return CObjectPtr();
    matrix = it->second.matrix;
    nRotation = it->second.nRotation;
    box = it->second.box;
    return it->second.pPage;
}

// Reaches only the references waiting at this moment. One that comes later finds the new name
// through the search in RouteToName.
void CDestinationManger::SetNamedDestinationName(int nInputFile, CString const& name, CObjectPtr const& pNewName)
{
    auto* const pMap = Find(m_byName, nInputFile);
    if (!pMap)
        return;
    auto const it = pMap->find(KeyOf(name));
    if (it == pMap->end())
        return;
    TDestList const list = std::move(it->second);
    pMap->erase(it);
    for (auto const& pDest : list)
        pDest->SetName(pNewName);
}

// Copies a destination entry, or an action containing one, from pOwner to pOutput, and either
// settles it or leaves it pending. False is returned for missing arguments or when there is no
// usable destination.
bool CDestinationManger::CopyItem(CObjectPtr const& pOwner, CObjectPtr const& pOutput, char const* szKey,
                                  CSplMrgCopier* pCopier)
{
    if (!pCopier || !szKey || !IsSet(pOutput))
        return false;
    CSplMrgInputDocument* const pInput = pCopier->GetSplMrgInput();
    CObjectPtr const pValue = pOwner->GetEntry(szKey);
    // A dictionary is an action whose target is in "D"; any other value is the destination itself.
    bool const bAction = IsSet(pValue) && pValue->IsDictionary();
    CObjectPtr pDest = bAction ? pValue->GetEntry("D") : pValue;
    // Without the named destinations option the output gets no names from this input, so a name is
    // replaced by the array it stands for. If it cannot be resolved it stays a name and goes to
    // RouteToName.
    if (!(pCopier->GetOptions() & ePdfCopyNamedDestinations) && IsSet(pDest) && (pDest->IsString() || pDest->IsName())) {
        CDestination const resolved = pInput->PDF::CDocument::GetDestination(pDest);
        if (IsSet(resolved) && resolved->IsArray())
            pDest = resolved;
    }

    RUV::CObjectPtr<COutputDest> pOutputDest;
    if (bAction) {
        CObjectPtr const pCopy = CopyAction(pValue, pCopier);
        if (IsSet(pCopy))
            pOutput->AddEntry(szKey, pCopy);
        pOutputDest = new CGoToOutputDest(m_pOutput, pOutput, szKey, pDest);
    } else {
        pOutputDest = new CExplicitOutputDest(m_pOutput, pOutput, szKey, pDest);
    }

    // The input objects copied for this range are copied anew for the next one.
    if (IsSet(pDest) && pDest->IsReference())
        pCopier->AddRunObject(pDest->GetObjNumber());
    // When there is no action both pointers are the same object, which was registered just above.
    if (IsSet(pValue) && pValue->IsReference() && pValue.get() != pDest.get())
        pCopier->AddRunObject(pValue->GetObjNumber());

    if (!IsSet(pDest) || !(pDest->IsString() || pDest->IsName() || pDest->IsArray())) {
        pOutputDest->RemoveDestination();
        return false;
    }
    if (pDest->IsArray())
        return RouteToPage(pOutputDest, DestinationPage(pDest, pInput), pCopier), true;
    RouteToName(pOutputDest, pDest, pCopier);
    return true;
}

CObjectPtr CDestinationManger::CopyAction(CObjectPtr const& pAction, CSplMrgCopier* pCopier)
{
    // The action is not written before its destination is known, but what it leads to
    // (its "Next" actions, anything below them) is written as it is copied: an input
    // closed before the output must leave nothing behind that still reads from it.
    CFile* const pOutputFile = m_pOutput->GetFile();
    CFile* const pInputFile = pCopier->GetSplMrgInput()->GetFile();
    if (!pAction->IsReference() || !pOutputFile || pOutputFile->GetInputFileNo(pInputFile) < 0)
        return pCopier->Traverse(pAction, g_aGoToAction, true);
    // An action shared by several holders is copied once. If the output object already exists it
    // is returned as it is, and only its "D" entry is still set by the new destination.
    bool bCreated = false;
    CObjectPtr const pCopy = pOutputFile->CreateOutputObject(pInputFile, pAction->GetObjNumber(), bCreated, 1);
    if (!IsSet(pCopy) || !bCreated)
        return pCopy;
    CObjectLockGuard const lock(pCopy, false);
    // The owner is set only while the action's value is traversed and is cleared on both ways out,
    // so a failed copy does not leave this action as the owner of later objects.
    pCopier->SetOwner(pAction);
    CObjectPtr pValue;
    try {
        pValue = pCopier->Traverse(pAction->GetValueObject(), g_aGoToAction, true);
    } catch (...) {
        pCopier->SetOwner(CObjectPtr());
        throw;
    }
    pCopier->SetOwner(CObjectPtr());
    if (IsSet(pValue) && pValue.get() != pCopy.get())
        pCopy->SetValueObject(pValue);
    return pCopy;
}

// Distinguishes three states of the target page: not copied yet (wait under the input number),
// copied but not placed (wait under the output number), and placed (settle now). A target that is
// not an indirect page object removes the destination.
void CDestinationManger::RouteToPage(RUV::CObjectPtr<COutputDest> const& pDest, CObjectPtr pPage,
                                     CSplMrgCopier* pCopier)
{
    if (!IsSet(pPage) || !pPage->IsReference()) {
        pDest->RemoveDestination();
        return;
    }
    CSplMrgInputDocument* const pInput = pCopier->GetSplMrgInput();
    CFile* const pOutputFile = m_pOutput->GetFile();
    CFile* const pInputFile = pInput->GetFile();
    int const nInputFile = pCopier->GetInputFileNo();
    CObjectPtr const pOut = pOutputFile ? pOutputFile->GetOutputObject(pInputFile, pPage->GetObjNumber()) : CObjectPtr();
    if (!IsSet(pOut)) {
        CreateInDestArray(nInputFile, pPage->GetObjNumber()).push_back(pDest);
        return;
    }
    CTransformMatrix matrix;
    int nRotation = 0;
    CRect box;
    CObjectPtr const pRecorded = GetPageTransform(pOut->GetObjNumber(), matrix, nRotation, box);
    if (!IsSet(pRecorded)) {
        CreateOutDestArray(nInputFile, pOut->GetObjNumber()).push_back(pDest);
        return;
    }
    // The recorded page is used instead of pOut: SetPageTransform can file a target page under the
    // number of a form object, and the destination has to lead to the page.
    pDest->SetPage(pRecorded, matrix, nRotation, box);
}

// A reference by name must follow the name its destination gets in the output, which may carry a
// suffix. If that is not known yet, the reference waits in the table of names for
// SetNamedDestinationName.
void CDestinationManger::RouteToName(RUV::CObjectPtr<COutputDest> const& pDest, CObjectPtr const& pName,
                                     CSplMrgCopier* pCopier)
{
    CSplMrgInputDocument* const pInput = pCopier->GetSplMrgInput();
    CString const name = NameBytes(pName);
    CDestination const resolved = pInput->PDF::CDocument::GetDestination(pName);
    if (!IsSet(resolved) || !resolved->IsArray()) {
        // Not defined in the input: the reference keeps its name.
        pDest->SetName(StringOf(name));
        return;
    }
    CObjectPtr const pPage = DestinationPage(resolved, pInput);
    CFile* const pOutputFile = m_pOutput->GetFile();
    CObjectPtr const pOut = IsSet(pPage) && pPage->IsReference() && pOutputFile
                                ? pOutputFile->GetOutputObject(pInput->GetFile(), pPage->GetObjNumber())
                                : CObjectPtr();
    CTransformMatrix matrix;
    int nRotation = 0;
    CRect box;
    CObjectPtr const pRecorded = IsSet(pOut) ? GetPageTransform(pOut->GetObjNumber(), matrix, nRotation, box)
                                             : CObjectPtr();
    if (IsSet(pRecorded)) {
        // The name this input's destination was entered under: the first candidate whose
        // entry lies on the same output page.
        COutputDestsTree& tree = m_pOutput->GetNamedDestinations();
        for (int n = 0; n <= c_nMaxNameSuffix; ++n) {
            CString const candidate = Candidate(name, n);
            CObject* const pEntry = tree.Lookup(candidate);
            // Suffixes are handed out in ascending order without gaps, and entries do not leave
            // the tree one by one, so the first free candidate ends the search. If "Intro" lies on
            // another page and "Intro.R1" on this one, the reference gets "Intro.R1".
            if (!pEntry)
                break;
            CObjectPtr const pEntryPage = CObjectPtr(pEntry)->GetAt(0);
            if (IsSet(pEntryPage) && pEntryPage->GetObjNumber() == pRecorded->GetObjNumber()) {
                pDest->SetName(StringOf(candidate));
                return;
            }
        }
    }
    CreateNamedDestArray(pCopier->GetInputFileNo(), name).push_back(pDest);
}

// pPage is the page's copy in the output. If it is already placed, the name is entered
// immediately; otherwise the destination waits under the output page number until SetPageTransform
// settles it.
void CDestinationManger::CopyNamedDest(CString const& name, CObjectPtr const& pDest, CObjectPtr const& pPage,
                                       CSplMrgCopier* pCopier)
{
    if (!pCopier || !IsSet(pPage))
        return;
    RUV::CObjectPtr<COutputDest> const pNamed(new CNamedOutputDest(m_pOutput, pCopier->GetInputFileNo(), name, pDest));
    CTransformMatrix matrix;
    int nRotation = 0;
    CRect box;
    CObjectPtr const pRecorded = GetPageTransform(pPage->GetObjNumber(), matrix, nRotation, box);
    if (IsSet(pRecorded))
        pNamed->SetPage(pRecorded, matrix, nRotation, box);
    else
        CreateOutDestArray(pCopier->GetInputFileNo(), pPage->GetObjNumber()).push_back(pNamed);
}

namespace {

// Removes what waits for a page, gives what waits for a name its old name.
template <class M> void SettlePages(M& map)
{
    for (auto& entry : map)
        for (auto const& pDest : entry.second)
            pDest->RemoveDestination();
    map.clear();
}

template <class M> void SettleNames(M& map)
{
    for (auto& entry : map) {
        CString name;
        name.Copy(reinterpret_cast<unsigned char const*>(entry.first.data()),
                  static_cast<unsigned long>(entry.first.size()));
        CObjectPtr const pName = StringOf(name);
        for (auto const& pDest : entry.second)
            pDest->SetName(pName);
    }
    map.clear();
}

} // namespace

// Settles everything the closed input still has pending and frees its slots for Map to reuse. The
// page transforms are kept, as they are filed by output page and not by input.
void CDestinationManger::CloseInputFile(int nInputFile)
{
    for (auto* pTable : {&m_byInputPage, &m_byOutputPage})
        for (SRecord<int>& record : *pTable)
            if (record.pMap && record.nInputFile == nInputFile) {
                // Taken out first: settling may not find the record half emptied.
                std::unique_ptr<std::unordered_map<int, TDestList>> const pMap = std::move(record.pMap);
                record.nInputFile = 0;
                SettlePages(*pMap);
            }
    for (SRecord<std::string>& record : m_byName)
        if (record.pMap && record.nInputFile == nInputFile) {
            std::unique_ptr<std::unordered_map<std::string, TDestList>> const pMap = std::move(record.pMap);
            record.nInputFile = 0;
            SettleNames(*pMap);
        }
}

void CDestinationManger::Close()
{
    m_pageTransforms.clear();
    // The tables are moved to local variables first, so a destination that calls back into the
    // manager while being settled finds empty tables and cannot change the ones being walked.
    auto byInputPage = std::move(m_byInputPage);
    auto byOutputPage = std::move(m_byOutputPage);
    auto byName = std::move(m_byName);
    m_byInputPage.clear();
    m_byOutputPage.clear();
    m_byName.clear();
    for (auto* pTable : {&byInputPage, &byOutputPage})
        for (SRecord<int>& record : *pTable)
            if (record.pMap)
                SettlePages(*record.pMap);
    for (SRecord<std::string>& record : byName)
        if (record.pMap)
            SettleNames(*record.pMap);
}

// ---------------------------------------------------------------------------------------
// The output's destination name tree

COutputDestsTree::~COutputDestsTree() = default;

CObject* COutputDestsTree::Lookup(CString const& name) const
{
    return m_tree[name];
}

void COutputDestsTree::Add(CString const& name, CObjectPtr const& pDest)
{
    m_tree.AddEntry(name, pDest.get());
}

int COutputDestsTree::GetCount() const
{
    return m_tree.GetCount();
}

CObjectPtr COutputDestsTree::Store(CDocument* pDocument)
{
    if (m_tree.GetCount() == 0 || !pDocument)
        return CObjectPtr();
    return CObjectPtr(m_tree.Store(pDocument));
}

void COutputDestsTree::Clear()
{
    // The hints describe names taken in this tree and must go with it. A hint of 2 kept for an
    // empty tree would make the first "Intro" come out as "Intro.R2".
    m_tree.Clear();
    m_freeSuffixes.clear();
}

// Zero stands for the plain name without a suffix. The hint is only a starting point: an input may
// define a destination that is itself called "Intro.R1", so SetPage still looks up each candidate.
int COutputDestsTree::GetFreeSuffixHint(CString const& name) const
{
    auto const it = m_freeSuffixes.find(KeyOf(name));
    return it == m_freeSuffixes.end() ? 0 : it->second;
}

void COutputDestsTree::SetFreeSuffixHint(CString const& name, int n)
{
    m_freeSuffixes[KeyOf(name)] = n;
}

// ---------------------------------------------------------------------------------------
// The copier's named destinations

void CSplMrgCopier::SetRangePages(int nFirst, int nLast)
{
    m_rangePages.clear();
    // Set even if no page is collected below: IsRangePage then goes by this set, and an empty set
    // means that no page belongs to the range.
    m_bRangePages = true;
    CBTree* const pTree = m_pSplMrgInput->GetPageTree();
    int const nCount = m_pSplMrgInput->GetPageCount();
    // A last page below 1 or past the end means the end of the document: with 10 pages, the range
    // 3 to 0 covers 3 to 10.
    if (nLast < 1 || nLast > nCount)
        nLast = nCount;
    for (int n = std::max(nFirst, 1); pTree && n <= nLast; ++n) {
        CObjectPtr const pPage = pTree->GetPage(n);
        if (IsSet(pPage) && pPage->IsReference())
            m_rangePages.insert(pPage->GetObjNumber());
    }
}

void CSplMrgCopier::ClearRangePages() noexcept
{
    m_rangePages.clear();
    m_bRangePages = false;
}

bool CSplMrgCopier::IsRangePage(CObjectPtr const& pInputPage, CObjectPtr* pOut)
{
    if (!IsSet(pInputPage) || !pInputPage->IsReference() || !m_pOutputFile || !m_pInputFile)
        return false;
    CObjectPtr const pCopy = m_pOutputFile->GetOutputObject(m_pInputFile, pInputPage->GetObjNumber());
    if (!IsSet(pCopy))
        return false;
    // The copy is handed out before the range is tested, so it may be set even though the result
    // is false; callers should use it only on true.
    if (pOut)
        *pOut = pCopy;
    // The output pages of earlier ranges may still be locked (until the page tree
    // writes them): the range's own pages are known by number when they are set.
    if (m_bRangePages)
        return m_rangePages.count(pInputPage->GetObjNumber()) > 0;
    return pCopy->IsLocked();
}

void CSplMrgCopier::ReportCopierError(unsigned nCode, char const* szArgument)
{
    RUV::IErrorContext::ReportError(this, new CError(nCode, 0, "argument", szArgument));
}

bool CSplMrgCopier::OnCopyNamedDestinations(int nFirst, int nLast)
{
    if (!(m_nOptions & ePdfCopyNamedDestinations))
        return true;
    struct SRange {
        CSplMrgCopier& copier;
        bool bOwn;
        ~SRange()
        {
            if (bOwn)
                copier.ClearRangePages();
        }
    } const range{*this, !m_bRangePages};
    // A range already set by the caller is used and left in place. Otherwise it is set here and
    // cleared by the guard, also when an exception passes through. The guard has to read the flag
    // before SetRangePages changes it.
    if (range.bOwn)
        SetRangePages(nFirst, nLast);
    CObjectPtr const pCatalog = m_pSplMrgInput->GetCatalog();
    // Names can be in two places: a dictionary "Dests" in the catalog, with names as keys, and a
    // name tree under "Names", with strings as keys. Both are handled, and dictionary keys are
    // turned into strings because OnDestsName accepts nothing else.
    CObjectPtr const pDests = pCatalog->GetEntry("Dests");
    if (IsSet(pDests) && pDests->IsDictionary()) {
        int const nEnd = pDests->GetEnd();
        for (int i = pDests->GetBegin(); i != nEnd;) {
            int const nNext = pDests->GetNext(i);
            if (char const* const szKey = pDests->GetKey(i)) {
                CObjectPtr pValue = pDests->GetValue(i);
                if (IsSet(pValue) && pValue->IsDictionary())
                    pValue = pValue->GetEntry("D");
                OnDestsName(nFirst, nLast, pValue, StringOf(CString(szKey)));
            }
            // The index must grow with each step; if it does not, the loop ends here instead of
            // running forever.
            if (nNext <= i)
                break;
            i = nNext;
        }
    }
    CObjectPtr const pNames = pCatalog->GetEntry("Names");
    CObjectPtr const pTree = IsSet(pNames) ? pNames->GetEntry("Dests") : CObjectPtr();
    if (IsSet(pTree))
        OnCopyDestsNameTree(nFirst, nLast, pTree);
    return true;
}

bool CSplMrgCopier::OnCopyDestsNameTree(int nFirst, int nLast, CObjectPtr const& pNode)
{
    if (!IsSet(pNode) || !pNode->IsDictionary())
        return false;
    // Iterative, each node once: a node met again (a "Kids" loop or a shared kid) is
    // locked and skipped, and the walk stops at the depth bound.
    struct SItem {
        CObjectPtr pNode;
        int nDepth;
    };
    std::vector<CObjectPtr> locked;
    // Only locks that were really taken are recorded, and exactly those are given back at the end
    // or on an exception.
    auto mark = [&](CObjectPtr const& p) {
        if (p->IsReference() && p->Lock())
            locked.push_back(p);
    };
    std::vector<SItem> stack;
    mark(pNode);
    stack.push_back({pNode, 0});
    bool bResult = true;
    try {
        while (!stack.empty()) {
            SItem const item = stack.back();
            stack.pop_back();
            CObjectPtr const& p = item.pNode;
            if (!IsSet(p) || !p->IsDictionary()) {
                bResult = false;
                continue;
            }
            CObjectPtr const pNames = p->GetEntry("Names");
            if (IsSet(pNames) && pNames->IsArray()) {
                int const nSize = pNames->GetSize();
                // Names and values alternate, and a last name without a value is ignored: five
                // elements give two pairs.
                for (int k = 0; 2 * k + 1 < nSize; ++k) {
                    CObjectPtr pValue = pNames->GetAt(2 * k + 1);
                    if (IsSet(pValue) && pValue->IsDictionary())
                        pValue = pValue->GetEntry("D");
                    // The call stands before the && so that an earlier bad entry does not keep the
                    // remaining ones from being handled.
                    bResult = OnDestsName(nFirst, nLast, pValue, pNames->GetAt(2 * k)) && bResult;
                }
                continue;
            }
            CObjectPtr const pKids = p->GetEntry("Kids");
            if (!IsSet(pKids) || !pKids->IsArray()) {
                bResult = false;
                continue;
            }
            // The kids of a node at the depth limit are left out, but the walk goes on with the
            // other nodes on the stack and the result is not changed.
            if (item.nDepth + 1 > c_nMaxTreeDepth) {
                RUV_LOG_ERROR("Maximum name tree depth {:d} exceeded.", c_nMaxTreeDepth);
                continue;
            }
            // Pushed in reverse so that the kids are handled in their order.
            for (int i = pKids->GetSize() - 1; i >= 0; --i) {
                CObjectPtr const pKid = pKids->GetAt(i);
                if (!IsSet(pKid))
                    continue;
                if (pKid->IsReference() && pKid->IsLocked()) {
                    RUV_LOG_INFO("Loop in name tree detected for object {:d}", pKid->GetObjNumber());
                    continue;
                }
                // Kids are locked when pushed, not when taken off the stack, so an indirect kid
                // listed twice in the same array is pushed only once.
                mark(pKid);
                stack.push_back({pKid, item.nDepth + 1});
            }
        }
    } catch (...) {
        for (CObjectPtr const& p : locked)
            p->Unlock();
        throw;
    }
    for (CObjectPtr const& p : locked)
        p->Unlock();
    return bResult;
}

// False stands for a malformed entry. A well-formed destination whose page is outside the range is
// skipped and still returns true. The two page numbers are not used, since IsRangePage decides
// about the range.
bool CSplMrgCopier::OnDestsName(int, int, CObjectPtr const& pValue, CObjectPtr const& pKey)
{
    if (!IsSet(pKey) || !pKey->IsString() || !IsSet(pValue) || !pValue->IsArray())
        return false;
    CObjectPtr pOut;
    if (IsRangePage(DestinationPage(pValue, m_pSplMrgInput), &pOut))
        m_pSplMrgOutput->GetDestinationManager().CopyNamedDest(pKey->GetStringValue(), pValue, pOut, this);
    return true;
}

} // namespace PDF
