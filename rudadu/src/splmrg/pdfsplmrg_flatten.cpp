// Annotation flattening: the normal appearances of the annotations that the flatten bits
// select become form XObjects of the output, drawn into the copied page's content after
// the old content, which runs inside q ... Q so the forms see the initial graphics state.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace PDF {

namespace {

// FlattenAnnotation reports this code when the generator fails for an annotation; the annotation
// is still drawn if a stream is there afterwards.
constexpr unsigned c_errNoAppearance = 0x8a140008u;

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

bool NameIs(CObjectPtr const& p, char const* szName)
{
    return IsSet(p) && p->IsName() && p->NameIs(szName);
}

bool IsStreamObject(CObjectPtr const& p)
{
    return IsSet(p) && p->IsStream();
}

// Guards the numbers that go into the form's "Matrix" and the page content: an infinity or NaN
// would be printed as a word, which is no PDF number.
bool Finite(CTransformMatrix const& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f);
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

CObjectPtr MatrixArray(CTransformMatrix const& m)
{
    CObjectPtr const pArray(new CArrayObject());
    for (double const d : {m.a, m.b, m.c, m.d, m.e, m.f})
        pArray->Add(Real(d));
    return pArray;
}

// A shallow direct copy of a dictionary: entries keep their objects.
CObjectPtr CopyDictionary(CObjectPtr const& pSource)
{
    CObjectPtr const pCopy(new CDictionaryObject());
    // An entry without a key is passed over. The copy is a direct object, so the caller can add
    // entries without touching the indirect dictionary it was made from.
    for (int i = pSource->GetBegin(); i != pSource->GetEnd(); i = pSource->GetNext(i))
        if (char const* const szKey = pSource->GetKey(i))
            pCopy->AddEntry(szKey, pSource->GetValue(i));
    return pCopy;
}

// Writes a number in fixed notation, since PDF content has no exponent form: 0.5 becomes
// "0.500000". A negative zero compares equal to 0 and is replaced, so it prints as "0.000000"
// without a minus sign.
void AppendNumber(std::string& text, double d)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%f", d == 0 ? 0.0 : d);
    text += sz;
}

} // namespace

// --- The rules ---------------------------------------------------------------------------

uint32_t GetFlattenBit(CObjectPtr const& pAnnot)
{
    // Zero means that no flatten option covers the annotation, and FlattenAnnotation then leaves
    // it out. A missing or malformed "Subtype" ends up here as well.
    if (!IsSet(pAnnot) || !pAnnot->IsDictionary())
        return 0;
    CObjectPtr const pSubtype = pAnnot->GetEntry("Subtype");
    if (!IsSet(pSubtype) || !pSubtype->IsName())
        return 0;
    if (pSubtype->NameIs("Widget")) {
        // The field type may sit on a parent field, hence the inherited lookup. A widget with no
        // type at all counts as a form field, not as a signature.
        if (!NameIs(GetInheritedAttr("FT", pAnnot.get()), "Sig"))
            return ePdfFlattenFormFields;
        // A signature counts as signed once its own or inherited "V" is a dictionary. For example,
        // "FT" Sig with no "V", or with a "V" that is a string, gives the unsigned bit.
        CObjectPtr const pValue = GetInheritedAttr("V", pAnnot.get());
        return IsSet(pValue) && pValue->IsDictionary() ? ePdfFlattenSignedSignatures : ePdfFlattenUnsignedSignatures;
    }
    if (pSubtype->NameIs("Link"))
        return ePdfFlattenLinks;
    if (pSubtype->NameIs("Popup"))
        return 0;
    return ePdfFlattenAnnotations;
}

// Reads the flag from the document's AcroForm. Every missing or wrongly typed step on the way
// gives false, so existing appearances are then kept.
bool GetNeedAppearances(CDocument* pDocument)
{
    if (!pDocument)
        return false;
    CObjectPtr const& pCatalog = pDocument->GetCatalog();
    if (!IsSet(pCatalog) || !pCatalog->IsDictionary())
        return false;
    CObjectPtr const pForm = pCatalog->GetEntry("AcroForm");
    if (!IsSet(pForm) || !pForm->IsDictionary())
        return false;
    CObjectPtr const pNeed = pForm->GetEntry("NeedAppearances");
    return IsSet(pNeed) && pNeed->IsBoolean() && pNeed->GetBooleanValue();
}

