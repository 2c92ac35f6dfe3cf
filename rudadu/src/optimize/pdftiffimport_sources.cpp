// PDF pages and JPEG files as TIFF documents (pdfimagesources.h).
#include <rudadu/optimize/pdfimagesources.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdfobject.h>

#include <libtiff/tifstream.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace PDF_TIFF {

namespace {

using TKind = DOC::CColorSpace::TType;

} // namespace

// ---------------------------------------------------------------------------------------
// The PDF document

CDocument::CDocument(RUV::IBasicStream<unsigned char>* pStream, RUV::IErrorContext* pErrorContext, bool /*bUnused*/)
    : TIFF::CDocument(nullptr, nullptr, false)
{
    // A null or bad stream leaves m_pDocument empty. The object still exists then, but OnIsValid
    // answers false, the page count is 0 and GetPage returns null.
    if (!RUV::IsObjectAddress(pStream))
        return;
    m_pDocument = std::make_unique<PDF::CDocument>(pErrorContext);
    // A document that fails to open is dropped at once, so outside this constructor a non-null
    // m_pDocument means that opening succeeded. m_password is whatever the member holds at
    // construction, since no caller passes one in.
    if (!m_pDocument->Open(pStream, m_password, false) || !m_pDocument->IsOpen())
        m_pDocument.reset();
}

CDocument::~CDocument()
{
    if (m_pDocument)
        m_pDocument->Close();
}

bool CDocument::OnIsValid() const
{
    // IsOpen is asked again on each call, because validity follows the current state of the PDF
    // document and not only the result of the constructor.
    return m_pDocument && m_pDocument->IsOpen();
}

int32_t CDocument::GetPageCount()
{
    return m_pDocument ? m_pDocument->GetPageCount() : 0;
}

TIFF::CPage* CDocument::GetPage(int32_t nPage)
{
    if (!m_pDocument)
        return nullptr;
    // The page number is not checked here. A number outside 1 to the page count still gives a
    // non-null page, which then reports itself invalid, so callers have to test the page as well
    // as the pointer. The new object is handed over to the caller.
    return new CPage(this, nPage);
}

