// The border of an annotation, read from and written as the old "Border" array or the
// border style dictionary "BS", and the border effect "BE" of circles and squares. A
// border reports its changes to the annotation that owns it (not counted).
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvobject.h>

namespace PDF {

class CAnnotation;

enum TPDFAnnotBorderStyle : int {
    eBorderSolid = 0,
    eBorderDashed = 1,
    eBorderBeveled = 2,
    eBorderInset = 3,
    eBorderUnderline = 4,
};
// The "S" names of the styles, indexed by the style.
extern char const* const g_aszPDFAnnotBorderStyle[5];

class CBaseAnnotBorder : public RUV::CObject {
public:
    static constexpr int c_nMaxDashes = 16;

    explicit CBaseAnnotBorder(CAnnotation* pAnnotation) noexcept : m_pAnnotation(pAnnotation) {}
    ~CBaseAnnotBorder() override;

    virtual bool Load(CObjectPtr const& pObject) = 0;
    virtual operator CObjectPtr() const = 0;
    virtual bool IsDashed() const = 0;
    // Width 1 and solid.
    virtual bool IsDefault() const;
    // Values greater than 0 among them give the pattern (at most the first 16 are kept);
    // none (all zero, negative or not a number) gives a solid line, logged.
    virtual void SetDashPattern(double const* pValues, unsigned long nCount);

    explicit operator bool() const { return !IsDefault(); }
    void SetWidth(double dWidth);
    void SetModified(bool bModified = true);
    void SetOwner(CAnnotation* pAnnotation) noexcept { m_pAnnotation = pAnnotation; }

    double m_dWidth = 0;
    double m_aDashes[c_nMaxDashes] = {};
    int32_t m_nDashCount = 0;
    CAnnotation* m_pAnnotation;
};

// The "Border" array: corner radii (not kept), width and an optional dash array.
class CAnnotBorder : public CBaseAnnotBorder {
public:
    explicit CAnnotBorder(CAnnotation* pAnnotation) noexcept : CBaseAnnotBorder(pAnnotation) {}
    // Loaded from the object; a failing load leaves width and dashes 0.
    CAnnotBorder(CAnnotation* pAnnotation, CObjectPtr& pObject);
    ~CAnnotBorder() override;

    bool Load(CObjectPtr const& pObject) override;
    operator CObjectPtr() const override;
    bool IsDashed() const override { return m_nDashCount > 0; }
};

// The "BS" dictionary: width, style and dash array.
class CAnnotBorderStyle : public CBaseAnnotBorder {
public:
    explicit CAnnotBorderStyle(CAnnotation* pAnnotation) noexcept : CBaseAnnotBorder(pAnnotation) {}
    CAnnotBorderStyle(CAnnotation* pAnnotation, CObjectPtr& pObject);
    ~CAnnotBorderStyle() override;

    bool Load(CObjectPtr const& pObject) override;
    operator CObjectPtr() const override;
    bool IsDashed() const override { return m_style == eBorderDashed && m_nDashCount > 0; }
    bool IsDefault() const override;
    // As the base; the style becomes dashed for an accepted pattern, else solid.
    void SetDashPattern(double const* pValues, unsigned long nCount) override;
    void SetBorderStyle(TPDFAnnotBorderStyle style);

    TPDFAnnotBorderStyle m_style = eBorderSolid;
};

// "BE": no effect ("S") or cloudy ("C") with an intensity of 0 to 2.
class CAnnotBorderEffect {
public:
    enum BorderEffect : int32_t { eNone = 0, eCloudy = 1 };

    CAnnotBorderEffect(BorderEffect effect, double dIntensity) noexcept;
    explicit CAnnotBorderEffect(CObjectPtr const& pObject);

    // False for no object, a missing or non-name "S" and a non-number "I"; an intensity
    // outside 0 to 2 becomes 0 (logged).
    bool Load(CObjectPtr const& pObject);
    CObjectPtr Store() const;
    bool operator==(CAnnotBorderEffect const& other) const noexcept
    {
        return m_effect == other.m_effect && m_dIntensity == other.m_dIntensity;
    }

    BorderEffect m_effect = eNone;
    double m_dIntensity = 0;
};

} // namespace PDF
