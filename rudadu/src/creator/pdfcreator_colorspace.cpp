// The colour-space factories of the creator: device, calibrated, Lab, ICC-based,
// indexed, separation and DeviceN spaces written into the document's file, the device
// spaces a PDF/A document may use as they are, and the conversion of colour-space
// objects to those spaces.
#include <rudadu/creator/pdfcreator.h>

#include <rudadu/syntax/pdflibrary.h>

#include <libdoc/doccms.h>

#include <duzuru/core/ruvstream.h>

#include <cstring>

namespace PDF {

namespace {

// X, Y and Z of the D65 white, scaled so that Y is exactly 1, as a WhitePoint entry requires.
constexpr double c_aD65[3] = {0.9505, 1.0, 1.089};
// Three XYZ triples in a row, one each for red, green and blue. Each axis adds up to the white
// point above, so pure white lands on it: X is 0.4124 + 0.3576 + 0.1805 = 0.9505. Change the
// matrix and the white point together.
constexpr double c_aSRGBMatrix[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
constexpr double c_aGamma22[3] = {2.2, 2.2, 2.2};
// The range a reader assumes when a Lab dictionary has no Range entry.
constexpr double c_aDefaultLabRange[4] = {-100, 100, -100, 100};

CObjectPtr RealArray(double const* pValues, int nCount)
{
    CObjectPtr const pArray(new CArrayObject());
    for (int i = 0; i < nCount; ++i)
        pArray->Add(CObjectPtr(new CRealObject(pValues[i])));
    return pArray;
}

// The comparison is exact, so even a tiny non-zero value counts as set.
bool AllZero(double const* pValues, int nCount)
{
    for (int i = 0; i < nCount; ++i)
        if (pValues[i] != 0)
            return false;
    return true;
}

// A space as an element of another space's array: its own object (a reference when
// indirect), else the name of its family.
CObjectPtr SpaceObject(CColorSpace* pSpace)
{
    // When a space has an object, the caller's array refers to that one instead of copying its
    // definition.
    CObjectPtr const& pObject = pSpace->GetObject();
    if (RUV::IsObjectAddress(pObject.get()))
        return pObject;
    return CObjectPtr(new CNameObject(pSpace->DOC::CColorSpace::GetName()));
}

// Null both when no space can be made from the object and when the space made is of another class
// than T.
template <class T>
T* SpaceOf(CDocument* pDocument, CObjectPtr const& pObject)
{
    return dynamic_cast<T*>(CColorSpace::Create(pDocument, pObject));
}

// A new colour-space array object [/szFamily ...] of the file; null when none is made.
CObjectPtr NewFamilyArray(CFile* pFile, TObjStmCategory nCategory, char const* szFamily)
{
    CObjectPtr const pObject = pFile->CreateObject(0, 0, nCategory);
    if (!RUV::IsObjectAddress(pObject.get()))
        return CObjectPtr();
    // The family name has to be element 0; callers append the remaining elements in the order the
    // family prescribes.
    pObject->Add(CObjectPtr(new CNameObject(szFamily)));
    return pObject;
}

// The CIE dictionary's white point and, when not all zero, its black point.
CObjectPtr CieDictionary(double const* pWhitePoint, double const* pBlackPoint)
{
    CObjectPtr const pDict(new CDictionaryObject());
    pDict->AddEntry("WhitePoint", RealArray(pWhitePoint, 3));
    // A black point of 0 0 0 is the default of the format, so leaving it out changes nothing.
    if (pBlackPoint && !AllZero(pBlackPoint, 3))
        pDict->AddEntry("BlackPoint", RealArray(pBlackPoint, 3));
    return pDict;
}

} // namespace

CColorSpace* CCreator::CreateDeviceColorSpace(char const* szName)
{
    if (!szName)
        return nullptr;
    // The three device families go through the document's lookup by type. Only other names reach
    // the code below, which gives the name an indirect object of its own.
    if (std::strcmp(szName, "DeviceGray") == 0)
        return CreateColorSpace(DOC::CColorSpace::eDeviceGray);
    if (std::strcmp(szName, "DeviceRGB") == 0)
        return CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    if (std::strcmp(szName, "DeviceCMYK") == 0)
        return CreateColorSpace(DOC::CColorSpace::eDeviceCMYK);
    CObjectPtr const pObject = GetFile() ? GetFile()->CreateObject(0, 0, ColorSpaceCategory()) : CObjectPtr();
    if (!RUV::IsObjectAddress(pObject.get()))
        return nullptr;
    pObject->SetValueObject(CObjectPtr(new CNameObject(szName)));
    return CColorSpace::Create(this, pObject);
}

// The pointers must reach nine matrix values and three each for the white point, gamma and, if
// given, black point. A null black point is allowed and just leaves its entry out; the other three
// are required.
CCalRGBColorSpace* CCreator::CreateCalibratedColorSpace(double const* pMatrix, double const* pWhitePoint,
                                                        double const* pBlackPoint, double const* pGamma)
{
    if (!pMatrix || !pWhitePoint || !pGamma || !GetFile())
        return nullptr;
    CObjectPtr const pDict = CieDictionary(pWhitePoint, pBlackPoint);
    pDict->AddEntry("Matrix", RealArray(pMatrix, 9));
    pDict->AddEntry("Gamma", RealArray(pGamma, 3));
    CObjectPtr const pObject = NewFamilyArray(GetFile(), ColorSpaceCategory(), "CalRGB");
    if (!RUV::IsObjectAddress(pObject.get()))
        return nullptr;
    pObject->Add(pDict);
    return SpaceOf<CCalRGBColorSpace>(this, pObject);
}

CCalRGBColorSpace* CCreator::CreateCalsRGBSpace()
{
    return CreateCalibratedColorSpace(c_aSRGBMatrix, c_aD65, nullptr, c_aGamma22);
}

CCalGrayColorSpace* CCreator::CreateCalGrayColorSpace(double const* pWhitePoint, double const* pBlackPoint,
                                                      double dGamma)
{
    if (!pWhitePoint || !GetFile())
        return nullptr;
    CObjectPtr const pDict = CieDictionary(pWhitePoint, pBlackPoint);
    pDict->AddEntry("Gamma", CObjectPtr(new CRealObject(dGamma)));
    CObjectPtr const pObject = NewFamilyArray(GetFile(), ColorSpaceCategory(), "CalGray");
    if (!RUV::IsObjectAddress(pObject.get()))
        return nullptr;
    pObject->Add(pDict);
    return SpaceOf<CCalGrayColorSpace>(this, pObject);
}

CCalGrayColorSpace* CCreator::CreateCalsGraySpace()
{
    return CreateCalGrayColorSpace(c_aD65, nullptr, 2.2);
}

CLabColorSpace* CCreator::CreateLabColorSpace(double const* pWhitePoint, double const* pBlackPoint,
                                              double const* pRange)
{
    if (!pWhitePoint || !GetFile())
        return nullptr;
    CObjectPtr const pDict = CieDictionary(pWhitePoint, pBlackPoint);
    // Null and the default range are treated alike: no entry is written. The test is bytewise over
    // four doubles, ordered a minimum, a maximum, b minimum, b maximum.
    if (pRange && std::memcmp(pRange, c_aDefaultLabRange, sizeof c_aDefaultLabRange) != 0)
        pDict->AddEntry("Range", RealArray(pRange, 4));
    CObjectPtr const pObject = NewFamilyArray(GetFile(), ColorSpaceCategory(), "Lab");
    if (!RUV::IsObjectAddress(pObject.get()))
        return nullptr;
    pObject->Add(pDict);
    return SpaceOf<CLabColorSpace>(this, pObject);
}

// The table holds nCount entries of one byte per base component, so pLookup must reach nCount
// times that many bytes: 256 colours over an RGB base need 768. An index is one byte, hence the
// limit of 256 entries.
CIndexedColorSpace* CCreator::CreateIndexedColorSpace(int nCount, unsigned char const* pLookup, CColorSpace* pBase)
{
    if (!pBase || !pLookup || nCount < 1 || nCount > 256 || !GetFile())
        return nullptr;
    int const nComponents = pBase->GetComponentsPerPixel();
    if (nComponents < 1)
        return nullptr;
    CObjectPtr const pTable = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pTable.get()))
        return nullptr;
    {
        // The encoder lives only in this block: releasing it completes the compressed data, which
        // has to happen before the table is put to use.
        CByteStreamPtr const pFilter = pTable->GetEncodeFilter("FlateDecode", CObjectPtr());
        if (!RUV::IsObjectAddress(pFilter.get()) ||
            !pFilter->WriteAll(pLookup, static_cast<uint64_t>(nCount) * static_cast<uint64_t>(nComponents)))
            return nullptr;
    }
    // Unlike the other families, this array is a direct object; only the lookup table is an object
    // of the file.
    CObjectPtr const pArray(new CArrayObject());
    pArray->Add(CObjectPtr(new CNameObject("Indexed")));
    pArray->Add(SpaceObject(pBase));
    // The format stores the highest valid index, not the number of colours: 256 colours give 255.
    pArray->Add(CObjectPtr(new CIntegerObject(nCount - 1)));
    pArray->Add(pTable);
    return SpaceOf<CIndexedColorSpace>(this, pArray);
}

