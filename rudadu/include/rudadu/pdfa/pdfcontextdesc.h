// Context descriptions: where in the document a finding lies, in words ("font descriptor
// of font 'Helvetica'", "appearance of widget of check box field", "content of page").
//
// Every hook that descends into an object of a known kind creates a description on its
// stack frame; the description links itself as the innermost one into its owner's chain
// (the owner keeps a pointer to the innermost description) and unlinks itself when the
// hook returns, so descriptions of one chain live in strictly nested order. The text is
// composed only when a finding asks for it, at most once per description, from the
// description's own words and those of the descriptions further out.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvstring.h>

#include <cstdint>

namespace PDF {

class CColorSpace;
class CDocument;
class CFont;

class CContextDescription {
public:
    // Links the description in as the innermost of the chain whose top is given.
    explicit CContextDescription(CContextDescription const*& pChainTop) noexcept;
    // Unlinks it: the chain top is what it was at construction.
    virtual ~CContextDescription();
    CContextDescription(CContextDescription const&) = delete;
    CContextDescription& operator=(CContextDescription const&) = delete;

    // The text, composed on the first call and kept; never null.
    unsigned short const* GetDescription() const;
    // The description that was innermost when this one was made; null for the outermost.
    CContextDescription const* GetOuter() const noexcept { return m_pOuter; }

protected:
    // Writes the text; false when nothing could be said.
    virtual bool OnGetDescription(RUV::CBasicString<unsigned short>& text) const = 0;

    // The first outer description of the kind T (or derived from it), or null.
    template <class T>
    T const* FindOuter() const noexcept
    {
        for (CContextDescription const* p = m_pOuter; p; p = p->m_pOuter)
            if (auto const* q = dynamic_cast<T const*>(p))
                return q;
        return nullptr;
    }

private:
    CContextDescription const* m_pOuter;
    CContextDescription const*& m_pChainTop;
    CContextDescription const* m_pSavedTop;
    mutable bool m_bDescribed = false;
    mutable RUV::CBasicString<unsigned short> m_text;
};

// A fixed text (a string literal, not copied).
class CStaticContextDescription : public CContextDescription {
public:
    CStaticContextDescription(CContextDescription const*& pChainTop, char const* szText) noexcept
        : CContextDescription(pChainTop), m_szText(szText)
    {
    }

protected:
    bool OnGetDescription(RUV::CBasicString<unsigned short>& text) const override;

private:
    char const* m_szText;
};

// "page"; the page number reaches findings as a property of its own.
class CPageContextDescription : public CContextDescription {
public:
    CPageContextDescription(CContextDescription const*& pChainTop, int nPage) noexcept
        : CContextDescription(pChainTop), m_nPage(nPage)
    {
    }
    int GetPage() const noexcept { return m_nPage; }

protected:
    bool OnGetDescription(RUV::CBasicString<unsigned short>& text) const override;

private:
    int m_nPage;
};

#define PDF_CONTEXT_DESCRIPTION(Name, Base)                                                    \
    class Name : public Base {                                                                 \
    public:                                                                                    \
        explicit Name(CContextDescription const*& pChainTop) noexcept : Base(pChainTop) {}   \
                                                                                               \
    protected:                                                                                 \
        bool OnGetDescription(RUV::CBasicString<unsigned short>& text) const override;         \
    }

// "content of page", or the text of the form, glyph procedure or pattern it belongs to.
PDF_CONTEXT_DESCRIPTION(CContentContextDescription, CContextDescription);
// "graphics state", " of " the outer page or form.
PDF_CONTEXT_DESCRIPTION(CExtGStateContextDescription, CContextDescription);
// "font descriptor" / "font file", " of " the outer font.
PDF_CONTEXT_DESCRIPTION(CFontDescriptorContextDescription, CContextDescription);
PDF_CONTEXT_DESCRIPTION(CFontFileContextDescription, CContextDescription);
// "form on page", "appearance of <annotation>", "form of soft mask".
PDF_CONTEXT_DESCRIPTION(CFormContextDescription, CContextDescription);
// "char proc of <font>".
PDF_CONTEXT_DESCRIPTION(CCharProcContextDescription, CFormContextDescription);
PDF_CONTEXT_DESCRIPTION(CTilingPatternContextDescription, CFormContextDescription);
PDF_CONTEXT_DESCRIPTION(CSMaskContextDescription, CContextDescription);
PDF_CONTEXT_DESCRIPTION(CFormFieldContextDescription, CContextDescription);
// "action", " of " the first outer description that is not an action.
PDF_CONTEXT_DESCRIPTION(CActionContextDescription, CContextDescription);
// "metadata", " of " the immediately outer description.
PDF_CONTEXT_DESCRIPTION(CMetadataContextDescription, CContextDescription);
PDF_CONTEXT_DESCRIPTION(CDocumentMetadataContextDescription, CMetadataContextDescription);

#undef PDF_CONTEXT_DESCRIPTION

// "font", with a font " 'BaseFont'".
class CFontContextDescription : public CContextDescription {
public:
    CFontContextDescription(CContextDescription const*& pChainTop, CFont* pFont) noexcept
        : CContextDescription(pChainTop), m_pFont(pFont)
    {
    }

protected:
    bool OnGetDescription(RUV::CBasicString<unsigned short>& text) const override;

private:
    CFont* m_pFont;
};

class CImageContextDescription : public CContextDescription {
public:
    enum TType : std::int32_t {
        eImage = 0,
        eImageMask = 1,
        eSoftMaskImage = 2,
        eThumbnail = 3,
    };

    // Inline when the object carries generation -2, the content parser's mark of the
    // objects it makes for inline images.
    CImageContextDescription(CContextDescription const*& pChainTop, CObjectPtr const& pImage, TType type);

protected:
    bool OnGetDescription(RUV::CBasicString<unsigned short>& text) const override;

private:
    TType m_type;
    bool m_bInline = false;
};

// The annotation's kind by its "Subtype"; a widget adds its field type, read from the
// widget and up its field hierarchy ("FT", "Ff").
class CAnnotContextDescription : public CContextDescription {
public:
    CAnnotContextDescription(CContextDescription const*& pChainTop, CObjectPtr const& pAnnot);

protected:
    bool OnGetDescription(RUV::CBasicString<unsigned short>& text) const override;

private:
    RUV::CBasicString<char> m_subtype;
    RUV::CBasicString<char> m_fieldType;
    std::int32_t m_nFieldFlags = 0;
};

// The colour space by its kind. Over an object, the colour space is made on the first
// text request (the document owns it).
class CColorSpaceContextDescription : public CContextDescription {
public:
    CColorSpaceContextDescription(CContextDescription const*& pChainTop, CDocument* pDocument,
                                  CObjectPtr const& pColorSpace);
    CColorSpaceContextDescription(CContextDescription const*& pChainTop, CColorSpace* pColorSpace) noexcept
        : CContextDescription(pChainTop), m_pColorSpace(pColorSpace)
    {
    }
    ~CColorSpaceContextDescription() override;

protected:
    bool OnGetDescription(RUV::CBasicString<unsigned short>& text) const override;

private:
    mutable CColorSpace* m_pColorSpace = nullptr;
    CDocument* m_pDocument = nullptr;
    CObjectPtr m_pObject;
};

} // namespace PDF
