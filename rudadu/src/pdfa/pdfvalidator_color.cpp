// The colour side of the validator: whether a colour space may be used in the part being
// validated, every embedded ICC profile read through the colour-management module, the
// document's output intent, and every used device space checked against it.
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfa/pdfvalidator_internal.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/colour/pdffunction.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfcontentvalidator.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/pdfa/pdfvalprofile.h>
#include <rudadu/syntax/pdferror.h>

#include <libdoc/doccms.h>

#include <duzuru/core/ruvhash.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace PDF {

namespace {

// Verdicts on ICC profiles (can they be turned into sRGB), by the SHA-1 of their bytes,
// for the process; bounded, a full table is emptied.
std::mutex g_profileVerdictLock;
std::unordered_map<std::string, bool> g_profileVerdicts;
constexpr std::size_t c_nMaxProfileVerdicts = 256;

// An empty optional means not yet judged, which callers must keep apart from a stored false. The
// lock is released between this lookup and KeepProfileVerdict, so two threads may work out the
// same profile; emplace then keeps the first answer.
std::optional<bool> KnownProfileVerdict(std::string const& key)
{
    std::lock_guard const guard(g_profileVerdictLock);
    auto const it = g_profileVerdicts.find(key);
    return it == g_profileVerdicts.end() ? std::nullopt : std::optional<bool>(it->second);
}

void KeepProfileVerdict(std::string const& key, bool bReadable)
{
    std::lock_guard const guard(g_profileVerdictLock);
    // The table is cleared before the insert, so it holds at most c_nMaxProfileVerdicts entries
    // and the new verdict survives the clearing.
    if (g_profileVerdicts.size() >= c_nMaxProfileVerdicts)
        g_profileVerdicts.clear();
    g_profileVerdicts.emplace(key, bReadable);
}

constexpr TPDFErrorCode c_errInvalidColorSpace = 0x83410617;
constexpr TPDFErrorCode c_errAbbreviation = 0x0041862E;
constexpr TPDFErrorCode c_errExplicitResources = 0x00418622;
constexpr TPDFErrorCode c_errDeviceSpace = 0x03418614;
constexpr TPDFErrorCode c_errWrongType = 0x80410603;
constexpr TPDFErrorCode c_errKeyMissing = 0x80410604;
constexpr TPDFErrorCode c_errWrongValue = 0x80410607;
constexpr TPDFErrorCode c_errProhibitedValue = 0x80410609;
constexpr TPDFErrorCode c_errArraySize = 0x8041031A;
constexpr TPDFErrorCode c_errStreamRead = 0x80300040;
constexpr TPDFErrorCode c_errNotUTF8 = 0x0041860E;
constexpr TPDFErrorCode c_errColorants = 0x00418612;
constexpr TPDFErrorCode c_errKeyProhibited = 0x00418608;
constexpr TPDFErrorCode c_errKeyValue = 0x00418607;
constexpr TPDFErrorCode c_errTooManyColorants = 0x8041031C;
constexpr TPDFErrorCode c_errFunction = 0x8041031B;
constexpr TPDFErrorCode c_errICCUnreadable = 0x83410517;
constexpr TPDFErrorCode c_errICCVersion = 0x03418518;
constexpr TPDFErrorCode c_errICCClass = 0x83410528;
constexpr TPDFErrorCode c_errOutputIntents = 0x00418620;
constexpr TPDFErrorCode c_errMultipleIntents = 0x83410519;

// A null space gives -1, which matches no real type, so callers can compare the result without a
// null test of their own.
int TypeOf(CColorSpace const* pSpace)
{
    return pSpace ? static_cast<int>(static_cast<DOC::CColorSpace const*>(pSpace)->GetType()) : -1;
}

bool IsDeviceKind(int iType)
{
    // Callers use the type of a device space as an index into tables ordered Gray, RGB, CMYK, so
    // these three values must stay 0, 1 and 2.
    return iType == DOC::CColorSpace::eDeviceGray || iType == DOC::CColorSpace::eDeviceRGB ||
           iType == DOC::CColorSpace::eDeviceCMYK;
}

// One object: the same object in memory, or one indirect object of one file.
bool SameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    if (!Given(a) || !Given(b))
        return false;
    if (a.get() == b.get())
        return true;
    // A direct object has no number of its own and can match only by address. The file is compared
    // too, because equal object numbers in two files name different objects.
    return a->GetObjNumber() > 0 && a->GetObjNumber() == b->GetObjNumber() &&
           a->GetGenNumber() == b->GetGenNumber() && a->GetFile() == b->GetFile();
}

// DeviceCMYK, or ICCBased whose own alternate is DeviceCMYK.
bool IsCmykLike(CColorSpace const* pSpace)
{
    int const iType = TypeOf(pSpace);
    if (iType == DOC::CColorSpace::eDeviceCMYK)
        return true;
    // Only one level of alternate is looked at: an ICCBased space whose alternate is itself
    // ICCBased doesn't count.
    return iType == DOC::CColorSpace::eICCBased && TypeOf(pSpace->GetAlternate()) == DOC::CColorSpace::eDeviceCMYK;
}

