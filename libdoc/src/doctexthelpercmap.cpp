// The producers of CMap entries: the parser of CMap programs, the predefined CMaps and the
// Identity CMap.
#include <libdoc/doctexthelper.h>

#include <duzuru/core/ruvlog.h>

#include <rudadu/tables/pdftables.h>

#include <cstring>

namespace DOC {

namespace {

constexpr TPDFErrorCode c_codeUnexpectedToken = 0x80310010;
constexpr TPDFErrorCode c_codeLengthMismatch = 0x80310011;
constexpr TPDFErrorCode c_codeInvalidRange = 0x80310012;
constexpr TPDFErrorCode c_codeBfRangeList = 0x80310013;
constexpr TPDFErrorCode c_codeNotSupported = 0x80300050;

// The block states of the parser.
enum : int32_t {
    eOutside = 0,
    eAfterEnd = 1,
    eCodeSpace = 2,
    eCidRangeBlock = 3,
    eCidCharBlock = 4,
    eNotdefBlock = 5,
    eBfRangeBlock = 6,
    eBfCharBlock = 7,
    eListAfterFirst = 8,
    eListBeforeFirst = 9,
};

[[noreturn]] void ThrowNotSupported()
{
    throw new RUV::CError(c_codeNotSupported, "feature", "Reset");
}

CCmapEntry::TSlice Slice(RUV::CBuffer<unsigned char> const& buffer) noexcept
{
    return CCmapEntry::TSlice(buffer.data(), buffer.size());
}

// Byte-wise comparison of two codes of equal length.
int Compare(RUV::CBuffer<unsigned char> const& a, RUV::CBuffer<unsigned char> const& b, uint64_t nLength) noexcept
{
    return nLength == 0 ? 0 : std::memcmp(a.data(), b.data(), nLength);
}

} // namespace

char const* getTokenName(PS::CScanner::TToken token) noexcept
{
    static char const* const s_names[] = {
        "space",
        "integer",
        "real",
        "string",
        "name",
        "operator",
        "left square bracket",
        "right square bracket",
        "left curly brace",
        "right curly brace",
        "left angle bracket",
        "right angle bracket",
        "error",
        "end of file",
    };
    int const i = static_cast<int>(token);
    return i >= 0 && i < static_cast<int>(sizeof(s_names) / sizeof(s_names[0])) ? s_names[i] : "other";
}

bool isFullRange(RUV::CSlice<unsigned char const> low, RUV::CSlice<unsigned char const> high) noexcept
{
    for (uint64_t i = 0; i < low.size(); ++i) {
        if (low[i] != 0x00 || i >= high.size() || high[i] != 0xFF)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// CCmapParser

CCmapParser::CCmapParser(RUV::IBasicStream<unsigned char>* pInput, RUV::IErrorContext* pContext)
    : PS::CScanner(pInput), m_pContext(pContext)
{
}

CCmapParser::~CCmapParser() = default;

void CCmapParser::OnReset()
{
    ThrowNotSupported();
}

void CCmapParser::Report(RUV::CContextError* pError)
{
    RUV::IErrorContext::ReportError(m_pContext, pError);
}

void CCmapParser::NextValue()
{
    // At the end of the input the token kind reads as end of file, which the value
    // getters turn into the token error.
    GetToken();
}

void CCmapParser::GetString(RUV::CBuffer<unsigned char>& buffer)
{
    if (m_token != eString) {
        int const iFound = m_token;
        int const iExpected = eString;
        RUV_LOG_ERROR("Unexpected token type {:d} expected string ({:d})", iFound, iExpected);
        throw new RUV::CError(c_codeUnexpectedToken, "type", getTokenName(m_token), "expected", "string");
    }
    buffer.clear();
    buffer.append(m_string, static_cast<uint64_t>(m_nStringLength));
}

int CCmapParser::GetInteger()
{
    if (m_token != eInteger)
        throw new RUV::CError(c_codeUnexpectedToken, "type", getTokenName(m_token), "expected", "integer");
    return m_nIntValue;
}

bool CCmapParser::CheckRange()
{
    if (m_Low.size() != m_High.size()) {
        RUV_LOG_ERROR("Length of low and hi code does not match.");
        Report(new RUV::CError(c_codeLengthMismatch, "lo", static_cast<int>(m_Low.size()), "hi",
                               static_cast<int>(m_High.size())));
        return false;
    }
    if (Compare(m_Low, m_High, m_Low.size()) > 0) {
        RUV_LOG_ERROR("Lo code is higher than hi code.");
        Report(new RUV::CError(c_codeInvalidRange));
        return false;
    }
    return true;
}

CCmapEntry CCmapParser::OnGetNext()
{
    auto isEnd = [this](char const* szEnd) {
        return (m_token == eName || m_token == eOperator) && std::strcmp(m_szName, szEnd) == 0;
    };
    auto isOperator = [this](char const* szWord) {
        return m_token == eOperator && std::strcmp(m_szName, szWord) == 0;
    };

    while (GetToken()) {
        switch (m_iState) {
        case eOutside:
            if (m_token == eName) {
                static char const* const s_keys[] = {"CMapName", "WMode",    "CMapVersion",
                                                     "Registry", "Ordering", "Supplement"};
                for (char const* szKey : s_keys) {
                    if (std::strcmp(m_szName, szKey) == 0) {
                        GetToken(); // the value, whatever it is
                        break;
                    }
                }
            } else if (m_token == eOperator) {
                static struct {
                    char const* m_szWord;
                    int32_t m_iState;
                } const s_blocks[] = {
                    {"begincodespacerange", eCodeSpace}, {"begincidrange", eCidRangeBlock},
                    {"begincidchar", eCidCharBlock},     {"beginnotdefrange", eNotdefBlock},
                    {"beginbfrange", eBfRangeBlock},     {"beginbfchar", eBfCharBlock},
                    {"endcmap", eAfterEnd},
                };
                for (auto const& block : s_blocks) {
                    if (std::strcmp(m_szName, block.m_szWord) == 0) {
                        m_iState = block.m_iState;
                        break;
                    }
                }
            }
            break;
        case eAfterEnd:
            break;
        case eCodeSpace:
            if (isEnd("endcodespacerange")) {
                m_iState = eOutside;
                break;
            }
            GetString(m_Low);
            NextValue();
            GetString(m_High);
            if (CheckRange())
                return CCmapEntry(CCmapEntry::eCodeSpaceRange, Slice(m_Low), Slice(m_High));
            break;
        case eCidRangeBlock:
        case eNotdefBlock: {
            if (isEnd(m_iState == eCidRangeBlock ? "endcidrange" : "endnotdefrange")) {
                m_iState = eOutside;
                break;
            }
            GetString(m_Low);
            NextValue();
            GetString(m_High);
            NextValue();
            int const iCid = GetInteger();
            if (CheckRange())
                return CCmapEntry(m_iState == eCidRangeBlock ? CCmapEntry::eCidRange : CCmapEntry::eNotdefRange,
                                  Slice(m_Low), Slice(m_High), iCid);
            break;
        }
        case eCidCharBlock: {
            if (isEnd("endcidchar")) {
                m_iState = eOutside;
                break;
            }
            GetString(m_Low);
            NextValue();
            int const iCid = GetInteger();
            return CCmapEntry(CCmapEntry::eCidRange, Slice(m_Low), Slice(m_Low), iCid);
        }
        case eBfRangeBlock:
            if (isOperator("endbfrange")) {
                m_iState = eOutside;
                break;
            }
            GetString(m_Low);
            NextValue();
            GetString(m_High);
            NextValue();
            if (m_token == eBeginArray) {
                if (!CheckRange()) {
                    while (GetToken() && m_token != eEndArray) {
                    }
                    break;
                }
                m_iState = eListBeforeFirst;
                break;
            }
            GetString(m_Destination);
            if (CheckRange())
                return CCmapEntry(CCmapEntry::eBfRange, Slice(m_Low), Slice(m_High), Slice(m_Destination));
            break;
        case eBfCharBlock:
            if (isOperator("endbfchar")) {
                m_iState = eOutside;
                break;
            }
            GetString(m_Low);
            NextValue();
            GetString(m_Destination);
            return CCmapEntry(CCmapEntry::eBfRange, Slice(m_Low), Slice(m_Low), Slice(m_Destination));
        case eListAfterFirst:
        case eListBeforeFirst: {
            uint64_t const nLength = m_Low.size();
            if (m_token == eEndArray) {
                if (Compare(m_Low, m_High, nLength) != 0) {
                    RUV_LOG_ERROR("Not enough strings in bfrange string list.");
                    Report(new RUV::CError(c_codeBfRangeList, "cmp", "few"));
                }
                m_iState = eBfRangeBlock;
                break;
            }
            GetString(m_Destination);
            if (m_iState == eListBeforeFirst) {
                m_iState = eListAfterFirst;
                return CCmapEntry(CCmapEntry::eBfRange, Slice(m_Low), Slice(m_Low), Slice(m_Destination));
            }
            if (Compare(m_Low, m_High, nLength) == 0) {
                RUV_LOG_ERROR("Too many strings in bfrange string list, skipping.");
                Report(new RUV::CError(c_codeBfRangeList, "cmp", "many"));
                break;
            }
            if (nLength > 0)
                ++m_Low[nLength - 1]; // no carry: a bfrange steps its last byte only
            return CCmapEntry(CCmapEntry::eBfRange, Slice(m_Low), Slice(m_Low), Slice(m_Destination));
        }
        default:
            break;
        }
    }
    return CCmapEntry();
}

// ---------------------------------------------------------------------------------------
// CStandardCmapExtractor

CStandardCmapExtractor::CStandardCmapExtractor(char const* szName)
{
    // The usecmap chains of the built-in records are short; the bound only keeps a bad
    // table from looping.
    PDF::CStandardCMap const* pRecord = PDF::GetCMap(szName);
    while (pRecord && m_Stack.size() < 8) {
        bool bSeen = false;
        for (PDF::CStandardCMap const* pOld : m_Stack)
            bSeen = bSeen || pOld == pRecord;
        if (bSeen)
            break;
        m_Stack.push_back(pRecord);
        pRecord = pRecord->m_szBase ? PDF::GetCMap(pRecord->m_szBase) : nullptr;
    }
}

CStandardCmapExtractor::~CStandardCmapExtractor() = default;

void CStandardCmapExtractor::OnReset()
{
    ThrowNotSupported();
}

CCmapEntry CStandardCmapExtractor::OnGetNext()
{
    using TSlice = CCmapEntry::TSlice;
    while (!m_Stack.empty()) {
        PDF::CStandardCMap const* pRecord = m_Stack.back();
        switch (m_iPhase) {
        case 0:
        case 2: {
            PDF::CCodeRange const* pRanges = m_iPhase == 0 ? pRecord->m_pRanges1 : pRecord->m_pNotdef1;
            int const nRanges = m_iPhase == 0 ? pRecord->m_nRanges1 : pRecord->m_nNotdef1;
            if (m_iIndex < nRanges) {
                PDF::CCodeRange const& r = pRanges[m_iIndex++];
                m_Low[0] = static_cast<unsigned char>(r.m_nFirst & 0xFF);
                m_High[0] = static_cast<unsigned char>(r.m_nLast & 0xFF);
                return CCmapEntry(m_iPhase == 0 ? CCmapEntry::eCidRange : CCmapEntry::eNotdefRange,
                                  TSlice(m_Low, 1), TSlice(m_High, 1), static_cast<int32_t>(r.m_nValue));
            }
            break;
        }
        case 1: {
            if (m_iIndex < pRecord->m_nRanges2) {
                PDF::CCodeRange const& r = pRecord->m_pRanges2[m_iIndex];
                int const iFirstRow = r.m_nFirst >> 8;
                int const iLastRow = r.m_nLast >> 8;
                int const iRow = m_iRow < 0 ? iFirstRow : m_iRow;
                int const iLowByte = iRow == iFirstRow ? (r.m_nFirst & 0xFF) : 0x00;
                int const iHighByte = iRow == iLastRow ? (r.m_nLast & 0xFF) : 0xFF;
                int32_t const iCid = static_cast<int32_t>(r.m_nValue) + (iRow * 256 + iLowByte) - r.m_nFirst;
                m_Low[0] = m_High[0] = static_cast<unsigned char>(iRow);
                m_Low[1] = static_cast<unsigned char>(iLowByte);
                m_High[1] = static_cast<unsigned char>(iHighByte);
                if (iRow >= iLastRow) {
                    m_iRow = -1;
                    ++m_iIndex;
                } else {
                    m_iRow = iRow + 1;
                }
                return CCmapEntry(CCmapEntry::eCidRange, TSlice(m_Low, 2), TSlice(m_High, 2), iCid);
            }
            break;
        }
        case 3: {
            if (m_iIndex < pRecord->m_nNotdef2) {
                PDF::CCodeRange const& r = pRecord->m_pNotdef2[m_iIndex++];
                m_Low[0] = static_cast<unsigned char>(r.m_nFirst >> 8);
                m_Low[1] = static_cast<unsigned char>(r.m_nFirst & 0xFF);
                m_High[0] = static_cast<unsigned char>(r.m_nLast >> 8);
                m_High[1] = static_cast<unsigned char>(r.m_nLast & 0xFF);
                return CCmapEntry(CCmapEntry::eNotdefRange, TSlice(m_Low, 2), TSlice(m_High, 2),
                                  static_cast<int32_t>(r.m_nValue));
            }
            break;
        }
        default:
            break;
        }
        // The phase's table is exhausted.
        m_iIndex = 0;
        m_iRow = -1;
        if (++m_iPhase > 3) {
            m_iPhase = 0;
            m_Stack.pop_back();
        }
    }
    return CCmapEntry();
}

// ---------------------------------------------------------------------------------------
// CIdentityCmapExtractor

CIdentityCmapExtractor::~CIdentityCmapExtractor() = default;

void CIdentityCmapExtractor::OnReset()
{
    ThrowNotSupported();
}

CCmapEntry CIdentityCmapExtractor::OnGetNext()
{
    if (m_nRows > 0xFF)
        return CCmapEntry();
    m_Low[0] = m_High[0] = static_cast<unsigned char>(m_nRows);
    m_Low[1] = 0x00;
    m_High[1] = 0xFF;
    int32_t const iCid = m_nRows * 256;
    ++m_nRows;
    return CCmapEntry(CCmapEntry::eCidRange, CCmapEntry::TSlice(m_Low, 2), CCmapEntry::TSlice(m_High, 2), iCid);
}

} // namespace DOC
