// The interpreter's operators that paint external objects or structure the content: Do
// of forms and images, inline images, sh, marked content with the optional-content
// visibility it governs, compatibility sections, and d0/d1 (read by the glyph-procedure
// type parser, nothing to do here).
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include "pdfdocinterp/pdfdoclog.h"
#include "pdfdocinterp/pdfdocoperands.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace PDFDOC {

namespace {

constexpr TPDFErrorCode c_errInvalidOperator = 0x80410502;
constexpr TPDFErrorCode c_errOperandCount = 0x80410503;
constexpr TPDFErrorCode c_errNotName = 0x80410507;
constexpr TPDFErrorCode c_errNotDictionary = 0x80410509;
constexpr TPDFErrorCode c_errUnknownXObject = 0x8041050F;
constexpr TPDFErrorCode c_errFormContainsItself = 0x8041080E;
constexpr TPDFErrorCode c_errImageLength = 0x80410218;

// The decoded bytes a hidden or over-long image is read past its data with, at most.
constexpr uint64_t c_nDrainChunk = 4096;

bool IsName(PDF::CContentOperand const& operand) noexcept
{
    return operand.m_iKind == PDF::CScanner::eTokenName;
}

// Detaches the file's security handler while the inline dictionary is parsed: strings in
// content are not encrypted on their own.
class CDetachedHandler {
public:
    // A null file is accepted and leaves both members null, so the destructor then does nothing.
    explicit CDetachedHandler(PDF::CFile* pFile) : m_pFile(pFile), m_pHandler(pFile ? pFile->DetachHandler() : nullptr)
    {
    }
    ~CDetachedHandler()
    {
        // Runs on every way out of the scope, and puts back only a handler that the constructor
        // really took off.
        if (m_pFile && m_pHandler)
            m_pFile->AttachHandler(m_pHandler);
    }
    // A copy would attach the same handler a second time when it is destroyed.
    CDetachedHandler(CDetachedHandler const&) = delete;
    CDetachedHandler& operator=(CDetachedHandler const&) = delete;

private:
    PDF::CFile* m_pFile;
    PDF::CSecurityHandler* m_pHandler;
};

// The image data as the decoder consumes it, read byte by byte from the content's input so
// that the content goes on exactly where the decoder stopped. A decoder that starts again
// reads the bytes it has seen from the cache.
class CInlineDataSource : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    CInlineDataSource(RUV::CBufferedInputStream* pInput, int64_t nStart) : m_pInput(pInput), m_nStart(nStart) {}

protected:
    bool OnIsValid() const override { return RUV::IsObjectAddress(m_pInput.get()); }
    // A negative length stands for unknown: where the data ends comes out only as the decoder
    // consumes it.
    int64_t OnGetLength() const override { return -1; }
    bool OnIsSeekable() const override { return false; }
    // Rewinds the position in the cache and leaves the input alone, so bytes already taken from
    // the content are replayed and not read again.
    bool OnReset() override
    {
        m_nPosition = 0;
        return true;
    }
    bool OnSkip(uint64_t nCount) override
    {
        unsigned char b;
        // Skipped bytes go through OnRead and are therefore cached like the others. Running out of
        // input counts as success only when the caller asked to skip to the end.
        for (uint64_t i = 0; i < nCount; ++i)
            if (OnRead(&b, 1) == 0)
                return nCount == kSkipToEnd;
        return true;
    }
    int64_t OnTell() const override { return m_nStart + static_cast<int64_t>(m_nPosition); }
    bool OnSeek(int64_t) override { return false; }
    // Asks callers for one byte at a time, since a buffer filled ahead would swallow content that
    // lies behind the image.
    uint64_t OnGetPreferredBufferSize() const override { return 1; }
    // Delivers at most one byte however many are asked for, and 0 at the end of the input. Callers
    // must accept short reads.
    uint64_t OnRead(unsigned char* p, uint64_t n) override
    {
        if (n == 0 || !m_pInput)
            return 0;
        // The position never passes the size of the cache. Below it a byte is replayed; when the
        // two are equal a new byte is taken from the input and appended, which keeps them in step.
        if (m_nPosition < m_cache.size()) {
            p[0] = m_cache[m_nPosition++];
            return 1;
        }
        int const c = m_pInput->GetByte();
        if (c < 0)
            return 0;
        p[0] = static_cast<unsigned char>(c);
        m_cache.push_back(p[0]);
        ++m_nPosition;
        return 1;
    }
    uint64_t OnWrite(unsigned char const*, uint64_t) override { return 0; }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    RUV::CObjectPtr<RUV::CBufferedInputStream> m_pInput;
    int64_t m_nStart;
    std::vector<unsigned char> m_cache;
    size_t m_nPosition = 0;
};

