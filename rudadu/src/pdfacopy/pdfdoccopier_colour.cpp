// Colour conversion: the output intent, ICC profiles and device colour substitutes,
// colour-space preparation and default colour spaces.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfdoccopier_internal.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/colour/pdffunction.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdflibrary.h>

#include <libdoc/doccms.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace PDF {

namespace {

using CEvents = CConversionEvents;

// Per device family: components, device name, text of the profile events.
struct SFamily {
    // Written as the N entry of the profile stream, so it must equal the number of channels of the
    // profiles of the family: 1, 3 or 4.
    int nComponents;
    // Serves twice: as the Alternate name in the profile stream, and as the device name that
    // CopyDefaultCS turns into the key of a default colour space.
    char const* szDevice;
    char const* szProfileText;
};
// The index is the family number used throughout: 0 gray, 1 RGB, 2 CMYK. FamilyOfProfile,
// m_aProfileFiles, m_aProfileStreams and m_aDeviceSubstitutes count the same way, so reordering
// the rows would pair a profile with the wrong N and Alternate.
constexpr SFamily c_aFamilies[3] = {
    {1, "DeviceGray", "gray"},
    {3, "DeviceRGB", "RGB"},
    {4, "DeviceCMYK", "CMYK"},
};

// The value behind a short chain of references (empty when the chain does not end); a
// stream stays its indirect object, which carries the data.
CObjectPtr ResolvedChain(CObjectPtr const& p)
{
    // Follows at most 32 references. A chain of 33, or a reference that leads back to itself,
    // still holds a reference after the loop and gives the empty pointer, so callers need just one
    // Present test for both a missing and an endless value.
    CObjectPtr pValue = p;
    for (int i = 0; i < 32 && Present(pValue) && pValue->IsReference() && !pValue->IsStream(); ++i)
        pValue = pValue->GetValueObject();
    return Present(pValue) && pValue->IsReference() && !pValue->IsStream() ? CObjectPtr() : pValue;
}

// The profile family of a colour space of the colour-management module: 0 gray, 1 RGB,
// 2 CMYK, -1 for any other.
int FamilyOfProfile(DOC::CColorProfile const& profile)
{
    // The result doubles as an index into the family tables, so callers must test for -1 first. A
    // Lab profile, for example, ends in the default branch.
    switch (profile.GetColorSpace()) {
    case DOC::CCMS::eCSGray:
        return 0;
    case DOC::CCMS::eCSRGB:
        return 1;
    case DOC::CCMS::eCSCMYK:
        return 2;
    default:
        return -1;
    }
}

// Saves a built-in profile (owned from here on) to the stream.
bool SaveBuiltInProfile(DOC::ClcmsProfile* pProfile, CByteStreamPtr const& pStream)
{
    // Takes ownership before the checks, so the profile is freed on the early return as well as
    // after the save.
    std::unique_ptr<DOC::ClcmsProfile> const owner(pProfile);
    if (!pProfile || !pProfile->IsValid() || !RUV::IsObjectAddress(pStream.get()))
        return false;
    return pProfile->Save(pStream.get());
}

// Picks the generator by family number. A number outside 0 to 2 writes nothing and gives false.
bool GenerateProfile(int iFamily, CByteStreamPtr const& pStream)
{
    switch (iFamily) {
    case 0:
        return GenerateGrayProfile(pStream);
    case 1:
        return GeneratesRGBProfile(pStream);
    case 2:
        return GenerateCMYKProfile(pStream);
    default:
        return false;
    }
}

CObjectPtr RealArray(std::initializer_list<double> values)
{
    CObjectPtr const pArray(new CArrayObject());
    for (double const d : values)
        pArray->Add(Real(d));
    return pArray;
}

// [/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>] and the CalRGB form with the
// sRGB primaries, every number a real.
CObjectPtr CalibratedArray(int iFamily)
{
    // Both forms share this white point. The matrix below has to agree with it: full red, green
    // and blue must add up to the white.
    CObjectPtr const pDict(new CDictionaryObject());
    pDict->AddEntry("WhitePoint", RealArray({0.9505, 1.0, 1.089}));
    if (iFamily == 0) {
        // CalGray takes a single number as its Gamma, while CalRGB takes an array with one
        // exponent per component, hence the two branches.
        pDict->AddEntry("Gamma", Real(2.2));
    } else {
        pDict->AddEntry("Gamma", RealArray({2.2, 2.2, 2.2}));
        // The numbers run by primary, X Y Z of red, then green, then blue. The X values 0.4124 +
        // 0.3576 + 0.1805 give 0.9505, the Y values give 1 and the Z values 1.089, which is the
        // white point above. Written row by row instead, the colours would be wrong.
        pDict->AddEntry("Matrix",
                        RealArray({0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505}));
    }
    CObjectPtr const pArray(new CArrayObject());
    pArray->Add(CObjectPtr(new CNameObject(iFamily == 0 ? "CalGray" : "CalRGB")));
    pArray->Add(pDict);
    return pArray;
}

// The 8-bit sample of a tint output: outside 0..1 clamped, NaN as 0 (a type 2 function
// without Range gives any value, and the plain rounding would wrap or overflow).
unsigned char TintByte(double v) noexcept
{
    // The negated comparison is deliberate: every comparison with NaN is false, so NaN enters this
    // branch together with zero and the negative values. Written as v <= 0.0 it would let NaN
    // through to the integer cast.
    if (!(v > 0.0))
        return 0;
    if (v >= 1.0)
        return 255;
    // Here v lies strictly between 0 and 1, so the sum stays below 256. Adding 0.5 rounds to the
    // nearest step: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<unsigned char>(static_cast<int>(255.0 * v + 0.5) & 0xFF);
}

// Names that CompleteDeviceNColorants skips: no Separation is made up for a process colorant or
// for None. The comparison is exact, so "cyan" in lower case counts as a spot colour.
bool IsProcessOrNone(char const* szName)
{
    for (char const* sz : {"None", "Cyan", "Magenta", "Yellow", "Black"})
        if (std::strcmp(szName, sz) == 0)
            return true;
    return false;
}

// A name as UTF-16 for an event text.
RUV::CBasicString<unsigned short> NameText(char const* szName)
{
    // The buffer holds 255 units and a terminator. The last unit is set to zero after the
    // conversion, so the string built from it ends inside the buffer even when a long name fills
    // it.
    unsigned short sz[256] = {0};
    CName::Name2UTF16(sz, 256, szName);
    sz[255] = 0;
    return RUV::CBasicString<unsigned short>(sz);
}

} // namespace