// Turns a four-byte ICC signature into text, high byte first: 0x6D6E7472 becomes "mntr". Bytes
// outside printable ASCII turn into '?', so the result can go into a message. The text lives in
// the caller's buffer.
char const* ClassText(std::uint32_t nClass, char (&szText)[5])
{
    for (int i = 0; i < 4; ++i) {
        char const c = static_cast<char>((nClass >> (24 - 8 * i)) & 0xFF);
        szText[i] = c >= 0x20 && c < 0x7F ? c : '?';
    }
    szText[4] = 0;
    return szText;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The traversal hooks

bool CValidator::OnColorSpace(CObjectPtr const& pObject)
{
    // A space reached by the plain traversal hook counts as used and as not belonging to an inline
    // image.
    return OnColorSpace(pObject, true, false);
}

bool CValidator::OnColorSpace(CObjectPtr const& pObject, bool bUsed, bool bInline)
{
    if (!Given(pObject))
        return false;
    if (!bInline) {
        // The abbreviations are the inline-image forms of the device and Indexed spaces.
        char const* szAbbreviation = nullptr;
        // Indexed is an array, so its abbreviation is looked for in the first element; the device
        // abbreviations are plain names. A hit is reported and the check still goes on.
        if (pObject->IsArray()) {
            if (pObject->GetAt(0)->NameIs("I"))
                szAbbreviation = "I";
        } else if (pObject->IsName()) {
            for (char const* sz : {"G", "RGB", "CMYK"})
                if (pObject->NameIs(sz))
                    szAbbreviation = sz;
        }
        if (szAbbreviation) {
            RUV::CContextError* const pError = new CError(c_errAbbreviation, 0);
            pError->GetProperties().Add("name", szAbbreviation);
            ReportError(pError);
        }
    }
    // When no colour space can be made of the object, the null result is reported by the overload
    // that takes it.
    return OnColorSpace(CColorSpace::Create(m_pDocument, pObject), bUsed, bInline);
}

// Checks one space and, through its base, alternate or colorants, the spaces it is built from.
// Most problems are only reported and still return true; false comes from a null space or an
// Indexed lookup stream that fails to read.
bool CValidator::OnColorSpace(CColorSpace* pColorSpace, bool bUsed, bool bInline)
{
    if (!pColorSpace) {
        ReportError(CValidatorErrors::Create(c_errInvalidColorSpace, eIssueFormat));
        return false;
    }
    int const iType = TypeOf(pColorSpace);
    if (IsDeviceKind(iType)) {
        // DeviceGray is swapped for the document's shared instance where there is one, so the
        // pointer comparison with the default space and the checked mark below apply to that one
        // object.
        if (iType == DOC::CColorSpace::eDeviceGray)
            if (CColorSpace* pShared = m_pDocument->CreateColorSpace(0))
                pColorSpace = pShared;
        if (m_pCurrentContentContext && Given(m_pCurrentContentContext->m_Resources)) {
            static char const* const s_aszDefaults[] = {"DefaultGray", "DefaultRGB", "DefaultCMYK"};
            // The type indexes the table: DeviceRGB looks up DefaultRGB. When such a default
            // exists it replaces the device space, which is then not compared with the output
            // intent at all.
            CColorSpace* const pDefault =
                m_pCurrentContentContext->m_Resources.GetColorSpace(m_pDocument, s_aszDefaults[iType]);
            if (pDefault && pDefault != pColorSpace) {
                // Must be asked before the context is set to null below: HasOwnContentResources
                // reads that context, and without one it answers true.
                bool const bOwn = HasOwnContentResources();
                {
                    // The default space is a definition of its own, checked outside the
                    // content's resources (so that a default naming a device space ends).
                    CRestore<CParserContext*> const context(m_pCurrentContentContext, nullptr);
                    OnColorSpace(pDefault, bUsed, false);
                }
                // From part 2 on, a default found in resources that aren't the content's own is
                // reported, since the colour would then depend on inherited resources.
                if (m_compliance.IsPDFA() && m_compliance.GetPDFAPart() >= 2 && !bOwn)
                    ReportError(CValidatorErrors::Create(c_errExplicitResources, eIssuePdf));
                return true;
            }
        }
    }
    // This test comes after the default lookup on purpose: the same device space can be replaced
    // by a different default in each content's resources, so a mark from one content must not skip
    // the lookup in another.
    if (pColorSpace->m_bChecked)
        return true;
    // An unused space stays unmarked under PDF/A: two ICC profiles whose Alternates name
    // each other's arrays would check each other without end.
    if (!m_colorSpacesInCheck.insert(pColorSpace).second)
        return true;
    // The destructor takes the space out of the set on every way out, including the early return
    // for Indexed. A space left behind would be skipped at its next meeting.
    struct CLeave {
        std::unordered_set<CColorSpace*>& m_set;
        CColorSpace* m_pSpace;
        ~CLeave() { m_set.erase(m_pSpace); }
    } const leave{m_colorSpacesInCheck, pColorSpace};
    // The mark is set before descending, so a cycle back to this space ends at the m_bChecked
    // test. Under PDF/A an unused space must stay unmarked for one more reason: the device check
    // below runs for used spaces alone, and a mark would hide a later real use from it.
    if (bUsed || !m_compliance.IsPDFA())
        MarkColorSpaceChecked(pColorSpace);

    if (IsDeviceKind(iType) && bUsed && m_compliance.IsPDFA()) {
        // Without a stored output profile the intent type is -1 and any used device space is
        // reported, so OnOutputIntents has to run before the content is walked. With an RGB
        // intent, DeviceGray and DeviceRGB pass and DeviceCMYK is reported.
        int const iIntent = m_pOutputIntentProfile.IsValid() ? TypeOf(m_pOutputIntentSpace) : -1;
        bool const bAccepted = iType == DOC::CColorSpace::eDeviceGray ? iIntent >= 0 : iIntent == iType;
        if (!bAccepted) {
            static char const* const s_aszNames[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
            ReportError(CValidatorErrors::Create(c_errDeviceSpace, eIssueColor, "cs", s_aszNames[iType]));
        }
    }

    CColorSpaceContextDescription const desc(m_pChainTop, pColorSpace);
    CObjectPtr const& pObject = pColorSpace->GetObject();
    switch (iType) {
    case DOC::CColorSpace::eICCBased: {
        // The object may be the profile stream itself or an array with the stream as its second
        // element; both forms lead to the same profile check.
        CObjectPtr pProfile;
        if (Given(pObject) && pObject->IsStream())
            pProfile = pObject;
        else if (Given(pObject) && pObject->IsArray())
            pProfile = pObject->GetAt(1);
        if (!Given(pProfile) || !pProfile->IsStream()) {
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errWrongType, eIssuePdf, "key", "ICC Profile");
            pError->GetProperties().Add("type", "stream");
            ReportError(pError);
            break;
        }
        // An Alternate that leads back to the space's own array describes nothing. It is reported
        // with its reference, and the profile isn't examined further.
        if (pObject->IsArray() && SameObject(pProfile->GetEntry("Alternate"), pObject)) {
            char szRef[32];
            std::snprintf(szRef, sizeof szRef, "%d %d R", pObject->GetObjNumber(), pObject->GetGenNumber());
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errProhibitedValue, eIssuePdf, "key", "Alternate");
            pError->GetProperties().Add("val", szRef);
            ReportError(pError);
            break;
        }
        DOC::CCMS::TColorSpace iProfileSpace = DOC::CCMS::eCSUnknown;
        OnICCProfile(pProfile, iProfileSpace, false);
        break;
    }
    case DOC::CColorSpace::eIndexed:
        // The only kind whose failure is passed on to the caller; the other checks report what
        // they find and carry on.
        if (!CheckIndexed(pColorSpace, bUsed, bInline))
            return false;
        break;
    case DOC::CColorSpace::ePattern:
        // A Pattern space without a base has nothing more to check. With one, the base is checked
        // under the same use.
        if (CColorSpace* const pBase = pColorSpace->GetBase())
            OnColorSpace(pBase, bUsed, false);
        break;
    case DOC::CColorSpace::eSeparation:
        CheckSeparation(pColorSpace, bUsed);
        break;
    case DOC::CColorSpace::eDeviceN:
        CheckDeviceN(pColorSpace, bUsed);
        break;
    default:
        break;
    }
    return true;
}

