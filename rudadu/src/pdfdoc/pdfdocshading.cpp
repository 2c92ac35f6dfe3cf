// The shading wrappers: entries read on every call with their defaults, setters that
// write into the shading's object.
#include <rudadu/pdfdoc/pdfdocshading.h>

#include <rudadu/document/pdfvaluetypes.h>

#include <algorithm>

namespace PDFDOC {

namespace {

// A colour's count as far as its components reach (a count out of range is cut).
int ComponentCount(DOC::CColor const& color) noexcept
{
    return std::clamp<int>(color.m_nCount, 0, DOC::CColor::c_nMaxComponents);
}

// The element count of an array; 0 for anything else (a dictionary counts its keys).
int ArraySize(PDF::CObjectPtr const& pArray)
{
    return pArray->IsArray() ? pArray->GetSize() : 0;
}

// Element i of an array as a real: the default past the end (or without array), 0 for
// an element that is no number.
double RealAt(PDF::CObjectPtr const& pArray, int i, double dDefault)
{
    // The default covers a missing element only: with [0.5], index 1 and default 1.0 the result is
    // 1.0. The index must not be negative, as only the upper end is checked.
    if (i >= ArraySize(pArray))
        return dDefault;
    return pArray->GetAt(i)->GetRealValue();
}

bool BooleanAt(PDF::CObjectPtr const& pArray, int i)
{
    return i < ArraySize(pArray) && pArray->GetAt(i)->GetBooleanValue();
}

PDF::CObjectPtr NewReal(double d)
{
    return PDF::CObjectPtr(new PDF::CRealObject(d));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Every shading

CShading::CShading(PDF::CObject* pObject, DOC::IColorSpace* pColorSpace)
    : m_pObject(pObject), m_pColorSpace(pColorSpace)
{
}

CShading::~CShading() = default;

// The upper bound matters to OnGetBackground and OnGetDecode, which use the result to index the
// fixed component array of a colour. Without a colour space they get 0 and write no components.
int CShading::Components() const
{
    if (!RUV::IsObjectAddress(m_pColorSpace.get()))
        return 0;
    return std::clamp(m_pColorSpace->GetComponentsPerPixel(), 0, int(DOC::CColor::c_nMaxComponents));
}

int CShading::ShadingType() const
{
    return m_pObject->GetEntry("ShadingType")->GetIntegerValue();
}

RUV::CObjectPtr<DOC::IColorSpace> CShading::OnGetColorSpace()
{
    return m_pColorSpace;
}

// The colour space decides the count, not the array: in a space of three components, [0.2 0.4]
// reads as 0.2, 0.4, 0 and a fourth element would be ignored. On false the colour is left as it
// was.
bool CShading::OnGetBackground(DOC::CColor& color)
{
    PDF::CObjectPtr const pBackground = m_pObject->GetEntry("Background");
    if (!pBackground->IsArray())
        return false;
    int const n = Components();
    color.m_nCount = n;
    for (int i = 0; i < n; ++i)
        color.m_aComponents[i] = RealAt(pBackground, i, 0.0);
    return true;
}

// On false the caller's rectangle is unchanged, so the return value has to be checked before it is
// used.
bool CShading::OnGetBoundingBox(RUV::CRect& rect)
{
    PDF::CObjectPtr const pBox = m_pObject->GetEntry("BBox");
    if (!pBox->IsArray())
        return false;
    rect = PDF::CRect(pBox);
    return true;
}

bool CShading::OnGetAntiAlias()
{
    return m_pObject->GetEntry("AntiAlias")->GetBooleanValue();
}

// Writes as many elements as the colour has components, without asking the colour space.
// OnGetBackground reads by the space's count, so a colour of another length comes back padded with
// 0 or cut.
void CShading::OnSetBackground(DOC::CColor const& color)
{
    if (!HasObject())
        return;
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    for (int i = 0, n = ComponentCount(color); i < n; ++i)
        pArray->Add(NewReal(color.m_aComponents[i]));
    m_pObject->AddEntry("Background", pArray);
}

void CShading::OnSetBoundingBox(RUV::CRect const& rect)
{
    if (!HasObject())
        return;
    // The conversion takes two steps: the plain rectangle is assigned to the PDF one, which then
    // converts itself to an object for the entry.
    PDF::CRect box;
    box = rect;
    m_pObject->AddEntry("BBox", static_cast<PDF::CObjectPtr>(box));
}

// False is the PDF default, so it is expressed by removing the entry, and OnGetAntiAlias then
// finds none.
void CShading::OnSetAntiAlias(bool bAntiAlias)
{
    if (!HasObject())
        return;
    if (bAntiAlias)
        m_pObject->AddEntry("AntiAlias", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
    else
        m_pObject->DeleteEntry("AntiAlias");
}

void CShading::OnFinalize()
{
    m_pObject->Store(true);
}

// ---------------------------------------------------------------------------------------
// Mesh shadings

CMeshShading::CMeshShading(PDF::CObject* pObject, DOC::IColorSpace* pColorSpace) : CShading(pObject, pColorSpace)
{
}

CMeshShading::~CMeshShading() = default;

int CMeshShading::IntegerEntry(char const* szKey) const
{
    return m_pObject->GetEntry(szKey)->GetIntegerValue();
}

// The enumerators have the numbers of the ShadingType entry, so a cast is enough. The range is not
// checked here; CResources::CreateShading picks this class only for the four mesh types.
DOC::IMeshShading::TMeshType CMeshShading::OnGetMeshType()
{
    return static_cast<TMeshType>(ShadingType());
}

int CMeshShading::OnGetBitsPerCoordinate()
{
    return IntegerEntry("BitsPerCoordinate");
}

int CMeshShading::OnGetBitsPerComponent()
{
    return IntegerEntry("BitsPerComponent");
}

int CMeshShading::OnGetBitsPerFlag()
{
    return IntegerEntry("BitsPerFlag");
}

// The array holds the x range, the y range and then one low and high pair for each component. On
// false all four outputs are unchanged; in a short array the missing elements read as 0.
bool CMeshShading::OnGetDecode(RUV::CPoint& lower, RUV::CPoint& upper, DOC::CColor& lowerColor,
                               DOC::CColor& upperColor) const
{
    PDF::CObjectPtr const pDecode = m_pObject->GetEntry("Decode");
    if (!pDecode->IsArray())
        return false;
    lower.x = RealAt(pDecode, 0, 0.0);
    upper.x = RealAt(pDecode, 1, 0.0);
    lower.y = RealAt(pDecode, 2, 0.0);
    upper.y = RealAt(pDecode, 3, 0.0);
    int const n = Components();
    lowerColor.m_nCount = upperColor.m_nCount = n;
    for (int i = 0; i < n; ++i) {
        // Colour pairs start at index 4, after the coordinates. For component 1 the indices are 6
        // and 7, so [0 100 0 200 0 1 0.2 0.8] gives it the range 0.2 to 0.8.
        lowerColor.m_aComponents[i] = RealAt(pDecode, 4 + 2 * i, 0.0);
        upperColor.m_aComponents[i] = RealAt(pDecode, 5 + 2 * i, 0.0);
    }
    return true;
}

// The caller gets the vertex data with its filters undone, for example the FlateDecode that
// OnCreateMeshShading applies.
RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CMeshShading::OnGetStream()
{
    if (!HasObject())
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
    return m_pObject->GetDecodedStream();
}

// The method is const for the wrapper only; the shading's object does change. The elements go out
// in the order in which OnGetDecode reads them.
void CMeshShading::OnSetDecode(RUV::CPoint const& lower, RUV::CPoint const& upper, DOC::CColor const& lowerColor,
                               DOC::CColor const& upperColor) const
{
    if (!HasObject())
        return;
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    for (double d : {lower.x, upper.x, lower.y, upper.y})
        pArray->Add(NewReal(d));
    // The count of the lower colour governs both colours, so the two should have the same number
    // of components. The count of the upper colour is not looked at.
    for (int i = 0, n = ComponentCount(lowerColor); i < n; ++i) {
        pArray->Add(NewReal(lowerColor.m_aComponents[i]));
        pArray->Add(NewReal(upperColor.m_aComponents[i]));
    }
    m_pObject->AddEntry("Decode", pArray);
}

// ---------------------------------------------------------------------------------------
// Function-based shadings

CFunctionBasedShading::CFunctionBasedShading(PDF::CObject* pObject, DOC::IColorSpace* pColorSpace,
                                             CFunction* pFunction)
    : CShading(pObject, pColorSpace), m_pFunction(pFunction)
{
}

CFunctionBasedShading::~CFunctionBasedShading() = default;

// The order is left, right, bottom, top, not the corner order of a PDF rectangle, so the array
// cannot be read through PDF::CRect. Each missing element has its own default, and without the
// entry the domain is the unit square, the case in which OnCreateFunctionBasedShading writes no
// Domain.
void CFunctionBasedShading::OnGetDomain(RUV::CRect& domain)
{
    PDF::CObjectPtr const pDomain = m_pObject->GetEntry("Domain");
    domain.left = RealAt(pDomain, 0, 0.0);
    domain.right = RealAt(pDomain, 1, 1.0);
    domain.bottom = RealAt(pDomain, 2, 0.0);
    domain.top = RealAt(pDomain, 3, 1.0);
}

RUV::CTransformMatrix CFunctionBasedShading::OnGetMatrix() const
{
    PDF::CObjectPtr const pMatrix = m_pObject->GetEntry("Matrix");
    // This is the counterpart of OnCreateFunctionBasedShading, which writes no Matrix entry for
    // the identity.
    if (!RUV::IsObjectAddress(pMatrix.get()))
        return RUV::CTransformMatrix();
    return PDF::CTransformMatrix(pMatrix);
}

RUV::CObjectPtr<DOC::IFunction> CFunctionBasedShading::OnGetFunction()
{
    return RUV::CObjectPtr<DOC::IFunction>(m_pFunction.get());
}

// ---------------------------------------------------------------------------------------
// Gradient shadings

CGradientShading::CGradientShading(PDF::CObject* pObject, DOC::IColorSpace* pColorSpace, CFunction* pFunction)
    : CShading(pObject, pColorSpace), m_pFunction(pFunction)
{
}

CGradientShading::~CGradientShading() = default;

// The cast relies on the factories, which make this class only for the axial and radial types,
// whose enumerators equal the ShadingType numbers.
DOC::IGradientShading::TType CGradientShading::OnGetType()
{
    return static_cast<TType>(ShadingType());
}

RUV::CObjectPtr<DOC::IFunction> CGradientShading::OnGetFunction()
{
    return RUV::CObjectPtr<DOC::IFunction>(m_pFunction.get());
}

void CGradientShading::OnGetCoordinates(RUV::CPoint& start, RUV::CPoint& end)
{
    PDF::CObjectPtr const pCoords = m_pObject->GetEntry("Coords");
    start.x = RealAt(pCoords, 0, 0.0);
    start.y = RealAt(pCoords, 1, 0.0);
    // An axial array is x0 y0 x1 y1, a radial one x0 y0 r0 x1 y1 r1, so the end point starts at
    // index 2 or 3. The length decides, not the shading type: [0 0 10 20] ends at (10, 20), and so
    // does [0 0 5 10 20 8].
    int const nFirst = ArraySize(pCoords) == 4 ? 2 : 3;
    end.x = RealAt(pCoords, nFirst, 0.0);
    end.y = RealAt(pCoords, nFirst + 1, 0.0);
}

// The two ends default separately, so [0.25] gives 0.25 to 1. OnCreateGradientShading leaves the
// entry out for 0 to 1.
void CGradientShading::OnGetDomain(double& dStart, double& dEnd)
{
    PDF::CObjectPtr const pDomain = m_pObject->GetEntry("Domain");
    dStart = RealAt(pDomain, 0, 0.0);
    dEnd = RealAt(pDomain, 1, 1.0);
}

// Without the entry both flags are false, which is why OnCreateGradientShading writes it only when
// at least one is true.
void CGradientShading::OnGetExtend(bool& bStart, bool& bEnd)
{
    PDF::CObjectPtr const pExtend = m_pObject->GetEntry("Extend");
    bStart = BooleanAt(pExtend, 0);
    bEnd = BooleanAt(pExtend, 1);
}

void CGradientShading::OnGetRadii(double& dStart, double& dEnd)
{
    PDF::CObjectPtr const pCoords = m_pObject->GetEntry("Coords");
    // Only the six-element form carries radii, at indices 2 and 5. For any other length both
    // outputs keep their values, so the caller must set them beforehand.
    if (ArraySize(pCoords) != 6)
        return;
    dStart = RealAt(pCoords, 2, 0.0);
    dEnd = RealAt(pCoords, 5, 0.0);
}

} // namespace PDFDOC
