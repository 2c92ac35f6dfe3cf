// The optimizer's page, catalog and metadata hooks: what of each page, of the catalog and
// of the document metadata reaches the output under the removal settings, the page
// content copied or rewritten, and annotations kept, left out or flattened into the page
// content as forms drawn after it.
#include <rudadu/optimize/pdfoptimizer.h>
#include <rudadu/optimize/pdfoptimizecontent.h>
#include <rudadu/optimize/pdfoptimizepages.h>

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvrestore.h>
#include <duzuru/core/ruvstream.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace PDF {

namespace {

// The first code ends the copy of the page with a failure. The second is a notice: the signature
// is left out and the copy goes on.
constexpr uint32_t c_errInvalidAnnotation = 0x8A1B0003u;
constexpr uint32_t c_errSignatureNotCopied = 0x0A1B8002u;

// Nominal object-stream categories of the output.
constexpr TObjStmCategory c_catNavigation = 1;
// These are set in m_category around a copy. EffectiveCategory and OnIndirectObject pass them
// through the output's own mapping, so a nominal category is a wish and not yet the final one.
constexpr TObjStmCategory c_catDocument = 3;
constexpr TObjStmCategory c_catForm = 4;
constexpr TObjStmCategory c_catPage = 6;
constexpr TObjStmCategory c_catLogical = 7;
constexpr TObjStmCategory c_catOther = 8;

// UTF-16 text closed by a zero, handed to the metadata history as the name of the event.
unsigned short const c_szOptimized[] = {'o', 'p', 't', 'i', 'm', 'i', 'z', 'e', 'd', 0};

bool IsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// Follows a reference to its value and returns anything else unchanged, an invalid pointer
// included, so the result needs its own IsObject check.
CObjectPtr Direct(CObjectPtr const& p)
{
    return IsObject(p) && p->IsReference() ? p->GetValueObject() : p;
}

CObjectPtr NameObject(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

// An infinite or undefined coefficient has no spelling as a PDF number, so FlattenAnnotation tests
// both matrices before it writes them.
bool Finite(CTransformMatrix const& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f);
}

// The comparison is exact: a matrix that is off by a rounding error counts as a real placement and
// gets its own cm operator.
bool IsIdentity(CTransformMatrix const& m)
{
    return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

// The order a b c d e f is the one a PDF Matrix entry is read in.
CObjectPtr MatrixArray(CTransformMatrix const& m)
{
    CObjectPtr const pArray(new CArrayObject());
    for (double const d : {m.a, m.b, m.c, m.d, m.e, m.f})
        pArray->Add(Real(d));
    return pArray;
}

// A shallow direct copy of a dictionary: the entries keep their objects.
CObjectPtr ShallowCopy(CObjectPtr const& pSource)
{
    CObjectPtr const pCopy(new CDictionaryObject());
    int const nEnd = pSource->GetEnd();
    // The end is compared with != and so an index that did not advance would loop forever; the
    // break on nNext <= i rules that out. An index without a key is passed over.
    for (int i = pSource->GetBegin(); i != nEnd;) {
        if (char const* const szKey = pSource->GetKey(i))
            pCopy->AddEntry(szKey, pSource->GetValue(i));
        int const nNext = pSource->GetNext(i);
        if (nNext <= i)
            break;
        i = nNext;
    }
    return pCopy;
}

// The keys of a dictionary with their values, taken before anything is copied: copying a
// value may move the dictionary's keys.
std::vector<std::pair<std::string, CObjectPtr>> Entries(CObjectPtr const& pDictionary)
{
    // The result owns copies of the keys and references to the values, so it stays valid while the
    // dictionary changes. Anything but a dictionary gives an empty list, which lets callers loop
    // over it without a check of their own.
    std::vector<std::pair<std::string, CObjectPtr>> entries;
    if (!IsObject(pDictionary) || !pDictionary->IsDictionary())
        return entries;
    int const nEnd = pDictionary->GetEnd();
    for (int i = pDictionary->GetBegin(); i != nEnd;) {
        if (char const* const szKey = pDictionary->GetKey(i))
            entries.emplace_back(szKey, pDictionary->GetValue(i));
        int const nNext = pDictionary->GetNext(i);
        if (nNext <= i)
            break;
        i = nNext;
    }
    return entries;
}

// A stream object of the output holding the data, encoded by the filter (null: stored
// as it is), written at once.
CObjectPtr NewStream(CFile* pFile, std::string const& data, char const* szFilter)
{
    CObjectPtr const pStream = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!IsObject(pStream))
        return CObjectPtr();
    // The stream object needs a dictionary as its value before the data is encoded into it.
    pStream->SetValueObject(CObjectPtr(new CDictionaryObject()));
    CByteStreamPtr const pData(new RUV::CMemoryStream(0, static_cast<unsigned long>(data.size())));
    pData->Write(reinterpret_cast<unsigned char const*>(data.data()), static_cast<long>(data.size()));
    // Writing leaves the position at the end of the data; without going back to the start there
    // would be nothing left for Encode to read.
    pData->Reset();
    // A failed encoding gives an empty pointer, on which OnCopyPage leaves the page's Contents as
    // they are.
    if (!pStream->Encode(pData.get(), szFilter, CObjectPtr()))
        return CObjectPtr();
    pStream->Store(true);
    return pStream;
}

// Compares whole names with regard to case: "Tab" does not match an entry "Tabs".
bool KeyIn(std::string const& key, std::initializer_list<char const*> keys)
{
    for (char const* sz : keys)
        if (key == sz)
            return true;
    return false;
}

} // namespace

