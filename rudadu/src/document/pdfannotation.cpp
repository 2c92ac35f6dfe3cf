/*
 * Turns PDF annotation dictionaries into CAnnotation objects and writes them back. The two Create
 * overloads that take an object first ask the document whether its number already has a semantic
 * object, and otherwise build one by subtype and run Load, which calls Register so that the next
 * lookup finds the same annotation. Setters change members and raise m_bModified, many through
 * MarkChanged, which also decides whether a new date is due. Store writes the members into the
 * dictionary, creating and registering it first if there is none. Appearance streams are held
 * either directly or by state, and apBBox2RectTM works out how such a stream is fitted into the
 * rectangle.
 */
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpageobject.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/system/ruvuuid.h>

#include <atomic>
#include <cstring>

namespace PDF {

// SetHighlightMode casts an index of this table to the enumeration, so the order must match the
// enumerators of TPDFAnnotHighlightMode.
char const* const g_aszPDFAnnotHighlightMode[5] = {"N", "I", "O", "P", "T"};
// Indexed by the appearance key from eAnnotAPNormal to eAnnotAPDown. GetAppearances takes its
// dictionary keys from here, and KeyOfName does the reverse.
char const* const aAnnotAPKeyStrs[3] = {"N", "R", "D"};

namespace {

// Set by the annotation area; without it every subtype is held generically. Engines
// install it again as they start, from any thread, so it is atomic.
std::atomic<CAnnotation::TSubtypeFactory> g_pSubtypeFactory{nullptr};

struct SSubtype {
    // Names are compared exactly, case included: "Link" is found, while "link" comes out as
    // eAnnotUnknown.
    char const* szName;
    CAnnotation::TPDFAnnotation type;
};
// The subtypes in the order of their types.
SSubtype const g_aSubtypes[] = {
    {"Text", CAnnotation::eAnnotText},
    {"Link", CAnnotation::eAnnotLink},
    {"FreeText", CAnnotation::eAnnotFreeText},
    {"Line", CAnnotation::eAnnotLine},
    {"Square", CAnnotation::eAnnotSquare},
    {"Circle", CAnnotation::eAnnotCircle},
    {"Polygon", CAnnotation::eAnnotPolygon},
    {"PolyLine", CAnnotation::eAnnotPolyLine},
    {"Highlight", CAnnotation::eAnnotHighlight},
    {"Underline", CAnnotation::eAnnotUnderline},
    {"Squiggly", CAnnotation::eAnnotSquiggly},
    {"StrikeOut", CAnnotation::eAnnotStrikeOut},
    {"Stamp", CAnnotation::eAnnotStamp},
    {"Caret", CAnnotation::eAnnotCaret},
    {"Ink", CAnnotation::eAnnotInk},
    {"Popup", CAnnotation::eAnnotPopup},
    {"FileAttachment", CAnnotation::eAnnotFileAttachment},
    {"Sound", CAnnotation::eAnnotSound},
    {"Movie", CAnnotation::eAnnotMovie},
    {"Widget", CAnnotation::eAnnotWidget},
    {"Screen", CAnnotation::eAnnotScreen},
    {"PrinterMark", CAnnotation::eAnnotPrinterMark},
    {"TrapNet", CAnnotation::eAnnotTrapNet},
    {"Watermark", CAnnotation::eAnnotWatermark},
    {"3D", CAnnotation::eAnnot3D},
    {"Redact", CAnnotation::eAnnotRedact},
};

// The types that get no generated name when first stored.
bool IsUnnamedType(CAnnotation::TPDFAnnotation type) noexcept
{
    // Whatever is not listed here falls to the default and does get a name, unknown subtypes
    // included.
    switch (type) {
    case CAnnotation::eAnnotLink:
    case CAnnotation::eAnnotPopup:
    case CAnnotation::eAnnotSound:
    case CAnnotation::eAnnotMovie:
    case CAnnotation::eAnnotWidget:
    case CAnnotation::eAnnotScreen:
    case CAnnotation::eAnnotPrinterMark:
    case CAnnotation::eAnnotTrapNet:
        return true;
    default:
        return false;
    }
}

} // namespace

void CAnnotation::SetSubtypeFactory(TSubtypeFactory pFactory) noexcept
{
    // The release here pairs with the acquire in Create, so a thread that sees the pointer also
    // sees what was written before it was installed. Storing null brings the generic annotations
    // back.
    g_pSubtypeFactory.store(pFactory, std::memory_order_release);
}

CAnnotation::TPDFAnnotation CAnnotation::TypeOfSubtype(char const* szSubtype) noexcept
{
    // Null and names outside the table both give eAnnotUnknown, so callers need no test of their
    // own.
    if (!szSubtype)
        return eAnnotUnknown;
    for (SSubtype const& subtype : g_aSubtypes)
        if (std::strcmp(szSubtype, subtype.szName) == 0)
            return subtype.type;
    return eAnnotUnknown;
}

// A border object exists from the start, and SetBorder refuses null, so Load and Store can use
// m_pBorder without asking whether it is there.
CAnnotation::CAnnotation() noexcept : m_pBorder(new CAnnotBorder(this)) {}

// A null name is kept as an empty one, and Store then leaves the Subtype entry alone.
CAnnotation::CAnnotation(char const* szSubtype) : m_subtype(szSubtype ? szSubtype : ""), m_pBorder(new CAnnotBorder(this)) {}

namespace {

// Drops the loaded value of an indirect object of the file that nobody changed or locked.
void UnloadIfClean(PDF::CObject* pObject)
{
    // A number above 0 marks an indirect object, which can be read from the file again. A direct
    // object has no such place, and a dirty or locked one would lose changes or be pulled away
    // from its user.
    if (RUV::IsObjectAddress(pObject) && pObject->GetObjNumber() > 0 && !pObject->IsLocked() && !pObject->IsDirty())
        pObject->Unload();
}

} // namespace

CAnnotation::~CAnnotation()
{
    // The border may outlive the annotation if someone else holds it. Without an owner its setters
    // no longer call MarkChanged, which would otherwise reach a destroyed annotation. A border
    // that has since moved to another owner is left alone.
    if (RUV::IsObjectAddress(m_pBorder.get()) && m_pBorder->m_pAnnotation == this)
        m_pBorder->SetOwner(nullptr);
    if (m_pDocument && RUV::IsObjectAddress(m_pObject)) {
        // User data and mapping are taken back only while they still point here, since another
        // annotation may have been registered for the same object in the meantime.
        if (m_pObject->GetUserData() == this)
            m_pObject->SetUserData(nullptr);
        if (m_pObject->GetObjNumber() > 0 && m_pDocument->GetSemanticObject(m_pObject->GetObjNumber()) == this)
            m_pDocument->RemoveObjectMapping(m_pObject->GetObjNumber());
        // What was read of an unchanged dictionary is read again when asked for: dropping
        // it keeps a long document small as its pages unload.
        UnloadIfClean(m_pObject);
    }
}

CAnnotation* CAnnotation::Create(char const* szSubtype)
{
    if (!szSubtype || !*szSubtype)
        return nullptr;
    // An installed factory decides alone, even when it returns null; the object overloads of
    // Create test the result for that.
    if (TSubtypeFactory const pFactory = g_pSubtypeFactory.load(std::memory_order_acquire))
        return pFactory(szSubtype);
    TPDFAnnotation const type = TypeOfSubtype(szSubtype);
    // The names outside the subtype classes' table.
    bool const bGeneric = type == eAnnotUnknown || type == eAnnotCaret || type == eAnnotSound ||
                          (type >= eAnnotMovie && type <= eAnnot3D && type != eAnnotWidget);
    // The test above decides just about this log line: the same generic class is built either way.
    // Its range from eAnnotMovie to eAnnot3D relies on the order of the enumerators.
    if (bGeneric)
        RUV_LOG_INFO("Annotation type \"{}\".", szSubtype);
    return new CGenericAnnotation(szSubtype, type);
}

namespace {

// The name of the dictionary's subtype, or null for anything that is no annotation.
char const* SubtypeOf(PDF::CObject* pObject)
{
    // Both object overloads of Create start here, so anything without a Subtype name is turned
    // down before an annotation is allocated.
    if (!RUV::IsObjectAddress(pObject) || !pObject->IsDictionary())
        return nullptr;
    CObjectPtr const pSubtype = pObject->GetEntry("Subtype");
    return pSubtype->IsName() ? pSubtype->GetName() : nullptr;
}

} // namespace

CAnnotation* CAnnotation::Create(PDF::CObject* pObject, CPage_new* pPage)
{
    char const* const szSubtype = SubtypeOf(pObject);
    if (!szSubtype)
        return nullptr;
    CDocument* const pDocument = RUV::IsObjectAddress(pPage) ? pPage->GetDocument() : nullptr;
    // An indirect object that is already mapped gives back the existing annotation, with its
    // unsaved changes, and is not loaded again; just its page is updated. If the number belongs to
    // a semantic object of another kind, the cast yields null and so does the method.
    if (pDocument && pObject->GetObjNumber() > 0) {
        if (CSemanticObject* pKnown = pDocument->GetSemanticObject(pObject->GetObjNumber())) {
            auto* pAnnotation = dynamic_cast<CAnnotation*>(pKnown);
            if (pAnnotation)
                pAnnotation->SetPage(pPage);
            return pAnnotation;
        }
    }
    CAnnotation* const pAnnotation = Create(szSubtype);
    if (!RUV::IsObjectAddress(pAnnotation))
        return nullptr;
    if (!pAnnotation->Load(pObject, pPage)) {
        // The smart pointer takes over the annotation whose loading failed and releases it at the
        // end of the block.
        RUV::CObjectPtr<CAnnotation> const pDiscarded(pAnnotation);
        return nullptr;
    }
    return pAnnotation;
}

CAnnotation* CAnnotation::Create(PDF::CObject* pObject, CDocument* pDocument)
{
    char const* const szSubtype = SubtypeOf(pObject);
    if (!szSubtype)
        return nullptr;
    // Unlike the overload with a page, this one leaves the page of a known annotation as it is.
    if (pDocument && pObject->GetObjNumber() > 0)
        if (CSemanticObject* pKnown = pDocument->GetSemanticObject(pObject->GetObjNumber()))
            return dynamic_cast<CAnnotation*>(pKnown);
    CAnnotation* const pAnnotation = Create(szSubtype);
    if (!RUV::IsObjectAddress(pAnnotation))
        return nullptr;
    // Set before Load, because without a page Load has no other source for the document, and
    // Register needs it to enter the mapping.
    pAnnotation->m_pDocument = pDocument;
    if (!pAnnotation->Load(pObject, static_cast<CPage_new*>(nullptr))) {
        RUV::CObjectPtr<CAnnotation> const pDiscarded(pAnnotation);
        return nullptr;
    }
    return pAnnotation;
}

bool CAnnotation::Load(PDF::CObject* pObject)
{
    // Reads no annotation entries; those are read by the overload that takes the page.
    return CSemanticObject::Load(pObject);
}

void CAnnotation::Register()
{
    if (!RUV::IsObjectAddress(m_pObject))
        return;
    // Two ways lead back to the annotation: the object's user data and, for indirect objects, the
    // document's mapping by number. The destructor undoes both, so a new kind of registration has
    // to be undone there too.
    m_pObject->SetUserData(this);
    if (m_pDocument && m_pObject->GetObjNumber() > 0)
        m_pDocument->SetObjectMapping(m_pObject->GetObjNumber(), this);
}

bool CAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    // Comes first because everything below works on m_pObject, not on the argument.
    CSemanticObject::Load(pObject);
    // SetAppearanceState below can call MarkChanged, and reading a file must not make the
    // annotation due for a new date.
    CAutoDatePause const autoDatePause(*this);
    m_pPage = pPage;
    if (RUV::IsObjectAddress(pPage) && pPage->GetDocument())
        m_pDocument = pPage->GetDocument();
    m_bModified = true;
    Register();

