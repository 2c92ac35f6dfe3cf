// The importer's colour step: images of device colours get ICC-based spaces from the
// profile files the caller named, or in PDF/A documents whose output intent does not
// cover them calibrated spaces, the default CMYK profile, or the document's output
// intent. Each space is made once per importer and given to every later page of its
// family.
#include <rudadu/import/pdfimageimport.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdflibrary.h>

#include <libdoc/doccms.h>
#include <libdoc/doccolorspace.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

namespace PDF {

namespace {

// MakeICCSpace reports this code when a named profile can't be turned into a space.
// ApplyColorSpace reports the next one before it makes the library's CMYK profile the document's
// output intent. Neither stops the import.
constexpr TPDFErrorCode c_errProfile = 0x83410517u;
constexpr TPDFErrorCode c_warnCMYKIntent = 0x0A178001u;
// Versions from 3 on are refused: PDF/A-1 readers know version 2 profiles only.
constexpr uint32_t c_nMaxProfileVersion = 0x02FFFFFFu;

// The values are passed as plain integers to MakeICCSpace and CreateColorSpace, so changing their
// order changes which space those calls make.
enum TFamily { eFamilyGray = 0, eFamilyRGB = 1, eFamilyCMYK = 2, eFamilyOther = 3 };

// Only device colours, and palettes judged by their base, give a family the colour step acts on.
// An image with no space or with another kind of space gives eFamilyOther, and callers then leave
// it alone.
TFamily FamilyOf(CImage& image)
{
    PDF::CColorSpace* const pSpace = image.GetColorSpace();
    if (!pSpace)
        return eFamilyOther;
    switch (pSpace->GetType()) {
    case DOC::CColorSpace::eDeviceGray:
        return eFamilyGray;
    case DOC::CColorSpace::eDeviceRGB:
        return eFamilyRGB;
    case DOC::CColorSpace::eDeviceCMYK:
        return eFamilyCMYK;
    // The palette's base decides here, because its entries are colours of that base and the pixels
    // are mere indexes.
    case DOC::CColorSpace::eIndexed: {
        PDF::CColorSpace* const pBase = pSpace->GetBase();
        if (!pBase)
            return eFamilyOther;
        if (pBase->IsColor())
            return eFamilyRGB;
        if (pBase->IsMonochrome())
            return eFamilyGray;
        return eFamilyOther;
    }
    default:
        return eFamilyOther;
    }
}

// The space goes into the ColorSpace entry; a palette image keeps its lookup table and
// gets the space as its base.
void SetSpace(CImage& image, PDF::CColorSpace* pSpace)
{
    // A null space leaves the image as it was, so callers can pass on the result of a failed Make
    // call without testing it.
    if (!pSpace)
        return;
    CObjectPtr const pCurrent = image->GetEntry("ColorSpace");
    PDF::CColorSpace* const pImageSpace = image.GetColorSpace();
    if (pImageSpace && pImageSpace->GetType() == DOC::CColorSpace::eIndexed && pCurrent->IsArray() &&
        pCurrent->GetSize() >= 2) {
        // A new array is built, so the current one stays unchanged. For example, [/Indexed
        // /DeviceRGB 255 table] becomes [/Indexed space 255 table]: only element 1 differs, and
        // the highest index and the table carry over.
        CObjectPtr const pArray(new CArrayObject());
        for (int i = 0, n = pCurrent->GetSize(); i < n; ++i)
            pArray->Add(i == 1 ? pSpace->GetObject() : pCurrent->GetAt(i));
        image.SetColorSpace(pArray);
        return;
    }
    image.SetColorSpace(pSpace->GetObject());
}

// A null path, an empty path and a file that can't be opened all give an empty pointer, so callers
// need just one test.
RUV::CObjectPtr<RUV::CFileStream> OpenProfile(char const* szPath, RUV::IErrorContext* pContext)
{
    if (!szPath || !*szPath)
        return RUV::CObjectPtr<RUV::CFileStream>();
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(szPath, RUV::CFileStream::eRead, pContext));
    if (!pFile->IsValid())
        return RUV::CObjectPtr<RUV::CFileStream>();
    return pFile;
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

CObjectPtr Reals(std::initializer_list<double> values)
{
    CObjectPtr const pArray(new CArrayObject());
    for (double const v : values)
        pArray->Add(Real(v));
    return pArray;
}

} // namespace

// The profile's own colour space, not the caller, decides which family it serves. Only the path is
// kept, and the file is read again when the first page needs it, so it must stay in place until
// then. Call this before the first page of the family, since ApplyColorSpace goes on using a space
// it has already made.
bool CImageImport::SetColorSpaceProfile(char const* szPath)
{
    RUV::CObjectPtr<RUV::CFileStream> const pFile = OpenProfile(szPath, Context());
    if (!pFile)
        return false;
    DOC::ClcmsProfile profile(pFile.get());
    // The major version sits in the top byte: 2.4 is 0x02400000 and passes, while 4.2 is
    // 0x04200000 and is refused, whether or not the document is PDF/A.
    if (!profile.IsValid() || profile.GetProfileICCversion() > c_nMaxProfileVersion)
        return false;
    switch (profile.GetColorSpace()) {
    case DOC::CCMS::eCSRGB:
        m_strRGBProfile = szPath;
        return true;
    case DOC::CCMS::eCSCMYK:
        m_strCMYKProfile = szPath;
        return true;
    case DOC::CCMS::eCSGray:
        m_strGrayProfile = szPath;
        return true;
    default:
        return false;
    }
}

// Copies the whole profile into memory and builds the space from that copy. strPath is the
// importer's own member, passed by reference so that a failure can clear it.
CColorSpace* CImageImport::MakeICCSpace(RUV::CBasicString<char>& strPath, int iFamily)
{
    CColorSpace* pSpace = nullptr;
    if (RUV::CObjectPtr<RUV::CFileStream> const pFile = OpenProfile(strPath, Context())) {
        DOC::ClcmsProfile profile(pFile.get());
        RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream(0, 8192));
        if (profile.IsValid() && profile.Save(pMemory.get())) {
            // Saving leaves the stream at its end, so it is rewound for the profile to be read
            // from its first byte.
            pMemory->Reset();
            pSpace = CreateICCColorSpace(pMemory.get(), CreateColorSpace(iFamily));
        }
    }
    if (pSpace)
        return pSpace;
    // Clearing the path makes ApplyColorSpace treat the family as having no named profile. The
    // same page can then fall back to the PDF/A default, and later pages don't try the bad file
    // again.
    strPath.Clear();
    RUV::IErrorContext::ReportError(Context(), new RUV::CError(c_errProfile));
    if (iFamily == eFamilyRGB)
        RUV_LOG_ERROR("Failed to create RGB color profile from given file name");
    else if (iFamily == eFamilyCMYK)
        RUV_LOG_ERROR("Failed to create CMYK color profile for given file name.");
    else
        RUV_LOG_ERROR("Failed to create Gray color profile from given file name.");
    return nullptr;
}

