// PDF/A-1 allows no DeviceN of more than 8 colorants. Images in such a space get their
// samples through the tint transform into the alternate; shadings take the alternate with
// their function composed with the tint transform, sampled.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfdoccopier_internal.h"

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/colour/pdffunction.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace PDF {

namespace {

// The largest tint inputs and alternate outputs converted.
constexpr int c_nMaxTint = CFunction::c_nMaxPairs;

// A DeviceN of more than nMaxColorants colorants with a tint transform that fits it (n
// inputs, one output per component of the alternate).
struct SWideDeviceN {
    // These two stay raw pointers that the struct does not delete, while the tint function is
    // shared, so a copy of the struct keeps the function alive.
    CColorSpace* pSpace = nullptr;
    CColorSpace* pAlternate = nullptr;
    CObjectPtr pAlternateObject;
    std::shared_ptr<CFunction> pTint;
    int n = 0;
    int m = 0;
    // Per alternate component: the low end and the width of its range (0 to 1 where the
    // alternate gives none).
    double aLow[c_nMaxTint] = {};
    // Stays above zero, because FindWideDeviceN takes a range only when its high end lies above
    // its low end. TintBytes divides by it.
    double aWidth[c_nMaxTint] = {};
};

// Fills wide only on success: every check comes before the first assignment, so a false result
// leaves the caller's struct as it was. Success also guarantees that n and m fit the fixed arrays
// of c_nMaxTint entries used throughout.
bool FindWideDeviceN(CDocument* pDocument, CObjectPtr const& pObject, int nMaxColorants, SWideDeviceN& wide)
{
    // A cheap look first: making a space reports a faulty one.
    CObjectPtr const pArray = pObject->GetValueObject();
    // A DeviceN array holds the name, the colorant names, the alternate and the tint transform,
    // hence at least four entries. With a limit of 8, a space of 8 names is turned away here and
    // one of 9 goes on.
    if (!pDocument || !Present(pArray) || !pArray->IsArray() || pArray->GetSize() < 4 ||
        !pArray->GetAt(0)->NameIs("DeviceN") || !pArray->GetAt(1)->IsArray() ||
        pArray->GetAt(1)->GetSize() <= nMaxColorants)
        return false;
    CColorSpace* const pSpace = CColorSpace::Create(pDocument, pObject);
    if (!pSpace || pSpace->GetType() != DOC::CColorSpace::eDeviceN)
        return false;
    int const n = pSpace->GetComponentsPerPixel();
    CColorSpace* const pAlternate = pSpace->GetAlternate();
    // The count is tested again on the space as built. The upper bound matters as much as the
    // lower one, since colorant values are later written to stack arrays of c_nMaxTint entries.
    if (n <= nMaxColorants || n > c_nMaxTint || !pAlternate || !RUV::IsObjectAddress(pArray->GetAt(2).get()))
        return false;
    std::shared_ptr<CFunction> pTint(CFunction::Create(pArray->GetAt(3)));
    int const m = pAlternate->GetComponentsPerPixel();
    // Function and spaces must agree exactly, because DoFunction is handed bare arrays with no
    // lengths. One input per colorant and one output per alternate component keep its reads and
    // writes inside them.
    if (!pTint || pTint->GetInputCount() != n || pTint->GetOutputCount() != m || m < 1 || m > c_nMaxTint)
        return false;
    wide.pSpace = pSpace;
    wide.pAlternate = pAlternate;
    wide.pAlternateObject = pArray->GetAt(2);
    wide.pTint = std::move(pTint);
    wide.n = n;
    wide.m = m;
    RUV::CSlice<double const> const range = pAlternate->GetRange();
    for (int j = 0; j < m; ++j) {
        // The whole range array is ignored when it is too short for all components, but a single
        // empty or reversed pair falls back to 0 to 1 on its own. A pair of -100 and 100 gives a
        // low end of -100 and a width of 200.
        bool const bRange = range.size() >= 2 * static_cast<std::size_t>(m) && range[2 * j + 1] > range[2 * j];
        wide.aLow[j] = bRange ? range[2 * j] : 0.0;
        wide.aWidth[j] = bRange ? range[2 * j + 1] - range[2 * j] : 1.0;
    }
    return true;
}

// The alternate's values of n colorant values, as bytes over the alternate's ranges.
void TintBytes(SWideDeviceN const& wide, double const* pIn, unsigned char* pOut)
{
    double aOut[c_nMaxTint] = {};
    wide.pTint->DoFunction(pIn, aOut);
    for (int j = 0; j < wide.m; ++j) {
        // Maps low to 0 and low plus width to 255, rounding to nearest. With low -100 and width
        // 200, the value 50 gives 0.75 * 255 + 0.5 = 191.75, stored as 191. The clamp comes before
        // the cast because converting an out-of-range double to unsigned char is undefined; a
        // value that is not finite becomes 0.
        double const v = (aOut[j] - wide.aLow[j]) / wide.aWidth[j] * 255.0 + 0.5;
        pOut[j] = static_cast<unsigned char>(std::isfinite(v) ? std::clamp(v, 0.0, 255.0) : 0.0);
    }
}

// Image samples of a wide DeviceN (1 to 16 bits, through the Decode array) as 8-bit
// samples of the alternate. One pixel at a time, no row held; converted pixels are kept in
// a small table by their samples, as images repeat colours and the tint transform is
// slow.
class CWideDeviceNFilter : public RUV::CBufferedDecodeFilter {
public:
    // The description is taken by value, so the filter holds its own share of the tint function
    // and does not depend on the caller's struct.
    CWideDeviceNFilter(TByteStream* pSource, SWideDeviceN wide, int nBits, uint64_t nWidth, std::vector<double> decode)
        : CBufferedDecodeFilter(pSource, nullptr), m_wide(std::move(wide)), m_nBits(nBits), m_nWidth(nWidth),
          m_decode(std::move(decode)), m_cache(c_nSlots)
    {
    }

protected:
    // These limits are what NextPixel relies on: at most 16 bits lets a sample fit a 16-bit key
    // entry, and the decode size gives each colorant its pair.
    bool OnIsValid() const override
    {
        return m_nBits >= 1 && m_nBits <= 16 && m_nWidth > 0 && m_wide.pTint && m_wide.n > 0 &&
               m_decode.size() == 2 * static_cast<std::size_t>(m_wide.n) && CBufferedDecodeFilter::OnIsValid();
    }
    // Drops the position in the row, the unread bits and any half-delivered pixel. The colour
    // table may stay, since its entries depend only on the samples, the decode pairs and the tint
    // transform, none of which change during the filter's life.
    bool OnReset() override
    {
        m_nPixel = 0;
        m_nBuffer = 0;
        m_nHeld = 0;
        m_nOut = 0;
        m_nOutCount = 0;
        return CBufferedDecodeFilter::OnReset();
    }
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        if (!pBuffer || !OnIsValid())
            return 0;
        uint64_t nDone = 0;
        while (nDone < nCount) {
            // Bytes of the current pixel go out first. If a caller asks for 1 byte of a
            // 4-component pixel, the other 3 wait in m_aOut for the next call, so reads need not
            // match pixel boundaries.
            if (m_nOut < m_nOutCount) {
                pBuffer[nDone++] = m_aOut[m_nOut++];
                continue;
            }
            if (m_bEnd || !NextPixel())
                break;
        }
        m_nPosition += static_cast<int64_t>(nDone);
        return nDone;
    }

private:
    static constexpr std::size_t c_nSlots = 4096;
    // One converted colour: the raw samples as key and the alternate's bytes as result.
    struct SSlot {
        bool bUsed = false;
        std::uint16_t aKey[c_nMaxTint] = {};
        unsigned char aOut[c_nMaxTint] = {};
    };

    // Gathers one sample per colorant, converts them or finds them in the table, and leaves the
    // result in m_aOut for OnRead. Input that ends inside a pixel sets m_bEnd and yields nothing
    // for that pixel.
    bool NextPixel()
    {
        RUV::CBufferedInputStream* const pInput = GetInput();
        if (m_nPixel == m_nWidth) {
            // The rest of the row's last byte is padding.
            m_nPixel = 0;
            // Discarding the held bits realigns the input to a byte. Three pixels of 9 colorants
            // at 1 bit take 27 bits, so 5 bits of the fourth byte are left and must not start the
            // next row.
            m_nHeld = 0;
        }
        std::uint32_t const nMask = (std::uint32_t(1) << m_nBits) - 1;
        std::uint16_t aKey[c_nMaxTint] = {};
        std::uint64_t nHash = 1469598103934665603ull;
        for (int i = 0; i < m_wide.n; ++i) {
            while (m_nHeld < m_nBits) {
                int const b = pInput->GetByte();
                if (b < 0) {
                    m_bEnd = true;
                    return false;
                }
                // A byte is fetched only while fewer than m_nBits bits are held, so at most 15 are
                // waiting and 23 are needed afterwards. Keeping 24 bits therefore loses nothing
                // unread.
                m_nBuffer = ((m_nBuffer << 8) | static_cast<std::uint32_t>(b)) & 0xFFFFFFu;
                m_nHeld += 8;
            }
            // The oldest bits are the highest, so the sample is what lies above the bits still
            // held. At 12 bits, two bytes give 16 held; the top 12 form the sample and 4 remain
            // for the next one.
            m_nHeld -= m_nBits;
            aKey[i] = static_cast<std::uint16_t>((m_nBuffer >> m_nHeld) & nMask);
            nHash = (nHash ^ aKey[i]) * 1099511628211ull;
        }
        ++m_nPixel;
        std::size_t const nKeyBytes = static_cast<std::size_t>(m_wide.n) * sizeof(std::uint16_t);
        // The hash only picks a slot. Two colours that share one simply replace each other, as the
        // full key is compared before a result is reused.
        SSlot& slot = m_cache[static_cast<std::size_t>(nHash % c_nSlots)];
        // bUsed is needed because a fresh slot has an all-zero key, which would otherwise match a
        // pixel of zero samples before anything was computed for it.
        if (!slot.bUsed || std::memcmp(slot.aKey, aKey, nKeyBytes) != 0) {
            double aIn[c_nMaxTint] = {};
            for (int i = 0; i < m_wide.n; ++i) {
                double const dLow = m_decode[2 * static_cast<std::size_t>(i)];
                double const dHigh = m_decode[2 * static_cast<std::size_t>(i) + 1];
                // Sample 0 gives the low end of the pair and the largest sample the high end. At 8
                // bits with the pair 0 and 1, sample 51 becomes 0.2; with the pair reversed it
                // becomes 0.8.
                aIn[i] = dLow + (dHigh - dLow) * aKey[i] / static_cast<double>(nMask);
            }
            TintBytes(m_wide, aIn, slot.aOut);
            std::memcpy(slot.aKey, aKey, nKeyBytes);
            slot.bUsed = true;
        }
        std::memcpy(m_aOut, slot.aOut, static_cast<std::size_t>(m_wide.m));
        m_nOut = 0;
        m_nOutCount = m_wide.m;
        return true;
    }

    SWideDeviceN m_wide;
    int m_nBits;
    uint64_t m_nWidth;
    std::vector<double> m_decode;
    std::vector<SSlot> m_cache;
    uint64_t m_nPixel = 0;
    // Only the lowest m_nHeld bits are still unread; whatever lies above them has been used
    // already.
    std::uint32_t m_nBuffer = 0;
    int m_nHeld = 0;
    unsigned char m_aOut[c_nMaxTint] = {};
    // Next byte of m_aOut to deliver. Once it reaches m_nOutCount, OnRead asks for another pixel.
    int m_nOut = 0;
    int m_nOutCount = 0;
};

// Reads bit fields of up to 32 bits, highest bits first.
class CBitReader {
public:
    // Keeps a reference and no copy, so the data must outlive the reader.
    explicit CBitReader(std::vector<unsigned char> const& data) : m_data(data) {}
    // On false nValue is unchanged, but the bits that were left have been consumed, so the caller
    // has to give up the record.
    bool Read(int nBits, std::uint32_t& nValue)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < nBits; ++i) {
            if (m_nBit >= m_data.size() * 8)
                return false;
            // Bit 7 of each byte comes first: reading 3 bits from the byte 0xA0 gives binary 101,
            // that is 5.
            v = (v << 1) | ((m_data[m_nBit / 8] >> (7 - m_nBit % 8)) & 1u);
            ++m_nBit;
        }
        nValue = static_cast<std::uint32_t>(v);
        return true;
    }
    // Records of mesh data begin at byte boundaries.
    void Align() { m_nBit = (m_nBit + 7) / 8 * 8; }
    bool AtEnd() const { return m_nBit >= m_data.size() * 8; }