    CObjectPtr const pDictionary(RUV::IsObjectAddress(m_pObject) ? m_pObject : nullptr);
    CRect const rect(pDictionary->GetEntry("Rect"));
    if (rect.left != m_rect.left || rect.bottom != m_rect.bottom || rect.right != m_rect.right || rect.top != m_rect.top)
        m_rect = rect;
    // The members are assigned directly here, not through their setters, which would treat each
    // value read as an edit.
    m_contents = CTextString(pDictionary->GetEntry("Contents")->GetStringValue());
    m_name = pDictionary->GetEntry("NM")->GetStringValue();
    m_date = CDate(pDictionary->GetEntry("M"));
    CObjectPtr const pFlags = pDictionary->GetEntry("F");
    // A missing or non-numeric F counts as 0, which Store writes by leaving the entry out.
    m_nFlags = pFlags->IsNumber() ? pFlags->GetIntegerValue() : 0;
    m_bDateDue = false;
    LoadAppearances(pDictionary->GetEntry("AP"));
    CObjectPtr const pState = pDictionary->GetEntry("AS");
    // A null clears the state, so an old one does not survive loading from a dictionary without
    // AS.
    SetAppearanceState(pState->IsName() ? pState->GetName() : nullptr);

    CObjectPtr pStyle = pDictionary->GetEntry("BS");
    CObjectPtr pBorder = pDictionary->GetEntry("Border");
    // BS wins when both entries are present. With neither, the present border object is reset by
    // loading an empty pointer, which gives width 1 and no dashes, the values IsDefault looks for.
    if (RUV::IsObjectAddress(pStyle.get()))
        m_pBorder = new CAnnotBorderStyle(this, pStyle);
    else if (RUV::IsObjectAddress(pBorder.get()))
        m_pBorder = new CAnnotBorder(this, pBorder);
    else
        m_pBorder->Load(CObjectPtr());

