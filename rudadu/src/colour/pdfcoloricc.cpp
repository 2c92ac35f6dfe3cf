// [/ICCBased stream]: the embedded profile with its fallbacks (the components from the
// profile, the Alternate or N; the format from the profile, the alternate or N; an
// alternate in every case one can be found), and conversions through transforms made
// once per target format. Parsing a page meets many of these spaces and converts no
// colour through most: the profile is only probed for a connection when the space is
// made (an unoptimised link costs a fraction of the optimised transform), and profile
// and transforms are shared per colour module by the profile's bytes.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include <libdoc/doccms.h>

#include <duzuru/core/ruvstream.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace PDF {

namespace {

std::atomic<int64_t> g_nProfileTransformsBuilt{0};

uint64_t HashOf(std::vector<unsigned char> const& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char const c : bytes)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// The whole decoded stream, or nothing when it is larger than any profile can be.
std::vector<unsigned char> ReadProfileBytes(RUV::IBasicStream<unsigned char>* pData)
{
    std::vector<unsigned char> bytes;
    unsigned char buffer[16384];
    for (;;) {
        uint64_t const n = pData->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        if (bytes.size() + n > DOC::ClcmsProfile::kMaxProfileSize)
            return {};
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

// N of the profile stream; outside 1 to 32 (no colour holds more) it counts as unknown.
int ReadComponents(CObjectPtr const& pStream)
{
    CObjectPtr const pN = pStream->GetEntry("N");
    if (!pN->IsNumber())
        return 0;
    double const d = pN->GetRealValue();
    return d >= 1.0 && d <= CColor::c_nMaxComponents ? pN->GetIntegerValue() : 0;
}

int ComponentsOf(PDF::CColorSpace const* pSpace)
{
    int const n = pSpace->GetComponentsPerPixel();
    return n >= 1 && n <= CColor::c_nMaxComponents ? n : 0;
}

} // namespace

// One profile of one colour module, its verdicts on connecting to the module's RGB
// profile and its transforms by target. Spaces of the module are used by one thread at a
// time, so the entry needs no lock of its own; the registry that finds it has one.
class CICCBasedColorSpace::CSharedProfile {
public:
    using TKey = std::tuple<DOC::CCMS*, uint64_t, size_t>;

    // The entry of the bytes for the module, made (with its profile) on first need; null
    // when the module reads no profile from them.
    static std::shared_ptr<CSharedProfile> Find(DOC::CCMS* pCMS, std::vector<unsigned char>&& bytes)
    {
        if (bytes.empty())
            return nullptr;
        TKey const key(pCMS, HashOf(bytes), bytes.size());
        static std::mutex s_mutex;
        static std::multimap<TKey, std::weak_ptr<CSharedProfile>> s_registry;
        std::lock_guard<std::mutex> const lock(s_mutex);
        auto const range = s_registry.equal_range(key);
        for (auto it = range.first; it != range.second;) {
            std::shared_ptr<CSharedProfile> pFound = it->second.lock();
            if (!pFound) {
                it = s_registry.erase(it);
                continue;
            }
            if (pFound->m_bytes == bytes)
                return pFound;
            ++it;
        }
        RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
            new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
        DOC::CColorProfile* const pProfile = pCMS->CreateProfile(pStream.get());
        if (!pProfile)
            return nullptr;
        auto pEntry = std::make_shared<CSharedProfile>(pCMS, pProfile, std::move(bytes));
        s_registry.emplace(key, pEntry);
        // Entries of spaces gone are dropped now and then, so modules that come and go
        // leave nothing behind.
        if (s_registry.size() > 2 * s_nLive + 64) {
            for (auto it = s_registry.begin(); it != s_registry.end();)
                it = it->second.expired() ? s_registry.erase(it) : std::next(it);
            s_nLive = s_registry.size();
        }
        return pEntry;
    }

    CSharedProfile(DOC::CCMS* pCMS, DOC::CColorProfile* pProfile, std::vector<unsigned char>&& bytes)
        : m_pCMS(pCMS), m_pProfile(pProfile), m_bytes(std::move(bytes))
    {
    }
    ~CSharedProfile()
    {
        for (auto& entry : m_transforms)
            delete entry.second;
        delete m_pProfile;
    }
    CSharedProfile(CSharedProfile const&) = delete;
    CSharedProfile& operator=(CSharedProfile const&) = delete;

    DOC::CColorProfile* GetProfile() const noexcept { return m_pProfile; }

    // Whether rows of the format connect to the module's RGB profile: the test the space
    // makes when it is made, on a link without optimisation and black-point detection.
    bool Connects(DOC::CCMS::TColorFormat iFormat)
    {
        auto const it = m_connects.find(iFormat);
        if (it != m_connects.end())
            return it->second;
        DOC::CColorTransform* const pProbe =
            m_pCMS->CreateTransform(m_pProfile, m_pCMS->GetRGBProfile(), iFormat, DOC::CCMS::eFmtBGRA8,
                                    DOC::CCMS::eIntentRelativeColorimetric, false, false);
        bool const bConnects = pProbe != nullptr;
        delete pProbe;
        m_connects.emplace(iFormat, bConnects);
        return bConnects;
    }

    // The transform from rows of the source format to the target, built on first need.
    DOC::CColorTransform* GetTransform(DOC::CColorProfile* pTarget, DOC::CCMS::TColorFormat iSource,
                                       DOC::CCMS::TColorFormat iTarget, DOC::CCMS::TRenderingIntent iIntent)
    {
        bool const bBPC = m_pCMS->GetBlackPointCompensation();
        auto const key = std::make_tuple(pTarget, iSource, iTarget, iIntent, bBPC);
        auto const it = m_transforms.find(key);
        if (it != m_transforms.end())
            return it->second;
        DOC::CColorTransform* const pTransform =
            m_pCMS->CreateTransform(m_pProfile, pTarget, iSource, iTarget, iIntent, bBPC, true);
        if (pTransform)
            ++g_nProfileTransformsBuilt;
        m_transforms.emplace(key, pTransform);
        return pTransform;
    }

private:
    static inline size_t s_nLive = 0;

    DOC::CCMS* m_pCMS;
    DOC::CColorProfile* m_pProfile;
    std::vector<unsigned char> m_bytes;
    std::map<int, bool> m_connects;
    std::map<std::tuple<DOC::CColorProfile*, int, int, int, bool>, DOC::CColorTransform*> m_transforms;
};

int64_t CICCBasedColorSpace::GetProfileTransformsBuilt() noexcept
{
    return g_nProfileTransformsBuilt.load();
}

CICCBasedColorSpace::~CICCBasedColorSpace()
{
    // The shared profile and transforms belong to the entry, not to the base.
    for (int i = 0; i < 8; ++i) {
        if (m_nSharedSlots & (1u << i))
            m_aTransforms[i] = nullptr;
    }
    for (DOC::CColorTransform*& pTransform : m_aTransforms) {
        delete pTransform;
        pTransform = nullptr;
    }
    if (m_pShared)
        m_pProfile = nullptr;
}

CICCBasedColorSpace::CICCBasedColorSpace(CDocument* pDocument, CObjectPtr const& pObject)
    : DOC::CColorSpace(ModuleOf(pDocument)), PDF::CColorSpace(pDocument, pObject)
{
    CObjectPtr const pStream = pObject->GetAt(1);
    bool const bStream = RUV::IsObjectAddress(pStream.get());
    CObjectPtr pAlternateEntry;
    if (bStream) {
        m_iComponents = ReadComponents(pStream);
        pAlternateEntry = pStream->GetEntry("Alternate");
        if (RUV::IsObjectAddress(pAlternateEntry.get()) && !IsSameObject(pAlternateEntry, pObject)) {
            m_pAlternate = Create(pDocument, pAlternateEntry);
            if (m_pAlternate)
                m_iComponents = ComponentsOf(m_pAlternate);
        } else {
            pAlternateEntry = CObjectPtr();
        }
    }

    bool bProfileCreated = false;
    if (m_pCMS && bStream && pStream->IsStream()) {
        CByteStreamPtr const pData = pStream->GetDecodedStream();
        if (pData.IsValid())
            m_pShared = CSharedProfile::Find(m_pCMS, ReadProfileBytes(pData.get()));
        if (m_pShared)
            m_pProfile = m_pShared->GetProfile();
    }
    if (m_pProfile) {
        bProfileCreated = true;
        int const n = m_pProfile->GetComponents();
        if (n != m_iComponents) {
            m_iComponents = n >= 1 && n <= CColor::c_nMaxComponents ? n : 0;
            if (m_pAlternate && m_pAlternate->GetComponentsPerPixel() != m_iComponents)
                m_pAlternate = nullptr;
        }
        switch (m_pProfile->GetColorSpace()) {
        case DOC::CCMS::eCSGray:
            m_iFormat = DOC::CCMS::eFmtGray8;
            break;
        case DOC::CCMS::eCSRGB:
            m_iFormat = DOC::CCMS::eFmtRGB8;
            break;
        case DOC::CCMS::eCSCMYK:
            m_iFormat = DOC::CCMS::eFmtCMYK8;
            break;
        case DOC::CCMS::eCSLab:
            m_iFormat = DOC::CCMS::eFmtLab8;
            break;
        default:
            if (m_pAlternate) {
                switch (m_pAlternate->GetType()) {
                case eDeviceGray:
                    m_iFormat = DOC::CCMS::eFmtGray8;
                    break;
                case eDeviceRGB:
                    m_iFormat = DOC::CCMS::eFmtRGB8;
                    break;
                case eDeviceCMYK:
                    m_iFormat = DOC::CCMS::eFmtCMYK8;
                    break;
                case eLab:
                    m_iFormat = DOC::CCMS::eFmtLab8;
                    break;
                default:
                    break;
                }
            }
            break;
        }
        if (!m_pShared->Connects(m_iFormat)) {
            // The profile cannot be connected: the space falls back on N and the
            // alternate.
            m_pProfile = nullptr;
            m_pShared.reset();
            m_iFormat = DOC::CCMS::eFmtNone;
            m_pAlternate = nullptr;
            m_iComponents = bStream ? ReadComponents(pStream) : 0;
            if (m_iComponents == 0 && RUV::IsObjectAddress(pAlternateEntry.get())) {
                m_pAlternate = Create(pDocument, pAlternateEntry);
                if (m_pAlternate)
                    m_iComponents = ComponentsOf(m_pAlternate);
            }
        }
    }

    if (bProfileCreated && m_iFormat == DOC::CCMS::eFmtNone) {
        if (m_iComponents == 3)
            m_iFormat = DOC::CCMS::eFmtRGB8;
        else if (m_iComponents == 4)
            m_iFormat = DOC::CCMS::eFmtCMYK8;
        else if (m_iComponents == 1)
            m_iFormat = DOC::CCMS::eFmtGray8;
    }

    if (!m_pAlternate && pDocument) {
        int iType = -1;
        switch (m_iFormat) {
        case DOC::CCMS::eFmtGray8:
            iType = eDeviceGray;
            break;
        case DOC::CCMS::eFmtRGB8:
            iType = eDeviceRGB;
            break;
        case DOC::CCMS::eFmtCMYK8:
            iType = eDeviceCMYK;
            break;
        case DOC::CCMS::eFmtLab8:
            iType = eLab;
            break;
        default:
            iType = m_iComponents == 1 ? eDeviceGray : m_iComponents == 3 ? eDeviceRGB : m_iComponents == 4 ? eDeviceCMYK : -1;
            break;
        }
        if (iType >= 0)
            m_pAlternate = pDocument->CreateColorSpace(iType);
    }
}

void CICCBasedColorSpace::SetAlternate(PDF::CColorSpace* pAlternate)
{
    // A null alternate has no object to write: the call is refused.
    if (!pAlternate)
        return;
    m_pAlternate = pAlternate;
    CObjectPtr const pStream = GetObject()->GetAt(1);
    if (RUV::IsObjectAddress(pStream.get()) && RUV::IsObjectAddress(pAlternate->GetObject().get()))
        pStream->AddEntry("Alternate", pAlternate->GetObject());
}

DOC::CColorSpace::TType CICCBasedColorSpace::OnGetType() const
{
    return eICCBased;
}

char const* CICCBasedColorSpace::OnGetName() const
{
    return "ICCBased";
}

int CICCBasedColorSpace::OnGetComponentsPerPixel() const
{
    return m_iComponents;
}

char const* CICCBasedColorSpace::OnGetColorantName(int nIndex) const
{
    return m_pAlternate ? m_pAlternate->GetColorantName(nIndex) : nullptr;
}

DOC::CColorProfile* CICCBasedColorSpace::OnGetColorProfile() const
{
    if (m_pProfile)
        return m_pProfile;
    return m_pAlternate ? m_pAlternate->GetColorProfile() : nullptr;
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CICCBasedColorSpace::OnGetProfile() const
{
    if (!m_pProfile)
        return {};
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(0, 8192));
    if (!m_pProfile->Save(pStream.get()))
        return {};
    pStream->Reset();
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pStream.get());
}

RUV::CObjectPtr<DOC::IColorSpace> CICCBasedColorSpace::OnGetAlternateSpace() const
{
    return RUV::CObjectPtr<DOC::IColorSpace>(static_cast<DOC::CColorSpace*>(m_pAlternate));
}

bool CICCBasedColorSpace::OnDecode(unsigned char const* pPixel, DOC::CColor& color) const
{
    return m_pAlternate && m_pAlternate->Decode(pPixel, color);
}

bool CICCBasedColorSpace::OnIsMonochrome() const
{
    return m_iComponents == 1;
}

bool CICCBasedColorSpace::OnIsColor() const
{
    return m_iComponents > 1;
}

RUV::CSlice<double const> CICCBasedColorSpace::OnGetRange() const
{
    if (m_pAlternate)
        return m_pAlternate->GetRange();
    return DOC::CColorSpace::OnGetRange();
}

bool CICCBasedColorSpace::EnsureTransform(DOC::CCMS::TColorFormat iFormat) const
{
    if (m_aTransforms[iFormat])
        return true;
    if (m_pShared && m_pCMS) {
        DOC::CColorProfile* const pProfileTarget = iFormat == DOC::CCMS::eFmtXYZ16   ? m_pCMS->GetXYZProfile()
                                                   : iFormat == DOC::CCMS::eFmtCMYK8 ? m_pCMS->GetCMYKProfile()
                                                   : iFormat == DOC::CCMS::eFmtGray8 ? m_pCMS->GetGrayProfile()
                                                                                     : m_pCMS->GetRGBProfile();
        m_aTransforms[iFormat] = m_pShared->GetTransform(pProfileTarget, m_iFormat, iFormat,
                                                         DOC::CCMS::eIntentRelativeColorimetric);
        if (m_aTransforms[iFormat]) {
            m_nSharedSlots |= 1u << iFormat;
            return true;
        }
    }
    if (!m_pAlternate || !m_pCMS)
        return false;
    // The profile does not connect to this target: the alternate's profile, with the
    // samples as they are, stands in for it.
    DOC::CColorProfile* const pTarget = iFormat == DOC::CCMS::eFmtCMYK8   ? m_pCMS->GetCMYKProfile()
                                        : iFormat == DOC::CCMS::eFmtGray8 ? m_pCMS->GetGrayProfile()
                                                                          : m_pCMS->GetRGBProfile();
    m_aTransforms[iFormat] =
        m_pCMS->CreateTransform(m_pAlternate->GetColorProfile(), pTarget, m_iFormat, iFormat,
                                DOC::CCMS::eIntentRelativeColorimetric, m_pCMS->GetBlackPointCompensation(), true);
    return m_aTransforms[iFormat] != nullptr;
}

bool CICCBasedColorSpace::OnColorToRGB(DOC::CColor const& color, double* pRGB) const
{
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ColorToRGB(color, pRGB);
    return EnsureTransform(DOC::CCMS::eFmtBGRA8) && DOC::CColorSpace::OnColorToRGB(color, pRGB);
}

bool CICCBasedColorSpace::OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const
{
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ColorToCMYK(color, pCMYK);
    return EnsureTransform(DOC::CCMS::eFmtCMYK8) && DOC::CColorSpace::OnColorToCMYK(color, pCMYK);
}

bool CICCBasedColorSpace::OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ColorToCMYK(pSource, pDestination, nCount);
    return EnsureTransform(DOC::CCMS::eFmtCMYK8) && DOC::CColorSpace::OnRowToCMYK(pSource, pDestination, nCount);
}

bool CICCBasedColorSpace::OnColorToGray(DOC::CColor const& color, double& dGray) const
{
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ColorToGray(color, dGray);
    return EnsureTransform(DOC::CCMS::eFmtGray8) && DOC::CColorSpace::OnColorToGray(color, dGray);
}

bool CICCBasedColorSpace::OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                                     DOC::CCMS::TColorFormat iFormat) const
{
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ColorToRGB(pSource, pDestination, nCount, iFormat);
    if (iFormat != DOC::CCMS::eFmtRGB8 && iFormat != DOC::CCMS::eFmtBGRA8)
        return false;
    return EnsureTransform(iFormat) && DOC::CColorSpace::OnRowToRGB(pSource, pDestination, nCount, iFormat);
}

bool CICCBasedColorSpace::OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (!m_pProfile)
        return m_pAlternate && m_pAlternate->ColorToGray(pSource, pDestination, nCount);
    return EnsureTransform(DOC::CCMS::eFmtGray8) && DOC::CColorSpace::OnRowToGray(pSource, pDestination, nCount);
}

} // namespace PDF