void CValidator::MarkColorSpaceChecked(CColorSpace* pColorSpace)
{
    // The mark sits on the colour space object itself, so each marked space is also listed for
    // ClearColorSpaceMarks to undo it.
    pColorSpace->m_bChecked = true;
    m_checkedColorSpaces.push_back(pColorSpace);
}

void CValidator::ClearColorSpaceMarks()
{
    // The list holds plain pointers and writes through them here, so the marks must be cleared
    // while the colour spaces still exist.
    for (CColorSpace* pSpace : m_checkedColorSpaces)
        pSpace->m_bChecked = false;
    m_checkedColorSpaces.clear();
}

bool CValidator::HasOwnContentResources() const
{
    // The cast also gives null when there is no current context, so that case answers true as
    // well.
    auto const* pContext = dynamic_cast<CContentValidatorContext const*>(m_pCurrentContentContext);
    // A context made by a walk that knows nothing of the holder counts as its own.
    return !pContext || pContext->m_bOwnResources;
}

// ---------------------------------------------------------------------------------------
// Indexed, Separation and DeviceN

bool CValidator::CheckIndexed(CColorSpace* pColorSpace, bool bUsed, bool bInline)
{
    // An Indexed array holds the family name, the base space, the highest index and the lookup
    // table. The base is checked first, then the length of the table. False is returned only when
    // reading the lookup stream fails.
    CObjectPtr const& pObject = pColorSpace->GetObject();
    CColorSpace* const pBase = pColorSpace->GetBase();
    int const iBase = TypeOf(pBase);
    if (!pBase) {
        RUV::CContextError* const pError =
            CValidatorErrors::Create(c_errWrongValue, eIssuePdf, "key", "base color space");
        pError->GetProperties().Add("v1", "null");
        pError->GetProperties().Add("v2", "valid color space");
        ReportError(pError);
    } else if (iBase == DOC::CColorSpace::eIndexed || iBase == DOC::CColorSpace::ePattern) {
        RUV::CContextError* const pError =
            CValidatorErrors::Create(c_errWrongType, eIssuePdf, "key", "base color space");
        pError->GetProperties().Add("type", "device or CIE-based color space or a Separation or DeviceN space");
        ReportError(pError);
    } else {
        OnColorSpace(pBase, bUsed, bInline);
    }
    CObjectPtr const pLookup = Given(pObject) && pObject->IsArray() ? pObject->GetAt(3) : CObjectPtr();
    if (Given(pLookup) && pLookup->IsStream())
        ValidateDictionary(&g_stream, pLookup, eIssuePdf);
    // The length check needs the component count of a base and runs only when the validation
    // profile asks for it.
    if (!pBase || !m_pProfile || !m_pProfile->m_bIndexedColorSpaceSize)
        return true;
    long long nLength = 0;
    if (Given(pLookup) && pLookup->IsString()) {
        nLength = pLookup->GetStringValue().GetLength();
    } else if (Given(pLookup) && pLookup->IsStream()) {
        // The table's length is that of the decoded data, so the stream is read to its end and the
        // bytes are only counted. When no decoded data can be had the length stays 0 and the table
        // is reported as too short below.
        CByteStreamPtr const pData = pLookup->GetDecodedStream();
        if (pData.IsValid() && pData->Reset()) {
            std::uint64_t nChunk = pData->GetPreferredBufferSize();
            // A preferred size below 256 bytes or above 1 MiB is replaced by 8192, which keeps the
            // buffer from being empty or huge.
            if (nChunk < 256 || nChunk > (1u << 20))
                nChunk = 8192;
            std::vector<unsigned char> buffer(nChunk);
            for (;;) {
                std::int64_t const nRead = pData->Read2(buffer.data(), nChunk);
                if (nRead < 0) {
                    ReportError(new CError(c_errStreamRead, 0));
                    return false;
                }
                if (nRead == 0)
                    break;
                nLength += nRead;
            }
        }
    }
    CObjectPtr const pHival = Given(pObject) && pObject->IsArray() ? pObject->GetAt(2) : CObjectPtr();
    // The highest index is one less than the number of entries, and adding 1LL keeps the largest
    // int from overflowing. An RGB base with highest index 255 needs 3 * 256 = 768 bytes. A
    // missing or non-integer index counts as one entry.
    long long const nEntries = Given(pHival) && pHival->IsInteger() ? pHival->GetIntegerValue() + 1LL : 1;
    long long const nRequired = ComponentsOf(pBase) * nEntries;
    // Only a table that is too short is reported; extra bytes are accepted.
    if (nLength < nRequired) {
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errArraySize, eIssuePdf, "name", "lookup table");
        pError->GetProperties().Add("n1", nLength);
        pError->GetProperties().Add("n2", nRequired);
        ReportError(pError);
    }
    return true;
}