    CObjectPtr const pColor = pDictionary->GetEntry("C");
    if (pColor->IsArray()) {
        m_color = CColor(pColor);
    } else if (pColor->IsReal()) {
        // A bare real number in place of the array is taken as a colour with one component: 0.5
        // becomes a count of 1 with the value 0.5.
        CColor gray;
        gray.m_nCount = 1;
        gray.m_aComponents[0] = pColor->GetRealValue();
        m_color = gray;
    }
    CObjectPtr const pStructParent = pDictionary->GetEntry("StructParent");
    // -1 stands for no entry, and Store removes StructParent for that value.
    m_nStructParent = pStructParent->IsNumber() ? pStructParent->GetIntegerValue() : -1;
    return true;
}

PDF::CObject* CAnnotation::Store(CDocument* pDocument)
{
    m_bModified = false;
    if (pDocument)
        m_pDocument = pDocument;
    if (!RUV::IsObjectAddress(m_pObject)) {
        // A new dictionary needs a file to be created in; without one nothing is stored and the
        // result is null.
        if (!m_pDocument || !m_pDocument->GetFile())
            return nullptr;
        CObjectPtr const pDictionary =
            m_pDocument->GetFile()->CreateObject(0, 0, m_pDocument->GetObjStmCategory(CDocument::eKindResource));
        if (!RUV::IsObjectAddress(pDictionary.get()))
            return nullptr;
        pDictionary->AddEntry("Type", CObjectPtr(new CNameObject("Annot")));
        // Makes the new dictionary this annotation's m_pObject, which Register relies on. The
        // modified flag is cleared again afterwards, so that attaching does not count as a change.
        CSemanticObject::Load(pDictionary.get());
        m_bModified = false;
        Register();
        // A name is generated just when the dictionary is first created. An annotation read from a
        // file without NM therefore stays nameless.
        if (m_name.IsEmpty() && !IsUnnamedType(GetType()))
            EnsureName();
    }
    PDF::CObject* const pDictionary = m_pObject;
    if (!m_subtype.empty())
        pDictionary->AddEntry("Subtype", CObjectPtr(new CNameObject(m_subtype.c_str())));
    // Written as left, bottom, right, top, the usual order of a PDF rectangle.
    CObjectPtr const pRect(new CArrayObject());
    for (double const d : {m_rect.left, m_rect.bottom, m_rect.right, m_rect.top})
        pRect->Add(CObjectPtr(new CRealObject(d)));
    pDictionary->AddEntry("Rect", pRect);
    // A value written replaces the old one in place; an entry without a value goes.
    auto const put = [pDictionary](char const* szKey, CObjectPtr const& pValue) {
        if (RUV::IsObjectAddress(pValue.get()))
            pDictionary->AddEntry(szKey, pValue);
        else if (pDictionary->GetIndex(szKey) >= 0)
            pDictionary->DeleteEntry(szKey);
    };
    put("Contents", m_contents.IsEmpty() ? CObjectPtr() : CObjectPtr(new CStringObject(m_contents)));
    // A direct page dictionary would hold itself through its annotations: only an
    // indirect one is referenced.
    CObjectPtr pPageLink;
    if (RUV::IsObjectAddress(m_pPage)) {
        // The page is stored first so that its object can be referenced. If that yields no
        // indirect object, the pointer stays empty and P is removed.
        PDF::CObject* const pPageObject = m_pPage->Store(m_pDocument);
        if (RUV::IsObjectAddress(pPageObject) && pPageObject->GetObjNumber() > 0)
            pPageLink = pPageObject;
    }
    put("P", pPageLink);
    put("NM", m_name.IsEmpty() ? CObjectPtr() : CObjectPtr(new CStringObject(m_name)));
    put("M", m_date.IsValid() ? static_cast<CObjectPtr>(m_date) : CObjectPtr());
    put("F", m_nFlags != 0 ? CObjectPtr(new CIntegerObject(m_nFlags)) : CObjectPtr());
    put("AP", GetAppearances());
    // The flag, not the text, tells whether there is a state, so an empty state name differs from
    // none.
    put("AS", m_bHasState ? CObjectPtr(new CNameObject(m_state.c_str())) : CObjectPtr());
    CObjectPtr pBorderStyle;
    CObjectPtr pBorder;
    // At most one of the two pointers is filled. As put deletes the entry of an empty one,
    // switching from a plain border to a border style removes the old Border, and a default border
    // removes both.
    if (!m_pBorder->IsDefault()) {
        if (dynamic_cast<CAnnotBorderStyle*>(m_pBorder.get()))
            pBorderStyle = static_cast<CObjectPtr>(*m_pBorder);
        else
            pBorder = static_cast<CObjectPtr>(*m_pBorder);
    }
    put("Border", pBorder);
    put("BS", pBorderStyle);
    CObjectPtr pColor;
    if (m_color.m_nCount > 0) {
        bool bWrite = true;
        if (m_pDocument) {
            CCompliance const& compliance = m_pDocument->GetCompliance();
            // For PDF/A part 1 the colour is written only with an RGB output intent, which is
            // determined on first need. Otherwise pColor stays empty and an existing C entry is
            // deleted.
            if (compliance.IsPDFA() && compliance.GetPDFAPart() == 1) {
                if (!m_pDocument->IsOutputIntentDetermined())
                    m_pDocument->DetermineOutputIntent();
                bWrite = m_pDocument->GetOutputIntentKind() == CDocument::eOutputIntentRGB;
            }
        }
        if (bWrite)
            pColor = static_cast<CObjectPtr>(m_color);
    }
    put("C", pColor);
    put("StructParent", m_nStructParent != -1 ? CObjectPtr(new CIntegerObject(m_nStructParent)) : CObjectPtr());
    return pDictionary;
}