private:
    std::vector<unsigned char> const& m_data;
    std::size_t m_nBit = 0;
};

// A mesh shading of a wide DeviceN with colours at its vertices (no function).
struct SWideMesh {
    SWideDeviceN wide;
    int nType = 0;
    int nFlagBits = 0;
    int nCoordBits = 0;
    int nCompBits = 0;
    // The x and y pairs of the Decode array. They are written back as they are, since widening the
    // coordinates to 32 bits keeps their range.
    double aCoords[4] = {};
    std::vector<double> colours; // the n Decode pairs of the colorants
};

// A missing entry and one that is not an integer both give the default. Callers pass 0 for
// required entries, which their range checks then reject.
int IntegerEntry(CObjectPtr const& pDict, char const* szKey, int nDefault)
{
    CObjectPtr const p = pDict->GetEntry(szKey);
    return Present(p) && p->IsInteger() ? static_cast<int>(p->GetIntegerValue()) : nDefault;
}

// Fills mesh as it goes, so its contents count only when the result is true.
bool FindWideMesh(CDocument* pDocument, CObjectPtr const& pShading, int nMaxColorants, SWideMesh& mesh)
{
    CObjectPtr const pDict = pShading->GetValueObject();
    // A mesh with a function stores one parameter per vertex in place of colorants, so its data
    // needs no conversion and it is not handled here.
    if (!Present(pDict) || !pDict->IsDictionary() || Present(pDict->GetEntry("Function")))
        return false;
    mesh.nType = IntegerEntry(pDict, "ShadingType", 0);
    // Lattice meshes (type 5) have no edge flags in their data, so an entry that is present anyway
    // is ignored.
    mesh.nFlagBits = mesh.nType == 5 ? 0 : IntegerEntry(pDict, "BitsPerFlag", 0);
    mesh.nCoordBits = IntegerEntry(pDict, "BitsPerCoordinate", 0);
    mesh.nCompBits = IntegerEntry(pDict, "BitsPerComponent", 0);
    auto oneOf = [](int v, std::initializer_list<int> values) {
        return std::find(values.begin(), values.end(), v) != values.end();
    };
    // Only the bit widths the PDF format permits for meshes get through. ConvertMeshData can then
    // count on at least 1 bit per component and at most 32 per coordinate.
    if (mesh.nType < 4 || mesh.nType > 7 || (mesh.nType != 5 && !oneOf(mesh.nFlagBits, {2, 4, 8})) ||
        !oneOf(mesh.nCoordBits, {1, 2, 4, 8, 12, 16, 24, 32}) || !oneOf(mesh.nCompBits, {1, 2, 4, 8, 12, 16}) ||
        (mesh.nType == 5 && IntegerEntry(pDict, "VerticesPerRow", 0) < 2))
        return false;
    if (!FindWideDeviceN(pDocument, pDict->GetEntry("ColorSpace"), nMaxColorants, mesh.wide))
        return false;
    CObjectPtr const pDecode = pDict->GetEntry("Decode");
    int const n = mesh.wide.n;
    // Two coordinate pairs are followed by one pair per colorant: 9 colorants need 4 + 18 = 22
    // numbers.
    if (!Present(pDecode) || !pDecode->IsArray() || pDecode->GetSize() < 4 + 2 * n)
        return false;
    for (int i = 0; i < 4; ++i)
        mesh.aCoords[i] = pDecode->GetAt(i)->GetRealValue();
    mesh.colours.resize(2 * static_cast<std::size_t>(n));
    for (int i = 0; i < 2 * n; ++i)
        mesh.colours[static_cast<std::size_t>(i)] = pDecode->GetAt(4 + i)->GetRealValue();
    for (double const d : mesh.colours)
        if (!std::isfinite(d))
            return false;
    return true;
}