// The tint transform is added as it is. It has to take one input and give as many outputs as the
// alternate space has components.
CSeparationColorSpace* CCreator::CreateSeparationColorSpace(unsigned short const* szColorant,
                                                            CColorSpace* pAlternate, CObjectPtr const& pTintTransform)
{
    if (!szColorant || !pAlternate || !GetFile())
        return nullptr;
    CObjectPtr const pObject = NewFamilyArray(GetFile(), ColorSpaceCategory(), "Separation");
    if (!RUV::IsObjectAddress(pObject.get()))
        return nullptr;
    pObject->Add(CObjectPtr(new CNameObject(szColorant)));
    pObject->Add(SpaceObject(pAlternate));
    pObject->Add(pTintTransform);
    return SpaceOf<CSeparationColorSpace>(this, pObject);
}

CSeparationColorSpace* CCreator::CreateSeparationColorSpace(unsigned short const* szColorant, CColor const& color)
{
    // The components are used below as cyan, magenta, yellow and black, so a colour with any other
    // number of them is refused.
    if (color.m_nCount != 4)
        return nullptr;
    CColorSpace* const pCMYK = CreateColorSpace(DOC::CColorSpace::eDeviceCMYK);
    if (!pCMYK)
        return nullptr;
    // tint 0 is no ink, tint 1 the colour itself.
    static constexpr double c_aDomain[2] = {0, 1};
    static constexpr double c_aRange[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    CObjectPtr const pFunction(new CDictionaryObject());
    // Type 2 is exponential interpolation: C0 + tint^N * (C1 - C0). With C0 all zero and N 1 it
    // scales the colour linearly, so a tint of 0.5 on (0, 1, 0.5, 0) gives (0, 0.5, 0.25, 0).
    pFunction->AddEntry("FunctionType", CObjectPtr(new CIntegerObject(2)));
    pFunction->AddEntry("Domain", RealArray(c_aDomain, 2));
    pFunction->AddEntry("Range", RealArray(c_aRange, 8));
    CObjectPtr const pC0(new CArrayObject());
    for (int i = 0; i < 4; ++i)
        pC0->Add(CObjectPtr(new CIntegerObject(0)));
    pFunction->AddEntry("C0", pC0);
    pFunction->AddEntry("C1", RealArray(color.m_aComponents, 4));
    pFunction->AddEntry("N", CObjectPtr(new CIntegerObject(1)));
    return CreateSeparationColorSpace(szColorant, pCMYK, pFunction);
}

CColorSpace* CCreator::CreateDeviceNColorSpace(int nColorants, unsigned short const* const* pColorants,
                                               CColorSpace* pAlternate, CObjectPtr const& pTintTransform)
{
    if (nColorants < 1 || !pColorants || !pAlternate || !GetFile())
        return nullptr;
    // The names are gathered before the file object is created, so a null colorant ends the call
    // without leaving an unused object in the file.
    CObjectPtr const pNames(new CArrayObject());
    for (int i = 0; i < nColorants; ++i) {
        if (!pColorants[i])
            return nullptr;
        pNames->Add(CObjectPtr(new CNameObject(pColorants[i])));
    }
    CObjectPtr const pObject = NewFamilyArray(GetFile(), ColorSpaceCategory(), "DeviceN");
    if (!RUV::IsObjectAddress(pObject.get()))
        return nullptr;
    pObject->Add(pNames);
    pObject->Add(SpaceObject(pAlternate));
    pObject->Add(pTintTransform);
    return CColorSpace::Create(this, pObject);
}

CICCBasedColorSpace* CCreator::CreateICCColorSpace(RUV::IBasicStream<unsigned char>* pProfile,
                                                   CColorSpace* pAlternate)
{
    if (!RUV::IsObjectAddress(pProfile) || !GetFile())
        return nullptr;
    // Without an alternate, the profile's own colour space selects one. Only RGB and CMYK profiles
    // are served this way; for others, such as grey ones, the caller has to pass the alternate.
    if (!pAlternate) {
        DOC::ClcmsProfile const profile(pProfile);
        if (!profile.IsValid())
            return nullptr;
        switch (profile.GetColorSpace()) {
        case DOC::CCMS::eCSRGB:
            pAlternate = CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
            break;
        case DOC::CCMS::eCSCMYK:
            pAlternate = CreateColorSpace(DOC::CColorSpace::eDeviceCMYK);
            break;
        default:
            return nullptr;
        }
        if (!pAlternate)
            return nullptr;
    }
    CObjectPtr const pStream = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pStream.get()))
        return nullptr;
    {
        CByteStreamPtr const pFilter = pStream->GetEncodeFilter("FlateDecode", CObjectPtr());
        // The profile check above may have read from the stream, so it is rewound; otherwise the
        // copy could start in the middle of the profile.
        if (!RUV::IsObjectAddress(pFilter.get()) || !pProfile->Reset())
            return nullptr;
        unsigned char buffer[8192];
        for (;;) {
            uint64_t const nRead = pProfile->Read(buffer, sizeof buffer);
            if (nRead == 0)
                break;
            if (!pFilter->WriteAll(buffer, nRead))
                return nullptr;
        }
    }
    // The count comes from the alternate, not from the profile. A caller's alternate must
    // therefore have as many components as the profile has channels: 3 for RGB, 4 for CMYK.
    pStream->AddEntry("N", CObjectPtr(new CIntegerObject(pAlternate->GetComponentsPerPixel())));
    pStream->AddEntry("Alternate", SpaceObject(pAlternate));
    CObjectPtr const pObject = NewFamilyArray(GetFile(), ColorSpaceCategory(), "ICCBased");
    if (!RUV::IsObjectAddress(pObject.get()))
        return nullptr;
    pObject->Add(pStream);
    return SpaceOf<CICCBasedColorSpace>(this, pObject);
}

