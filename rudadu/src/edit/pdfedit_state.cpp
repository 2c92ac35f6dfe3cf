// Element states: the tree of transformations, clip paths and clip texts above the
// elements, its equality, the operators each state writes, copies (also into another
// document through a copier), and the terminal operations that move an element at its
// own matrix or together with the clips above it.
#include <rudadu/edit/pdfedit.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstring.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace PDF {
namespace Edit {

namespace {

using TTrace = RUV::CPtrArray<CElementState*>;
using THolders = std::vector<RUV::CObjectPtr<CElementState>>;

// Another chain passes through the state (a second child), or something other than its
// children holds it (an extractor still reading under it, a caller): moving the clips of
// one element must not move it for the others.
bool IsShared(CElementState const* pState)
{
    return pState->GetChildCount() > 1 || pState->GetRefCount() > pState->GetChildCount();
}

// Gives the element at trace[0] states of its own from the topmost clip (index k) down to
// its parent when any of them is shared, and collects Q, the product of the CTM states
// between the clip and the element (nearest the element applied first). A state at j is
// on another chain whenever any state at or below j is shared, so sharing anywhere below
// the clip means copying all of them: injecting a matrix above an original clip would move
// the other elements' clipping as well. The copies are kept alive by the element once it
// is moved under them; until then by the holders.
void OwnStatesBelowClip(TTrace& trace, int k, RUV::CTransformMatrix& q, THolders& holders)
{
    q = RUV::CTransformMatrix::Identity;
    bool bShared = false;
    for (int j = k; j >= 1 && !bShared; --j)
        bShared = IsShared(trace[j]);
    for (int j = k; j >= 1; --j) {
        CElementState* pState = trace[j];
        if (pState->GetType() == CElementState::eCtm)
            q.Concatenate(static_cast<CElementStateCtm*>(pState)->GetMatrix());
        if (bShared) {
            RUV::CObjectPtr<CElementState> pCopy = pState->CreateCopy(trace[j + 1], nullptr);
            trace.SetAt(j, pCopy.get());
            holders.push_back(std::move(pCopy));
        }
    }
    if (bShared && trace.size() > 1)
        trace[0]->SetParent(trace[1]);
}

// The matrix X between the topmost clip and what stands above it. A clip that is a root
// (only a caller makes one) gets a new CTM root, so the element's matrix is never reset
// without X taking its place.
bool InjectAbove(CElementState* pClip, RUV::CTransformMatrix const& x)
{
    if (pClip->GetParent())
        return pClip->InjectParentStateCtm(x) != nullptr;
    RUV::CObjectPtr<CElementState> pRoot(new CElementStateCtm(nullptr, x));
    pClip->SetParent(pRoot);
    return pClip->GetParent() == pRoot.get();
}

bool SameVertices(DOC::IPath* pA, DOC::IPath* pB)
{
    if (!RUV::IsObjectAddress(pA) || !RUV::IsObjectAddress(pB))
        return !RUV::IsObjectAddress(pA) && !RUV::IsObjectAddress(pB);
    RUV::CObjectPtr<DOC::IExtractor<RUV::CVertex>> pWalkA = pA->GetVertexExtractor(nullptr);
    RUV::CObjectPtr<DOC::IExtractor<RUV::CVertex>> pWalkB = pB->GetVertexExtractor(nullptr);
    if (!RUV::IsObjectAddress(pWalkA.get()) || !RUV::IsObjectAddress(pWalkB.get()))
        return false;
    pWalkA->Reset();
    pWalkB->Reset();
    for (;;) {
        RUV::CVertex const a = pWalkA->GetNext();
        RUV::CVertex const b = pWalkB->GetNext();
        if (a.kind != b.kind || !(a.x == b.x) || !(a.y == b.y))
            return false;
        if (a.kind == DOC::c_vertexEnd)
            return true;
    }
}

bool SameText(DOC::CText const& a, DOC::CText const& b)
{
    int const n = a.GetCount();
    if (n != b.GetCount())
        return false;
    for (int i = 0; i < n; ++i) {
        uint64_t const nLength = a.m_Lengths[i];
        if (nLength != b.m_Lengths[i] || !(a.GetAdjustment(i) == b.GetAdjustment(i)))
            return false;
        unsigned char const* pA = a.m_Strings[i];
        unsigned char const* pB = b.m_Strings[i];
        if (nLength && pA != pB && (!pA || !pB || std::memcmp(pA, pB, nLength) != 0))
            return false;
    }
    return true;
}

} // namespace

// --- the tree -----------------------------------------------------------------------------

CElementState::CElementState(CElementState* pParent) : m_pParent(pParent)
{
    if (m_pParent)
        m_pParent->m_Children.push_back(this);
}

CElementState::~CElementState()
{
    // A child only lists this state while it holds it, so this is defensive: such a child
    // loses its link without a release.
    for (int i = 0; i < m_Children.size(); ++i)
        static_cast<CElementState*>(m_Children[i])->m_pParent.Detach();
    m_Children.Clear();
    CElementState* pParent = m_pParent.Detach();
    if (pParent) {
        pParent->m_Children.Delete(pParent->m_Children.Find(this));
        ReleaseChain(pParent);
    }
}

void CElementState::ReleaseChain(CElementState* pState) noexcept
{
    // Long chains (thousands of cm without q) would otherwise free each other recursively:
    // a state about to go is first cut from its parent, whose reference is then given up
    // here in turn.
    while (RUV::IsObjectAddress(pState)) {
        if (pState->GetRefCount() > 1) {
            pState->Release();
            return;
        }
        CElementState* pParent = pState->m_pParent.Detach();
        if (pParent)
            pParent->m_Children.Delete(pParent->m_Children.Find(pState));
        pState->Release();
        pState = pParent;
    }
}

void CElementState::GetTrace(RUV::CPtrArray<CElementState const*>& trace) const
{
    for (CElementState const* pState = this; pState; pState = pState->m_pParent.get())
        trace.Add(pState);
}

void CElementState::GetTrace(RUV::CPtrArray<CElementState*>& trace)
{
    for (CElementState* pState = this; pState; pState = pState->m_pParent.get())
        trace.Add(pState);
}

void CElementState::SetParent(CElementState* pParent)
{
    if (!RUV::IsObjectAddress(pParent) || pParent == m_pParent.get())
        return;
    // A parent below this state would close a loop in the tree: refused.
    for (CElementState const* pState = pParent; pState; pState = pState->m_pParent.get())
        if (pState == this)
            return;
    pParent->AddRef();
    CElementState* pOld = m_pParent.Detach();
    m_pParent.Attach(pParent);
    pParent->m_Children.push_back(this);
    if (pOld) {
        pOld->m_Children.Delete(pOld->m_Children.Find(this));
        ReleaseChain(pOld);
    }
}

void CElementState::ComputeConcatenatedCTM(RUV::CTransformMatrix& matrix) const
{
    RUV::CPtrArray<CElementState const*> ctms;
    for (CElementState const* pState = this; pState; pState = pState->m_pParent.get())
        if (pState->GetType() == eCtm)
            ctms.Add(pState);
    matrix = RUV::CTransformMatrix::Identity;
    for (int i = ctms.size() - 1; i >= 0; --i)
        matrix.Concatenate(static_cast<CElementStateCtm const*>(ctms[i])->GetMatrix());
}

CElementStateCtm* CElementState::InjectParentStateCtm(RUV::CTransformMatrix const& matrix)
{
    if (!m_pParent)
        return nullptr;
    // Counted by this state as soon as it moves under it.
    CElementStateCtm* pInjected = new CElementStateCtm(m_pParent.get(), matrix);
    SetParent(pInjected);
    return pInjected;
}

bool CElementState::operator==(CElementStateCtm const&) const
{
    return false;
}

bool CElementState::operator==(CElementStateClipPath const&) const
{
    return false;
}

bool CElementState::operator==(CElementStateClipText const&) const
{
    return false;
}

bool CElementState::IsTerminal() const
{
    return false;
}

// --- transformations ------------------------------------------------------------------------

CElementStateCtm::CElementStateCtm(CElementState* pParent, RUV::CTransformMatrix const& matrix)
    : CElementState(pParent), m_Matrix(matrix)
{
}

CElementStateCtm::~CElementStateCtm() = default;

bool CElementStateCtm::operator==(CElementState const& other) const
{
    return other.operator==(*this);
}

bool CElementStateCtm::operator==(CElementStateCtm const& other) const
{
    return m_Matrix == other.m_Matrix;
}

CElementState::TType CElementStateCtm::GetType() const
{
    return eCtm;
}

void CElementStateCtm::Generate(DOC::IGenerator<DOC::COperator>* pGenerator) const
{
    if (RUV::IsObjectAddress(pGenerator))
        pGenerator->Append(DOC::COperator::MakeTransform(m_Matrix));
}

RUV::CObjectPtr<CElementState> CElementStateCtm::CreateCopy(CElementState* pParent, CCopier*) const
{
    return RUV::CObjectPtr<CElementState>(new CElementStateCtm(pParent, m_Matrix));
}

CElementStateTerminal::CElementStateTerminal(CElementState* pParent, RUV::CTransformMatrix const& matrix)
    : CElementStateCtm(pParent, matrix)
{
}

CElementStateTerminal::~CElementStateTerminal() = default;

bool CElementStateTerminal::IsTerminal() const
{
    return true;
}

RUV::CObjectPtr<CElementState> CElementStateTerminal::CreateCopy(CElementState* pParent, CCopier*) const
{
    return RUV::CObjectPtr<CElementState>(new CElementStateTerminal(pParent, m_Matrix));
}

bool CElementStateTerminal::TransformAtTerminal(RUV::CTransformMatrix const& t)
{
    m_Matrix.Concatenate(t);
    return true;
}

bool CElementStateTerminal::SetConcatenatedCtmAtTerminal(RUV::CTransformMatrix const& m)
{
    RUV::CTransformMatrix inverse;
    if (m_pParent)
        m_pParent->ComputeConcatenatedCTM(inverse);
    if (!inverse.Invert())
        return false;
    inverse.Concatenate(m);
    m_Matrix = inverse;
    return true;
}

bool CElementStateTerminal::SetConcatenatedCtmBeforeClipping(RUV::CTransformMatrix const& m)
{
    TTrace trace;
    GetTrace(trace);
    int const n = trace.size();

    // P: the CTM states above the topmost clip (k), or of the whole chain without a clip.
    RUV::CTransformMatrix p;
    int k = -1;
    for (int i = n - 1; i >= 1; --i) {
        if (trace[i]->GetType() != eCtm) {
            k = i;
            break;
        }
        p.Concatenate(static_cast<CElementStateCtm*>(trace[i])->GetMatrix());
    }
    if (!p.Invert())
        return false;
    // X := m x P^-1.
    RUV::CTransformMatrix x = p;
    x.Concatenate(m);
    if (k < 0) {
        m_Matrix = x;
        return true;
    }

    RUV::CTransformMatrix q;
    THolders holders;
    OwnStatesBelowClip(trace, k, q, holders);
    if (!q.Invert())
        return false;
    // X := Q^-1 x X, so that Q x X x P = m.
    x.Concatenate(q);
    if (!InjectAbove(trace[k], x))
        return false;
    m_Matrix = RUV::CTransformMatrix::Identity;
    return true;
}

bool CElementStateTerminal::TransformBeforeClipping(RUV::CTransformMatrix const& t)
{
    TTrace trace;
    GetTrace(trace);
    int const n = trace.size();

    int k = -1;
    for (int i = n - 1; i >= 1; --i) {
        if (trace[i]->GetType() != eCtm) {
            k = i;
            break;
        }
    }
    if (!m_pParent || k < 0) {
        m_Matrix.Concatenate(t);
        return true;
    }

    RUV::CTransformMatrix q;
    THolders holders;
    OwnStatesBelowClip(trace, k, q, holders);
    RUV::CTransformMatrix inverse = q;
    if (!inverse.Invert())
        return false;
    // X := Q^-1 x t x S(T) x Q: the new chain T (identity), Q, X gives t x S(T) x Q.
    RUV::CTransformMatrix x = q;
    x.Concatenate(m_Matrix);
    x.Concatenate(t);
    x.Concatenate(inverse);
    if (!InjectAbove(trace[k], x))
        return false;
    m_Matrix = RUV::CTransformMatrix::Identity;
    return true;
}

// --- clip paths -------------------------------------------------------------------------------

CClipPathParams::CClipPathParams(DOC::CPaintPathParams const& params)
    : m_iFillRule(params.m_iClipRule), m_pPath(params.m_pPath)
{
}

CClipPathParams::CClipPathParams(TPDFFillRule iFillRule, RUV::CObjectPtr<DOC::IPath> pPath)
    : m_iFillRule(iFillRule), m_pPath(std::move(pPath))
{
}

CElementStateClipPath::CElementStateClipPath(CElementState* pParent, DOC::CPaintPathParams const& params)
    : CElementState(pParent), m_Params(params)
{
}

CElementStateClipPath::CElementStateClipPath(CElementState* pParent, TPDFFillRule iFillRule,
                                             RUV::CObjectPtr<DOC::IPath> pPath)
    : CElementState(pParent), m_Params(iFillRule, std::move(pPath))
{
}

CElementStateClipPath::CElementStateClipPath(CElementState* pParent, CClipPathParams const& params)
    : CElementState(pParent), m_Params(params)
{
}

CElementStateClipPath::~CElementStateClipPath() = default;

bool CElementStateClipPath::operator==(CElementState const& other) const
{
    return other.operator==(*this);
}

bool CElementStateClipPath::operator==(CElementStateClipPath const& other) const
{
    return m_Params.m_iFillRule == other.m_Params.m_iFillRule &&
           SameVertices(m_Params.m_pPath.get(), other.m_Params.m_pPath.get());
}

CElementState::TType CElementStateClipPath::GetType() const
{
    return eClipPath;
}

void CElementStateClipPath::Generate(DOC::IGenerator<DOC::COperator>* pGenerator) const
{
    if (!RUV::IsObjectAddress(pGenerator))
        return;
    // Neither fill nor stroke: the path only clips (W or W* and n).
    std::unique_ptr<DOC::CPaintPathParams> pParams(new DOC::CPaintPathParams(m_Params.m_pPath.get()));
    pParams->m_bClip = true;
    pParams->m_iClipRule = m_Params.m_iFillRule;
    pGenerator->Append(DOC::COperator::Make(pParams.release()));
}

RUV::CObjectPtr<CElementState> CElementStateClipPath::CreateCopy(CElementState* pParent, CCopier* pCopier) const
{
    RUV::CObjectPtr<DOC::IPath> pPath = m_Params.m_pPath;
    if (pCopier && RUV::IsObjectAddress(pPath.get())) {
        DOC::CDriver::TResourcePtr pCopy =
            pCopier->GetDriver().CopyPath(pPath.get(), pCopier->GetSource(), pCopier->GetTarget());
        RUV::CObjectPtr<DOC::IPath> pCopied(RUV::ObjectCast<DOC::IPath*>(pCopy.get()));
        if (RUV::IsObjectAddress(pCopied.get())) {
            pPath = pCopied;
        } else {
            // A path is a plain vertex list: sharing it keeps the clip, dropping it would
            // paint outside it.
            RUV_LOG_ERROR("Failed to copy clip path, keeping the source path.");
        }
    }
    return RUV::CObjectPtr<CElementState>(new CElementStateClipPath(pParent, m_Params.m_iFillRule, pPath));
}

// --- clip texts -------------------------------------------------------------------------------

CClipTextFragment::CClipTextFragment(double dFontSize, double dCharSpacing, double dWordSpacing,
                                     double dHorizontalScaling, double dRise, DOC::CText const& text,
                                     RUV::CTransformMatrix const& matrix, DOC::IFont* pFont)
    : m_Text(text), m_TextMatrix(matrix), m_pFont(pFont), m_dFontSize(dFontSize), m_dCharSpacing(dCharSpacing),
      m_dWordSpacing(dWordSpacing), m_dHorizontalScaling(dHorizontalScaling), m_dRise(dRise)
{
}

CClipTextFragment::CClipTextFragment(DOC::CTextFragmentParams const& params)
    : CClipTextFragment(params.m_dFontSize, params.m_dCharSpacing, params.m_dWordSpacing,
                        params.m_dHorizontalScaling, params.m_dRise, params.m_Text, params.m_Matrix,
                        params.m_pFont.get())
{
}

bool CClipTextFragment::operator==(CClipTextFragment const& other) const
{
    // The same font object, not an equal font.
    return m_dFontSize == other.m_dFontSize && m_dCharSpacing == other.m_dCharSpacing &&
           m_dWordSpacing == other.m_dWordSpacing && m_dHorizontalScaling == other.m_dHorizontalScaling &&
           m_dRise == other.m_dRise && m_TextMatrix == other.m_TextMatrix && m_pFont.get() == other.m_pFont.get() &&
           SameText(m_Text, other.m_Text);
}

CClipTextParams::CClipTextParams(CClipTextParams const& other)
{
    *this = other;
}

CClipTextParams& CClipTextParams::operator=(CClipTextParams const& other)
{
    if (this == &other)
        return *this;
    RUV::CPtrArray<CClipTextFragment*> copies;
    try {
        for (int i = 0; i < other.m_Fragments.size(); ++i) {
            copies.Add(nullptr);
            copies.SetAt(i, new CClipTextFragment(*other.m_Fragments[i]));
        }
    } catch (...) {
        for (int i = 0; i < copies.size(); ++i)
            delete copies[i];
        throw;
    }
    Clear();
    m_Fragments = copies;
    return *this;
}

CClipTextParams::CClipTextParams(DOC::CPaintTextParams const& params)
{
    try {
        for (int i = 0; i < params.m_Fragments.size(); ++i) {
            DOC::CTextFragmentParams const* pFragment = params.m_Fragments[i];
            if (pFragment) {
                std::unique_ptr<CClipTextFragment> pCopy(new CClipTextFragment(*pFragment));
                m_Fragments.Add(pCopy.get());
                pCopy.release();
            }
        }
    } catch (...) {
        Clear();
        throw;
    }
}

CClipTextParams::~CClipTextParams()
{
    Clear();
}

void CClipTextParams::Clear() noexcept
{
    for (int i = 0; i < m_Fragments.size(); ++i)
        delete m_Fragments[i];
    m_Fragments.Clear();
}

bool CClipTextParams::operator==(CClipTextParams const& other) const
{
    int const n = m_Fragments.size();
    if (n != other.m_Fragments.size())
        return false;
    for (int i = 0; i < n; ++i) {
        CClipTextFragment const* pA = m_Fragments[i];
        CClipTextFragment const* pB = other.m_Fragments[i];
        if (pA != pB && (!pA || !pB || !(*pA == *pB)))
            return false;
    }
    return true;
}

CElementStateClipText::CElementStateClipText(CElementState* pParent, CClipTextParams const& params)
    : CElementState(pParent), m_Params(params)
{
}

CElementStateClipText::CElementStateClipText(CElementState* pParent, DOC::CPaintTextParams const& params)
    : CElementState(pParent), m_Params(params)
{
}

CElementStateClipText::~CElementStateClipText() = default;

bool CElementStateClipText::operator==(CElementState const& other) const
{
    return other.operator==(*this);
}

bool CElementStateClipText::operator==(CElementStateClipText const& other) const
{
    return m_Params == other.m_Params;
}

CElementState::TType CElementStateClipText::GetType() const
{
    return eClipText;
}

void CElementStateClipText::Generate(DOC::IGenerator<DOC::COperator>* pGenerator) const
{
    if (!RUV::IsObjectAddress(pGenerator))
        return;
    // Text that only adds to the clip: clip rule 0 and no paint.
    std::unique_ptr<DOC::CPaintTextParams> pParams(new DOC::CPaintTextParams(true));
    for (int i = 0; i < m_Params.m_Fragments.size(); ++i) {
        CClipTextFragment const* pFragment = m_Params.m_Fragments[i];
        if (!pFragment)
            continue;
        std::unique_ptr<DOC::CTextFragmentParams> pText(
            new DOC::CTextFragmentParams(pFragment->m_pFont.get(), pFragment->m_dFontSize));
        pText->m_Matrix = pFragment->m_TextMatrix;
        pText->m_dCharSpacing = pFragment->m_dCharSpacing;
        pText->m_dWordSpacing = pFragment->m_dWordSpacing;
        pText->m_dHorizontalScaling = pFragment->m_dHorizontalScaling;
        pText->m_dRise = pFragment->m_dRise;
        pText->m_Text = pFragment->m_Text;
        pText->m_bClip = true;
        pText->m_iClipRule = ePDFFillNonZero;
        pParams->AddFragment(pText.get());
        pText.release();
    }
    pGenerator->Append(DOC::COperator::Make(pParams.release()));
}

RUV::CObjectPtr<CElementState> CElementStateClipText::CreateCopy(CElementState* pParent, CCopier* pCopier) const
{
    if (!pCopier)
        return RUV::CObjectPtr<CElementState>(new CElementStateClipText(pParent, m_Params));
    CClipTextParams params;
    for (int i = 0; i < m_Params.m_Fragments.size(); ++i) {
        CClipTextFragment const* pFragment = m_Params.m_Fragments[i];
        if (!pFragment)
            continue;
        RUV::CObjectPtr<DOC::IFont> pFont = pCopier->CopyFont(pFragment->m_pFont);
        if (!RUV::IsObjectAddress(pFont.get())) {
            if (RUV::Logging::ShouldLog(RUV_LOGGER_NAME, RUV::Logging::error)) {
                RUV::CBasicString<unsigned short> name;
                if (RUV::IsObjectAddress(pFragment->m_pFont.get()))
                    pFragment->m_pFont->GetName(name);
                std::string const text(RUV::CStringAdapter<unsigned short, char>(name).data());
                RUV_LOG_ERROR("Failed to copy font {}, discarding text fragment.", text);
            }
            continue;
        }
        std::unique_ptr<CClipTextFragment> pCopy(new CClipTextFragment(*pFragment));
        pCopy->m_pFont = pFont;
        params.Add(pCopy.get());
        pCopy.release();
    }
    return RUV::CObjectPtr<CElementState>(new CElementStateClipText(pParent, params));
}

} // namespace Edit
} // namespace PDF