bool NeedsNewAppearance(CAnnotation const& annot, CObjectPtr const& pAppearance, bool bNeedAppearances)
{
    // Without a normal appearance stream there is nothing to draw, so one must be made whatever
    // the document's flag says.
    if (!IsStreamObject(pAppearance))
        return true;
    // The flag affects widgets alone: other annotations keep the stream they have. Among widgets,
    // just those with variable text are rebuilt, so a button with a stream keeps it even when
    // NeedAppearances is true.
    if (!bNeedAppearances || !annot.IsWidget())
        return false;
    auto const* const pWidget = dynamic_cast<CWidgetAnnotation const*>(&annot);
    return pWidget && pWidget->IsVariableText();
}

// --- The checker -------------------------------------------------------------------------

CContentChecker::~CContentChecker() = default;

// The state hooks do nothing: they would load resources that the answer does not need.
void CContentChecker::OnGraphicsStateParameters(char const*) {}
void CContentChecker::OnStrokeColorSpace(char const*) {}
void CContentChecker::OnFillColorSpace(char const*) {}
void CContentChecker::OnStrokeColor(CColor const&, char const*) {}
void CContentChecker::OnFillColor(CColor const&, char const*) {}
void CContentChecker::OnFillWithShading(char const*) {}
void CContentChecker::OnText(CString const&) {}
void CContentChecker::OnBeginMarkedContent(char const*, CContentOperand*, int) {}
void CContentChecker::OnEndMarkedContent() {}

// An XObject counts as painting as soon as it is invoked; its own content is not examined. An
// appearance that merely calls an empty form is therefore still drawn.
void CContentChecker::OnInvokeXObject(char const*)
{
    m_bNothingPainted = false;
}

int CContentChecker::GetNextOperator()
{
    // While nothing has been painted the base parser goes on as usual. Once the flag falls, the
    // next request for an operator ends the parse early.
    if (m_bNothingPainted)
        return CContentParser::GetNextOperator();
    // Painted: the answer is known, the rest of the stream is not read.
    while (m_nOperands > 0)
        m_aOperands[--m_nOperands].Clear();
    // The operands were cleared first because no operator will follow to consume them. The end
    // token then makes the parse finish as if the stream had run out.
    return CScanner::eTokenEOF;
}

// --- Flattening --------------------------------------------------------------------------

CAnnotation* CSplMrgCopier::FindFlattenAnnot(CPage const& page, CObjectPtr const& pAnnots, int nIndex,
                                            CObjectPtr const& pElement)
{
    // The page object lists only the entries that are annotations: the same index names
    // the same annotation unless an earlier entry was left out.
    if (CAnnotation* const pAnnot = page.GetAnnot(nIndex))
        if (pAnnot->GetObject() == pElement.get())
            return pAnnot;
    // The slot table is built once for an "Annots" array and used again for its later entries, so
    // a page with many annotations is not searched from the start for each one.
    if (m_pFlattenAnnots.get() != pAnnots.get()) {
        m_flattenAnnotSlots.clear();
        m_pFlattenAnnots = pAnnots;
        int const nCount = page.GetAnnotCount();
        // For "Annots" holding A, a broken entry and C, the page lists A and C. Index 2 does not
        // lead to C there, but the table maps C's address to slot 1. If an object is listed twice,
        // the first slot stays.
        for (int k = 0; k < nCount; ++k)
            if (CAnnotation* const pAnnot = page.GetAnnot(k))
                m_flattenAnnotSlots.emplace(pAnnot->GetObject(), k);
    }
    auto const it = m_flattenAnnotSlots.find(pElement.get());
    return it == m_flattenAnnotSlots.end() ? nullptr : page.GetAnnot(it->second);
}

