// The operator dispatch of the content parser: placement rules of the graphics-object
// state machine, operand checks, the callbacks of each operator, and inline images.
#include <rudadu/content/pdfcontent.h>
#include <rudadu/image/pdfimage.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

namespace PDF {

namespace {

// Carries out one content operator per call and turns its operands into a callback. OnOperator
// charges the operator to the work bound, settles its place in the graphics-object state machine,
// checks the operand count, then calls the virtual method for it directly or through a Do helper.
// Operands are read from the top of the stack downwards, and the result is the number the caller
// has to remove, or -1 to stop the parse. The graphics object, the open-path flag, the current
// point and the saved text matrix carry over from one operator to the next, so the order of these
// steps matters. Inline images leave this path: their dictionary and data are taken straight from
// the scanner and its input.
constexpr TPDFErrorCode kErrInvalidOperator = 0x80410502;
constexpr TPDFErrorCode kErrOperandCount = 0x80410503;
constexpr TPDFErrorCode kErrNotString = 0x80410506;
constexpr TPDFErrorCode kErrNotName = 0x80410507;
constexpr TPDFErrorCode kErrNotArray = 0x80410508;
constexpr TPDFErrorCode kErrNotDictionary = 0x80410509;
constexpr TPDFErrorCode kErrRange = 0x8041050A;
constexpr TPDFErrorCode kErrBeginTextMissing = 0x80410512;
constexpr TPDFErrorCode kErrEndTextMissing = 0x80410513;
constexpr TPDFErrorCode kErrPathStartMissing = 0x80410514;
constexpr TPDFErrorCode kWarnPathStartMissing = 0x00418514;
constexpr TPDFErrorCode kErrNotAllowed = 0x8041051A;
constexpr TPDFErrorCode kErrTooManyOperators = 0x8041051B;
constexpr TPDFErrorCode kWarnNotAllowed = 0x0041851A;
constexpr TPDFErrorCode kStrictNotAllowed = 0x0342851A;
constexpr TPDFErrorCode kInfoPathNotPainted = 0x00410516;
constexpr TPDFErrorCode kWarnEmptyPath = 0x00410518;
constexpr TPDFErrorCode kErrImageLength = 0x80410218;
constexpr TPDFErrorCode kWarnNumber15 = 0x0041831F;
constexpr TPDFErrorCode kWarnNumber31 = 0x00418320;
constexpr TPDFErrorCode kWarnInteger31 = 0x00418312;

// Operator indexes (token - 23).
enum : int {
    // These values index kNeeds, m_iCategory and CScanner::m_szOperator, so the order must be the
    // same in all of them. For example opcm is 47, and kNeeds[47] is 6.
    opQuote = 0, opDoubleQuote, opB, opBStar, opBDC, opBI, opBMC, opBT, opBX, opCS,
    opDo, opDP, opEI, opEMC, opET, opEX, opF, opG, opI, opID,
    opJ, opK, opM, opMP, opQ, opRG, opS, opSC, opSCN, opTStar,
    opTD, opTJ, opTL, opTc, opTd, opTf, opTj, opTm, opTr, opTs,
    opTw, opTz, opWStar, opW, opb, opbStar, opc, opcm, opcs, opd,
    opd0, opd1, opf, opfStar, opg, opgs, oph, opi, opj, opk,
    opl, opm, opn, opq, opre, oprg, opri, oprl, ops, opsc,
    opscn, opsh, opv, opw, opy,
};

// Operands each operator needs (-1: none checked).
constexpr int kNeeds[CScanner::kOperatorCount] = {
    1, 3, 0, 0, 2, 0, 1, 0, 0, 1, // ' " B B* BDC BI BMC BT BX CS
    1, 2, 0, 0, 0, 0, 0, 1, -1, 0, // Do DP EI EMC ET EX F G I ID
    1, 4, 1, 1, 0, 3, 0, -1, -1, 0, // J K M MP Q RG S SC SCN T*
    2, 1, 1, 1, 2, 2, 1, 6, 1, 1,   // TD TJ TL Tc Td Tf Tj Tm Tr Ts
    1, 1, 0, 0, 0, 0, 6, 6, 1, 1,   // Tw Tz W* W b b* c cm cs d
    2, 6, 0, 0, 1, 1, 0, 1, 1, 4,   // d0 d1 f f* g gs h i j k
    2, 2, 0, 0, 4, 3, 1, -1, 0, -1, // l m n q re rg ri rl s sc
    -1, 1, 4, 1, 4,                 // scn sh v w y
};

// By graphics object, the operator categories ApplyPlacement acts on (a bit per
// category); for every other category it changes nothing and answers 0, which the
// dispatch then takes without the call: colour and state operators in a page
// description, most of any picture, need no placement work.
constexpr uint32_t Categories(std::initializer_list<int> categories)
{
    // Categories({2, 3, 4, 5, 7, 8}) gives 4 + 8 + 16 + 32 + 128 + 256 = 444. A category must be
    // below 32 to have a bit.
    uint32_t n = 0;
    for (int c : categories)
        n |= 1u << c;
    return n;
}
// Indexed by m_iGraphicsObject. A case added to ApplyPlacement takes effect only if its category
// also has its bit in the row of that object, as OnOperator does not make the call otherwise.
constexpr uint32_t kPlacementActs[8] = {
    Categories({2, 3, 4, 5, 7, 8}),                                // page description
    Categories({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15}), // path object
    Categories({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15}), // clipping path object
    Categories({1, 2, 3, 4, 5, 11, 12, 13}),                        // text object
    0, 0, 0, 0,
};

// 64 MiB of decoded data, also the bound when the size of the image is not known.
constexpr int64_t kMaxInlineImageBytes = int64_t(64) << 20;
constexpr int kPathCategory = 2;
constexpr int kPaintCategory = 3;
// Answer of ApplyPlacement for an operator to be dropped: OnOperator then returns 0 before the
// operand check, and no operator callback runs.
constexpr int kSkip = -2;

bool IsNumber(CContentOperand const& o)
{
    return o.m_iKind == CScanner::eTokenInteger || o.m_iKind == CScanner::eTokenReal;
}

// Whether the number holds under every limit CheckNumberValue applies (16 bits for its
// value, and for an integer its integer value too), so that no check is due.
bool WithinEveryLimit(CContentOperand const& o)
{
    // The unsigned sum tests both ends at once: -32767 gives 0 and 32767 gives 65534, while -32768
    // wraps to a huge number and fails. Integers need the second test because CheckNumberValue
    // looks at m_iValue as well.
    return std::fabs(o.m_dValue) <= 32767.0 &&
           (o.m_iKind != CScanner::eTokenInteger || static_cast<uint64_t>(o.m_iValue) + 32767u <= 65534u);
}

// Detaches the file's security handler for the life of the guard, so that strings of an
// inline-image dictionary are not decrypted.
class CDetachedHandler {
public:
    explicit CDetachedHandler(CFile* pFile) : m_pFile(pFile), m_pHandler(pFile ? pFile->DetachHandler() : nullptr)
    {
    }
    ~CDetachedHandler()
    {
        // Runs on every way out of the block, so the handler is back before the rest of the
        // content is parsed. A file that had no handler gets none.
        if (m_pFile && m_pHandler)
            m_pFile->AttachHandler(m_pHandler);
    }
    CDetachedHandler(CDetachedHandler const&) = delete;
    CDetachedHandler& operator=(CDetachedHandler const&) = delete;

private:
    CFile* m_pFile;
    CSecurityHandler* m_pHandler;
};

// The image data as the decoder consumes it: read byte by byte from the content's
// buffered input (so the content position follows exactly what was consumed) and kept
// in a cache for the callback.
class CInlineImageSource : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    CInlineImageSource(RUV::CBufferedInputStream* pInput, int64_t nPosition)
        : m_pInput(pInput), m_nStart(nPosition)
    {
    }
    // The bytes taken from the input so far, still encoded and in order. DoInlineImage hands them
    // to the callback as the image's stream.
    std::vector<unsigned char> m_cache;

protected:
    bool OnIsValid() const override { return RUV::IsObjectAddress(m_pInput.get()); }
    // Unknown, since the end of the data shows only as the decoder reads.
    int64_t OnGetLength() const override { return -1; }
    bool OnIsSeekable() const override { return false; }
    // A decoder that looks ahead and starts again reads the cached bytes once more.
    bool OnReset() override
    {
        // Goes back in the cache only; the content input stays where it is, and reading resumes
        // from it once the cache is used up.
        m_nPosition = 0;
        return true;
    }
    bool OnSkip(uint64_t nCount) override
    {
        unsigned char b;
        // Skips by reading, so that skipped bytes enter the cache too. Running out of input is a
        // failure unless the caller asked to skip to the end.
        for (uint64_t i = 0; i < nCount; ++i)
            if (OnRead(&b, 1) == 0)
                return nCount == kSkipToEnd;
        return true;
    }
    int64_t OnTell() const override { return m_nStart + static_cast<int64_t>(m_nPosition); }
    bool OnSeek(int64_t) override { return false; }
    // A larger value would invite a decoder to read ahead into the content behind the image.
    uint64_t OnGetPreferredBufferSize() const override { return 1; }
    uint64_t OnRead(unsigned char* p, uint64_t n) override
    {
        // Gives at most one byte per call whatever n is, so the input never moves past what the
        // decoder asked for.
        if (n == 0 || !m_pInput)
            return 0;
        // Only after a reset does the position lie inside the cache; these bytes must not be taken
        // from the input again.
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
    // Index of the next byte to give out, never above the cache's size.
    size_t m_nPosition = 0;
};

// The full key wins when both are present; the abbreviated one is asked only when the first gives
// no object.
CObjectPtr Entry(CObjectPtr const& pDict, char const* szLong, char const* szShort)
{
    CObjectPtr p = pDict->GetEntry(szLong);
    if (!RUV::IsObjectAddress(p.get()))
        p = pDict->GetEntry(szShort);
    return p;
}

} // namespace

// The colour of a colour operator, nCount components for the caller to fill. A fresh
// colour zeroes all 32 components (a string store at every rg or sc) for the one to four
// an operator has; the parser's own colour keeps its components past its count at zero,
// so only the components of the last colour are cleared. A colour callback that parses
// on this parser again gets a fresh colour, so the one it was given stays as it was.
class CContentParser::COperandColor {
public:
    COperandColor(CContentParser& parser, int nCount) : m_bInUse(parser.m_bOperandColorInUse)
    {
        // The shared colour is taken when a colour callback further up the call chain is still
        // using it. This object then works on its own colour and must not clear the flag, which
        // belongs to the outer one.
        if (m_bInUse) {
            m_pColor = &m_local.emplace();
            m_pColor->m_nCount = nCount;
            m_bOwner = false;
            return;
        }
        m_bInUse = true;
        CColor& c = parser.m_OperandColor;
        // Clears what the last colour had beyond the new count: a gray after a CMYK colour zeroes
        // components 1 to 3, and component 0 is then filled by the caller.
        for (int i = nCount; i < c.m_nCount && i < CColor::c_nMaxComponents; ++i)
            c.m_aComponents[i] = 0;
        c.m_nCount = nCount;
        m_pColor = &c;
    }
    ~COperandColor()
    {
        if (m_bOwner)
            m_bInUse = false;
    }
    COperandColor(COperandColor const&) = delete;
    COperandColor& operator=(COperandColor const&) = delete;