bool IsFiltered(PDF::CObjectPtr const& pDict)
{
    // Inline images may write the key in full or as F, so both spellings have to be looked up.
    return RUV::IsObjectAddress(pDict->GetEntry("Filter").get()) || RUV::IsObjectAddress(pDict->GetEntry("F").get());
}

// Reads a decoder past the end of its data, a bounded amount at most.
void Drain(RUV::IBasicStream<unsigned char>* pDecoded)
{
    unsigned char buffer[c_nDrainChunk];
    // The bound counts the bytes asked for, not those delivered, so a decoder that returns little
    // per read cannot keep the loop going longer.
    for (int64_t n = 0; n <= CContentStreamParser::c_nMaxInlineImageBytes; n += c_nDrainChunk)
        if (pDecoded->Read(buffer, sizeof buffer) == 0)
            return;
}

} // namespace

// Gives the tolerance for a mask painted through a shading pattern, and -1 for any other paint,
// the same convention that PaintText uses for text.
double CContentStreamParser::ImageMaskSmoothness(CPaint const& paint)
{
    PDF::CObjectPtr const pPattern = paint.m_pPattern;
    if (RUV::IsObjectAddress(pPattern.get()) && pPattern->GetEntry("PatternType")->GetIntegerValue() == 2)
        return m_State.GetSmoothnessTolerance();
    return -1.0;
}

// Returns 1 for the name it used, also when the object is hidden or skipped, and -1 after
// reporting an error.
int CContentStreamParser::DoXObject()
{
    if (m_nOperands < 1) {
        ReportCode(c_errOperandCount);
        return -1;
    }
    PDF::CContentOperand const& name = m_aOperands[m_nOperands - 1];
    if (!IsName(name)) {
        ReportCode(c_errNotName);
        return -1;
    }
    // Tested before the lookup, so an unknown name inside hidden content is not reported.
    if (!IsVisible())
        return 1;
    char const* szName = name.m_Name.c_str();
    PDF::CObjectPtr const pXObject = m_Resources.GetXObject(m_pDocument, szName);
    if (!RUV::IsObjectAddress(pXObject.get())) {
        ReportName(c_errUnknownXObject, szName);
        return -1;
    }
    // The XObject's own membership hides it whatever the parse-all setting says.
    PDF::CObjectPtr const pOC = pXObject->GetEntry("OC");
    if (RUV::IsObjectAddress(pOC.get()) && m_pDocument && !m_pDocument->DetermineOcVisibility(pOC))
        return 1;
    char const* szSubtype = pXObject->GetEntry("Subtype")->GetName();
    if (szSubtype && std::strcmp(szSubtype, "Form") == 0) {
        // The consumer parses the form inside the callback: a form that paints itself,
        // directly or through others, finds itself locked.
        if (pXObject->IsLocked()) {
            ReportName(c_errFormContainsItself, szName);
            return -1;
        }
        // The lock has to last through the callback below, because that is when a nested Do of the
        // same form meets the IsLocked test. It ends with this block, so the form can be painted
        // again later.
        PDF::CObjectLockGuard const lock(pXObject, false);
        CGraphicsState const& state = m_State.GetCurrent();
        // A form with a Group dictionary is composited as a unit, so the overprint, colour
        // parameters and fill alpha go with it. A plain form gets the graphics state alone.
        if (pXObject->GetEntry("Group")->IsDictionary()) {
            if (m_pOperators)
                m_pOperators->PaintGroup(m_Resources, pXObject, state, m_State.GetFillOverprint(),
                                         m_State.GetColorParams(), m_State.GetFillAlpha());
        } else if (m_pOperators) {
            m_pOperators->PaintForm(m_Resources, pXObject, state);
        }
        return 1;
    }
    if (szSubtype && std::strcmp(szSubtype, "Image") == 0) {
        PDF::CImage image(pXObject);
        image.SetDocument(m_pDocument);
        // A mask has no colours of its own and is painted with the current paint, so it is allowed
        // in uncoloured content, where an ordinary image is skipped with a log entry.
        if (image.IsImageMask()) {
            CPaint const& paint = m_bColoured ? m_State.GetFillPaint() : m_State.GetUncoloredPaint();
            CColorParams const& params = m_State.GetColorParams();
            double const dSmoothness = ImageMaskSmoothness(paint);
            if (m_pOperators)
                m_pOperators->PaintImageMask(m_Resources, image, paint, params, dSmoothness, false);
        } else if (m_bColoured) {
            m_State.Use(0xF0000186);
            if (m_pOperators)
                m_pOperators->PaintImage(m_Resources, image, m_State.GetFillOverprint(), m_State.GetColorParams(),
                                         m_State.GetFillAlpha(), false);
        } else {
            PDFDOC_LOG_ERROR("Ignoring image paint operator in uncolored content stream.");
        }
        return 1;
    }
    // Reached by an object without a subtype as well as by one that is neither Form nor Image.
    ReportName(c_errUnknownXObject, szName);
    return -1;
}

