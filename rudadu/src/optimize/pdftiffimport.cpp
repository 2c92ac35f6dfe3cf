// The TIFF importer: image XObjects from TIFF images, and the colour spaces they use.
//
// Data is encoded into the new objects while CreateImage runs (through the objects'
// encode filters, or copied into memory when it passes through), so an image made here
// never reads its TIFF document again: the document may be closed before the PDF file
// is written.
#include <rudadu/optimize/pdftiffimport.h>

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdffilter.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <libdoc/doccms.h>

#include <libtiff/tifpage.h>
#include <libtiff/tifstream.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace PDF {

namespace {

// The code goes to the error context while the text below goes to the log; CreateColorSpace sends
// both together.
constexpr TPDFErrorCode c_errNoCMYKSpace = 0x80410811u;
constexpr char const c_szNoCMYKSpace[] = "CMYK image has no suitable colorspace in order to satisfy PDF/A compliance.";
// The TIFF tags that tell a directory read from a file from one built in memory.
constexpr uint16_t c_nTagImageWidth = 256;
constexpr uint16_t c_nTagColorMap = 320;

// X, Y and Z of the white point; PDF requires Y to be 1.0.
constexpr double c_aWhitePoint[3] = {0.95, 1.0, 1.089};
// Three XYZ triples, for red, green and blue in turn, which is the order a CalRGB Matrix takes.
// They add up to the white point: the Y values 0.2126 + 0.7152 + 0.0722 make 1.0. Change the two
// tables together.
constexpr double c_aMatrix[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
constexpr double c_dGamma = 2.2;
// Minimum and maximum of a*, then of b*; L* has no entry in a Lab Range.
constexpr double c_aLabRange[4] = {-128, 127, -128, 127};

// More samples per pixel than any colour model with alpha and extra samples has.
constexpr int32_t c_nMaxSamples = 64;

// Samples are copied in pieces of this size.
constexpr uint64_t c_nCopyBlock = 65536;

CObjectPtr Name(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

CObjectPtr Integer(int nValue)
{
    return CObjectPtr(new CIntegerObject(nValue));
}

CObjectPtr Reals(double const* pValues, int nCount)
{
    CObjectPtr const pArray(new CArrayObject());
    for (int i = 0; i < nCount; ++i)
        pArray->Add(CObjectPtr(new CRealObject(pValues[i])));
    return pArray;
}

bool HasObject(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

using TStream = RUV::IBasicStream<unsigned char>;
using TStreamPtr = RUV::CObjectPtr<TStream>;

// Copies at most nLimit bytes (all for -1); the count copied, or -1 when a write failed.
int64_t CopyBytes(TStream* pFrom, TStream* pTo, int64_t nLimit)
{
    std::vector<unsigned char> block(c_nCopyBlock);
    int64_t nDone = 0;
    // Only a negative limit means "all"; a limit of 0 copies nothing and returns 0.
    while (nLimit < 0 || nDone < nLimit) {
        uint64_t nWant = c_nCopyBlock;
        // The last piece is cut to the limit: for 70000 bytes the pieces are 65536 and 4464.
        if (nLimit >= 0)
            nWant = std::min<uint64_t>(nWant, static_cast<uint64_t>(nLimit - nDone));
        uint64_t const nRead = pFrom->Read(block.data(), nWant);
        // A source that ends before the limit is no error here; the caller sees the smaller count.
        if (nRead == 0)
            break;
        if (!pTo->WriteAll(block.data(), nRead))
            return -1;
        nDone += static_cast<int64_t>(nRead);
    }
    return nDone;
}

// The whole stream in memory, from its start.
RUV::CObjectPtr<RUV::CMemoryStream> ReadIntoMemory(TStream* pStream)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream(0, 8192));
    // An empty stream and a failed copy are treated alike: both give a null result.
    if (!pStream->Reset() || CopyBytes(pStream, pMemory.get(), -1) <= 0)
        return RUV::CObjectPtr<RUV::CMemoryStream>();
    // Writing left the position at the end; the next reader must start at the first byte.
    pMemory->Reset();
    return pMemory;
}

// A filter that can encode samples of that depth and component count; Flate stands in
// for one that cannot (a fax or JBIG2 coder for more than one bit, DCT beyond 8 bits).
char const* EncodableFilter(char const* szFilter, int nBits, int nComponents)
{
    // No filter stays no filter: uncompressed samples are not given one here.
    if (!szFilter)
        return nullptr;
    std::string const name = szFilter;
    if ((name == "CCITTFaxDecode" || name == "JBIG2Decode") && (nBits != 1 || nComponents != 1))
        return "FlateDecode";
    // Two components of 8 bits, for instance, turn DCTDecode into FlateDecode, while one, three or
    // four keep it.
    if (name == "DCTDecode" && (nBits != 8 || (nComponents != 1 && nComponents != 3 && nComponents != 4)))
        return "FlateDecode";
    return szFilter;
}

// The decode parameters of data re-encoded with the filter: the fax parameters stay, a
// DCT encoder writes three components with its colour transform and others without.
CObjectPtr EncodingParms(char const* szFilter, CObjectPtr const& pParms, int nComponents)
{
    if (!szFilter)
        return CObjectPtr();
    std::string const name = szFilter;
    // The caller's dictionary itself is returned, not a copy, so a later change to it would show
    // in both places.
    if (name == "CCITTFaxDecode")
        return pParms;
    if (name == "DCTDecode") {
        // A new dictionary is made because the source's parameters describe the TIFF's own JPEG
        // data, whereas the encoder is fed decoded samples.
        CObjectPtr const pDCT(new CDictionaryObject());
        pDCT->AddEntry("ColorTransform", Integer(nComponents == 3 ? 1 : 0));
        return pDCT;
    }
    return CObjectPtr();
}

// Encodes the samples into the object (replacing its data) with the filter; false when
// nothing could be encoded.
bool EncodeInto(CObjectPtr const& pObject, TStream* pSamples, int64_t nSize, char const* szFilter,
                CObjectPtr const& pParms)
{
    // Any Decode entry belonged to the data being replaced. CreateImage adds its own Decode for
    // white-is-zero images after this call; the other way round it would be lost.
    pObject->DeleteEntry("Decode");
    CByteStreamPtr const pEncoder = pObject->GetEncodeFilter(szFilter, pParms);
    if (!RUV::IsObjectAddress(pEncoder.get()) || !pSamples->Reset())
        return false;
    // The size keeps bytes after the last row out of the object. A source that ends early still
    // counts as encoded if it gave at least one byte.
    return CopyBytes(pSamples, pEncoder.get(), nSize) > 0;
}

} // namespace

// Takes the colour management from the library when there is one, and otherwise creates the "lcms"
// one directly with black point compensation on. Either way the importer owns the result and
// deletes it in its destructor.
CTIFFImporter::CTIFFImporter(RUV::IErrorContext* pErrorContext) : CCreator(pErrorContext)
{
    if (CLibrary* const pLibrary = CLibrary::GetInstance())
        m_pCMS = pLibrary->CreateCMS(nullptr, true);
    else {
        m_pCMS = DOC::CCMS::Create("lcms", nullptr, nullptr);
        m_pCMS->SetBlackPointCompensation(true);
    }
}

CTIFFImporter::~CTIFFImporter()
{
    delete m_pCMS;
    m_pCMS = nullptr;
    ForgetObjects();
}

// Drops every handle to objects of the current file, so that a file opened later cannot be given
// colour spaces or optional content groups of an earlier one. A new cached object handle has to be
// cleared here too.
void CTIFFImporter::ForgetObjects()
{
    // The map holds positions in m_iccSpaces, so the two must be emptied together.
    m_mapICC = RUV::CBasicMap();
    m_iccSpaces.clear();
    m_pDefaultRGB = nullptr;
    m_pDefaultCMYK = nullptr;
    m_pTextOCG = nullptr;
    m_pNoTextOCMD = nullptr;
    m_pForegroundOCG = nullptr;
    m_pBackgroundOCG = nullptr;
    for (CObjectPtr& pSpace : m_aColorSpaces)
        pSpace = nullptr;
}

// The order matters: the optional content properties are written while the group handles are still
// held and the file is still open, then the handles go, and the base class closes last.
bool CTIFFImporter::Close()
{
    WriteOCProperties();
    ForgetObjects();
    return CCreator::Close();
}

// The open file is preferred as the place for errors; without one they go to the importer's own
// context.
RUV::IErrorContext* CTIFFImporter::Context() const
{
    if (CFile* const pFile = GetFile())
        return pFile;
    return GetErrorContext();
}

// Returns the space for a device or Lab type, made once per slot and then reused. Null means the
// type is not supported or, under PDF/A, that CMYK has nothing to define it.
CObjectPtr CTIFFImporter::CreateColorSpace(DOC::CColorSpace::TType eType)
{
    int const nSlot = static_cast<int>(eType);
    if (nSlot < 0 || nSlot >= c_nColorSpaceSlots)
        return CObjectPtr();
    // This test precedes the default profiles, so SetDefaultProfile affects a slot only if it is
    // called before that slot's first use.
    if (HasObject(m_aColorSpaces[nSlot]))
        return m_aColorSpaces[nSlot];
    bool const bPDFA = GetCompliance().IsPDFA();
    // Called only behind "!bPDFA ||", so the output intent is not determined for files without
    // PDF/A compliance.
    auto const intent = [this] {
        if (!IsOutputIntentDetermined())
            DetermineOutputIntent();
        return GetOutputIntentKind();
    };
    CObjectPtr pSpace;
    switch (nSlot) {
    case DOC::CColorSpace::eDeviceGray:
        // PDF/A permits a device space only when the output intent is of the same kind; otherwise
        // the calibrated space describes the gray without depending on it.
        if (!bPDFA || intent() == eOutputIntentGray)
            pSpace = Name("DeviceGray");
        else
            pSpace = CreateCalibratedColorSpace(1, nullptr, c_aWhitePoint, c_dGamma);
        break;
    case DOC::CColorSpace::eDeviceRGB:
        // A default profile wins over DeviceRGB whether or not PDF/A is asked for.
        if (HasObject(m_pDefaultRGB))
            pSpace = m_pDefaultRGB;
        else if (!bPDFA || intent() == eOutputIntentRGB)
            pSpace = Name("DeviceRGB");
        else
            pSpace = CreateCalibratedColorSpace(3, c_aMatrix, c_aWhitePoint, c_dGamma);
        break;
    case DOC::CColorSpace::eDeviceCMYK:
        if (HasObject(m_pDefaultCMYK))
            pSpace = m_pDefaultCMYK;
        else if (!bPDFA || intent() == eOutputIntentCMYK)
            pSpace = Name("DeviceCMYK");
        else {
            // Not cached: every later request reports again.
            RUV_LOG_ERROR(c_szNoCMYKSpace);
            // There is no calibrated CMYK space in PDF to fall back on, as there is for gray and
            // RGB.
            RUV::IErrorContext::ReportError(Context(), new RUV::CError(c_errNoCMYKSpace));
            return CObjectPtr();
        }
        break;
    case DOC::CColorSpace::eLab:
        pSpace = CreateLabColorSpace(c_aWhitePoint, c_aLabRange);
        break;
    default:
        return CObjectPtr();
    }
    // A space that could not be made is stored as null, which the test at the top takes as an
    // empty slot, so the next request tries again.
    m_aColorSpaces[nSlot] = pSpace;
    return pSpace;
}

// Builds a two-element array, the family name and its dictionary, as a numbered object that many
// images can refer to. The matrix is optional; when given it must hold three values per component,
// nine for RGB.
CObjectPtr CTIFFImporter::CreateCalibratedColorSpace(int nComponents, double const* pMatrix,
                                                     double const* pWhitePoint, double dGamma)
{
    if (!GetFile() || !pWhitePoint || nComponents < 1)
        return CObjectPtr();
    CObjectPtr const pDict(new CDictionaryObject());
    pDict->AddEntry("WhitePoint", Reals(pWhitePoint, 3));
    if (pMatrix)
        pDict->AddEntry("Matrix", Reals(pMatrix, 3 * nComponents));
    // CalGray takes Gamma as a single number, CalRGB as an array with one number per component.
    if (nComponents == 1) {
        pDict->AddEntry("Gamma", CObjectPtr(new CRealObject(dGamma)));
    } else {
        std::vector<double> const gamma(static_cast<size_t>(nComponents), dGamma);
        pDict->AddEntry("Gamma", Reals(gamma.data(), nComponents));
    }
    CObjectPtr const pObject = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!HasObject(pObject))
        return CObjectPtr();
    // Any count but 1 becomes CalRGB, so callers should pass only 1 or 3.
    pObject->Add(Name(nComponents == 1 ? "CalGray" : "CalRGB"));
    pObject->Add(pDict);
    return pObject;
}

