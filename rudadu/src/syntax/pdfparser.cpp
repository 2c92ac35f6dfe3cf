/*
 * Turns the scanner's tokens into PDF objects and reads the frame around them: header, startxref,
 * trailers and cross-reference tables. Values are read by recursive descent with one token of
 * lookahead: a value starts at the current token, and the token behind it is current afterwards.
 * References are resolved through the file while a value is being read. The methods share one
 * scanner and its input position, so code that resolves an object in between has to seek again
 * afterwards. Damage is reported as coded errors, and reading goes on where something usable is
 * left.
 */
#include <rudadu/syntax/pdfparser.h>

#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfsecurityhandler.h>
#include <rudadu/syntax/pdfstreamobject.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvcompoundstream.h>
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <typeinfo>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errSeek = 0x80410103u;
constexpr TPDFErrorCode c_errHeader = 0x80410104u;
constexpr TPDFErrorCode c_warnHeaderVersion = 0x00410106u;
constexpr TPDFErrorCode c_errNoEOF = 0x80410108u;
constexpr TPDFErrorCode c_errStartXRef = 0x8041010Au;
constexpr TPDFErrorCode c_errXRef = 0x8041010Bu;
constexpr TPDFErrorCode c_errObjNumber = 0x80410301u;
constexpr TPDFErrorCode c_errGenNumber = 0x80410302u;
constexpr TPDFErrorCode c_errIdentity = 0x80410303u;
constexpr TPDFErrorCode c_errObjKeyword = 0x80410304u;
constexpr TPDFErrorCode c_errLength = 0x80410306u;
constexpr TPDFErrorCode c_errEndStream = 0x80410307u;
constexpr TPDFErrorCode c_errEndObj = 0x80410308u;
constexpr TPDFErrorCode c_infoEmpty = 0x00410305u;
constexpr TPDFErrorCode c_warnOffset = 0x00418309u;
constexpr TPDFErrorCode c_warnCorrupt = 0x00418114u;
constexpr TPDFErrorCode c_warnXRefFields = 0x0041810Du;
constexpr TPDFErrorCode c_warnArraySize = 0x00418310u;
constexpr TPDFErrorCode c_warnDictSize = 0x00418313u;
constexpr TPDFErrorCode c_warnRealSize = 0x00418314u;
constexpr TPDFErrorCode c_warnIntegerSize = 0x00418312u;
constexpr TPDFErrorCode c_warnNameUTF8 = 0x0041860Eu;
constexpr TPDFErrorCode c_pdfaEOFData = 0x0341851Bu;
constexpr TPDFErrorCode c_pdfaXRefSubsection = 0x0341851Du;
constexpr TPDFErrorCode c_pdfaXRefEOL = 0x0341851Eu;
constexpr TPDFErrorCode c_pdfaStreamEOL = 0x0341851Fu;
constexpr TPDFErrorCode c_pdfaEndStreamEOL = 0x03418520u;
constexpr TPDFErrorCode c_pdfaObjGenSpace = 0x03418521u;
constexpr TPDFErrorCode c_pdfaGenObjSpace = 0x03418522u;
constexpr TPDFErrorCode c_pdfaObjNumberEOL = 0x03418523u;
constexpr TPDFErrorCode c_pdfaEndObjBefore = 0x03418524u;
constexpr TPDFErrorCode c_pdfaObjAfter = 0x03418525u;
constexpr TPDFErrorCode c_pdfaEndObjAfter = 0x03418526u;
constexpr TPDFErrorCode c_pdfaXRefStream = 0x03418533u;
constexpr TPDFErrorCode c_pdfaExternalStream = 0x03418616u;

// Compliance values of PDF 1.5 and earlier (PDF/A-1 included), whose implementation
// limits bound arrays and dictionaries.
constexpr TPDFCompliance c_nLastLimitedCompliance = 0x15FF;

// References to references are followed this far when a stream's Length is read.
constexpr int c_nMaxLengthIndirection = 16;

// Takes an int so that the negative value read at the end of the input is simply no digit.
bool IsDigit(int c) noexcept
{
    return c >= '0' && c <= '9';
}

bool IsEOL(int c) noexcept
{
    return c == '\r' || c == '\n';
}

// True when the file's error handler lets every class of report through.
bool ReportsEverything(RUV::IErrorContext* pContext)
{
    RUV::CErrorHandler* pHandler = RUV::IErrorContext::GetErrorHandler(pContext);
    return RUV::IsObjectAddress(pHandler) && pHandler->GetReportingThreshold() == 0;
}

bool IsValidUTF8Name(char const* sz, int nLength)
{
    if (nLength <= 0)
        return true;
    // Nearly every name is plain ASCII, which is UTF-8 as it stands.
    int i = 0;
    // Subtracting 1 as unsigned folds two tests into one: bytes 1 to 0x7F pass, 0x80 gives 0x7F
    // and fails, and a zero byte wraps round to a huge value and fails too.
    while (i < nLength && static_cast<unsigned char>(sz[i]) - 1u < 0x7Fu)
        ++i;
    if (i == nLength)
        return true;
    // No output buffer is given: the call serves as a check, and a result of 0 counts as invalid.
    return UTF8_to_UTF32(sz, static_cast<size_t>(nLength), nullptr, 0) != 0;
}

// Keeps the current object number for the scope and puts the previous one back.
class CObjNumberScope {
public:
    explicit CObjNumberScope(int& n) noexcept : m_n(n), m_nSaved(n) {}
    // Reading one object can lead to reading another with the same parser, so the outer number has
    // to come back on every way out.
    ~CObjNumberScope() { m_n = m_nSaved; }
    CObjNumberScope(CObjNumberScope const&) = delete;
    CObjNumberScope& operator=(CObjNumberScope const&) = delete;

private:
    int& m_n;
    int m_nSaved;
};

// Takes the file's security handler out for the scope and puts it back.
class CDetachedHandler {
public:
    explicit CDetachedHandler(CFile* pFile) noexcept : m_pFile(pFile), m_pHandler(pFile ? pFile->DetachHandler() : nullptr)
    {
    }
    ~CDetachedHandler()
    {
        if (m_pFile && m_pHandler)
            m_pFile->AttachHandler(m_pHandler);
    }
    CDetachedHandler(CDetachedHandler const&) = delete;
    CDetachedHandler& operator=(CDetachedHandler const&) = delete;

private:
    CFile* m_pFile;
    CSecurityHandler* m_pHandler;
};

// Counts one nesting level for as long as it lives, so each return from ParseArray and
// ParseDictionary gives the level back.
class CDepthScope {
public:
    explicit CDepthScope(int& n) noexcept : m_n(n) { ++m_n; }
    ~CDepthScope() { --m_n; }
    CDepthScope(CDepthScope const&) = delete;
    CDepthScope& operator=(CDepthScope const&) = delete;

private:
    int& m_n;
};

// Byte classes of the reference lookahead, the scanner's own. The null byte, white space
// to the scanner, is left to the scanner.
bool IsPlainSpace(unsigned char c) noexcept
{
    return c != 0 && CScanner::IsWhiteSpace(c);
}

// The names the scanner never reports as too long under any compliance.
constexpr long kMaxSilentName = 127;