// Compares each Separation with the first one of the same colorant name in the document, then
// checks its alternate space and tint transform. The comparison applies to PDF/A from part 2 on,
// the other two checks in all cases.
void CValidator::CheckSeparation(CColorSpace* pColorSpace, bool bUsed)
{
    CObjectPtr const& pObject = pColorSpace->GetObject();
    if (m_compliance.IsPDFA() && m_compliance.GetPDFAPart() >= 2 && Given(pObject) && pObject->IsArray()) {
        CObjectPtr const pName = pObject->GetAt(1);
        if (!Given(pName) || !pName->IsName()) {
            ReportError(CValidatorErrors::Create(c_errNotUTF8, eIssuePdf, "name", "separation color space"));
        } else {
            CObjectPtr const& pColorants = m_pDocument->GetColorants();
            char const* const szName = pName->GetName();
            CObjectPtr const pStored = Given(pColorants) ? pColorants->GetEntry(szName) : CObjectPtr();
            if (!Given(pStored)) {
                // The first space met for a name becomes the reference that later ones are
                // compared with.
                if (Given(pColorants))
                    pColorants->AddEntry(szName, pObject);
            } else if (!SameObject(pStored, pObject)) {
                CObjectPtr const pAlternate = pObject->GetAt(2);
                CObjectPtr const pTint = pObject->GetAt(3);
                CObjectPtr const pStoredAlternate = pStored->GetAt(2);
                CObjectPtr const pStoredTint = pStored->GetAt(3);
                // Two separate objects for one name are fine as long as their alternate spaces and
                // tint transforms are equal. Otherwise the name is remembered as inconsistent and
                // reported.
                if (!AreEqual(pAlternate, pStoredAlternate) || !AreEqual(pTint, pStoredTint)) {
                    m_inconsistentColorants.Add(szName);
                    // False only tells that the bytes were taken as UTF-8.
                    unsigned short szUTF16[256] = {0};
                    CName::Name2UTF16(szUTF16, 256, szName);
                    ReportError(CValidatorErrors::Create(c_errColorants, eIssuePdf, "name", szUTF16));
                    // Decides which definition stays as reference: one that has an alternate beats
                    // one without, then one that has a tint transform, then a CMYK-like alternate
                    // beats another kind. In a tie the stored one stays, so the first met wins.
                    bool bReplace = false;
                    if (Given(pAlternate) != Given(pStoredAlternate))
                        bReplace = Given(pAlternate);
                    else if (Given(pTint) != Given(pStoredTint))
                        bReplace = Given(pTint);
                    else if (IsCmykLike(pColorSpace->GetAlternate()))
                        bReplace = !IsCmykLike(CColorSpace::Create(m_pDocument, pStoredAlternate));
                    if (bReplace) {
                        // The old entry is removed before the new one is added, so the name has
                        // one definition.
                        pColorants->DeleteEntry(szName);
                        pColorants->AddEntry(szName, pObject);
                    }
                }
            }
        }
    }
    if (CColorSpace* const pAlternate = pColorSpace->GetAlternate())
        OnColorSpace(pAlternate, bUsed, false);
    CheckTintTransform(pColorSpace);
}

// A DeviceN array holds the family name, the colorant names, the alternate space, the tint
// transform and optional attributes. Naming rules are checked for PDF/A from part 2 on; the
// colorant limit, the Colorants dictionary, the alternate and the tint transform are checked
// regardless of that.
void CValidator::CheckDeviceN(CColorSpace* pColorSpace, bool bUsed)
{
    CObjectPtr const& pObject = pColorSpace->GetObject();
    if (!Given(pObject) || !pObject->IsArray())
        return;
    CObjectPtr const pNames = pObject->GetAt(1);
    CObjectPtr const pAttributes = pObject->GetAt(4);
    bool const bAttributes = Given(pAttributes) && pAttributes->IsDictionary();
    bool const bNChannel = bAttributes && pAttributes->GetEntry("Subtype")->NameIs("NChannel");
    CObjectPtr const pColorants = bAttributes ? pAttributes->GetEntry("Colorants") : CObjectPtr();
    CObjectPtr const pProcess = bAttributes ? pAttributes->GetEntry("Process") : CObjectPtr();
    CObjectPtr const pComponents = Given(pProcess) ? pProcess->GetEntry("Components") : CObjectPtr();
    // A names element that isn't an array counts as no names, which skips the naming loop and the
    // limit check.
    int const nNames = Given(pNames) && pNames->IsArray() ? pNames->GetSize() : 0;

    if (m_compliance.IsPDFA() && m_compliance.GetPDFAPart() >= 2) {
        for (int i = 0; i < nNames; ++i) {
            CObjectPtr const pName = pNames->GetAt(i);
            if (!Given(pName) || !pName->IsName()) {
                char szText[32];
                std::snprintf(szText, sizeof szText, "colorant no. %d", i);
                ReportError(CValidatorErrors::Create(c_errNotUTF8, eIssuePdf, "name", szText));
                continue;
            }
            char const* const szName = pName->GetName();
            if (!std::strcmp(szName, "Cyan") || !std::strcmp(szName, "Magenta") || !std::strcmp(szName, "Yellow") ||
                !std::strcmp(szName, "Black")) {
                // Process colours need no Colorants entry. In an NChannel space they must instead
                // be listed among the components of the Process dictionary; in a plain DeviceN
                // space nothing more is asked.
                if (!bNChannel)
                    continue;
                bool bFound = false;
                int const nComponents = Given(pComponents) && pComponents->IsArray() ? pComponents->GetSize() : 0;
                for (int k = 0; k < nComponents && !bFound; ++k)
                    bFound = pComponents->GetAt(k)->NameIs(szName);
                if (!bFound)
                    ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", szName));
            } else if (!std::strcmp(szName, "None")) {
                // None is reported for NChannel alone, whereas All is reported for both subtypes.
                if (bNChannel)
                    ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssuePdf, "key", "None"));
            } else if (!std::strcmp(szName, "All")) {
                ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssuePdf, "key", "All"));
            } else {
                // Any other name is a spot colour and must have its own entry in Colorants.
                CObjectPtr const pEntry =
                    Given(pColorants) && pColorants->IsDictionary() ? pColorants->GetEntry(szName) : CObjectPtr();
                if (!Given(pEntry)) {
                    // False only tells that the bytes were taken as UTF-8.
                    unsigned short szUTF16[256] = {0};
                    CName::Name2UTF16(szUTF16, 256, szName);
                    ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", szUTF16));
                } else {
                    // The entry should be a Separation array, whose second element repeats the
                    // colorant's name. For a colorant named Gold, an entry naming Silver is
                    // reported with both names.
                    CObjectPtr const pEntryName = pEntry->IsArray() ? pEntry->GetAt(1) : CObjectPtr();
                    if (!Given(pEntryName) || !pEntryName->IsName() || std::strcmp(pEntryName->GetName(), szName)) {
                        RUV::CContextError* const pError =
                            CValidatorErrors::Create(c_errKeyValue, eIssuePdf, "key", "colorant name");
                        char const* const szFound =
                            Given(pEntryName) && pEntryName->IsName() ? pEntryName->GetName() : "";
                        pError->GetProperties().Add("v1", szFound);
                        pError->GetProperties().Add("v2", szName);
                        ReportError(pError);
                    }
                }
            }
        }
    }

    RUV::CMajorMinorVersion const version = m_compliance.GetVersion();
    // Versions 1.3 and 1.4 allow 8 colorants, 1.5 to 1.7 allow 32. For any other version the limit
    // is 0, which switches the check off.
    int const nLimit = version.GetMajor() == 1 && (version.GetMinor() == 3 || version.GetMinor() == 4) ? 8
                       : version.GetMajor() == 1 && version.GetMinor() >= 5 && version.GetMinor() <= 7 ? 32
                                                                                                       : 0;
    if (nLimit > 0 && nNames > nLimit) {
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errTooManyColorants, eIssuePdf);
        pError->GetProperties().Add("n", nNames);
        pError->GetProperties().Add("nmax", nLimit);
        ReportError(pError);
        // With at most 32 names the space would fit the limit of the later versions, so a hint
        // towards another part is left. It goes from 0 to 3, stays at 3, and turns any other value
        // into 1. Ten names under version 1.4 are reported against 8 and set the hint.
        if (nNames <= 32)
            m_nPartUpgradeHint = m_nPartUpgradeHint == 0 ? 3 : m_nPartUpgradeHint == 3 ? 3 : 1;
    }

    if (Given(pColorants) && pColorants->IsDictionary()) {
        // Goes through all entries of the dictionary, including colorants that the names array
        // doesn't use, and holds each key against the name inside its entry. Each entry is then
        // checked as a colour space of its own.
        for (int i = pColorants->GetBegin(); i != pColorants->GetEnd(); i = pColorants->GetNext(i)) {
            char const* const szKey = pColorants->GetKey(i);
            CObjectPtr const pEntry = pColorants->GetValue(i);
            CObjectPtr const pEntryName = Given(pEntry) && pEntry->IsArray() ? pEntry->GetAt(1) : CObjectPtr();
            if (!szKey || !Given(pEntryName) || !pEntryName->IsName() || std::strcmp(pEntryName->GetName(), szKey)) {
                RUV::CContextError* const pError = CValidatorErrors::Create(c_errWrongValue, eIssuePdf, "key", "Name");
                pError->GetProperties().Add(
                    "v1", Given(pEntryName) && pEntryName->IsName() ? pEntryName->GetName() : "");
                pError->GetProperties().Add("v2", szKey ? szKey : "");
                ReportError(pError);
            }
            if (Given(pEntry))
                OnColorSpace(pEntry, bUsed, false);
        }
    }
    CObjectPtr const pAlternate = pObject->GetAt(2);
    if (Given(pAlternate))
        OnColorSpace(pAlternate, bUsed, false);
    CheckTintTransform(pColorSpace);
}