// --- Outlines ---------------------------------------------------------------------------

COptOutlinesCopier::~COptOutlinesCopier() = default;

// SE links an outline item to its structure element. Following it would pull parts of the
// structure tree into an output whose catalog leaves StructTreeRoot out under the same flag.
CObjectPtr COptOutlinesCopier::OnDictionaryElement(char const* szKey, CObjectPtr const& pValue)
{
    if (m_bRemoveStructure && szKey && std::strcmp(szKey, "SE") == 0)
        return CObjectPtr();
    return CTreeCopier::OnDictionaryElement(szKey, pValue);
}

// --- Pages ------------------------------------------------------------------------------

TObjStmCategory COptimizer::EffectiveCategory(TObjStmCategory nominal, CObjectPtr const& pSource) const
{
    // The output's mapping decides, unless it says none for a source object that does have a
    // category; then the nominal one is used. With nominal 7 mapped to none, a source in category
    // 3 gives 7 and a source without one gives none.
    TObjStmCategory const mapped = m_pOutput->GetObjStmCategory(nominal);
    if (mapped == eObjStmCategoryNone && IsObject(pSource) && pSource->GetObjStmCategory() != eObjStmCategoryNone)
        return nominal;
    return mapped;
}

// Gives the output page its Resources and Contents, by rewriting when the settings ask for it and
// by plain copying otherwise. It has to run before annotations are flattened, since those add
// names to the Resources and wrap the Contents made here.
void COptimizer::CopyPageContent(CPage const& input, CObjectPtr const& pOutput)
{
    CObjectPtr const& pInput = input;
    // A failed rewrite leaves the page as it is rather than empty.
    if (m_bCopyContent && COptContentCopier::CopyPageContent(this, pInput, pOutput))
        return;
    // Each page gets a resource dictionary of its own; what lies in it stays shared.
    CObjectPtr const pResources = Direct(input.GetAttribute("Resources"));
    if (IsObject(pResources) && pResources->IsDictionary()) {
        RUV::CRestore<TObjStmCategory> const category(m_category, c_catPage);
        // Calling OnDictionaryObject directly goes past the lookup of finished copies in
        // OnIndirectObject, so a resource dictionary shared by two input pages becomes two
        // dictionaries. FlattenAnnotation can then add a form name to one page without changing
        // the other.
        CObjectPtr const pCopy = OnDictionaryObject(pResources);
        if (IsObject(pCopy))
            pOutput->AddEntry("Resources", pCopy);
    }
    // Contents is read from the page itself because, unlike Resources, it is not inheritable.
    // OnTraverse keeps a stream that several pages use as one object in the output.
    CObjectPtr const pContents = pInput->GetEntry("Contents");
    if (IsObject(pContents))
        pOutput->AddEntry("Contents", OnTraverse(pContents));
}