// ---------------------------------------------------------------------------
// Built-in profiles

bool GeneratesRGBProfile(CByteStreamPtr const& pStream)
{
    return SaveBuiltInProfile(DOC::ClcmsProfile::CreatesRGBProfile(), pStream);
}

bool GenerateCMYKProfile(CByteStreamPtr const& pStream)
{
    return SaveBuiltInProfile(DOC::ClcmsProfile::CreateCMYKProfile(), pStream);
}

bool GenerateGrayProfile(CByteStreamPtr const& pStream)
{
    return SaveBuiltInProfile(DOC::ClcmsProfile::CreateGrayProfile(), pStream);
}

// ---------------------------------------------------------------------------
// Output intent

void CConverter::CopyOutputIntent()
{
    // Nothing below may run before Bind succeeds, since the input file and output document are
    // fetched after it.
    if (!Bind())
        return;
    // A recorded colour space means the output already has its intent, either from an earlier call
    // or from CreateSubstituteForDevCS.
    if (m_pOutputIntentColorSpace)
        return;
    CFile* const pInputFile = GetInputFile();
    CDocument* const pOutput = GetOutputDocument();
    if (!pInputFile || !pOutput)
        return;
    // An intent copied before without a family (Lab) records no space: the output's own
    // PDF/A intent says it is there, and a second copy would give the output two.
    CObjectPtr const pOutputIntents = ResolvedChain(pOutput->GetCatalog()->GetEntry("OutputIntents"));
    for (int i = 0, n = Present(pOutputIntents) && pOutputIntents->IsArray() ? pOutputIntents->GetSize() : 0; i < n;
         ++i)
        if (ResolvedChain(pOutputIntents->GetAt(i))->GetEntry("S")->NameIs("GTS_PDFA1"))
            return;
    CObjectPtr const pIntents = ResolvedChain(pInputFile->GetRootObject()->GetEntry("OutputIntents"));
    if (!Present(pIntents) || !pIntents->IsArray())
        return;
    // Upper bound for the ICC version of an acceptable profile. ReadProfileFile applies the same
    // limit to profiles read from disk.
    std::uint32_t const nLimit = GetICCVersionLimit();
    CObjectPtr pAccepted;
    std::uint32_t nVersion = 0;
    int iProfileSpace = DOC::CCMS::eCSUnknown;
    int iFamily = -1;
    int const nCount = pIntents->GetSize();
    // Takes the first PDF/A intent whose profile passes all the tests and then stops. An
    // unsuitable entry is skipped without ending the search, so a good second intent is still
    // found behind a bad first one.
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr const pElement = pIntents->GetAt(i);
        CObjectPtr const pIntent = ResolvedChain(pElement);
        if (!Present(pIntent) || !pIntent->IsDictionary() || !pIntent->GetEntry("S")->NameIs("GTS_PDFA1"))
            continue;
        CObjectPtr const pProfile = ResolvedChain(pIntent->GetEntry("DestOutputProfile"));
        if (!Present(pProfile) || !pProfile->IsStream())
            continue;
        CByteStreamPtr const pData = pProfile->GetDecodedStream();
        if (!pData.IsValid())
            continue;
        DOC::ClcmsProfile const profile(pData.get());
        if (!profile.IsValid() || profile.GetProfileICCversion() > nLimit)
            continue;
        // Only a printer or monitor profile describes an output condition; any other
        // (an input or colour space profile) is left for the default intent. A header
        // that claims more bytes than the stream holds is no profile either.
        std::uint32_t const nClass = profile.GetDeviceClass();
        if (nClass != 0x70727472u && nClass != 0x6D6E7472u) // 'prtr', 'mntr'
            continue;
        int nBytes = 0;
        unsigned char const* const pBytes = profile.GetData(nBytes);
        // The ICC header is 128 bytes long and starts with the profile size as a big-endian
        // number. Bytes 00 00 0C 48 claim 3144 bytes, so a stream of 3000 is refused, while one
        // with trailing bytes beyond 3144 passes.
        if (!pBytes || nBytes < 128 ||
            ((std::uint32_t(pBytes[0]) << 24) | (std::uint32_t(pBytes[1]) << 16) | (std::uint32_t(pBytes[2]) << 8) |
             std::uint32_t(pBytes[3])) > static_cast<std::uint32_t>(nBytes))
            continue;
        // Keeps the array element as it stands rather than the resolved dictionary, so that an
        // intent given by reference is traversed below as that reference.
        pAccepted = pElement;
        // The version, colour space and family are noted here because the profile object lives
        // only inside this loop pass, while they are needed after the copy.
        nVersion = profile.GetProfileICCversion();
        iProfileSpace = profile.GetColorSpace();
        iFamily = FamilyOfProfile(profile);
        break;
    }
    if (!Present(pAccepted))
        return;

    CObjectPtr pCopy;
    {
        // Tells OnTraverse that the object is an output intent. The guard covers this one call and
        // restores the previous node when the block ends.
        RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aOutputIntent);
        pCopy = OnTraverse(pAccepted);
    }
    if (!Present(pCopy))
        return;
    // The output document learns the family of its intent; a Lab intent it does not
    // register is appended as it is.
    if (iFamily < 0 || !pOutput->DoSetOutputIntent(pCopy, nVersion, iProfileSpace)) {
        // Reached for a family of -1, or when DoSetOutputIntent declines. An existing
        // OutputIntents array is extended, and a missing or malformed one is replaced by a new
        // array.
        CObjectPtr const& pCatalog = pOutput->GetCatalog();
        CObjectPtr pOutputIntents = ResolvedChain(pCatalog->GetEntry("OutputIntents"));
        if (!Present(pOutputIntents) || !pOutputIntents->IsArray()) {
            pOutputIntents = CObjectPtr(new CArrayObject());
            pCatalog->AddEntry("OutputIntents", pOutputIntents);
        }
        pOutputIntents->Add(pCopy);
    }
    // Records the intent for the later colour decisions: with type 2, CreateSubstituteForDevCS
    // lets the name DeviceCMYK stand. A family of -1 sets neither member.
    if (iFamily >= 0) {
        m_iOutputIntentType = iFamily;
        m_pOutputIntentColorSpace = pOutput->CreateColorSpace(iFamily);
    }
}