// Builds the array [/CalRGB dictionary] or [/CalGray dictionary], so the name has to be added
// before the dictionary. Returns null without a file or a new object.
CColorSpace* CImageImport::MakeCalibratedSpace(bool bRGB)
{
    CObjectPtr const pObject = GetFile() ? GetFile()->CreateObject(0, 0, eObjStmCategoryNone) : CObjectPtr();
    if (!RUV::IsObjectAddress(pObject.get()))
        return nullptr;
    CObjectPtr const pDict(new CDictionaryObject());
    pDict->AddEntry("WhitePoint", Reals({0.9505, 1.0, 1.089}));
    if (bRGB) {
        pDict->AddEntry("Gamma", Reals({2.2, 2.2, 2.2}));
        // The nine numbers are the XYZ values of red, then green, then blue. Each component adds
        // up to the white point: X is 0.4124 + 0.3576 + 0.1805 = 0.9505, and Y and Z give 1.0 and
        // 1.089. Change matrix and white point together, or full RGB no longer gives white.
        pDict->AddEntry("Matrix", Reals({0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505}));
    } else {
        // CalGray takes a single number for its gamma, where CalRGB takes an array of three.
        pDict->AddEntry("Gamma", Real(2.2));
    }
    pObject->Add(CObjectPtr(new CNameObject(bRGB ? "CalRGB" : "CalGray")));
    pObject->Add(pDict);
    return PDF::CColorSpace::Create(this, pObject);
}

// Uses the profile the library supplies instead of a named file. The caller stores the result, and
// null leaves the image's space unchanged.
CColorSpace* CImageImport::MakeDefaultCMYKSpace()
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream(0, 8192));
    PDF::CLibrary* const pLibrary = PDF::CLibrary::GetInstance();
    if (!pLibrary || !pLibrary->WriteCMYKProfile(pMemory.get()))
        return nullptr;
    pMemory->Reset();
    return CreateICCColorSpace(pMemory.get(), CreateColorSpace(eFamilyCMYK));
}