// The tint transform takes one input per component of this space and gives one output per
// component of the alternate. A DeviceN space of 5 colorants over DeviceCMYK needs 5 inputs and 4
// outputs. Without an alternate only the inputs are compared.
void CValidator::CheckTintTransform(CColorSpace* pColorSpace)
{
    CObjectPtr const& pObject = pColorSpace->GetObject();
    if (!Given(pObject) || !pObject->IsArray())
        return;
    CObjectNumberGuard const number(this, pObject);
    CColorSpace* const pAlternate = pColorSpace->GetAlternate();
    CObjectPtr const pTint = pObject->GetAt(3);
    std::unique_ptr<CFunction> const pFunction(Given(pTint) ? CFunction::Create(pTint) : nullptr);
    if (!pFunction || pFunction->GetInputCount() != ComponentsOf(pColorSpace) ||
        (pAlternate && pFunction->GetOutputCount() != ComponentsOf(pAlternate))) {
        ReportError(CValidatorErrors::Create(c_errFunction, eIssuePdf));
        return;
    }
    // The function's own check comes last, after its counts have been found to agree.
    OnFunction(pTint);
}

// ---------------------------------------------------------------------------------------
// ICC profiles

bool CValidator::OnICCProfile(CObjectPtr const& pStream, DOC::CCMS::TColorSpace& iColorSpace, bool bOutputIntent)
{
    // Checks one profile stream, as an ICCBased space or as an output intent. False comes only
    // from failing metadata; other findings are reported, noted as object flags, and return true.
    // Callers must therefore look at iColorSpace, which stays unknown when the profile couldn't be
    // read.
    CObjectNumberGuard const number(this, pStream);
    iColorSpace = DOC::CCMS::eCSUnknown;
    if (!Given(pStream))
        return true;
    int const nObjNo = pStream->GetObjNumber();
    CObjectPtr const pMetadata = pStream->GetEntry("Metadata");
    if (Given(pMetadata) && !OnMetadata(pMetadata))
        return false;
    CObjectPtr const pN = pStream->GetEntry("N");
    // A missing or non-integer N becomes 0, which equals no expected component count and so is
    // reported below once the profile's colour space is known.
    int const nN = Given(pN) && pN->IsInteger() ? pN->GetIntegerValue() : 0;

    CByteStreamPtr const pData = pStream->GetDecodedStream();
    std::unique_ptr<DOC::ClcmsProfile> const pProfile(pData.IsValid() ? new DOC::ClcmsProfile(pData.get()) : nullptr);
    bool bReadable = pProfile && pProfile->IsValid();
    if (bReadable && m_compliance.IsPDFA()) {
        // The header's size is the profile's: one that claims more bytes than the stream
        // holds (or fewer than the header itself) is no valid profile, named as such.
        // Bytes after the profile are padding some writers add, and readers ignore.
        int nSize = 0;
        unsigned char const* const pBytes = pProfile->GetData(nSize);
        if (pBytes && nSize >= 4) {
            std::uint32_t const nHeader = (std::uint32_t(pBytes[0]) << 24) | (std::uint32_t(pBytes[1]) << 16) |
                                          (std::uint32_t(pBytes[2]) << 8) | std::uint32_t(pBytes[3]);
            std::uint32_t const nActual = static_cast<std::uint32_t>(nSize);
            // A header claiming 3144 bytes over a stream of 3000 is reported, while a stream of
            // 3200 passes. 128 bytes is the size of the ICC header itself.
            if (nHeader > nActual || nHeader < 128) {
                char szFound[96];
                std::snprintf(szFound, sizeof szFound, "an ICC profile of %u bytes by its header and %u in the stream",
                              nHeader, nActual);
                RUV::CContextError* const pError = CValidatorErrors::Create(
                    c_errWrongValue, eIssuePdf, "key", bOutputIntent ? "DestOutputProfile" : "ICCBased");
                pError->GetProperties().Add("v1", szFound);
                pError->GetProperties().Add("v2", "a valid ICC profile");
                ReportError(pError);
                // The flag value keeps the component count in its low three bits and the kind of
                // problem in the bits above: with N of 4, 0x08 | 4 gives 0x0C.
                AddObjFlag(nObjNo, 0x08 | (nN & 7));
                return true;
            }
        }
    }
    // The class is read from the header even when no transform can be made of the
    // profile, so an unknown class is named rather than only found unreadable. An output
    // intent's profile describes an output device: a printer or a monitor (input and
    // colour space profiles only serve ICCBased colour spaces), in every part.
    bool bClassAllowed = true;
    // A profile Little CMS does not open keeps no bytes: the header is read from the
    // stream again, and its class named when it is a profile's header ("acsp").
    unsigned char header[40] = {};
    bool bHeader = false;
    // The profile reader has already consumed the stream, so it must be reset before the header
    // can be read again.
    if (!bReadable && pData.IsValid() && pData->Reset())
        bHeader = pData->Read(header, sizeof header) == sizeof header && std::memcmp(header + 36, "acsp", 4) == 0;
    if (bReadable || bHeader) {
        // The class is stored big-endian in bytes 12 to 15 of the header. bHeader can be true only
        // for a profile that didn't open, so the other branch has a valid pProfile to ask.
        std::uint32_t const nClass =
            bHeader ? (std::uint32_t(header[12]) << 24) | (std::uint32_t(header[13]) << 16) |
                          (std::uint32_t(header[14]) << 8) | std::uint32_t(header[15])
                    : pProfile->GetDeviceClass();
        constexpr std::uint32_t c_nMntr = 0x6D6E7472, c_nPrtr = 0x70727472, c_nScnr = 0x73636E72,
                                c_nSpac = 0x73706163;
        // Monitor and printer profiles are allowed everywhere. Scanner and colour space profiles
        // are allowed too, except as a PDF/A output intent. Any other class is reported.
        bClassAllowed = nClass == c_nMntr || nClass == c_nPrtr;
        if (nClass == c_nScnr || nClass == c_nSpac)
            bClassAllowed = !(bOutputIntent && m_compliance.IsPDFA());
        if (!bClassAllowed) {
            char szClass[5];
            ReportError(CValidatorErrors::Create(c_errICCClass, eIssuePdf, "cls", ClassText(nClass, szClass)));
        }
    }
    // CanTransform also creates m_pCMS, so it has to be called before the transform is made below.
    // When it answers 0, the verdict rests on the profile having opened.
    if (bReadable && CanTransform() == 1) {
        // Whether a profile turns into sRGB depends on its bytes alone; making the
        // transform inverts curves and costs far more than the rest of a small file's
        // validation, so the answer is kept per profile for the process.
        int nSize = 0;
        unsigned char const* const pBytes = pProfile->GetData(nSize);
        std::string key;
        if (pBytes && nSize > 0) {
            RUV::CHashSHA1 hash;
            hash.BeginHash();
            hash.ContinueHash(pBytes, static_cast<unsigned long>(nSize));
            unsigned char digest[20];
            hash.EndHash(digest);
            // The key is the raw 20-byte digest, which may contain zero bytes, so its length is
            // given explicitly.
            key.assign(reinterpret_cast<char const*>(digest), sizeof digest);
        }
        std::optional<bool> const known = key.empty() ? std::nullopt : KnownProfileVerdict(key);
        if (known) {
            bReadable = *known;
        } else {
            std::unique_ptr<DOC::ClcmsProfile> const pRGB(DOC::ClcmsProfile::CreatesRGBProfile());
            std::unique_ptr<DOC::CColorTransform> const pTransform(
                pRGB ? m_pCMS->CreateTransform(pProfile.get(), pRGB.get(), DOC::CCMS::eFmtDefault,
                                               DOC::CCMS::eFmtBGRA8, DOC::CCMS::eIntentRelativeColorimetric, false,
                                               false)
                     : nullptr);
            bReadable = pTransform != nullptr;
            // The verdict is kept only when the sRGB profile could be made. Without it the missing
            // transform says nothing about the checked profile, and a stored false would wrongly
            // stick to it.
            if (!key.empty() && pRGB)
                KeepProfileVerdict(key, bReadable);
        }
    }
    if (!bReadable) {
        ReportError(CValidatorErrors::Create(c_errICCUnreadable, eIssuePdf));
        // Returning here leaves iColorSpace unknown, so an output intent using this profile isn't
        // accepted as the document's intent.
        AddObjFlag(nObjNo, 0x08 | (nN & 7));
        return true;
    }
    int nFlags = 0;
    if (m_compliance.IsPDFA()) {
        // The major version sits in the top byte, so part 1 accepts profiles up to 2.x and the
        // other parts up to 4.x. A 4.3 profile, 0x04300000, exceeds 0x02FFFFFF and is reported in
        // part 1.
        std::uint32_t const nLimit = m_compliance.GetPDFAPart() == 1 ? 0x02FFFFFFu : 0x04FFFFFFu;
        if (pProfile->GetProfileICCversion() > nLimit) {
            ReportError(CValidatorErrors::Create(c_errICCVersion, eIssuePdf));
            nFlags |= 0x10;
        }
    }
    iColorSpace = pProfile->GetColorSpace();
    int nExpected = 0;
    bool bCompare = true;
    switch (iColorSpace) {
    case DOC::CCMS::eCSGray:
        nExpected = 1;
        break;
    case DOC::CCMS::eCSRGB:
        nExpected = 3;
        break;
    case DOC::CCMS::eCSCMYK:
        nExpected = 4;
        break;
    case DOC::CCMS::eCSLab:
        nExpected = 3;
        // Lab is a valid space for ICCBased colours but is refused for an output intent. Its
        // component count is still compared with N.
        if (bOutputIntent) {
            ReportError(CValidatorErrors::Create(c_errICCUnreadable, eIssuePdf));
            nFlags |= 0x08;
        }
        break;
    default:
        ReportError(CValidatorErrors::Create(c_errICCUnreadable, eIssuePdf));
        nFlags |= 0x08;
        // Other colour spaces have no expected count here, so N isn't compared and the flags take
        // their low bits from N instead.
        bCompare = false;
        break;
    }
    // A CMYK profile with N of 3 is reported as 3 against 4 and sets 0x20.
    if (bCompare && nN != nExpected) {
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errWrongValue, eIssuePdf, "key", "N");
        pError->GetProperties().Add("v1", nN);
        pError->GetProperties().Add("v2", nExpected);
        ReportError(pError);
        nFlags |= 0x20;
    }
    // The class was reported earlier, but its flag is set here because the flags are gathered from
    // this stage on.
    if (!bClassAllowed)
        nFlags |= 0x10;
    CObjectPtr const pAlternate = pStream->GetEntry("Alternate");
    if (Given(pAlternate)) {
        CColorSpace* const pSpace = CColorSpace::Create(m_pDocument, pAlternate);
        if (!pSpace) {
            nFlags |= 0x40;
        } else {
            // The alternate is checked as unused, so a DeviceCMYK alternate isn't held against the
            // output intent. Under PDF/A it also stays unmarked, and a real use of it later is
            // still checked.
            OnColorSpace(pSpace, false, false);
            if (nExpected > 0 && ComponentsOf(pSpace) != nExpected) {
                char szType[48];
                std::snprintf(szType, sizeof szType, "color space with %d components", nExpected);
                RUV::CContextError* const pError = CValidatorErrors::Create(c_errWrongType, eIssuePdf, "key", "Alternate");
                pError->GetProperties().Add("type", szType);
                ReportError(pError);
                nFlags |= 0x40;
            }
        }
    }
    // The problem bits lie above the low three, so the count can be joined without clashing: a
    // wrong N on a CMYK profile gives 0x20 | 4 = 0x24.
    if (nFlags != 0)
        AddObjFlag(nObjNo, nFlags | (bCompare ? nExpected : (nN & 7)));
    return true;
}