// Reads the whole image from BI to EI in one go: the dictionary, then the data through the
// decoder, then the painting, then the search for EI. The scanner and the decoder share one input,
// so each step must leave it exactly where the next begins. Returns 0 because nothing is taken
// from the operand stack.
int CContentStreamParser::DoInlineImage(int iToken)
{
    if (iToken != c_iTokenBI) {
        ReportCode(c_errInvalidOperator);
        return -1;
    }
    PDF::CScanner* pScanner = m_pScanner;
    RUV::CBufferedInputStream* pInput = GetInput();
    if (!pScanner || !RUV::IsObjectAddress(pInput)) {
        ReportCode(c_errOperandCount);
        return -1;
    }
    // Steps from BI to the first key, or straight to ID if the dictionary is empty.
    pScanner->GetToken();
    PDF::CObjectPtr const pImage(
        new PDF::CIndirectObject(PDF::CIndirectObject::eSpecialInlineImage, m_pFile, pScanner->GetTokenPosition()));
    PDF::CObjectPtr const pDict(new PDF::CDictionaryObject());
    {
        // Kept in a block of its own so that the handler is back in place before the image data is
        // touched.
        CDetachedHandler const detached(m_pFile);
        while (pScanner->GetTokenKind() == PDF::CScanner::eTokenName) {
            PDF::CName const key(pScanner->GetText());
            pScanner->GetToken();
            PDF::CObjectPtr const pValue = ParseValue();
            // A key whose value cannot be built is dropped. Parsing goes on if the scanner stands
            // on another name, and otherwise stops, leaving the ID test below to decide.
            if (RUV::IsObjectAddress(pValue.get()))
                pDict->AddEntry(key.c_str(), pValue);
            else if (pScanner->GetTokenKind() != PDF::CScanner::eTokenName)
                break;
        }
    }
    if (static_cast<int>(pScanner->GetTokenKind()) != c_iTokenID) {
        ReportCode(c_errOperandCount);
        return -1;
    }
    auto* pIndirect = static_cast<PDF::CIndirectObject*>(pImage.get());
    pIndirect->SetLoadedValue(pDict);
    // Has to follow the ID test and come before the source is created: it brings the input to the
    // first data byte, and the source reads from there.
    int64_t const nStart = pScanner->ScanToStartOfImage();
    RUV::CObjectPtr<CInlineDataSource> const pSource(new CInlineDataSource(pInput, nStart));
    pIndirect->SetLoadedStreamObject(PDF::CObjectPtr(new PDF::CStreamObject(pSource.get())));

    PDF::CObjectPtr pSpace = pDict->GetEntry("ColorSpace");
    if (RUV::IsObjectAddress(pSpace.get())) {
        // The full key is folded into the short one, so the lookup below has one spelling to deal
        // with.
        pDict->AddEntry("CS", pSpace);
        pDict->DeleteEntry("ColorSpace");
    }
    pSpace = pDict->GetEntry("CS");
    // A named colour space may be defined in the resources, and the definition then replaces the
    // name. A name without a resource, such as DeviceRGB, stays as it is.
    if (pSpace->IsName()) {
        PDF::CObjectPtr const pResource = m_Resources.GetResource("ColorSpace", pSpace->GetName());
        if (RUV::IsObjectAddress(pResource.get()))
            pDict->AddEntry("CS", pResource);
    }

    PDF::CByteStreamPtr pDecoded = pImage->GetDecodedStream();
    if (!pDecoded.IsValid()) {
        PDFDOC_LOG_INFO("Error decoding inline image");
        ReportCode(c_errOperandCount);
        return -1;
    }
    // Has to be worked out now, since the filter entries are deleted further down.
    bool const bFiltered = IsFiltered(pDict);
    // Zero means that the size is not known, which is also the result when width or height is
    // missing or not positive.
    int64_t nExpected = 0;
    {
        PDF::CImage sized(pImage);
        sized.SetDocument(m_pDocument);
        if (sized.GetWidth() > 0 && sized.GetHeight() > 0)
            nExpected = std::max<int64_t>(0, sized.GetImageSize());
    }
    bool const bVisible = IsVisible();
    // Unfiltered data of unknown size cannot be told from the content behind it: nothing
    // is read, and the scan for EI below finds the end.
    bool const bReadable = nExpected > 0 || bFiltered;
    std::vector<unsigned char> collected;
    bool bOverLimit = nExpected > c_nMaxInlineImageBytes;
    if (bVisible && bReadable && !bOverLimit) {
        // Starts with 8192 bytes at most, so a huge size claimed by the dictionary does not
        // allocate memory before data has arrived.
        collected.reserve(static_cast<size_t>(nExpected > 0 ? std::min<int64_t>(nExpected, 8192) : 8192));
        uint64_t const nChunk = std::clamp<uint64_t>(pDecoded->GetPreferredBufferSize(), 1, 65536);
        std::vector<unsigned char> chunk(nChunk);
        // With an unknown size, one byte more than the cap is allowed in. That extra byte is how
        // the test after the loop tells data that just fits from data that is too long.
        int64_t const nLimit = nExpected > 0 ? nExpected : c_nMaxInlineImageBytes + 1;
        while (static_cast<int64_t>(collected.size()) < nLimit) {
            // The request is cut to what is still missing, so unfiltered data is not read beyond
            // its expected end into the EI behind it.
            uint64_t const n =
                std::min<uint64_t>(nChunk, static_cast<uint64_t>(nLimit - static_cast<int64_t>(collected.size())));
            uint64_t const got = pDecoded->Read(chunk.data(), n);
            if (got == 0)
                break;
            collected.insert(collected.end(), chunk.data(), chunk.data() + got);
        }
        bOverLimit = static_cast<int64_t>(collected.size()) > c_nMaxInlineImageBytes;
    }
    // Past the data, so that the content goes on after it.
    if (bFiltered)
        Drain(pDecoded.get());
    else if (nExpected > static_cast<int64_t>(collected.size()) && nExpected <= c_nMaxInlineImageBytes)
        pDecoded->Skip(static_cast<uint64_t>(nExpected) - collected.size());
    // By now a filtered image has been drained, and a plain one has had its remainder skipped:
    // hidden with 300 bytes expected, none are collected and 300 are skipped. A plain image over
    // the cap is not skipped; the scan for EI has to get past it.
    pDecoded = PDF::CByteStreamPtr();

    if (bVisible && bOverLimit) {
        // Too large to collect or to pad: reported and not painted.
        RUV::IErrorContext::ReportError(this, new PDF::CError(c_errImageLength, 0, "l1", static_cast<long long>(nExpected),
                                                              "l2", static_cast<long long>(collected.size())));
        collected.clear();
        collected.shrink_to_fit();
    } else if (bVisible && bReadable) {
        int64_t const nCollected = static_cast<int64_t>(collected.size());
        if (nCollected < nExpected) {
            RUV::IErrorContext::ReportError(this, new PDF::CError(c_errImageLength, 0, "l1",
                                                                  static_cast<long long>(nExpected), "l2",
                                                                  static_cast<long long>(nCollected)));
            // Missing data is filled with zeros so that the consumer gets the full size: 280 bytes
            // of an expected 300 gain 20 zeros. The error has been reported, but the image is
            // still painted.
            collected.resize(static_cast<size_t>(nExpected), 0);
        }
        // The collected bytes are already decoded. If these entries stayed, the stream set below
        // would be put through the filters a second time.
        pDict->DeleteEntry("F");
        pDict->DeleteEntry("Filter");
        pDict->DeleteEntry("DP");
        pDict->DeleteEntry("DecodeParms");
        RUV::CObjectPtr<RUV::CMemoryStream> const pData(
            new RUV::CMemoryStream(collected.data(), static_cast<unsigned long>(collected.size())));
        // Replaces the one-pass source with the collected bytes, so painting the image does not
        // move the content's input.
        pIndirect->SetLoadedStreamObject(PDF::CObjectPtr(new PDF::CStreamObject(pData.get())));
        PDF::CImage image(pImage);
        image.SetDocument(m_pDocument);
        bool const bMask = pDict->GetEntry("IM")->GetBooleanValue() || pDict->GetEntry("ImageMask")->GetBooleanValue();
        if (bMask) {
            CPaint const& paint = m_bColoured ? m_State.GetFillPaint() : m_State.GetUncoloredPaint();
            CColorParams const& params = m_State.GetColorParams();
            double const dSmoothness = ImageMaskSmoothness(paint);
            if (m_pOperators)
                m_pOperators->PaintImageMask(m_Resources, image, paint, params, dSmoothness, true);
        } else if (m_bColoured) {
            m_State.Use(0xF0000186);
            if (m_pOperators)
                m_pOperators->PaintImage(m_Resources, image, m_State.GetFillOverprint(), m_State.GetColorParams(),
                                         m_State.GetFillAlpha(), true);
        } else {
            PDFDOC_LOG_ERROR("Ignoring inline image in uncolored content stream.");
        }
    }

    // The state is saved before the attempt, so that if the next token is not EI the search starts
    // from the end of the data and not from behind the token just read.
    PDF::CScanner::CScannerState state;
    pScanner->Save(state);
    pScanner->GetToken();
    if (static_cast<int>(pScanner->GetTokenKind()) == c_iTokenEI)
        return 0;
    PDFDOC_LOG_ERROR("Error with inline image");
    pScanner->Restore(state);
    // Second chance, for data longer or shorter than expected and for images whose data was not
    // read at all. If EI does not follow this either, the operator fails.
    pScanner->ScanToEndOfImage();
    pScanner->GetToken();
    if (static_cast<int>(pScanner->GetTokenKind()) == c_iTokenEI)
        return 0;
    ReportCode(c_errOperandCount);
    return -1;
}