// Each device type has a slot that keeps its space for later calls, until Close empties it. The
// choice is thus made once per file, and a later change of compliance or output intent does not
// affect a filled slot.
CColorSpace* CCreator::CreateAptDeviceColorSpace(int iType)
{
    CColorSpace** ppSlot = nullptr;
    switch (iType) {
    case DOC::CColorSpace::eDeviceGray:
        ppSlot = &m_pAptDeviceGray;
        break;
    case DOC::CColorSpace::eDeviceRGB:
        ppSlot = &m_pAptDeviceRGB;
        break;
    case DOC::CColorSpace::eDeviceCMYK:
        ppSlot = &m_pAptDeviceCMYK;
        break;
    default:
        return nullptr;
    }
    if (*ppSlot)
        return *ppSlot;

    CColorSpace* pResult = nullptr;
    // PDF/A allows a device space only where the output intent gives it a meaning. With an RGB
    // intent, grey and RGB stay device spaces and CMYK becomes ICC-based; with none, all three are
    // replaced.
    if (GetCompliance().IsPDFA()) {
        // This must come before the kind is read, because the choice for every type below depends
        // on it.
        if (!IsOutputIntentDetermined())
            DetermineOutputIntent();
        int const iIntent = GetOutputIntentKind();
        switch (iType) {
        case DOC::CColorSpace::eDeviceGray:
            // Grey needs just some intent, as both RGB and CMYK output conditions define it.
            pResult = iIntent == eOutputIntentNone ? static_cast<CColorSpace*>(CreateCalsGraySpace())
                                                   : CreateDeviceColorSpace("DeviceGray");
            break;
        case DOC::CColorSpace::eDeviceRGB:
            pResult = iIntent != eOutputIntentRGB ? static_cast<CColorSpace*>(CreateCalibratedColorSpace(
                                                        c_aSRGBMatrix, c_aD65, nullptr, c_aGamma22))
                                                  : CreateDeviceColorSpace("DeviceRGB");
            break;
        default:
            // Only CMYK gets here, since the first switch has turned away other types.
            if (iIntent != eOutputIntentCMYK) {
                RUV::CObjectPtr<RUV::CMemoryStream> const pProfile(new RUV::CMemoryStream(0, 8192));
                CLibrary* const pLibrary = CLibrary::GetInstance();
                // If the library or its profile is not available, the result stays null and the
                // caller learns that no suitable space exists.
                if (pLibrary && pLibrary->WriteCMYKProfile(pProfile.get()))
                    pResult = CreateICCColorSpace(pProfile.get(), nullptr);
            } else {
                pResult = CreateDeviceColorSpace("DeviceCMYK");
            }
            break;
        }
    } else {
        static char const* const c_aszNames[3] = {"DeviceGray", "DeviceRGB", "DeviceCMYK"};
        // The type itself is the index, so the names must stay in the order of the enumeration's
        // values.
        pResult = CreateDeviceColorSpace(c_aszNames[iType]);
    }
    *ppSlot = pResult;
    // A null result leaves the slot empty, so the next call tries again.
    return pResult;
}