// Copies the normal appearance as a form, names it in pResources and appends the operators that
// draw it to flatten. All failure checks come before the first append, so a false result leaves
// flatten as it was.
bool COptimizer::FlattenAnnotation(CAnnotation* pAnnot, CObjectPtr const& pDR, CObjectPtr const& pResources,
                                   std::string& flatten)
{
    if (!pAnnot->IsVisible(false))
        return false;
    char const* const szState = pAnnot->GetAppearanceState();
    // The state picks one stream where the normal appearance is a dictionary of states, such as
    // the on and off looks of a check box.
    CObjectPtr const pAppearance = pAnnot->GetAppearance(eAnnotAPNormal, szState);
    if (!IsObject(pAppearance) || !pAppearance->IsStream())
        return false;

    // An appearance that paints nothing is not drawn.
    CObjectPtr pFormResources = pAppearance->GetEntry("Resources");
    if (!IsObject(pFormResources))
        pFormResources = pDR;
    {
        // The block ends the parser and its stream before the appearance is copied. Only a
        // successful parse that painted nothing drops the annotation; content that cannot be
        // decoded or parsed still goes on to be flattened.
        CByteStreamPtr const pContent = pAppearance->GetDecodedStream();
        if (pContent.IsValid()) {
            CContentParser parser(m_pInput, pContent.get(), pAnnot->GetRect(), 0);
            CParserContext context(m_pInput, pFormResources);
            if (parser.ParseContent(&context, false) && parser.IsNothingPainted())
                return false;
        }
    }

    CTransformMatrix matrix;
    CTransformMatrix placement;
    CRect placed;
    // The call yields two matrices with different uses: matrix becomes the Matrix entry of the
    // form, placement becomes the cm operator in front of the drawing. placed is the rectangle
    // that a missing BBox is derived from.
    if (!pAnnot->apBBox2RectTM(matrix, placement, eAnnotAPNormal, szState, placed) || !Finite(matrix) ||
        !Finite(placement))
        return false;

    // Each flattening makes a form of its own: its Matrix belongs to this annotation, so
    // an appearance that another annotation or a page also uses must not reach the copy.
    CObjectPtr const pSource = m_redundantObjects.GetObject(pAppearance);
    // OnIndirectObject looks copies up by the file and number of the object that stands for all
    // duplicates, so the association has to be removed under that same key and not under the
    // appearance's own number.
    CFile* const pSourceFile = pSource->GetFile();
    int const nSource = pSource->GetObjNumber();
    // This first removal forgets an earlier copy, which OnTraverse would otherwise return instead
    // of making a new one. Number 0 belongs to a direct object, which has no association.
    if (nSource > 0 && pSourceFile)
        m_pOutputFile->RemoveAssociation(pSourceFile, nSource);
    CObjectPtr pForm;
    {
        // Storing is switched off for the copy because the form still gets its Matrix and possibly
        // other entries below; the explicit Store(true) writes it once they are in place.
        RUV::CRestore<bool> const store(m_bStore, false);
        pForm = OnTraverse(pAppearance);
    }
    // The second removal forgets the copy just made. A later annotation or page that uses the same
    // appearance then gets a fresh copy without this annotation's Matrix.
    if (nSource > 0 && pSourceFile)
        m_pOutputFile->RemoveAssociation(pSourceFile, nSource);
    // The copy can come back empty, for instance when OnIndirectObject reaches its depth bound.
    if (!IsObject(pForm) || !pForm->IsStream())
        return false;
    if (!pForm->IsReference()) {
        // A direct stream needs an object of its own to be named in the resources.
        CObjectPtr const pHolder = m_pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
        if (!IsObject(pHolder) || !pHolder->SetValueObject(pForm))
            return false;
        pForm = pHolder;
    }
    // Matrix replaces whatever the appearance had, since it was computed for this placement. The
    // entries after it are filled in only where they are absent, which a negative index tells.
    pForm->AddEntry("Matrix", MatrixArray(matrix));
    if (pForm->GetIndex("Type") < 0)
        pForm->AddEntry("Type", NameObject("XObject"));
    if (pForm->GetIndex("Subtype") < 0)
        pForm->AddEntry("Subtype", NameObject("Form"));
    if (pForm->GetIndex("FormType") < 0)
        pForm->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    // The fallback box starts at the origin and has the size of placed: corners 100, 200 and 150,
    // 220 give [0 0 50 20]. The absolute values keep it positive when the corners are swapped.
    if (pForm->GetIndex("BBox") < 0) {
        CObjectPtr const pBox(new CArrayObject());
        for (double const d : {0.0, 0.0, std::fabs(placed.right - placed.left), std::fabs(placed.top - placed.bottom)})
            pBox->Add(Real(d));
        pForm->AddEntry("BBox", pBox);
    }
    pForm->Store(true);

    // The forms go into an XObject dictionary of the page's own: a copied one may be
    // shared with other pages and written already.
    CObjectPtr const pXObjects = pResources->GetEntry("XObject");
    // Only a referenced dictionary is replaced. The replacement is direct, so for the next
    // annotation of the page this test fails and its form is added to the same dictionary.
    if (IsObject(pXObjects) && pXObjects->IsDictionary() && pXObjects->IsReference())
        pResources->AddEntry("XObject", ShallowCopy(pXObjects));
    CResources resources(pResources);
    char const* const szName = resources.AddXObject(m_pOutput, pForm);
    // Without a name the content stream has no way to refer to the form, so nothing is drawn.
    if (!szName)
        return false;
    std::string const name(szName);

    // The q and Q around a placed form keep its cm from moving the forms drawn after it; with an
    // identity placement there is nothing to undo.
    bool const bPlaced = !IsIdentity(placement);
    if (bPlaced) {
        char sz[256];
        // Adding 0.0 turns a negative zero into a plain one, so it is not printed with a minus
        // sign. A pure shift by 72 and 100 prints 1.000000 0.000000 0.000000 1.000000 72.000000
        // 100.000000 cm.
        std::snprintf(sz, sizeof sz, "\n%6f %6f %6f %6f %6f %6f cm\n", placement.a + 0.0, placement.b + 0.0,
                      placement.c + 0.0, placement.d + 0.0, placement.e + 0.0, placement.f + 0.0);
        flatten += "q\n";
        flatten += sz;
    }
    flatten += "/" + name + " Do\n";
    if (bPlaced)
        flatten += "Q\n";
    return true;
}

