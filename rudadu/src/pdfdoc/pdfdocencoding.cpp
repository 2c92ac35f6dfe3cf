/*
 * Presents the encoding models of the PDF layer through the DOC encoding interfaces: predefined
 * simple encodings, encodings with differences, predefined CMaps and embedded CMaps. A shared base
 * holds the model, the PDF object it belongs to and a flag for ownership, and the derived wrappers
 * work out their answers from these on each call. Simple encodings are told apart by the class of
 * the model, predefined CMaps by looking their name up in a table of character collections.
 * Embedded CMaps combine what their program says with the entries of their stream dictionary. The
 * getters accept a null model: they give a default answer or leave the caller's output as it was.
 */
#include <rudadu/pdfdoc/pdfdocencoding.h>

#include <rudadu/font/pdfencoding.h>

#include "pdfdocinterp/pdfdoclog.h"

#include <cstring>
#include <string>

namespace PDFDOC {

// ---------------------------------------------------------------------------------------
// CEncodingBase

CEncodingBase::CEncodingBase(PDF::CEncoding* pModel, PDF::CObjectPtr const& pObject, bool bOwner)
    : m_pModel(pModel), m_pObject(pObject), m_bOwner(bOwner)
{
}

// Runs after the derived destructors, so a base encoding held by a derived wrapper is released
// before the model is deleted. A wrapper built with bOwner false leaves the model alone, and
// whoever owns it must keep it alive for as long as the wrapper is used.
CEncodingBase::~CEncodingBase()
{
    if (m_bOwner)
        delete m_pModel;
}

bool CEncodingBase::OnIsValid() const
{
    return RUV::CObject::OnIsValid();
}

// The null test matters: a predefined CMap is only a name, and the document creates its wrapper
// with an empty object pointer.
void CEncodingBase::OnFinalize()
{
    // A direct object (a name, a dictionary inside the font) is written with its font.
    if (m_pObject && m_pObject->IsReference())
        m_pObject->Store(true);
}

// ---------------------------------------------------------------------------------------
// CPredefinedSimpleEncoding

CPredefinedSimpleEncoding::CPredefinedSimpleEncoding(PDF::CEncoding* pModel, PDF::CObjectPtr const& pObject,
                                                     bool bOwner)
    : CEncodingBase(pModel, pObject, bOwner)
{
}

CPredefinedSimpleEncoding::~CPredefinedSimpleEncoding() = default;

// The type is taken from the class of the model, not from the name object. A null model fails the
// three casts like a model of a foreign class does.
DOC::IPredefinedSimpleEncoding::TType CPredefinedSimpleEncoding::OnGetType() const
{
    PDF::CEncoding const* const pModel = m_pModel;
    if (dynamic_cast<PDF::CMacRomanEncoding const*>(pModel))
        return eMacRomanEncoding;
    if (dynamic_cast<PDF::CMacExpertEncoding const*>(pModel))
        return eMacExpertEncoding;
    if (dynamic_cast<PDF::CWinAnsiEncoding const*>(pModel))
        return eWinAnsiEncoding;
    PDFDOC_LOG_ERROR("invalid predefined simple encoding");
    // Callers cannot tell this fallback from a real MacRoman encoding; only the log entry shows
    // the difference.
    return eMacRomanEncoding;
}

// ---------------------------------------------------------------------------------------
// CDifferenceEncoding

CDifferenceEncoding::CDifferenceEncoding(DOC::IPredefinedSimpleEncoding* pBase, PDF::CEncoding* pModel,
                                         PDF::CObjectPtr const& pObject, bool bOwner)
    : CEncodingBase(pModel, pObject, bOwner), m_pBase(RUV::IsObjectAddress(pBase) ? pBase : nullptr)
{
}

CDifferenceEncoding::~CDifferenceEncoding() = default;

// Null when the constructor was given no usable base.
RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> CDifferenceEncoding::OnGetBase()
{
    return m_pBase;
}

// Fills a table of 256 names, indexed by character code, with the names that differ from the base.
// Codes that agree with the base are not written, so the caller must preset the table. The stored
// pointers are those of the model's table; no text is copied.
void CDifferenceEncoding::OnGetDifferences(char const** ppNames)
{
    if (!ppNames || !m_pModel)
        return;
    char const* const* const pNames = m_pModel->GetEncoding();
    // A CMap model has no names to give.
    if (!pNames)
        return;
    // Stays null if the model is no difference encoding, has no base, or has a base without a name
    // table.
    char const* const* pBaseNames = nullptr;
    auto const* const pDifferences = dynamic_cast<PDF::CDifferenceEncoding const*>(m_pModel);
    if (pDifferences) {
        if (PDF::CEncoding const* pBase = pDifferences->GetBaseEncoding())
            pBaseNames = pBase->GetEncoding();
    }
    // With nothing to compare against, all 256 entries are handed over, null ones included.
    if (!pBaseNames) {
        for (int c = 0; c < 256; ++c)
            ppNames[c] = pNames[c];
        return;
    }
    // A copy of a Type 3 font without BaseEncoding would otherwise lose the glyphs its
    // Differences give the base's names (32 /space over StandardEncoding).
    bool const bListed = m_bType3 && !m_pBase;
    for (int c = 0; c < 256; ++c) {
        char const* const szName = pNames[c];
        char const* const szBase = pBaseNames[c];
        // Equal pointers cover shared names and two nulls, so strcmp only runs on two real
        // strings. With "A" in both tables code 65 is skipped; "Alpha" over "A" is a difference,
        // and so is a null over "A".
        bool const bSame = szName == szBase || (szName && szBase && std::strcmp(szName, szBase) == 0);
        // pDifferences cannot be null here, because pBaseNames is set only by way of it.
        if (!bSame || (bListed && pDifferences->IsListed(static_cast<unsigned char>(c))))
            ppNames[c] = szName;
    }
}

// ---------------------------------------------------------------------------------------
// CStandardCmapEncoding

namespace {

// A group of predefined CMap names sharing one character collection; for the UCS-2 CMaps
// the supplement depends on the document's version (PDF 1.4 brought the later one).
struct SCmapGroup {
    // Ends with a null pointer, which is what stops the search in FindGroup.
    char const* const* ppNames;
    char const* szOrdering;
    // Used when the compliance is above kLastOlder.
    int32_t nSupplement;
    // Used up to and including kLastOlder; equal to nSupplement where the version makes no
    // difference.
    int32_t nOlderSupplement;
};

constexpr char const* kIdentity[] = {"Identity-H", "Identity-V", nullptr};
constexpr char const* kGB0[] = {"GB-EUC-H", "GB-EUC-V", "GBpc-EUC-H", "GBpc-EUC-V", nullptr};
constexpr char const* kGB2[] = {"GBK-EUC-H", "GBK-EUC-V", "GBKp-EUC-H", "GBKp-EUC-V", nullptr};
constexpr char const* kGB4[] = {"GBK2K-H", "GBK2K-V", nullptr};
constexpr char const* kGBUcs2[] = {"UniGB-UCS2-H", "UniGB-UCS2-V", nullptr};
constexpr char const* kGBUtf16[] = {"UniGB-UTF16-H", "UniGB-UTF16-V", nullptr};
constexpr char const* kCNS0[] = {"B5pc-H",      "B5pc-V",      "ETen-B5-H", "ETen-B5-V", "ETenms-B5-H",
                                 "ETenms-B5-V", "CNS-EUC-H",   "CNS-EUC-V", nullptr};
constexpr char const* kCNS3[] = {"HKscs-B5-H", "HKscs-B5-V", nullptr};
constexpr char const* kCNSUcs2[] = {"UniCNS-UCS2-H", "UniCNS-UCS2-V", nullptr};
constexpr char const* kCNSUtf16[] = {"UniCNS-UTF16-H", "UniCNS-UTF16-V", nullptr};
constexpr char const* kJapan1[] = {"83pv-RKSJ-H", "90pv-RKSJ-H", "Add-RKSJ-H", "Add-RKSJ-V", "EUC-H",
                                   "EUC-V",       "H",           "V",          nullptr};
constexpr char const* kJapan2[] = {"90ms-RKSJ-H",  "90ms-RKSJ-V", "90msp-RKSJ-H",
                                   "90msp-RKSJ-V", "Ext-RKSJ-H",  "Ext-RKSJ-V",   nullptr};
constexpr char const* kJapanUcs2[] = {"UniJIS-UCS2-H", "UniJIS-UCS2-V", "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V",
                                      nullptr};
constexpr char const* kJapanUtf16[] = {"UniJIS-UTF16-H", "UniJIS-UTF16-V", nullptr};
constexpr char const* kKorea0[] = {"KSC-EUC-H", "KSC-EUC-V", "KSCpc-EUC-H", nullptr};
// The UCS-2 pair needs no group of its own, since its supplement is 1 for older and newer
// documents alike.
constexpr char const* kKorea1[] = {"KSCms-UHC-H",    "KSCms-UHC-V",  "KSCms-UHC-HW-H", "KSCms-UHC-HW-V",
                                   "UniKS-UCS2-H",   "UniKS-UCS2-V", nullptr};
constexpr char const* kKoreaUtf16[] = {"UniKS-UTF16-H", "UniKS-UTF16-V", nullptr};

// Columns are names, ordering, supplement and older supplement. No name stands in two lists, so
// the order of the rows has no effect on a lookup; a new name must keep it that way.
constexpr SCmapGroup kGroups[] = {
    {kIdentity, "Identity", 0, 0},  {kGB0, "GB1", 0, 0},          {kGB2, "GB1", 2, 2},
    {kGB4, "GB1", 4, 4},            {kGBUcs2, "GB1", 4, 2},       {kGBUtf16, "GB1", 4, 4},
    {kCNS0, "CNS1", 0, 0},          {kCNS3, "CNS1", 3, 3},        {kCNSUcs2, "CNS1", 3, 0},
    {kCNSUtf16, "CNS1", 4, 4},      {kJapan1, "Japan1", 1, 1},    {kJapan2, "Japan1", 2, 2},
    {kJapanUcs2, "Japan1", 4, 2},   {kJapanUtf16, "Japan1", 5, 5}, {kKorea0, "Korea1", 0, 0},
    {kKorea1, "Korea1", 1, 1},      {kKoreaUtf16, "Korea1", 2, 2},
};

// Compliance values above this are PDF 1.4 or later (PDF/A-1 included).
constexpr TPDFCompliance kLastOlder = 0x13FF;

// Finds the group by exact, case-sensitive comparison: "GBK-EUC-V" leads to the kGB2 row, while a
// null or unlisted name gives null.
SCmapGroup const* FindGroup(char const* szName)
{
    if (!szName)
        return nullptr;
    for (SCmapGroup const& group : kGroups) {
        for (char const* const* pp = group.ppNames; *pp; ++pp) {
            if (std::strcmp(*pp, szName) == 0)
                return &group;
        }
    }
    return nullptr;
}

} // namespace

CStandardCmapEncoding::CStandardCmapEncoding(PDF::CEncoding* pModel, PDF::CObjectPtr const& pObject,
                                             TPDFCompliance compliance, bool bOwner)
    : CEncodingBase(pModel, pObject, bOwner), m_Compliance(compliance)
{
}

CStandardCmapEncoding::~CStandardCmapEncoding() = default;

void CStandardCmapEncoding::OnGetName(RUV::CBasicString<char>& name)
{
    char const* const szName = m_pModel ? m_pModel->GetName() : nullptr;
    name = szName ? szName : "";
}

// The collection follows from the CMap's name and the compliance stored at construction.
// "90ms-RKSJ-H" gives Adobe, Japan1 and supplement 2.
void CStandardCmapEncoding::OnGetCidSystemInfo(DOC::CCidSystemInfo& info)
{
    char const* const szName = m_pModel ? m_pModel->GetName() : nullptr;
    SCmapGroup const* const pGroup = FindGroup(szName);
    // All three fields are set on failure too, so the caller never reads leftovers from an earlier
    // use of info.
    if (!pGroup) {
        PDFDOC_LOG_ERROR("Invalid standard CMap encoding");
        info.m_Registry = "Unknown";
        info.m_Ordering = "Unknown";
        info.m_iSupplement = 0;
        return;
    }
    info.m_Registry = "Adobe";
    info.m_Ordering = pGroup->szOrdering;
    // For "UniJIS-UCS2-H" a compliance of 0x13FF still gives 2, and 0x1400 gives 4.
    info.m_iSupplement = m_Compliance > kLastOlder ? pGroup->nSupplement : pGroup->nOlderSupplement;
}

// ---------------------------------------------------------------------------------------
// CCustomCmapEncoding

CCustomCmapEncoding::CCustomCmapEncoding(DOC::ICmapEncoding* pUsed, PDF::CEncoding* pModel,
                                         PDF::CObjectPtr const& pObject, bool bOwner)
    : CEncodingBase(pModel, pObject, bOwner), m_pUsed(RUV::IsObjectAddress(pUsed) ? pUsed : nullptr)
{
}

CCustomCmapEncoding::~CCustomCmapEncoding() = default;

void CCustomCmapEncoding::OnGetName(RUV::CBasicString<char>& name)
{
    char const* const szName = m_pModel ? m_pModel->GetName() : nullptr;
    name = szName ? szName : "";
}

// The CMap this one builds on, or null. When the document creates the wrapper, it passes a base
// only if it also wrote a UseCMap entry for it.
RUV::CObjectPtr<DOC::ICmapEncoding> CCustomCmapEncoding::OnGetBase()
{
    return m_pUsed;
}

// Gives the program with the stream's filters undone. A missing object, missing data and invalid
// data all end in an empty pointer, so one test is enough for the caller.
RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CCustomCmapEncoding::OnGetCMap()
{
    if (!m_pObject)
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
    PDF::CByteStreamPtr pData = m_pObject->GetDecodedStream();
    if (!pData || !pData->IsValid())
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
    return pData;
}

DOC::TWritingMode CCustomCmapEncoding::OnGetWritingMode()
{
    // A stream written with a WMode entry but a program that names none is vertical all
    // the same: the entry decides when it is there.
    PDF::CObjectPtr const pMode = m_pObject ? m_pObject->GetEntry("WMode") : PDF::CObjectPtr();
    // Any integer other than 0 means vertical, and 0 means horizontal even if the program says
    // vertical. An entry of another type is ignored and the model decides.
    if (pMode && pMode->IsInteger())
        return pMode->GetIntegerValue() != 0 ? DOC::eWritingVertical : DOC::eWritingHorizontal;
    return m_pModel && m_pModel->IsVertical() ? DOC::eWritingVertical : DOC::eWritingHorizontal;
}

void CCustomCmapEncoding::OnGetCidSystemInfo(DOC::CCidSystemInfo& info)
{
    auto const* const pEmbedded = dynamic_cast<PDF::CEmbeddedCMapEncoding const*>(m_pModel);
    // For any other model info is left untouched, unlike the predefined CMap wrapper, which writes
    // "Unknown".
    if (!pEmbedded)
        return;
    std::string registry = pEmbedded->GetRegistry();
    std::string ordering = pEmbedded->GetOrderingText();
    int32_t nSupplement = pEmbedded->GetSupplement();
    // A program that names no collection (a stream written with its CIDSystemInfo in the
    // dictionary only) takes the dictionary's: without it the text of such a font is lost.
    PDF::CObjectPtr const pInfo = m_pObject ? m_pObject->GetEntry("CIDSystemInfo") : PDF::CObjectPtr();
    // An empty registry alone triggers the switch, and then all three values come from the
    // dictionary, so the two sources are never mixed. A program with a registry but no ordering
    // keeps its own values.
    if (registry.empty() && pInfo && pInfo->IsDictionary()) {
        auto text = [&](char const* szKey) {
            PDF::CString const& s = pInfo->GetEntry(szKey)->GetStringValue();
            return std::string(reinterpret_cast<char const*>(s.GetData()), static_cast<size_t>(s.GetLength()));
        };
        registry = text("Registry");
        ordering = text("Ordering");
        nSupplement = pInfo->GetEntry("Supplement")->GetIntegerValue();
    }
    info.m_Registry = registry.c_str();
    // Only the ordering has a substitute; an empty registry is passed on as it is.
    info.m_Ordering = ordering.empty() ? "Identity" : ordering.c_str();
    info.m_iSupplement = nSupplement;
}

} // namespace PDFDOC
