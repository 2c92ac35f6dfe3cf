/*
 * Splits a buffered byte stream into PostScript tokens. GetToken looks at the next byte, skips
 * white space and comments, and hands the rest to one scan method per kind of token. The result is
 * left in members: the kind in m_token, names and numbers as text in m_szName, values in
 * m_nIntValue and m_dRealValue, and string bytes in m_string with their length. The next call
 * overwrites these, so a caller must copy what it wants to keep. Words are looked up in a sorted
 * keyword table, and damaged input gives an eError token or a plain word instead of stopping the
 * scan.
 */
#include <rudadu/fontfile/psscanner.h>

#include <rudadu/syntax/pdfscanner.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace PS {

// PostScript and PDF classify bytes alike.
unsigned char const (&CScanner::m_iCharType)[256] = PDF::CScanner::m_iCharType;

// The rows must stay in strcmp order, capitals before small letters, because FindKeyword uses a
// binary search; a word out of place may not be found. The number in each row is cast directly to
// TToken, so it has to agree with the enumerators. The numbers run from 14 to 346, which makes 333
// rows.
CScanner::CKeyword const CScanner::m_tokens[kKeywordCount] = {
    {14, "FontDirectory"}, {15, "GlobalFontDirectory"}, {16, "ISOLatin1Encoding"}, {17, "StandardEncoding"},
    {18, "UserObjects"}, {19, "abs"}, {20, "add"}, {21, "aload"}, {22, "anchorsearch"}, {23, "and"},
    {24, "arc"}, {25, "arcn"}, {26, "arct"}, {27, "arcto"}, {28, "array"}, {29, "ashow"}, {30, "astore"},
    {31, "atan"}, {32, "awidthshow"}, {33, "begin"}, {34, "bind"}, {35, "bitshift"}, {36, "bytesavailable"},
    {37, "cachestatus"}, {38, "ceiling"}, {39, "charpath"}, {40, "clear"}, {41, "cleardictstack"},
    {42, "cleartomark"}, {43, "clip"}, {44, "clippath"}, {45, "cliprestore"}, {46, "clipsave"},
    {47, "closefile"}, {48, "closepath"}, {49, "colorimage"}, {50, "composefont"}, {51, "concat"},
    {52, "concatmatrix"}, {53, "copy"}, {54, "copypage"}, {55, "cos"}, {56, "count"}, {57, "countdictstack"},
    {58, "countexecstack"}, {59, "counttomark"}, {60, "cshow"}, {61, "currentblackgeneration"},
    {62, "currentcacheparams"}, {63, "currentcmykcolor"}, {64, "currentcolor"}, {65, "currentcolorrendering"},
    {66, "currentcolorscreen"}, {67, "currentcolorspace"}, {68, "currentcolortransfer"}, {69, "currentdash"},
    {70, "currentdevparams"}, {71, "currentdict"}, {72, "currentfile"}, {73, "currentflat"},
    {74, "currentfont"}, {75, "currentglobal"}, {76, "currentgray"}, {77, "currentgstate"},
    {78, "currenthalftone"}, {79, "currenthsbcolor"}, {80, "currentlinecap"}, {81, "currentlinejoin"},
    {82, "currentlinewidth"}, {83, "currentmatrix"}, {84, "currentmiterlimit"}, {85, "currentobjectformat"},
    {86, "currentoverprint"}, {87, "currentpacking"}, {88, "currentpagedevice"}, {89, "currentpoint"},
    {90, "currentrgbcolor"}, {91, "currentscreen"}, {92, "currentsmoothness"}, {93, "currentstrokeadjust"},
    {94, "currentsystemparams"}, {95, "currenttransfer"}, {96, "currentundercolorremoval"}, {97, "curveto"},
    {98, "cvi"}, {99, "cvlit"}, {100, "cvn"}, {101, "cvr"}, {102, "cvrs"}, {103, "cvs"}, {104, "cvx"},
    {105, "def"}, {106, "defaultmatrix"}, {107, "definefont"}, {108, "defineresource"},
    {109, "defineuserobject"}, {110, "deletefile"}, {111, "dict"}, {112, "dictstack"}, {113, "div"},
    {114, "dtransform"}, {115, "dup"}, {116, "echo"}, {117, "end"}, {118, "eoclip"}, {119, "eofill"},
    {120, "eq"}, {121, "erasepage"}, {122, "errordict"}, {123, "exch"}, {124, "exec"}, {125, "execform"},
    {126, "execstack"}, {127, "execuserobject"}, {128, "executeonly"}, {129, "executive"}, {130, "exit"},
    {131, "exp"}, {132, "false"}, {133, "file"}, {134, "filenameforall"}, {135, "fileposition"},
    {136, "fill"}, {137, "filter"}, {138, "findcolorrendering"}, {139, "findencoding"}, {140, "findfont"},
    {141, "findresource"}, {142, "flattenpath"}, {143, "floor"}, {144, "flush"}, {145, "flushfile"},
    {146, "for"}, {147, "forall"}, {148, "gcheck"}, {149, "ge"}, {150, "get"}, {151, "getinterval"},
    {152, "globaldict"}, {153, "glyphshow"}, {154, "grestore"}, {155, "grestoreall"}, {156, "gsave"},
    {157, "gstate"}, {158, "gt"}, {159, "identmatrix"}, {160, "idiv"}, {161, "idtransform"}, {162, "if"},
    {163, "ifelse"}, {164, "image"}, {165, "imagemask"}, {166, "index"}, {167, "ineofill"},
    {168, "ineoufill"}, {169, "infill"}, {170, "initclip"}, {171, "initgraphics"}, {172, "initmatrix"},
    {173, "instroke"}, {174, "inufill"}, {175, "inustroke"}, {176, "invertmatrix"}, {177, "itransform"},
    {178, "known"}, {179, "kshow"}, {180, "languagelevel"}, {181, "le"}, {182, "length"}, {183, "lineto"},
    {184, "ln"}, {185, "load"}, {186, "log"}, {187, "loop"}, {188, "lt"}, {189, "makefont"},
    {190, "makepattern"}, {191, "mark"}, {192, "matrix"}, {193, "maxlength"}, {194, "mod"}, {195, "moveto"},
    {196, "mul"}, {197, "ne"}, {198, "neg"}, {199, "newpath"}, {200, "noaccess"}, {201, "not"}, {202, "null"},
    {203, "nulldevice"}, {204, "or"}, {205, "packedarray"}, {206, "pathbbox"}, {207, "pathforall"},
    {208, "pop"}, {209, "print"}, {210, "printobject"}, {211, "product"}, {212, "prompt"}, {213, "pstack"},
    {214, "put"}, {215, "putinterval"}, {216, "quit"}, {217, "rand"}, {218, "rcheck"}, {219, "rcurveto"},
    {220, "read"}, {221, "readhexstring"}, {222, "readline"}, {223, "readonly"}, {224, "readstring"},
    {225, "realtime"}, {226, "rectclip"}, {227, "rectfill"}, {228, "rectstroke"}, {229, "renamefile"},
    {230, "repeat"}, {231, "resetfile"}, {232, "resourceforall"}, {233, "resourcestatus"}, {234, "restore"},
    {235, "reversepath"}, {236, "revision"}, {237, "rlineto"}, {238, "rmoveto"}, {239, "roll"},
    {240, "rootfont"}, {241, "rotate"}, {242, "round"}, {243, "rrand"}, {244, "run"}, {245, "save"},
    {246, "scale"}, {247, "scalefont"}, {248, "search"}, {249, "selectfont"}, {250, "serialnumber"},
    {251, "setblackgeneration"}, {252, "setbox"}, {253, "setcachedevice"}, {254, "setcachedevice2"},
    {255, "setcachelimit"}, {256, "setcacheparams"}, {257, "setcharwidth"}, {258, "setcmykcolor"},
    {259, "setcolor"}, {260, "setcolorrendering"}, {261, "setcolorscreen"}, {262, "setcolorspace"},
    {263, "setcolortransfer"}, {264, "setdash"}, {265, "setdevparams"}, {266, "setfileposition"},
    {267, "setflat"}, {268, "setfont"}, {269, "setglobal"}, {270, "setgray"}, {271, "setgstate"},
    {272, "sethalftone"}, {273, "sethsbcolor"}, {274, "setlinecap"}, {275, "setlinejoin"},
    {276, "setlinewidth"}, {277, "setmatrix"}, {278, "setmiterlimit"}, {279, "setobjectformat"},
    {280, "setoverprint"}, {281, "setpacking"}, {282, "setpagedevice"}, {283, "setpattern"},
    {284, "setrgbcolor"}, {285, "setscreen"}, {286, "setsmoothness"}, {287, "setstrokeadjust"},
    {288, "setsystemparams"}, {289, "settransfer"}, {290, "setucacheparams"}, {291, "setundercolorremoval"},
    {292, "setvmreclaim"}, {293, "shfill"}, {294, "show"}, {295, "showpage"}, {296, "sin"}, {297, "sqrt"},
    {298, "srand"}, {299, "stack"}, {300, "start"}, {301, "startjob"}, {302, "status"}, {303, "statusdict"},
    {304, "stop"}, {305, "stopped"}, {306, "store"}, {307, "string"}, {308, "stringwidth"}, {309, "stroke"},
    {310, "strokepath"}, {311, "sub"}, {312, "systemdict"}, {313, "token"}, {314, "transform"},
    {315, "translate"}, {316, "true"}, {317, "truncate"}, {318, "type"}, {319, "uappend"}, {320, "ucache"},
    {321, "ucahcestatus"}, {322, "ueofill"}, {323, "ufill"}, {324, "undef"}, {325, "undefinefont"},
    {326, "undefineresource"}, {327, "undefineuserobject"}, {328, "upath"}, {329, "userdict"},
    {330, "usertime"}, {331, "ustroke"}, {332, "ustrokepath"}, {333, "version"}, {334, "vmreclaim"},
    {335, "vmstatus"}, {336, "wcheck"}, {337, "where"}, {338, "widthshow"}, {339, "write"},
    {340, "writehexstring"}, {341, "writeobject"}, {342, "writestring"}, {343, "xcheck"}, {344, "xor"},
    {345, "xshow"}, {346, "yshow"},
};

