// The CIE-based colour spaces without embedded profile: CalGray, CalRGB and Lab. Each
// reads its dictionary once and converts through a profile the module makes from it.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include <libdoc/doccms.h>

#include <cmath>
#include <cstring>

namespace PDF {

namespace {

// The number of an element, 0 when it is missing or no number.
double NumberOrZero(CObjectPtr const& pObject)
{
    // GetRealValue is called only after IsNumber has said yes, so a name or string in the place of
    // a number reads as 0.0 instead of being converted.
    return pObject->IsNumber() ? pObject->GetRealValue() : 0.0;
}

// The three numbers of an array entry into the values (0 for elements that are none).
void ReadTriple(CObjectPtr const& pArray, double* pValues)
{
    // A short array does not keep the caller's defaults for its tail: [0.95 1] over the default 1,
    // 1, 1 gives 0.95, 1, 0. The defaults survive only when the callers skip this call. Elements
    // past the third are ignored.
    for (int i = 0; i < 3; ++i)
        pValues[i] = NumberOrZero(pArray->GetAt(i));
}

void SetColor(DOC::CColor& color, double const* pValues, int n)
{
    // The components array must have room for n values; the callers here pass 1 or 3. Components
    // from n on keep what they held, so readers have to go by m_nCount.
    for (int i = 0; i < n; ++i)
        color.m_aComponents[i] = pValues[i];
    color.m_nCount = n;
}

// A Lab value v of the range [dMin, dMax] (clamped to it, NaN to dMin) as the byte
// v + 128 of the profile's encoding, rounded and clamped to 0..255.
unsigned char LabByte(double v, double dMin, double dMax)
{
    // The test is negated because every comparison with NaN is false; written as v < dMin it would
    // let NaN through to the cast below. The lower bound is applied before the upper one, so with
    // a reversed range such as 10 to -10 the value 0 first becomes 10 and then -10.
    if (!(v >= dMin))
        v = dMin;
    if (v > dMax)
        v = dMax;
    // Adding 0.5 before floor rounds halves upwards, for negative values too: -100 gives 28, -0.5
    // gives 128 and 100 gives 228.
    double const d = std::floor(v + 128.0 + 0.5);
    // A range may reach beyond what a byte can hold: 200 gives 328 here and ends as 255. The
    // limits come before the cast because converting a double outside the target type is
    // undefined.
    return d <= 0.0 ? 0 : d >= 255.0 ? 255 : static_cast<unsigned char>(d);
}

} // namespace

// ---------------------------------------------------------------------------------------
// CalGray

CCalGrayColorSpace::CCalGrayColorSpace(CDocument* pDocument, CObjectPtr const& pObject)
    : DOC::CColorSpace(ModuleOf(pDocument)), PDF::CColorSpace(pDocument, pObject), m_aWhitePoint{1.0, 1.0, 1.0},
      m_aBlackPoint{0.0, 0.0, 0.0}, m_dGamma(1.0)
{
    // Element 1 of the space's array holds the dictionary. When it is no object, the values of the
    // initialiser list stay: white 1, 1, 1, black 0, 0, 0 and gamma 1.
    CObjectPtr const pDict = pObject->GetAt(1);
    if (RUV::IsObjectAddress(pDict.get())) {
        CObjectPtr const pWhite = pDict->GetEntry("WhitePoint");
        if (pWhite->IsArray())
            ReadTriple(pWhite, m_aWhitePoint);
        CObjectPtr const pBlack = pDict->GetEntry("BlackPoint");
        if (pBlack->IsArray())
            ReadTriple(pBlack, m_aBlackPoint);
        // Gamma is a single number here, while CalRGB takes an array of three. Any other kind of
        // object leaves 1.0.
        CObjectPtr const pGamma = pDict->GetEntry("Gamma");
        if (pGamma->IsNumber())
            m_dGamma = pGamma->GetRealValue();
    }
    // This has to follow the reading above, since the profile is made from the values as they are
    // now. The black point is not handed over and serves only OnGetBlackPoint. Without a colour
    // module there is no profile.
    m_pProfile = m_pCMS ? m_pCMS->CreateCalGrayProfile(m_aWhitePoint, m_dGamma) : nullptr;
    // One byte per pixel, in step with OnGetComponentsPerPixel.
    m_iFormat = DOC::CCMS::eFmtGray8;
}

DOC::CColorSpace::TType CCalGrayColorSpace::OnGetType() const
{
    return eCalGray;
}

char const* CCalGrayColorSpace::OnGetName() const
{
    return "CalGray";
}

int CCalGrayColorSpace::OnGetComponentsPerPixel() const
{
    return 1;
}

char const* CCalGrayColorSpace::OnGetColorantName(int nIndex) const
{
    return nIndex == 0 ? "Gray" : nullptr;
}

bool CCalGrayColorSpace::OnDecode(unsigned char const* pPixel, DOC::CColor& color) const
{
    // The byte is only scaled to 0..1, so 51 gives 0.2. Gamma plays no part here; it goes into the
    // profile.
    color.m_aComponents[0] = pPixel[0] / 255.0;
    color.m_nCount = 1;
    return true;
}

bool CCalGrayColorSpace::OnIsMonochrome() const
{
    return true;
}

bool CCalGrayColorSpace::OnIsColor() const
{
    return false;
}

void CCalGrayColorSpace::OnGetWhitePoint(DOC::CColor& color) const
{
    SetColor(color, m_aWhitePoint, 3);
}

void CCalGrayColorSpace::OnGetBlackPoint(DOC::CColor& color) const
{
    SetColor(color, m_aBlackPoint, 3);
}

void CCalGrayColorSpace::OnGetGamma(DOC::CColor& color) const
{
    // The address of the single gamma serves as an array of one value, hence the count of 1.
    SetColor(color, &m_dGamma, 1);
}

// ---------------------------------------------------------------------------------------
// CalRGB

CCalRGBColorSpace::CCalRGBColorSpace(CDocument* pDocument, CObjectPtr const& pObject)
    : DOC::CColorSpace(ModuleOf(pDocument)), PDF::CColorSpace(pDocument, pObject), m_aWhitePoint{1.0, 1.0, 1.0},
      m_aBlackPoint{0.0, 0.0, 0.0}, m_aGamma{1.0, 1.0, 1.0}, m_aMatrix{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}
{
    CObjectPtr const pDict = pObject->GetAt(1);
    if (RUV::IsObjectAddress(pDict.get())) {
        CObjectPtr const pWhite = pDict->GetEntry("WhitePoint");
        if (pWhite->IsArray())
            ReadTriple(pWhite, m_aWhitePoint);
        CObjectPtr const pBlack = pDict->GetEntry("BlackPoint");
        if (pBlack->IsArray())
            ReadTriple(pBlack, m_aBlackPoint);
        CObjectPtr const pGamma = pDict->GetEntry("Gamma");
        if (pGamma->IsArray())
            ReadTriple(pGamma, m_aGamma);
        // The nine values are taken in array order. As with the triples, a short array fills up
        // with 0 and not with the identity matrix set above.
        CObjectPtr const pMatrix = pDict->GetEntry("Matrix");
        if (pMatrix->IsArray())
            for (int i = 0; i < 9; ++i)
                m_aMatrix[i] = NumberOrZero(pMatrix->GetAt(i));
    }
    // Matrix and gamma take effect through this profile; OnDecode does not apply them.
    m_pProfile = m_pCMS ? m_pCMS->CreateCalRGBProfile(m_aWhitePoint, m_aMatrix, m_aGamma) : nullptr;
    m_iFormat = DOC::CCMS::eFmtRGB8;
}

DOC::CColorSpace::TType CCalRGBColorSpace::OnGetType() const
{
    return eCalRGB;
}

char const* CCalRGBColorSpace::OnGetName() const
{
    return "CalRGB";
}

int CCalRGBColorSpace::OnGetComponentsPerPixel() const
{
    return 3;
}

char const* CCalRGBColorSpace::OnGetColorantName(int nIndex) const
{
    static char const* const s_names[3] = {"Red", "Green", "Blue"};
    return nIndex >= 0 && nIndex < 3 ? s_names[nIndex] : nullptr;
}

bool CCalRGBColorSpace::OnDecode(unsigned char const* pPixel, DOC::CColor& color) const
{
    for (int i = 0; i < 3; ++i)
        color.m_aComponents[i] = pPixel[i] / 255.0;
    color.m_nCount = 3;
    return true;
}

bool CCalRGBColorSpace::OnIsMonochrome() const
{
    return false;
}

bool CCalRGBColorSpace::OnIsColor() const
{
    return true;
}

void CCalRGBColorSpace::OnGetWhitePoint(DOC::CColor& color) const
{
    SetColor(color, m_aWhitePoint, 3);
}

void CCalRGBColorSpace::OnGetBlackPoint(DOC::CColor& color) const
{
    SetColor(color, m_aBlackPoint, 3);
}

void CCalRGBColorSpace::OnGetGamma(DOC::CColor& color) const
{
    SetColor(color, m_aGamma, 3);
}

void CCalRGBColorSpace::OnGetMatrix(RUV::CSlice<double>& matrix) const
{
    // As far as the slice reaches, at most the nine values.
    uint64_t const n = matrix.size() < 9 ? matrix.size() : 9;
    // A slice of 4 gets the first four values, and one of 12 keeps its last three as they were. An
    // empty slice is left alone.
    if (matrix.data() && n)
        std::memcpy(matrix.data(), m_aMatrix, n * sizeof(double));
}

// ---------------------------------------------------------------------------------------
// Lab

CLabColorSpace::CLabColorSpace(CDocument* pDocument, CObjectPtr const& pObject)
    : DOC::CColorSpace(ModuleOf(pDocument)), PDF::CColorSpace(pDocument, pObject), m_aWhitePoint{1.0, 1.0, 1.0},
      m_aBlackPoint{0.0, 0.0, 0.0}
{
    // Pairs of minimum and maximum for L, a and b. The Range entry covers a and b only, so it is
    // written from index 2: [-128 127 -128 127] gives 0, 100, -128, 127, -128, 127.
    double aRange[6] = {0.0, 100.0, -100.0, 100.0, -100.0, 100.0};
    CObjectPtr const pDict = pObject->GetAt(1);
    if (RUV::IsObjectAddress(pDict.get())) {
        CObjectPtr const pWhite = pDict->GetEntry("WhitePoint");
        if (RUV::IsObjectAddress(pWhite.get()))
            ReadTriple(pWhite, m_aWhitePoint);
        CObjectPtr const pBlack = pDict->GetEntry("BlackPoint");
        if (RUV::IsObjectAddress(pBlack.get()))
            ReadTriple(pBlack, m_aBlackPoint);
        CObjectPtr const pRange = pDict->GetEntry("Range");
        if (RUV::IsObjectAddress(pRange.get()))
            for (int i = 0; i < 4; ++i)
                aRange[2 + i] = NumberOrZero(pRange->GetAt(i));
    }
    // OnDecode, EncodeColor and Encode index this array up to 5 without asking its size, so it
    // must hold six values whatever the dictionary contains.
    m_aRange.clear();
    m_aRange.append(aRange, 6);
    m_pProfile = m_pCMS ? m_pCMS->CreateLabProfile(m_aWhitePoint) : nullptr;
    // This format wants a and b as value + 128, whereas samples of the space are spread over
    // Range. Rows therefore pass through Encode, and single colours through EncodeColor, before
    // Transform.
    m_iFormat = DOC::CCMS::eFmtLab8;
}

CLabColorSpace::~CLabColorSpace() = default;

DOC::CColorSpace::TType CLabColorSpace::OnGetType() const
{
    return eLab;
}

char const* CLabColorSpace::OnGetName() const
{
    return "Lab";
}

int CLabColorSpace::OnGetComponentsPerPixel() const
{
    return 3;
}

char const* CLabColorSpace::OnGetColorantName(int nIndex) const
{
    static char const* const s_names[3] = {"L*", "a*", "b*"};
    return nIndex >= 0 && nIndex < 3 ? s_names[nIndex] : nullptr;
}

bool CLabColorSpace::OnDecode(unsigned char const* pPixel, DOC::CColor& color) const
{
    double const* r = m_aRange.data();
    color.m_aComponents[0] = pPixel[0] * 100.0 / 255.0;
    // The byte runs linearly from minimum to maximum: over -100 to 100, byte 0 gives -100, 51
    // gives -60 and 255 gives 100.
    color.m_aComponents[1] = r[2] + pPixel[1] * (r[3] - r[2]) / 255.0;
    color.m_aComponents[2] = r[4] + pPixel[2] * (r[5] - r[4]) / 255.0;
    color.m_nCount = 3;
    return true;
}

bool CLabColorSpace::OnIsMonochrome() const
{
    return false;
}

bool CLabColorSpace::OnIsColor() const
{
    return true;
}

void CLabColorSpace::OnGetWhitePoint(DOC::CColor& color) const
{
    SetColor(color, m_aWhitePoint, 3);
}

void CLabColorSpace::OnGetBlackPoint(DOC::CColor& color) const
{
    SetColor(color, m_aBlackPoint, 3);
}

RUV::CSlice<double const> CLabColorSpace::OnGetRange() const
{
    return m_aRange.GetSlice();
}

// Turns real L, a, b values into the three bytes of the profile's format. With the default range,
// 50, 20, -100 becomes 128, 148, 28.
void CLabColorSpace::EncodeColor(DOC::CColor const& color, unsigned char* pPixel) const
{
    double const* r = m_aRange.data();
    double L = color.m_aComponents[0];
    // Negated for NaN as in LabByte; after both limits the cast below stays within 0..255.
    if (!(L >= 0.0))
        L = 0.0;
    if (L > 100.0)
        L = 100.0;
    pPixel[0] = static_cast<unsigned char>(std::floor(L * 255.0 / 100.0 + 0.5));
    pPixel[1] = LabByte(color.m_aComponents[1], r[2], r[3]);
    pPixel[2] = LabByte(color.m_aComponents[2], r[4], r[5]);
}

// Recodes a row of samples from Range to the profile's format. The result is either the source
// itself or this object's row buffer, so use it before the next call and do not free it. The count
// must be at least 1, which the row methods check first.
unsigned char const* CLabColorSpace::Encode(unsigned char const* pSource, int nCount) const
{
    double const* r = m_aRange.data();
    // Samples over a and b ranges of -128 to 127 are that encoding already.
    if (r[2] == -128.0 && r[3] == 127.0 && r[4] == -128.0 && r[5] == 127.0)
        return pSource;
    // The count is widened before the multiplication, so that a long row does not overflow int; a
    // negative count would turn into a huge size.
    size_t const nBytes = 3 * static_cast<size_t>(nCount);
    unsigned char* const pRow = m_rowBuffer.Get(nBytes);
    unsigned char aTable[2][256];
    // A sample has only 256 possible values, so the rounding and clamping is done once per value
    // and each pixel needs just two lookups. Over -100 to 100, byte 0 maps to 28 and byte 255 to
    // 228.
    for (int i = 0; i < 256; ++i) {
        aTable[0][i] = LabByte(r[2] + i * (r[3] - r[2]) / 255.0, r[2], r[3]);
        aTable[1][i] = LabByte(r[4] + i * (r[5] - r[4]) / 255.0, r[4], r[5]);
    }
    for (size_t i = 0; i < nBytes; i += 3) {
        // L needs no recoding, because both encodings spread 0 to 100 over 0 to 255.
        pRow[i] = pSource[i];
        pRow[i + 1] = aTable[0][pSource[i + 1]];
        pRow[i + 2] = aTable[1][pSource[i + 2]];
    }
    return pRow;
}

// The colour is rounded to bytes and converted as a row of one pixel, so the result comes in steps
// of 1/255. On failure pRGB is not written.
bool CLabColorSpace::OnColorToRGB(DOC::CColor const& color, double* pRGB) const
{
    unsigned char lab[3];
    EncodeColor(color, lab);
    unsigned char bgra[4];
    if (!Transform(lab, bgra, 1, DOC::CCMS::eFmtBGRA8))
        return false;
    // The target stores blue first, so red is byte 2; the fourth byte is dropped.
    pRGB[0] = bgra[2] / 255.0;
    pRGB[1] = bgra[1] / 255.0;
    pRGB[2] = bgra[0] / 255.0;
    return true;
}

bool CLabColorSpace::OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const
{
    unsigned char lab[3];
    EncodeColor(color, lab);
    unsigned char cmyk[4];
    if (!Transform(lab, cmyk, 1, DOC::CCMS::eFmtCMYK8))
        return false;
    for (int i = 0; i < 4; ++i)
        pCMYK[i] = cmyk[i] / 255.0;
    return true;
}

bool CLabColorSpace::OnColorToGray(DOC::CColor const& color, double& dGray) const
{
    unsigned char lab[3];
    EncodeColor(color, lab);
    unsigned char gray;
    if (!Transform(lab, &gray, 1, DOC::CCMS::eFmtGray8))
        return false;
    dGray = gray / 255.0;
    return true;
}

bool CLabColorSpace::OnColorToXYZ(unsigned char const* pSource, unsigned short* pDestination, int nCount) const
{
    // An empty or negative count skips Encode, whose size calculation needs a positive one, and
    // leaves the verdict to Transform.
    if (nCount < 1)
        return Transform(pSource, reinterpret_cast<unsigned char*>(pDestination), nCount, DOC::CCMS::eFmtXYZ16);
    return Transform(Encode(pSource, nCount), reinterpret_cast<unsigned char*>(pDestination), nCount,
                     DOC::CCMS::eFmtXYZ16);
}

bool CLabColorSpace::OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                                DOC::CCMS::TColorFormat iFormat) const
{
    if (nCount < 1)
        return Transform(pSource, pDestination, nCount, iFormat);
    // Encode leaves the caller's samples unchanged; the target format is passed on as given.
    return Transform(Encode(pSource, nCount), pDestination, nCount, iFormat);
}

bool CLabColorSpace::OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (nCount < 1)
        return Transform(pSource, pDestination, nCount, DOC::CCMS::eFmtCMYK8);
    return Transform(Encode(pSource, nCount), pDestination, nCount, DOC::CCMS::eFmtCMYK8);
}

bool CLabColorSpace::OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (nCount < 1)
        return Transform(pSource, pDestination, nCount, DOC::CCMS::eFmtGray8);
    return Transform(Encode(pSource, nCount), pDestination, nCount, DOC::CCMS::eFmtGray8);
}

} // namespace PDF