bool CAnnotation::CreateAppearance(int, char const*, bool)
{
    // The base class makes no appearance, whatever the arguments.
    return false;
}

bool CAnnotation::IsVisible(bool bPrinting) const
{
    // The invisible flag counts just for unknown subtypes; a known type with this flag goes on to
    // the tests below.
    if ((m_nFlags & eFlagInvisible) && GetType() == eAnnotUnknown)
        return false;
    if (m_nFlags & eFlagHidden)
        return false;
    // For printing, the print flag alone decides from here on, and the no-view flags are not
    // looked at.
    if (bPrinting)
        return (m_nFlags & eFlagPrint) != 0;
    // On screen, no-view hides the annotation unless toggle-no-view is set as well.
    return !((m_nFlags & eFlagNoView) && !(m_nFlags & eFlagToggleNoView));
}

void CAnnotation::EnsureName()
{
    // An existing name is never replaced. The modified flag is not raised; Store calls this just
    // before it writes NM.
    if (m_name.IsEmpty()) {
        RUV::CUuid const uuid;
        m_name = CString(uuid.data());
    }
}

void CAnnotation::MarkChanged() noexcept
{
    m_bModified = true;
    // An assignment, not an or: with automatic dating off, a change also withdraws a date that was
    // due before. The date itself is not set here but in SetPage.
    m_bDateDue = m_bAutoDate;
}