TIFF::CPage* CDocument::CreatePage()
{
    // Pages come only from the PDF that was opened; there is no way to add one, so callers must
    // expect null.
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// One PDF page

CPage::CPage(CDocument* pDocument, int32_t nPage) : TIFF::CPage(pDocument), m_nPage(nPage), m_pOwner(pDocument)
{
    // m_pOwner doubles as the validity flag of the page: clearing it makes OnIsValid answer false.
    // It is cleared here when there is no PDF to read and at the end of the constructor when no
    // image was found.
    PDF::CDocument* const pPdf = RUV::IsObjectAddress(pDocument) ? pDocument->GetPdfDocument() : nullptr;
    if (!pPdf) {
        m_pOwner = nullptr;
        return;
    }
    // Page numbers start at 1. An out-of-range number skips the parsing, leaves the samples per
    // pixel at 0 and so ends in the invalid state below.
    if (nPage >= 1 && nPage <= pPdf->GetPageCount()) {
        PDF::CPage page = pPdf->GetPage(nPage);
        if (RUV::IsObjectAddress(page.get())) {
            PDF::CRect crop;
            page.GetCropBox(crop);
            int const nRotation = page.GetRotate();
            PDF::CByteStreamPtr const pContent = page.GetContent();
            if (pContent.IsValid()) {
                // The parser gets this page as its target: while the content is walked, it calls
                // SetImage on the object still under construction. SetImage may therefore rely
                // only on the base class and on members that are already initialised.
                CContentParser parser(pPdf, pContent.get(), crop, nRotation, this);
                // The context carries the page's resources, in which OnInvokeImageXObject later
                // looks up the image names used by the content.
                PDF::CParserContext context(pPdf, page.GetAttribute("Resources"));
                double const w = crop.right - crop.left;
                double const h = crop.top - crop.bottom;
                PDF::CTransformMatrix rotation;
                // Each matrix turns the page clockwise and shifts it back into the positive
                // quadrant. With w = 612 and a rotation of 90, (x, y) goes to (y, 612 - x): the
                // lower left corner (0, 0) lands at (0, 612), the upper left. For 270 the same
                // corner lands at (h, 0), the lower right. Other values leave the matrix as it was
                // constructed.
                switch (nRotation) {
                case 90:
                    rotation = PDF::CTransformMatrix(0, -1, 1, 0, 0, w);
                    break;
                case 180:
                    rotation = PDF::CTransformMatrix(-1, 0, 0, -1, w, h);
                    break;
                case 270:
                    rotation = PDF::CTransformMatrix(0, 1, -1, 0, h, 0);
                    break;
                default:
                    break;
                }
                // The context is installed first, so that parsing keeps the rotated matrix.
                parser.SetContext(&context);
                if (nRotation != 0)
                    parser.ApplyRotation(rotation);
                parser.ParseContent(&context, false);
            }
        }
    }
    // SetImage is what sets the samples per pixel, so 0 here means that the content drew no usable
    // image. The page then gives up its owner and its streams and counts as invalid.
    if (GetSamplesPerPixel() == 0) {
        m_pOwner = nullptr;
        m_pPageData = nullptr;
        m_pICC = nullptr;
        m_pXMP = nullptr;
    }
}

CPage::~CPage() = default;

bool CPage::OnIsValid() const
{
    return m_pOwner && m_pOwner->GetPdfDocument() != nullptr;
}

// Runs once for each image the content walk reports. Each run overwrites the size, colour,
// compression and data of the one before, so a page that draws several images ends up describing
// the last usable one. Anything kept here between runs has to be reset explicitly, or it leaks
// from one image into the next.
void CPage::SetImage(PDF::CObjectPtr const& pXObject, PDF::CTransformMatrix const& ctm)
{
    PDF::CImage image(pXObject);
    PDF::CObjectPtr const& pObject = image;
    if (!RUV::IsObjectAddress(pObject.get()))
        return;
    // The image's unit square is scaled by the matrix, so these are its extents on the page in
    // points, along x and y. Taking the larger of two entries covers quarter turns: for (200, 0,
    // 0, 100) sx is 200 from a, for (0, 200, -100, 0) sx is 100 from c and sy is 200 from b.
    double const sx = std::max(std::fabs(ctm.a), std::fabs(ctm.c));
    double const sy = std::max(std::fabs(ctm.b), std::fabs(ctm.d));

    // Cleared before the lookup, so that an image without a packet does not inherit that of an
    // earlier image on the page.
    m_pXMP = nullptr;
    PDF::CObjectPtr const pXMP = pObject->GetEntry("XMP");
    if (RUV::IsObjectAddress(pXMP.get())) {
        PDF::CByteStreamPtr const pDecoded = pXMP->GetDecodedStream();
        if (pDecoded.IsValid())
            m_pXMP = pDecoded.get();
    }
    int32_t const nWidth = image.GetWidth();
    int32_t const nHeight = image.GetHeight();
    // An image mask is 1 bit deep whatever its BitsPerComponent says (it may lack one).
    int32_t const nBits = image.IsImageMask() ? 1 : image.GetBitsPerComponent();
    SetSize(nWidth, nHeight);
    SetBitsPerSample(nBits);

    // Colour.
    m_pICC = nullptr;
    // The entry is tested before the colour space is asked for. An image that has none, such as a
    // mask, is described as a single sample per pixel.
    PDF::CColorSpace* const pSpace = pObject->GetEntry("ColorSpace").IsValid() ? image.GetColorSpace() : nullptr;
    if (!pSpace) {
        SetSamplesPerPixel(1);
        SetPhotometric(TIFF::eWhiteIsZero);
    } else {
        int const nComponents = pSpace->GetComponentsPerPixel();
        SetSamplesPerPixel(nComponents);
        switch (pSpace->GetType()) {
        case TKind::eDeviceGray:
        case TKind::eCalGray:
            SetPhotometric(TIFF::eBlackIsZero);
            break;
        case TKind::eDeviceRGB:
        case TKind::eCalRGB:
            SetPhotometric(TIFF::eRGB);
            break;
        case TKind::eDeviceCMYK:
            SetPhotometric(TIFF::eSeparated);
            break;
        case TKind::eLab:
            SetPhotometric(TIFF::eCIELab);
            break;
        case TKind::eICCBased: {
            // An ICC based space does not name its colour model here; the number of components
            // decides, for example 4 for separated data.
            if (nComponents == 1)
                SetPhotometric(TIFF::eBlackIsZero);
            else if (nComponents == 3)
                SetPhotometric(TIFF::eRGB);
            else if (nComponents == 4)
                SetPhotometric(TIFF::eSeparated);
            // The profile's bytes as stored in the PDF ([/ICCBased stream]), else as the
            // colour space gives them.
            RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pProfile;
            PDF::CObjectPtr const pDefinition = pSpace->GetObject();
            if (RUV::IsObjectAddress(pDefinition.get()) && pDefinition->IsArray()) {
                PDF::CObjectPtr const pStreamObject = pDefinition->GetAt(1);
                PDF::CByteStreamPtr const pDecoded =
                    RUV::IsObjectAddress(pStreamObject.get()) ? pStreamObject->GetDecodedStream() : PDF::CByteStreamPtr();
                if (pDecoded.IsValid())
                    pProfile = pDecoded.get();
            }
            if (!pProfile) {
                if (auto const* const pICC = dynamic_cast<DOC::IICCBasedColorSpace const*>(pSpace))
                    pProfile = pICC->GetProfile();
            }
            // The profile is copied into a memory stream of its own, so that reading it later does
            // not depend on the position of the PDF's stream. If the copy fails, m_pICC stays null
            // and the page is delivered without a profile.
            if (RUV::IsValidObject(pProfile.get()) && pProfile->Reset()) {
                RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
                if (pMemory->Copy(pProfile.get(), INT64_MAX, false) && pMemory->Reset())
                    m_pICC = pMemory.get();
            }
            break;
        }
        default:
            break;
        }
    }

    // Compression.
    int32_t nCompression = TIFF::eCompressionNone;
    // The fax options go back to 0 for each image, since only the CCITT branch sets them and an
    // earlier image may have left its values behind.
    SetFillOrder(0);
    SetT4Options(0);
    SetT6Options(0);
    PDF::CObjectPtr const pFilter = pObject->GetEntry("Filter");
    // Only a single filter given as a name can be passed through. With an array of filters the
    // stored bytes may be wrapped more than once, so nCompression stays at none and the samples
    // are delivered decoded.
    if (pFilter.IsValid() && pFilter->IsName()) {
        PDF::CObjectPtr const pParms = pObject->GetEntry("DecodeParms");
        bool const bParms = pParms.IsValid() && pParms->IsDictionary();
        if (pFilter->NameIs("DCTDecode")) {
            // JPEG data is passed through only for images classed as RGB above; gray and
            // four-component images are delivered decoded.
            if (GetPhotometric() == TIFF::eRGB) {
                nCompression = TIFF::eJPEG;
                if (bParms && pParms->GetEntry("ColorTransform").IsValid() &&
                    pParms->GetEntry("ColorTransform")->GetIntegerValue() != 0)
                    SetPhotometric(TIFF::eYCbCr);
            }
        } else if (pFilter->NameIs("LZWDecode")) {
            // TIFF's LZW is PDF's with EarlyChange 1 and no predictor: data that needs a
            // predictor or the late code change would decode to other samples.
            bool const bPlain = !bParms || ((!pParms->GetEntry("Predictor").IsValid() ||
                                             pParms->GetEntry("Predictor")->GetIntegerValue() <= 1) &&
                                            (!pParms->GetEntry("EarlyChange").IsValid() ||
                                             pParms->GetEntry("EarlyChange")->GetIntegerValue() != 0));
            // Passing LZW data through also requires 8 bits per component; other depths are
            // delivered decoded.
            if (nBits == 8 && bPlain)
                nCompression = TIFF::eLZW;
        } else if (pFilter->NameIs("CCITTFaxDecode")) {
            bool bBlackIs1 = false;
            if (bParms) {
                bool const bEndOfLine = pParms->GetEntry("EndOfLine")->GetBooleanValue();
                bool const bByteAlign = pParms->GetEntry("EncodedByteAlign")->GetBooleanValue();
                bool const bEndOfBlock = pParms->GetEntry("EndOfBlock")->GetBooleanValue();
                bBlackIs1 = pParms->GetEntry("BlackIs1")->GetBooleanValue();
                int const nK = pParms->GetEntry("K")->GetIntegerValue();
                // A negative K means Group 4 coding. Rows padded to byte boundaries have no
                // counterpart in TIFF's Group 4 data, so byte-aligned images are decoded instead.
                // Fill order 1 puts the first pixel in the high bit, as PDF stores it.
                if (nK < 0) {
                    if (!bByteAlign) {
                        nCompression = TIFF::eCCITTFax4;
                        SetFillOrder(1);
                        SetT6Options(0);
                    }
                } else if (bEndOfLine && bEndOfBlock && !bByteAlign) {
                    // Group 3 data with end-of-line codes and the return to control: one-
                    // dimensional (K 0) or two-dimensional (T4Options bit 0), never filled.
                    nCompression = TIFF::eCCITTFax3;
                    SetFillOrder(1);
                    SetT4Options(nK > 0 ? 1 : 0);
                }
            }
            // In decoded PDF samples 0 is black, so an uncompressed result is always BlackIsZero.
            // Data passed through keeps the fax convention, where 0 is white, unless BlackIs1
            // reverses it.
            SetPhotometric(nCompression == TIFF::eCompressionNone || bBlackIs1 ? TIFF::eBlackIsZero
                                                                              : TIFF::eWhiteIsZero);
        }
    }
    // A Decode array other than the default changes what the stored data means: inverted
    // CCITT data swaps the photometric interpretation; anything else is delivered decoded
    // (the decoded samples have it applied).
    if (nCompression != TIFF::eCompressionNone) {
        PDF::CObjectPtr const pDecode = pObject->GetEntry("Decode");
        if (pDecode.IsValid() && pDecode->IsArray()) {
            bool bDefault = true;
            // Inversion is considered only for a single pair, that is one component. [1 0] gives
            // bInverted true and bDefault false; [0 1 0 1 0 1] keeps bDefault true and bInverted
            // false. An odd last entry is ignored by the loop.
            bool bInverted = pDecode->GetSize() == 2;
            for (int i = 0; i + 1 < pDecode->GetSize(); i += 2) {
                double const d0 = pDecode->GetAt(i)->GetRealValue();
                double const d1 = pDecode->GetAt(i + 1)->GetRealValue();
                bDefault = bDefault && d0 == 0.0 && d1 == 1.0;
                bInverted = bInverted && d0 == 1.0 && d1 == 0.0;
            }
            bool const bCCITT = nCompression == TIFF::eCCITTFax3 || nCompression == TIFF::eCCITTFax4;
            // Swapping the interpretation has the effect of [1 0] without touching the stored
            // bits, so fax data can still be passed through. Other compressed data has no such way
            // out and falls through to the next case.
            if (bCCITT && bInverted)
                SetPhotometric(GetPhotometric() == TIFF::eWhiteIsZero ? TIFF::eBlackIsZero : TIFF::eWhiteIsZero);
            else if (!bDefault) {
                // Falling back to decoded samples also means that the fax interpretation chosen
                // above no longer holds; decoded fax samples are BlackIsZero, as in the filter
                // branch.
                nCompression = TIFF::eCompressionNone;
                if (bCCITT)
                    SetPhotometric(TIFF::eBlackIsZero);
            }
        }
    }
    // Set only now, because the Decode check above may still withdraw the compression.
    SetCompression(nCompression);

    // Orientation and resolution.
    int32_t const nOrientation = static_cast<int32_t>(ctm.GetOrientation());
    SetOrientation(nOrientation);
    // Pixels per inch from a size in points, 72 to the inch: 1000 pixels drawn 200 points wide
    // give 72 * 1000 / 200 = 360. A zero or non-finite extent gives 0 instead of a division that
    // has no meaning.
    auto const Resolution = [](int32_t nPixels, double dScale) {
        return dScale > 0.0 && std::isfinite(dScale) ? 72.0 * nPixels / dScale : 0.0;
    };
    // Orientations 5 to 8 swap rows and columns, so the image's width then runs along the page's y
    // axis and has to be measured against sy. For (0, 200, -100, 0) the width in pixels is divided
    // by 200 and the height by 100.
    if (nOrientation <= 4)
        SetResolution(Resolution(nWidth, sx), Resolution(nHeight, sy));
    else
        SetResolution(Resolution(nWidth, sy), Resolution(nHeight, sx));

    // Data.
    m_pPageData = nullptr;
    // m_bCompressed decides what m_pPageData holds, decoded samples or the stored bytes, and with
    // that which of GetSamples and GetCompressedStream answers. The flag and the stream must be
    // changed together.
    m_bCompressed = nCompression != TIFF::eCompressionNone;
    if (!m_bCompressed) {
        PDF::TByteStream* const pSamples = image.GetSamples();
        if (RUV::IsObjectAddress(pSamples))
            m_pPageData = pSamples;
    } else {
        // GetStream gives the bytes as stored, with the filter still on them, which is what the
        // compression tag set above announces.
        PDF::CObjectPtr const pStreamObject = pObject->GetStreamObject();
        if (RUV::IsObjectAddress(pStreamObject.get())) {
            TIFF::TStreamPtr const pStored(pStreamObject->GetStream());
            if (RUV::IsObjectAddress(pStored.get()))
                m_pPageData = pStored;
        }
    }
}

TIFF::TStreamPtr CPage::GetSamples()
{
    // Empty for a page whose data is passed through compressed; the caller has to use
    // GetCompressedStream then. At most one of the two returns a stream.
    if (m_bCompressed || !m_pPageData)
        return {};
    // The same stream object is returned each time, rewound. A second call therefore moves the
    // position under a reader that is still using the first result.
    m_pPageData->Reset();
    return m_pPageData;
}

TIFF::TStreamPtr CPage::GetCompressedStream()
{
    if (!m_bCompressed || !m_pPageData)
        return {};
    m_pPageData->Reset();
    return m_pPageData;
}

TIFF::TStreamPtr CPage::GetXMPPacket()
{
    if (m_pXMP)
        m_pXMP->Reset();
    return m_pXMP;
}

TIFF::TStreamPtr CPage::GetICCProfile()
{
    if (m_pICC)
        m_pICC->Reset();
    return m_pICC;
}

// ---------------------------------------------------------------------------------------
// The content walk

CContentParser::CContentParser(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream,
                               PDF::CRect const& rcCrop, int nRotation, CPage* pPage)
    : PDF::CContentParser(pDocument, pStream, rcCrop, nRotation), m_pPage(pPage)
{
}

CContentParser::~CContentParser() = default;

void CContentParser::ApplyRotation(PDF::CTransformMatrix const& rotation)
{
    // Changes the starting matrix of the content, so that the matrices passed to SetImage include
    // the page's rotation and the orientation and resolution come out as the page is viewed. It
    // must run before ParseContent, as images already reported are not revisited.
    m_GraphicsState.m_ctm.LeftMultiply(rotation);
}

void CContentParser::OnInvokeImageXObject(char const* szName)
{
    // The name is resolved in the resources of the context current at this moment, and the matrix
    // is the one in force where the image is drawn. A name that resolves to nothing is passed over
    // and leaves the page unchanged.
    PDF::CParserContext* const pContext = GetContext();
    if (!pContext || !m_pPage)
        return;
    PDF::CObjectPtr const pXObject = pContext->m_Resources.GetXObject(m_pDocument, szName);
    if (!RUV::IsObjectAddress(pXObject.get()) || !pXObject->IsValid())
        return;
    m_pPage->SetImage(pXObject, m_GraphicsState.m_ctm);
}

} // namespace PDF_TIFF