// Mesh data with the colorants of each vertex through the tint transform, rewritten with
// 8-bit flags, 32-bit coordinates and 8-bit alternate components (every record a whole
// number of bytes). An incomplete last record is left out.
std::vector<unsigned char> ConvertMeshData(SWideMesh const& mesh, std::vector<unsigned char> const& data)
{
    std::vector<unsigned char> out;
    CBitReader reader(data);
    int const n = mesh.wide.n;
    // Computed as a double because 32-bit coordinates would overflow a 32-bit shift.
    double const dCoordMax = std::ldexp(1.0, mesh.nCoordBits) - 1;
    double const dCompMax = std::ldexp(1.0, mesh.nCompBits) - 1;
    std::vector<unsigned char> record;
    auto coordinate = [&]() {
        std::uint32_t v = 0;
        if (!reader.Read(mesh.nCoordBits, v))
            return false;
        // The largest old value maps to the largest 32-bit one, so points stay in place under the
        // unchanged coordinate Decode. From 8 bits the factor is 16843009, and 128 becomes
        // 2155905152.
        double const d = std::floor(v * (4294967295.0 / dCoordMax) + 0.5);
        std::uint32_t const w = static_cast<std::uint32_t>(std::clamp(d, 0.0, 4294967295.0));
        // Highest byte first, the order in which PDF mesh data is read.
        for (int shift = 24; shift >= 0; shift -= 8)
            record.push_back(static_cast<unsigned char>(w >> shift));
        return true;
    };
    auto colour = [&]() {
        double aIn[c_nMaxTint] = {};
        for (int i = 0; i < n; ++i) {
            std::uint32_t v = 0;
            if (!reader.Read(mesh.nCompBits, v))
                return false;
            double const dLow = mesh.colours[2 * static_cast<std::size_t>(i)];
            double const dHigh = mesh.colours[2 * static_cast<std::size_t>(i) + 1];
            // Uses the mesh's own Decode pairs to turn raw samples into colorant values before the
            // tint transform sees them.
            aIn[i] = dLow + (dHigh - dLow) * v / dCompMax;
        }
        unsigned char aOut[c_nMaxTint] = {};
        TintBytes(mesh.wide, aIn, aOut);
        record.insert(record.end(), aOut, aOut + mesh.wide.m);
        return true;
    };
    while (!reader.AtEnd()) {
        // Each record is built apart and appended only when complete, so data that ends midway
        // leaves no fragment in the output.
        record.clear();
        int nPoints = 1;
        int nColours = 1;
        // A type 4 or 5 record is a single vertex with one colour; type 4 puts a flag before it.
        if (mesh.nType != 5) {
            std::uint32_t nFlag = 0;
            if (!reader.Read(mesh.nFlagBits, nFlag))
                break;
            record.push_back(static_cast<unsigned char>(nFlag));
            if (mesh.nType >= 6) {
                bool const bFirst = nFlag == 0;
                // A patch with flag 0 stands alone; any other flag means it shares an edge with
                // the patch before it and omits 4 points and 2 colours. Type 6 thus has 12 or 8
                // points, type 7 has 16 or 12.
                nPoints = (mesh.nType == 6 ? 12 : 16) - (bFirst ? 0 : 4);
                nColours = bFirst ? 4 : 2;
            }
        }
        bool bWhole = true;
        // Each point is x and then y. The short circuit stops at the first failed read, and bWhole
        // carries that failure past the colours.
        for (int i = 0; bWhole && i < nPoints; ++i)
            bWhole = coordinate() && coordinate();
        for (int i = 0; bWhole && i < nColours; ++i)
            bWhole = colour();
        if (!bWhole)
            break;
        // Skips the padding of the input record. A type 4 vertex with a 2-bit flag, 12-bit
        // coordinates and 9 components of 4 bits takes 2 + 24 + 36 = 62 bits, so 2 are skipped.
        reader.Align();
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

} // namespace

// An empty pointer means the space is not a convertible wide DeviceN. Otherwise the result is the
// alternate exactly as it stands in the input's colour space array.
CObjectPtr WideDeviceNAlternate(CDocument* pDocument, CObjectPtr const& pSpace, int nMaxColorants)
{
    SWideDeviceN wide;
    return Present(pSpace) && FindWideDeviceN(pDocument, pSpace, nMaxColorants, wide) ? wide.pAlternateObject
                                                                                      : CObjectPtr();
}

CObjectPtr WideDeviceNImageAlternate(CDocument* pDocument, CObjectPtr const& pImage, int nMaxColorants)
{
    if (!Present(pImage) || !pImage->IsDictionary())
        return CObjectPtr();
    CObjectPtr pSpace = pImage->GetEntry("ColorSpace");
    // Inline images may use the short key CS.
    if (!Present(pSpace))
        pSpace = pImage->GetEntry("CS");
    CImage image(pImage);
    int const nBits = image.GetBitsPerComponent();
    // An image mask has no colour samples to convert, and the bit limits match what
    // CWideDeviceNFilter accepts.
    if (!Present(pSpace) || image.IsImageMask() || nBits < 1 || nBits > 16)
        return CObjectPtr();
    // JPEG 2000, DCT, CCITT and JBIG2 data decode to samples of their own.
    CObjectPtr const pFilter = pImage->GetEntry("Filter");
    auto coded = [](CObjectPtr const& p) {
        for (char const* sz : {"JPXDecode", "DCTDecode", "DCT", "CCITTFaxDecode", "CCF", "JBIG2Decode"})
            if (p->NameIs(sz))
                return true;
        return false;
    };
    // Filters may be chained, so one such codec anywhere in the array rules the image out.
    if (Present(pFilter) && pFilter->IsArray()) {
        for (int i = 0; i < pFilter->GetSize(); ++i)
            if (coded(pFilter->GetAt(i)))
                return CObjectPtr();
    } else if (Present(pFilter) && coded(pFilter)) {
        return CObjectPtr();
    }
    return WideDeviceNAlternate(pDocument, pSpace, nMaxColorants);
}

// Returns a stream of converted samples and adjusts pOutput to describe them. It does not set
// ColorSpace: the samples only make sense once that entry names the space
// WideDeviceNImageAlternate returns.
CByteStreamPtr WideDeviceNSamples(CDocument* pDocument, CObjectPtr const& pImage, CObjectPtr const& pOutput,
                                  CByteStreamPtr const& pSamples, int nMaxColorants)
{
    CImage image(pImage);
    image.SetDocument(pDocument);
    CObjectPtr pSpaceObject = pImage->GetEntry("ColorSpace");
    if (!Present(pSpaceObject))
        pSpaceObject = pImage->GetEntry("CS");
    SWideDeviceN wide;
    int const nBits = image.GetBitsPerComponent();
    int64_t const nWidth = image.GetWidth();
    // Leaves before pOutput is touched, so an image that does not qualify keeps its entries.
    if (!Present(pSpaceObject) || !pSamples.IsValid() || nBits < 1 || nBits > 16 || nWidth < 1 ||
        !FindWideDeviceN(pDocument, pSpaceObject, nMaxColorants, wide))
        return CByteStreamPtr();
    int const n = wide.n;
    // Starts from the default for DeviceN, 0 to 1 for each colorant.
    std::vector<double> decode(2 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        decode[2 * static_cast<std::size_t>(i)] = 0.0;
        decode[2 * static_cast<std::size_t>(i) + 1] = 1.0;
    }
    CObjectPtr const pDecode = image.GetDecode();
    // A Decode array too short for all colorants is ignored as a whole, leaving the defaults.
    if (Present(pDecode) && pDecode->IsArray() && pDecode->GetSize() >= 2 * n) {
        for (int i = 0; i < 2 * n; ++i) {
            double const d = pDecode->GetAt(i)->GetRealValue();
            decode[static_cast<std::size_t>(i)] = std::isfinite(d) ? d : 0.0;
        }
    }
    // The new samples are the alternate's values themselves. A colour key names samples
    // of the old space, which no longer exist.
    pOutput->DeleteEntry("Decode");
    // The short form of the same key, as inline images write it.
    pOutput->DeleteEntry("D");
    // Only the array form is a colour key. A mask given as a stream describes positions in the
    // image, so it still applies.
    if (pOutput->GetEntry("Mask")->IsArray())
        pOutput->DeleteEntry("Mask");
    pOutput->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(8)));
    CByteStreamPtr const pFilter(new CWideDeviceNFilter(pSamples.get(), std::move(wide), nBits,
                                                        static_cast<uint64_t>(nWidth), std::move(decode)));
    return pFilter->IsValid() ? pFilter : CByteStreamPtr();
}