namespace {

// Classes used in m_iCharType. A byte of any other class ends a name or number but is not skipped
// as white space.
constexpr unsigned char kWhiteSpace = 0;
constexpr unsigned char kRegular = 2;

// Takes an int so that the -1 for the end of the input can be passed and is simply no digit.
constexpr bool IsDigit(int c) noexcept
{
    return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit, -1 for any other byte.
constexpr int HexValue(int c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The value of a digit of a radix number (0-9, then A-Z or a-z), -1 for any other byte.
constexpr int RadixValue(int c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    return -1;
}

// Magnitudes of integers saturate at this bound, beyond the 32-bit range, so that a
// saturated value still tells that it was out of range.
constexpr int64_t kIntegerBound = int64_t(1) << 32;
// The decimal digits kept for the value of a real; more only change the last place.
constexpr int kMantissaDigits = 19;
// Exponents saturate here, far beyond the range of a double.
constexpr int64_t kExponentBound = 100000;

// The test for a negative value must come first: at the end of the input PeekByte gives -1, which
// would index in front of the table.
bool IsRegular(int c) noexcept
{
    return c >= 0 && CScanner::m_iCharType[c] == kRegular;
}

// digits * 10^power, finite (beyond the range of a double the largest one).
double DecimalValue(uint64_t nMantissa, int64_t nPower) noexcept
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (nMantissa == 0)
        return 0.0;
    // Covers ordinary numbers: 12.5 arrives as 125 with power -1 and becomes 125 / 10. Dividing by
    // a positive power matters, because 0.1 and its like have no exact double, while the powers up
    // to 1e22 have.
    if (nMantissa < (uint64_t(1) << 53) && nPower >= -22 && nPower <= 22) {
        // Both factors are exact, so the result is rounded once.
        double const d = static_cast<double>(nMantissa);
        return nPower < 0 ? d / kPowers[-nPower] : d * kPowers[nPower];
    }
    // The mantissa is at least 1 here, so a power above 400 is beyond any double. It also has at
    // most 19 digits, so a power below -420 gives less than 1e-401, which is under the smallest
    // double. What remains has a short exponent that fits szText.
    if (nPower > 400)
        return DBL_MAX;
    if (nPower < -420)
        return 0.0;
    char szText[48];
    // The text has no decimal point, so strtod reads it alike under every locale.
    std::snprintf(szText, sizeof szText, "%llue%lld", static_cast<unsigned long long>(nMantissa),
                  static_cast<long long>(nPower));
    double const d = std::strtod(szText, nullptr);
    // strtod returns infinity on overflow, for example for 5e308; the largest double takes its
    // place.
    return std::isfinite(d) ? d : DBL_MAX;
}

} // namespace

// Any text that is not a keyword, a null pointer included, is reported as eOperator, and the
// caller tells such words apart by their text.
CScanner::TToken CScanner::FindKeyword(char const* szText) noexcept
{
    if (!szText)
        return eOperator;
    CKeyword const* pEnd = m_tokens + kKeywordCount;
    CKeyword const* p = std::lower_bound(m_tokens, pEnd, szText, [](CKeyword const& k, char const* sz) {
        return std::strcmp(k.m_szText, sz) < 0;
    });
    // lower_bound gives the first row not below the text, which need not be equal: "defx" lands on
    // "deletefile". Hence the second comparison.
    return p != pEnd && std::strcmp(p->m_szText, szText) == 0 ? static_cast<TToken>(p->m_nToken) : eOperator;
}

CScanner::CScanner(RUV::IBasicStream<unsigned char>* pStream)
{
    // Both buffers hold an empty text from the start, so they can be read before the first token.
    m_string[0] = 0;
    m_szName[0] = 0;
    m_pInput = new RUV::CBufferedInputStream(pStream, false, 8192);
}

CScanner::~CScanner() = default;

// Returns false only at the end of the input; a damaged token still returns true with m_token set
// to eError. m_szName is not reset here, so after a bracket or a string it still holds the text of
// an earlier token.
bool CScanner::GetToken()
{
    RUV::CBufferedInputStream* pInput = m_pInput.get();
    for (;;) {
        m_nIntValue = 0;
        m_dRealValue = 0.0;
        m_nStringLength = 0;
        // eError is the starting value, and a branch that recognises something replaces it. A
        // single ">" relies on this and comes out as an error token.
        m_token = eError;
        int const c = RUV::IsObjectAddress(pInput) ? pInput->PeekByte() : -1;
        if (c < 0) {
            m_token = eEOF;
            return false;
        }
        switch (c) {
        case '%':
            SkipComment();
            continue;
        case '(':
            pInput->GetByte();
            ScanLiteralString();
            return true;
        case '<':
            pInput->GetByte();
            // The second byte decides between "<<", "<~" and a hexadecimal string. It is only
            // peeked at, because in the last case it may already be the first digit.
            if (pInput->PeekByte() == '<') {
                pInput->GetByte();
                m_token = eBeginDict;
            } else if (pInput->PeekByte() == '~') {
                pInput->GetByte();
                ScanBase85String();
            } else {
                ScanHexString();
            }
            return true;
        case '>':
            pInput->GetByte();
            if (pInput->PeekByte() == '>') {
                pInput->GetByte();
                m_token = eEndDict;
            }
            return true;
        case '[':
            pInput->GetByte();
            m_token = eBeginArray;
            return true;
        case ']':
            pInput->GetByte();
            m_token = eEndArray;
            return true;
        case '{':
            pInput->GetByte();
            m_token = eBeginProc;
            return true;
        case '}':
            pInput->GetByte();
            m_token = eEndProc;
            return true;
        case '/':
            pInput->GetByte();
            ScanLiteralName();
            return true;
        default:
            if (m_iCharType[c] == kWhiteSpace) {
                SkipWhiteSpace();
                continue;
            }
            // Digits, signs and points go to ScanNumber first, which falls back to a word when the
            // text turns out to be no number. All else, stray delimiters included, is read as a
            // word.
            if (IsDigit(c) || c == '+' || c == '-' || c == '.')
                ScanNumber();
            else
                ScanExecutableName();
            return true;
        }
    }
}

// Walks the buffered window directly. Reaching pEnd means that the window is used up, not that the
// white space has ended, so the position is stored, the window refilled and both pointers fetched
// again.
void CScanner::SkipWhiteSpace()
{
    RUV::CBufferedInputStream* pInput = m_pInput.get();
    for (;;) {
        unsigned char const* p = pInput->GetReadPointer();
        unsigned char const* pEnd = pInput->GetWindowEnd();
        while (p < pEnd && m_iCharType[*p] == kWhiteSpace)
            ++p;
        pInput->SetReadPointer(p);
        if (p < pEnd || !pInput->Fill())
            return;
    }
}

// Called with the percent sign still unread; the loop passes over it like any other byte. If the
// input ends inside the comment, the method just returns and GetToken finds the end itself.
void CScanner::SkipComment()
{
    RUV::CBufferedInputStream* pInput = m_pInput.get();
    for (;;) {
        unsigned char const* p = pInput->GetReadPointer();
        unsigned char const* pEnd = pInput->GetWindowEnd();
        while (p < pEnd && *p != '\n' && *p != '\r')
            ++p;
        pInput->SetReadPointer(p);
        if (p < pEnd)
            break;
        if (!pInput->Fill())
            return;
    }
    // The first GetByte takes the line end whichever byte it is; a line feed after a carriage
    // return is taken along as part of the same line end.
    if (pInput->GetByte() == '\r' && pInput->PeekByte() == '\n')
        pInput->GetByte();
}

void CScanner::ScanExecutableName()
{
    RUV::CBufferedInputStream* pInput = m_pInput.get();
    int n = 0;
    // The first byte belongs to the name whatever its class (a stray right parenthesis).
    m_szName[n++] = static_cast<char>(pInput->GetByte());
    for (;;) {
        unsigned char const* p = pInput->GetReadPointer();
        unsigned char const* pEnd = pInput->GetWindowEnd();
        while (p < pEnd && m_iCharType[*p] == kRegular) {
            // A longer name is cut, but its remaining bytes are still consumed, so that they do
            // not come back as a separate token. The buffer needs kMaxName + 1 elements for the
            // zero.
            if (n < kMaxName)
                m_szName[n++] = static_cast<char>(*p);
            ++p;
        }
        pInput->SetReadPointer(p);
        if (p < pEnd || !pInput->Fill())
            break;
    }
    m_szName[n] = 0;
    m_token = FindKeyword(m_szName);
}

// Called behind the slash. A slash followed by no regular byte gives an empty name, which is still
// an eName token. An error in an escape marks the token, but the name is read to its end all the
// same.
void CScanner::ScanLiteralName()
{
    RUV::CBufferedInputStream* pInput = m_pInput.get();
    m_token = eName;
    int n = 0;
    for (;;) {
        int c = pInput->PeekByte();
        if (!IsRegular(c))
            break;
        pInput->GetByte();
        if (c == '#') {
            // Two hexadecimal digits give one byte. A digit that is no hexadecimal digit
            // counts as 0 and marks the token, and so does the end of the name inside the
            // escape (the byte that ends the name is not taken); at the end of the input
            // the digits read so far give the byte.
            int nValue = 0;
            // Examples: "#41" gives 65, the letter A. "#4G" takes the G, counts it as 0 and gives
            // 64 with eError. "#4" before a space gives 64 with eError and leaves the space
            // unread, while "#4" at the very end of the input gives 4 without an error.
            for (int i = 0; i < 2; ++i) {
                int const d = pInput->PeekByte();
                if (d < 0)
                    break;
                int v = 0;
                if (IsRegular(d)) {
                    pInput->GetByte();
                    v = HexValue(d);
                }
                if (v < 0 || !IsRegular(d)) {
                    m_token = eError;
                    v = 0;
                }
                nValue = nValue * 16 + v;
            }
            c = nValue;
        }
        if (n < kMaxName)
            m_szName[n++] = static_cast<char>(c);
    }
    m_szName[n] = 0;
}

// Reads the whole run of regular bytes in one pass, keeping its text and working out its value
// side by side. Whether it was a number is settled at the end, so "-|" comes out complete as a
// word. Trace of -12.50e3: the mantissa grows to 1250, the power falls to -2, the exponent 3
// raises it to 1, and 1250 * 10 with the sign gives -12500.
void CScanner::ScanNumber()
{
    RUV::CBufferedInputStream* pInput = m_pInput.get();
    int n = 0;
    // Just the stored text is cut at kMaxName; the value is still worked out from all digits.
    auto store = [&](int c) {
        if (n < kMaxName)
            m_szName[n++] = static_cast<char>(c);
    };

    bool bName = false;
    bool bReal = false;
    bool bNegative = false;
    bool bRadix = false;
    int64_t nRadix = 10;
    int64_t nInteger = 0; // magnitude, saturated at kIntegerBound
    int nDigits = 0;      // digits of the integer part (of the radix number after "#")
    int nFraction = 0;    // digits after the point
    // Holds the significant digits without the point, while nPower records the power of ten that
    // puts the point back.
    uint64_t nMantissa = 0;
    int nMantissaDigits = 0;
    int64_t nPower = 0;
    bool bExponent = false;
    bool bExponentSign = false;
    bool bExponentNegative = false;
    int nExponentDigits = 0;
    int64_t nExponent = 0;

    int c = pInput->PeekByte();
    if (c == '+' || c == '-') {
        bNegative = c == '-';
        store(pInput->GetByte());
    }
    for (;;) {
        c = pInput->PeekByte();
        if (!IsRegular(c))
            break;
        store(pInput->GetByte());
        // Once the run is known to be a word, its bytes are stored but no longer interpreted.
        if (bName)
            continue;
        // The exponent and radix branches must precede the tests for a point and for "e". In 16#E
        // the letter is the digit 14, not the start of an exponent.
        if (bExponent) {
            if ((c == '-' || c == '+') && nExponentDigits == 0 && !bExponentSign) {
                bExponentSign = true;
                bExponentNegative = c == '-';
            } else if (IsDigit(c)) {
                ++nExponentDigits;
                // Limiting at every step keeps the product small, so no number of digits can
                // overflow it.
                nExponent = std::min(nExponent * 10 + (c - '0'), kExponentBound);
            } else {
                bName = true;
            }
        } else if (bRadix) {
            int const v = RadixValue(c);
            // A digit has to lie below the radix: 8#17 is 15, but 8#19 is a word.
            if (v < 0 || v >= nRadix) {
                bName = true;
            } else {
                ++nDigits;
                nInteger = std::min(nInteger * nRadix + v, kIntegerBound);
            }
        } else if (c == '.') {
            if (bReal)
                bName = true;
            bReal = true;
        } else if (c == '#') {
            // The digits so far are the radix; a sign, a point or a radix outside 2 to 36
            // make no number.
            if (bReal || bNegative || n != nDigits + 1 || nInteger < 2 || nInteger > 36)
                bName = true;
            bRadix = true;
            nRadix = nInteger;
            // Counting starts afresh for the digits after the "#". The mantissa still holds those
            // of the radix, which does no harm, since a radix number returns before the mantissa
            // is used.
            nInteger = 0;
            nDigits = 0;
        } else if (c == 'e' || c == 'E') {
            // An "e" needs a digit before it, so ".e5" is a word.
            if (nDigits + nFraction == 0)
                bName = true;
            bReal = true;
            bExponent = true;
        } else if (IsDigit(c)) {
            int const d = c - '0';
            if (bReal)
                ++nFraction;
            else {
                ++nDigits;
                nInteger = std::min(nInteger * 10 + d, kIntegerBound);
            }
            // Leading zeros are not counted, so 19 significant digits are kept; that stays below
            // 10^19 and fits 64 bits. Further digits before the point raise the power instead, and
            // further ones after it have no effect.
            if (nMantissaDigits < kMantissaDigits) {
                if (nMantissaDigits > 0 || d != 0) {
                    nMantissa = nMantissa * 10 + static_cast<uint64_t>(d);
                    ++nMantissaDigits;
                }
                // Zeros right after the point move the power although they are not stored: 0.05
                // gives mantissa 5 and power -2.
                if (bReal)
                    --nPower;
            } else if (!bReal) {
                ++nPower; // a dropped digit before the point
            }
        } else {
            bName = true;
        }
    }
    m_szName[n] = 0;

    // A number has digits (a radix number may have none: 16# is 0), and an exponent has
    // digits of its own.
    if (bName || (!bRadix && nDigits + nFraction == 0) || (bExponent && nExponentDigits == 0)) {
        // No keyword lookup is needed, because no row of the table begins with a digit, a sign or
        // a point.
        m_token = eOperator;
        return;
    }
    int64_t const nSigned = bNegative ? -nInteger : nInteger;
    // The sign is applied before the limits, so that INT32_MIN is reachable. For a real this
    // member keeps the integer part, limited to 32 bits: 12.5 leaves 12.
    m_nIntValue = static_cast<int32_t>(std::clamp<int64_t>(nSigned, INT32_MIN, INT32_MAX));
    // A radix number remains an integer even when it is out of range: 16#FFFFFFFF is 4294967295
    // and is limited to 2147483647.
    if (bRadix) {
        m_token = eInteger;
        m_dRealValue = m_nIntValue;
        return;
    }
    // Tests the value before limiting: -2147483648 is still an integer, while 2147483648 falls
    // through and becomes a real.
    if (!bReal && nSigned >= INT32_MIN && nSigned <= INT32_MAX) {
        m_token = eInteger;
        m_dRealValue = m_nIntValue;
        return;
    }
    // A real, or an integer beyond the 32-bit range, which PostScript reads as a real.
    m_token = eReal;
    if (bExponent)
        nPower += bExponentNegative ? -nExponent : nExponent;
    double const d = DecimalValue(nMantissa, nPower);
    m_dRealValue = bNegative ? -d : d;
}

// Called behind the opening parenthesis, which is why the depth starts at 1. Balanced inner
// parentheses belong to the text: "(a(b)c)" gives a(b)c. An escaped parenthesis is taken in the
// backslash branch and does not change the depth. If the input ends first, the bytes read so far
// still form the string.
void CScanner::ScanLiteralString()
{
    RUV::CBufferedInputStream* pInput = m_pInput.get();
    m_token = eString;
    int nDepth = 1;
    for (;;) {
        int c = pInput->GetByte();
        if (c < 0)
            break;
        if (c == '(') {
            ++nDepth;
        } else if (c == ')') {
            if (--nDepth == 0)
                break;
        } else if (c == '\r') {
            if (pInput->PeekByte() == '\n')
                pInput->GetByte();
            // A line end written as a carriage return, with or without a line feed, enters the
            // string as a single line feed.
            c = '\n';
        } else if (c == '\\') {
            c = pInput->GetByte();
            switch (c) {
            case -1:
                continue;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'b':
                c = 0x08;
                break;
            case 'f':
                c = 0x0C;
                break;
            // A backslash before a line end joins the two lines: neither of them adds a byte to
            // the string.
            case '\r':
                if (pInput->PeekByte() == '\n')
                    pInput->GetByte();
                continue;
            case '\n':
                continue;
            default:
                // One to three octal digits give a byte: \101 is 65, and \18 is the byte 1
                // followed by the character 8. Three digits can reach 511, so the mask keeps the
                // low eight bits and \777 becomes 255.
                if (c >= '0' && c <= '7') {
                    int nValue = c - '0';
                    for (int i = 0; i < 2 && pInput->PeekByte() >= '0' && pInput->PeekByte() <= '7'; ++i)
                        nValue = nValue * 8 + (pInput->GetByte() - '0');
                    c = nValue & 0xFF;
                }
                break; // \\ \( \) and any other byte stand for themselves
            }
        }
        AppendString(static_cast<unsigned char>(c));
    }
    // The zero is a convenience for text use. A string may contain zero bytes itself, so its
    // extent is m_nStringLength.
    m_string[m_nStringLength] = 0;
}

// Called behind the "<". Digits are joined in pairs, with nHigh holding the first of a pair or -1
// when none is waiting. A missing ">" at the end of the input is accepted.
void CScanner::ScanHexString()
{
    RUV::CBufferedInputStream* pInput = m_pInput.get();
    m_token = eString;
    int nHigh = -1;
    for (;;) {
        int const c = pInput->GetByte();
        if (c < 0 || c == '>')
            break;
        int const v = HexValue(c);
        if (v >= 0) {
            if (nHigh < 0) {
                nHigh = v;
            } else {
                AppendString(static_cast<unsigned char>(nHigh << 4 | v));
                nHigh = -1;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r')
            continue;
        // Recovery: the rest up to ">" is dropped; the token stays a string only when
        // that rest is made of zeros and number signs.
        for (;;) {
            // The byte that led here is not judged itself: "<41G00>" remains a string with the
            // single byte 0x41, while "<41G2>" has the same byte but becomes an error token.
            int const d = pInput->GetByte();
            if (d < 0 || d == '>')
                break;
            if (d != '0' && d != '#')
                m_token = eError;
        }
        break;
    }
    // An odd last digit is taken as the high half of a byte with 0 below it: <48656> gives 48, 65
    // and 60 in hexadecimal. This holds after the recovery as well.
    if (nHigh >= 0)
        AppendString(static_cast<unsigned char>(nHigh << 4));
    m_string[m_nStringLength] = 0;
}

// Called behind "<~". Five digits from "!" to "u" form one 32-bit value, which gives four bytes;
// nCount is the number of digits in the open group.
void CScanner::ScanBase85String()
{
    RUV::CBufferedInputStream* pInput = m_pInput.get();
    m_token = eString;
    uint32_t nValue = 0;
    int nCount = 0;
    auto flush = [&](int nBytes) {
        // The bytes come out highest first, so a short final group keeps the leading ones.
        for (int i = 0; i < nBytes; ++i)
            AppendString(static_cast<unsigned char>(nValue >> (24 - 8 * i)));
    };
    for (;;) {
        int const c = pInput->GetByte();
        if (c < 0) {
            m_token = eError; // no closing tilde
            break;
        }
        // Skips white space and control bytes, which also ensures that c - '!' below is not
        // negative.
        if (c <= 0x20)
            continue;
        if (c == '~') {
            if (pInput->PeekByte() == '>')
                pInput->GetByte();
            // One leftover digit is too little for a byte and is an error. Otherwise a group of n
            // digits gives n - 1 bytes.
            if (nCount == 1) {
                m_token = eError;
            } else if (nCount > 1) {
                // A final group is completed with the digit u.
                uint64_t nFull = nValue;
                // Filling up with the highest digit makes up for what the encoder cut off. For
                // "5l" the digits 20 and 75 give 1775, which grows to 1090685999 with the top byte
                // 65. Filling up with zeros would give 1090071875 and the top byte 64.
                for (int i = nCount; i < 5; ++i)
                    nFull = nFull * 85 + 84;
                if (nFull > 0xFFFFFFFFu) {
                    m_token = eError;
                } else {
                    nValue = static_cast<uint32_t>(nFull);
                    flush(nCount - 1);
                }
            }
            break;
        }
        // A z stands for four zero bytes, and only between groups.
        if (c == 'z' && nCount == 0) {
            nValue = 0;
            flush(4);
            continue;
        }
        if (c > 'u' && c != 'z') {
            m_token = eError; // a byte that is no digit: the token ends after it
            break;
        }
        // Worked out in 64 bits so that an excess is visible: five digits can reach 4437053124,
        // more than 32 bits hold.
        uint64_t const nNext = uint64_t(nValue) * 85 + static_cast<uint64_t>(c - '!');
        if (c == 'z' || nNext > 0xFFFFFFFFu) {
            // A z inside a group, or a group beyond 32 bits: the rest of the string is
            // read past.
            m_token = eError;
            // Reads on to the tilde so that the rest of the damaged string is not taken for
            // tokens; the end of the input stops the loop too.
            for (int d = c; d >= 0 && d != '~'; d = pInput->GetByte()) {
            }
            if (pInput->PeekByte() == '>')
                pInput->GetByte();
            break;
        }
        nValue = static_cast<uint32_t>(nNext);
        if (++nCount == 5) {
            flush(4);
            nValue = 0;
            nCount = 0;
        }
    }
    m_string[m_nStringLength] = 0;
}

} // namespace PS
