/*
 * Builds short English phrases that say where in a PDF something was met, such as "content of
 * page" or "font descriptor of font 'X'". Description objects form a chain: a constructor puts the
 * new object on top and remembers the one below as its outer, and the destructor puts the earlier
 * top back. The text is made on the first GetDescription call, which runs the class's
 * OnGetDescription and keeps the result. Many of these overrides walk outward through the chain
 * and append the text of an outer object, so one request can make several objects build theirs.
 * Outer objects must therefore outlive inner ones.
 */
#include <rudadu/pdfa/pdfcontextdesc.h>

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/font/pdffont.h>

#include <duzuru/core/ruvcrtl.h>

#include <cstring>
#include <vector>

namespace PDF {

namespace {

using TString = RUV::CBasicString<unsigned short>;

// Appends ASCII text.
void Append(TString& text, char const* sz)
{
    for (; *sz; ++sz) {
        // Going through unsigned char stops sign extension: where char is signed, byte 0xE9 would
        // otherwise widen to 0xFFE9 instead of 0x00E9.
        unsigned short const unit = static_cast<unsigned char>(*sz);
        text.Append(&unit, 1);
    }
}

// Appends 8-bit text in the locale's conversion; nothing when it does not convert.
void AppendLocale(TString& text, char const* sz)
{
    if (!sz || !*sz)
        return;
    // The first call has no buffer and only asks for the size needed; a result of 0 means there is
    // nothing to append.
    std::size_t const nNeed = ruv_a2w(nullptr, 0, sz);
    if (nNeed == 0)
        return;
    // One extra zeroed unit keeps the buffer terminated even if the reported size leaves out the
    // terminator, which the append below relies on.
    std::vector<unsigned short> buffer(nNeed + 1, 0);
    if (ruv_a2w(buffer.data(), buffer.size(), sz) == 0)
        return;
    text += buffer.data();
}

// Adds " of " and the outer description together or not at all, so a null pOuter leaves no
// dangling " of ". Callers can pass a search result straight in.
void AppendOf(TString& text, CContextDescription const* pOuter)
{
    if (!pOuter)
        return;
    Append(text, " of ");
    text += pOuter->GetDescription();
}

// The first outer page or form-kind description (form, glyph procedure, tiling pattern).
CContextDescription const* FindPageOrForm(CContextDescription const* pOuter)
{
    for (CContextDescription const* p = pOuter; p; p = p->GetOuter())
        if (dynamic_cast<CPageContextDescription const*>(p) || dynamic_cast<CFormContextDescription const*>(p))
            return p;
    return nullptr;
}

// Gives null for a pointer that fails the address check, so callers test one result. They keep the
// object's holder in a local variable while they read the name.
char const* NameOf(CObject* p)
{
    return RUV::IsObjectAddress(p) ? p->GetName() : nullptr;
}

} // namespace

// The old top is read into the members before the body replaces it with this object. Swapping
// these steps would make the object its own outer and every outward walk endless.
CContextDescription::CContextDescription(CContextDescription const*& pChainTop) noexcept
    : m_pOuter(pChainTop), m_pChainTop(pChainTop), m_pSavedTop(pChainTop)
{
    pChainTop = this;
}

// Reinstates the top seen at construction, so objects on one chain must be destroyed in reverse
// order of creation, as nested locals are.
CContextDescription::~CContextDescription()
{
    m_pChainTop = m_pSavedTop;
}

// The result points into m_text and lasts no longer than this object. The return value of
// OnGetDescription is not used: a description that fails shows up as an empty string.
unsigned short const* CContextDescription::GetDescription() const
{
    if (!m_bDescribed) {
        // Set before the call, so the text is built at most once, even when it comes out empty,
        // and a nested request could not recurse.
        m_bDescribed = true;
        OnGetDescription(m_text);
    }
    return m_text.data();
}

bool CStaticContextDescription::OnGetDescription(TString& text) const
{
    AppendLocale(text, m_szText);
    return true;
}

bool CPageContextDescription::OnGetDescription(TString& text) const
{
    Append(text, "page");
    return true;
}

// On a page this gives "content of page". Inside a form kind the form's own text stands alone, for
// example "form on page", and with neither around it is just "content".
bool CContentContextDescription::OnGetDescription(TString& text) const
{
    CContextDescription const* pOuter = FindPageOrForm(GetOuter());
    if (!pOuter) {
        Append(text, "content");
    } else if (dynamic_cast<CPageContextDescription const*>(pOuter)) {
        Append(text, "content");
        AppendOf(text, pOuter);
    } else {
        text += pOuter->GetDescription();
    }
    return true;
}

// Names the nearest page or form kind and skips what lies between, for example "graphics state of
// form on page".
bool CExtGStateContextDescription::OnGetDescription(TString& text) const
{
    Append(text, "graphics state");
    AppendOf(text, FindPageOrForm(GetOuter()));
    return true;
}

bool CFontContextDescription::OnGetDescription(TString& text) const
{
    Append(text, "font");
    if (RUV::IsObjectAddress(m_pFont)) {
        Append(text, " '");
        text += m_pFont->GetBaseFont();
        Append(text, "'");
    }
    return true;
}

bool CFontDescriptorContextDescription::OnGetDescription(TString& text) const
{
    Append(text, "font descriptor");
    AppendOf(text, FindOuter<CFontContextDescription>());
    return true;
}

bool CFontFileContextDescription::OnGetDescription(TString& text) const
{
    Append(text, "font file");
    AppendOf(text, FindOuter<CFontContextDescription>());
    return true;
}

// The nearest page, annotation or soft mask decides the wording, and other contexts, enclosing
// forms included, are passed over. A form within a form on a page is still "form on page"; one
// inside a link annotation is "appearance of link", because the annotation is reached before the
// page.
bool CFormContextDescription::OnGetDescription(TString& text) const
{
    for (CContextDescription const* p = GetOuter(); p; p = p->GetOuter()) {
        char const* szLead = nullptr;
        if (dynamic_cast<CPageContextDescription const*>(p))
            szLead = "form on ";
        else if (dynamic_cast<CAnnotContextDescription const*>(p))
            szLead = "appearance of ";
        else if (dynamic_cast<CSMaskContextDescription const*>(p))
            szLead = "form of ";
        if (szLead) {
            Append(text, szLead);
            text += p->GetDescription();
            break;
        }
    }
    return true;
}

bool CCharProcContextDescription::OnGetDescription(TString& text) const
{
    Append(text, "char proc of ");
    if (CContextDescription const* pFont = FindOuter<CFontContextDescription>())
        text += pFont->GetDescription();
    return true;
}

bool CTilingPatternContextDescription::OnGetDescription(TString& text) const
{
    Append(text, "tiling pattern");
    return true;
}

bool CSMaskContextDescription::OnGetDescription(TString& text) const
{
    Append(text, "soft mask");
    return true;
}

// Generation number -2 marks an inline image; numbers in a PDF file are never negative, so it
// cannot clash with a real one. The test is made once here, and an image that fails the address
// check counts as not inline.
CImageContextDescription::CImageContextDescription(CContextDescription const*& pChainTop, CObjectPtr const& pImage,
                                                   TType type)
    : CContextDescription(pChainTop), m_type(type),
      m_bInline(RUV::IsObjectAddress(pImage.get()) && pImage->GetGenNumber() == -2)
{
}

bool CImageContextDescription::OnGetDescription(TString& text) const
{
    switch (m_type) {
    case eImage:
        Append(text, m_bInline ? "inline image" : "image");
        break;
    case eImageMask:
        Append(text, m_bInline ? "inline image mask" : "image mask");
        break;
    case eSoftMaskImage:
        Append(text, m_bInline ? "inline soft-mask image" : "soft-mask image");
        break;
    case eThumbnail:
        Append(text, "thumbnail");
        break;
    }
    return true;
}

// Reads what the text needs at construction. Field type and flags are looked up only for widgets,
// through the inherited lookup because a widget may take both from a parent field. Anything absent
// or of the wrong kind leaves the member at its initial value.
CAnnotContextDescription::CAnnotContextDescription(CContextDescription const*& pChainTop, CObjectPtr const& pAnnot)
    : CContextDescription(pChainTop)
{
    if (!RUV::IsObjectAddress(pAnnot.get()))
        return;
    CObjectPtr const pSubtype = pAnnot->GetEntry("Subtype");
    if (char const* szSubtype = NameOf(pSubtype.get()))
        m_subtype = szSubtype;
    if (!(m_subtype == "Widget"))
        return;
    CObjectPtr const pFT(CWidgetAnnotation::GetInheritedAttr(pAnnot.get(), "FT", nullptr));
    if (char const* szFT = NameOf(pFT.get()))
        m_fieldType = szFT;
    CObjectPtr const pFf(CWidgetAnnotation::GetInheritedAttr(pAnnot.get(), "Ff", nullptr));
    if (RUV::IsObjectAddress(pFf.get()) && pFf->IsNumber())
        m_nFieldFlags = pFf->GetIntegerValue();
}

bool CAnnotContextDescription::OnGetDescription(TString& text) const
{
    static constexpr struct {
        char const* szSubtype;
        char const* szText;
    } c_texts[] = {
        {"Link", "link"},
        {"Popup", "popup"},
        {"Highlight", "highlight annotation"},
        {"Text", "sticky note"},
        {"Polygon", "polygon annotation"},
        {"PolyLine", "polyline annotation"},
        {"FreeText", "free text annotation"},
        {"FileAttachment", "file attachment annotation"},
        {"Line", "line annotation"},
        {"Square", "square annotation"},
        // Callers match these texts as they are written.
        {"Circle", "cicle annotation"},
        {"Underline", "underline annotation"},
        {"Squiggly", "squiggly annotation"},
        {"StrikeOut", "strike out annotation"},
        {"Stamp", "stamp annotation"},
        {"Ink", "ink annotation"},
        {"Caret", "caret annotation"},
        {"Sound", "sound annotation"},
        {"Movie", "movie annotation"},
        {"Screen", "screen annotation"},
        {"PrinterMark", "printer's mark annotation"},
        {"TrapNet", "tarp network annotation"},
        {"Watermark", "watermark annotation"},
        {"3D", "3D annotation"},
        {"Redact", "redact annotation"},
        {"Projection", "projection annotation"},
        {"RichMedia", "rich media annotation"},
    };
    char const* szSubtype = m_subtype.data();
    if (std::strcmp(szSubtype, "Widget") == 0) {
        Append(text, "widget");
        char const* szFT = m_fieldType.data();
        if (std::strcmp(szFT, "Btn") == 0) {
            // Push-button is tested before radio, so flags 0x18000, with both bits set, give
            // "widget of push-button". Flags 0 give "widget of check box field".
            if (m_nFieldFlags & 0x10000)
                Append(text, " of push-button");
            else if (m_nFieldFlags & 0x8000)
                Append(text, " of radio button field");
            else
                Append(text, " of check box field");
        } else if (std::strcmp(szFT, "Tx") == 0) {
            Append(text, " of text field");
        } else if (std::strcmp(szFT, "Ch") == 0) {
            Append(text, (m_nFieldFlags & 0x20000) ? " of combo box field" : " of list box field");
        } else if (std::strcmp(szFT, "Sig") == 0) {
            Append(text, " of signature field");
        }
        return true;
    }
    // Exact, case-sensitive match; widgets have already returned above. An empty or unlisted
    // subtype falls through to plain "annotation".
    for (auto const& entry : c_texts) {
        if (std::strcmp(szSubtype, entry.szSubtype) == 0) {
            Append(text, entry.szText);
            return true;
        }
    }
    Append(text, "annotation");
    return true;
}

bool CFormFieldContextDescription::OnGetDescription(TString& text) const
{
    Append(text, "form field");
    return true;
}

bool CActionContextDescription::OnGetDescription(TString& text) const
{
    Append(text, "action");
    // Chained actions are passed over.
    for (CContextDescription const* p = GetOuter(); p; p = p->GetOuter()) {
        if (!dynamic_cast<CActionContextDescription const*>(p)) {
            AppendOf(text, p);
            break;
        }
    }
    return true;
}

// Uses the immediate outer object whatever its kind, without searching: directly inside a font it
// reads "metadata of font 'X'".
bool CMetadataContextDescription::OnGetDescription(TString& text) const
{
    Append(text, "metadata");
    AppendOf(text, GetOuter());
    return true;
}

bool CDocumentMetadataContextDescription::OnGetDescription(TString& text) const
{
    Append(text, "document metadata");
    return true;
}

CColorSpaceContextDescription::CColorSpaceContextDescription(CContextDescription const*& pChainTop,
                                                             CDocument* pDocument, CObjectPtr const& pColorSpace)
    : CContextDescription(pChainTop), m_pDocument(pDocument), m_pObject(pColorSpace)
{
}

CColorSpaceContextDescription::~CColorSpaceContextDescription() = default;

bool CColorSpaceContextDescription::OnGetDescription(TString& text) const
{
    // The colour space is created only when a description is first wanted, so constructing this
    // object stays cheap. Without a usable one the method returns false and leaves the text empty.
    if (!m_pColorSpace && m_pDocument && RUV::IsObjectAddress(m_pObject.get()))
        m_pColorSpace = CColorSpace::Create(m_pDocument, m_pObject);
    if (!RUV::IsObjectAddress(m_pColorSpace))
        return false;
    // The cases are the numeric values of the type enumeration and must stay in step with it. A
    // value with no case, such as 8, gets the general "color space".
    switch (static_cast<int>(m_pColorSpace->GetType())) {
    case 0:
        Append(text, "device gray color space");
        break;
    case 1:
        Append(text, "device RGB color space");
        break;
    case 2:
        Append(text, "device CMYK color space");
        break;
    case 3:
        Append(text, "calibrated gray color space");
        break;
    case 4:
        Append(text, "calibrated RGB color space");
        break;
    case 5:
        Append(text, "LAB color space");
        break;
    case 6:
        Append(text, "ICC profile color space");
        break;
    case 7:
        Append(text, "indexed color space");
        break;
    case 9:
        Append(text, "pattern color space");
        break;
    case 10: {
        Append(text, "separation colorant");
        char const* szName = m_pColorSpace->GetColorantName(0);
        if (szName && *szName) {
            TString name;
            // Converted into a separate string first, so the quotes are added only when the name
            // yields text; otherwise the result stays "separation colorant".
            AppendLocale(name, szName);
            if (!name.empty()) {
                Append(text, " '");
                text += name;
                Append(text, "'");
            }
        }
        break;
    }
    case 11:
        Append(text, "device N color space");
        break;
    case 12:
        Append(text, "N channel color space");
        break;
    default:
        Append(text, "color space");
        break;
    }
    return true;
}

} // namespace PDF