// Returns the output form to draw for one entry of "Annots", or an empty pointer when the entry is
// to be skipped. The placement matrix is meaningful just when a form comes back. The steps are:
// select by options and visibility, get or generate the appearance, test that it paints, compute
// the matrices, then copy and store the form.
CObjectPtr CSplMrgCopier::FlattenAnnotation(CPage page, int nIndex, CTransformMatrix& placement)
{
    CObjectPtr const pPage = page;
    if (!IsSet(pPage) || !pPage->IsDictionary() || !m_pOutputFile || !m_pInputFile)
        return CObjectPtr();
    CObjectPtr const pAnnots = pPage->GetEntry("Annots");
    if (!IsSet(pAnnots) || !pAnnots->IsArray() || nIndex < 0 || nIndex >= pAnnots->GetSize())
        return CObjectPtr();
    CObjectPtr const pElement = pAnnots->GetAt(nIndex);
    if (!IsSet(pElement) || !pElement->IsDictionary())
        return CObjectPtr();
    CObjectPtr const pSubtype = pElement->GetEntry("Subtype");
    if (!IsSet(pSubtype) || !pSubtype->IsName())
        return CObjectPtr();
    CAnnotation* const pAnnot = FindFlattenAnnot(page, pAnnots, nIndex, pElement);
    if (!pAnnot || !pAnnot->IsVisible(false))
        return CObjectPtr();
    // The bit must be present in the options of this copy: a link is drawn just when
    // ePdfFlattenLinks is set, whatever the other bits say.
    uint32_t const nBit = GetFlattenBit(pElement);
    if (nBit == 0 || !(m_nOptions & nBit))
        return CObjectPtr();

    // The state may be null, which is different from an empty name. That difference is kept when
    // the generator is called below.
    char const* szState = pAnnot->GetAppearanceState();
    CObjectPtr pAppearance = pAnnot->GetAppearance(eAnnotAPNormal, szState);
    if (NeedsNewAppearance(*pAnnot, pAppearance, GetNeedAppearances(m_pSplMrgInput))) {
        // The generator may change the state it is given: it works on a copy.
        bool const bState = szState != nullptr;
        std::string const state(bState ? szState : "");
        bool const bCreated = pAnnot->CreateAppearance(eAnnotAPNormal, bState ? state.c_str() : nullptr, true);
        // The generator may have set the state.
        szState = pAnnot->GetAppearanceState();
        pAppearance = pAnnot->GetAppearance(eAnnotAPNormal, szState);
        // A failed generation does not end the work here. The appearance is looked up again first,
        // and the message depends on whether a stream now exists: if so it is used despite the
        // warning, otherwise the function gives up below.
        if (!bCreated && !pAnnot->IsPopup()) {
            bool const bStream = IsStreamObject(pAppearance);
            int const nObj = pElement->GetObjNumber();
            std::string const subtype(pSubtype->GetName());
            if (pAnnot->IsWidget()) {
                CObjectPtr const pType = GetInheritedAttr("FT", pElement.get());
                std::string const type(IsSet(pType) && pType->IsName() ? pType->GetName() : "");
                if (bStream)
                    RUV_LOG_ERROR("Created a possibly wrong appearance stream for Widget annotation of type {}, obj Nr {:d}.",
                                  type, nObj);
                else
                    RUV_LOG_ERROR("Unable to create appearance stream for Widget annotation of type {}, obj Nr {:d}.",
                                  type, nObj);
            } else if (bStream) {
                RUV_LOG_ERROR("Created a possibly wrong appearance stream for {} annotation, obj {:d}.", subtype, nObj);
            } else {
                RUV_LOG_ERROR("Unable to create appearance stream for {} annotation, obj {:d}.", subtype, nObj);
            }
            ReportCopierError(c_errNoAppearance);
        }
    }
    if (!IsStreamObject(pAppearance))
        return CObjectPtr();

    // An appearance that paints nothing is not drawn.
    {
        CByteStreamPtr const pContent = pAppearance->GetDecodedStream();
        if (!pContent.IsValid())
            return CObjectPtr();
        // The checker reads the content with the appearance's own resources and draws nothing; it
        // is run for its flag.
        CContentChecker checker(m_pSplMrgInput, pContent.get(), CRect(), 0);
        CParserContext context(m_pSplMrgInput, pAppearance->GetEntry("Resources"));
        checker.ParseContent(&context, false);
        if (checker.IsNothingPainted())
            return CObjectPtr();
    }

    CTransformMatrix formMatrix;
    CRect placed;
    // The call yields two matrices that work as a pair: formMatrix goes into the form itself,
    // while placement is handed back and written as "cm" before the form is drawn. The rectangle
    // in placed serves as a fallback for a missing "BBox".
    if (!pAnnot->apBBox2RectTM(formMatrix, placement, eAnnotAPNormal, szState, placed) || !Finite(formMatrix) ||
        !Finite(placement))
        return CObjectPtr();

    // Each flattening makes its own form: the "Matrix" set below belongs to this
    // annotation's placement, so an appearance that several annotations share (or that a
    // page also draws) must not reach an earlier copy.
    int const nAppearance = pAppearance->GetObjNumber();
    // Forgetting an earlier copy forces Traverse to make a new one. If two annotations share
    // appearance 12, each gets its own output object.
    if (nAppearance > 0 && pAppearance->GetFile() == m_pInputFile)
        m_pOutputFile->RemoveAssociation(m_pInputFile, nAppearance);
    CObjectPtr pForm = Traverse(pAppearance, g_aFormXObject, false);
    // The new link is dropped too, so a later copy of the same appearance does not pick up this
    // form with this annotation's "Matrix".
    if (nAppearance > 0 && pAppearance->GetFile() == m_pInputFile)
        m_pOutputFile->RemoveAssociation(m_pInputFile, nAppearance);
    if (!IsSet(pForm) || !pForm->IsStream())
        return CObjectPtr();
    if (!pForm->IsReference()) {
        // A direct stream (a generated appearance) needs an object of its own to be named
        // in the page's resources.
        CObjectPtr const pHolder = m_pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
        if (!IsSet(pHolder) || !pHolder->SetValueObject(pForm))
            return CObjectPtr();
        pForm = pHolder;
    }
    // A form XObject must have a "BBox". If the copy lacks one, the size of the placed rectangle
    // is used, with its corner at the origin: left 100, right 300, bottom 650 and top 700 give [0
    // 0 200 50]. The absolute values allow for swapped edges.
    CObjectPtr const pBBox = pForm->GetEntry("BBox");
    if (!IsSet(pBBox) || !pBBox->IsArray()) {
        CObjectPtr const pBox(new CArrayObject());
        for (double const d : {0.0, 0.0, std::fabs(placed.right - placed.left), std::fabs(placed.top - placed.bottom)})
            pBox->Add(Real(d));
        pForm->AddEntry("BBox", pBox);
    }
    pForm->AddEntry("Matrix", MatrixArray(formMatrix));

    if (m_nOptions & ePdfCopyLogicalStructure) {
        CObjectPtr const pStructParent = pElement->GetEntry("StructParent");
        if (IsSet(pStructParent) && pStructParent->IsInteger()) {
            int const nAnnot = pElement->GetObjNumber();
            // While OnCopyStructParent runs, the annotation's number leads to the form, because
            // the form stands in the output where the annotation would have been. The link is
            // removed afterwards, as the annotation itself has not been copied.
            if (nAnnot > 0)
                m_pOutputFile->SetAssociation(m_pInputFile, nAnnot, pForm->GetObjNumber());
            CObjectPtr const pKey =
                OnCopyStructParent(static_cast<int>(pStructParent->GetIntegerValue()), pElement);
            if (IsSet(pKey))
                pForm->AddEntry("StructParent", pKey);
            if (nAnnot > 0)
                m_pOutputFile->RemoveAssociation(m_pInputFile, nAnnot);
        }
    }
    // The form is written after "BBox", "Matrix" and "StructParent" are in place; entries added
    // later could miss the output.
    pForm->Store(true);
    return pForm;
}