// ---------------------------------------------------------------------------
// ICC profiles and device colour substitutes

CByteStreamPtr CConverter::ReadProfileFile(char const* szPath, int iFamily)
{
    // Every failure in this method gives an empty stream pointer and raises no event of its own
    // here, so that the caller can move on to its next source.
    if (!szPath || !*szPath)
        return CByteStreamPtr();
    RUV::CObjectPtr<RUV::CFileStream> const pFile(
        new RUV::CFileStream(szPath, RUV::CFileStream::eRead, GetErrorContext()));
    if (!pFile->IsValid())
        return CByteStreamPtr();
    RUV::CObjectPtr<RUV::CMemoryStream> const pBytes(new RUV::CMemoryStream(0, 8192));
    unsigned char buffer[8192];
    std::uint64_t nTotal = 0;
    for (;;) {
        std::uint64_t const n = pFile->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        nTotal += n;
        // The total is tested before the block is written, so the memory stream does not grow past
        // the size limit however large the file is. A short write is treated like a failed read.
        if (nTotal > DOC::ClcmsProfile::kMaxProfileSize || pBytes->Write(buffer, n) != n)
            return CByteStreamPtr();
    }
    if (nTotal == 0)
        return CByteStreamPtr();
    // A file that opens but is no profile of the family, or one too new for the target,
    // would make the output's colours or its conformance wrong: the next source is tried.
    DOC::ClcmsProfile const profile(pBytes.get());
    // The family must match the one asked for: an RGB profile configured for CMYK would otherwise
    // be written with N 4 although it has three channels.
    if (!profile.IsValid() || FamilyOfProfile(profile) != iFamily ||
        profile.GetProfileICCversion() > GetICCVersionLimit())
        return CByteStreamPtr();
    pBytes->Reset();
    return CByteStreamPtr(pBytes.get());
}

// Returns the one profile stream of a family in the output, creating it on first use. The sources
// are tried in order: the configured file, the library's default file, then a generated profile.
// The data is found first and the output object created after that, so a family without any
// profile adds no object.
CObjectPtr CConverter::CreateICCProfileStream(int iType)
{
    if (iType < 0 || iType > 2)
        return CObjectPtr();
    // A stream made earlier is reused, so the output holds one copy per family. For CMYK this may
    // be the profile of the output intent, which CreateSubstituteForDevCS puts into the same slot.
    if (CObject* const pExisting = RUV::ObjectCast<CObject*>(m_aProfileStreams[iType]);
        RUV::IsObjectAddress(pExisting))
        return CObjectPtr(pExisting);
    CFile* const pOutputFile = GetOutputFile();
    if (!pOutputFile)
        return CObjectPtr();
    SFamily const& family = c_aFamilies[iType];

    CByteStreamPtr pData;
    std::string file;
    char const* const szConfigured = m_aProfileFiles[iType];
    if (szConfigured && *szConfigured) {
        pData = ReadProfileFile(szConfigured, iType);
        if (pData.IsValid())
            file = szConfigured;
    }
    // Gray is left out because the library is asked for just an RGB and a CMYK path here. Gray
    // therefore goes from the configured file straight to the generated profile.
    if (!pData.IsValid() && m_bUseDefaultProfiles && iType != 0) {
        CLibrary* const pLibrary = CLibrary::GetInstance();
        std::string const path = iType == 1 ? pLibrary->GetsRGBProfilePath() : pLibrary->GetCMYKProfilePath();
        if (!path.empty()) {
            pData = ReadProfileFile(path.c_str(), iType);
            if (pData.IsValid())
                file = path;
        }
    }
    // The file name is set together with valid data, so the event names the source that was really
    // used, not a configured file that was rejected.
    if (pData.IsValid()) {
        OnConversionEvent(CEvents::eColorProfile, CEvents::eColorProfileUsed, 0x06430404u, "cs", family.szProfileText,
                          "file", BaseName(file.c_str()));
    } else {
        RUV::CObjectPtr<RUV::CMemoryStream> const pGenerated(new RUV::CMemoryStream(0, 8192));
        GenerateProfile(iType, CByteStreamPtr(pGenerated.get()));
        // Success is judged by the bytes that arrived, not by the return value of GenerateProfile:
        // an empty stream means that there is no profile.
        if (pGenerated->GetLength() <= 0)
            return CObjectPtr();
        OnConversionEvent(CEvents::eColorProfile, CEvents::eColorProfileGenerated, 0x06430405u, "cs",
                          family.szProfileText);
        // The stream was just written, so it is reset before Encode reads it.
        pGenerated->Reset();
        pData = CByteStreamPtr(pGenerated.get());
    }

    CObjectPtr const pStream = pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!Present(pStream))
        return CObjectPtr();
    pStream->AddEntry("N", CObjectPtr(new CIntegerObject(family.nComponents)));
    pStream->AddEntry("Alternate", CObjectPtr(new CNameObject(family.szDevice)));
    if (!pStream->Encode(pData.get(), "FlateDecode", CObjectPtr()))
        return CObjectPtr();
    // Entered in the table once the data is encoded, so a failed Encode leaves the slot empty and
    // a later call tries again.
    m_aProfileStreams.SetAt(iType, pStream.get());
    pStream->Store(false);
    return pStream;
}

