#include <rudadu/pdfpagetree.h>

#include <rudadu/pdffile.h>

#include <duzuru/ruvlog.h>

#include <unordered_set>
#include <vector>

namespace PDF {

CBTree::CBTree(CFile* pFile, CDocument* pDocument, void* pPageMark, CCompliance const* pCompliance)
    : m_pFile(pFile), m_pDocument(pDocument), m_pPageMark(pPageMark), m_pCompliance(pCompliance)
{
    GetPageCount();
}

CBTree::~CBTree() = default;

int CBTree::GetPageCount()
{
    if (m_nCount != -1)
        return m_nCount;
    m_nCount = 0;
    if (!m_pFile)
        return 0;
    CObjectPtr const pRoot = m_pFile->GetRootObject()->GetEntry("Pages");
    if (!RUV::IsObjectAddress(pRoot.get()))
        return 0;
    CObjectPtr const pCount = pRoot->GetEntry("Count");
    if (pCount->IsInteger())
        m_nCount = pCount->GetIntegerValue() > 0 ? pCount->GetIntegerValue() : 0;
    else
        RUV_LOG_ERROR("The page tree root has no page count.");
    return m_nCount;
}

void CBTree::Store()
{
    if (m_pFile)
        Store(m_pFile->GetRootObject());
}

void CBTree::Store(CObjectPtr const& pNode)
{
    // Depth first with an explicit stack: what hangs below a changed node is written
    // before the node, and a node met again (a loop of Kids or Pages) is not entered.
    struct SFrame {
        CObjectPtr pNode;
        std::vector<CObjectPtr> children;
        size_t nNext = 0;
    };
    std::unordered_set<int> entered;
    std::vector<SFrame> stack;
    auto const enter = [&](CObjectPtr const& p) {
        if (!RUV::IsObjectAddress(p.get()))
            return;
        int const nNumber = p->GetObjNumber();
        if (nNumber > 0 && !entered.insert(nNumber).second)
            return;
        SFrame frame;
        frame.pNode = p;
        if (p->IsDirty() && static_cast<int>(stack.size()) < c_nMaxDepth) {
            CObjectPtr const pType = p->GetEntry("Type");
            if (pType->NameIs("Pages")) {
                CObjectPtr const pKids = p->GetEntry("Kids");
                int const nKids = pKids->GetSize();
                for (int i = 0; i < nKids; ++i)
                    frame.children.push_back(pKids->GetAt(i));
            } else if (pType->NameIs("Catalog")) {
                frame.children.push_back(p->GetEntry("Pages"));
            }
        } else if (p->IsDirty()) {
            RUV_LOG_ERROR("The page tree is nested deeper than {:d} levels; the nodes below are not written.",
                          c_nMaxDepth);
        }
        stack.push_back(static_cast<SFrame&&>(frame));
    };
    enter(pNode);
    while (!stack.empty()) {
        SFrame& top = stack.back();
        if (top.nNext < top.children.size()) {
            CObjectPtr const pChild = top.children[top.nNext++];
            enter(pChild);
            continue;
        }
        CObjectPtr const pDone = top.pNode;
        stack.pop_back();
        if (pDone->IsLocked()) {
            pDone->Unlock();
            pDone->Store(true);
        }
    }
}

} // namespace PDF