namespace JPEG {

namespace {

// Both arrays are sized to include the terminating zero, which is part of the identifier in the
// file and is compared along with the text.
constexpr unsigned char kXMPIdentifier[29] = "http://ns.adobe.com/xap/1.0/";
constexpr unsigned char kICCIdentifier[12] = "ICC_PROFILE";

// Reads the 16-bit big-endian length after a marker; -1 at the end.
int ReadLength(RUV::CBufferedInputStream& in)
{
    // The second byte is read only if the first one was there. Bytes 0x01 and 0x0A give 1 * 256 +
    // 10 = 266. The value counts its own two bytes, which the callers must subtract.
    int const hi = in.GetByte();
    int const lo = hi < 0 ? -1 : in.GetByte();
    if (lo < 0)
        return -1;
    return (hi << 8) | lo;
}

bool ReadBytes(RUV::CBufferedInputStream& in, unsigned char* pBuffer, uint64_t nCount)
{
    return in.ReadAll(pBuffer, nCount) == nCount;
}

// The marker scan: calls the visitor with each marker that carries a length (the reader
// on the first byte after the length); the visitor returns true to stop the scan. The
// scan also stops at the end of the data and at EOI.
template <class TVisitor>
void ScanMarkers(RUV::IBasicStream<unsigned char>* pStream, TVisitor&& visit)
{
    // The scan rewinds and reads the caller's stream itself, so its previous position is lost.
    if (!RUV::IsValidObject(pStream) || !pStream->Reset())
        return;
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pStream, true, 8192));
    RUV::CBufferedInputStream& in = *pIn;
    if (!in.IsValid() || in.GetByte() != 0xFF || in.GetByte() != 0xD8)
        return;
    for (;;) {
        // Skips to the next 0xFF, passing over entropy-coded data after a scan header, and then
        // over repeated 0xFF fill bytes. The first other byte is the marker code.
        int c = in.GetByte();
        while (c >= 0 && c != 0xFF)
            c = in.GetByte();
        while (c == 0xFF)
            c = in.GetByte();
        if (c < 0 || c == 0xD9)
            return;
        // A stuffed zero after 0xFF is image data, and restart markers and SOI carry no length.
        // Reading a length after them would take two unrelated bytes for one and jump to a wrong
        // place.
        if (c == 0x00 || (c >= 0xD0 && c <= 0xD8))
            continue;
        int64_t const nStart = in.Tell();
        int const nLength = ReadLength(in);
        if (nLength < 0)
            return;
        if (visit(c, nLength, in))
            return;
        // The length counts from its own first byte, so with the length field at offset 4 and a
        // length of 16 the next marker is at 20. Seeking from nStart also makes it irrelevant how
        // much the visitor has read. A length of 0 gives nowhere to jump, and the search simply
        // goes on from the current position.
        if (nLength != 0 && !in.Seek(nStart + nLength))
            return;
    }
}