// True when the token starting at p is surely no integer and not the keyword R, and
// scanning it reports nothing: an array bracket, a dictionary's end or start, a short
// name, a keyword other than R; with bNumbers also a number (a real where an integer
// is asked for is no integer either).
bool IsSilentNonReference(unsigned char const* p, unsigned char const* pEnd, bool bNumbers) noexcept
{
    unsigned char const c = *p;
    if (c == '[' || c == ']')
        return true;
    if (c == '<' || c == '>')
        return p + 1 < pEnd && p[1] == c;
    // The count leaves out the slash. The name's end must lie in the window: one that reaches
    // pEnd, or has 128 or more characters, is left undecided.
    if (c == '/') {
        unsigned char const* q = p + 1;
        while (q < pEnd && q - p - 1 <= kMaxSilentName && CScanner::IsRegular(*q))
            ++q;
        return q < pEnd && q - p - 1 <= kMaxSilentName;
    }
    // R followed by a regular character is a longer keyword such as RG; a lone R, or one at the
    // window's end, is not settled here.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return c != 'R' || (p + 1 < pEnd && CScanner::IsRegular(p[1]));
    if (c == '.')
        return p + 1 < pEnd && IsDigit(p[1]);
    // In the place where R is expected a number rules a reference out, as in "12 0 5"; in the
    // generation's place PeekReference looks at digits itself.
    if (bNumbers)
        return IsDigit(c) || ((c == '+' || c == '-') && p + 1 < pEnd && IsDigit(p[1]));
    return false;
}

// Reads what follows an integer in the window [p, pEnd) the way the scanner would for
// the plain forms: 1 for "gen R" (nGen and the end of R set), 0 for anything that
// surely is no reference, -1 when the scanner has to decide (comments, signs, long
// numbers, strings, long names, the end of the window).
int PeekReference(unsigned char const* p, unsigned char const* pEnd, long long& nGen, unsigned char const*& pAfterR) noexcept
{
    // With the window at " 0 R]" the result is 1, nGen is 0 and pAfterR points at the bracket;
    // with " 0 5" the result is 0.
    while (p < pEnd && IsPlainSpace(*p))
        ++p;
    if (p == pEnd)
        return -1;
    if (!IsDigit(*p))
        return IsSilentNonReference(p, pEnd, false) ? 0 : -1;
    unsigned char const* q = p;
    long long n = 0;
    while (q < pEnd && IsDigit(*q)) {
        // A tenth digit hands the number to the scanner, so n stays below one billion.
        if (q - p >= 9)
            return -1;
        n = n * 10 + (*q - '0');
        ++q;
    }
    if (q == pEnd)
        return -1;
    // "3.5" is a real and ends the matter; "3." is left to the scanner.
    if (*q == '.')
        return q + 1 < pEnd && IsDigit(q[1]) ? 0 : -1;
    if (!IsPlainSpace(*q) && !CScanner::IsDelimiter(*q))
        return -1;
    while (q < pEnd && IsPlainSpace(*q))
        ++q;
    if (q == pEnd)
        return -1;
    // The byte after R has to be in the window as well, otherwise R might be the start of a longer
    // keyword.
    if (*q == 'R' && q + 1 < pEnd && (IsPlainSpace(q[1]) || CScanner::IsDelimiter(q[1]))) {
        nGen = n;
        pAfterR = q + 1;
        return 1;
    }
    return IsSilentNonReference(q, pEnd, true) ? 0 : -1;
}