// Decides which conversion a shading gets, and the other shading functions depend on this answer:
// the function is resampled, the vertex colours are rewritten, or nothing is done.
TWideShading WideDeviceNShading(CDocument* pDocument, CObjectPtr const& pShading, int nMaxColorants)
{
    CObjectPtr const pDict = Present(pShading) ? pShading->GetValueObject() : CObjectPtr();
    if (!Present(pDict) || !pDict->IsDictionary())
        return eWideShadingNone;
    int const nType = IntegerEntry(pDict, "ShadingType", 0);
    SWideDeviceN wide;
    if (nType < 1 || nType > 7 || !FindWideDeviceN(pDocument, pDict->GetEntry("ColorSpace"), nMaxColorants, wide))
        return eWideShadingNone;
    CObjectPtr const pFunction = pDict->GetEntry("Function");
    // Without a function only meshes carry colours of their own, so types 1 to 3 end here.
    if (!Present(pFunction)) {
        SWideMesh mesh;
        return nType >= 4 && FindWideMesh(pDocument, pShading, nMaxColorants, mesh) ? eWideShadingVertices
                                                                                    : eWideShadingNone;
    }
    std::unique_ptr<CFunction> const pComposed(CFunction::Create(pFunction));
    // A type 1 shading evaluates its function at x and y; the others use one parameter.
    int const nInputs = nType == 1 ? 2 : 1;
    if (!pComposed || pComposed->GetInputCount() != nInputs || pComposed->GetOutputCount() != wide.n)
        return eWideShadingNone;
    // Meshes take the function's parameter range from their Decode array.
    if (nType >= 4) {
        CObjectPtr const pDecode = pDict->GetEntry("Decode");
        if (!Present(pDecode) || !pDecode->IsArray() || pDecode->GetSize() < 6)
            return eWideShadingNone;
    }
    return eWideShadingFunction;
}