void CAnnotation::SetRect(CRect const& rect)
{
    // An equal rectangle returns before MarkChanged, so setting the same value again neither marks
    // the annotation nor makes a date due.
    if (rect.left == m_rect.left && rect.bottom == m_rect.bottom && rect.right == m_rect.right && rect.top == m_rect.top)
        return;
    m_rect = CRect(rect.left, rect.bottom, rect.right, rect.top);
    MarkChanged();
}

void CAnnotation::SetContents(CString const& contents)
{
    // Compared as text: the same words in another encoding are no change.
    CTextString const text(contents);
    if (text.IsEmpty() ? m_contents.IsEmpty() : m_contents == text.GetUnicode())
        return;
    m_contents = text;
    MarkChanged();
}

void CAnnotation::SetPage(CPage_new* pPage)
{
    m_pPage = pPage;
    if (RUV::IsObjectAddress(pPage) && pPage->GetDocument())
        m_pDocument = pPage->GetDocument();
    // Only a markup annotation with a change pending since automatic dating was on gets the
    // current time. The due flag is not cleared here, so a later call sets the time anew.
    if (IsMarkup() && m_bDateDue && m_bAutoDate) {
        RUV::CDate now;
        now.SetLocalTime(nullptr, 0x3FF);
        m_date = now;
    }
    m_bModified = true;
}

void CAnnotation::SetName(CString const& name)
{
    m_name = name;
    // Raises the flag directly instead of calling MarkChanged: a new name has to be stored but
    // makes no date due. SetStructParent does the same.
    m_bModified = true;
}

void CAnnotation::SetDate(CDate const& date)
{
    m_date = date;
    m_bModified = true;
    // A date set by hand ends automatic dating; otherwise the next SetPage with a due date would
    // overwrite it.
    m_bAutoDate = false;
}

void CAnnotation::SetFlags(int nFlags)
{
    m_nFlags = nFlags;
    MarkChanged();
}

char const* CAnnotation::GetAppearanceState() const
{
    // The pointer leads into m_state, so it is good only until the state changes.
    return m_bHasState ? m_state.c_str() : nullptr;
}

void CAnnotation::SetAppearanceState(char const* szState)
{
    // Null removes the state, while an empty string is a state of its own.
    if (!szState) {
        if (!m_bHasState)
            return;
        m_bHasState = false;
        m_state.clear();
        MarkChanged();
        return;
    }
    if (m_bHasState && std::strcmp(GetAppearanceState(), szState) == 0)
        return;
    m_bHasState = true;
    m_state = szState;
    MarkChanged();
}