CScanner* MakeScanner(CFile* pFile, RUV::CBufferedInputStream* pStream, RUV::IErrorContext* pContext)
{
    TPDFCompliance const compliance = pFile ? pFile->GetValidateCompliance().GetCompliance() : 0;
    return new CScanner(pStream, pContext, compliance);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Construction, positions

CParser::CParser(CFile* pFile) : RUV::CBasicErrorContext(pFile), m_pFile(pFile)
{
    TByteStream* pInput = pFile ? pFile->GetInputStream().get() : nullptr;
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pBuffered(
        RUV::IsObjectAddress(pInput) ? new RUV::CBufferedInputStream(pInput, false, 8192) : nullptr);
    m_pScanner = MakeScanner(pFile, pBuffered.get(), this);
}

// Reads from a stream of the caller's, such as the data of an object stream, while pFile still
// supplies objects, security handler and compliance.
CParser::CParser(CFile* pFile, RUV::CBufferedInputStream* pStream) : RUV::CBasicErrorContext(pFile), m_pFile(pFile)
{
    m_pScanner = MakeScanner(pFile, pStream, this);
}

CParser::~CParser()
{
    delete m_pScanner;
}

// Adds the current object number to an error; 0 means that no object is being read. ParseObject
// and ParseCompressedObject set the number before they report anything.
void CParser::OnAddContextInfo(RUV::CContextError* pError)
{
    if (RUV::IsObjectAddress(pError) && m_nObjNumber > 0)
        pError->GetProperties().Add(CError::g_szObjNo, m_nObjNumber);
}

void CParser::Report(TPDFErrorCode code)
{
    RUV::IErrorContext::ReportError(this, new CError(code, 0));
}

// Switches on the checks of byte layout, such as single spaces and line ends, that matter for
// PDF/A alone.
bool CParser::IsValidating() const
{
    return m_pFile && m_pFile->GetValidateCompliance().IsPDFA();
}

// Positions in a PDF file count from its header: with the header at byte 100, offset 500 is raw
// position 600. The comparison with LLONG_MAX keeps that sum from overflowing.
bool CParser::Seek(long long nPosition)
{
    long long nHeader = m_pFile ? m_pFile->GetHeaderOffset() : 0;
    if (nHeader < 0)
        nHeader = 0;
    if (nPosition < 0 || nPosition > LLONG_MAX - nHeader || !SeekRaw(nPosition + nHeader)) {
        Report(c_errSeek);
        return false;
    }
    return true;
}

long long CParser::Tell() const
{
    long long nHeader = m_pFile ? m_pFile->GetHeaderOffset() : 0;
    if (nHeader < 0)
        nHeader = 0;
    return TellRaw() - nHeader;
}

bool CParser::SeekRaw(long long nPosition)
{
    RUV::CBufferedInputStream* pStream = m_pScanner->GetStream();
    return nPosition >= 0 && RUV::IsObjectAddress(pStream) && pStream->Seek(nPosition);
}

long long CParser::TellRaw() const
{
    RUV::CBufferedInputStream* pStream = m_pScanner->GetStream();
    return RUV::IsObjectAddress(pStream) ? pStream->Tell() : 0;
}

bool CParser::GetToken()
{
    return m_pScanner->GetToken();
}

// The current token is lost with the old scanner: only the position survives, so a caller has to
// fetch a token before looking at its kind.
void CParser::InvalidateBuffer()
{
    RUV::CBufferedInputStream* pOld = m_pScanner->GetStream();
    if (!RUV::IsObjectAddress(pOld) || !m_pFile)
        return;
    long long const nPosition = pOld->Tell();
    TByteStream* pInput = m_pFile->GetInputStream().get();
    if (!RUV::IsObjectAddress(pInput))
        return;
    // A file being written syncs before each load that follows a store: the window over
    // the same input is emptied rather than made anew (its buffer and the question for
    // the input's length came with each sync).
    RUV::CObjectPtr<RUV::CBufferedInputStream> pBuffered;
    // The exact type is asked for, so a class derived from the buffered stream is not reused but
    // replaced.
    if (typeid(*pOld) == typeid(RUV::CBufferedInputStream) && pOld->GetSource() == pInput) {
        pOld->Discard(m_pFile->GetInputLength());
        pBuffered = pOld;
    } else {
        pBuffered = new RUV::CBufferedInputStream(pInput, false, 8192);
    }
    // A remembered reference was read from the old bytes and may no longer hold.
    m_nLookaheadFrom = -1;
    delete m_pScanner;
    m_pScanner = MakeScanner(m_pFile, pBuffered.get(), this);
    SeekRaw(nPosition);
}

// ---------------------------------------------------------------------------------------
// Values

CObjectPtr CParser::MakeString()
{
    CString bytes;
    bytes.Copy(m_pScanner->GetTextBytes(), static_cast<unsigned long>(m_pScanner->GetTextLength()));
    CSecurityHandler* pHandler = m_pFile ? m_pFile->GetHandler() : nullptr;
    // Decryption uses the key of the object that ParseObject passed to SetObject. m_bPlainStrings
    // marks objects whose strings were never encrypted.
    if (pHandler && pHandler->IsAuthenticated() && !m_bPlainStrings) {
        CString plain;
        pHandler->Decrypt(bytes, plain);
        return CObjectPtr(new CStringObject(plain));
    }
    return CObjectPtr(new CStringObject(bytes));
}

// Starts at the current token and leaves the token after the value current. A null pointer is the
// result for the null keyword, which is consumed, and for a token that starts no value, which is
// not, so the caller can look at it.
CObjectPtr CParser::ParseValue()
{
    CObjectPtr pValue;
    switch (m_pScanner->GetTokenKind()) {
    case CScanner::eTokenNull:
        break;
    case CScanner::eTokenFalse:
        pValue = new CBooleanObject(false);
        break;
    case CScanner::eTokenTrue:
        pValue = new CBooleanObject(true);
        break;
    case CScanner::eTokenInteger:
        // Without a file there is nothing to resolve against, so "12 0 R" then reads as the
        // integer 12 and leaves the rest.
        if (m_pFile && IsReference())
            return ParseReference();
    {
        long long const n = static_cast<long long>(m_pScanner->GetIntegerValue());
        // Every PDF/A part holds integers to 32 bits wherever they stand, not only in the
        // slots the schema types (an Info entry or a private key is a number too).
        if ((n > 2147483647LL || n < -2147483648LL) && m_pFile && m_pFile->GetValidateCompliance().IsPDFA())
            Report(c_warnIntegerSize);
        pValue = new CIntegerObject(n);
        break;
    }
    case CScanner::eTokenReal: {
        double const d = m_pScanner->GetRealValue();
        // PDF/A-1 holds reals to the 16-bit range wherever they stand (integers may use 32
        // bits; the schema checks the number slots).
        CCompliance const& compliance = m_pFile ? m_pFile->GetValidateCompliance() : CCompliance();
        if (compliance.IsPDFA() && compliance.GetPDFAPart() == 1 && std::fabs(d) > 32767.0)
            Report(c_warnRealSize);
        pValue = new CRealObject(d);
        break;
    }
    case CScanner::eTokenString:
        pValue = MakeString();
        break;
    case CScanner::eTokenName: {
        // The conditional yields a temporary object, whose life the const reference extends to the
        // end of the case.
        CCompliance const& compliance = m_pFile ? m_pFile->GetValidateCompliance() : CCompliance();
        if (compliance.IsPDFA() && compliance.GetPDFAPart() >= 2 &&
            !IsValidUTF8Name(m_pScanner->GetText(), m_pScanner->GetTextLength()))
            Report(c_warnNameUTF8);
        pValue = new CNameObject(m_pScanner->GetText());
        break;
    }
    // Arrays and dictionaries step past their own end, so they return here; the GetToken below
    // would swallow the token after them.
    case CScanner::eTokenArrayBegin:
        return ParseArray();
    case CScanner::eTokenDictBegin:
        return ParseDictionary();
    default:
        return CObjectPtr();
    }
    GetToken();
    return pValue;
}

// Works with a counter instead of recursion, so depth costs no stack. From the first bracket of "[
// [ 1 ] 2 ] 3" the count runs 1, 2, 1, 0, and 3 is then the current token.
void CParser::SkipNested()
{
    long long nOpen = 0;
    for (;;) {
        switch (m_pScanner->GetTokenKind()) {
        case CScanner::eTokenArrayBegin:
        case CScanner::eTokenDictBegin:
            ++nOpen;
            break;
        case CScanner::eTokenArrayEnd:
        case CScanner::eTokenDictEnd:
            // Array and dictionary ends are not told apart: either one closes a level.
            if (--nOpen <= 0) {
                GetToken();
                return;
            }
            break;
        case CScanner::eTokenEOF:
        case CScanner::eTokenObj:
        case CScanner::eTokenEndObj:
        case CScanner::eTokenStream:
        case CScanner::eTokenEndStream:
        case CScanner::eTokenXRef:
        case CScanner::eTokenTrailer:
        case CScanner::eTokenStartXRef:
            // The structure of the file goes on here; leave it to the caller.
            if (nOpen > 0)
                return;
            break;
        default:
            break;
        }
        if (!GetToken())
            return;
    }
}

CObjectPtr CParser::ParseArray()
{
    if (m_nDepth >= c_nMaxDepth) {
        // Deeper nesting than any real document has: skipped, so that hostile input
        // cannot exhaust the stack.
        Report(c_warnCorrupt);
        SkipNested();
        return CObjectPtr();
    }
    CDepthScope const depth(m_nDepth);
    CObjectPtr const pArray(new CArrayObject());
    GetToken();
    long long nCount = 0;
    for (;;) {
        // The test relies on the order of the token kinds. A kind added between eTokenNull and
        // eTokenArrayBegin needs a case in ParseValue, which otherwise returns without advancing
        // and would keep this loop on the same token.
        int const token = m_pScanner->GetTokenKind();
        if (!((token >= CScanner::eTokenNull && token <= CScanner::eTokenArrayBegin) ||
              token == CScanner::eTokenDictBegin))
            break;
        // Null elements are handed on and counted too, unlike null values in a dictionary.
        pArray->Add(ParseValue());
        ++nCount;
    }
    // Seen at any depth, the mark makes ParseObject and ParseCompressedObject give up the whole
    // object.
    if (m_pScanner->GetTokenKind() == CScanner::eTokenEOF)
        m_bCutShort = true;
    // Any other token stays current for the caller, and the elements read so far are returned.
    if (m_pScanner->GetTokenKind() == CScanner::eTokenArrayEnd) {
        TPDFCompliance const compliance = m_pFile ? m_pFile->GetValidateCompliance().GetCompliance() : 0;
        if (nCount > 8191 && compliance != 0 && compliance <= c_nLastLimitedCompliance)
            Report(c_warnArraySize);
        GetToken();
    }
    return pArray;
}

CObjectPtr CParser::ParseDictionary()
{
    // The trailer readers call this on whatever token they met: anything but a dictionary yields
    // an empty one and consumes nothing.
    if (m_pScanner->GetTokenKind() != CScanner::eTokenDictBegin)
        return CObjectPtr(new CDictionaryObject());
    if (m_nDepth >= c_nMaxDepth) {
        Report(c_warnCorrupt);
        SkipNested();
        return CObjectPtr();
    }
    CDepthScope const depth(m_nDepth);
    CObjectPtr const pDictionary(new CDictionaryObject());
    CCompliance const compliance = m_pFile ? m_pFile->GetValidateCompliance() : CCompliance();
    bool const bCheckUTF8 = compliance.IsPDFA() && compliance.GetPDFAPart() >= 2;
    GetToken();
    long long nCount = 0;
    std::string key;
    // A key that is no name ends the dictionary: "<< /A 1 2 /B 3 >>" keeps A, leaves 2 current and
    // never sees B.
    while (m_pScanner->GetTokenKind() == CScanner::eTokenName) {
        key.assign(m_pScanner->GetText(), static_cast<size_t>(m_pScanner->GetTextLength()));
        if (bCheckUTF8 && !IsValidUTF8Name(key.data(), static_cast<int>(key.size())))
            Report(c_warnNameUTF8);
        GetToken();
        CObjectPtr const pValue = ParseValue();
        // In PDF a null value is the same as a missing entry, so it is neither added nor counted.
        if (RUV::IsObjectAddress(pValue.get())) {
            pDictionary->AddEntry(key.c_str(), pValue);
            ++nCount;
        }
    }
    if (nCount > 4095 && compliance.GetCompliance() != 0 && compliance.GetCompliance() <= c_nLastLimitedCompliance)
        Report(c_warnDictSize);
    if (m_pScanner->GetTokenKind() == CScanner::eTokenEOF)
        m_bCutShort = true;
    if (m_pScanner->GetTokenKind() == CScanner::eTokenDictEnd)
        GetToken();
    return pDictionary;
}

// Looks ahead for "gen R" after the current integer and leaves the scanner where it was. On
// success the m_nLookahead members hold what ParseReference needs.
bool CParser::IsReference()
{
    m_nLookaheadFrom = -1;
    if (m_pScanner->GetTokenKind() != CScanner::eTokenInteger)
        return false;
    // The position just behind the integer is the key by which ParseReference recognises its
    // lookahead.
    long long const nFrom = TellRaw();
    // Most integers settle from the bytes in the window, without scanning the next two
    // tokens and scanning them again; whatever the scanner would report, or read in a
    // way of its own, is left to it.
    if (RUV::CBufferedInputStream* pStream = m_pScanner->GetStream(); RUV::IsObjectAddress(pStream)) {
        unsigned char const* const pRead = pStream->GetReadPointer();
        long long nGen = 0;
        unsigned char const* pAfterR = nullptr;
        int const nPeek = PeekReference(pRead, pStream->GetWindowEnd(), nGen, pAfterR);
        if (nPeek == 0)
            return false;
        if (nPeek > 0) {
            m_nLookaheadFrom = nFrom;
            m_nLookaheadGen = nGen;
            // An integer ending at 1000 and followed by " 0 R" gives 1004.
            m_nLookaheadTo = nFrom + (pAfterR - pRead);
            return true;
        }
    }
    CScanner::CScannerState state;
    m_pScanner->Save(state);
    bool bReference = m_pScanner->GetToken() && m_pScanner->GetTokenKind() == CScanner::eTokenInteger;
    // Read before the next GetToken overwrites it; if the token was no integer, bReference is
    // already false and the value goes unused.
    long long const nGen = m_pScanner->GetIntegerValue();
    bReference = bReference && m_pScanner->GetToken() && m_pScanner->GetTokenKind() == CScanner::eTokenReference;
    if (bReference) {
        // Kept for ParseReference, which would otherwise read the same two tokens again:
        // in a long array of references that is a third of the scanning.
        m_nLookaheadFrom = nFrom;
        m_nLookaheadGen = nGen;
        m_nLookaheadTo = TellRaw();
    }
    // Restore makes the first integer the current token again, which ParseReference and ParseValue
    // both read next.
    m_pScanner->Restore(state);
    return bReference;
}

CObjectPtr CParser::ParseReference()
{
    long long const nObj = m_pScanner->GetIntegerValue();
    long long nGen = 0;
    // Seeking moves the stream behind R without scanning; the GetToken that follows then reads the
    // token after the reference. When the position does not match, generation and R are scanned
    // the ordinary way.
    if (m_nLookaheadFrom >= 0 && m_nLookaheadFrom == TellRaw() && SeekRaw(m_nLookaheadTo)) {
        nGen = m_nLookaheadGen;
    } else {
        GetToken();
        nGen = m_pScanner->GetIntegerValue();
        GetToken(); // R
    }
    m_nLookaheadFrom = -1;
    GetToken();
    // Object number 0 heads the free list and names no object, so such a reference reads as null.
    if (nObj <= 0 || nObj > CXRefTable::c_nMaxObjNumber || !m_pFile)
        return CObjectPtr();
    int const n = static_cast<int>(nObj);
    // Clamped rather than cut off, so a huge generation cannot turn into a small one that happens
    // to match.
    int const g = nGen < INT_MIN ? INT_MIN : nGen > INT_MAX ? INT_MAX : static_cast<int>(nGen);
    CObjectPtr pObject = m_pFile->GetObject(n, g);
    if (RUV::IsObjectAddress(pObject.get()))
        return pObject;
    bool bRecovered = false;
    if (m_pFile->IsRecovered()) {
        // A repair scans the input with this parser: what it meets there says nothing of
        // the value being read.
        bool const bCutShort = m_bCutShort;
        bRecovered = m_pFile->RecoverObject(n);
        m_bCutShort = bCutShort;
    }
    if (bRecovered) {
        pObject = m_pFile->GetObject(n, g);
        if (RUV::IsObjectAddress(pObject.get())) {
            Report(c_warnOffset);
            return pObject;
        }
    }
    // A placeholder, so that every later reference meets the same object; a hostile file
    // may name any number of missing objects, which the file bounds.
    if (n > c_nMaxPlaceholderNumber || g < 0 || !m_pFile->AllowPlaceholder(n))
        return CObjectPtr();
    return m_pFile->CreateObject(n, g, eObjStmCategoryNone);
}

// ---------------------------------------------------------------------------------------
// Indirect objects

CObjectPtr CParser::ParseObject(CObjectPtr const& pObject)
{
    CObjNumberScope const objNumber(m_nObjNumber);
    // A null pObject means: read at the current position, accept nothing but "0 0 obj", and return
    // the bare value. Otherwise the value is stored in pObject, which is itself returned.
    CIndirectObject* pIndirect =
        RUV::IsObjectAddress(pObject.get()) ? dynamic_cast<CIndirectObject*>(pObject.get()) : nullptr;
    m_nObjNumber = pIndirect && pIndirect->GetObjNumber() > 0 ? pIndirect->GetObjNumber() : 0;
    bool const bValidate = IsValidating();
    CScanner& scanner = *m_pScanner;

    long long const o = pIndirect ? pIndirect->Tell() : -1;
    if (pIndirect) {
        // When validating, the byte before the number has to be scanned too, or IsEOLBefore could
        // not judge it. For offset 500 the read starts at 499; with two spaces at 500 and 501 it
        // starts at 501.
        if (bValidate && o >= 1) {
            if (!Seek(o - 1))
                return CObjectPtr();
            RUV::CBufferedInputStream* pStream = scanner.GetStream();
            int const cBefore = pStream->GetByte();
            // An offset on the white space before the object number is read as readers
            // take it: the object starts once the white space is passed.
            long long nNumber = o;
            bool bBefore = CScanner::IsWhiteSpace(cBefore);
            for (int n = 0; n < 256 && CScanner::IsWhiteSpace(pStream->PeekByte()); ++n) {
                pStream->GetByte();
                ++nNumber;
                bBefore = true;
            }
            // Anything else means a wrong offset; it is reported and the object is tried at the
            // offset itself.
            if (bBefore && IsDigit(pStream->PeekByte())) {
                Seek(nNumber - 1);
            } else {
                Report(c_warnOffset);
                Seek(o);
            }
        } else if (!Seek(o)) {
            return CObjectPtr();
        }
    }

    GetToken();
    if (scanner.GetTokenKind() != CScanner::eTokenInteger && bValidate && pIndirect) {
        Seek(o);
        GetToken();
    }
    if (scanner.GetTokenKind() != CScanner::eTokenInteger) {
        Report(c_errObjNumber);
        return CObjectPtr();
    }
    if (bValidate && !scanner.IsEOLBefore())
        Report(c_pdfaObjNumberEOL);
    long long const nObj = scanner.GetIntegerValue();

    GetToken();
    if (scanner.GetTokenKind() != CScanner::eTokenInteger) {
        Report(c_errGenNumber);
        return CObjectPtr();
    }
    if (bValidate && !scanner.IsSingleSpaceBefore())
        Report(c_pdfaObjGenSpace);
    long long const nGen = scanner.GetIntegerValue();

    GetToken();
    if (scanner.GetTokenKind() != CScanner::eTokenObj) {
        Report(c_errObjKeyword);
        return CObjectPtr();
    }
    // Remembered now because the scanner answers for its latest token; it is reported after the
    // identity has been checked.
    bool const bSingleSpaceBeforeObj = scanner.IsSingleSpaceBefore();

    // Identity.
    if (!pIndirect) {
        if (nObj != 0 || nGen != 0) {
            RUV::IErrorContext::ReportError(this, new CError(c_errIdentity, 0, "n1", static_cast<long long>(nObj), "n2", 0));
            return CObjectPtr();
        }
    } else if (pIndirect->GetGenNumber() < 0) {
        // A placeholder for an unnumbered position (a cross-reference stream) takes the
        // number found there.
        if (nObj > 0 && nObj <= INT_MAX) {
            pIndirect->SetObjNumber(static_cast<int>(nObj));
            m_nObjNumber = static_cast<int>(nObj);
        }
    } else if (nObj != pIndirect->GetObjNumber() || nGen != pIndirect->GetGenNumber()) {
        RUV::IErrorContext::ReportError(
            this, new CError(c_errIdentity, 0, "n1", static_cast<long long>(nObj), "n2", pIndirect->GetObjNumber()));
        return CObjectPtr();
    }

    // Strings of this object are decrypted with its key; those of the encryption
    // dictionary itself are never encrypted.
    bool const bSavedPlain = m_bPlainStrings;
    m_bPlainStrings = false;
    if (m_pFile && pIndirect && pIndirect->GetObjNumber() > 0) {
        CSecurityHandler* pHandler = m_pFile->GetHandler();
        // The key depends on the object, so it has to be set before the first string is read.
        if (pHandler && pHandler->IsAuthenticated())
            pHandler->SetObject(pObject);
        CObjectPtr const& pEncrypt = m_pFile->GetEncryptDictionary();
        if (pEncrypt->IsReference() && pEncrypt->GetObjNumber() == pIndirect->GetObjNumber())
            m_bPlainStrings = true;
    }
    struct CPlainRestore {
        // The destructor restores the outer object's setting on each of the returns below.
        bool& b;
        bool saved;
        ~CPlainRestore() { b = saved; }
    } const plainRestore{m_bPlainStrings, bSavedPlain};

    if (bValidate) {
        if (!bSingleSpaceBeforeObj)
            Report(c_pdfaGenObjSpace);
        if (!IsEOL(scanner.GetStream()->PeekByte()))
            Report(c_pdfaObjAfter);
    }

    // Kept for a second reading: whether this is a cross-reference stream shows only after its
    // dictionary, and by then its strings have been decrypted.
    long long const nValueStart = TellRaw();
    GetToken();
    // Cleared here because nested values set the flag and never clear it.
    m_bCutShort = false;
    CObjectPtr pValue = ParseValue();
    if (!m_bPlainStrings && m_pFile && m_pFile->GetHandler() && m_pFile->GetHandler()->IsAuthenticated() &&
        pValue->IsDictionary() && pValue->GetEntry("Type")->NameIs("XRef")) {
        // Cross-reference streams are never encrypted, their strings neither: read again.
        m_bPlainStrings = true;
        if (SeekRaw(nValueStart)) {
            GetToken();
            m_bCutShort = false;
            pValue = ParseValue();
        }
    }
    if (m_bCutShort) {
        // A dictionary or array that runs into the end of the input lost its end with the
        // file's: its entries cannot be told from what the cut left of them.
        Report(c_errEndObj);
        if (pIndirect) {
            pIndirect->SetLoadedStreamObject(CObjectPtr());
            pIndirect->SetLoadedValue(CObjectPtr());
        }
        return CObjectPtr();
    }
    if (pIndirect) {
        // The old stream object goes first; ParseStream below sets a new one if data follows.
        pIndirect->SetLoadedStreamObject(CObjectPtr());
        pIndirect->SetLoadedValue(pValue);
    }
    // An object without a value is legal, so this is a note for handlers that want everything.
    if (!RUV::IsObjectAddress(pValue.get()) && ReportsEverything(this))
        RUV::IErrorContext::ReportError(this, new CError(c_infoEmpty, 0, "obj", pIndirect ? pIndirect->GetObjNumber() : 0));

    if (scanner.GetTokenKind() == CScanner::eTokenStream && pIndirect) {
        // Even then the object is returned: its dictionary is loaded, and ParseStream has set a
        // stream object unless it could not get back to the stream keyword.
        if (!ParseStream(pIndirect, pValue))
            return pObject;
    }

    if (scanner.GetTokenKind() != CScanner::eTokenEndObj) {
        Report(c_errEndObj);
    } else if (bValidate) {
        if (!scanner.IsEOLBefore())
            Report(c_pdfaEndObjBefore);
        if (!IsEOL(scanner.GetStream()->PeekByte()))
            Report(c_pdfaEndObjAfter);
    }
    return pIndirect ? pObject : pValue;
}

// Called with stream as the current token; on success the token after endstream is current, where
// ParseObject expects endobj.
bool CParser::ParseStream(CIndirectObject* pObject, CObjectPtr const& pDictionary)
{
    CScanner& scanner = *m_pScanner;
    bool const bValidate = IsValidating();
    long long const nAfterKeyword = TellRaw();

    // The declared length, through indirect objects (which may be read now, with this
    // same parser: every step below positions the input itself).
    long long nLength = -1;
    CObjectPtr pLength = pDictionary->GetEntry("Length");
    if (RUV::IsObjectAddress(pLength.get())) {
        // If the chain is still a reference after 16 steps, the length counts as 0.
        for (int i = 0; i < c_nMaxLengthIndirection && pLength->IsReference(); ++i)
            pLength = pLength->GetValueObject();
        nLength = pLength->IsReference() ? 0 : pLength->Tell();
    }

    if (!SeekRaw(nAfterKeyword)) {
        Report(c_errSeek);
        return false;
    }
    long long const nStart = scanner.ScanToStartOfStream();
    if (bValidate && !scanner.IsStreamEOLValid())
        Report(c_pdfaStreamEOL);

    long long nInputLength = -1;
    if (RUV::IsObjectAddress(scanner.GetStream()))
        nInputLength = scanner.GetStream()->GetLength();
    long long nEnd = -1;
    bool bFound = false;
    // The input length is compared by subtraction, so nStart + nLength is never formed when it
    // could overflow. An unknown input length, -1, skips that comparison.
    if (nLength >= 0 && nStart >= 0 && (nInputLength < 0 || nLength <= nInputLength - nStart) &&
        nLength <= LLONG_MAX - nStart && SeekRaw(nStart + nLength)) {
        // The declared length counts only if endstream follows the data, with white space allowed
        // between.
        GetToken();
        if (scanner.GetTokenKind() == CScanner::eTokenEndStream) {
            bFound = true;
            nEnd = nStart + nLength;
        }
    }
    if (!bFound) {
        Report(c_errLength);
        // A wrong length is measured anew: data from 1000 up to 1070 gives 70, which replaces the
        // Length entry so that later readers of the dictionary agree with the data.
        if (nStart >= 0 && SeekRaw(nStart)) {
            long long const e = scanner.ScanToEndOfStream();
            if (e >= 0) {
                GetToken();
                if (scanner.GetTokenKind() == CScanner::eTokenEndStream) {
                    bFound = true;
                    nLength = e - nStart;
                    nEnd = e;
                    pDictionary->AddEntry("Length", CObjectPtr(new CIntegerObject(nLength)));
                }
            }
        }
        // Without any endstream the declared end is kept, and the check further down reports the
        // failure.
        if (!bFound)
            nEnd = nLength >= 0 && nStart >= 0 && nLength <= LLONG_MAX - nStart ? nStart + nLength : -1;
    }

    // No data, or none that can be located, still makes a stream object, with an empty stream.
    if (nLength < 1 || nStart < 0) {
        pObject->SetLoadedStreamObject(CObjectPtr(new CStreamObject(new RUV::CMemoryStream())));
    } else if (pDictionary->GetEntry("Type")->NameIs("XRef") && m_pFile) {
        // Cross-reference streams are never encrypted: their data is read as it stands.
        pObject->SetLoadedStreamObject(CObjectPtr(
            new CStreamObject(new RUV::CEmbeddedStream(m_pFile->GetInputStream().get(), nStart, nLength))));
    } else {
        // The data stays in the input; start and length locate it. nStart is a raw position, as
        // used with SeekRaw above.
        pObject->SetLoadedStreamObject(CObjectPtr(new CEmbeddedStreamObject(CObjectPtr(pObject), nStart, nLength)));
    }

    if (nEnd < 0 || !SeekRaw(nEnd)) {
        Report(c_errEndStream);
        return false;
    }
    // Read again after the seek, because fetching Type or rescanning may have moved the scanner,
    // and IsEOLBefore must speak of endstream.
    GetToken();
    if (scanner.GetTokenKind() != CScanner::eTokenEndStream) {
        Report(c_errEndStream);
        return false;
    }
    if (bValidate && !scanner.IsEOLBefore())
        Report(c_pdfaEndStreamEOL);
    GetToken();
    if (bValidate && (RUV::IsObjectAddress(pDictionary->GetEntry("F").get()) ||
                      RUV::IsObjectAddress(pDictionary->GetEntry("FFilter").get()) ||
                      RUV::IsObjectAddress(pDictionary->GetEntry("FDecodeParms").get())))
        Report(c_pdfaExternalStream);
    return true;
}

// ---------------------------------------------------------------------------------------
// The file frame

bool CParser::ParseHeader(bool bFDF)
{
    CScanner& scanner = *m_pScanner;
    if (!scanner.SetBegin())
        return false;
    // Cleared first so that an early return does not leave an old result.
    if (m_pFile)
        m_pFile->SetBinaryMarker(false);
    char const* const szMarker = bFDF ? "%FDF-" : "%PDF-";
    char const* const szFormat = bFDF ? "%%FDF-%d.%d" : "%%PDF-%d.%d";
    long long const nHeader = scanner.ForwardScanTo(szMarker);
    // Stored even when negative: Seek and Tell take a negative offset as 0.
    if (m_pFile)
        m_pFile->SetHeaderOffset(nHeader);
    char szLine[256];
    int nMajor = 0;
    int nMinor = 0;
    if (nHeader < 0 || !scanner.ScanLine(szLine, sizeof szLine)) {
        Report(c_errHeader);
        return false;
    }
    // In the format %% matches one percent sign, so "%PDF-1.7" gives 1 and 7.
    if (std::sscanf(szLine, szFormat, &nMajor, &nMinor) != 2 || nMajor < 0 || nMinor < 0) {
        // The marker is there but its version is garbage: the rest of the file may well be
        // sound, so it is read on with the version a new file gets, as other readers do.
        Report(c_warnHeaderVersion);
        nMajor = 1;
        nMinor = 4;
    }
    if (m_pFile)
        m_pFile->SetHeaderVersion(RUV::CMajorMinorVersion(static_cast<uint32_t>(nMajor), static_cast<uint32_t>(nMinor)));
    if (!scanner.ScanLine(szLine, sizeof szLine))
        return true;
    auto const* p = reinterpret_cast<unsigned char const*>(szLine);
    // The length is tested before the four bytes behind the percent sign are read. Four bytes of
    // 0x80 or more mark the file as binary.
    bool const bBinary = p[0] == '%' && std::strlen(szLine) >= 5 && p[1] >= 0x80 && p[2] >= 0x80 && p[3] >= 0x80 &&
                         p[4] >= 0x80;
    if (m_pFile)
        m_pFile->SetBinaryMarker(bBinary);
    return true;
}

// Finds the last startxref by searching back from the end and returns its number, which counts
// from the header; nOffset is -1 on failure.
bool CParser::ParseTrailer(long long& nOffset)
{
    CScanner& scanner = *m_pScanner;
    nOffset = -1;
    if (!scanner.SetEnd())
        return false;
    long long const nEOF = scanner.ReverseScanTo("%%EOF");
    if (nEOF < 0) {
        // Not fatal: the search for startxref starts over from the end.
        Report(c_errNoEOF);
        scanner.SetEnd();
    } else if (IsValidating()) {
        char szLine[20];
        scanner.ScanLine(szLine, sizeof szLine);
        if (scanner.GetStream()->PeekByte() >= 0)
            Report(c_pdfaEOFData);
        scanner.SetEnd();
    }
    long long const nStartXRef = scanner.ReverseScanTo("startxref");
    if (nStartXRef < 0 || !GetToken() || scanner.GetTokenKind() != CScanner::eTokenStartXRef || !GetToken() ||
        (scanner.GetTokenKind() != CScanner::eTokenInteger && scanner.GetTokenKind() != CScanner::eTokenReal) ||
        scanner.GetIntegerValue() < 0) {
        Report(c_errStartXRef);
        return false;
    }
    nOffset = scanner.GetIntegerValue();
    return true;
}

// Offset 0 means the current position. The result is the trailer dictionary or, for a
// cross-reference stream, the stream object; null also stands for a trailer already seen.
CObjectPtr CParser::GetTrailerDictionary(long long nOffset)
{
    CScanner& scanner = *m_pScanner;
    if (nOffset != 0 && !Seek(nOffset))
        return CObjectPtr();
    long long const nPosition = nOffset != 0 ? nOffset : Tell();
    GetToken();
    CObjectPtr pResult;
    int const token = scanner.GetTokenKind();
    if (token == CScanner::eTokenInteger || token == CScanner::eTokenReal) {
        // A number starts "n g obj". ParseObject seeks to nPosition itself, so the token already
        // taken is read again.
        CObjectPtr const pStream(new CIndirectObject(CIndirectObject::eSpecialTrailer, m_pFile, nPosition));
        pResult = ParseObject(pStream);
        GetToken();
    } else if (token == CScanner::eTokenXRef) {
        // The table's entries are skipped here; ParseXRef is what reads them.
        scanner.ForwardScanTo("trailer");
        GetToken();
        if (scanner.GetTokenKind() == CScanner::eTokenTrailer)
            GetToken();
        pResult = ParseDictionary();
    } else {
        return CObjectPtr();
    }
    // startxref, its number and a %%EOF line close a revision; the position behind them identifies
    // it.
    if (m_pFile && RUV::IsObjectAddress(pResult.get()) && scanner.GetTokenKind() == CScanner::eTokenStartXRef) {
        GetToken();
        int const nKind = scanner.GetTokenKind();
        if (nKind == CScanner::eTokenInteger || nKind == CScanner::eTokenReal) {
            RUV::CBufferedInputStream* pStream = scanner.GetStream();
            char szLine1[20];
            char szLine2[20];
            szLine1[0] = szLine2[0] = 0;
            pStream->ReadLine(szLine1, sizeof szLine1);
            pStream->ReadLine(szLine2, sizeof szLine2);
            if (std::strstr(szLine2, "%%EOF")) {
                long long const nEnd = TellRaw();
                // An end met before means that this trailer has already been read, and the null
                // result tells the caller so.
                if (m_pFile->HasRevision(nEnd))
                    return CObjectPtr();
                m_pFile->AddRevision(nEnd);
            }
        }
    }
    return pResult;
}

// Both readers of table entries stop just behind the trailer keyword, so after them the dictionary
// is next; a keyword still to come is skipped.
CObjectPtr CParser::ParseTrailerDictionary()
{
    GetToken();
    if (m_pScanner->GetTokenKind() == CScanner::eTokenTrailer)
        GetToken();
    return ParseDictionary();
}

// Reads a cross-reference table in two attempts: first by bytes in the exact layout, then by
// tokens from the same place. On success the position is behind the trailer keyword.
bool CParser::ParseXRef(long long nOffset, CXRefTable& table, bool* pbSubsections)
{
    CScanner& scanner = *m_pScanner;
    if (pbSubsections)
        *pbSubsections = false;
    if (nOffset != 0 && !Seek(nOffset))
        return false;
    bool const bValidate = IsValidating();
    GetToken();
    int const token = scanner.GetTokenKind();
    // A number here starts a cross-reference stream, not a table; it is left to the caller without
    // a report.
    if (token == CScanner::eTokenInteger)
        return false;
    if (token != CScanner::eTokenXRef) {
        Report(c_errXRef);
        return false;
    }
    RUV::CBufferedInputStream* pStream = scanner.GetStream();
    int c = pStream->PeekByte();
    if (bValidate) {
        // One end of line belongs to the keyword, with CR LF counting as one; white space beyond
        // it is reported by the loop below, once.
        if (c == '\r') {
            pStream->GetByte();
            if (pStream->PeekByte() == '\n')
                pStream->GetByte();
        } else if (c == '\n') {
            pStream->GetByte();
        } else {
            Report(c_pdfaXRefEOL);
        }
    }
    bool bReported = false;
    for (;;) {
        c = pStream->PeekByte();
        if (c < 0) {
            Report(c_errXRef);
            return false;
        }
        if (!CScanner::IsWhiteSpace(c))
            break;
        if (bValidate && !bReported) {
            Report(c_pdfaXRefEOL);
            bReported = true;
        }
        pStream->GetByte();
    }
    long long const nEntries = TellRaw();
    if (ParseXRefEntriesFast(table, pbSubsections))
        return true;
    // Entries the first attempt added stay in the table and are added again from the start.
    if (!SeekRaw(nEntries)) {
        Report(c_errSeek);
        return false;
    }
    return ParseXRefEntriesTolerant(table);
}

namespace {

// Reads exactly nDigits decimal digits; false at a non-digit or the end.
bool ReadDigits(RUV::CBufferedInputStream* pStream, int nDigits, long long& nValue)
{
    nValue = 0;
    for (int i = 0; i < nDigits; ++i) {
        int const c = pStream->GetByte();
        if (!IsDigit(c))
            return false;
        nValue = nValue * 10 + (c - '0');
    }
    return true;
}

// Reads at least one decimal digit (at most 18 count; more are read and make the value
// saturate); false when no digit comes first.
bool ReadNumber(RUV::CBufferedInputStream* pStream, long long& nValue)
{
    nValue = 0;
    int nDigits = 0;
    while (IsDigit(pStream->PeekByte())) {
        int const c = pStream->GetByte();
        // The bound leaves room for one more multiplication by ten and a digit of 9.
        if (nValue <= (LLONG_MAX - 9) / 10)
            nValue = nValue * 10 + (c - '0');
        ++nDigits;
    }
    return nDigits > 0;
}

// An entry of exactly "oooooooooo ggggg n" (or f) and " LF" or "CR LF", taken from the
// buffered window when all of its 20 bytes are there: its type byte, with the offset and
// generation set and the entry consumed; 0 (nothing consumed) for any other form.
int ReadPlainEntry(RUV::CBufferedInputStream* pStream, long long& nOffset, long long& nGen)
{
    // For "0000000017 00000 n", a space and a line feed, the result is 'n' with offset 17 and
    // generation 0. Bytes 10 and 16 are the spaces, 17 the type, 18 and 19 the line end.
    unsigned char const* const p = pStream->GetReadPointer();
    if (pStream->GetWindowEnd() - p < 20 || p[10] != ' ' || p[16] != ' ' || (p[17] != 'n' && p[17] != 'f') ||
        p[19] != '\n' || (p[18] != ' ' && p[18] != '\r'))
        return 0;
    long long nValue = 0;
    for (int i = 0; i < 10; ++i) {
        if (!IsDigit(p[i]))
            return 0;
        nValue = nValue * 10 + (p[i] - '0');
    }
    long long nGeneration = 0;
    for (int i = 11; i < 16; ++i) {
        if (!IsDigit(p[i]))
            return 0;
        nGeneration = nGeneration * 10 + (p[i] - '0');
    }
    // Set only now, so that a failed match leaves the caller's zeros for the byte-wise path.
    nOffset = nValue;
    nGen = nGeneration;
    pStream->SetReadPointer(p + 20);
    return p[17];
}

void AddEntry(CXRefTable& table, long long nObj, long long nGen, long long nOffset, bool bFree)
{
    // Numbers out of range are dropped without a report, and the rest of the table is read on.
    if (nObj < 0 || nObj > CXRefTable::c_nMaxObjNumber)
        return;
    int const n = static_cast<int>(nObj);
    int const g = nGen > INT_MAX ? INT_MAX : static_cast<int>(nGen);
    // In a free entry the offset field names the next free object, hence the number of 32 bits
    // instead of a position.
    if (bFree)
        table.AddFreeEntry(n, g, static_cast<int>(static_cast<unsigned long long>(nOffset) & 0xFFFFFFFFu));
    else
        table.AddNewEntry(n, g, nOffset, -1, -1);
}

} // namespace

// Reads from the stream directly, past the scanner. False sends ParseXRef to the tolerant reader;
// true means that the trailer keyword has been consumed.
bool CParser::ParseXRefEntriesFast(CXRefTable& table, bool* pbSubsections)
{
    RUV::CBufferedInputStream* pStream = m_pScanner->GetStream();
    bool const bValidate = IsValidating();
    int nSubsection = 0;
    for (;;) {
        int c = pStream->PeekByte();
        if (c < 0) {
            Report(c_warnCorrupt);
            return false;
        }
        if (c == '%') {
            while (c >= 0 && !IsEOL(c)) {
                pStream->GetByte();
                c = pStream->PeekByte();
            }
            continue;
        }
        if (CScanner::IsWhiteSpace(c)) {
            pStream->GetByte();
            continue;
        }
        if (!IsDigit(c)) {
            static char const szTrailer[] = "trailer";
            for (int i = 0; i < 7; ++i) {
                if (pStream->GetByte() != szTrailer[i]) {
                    Report(c_warnCorrupt);
                    return false;
                }
            }
            // A regular character would make this a longer word; the end of the input is accepted.
            int const d = pStream->PeekByte();
            if (d >= 0 && CScanner::IsRegular(d)) {
                Report(c_warnCorrupt);
                return false;
            }
            return true;
        }

        // Subsection header: first object number, one separator byte, entry count.
        long long nFirst = 0;
        ReadNumber(pStream, nFirst);
        c = pStream->GetByte();
        if (c < 0) {
            Report(c_warnCorrupt);
            return false;
        }
        if (bValidate && c != ' ')
            Report(c_pdfaXRefSubsection);
        long long nCount = 0;
        if (!ReadNumber(pStream, nCount)) {
            Report(c_warnCorrupt);
            return false;
        }
        // Takes the rest of the header line up to one line end. Another character is left in
        // place, where the first entry is then expected.
        for (;;) {
            c = pStream->PeekByte();
            if (c < 0) {
                Report(c_warnCorrupt);
                return false;
            }
            if (c == '\n') {
                pStream->GetByte();
                break;
            }
            if (c == '\r') {
                pStream->GetByte();
                if (pStream->PeekByte() == '\n')
                    pStream->GetByte();
                break;
            }
            if (!CScanner::IsWhiteSpace(c)) {
                if (bValidate)
                    Report(c_warnXRefFields);
                break;
            }
            pStream->GetByte();
        }
        if (++nSubsection > 1 && pbSubsections)
            *pbSubsections = true;

        // A count that is too large fails at the first place where no entry stands.
        for (long long i = 0; i < nCount; ++i) {
            long long nOffset = 0;
            long long nGen = 0;
            // The usual entry, whole in the buffer, is read in place; anything else takes
            // the byte-wise path below, which reads such an entry alike.
            if (int const type = ReadPlainEntry(pStream, nOffset, nGen)) {
                AddEntry(table, nFirst + i, nGen, nOffset, type == 'f');
                continue;
            }
            // Entries that cross the end of the window come this way, as do those of 19 bytes with
            // a bare line feed.
            if (!ReadDigits(pStream, 10, nOffset)) {
                Report(c_warnCorrupt);
                return false;
            }
            c = pStream->GetByte();
            if (bValidate && c != ' ')
                Report(c_warnXRefFields);
            if (!ReadDigits(pStream, 5, nGen)) {
                Report(c_warnCorrupt);
                return false;
            }
            c = pStream->GetByte();
            if (bValidate && c != ' ')
                Report(c_warnXRefFields);
            int const type = pStream->GetByte();
            if (type < 0) {
                Report(c_warnCorrupt);
                return false;
            }
            if (type != 'f' && type != 'n') {
                Report(c_errXRef);
                return false;
            }
            // The end of the entry: white space up to and including the end of line.
            int nEnd = 0;
            bool bBadByte = false;
            for (;;) {
                c = pStream->PeekByte();
                if (c < 0) {
                    // After the last entry the end of the input is no error yet; the outer loop
                    // meets it next and reports it.
                    if (i + 1 < nCount) {
                        Report(c_warnCorrupt);
                        return false;
                    }
                    break;
                }
                // The byte is not consumed, since it may be the first digit of the next entry.
                if (!CScanner::IsWhiteSpace(c)) {
                    bBadByte = true;
                    break;
                }
                pStream->GetByte();
                ++nEnd;
                if (c == '\n')
                    break;
                if (c == '\r') {
                    if (pStream->PeekByte() == '\n') {
                        pStream->GetByte();
                        ++nEnd;
                    }
                    break;
                }
            }
            // The standard asks for exactly two bytes: CR LF or space LF count 2, a bare LF counts
            // 1.
            if (bValidate && (nEnd != 2 || bBadByte))
                Report(c_warnXRefFields);
            AddEntry(table, nFirst + i, nGen, nOffset, type == 'f');
        }
    }
}

// Accepts any white space and digit counts, because it reads tokens. It does not report a missing
// number but simply returns false or leaves the subsection.
bool CParser::ParseXRefEntriesTolerant(CXRefTable& table)
{
    // The entry types read as the content operators f and n.
    constexpr int c_nTokenFree = CScanner::eTokenFirstOperator + 52;
    constexpr int c_nTokenInUse = CScanner::eTokenFirstOperator + 62;
    CScanner& scanner = *m_pScanner;
    GetToken();
    for (;;) {
        int token = scanner.GetTokenKind();
        if (token == CScanner::eTokenTrailer)
            return true;
        if (token != CScanner::eTokenInteger)
            return false;
        long long const nFirst = scanner.GetIntegerValue();
        GetToken();
        if (scanner.GetTokenKind() != CScanner::eTokenInteger)
            return false;
        long long const nCount = scanner.GetIntegerValue();
        for (long long i = 0; i < nCount; ++i) {
            GetToken();
            token = scanner.GetTokenKind();
            if (token != CScanner::eTokenInteger && token != CScanner::eTokenReal)
                break;
            long long const nOffset = scanner.GetIntegerValue();
            GetToken();
            if (scanner.GetTokenKind() != CScanner::eTokenInteger)
                break;
            long long const nGen = scanner.GetIntegerValue();
            GetToken();
            token = scanner.GetTokenKind();
            if (token != c_nTokenFree && token != c_nTokenInUse) {
                Report(c_errXRef);
                return false;
            }
            // Tokens may carry a sign, which the fixed layout cannot; a negative generation
            // becomes 0.
            AddEntry(table, nFirst + i, nGen < 0 ? 0 : nGen, nOffset, token == c_nTokenFree);
        }
        // The next subsection; after an early end, the token after the one that ended it.
        GetToken();
    }
}

bool CParser::ParseXRefStm(CObjectPtr& pStream, CXRefTable& table, std::vector<CXRefStream::SRun>* pListed)
{
    if (m_pFile) {
        CCompliance const& compliance = m_pFile->GetValidateCompliance();
        // PDF/A-1 rests on PDF 1.4, which has no cross-reference streams. The table is loaded all
        // the same.
        if (compliance.IsPDFA() && compliance.GetPDFAPart() == 1)
            RUV::IErrorContext::ReportError(m_pFile, new CError(c_pdfaXRefStream, 0));
    }
    CXRefStream xref(pStream);
    return xref.LoadXRefTable(table, pListed);
}

// Reads a bare value, since objects in an object stream have no "n g obj" around them; the caller
// has to make sure that nPosition belongs to pObject.
CObjectPtr CParser::ParseCompressedObject(CObjectPtr const& pObject, long long nPosition)
{
    CIndirectObject* pIndirect =
        RUV::IsObjectAddress(pObject.get()) ? dynamic_cast<CIndirectObject*>(pObject.get()) : nullptr;
    if (!pIndirect)
        return CObjectPtr();
    CObjNumberScope const objNumber(m_nObjNumber);
    m_nObjNumber = pIndirect->GetObjNumber();
    // References inside the value are resolved through m_pFile, so it becomes the file that owns
    // the object.
    if (CFile* pFile = pIndirect->GetFile())
        m_pFile = pFile;
    // The object stream was decrypted as a whole; its strings are plain.
    CDetachedHandler const detached(m_pFile);
    // Positions here count from the start of the stream's data; Seek would add the file's header
    // offset.
    if (!SeekRaw(nPosition)) {
        Report(c_errSeek);
        return CObjectPtr();
    }
    GetToken();
    m_bCutShort = false;
    CObjectPtr const pValue = ParseValue();
    if (m_bCutShort) {
        // Its end was lost with the end of the stream's data.
        Report(c_errEndObj);
        return CObjectPtr();
    }
    // Null values end here without being stored, unlike in ParseObject.
    if (!RUV::IsObjectAddress(pValue.get())) {
        if (ReportsEverything(this))
            RUV::IErrorContext::ReportError(this, new CError(c_infoEmpty, 0, "obj", pIndirect->GetObjNumber()));
        return CObjectPtr();
    }
    // An object in an object stream cannot itself be a stream.
    pIndirect->SetLoadedStreamObject(CObjectPtr());
    pIndirect->SetLoadedValue(pValue);
    return pObject;
}

} // namespace PDF