// Builds one output page in a fixed order: boxes and rotation, content, annotations, the flatten
// streams, the remaining entries, then appending. Each step relies on what the earlier ones put on
// the output page.
bool COptimizer::OnCopyPage(int nPage)
{
    if (!Bind())
        return false;
    CPage const input = m_pInput->GetPage(nPage);
    CObjectPtr const& pInput = input;
    if (!IsObject(pInput) || !pInput->IsDictionary())
        return false;
    CPage output = m_pOutput->CreatePage(input);
    CObjectPtr const& pOutput = output;
    if (!IsObject(pOutput))
        return false;
    int32_t const iFlags = m_iRemoveFlags;

    // The inherited boxes and rotation are written on the page itself.
    for (char const* szKey : {"CropBox", "MediaBox", "Rotate"}) {
        // GetAttribute also finds a value set on a parent node. The output page does not take over
        // the input's Parent, so such a value would be lost if it were not written here.
        CObjectPtr const pValue = Direct(input.GetAttribute(szKey));
        if (IsObject(pValue))
            pOutput->AddEntry(szKey, OnTraverse(pValue));
    }

    CopyPageContent(input, pOutput);

    // Annotations: the indices (into the input's Annots) of those kept, and the flatten
    // stream, which closes the q that goes before the page's content and draws the
    // flattened ones.
    std::vector<int> keep;
    std::string flatten;
    flatten.reserve(8192);
    // These two characters are always present, which is why the test further down takes a size
    // above 2 as the sign that something was drawn.
    flatten = "Q\n";
    CObjectPtr const pAnnots = pInput->GetEntry("Annots");
    if (IsObject(pAnnots) && pAnnots->IsArray()) {
        CObjectPtr const pDR = m_pInput->GetCatalog()->GetEntry("AcroForm")->GetEntry("DR");
        // Maps the address of each Annots entry to its position, so that an annotation is found
        // again without assuming that annotation k is entry k. An object listed twice keeps its
        // first position.
        std::unordered_map<CObject const*, int> indices;
        int const nEntries = pAnnots->GetSize();
        for (int i = 0; i < nEntries; ++i)
            indices.emplace(pAnnots->GetAt(i).get(), i);
        // Fetched at the first annotation to be flattened, so a page without any gets no empty
        // Resources dictionary.
        CObjectPtr pResources;
        int const nAnnots = input.GetAnnotCount();
        for (int k = 0; k < nAnnots; ++k) {
            CAnnotation* const pAnnot = input.GetAnnot(k);
            CObjectPtr const pObject = pAnnot ? CObjectPtr(pAnnot->GetObject()) : CObjectPtr();
            // One annotation without a dictionary fails the whole page: the output page is
            // unloaded and is not appended.
            if (!IsObject(pObject) || !pObject->IsDictionary()) {
                ReportCode(c_errInvalidAnnotation);
                pOutput->Unload();
                return false;
            }
            if ((iFlags & c_iRemoveHiddenAnnotations) != 0 && !pAnnot->IsVisible(false))
                continue;
            bool bFlatten = false;
            // Links and other non-widget annotations have a flag each, widgets follow the form
            // field flag, and signature widgets have rules of their own.
            if (!pAnnot->IsWidget()) {
                bFlatten = (iFlags & (pAnnot->IsLink() ? c_iFlattenLinks : c_iFlattenAnnotations)) != 0;
            } else if (static_cast<CWidgetAnnotation*>(pAnnot)->GetFieldType() == eWidgetFieldSignature) {
                // This setting comes before the form field flag, so signatures are drawn even if
                // the other fields stay interactive.
                if (m_bFlattenSignatures) {
                    bFlatten = true;
                } else if ((iFlags & c_iFlattenFormFields) != 0) {
                    // With the form fields flattened there is no AcroForm in the output, so a
                    // signature widget that is not drawn is left out too.
                    continue;
                } else {
                    // The value may sit on a parent field, hence the inherited lookup. A
                    // dictionary as V means the field is signed; an unsigned field falls through
                    // and is kept like any other annotation.
                    CObjectPtr const pValue(static_cast<CWidgetAnnotation*>(pAnnot)->GetInheritedAttr("V", nullptr));
                    if (IsObject(pValue) && pValue->IsDictionary()) {
                        // A signature no longer matches the optimized document.
                        ReportCode(c_errSignatureNotCopied);
                        continue;
                    }
                }
            } else {
                bFlatten = (iFlags & c_iFlattenFormFields) != 0;
            }
            if (bFlatten) {
                if (!IsObject(pResources)) {
                    // The dictionary is the page's own, either copied by CopyPageContent or
                    // created and attached here, so names added to it reach the page directly.
                    pResources = pOutput->GetEntry("Resources");
                    if (!IsObject(pResources) || !pResources->IsDictionary()) {
                        pResources = CObjectPtr(new CDictionaryObject());
                        pOutput->AddEntry("Resources", pResources);
                    }
                }
                // The continue holds for both results: an annotation chosen for flattening does
                // not enter keep, whether or not it had something to draw.
                FlattenAnnotation(pAnnot, pDR, pResources, flatten);
                continue;
            }
            // An annotation whose object is not an entry of Annots has no index to copy from and
            // is left out.
            auto const it = indices.find(pObject.get());
            if (it != indices.end())
                keep.push_back(it->second);
        }
    }

    if (flatten.size() > 2) {
        // The parts of a Contents array are read as one stream, so this q and the Q at the start
        // of flatten enclose the page's content. If that content scaled by 0.5 without restoring,
        // the forms would be drawn at half size but for this pair.
        CObjectPtr const pSave = NewStream(m_pOutputFile, "q\n", nullptr);
        CObjectPtr const pDraw = NewStream(m_pOutputFile, flatten, "FlateDecode");
        // Both streams are needed: a q or a Q alone would leave the graphics state stack
        // unbalanced. If one is missing, Contents stays untouched.
        if (IsObject(pSave) && IsObject(pDraw)) {
            // A new direct array: a copied one may be shared or written already.
            CObjectPtr const pOld = pOutput->GetEntry("Contents");
            CObjectPtr const pContents(new CArrayObject());
            pContents->Add(pSave);
            // Contents [A B] becomes [q-stream A B flatten-stream]. A single stream is added as
            // one part, and an absent or null entry adds nothing.
            if (IsObject(pOld) && pOld->IsArray()) {
                int const nParts = pOld->GetSize();
                for (int i = 0; i < nParts; ++i)
                    pContents->Add(pOld->GetAt(i));
            } else if (IsObject(pOld) && pOld->GetType() != CObject::eNull) {
                pContents->Add(pOld);
            }
            pContents->Add(pDraw);
            pOutput->AddEntry("Contents", pContents);
        }
    }

    for (auto const& [key, pValue] : Entries(pInput)) {
        // These keys are either dealt with above or belong to the output's own page tree. Copying
        // Parent would drag the input's page tree into the output.
        if (KeyIn(key, {"Contents", "CropBox", "MediaBox", "Parent", "Resources", "Rotate", "Type"}))
            continue;
        if ((key == "Thumb" && (iFlags & c_iRemoveThumbnails) != 0) ||
            (key == "Metadata" && (iFlags & c_iRemoveMetadata) != 0) ||
            (key == "B" && (iFlags & c_iRemoveThreads) != 0) ||
            (key == "PieceInfo" && (iFlags & c_iRemovePieceInfo) != 0))
            continue;
        // StructParents is an index into the structure tree, and the tab order S follows that
        // tree; neither means anything once the tree is gone.
        if ((iFlags & c_iRemoveStructure) != 0 &&
            (key == "StructParents" || (key == "Tabs" && IsObject(pValue) && pValue->NameIs("S"))))
            continue;
        char const* const szKey = key.c_str();
        if (KeyIn(key, {"AA", "ArtBox", "BleedBox", "BoxColorInfo", "Dur", "Group", "OutputIntents", "PresSteps", "PZ",
                        "SeparationInfo", "Tabs", "Trans", "TrimBox", "UserUnit"})) {
            // The restore object puts the former category back when the block ends, so the choice
            // holds for this value and what is copied along with it.
            RUV::CRestore<TObjStmCategory> const category(m_category, c_catPage);
            pOutput->AddEntry(szKey, OnTraverse(pValue));
        } else if (key == "StructParents") {
            RUV::CRestore<TObjStmCategory> const category(m_category, c_catLogical);
            pOutput->AddEntry(szKey, OnTraverse(pValue));
        } else if (key == "Annots") {
            // The annotations the decisions keep are written whatever was flattened.
            if (keep.empty() || !IsObject(pAnnots) || !pAnnots->IsArray())
                continue;
            RUV::CRestore<TObjStmCategory> const category(m_category, c_catPage);
            CObjectPtr const pKept(new CArrayObject());
            // The position passed on is the one in the input's array, not the one in the new
            // array: if entries 0 and 2 are kept, the second call gets 2.
            for (int const i : keep)
                pKept->Add(OnArrayElement(i, pAnnots->GetAt(i)));
            pOutput->AddEntry("Annots", pKept);
        } else if (key == "B") {
            // Beads link to their neighbours and to their thread in both directions, so they go
            // through the list copier, which OnCopyCatalog also uses for the threads themselves.
            CObjectPtr const pBeads(new CArrayObject());
            CObjectPtr const pArray = Direct(pValue);
            CListCopier beads(m_pInputFile, m_pOutputFile, EffectiveCategory(c_catLogical, pValue));
            if (IsObject(pArray) && pArray->IsArray()) {
                int const nBeads = pArray->GetSize();
                for (int j = 0; j < nBeads; ++j)
                    pBeads->Add(beads.CopyBeads(pArray->GetAt(j)));
            }
            pOutput->AddEntry("B", pBeads);
        } else {
            // Whatever no earlier case names is copied as it stands, including Thumb, Metadata and
            // PieceInfo when their removal flags are off.
            RUV::CRestore<TObjStmCategory> const category(m_category, c_catOther);
            pOutput->AddEntry(szKey, OnTraverse(pValue));
        }
    }

    // The lock of PrepareCopyPages ends here: appending writes the page.
    bool const bAdded = m_pOutput->AddPage(output);
    CObjectPtr const pInputPage = pInput;
    // The page has been handed over by now, so the loaded contents of both objects are given up;
    // otherwise memory would grow with the number of pages.
    pInputPage->Unload();
    pOutput->Unload();
    return bAdded;
}