int CContentStreamParser::DoShading()
{
    if (m_nOperands < 1) {
        ReportCode(c_errOperandCount);
        return -1;
    }
    PDF::CContentOperand const& name = m_aOperands[m_nOperands - 1];
    if (!IsName(name)) {
        ReportCode(c_errNotName);
        return -1;
    }
    if (!IsVisible())
        return 1;
    PDF::CObjectPtr const pShading = m_Resources.GetShading(m_pDocument, name.m_Name.c_str());
    // Marks the state as used before the test for a consumer, as the image operators do.
    m_State.Use(0xF000018E);
    if (m_pOperators)
        m_pOperators->PaintShading(m_Resources, pShading, m_State.GetFillOverprint(), m_State.GetColorParams(),
                                   m_State.GetFillAlpha(), m_State.GetSmoothnessTolerance());
    return 1;
}

// Keeps three stacks in step. m_aVisibility has a base entry plus one per open level,
// m_aLevelMembership one flag per open level, and m_Memberships an entry only for levels whose
// flag is set. Levels past the cap are merely counted.
int CContentStreamParser::DoMarkedContent(int iToken)
{
    if (iToken == c_iTokenEMC) {
        // A level past the cap stored nothing, so its end pops nothing: otherwise content
        // nested deeper than the cap inside a hidden block would show before the block ends.
        if (m_nUnstoredLevels > 0) {
            --m_nUnstoredLevels;
            return 0;
        }
        // The base entry is never removed, so a surplus EMC changes nothing and back() stays
        // valid.
        if (m_aVisibility.size() > 1) {
            m_aVisibility.pop_back();
            if (!m_aLevelMembership.empty()) {
                // The flag tells whether this level pushed a membership; popping without it would
                // take away the one of an enclosing level.
                if (m_aLevelMembership.back() && !m_Memberships.empty())
                    m_Memberships.pop_back();
                m_aLevelMembership.pop_back();
            }
        }
        return 0;
    }
    bool const bProperties = iToken == c_iTokenBDC || iToken == c_iTokenDP;
    int const nNeeds = bProperties ? 2 : 1;
    if (m_nOperands < nNeeds) {
        ReportCode(c_errOperandCount);
        return -1;
    }
    PDF::CContentOperand const& last = m_aOperands[m_nOperands - 1];
    PDF::CContentOperand const* pTag = &last;
    if (bProperties) {
        if (last.m_iKind == PDF::CScanner::eTokenDictEnd) {
            int64_t const nGroup = last.m_iValue;
            // Keeps the tag index computed below between 0 and the slot before the last. For /Span
            // <</MCID 0>> there are 5 slots and the group counts 4, so the tag is at 5 - 1 - 4 =
            // 0.
            if (nGroup < 1 || nGroup >= m_nOperands) {
                ReportCode(c_errOperandCount);
                return -1;
            }
            pTag = &m_aOperands[m_nOperands - 1 - nGroup];
        } else if (IsName(last)) {
            pTag = &m_aOperands[m_nOperands - 2];
        } else {
            ReportCode(c_errNotDictionary);
            return -1;
        }
    }
    if (!IsName(*pTag)) {
        ReportCode(c_errNotName);
        return -1;
    }
    // The property list counts as one operand however many slots it fills, hence 2 for an inline
    // dictionary too.
    int const nReturn = nNeeds;
    // MP and DP mark a single point and have no EMC, so they must not open a level.
    if (iToken == c_iTokenMP || iToken == c_iTokenDP)
        return nReturn;
    if (m_aVisibility.size() >= c_nMaxVisibilityLevels) {
        ++m_nUnstoredLevels;
        return nReturn;
    }
    // A new level starts with the visibility of the one around it, so ordinary marked content
    // inside a hidden block stays hidden.
    bool const bVisible = m_aVisibility.back();
    m_aVisibility.push_back(bVisible);
    bool bMembership = false;
    // Only BDC with the tag OC and a named property list can change visibility; with an inline
    // dictionary the level just inherits.
    if (iToken == c_iTokenBDC && IsName(last) && std::strcmp(pTag->m_Name.c_str(), "OC") == 0 && m_pDocument) {
        PDF::CObjectPtr const pProperties = m_Resources.GetProperties(m_pDocument, last.m_Name.c_str());
        if (RUV::IsObjectAddress(pProperties.get())) {
            PDF::COptionalContentMembership membership =
                m_pDocument->RetrieveOcmBlock(pProperties, m_Memberships.empty() ? nullptr : &m_Memberships.back());
            // Read before the membership is moved into the stack on the next line.
            bool const bShown = membership.m_bVisible;
            m_Memberships.push_back(std::move(membership));
            bMembership = true;
            // A hidden level stays hidden inside: a nested block can only hide.
            if (!m_bParseAllElements && bVisible)
                m_aVisibility.back() = bShown;
        }
    }
    // Pushed for each stored level, with or without a membership, so that EMC finds the flag
    // belonging to the level it closes.
    m_aLevelMembership.push_back(bMembership);
    return nReturn;
}

// Without a document there is no compliance to consult, and BX switches the section on.
int CContentStreamParser::DoCompatibility(int iToken)
{
    // PDF/A allows no unknown operators, so a compatibility section excuses none there.
    if (iToken == c_iTokenBX)
        m_bCompatibility = !(m_pDocument && m_pDocument->GetCompliance().IsPDFA());
    else
        m_bCompatibility = false;
    return 0;
}

// Checks only that enough operands are there, two for d0 and six for d1, and reports them as used
// without looking at their values.
int CContentStreamParser::DoGlyphMetrics(int iToken)
{
    int const nNeeds = iToken == c_iTokend0 ? 2 : 6;
    if (m_nOperands < nNeeds) {
        ReportCode(c_errOperandCount);
        return -1;
    }
    return nNeeds;
}

} // namespace PDFDOC
