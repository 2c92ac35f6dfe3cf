/*
 * Converts rows of colour samples, or a single colour, from one PDF colour space to another in
 * 8-bit components. Create reduces a pair of spaces to a key, reuses the transform stored under it
 * in the resources, and otherwise builds one. The constructor prepares a colour-management
 * transform, a 256-entry table, or a tint function chained to the transform of the alternate
 * space. Transform prefers the colour-management transform and otherwise picks a byte formula or
 * table by m_nPath. Four-component colours travel complemented, 255 meaning no ink, so they are
 * flipped wherever they enter or leave the colour-management module and after ColorToAlternate.
 */
#include <libren/rencolortransform.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfcolorvalue.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace RENDOC {

namespace {

// The colour-space kinds the paths are chosen by.
constexpr int kCMYK = 2;
// Plan and the constructor test kinds as ranges, 0 to kCMYK and kCalGray to kICCBased, so the
// order of these numbers matters and they must agree with what GetType returns.
constexpr int kCalGray = 3;
constexpr int kICCBased = 6;
constexpr int kLab = 5;
constexpr int kIndexed = 7;
constexpr int kSeparation = 10;
constexpr int kDeviceN = 11;
constexpr int kNChannel = 12;

// Transforms built for the tables of index spaces ask for further transforms; spaces of a
// document never nest deeply, so a deeper chain is a broken one and converts nothing.
constexpr int kMaxNesting = 16;
// Counts the constructions in progress on this thread; Create raises it around the constructor,
// which may call Create again.
thread_local int t_nNesting = 0;

int Kind(PDF::CColorSpace const* pSpace)
{
    return static_cast<int>(pSpace->GetType());
}

// A negative count reads as 0, so that the conversion to unsigned cannot turn it into a huge size.
uint64_t Components(PDF::CColorSpace const* pSpace)
{
    int const n = pSpace->GetComponentsPerPixel();
    return n > 0 ? static_cast<uint64_t>(n) : 0;
}

// d(t): the division by 255 of the renderer's byte arithmetic.
inline unsigned Div255(unsigned t)
{
    // Gives the quotient rounded down over the range used here: 65025 (255 * 255) yields 255,
    // while 65024 yields 254.
    return (t + (t >> 8) + 1) >> 8;
}

// Switches four bytes between ink amounts and the complemented form; applying it twice restores
// them.
inline void Complement4(unsigned char* p)
{
    p[0] = static_cast<unsigned char>(255 - p[0]);
    p[1] = static_cast<unsigned char>(255 - p[1]);
    p[2] = static_cast<unsigned char>(255 - p[2]);
    p[3] = static_cast<unsigned char>(255 - p[3]);
}

// The classification of a pair of spaces from which GetKey forms the key. The constructor repeats
// the same choice of path, so a change to one must be made in both, or a key would lead to a
// transform of another path.
struct CPlan {
    int32_t nPath = 0x11;
    // True when the result depends on the particular spaces and not just on their component
    // counts; GetKey then adds both addresses.
    bool bManaged = false;
    // No conversion is needed.
    bool bNone = false;
};

// Decides by kind and component count alone, without building anything, so a lookup stays cheap.
// Kinds outside the tested ranges keep the default path.
CPlan Plan(PDF::CColorSpace const* pSource, PDF::CColorSpace const* pDestination)
{
    CPlan plan;
    if (!pSource || !pDestination || pSource == pDestination) {
        plan.bNone = true;
        return plan;
    }
    int32_t const s = static_cast<int32_t>(Components(pSource));
    int32_t const d = static_cast<int32_t>(Components(pDestination));
    int const nKind = Kind(pSource);
    if (nKind >= 0 && nKind <= kCMYK) {
        // The source count goes in the high hex digit and the destination count in the low one:
        // three components to four gives 16 * 3 + 4 = 0x34.
        plan.nPath = 16 * s + d;
        // Lab has to be tested first: a three-component source gives 0x33 here too, and would
        // otherwise pass as a plain copy.
        if (Kind(pDestination) == kLab)
            plan.bManaged = true;
        else if (plan.nPath == 0x11 || plan.nPath == 0x33 || plan.nPath == 0x44)
            plan.bNone = true;
        else
            plan.bManaged = plan.nPath == 0x34 || plan.nPath == 0x43;
    } else if (nKind >= kCalGray && nKind <= kICCBased) {
        plan.nPath = 16 * s + d;
        plan.bManaged = true;
    } else if (nKind == kIndexed || nKind == kSeparation) {
        // The low digit is the destination count, as in 0xA3 for three components. The table holds
        // the colours of one particular space, so the transform can't be shared between spaces
        // with equal counts.
        plan.nPath = 0xA0 + d;
        plan.bManaged = true;
    } else if (nKind == kDeviceN || nKind == kNChannel) {
        plan.nPath = 0xFF;
        plan.bManaged = true;
    }
    return plan;
}

// Reads the alpha and shape of a sample with nE extra bytes before its components, and
// writes them into the nF extra bytes of the destination sample.
struct CExtras {
    unsigned char nAlpha;
    unsigned char nShape;
};

// p points at the first colour component, so the extra bytes lie at negative offsets. With two of
// them alpha comes first, then shape; any other number than 1 or 2 reads as opaque with full
// shape.
inline CExtras ReadExtras(unsigned char const* p, uint64_t nE)
{
    if (nE == 1)
        return {p[-1], 255};
    if (nE == 2)
        return {p[-2], p[-1]};
    return {255, 255};
}

// With one extra byte only alpha is kept, and with counts other than 1 and 2 nothing is written. A
// source without extras fills the destination's with 255.
inline void WriteExtras(unsigned char* q, uint64_t nF, CExtras x)
{
    if (nF == 1) {
        q[-1] = x.nAlpha;
    } else if (nF == 2) {
        q[-2] = x.nAlpha;
        q[-1] = x.nShape;
    }
}

// Every sample: extra bytes copied, the colour converted by f unless alpha is 0.
template <class F>
void ForEachSample(unsigned char* q, unsigned char const* p, uint64_t nDstStep, uint64_t nSrcStep, uint64_t nE,
                   uint64_t nF, int nCount, F f)
{
    for (int i = 0; i < nCount; ++i, p += nSrcStep, q += nDstStep) {
        // The extra bytes are written even for a sample of alpha 0; just its colour bytes keep
        // their former content.
        CExtras const x = ReadExtras(p, nE);
        WriteExtras(q, nF, x);
        if (x.nAlpha != 0)
            f(q, p);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------

void CColorI::Set(PDF::CColorSpace const* pSpace)
{
    // Cutting the count to c_nMaxComponents keeps later loops inside the array; a null space gives
    // a colour of no components.
    m_nCount = pSpace ? std::min<uint64_t>(Components(pSpace), c_nMaxComponents) : 0;
    std::memset(m_aComponents, 0, sizeof m_aComponents);
}

// Scales each component from its range to 0..255, rounding to nearest. With a range of -100 to
// 100, the value 0 gives 0.5 * 255 + 0.5 = 128.
void CColorI::Set(PDF::CColorSpace const* pSpace, PDF::CColor const& color)
{
    Set(pSpace);
    if (!pSpace)
        return;
    RUV::CSlice<double const> const range = pSpace->GetRange();
    // Components the colour doesn't supply keep the 0 written by the other Set.
    uint64_t const n = std::min<uint64_t>(m_nCount, color.m_nCount > 0 ? static_cast<uint64_t>(color.m_nCount) : 0);
    int const nKind = Kind(pSpace);
    bool bComplement = nKind == kCMYK;
    // An ICC-based space doesn't show by its kind whether it holds inks, so its alternate space
    // decides.
    if (nKind == kICCBased) {
        PDF::CColorSpace const* pAlternate = pSpace->GetAlternate();
        bComplement = pAlternate && Kind(pAlternate) == kCMYK;
    }
    for (uint64_t i = 0; i < n; ++i) {
        double dMin = 0.0;
        double dMax = 1.0;
        // The range holds a minimum and maximum per component; a component without its pair uses 0
        // to 1.
        if (2 * i + 1 < range.size()) {
            dMin = range[2 * i];
            dMax = range[2 * i + 1];
        }
        double v = color.m_aComponents[i];
        // NaN reads as the minimum; an empty range gives 0.
        if (!(v >= dMin))
            v = dMin;
        if (v > dMax)
            v = dMax;
        double const dScaled = dMax > dMin ? (v - dMin) / (dMax - dMin) * 255.0 + 0.5 : 0.0;
        // An infinite bound can make the quotient infinite or NaN, and converting that to int is
        // undefined, so it is caught before the cast.
        int nByte = std::isfinite(dScaled) ? static_cast<int>(dScaled) : 0;
        nByte = std::clamp(nByte, 0, 255);
        // Inks are stored complemented: an amount of 0.2 scales to 51 and is kept as 204.
        m_aComponents[i] = static_cast<unsigned char>(bComplement ? 255 - nByte : nByte);
    }
}

// ---------------------------------------------------------------------------------------

CTintFunction::CTintFunction(PDF::CColorSpace const* pSource, PDF::CColorSpace const* pAlternate)
    : PDF::CFunction(PDF::CObjectPtr()), m_pSource(pSource), m_pAlternate(pAlternate)
{
    // A null space gives a count of 0, on which the byte overload of DoFunction returns without
    // writing.
    m_nInputComponents = pSource ? static_cast<int32_t>(Components(pSource)) : 0;
    m_nOutputComponents = pAlternate ? static_cast<int32_t>(Components(pAlternate)) : 0;
    m_nInputs = m_nInputComponents;
    m_nOutputs = m_nOutputComponents;
    m_cache.max_load_factor(1.0f);
}

CTintFunction::~CTintFunction() = default;

void CTintFunction::DoFunction(double const*, double*) const {}

// Converts packed tints of the source space into packed colours of its alternate space,
// remembering small ones in the cache. Four-component results come out complemented, the form in
// which CColorTransform expects its input.
void CTintFunction::DoFunction(unsigned char const* pSource, RUV::CSlice<double const>, unsigned char* pDest,
                               RUV::CSlice<double const>, int nCount) const
{
    int const n = m_nInputComponents;
    int const k = m_nOutputComponents;
    if (!m_pSource || !pSource || !pDest || n <= 0 || k <= 0 || nCount <= 0)
        return;
    // Colours too wide for the packed key or value bypass the cache, and the whole run is
    // converted in one call.
    if (n > c_nMaxCachedInputs || k > c_nMaxCachedOutputs) {
        size_t const nBytes = static_cast<size_t>(k) * static_cast<size_t>(nCount);
        // What a failed conversion leaves untouched reads as zeros.
        std::memset(pDest, 0, nBytes);
        m_pSource->ColorToAlternate(pSource, pDest, nCount);
        if (k == 4)
            for (size_t i = 0; i < nBytes; i += 4)
                Complement4(pDest + i);
        return;
    }
    for (int s = 0; s < nCount; ++s, pSource += n, pDest += k) {
        // Input i takes bits 8 * i and up, so the tints 0x10, 0x20 give the key 0x2010. Distinct
        // tints never collide as long as c_nMaxCachedInputs is at most 8; likewise the 32-bit
        // value holds at most four outputs.
        uint64_t nKey = 0;
        for (int i = 0; i < n; ++i)
            nKey |= static_cast<uint64_t>(pSource[i]) << (8 * i);
        auto const it = m_cache.find(nKey);
        if (it != m_cache.end()) {
            for (int i = 0; i < k; ++i)
                pDest[i] = static_cast<unsigned char>(it->second >> (8 * i));
            continue;
        }
        // Zeroed so that a conversion that writes nothing yields defined bytes, as in the uncached
        // case.
        unsigned char aOut[c_nMaxCachedOutputs] = {};
        m_pSource->ColorToAlternate(pSource, aOut, 1);
        // Complementing happens before packing, so the cache holds finished bytes and a hit needs
        // no further step.
        if (k == 4)
            Complement4(aOut);
        uint32_t nValue = 0;
        for (int i = 0; i < k; ++i) {
            pDest[i] = aOut[i];
            nValue |= static_cast<uint32_t>(aOut[i]) << (8 * i);
        }
        // A full cache stops growing but still serves its entries; new colours are then converted
        // each time they occur.
        if (m_cache.size() < c_nMaxCacheEntries)
            m_cache.emplace(nKey, nValue);
    }
}

// ---------------------------------------------------------------------------------------

std::string CColorTransform::GetKey(PDF::CColorSpace const* pSource, PDF::CColorSpace const* pDestination,
                                    TPDFRenderingIntent iIntent, bool bOptimize)
{
    // An empty key means that the samples need no conversion.
    CPlan const plan = Plan(pSource, pDestination);
    if (plan.bNone)
        return std::string();
    std::string key = "CT-";
    // The path is folded into one character: 0x34 is 52, and 52 + 65 = 117 gives 'u'.
    key += static_cast<char>(static_cast<unsigned char>((plan.nPath + 65) % 256));
    key += plan.bManaged ? '1' : '0';
    key += static_cast<char>('0' + static_cast<int>(iIntent));
    // An unmanaged transform depends on component counts alone, so all pairs with the same path
    // and intent share one. A managed one is tied to its two spaces, which are told apart by
    // address.
    if (plan.bManaged) {
        key += bOptimize ? '1' : '0';
        char aBuffer[64];
        std::snprintf(aBuffer, sizeof aBuffer, "%p", static_cast<void const*>(pSource));
        key += aBuffer;
        std::snprintf(aBuffer, sizeof aBuffer, "%p", static_cast<void const*>(pDestination));
        key += aBuffer;
    }
    return key;
}

// Returns null when no conversion is needed and also when the nesting limit is reached; the
// constructor treats both as passing the bytes through.
CColorTransform* CColorTransform::Create(CResources& resources, PDF::CColorSpace const* pSource,
                                         PDF::CColorSpace const* pDestination, TPDFRenderingIntent iIntent,
                                         bool bOptimize)
{
    std::string const key = GetKey(pSource, pDestination, iIntent, bOptimize);
    if (key.empty())
        return nullptr;
    if (auto* pFound = dynamic_cast<CColorTransform*>(resources.GetResource(key)))
        return pFound;
    // A transform is stored only after it is built, so a space whose base or alternate leads back
    // to itself would never be found above and would recurse without end; this limit stops it.
    if (t_nNesting >= kMaxNesting)
        return nullptr;
    ++t_nNesting;
    CColorTransform* pTransform = nullptr;
    try {
        pTransform = new CColorTransform(resources, pSource, pDestination, iIntent, bOptimize);
    } catch (...) {
        // The count must go back on a throw too, or the thread would slowly use up its nesting
        // allowance and then get null for every new transform.
        --t_nNesting;
        throw;
    }
    --t_nNesting;
    resources.AddResource(key, pTransform);
    return pTransform;
}

// Sets the path and prepares what it needs. If the colour-management transform can't be made,
// m_pCMSTransform stays null and Transform falls back to the byte formula of the same path.
CColorTransform::CColorTransform(CResources& resources, PDF::CColorSpace const* pSource,
                                 PDF::CColorSpace const* pDestination, TPDFRenderingIntent iIntent, bool bOptimize)
    : m_pSource(pSource), m_pDestination(pDestination)
{
    if (!pSource || !pDestination)
        return;
    uint64_t const s = Components(pSource);
    uint64_t const d = Components(pDestination);
    m_nSourceComponents = s;
    m_nDestinationComponents = d;
    int const nKind = Kind(pSource);
    int const nDestinationKind = Kind(pDestination);
    if (nKind >= 0 && nKind <= kCMYK) {
        m_nPath = static_cast<int32_t>(16 * s + d);
        if (nDestinationKind == kLab || m_nPath == 0x34 || m_nPath == 0x43)
            MakeCMSTransform(iIntent, bOptimize);
    } else if (nKind >= kCalGray && nKind <= kICCBased) {
        m_nPath = static_cast<int32_t>(16 * s + d);
        // With the same profile on both sides the component values already mean the same, so the
        // path's byte formula is enough.
        if (pSource != pDestination && pSource->GetColorProfile() != pDestination->GetColorProfile())
            MakeCMSTransform(iIntent, bOptimize);
    } else if (nKind == kIndexed || nKind == kSeparation) {
        PDF::CColorSpace const* pIntermediate =
            nKind == kIndexed ? pSource->GetBase() : pSource->GetAlternate();
        uint64_t const m = pIntermediate ? Components(pIntermediate) : 0;
        CColorTransform const* pStep =
            pIntermediate ? Create(resources, pIntermediate, pDestination, iIntent, false) : nullptr;
        // One entry of d bytes per possible source byte. It starts as zeros, which is what remains
        // if the intermediate space is missing or the counts exceed the local buffer.
        m_lookup.assign(256 * d, 0);
        if (pIntermediate && m > 0 && m <= 32 && d <= 32) {
            unsigned char aColor[32];
            for (int i = 0; i < 256; ++i) {
                unsigned char const nIndex = static_cast<unsigned char>(i);
                std::memset(aColor, 0, sizeof aColor);
                pSource->ColorToAlternate(&nIndex, aColor, 1);
                // The step below takes four-component input in complemented form, so the plain
                // result is flipped first.
                if (m == 4)
                    Complement4(aColor);
                // Entry i starts at i * d: for three destination components, index 5 fills bytes
                // 15 to 17.
                unsigned char* pEntry = m_lookup.data() + static_cast<size_t>(i) * d;
                if (pStep)
                    pStep->Transform(pEntry, aColor, d, m, 1);
                else
                    std::memcpy(pEntry, aColor, std::min(m, d));
            }
        }
        m_nPath = static_cast<int32_t>(0xA0 + d);
    } else if (nKind == kDeviceN || nKind == kNChannel) {
        PDF::CColorSpace const* pAlternate = pSource->GetAlternate();
        // A space of several colorants has too many input combinations for a table, so tints are
        // converted when samples arrive: first to the alternate space, then by that space's own
        // transform.
        m_pTintFunction = std::make_unique<CTintFunction>(pSource, pAlternate);
        m_pAlternateTransform = pAlternate ? Create(resources, pAlternate, pDestination, iIntent, bOptimize) : nullptr;
        m_nPath = 0xFF;
    }
}

CColorTransform::~CColorTransform() = default;

// Leaves m_pCMSTransform null on each failure, which Transform takes as the signal to use the byte
// formula.
void CColorTransform::MakeCMSTransform(TPDFRenderingIntent iIntent, bool bOptimize)
{
    DOC::CCMS* pCMS = m_pSource->GetCMS();
    DOC::CColorProfile* pSourceProfile = m_pSource->GetColorProfile();
    DOC::CColorProfile* pDestinationProfile = m_pDestination->GetColorProfile();
    if (!pCMS || !pSourceProfile || !pDestinationProfile)
        return;
    // The module reads and writes each profile's own format: the samples must have that
    // many bytes, or the rows would be read and written past their ends.
    if (static_cast<uint64_t>(DOC::CCMS::GetPixelSize(pSourceProfile->GetDefaultFormat())) != m_nSourceComponents ||
        static_cast<uint64_t>(DOC::CCMS::GetPixelSize(pDestinationProfile->GetDefaultFormat())) !=
            m_nDestinationComponents)
        return;
    m_pCMSTransform.reset(pCMS->CreateTransform(pSourceProfile, pDestinationProfile, DOC::CCMS::eFmtDefault,
                                                DOC::CCMS::eFmtDefault,
                                                static_cast<DOC::CCMS::TRenderingIntent>(iIntent), true, bOptimize));
    // An invalid transform is dropped here, since Transform tests only whether the pointer is set.
    if (m_pCMSTransform && !m_pCMSTransform->IsValid())
        m_pCMSTransform.reset();
}

// Converts one colour. The destination always gets its count and zeroed components first, so a
// colour that can't be converted comes out as zeros and not as stale bytes.
void CColorTransform::Transform(CColorI& destination, CColorI const& source) const
{
    destination.m_nCount = std::min<uint64_t>(m_nDestinationComponents, CColorI::c_nMaxComponents);
    std::memset(destination.m_aComponents, 0, sizeof destination.m_aComponents);
    if (destination.m_nCount < m_nDestinationComponents || source.m_nCount < m_nSourceComponents ||
        source.m_nCount > CColorI::c_nMaxComponents)
        return;
    Transform(destination.m_aComponents, source.m_aComponents, destination.m_nCount, source.m_nCount, 1);
}

void CColorTransform::Transform(unsigned char* pDestination, unsigned char const* pSource,
                                unsigned long nDestinationStride, unsigned long nSourceStride, int nCount) const
{
    // A stride of 0 means packed samples. A larger stride than the component count leaves room for
    // extra bytes in front of the colour: stride 4 with three components gives one extra byte,
    // alpha, at offset 0 and the colour at offset 1.
    uint64_t const s = m_nSourceComponents;
    uint64_t const d = m_nDestinationComponents;
    if (!pDestination || !pSource || nCount <= 0)
        return;
    // A stride shorter than the colour would make neighbouring samples overlap and the subtraction
    // below wrap round, so nothing is converted.
    if ((nSourceStride != 0 && nSourceStride < s) || (nDestinationStride != 0 && nDestinationStride < d))
        return;
    uint64_t const nE = nSourceStride != 0 ? nSourceStride - s : 0;
    uint64_t const nF = nDestinationStride != 0 ? nDestinationStride - d : 0;
    uint64_t const nSrcStep = nSourceStride != 0 ? nSourceStride : s;
    uint64_t const nDstStep = nDestinationStride != 0 ? nDestinationStride : d;
    // From here on p and q point at the first colour component, as ReadExtras and WriteExtras
    // require.
    unsigned char const* p = pSource + nE;
    unsigned char* q = pDestination + nF;

    if (m_pCMSTransform) {
        TransformManaged(q, p, nDstStep, nSrcStep, nE, nF, nCount);
        return;
    }
    unsigned char const* pTable = m_lookup.data();
    switch (m_nPath) {
    case 0x11:
        ForEachSample(q, p, nDstStep, nSrcStep, nE, nF, nCount, [](unsigned char* o, unsigned char const* i) {
            o[0] = i[0];
        });
        break;
    case 0x13:
        ForEachSample(q, p, nDstStep, nSrcStep, nE, nF, nCount, [](unsigned char* o, unsigned char const* i) {
            o[0] = o[1] = o[2] = i[0];
        });
        break;
    case 0x14:
        ForEachSample(q, p, nDstStep, nSrcStep, nE, nF, nCount, [](unsigned char* o, unsigned char const* i) {
            // Grey becomes black ink alone: 255 is no ink in the complemented form, and the grey
            // level itself is the complement of the black amount.
            o[0] = o[1] = o[2] = 255;
            o[3] = i[0];
        });
        break;
    case 0x31:
        ForEachSample(q, p, nDstStep, nSrcStep, nE, nF, nCount, [](unsigned char* o, unsigned char const* i) {
            // The weights add up to 255, so white gives 255 * 255 and comes back as exactly 255.
            o[0] = static_cast<unsigned char>(Div255(76u * i[0] + 150u * i[1] + 29u * i[2]));
        });
        break;
    case 0x33:
        ForEachSample(q, p, nDstStep, nSrcStep, nE, nF, nCount, [](unsigned char* o, unsigned char const* i) {
            o[0] = i[0];
            o[1] = i[1];
            o[2] = i[2];
        });
        break;
    case 0x34:
        ForEachSample(q, p, nDstStep, nSrcStep, nE, nF, nCount, [](unsigned char* o, unsigned char const* i) {
            // The largest component becomes the black channel and the others are scaled up by it:
            // (100, 200, 50) gives (127, 255, 63, 200). Black is handled apart because it would
            // divide by 0; its four zeros mean full ink.
            unsigned const m = std::max({i[0], i[1], i[2]});
            if (m == 0) {
                o[0] = o[1] = o[2] = o[3] = 0;
                return;
            }
            o[0] = static_cast<unsigned char>(255u * i[0] / m);
            o[1] = static_cast<unsigned char>(255u * i[1] / m);
            o[2] = static_cast<unsigned char>(255u * i[2] / m);
            o[3] = static_cast<unsigned char>(m);
        });
        break;
    case 0x41:
        ForEachSample(q, p, nDstStep, nSrcStep, nE, nF, nCount, [](unsigned char* o, unsigned char const* i) {
            // Takes the luminance of the first three components and darkens it by the fourth:
            // (255, 255, 255, 128) gives 128.
            o[0] = static_cast<unsigned char>(Div255(Div255(76u * i[0] + 150u * i[1] + 29u * i[2]) * i[3]));
        });
        break;
    case 0x43:
        ForEachSample(q, p, nDstStep, nSrcStep, nE, nF, nCount, [](unsigned char* o, unsigned char const* i) {
            // Multiplying suffices because the inks are complemented: a fourth component of 255,
            // no black, leaves the colour as it is, and 0 makes it black. It reverses 0x34 up to
            // rounding, so (127, 255, 63, 200) gives 99 for the first component.
            o[0] = static_cast<unsigned char>(Div255(unsigned(i[0]) * i[3]));
            o[1] = static_cast<unsigned char>(Div255(unsigned(i[1]) * i[3]));
            o[2] = static_cast<unsigned char>(Div255(unsigned(i[2]) * i[3]));
        });
        break;
    case 0x44:
        ForEachSample(q, p, nDstStep, nSrcStep, nE, nF, nCount, [](unsigned char* o, unsigned char const* i) {
            std::memcpy(o, i, 4);
        });
        break;
    case 0xA1:
        // A full table means that any source byte is a valid index, so the loops need no check per
        // sample.
        if (m_lookup.size() < 256)
            return;
        if (nSrcStep == 1 && nDstStep == 1) {
            for (int k = 0; k < nCount; ++k)
                q[k] = pTable[p[k]];
        } else {
            for (int k = 0; k < nCount; ++k, p += nSrcStep, q += nDstStep)
                q[0] = pTable[p[0]];
        }
        break;
    case 0xA3:
    case 0xA4: {
        size_t const n = m_nPath == 0xA3 ? 3 : 4;
        // The table was filled in steps of d, so a lookup in steps of n needs both the full size
        // and enough destination components.
        if (m_lookup.size() < 256 * n || d < n)
            return;
        ForEachSample(q, p, nDstStep, nSrcStep, nE, nF, nCount, [pTable, n](unsigned char* o, unsigned char const* i) {
            std::memcpy(o, pTable + n * i[0], n);
        });
        break;
    }
    case 0xFF: {
        if (!m_pTintFunction)
            return;
        size_t const k = static_cast<size_t>(m_pTintFunction->GetOutputComponents());
        // The tint output must fit where it goes: exactly the input size of the alternate
        // transform, or at most d bytes when it is written straight into the destination.
        if (k == 0 || (!m_pAlternateTransform && k > d) ||
            (m_pAlternateTransform && m_pAlternateTransform->GetSourceComponents() != k))
            return;
        // One buffer serves all samples of the call, because each tint is consumed before the next
        // is made.
        std::vector<unsigned char> tint(k);
        ForEachSample(q, p, nDstStep, nSrcStep, nE, nF, nCount, [&](unsigned char* o, unsigned char const* i) {
            if (m_pAlternateTransform) {
                m_pTintFunction->DoFunction(i, {}, tint.data(), {}, 1);
                // Both strides are 0 because the alpha was already handled for this sample and the
                // tint buffer carries no extra bytes.
                m_pAlternateTransform->Transform(o, tint.data(), 0, 0, 1);
            } else {
                m_pTintFunction->DoFunction(i, {}, o, {}, 1);
            }
        });
        break;
    }
    default:
        // A pair without a formula is left untouched, apart from the extra bytes.
        ForEachSample(q, p, nDstStep, nSrcStep, nE, nF, nCount, [](unsigned char*, unsigned char const*) {});
        break;
    }
}

// Runs samples through the colour-management module, which takes plain ink amounts, so
// complemented inks are flipped on the way in and out. Only paths of the form 16 * s + d get here,
// since the table and tint paths never create a module transform.
void CColorTransform::TransformManaged(unsigned char* q, unsigned char const* p, uint64_t nDstStep, uint64_t nSrcStep,
                                       uint64_t nE, uint64_t nF, int nCount) const
{
    // Samples of nonzero alpha go through the module in runs: each pixel converts on its
    // own, so a run gives the bytes of one call per sample.
    constexpr int kRun = 256;
    constexpr size_t kMaxPixel = 8;
    uint64_t const s = m_nSourceComponents;
    uint64_t const d = m_nDestinationComponents;
    // The local buffers allow eight bytes per pixel, 256 * 8 = 2048 bytes in all; wider pixels
    // would overrun them.
    if (s > kMaxPixel || d > kMaxPixel)
        return;
    // A high digit of 4 marks inks going in, a low digit of 4 inks coming out.
    bool const bComplementIn = m_nPath == 0x41 || m_nPath == 0x43 || m_nPath == 0x44;
    bool const bComplementOut = m_nPath == 0x14 || m_nPath == 0x34 || m_nPath == 0x44;
    unsigned char aIn[kRun * kMaxPixel];
    if (nE == 0 && nF == 0) {
        // Packed rows: every sample has alpha 255, so runs go straight from the source into
        // the destination (through the complemented copy where inks go in).
        int const nChunk = bComplementIn ? kRun : nCount;
        // Without complemented input the whole row is one chunk; otherwise the size of aIn limits
        // each chunk to 256 samples.
        for (int i = 0; i < nCount; i += nChunk) {
            int const n = std::min(nChunk, nCount - i);
            unsigned char const* pFrom = p + static_cast<size_t>(i) * s;
            unsigned char* pTo = q + static_cast<size_t>(i) * d;
            if (bComplementIn) {
                for (size_t k = 0; k < static_cast<size_t>(n) * s; ++k)
                    aIn[k] = static_cast<unsigned char>(255 - pFrom[k]);
                pFrom = aIn;
            }
            // After a failure the complement must be skipped too, or it would flip bytes that were
            // never converted.
            if (!m_pCMSTransform->TransformColor(pFrom, pTo, n))
                continue;
            if (bComplementOut)
                for (size_t k = 0; k < static_cast<size_t>(n) * d; ++k)
                    pTo[k] = static_cast<unsigned char>(255 - pTo[k]);
        }
        return;
    }
    unsigned char aOut[kRun * kMaxPixel];
    // Samples of alpha 0 leave gaps, so the samples of a run needn't be adjacent in the
    // destination, and each one's place is remembered.
    unsigned char* aTargets[kRun];
    int nRun = 0;
    auto flush = [&]() {
        if (nRun == 0)
            return;
        if (m_pCMSTransform->TransformColor(aIn, aOut, nRun)) {
            for (int r = 0; r < nRun; ++r) {
                unsigned char* o = aTargets[r];
                std::memcpy(o, aOut + static_cast<size_t>(r) * d, d);
                if (bComplementOut)
                    Complement4(o);
            }
        }
        // The run is emptied even when the conversion failed; its samples then keep their old
        // colour bytes, though their extra bytes are already written.
        nRun = 0;
    };
    for (int i = 0; i < nCount; ++i, p += nSrcStep, q += nDstStep) {
        CExtras const x = ReadExtras(p, nE);
        WriteExtras(q, nF, x);
        if (x.nAlpha == 0)
            continue;
        unsigned char* pIn = aIn + static_cast<size_t>(nRun) * s;
        std::memcpy(pIn, p, s);
        if (bComplementIn)
            Complement4(pIn);
        // Input slot and target share the index nRun, so result r belongs to aTargets[r]; a
        // skipped sample takes up neither.
        aTargets[nRun++] = q;
        if (nRun == kRun)
            flush();
    }
    // Converts the last, partly filled run: of 600 visible samples, 512 went through in two full
    // runs and 88 are left.
    flush();
}

} // namespace RENDOC