// --- Catalog ----------------------------------------------------------------------------

bool COptimizer::OnCopyCatalog()
{
    if (!Bind())
        return false;
    CObjectPtr const pCatalog = m_pInputFile ? m_pInputFile->GetRootObject() : CObjectPtr();
    CObjectPtr const& pTarget = m_pOutput->GetCatalog();
    // Without a catalog on either side there is nothing to copy, which does not count as a
    // failure.
    if (!IsObject(pCatalog) || !IsObject(pTarget))
        return true;
    int32_t const iFlags = m_iRemoveFlags;
    for (auto const& [key, pValue] : Entries(pCatalog)) {
        char const* const szKey = key.c_str();
        // Type and Pages belong to the output's own catalog, and Metadata has its own hook. Perms
        // refers to signatures over the document, which do not hold for a rewritten one.
        if (KeyIn(key, {"Type", "Perms", "Metadata", "Pages"}) ||
            (key == "PieceInfo" && (iFlags & c_iRemovePieceInfo) != 0) ||
            (key == "MarkInfo" && (iFlags & c_iRemoveStructure) != 0) ||
            (key == "OutputIntents" && (iFlags & c_iRemoveOutputIntents) != 0) ||
            (key == "SpiderInfo" && (iFlags & c_iRemoveSpiderInfo) != 0))
            continue;
        if (key == "AcroForm") {
            // Flattened fields are page content, so there is no form left to describe.
            if ((iFlags & c_iFlattenFormFields) != 0)
                continue;
            CObjectPtr const pForm = Direct(pValue);
            CObjectPtr const pFields = pForm->GetEntry("Fields");
            int const nFields = IsObject(pFields) && pFields->IsArray() ? pFields->GetSize() : 0;
            bool bCopy = false;
            for (int i = 0; i < nFields && !bCopy; ++i) {
                CObjectPtr const pField = pFields->GetAt(i);
                CObjectPtr const pType = pField->GetEntry("FT");
                CObjectPtr const pV = pField->GetEntry("V");
                // One field that is not a signed signature is enough to keep the form. A field
                // without its own FT counts as such. With a signed Sig and a Tx field the loop
                // stops at the Tx and the form is copied.
                bCopy = !IsObject(pType) || !pType->NameIs("Sig") || !IsObject(pV) || !pV->IsDictionary();
            }
            // An XFA form carries its fields in its own data, so it is kept even when Fields alone
            // would not justify it.
            if (!bCopy && IsObject(pForm->GetEntry("XFA")))
                bCopy = true;
            if (!bCopy) {
                // Only signed signatures, which no longer match the optimized document.
                if (nFields > 0)
                    ReportCode(c_errSignatureNotCopied);
                continue;
            }
            // SigFlags announces signatures in the document and would be wrong after the signed
            // fields are dropped. It is deleted from the loaded input object, before the copy
            // reads it.
            if (IsObject(pForm) && pForm->IsDictionary())
                pForm->DeleteEntry("SigFlags");
            // While this is set, OnDictionaryObject recognizes the Fields entry and OnArrayObject
            // drops the signed signature fields from it.
            RUV::CRestore<bool> const inForm(m_bInAcroForm, true);
            RUV::CRestore<TObjStmCategory> const category(m_category, c_catForm);
            pTarget->AddEntry("AcroForm", OnTraverse(pValue));
        } else if (key == "Names") {
            // The name dictionary itself is rebuilt as a direct one, and the trees in it are
            // copied one by one so that the category can be chosen per tree.
            CObjectPtr const pNames(new CDictionaryObject());
            bool bDests = false;
            for (auto const& [name, pTree] : Entries(Direct(pValue))) {
                bDests = bDests || name == "Dests";
                RUV::CRestore<TObjStmCategory> const category(m_category, bDests ? c_catNavigation : c_catOther);
                pNames->AddEntry(name.c_str(), OnTraverse(pTree));
            }
            pTarget->AddEntry("Names", pNames);
        } else if (key == "Dests") {
            RUV::CRestore<TObjStmCategory> const category(m_category, c_catNavigation);
            pTarget->AddEntry("Dests", OnTraverse(pValue));
        } else if (key == "Outlines") {
            // The outline gets a copier of its own, told whether to drop the links to structure
            // elements.
            COptOutlinesCopier outlines(m_pInputFile, m_pOutputFile, EffectiveCategory(c_catNavigation, pCatalog),
                                        (iFlags & c_iRemoveStructure) != 0);
            pTarget->AddEntry("Outlines", outlines.Traverse(pValue));
        } else if (key == "StructTreeRoot") {
            if ((iFlags & c_iRemoveStructure) != 0)
                continue;
            CStructTreeCopier structure(m_pInputFile, m_pOutputFile);
            pTarget->AddEntry("StructTreeRoot", structure.OnStructTreeRoot(pValue));
        } else if (key == "Threads") {
            if ((iFlags & c_iRemoveThreads) != 0)
                continue;
            TObjStmCategory const category = EffectiveCategory(c_catLogical, pCatalog);
            // The list of threads becomes an indirect object of the output, filled with its array
            // after all threads are copied. If it cannot be created, the entry is left out and the
            // catalog copy goes on.
            CObjectPtr const pThreads = m_pOutputFile->CreateObject(0, 0, category);
            if (!IsObject(pThreads))
                continue;
            // One copier serves all threads, in the same category as the list that holds them.
            CListCopier threads(m_pInputFile, m_pOutputFile, category);
            CObjectPtr const pArray(new CArrayObject());
            CObjectPtr const pSource = Direct(pValue);
            if (IsObject(pSource) && pSource->IsArray()) {
                int const nThreads = pSource->GetSize();
                for (int j = 0; j < nThreads; ++j)
                    pArray->Add(threads.CopyThread(pSource->GetAt(j)));
            }
            pThreads->SetValueObject(pArray);
            pTarget->AddEntry("Threads", pThreads);
        } else {
            TObjStmCategory const nominal =
                KeyIn(key, {"AA", "OCProperties", "OpenAction", "PageLabels", "PageLayout", "PageMode",
                            "ViewerPreferences"})
                    ? c_catDocument
                : KeyIn(key, {"DPartRoot", "Lang", "MarkInfo"}) ? c_catLogical
                                                                 : c_catOther;
            RUV::CRestore<TObjStmCategory> const category(m_category, nominal);
            pTarget->AddEntry(szKey, OnTraverse(pValue));
        }
    }
    m_pOutput->SetModified();
    return true;
}

