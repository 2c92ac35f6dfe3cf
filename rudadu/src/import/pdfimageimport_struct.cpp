// The structure of PDF/A level A pages: per page a Sect holding a P holding a Figure
// with the alternate text, the language and the image's box, reached from the page
// through the parent tree (the page's content marks the image with MCID 0).
#include <rudadu/import/pdfimageimport.h>

#include <rudadu/syntax/pdffile.h>

namespace PDF {

namespace {

CObjectPtr Name(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

CObjectPtr Integer(long long n)
{
    return CObjectPtr(new CIntegerObject(n));
}

CObjectPtr Text(CTextString const& text)
{
    return CObjectPtr(new CStringObject(text));
}

} // namespace

// Adds one page's branch to the structure tree, creating the shared parts (root, language, class
// map) only when they are absent. The matrix is the one that places the image on the page.
void CImageImport::TagPage(CObjectPtr const& pPage, RUV::CTransformMatrix const& matrix)
{
    CFile* const pFile = GetFile();
    CObjectPtr const pCatalog = GetCatalog();
    if (!pFile || !RUV::IsObjectAddress(pCatalog.get()))
        return;
    CObjectPtr pRoot = pCatalog->GetEntry("StructTreeRoot");
    if (!RUV::IsObjectAddress(pRoot.get())) {
        pRoot = CreateStructTreeRoot();
        SetMarked(true);
    }
    if (!RUV::IsObjectAddress(pRoot.get()))
        return;
    // A language already in the catalog is kept, and an empty m_strLang writes no entry.
    if (!RUV::IsObjectAddress(pCatalog->GetEntry("Lang").get()) && !m_strLang.IsEmpty())
        pCatalog->AddEntry("Lang", Text(m_strLang));

    CObjectPtr pClassMap = pRoot->GetEntry("ClassMap");
    if (!RUV::IsObjectAddress(pClassMap.get())) {
        pClassMap = new CDictionaryObject();
        pRoot->AddEntry("ClassMap", pClassMap);
    }
    // The class is made once and shared: each paragraph element names it through its C entry
    // instead of repeating these layout attributes.
    if (!RUV::IsObjectAddress(pClassMap->GetEntry("P").get())) {
        CObjectPtr const pClass = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        if (RUV::IsObjectAddress(pClass.get())) {
            pClass->AddEntry("O", Name("Layout"));
            pClass->AddEntry("StartIndent", Integer(0));
            pClass->AddEntry("EndIndent", Integer(0));
            pClass->AddEntry("SpaceBefore", Integer(0));
            pClass->AddEntry("SpaceAfter", Integer(0));
            pClass->AddEntry("TextIndent", Integer(0));
            pClass->AddEntry("TextAlign", Name("Start"));
            pClass->AddEntry("WritingMode", Name("LrTb"));
            pClassMap->AddEntry("P", pClass);
        }
    }

    CObjectPtr const pK = pRoot->GetEntry("K");
    CObjectPtr const pParentTree = pRoot->GetEntry("ParentTree");
    CObjectPtr const pNums = pParentTree->GetEntry("Nums");
    // This key goes into both the parent tree and the page's StructParents, and the two must
    // agree. Number tree keys must be unique and ascending, so the page count has to grow between
    // calls.
    int const nKey = GetPageCount();

    CObjectPtr const pSect = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    CObjectPtr const pP = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    CObjectPtr const pFigure = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    // All three elements must exist before any is filled, because they refer to each other as
    // parent and child.
    if (!RUV::IsObjectAddress(pSect.get()) || !RUV::IsObjectAddress(pP.get()) || !RUV::IsObjectAddress(pFigure.get()))
        return;

    // The box spans the images of the unit square's corners, whatever the turn.
    double const x0 = matrix.e;
    double const y0 = matrix.f;
    // The unit square's corner (1, 1) lands here. With a = 200, d = 100, e = 50, f = 60 and no
    // turn, the box is [50 60 250 160].
    double const x1 = matrix.e + matrix.a + matrix.c;
    double const y1 = matrix.f + matrix.b + matrix.d;
    CObjectPtr const pBBox(new CArrayObject());
    for (double const v : {x0, y0, x1, y1})
        pBBox->Add(CObjectPtr(new CRealObject(v)));
    CObjectPtr const pLayout(new CDictionaryObject());
    pLayout->AddEntry("O", Name("Layout"));
    pLayout->AddEntry("Placement", Name("Inline"));
    pLayout->AddEntry("BBox", pBBox);

    pFigure->AddEntry("Type", Name("StructElem"));
    pFigure->AddEntry("S", Name("Figure"));
    pFigure->AddEntry("P", pP);
    pFigure->AddEntry("Pg", pPage);
    // This 0 is the MCID of the image's marked content, and Pg says on which page to look for it.
    // It must change together with the number written in the content.
    pFigure->AddEntry("K", Integer(0));
    pFigure->AddEntry("A", pLayout);
    pFigure->AddEntry("Alt", Text(m_strAlt));
    if (!m_strLang.IsEmpty())
        pFigure->AddEntry("Lang", Text(m_strLang));

    pP->AddEntry("Type", Name("StructElem"));
    pP->AddEntry("S", Name("P"));
    pP->AddEntry("P", pSect);
    pP->AddEntry("Pg", pPage);
    pP->AddEntry("K", pFigure);
    // "P" has three meanings here: as a key it is the parent link, as the value of S the paragraph
    // type, and as the value of C the class made above.
    pP->AddEntry("C", Name("P"));

    pSect->AddEntry("Type", Name("StructElem"));
    pSect->AddEntry("S", Name("Sect"));
    pSect->AddEntry("P", pRoot);
    pSect->AddEntry("Pg", pPage);
    pSect->AddEntry("K", pP);

    if (pNums->IsArray()) {
        CObjectPtr const pEntry(new CArrayObject());
        // A page's entry is an array indexed by MCID, so the figure must be element 0 to match the
        // marked content.
        pEntry->Add(pFigure);
        pNums->Add(Integer(nKey));
        pNums->Add(pEntry);
        // Nums holds key and value in turn, so half its size is the number of pairs: six elements
        // give 3, the next free key after 0, 1 and 2.
        pRoot->AddEntry("ParentTreeNextKey", Integer(pNums->GetSize() / 2));
    } else {
        pRoot->AddEntry("ParentTreeNextKey", Integer(0));
    }
    if (pK->IsArray())
        pK->Add(pSect);

    // Leads a reader from the page's marked content through the parent tree back to the figure.
    pPage->AddEntry("StructParents", Integer(nKey));
    // S makes the tab order on the page follow the structure tree.
    pPage->AddEntry("Tabs", Name("S"));
}

} // namespace PDF
