// The document's colour handling: the PDF/A output intent of the catalog, the
// colour-management module, the shared instances of the simple colour spaces and the
// list by which the document holds every colour space made for it.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdflibrary.h>

#include <libdoc/doccms.h>

#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include <cstring>

namespace PDF {

namespace {

constexpr uint32_t c_nClassPrinter = 0x70727472u; // 'prtr'
constexpr uint32_t c_nClassMonitor = 0x6D6E7472u; // 'mntr'

// The colour kind of a profile colour space; -1 for none the intent knows.
int KindOf(int iColorSpace)
{
    switch (iColorSpace) {
    case DOC::CCMS::eCSGray:
        return CDocument::eOutputIntentGray;
    case DOC::CCMS::eCSRGB:
        return CDocument::eOutputIntentRGB;
    case DOC::CCMS::eCSCMYK:
        return CDocument::eOutputIntentCMYK;
    default:
        return -1;
    }
}

// The whole stream in memory, read from its start; null when it is empty or larger
// than any profile.
RUV::CObjectPtr<RUV::CMemoryStream> ReadProfileBytes(TByteStream* pStream)
{
    // The copy lets SetOutputIntent read the profile twice, once to parse it and once to encode
    // it, whatever kind of stream the caller passed.
    RUV::CObjectPtr<RUV::CMemoryStream> const pCopy(new RUV::CMemoryStream(0, 8192));
    pStream->Reset();
    unsigned char buffer[8192];
    uint64_t nTotal = 0;
    for (;;) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        nTotal += n;
        // The total is tested before the write, so the copy never holds more than kMaxProfileSize
        // bytes. A short write gives null just as an oversized profile does.
        if (nTotal > DOC::ClcmsProfile::kMaxProfileSize || pCopy->Write(buffer, n) != n)
            return {};
    }
    if (nTotal == 0)
        return {};
    pCopy->Reset();
    return pCopy;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Output intents

bool CDocument::AcceptsICCVersion(uint32_t nICCVersion)
{
    // The compliance must be known before IsPDFA is asked, so it is determined here on first need.
    if (!IsComplianceDetermined())
        DetermineCompliance();
    CCompliance const& compliance = GetCompliance();
    if (!compliance.IsPDFA())
        return true;
    int const nPart = compliance.GetPDFAPart();
    // The top byte of an ICC version is its major number, so this admits any 2.x: 0x02400000 (2.4)
    // passes and 0x04200000 (4.2) does not.
    if (nPart == 1)
        return nICCVersion <= 0x02FFFFFFu;
    // Here the limit is any 4.x: 0x04400000 passes, 0x05000000 is refused. Parts other than 1 to 3
    // fall through and have no limit.
    if (nPart == 2 || nPart == 3)
        return nICCVersion <= 0x04FFFFFFu;
    return true;
}

// Opens the file and leaves all checks of the profile to the stream overload. The file stream is
// needed only during that call, because the overload works on its own copy of the bytes.
CObjectPtr CDocument::SetOutputIntent(char const* szPath)
{
    if (!szPath || !*szPath)
        return CObjectPtr();
    RUV::CObjectPtr<RUV::CFileStream> const pStream(new RUV::CFileStream(szPath, RUV::CFileStream::eRead, m_pFile));
    if (!pStream->IsValid())
        return CObjectPtr();
    return SetOutputIntent(pStream.get());
}

// Parses the profile, writes it as a new stream object, wraps that in an intent dictionary and has
// DoSetOutputIntent enter it in the catalog. The result is the profile stream, not the intent;
// null means that no intent was set.
CObjectPtr CDocument::SetOutputIntent(TByteStream* pProfile)
{
    if (!RUV::IsObjectAddress(pProfile) || !m_pFile || !RUV::IsObjectAddress(m_catalog.get()))
        return CObjectPtr();
    RUV::CObjectPtr<RUV::CMemoryStream> const pBytes = ReadProfileBytes(pProfile);
    if (!pBytes.IsValid())
        return CObjectPtr();
    DOC::ClcmsProfile profile(pBytes.get());
    if (!profile.IsValid())
        return CObjectPtr();
    int const iColorSpace = profile.GetColorSpace();
    uint32_t const nVersion = profile.GetProfileICCversion();
    uint32_t const nClass = profile.GetDeviceClass();
    char const* const szDescription = profile.TakeProductDesc();
    // This becomes the N entry of the profile stream, for example 4 for CMYK. A 0 marks a colour
    // space that no intent can use and leads to the refusal below.
    int const nComponents = iColorSpace == DOC::CCMS::eCSGray  ? 1
                            : iColorSpace == DOC::CCMS::eCSRGB ? 3
                            : iColorSpace == DOC::CCMS::eCSCMYK ? 4
                                                                : 0;
    // Everything that can refuse the intent is checked before any object is made, so a
    // refusal leaves nothing behind in the file.
    if (!nComponents || (nClass != c_nClassPrinter && nClass != c_nClassMonitor) || !AcceptsICCVersion(nVersion))
        return CObjectPtr();

    CObjectPtr const pStream = m_pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pStream.get()))
        return CObjectPtr();
    // Parsing the profile may have moved the read position, and the encoder has to start at the
    // first byte.
    pBytes->Reset();
    pStream->Encode(pBytes.get(), "FlateDecode", CObjectPtr::Null);
    pStream->AddEntry("N", CObjectPtr(new CIntegerObject(nComponents)));