void CAnnotation::SetBorder(CBaseAnnotBorder* pBorder)
{
    if (!RUV::IsObjectAddress(pBorder))
        return;
    // The owner is set so that later changes to the border reach this annotation through
    // SetModified.
    pBorder->SetOwner(this);
    m_pBorder = pBorder;
    MarkChanged();
}

void CAnnotation::SetColor(CColor const& color)
{
    if (color == m_color)
        return;
    m_color = color;
    MarkChanged();
}

void CAnnotation::SetStructParent(int nStructParent)
{
    m_nStructParent = nStructParent;
    m_bModified = true;
}

void CAnnotation::SetAction(CAction const& action)
{
    // Copied before m_action is overwritten, so an argument that refers to this annotation's own
    // action stays whole.
    CAction const kept(action);
    m_action = kept;
    MarkChanged();
}

void CAnnotation::SetHighlightMode(TPDFAnnotHighlightMode mode)
{
    if (mode == m_highlightMode)
        return;
    m_highlightMode = mode;
    MarkChanged();
}

void CAnnotation::SetHighlightMode(char const* szMode)
{
    // Null and unknown names fall back to invert. "O" matches index 2 of the table and gives the
    // enumerator with the value 2.
    TPDFAnnotHighlightMode mode = eHighlightInvert;
    if (szMode)
        for (int i = 0; i < 5; ++i)
            if (std::strcmp(szMode, g_aszPDFAnnotHighlightMode[i]) == 0)
                mode = static_cast<TPDFAnnotHighlightMode>(i);
    SetHighlightMode(mode);
}

namespace {

// Only streams that can be placed count as appearances.
bool IsAppearanceStream(CObjectPtr const& pValue)
{
    // The box is needed because apBBox2RectTM scales it to the annotation's rectangle.
    return pValue->IsStream() && pValue->GetEntry("BBox")->IsArray();
}

int KeyOfName(char const* szName)
{
    // Only the first letter is looked at. Names that start with neither D nor R, and null, count
    // as the normal appearance.
    if (szName && szName[0] == 'D')
        return eAnnotAPDown;
    if (szName && szName[0] == 'R')
        return eAnnotAPRollover;
    return eAnnotAPNormal;
}

} // namespace

void CAnnotation::LoadAppearances(CObjectPtr const& pAppearances)
{
    m_direct = TAnnotAPDict();
    m_states.clear();
    if (!pAppearances->IsDictionary() || pAppearances->IsStream())
        return;
    for (int i = pAppearances->GetBegin(); i != pAppearances->GetEnd(); i = pAppearances->GetNext(i)) {
        int const nKey = KeyOfName(pAppearances->GetKey(i));
        CObjectPtr const pValue = pAppearances->GetValue(i);
        if (!RUV::IsObjectAddress(pValue.get()))
            continue;
        // Streams are dealt with before the dictionary test, so the entries of a stream's own
        // dictionary are never taken for states.
        if (pValue->IsStream()) {
            if (!IsAppearanceStream(pValue))
                continue;
            // A stream drops the states read before it.
            m_states.clear();
            m_direct.m_apStreams[nKey] = pValue;
            m_bModified = true;
            continue;
        }
        if (!pValue->IsDictionary())
            continue;
        for (int k = pValue->GetBegin(); k != pValue->GetEnd(); k = pValue->GetNext(k)) {
            CObjectPtr const pState = pValue->GetValue(k);
            char const* const szState = pValue->GetKey(k);
            if (!szState || !IsAppearanceStream(pState))
                continue;
            // The file groups by key and then state, the member by state and then key. N with On
            // and Off plus D with On becomes On holding N and D, and Off holding N; GetAppearances
            // turns this round again.
            StateEntry(szState).m_apStreams[nKey] = pState;
        }
    }
}

TAnnotAPDict& CAnnotation::StateEntry(char const* szState)
{
    // Finds the state or appends it, so names stay unique and in the order they were first seen.
    // Use the reference at once: adding or erasing entries can invalidate it.
    for (auto& entry : m_states)
        if (entry.first == szState)
            return entry.second;
    m_states.emplace_back(szState, TAnnotAPDict());
    return m_states.back().second;
}

CObjectPtr CAnnotation::GetAppearance(int nKey, char const* szState) const
{
    if (nKey < eAnnotAPNormal || nKey > eAnnotAPDown)
        return CObjectPtr();
    // A direct stream for the key wins whatever state is asked for. Otherwise a state must be
    // named and known, or the result is empty.
    if (m_direct.m_apStreams[nKey])
        return m_direct.m_apStreams[nKey];
    if (szState)
        for (auto const& entry : m_states)
            if (entry.first == szState)
                return entry.second.m_apStreams[nKey];
    return CObjectPtr();
}

char const* CAnnotation::GetAppearanceNamesValue(int nPosition) const noexcept
{
    // Null past the end lets a caller count up from 0 until the names run out.
    if (nPosition < 0 || nPosition >= static_cast<int>(m_states.size()))
        return nullptr;
    return m_states[static_cast<size_t>(nPosition)].first.c_str();
}