// Returns what replaces a device colour space in the output, kept per family. A configured profile
// gives an ICCBased array. Otherwise gray and RGB become calibrated spaces, and CMYK, which has no
// calibrated form here, relies on the output intent or on an ICCBased array. The CMYK branch can
// therefore change the output document by giving it an intent.
CObjectPtr CConverter::CreateSubstituteForDevCS(int iType)
{
    if (iType < 0 || iType > 2)
        return CObjectPtr();
    if (CObject* const pExisting = RUV::ObjectCast<CObject*>(m_aDeviceSubstitutes[iType]);
        RUV::IsObjectAddress(pExisting))
        return CObjectPtr(pExisting);
    CFile* const pOutputFile = GetOutputFile();
    CDocument* const pOutput = GetOutputDocument();
    if (!pOutputFile || !pOutput)
        return CObjectPtr();

    // The array of the substitute, or the name it stays.
    CObjectPtr pValue;
    // Builds [/ICCBased profile], with the stream object itself as the second element.
    auto iccBased = [](CObjectPtr const& pProfile) {
        CObjectPtr const pArray(new CArrayObject());
        pArray->Add(CObjectPtr(new CNameObject("ICCBased")));
        pArray->Add(pProfile);
        return pArray;
    };
    char const* const szConfigured = m_aProfileFiles[iType];
    // This tests whether a file is configured, not whether it can be read. If it is rejected,
    // CreateICCProfileStream falls back to its other sources and the substitute is still ICCBased,
    // not calibrated.
    if (szConfigured && *szConfigured) {
        CObjectPtr const pProfile = CreateICCProfileStream(iType);
        if (!Present(pProfile))
            return CObjectPtr();
        pValue = iccBased(pProfile);
    } else if (iType == 0 || iType == 1) {
        pValue = CalibratedArray(iType);
        OnConversionEvent(CEvents::eColorProfile, CEvents::eCalibratedSubstitute, 0x06430403u, "cs",
                          c_aFamilies[iType].szDevice);
    } else {
        // Without an intent the first need for CMYK creates one, from the library's default file
        // if allowed and otherwise from the generated profile. An intent copied from the input
        // with a known family is left alone, because CopyOutputIntent has recorded its space.
        if (!m_pOutputIntentColorSpace) {
            CObjectPtr pProfile;
            if (m_bUseDefaultProfiles) {
                std::string const path = CLibrary::GetInstance()->GetCMYKProfilePath();
                if (!path.empty()) {
                    pProfile = pOutput->SetOutputIntent(path.c_str());
                    if (Present(pProfile))
                        OnConversionEvent(CEvents::eColorProfile, CEvents::eOutputIntentSet, 0x06430401u, "cs", "CMYK",
                                          "file", BaseName(path.c_str()));
                }
            }
            if (!Present(pProfile)) {
                RUV::CObjectPtr<RUV::CMemoryStream> const pGenerated(new RUV::CMemoryStream(0, 8192));
                if (GenerateCMYKProfile(CByteStreamPtr(pGenerated.get()))) {
                    pGenerated->Reset();
                    pProfile = pOutput->SetOutputIntent(pGenerated.get());
                    if (Present(pProfile))
                        OnConversionEvent(CEvents::eColorProfile, CEvents::eOutputIntentGenerated, 0x06430402u, "cs",
                                          "CMYK");
                }
            }
            if (Present(pProfile)) {
                // Puts the profile of the new intent into the CMYK slot, so that
                // CreateICCProfileStream(2) returns this stream and does not write a second one.
                m_aProfileStreams.SetAt(2, pProfile.get());
                m_iOutputIntentType = 2;
                m_pOutputIntentColorSpace = pOutput->CreateColorSpace(2);
            }
        }
        if (m_iOutputIntentType == 2) {
            // The output intent covers DeviceCMYK: the name itself stands.
            CObjectPtr const pName(new CNameObject("DeviceCMYK"));
            // The cached object is a bare name and no output object is created. The next call
            // returns the same name.
            m_aDeviceSubstitutes.SetAt(iType, pName.get());
            return pName;
        }
        // Reached when the intent is of another family, say RGB, or when none could be made.
        // DeviceCMYK is then not covered and needs its own profile.
        CObjectPtr const pProfile = CreateICCProfileStream(2);
        if (!Present(pProfile))
            return CObjectPtr();
        pValue = iccBased(pProfile);
    }
    // Made only once the substitute is known, so that a failure leaves no empty object
    // in the output.
    CObjectPtr const pSubstitute = pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
    // The substitute is an indirect object with the array as its value, so the colour spaces that
    // use it can share one object.
    if (!Present(pSubstitute) || !pSubstitute->SetValueObject(pValue))
        return CObjectPtr();
    m_aDeviceSubstitutes.SetAt(iType, pSubstitute.get());
    return pSubstitute;
}