// Builds a sampled function that goes straight from the shading's parameter to the alternate,
// replacing two steps with one table. The new object is created in pFile.
CObjectPtr WideDeviceNShadingFunction(CDocument* pDocument, CFile* pFile, CObjectPtr const& pShading,
                                      int nMaxColorants)
{
    if (!pFile || WideDeviceNShading(pDocument, pShading, nMaxColorants) != eWideShadingFunction)
        return CObjectPtr();
    CObjectPtr const pDict = pShading->GetValueObject();
    int const nType = IntegerEntry(pDict, "ShadingType", 0);
    SWideDeviceN wide;
    // The result needs no test, as WideDeviceNShading has just accepted the same space with the
    // same limit.
    FindWideDeviceN(pDocument, pDict->GetEntry("ColorSpace"), nMaxColorants, wide);
    std::unique_ptr<CFunction> const pFunction(CFunction::Create(pDict->GetEntry("Function")));
    if (!pFunction || !wide.pTint)
        return CObjectPtr();
    int const k = nType == 1 ? 2 : 1;
    // The parameter range: the shading's Domain, or a mesh's t pair of Decode.
    double aDomain[4] = {0, 1, 0, 1};
    CObjectPtr const pDomain = nType >= 4 ? pDict->GetEntry("Decode") : pDict->GetEntry("Domain");
    // A mesh's Decode starts with the four coordinate limits, so its parameter pair sits at index
    // 4.
    int const nFrom = nType >= 4 ? 4 : 0;
    if (Present(pDomain) && pDomain->IsArray() && pDomain->GetSize() >= nFrom + 2 * k)
        for (int i = 0; i < 2 * k; ++i)
            if (double const d = pDomain->GetAt(nFrom + i)->GetRealValue(); std::isfinite(d))
                aDomain[i] = d;
    constexpr int c_nSize = 256;
    // One input takes 256 points, two take 65536. With a four-component alternate the latter makes
    // 262144 bytes.
    std::size_t const nPoints = k == 2 ? std::size_t(c_nSize) * c_nSize : std::size_t(c_nSize);
    std::vector<unsigned char> samples(nPoints * static_cast<std::size_t>(wide.m));
    double aIn[2] = {};
    double aTint[c_nMaxTint] = {};
    for (std::size_t p = 0; p < nPoints; ++p) {
        // The first input varies fastest.
        aIn[0] = aDomain[0] + (aDomain[1] - aDomain[0]) * static_cast<double>(p % c_nSize) / (c_nSize - 1);
        // Dividing by 255 makes the last point fall on the end of the domain. With one input p
        // stays below 256, so this value does not move and the function has no use for it.
        aIn[1] = aDomain[2] + (aDomain[3] - aDomain[2]) * static_cast<double>(p / c_nSize) / (c_nSize - 1);
        // Cleared for each point so that no value from the one before can carry over.
        std::fill(std::begin(aTint), std::end(aTint), 0.0);
        pFunction->DoFunction(aIn, aTint);
        TintBytes(wide, aTint, &samples[p * static_cast<std::size_t>(wide.m)]);
    }
    CObjectPtr const pSampled = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!Present(pSampled))
        return CObjectPtr();
    auto array = [](std::vector<double> const& values) {
        CObjectPtr const pArray(new CArrayObject());
        for (double const d : values)
            pArray->Add(CObjectPtr(new CRealObject(d)));
        return pArray;
    };
    pSampled->AddEntry("FunctionType", CObjectPtr(new CIntegerObject(0)));
    // The same range that was sampled, so the shading's own Domain or Decode pair still fits the
    // new function.
    pSampled->AddEntry("Domain", array(std::vector<double>(aDomain, aDomain + 2 * k)));
    std::vector<double> range;
    // With no Decode entry, a sampled function spreads its samples over Range, which reverses the
    // scaling in TintBytes. Byte 191 over -100 to 100 reads back as about 49.8.
    for (int j = 0; j < wide.m; ++j) {
        range.push_back(wide.aLow[j]);
        range.push_back(wide.aLow[j] + wide.aWidth[j]);
    }
    pSampled->AddEntry("Range", array(range));
    pSampled->AddEntry("BitsPerSample", CObjectPtr(new CIntegerObject(8)));
    CObjectPtr const pSize(new CArrayObject());
    for (int i = 0; i < k; ++i)
        pSize->Add(CObjectPtr(new CIntegerObject(c_nSize)));
    pSampled->AddEntry("Size", pSize);
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(
        new RUV::CMemoryStream(samples.data(), static_cast<unsigned long>(samples.size())));
    if (!pSampled->Encode(pData.get(), "FlateDecode", CObjectPtr()))
        return CObjectPtr();
    return pSampled;
}

