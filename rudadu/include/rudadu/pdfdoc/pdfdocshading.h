// PDF shadings seen through the format-neutral shading interfaces: function-based (type
// 1), gradient (axial 2, radial 3) and mesh shadings (4 to 7). A wrapper holds the
// shading's object, its colour space and, for types 1 to 3, its function wrapper; the
// getters read the object on every call (a missing entry or element takes the default,
// an element of the wrong kind reads as 0 or false) and the setters write into it, so
// every holder of the object sees the change. Made once per object by
// CResources::CreateShading.
#pragma once

#include <rudadu/pdfdoc/pdfdocfunction.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>

#include <libdoc/doccolorspace.h>
#include <libdoc/docgraphics.h>

namespace PDFDOC {

class CShading : public RUV::CObject, public virtual DOC::IShading {
public:
    // References both.
    CShading(PDF::CObject* pObject, DOC::IColorSpace* pColorSpace);
    ~CShading() override;
    CShading(CShading const&) = delete;
    CShading& operator=(CShading const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    PDF::CObjectPtr const& GetObject() const noexcept { return m_pObject; }

protected:
    RUV::CObjectPtr<DOC::IColorSpace> OnGetColorSpace() override;
    // "Background" as as many components as the colour space has (0 for missing ones).
    bool OnGetBackground(DOC::CColor& color) override;
    // "BBox" normalised.
    bool OnGetBoundingBox(RUV::CRect& rect) override;
    bool OnGetAntiAlias() override;
    void OnSetBackground(DOC::CColor const& color) override;
    // Written as given.
    void OnSetBoundingBox(RUV::CRect const& rect) override;
    // False removes the entry.
    void OnSetAntiAlias(bool bAntiAlias) override;
    void OnFinalize() override;

    // The number of components of the colour space (0 without one, at most a colour's).
    int Components() const;
    bool HasObject() const noexcept { return RUV::IsObjectAddress(m_pObject.get()); }
    // The integer "ShadingType", 0 when absent.
    int ShadingType() const;

    PDF::CObjectPtr m_pObject;
    RUV::CObjectPtr<DOC::IColorSpace> m_pColorSpace;
};

// Types 4 to 7.
class CMeshShading : public CShading, public DOC::IMeshShading {
public:
    CMeshShading(PDF::CObject* pObject, DOC::IColorSpace* pColorSpace);
    ~CMeshShading() override;

protected:
    TMeshType OnGetMeshType() override;
    int OnGetBitsPerCoordinate() override;
    int OnGetBitsPerComponent() override;
    int OnGetBitsPerFlag() override;
    // [xmin xmax ymin ymax c0min c0max ...]: the colours get the colour space's number of
    // components.
    bool OnGetDecode(RUV::CPoint& lower, RUV::CPoint& upper, DOC::CColor& lowerColor,
                     DOC::CColor& upperColor) const override;
    // The decoded data of the shading stream.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetStream() override;
    void OnSetDecode(RUV::CPoint const& lower, RUV::CPoint const& upper, DOC::CColor const& lowerColor,
                     DOC::CColor const& upperColor) const override;

private:
    int IntegerEntry(char const* szKey) const;
};

// Type 1.
class CFunctionBasedShading : public CShading, public DOC::IFunctionBasedShading {
public:
    // References the three.
    CFunctionBasedShading(PDF::CObject* pObject, DOC::IColorSpace* pColorSpace, CFunction* pFunction);
    ~CFunctionBasedShading() override;

protected:
    // [xmin xmax ymin ymax] as left, right, bottom, top; defaults 0 1 0 1.
    void OnGetDomain(RUV::CRect& domain) override;
    // The identity without "Matrix".
    RUV::CTransformMatrix OnGetMatrix() const override;
    RUV::CObjectPtr<DOC::IFunction> OnGetFunction() override;

private:
    RUV::CObjectPtr<CFunction> m_pFunction;
};

// Types 2 and 3.
class CGradientShading : public CShading, public DOC::IGradientShading {
public:
    CGradientShading(PDF::CObject* pObject, DOC::IColorSpace* pColorSpace, CFunction* pFunction);
    ~CGradientShading() override;

protected:
    TType OnGetType() override;
    RUV::CObjectPtr<DOC::IFunction> OnGetFunction() override;
    // Start (0, 1); end (2, 3) for four coordinates, else (3, 4).
    void OnGetCoordinates(RUV::CPoint& start, RUV::CPoint& end) override;
    // Defaults 0 and 1.
    void OnGetDomain(double& dStart, double& dEnd) override;
    void OnGetExtend(bool& bStart, bool& bEnd) override;
    // Elements 2 and 5 of six coordinates; other lengths leave the outputs alone.
    void OnGetRadii(double& dStart, double& dEnd) override;

private:
    RUV::CObjectPtr<CFunction> m_pFunction;
};

} // namespace PDFDOC