    CObjectPtr const pIntent = m_pFile->CreateObject(0, 0, GetObjStmCategory(eKindResource));
    if (!RUV::IsObjectAddress(pIntent.get()))
        return CObjectPtr();
    CObjectPtr const pText(new CStringObject(CTextString(szDescription ? szDescription : "")));
    pIntent->AddEntry("Type", CObjectPtr(new CNameObject("OutputIntent")));
    // This name makes DoSetOutputIntent replace an earlier PDF/A intent and lets
    // DetermineOutputIntent find this one later.
    pIntent->AddEntry("S", CObjectPtr(new CNameObject("GTS_PDFA1")));
    pIntent->AddEntry("OutputCondition", pText);
    pIntent->AddEntry("OutputConditionIdentifier", pText);
    pIntent->AddEntry("Info", pText);
    pIntent->AddEntry("DestOutputProfile", pStream);
    pIntent->Store(true);

    return DoSetOutputIntent(pIntent, nVersion, iColorSpace) ? pStream : CObjectPtr();
}

// Both refusals come before the first assignment, so a false result leaves the recorded kind and
// the catalog as they were.
bool CDocument::DoSetOutputIntent(CObjectPtr const& pIntent, uint32_t nICCVersion, int iColorSpace)
{
    if (!RUV::IsObjectAddress(m_catalog.get()) || !AcceptsICCVersion(nICCVersion))
        return false;
    int const iKind = KindOf(iColorSpace);
    if (iKind < 0)
        return false;
    // The kind is taken from the caller, which has already parsed the profile, so it need not be
    // decoded again as in DetermineOutputIntent.
    m_eOutputIntentKind = iKind;
    m_bOutputIntentDetermined = true;

    CObjectPtr pIntents = m_catalog->GetEntry("OutputIntents");
    if (!pIntents->IsArray()) {
        // A missing entry and one that is not an array are treated alike: a new empty array takes
        // the place of either.
        pIntents = new CArrayObject();
        m_catalog->AddEntry("OutputIntents", pIntents);
    }
    // PDF/A allows one GTS_PDFA1 profile: a new one replaces the first present.
    if (pIntent->GetEntry("S")->NameIs("GTS_PDFA1")) {
        for (int i = 0, n = pIntents->GetSize(); i < n; ++i)
            if (pIntents->GetAt(i)->GetEntry("S")->NameIs("GTS_PDFA1")) {
                // Replacing in place keeps the other intents and their order.
                // DetermineOutputIntent also stops at the first GTS_PDFA1 entry, so it will read
                // this one.
                pIntents->SetAt(i, pIntent);
                // A direct array is part of the catalog itself, so the catalog must be marked as
                // changed; an array behind a reference is an object of its own.
                if (!pIntents->IsReference())
                    m_catalog->SetDirty(true);
                return true;
            }
    }
    pIntents->Add(pIntent);
    if (!pIntents->IsReference())
        m_catalog->SetDirty(true);
    return true;
}