// ---------------------------------------------------------------------------
// Colour-space preparation

void CConverter::PrepareColorSpaces()
{
    CDocument* const pInput = GetInputDocument();
    if (!pInput)
        return;
    std::vector<CColorSpace*> const spaces = pInput->GetColorSpaces();
    // Settles the intent before the colorants are treated: one checked DeviceCMYK space is enough
    // to call for it, so the search stops at the first. The call is made for its effect on the
    // output and its result is not needed.
    if (!m_pOutputIntentColorSpace) {
        for (CColorSpace* const pSpace : spaces)
            if (pSpace && pSpace->m_bChecked && pSpace->GetType() == DOC::CColorSpace::eDeviceCMYK) {
                CreateSubstituteForDevCS(DOC::CColorSpace::eDeviceCMYK);
                break;
            }
    }
    // The colorant work below applies from PDF/A part 2 on. For part 1 the colorants of the input
    // document stay untouched.
    if (m_compliance.GetPDFAPart() < 2)
        return;

    CObjectPtr const pColorants = pInput->GetColorants();
    CObjectPtr const pRebuilt(new CDictionaryObject());
    if (Present(pColorants) && pColorants->IsDictionary()) {
        // Separations: the first definition of a name wins, those of the validation too.
        for (CColorSpace* const pSpace : spaces) {
            // The type value alone is not relied on: the cast confirms that the object really is a
            // Separation space.
            if (!pSpace || pSpace->GetType() != DOC::CColorSpace::eSeparation ||
                !dynamic_cast<CSeparationColorSpace*>(pSpace))
                continue;
            CObjectPtr const& pObject = pSpace->GetObject();
            CObjectPtr const pArray = ResolvedChain(pObject);
            // A Separation array has four elements: the family name, the colorant name, the
            // alternate space and the tint function. Any other length is passed over.
            if (!Present(pArray) || !pArray->IsArray() || pArray->GetSize() != 4)
                continue;
            CObjectPtr const pName = ResolvedChain(pArray->GetAt(1));
            char const* const szName = Present(pName) && pName->IsName() ? pName->GetName() : nullptr;
            if (!szName || !*szName || Present(pColorants->GetEntry(szName)))
                continue;
            // Stores the original object and not the resolved array, so a Separation that is an
            // indirect object stays shared by reference.
            pColorants->AddEntry(szName, pObject);
        }
        // Must follow the loop above: real Separations have then taken their names, and artificial
        // ones are made just for the names still missing.
        CompleteDeviceNColorants(pColorants);

        // Names repaired to UTF-8; of names that become equal the first stays.
        for (int i = pColorants->GetBegin(); i != pColorants->GetEnd(); i = pColorants->GetNext(i)) {
            char const* const szKey = pColorants->GetKey(i);
            if (!szKey)
                continue;
            RUV::CBasicString<char> repaired;
            std::string name = szKey;
            // Name2UTF8 returns true when the key had to be changed. Otherwise the key is carried
            // over as it is and no event is raised.
            if (Name2UTF8(repaired, szKey)) {
                name = repaired.data();
                OnConversionEvent(CEvents::eColorants, CEvents::eColorantRenamed, 0x06430500u, "name",
                                  NameText(name.c_str()).data());
            }
            // Two different keys may give the same repaired name. The first one met keeps its
            // value, the value of the second is dropped and the event reports it.
            if (!Present(pRebuilt->GetEntry(name.c_str())))
                pRebuilt->AddEntry(name.c_str(), pColorants->GetValue(i));
            else
                OnConversionEvent(CEvents::eColorants, CEvents::eColorantsUnified, 0x06430501u, "name",
                                  NameText(name.c_str()).data());
        }
    }
    // Replaces the whole dictionary. When the document had no colorant dictionary to begin with,
    // it receives an empty one.
    pInput->SetColorants(pRebuilt);
}