CObjectPtr CCreator::ConvertColorSpace(CObjectPtr const& pColorSpace)
{
    return ConvertColorSpace(pColorSpace, 0);
}

// Arrays are changed in place, while names are answered with a replacement, so the caller has to
// store the returned object. Whatever cannot be converted comes back as it was.
CObjectPtr CCreator::ConvertColorSpace(CObjectPtr const& pColorSpace, int nDepth)
{
    if (!RUV::IsObjectAddress(pColorSpace.get()))
        return CObjectPtr();
    // A colour space that leads back to itself would recurse without end.
    if (nDepth > c_nMaxColorSpaceNesting)
        return pColorSpace;
    if (pColorSpace->IsName()) {
        CColorSpace* const pSpace = CColorSpace::Create(this, pColorSpace);
        if (!pSpace)
            return pColorSpace;
        int const iType = pSpace->GetType();
        if (iType != DOC::CColorSpace::eDeviceGray && iType != DOC::CColorSpace::eDeviceRGB &&
            iType != DOC::CColorSpace::eDeviceCMYK)
            return pColorSpace;
        CColorSpace* const pApt = CreateAptDeviceColorSpace(iType);
        // If no replacement can be made, the original name is kept instead of being lost.
        if (!pApt)
            return pColorSpace;
        return SpaceObject(pApt);
    }
    if (!pColorSpace->IsArray())
        return pColorSpace;
    CObjectPtr const pFamily = pColorSpace->GetAt(0);
    char const* const szFamily = pFamily->IsName() ? pFamily->GetName() : nullptr;
    if (!szFamily)
        return pColorSpace;
    // Replaces one nested space within the array. Arrays too short to have that element are left
    // alone, such as a Pattern without an underlying space.
    auto const convertAt = [&](int nIndex) {
        if (pColorSpace->GetSize() > nIndex) {
            CObjectPtr const pElement = pColorSpace->GetAt(nIndex);
            if (RUV::IsObjectAddress(pElement.get()))
                pColorSpace->SetAt(nIndex, ConvertColorSpace(pElement, nDepth + 1));
        }
    };
    // The base or underlying space is element 1; "I" is the short form of Indexed used in inline
    // images.
    if (std::strcmp(szFamily, "Indexed") == 0 || std::strcmp(szFamily, "I") == 0 ||
        std::strcmp(szFamily, "Pattern") == 0) {
        convertAt(1);
        return pColorSpace;
    }
    if (std::strcmp(szFamily, "Separation") == 0) {
        // Element 2 is the alternate space, after the family and the colorant name. The tint
        // transform stays valid, because the replacement has the same number of components: 1 for
        // grey, 3 for RGB, 4 for CMYK.
        convertAt(2);
        return pColorSpace;
    }
    if (std::strcmp(szFamily, "DeviceN") == 0) {
        convertAt(2);
        // The optional fifth element holds attributes, whose Colorants dictionary maps colorant
        // names to spaces of their own. Those can have device alternates too, so each value is
        // converted like a nested space.
        CObjectPtr const pColorants = pColorSpace->GetAt(4)->GetEntry("Colorants");
        if (pColorants->IsDictionary()) {
            for (int i = pColorants->GetBegin(); i != pColorants->GetEnd(); i = pColorants->GetNext(i)) {
                char const* const szKey = pColorants->GetKey(i);
                CObjectPtr const pValue = pColorants->GetValue(i);
                if (szKey && RUV::IsObjectAddress(pValue.get()))
                    pColorants->AddEntry(szKey, ConvertColorSpace(pValue, nDepth + 1));
            }
        }
        return pColorSpace;
    }
    // These families define their colours themselves and need no replacement. They are returned
    // whole, so the Alternate of an ICC-based space is not converted.
    static char const* const c_aszUnchanged[] = {"CalGray", "CalRGB", "CalCMYK", "Lab", "ICCBased"};
    for (char const* szName : c_aszUnchanged)
        if (std::strcmp(szFamily, szName) == 0)
            return pColorSpace;
    // In any other array the first element alone stands for the space: [/DeviceRGB] is converted
    // just as the name DeviceRGB is, and the result takes the place of the whole array.
    return ConvertColorSpace(pFamily, nDepth + 1);
}

} // namespace PDF