// Answers 1 when the colour module can make transforms and 0 when it can't. A negative
// m_nCanTransform means not yet asked. The first call also creates m_pCMS, which the other methods
// rely on.
int CValidator::CanTransform()
{
    if (m_nCanTransform < 0) {
        // Set to 0 before anything can fail, so a module that can't be created is tried once per
        // validator and not for every profile.
        m_nCanTransform = 0;
        m_pCMS.reset(DOC::CCMS::Create("lcms", nullptr, nullptr));
        // The module is the Little CMS one only when it turns its own profiles: the
        // built-in engine reads none of the profiles checked here. The probe's answer is
        // the same for every validator of the process: it is made once. It turns sRGB into
        // XYZ: an output profile of tabulated curves (sRGB to sRGB) had them inverted
        // numerically, some 30 ms of every conversion.
        static std::mutex s_lock;
        static int s_nProbe = -1;
        // The lock covers the whole probe, so validators starting at the same time wait for one
        // answer. If a probe profile can't be made, s_nProbe stays -1 and the next validator tries
        // again.
        std::lock_guard const guard(s_lock);
        if (s_nProbe < 0 && m_pCMS) {
            std::unique_ptr<DOC::ClcmsProfile> const pA(DOC::ClcmsProfile::CreatesRGBProfile());
            std::unique_ptr<DOC::ClcmsProfile> const pB(DOC::ClcmsProfile::CreateXYZProfile());
            if (pA && pB) {
                std::unique_ptr<DOC::CColorTransform> const pProbe(
                    m_pCMS->CreateTransform(pA.get(), pB.get(), DOC::CCMS::eFmtDefault, DOC::CCMS::eFmtXYZ16,
                                            DOC::CCMS::eIntentRelativeColorimetric, false, false));
                s_nProbe = pProbe ? 1 : 0;
            }
        }
        if (m_pCMS && s_nProbe == 1)
            m_nCanTransform = 1;
    }
    return m_nCanTransform;
}

