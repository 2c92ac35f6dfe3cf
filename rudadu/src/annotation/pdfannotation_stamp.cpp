// Stamps: the tables of the 18 predefined business stamps and the three colour schemes,
// the classification of the icon name, the quarter-turn rotation and its effect on an
// existing appearance, the response to page transformations, and Load and Store. The
// appearances are drawn in pdfannotation_stampappearance.cpp.
#include <rudadu/annotation/pdfannotationtypes.h>

#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>

namespace PDF {

namespace {

// A zero-terminated UTF-16 copy of an ASCII literal, made at compile time.
template <size_t N>
struct SUtf16 {
    unsigned short a[N];
    constexpr SUtf16(char const (&sz)[N]) : a{}
    {
        for (size_t i = 0; i < N; ++i)
            a[i] = static_cast<unsigned char>(sz[i]);
    }
};

constexpr SUtf16 c_textApproved("APPROVED");
constexpr SUtf16 c_textExperimental("EXPERIMENTAL");
constexpr SUtf16 c_textNotApproved("NOT APPROVED");
constexpr SUtf16 c_textAsIs("AS IS");
constexpr SUtf16 c_textExpired("EXPIRED");
constexpr SUtf16 c_textNotForPublicRelease("NOT FOR PUBLIC RELEASE");
constexpr SUtf16 c_textConfidential("CONFIDENTIAL");
constexpr SUtf16 c_textFinal("FINAL");
constexpr SUtf16 c_textSold("SOLD");
constexpr SUtf16 c_textDepartmental("DEPARTMENTAL");
constexpr SUtf16 c_textForComment("FOR COMMENT");
constexpr SUtf16 c_textTopSecret("TOP SECRET");
constexpr SUtf16 c_textDraft("DRAFT");
constexpr SUtf16 c_textForPublicRelease("FOR PUBLIC RELEASE");
constexpr SUtf16 c_textCompleted("COMPLETED");
constexpr SUtf16 c_textVoid("VOID");
constexpr SUtf16 c_textPreliminaryResults("PRELIMINARY RESULTS");
constexpr SUtf16 c_textInformationOnly("INFORMATION ONLY");

// The endings that classify a name, in the order they are tried: the longer of two
// endings that share a tail comes first, so "SBNotApproved" is not taken for "Approved".
struct SSuffix {
    char const* szSuffix;
    CStampAnnotation::TPredefinedName row;
};
constexpr SSuffix c_aSuffixes[] = {
    {"NotApproved", CStampAnnotation::eSBNotApproved},
    {"Approved", CStampAnnotation::eSBApproved},
    {"NotForPublicRelease", CStampAnnotation::eSBNotForPublicRelease},
    {"ForPublicRelease", CStampAnnotation::eSBForPublicRelease},
    {"Experimental", CStampAnnotation::eSBExperimental},
    {"AsIs", CStampAnnotation::eSBAsIs},
    {"ForComment", CStampAnnotation::eSBForComment},
    {"Expired", CStampAnnotation::eSBExpired},
    {"Confidential", CStampAnnotation::eSBConfidential},
    {"Final", CStampAnnotation::eSBFinal},
    {"Sold", CStampAnnotation::eSBSold},
    {"Departmental", CStampAnnotation::eSBDepartmental},
    {"TopSecret", CStampAnnotation::eSBTopSecret},
    {"Draft", CStampAnnotation::eSBDraft},
    {"Completed", CStampAnnotation::eSBCompleted},
    {"Void", CStampAnnotation::eSBVoid},
    {"PreliminaryResults", CStampAnnotation::eSBPreliminaryResults},
    {"InformationOnly", CStampAnnotation::eSBInformationOnly},
};

bool EndsWith(std::string const& name, char const* szSuffix) noexcept
{
    size_t const n = std::strlen(szSuffix);
    return name.size() >= n && name.compare(name.size() - n, n, szSuffix) == 0;
}

bool IsRow(int nRow) noexcept
{
    return nRow >= 0 && nRow < CStampAnnotation::c_nPredefinedStamps;
}

bool IsScheme(int nScheme) noexcept
{
    return nScheme >= 0 && nScheme < CStampAnnotation::c_nStampColors;
}

// ((r mod 360) + 360) mod 360, the remainder taking the sign of r.
int NormalizeDegrees(int64_t nDegrees) noexcept
{
    return static_cast<int>(((nDegrees % 360) + 360) % 360);
}

} // namespace

char const* const CStampAnnotation::m_aPredefinedStampNames[c_nPredefinedStamps] = {
    "SBApproved",   "SBExperimental", "SBNotApproved",        "SBAsIs",
    "SBExpired",    "SBNotForPublicRelease", "SBConfidential", "SBFinal",
    "SBSold",       "SBDepartmental", "SBForComment",         "SBTopSecret",
    "SBDraft",      "SBForPublicRelease", "SBCompleted",       "SBVoid",
    "SBPreliminaryResults", "SBInformationOnly",
};

unsigned short const* const CStampAnnotation::m_aPredefinedStampTextsEn[c_nPredefinedStamps] = {
    c_textApproved.a,  c_textExperimental.a, c_textNotApproved.a,         c_textAsIs.a,
    c_textExpired.a,   c_textNotForPublicRelease.a, c_textConfidential.a, c_textFinal.a,
    c_textSold.a,      c_textDepartmental.a, c_textForComment.a,          c_textTopSecret.a,
    c_textDraft.a,     c_textForPublicRelease.a, c_textCompleted.a,       c_textVoid.a,
    c_textPreliminaryResults.a, c_textInformationOnly.a,
};

CStampAnnotation::TStampColor const CStampAnnotation::m_aPredefinedStampColors[c_nPredefinedStamps] = {
    eStampColorGreen, eStampColorBlue, eStampColorRed,   eStampColorBlue,  eStampColorRed,  eStampColorBlue,
    eStampColorBlue,  eStampColorGreen, eStampColorGreen, eStampColorBlue, eStampColorBlue, eStampColorBlue,
    eStampColorBlue,  eStampColorBlue, eStampColorGreen, eStampColorRed,   eStampColorBlue, eStampColorBlue,
};

CColor const CStampAnnotation::g_aStampColors[c_nStampColors][4] = {
    {
        CColor::CreateRgbColor(0.812, 0.878, 0.776),
        CColor::CreateRgbColor(0.949, 0.969, 0.922),
        CColor::CreateRgbColor(0.16078, 0.25882, 0.07059),
        CColor::CreateRgbColor(0.2549, 0.41568, 0.1098),
    },
    {
        CColor::CreateRgbColor(1.0, 0.78, 0.78),
        CColor::CreateRgbColor(0.976, 0.922, 0.91),
        CColor::CreateRgbColor(0.56862, 0.05882, 0.01961),
        CColor::CreateRgbColor(0.56862, 0.05882, 0.01961),
    },
    {
        CColor::CreateRgbColor(0.792, 0.812, 0.89),
        CColor::CreateRgbColor(0.898, 0.949, 1.0),
        CColor::CreateRgbColor(0.16078, 0.2549, 0.41568),
        CColor::CreateRgbColor(0.2549, 0.2549, 0.41568),
    },
};

unsigned short const CStampAnnotation::m_szFontName[22] = {'H', 'e', 'l', 'v', 'e', 't', 'i', 'c', 'a', '-', 'B',
                                                           'o', 'l', 'd', 'O', 'b', 'l', 'i', 'q', 'u', 'e', 0};

CStampAnnotation::CStampAnnotation() : CMarkupAnnotation("Stamp") {}

CStampAnnotation::~CStampAnnotation() = default;

char const* CStampAnnotation::GetStampName() const noexcept
{
    if (IsRow(m_predefinedName))
        return m_aPredefinedStampNames[m_predefinedName];
    return m_stampName.c_str();
}

void CStampAnnotation::SetStampName(char const* szName)
{
    // A copy: the name may be this stamp's own.
    std::string const name = szName ? szName : "";
    for (SSuffix const& suffix : c_aSuffixes) {
        if (!EndsWith(name, suffix.szSuffix))
            continue;
        if (m_predefinedName != suffix.row) {
            m_predefinedName = suffix.row;
            MarkChanged();
        }
        return;
    }
    if (m_predefinedName == eSBCustom && m_stampName.ToStringView() == name)
        return;
    m_predefinedName = eSBCustom;
    m_stampName = name.c_str();
    MarkChanged();
}

void CStampAnnotation::SetPredefinedStampName(TPredefinedName name)
{
    // The row indexes the tables: anything else is refused rather than read past them.
    if (!IsRow(name)) {
        RUV_LOG_ERROR("Predefined stamp name {} is not a row of the table of predefined stamps.", static_cast<int>(name));
        return;
    }
    if (name == m_predefinedName)
        return;
    m_predefinedName = name;
    m_stampName = m_aPredefinedStampNames[name];
    m_color = g_aStampColors[m_aPredefinedStampColors[name]][2];
}

unsigned short const* CStampAnnotation::GetPredefinedStampTextEn() const noexcept
{
    return IsRow(m_predefinedName) ? m_aPredefinedStampTextsEn[m_predefinedName] : nullptr;
}

void CStampAnnotation::SetCustomColor(TStampColor color)
{
    if (!IsScheme(color)) {
        RUV_LOG_ERROR("Stamp colour scheme {} is not one of the schemes 0 to 2.", static_cast<int>(color));
        return;
    }
    m_color = g_aStampColors[color][2];
}

void CStampAnnotation::SetRotate(int nRotate)
{
    int const nNew = NormalizeDegrees(nRotate);
    if (nNew == m_nRotate)
        return;
    if (nNew % 90 != 0) {
        RUV_LOG_ERROR("Stamp annotation's rotate must be a multiple of 90.");
        return;
    }
    // A loaded rotation is taken unchecked, so the difference is formed without overflow.
    int64_t const nTurn = (static_cast<int64_t>(nNew) - m_nRotate) % 360;
    int const nOld = m_nRotate;
    m_nRotate = nNew;
    CObjectPtr pAppearance = GetAppearance(eAnnotAPNormal, nullptr);
    // A cached stream is drawn by every stamp of its look and stands in the cache for the
    // old rotation: this stamp gets one of its own instead of turning theirs.
    if (pAppearance)
        pAppearance = UnsharedAppearance(pAppearance, nOld);
    if (!pAppearance) {
        m_bModified = true;
        return;
    }
    CTransformMatrix matrix(pAppearance->GetEntry("Matrix"));
    matrix.Rotate(static_cast<int>(nTurn));
    pAppearance->DeleteEntry("Matrix");
    if (!matrix.IsIdentity())
        pAppearance->AddEntry("Matrix", static_cast<CObjectPtr>(matrix));
    m_bModified = true;
}

bool CStampAnnotation::Transform(RUV::CTransformMatrix const& matrix)
{
    if (matrix.IsIdentity())
        return true;
    if (!matrix.IsValid())
        return false;
    double dRotation = 0, dXSkew = 0, dYSkew = 0;
    matrix.GetRotationAndSkew(dRotation, dXSkew, dYSkew);
    // A NaN is refused with the skews.
    if (!(std::fabs(dXSkew) <= 1e-6) || !(std::fabs(dYSkew) <= 1e-6)) {
        RUV_LOG_ERROR("Skewing stamp annotations is not implemented.");
        return false;
    }
    if (!(std::fabs(dRotation) <= 1e-6)) {
        double const q = matrix.GetRotation() * 2 / std::numbers::pi;
        double const n = std::round(q);
        if (!(std::fabs(q - n) <= 1e-6)) {
            RUV_LOG_ERROR("Rotating stamp annotations by arbitrary angle is not implemented.");
            return false;
        }
        // The page turns under the stamp: its own rotation is kept and the turn is added.
        // The angle lies within one turn, so n is a small whole number.
        SetRotate(NormalizeDegrees(static_cast<int64_t>(m_nRotate) - static_cast<int64_t>(n) * 90));
    }
    RUV::CRect box(m_rect.left, m_rect.bottom, m_rect.right, m_rect.top);
    matrix.Transform(box);
    if (box.left != m_rect.left || box.bottom != m_rect.bottom || box.right != m_rect.right ||
        box.top != m_rect.top) {
        // Transformed, not edited: no new date is due.
        CAutoDatePause const autoDatePause(*this);
        m_rect = CRect(box.left, box.bottom, box.right, box.top);
        MarkChanged();
    }
    return true;
}

bool CStampAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    if (!CMarkupAnnotation::Load(pObject, pPage))
        return false;
    // What Load classifies is read, not edited: no new date is due.
    CAutoDatePause const autoDatePause(*this);
    CObjectPtr const pDictionary(RUV::IsObjectAddress(m_pObject) ? m_pObject : nullptr);
    CObjectPtr const pName = pDictionary->GetEntry("Name");
    char const* const szName = pName->IsName() ? pName->GetName() : nullptr;
    m_stampName = szName;
    SetStampName(m_stampName.c_str());
    CObjectPtr const pRotate = pDictionary->GetEntry("Rotate");
    if (pRotate->IsInteger())
        m_nRotate = pRotate->GetIntegerValue();
    m_bModified = false;
    return true;
}

PDF::CObject* CStampAnnotation::Store(CDocument* pDocument)
{
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* const pDictionary = CMarkupAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    pDictionary->DeleteEntry("Name");
    pDictionary->DeleteEntry("Rotate");
    if (!m_stampName.IsEmpty())
        pDictionary->AddEntry("Name", CObjectPtr(new CNameObject(m_stampName.c_str())));
    else if (IsRow(m_predefinedName))
        pDictionary->AddEntry("Name", CObjectPtr(new CNameObject(m_aPredefinedStampNames[m_predefinedName])));
    if (m_nRotate != 0)
        pDictionary->AddEntry("Rotate", CObjectPtr(new CIntegerObject(m_nRotate)));
    m_bModified = false;
    return pDictionary;
}

} // namespace PDF