// Makes a Separation for each spot colorant of a DeviceN space that has no definition yet. It
// samples the DeviceN tint function along the axis of that colorant with all others at zero, and
// stores the result as a sampled function onto the same alternate space. The new objects are
// created in the input file and entered in the given dictionary.
void CConverter::CompleteDeviceNColorants(CObjectPtr const& pColorants)
{
    CDocument* const pInput = GetInputDocument();
    CFile* const pInputFile = GetInputFile();
    if (!pInput || !pInputFile)
        return;
    for (CColorSpace* const pSpace : pInput->GetColorSpaces()) {
        if (!pSpace || pSpace->GetType() != DOC::CColorSpace::eDeviceN)
            continue;
        CObjectPtr const pArray = ResolvedChain(pSpace->GetObject());
        if (!Present(pArray) || !pArray->IsArray())
            continue;
        CObjectPtr const pNames = ResolvedChain(pArray->GetAt(1));
        if (!Present(pNames) || !pNames->IsArray() || pNames->GetSize() == 0)
            continue;
        CObjectPtr const pAlternate = pArray->GetAt(2);
        CColorSpace* const pAlternateSpace = pSpace->GetAlternate();
        int const n = pAlternateSpace ? pAlternateSpace->GetComponentsPerPixel() : 0;
        // The component count sizes the sample table and the Range array, so a missing alternate
        // or a count outside 1 to c_nMaxPairs skips the space.
        if (n <= 0 || n > CFunction::c_nMaxPairs || !Present(pAlternate))
            continue;
        int const m = pNames->GetSize();
        std::unique_ptr<CFunction> pFunction;
        bool bFunctionTried = false;
        for (int i = 0; i < m; ++i) {
            CObjectPtr const pName = ResolvedChain(pNames->GetAt(i));
            char const* const szName = Present(pName) && pName->IsName() ? pName->GetName() : nullptr;
            if (!szName || IsProcessOrNone(szName) || Present(pColorants->GetEntry(szName)))
                continue;
            // The function is parsed when the first missing name needs it, and at most once per
            // space. After a failure the flag stays set, so the remaining names are skipped
            // without another attempt.
            if (!bFunctionTried) {
                bFunctionTried = true;
                pFunction.reset(CFunction::Create(pArray->GetAt(3)));
            }
            if (!pFunction)
                continue;
            // Room for what the function reads and writes, whatever the names and the
            // alternate say.
            std::vector<double> input(std::max({m, pFunction->GetInputCount(), 1}), 0.0);
            std::vector<double> output(std::max({n, pFunction->GetOutputCount(), CFunction::c_nMaxPairs}), 0.0);
            std::vector<unsigned char> samples(static_cast<std::size_t>(256) * n);
            // Takes 256 samples of n bytes each. With four components the table has 1024 bytes,
            // and t = 128 feeds 128 / 255, about 0.502, into input i and fills bytes 512 to 515.
            for (int t = 0; t < 256; ++t) {
                // Both buffers are cleared on every pass, so no value of the previous sample
                // remains if the function writes fewer outputs than n.
                std::fill(input.begin(), input.end(), 0.0);
                input[i] = t / 255.0;
                std::fill(output.begin(), output.end(), 0.0);
                pFunction->DoFunction(input.data(), output.data());
                for (int j = 0; j < n; ++j)
                    samples[static_cast<std::size_t>(t) * n + j] = TintByte(output[j]);
            }

            CObjectPtr const pTint = pInputFile->CreateObject(0, 0, eObjStmCategoryNone);
            CObjectPtr const pSeparation = pInputFile->CreateObject(0, 0, eObjStmCategoryNone);
            if (!Present(pTint) || !Present(pSeparation))
                return;
            // Describes a sampled function, type 0, with one input. Encode and Decode are omitted,
            // and their defaults fit the table: tint 1 falls on sample 255, and byte 255 stands
            // for 1.0 in the Range.
            pTint->AddEntry("FunctionType", CObjectPtr(new CIntegerObject(0)));
            CObjectPtr const pDomain(new CArrayObject());
            pDomain->Add(Real(0.0));
            pDomain->Add(Real(1.0));
            pTint->AddEntry("Domain", pDomain);
            CObjectPtr const pRange(new CArrayObject());
            for (int j = 0; j < n; ++j) {
                pRange->Add(Real(0.0));
                pRange->Add(Real(1.0));
            }
            pTint->AddEntry("Range", pRange);
            pTint->AddEntry("BitsPerSample", CObjectPtr(new CIntegerObject(8)));
            CObjectPtr const pSize(new CArrayObject());
            pSize->Add(CObjectPtr(new CIntegerObject(256)));
            pTint->AddEntry("Size", pSize);
            RUV::CObjectPtr<RUV::CMemoryStream> const pData(
                new RUV::CMemoryStream(samples.data(), static_cast<unsigned long>(samples.size())));
            if (!pTint->Encode(pData.get(), "FlateDecode", CObjectPtr()))
                continue;

            CObjectPtr const pValue(new CArrayObject());
            pValue->Add(CObjectPtr(new CNameObject("Separation")));
            // Reuses the name and the alternate of the DeviceN array, so the Separation produces
            // its colour in the same space as the DeviceN does.
            pValue->Add(pName);
            pValue->Add(pAlternate);
            pValue->Add(pTint);
            pSeparation->SetValueObject(pValue);
            CColorSpace::Create(pInput, pSeparation);
            // Entering the name at once keeps a later DeviceN with the same colorant from
            // producing a second definition.
            pColorants->AddEntry(szName, pSeparation);
        }
    }
}

// ---------------------------------------------------------------------------
// Default colour spaces

void CConverter::OnCopyDefaultCS(CObjectPtr const& pInputResources, CObjectPtr const& pOutputResources,
                                 CObjectPtr const& pColorSpace)
{
    // A nested space searched for these output resources before adds nothing more.
    CObjectPtr const pValue = ResolvedChain(pColorSpace);
    // Just array values are remembered. A plain device name goes straight to CopyDefaultCS, which
    // returns early itself when the default is already there.
    bool const bArray = Present(pValue) && pValue->IsArray() && Present(pOutputResources);
    if (bArray)
        for (auto const& done : m_aDefaultCSDone)
            if (done.first.get() == pOutputResources.get() && done.second.get() == pValue.get())
                return;
    // A fresh list per call: it breaks cycles within one search, whereas m_aDefaultCSDone spares
    // repeated searches across calls.
    std::vector<CObjectPtr> visited;
    CopyDefaultCS(pInputResources, pOutputResources, pColorSpace, visited, 0);
    if (bArray) {
        // The memory is bounded. When it is full the oldest pair goes, and the cost of forgetting
        // one is a repeated search that finds the defaults already in place.
        if (m_aDefaultCSDone.size() >= c_nDefaultCSDoneSize)
            m_aDefaultCSDone.erase(m_aDefaultCSDone.begin());
        m_aDefaultCSDone.emplace_back(pOutputResources, pValue);
    }
}

