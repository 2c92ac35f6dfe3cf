// The colour-management module: the interface shared by both engines and the factory.
#include <libdoc/doccms.h>

#include <duzuru/core/ruvcrtl.h>

#include <cstdio>
#include <cstring>

namespace DOC {

namespace {

// Names are compared on this many characters.
constexpr size_t c_nMaxEngineName = 39;
// Lines of a table file are read in pieces of at most this many bytes minus one.
constexpr int c_nTableLine = 160;

// Reads up to 16 rows "%f, %f, %f" from a table file; rows not read stay zero. False
// when the file cannot be opened.
bool ReadTableFile(char const* szPath, double (*pTable)[3])
{
    std::FILE* pFile = std::fopen(szPath, "r");
    if (!pFile)
        return false;
    char line[c_nTableLine];
    for (int nRow = 0; nRow < 16 && std::fgets(line, sizeof line, pFile); ++nRow) {
        float r = 0, g = 0, b = 0;
        if (std::sscanf(line, "%f, %f, %f", &r, &g, &b) < 3)
            break;
        pTable[nRow][0] = r;
        pTable[nRow][1] = g;
        pTable[nRow][2] = b;
    }
    std::fclose(pFile);
    return true;
}

} // namespace

CCMS* CCMS::Create(char const* szEngine, char const* szRGBProfilePath, char const* szCMYKProfilePath)
{
    if (szEngine && *szEngine) {
        char name[c_nMaxEngineName + 1] = {};
        std::strncpy(name, szEngine, c_nMaxEngineName);
        ruv_strlwr(name);
        if (std::strcmp(name, "msicm") == 0)
            std::strcpy(name, "lcms");
        // The keywords are never read as table files: a file of that name in the current
        // directory must not change what the keyword means.
        if (std::strcmp(name, "lcms") == 0) {
            CCMS* pLcms = new Clcms(szRGBProfilePath, szCMYKProfilePath);
            if (pLcms->IsValid())
                return pLcms;
            delete pLcms;
            return new CDefaultCMS(nullptr);
        }
        if (std::strcmp(name, "neugebauer") == 0)
            return new CDefaultCMS(CDefaultCMS::s_aBuiltinNeugebauer);
        if (std::strcmp(name, "none") == 0)
            return new CDefaultCMS(nullptr);
        double table[16][3] = {};
        if (ReadTableFile(szEngine, table))
            return new CDefaultCMS(table);
    }
    CCMS* pLcms = new Clcms(szRGBProfilePath, szCMYKProfilePath);
    if (pLcms->IsValid())
        return pLcms;
    delete pLcms;
    return new CDefaultCMS(nullptr);
}

CCMS::~CCMS()
{
    delete m_pCMYKtoBGRATransform;
    for (CColorProfile* pProfile : m_apDeviceProfiles)
        delete pProfile;
}

CColorProfile* CCMS::HeldDeviceProfile(TColorSpace iColorSpace) const noexcept
{
    return iColorSpace >= eCSGray && iColorSpace <= eCSXYZ ? m_apDeviceProfiles[iColorSpace - eCSGray] : nullptr;
}

void CCMS::SetDeviceProfile(TColorSpace iColorSpace, CColorProfile* pProfile) noexcept
{
    if (iColorSpace < eCSGray || iColorSpace > eCSXYZ) {
        delete pProfile;
        return;
    }
    CColorProfile*& pSlot = m_apDeviceProfiles[iColorSpace - eCSGray];
    if (pSlot != pProfile)
        delete pSlot;
    pSlot = pProfile;
}

// One thread uses a module at a time (see the header): the profile is made without a lock.
CColorProfile* CCMS::DeviceProfile(TColorSpace iColorSpace)
{
    if (iColorSpace < eCSGray || iColorSpace > eCSXYZ)
        return nullptr;
    CColorProfile*& pSlot = m_apDeviceProfiles[iColorSpace - eCSGray];
    if (!pSlot)
        pSlot = OnCreateDeviceProfile(iColorSpace);
    return pSlot;
}

void CCMS::SetBlackPointCompensation(bool bOn)
{
    if (bOn == m_bBlackPointCompensation)
        return;
    delete m_pCMYKtoBGRATransform;
    m_pCMYKtoBGRATransform = nullptr;
    m_bBlackPointCompensation = bOn;
}

CColorTransform* CCMS::GetCMYKtoBGRATransform()
{
    if (!m_pCMYKtoBGRATransform)
        m_pCMYKtoBGRATransform = CreateTransform(GetCMYKProfile(), GetRGBProfile(), eFmtCMYK8, eFmtBGRA8,
                                                 eIntentRelativeColorimetric, m_bBlackPointCompensation, true);
    return m_pCMYKtoBGRATransform;
}

int CCMS::GetPixelSize(TColorFormat iFormat) noexcept
{
    switch (iFormat) {
    case eFmtGray8:
        return 1;
    case eFmtRGB8:
    case eFmtLab8:
        return 3;
    case eFmtBGRA8:
    case eFmtCMYK8:
        return 4;
    case eFmtXYZ16:
        return 6;
    default:
        return 0;
    }
}

CCMS::TColorFormat CCMS::GetDefaultFormat(TColorSpace iColorSpace) noexcept
{
    switch (iColorSpace) {
    case eCSGray:
        return eFmtGray8;
    case eCSRGB:
        return eFmtRGB8;
    case eCSCMYK:
        return eFmtCMYK8;
    case eCSXYZ:
        return eFmtXYZ16;
    case eCSLab:
        return eFmtLab8;
    default:
        return eFmtNone;
    }
}

bool CCMS::IsFormatOf(TColorSpace iColorSpace, TColorFormat iFormat) noexcept
{
    if (iColorSpace == eCSRGB && iFormat == eFmtBGRA8)
        return true;
    return iFormat != eFmtNone && iFormat == GetDefaultFormat(iColorSpace);
}

CColorProfile::~CColorProfile() = default;

bool CColorProfile::OnSave(RUV::IBasicStream<unsigned char>*)
{
    return false;
}

bool CColorProfile::OnSaveToFile(char const*)
{
    return false;
}

CColorTransform::~CColorTransform() = default;

} // namespace DOC