// The segment's remaining bytes after the identifier, into a new memory stream.
TIFF::TStreamPtr CopySegment(RUV::CBufferedInputStream& in, int64_t nCount)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    if (nCount > 0 && !pMemory->Copy(&in, nCount, false))
        return {};
    // A file cut off inside the segment yields fewer bytes than announced; a partial copy is
    // refused, not returned. A count of 0 gives an empty stream, not null.
    if (pMemory->GetLength() != nCount)
        return {};
    pMemory->Reset();
    return TIFF::TStreamPtr(pMemory.get());
}

} // namespace

// ---------------------------------------------------------------------------------------
// The JPEG document

CDocument::CDocument(RUV::IBasicStream<unsigned char>* pStream, RUV::IErrorContext* pErrorContext, bool /*bUnused*/)
    : TIFF::CDocument(nullptr, nullptr, false), m_pJpegErrorContext(pErrorContext)
{
    if (!RUV::IsValidObject(pStream) || !pStream->Reset())
        return;
    unsigned char mark[2] = {0, 0};
    // Only data beginning with the SOI marker is kept; otherwise m_pStream stays empty and the
    // document is invalid. The stream is rewound in both cases.
    if (pStream->ReadAll(mark, 2) == 2 && mark[0] == 0xFF && mark[1] == 0xD8)
        m_pStream = pStream;
    pStream->Reset();
}