void CDocument::DetermineOutputIntent()
{
    // The flag is set before the search, so a document without a usable intent also counts as
    // determined, with the kind none.
    m_bOutputIntentDetermined = true;
    m_eOutputIntentKind = eOutputIntentNone;
    CObjectPtr const pIntents = m_catalog->GetEntry("OutputIntents");
    for (int i = 0, n = pIntents->GetSize(); i < n; ++i) {
        CObjectPtr const pIntent = pIntents->GetAt(i);
        if (!pIntent->GetEntry("S")->NameIs("GTS_PDFA1"))
            continue;
        CByteStreamPtr const pData = pIntent->GetEntry("DestOutputProfile")->GetDecodedStream();
        if (pData.IsValid()) {
            DOC::ClcmsProfile profile(pData.get());
            int const iKind = profile.IsValid() ? KindOf(profile.GetColorSpace()) : -1;
            if (iKind >= 0)
                m_eOutputIntentKind = iKind;
        }
        // Only the first GTS_PDFA1 intent counts. If its profile cannot be read, the kind stays
        // none and later entries are not tried.
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Colour management

DOC::CCMS* CDocument::GetCMS(bool bDetach)
{
    // The module is made on first use, with no engine named and black-point compensation on.
    if (!m_pCMS)
        m_pCMS = CLibrary::GetInstance()->CreateCMS(nullptr, true);
    DOC::CCMS* const pCMS = m_pCMS;
    // Detaching hands the module to the caller, who must then delete it. The next GetCMS makes a
    // new one.
    if (bDetach)
        m_pCMS = nullptr;
    return pCMS;
}

void CDocument::SetCMS(DOC::CCMS* pCMS)
{
    // The document owns the module it is given. Setting the one already held must not delete it,
    // hence the second test.
    if (m_pCMS && m_pCMS != pCMS) {
        // Colour spaces made with the module keep using it until the document goes.
        if (m_mapColorSpaceObjects.GetCount() > 0)
            m_aRetiredCMS.push_back(m_pCMS);
        else
            delete m_pCMS;
    }
    m_pCMS = pCMS;
}

void CDocument::SetCMSEngine(char const* szEngine)
{
    // The setting is carried over to the new engine and must be read before SetCMS, which may
    // delete the old module.
    bool const bBlackPointCompensation = m_pCMS && m_pCMS->GetBlackPointCompensation();
    SetCMS(CLibrary::GetInstance()->CreateCMS(szEngine, bBlackPointCompensation));
}

void CDocument::DeleteRetiredCMS()
{
    // Call this only when no colour space will use a retired module again, since the modules are
    // deleted here.
    for (int i = 0; i < m_aRetiredCMS.size(); ++i)
        delete m_aRetiredCMS[i];
    m_aRetiredCMS.Clear();
}

// ---------------------------------------------------------------------------------------
// Colour spaces of the document

void CDocument::KeepColorSpace(CColorSpace* pColorSpace)
{
    m_aKeptObjects.Add(static_cast<DOC::CColorSpace*>(pColorSpace));
    // The map key is the bytes of this base-class pointer. With several bases its address can
    // differ from that of the object, so IsColorSpaceOf must be given the same base pointer.
    CPtrSemanticObject const* const pKey = pColorSpace;
    m_mapColorSpaceObjects.AddEntry(&pKey, sizeof pKey, pColorSpace);
}

std::vector<CColorSpace*> CDocument::GetColorSpaces() const
{
    std::vector<CColorSpace*> spaces;
    for (int i = 0; i < m_aKeptObjects.size(); ++i) {
        RUV::IObject* const pObject = m_aKeptObjects[i];
        if (!RUV::IsObjectAddress(pObject))
            continue;
        // The kept list is typed for general objects, so the cast picks out the colour spaces. The
        // returned pointers are borrowed.
        if (auto* const pSpace = dynamic_cast<CColorSpace*>(pObject))
            spaces.push_back(pSpace);
    }
    return spaces;
}

bool CDocument::IsColorSpaceOf(void const* pColorSpace) const
{
    // Only the address is compared and nothing is read through it, so a pointer to some other kind
    // of object simply gives false.
    return pColorSpace && m_mapColorSpaceObjects.GetEntry(&pColorSpace, sizeof pColorSpace) != nullptr;
}

void CDocument::DetachColorSpaces()
{
    for (int i = m_mapColorSpaceObjects.GetBegin(); i != m_mapColorSpaceObjects.GetEnd();
         i = m_mapColorSpaceObjects.GetNext(i))
        static_cast<CColorSpace*>(m_mapColorSpaceObjects.GetValue(i))->DetachDocument();
    // From here on IsColorSpaceOf answers false and SetCMS deletes a replaced module at once
    // instead of retiring it. The kept list is untouched, so GetColorSpaces still returns the
    // spaces.
    m_mapColorSpaceObjects.Clear();
}

CColorSpace* CDocument::CreateColorSpace(int iType)
{
    if (iType < 0 || iType >= c_nColorSpaceKinds)
        return nullptr;
    // The first array holds the object, the second the same object as a CColorSpace pointer, which
    // saves a downcast. Both are set together below.
    if (RUV::IsObjectAddress(m_apColorSpaces[iType].get()))
        return m_apColorSpaceOf[iType];
    CColorSpace* pSpace = nullptr;
    switch (iType) {
    case DOC::CColorSpace::eDeviceGray:
        pSpace = new CDeviceGrayColorSpace(this);
        break;
    case DOC::CColorSpace::eDeviceRGB:
        pSpace = new CDeviceRGBColorSpace(this);
        break;
    case DOC::CColorSpace::eDeviceCMYK:
        pSpace = new CDeviceCMYKColorSpace(this);
        break;
    case DOC::CColorSpace::eLab:
        pSpace = new CLabColorSpace(this, CObjectPtr());
        break;
    case DOC::CColorSpace::ePattern:
        pSpace = new CPatternColorSpace(this, CObjectPtr());
        break;
    // A kind without a shared instance gives null here, before anything is stored.
    default:
        return nullptr;
    }
    m_apColorSpaces[iType] = static_cast<DOC::CColorSpace*>(pSpace);
    m_apColorSpaceOf[iType] = pSpace;
    KeepColorSpace(pSpace);
    return pSpace;
}

// This gray space is a separate object from the one CreateColorSpace shares for eDeviceGray, so
// the two pointers never compare equal.
CDeviceGrayColorSpace* CDocument::GetDefaultDevGrayColorSpace()
{
    if (RUV::IsObjectAddress(m_pDefaultGray.get()))
        return m_pDefaultGrayOf;
    auto* const pSpace = new CDeviceGrayColorSpace(this);
    m_pDefaultGray = static_cast<DOC::CColorSpace*>(pSpace);
    m_pDefaultGrayOf = pSpace;
    KeepColorSpace(pSpace);
    return pSpace;
}

} // namespace PDF