    CColor& Get() noexcept { return *m_pColor; }

private:
    // A reference to the parser's flag, so that nested uses on the same parser see each other.
    bool& m_bInUse;
    bool m_bOwner = true;
    std::optional<CColor> m_local;
    CColor* m_pColor = nullptr;
};

// Lets a decoder read its data to its end-of-data mark (or checksum) without going far
// into the content behind it: decoded bytes are read and dropped until the decoder ends,
// at most a bounded amount beyond what the image needs.
static void DrainDecoder(RUV::IBasicStream<unsigned char>* pDecoded)
{
    // At most 4096 reads of 4096 bytes, 16 MiB in all, and the bytes themselves are not used.
    unsigned char buffer[4096];
    for (int i = 0; i < 4096; ++i)
        if (pDecoded->Read(buffer, sizeof buffer) == 0)
            return;
}

// The decoded size of an inline image from its dictionary (abbreviated keys, the colour
// space resolved through the document); 0 when it cannot be told.
static int64_t InlineImageDataSize(CDocument* pDocument, CObjectPtr const& pImage)
{
    CImage image(pImage);
    image.SetDocument(pDocument);
    // Checked before the size is asked for, so an image without a usable width or height counts as
    // one of unknown size.
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return 0;
    return image.GetImageSize();
}

// Value of the operand nFromTop places below the top; 0 for anything that is not a number. The
// check may clip the operand in place, so the value is read after it.
double CContentParser::Num(int nFromTop)
{
    CContentOperand& o = Top(nFromTop);
    if (!IsNumber(o))
        return 0;
    if (m_bCheckNumbers && !WithinEveryLimit(o))
        CheckNumberValue(o);
    return o.m_dValue;
}

// Clips a number that is out of range and keeps m_iValue and m_dValue in step, since callers read
// either. The operand on the stack is changed, so a second look at it finds it within the limit
// and reports nothing more.
void CContentParser::CheckNumberValue(CContentOperand& o)
{
    // With the real limit on, integers have the 32-bit range to themselves: 40000 stays as it is
    // here, but without m_bPdfA1RealLimit it goes on to the next branch and becomes 32767.
    if (m_bPdfA1Limits && m_bPdfA1RealLimit && o.m_iKind == CScanner::eTokenInteger) {
        if (o.m_iValue > 2147483647LL || o.m_iValue < -2147483648LL) {
            int64_t const v = o.m_iValue < 0 ? -2147483648LL : 2147483647LL;
            o.m_iValue = v;
            o.m_dValue = static_cast<double>(v);
            if (AdmitsLevel(0x8000))
                ReportCode(kWarnInteger31);
        }
        return;
    }
    if (m_bPdfA1Limits) {
        // The small margin lets through a value that is above 32767 only by rounding. 40000.5
        // becomes 32767 in both fields.
        if (std::fabs(o.m_dValue) > 32767.00000001) {
            double const v = o.m_iValue < 0 || o.m_dValue < 0 ? -32767.0 : 32767.0;
            o.m_dValue = v;
            o.m_iValue = static_cast<int64_t>(v);
            if (AdmitsLevel(0x8000))
                ReportCode(kWarnNumber15);
        }
        return;
    }
    // Without the PDF/A-1 limits only the 32-bit range applies, to integers and reals alike.
    if (o.m_dValue > 2147483647.0 || o.m_dValue < -2147483648.0) {
        double const v = o.m_dValue < 0 ? -2147483648.0 : 2147483647.0;
        o.m_dValue = v;
        o.m_iValue = static_cast<int64_t>(v);
        if (AdmitsLevel(0x8000))
            ReportCode(kWarnNumber31);
    }
}

// Adds n units to the count shared by the whole parse. Only the call that takes the count past the
// bound reports the error; later calls just set the stop code and answer false again.
bool CContentParser::ChargeWork(int64_t n)
{
    if (!IsOverWorkBound()) {
        *m_pOperatorCount += n;
        if (!IsOverWorkBound())
            return true;
        RUV::IErrorContext::ReportError(
            this, new CError(kErrTooManyOperators, 0, "limit", static_cast<double>(*m_pOperatorLimit)));
    }
    m_nStopCode = kErrTooManyOperators;
    return false;
}

void CContentParser::ReportPlacement(TPDFErrorCode code, int k)
{
    // A graphics object outside the name table is reported as entry 0.
    int const iObject = m_iGraphicsObject >= 0 && m_iGraphicsObject < 7 ? m_iGraphicsObject : 0;
    // One counter per code, operator and object, each in its own bits: operator 60 in object 0
    // adds 0x3C00 below the code. Content that repeats one misplacement thus gets
    // c_nMaxPlacementReports reports of it, and other misplacements are still heard.
    uint64_t const key = static_cast<uint64_t>(code) << 32 | static_cast<uint64_t>(k) << 8 | static_cast<uint64_t>(iObject);
    if (++m_PlacementReports[key] > c_nMaxPlacementReports)
        return;
    RUV::IErrorContext::ReportError(
        this, new CError(code, 0, "op", CScanner::m_szOperator[k], "obj", m_szGraphicsObject[iObject]));
}

// Opens a text object for a text operator found outside one. If ImplicitEndText closed the last
// one, its line matrix is set again, so the text goes on where it was interrupted. The matrix is
// used up by this and serves once.
void CContentParser::ImplicitBeginText()
{
    ReportCode(kErrBeginTextMissing);
    OnBeginText();
    if (m_bTextMatrixSaved) {
        // A copy, because OnTextMatrix takes a reference it may write through.
        CTransformMatrix m = m_SavedTextLineMatrix;
        OnTextMatrix(m);
        m_bTextMatrixSaved = false;
    }
    m_iGraphicsObject = eTextObject;
}

// Closes the text object for an operator that cannot stand in it. The line matrix is saved before
// OnEndText, while the state still belongs to the text, and ImplicitBeginText takes it up if text
// follows without a BT.
void CContentParser::ImplicitEndText()
{
    ReportCode(kErrEndTextMissing);
    m_SavedTextLineMatrix = m_GraphicsState.m_lineMatrix;
    m_bTextMatrixSaved = true;
    OnEndText();
    m_iGraphicsObject = ePageDescription;
}

// Moves the state machine for operator k of category cat and repairs misplaced operators, by
// callbacks of its own where something is lacking. Answers 0 when the operator is to be carried
// out and kSkip when it is to be dropped. m_bPathOpen must still tell how things stood before this
// operator.
int CContentParser::ApplyPlacement(int k, int cat)
{
    // Asked only where it decides something: the hot operators never need it.
    auto const bStrict = [this] {
        return m_pFile && m_pFile->GetValidateCompliance().GetCompliance() != 0 && m_pFile->GetValidationChecks();
    };
    switch (m_iGraphicsObject) {
    case ePageDescription:
        switch (cat) {
        case kPathCategory:
            // A path begun inside a text object stays open after ET; its next segment is reported
            // and the path goes on.
            if (m_bPathOpen) {
                ReportPlacement(kErrNotAllowed, k);
            } else if (k == oph) {
                // There is no subpath to close, so the operator goes without a path being started.
                ReportCode(kWarnPathStartMissing);
                return kSkip;
            } else if (k != opm && k != opre) {
                ReportCode(kErrPathStartMissing);
                // A segment without a start begins at the origin: "10 10 l" alone gives a line
                // from 0 0 to 10 10.
                OnMove(0, 0);
                m_dCurrentX = m_dCurrentY = 0;
            }
            m_iGraphicsObject = ePathObject;
            return 0;
        case kPaintCategory:
            if (m_bPathOpen) {
                ReportPlacement(kErrNotAllowed, k);
                return 0;
            }
            // Nothing to paint. The warning is optional, the drop is not.
            if (AdmitsWarnings())
                ReportCode(kWarnEmptyPath);
            return kSkip;
        case 4:
            if (bStrict())
                ReportPlacement(kStrictNotAllowed, k);
            return 0;
        case 5:
            // An explicit BT or ET ends the interrupted text, so its matrix must not come back at
            // a later implicit begin.
            m_bTextMatrixSaved = false;
            if (k == opET) {
                ReportPlacement(kWarnNotAllowed, k);
                return kSkip;
            }
            m_iGraphicsObject = eTextObject;
            return 0;
        case 7:
        case 8:
            ImplicitBeginText();
            return 0;
        default:
            return 0;
        }
    case ePathObject:
    case eClippingPathObject:
        switch (cat) {
        case 0:
        case 1:
        case 6:
        case 9:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            if (AdmitsWarnings())
                ReportCode(kInfoPathNotPainted);
            return 0;
        case kPathCategory:
            if (m_iGraphicsObject == eClippingPathObject && bStrict())
                ReportPlacement(kStrictNotAllowed, k);
            return 0;
        case kPaintCategory:
            m_iGraphicsObject = ePageDescription;
            return 0;
        case 4:
            // The path stays open here: the clip operator only marks it, and the painting operator
            // that follows ends it.
            m_iGraphicsObject = eClippingPathObject;
            return 0;
        case 5:
            m_bTextMatrixSaved = false;
            if (k == opET) {
                ReportPlacement(kWarnNotAllowed, k);
                return kSkip;
            }
            m_iGraphicsObject = eTextObject;
            return 0;
        case 7:
        case 8:
            ImplicitBeginText();
            return 0;
        default:
            return 0;
        }
    case eTextObject:
        switch (cat) {
        case 1:
            if (k == opQ) {
                // A Q without a saved state, or one whose q stands in the same text object, gets a
                // warning. It is an error when it goes back to a state saved outside this text
                // object. Either way the Q is carried out.
                bool const bSaved = !m_GraphicsStateStack.empty() || m_nUnstoredSaves > 0;
                bool const bSame = m_nUnstoredSaves > 0 ||
                                   (!m_GraphicsStateStack.empty() &&
                                    m_GraphicsStateStack.back().m_iTextObject == m_GraphicsState.m_iTextObject);
                ReportPlacement(!bSaved || bSame ? kWarnNotAllowed : kErrNotAllowed, k);
            } else {
                ReportPlacement(kWarnNotAllowed, k);
            }
            return 0;
        case kPathCategory:
            ReportPlacement(kErrNotAllowed, k);
            // The path is built although the text object stays current; only a lacking start is
            // supplied, and a close without a path is dropped.
            if (!m_bPathOpen && k != opm && k != opre) {
                ReportCode(kErrPathStartMissing);
                if (k == oph)
                    return kSkip;
                OnMove(0, 0);
                m_dCurrentX = m_dCurrentY = 0;
            }
            return 0;
        case kPaintCategory:
            // An open path can be painted only outside text, so the text object is ended first and
            // the painting then runs as usual.
            if (m_bPathOpen) {
                ImplicitEndText();
                return 0;
            }
            ReportPlacement(kErrNotAllowed, k);
            return kSkip;
        case 4:
            if (bStrict())
                ReportPlacement(kStrictNotAllowed, k);
            return 0;
        case 5:
            // A second BT does not nest. It has the effect it would have on the text matrix, a
            // reset to identity, and no second OnBeginText is made.
            if (k == opBT) {
                ReportPlacement(kWarnNotAllowed, k);
                CTransformMatrix m = CTransformMatrix::Identity;
                OnTextMatrix(m);
                return kSkip;
            }
            m_iGraphicsObject = ePageDescription;
            return 0;
        case 11:
        case 12:
        case 13:
            ImplicitEndText();
            return 0;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Carries out one operator with the operands on the stack and returns how many of them are done
// with. Faults in the content are reported and parsing goes on; only the work bound gives -1.
int CContentParser::OnOperator(CScanner::TToken token)
{
    int const k = token - CScanner::eTokenFirstOperator;
    // Past the bound of the whole parse (forms included) the parse stops, so that
    // content whose forms repaint each other cannot run away. Below the bound one unit
    // more cannot pass it: the count is only incremented.
    if (int64_t& nCount = *m_pOperatorCount; nCount < *m_pOperatorLimit)
        ++nCount;
    else if (!ChargeWork(1))
        return -1;
    // opI and oprl have an index but no meaning as operators, so they are treated like unknown
    // ones and take all operands with them. The unsigned comparison also catches a negative k.
    if (static_cast<unsigned>(k) >= static_cast<unsigned>(CScanner::kOperatorCount) || k == opI || k == oprl) {
        ReportCode(kErrInvalidOperator);
        return RemoveAll();
    }
    int const cat = m_iCategory[k];
    uint32_t const iObject = static_cast<uint32_t>(m_iGraphicsObject);
    if (iObject >= 8 || (kPlacementActs[iObject] >> cat & 1u)) {
        // The moves of a well-formed picture, as ApplyPlacement makes them, without the
        // call: m or re opens a path, path operators go on in it, painting closes it.
        if (iObject == static_cast<uint32_t>(ePathObject) && (cat == kPathCategory || cat == kPaintCategory)) {
            if (cat == kPaintCategory)
                m_iGraphicsObject = ePageDescription;
        } else if (iObject == static_cast<uint32_t>(ePageDescription) && cat == kPathCategory && !m_bPathOpen &&
                   (k == opre || k == opm)) {
            m_iGraphicsObject = ePathObject;
        } else if (ApplyPlacement(k, cat) == kSkip) {
            return 0;
        }
    }
    // Only now, because the placement above decides by the former value: set earlier, a lone "l"
    // would pass for part of an open path and get no start.
    if (cat == kPathCategory)
        m_bPathOpen = true;
    else if (cat == kPaintCategory)
        m_bPathOpen = false;

    // Entries of 0 and -1 are not checked here; operators with a varying count, such as SC, do it
    // in their own helper.
    int const nNeeds = kNeeds[k];
    if (nNeeds > 0 && m_nOperands < nNeeds) {
        // Path construction leaves a degenerate element at the current point.
        switch (k) {
        // The path counts as open by now, so the callbacks must see an element for it. The current
        // point does not change, and the operands that were there are removed.
        case opm:
            OnMove(m_dCurrentX, m_dCurrentY);
            break;
        case opl:
            OnLine(m_dCurrentX, m_dCurrentY);
            break;
        case opc:
        case opv:
        case opy:
            OnCurve(m_dCurrentX, m_dCurrentY, m_dCurrentX, m_dCurrentY, m_dCurrentX, m_dCurrentY);
            break;
        case opre:
            OnRectangle(m_dCurrentX, m_dCurrentY, 0, 0);
            break;
        default:
            break;
        }
        ReportCode(kErrOperandCount);
        return RemoveAll();
    }

    switch (k) {
    case opQuote:
    case opDoubleQuote: {
        if (Top().m_iKind != CScanner::eTokenString) {
            ReportCode(kErrNotString);
            return nNeeds;
        }
        // The operands are word spacing, character spacing and string, so the spacings lie 2 and 1
        // below the top. Both must be set before the string is shown.
        if (k == opDoubleQuote) {
            OnWordSpacing(Num(2));
            OnCharacterSpacing(Num(1));
        }
        OnMoveToNextLine(0, m_GraphicsState.m_dLeading);
        return DoShowText(nNeeds);
    }
    case opB:
    case opBStar:
        OnFillMode(k == opBStar);
        return DoPaint(k);
    case opBDC:
        return DoMarkedContent(true);
    case opDP:
        return DoMarkedContent(false);
    case opBI:
        return DoInlineImage();
    case opBMC:
    case opMP:
        if (Top().m_iKind != CScanner::eTokenName) {
            ReportCode(kErrNotName);
            return 1;
        }
        if (k == opBMC)
            OnBeginMarkedContent(Top().m_Name.c_str(), nullptr, 0);
        else
            OnDesignateMarkedContentPoint(Top().m_Name.c_str(), nullptr, 0);
        return 1;
    case opBT:
        OnBeginText();
        return 0;
    case opBX: {
        // While validating for PDF/A, BX does not switch the compatibility flag on.
        bool const bPDFA = m_pFile && m_pFile->GetValidateCompliance().IsPDFA();
        m_bCompatibility = !bPDFA;
        return 0;
    }
    case opEX:
        m_bCompatibility = false;
        return 0;
    case opCS:
    case opcs:
    case opDo:
    case opgs:
    case opri:
    case opsh: {
        if (Top().m_iKind != CScanner::eTokenName) {
            ReportCode(kErrNotName);
            return 1;
        }
        char const* sz = Top().m_Name.c_str();
        switch (k) {
        case opCS:
            OnStrokeColorSpace(sz);
            break;
        case opcs:
            OnFillColorSpace(sz);
            break;
        case opDo:
            // Hiding stops painting only. The colour space, gs and ri callbacks run in hidden
            // content too, as visible content after it relies on that state.
            if (IsVisible())
                OnInvokeXObject(sz);
            break;
        case opgs:
            OnGraphicsStateParameters(sz);
            break;
        case opri:
            OnRenderingIntent(sz);
            break;
        default:
            if (IsVisible()) {
                OnFillWithShading(sz);
                m_bNothingPainted = false;
            }
            break;
        }
        return 1;
    }
    case opEI:
    case opID:
        // DoInlineImage consumes the ID and EI of a proper inline image itself, so one that
        // arrives here stands alone.
        ReportCode(kErrInvalidOperator);
        return 0;
    case opEMC:
        OnEndMarkedContent();
        return 0;
    case opET:
        OnEndText();
        return 0;
    case opF:
    case opf:
    case opfStar:
        OnFillMode(k == opfStar);
        return DoPaint(k);
    case opG:
    case opg: {
        // Must live until the callback returns, since it marks the parser's colour as in use.
        COperandColor operand(*this, 1);
        CColor& color = operand.Get();
        color.m_aComponents[0] = Num(0);
        if (k == opG) {
            OnStrokeColorSpace("DeviceGray");
            OnStrokeColor(color, nullptr);
        } else {
            OnFillColorSpace("DeviceGray");
            OnFillColor(color, nullptr);
        }
        return 1;
    }
    case opRG:
    case oprg:
    case opK:
    case opk: {
        int const n = nNeeds;
        COperandColor operand(*this, n);
        CColor& color = operand.Get();
        // The first component lies deepest: for "0.1 0.2 0.3 rg" n is 3, and component 0 is
        // Num(2), which is 0.1.
        for (int i = 0; i < n; ++i)
            color.m_aComponents[i] = Num(n - 1 - i);
        bool const bStroke = k == opRG || k == opK;
        char const* szSpace = n == 3 ? "DeviceRGB" : "DeviceCMYK";
        // The device space is announced before the colour, so that the colour is taken in the new
        // space.
        if (bStroke) {
            OnStrokeColorSpace(szSpace);
            OnStrokeColor(color, nullptr);
        } else {
            OnFillColorSpace(szSpace);
            OnFillColor(color, nullptr);
        }
        return n;
    }
    case opJ:
    case opj:
    case opTr: {
        // Values out of range leave the state as it was: "3 J" is reported and no callback
        // follows, while "3 Tr" is valid.
        int64_t const v = Top().m_iValue;
        int64_t const nMax = k == opTr ? 7 : 2;
        if (!IsNumber(Top()) || v < 0 || v > nMax) {
            ReportValue(kErrRange, IsNumber(Top()) ? static_cast<double>(v) : 0.0);
            return 1;
        }
        if (k == opJ)
            OnLineCap(static_cast<int>(v));
        else if (k == opj)
            OnLineJoin(static_cast<int>(v));
        else
            OnTextRenderingMode(static_cast<int>(v));
        return 1;
    }
    case opM:
    case opw: {
        // Read without Num, so that a negative value is reported as it was written. Only a value
        // that is kept goes through the number check.
        double x = IsNumber(Top()) ? Top().m_dValue : 0;
        if (x < 0) {
            ReportValue(kErrRange, x);
            x = 0;
        } else {
            x = Num(0);
        }
        if (k == opM)
            OnMiterLimit(x);
        else
            OnLineWidth(x);
        return 1;
    }
    case opi: {
        double x = IsNumber(Top()) ? Top().m_dValue : 0;
        // Written as a negated test so that a value that is not a number also ends up as 0. 150
        // becomes 100 and -3 becomes 0. Num is not needed, as no limit is below 100.
        if (!(x >= 0 && x <= 100)) {
            ReportValue(kErrRange, x);
            x = x > 100 ? 100 : 0;
        }
        OnFlatnessTolerance(x);
        return 1;
    }
    case opQ:
        OnRestore();
        return 0;
    case opq:
        OnSave();
        return 0;
    case opS:
    case ops:
        if (k == ops)
            OnClosePath();
        return DoPaint(k);
    case opb:
    case opbStar:
        // The close has to come before the painting, which ends the path.
        OnClosePath();
        OnFillMode(k == opbStar);
        return DoPaint(k);
    case opn:
        OnEndPath();
        return 0;
    case opSC:
    case opsc:
        return DoColorComponents(k, k == opSC, false);
    case opSCN:
    case opscn:
        return DoColorComponents(k, k == opSCN, true);
    case opTStar:
        OnMoveToNextLine(0, m_GraphicsState.m_dLeading);
        return 0;
    case opTD: {
        double const tx = Num(1);
        double const ty = Num(0);
        // "0 -14 TD" sets a leading of 14 and then moves by 0 -14.
        OnTextLeading(-ty);
        OnMoveToNextLine(tx, ty);
        return 2;
    }
    case opTd:
        OnMoveToNextLine(Num(1), Num(0));
        return 2;
    case opTJ:
        return DoShowTextWithAdjustment();
    case opTL:
        OnTextLeading(Num(0));
        return 1;
    case opTc:
        OnCharacterSpacing(Num(0));
        return 1;
    case opTf: {
        if (Top(1).m_iKind != CScanner::eTokenName) {
            ReportCode(kErrNotName);
            return 2;
        }
        OnFont(Top(1).m_Name.c_str(), Num(0));
        return 2;
    }
    case opTj:
        if (Top().m_iKind != CScanner::eTokenString) {
            ReportCode(kErrNotString);
            return 1;
        }
        return DoShowText(1);
    case opTm:
    case opcm: {
        // The operands a to f lie from 5 below the top up to the top itself.
        CTransformMatrix m(Num(5), Num(4), Num(3), Num(2), Num(1), Num(0));
        if (k == opTm)
            OnTextMatrix(m);
        else
            OnCTM(m);
        return 6;
    }
    case opTs:
        OnTextRise(Num(0));
        return 1;
    case opTw:
        OnWordSpacing(Num(0));
        return 1;
    case opTz:
        // The callback takes a fraction: "80 Tz" passes 0.8.
        OnHorizontalScaling(Num(0) / 100.0);
        return 1;
    case opWStar:
    case opW:
        // The rule is set before the clip that uses it.
        OnClipPathFillMode(k == opWStar);
        OnIntersectClipping();
        return 0;
    case opc: {
        double const x1 = Num(5), y1 = Num(4), x2 = Num(3), y2 = Num(2), x3 = Num(1), y3 = Num(0);
        OnCurve(x1, y1, x2, y2, x3, y3);
        m_dCurrentX = x3;
        m_dCurrentY = y3;
        return 6;
    }
    case opv: {
        double const x2 = Num(3), y2 = Num(2), x3 = Num(1), y3 = Num(0);
        // The first control point of "v" is the current point, which is why every path operator
        // has to keep m_dCurrentX and m_dCurrentY up to date.
        OnCurve(m_dCurrentX, m_dCurrentY, x2, y2, x3, y3);
        m_dCurrentX = x3;
        m_dCurrentY = y3;
        return 4;
    }
    case opy: {
        double const x1 = Num(3), y1 = Num(2), x3 = Num(1), y3 = Num(0);
        // For "y" the second control point is the end point, so it is passed twice.
        OnCurve(x1, y1, x3, y3, x3, y3);
        m_dCurrentX = x3;
        m_dCurrentY = y3;
        return 4;
    }
    case opl:
    case opm: {
        double const x = Num(1), y = Num(0);
        if (k == opl)
            OnLine(x, y);
        else
            OnMove(x, y);
        m_dCurrentX = x;
        m_dCurrentY = y;
        return 2;
    }
    case opre: {
        double const x = Num(3), y = Num(2), w = Num(1), h = Num(0);
        OnRectangle(x, y, w, h);
        // The current point after a rectangle is its corner, not the far end.
        m_dCurrentX = x;
        m_dCurrentY = y;
        return 4;
    }
    case opd:
        return DoDash();
    case opd0:
        OnGlyphWidth(Num(1), Num(0));
        return 2;
    case opd1: {
        // Set before the callback, so that it already sees the glyph as uncoloured.
        m_GraphicsState.m_bUncolored = true;
        double const a = Num(5), b = Num(4), c = Num(3), d = Num(2), e = Num(1), f = Num(0);
        OnBoundingBox(a, b, c, d, e, f);
        return 6;
    }
    case oph:
        OnClosePath();
        return 0;
    default:
        ReportCode(kErrInvalidOperator);
        return RemoveAll();
    }
}

// Ends the current path for every painting operator but "n". The caller has set the fill rule and
// closed the path where the operator asks for it. No operands are taken.
int CContentParser::DoPaint(int k)
{
    // Hidden content drops its path instead of painting it.
    if (!IsVisible()) {
        OnEndPath();
        return 0;
    }
    switch (k) {
    case opS:
    case ops:
        OnStroke();
        break;
    case opF:
    case opf:
    case opfStar:
        OnFill();
        break;
    default:
        OnStrokeAndFill();
        break;
    }
    m_bNothingPainted = false;
    return 0;
}

// Shows the string on top of the stack and returns nPops, which differs between Tj, ' and ".
// Without a font, with size 0, or with an empty or hidden string there is no callback, but the
// operands are removed all the same.
int CContentParser::DoShowText(int nPops)
{
    CContentOperand& s = Top();
    if (m_GraphicsState.m_pFont && m_GraphicsState.m_dFontSize != 0 && s.m_String.GetLength() > 0 && IsVisible()) {
        OnShowText(s.m_String);
        m_bNothingPainted = false;
    }
    return nPops;
}

int CContentParser::DoShowTextWithAdjustment()
{
    CContentOperand& top = Top();
    if (top.m_iKind != CScanner::eTokenArrayEnd) {
        ReportCode(kErrNotArray);
        return 1;
    }
    // The count in the closing token includes both brackets: for "[(a) -120 (b)]" it is 5, which
    // leaves 3 elements.
    int64_t nElements = top.m_iValue - 2;
    if (nElements <= 0 || !m_GraphicsState.m_pFont || m_GraphicsState.m_dFontSize == 0 || !IsVisible())
        return 1;
    // The stack may hold fewer entries than the array claims. The count is cut to what lies below
    // the closing token, so that pFirst cannot point before the stack: 3 operands and 5 claimed
    // elements leave 2, from index 0.
    if (m_nOperands <= nElements) {
        ReportValue(kErrRange, static_cast<double>(nElements));
        nElements = m_nOperands - 1;
        if (nElements <= 0)
            return 1;
    }
    CContentOperand* pFirst = &m_aOperands[m_nOperands - 1 - nElements];
    if (m_bCheckNumbers)
        for (int64_t i = 0; i < nElements; ++i)
            if (IsNumber(pFirst[i]))
                CheckNumberValue(pFirst[i]);
    OnShowTextWithAdjustment(pFirst, static_cast<int>(nElements));
    m_bNothingPainted = false;
    return 1;
}

int CContentParser::DoDash()
{
    // A lone operand is taken as the phase of an empty pattern.
    if (m_nOperands == 1) {
        OnDashPattern(nullptr, 0, Num(0));
        return 1;
    }
    CContentOperand& arr = Top(1);
    if (arr.m_iKind != CScanner::eTokenArrayEnd) {
        ReportCode(kErrNotArray);
        return 2;
    }
    int64_t const m = arr.m_iValue - 2;
    // Must come before the loop, as the buffer has c_nMaxDash places.
    if (m > CGraphicsState::c_nMaxDash) {
        ReportValue(kErrRange, static_cast<double>(m));
        return 2;
    }
    double const dPhase = Num(0);
    double buffer[CGraphicsState::c_nMaxDash] = {};
    int n = 0;
    // For "[3 2] 0 d" the stack has 5 entries and m is 2, so the first value is at index 1, behind
    // the opening bracket. The loop's second condition skips indexes before the stack.
    int64_t const first = m_nOperands - 2 - m;
    for (int64_t i = 0; i < m && first + i >= 0; ++i) {
        CContentOperand& e = m_aOperands[first + i];
        if (m_bCheckNumbers && IsNumber(e))
            CheckNumberValue(e);
        // An element that is not a number counts as 0, so the others keep their places.
        buffer[n++] = IsNumber(e) ? e.m_dValue : 0;
    }
    OnDashPattern(buffer, n, dPhase);
    return 2;
}

// Handles BDC (bBegin) and DP, whose properties are either a dictionary written in place or a
// name. Both forms take 2 operands off, as a dictionary counts as one however many entries it has.
int CContentParser::DoMarkedContent(bool bBegin)
{
    CContentOperand& top = Top();
    if (top.m_iKind == CScanner::eTokenDictEnd) {
        // Here the count keeps both delimiters: for "/Span << /MCID 3 >>" n is 4 with 5 entries on
        // the stack, so the tag is at index 0 and the callback gets the 4 entries from index 1.
        int64_t const n = top.m_iValue;
        if (n + 1 > m_nOperands)
            return 2;
        CContentOperand& tag = m_aOperands[m_nOperands - 1 - n];
        if (tag.m_iKind != CScanner::eTokenName) {
            ReportCode(kErrNotName);
            return 2;
        }
        if (n <= 0)
            return 2;
        CContentOperand* pDict = &m_aOperands[m_nOperands - n];
        if (bBegin)
            OnBeginMarkedContent(tag.m_Name.c_str(), pDict, static_cast<int>(n));
        else
            OnDesignateMarkedContentPoint(tag.m_Name.c_str(), pDict, static_cast<int>(n));
        return 2;
    }
    if (top.m_iKind == CScanner::eTokenName) {
        CContentOperand& tag = Top(1);
        if (tag.m_iKind != CScanner::eTokenName) {
            ReportCode(kErrNotName);
            return 2;
        }
        if (bBegin)
            OnBeginMarkedContent(tag.m_Name.c_str(), &top, 1);
        else
            OnDesignateMarkedContentPoint(tag.m_Name.c_str(), &top, 1);
        return 2;
    }
    ReportCode(kErrNotDictionary);
    ReportCode(kErrNotName);
    return 2;
}

CColorSpace* CContentParser::GetOperandColorSpace(bool bStroke)
{
    return bStroke ? m_GraphicsState.m_pStrokeColorSpace : m_GraphicsState.m_pFillColorSpace;
}

// Serves SC, sc, SCN and scn. The number of operands is that of the current colour space, so
// without a space nothing can be told and all operands go.
int CContentParser::DoColorComponents(int /*k*/, bool bStroke, bool bPattern)
{
    PDF::CColorSpace* pSpace = GetOperandColorSpace(bStroke);
    if (!pSpace) {
        ReportCode(kErrOperandCount);
        return RemoveAll();
    }
    int const n = pSpace->GetComponentsPerPixel();
    // Keeps every index into the colour's 32 components within bounds.
    if (n > 31 || n < 0) {
        ReportCode(kErrOperandCount);
        return RemoveAll();
    }
    char const* szPattern = nullptr;
    int nPops = n;
    // The components' distance from the top: 1 past a pattern name.
    int nFirst = 0;
    int nCount = n;
    if (bPattern && m_nOperands > 0 && Top().m_iKind == CScanner::eTokenName) {
        szPattern = Top().m_Name.c_str();
        CObjectPtr const pPattern =
            m_pContext ? m_pContext->m_Resources.GetPattern(m_pDocument, szPattern) : CObjectPtr();
        // Paint type 2 is an uncoloured tiling pattern, whose colour stands below its name: for
        // "0.1 0.2 0.3 /P1 scn" component 0 is Num(3), and 4 operands are removed. Other patterns
        // bring their own colour, so only the name is taken and the colour has no components.
        if (RUV::IsObjectAddress(pPattern.get()) && pPattern->GetEntry("PaintType")->GetIntegerValue() == 2) {
            if (m_nOperands < n + 1) {
                ReportCode(kErrOperandCount);
                return RemoveAll();
            }
            nFirst = 1;
            nPops = n + 1;
        } else {
            nCount = 0;
            nPops = 1;
        }
    } else if (m_nOperands < n) {
        ReportCode(kErrOperandCount);
        return RemoveAll();
    }
    COperandColor operand(*this, nCount);
    CColor& color = operand.Get();
    for (int i = 0; i < nCount; ++i)
        color.m_aComponents[i] = Num(nCount - 1 - i + nFirst);
    if (bStroke)
        OnStrokeColor(color, szPattern);
    else
        OnFillColor(color, szPattern);
    return nPops;
}

// Reads a whole inline image from BI to EI. The data has no stated length, so the image is decoded
// just to find where it ends, and the raw bytes used on the way become the stream for the
// callback. Success returns 0, as nothing of the image was put on the operand stack.
int CContentParser::DoInlineImage()
{
    CScanner* pScanner = m_pScanner;
    RUV::CBufferedInputStream* pInput = GetInput();
    if (!pScanner || !pInput)
        return RemoveAll();
    pScanner->GetToken();
    CObjectPtr pImage(new CIndirectObject(CIndirectObject::eSpecialInlineImage, m_pFile, pScanner->GetTokenPosition()));
    CObjectPtr pDict(new CDictionaryObject());
    {
        CDetachedHandler detached(m_pFile);
        int nKeys = 0;
        // The bound on keys ends the loop for an endless dictionary, and the test for ID below
        // then rejects it.
        while (pScanner->GetTokenKind() == CScanner::eTokenName && nKeys++ < 4096) {
            CName key(pScanner->GetText());
            pScanner->GetToken();
            CObjectPtr const pValue = ParseValue();
            // A key without a usable value is left out. If the scanner now stands on a name, that
            // is taken as the next key; anything else ends the dictionary.
            if (RUV::IsObjectAddress(pValue.get()))
                pDict->AddEntry(key.c_str(), pValue);
            else if (pScanner->GetTokenKind() != CScanner::eTokenName)
                break;
        }
    }
    if (pScanner->GetTokenKind() != static_cast<CScanner::TToken>(static_cast<int>(CScanner::eTokenFirstOperator) + opID)) {
        ReportCode(kErrOperandCount);
        return RemoveAll();
    }
    static_cast<CIndirectObject*>(pImage.get())->SetLoadedValue(pDict);
    int64_t const nStart = pScanner->ScanToStartOfImage();
    // Starts at the first data byte, so the scanner must have moved past ID before the source
    // reads from the same input.
    RUV::CObjectPtr<CInlineImageSource> pSource(new CInlineImageSource(pInput, nStart));
    static_cast<CIndirectObject*>(pImage.get())->SetLoadedStreamObject(CObjectPtr(new CStreamObject(pSource.get())));
    CByteStreamPtr pDecoded = pImage->GetDecodedStream();
    if (!pDecoded.IsValid()) {
        RUV_LOG_ERROR("Error decoding inline image");
        ReportCode(kErrOperandCount);
        return RemoveAll();
    }
    bool const bFiltered = RUV::IsObjectAddress(Entry(pDict, "Filter", "F").get());
    if (IsVisible()) {
        // The size depends on the colour space, so CS is replaced for a while by the object it
        // names. pFormer keeps the original value to put back, and a full ColorSpace key is moved
        // to CS first.
        CObjectPtr pFormer = pDict->GetEntry("CS");
        if (!RUV::IsObjectAddress(pFormer.get())) {
            pFormer = pDict->GetEntry("ColorSpace");
            if (RUV::IsObjectAddress(pFormer.get())) {
                pDict->AddEntry("CS", pFormer);
                pDict->DeleteEntry("ColorSpace");
            }
        }
        if (pFormer->IsName() && m_pContext) {
            CObjectPtr const pResource = m_pContext->m_Resources.GetResource("ColorSpace", pFormer->GetName());
            // A name without a resource, such as that of a device space, stays in place for the
            // image to interpret.
            if (RUV::IsObjectAddress(pResource.get()))
                pDict->AddEntry("CS", pResource);
        }
        int64_t const s = InlineImageDataSize(m_pDocument, pDict);
        // A small encoded image can claim (and decode to) any size: the decoded bytes
        // read are bounded, so that hostile content cannot keep the parser busy.
        int64_t const nLimit = s > 0 ? std::min<int64_t>(s, kMaxInlineImageBytes) : kMaxInlineImageBytes;
        int64_t nRead = 0;
        // Between 1 and 65536 bytes, whatever the decoder prefers, so that the loop can move on
        // and the buffer stays small.
        uint64_t const nChunk = std::max<uint64_t>(1, std::min<uint64_t>(pDecoded->GetPreferredBufferSize(), 65536));
        std::vector<unsigned char> chunk(nChunk);
        for (;;) {
            uint64_t n = nChunk;
            // The last read is cut to the limit: with s at 15000 and full chunks of 4096, the
            // fourth read asks for 2712 and the loop then ends.
            if (static_cast<uint64_t>(nLimit - nRead) < n)
                n = static_cast<uint64_t>(nLimit - nRead);
            if (n == 0)
                break;
            // Without filters and without a known size the data cannot be told from the
            // content that follows: nothing is read.
            if (s == 0 && !bFiltered)
                break;
            uint64_t const got = pDecoded->Read(chunk.data(), n);
            if (got == 0)
                break;
            nRead += static_cast<int64_t>(got);
        }
        // Having all the pixels does not mean the decoder has read its end mark. Bytes left over
        // would stand before EI and be taken for content.
        if (bFiltered && s > 0)
            DrainDecoder(pDecoded.get());
        // The callback gets the dictionary with the name as written, which a copier needs in order
        // to write the image again.
        if (RUV::IsObjectAddress(pFormer.get()))
            pDict->AddEntry("CS", pFormer);
        if (nRead < s)
            RUV::IErrorContext::ReportError(this, new CError(kErrImageLength, 0, "l1", static_cast<long long>(s), "l2",
                                                             static_cast<long long>(nRead)));
        // The decoder has used up the source, so the image gets a new stream over the raw bytes.
        // When none were read there is no image to report.
        if (!pSource->m_cache.empty()) {
            RUV::CObjectPtr<RUV::CMemoryStream> pCache(
                new RUV::CMemoryStream(pSource->m_cache.data(), static_cast<unsigned long>(pSource->m_cache.size())));
            static_cast<CIndirectObject*>(pImage.get())
                ->SetLoadedStreamObject(CObjectPtr(new CStreamObject(pCache.get())));
            m_bNothingPainted = false;
            OnInlineImage(pImage);
        }
    } else {
        // Hidden images still have to be passed over, or their data would be parsed as operators.
        // There is no callback.
        if (bFiltered) {
            DrainDecoder(pDecoded.get());
        } else {
            int64_t const s = InlineImageDataSize(m_pDocument, pDict);
            if (s > 0)
                pDecoded->Skip(static_cast<uint64_t>(s));
        }
    }
    // From here on the scanner reads the input again, so the decoder is let go first.
    pDecoded = CByteStreamPtr();
    CScanner::CScannerState state;
    // Saved before the look at EI, so that a failed look can be taken back and the search for the
    // end of the image starts right behind the decoded data.
    pScanner->Save(state);
    pScanner->GetToken();
    int const ei = static_cast<int>(CScanner::eTokenFirstOperator) + opEI;
    if (pScanner->GetTokenKind() == ei)
        return 0;
    RUV_LOG_ERROR("Error with inline image");
    pScanner->Restore(state);
    pScanner->ScanToEndOfImage();
    pScanner->GetToken();
    if (pScanner->GetTokenKind() == ei)
        return 0;
    // No EI was found even by searching, so the operator is given up with whatever is on the
    // stack.
    ReportCode(kErrOperandCount);
    return RemoveAll();
}

} // namespace PDF