// ---------------------------------------------------------------------------------------
// Output intents and rendering intents

bool CValidator::OnOutputIntents(CObjectPtr const& pObject)
{
    // Checks each output intent and picks the document's PDF/A profile, which the device colour
    // check and GetOutputIntentColorSpace read afterwards. Findings are reported and the walk
    // continues; the result is true in all cases.
    if (!Given(pObject) || !pObject->IsArray())
        return true;
    CStaticContextDescription const desc(m_pChainTop, "output intents");
    CObjectPtr pFirstProfile;
    int const nIntents = pObject->GetSize();
    for (int i = 0; i < nIntents; ++i) {
        CObjectPtr const pIntent = pObject->GetAt(i);
        CObjectNumberGuard const number(this, pIntent);
        ValidateDictionary(&g_outputintent, pIntent, eIssuePdf);
        if (!Given(pIntent) || !pIntent->IsDictionary()) {
            // An element that is no output intent dictionary is named, not passed over.
            if (m_compliance.IsPDFA()) {
                char szKey[40];
                std::snprintf(szKey, sizeof szKey, "OutputIntents[%d]", i);
                RUV::CContextError* const pError = CValidatorErrors::Create(c_errWrongType, eIssuePdf, "key", szKey);
                pError->GetProperties().Add("type", "dictionary");
                ReportError(pError);
            }
            continue;
        }
        CObjectPtr const pIdentifier = pIntent->GetEntry("OutputConditionIdentifier");
        CObjectPtr const pProfile = pIntent->GetEntry("DestOutputProfile");
        // An identifier that is missing, not a string, empty or exactly "Custom" names no known
        // printing condition. The intent must then carry both Info and an embedded profile.
        bool bCustom = !Given(pIdentifier) || !pIdentifier->IsString() || pIdentifier->GetStringValue().GetLength() == 0;
        if (!bCustom) {
            CString const& id = pIdentifier->GetStringValue();
            bCustom = id.GetLength() == 6 && std::memcmp(id.GetData(), "Custom", 6) == 0;
        }
        if (bCustom) {
            CObjectPtr const pInfo = pIntent->GetEntry("Info");
            if (!Given(pInfo) || !pInfo->IsString() || pInfo->GetStringValue().GetLength() == 0)
                ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "Info"));
            if (!Given(pProfile) || !pProfile->IsStream())
                ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "DestOutputProfile"));
        }
        DOC::CCMS::TColorSpace iSpace = DOC::CCMS::eCSUnknown;
        if (Given(pProfile)) {
            if (m_compliance.IsPDFA()) {
                // All embedded profiles must be one and the same object, whatever the subtype of
                // their intents. Each later one is compared with the first, by identity and not by
                // content.
                if (!Given(pFirstProfile))
                    pFirstProfile = pProfile;
                else if (!SameObject(pFirstProfile, pProfile))
                    ReportError(CValidatorErrors::Create(c_errOutputIntents, eIssueColor));
            }
            // An intent whose profile metadata fails is left out before it could become the
            // document's output intent.
            if (!OnICCProfile(pProfile, iSpace, true))
                continue;
        }
        CObjectPtr const pSubtype = pIntent->GetEntry("S");
        if (pSubtype->NameIs("GTS_PDFA1")) {
            // A PDF/A intent is one with its profile: without it the intent is named, not
            // only the device colour it leaves without one.
            if (!Given(pProfile)) {
                // For a custom condition the missing profile has already been reported above, so
                // it isn't reported twice.
                if (!bCustom)
                    ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "DestOutputProfile"));
            } else if (!m_pOutputIntentProfile.IsValid()) {
                // Maps the profile's colour space to the document's device space kinds: gray to 0,
                // RGB to 1, CMYK to 2. The table is indexed by the enumeration, so it depends on
                // gray, RGB and CMYK being 1, 2 and 3. Lab and unknown spaces give -1 and are
                // reported.
                static int const s_aiKinds[] = {-1, 0, 1, 2};
                int const iKind = iSpace >= DOC::CCMS::eCSGray && iSpace <= DOC::CCMS::eCSCMYK ? s_aiKinds[iSpace] : -1;
                CColorSpace* const pSpace = iKind >= 0 ? m_pDocument->CreateColorSpace(iKind) : nullptr;
                if (pSpace && Given(pProfile)) {
                    // Space and profile are set together, because readers test the profile and
                    // then use the space. The first usable PDF/A intent wins; a later one with
                    // another profile is reported and changes nothing.
                    m_pOutputIntentSpace = pSpace;
                    m_pOutputIntentProfile = pProfile;
                } else {
                    ReportError(CValidatorErrors::Create(c_errICCUnreadable, eIssuePdf));
                }
            } else if (!SameObject(m_pOutputIntentProfile, pProfile)) {
                ReportError(CValidatorErrors::Create(c_errMultipleIntents, eIssueColor));
            }
        } else if (pSubtype->NameIs("GTS_PDFX")) {
            // Only intents of PDF/X subtype are looked at for a reference to an external profile,
            // and only from part 2 on.
            if (m_compliance.IsPDFA() && m_compliance.GetPDFAPart() >= 2 && Given(pIntent->GetEntry("DestOutputProfileRef")))
                ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueExternal, "key", "DestOutputProfileRef"));
        }
    }
    return true;
}