// --- Metadata ---------------------------------------------------------------------------

bool COptimizer::OnCopyDocumentMetadata()
{
    // Two paths: with metadata kept, the document copier does the work and one history event is
    // added. With metadata removed, only the Info dictionary is filled and no XMP packet is made.
    if ((m_iRemoveFlags & c_iRemoveMetadata) == 0) {
        // The copy replaces the output's metadata object: the event goes onto the new one.
        bool const bCopied = CDocumentCopierT<CObjectCopier>::OnCopyDocumentMetadata();
        if (CMetadata* const pMetadata = m_pOutput->GetMetadata())
            pMetadata->AddHistoryEvent(c_szOptimized, nullptr);
        return bCopied;
    }
    if (!Bind())
        return false;
    CFile* const pOutputFile = m_pOutput->GetFile();
    CObjectPtr pInfo = pOutputFile->GetInfoObject();
    // An output without a usable Info dictionary gets a new one; if even that fails, the copy goes
    // on without Info.
    if (!IsObject(pInfo) || !pInfo->IsDictionary()) {
        pInfo = pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
        if (!IsObject(pInfo))
            return true;
        pInfo->SetValueObject(CObjectPtr(new CDictionaryObject()));
    }
    // The entries, not the object: the input's Info object is not written again.
    CObjectPtr const pSource = Direct(m_pInputFile->GetInfoObject());
    if (IsObject(pSource) && pSource->IsDictionary()) {
        CObjectPtr const pCopy = OnDictionaryObject(pSource);
        for (auto const& [key, pValue] : Entries(pCopy))
            pInfo->AddEntry(key.c_str(), pValue);
    }
    // The order matters: the input's Producer and ModDate go first, and the entries set on the
    // optimizer are added afterwards. A Producer set there therefore survives, and any key set
    // there overrides the input's value.
    pInfo->DeleteEntry("Producer");
    pInfo->DeleteEntry("ModDate");
    for (int i = m_infoEntries.GetBegin(); i != m_infoEntries.GetEnd(); i = m_infoEntries.GetNext(i)) {
        unsigned short const* const szKey = m_infoEntries.GetKey(i);
        // The call without a buffer returns the size needed, and zero means the key is absent,
        // empty or not convertible. The extra byte allocated below is zero from the start and
        // closes the string.
        size_t const nBytes = szKey ? UTF16_to_UTF8(szKey, static_cast<size_t>(-1), nullptr, 0) : 0;
        if (nBytes == 0)
            continue;
        std::vector<char> key(nBytes + 1);
        if (UTF16_to_UTF8(szKey, static_cast<size_t>(-1), key.data(), key.size()) == 0)
            continue;
        CTextString const value(m_infoEntries.GetValue(i));
        pInfo->AddEntry(key.data(), CObjectPtr(new CStringObject(value)));
    }
    // Neither an XMP packet nor a producer or date added when the output is written.
    RUV::CObjectPtr<CMetadata> const pMetadata(
        new CMetadata(m_pOutput, pInfo.get(), static_cast<XMP::CPacket*>(nullptr)));
    m_pOutput->SetMetadata(pMetadata.get());
    m_pOutput->SetUpdateMetadata(false);
    return true;
}

} // namespace PDF