CObjectPtr CAnnotation::GetAppearances() const
{
    // Direct streams take precedence; the states are written just when there are none. With
    // neither, the empty result makes Store delete AP.
    if (!m_direct.IsEmpty()) {
        CObjectPtr const pAP(new CDictionaryObject());
        for (int nKey = eAnnotAPNormal; nKey <= eAnnotAPDown; ++nKey)
            if (m_direct.m_apStreams[nKey])
                pAP->AddEntry(aAnnotAPKeyStrs[nKey], m_direct.m_apStreams[nKey]);
        return pAP;
    }
    if (m_states.empty())
        return CObjectPtr();
    CObjectPtr const pAP(new CDictionaryObject());
    for (auto const& entry : m_states)
        for (int nKey = eAnnotAPNormal; nKey <= eAnnotAPDown; ++nKey) {
            if (!entry.second.m_apStreams[nKey])
                continue;
            CObjectPtr pStates = pAP->GetEntry(aAnnotAPKeyStrs[nKey]);
            // The inner dictionary is made at the first stream for its key, so no empty N, R or D
            // is written.
            if (!RUV::IsObjectAddress(pStates.get())) {
                pStates = new CDictionaryObject();
                pAP->AddEntry(aAnnotAPKeyStrs[nKey], pStates);
            }
            pStates->AddEntry(entry.first.c_str(), entry.second.m_apStreams[nKey]);
        }
    return pAP;
}

void CAnnotation::SetAppearance(int nKey, char const* szState, CObjectPtr const& pAppearance)
{
    if (nKey < eAnnotAPNormal || nKey > eAnnotAPDown) {
        RUV_LOG_ERROR("Appearance key {} is none of N, R and D.", nKey);
        return;
    }
    if (!RUV::IsObjectAddress(pAppearance.get())) {
        RUV_LOG_ERROR("Empty appearance for key {} passed over.", aAnnotAPKeyStrs[nKey]);
        return;
    }
    // The argument is a reference and may be one of the streams held here. Without this copy, the
    // clearing below could empty it before it is stored.
    CObjectPtr const pKept(pAppearance);
    // Direct streams and states exclude each other: after a direct N, setting D for the state "On"
    // drops that N, and setting a direct stream drops all states.
    if (szState) {
        m_direct = TAnnotAPDict();
        StateEntry(szState).m_apStreams[nKey] = pKept;
    } else {
        m_states.clear();
        m_direct.m_apStreams[nKey] = pKept;
    }
    m_bModified = true;
}

void CAnnotation::ClearAppearance(int nKey, char const* szState)
{
    if (nKey < eAnnotAPNormal || nKey > eAnnotAPDown) {
        RUV_LOG_ERROR("Appearance key {} is none of N, R and D.", nKey);
        return;
    }
    if (szState) {
        // As in SetAppearance, naming a state gives up the direct streams, even if the state is
        // not found.
        m_direct = TAnnotAPDict();
        for (auto it = m_states.begin(); it != m_states.end(); ++it)
            if (it->first == szState) {
                it->second.m_apStreams[nKey] = CObjectPtr();
                // A state without streams is removed, so its name is no longer listed. The loop
                // must end here, as erasing invalidates the iterator.
                if (it->second.IsEmpty())
                    m_states.erase(it);
                break;
            }
    } else {
        m_states.clear();
        m_direct.m_apStreams[nKey] = CObjectPtr();
    }
    m_bModified = true;
}

namespace {

int NormalisedRotation(int nRotate) noexcept
{
    // The remainder of a negative number is negative in C++, hence the added turn: -90 gives 270,
    // and 450 gives 90.
    return ((nRotate % 360) + 360) % 360;
}

} // namespace

void CAnnotation::ComputeTmWithFlags(CTransformMatrix& matrix, CObjectPtr const& pStream, CRect const& rect,
                                     int nRotate, int nFlags)
{
    double const w = rect.right - rect.left;
    double const h = rect.top - rect.bottom;
    // Without the flag the matrix keeps the value the caller passed in, and the form's matrix is
    // multiplied onto that. The cases expect a rotation already brought to 0, 90, 180 or 270.
    if (nFlags & eFlagNoRotate) {
        switch (nRotate) {
        case 0:
            matrix = CTransformMatrix(1, 0, 0, 1, 0, 0);
            break;
        case 90:
            // The offset brings the turned box back to the origin. With w = 100 and h = 20, the
            // corner (100, 0) goes to (20, 100) and (0, 20) to (0, 0), so the box becomes 20 wide
            // and 100 high.
            matrix = CTransformMatrix(0, 1, -1, 0, h, 0);
            break;
        case 180:
            matrix = CTransformMatrix(-1, 0, 0, -1, w, h);
            break;
        case 270:
            matrix = CTransformMatrix(0, -1, 1, 0, 0, w);
            break;
        default:
            break;
        }
    }
    CObjectPtr const pMatrix = RUV::IsObjectAddress(pStream.get()) ? pStream->GetEntry("Matrix") : CObjectPtr();
    CTransformMatrix const form(pMatrix);
    // T first, then the form's own matrix.
    matrix.RightMultiply(form);
}

