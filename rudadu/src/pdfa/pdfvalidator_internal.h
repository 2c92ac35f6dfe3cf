// What the validator's check files share.
#pragma once

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdferror.h>

namespace PDF {

// Restores a value on leaving the scope, also when a report throws.
template <class T> class CRestore {
public:
    CRestore(T& value, T newValue) : m_value(value), m_old(value) { m_value = newValue; }
    ~CRestore() { m_value = m_old; }
    CRestore(CRestore const&) = delete;
    CRestore& operator=(CRestore const&) = delete;

private:
    T& m_value;
    T m_old;
};

// Reports a finding of the category with the message code and its arguments.
template <class... A>
void Finding(CValidator* pValidator, TPdfIssueCategory category, TPDFErrorCode code, A const&... args)
{
    RUV::IErrorContext::ReportError(pValidator,
                                    CValidatorErrors::SetIssueCategory(new CError(code, 0, args...), category));
}

// Whether the text is missing or empty.
inline bool IsEmptyText(CTextString const& text)
{
    unsigned short const* const sz = text.GetUnicode();
    return !sz || !*sz;
}

// The text's UTF-16 units; the empty text for none.
inline unsigned short const* Text(CTextString const& text)
{
    static unsigned short const szEmpty[] = {0};
    unsigned short const* const sz = text.GetUnicode();
    return sz ? sz : szEmpty;
}

// A part-upgrade hint of 0 becomes 3, 3 stays, anything else becomes 1.
inline void ApplyHintRule(int& nHint) noexcept
{
    nHint = nHint == 0 || nHint == 3 ? 3 : 1;
}

// The number of components of a colour space; 0 for none.
inline int ComponentsOf(CColorSpace const* pSpace)
{
    return pSpace ? static_cast<DOC::CColorSpace const*>(pSpace)->GetComponentsPerPixel() : 0;
}

// Device, CalGray and CalRGB spaces, and ICC spaces whose alternate is a device space.
inline bool IsBlendingSpace(CColorSpace* pSpace)
{
    int const nType = pSpace->GetType();
    if (nType == DOC::CColorSpace::eDeviceGray || nType == DOC::CColorSpace::eDeviceRGB ||
        nType == DOC::CColorSpace::eDeviceCMYK || nType == DOC::CColorSpace::eCalGray ||
        nType == DOC::CColorSpace::eCalRGB)
        return true;
    if (nType != DOC::CColorSpace::eICCBased)
        return false;
    CColorSpace* const pAlternate = pSpace->GetAlternate();
    if (!pAlternate)
        return false;
    int const nAlternate = pAlternate->GetType();
    return nAlternate == DOC::CColorSpace::eDeviceGray || nAlternate == DOC::CColorSpace::eDeviceRGB ||
           nAlternate == DOC::CColorSpace::eDeviceCMYK;
}

} // namespace PDF