CDocument::~CDocument() = default;

bool CDocument::OnIsValid() const
{
    return m_pStream && m_pStream->IsValid();
}

int32_t CDocument::GetPageCount()
{
    // A JPEG file counts as one page. The answer does not depend on whether the document is valid,
    // so GetPage can still return null.
    return 1;
}

TIFF::CPage* CDocument::GetPage(int32_t /*nPage*/)
{
    if (!IsValid())
        return nullptr;
    return new CPage(this, m_pJpegErrorContext);
}

TIFF::CPage* CDocument::CreatePage()
{
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// The JPEG page

CPage::CPage(CDocument* pDocument, RUV::IErrorContext* pErrorContext) : TIFF::CPage(pDocument), m_pOwner(pDocument)
{
    if (!RUV::IsObjectAddress(pDocument) || !pDocument->IsValid())
        return;
    RUV::IBasicStream<unsigned char>* const pStream = pDocument->GetStream();
    pStream->Reset();
    // The decoder writes what it finds in the file into m_parameters, from which the getters below
    // answer. m_parameters must live as long as the decoder that was given its address.
    m_pDecoder = new RUV::CDCTDecodeFilter(pStream, &m_parameters, pErrorContext);
    if (!m_pDecoder->IsValid())
        return;
    // Bytes in one decoded row, at 8 bits per sample: 1000 pixels of 3 components make 3000. The
    // multiplication is done in 64 bits so that large dimensions do not overflow.
    int64_t const nRow = static_cast<int64_t>(m_parameters.m_nWidth) * m_parameters.m_nComponents;
    if (nRow <= 0)
        return;
    int32_t nRows = 0;
    // Runs through the whole image once to count the rows that can really be decoded. A file that
    // announces 800 rows but breaks off after 500 gets a height of 500, and one without a single
    // row is invalid. The decoder is left at the end of its data, so GetSamples has to reset it.
    while (nRows < m_parameters.m_nHeight && m_pDecoder->Skip(static_cast<uint64_t>(nRow)))
        ++nRows;
    m_nRows = nRows;
    m_bValid = nRows > 0;
    SetOrientation(m_parameters.m_nOrientation);
    SetCompression(TIFF::eOJPEG);
}

CPage::~CPage() = default;

bool CPage::OnIsValid() const
{
    return m_bValid;
}

int32_t const* CPage::GetColorMap() const
{
    return nullptr;
}

double CPage::GetXResolution() const
{
    return m_parameters.m_dXResolution;
}

double CPage::GetYResolution() const
{
    return m_parameters.m_dYResolution;
}

int32_t CPage::GetWidth() const
{
    return m_parameters.m_nWidth;
}

int32_t CPage::GetHeight() const
{
    // The counted rows, not the height announced in the file, so that the size agrees with what
    // GetSamples can deliver.
    return m_nRows;
}

int32_t CPage::GetSamplesPerPixel() const
{
    return m_parameters.m_nComponents;
}

int32_t CPage::GetBitsPerSample() const
{
    return 8;
}

int32_t CPage::GetExtraSampleCount() const
{
    int32_t const n = m_parameters.m_nComponents;
    // Extra samples are the components beyond those the colour model needs: 4 components in RGB
    // leave 1. The cases are grouped as in GetPhotometric and the two have to be kept in step, or
    // the photometric value and the extra count would contradict each other.
    switch (m_parameters.m_nColorSpace) {
    case RUV::CDCTParameters::eUnknown:
    case RUV::CDCTParameters::eGray:
        return n - 1;
    case RUV::CDCTParameters::eRGB:
    case RUV::CDCTParameters::eYCbCr:
        return n - 3;
    case RUV::CDCTParameters::eCMYK:
    case RUV::CDCTParameters::eYCCK:
        return n - 4;
    default:
        return n;
    }
}

int32_t CPage::GetPhotometric() const
{
    switch (m_parameters.m_nColorSpace) {
    case RUV::CDCTParameters::eUnknown:
    case RUV::CDCTParameters::eGray:
        return TIFF::eBlackIsZero;
    case RUV::CDCTParameters::eRGB:
    case RUV::CDCTParameters::eYCbCr:
        return TIFF::eRGB;
    case RUV::CDCTParameters::eCMYK:
    case RUV::CDCTParameters::eYCCK:
        return TIFF::eSeparated;
    default:
        return TIFF::eWhiteIsZero;
    }
}

int32_t CPage::GetCompression() const
{
    return TIFF::eOJPEG;
}

TIFF::TExtraSamples const* CPage::GetExtraSamples() const
{
    return nullptr;
}

TIFF::TStreamPtr CPage::GetSamples()
{
    if (!m_pDecoder)
        return {};
    m_pDecoder->Reset();
    // With colour transform 2 the samples are passed through an inverting filter. The stored bytes
    // cannot be corrected that way, which is why GetCompressedStream returns nothing for such
    // files and the caller has to take the samples.
    if (m_parameters.m_nColorTransform == 2)
        return TIFF::TStreamPtr(new TIFF::CInvertFilter(m_pDecoder.get()));
    return m_pDecoder;
}

TIFF::TStreamPtr CPage::GetCompressedStream()
{
    if (m_parameters.m_nColorTransform == 2 || !m_pOwner || !m_pOwner->GetStream())
        return {};
    // This is the document's own stream, the one the decoder and the marker scan read too. Finish
    // with one of them before asking for another, as each rewinds it.
    TIFF::TStreamPtr pStream(m_pOwner->GetStream());
    pStream->Reset();
    return pStream;
}

TIFF::TStreamPtr CPage::GetXMPPacket()
{
    if (!m_pOwner)
        return {};
    TIFF::TStreamPtr pResult;
    ScanMarkers(m_pOwner->GetStream(), [&](int nMarker, int nLength, RUV::CBufferedInputStream& in) {
        // The 31 bytes are the 2 of the length field and the 29 of the identifier. A segment with
        // length 531 therefore holds a packet of 500 bytes, and one of 31 or less holds none.
        if (nMarker != 0xE1 || nLength <= 31)
            return false;
        unsigned char id[29];
        // Other data can share this marker; returning false lets the scan go on to the next
        // segment. The first segment whose identifier matches ends the scan, even if copying it
        // fails.
        if (!ReadBytes(in, id, sizeof id) || std::memcmp(id, kXMPIdentifier, sizeof id) != 0)
            return false;
        pResult = CopySegment(in, nLength - 31);
        return true;
    });
    return pResult;
}

TIFF::TStreamPtr CPage::GetICCProfile()
{
    if (!m_pOwner)
        return {};
    // The chunks by sequence number (1 to the count); a profile is only whole when every
    // chunk up to the count that all of them give is present exactly once.
    std::vector<std::vector<unsigned char>> chunks;
    std::vector<bool> present;
    int nCount = 0;
    bool bBroken = false;
    ScanMarkers(m_pOwner->GetStream(), [&](int nMarker, int nLength, RUV::CBufferedInputStream& in) {
        // A segment of fewer than 16 bytes cannot hold the identifier and the chunk numbers.
        if (nMarker != 0xE2 || nLength < 16)
            return false;
        unsigned char id[12];
        if (!ReadBytes(in, id, sizeof id) || std::memcmp(id, kICCIdentifier, sizeof id) != 0)
            return false;
        int const nSequence = in.GetByte();
        int const nChunks = in.GetByte();
        // A missing byte reads as a negative number and is caught here as well. A chunk count that
        // differs from the first one seen makes the whole profile unusable, so the scan stops.
        if (nSequence < 1 || nChunks < 1 || (nCount != 0 && nChunks != nCount)) {
            bBroken = true;
            return true;
        }
        if (nCount == 0) {
            nCount = nChunks;
            chunks.resize(static_cast<size_t>(nChunks));
            present.assign(static_cast<size_t>(nChunks), false);
        }
        size_t const i = static_cast<size_t>(nSequence - 1);
        // The range is tested before present[i] is read; in the other order a sequence number
        // above the count would index past the end. A repeated number is refused, since there is
        // no telling which chunk is right.
        if (nSequence > nCount || present[i]) {
            bBroken = true;
            return true;
        }
        // The 16 bytes are the length field (2), the identifier (12) and the two chunk numbers
        // (2). A length of exactly 16 is accepted as an empty chunk, which counts as present.
        chunks[i].resize(static_cast<size_t>(nLength - 16));
        if (!chunks[i].empty() && !ReadBytes(in, chunks[i].data(), chunks[i].size())) {
            bBroken = true;
            return true;
        }
        present[i] = true;
        // Every chunk seen: the rest of the file has nothing more to give.
        return std::all_of(present.begin(), present.end(), [](bool b) { return b; });
    });
    // The scan may also have ended at the end of the file with chunks still missing, so
    // completeness is checked again. A gap yields no profile at all.
    if (bBroken || nCount == 0 || !std::all_of(present.begin(), present.end(), [](bool b) { return b; }))
        return {};
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    // Chunks are joined by sequence number, not in file order: if chunk 2 comes before chunk 1 in
    // the file, the profile still starts with chunk 1.
    for (std::vector<unsigned char> const& chunk : chunks) {
        if (!chunk.empty() && !pMemory->WriteAll(chunk.data(), chunk.size()))
            return {};
    }
    pMemory->Reset();
    return TIFF::TStreamPtr(pMemory.get());
}

} // namespace JPEG