// False means no name was given. An unknown name is reported under PDF/A and still returns true,
// and outside PDF/A any name passes.
bool CValidator::OnRenderingIntent(char const* szName)
{
    if (!szName)
        return false;
    if (m_compliance.IsPDFA()) {
        static char const* const s_aszIntents[] = {"RelativeColorimetric", "AbsoluteColorimetric", "Perceptual",
                                                   "Saturation"};
        bool bKnown = false;
        for (char const* sz : s_aszIntents)
            bKnown = bKnown || std::strcmp(sz, szName) == 0;
        if (!bKnown) {
            RUV::CContextError* const pError =
                CValidatorErrors::Create(c_errWrongValue, eIssueRendering, "key", "RenderingIntent");
            pError->GetProperties().Add("v1", szName);
            pError->GetProperties().Add("v2", "RelativeColorimetric or AbsoluteColorimetric or Perceptual or Saturation");
            ReportError(pError);
        }
    }
    return true;
}

CColorSpace* CValidator::GetOutputIntentColorSpace() const noexcept
{
    // The profile is the sign that an intent was accepted; without it the result is null.
    return m_pOutputIntentProfile.IsValid() ? m_pOutputIntentSpace : nullptr;
}

// ---------------------------------------------------------------------------------------

bool IsICCBasedCmykUsed(CColorSpace* pColorSpace, CDocument* pDocument, CResources& resources)
{
    // A DefaultCMYK leading back to DeviceCMYK (itself, or through an Indexed or Pattern
    // base) would loop: a space met again answers false.
    std::unordered_set<CColorSpace const*> visited;
    // Follows a space to the one that really defines its colour. An Indexed space over DeviceCMYK,
    // with a four-component ICCBased DefaultCMYK in the resources, goes from Indexed to DeviceCMYK
    // to that default and answers true.
    while (pColorSpace && visited.insert(pColorSpace).second) {
        switch (TypeOf(pColorSpace)) {
        case DOC::CColorSpace::eICCBased:
            return ComponentsOf(pColorSpace) == 4;
        case DOC::CColorSpace::eDeviceCMYK:
            // Without resources or a DefaultCMYK the pointer becomes null, which ends the loop
            // with false: plain DeviceCMYK isn't ICC based.
            pColorSpace = Given(resources) ? resources.GetColorSpace(pDocument, "DefaultCMYK") : nullptr;
            break;
        case DOC::CColorSpace::eIndexed:
        case DOC::CColorSpace::ePattern:
            pColorSpace = pColorSpace->GetBase();
            break;
        default:
            // Separation and DeviceN end here too; their alternate spaces aren't followed.
            return false;
        }
    }
    return false;
}

} // namespace PDF