CRect CAnnotation::GetFlagRotatedRect(CRect const& rect, int nRotate, int nFlags)
{
    int const r = NormalisedRotation(nRotate);
    if (!(nFlags & eFlagNoRotate))
        return rect;
    double const w = rect.right - rect.left;
    double const h = rect.top - rect.bottom;
    double const x1 = rect.left;
    double const y2 = rect.top;
    // The upper-left corner is the fixed point. For the rectangle 10, 20, 110, 40 it is (10, 40):
    // 90 degrees gives 10, 40, 30, 140, and 270 gives -10, -60, 10, 40.
    switch (r) {
    case 90:
        return CRect(x1, y2, x1 + h, y2 + w);
    case 180:
        return CRect(x1 - w, y2, x1, y2 + h);
    case 270:
        return CRect(x1 - h, y2 - w, x1, y2);
    default:
        return rect;
    }
}

void CAnnotation::apBBox2RectTM(CTransformMatrix& matrix, CTransformMatrix& placement, CRect& placed,
                                CObjectPtr const& pStream, CRect const& rect, int nRotate, int nFlags)
{
    // Both helpers get the normalised angle, which ComputeTmWithFlags needs for its cases.
    int const r = NormalisedRotation(nRotate);
    ComputeTmWithFlags(matrix, pStream, rect, r, nFlags);
    placed = GetFlagRotatedRect(rect, r, nFlags);
    double const w = placed.right - placed.left;
    double const h = placed.top - placed.bottom;
    CObjectPtr const pBox = RUV::IsObjectAddress(pStream.get()) ? pStream->GetEntry("BBox") : CObjectPtr();
    // Without a BBox, a box of the placed rectangle's size at the origin stands in.
    RUV::CRect box = pBox->IsArray() ? static_cast<RUV::CRect>(CRect(pBox)) : static_cast<RUV::CRect>(CRect(0, 0, w, h));
    static_cast<RUV::CTransformMatrix const&>(matrix).Transform(box);
    double const bw = box.right - box.left;
    double const bh = box.top - box.bottom;
    // A box without width or height gets the scale 0 instead of a division by zero.
    double const sx = bw != 0 ? w / bw : 0;
    double const sy = bh != 0 ? h / bh : 0;
    // Scales the transformed box and moves it onto the placed rectangle. A box from 5 to 55 on a
    // rectangle from 10 to 110 gives the scale 2 and the offset 10 - 5 * 2 = 0, so 5 lands on 10
    // and 55 on 110.
    placement = CTransformMatrix(sx, 0, 0, sy, placed.left - box.left * sx, placed.bottom - box.bottom * sy);
}

bool CAnnotation::apBBox2RectTM(CTransformMatrix& matrix, CTransformMatrix& placement, int nKey, char const* szState,
                                CRect& placed) const
{
    // The rotation comes from the page, so without one there is no result and the output arguments
    // stay untouched.
    if (!RUV::IsObjectAddress(m_pPage))
        return false;
    apBBox2RectTM(matrix, placement, placed, GetAppearance(nKey, szState), m_rect, m_pPage->GetRotate(), m_nFlags);
    return true;
}

void CAnnotation::Detach() noexcept
{
    // Once m_pDocument is null, the destructor skips its whole part about the object, so the user
    // data has to be cleared here.
    if (RUV::IsObjectAddress(m_pObject) && m_pObject->GetUserData() == this)
        m_pObject->SetUserData(nullptr);
    m_pDocument = nullptr;
}

// ---------------------------------------------------------------------------------------
// Generic annotations

CGenericAnnotation::CGenericAnnotation(char const* szSubtype, TPDFAnnotation type) : CAnnotation(szSubtype), m_type(type)
{
}

CGenericAnnotation::~CGenericAnnotation() = default;

bool CGenericAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    if (!CAnnotation::Load(pObject, pPage))
        return false;
    // The base class's Load leaves the annotation marked as modified. Clearing that here is what
    // lets Store hand back the dictionary as it was read.
    m_bModified = false;
    return true;
}

PDF::CObject* CGenericAnnotation::Store(CDocument* pDocument)
{
    // An unchanged annotation is not rewritten, so its entries keep the form they had in the file.
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    return CAnnotation::Store(pDocument);
}

} // namespace PDF