// Gives the image the profile carried in its own file. Every failed check returns with the image
// untouched. The space belongs to this one image and is not stored in the importer's per-family
// members, so it doesn't reach other pages.
void CImageImport::ApplyEmbeddedProfile(CImage& image, CCodec const& codec)
{
    std::vector<unsigned char> const& bytes = codec.GetICCProfile();
    if (bytes.empty() || !IsOpen() || !GetFile())
        return;
    TFamily const eFamily = FamilyOf(image);
    if (eFamily == eFamilyOther)
        return;
    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream(0, 8192));
    if (pMemory->Write(bytes.data(), bytes.size()) != bytes.size() || !pMemory->Reset())
        return;
    DOC::ClcmsProfile profile(pMemory.get());
    if (!profile.IsValid())
        return;
    DOC::CCMS::TColorSpace const eSpace = profile.GetColorSpace();
    // The component counts have to agree: an RGB profile describes three values per pixel and
    // can't serve a gray image that has one.
    bool const bMatches = (eFamily == eFamilyGray && eSpace == DOC::CCMS::eCSGray) ||
                          (eFamily == eFamilyRGB && eSpace == DOC::CCMS::eCSRGB) ||
                          (eFamily == eFamilyCMYK && eSpace == DOC::CCMS::eCSCMYK);
    if (!bMatches)
        return;
    // PDF/A-1 takes version 2 profiles and no soft masks; its pages keep the colour step's
    // calibrated spaces and flattening.
    CCompliance const compliance = GetCompliance();
    if (compliance.IsPDFA() && compliance.GetPDFAPart() == 1) {
        TPDFColorSpace const eCodec = codec.GetColorSpace();
        if (profile.GetProfileICCversion() > c_nMaxProfileVersion || eCodec == eColorSpaceGrayAlpha ||
            eCodec == eColorSpaceRGBAlpha || eCodec == eColorSpaceCMYKAlpha)
            return;
    }
    // Reading the profile above moved the stream position, so it needs a second rewind before the
    // space is made.
    if (!pMemory->Reset())
        return;
    CColorSpace* const pSpace = CreateICCColorSpace(pMemory.get(), CreateColorSpace(eFamily));
    SetSpace(image, pSpace);
}

// For RGB and CMYK, an output intent of the same family comes first and leaves the device space in
// place, then a named profile, then the PDF/A default.
void CImageImport::ApplyColorSpace(CImage& image)
{
    if (!IsOpen() || !GetFile())
        return;
    bool const bPDFA = GetCompliance().IsPDFA();
    // The intent is determined on first use only, so a gray page outside PDF/A with no named
    // profile never asks for it.
    auto const intent = [this] {
        if (!IsOutputIntentDetermined())
            DetermineOutputIntent();
        return GetOutputIntentKind();
    };
    switch (FamilyOf(image)) {
    case eFamilyRGB:
        if (intent() == eOutputIntentRGB)
            return;
        if (!m_strRGBProfile.empty()) {
            if (!m_pRGBColorSpace)
                m_pRGBColorSpace = MakeICCSpace(m_strRGBProfile, eFamilyRGB);
            SetSpace(image, m_pRGBColorSpace);
        }
        // The path is tested again because MakeICCSpace may just have cleared it. This is not an
        // else branch: a failed profile has to reach the calibrated space on the same page.
        if (bPDFA && m_strRGBProfile.empty()) {
            if (!m_pRGBColorSpace)
                m_pRGBColorSpace = MakeCalibratedSpace(true);
            SetSpace(image, m_pRGBColorSpace);
        }
        return;
    case eFamilyGray:
        // The profile serves every gray page the output intent does not already cover.
        if (!m_strGrayProfile.empty() && intent() != eOutputIntentGray) {
            if (!m_pGrayColorSpace)
                m_pGrayColorSpace = MakeICCSpace(m_strGrayProfile, eFamilyGray);
            SetSpace(image, m_pGrayColorSpace);
        }
        // Gray needs a calibrated space only when there is no intent at all, since PDF/A lets an
        // output intent of any family cover device gray.
        if (bPDFA && intent() == eOutputIntentNone && m_strGrayProfile.empty()) {
            if (!m_pGrayColorSpace)
                m_pGrayColorSpace = MakeCalibratedSpace(false);
            SetSpace(image, m_pGrayColorSpace);
        }
        return;
    case eFamilyCMYK:
        if (intent() == eOutputIntentCMYK)
            return;
        if (!m_strCMYKProfile.empty()) {
            if (!m_pCMYKColorSpace)
                m_pCMYKColorSpace = MakeICCSpace(m_strCMYKProfile, eFamilyCMYK);
            SetSpace(image, m_pCMYKColorSpace);
        }
        if (bPDFA && m_strCMYKProfile.empty()) {
            // An intent of another family is already in place, so the image gets its own ICC-based
            // space and the intent is kept.
            if (intent() != eOutputIntentNone) {
                if (!m_pCMYKColorSpace)
                    m_pCMYKColorSpace = MakeDefaultCMYKSpace();
                SetSpace(image, m_pCMYKColorSpace);
                return;
            }
            RUV::IErrorContext::ReportError(Context(), new RUV::CError(c_warnCMYKIntent));
            RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream(0, 8192));
            PDF::CLibrary* const pLibrary = PDF::CLibrary::GetInstance();
            if (!pLibrary || !pLibrary->WriteCMYKProfile(pMemory.get())) {
                RUV_LOG_ERROR("Writing of CMYK profile failed.");
                return;
            }
            pMemory->Reset();
            // With no intent yet, the CMYK profile becomes the document's intent and the image
            // keeps its device space.
            SetOutputIntent(pMemory.get());
        }
        return;
    default:
        return;
    }
}

} // namespace PDF