// Draws the selected annotations of one page into its copy. Each path returns true: on a failure
// the page's "Contents" stays as it was and the copy goes on.
bool CSplMrgCopier::OnFlattenAnnotations(CObjectPtr const& pInputPage, CObjectPtr const& pOutputPage)
{
    if (!IsSet(pInputPage) || !IsSet(pOutputPage) || !m_pOutputFile)
        return true;
    CObjectPtr const pOldContents = pOutputPage->GetEntry("Contents");
    bool const bContents = IsSet(pOldContents) && (pOldContents->IsStream() || pOldContents->IsArray());
    std::string text;
    text.reserve(8192);
    // This Q closes the q that is put in front of the old content below. A page without old
    // content needs neither.
    if (bContents)
        text += "Q\n";

    // One page object serves the whole loop, so its annotation list is shared by the calls to
    // FlattenAnnotation.
    CPage input(pInputPage);
    CObjectPtr const pAnnots = pInputPage->GetEntry("Annots");
    if (IsSet(pAnnots) && pAnnots->IsArray()) {
        // The page gets resources and an XObject dictionary of its own: a copied dictionary
        // may be shared with other pages and already written.
        CObjectPtr pResources = pOutputPage->GetEntry("Resources");
        if (!IsSet(pResources) || !pResources->IsDictionary())
            pResources = CObjectPtr(new CDictionaryObject());
        else if (pResources->IsReference())
            pResources = CopyDictionary(pResources);
        CObjectPtr const pXObjects = pResources->GetEntry("XObject");
        if (IsSet(pXObjects) && pXObjects->IsDictionary() && pXObjects->IsReference())
            pResources->AddEntry("XObject", CopyDictionary(pXObjects));
        CResources resources(pResources);
        bool bAdded = false;
        int const nCount = pAnnots->GetSize();
        for (int i = 0; i < nCount; ++i) {
            CTransformMatrix placement;
            CObjectPtr const pForm = FlattenAnnotation(input, i, placement);
            if (!IsSet(pForm))
                continue;
            // The name is the key under which the form was entered in the page's XObject
            // resources. Without a name the form cannot be invoked, so it is left out of the text.
            char const* const szName = resources.AddXObject(m_pSplMrgOutput, pForm);
            if (!szName)
                continue;
            bAdded = true;
            // Each form gets its own q ... Q, so that its matrix does not carry over to the next.
            // A form moved to 100, 700 gives "1.000000 0.000000 0.000000 1.000000 100.000000
            // 700.000000 cm", followed by its name and Do.
            text += "q\n\n";
            for (double const d : {placement.a, placement.b, placement.c, placement.d, placement.e, placement.f}) {
                AppendNumber(text, d);
                text += ' ';
            }
            text += "cm\n/";
            text += szName;
            text += " Do\nQ\n";
        }
        // The page's "Resources" entry is replaced just when a form was added.
        if (bAdded) {
            pResources->SetDirty(true);
            pOutputPage->AddEntry("Resources", pResources);
        }
        // The slot table holds bare addresses of this page's annotation objects, so it is emptied
        // before the page is unloaded and cannot be used for the next page.
        m_pFlattenAnnots = nullptr;
        m_flattenAnnotSlots.clear();
        input.Unload();
    }

    // Two characters are the lone "Q\n" from above, and zero means there was no old content: in
    // both cases no form was added and "Contents" stays untouched.
    if (text.size() <= 2)
        return true;
    CObjectPtr const pSave = bContents ? m_pSplMrgOutput->CreateSaveOp() : CObjectPtr();
    // Without the opening q the text's leading Q would have no partner, so the content is left
    // alone.
    if (bContents && !IsSet(pSave))
        return true;
    CObjectPtr const pStream = m_pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!IsSet(pStream))
        return true;
    pStream->SetValueObject(CObjectPtr(new CDictionaryObject()));
    CByteStreamPtr const pData(new RUV::CMemoryStream(0, static_cast<unsigned long>(text.size())));
    pData->Write(reinterpret_cast<unsigned char const*>(text.data()), static_cast<long>(text.size()));
    // Writing left the position at the end of the data; Encode has to read from the start.
    pData->Reset();
    if (!pStream->Encode(pData.get(), "FlateDecode", CObjectPtr()))
        return true;
    pStream->Store(true);

    if (!bContents) {
        pOutputPage->AddEntry("Contents", pStream);
        return true;
    }
    // A new direct array: a copied one may be shared or written already.
    CObjectPtr const pContents(new CArrayObject());
    // The order matters: q, the old parts, then the new text that begins with Q. Old contents [A
    // B] become [save A B new].
    pContents->Add(pSave);
    if (pOldContents->IsArray()) {
        int const nParts = pOldContents->GetSize();
        for (int i = 0; i < nParts; ++i)
            pContents->Add(pOldContents->GetAt(i));
    } else {
        pContents->Add(pOldContents);
    }
    pContents->Add(pStream);
    pOutputPage->AddEntry("Contents", pContents);
    return true;
}

} // namespace PDF