CObjectPtr CTIFFImporter::CreateLabColorSpace(double const* pWhitePoint, double const* pRange)
{
    if (!GetFile() || !pWhitePoint || !pRange)
        return CObjectPtr();
    CObjectPtr const pDict(new CDictionaryObject());
    pDict->AddEntry("WhitePoint", Reals(pWhitePoint, 3));
    pDict->AddEntry("Range", Reals(pRange, 4));
    CObjectPtr const pObject = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!HasObject(pObject))
        return CObjectPtr();
    pObject->Add(Name("Lab"));
    pObject->Add(pDict);
    return pObject;
}

// Makes an ICCBased space, or returns the one already made from the same profile bytes. The key is
// the profile's SHA-1 alone: for a known profile the alternate argument has no effect.
CObjectPtr CTIFFImporter::CreateICCBasedColorSpace(RUV::IBasicStream<unsigned char>* pProfile,
                                                   CObjectPtr const& pAlternate)
{
    if (!m_pCMS || !RUV::IsValidObject(pProfile) || !GetFile())
        return CObjectPtr();
    unsigned char digest[20] = {};
    RUV::CHashSHA1 sha1;
    if (!sha1.Hash(pProfile, digest))
        return CObjectPtr();
    char key[41];
    // Every byte is written as two digits at 2 * i; the terminator that comes with them is
    // overwritten by the next byte, and the last one fills key[40]. Bytes 0x0A and 0xFF give
    // "0aff".
    for (int i = 0; i < 20; ++i)
        std::snprintf(key + 2 * i, 3, "%02x", digest[i]);
    // The map stores the position plus one, because position 0 would look like the null of a
    // missing entry. The first profile is stored as 1 and read from slot 0.
    if (void* const pIndex = m_mapICC.GetEntry(key, sizeof key))
        return m_iccSpaces[reinterpret_cast<size_t>(pIndex) - 1];

    // Hashing has consumed the stream, and CreateProfile below consumes it again; each later use
    // needs its own rewind.
    if (!pProfile->Reset())
        return CObjectPtr();
    // The parsed profile serves to validate the data and to give the component count; the file
    // receives the original bytes.
    std::unique_ptr<DOC::CColorProfile> const pICC(m_pCMS->CreateProfile(pProfile));
    if (!pICC)
        return CObjectPtr();
    int const nComponents = pICC->GetComponents();
    CObjectPtr pAlternateSpace = pAlternate;
    if (!HasObject(pAlternateSpace)) {
        switch (nComponents) {
        case 1: pAlternateSpace = Name("DeviceGray"); break;
        case 3: pAlternateSpace = Name("DeviceRGB"); break;
        case 4: pAlternateSpace = Name("DeviceCMYK"); break;
        default: return CObjectPtr();
        }
    }

    CObjectPtr const pStream = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!HasObject(pStream) || !pProfile->Reset())
        return CObjectPtr();
    {
        // The block ends the encoder's life before the dictionary entries are added and the stream
        // is used.
        CByteStreamPtr const pEncoder = pStream->GetEncodeFilter("FlateDecode", CObjectPtr());
        if (!RUV::IsObjectAddress(pEncoder.get()) || CopyBytes(pProfile, pEncoder.get(), -1) <= 0)
            return CObjectPtr();
    }
    pStream->AddEntry("N", Integer(nComponents));
    pStream->AddEntry("Alternate", pAlternateSpace);
    CObjectPtr const pObject = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!HasObject(pObject))
        return CObjectPtr();
    pObject->Add(Name("ICCBased"));
    pObject->Add(pStream);
    // Appended first, so that size() below is already the position plus one that the lookup
    // expects.
    m_iccSpaces.push_back(pObject);
    m_mapICC.AddEntry(key, sizeof key, reinterpret_cast<void*>(m_iccSpaces.size()));
    return pObject;
}