// Searches a colour space for the device spaces inside it and gives the output resources a default
// colour space for each one found. A device name, or an array that is a known substitute, ends the
// recursion. Any other array is followed into its base, its alternate and its colorants.
void CConverter::CopyDefaultCS(CObjectPtr const& pInputResources, CObjectPtr const& pOutputResources,
                               CObjectPtr const& pColorSpace, std::vector<CObjectPtr>& visited, int nDepth)
{
    CObjectPtr const pValue = ResolvedChain(pColorSpace);
    if (!Present(pValue) || !Present(pOutputResources))
        return;

    // A device name, or a device substitute the caller already holds as the copy.
    char const* szDevice = nullptr;
    CObjectPtr pSubstitute;
    if (pValue->IsName()) {
        szDevice = pValue->GetName();
    } else if (pValue->IsArray()) {
        for (int i = 0; i < 3 && !szDevice; ++i) {
            CObject* const pEntry = RUV::ObjectCast<CObject*>(m_aDeviceSubstitutes[i]);
            if (!RUV::IsObjectAddress(pEntry))
                continue;
            CObjectPtr const pEntryPtr(pEntry);
            // Compares by address after resolving both sides, so the array is recognised whether
            // the caller passes the substitute object or its value. A DeviceCMYK that stayed a
            // name does not match here and is handled by the name branch.
            if (ResolvedChain(pEntryPtr).get() == pValue.get()) {
                szDevice = c_aFamilies[i].szDevice;
                pSubstitute = pEntryPtr;
            }
        }
    }
    if (szDevice) {
        char const* const szKey = CResources::GetDefaultCS(szDevice);
        // A name without a default key needs nothing, and the search ends here.
        if (!szKey)
            return;
        CObjectPtr pSpaces = ResolvedChain(pOutputResources->GetEntry("ColorSpace"));
        // The first default set for these output resources stays, so repeated calls change
        // nothing.
        if (Present(pSpaces) && Present(pSpaces->GetEntry(szKey)))
            return;
        CObjectPtr pResult;
        CObjectPtr const pInputSpaces =
            Present(pInputResources) ? ResolvedChain(pInputResources->GetEntry("ColorSpace")) : CObjectPtr();
        CObjectPtr const pInputDefault = Present(pInputSpaces) ? pInputSpaces->GetEntry(szKey) : CObjectPtr();
        {
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aColorSpace);
            // The order matters: the default given by the input document wins, then a substitute
            // already at hand, and last the traversal of the device name itself.
            if (Present(pInputDefault)) {
                // The input's own default; a device name inside it is not looked up again.
                RUV::CValueGuard<bool> const copying(m_bCopyingDefaultCS, true);
                pResult = OnTraverse(pInputDefault);
            } else if (Present(pSubstitute)) {
                pResult = pSubstitute;
            } else {
                pResult = OnTraverse(pValue);
                // A name coming back means that the device space may stand as it is, as DeviceCMYK
                // does under a CMYK intent. A default would then be pointless.
                if (Present(pResult) && pResult->IsName())
                    return;
            }
        }
        if (!Present(pResult))
            return;
        // The ColorSpace dictionary is created just when there is an entry to put in, so resources
        // without a default do not gain an empty one.
        if (!Present(pSpaces) || !pSpaces->IsDictionary()) {
            pSpaces = CObjectPtr(new CDictionaryObject());
            pOutputResources->AddEntry("ColorSpace", pSpaces);
        }
        pSpaces->AddEntry(szKey, pResult);
        return;
    }
    if (!pValue->IsArray())
        return;

    // Each array once per call, at most c_nMaxDefaultCSDepth levels deep and
    // c_nMaxDefaultCSArrays arrays (a DeviceN names at most 32 colorants): an Indexed
    // base that refers back to its own array, or two Separations naming each other, end
    // here. The arrays stay referenced, so their addresses are not taken again.
    if (nDepth >= c_nMaxDefaultCSDepth || visited.size() >= c_nMaxDefaultCSArrays)
        return;
    for (CObjectPtr const& pSeen : visited)
        if (pSeen.get() == pValue.get())
            return;
    visited.push_back(pValue);

    CObjectPtr const pFamily = ResolvedChain(pValue->GetAt(0));
    char const* const szFamily = Present(pFamily) && pFamily->IsName() ? pFamily->GetName() : nullptr;
    if (!szFamily)
        return;
    // Element 1 is the base of an Indexed space, "I" being its short form in inline images, and
    // the underlying space of a Pattern.
    if (std::strcmp(szFamily, "Indexed") == 0 || std::strcmp(szFamily, "I") == 0 ||
        std::strcmp(szFamily, "Pattern") == 0) {
        CopyDefaultCS(pInputResources, pOutputResources, pValue->GetAt(1), visited, nDepth + 1);
    } else if (std::strcmp(szFamily, "Separation") == 0) {
        CopyDefaultCS(pInputResources, pOutputResources, pValue->GetAt(2), visited, nDepth + 1);
    } else if (std::strcmp(szFamily, "DeviceN") == 0) {
        // A DeviceN can reach device colours in two ways: through its alternate space, and through
        // the Separations listed under Colorants in the optional attributes dictionary. Both are
        // searched.
        CopyDefaultCS(pInputResources, pOutputResources, pValue->GetAt(2), visited, nDepth + 1);
        CObjectPtr const pAttributes = ResolvedChain(pValue->GetAt(4));
        CObjectPtr const pColorants =
            Present(pAttributes) && pAttributes->IsDictionary() ? ResolvedChain(pAttributes->GetEntry("Colorants"))
                                                                : CObjectPtr();
        if (Present(pColorants) && pColorants->IsDictionary())
            for (int i = pColorants->GetBegin(); i != pColorants->GetEnd(); i = pColorants->GetNext(i))
                CopyDefaultCS(pInputResources, pOutputResources, pColorants->GetValue(i), visited, nDepth + 1);
    }
}