// Goes with the data ConvertMeshData writes: the old coordinate limits, then one pair per
// alternate component. For 9 colorants and a four-component alternate, 22 numbers become 12.
CObjectPtr WideDeviceNMeshDecode(CDocument* pDocument, CObjectPtr const& pShading, int nMaxColorants)
{
    SWideMesh mesh;
    if (!Present(pShading) || !FindWideMesh(pDocument, pShading, nMaxColorants, mesh))
        return CObjectPtr();
    CObjectPtr const pDecode(new CArrayObject());
    for (double const d : mesh.aCoords)
        pDecode->Add(CObjectPtr(new CRealObject(d)));
    for (int j = 0; j < mesh.wide.m; ++j) {
        pDecode->Add(CObjectPtr(new CRealObject(mesh.wide.aLow[j])));
        pDecode->Add(CObjectPtr(new CRealObject(mesh.wide.aLow[j] + mesh.wide.aWidth[j])));
    }
    return pDecode;
}

// Replaces the stream of pOutput with converted records. Its dictionary must also get the new bit
// widths, Decode and ColorSpace, which OnWideDeviceNShadingEntry supplies.
bool WideDeviceNMeshData(CDocument* pDocument, CObjectPtr const& pShading, CObjectPtr const& pOutput,
                         int nMaxColorants)
{
    SWideMesh mesh;
    if (!Present(pShading) || !pShading->IsStream() || !FindWideMesh(pDocument, pShading, nMaxColorants, mesh))
        return false;
    // Mesh data is read whole; more than this is no shading a reader would draw (a record
    // may grow some twenty times, so the output stays bounded too).
    constexpr std::size_t c_nMaxMeshBytes = std::size_t(8) << 20;
    std::vector<unsigned char> data;
    CByteStreamPtr const pStream = pShading->GetDecodedStream();
    if (pStream.IsValid()) {
        unsigned char buffer[8192];
        // Input cut off at the limit usually ends inside a record, which ConvertMeshData then
        // leaves out.
        while (data.size() < c_nMaxMeshBytes) {
            uint64_t const nWanted = std::min<uint64_t>(sizeof buffer, c_nMaxMeshBytes - data.size());
            uint64_t const nRead = pStream->Read(buffer, nWanted);
            if (nRead == 0)
                break;
            data.insert(data.end(), buffer, buffer + nRead);
        }
    }
    std::vector<unsigned char> const converted = ConvertMeshData(mesh, data);
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(
        new RUV::CMemoryStream(converted.data(), static_cast<unsigned long>(converted.size())));
    // The old parameters belong to the input's filters and would misdescribe the newly compressed
    // data.
    pOutput->DeleteEntry("DecodeParms");
    return pOutput->Encode(pData.get(), "FlateDecode", CObjectPtr());
}

