// Resource and colour-space merging of split and merge: one resource dictionary merged
// into another, device colours of an input re-mapped when its output intent differs from
// the output's, colour spaces copied around their base and alternate spaces (with the
// registry of Separation colourants), and the output's output intent.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvfilestream.h>

#include <libdoc/doccolorspace.h>

#include <cstring>
#include <string>

namespace PDF {

namespace {

// Lookups return empty handles for missing entries, so the code here asks this before reading
// through one.
bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// Restores the copier's current context and store flag, also when an exception passes.
class CStateGuard {
public:
    // Keeps references to the copier's fields and their values at entry. Nested guards unwind from
    // the inside out, so each level finds the state it started with, and code in between may set
    // context and store flag freely.
    CStateGuard(CContext const*& context, bool& bStore) noexcept
        : m_context(context), m_saved(context), m_bStore(bStore), m_bSavedStore(bStore)
    {
    }
    ~CStateGuard()
    {
        m_context = m_saved;
        m_bStore = m_bSavedStore;
    }
    // A copy would write the saved values back a second time, at another moment.
    CStateGuard(CStateGuard const&) = delete;
    CStateGuard& operator=(CStateGuard const&) = delete;

private:
    CContext const*& m_context;
    CContext const* m_saved;
    bool& m_bStore;
    bool m_bSavedStore;
};

// Counts one level of recursion for as long as it lives. The count goes up before OnColorSpace
// compares it with the limit and comes down on each way out, early returns and exceptions
// included.
class CDepthGuard {
public:
    explicit CDepthGuard(int& nDepth) noexcept : m_nDepth(nDepth) { ++m_nDepth; }
    ~CDepthGuard() { --m_nDepth; }
    CDepthGuard(CDepthGuard const&) = delete;
    CDepthGuard& operator=(CDepthGuard const&) = delete;

private:
    int& m_nDepth;
};

// Null for other values, among them the -1 that stands in m_iInputIntentDeviceSpace while no input
// intent applies, so callers test the result before comparing.
char const* DeviceFamilyName(int iType)
{
    switch (iType) {
    case DOC::CColorSpace::eDeviceGray:
        return "DeviceGray";
    case DOC::CColorSpace::eDeviceRGB:
        return "DeviceRGB";
    case DOC::CColorSpace::eDeviceCMYK:
        return "DeviceCMYK";
    default:
        return nullptr;
    }
}

// The resource names under which PDF looks for a replacement of each device space; null, as above,
// when there is no device space.
char const* DefaultSpaceKey(int iType)
{
    switch (iType) {
    case DOC::CColorSpace::eDeviceGray:
        return "DefaultGray";
    case DOC::CColorSpace::eDeviceRGB:
        return "DefaultRGB";
    case DOC::CColorSpace::eDeviceCMYK:
        return "DefaultCMYK";
    default:
        return nullptr;
    }
}

// The family of a colour-space resource: a name is its own; an array is named by its
// first element, except that Indexed is named by its base and Separation and DeviceN by
// their alternate space, read once. Null when there is none.
std::string ColorSpaceFamily(CObjectPtr const& pSpace)
{
    // Accepts a bare name or an array that starts with one; any other shape gives null.
    auto nameOf = [](CObjectPtr const& p) -> char const* {
        if (!IsSet(p))
            return nullptr;
        if (p->IsName())
            return p->GetName();
        if (p->IsArray() && p->GetSize() > 0) {
            CObjectPtr const pFirst = p->GetAt(0);
            if (IsSet(pFirst) && pFirst->IsName())
                return pFirst->GetName();
        }
        return nullptr;
    };
    char const* szFamily = nameOf(pSpace);
    if (szFamily && IsSet(pSpace) && pSpace->IsArray()) {
        // Position of the space underneath: [Indexed base ...] has it at 1, [Separation name
        // alternate ...] and DeviceN at 2. [Indexed DeviceRGB 255 ...] is therefore "DeviceRGB".
        // Only one level is followed, so an Indexed space over a Separation is "Separation".
        int nUnder = -1;
        if (std::strcmp(szFamily, "Indexed") == 0)
            nUnder = 1;
        else if (std::strcmp(szFamily, "Separation") == 0 || std::strcmp(szFamily, "DeviceN") == 0)
            nUnder = 2;
        if (nUnder > 0)
            szFamily = nameOf(pSpace->GetAt(nUnder));
    }
    return szFamily ? std::string(szFamily) : std::string();
}

// Expects a family from ColorSpaceFamily; an empty one gives false, and so do the device spaces.
bool IsDeviceIndependentFamily(std::string const& family)
{
    return family == "ICCBased" || family == "CalGray" || family == "CalRGB" || family == "Lab";
}

// Whether the font has a font file in its descriptor (the font object of its document).
bool HasEmbeddedProgram(CDocument* pDocument, CObjectPtr const& pFontDictionary)
{
    if (!pDocument || !IsSet(pFontDictionary) || !pFontDictionary->IsDictionary())
        return false;
    CFont* const pFont = CFont::Create(pDocument, pFontDictionary);
    if (!pFont)
        return false;
    CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
    return pDescriptor && pDescriptor->GetFontFile(pFont) != nullptr;
}

// The whole decoded data of a stream; false when there is none (or it is beyond any
// real profile's size).
bool ReadAll(CByteStreamPtr const& pStream, std::string& bytes)
{
    // 2^28 is 268,435,456 bytes. The test follows the append, so the string can pass the limit by
    // at most one buffer before reading is given up.
    constexpr uint64_t c_nMaxProfile = uint64_t(1) << 28;
    if (!pStream.IsValid())
        return false;
    unsigned char buffer[16384];
    for (;;) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        // Zero marks the end. A count larger than the buffer cannot be a length that was read, so
        // it must not reach the append.
        if (n == 0 || n > sizeof buffer)
            break;
        bytes.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
        if (bytes.size() > c_nMaxProfile)
            return false;
    }
    return true;
}

// The colourant name of a Separation space's element, or null.
char const* ColorantName(CObjectPtr const& pName)
{
    return IsSet(pName) && pName->IsName() ? pName->GetName() : nullptr;
}

// Iterates the entries of a dictionary, also when its positions do not advance.
template <class F>
void ForEachEntry(CObjectPtr const& pDictionary, F&& f)
{
    // Anything but a dictionary counts as having no entries, so callers need not check the source
    // first.
    if (!IsSet(pDictionary) || !pDictionary->IsDictionary())
        return;
    CObject* const p = pDictionary.operator->();
    std::string key;
    int const nEnd = p->GetEnd();
    for (int i = p->GetBegin(); i != nEnd;) {
        // The next position is taken before the callback runs. The key string is reused from entry
        // to entry, so a callback that needs the key later has to copy it.
        int const nNext = p->GetNext(i);
        char const* const szKey = p->GetKey(i);
        if (szKey) {
            key.assign(szKey);
            f(key, p->GetValue(i));
        }
        // Positions have to grow; one that stays or goes back ends the walk.
        if (nNext <= i)
            break;
        i = nNext;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Resource merging

bool CSplMrgCopier::MergeResources(CObjectPtr const& pInputResources, CObjectPtr const& pOutputResources)
{
    Init();
    // Nothing to merge is no failure, so these cases return true and leave the output's resources
    // as they are.
    if (!m_bBound || !IsSet(pInputResources) || !pInputResources->IsDictionary() || !IsSet(pOutputResources) ||
        !pOutputResources->IsDictionary())
        return true;
    CStateGuard const guard(m_pContext, m_bStore);
    bool bChanged = false;
    // Works on two levels: the outer walk takes categories such as "Font", the inner one the names
    // within a category. An entry the output already has stays unless the input's is clearly the
    // better one.
    ForEachEntry(pInputResources, [&](std::string const& category, CObjectPtr const& pSource) {
        CContext const* const pCategory = GetNextContext(g_aResources, category.c_str());
        CObjectPtr const pTarget = pOutputResources->GetEntry(category.c_str());
        // A category the output lacks is copied whole, since no names can collide.
        if (!IsSet(pTarget)) {
            CObjectPtr const pCopy = Traverse(pSource, pCategory, m_bStore);
            if (IsSet(pCopy)) {
                pOutputResources->AddEntry(category.c_str(), pCopy);
                bChanged = true;
            }
            return;
        }
        if (pTarget->IsDictionary()) {
            bool bTargetChanged = false;
            ForEachEntry(pSource, [&](std::string const& name, CObjectPtr const& pX) {
                CContext const* const pChild = GetNextContext(pCategory, name.c_str());
                CObjectPtr const pY = pTarget->GetEntry(name.c_str());
                CObjectPtr pCopy;
                if (!IsSet(pY)) {
                    // OnColorSpace reads its context from the member, while Traverse gets it as an
                    // argument; that is why only this branch sets m_pContext.
                    if (pChild == g_aColorSpace) {
                        m_pContext = pChild;
                        pCopy = OnColorSpace(pX);
                    } else {
                        pCopy = Traverse(pX, pChild, m_bStore);
                    }
                } else if (m_comparer.AreEqual(pX, pY)) {
                    // Leaves the callback for this name only; the output's equal entry serves
                    // both.
                    return;
                } else if (pChild == g_aFont) {
                    // An embedded program is worth more than a font the viewer must find.
                    if (HasEmbeddedProgram(m_pSplMrgInput, pX) && !HasEmbeddedProgram(m_pSplMrgOutput, pY))
                        pCopy = Traverse(pX, pChild, m_bStore);
                } else if (pChild == g_aColorSpace) {
                    std::string const inputFamily = ColorSpaceFamily(pX);
                    std::string const outputFamily = ColorSpaceFamily(pY);
                    // The input's space wins only when it is device-independent and the output's
                    // is not: ICCBased replaces DeviceRGB, while with ICCBased on both sides the
                    // output's stays. An unknown family on either side changes nothing.
                    if (!inputFamily.empty() && !outputFamily.empty() && !IsDeviceIndependentFamily(outputFamily) &&
                        IsDeviceIndependentFamily(inputFamily)) {
                        m_pContext = pChild;
                        pCopy = OnColorSpace(pX);
                    }
                } else {
                    // No rule for this kind of resource: the output's entry stays, and the
                    // conflict is logged.
                    RUV_LOG_ERROR("Unable to choose resource.");
                }
                // Clears the context that the colour-space branches may have set, so that it does
                // not carry over to the next name.
                m_pContext = nullptr;
                if (IsSet(pCopy)) {
                    pTarget->AddEntry(name.c_str(), pCopy);
                    bTargetChanged = true;
                }
            });
            if (bTargetChanged) {
                bChanged = true;
                // An indirect dictionary is an object of its own and has to be marked itself; a
                // direct one is written with the resource dictionary, which is marked at the end.
                if (pTarget->IsReference())
                    pTarget->SetDirty(true);
            }
            return;
        }
        // Procedure sets are arrays of names, so the two are united: [PDF Text] merged with [PDF
        // ImageC] becomes [PDF Text ImageC].
        if (pCategory == g_aProcSet && pTarget->IsArray() && IsSet(pSource) && pSource->IsArray()) {
            int const nCount = pSource->GetSize();
            for (int i = 0; i < nCount; ++i) {
                CObjectPtr const pElement = pSource->GetAt(i);
                bool bPresent = false;
                // The size is read again for each element, so one just added is seen and a
                // duplicate in the source is not added twice.
                int const nTarget = pTarget->GetSize();
                for (int j = 0; j < nTarget && !bPresent; ++j)
                    bPresent = m_comparer.AreEqual(pElement, pTarget->GetAt(j));
                if (bPresent)
                    continue;
                CObjectPtr const pCopy = Traverse(pElement, nullptr, m_bStore);
                if (!IsSet(pCopy))
                    continue;
                pTarget->Add(pCopy);
                bChanged = true;
                if (pTarget->IsReference())
                    pTarget->SetDirty(true);
            }
        }
    });
    if (bChanged)
        pOutputResources->SetDirty(true);
    return true;
}

// ---------------------------------------------------------------------------------------
// Colour adjustment

bool CSplMrgCopier::OnPrepareColorSpaceAdjustments()
{
    // Results of an earlier range are cleared first, so each early return below means "no
    // adjustment". The method returns false only for an input profile whose component count fits
    // no device space, and OnSetupCopyPages then gives up the range.
    m_bColorAdjustment = false;
    m_bDropOverprintMode = false;
    m_pBlendingColorSpace = nullptr;
    m_iInputIntentDeviceSpace = -1;
    Init();
    if (!m_bBound)
        return true;
    CObjectPtr const& pOutputIntent = m_pSplMrgOutput->GetOutputIntent();
    CObjectPtr const& pInputIntent = m_pSplMrgInput->GetOutputIntent();
    // Device colours need attention only if the input has an intent and the output either has one
    // too or claims PDF/A. Otherwise they keep their meaning.
    if ((!IsSet(pOutputIntent) && !m_pSplMrgOutput->PDF::CDocument::GetCompliance().IsPDFA()) || !IsSet(pInputIntent))
        return true;
    CObjectPtr const pProfile = pInputIntent->GetEntry("DestOutputProfile");
    CObjectPtr const pOutputProfile = IsSet(pOutputIntent) ? pOutputIntent->GetEntry("DestOutputProfile") : CObjectPtr();
    if (!IsSet(pProfile))
        return true;

    bool bSame = false;
    // Associations are kept by object number within a file. 0 stands for a profile that is direct
    // or lives in another file, for which there is nothing to look up or record.
    int const nNumber = pProfile->IsReference() && pProfile->GetFile() == m_pInputFile ? pProfile->GetObjNumber() : 0;
    CObjectPtr const pMapped = nNumber > 0 ? m_pOutputFile->GetOutputObject(m_pInputFile, nNumber) : CObjectPtr();
    // A profile copied before is compared by object number, which spares decoding it.
    if (IsSet(pMapped)) {
        bSame = IsSet(pOutputProfile) && pOutputProfile->IsReference() &&
                pMapped->GetObjNumber() == pOutputProfile->GetObjNumber();
    } else if (IsSet(pOutputProfile) && pProfile->IsStream() && pOutputProfile->IsStream()) {
        // The decoded bytes are compared because two files may compress the same profile
        // differently. If either cannot be read in full, the profiles count as different.
        CByteStreamPtr const pData = pProfile->GetDecodedStream();
        CByteStreamPtr const pOutputData = pOutputProfile->GetDecodedStream();
        std::string a;
        std::string b;
        bSame = ReadAll(pData, a) && ReadAll(pOutputData, b) && a == b;
        // Records the match, so the next range takes the quick way through pMapped and references
        // to the input's profile lead to the output's.
        if (bSame && nNumber > 0 && pOutputProfile->IsReference() && pOutputProfile->GetFile() == m_pOutputFile)
            m_pOutputFile->SetAssociation(m_pInputFile, nNumber, pOutputProfile->GetObjNumber());
    }
    if (bSame)
        return true;

    // Set for now; taken back below if the new object cannot be created or the component count is
    // invalid.
    m_bColorAdjustment = true;
    CObjectPtr const pCopy = Traverse(pProfile, g_aICCProfile, true);
    CObjectPtr const pSpace = m_pOutputFile->CreateObject(0, 0, 9);
    if (!IsSet(pSpace)) {
        m_bColorAdjustment = false;
        return true;
    }
    // Builds [ICCBased profile] as an indirect object, so that pages and resource dictionaries can
    // share this one space.
    CObjectPtr const pArray(new CArrayObject());
    pArray->Add(CObjectPtr(new CNameObject("ICCBased")));
    pArray->Add(pCopy);
    pSpace->SetValueObject(pArray);
    m_pBlendingColorSpace = pSpace;
    // The copy equals the input's profile (or an identical shared one): its "N" is read
    // there, without reading back what was written.
    CObjectPtr const pN = pProfile->GetEntry("N");
    int const nComponents = IsSet(pN) && pN->IsInteger() ? pN->GetIntegerValue() : 0;
    // The component count tells which device space the input's intent gave meaning to: 1 is gray,
    // 3 is RGB, 4 is CMYK. A missing or non-integer "N" was read as 0 and ends in the default
    // branch.
    switch (nComponents) {
    case 1:
        m_iInputIntentDeviceSpace = DOC::CColorSpace::eDeviceGray;
        break;
    case 3:
        m_iInputIntentDeviceSpace = DOC::CColorSpace::eDeviceRGB;
        break;
    case 4:
        m_iInputIntentDeviceSpace = DOC::CColorSpace::eDeviceCMYK;
        break;
    default:
        RUV_LOG_ERROR("Error: invalid output intent.");
        m_bColorAdjustment = false;
        return false;
    }
    // Overprint mode has an effect on DeviceCMYK only, so just a four-component intent, whose
    // DeviceCMYK becomes ICCBased, sets this.
    m_bDropOverprintMode = nComponents == 4;
    return true;
}

// Empty when the output offers no such space. The result may also be a plain name, which
// AddDefaultColorSpaces has to check for.
CObjectPtr CSplMrgCopier::AptGrayColorSpace()
{
    PDF::CColorSpace* const pGray = m_pSplMrgOutput->CreateAptDeviceColorSpace(DOC::CColorSpace::eDeviceGray);
    return pGray ? pGray->GetObject() : CObjectPtr();
}

// Lets content streams that use device operators find the right space without being rewritten.
// Under the resources context it only sees to it that a "ColorSpace" dictionary exists; under the
// colour-spaces context it sets the default entries. Without an adjustment it does nothing.
void CSplMrgCopier::AddDefaultColorSpaces(CContext const* pParent, CObjectPtr const& pCopy)
{
    if (!m_bColorAdjustment || !IsSet(pCopy) || !pCopy->IsDictionary())
        return;
    if (pParent == g_aResources) {
        if (IsSet(pCopy->GetEntry("ColorSpace")))
            return;
        // The new dictionary is empty and goes through Traverse under the colour-spaces context,
        // the same way as one that came from the input.
        CObjectPtr const pSpaces = Traverse(CObjectPtr(new CDictionaryObject()), g_aColorSpaces, m_bStore);
        if (IsSet(pSpaces))
            pCopy->AddEntry("ColorSpace", pSpaces);
        return;
    }
    if (pParent != g_aColorSpaces)
        return;
    // With a three-component input intent this sets "DefaultRGB" to the space built from the
    // input's profile. A default the input defined as a real space is kept; a mere name is
    // replaced.
    char const* const szKey = DefaultSpaceKey(m_iInputIntentDeviceSpace);
    if (szKey && IsSet(m_pBlendingColorSpace)) {
        CObjectPtr const pPresent = pCopy->GetEntry(szKey);
        if (!IsSet(pPresent) || pPresent->IsName())
            pCopy->AddEntry(szKey, m_pBlendingColorSpace);
    }
    // Read after the step above: for a gray input intent "DefaultGray" already holds the blending
    // space, which is no name, and so is not overwritten.
    CObjectPtr const pGray = pCopy->GetEntry("DefaultGray");
    if (!IsSet(pGray) || pGray->IsName()) {
        // A default space that names the device space itself would say nothing (and
        // some readers loop on it): only a real space is set.
        CObjectPtr const pApt = AptGrayColorSpace();
        if (IsSet(pApt) && !pApt->IsName())
            pCopy->AddEntry("DefaultGray", pApt);
    }
}

// ---------------------------------------------------------------------------------------
// Colour spaces

CObjectPtr CSplMrgCopier::OnColorSpace(CObjectPtr const& pColorSpace)
{
    // A space takes one of three ways from here: a device name is swapped for an adjusted space,
    // an array with a nested space or profile is rebuilt, and anything else is copied as a plain
    // value. The guard restores the context for the caller in each case.
    CStateGuard const guard(m_pContext, m_bStore);
    CDepthGuard const depth(m_nColorSpaceDepth);
    // RebuildColorSpace calls back into this method for base and alternate spaces. The limit also
    // ends chains of direct arrays, which have no object number and so escape the loop test below.
    if (m_nColorSpaceDepth > c_nMaxColorSpaceDepth) {
        RUV_LOG_ERROR("Color space nesting depth {:d} exceeded.", c_nMaxColorSpaceDepth);
        return CObjectPtr();
    }
    if (!IsSet(pColorSpace)) {
        // With the context cleared, OnTraverse no longer takes the value for a colour space.
        m_pContext = nullptr;
        return OnTraverse(pColorSpace);
    }
    if (pColorSpace->IsName() && m_bColorAdjustment) {
        char const* const szName = pColorSpace->GetName();
        char const* const szFamily = DeviceFamilyName(m_iInputIntentDeviceSpace);
        // The name means the colours of the input's own intent: with a four-component profile,
        // DeviceCMYK becomes the ICCBased space over that profile.
        if (szName && szFamily && std::strcmp(szName, szFamily) == 0 && IsSet(m_pBlendingColorSpace))
            return m_pBlendingColorSpace;
        // Gray under an RGB or CMYK intent has no profile of its own in the input, so the output's
        // gray space is used if there is one.
        if (szName && std::strcmp(szName, "DeviceGray") == 0) {
            CObjectPtr const pGray = AptGrayColorSpace();
            if (IsSet(pGray))
                return pGray;
        }
        // A name without a substitute, such as DeviceRGB under a CMYK intent, is logged and copied
        // unchanged.
        RUV_LOG_ERROR("Unable to adjust color space \"{}\".", szName ? szName : "");
        m_pContext = nullptr;
        return OnTraverse(pColorSpace);
    }
    if (pColorSpace->IsArray() && !pColorSpace->IsStream()) {
        // The file is checked along with the number, because an object number means something only
        // within its own file.
        bool const bIndirect = pColorSpace->IsReference() && pColorSpace->GetFile() == m_pInputFile &&
                               pColorSpace->GetObjNumber() > 0;
        if (bIndirect) {
            // A space used by several pages is copied once and then shared, unless it is still
            // locked by the rebuild that is under way.
            CObjectPtr const pMapped = m_pOutputFile->GetOutputObject(m_pInputFile, pColorSpace->GetObjNumber());
            if (IsSet(pMapped)) {
                if (pMapped->IsLocked()) {
                    // Still being built: the space leads back to itself.
                    RUV_LOG_INFO("Loop in color space detected for object {:d}.", pColorSpace->GetObjNumber());
                    return CObjectPtr();
                }
                return pMapped;
            }
        }
        CObjectPtr const pFirst = pColorSpace->GetSize() > 0 ? pColorSpace->GetAt(0) : CObjectPtr();
        char const* const szFamily = IsSet(pFirst) && pFirst->IsName() ? pFirst->GetName() : nullptr;
        // These families hold another space or a profile that needs its own treatment. CalGray,
        // CalRGB and Lab carry only parameters and go the plain way below.
        if (szFamily && (std::strcmp(szFamily, "Indexed") == 0 || std::strcmp(szFamily, "Pattern") == 0 ||
                         std::strcmp(szFamily, "Separation") == 0 || std::strcmp(szFamily, "DeviceN") == 0 ||
                         std::strcmp(szFamily, "ICCBased") == 0)) {
            std::string const family(szFamily);
            return RebuildColorSpace(pColorSpace, family.c_str());
        }
    }
    m_pContext = nullptr;
    return OnTraverse(pColorSpace);
}

// Expects an array whose first element is szFamily, as OnColorSpace has checked. The result is a
// new indirect object, or, for a PDF/A output, a registered space of the same colourant.
CObjectPtr CSplMrgCopier::RebuildColorSpace(CObjectPtr const& pColorSpace, char const* szFamily)
{
    bool const bIndirect =
        pColorSpace->IsReference() && pColorSpace->GetFile() == m_pInputFile && pColorSpace->GetObjNumber() > 0;
    bool const bSeparation = std::strcmp(szFamily, "Separation") == 0;
    CObjectPtr const pName = bSeparation ? pColorSpace->GetAt(1) : CObjectPtr();
    // PDF/A-2 and later want Separation spaces of one colourant to agree within a file, so the
    // first one registered serves the others as well.
    if (bSeparation && m_pSplMrgOutput->PDF::CDocument::GetCompliance().IsPDFA()) {
        char const* const szColorant = ColorantName(pName);
        CObjectPtr const pRegistered = m_pSplMrgOutput->GetColorant(szColorant ? szColorant : "");
        if (IsSet(pRegistered)) {
            // Later references to this input object then reach the registered space directly,
            // without another look at the colourant.
            if (bIndirect && pRegistered->IsReference())
                m_pOutputFile->SetAssociation(m_pInputFile, pColorSpace->GetObjNumber(), pRegistered->GetObjNumber());
            return pRegistered;
        }
    }
    CObjectPtr const pResult = m_pOutputFile->CreateObject(0, 0, 9);
    if (!IsSet(pResult))
        return CObjectPtr();
    CObjectPtr const pArray(new CArrayObject());
    pResult->SetValueObject(pArray);
    // Associated (and locked) before the elements are copied: a base or alternate that
    // leads back to this space meets it under construction and the cycle ends there.
    if (bIndirect)
        m_pOutputFile->SetAssociation(m_pInputFile, pColorSpace->GetObjNumber(), pResult->GetObjNumber());
    {
        // The lock is the mark OnColorSpace looks for to recognise a loop, so it has to span the
        // copying of all elements and end before the space is used as finished.
        CObjectLockGuard const lock(pResult, false);
        int const nCount = pColorSpace->GetSize();
        bool const bBase = std::strcmp(szFamily, "Indexed") == 0 || std::strcmp(szFamily, "Pattern") == 0;
        bool const bDeviceN = std::strcmp(szFamily, "DeviceN") == 0;
        bool const bICC = std::strcmp(szFamily, "ICCBased") == 0;
        for (int i = 0; i < nCount; ++i) {
            CObjectPtr const pElement = pColorSpace->GetAt(i);
            CObjectPtr pCopy;
            // The nested space sits at 1 for Indexed and Pattern and at 2 for Separation and
            // DeviceN. A Pattern space without an underlying space has one element and never gets
            // here.
            if ((bBase && i == 1) || ((bSeparation || bDeviceN) && i == 2)) {
                m_pContext = g_aColorSpace;
                pCopy = OnColorSpace(pElement);
            } else if (bDeviceN && i == 4) {
                pCopy = Traverse(pElement, g_aDeviceNAttrs, m_bStore);
            } else if (bICC && i == 1) {
                // The profile is passed with the store flag on, whatever m_bStore says, as in
                // OnPrepareColorSpaceAdjustments.
                pCopy = Traverse(pElement, g_aICCProfile, true);
            } else {
                pCopy = Traverse(pElement, nullptr, m_bStore);
            }
            // One call per source element and in the same order, since readers know the parts of a
            // colour space by position alone.
            pArray->Add(pCopy);
        }
    }
    // Registered only once its elements are in, because AddColorant reads the colourant's name
    // from element 1.
    if (bSeparation)
        m_pSplMrgOutput->AddColorant(pResult.operator->());
    // Comes after the lock has ended and the array is filled; stored earlier, the object would be
    // written incomplete.
    if (m_bStore)
        pResult->Store(true);
    return pResult;
}

// Entry point for copying a single space outside the copying of a page. It sets the context that
// OnColorSpace otherwise finds set by its caller, turns storing on, and leaves both as they were.
// An empty handle is returned while either document is closed.
CObjectPtr CSplMrgCopier::CopyColorSpace(CObjectPtr const& pColorSpace)
{
    if (!m_pSplMrgInput->IsOpen() || !m_pSplMrgOutput->IsOpen())
        return CObjectPtr();
    Init();
    CStateGuard const guard(m_pContext, m_bStore);
    m_pContext = g_aColorSpace;
    m_bStore = true;
    return OnColorSpace(pColorSpace);
}

// ---------------------------------------------------------------------------------------
// The output's colourants and output intent

bool CSplMrgOutputDocument::AddColorant(PDF::CObject* pSeparation)
{
    // Without a registry there is nothing to keep, which counts as success; RebuildColorSpace
    // calls this whatever the output's conformance.
    if (!RUV::IsObjectAddress(pSeparation) || !IsSet(m_pColorantDictionary))
        return true;
    CObjectPtr const pSpace(pSeparation);
    CObjectPtr const pName = pSpace->GetAt(1);
    char const* const szName = IsSet(pName) && pName->IsName() ? pName->GetName() : nullptr;
    m_pColorantDictionary->AddEntry(szName ? szName : "", pSpace);
    return true;
}

// Empty when there is no registry or no such colourant; RebuildColorSpace then builds a new space.
CObjectPtr CSplMrgOutputDocument::GetColorant(char const* szName) const
{
    if (!szName || !IsSet(m_pColorantDictionary))
        return CObjectPtr();
    return m_pColorantDictionary->GetEntry(szName);
}

// Succeeds at most once per document: the base class adds the intent to the catalog, and its first
// entry is then remembered in m_pOutputIntent. A second call is logged and refused, because copied
// colours may already rely on the first intent.
bool CSplMrgOutputDocument::SetOutputIntent(TByteStream* pProfile)
{
    if (IsSet(m_pOutputIntent)) {
        RUV_LOG_ERROR("OutputIntent set already.");
        return false;
    }
    if (!IsSet(PDF::CDocument::SetOutputIntent(pProfile)))
        return false;
    // The intent is read back from the catalog, so the member refers to the entry that belongs to
    // the document.
    CObjectPtr const pIntents = GetCatalog()->GetEntry("OutputIntents");
    CObjectPtr const pFirst = IsSet(pIntents) ? pIntents->GetAt(0) : CObjectPtr();
    if (!IsSet(pFirst))
        return false;
    m_pOutputIntent = pFirst;
    return true;
}

// Opens the profile file and passes it to the stream overload. A null or empty path and a file
// that cannot be opened both end as a null stream, and the outcome is then up to that overload.
// The local handle keeps the stream alive during the call.
bool CSplMrgOutputDocument::SetOutputIntent(char const* szPath)
{
    RUV::CObjectPtr<RUV::CFileStream> pStream;
    if (szPath && *szPath) {
        pStream = new RUV::CFileStream(szPath, RUV::CFileStream::eRead);
        if (!pStream->IsValid())
            pStream = nullptr;
    }
    return SetOutputIntent(static_cast<TByteStream*>(pStream.get()));
}

} // namespace PDF