// The profile's component count decides which default it sets: 3 for RGB, 4 for CMYK. Any other
// count, gray included, sets nothing and returns null.
CObjectPtr CTIFFImporter::SetDefaultProfile(RUV::IBasicStream<unsigned char>* pProfile)
{
    if (!RUV::IsValidObject(pProfile))
        return CObjectPtr();
    CObjectPtr const pSpace = CreateICCBasedColorSpace(pProfile, CObjectPtr());
    if (!HasObject(pSpace))
        return CObjectPtr();
    // Element 1 of the ICCBased array is the profile stream, whose N entry holds the count.
    switch (pSpace->GetAt(1)->GetEntry("N")->GetIntegerValue()) {
    case 3:
        m_pDefaultRGB = pSpace;
        return pSpace;
    case 4:
        m_pDefaultCMYK = pSpace;
        return pSpace;
    default:
        return CObjectPtr();
    }
}

CObjectPtr CTIFFImporter::SetDefaultProfile(char const* szPath)
{
    if (!szPath || !*szPath)
        return CObjectPtr();
    // The file stream may go when this call returns, since the profile's bytes have been encoded
    // into the PDF object by then.
    RUV::CObjectPtr<RUV::CFileStream> const pFile(new RUV::CFileStream(szPath, RUV::CFileStream::eRead, Context()));
    if (!pFile->IsValid())
        return CObjectPtr();
    return SetDefaultProfile(pFile.get());
}