// Called for one dictionary entry at a time, it classifies the shading anew on each call, so all
// entries of one shading get matching answers.
CConverter::TEntryRule CConverter::OnWideDeviceNShadingEntry(SDictionaryCopy& copy, char const* szKey,
                                                             CObjectPtr const& pValue, CObjectPtr& pReplacement)
{
    CDocument* const pDocument = GetInputDocument();
    CObjectPtr const pShading = Present(copy.pOwner) ? copy.pOwner : copy.pInput;
    TWideShading const how = WideDeviceNShading(pDocument, pShading, 8);
    if (how == eWideShadingNone)
        return eEntryDefault;
    auto integer = [&](long long n) {
        pReplacement = CObjectPtr(new CIntegerObject(n));
        return eEntryReplaced;
    };
    if (std::strcmp(szKey, "ColorSpace") == 0) {
        // The alternate is traversed as a colour space, so it passes through the converter as well
        // and is not copied raw.
        RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aColorSpace);
        pReplacement = OnTraverse(WideDeviceNAlternate(pDocument, pValue, 8));
        return eEntryReplaced;
    }
    if (how == eWideShadingFunction && std::strcmp(szKey, "Function") == 0) {
        CObjectPtr const pSampled = WideDeviceNShadingFunction(pDocument, GetInputFile(), pShading, 8);
        // The old function cannot stay: it yields one value per colorant, while the new space
        // expects one per alternate component.
        if (!Present(pSampled))
            return eEntryDrop;
        RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aFunction);
        pReplacement = OnTraverse(pSampled);
        return eEntryReplaced;
    }
    // These values must match the layout ConvertMeshData writes: 8-bit flags, 32-bit coordinates
    // and 8-bit components. Meshes with a function keep their data, so their entries stay as they
    // are.
    if (how == eWideShadingVertices) {
        if (std::strcmp(szKey, "Decode") == 0) {
            pReplacement = WideDeviceNMeshDecode(pDocument, pShading, 8);
            return eEntryReplaced;
        }
        if (std::strcmp(szKey, "BitsPerComponent") == 0)
            return integer(8);
        if (std::strcmp(szKey, "BitsPerCoordinate") == 0)
            return integer(32);
        if (std::strcmp(szKey, "BitsPerFlag") == 0 && IntegerEntry(pShading->GetValueObject(), "ShadingType", 0) != 5)
            return integer(8);
    }
    return eEntryDefault;
}

} // namespace PDF
