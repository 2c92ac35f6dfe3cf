// The transparency test of pages and form XObjects. The walk keeps its own stack of
// frames (a page, a resource dictionary, a form, a Type 3 font), each stepping through
// its entries in order, so forms nested 100,000 deep cost heap, not stack. A frame
// finished without a finding marks its object as done, so a form or resource dictionary
// shared by many others is examined once per call, not once per path to it.
#include <rudadu/copy/pdftransparency.h>

#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvlog.h>

#include <set>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace PDF {

namespace {

bool Present(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// An alpha that is not a number is malformed, and a malformed entry counts as none.
bool AlphaBelowOne(CObjectPtr const& pAlpha)
{
    return Present(pAlpha) && pAlpha->IsNumber() && pAlpha->GetRealValue() < 1.0;
}

bool IsTransparentBlend(CObjectPtr pBlend)
{
    if (pBlend->IsArray()) {
        if (pBlend->GetSize() != 1)
            return false;
        pBlend = pBlend->GetAt(0);
    }
    return pBlend->IsName() && !pBlend->NameIs("Normal") && !pBlend->NameIs("Compatible");
}

bool IsTransparentState(CObjectPtr const& pState)
{
    // The name None switches a soft mask off; only a mask dictionary counts.
    if (pState->GetEntry("SMask")->IsDictionary())
        return true;
    if (AlphaBelowOne(pState->GetEntry("ca")) || AlphaBelowOne(pState->GetEntry("CA")))
        return true;
    return IsTransparentBlend(pState->GetEntry("BM"));
}

bool IsTransparentImage(CObjectPtr const& pImage)
{
    if (pImage->GetEntry("SMask")->IsStream())
        return true;
    CObjectPtr const pInData = pImage->GetEntry("SMaskInData");
    return Present(pInData) && pInData->GetIntegerValue() > 0;
}

bool IsTilingPattern(CObjectPtr const& pPattern)
{
    CObjectPtr const pType = pPattern->GetEntry("PatternType");
    return pType->IsNumber() && pType->GetRealValue() == 1.0;
}

class CWalk {
public:
    enum TKind : int { ePage, eResources, eForm, eFont };

    CWalk() = default;
    CWalk(CWalk const&) = delete;
    CWalk& operator=(CWalk const&) = delete;
    // A finding (or an exception) leaves frames on the stack: their locks go here.
    ~CWalk()
    {
        for (SFrame& frame : m_stack)
            if (frame.bLocked)
                frame.pObject->Unlock();
    }

    // True at the first finding below the object.
    bool Run(TKind kind, CObjectPtr const& pObject)
    {
        Enter(kind, pObject);
        while (!m_stack.empty()) {
            TStep const step = Step();
            if (step == eFound)
                return true;
            if (step == eFinished)
                Leave();
        }
        return false;
    }

private:
    enum TStep : int { eFound, eFinished, eDescended };

    struct SFrame {
        TKind kind;
        CObjectPtr pObject;
        int nStep = 0;
        // The dictionary being gone over and the position in it.
        CObjectPtr pList;
        int nPosition = 0;
        // A page's annotations: the index, the appearance dictionary and the position in
        // it, and the appearance states being gone over (pList, nPosition).
        int nAnnot = 0;
        CObjectPtr pAppearances;
        int nAppearance = 0;
        bool bLocked = false;
    };

    using TKey = std::tuple<CFile const*, int, int>;

    static TKey Key(CObjectPtr const& p) { return TKey(p->GetFile(), p->GetObjNumber(), p->GetGenNumber()); }

    // Pushes a frame for the object, unless there is nothing to examine: a form that is
    // no stream, a font that is not Type 3, an object already examined in this call, or
    // one under examination further up, which is a cycle. Only this walk's own frames
    // count as further up: a form the caller holds locked (a copier or traverser in the
    // middle of it) is examined like any other.
    void Enter(TKind kind, CObjectPtr const& pObject)
    {
        switch (kind) {
        case ePage:
            break;
        case eResources:
            if (!pObject->IsDictionary())
                return;
            break;
        case eForm:
            if (!pObject->IsStream())
                return;
            break;
        case eFont:
            if (!pObject->GetEntry("CharProcs")->IsDictionary())
                return;
            break;
        }
        if (pObject->GetObjNumber() > 0 && m_done.count(Key(pObject)))
            return;
        if (m_path.count(pObject.get())) {
            if (kind == eFont)
                RUV_LOG_INFO("Skipped cycle through Type 3 font {:d}.", pObject->GetObjNumber());
            else if (kind == eForm)
                RUV_LOG_INFO("Skipped cycle through form XObject {:d}.", pObject->GetObjNumber());
            else
                RUV_LOG_INFO("Skipped cycle through resource dictionary {:d}.", pObject->GetObjNumber());
            return;
        }
        SFrame frame;
        frame.kind = kind;
        frame.pObject = pObject;
        m_stack.push_back(frame);
        // The page starts the walk and is never met again as a page.
        if (kind != ePage)
            m_path.insert(pObject.get());
        // Locked while examined, which also keeps it loaded.
        if (kind == eForm || kind == eFont)
            m_stack.back().bLocked = pObject->Lock();
    }

    void Leave()
    {
        SFrame& frame = m_stack.back();
        if (frame.bLocked)
            frame.pObject->Unlock();
        m_path.erase(frame.pObject.get());
        if (frame.pObject->GetObjNumber() > 0)
            m_done.insert(Key(frame.pObject));
        m_stack.pop_back();
    }

    // Goes on with the top frame until it finds, finishes, or pushes a frame. The top
    // frame is not touched after Enter, which may move it.
    TStep Step()
    {
        switch (m_stack.back().kind) {
        case ePage:
            return StepPage();
        case eResources:
            return StepResources();
        case eForm:
            return StepForm();
        case eFont:
            return StepFont();
        }
        return eFinished;
    }

    // Starts going over a dictionary (which may be absent) at the next step.
    static void Begin(SFrame& frame, CObjectPtr const& pList)
    {
        ++frame.nStep;
        frame.pList = pList;
        frame.nPosition = pList->GetBegin();
    }

    // The next value of the dictionary being gone over; false at its end.
    static bool Next(SFrame& frame, CObjectPtr& pValue)
    {
        if (frame.nPosition == frame.pList->GetEnd())
            return false;
        pValue = frame.pList->GetValue(frame.nPosition);
        frame.nPosition = frame.pList->GetNext(frame.nPosition);
        return true;
    }

    TStep StepPage()
    {
        SFrame& frame = m_stack.back();
        if (frame.nStep == 0) {
            frame.nStep = 1;
            CObjectPtr const pResources = CPage::GetAttribute(frame.pObject, "Resources");
            Enter(eResources, pResources);
            return eDescended;
        }
        CObjectPtr const pAnnots = frame.pObject->GetEntry("Annots");
        if (!pAnnots->IsArray())
            return eFinished;
        for (;;) {
            CObjectPtr pValue;
            // The states of one appearance (pList) first, then the appearance dictionary
            // of the annotation, then the next annotation.
            if (Present(frame.pList)) {
                if (Next(frame, pValue)) {
                    Enter(eForm, pValue);
                    return eDescended;
                }
                frame.pList = CObjectPtr();
                continue;
            }
            if (Present(frame.pAppearances) && frame.nAppearance != frame.pAppearances->GetEnd()) {
                pValue = frame.pAppearances->GetValue(frame.nAppearance);
                frame.nAppearance = frame.pAppearances->GetNext(frame.nAppearance);
                if (pValue->IsStream()) {
                    Enter(eForm, pValue);
                    return eDescended;
                }
                if (pValue->IsDictionary()) {
                    frame.pList = pValue;
                    frame.nPosition = pValue->GetBegin();
                }
                continue;
            }
            if (frame.nAnnot >= pAnnots->GetSize())
                return eFinished;
            frame.pAppearances = pAnnots->GetAt(frame.nAnnot++)->GetEntry("AP");
            frame.nAppearance = frame.pAppearances->GetBegin();
        }
    }

    TStep StepResources()
    {
        SFrame& frame = m_stack.back();
        CObjectPtr pValue;
        switch (frame.nStep) {
        case 0: {
            CObjectPtr const pStates = frame.pObject->GetEntry("ExtGState");
            for (int i = pStates->GetBegin(); i != pStates->GetEnd(); i = pStates->GetNext(i))
                if (IsTransparentState(pStates->GetValue(i)))
                    return eFound;
            Begin(frame, frame.pObject->GetEntry("Pattern"));
            [[fallthrough]];
        }
        case 1:
            while (Next(frame, pValue)) {
                // Shading patterns paint no content of their own.
                if (IsTilingPattern(pValue)) {
                    Enter(eForm, pValue);
                    return eDescended;
                }
            }
            Begin(frame, frame.pObject->GetEntry("XObject"));
            [[fallthrough]];
        case 2:
            while (Next(frame, pValue)) {
                CObjectPtr const pSubtype = pValue->GetEntry("Subtype");
                if (pSubtype->NameIs("Form")) {
                    Enter(eForm, pValue);
                    return eDescended;
                }
                if (pSubtype->NameIs("Image")) {
                    if (IsTransparentImage(pValue))
                        return eFound;
                    continue;
                }
                char const* const szSubtype = pSubtype->GetName();
                RUV_LOG_INFO("Invalid XObject /Subtype {}.", szSubtype ? szSubtype : "");
            }
            Begin(frame, frame.pObject->GetEntry("Font"));
            [[fallthrough]];
        case 3:
            if (Next(frame, pValue)) {
                Enter(eFont, pValue);
                return eDescended;
            }
            break;
        }
        return eFinished;
    }

    TStep StepForm()
    {
        SFrame& frame = m_stack.back();
        if (frame.nStep == 0) {
            frame.nStep = 1;
            Enter(eResources, frame.pObject->GetEntry("Resources"));
            return eDescended;
        }
        return frame.pObject->GetEntry("Group")->GetEntry("S")->NameIs("Transparency") ? eFound : eFinished;
    }

    TStep StepFont()
    {
        SFrame& frame = m_stack.back();
        if (frame.nStep == 0) {
            frame.nStep = 1;
            Enter(eResources, frame.pObject->GetEntry("Resources"));
            return eDescended;
        }
        if (frame.nStep == 1)
            Begin(frame, frame.pObject->GetEntry("CharProcs"));
        CObjectPtr pValue;
        if (Next(frame, pValue)) {
            Enter(eForm, pValue);
            return eDescended;
        }
        return eFinished;
    }

    std::vector<SFrame> m_stack;
    // The objects of the frames on the stack (which hold them).
    std::unordered_set<CObject const*> m_path;
    // Indirect objects finished in this call without a finding.
    std::set<TKey> m_done;
};

} // namespace

bool CPDFATransparencyTest::OnPage(CObjectPtr const& pPage)
{
    CWalk walk;
    return walk.Run(CWalk::ePage, pPage);
}

bool CPDFATransparencyTest::OnResources(CObjectPtr const& pResources)
{
    CWalk walk;
    return walk.Run(CWalk::eResources, pResources);
}

bool CPDFATransparencyTest::OnFormXObject(CObjectPtr const& pForm)
{
    CWalk walk;
    return walk.Run(CWalk::eForm, pForm);
}

bool CPDFATransparencyTest::OnImageXObject(CObjectPtr const& pImage)
{
    return IsTransparentImage(pImage);
}

bool CPDFATransparencyTest::OnFont(CObjectPtr const& pFont)
{
    CWalk walk;
    return walk.Run(CWalk::eFont, pFont);
}

} // namespace PDF