// Turns one TIFF image into an image XObject; null means it could not be represented. The shape,
// colour space and filter are settled first, since they decide whether the compressed data can be
// taken over as it is or must be decoded and encoded anew. A mask is converted by a nested call.
CObjectPtr CTIFFImporter::CreateImage(TIFF::CImage* pTiff, TIFF::CImage* pMask)
{
    if (!pTiff || !GetFile())
        return CObjectPtr();

    // 1. The object and the image's shape.
    CObjectPtr const pObject = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!HasObject(pObject))
        return CObjectPtr();
    CImage image(pObject);
    int32_t const nWidth = pTiff->GetWidth();
    int32_t const nHeight = pTiff->GetHeight();
    int32_t nBits = pTiff->GetBitsPerSample();
    int32_t const nSamples = pTiff->GetSamplesPerPixel();
    int32_t const nExtra = pTiff->GetExtraSampleCount();
    TIFF::TExtraSamples const* const pExtra = pTiff->GetExtraSamples();
    // Depths and sample counts beyond these are no images (and would overflow the row
    // arithmetic below).
    if (nWidth <= 0 || nHeight <= 0 || nSamples <= 0 || nSamples > c_nMaxSamples || nBits <= 0 || nBits > 64)
        return CObjectPtr();
    // Alpha is split off only when it is the sole extra sample and its type is stated. RGB with
    // such a sample has nSamples 4 and nColorSamples 3.
    bool const bAlpha = pExtra && nExtra == 1 && pExtra[0] != TIFF::eExtraUnspecified && nSamples >= 2;
    bool const bAssociated = bAlpha && pExtra[0] == TIFF::eExtraAssociatedAlpha;
    image.SetImage();
    image.SetWidth(nWidth);
    image.SetHeight(nHeight);

    int32_t const nPhotometric = pTiff->GetPhotometric();
    // The colour components the colour space will take: the samples less the split alpha.
    int32_t const nColorSamples = nSamples - (bAlpha ? 1 : 0);

    // 2. An embedded profile, when it fits the samples.
    CObjectPtr pICC;
    if (TStreamPtr const pProfile = pTiff->GetICCProfile()) {
        pICC = CreateICCBasedColorSpace(pProfile.get(), CObjectPtr());
        int const nProfile = HasObject(pICC) ? pICC->GetAt(1)->GetEntry("N")->GetIntegerValue() : 0;
        // A palette's profile describes the colours in the map, not the single index sample, so it
        // must have three components.
        int const nWanted = nPhotometric == TIFF::ePalette ? 3 : nColorSamples;
        // A profile that does not fit is dropped, and the image falls back to the space of its
        // photometric type.
        if (nProfile != nWanted)
            pICC = nullptr;
    }

    // 3. The colour space.
    int nSpaceComponents = 1;
    switch (nPhotometric) {
    case TIFF::eWhiteIsZero:
    case TIFF::eBlackIsZero:
        // White-is-zero uses the same space; the inversion is left to the Decode array at the end.
        image.SetColorSpace(HasObject(pICC) ? pICC : CreateColorSpace(DOC::CColorSpace::eDeviceGray));
        break;
    case TIFF::eRGB:
    case TIFF::eYCbCr:
        image.SetColorSpace(HasObject(pICC) ? pICC : CreateColorSpace(DOC::CColorSpace::eDeviceRGB));
        nSpaceComponents = 3;
        break;
    case TIFF::ePalette: {
        if (nBits > 8) {
            RUV_LOG_ERROR("Unsupported bits per sample {:d} for photometric palette.", nBits);
            return CObjectPtr();
        }
        // A palette without colour map (the TIFF library stands in a ramp of dark
        // values for it) has no colours to show.
        TIFF::CDictionary const& directory = pTiff->GetDirectory();
        int32_t const* const pMap = pTiff->GetColorMap();
        if (!pMap || (directory.GetEntry(c_nTagImageWidth) && !directory.GetEntry(c_nTagColorMap))) {
            RUV_LOG_ERROR("Palette image without color map.");
            return CObjectPtr();
        }
        // A depth of 4 gives 16 entries and a table of 48 bytes; the limit of 8 bits keeps the
        // highest index at 255, the most an Indexed space allows.
        int const nEntries = 1 << nBits;
        std::vector<unsigned char> lookup(static_cast<size_t>(3 * nEntries));
        // The TIFF map lists all reds, then all greens, then all blues in 16 bits; the PDF table
        // wants RGB triples in 8. At depth 4 the green of entry 2 moves from pMap[18] to
        // lookup[7], keeping its high byte.
        for (int i = 0; i < nEntries; ++i)
            for (int c = 0; c < 3; ++c)
                lookup[static_cast<size_t>(3 * i + c)] = static_cast<unsigned char>((pMap[c * nEntries + i] >> 8) & 0xFF);
        CObjectPtr const pTable = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        if (!HasObject(pTable))
            return CObjectPtr();
        {
            CByteStreamPtr const pEncoder = pTable->GetEncodeFilter("FlateDecode", CObjectPtr());
            if (!RUV::IsObjectAddress(pEncoder.get()) || !pEncoder->WriteAll(lookup.data(), lookup.size()))
                return CObjectPtr();
        }
        CObjectPtr const pBase = HasObject(pICC) ? pICC : CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
        if (!HasObject(pBase))
            return CObjectPtr();
        CObjectPtr const pIndexed(new CArrayObject());
        pIndexed->Add(Name("Indexed"));
        pIndexed->Add(pBase);
        // An Indexed space takes the highest index, not the number of entries: 15 for 16 colours.
        pIndexed->Add(Integer(nEntries - 1));
        pIndexed->Add(pTable);
        image.SetColorSpace(pIndexed);
        break;
    }
    case TIFF::eMask:
        // A stencil mask must have no colour space; it still counts as one component below.
        image.SetImageMask(true);
        break;
    case TIFF::eSeparated: {
        CObjectPtr const pSpace = HasObject(pICC) ? pICC : CreateColorSpace(DOC::CColorSpace::eDeviceCMYK);
        if (!HasObject(pSpace))
            return CObjectPtr();
        image.SetColorSpace(pSpace);
        nSpaceComponents = 4;
        break;
    }
    case TIFF::eCIELab:
        // The Lab space is made, yet the signed a* and b* samples are not mapped: no image.
        if (!HasObject(pICC))
            CreateColorSpace(DOC::CColorSpace::eLab);
        return CObjectPtr();
    default:
        RUV_LOG_ERROR("Unsupported photometric type {:d}", nPhotometric);
        return CObjectPtr();
    }
    // The profile has already been matched against nColorSamples. A palette is left out because
    // its pixels remain one index each.
    if (HasObject(pICC) && nPhotometric != TIFF::ePalette)
        nSpaceComponents = nColorSamples;
    // Samples that do not match the colour space (surplus extra samples, or too few)
    // would make an image no reader can paint.
    if (nColorSamples != nSpaceComponents)
        return CObjectPtr();

    // 4. The filter and the mode.
    int32_t const nCompression = pTiff->GetCompression();
    char const* szFilter = nullptr;
    CObjectPtr pParms;
    bool bPassThrough = true;
    bool bJPEG = false;
    switch (nCompression) {
    case TIFF::eCompressionNone:
        break;
    case TIFF::eCCITTRLE:
    case TIFF::eCCITTFax3:
    case TIFF::eCCITTFax4:
        szFilter = "CCITTFaxDecode";
        pParms = new CDictionaryObject();
        // K of -1 means Group 4, whichever fax scheme the TIFF used; the data is therefore always
        // decoded and encoded again.
        pParms->AddEntry("K", Integer(-1));
        // Needed because the fax filter otherwise assumes 1728 columns.
        pParms->AddEntry("Columns", Integer(nWidth));
        bPassThrough = false;
        break;
    case TIFF::eLZW:
        // PDF/A does not allow LZWDecode, so there the samples are unpacked and deflated instead.
        if (GetCompliance().IsPDFA()) {
            szFilter = "FlateDecode";
            bPassThrough = false;
        } else {
            szFilter = "LZWDecode";
        }
        break;
    case TIFF::eOJPEG:
    case TIFF::eJPEG:
        szFilter = "DCTDecode";
        pParms = new CDictionaryObject();
        // For JPEG data taken over unchanged, this tells the reader whether to convert from YCbCr,
        // as the image's colour space is RGB.
        pParms->AddEntry("ColorTransform", Integer(nPhotometric == TIFF::eYCbCr ? 1 : 0));
        bJPEG = true;
        break;
    case TIFF::eDeflate:
    case TIFF::eDeflateOld:
        szFilter = "FlateDecode";
        break;
    case TIFF::ePackBits:
        szFilter = "FlateDecode";
        bPassThrough = false;
        break;
    case TIFF::eJPEG2000:
        szFilter = "JPXDecode";
        break;
    case TIFF::eJBIG2:
        szFilter = "JBIG2Decode";
        break;
    default:
        RUV_LOG_WARN(" * Unsupported compression type {:d}", static_cast<int>(nCompression));
        return CObjectPtr();
    }

    // 5. The samples.
    TStreamPtr pData;
    bool const bWholeBytes = nBits == 1 || nBits == 2 || nBits == 4 || nBits == 8;
    // Compressed data can only be taken over whole, so alpha that must be split off, or a depth
    // other than 1, 2, 4 or 8, forces decoding. Samples of 16 bits thus always take the decoded
    // path.
    if (bWholeBytes && !bAlpha && bPassThrough) {
        pData = pTiff->GetCompressedStream();
        // Without a compressed stream to take over, the decoded samples are used after all.
        if (!pData)
            bPassThrough = false;
    } else {
        bPassThrough = false;
    }
    if (!bPassThrough) {
        pData = pTiff->GetSamples();
        if (!RUV::IsValidObject(pData.get()))
            return CObjectPtr();
        // Samples of 1, 2 or 4 bits stay packed unless alpha has to be separated, which works on
        // whole bytes. Odd depths such as 3 or 6 are always widened to 8.
        if (nBits < 8 && (bAlpha || !bWholeBytes)) {
            pData = new TIFF::CUnpackStream(pData.get(), pTiff);
            nBits = 8;
        } else if (nBits > 8) {
            // Every depth above 8, such as 12 or 32, ends as 16-bit integers.
            pData = pTiff->GetIntegerSamples(pData.get());
            nBits = 16;
        }
        if (!RUV::IsValidObject(pData.get()))
            return CObjectPtr();
    }

    // 6. The depth.
    image.SetBitsPerComponent(nBits);

    // The encoded form of re-encoded samples.
    char const* const szEncode = bPassThrough ? szFilter : EncodableFilter(szFilter, nBits, nColorSamples);
    // Parameters taken over with the data must describe it exactly; re-encoded samples get those
    // of their new filter instead.
    CObjectPtr const pEncodeParms = bPassThrough ? pParms : EncodingParms(szEncode, pParms, nColorSamples);
    int64_t const nBytesPerSample = nBits == 16 ? 2 : 1;
    // Uses the depth after any widening, and all samples including alpha: 100 pixels of 8-bit RGBA
    // take 400 bytes.
    int64_t const nRowBytes = (static_cast<int64_t>(nWidth) * nSamples * nBits + 7) / 8;
    int64_t const nImageBytes = nRowBytes * nHeight;
    // The rows the TIFF library can deliver at all.
    if (nRowBytes > static_cast<int64_t>(TIFF::kMaxBufferBytes))
        return CObjectPtr();

    // 7. Alpha into a soft mask, or the mask argument into a stencil mask.
    if (bAlpha) {
        CObjectPtr const pSoft = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        if (!HasObject(pSoft))
            return CObjectPtr();
        CImage soft(pSoft);
        soft.SetImage();
        soft.SetWidth(nWidth);
        soft.SetHeight(nHeight);
        soft.SetBitsPerComponent(nBits);
        soft.SetColorSpace(Name("DeviceGray"));
        if (bAssociated) {
            // Associated alpha means the colours are already multiplied by it. A Matte of zeros,
            // one per colour component, tells the reader they were blended against black.
            CObjectPtr const pMatte(new CArrayObject());
            for (int32_t i = 0; i < nSamples - nExtra; ++i)
                pMatte->Add(Integer(0));
            soft.SetMatte(pMatte);
        }
        // Both encoders take their rows as the samples are split: nothing is held whole.
        char const* const szAlphaEncode = EncodableFilter(szFilter, nBits, 1);
        CByteStreamPtr const pColor = pObject->GetEncodeFilter(szEncode, pEncodeParms);
        CByteStreamPtr const pAlphaOut = pSoft->GetEncodeFilter(szAlphaEncode, EncodingParms(szAlphaEncode, pParms, 1));
        if (!RUV::IsObjectAddress(pColor.get()) || !RUV::IsObjectAddress(pAlphaOut.get()) || !pData->Reset())
            return CObjectPtr();
        // For 8-bit RGBA a pixel is 4 bytes, of which the first 3 are colour; at 16 bits it is 8
        // and 6.
        int64_t const nPixelBytes = nSamples * nBytesPerSample;
        int64_t const nColorBytes = (nSamples - 1) * nBytesPerSample;
        std::vector<unsigned char> row(static_cast<size_t>(nRowBytes));
        std::vector<unsigned char> colour(static_cast<size_t>(nColorBytes * nWidth));
        std::vector<unsigned char> alpha(static_cast<size_t>(nBytesPerSample * nWidth));
        int32_t nRows = 0;
        for (; nRows < nHeight; ++nRows) {
            // A short read ends the loop but keeps the rows already written; only an image without
            // a single full row fails.
            if (pData->Read(row.data(), row.size()) != row.size())
                break;
            for (int32_t x = 0; x < nWidth; ++x) {
                // The split relies on interleaved samples with alpha as the last one of each
                // pixel.
                unsigned char const* const pPixel = row.data() + x * nPixelBytes;
                std::copy(pPixel, pPixel + nColorBytes, colour.data() + x * nColorBytes);
                std::copy(pPixel + nColorBytes, pPixel + nPixelBytes, alpha.data() + x * nBytesPerSample);
            }
            if (!pColor->WriteAll(colour.data(), colour.size()) || !pAlphaOut->WriteAll(alpha.data(), alpha.size()))
                return CObjectPtr();
        }
        if (nRows == 0)
            return CObjectPtr();
        // Reached only with alpha in the image itself, in which case the pMask argument is not
        // used.
        image.SetSMask(pSoft);
    } else if (pMask) {
        // A failed mask fails the image: without it the layer would cover everything.
        CObjectPtr const pStencil = CreateImage(pMask, nullptr);
        if (!HasObject(pStencil))
            return CObjectPtr();
        CImage stencil(pStencil);
        // A stencil must have one bit per pixel and no soft mask; a mask image with alpha is
        // refused here.
        if (stencil.GetBitsPerComponent() != 1 || HasObject(stencil.GetSMask()))
            return CObjectPtr();
        stencil.SetImageMask(true);
        image.SetMask(pStencil);
    }

    // 8. Metadata.
    if (TStreamPtr const pXMP = pTiff->GetXMPPacket()) {
        CObjectPtr const pMetadata = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        if (HasObject(pMetadata) && pXMP->Reset()) {
            // Metadata is optional: if it cannot be written, the image is still returned, just
            // without the entry.
            bool bWritten = false;
            {
                CByteStreamPtr const pEncoder = pMetadata->GetEncodeFilter("FlateDecode", CObjectPtr());
                bWritten = RUV::IsObjectAddress(pEncoder.get()) && CopyBytes(pXMP.get(), pEncoder.get(), -1) > 0;
            }
            if (bWritten) {
                pMetadata->AddEntry("Type", Name("Metadata"));
                pMetadata->AddEntry("Subtype", Name("XML"));
                pObject->AddEntry("Metadata", pMetadata);
            }
        }
    }

    // 9. The data.
    if (!bAlpha) {
        if (!bPassThrough) {
            if (!EncodeInto(pObject, pData.get(), nImageBytes, szEncode, pEncodeParms))
                return CObjectPtr();
        } else {
            RUV::CObjectPtr<RUV::CMemoryStream> const pCompressed = ReadIntoMemory(pData.get());
            if (!pCompressed)
                return CObjectPtr();
            // JPEG data can be wrapped in a second filter chosen by m_eJpegCompression. The range
            // check guards the index into the name table; a null name, like any other compression,
            // means no wrapping.
            char const* const szOuter =
                bJPEG && m_eJpegCompression >= eCompressionNone && m_eJpegCompression <= eCompressionOJPEG
                    ? CImage::m_szFilterName[m_eJpegCompression]
                    : nullptr;
            if (!szOuter) {
                pObject->SetStreamObject(CObjectPtr(new CStreamObject(pCompressed.get())));
                pObject->AddEntry("Filter", Name(szFilter));
                if (HasObject(pParms))
                    pObject->AddEntry("DecodeParms", pParms);
            } else {
                RUV::CObjectPtr<RUV::CMemoryStream> const pWrapped(new RUV::CMemoryStream(0, 8192));
                {
                    CObjectPtr pOuterParms;
                    CByteStreamPtr const pEncoder =
                        CFilter::CreateEncodeFilter(pWrapped.get(), szOuter, pObject, pOuterParms);
                    if (!RUV::IsObjectAddress(pEncoder.get()) || CopyBytes(pCompressed.get(), pEncoder.get(), -1) <= 0)
                        return CObjectPtr();
                }
                // The stream object is to read the wrapped data from its first byte.
                pWrapped->Reset();
                pObject->SetStreamObject(CObjectPtr(new CStreamObject(pWrapped.get())));
                CObjectPtr const pFilters(new CArrayObject());
                // Filters are listed in the order of decoding, so the one applied last comes
                // first: FlateDecode before DCTDecode, for example.
                pFilters->Add(Name(szOuter));
                pFilters->Add(Name(szFilter));
                pObject->AddEntry("Filter", pFilters);
                if (HasObject(pParms) && pParms->GetSize() > 0) {
                    CObjectPtr const pParmsArray(new CArrayObject());
                    // DecodeParms runs parallel to Filter; the empty element stands for the outer
                    // filter, so that the DCT parameters stay at position 1.
                    pParmsArray->Add(CObjectPtr());
                    pParmsArray->Add(pParms);
                    pObject->AddEntry("DecodeParms", pParmsArray);
                }
            }
        }
    }

    // 10. White is zero: every colour component inverted.
    if (nPhotometric == TIFF::eWhiteIsZero) {
        CObjectPtr const pDecode(new CArrayObject());
        // One pair of 1 and 0 per component maps sample 0 to full intensity, which is white in
        // gray, without touching the data.
        for (int32_t i = 0; i < nColorSamples; ++i) {
            pDecode->Add(Integer(1));
            pDecode->Add(Integer(0));
        }
        pObject->AddEntry("Decode", pDecode);
    }
    return pObject;
}

} // namespace PDF