// Tells whether an ICC profile stream names itself as its alternate, that is, whether its
// Alternate is [/ICCBased p] with p the stream itself. Following such an alternate would lead back
// to the same profile.
bool IsSelfAlternate(CObjectPtr const& pProfile)
{
    if (!RUV::IsObjectAddress(pProfile.get()) || !pProfile->IsStream())
        return false;
    CObjectPtr const pAlternate = pProfile->GetEntry("Alternate");
    if (!pAlternate->IsArray() || pAlternate->GetSize() < 2 || !pAlternate->GetAt(0)->NameIs("ICCBased"))
        return false;
    CObjectPtr const pInner = pAlternate->GetAt(1);
    if (!RUV::IsObjectAddress(pInner.get()))
        return false;
    // Two handles may stand for the same indirect object, so number, generation and file are
    // compared when the addresses differ. Number 0 is excluded, as otherwise unrelated objects
    // without a number would count as equal.
    return pInner.get() == pProfile.get() ||
           (pProfile->GetObjNumber() > 0 && pInner->GetObjNumber() == pProfile->GetObjNumber() &&
            pInner->GetGenNumber() == pProfile->GetGenNumber() && pInner->GetFile() == pProfile->GetFile());
}

// Converts the palette of an Indexed space over a DeviceN with more than nMaxColorants components
// into one over the alternate space of that DeviceN. Each entry is run through the tint function
// once. Both output parameters are set together at the end, so on false they keep what the caller
// put in.
bool IndexedOverWideDeviceN(CDocument* pDocument, CObjectPtr const& pIndexed, int nMaxColorants,
                            CObjectPtr& pAlternate, CObjectPtr& pLookup)
{
    CColorSpace* const pSpace = pDocument ? CColorSpace::Create(pDocument, pIndexed) : nullptr;
    CColorSpace* const pBase = pSpace && pSpace->GetType() == DOC::CColorSpace::eIndexed ? pSpace->GetBase() : nullptr;
    if (!pBase || pBase->GetType() != DOC::CColorSpace::eDeviceN)
        return false;
    int const n = pBase->GetComponentsPerPixel();
    CObjectPtr const pBaseArray = pBase->GetObject();
    CColorSpace* const pTarget = pBase->GetAlternate();
    if (n <= nMaxColorants || !pTarget || !pBaseArray->IsArray() || pBaseArray->GetSize() < 4 ||
        !RUV::IsObjectAddress(pBaseArray->GetAt(2).get()))
        return false;
    std::unique_ptr<CFunction> const pTint(CFunction::Create(pBaseArray->GetAt(3)));
    int const m = pTarget->GetComponentsPerPixel();
    // The function must match both spaces exactly: n inputs, as many as the palette stores per
    // entry, and m outputs, which must also fit into aOut.
    if (!pTint || pTint->GetInputCount() != n || pTint->GetOutputCount() != m || m < 1 ||
        m > CFunction::c_nMaxPairs)
        return false;
    RUV::CSlice<unsigned char const> const table = pSpace->GetLookup();
    // Counts whole entries and at most 256, the most an Indexed space can address. With ten
    // colorants a table of 25 bytes gives two entries, and the last five bytes are ignored.
    std::size_t const nEntries = std::min<std::size_t>(table.size() / static_cast<std::size_t>(n), 256);
    if (nEntries == 0)
        return false;
    // The alternate's component ranges (0 to 1 where it gives none) encode the bytes.
    RUV::CSlice<double const> const range = pTarget->GetRange();
    std::vector<unsigned char> bytes(nEntries * static_cast<std::size_t>(m));
    double aIn[CFunction::c_nMaxPairs] = {};
    double aOut[CFunction::c_nMaxPairs] = {};
    for (std::size_t e = 0; e < nEntries; ++e) {
        for (int i = 0; i < n; ++i)
            aIn[i] = table[e * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)] / 255.0;
        pTint->DoFunction(aIn, aOut);
        for (int j = 0; j < m; ++j) {
            // A range counts if it is given for all components and is not empty. The second test
            // also keeps the division below from dividing by zero.
            bool const bRange = range.size() >= 2 * static_cast<std::size_t>(m) && range[2 * j + 1] > range[2 * j];
            double const dLow = bRange ? range[2 * j] : 0.0;
            double const dHigh = bRange ? range[2 * j + 1] : 1.0;
            // Maps the component range to 0 to 255 and rounds. With a range of -100 to 100, the
            // value 20 gives 120 / 200 * 255 + 0.5 = 153.5, stored as 153.
            double const v = (aOut[j] - dLow) / (dHigh - dLow) * 255.0 + 0.5;
            // Clamping comes before the cast, since converting a double outside the range of the
            // byte is undefined. A result of 1.2 in the range 0 to 1 gives 306.5 and is stored as
            // 255, while NaN and infinity become 0.
            bytes[e * static_cast<std::size_t>(m) + static_cast<std::size_t>(j)] =
                static_cast<unsigned char>(std::isfinite(v) ? std::clamp(v, 0.0, 255.0) : 0.0);
        }
    }
    // Passes on the alternate as it stands in the DeviceN array, so a reference stays a reference.
    pAlternate = pBaseArray->GetAt(2);
    pLookup = CObjectPtr(new CStringObject(bytes.data(), static_cast<int>(bytes.size())));
    return true;
}

} // namespace PDF
