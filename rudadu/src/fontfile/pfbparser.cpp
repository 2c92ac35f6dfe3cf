/*
 * Builds the font model from a Type 1 font program. CParser extends the PostScript interpreter
 * with the operators that store binary charstrings, and remembers the font given to definefont.
 * CPFB::Copy walks a font dictionary and fills its own fields from it, decrypting subroutines and
 * glyph programs on the way. For a multiple-master font it goes on to fill one CPFB per master
 * from the Blend dictionary. Lookups are chained without null tests, so Copy depends on CObjectPtr
 * answering for an absent entry.
 */
#include <rudadu/fontfile/pfbparser.h>

#include <rudadu/syntax/pdfstring.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/fontfile/pfb.h>
#include <rudadu/fontfile/pfbfilter.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>

namespace PFB {

using PDF::CObjectPtr;

namespace {

// A string object whose bytes the binary reader appends to in place.
class CBinaryString : public PDF::CStringObject {
public:
    PDF::CString& Value() noexcept { return m_value; }
};

} // namespace

CParser::CParser(RUV::IBasicStream<unsigned char>* pStream) : PS::CParser(pStream) {}

CParser::~CParser()
{
    m_pFontDirectory = nullptr;
    m_pDefinedFont = nullptr;
}

void CParser::Clear()
{
    // m_pDefinedFont is left alone here, so the font that was read outlives the clearing.
    m_pFontDirectory = nullptr;
    PS::CParser::Clear();
}

void CParser::ReadBinary()
{
    // The byte count stands before the operator, as in 23 RD, and the raw bytes follow it in the
    // input, so they are taken from the scanner's buffer and not tokenised.
    int const n = Pop()->GetIntegerValue();
    RUV::CBufferedInputStream* pInput = m_scanner.GetInput();
    auto* pString = new CBinaryString();
    CObjectPtr pObject(pString);
    // GetByte consumes the single separator after the operator, which is not part of the data.
    if (RUV::IsObjectAddress(pInput) && pInput->GetByte() >= 0) {
        // Straight from the scanner's buffer: a count beyond the input gives the bytes
        // up to its end, and nothing is allocated for bytes that are not there.
        for (int64_t nLeft = std::max(n, 0); nLeft > 0 && pInput->Fill();) {
            unsigned char const* p = pInput->GetReadPointer();
            // One round takes what the buffer holds: for 700 bytes with 512 buffered, the first
            // round takes 512 and leaves 188 for the next.
            uint64_t const nTake = std::min<uint64_t>(pInput->GetAvailable(), static_cast<uint64_t>(nLeft));
            pString->Value().Add(p, static_cast<unsigned long>(nTake));
            pInput->SetReadPointer(p + nTake);
            nLeft -= static_cast<int64_t>(nTake);
        }
    }
    // Pushed even when empty or short, so that the storing operator that follows finds its value.
    Push(pObject);
}

bool CParser::OnOperator(PS::CScanner::TToken token, char const* szText)
{
    if (token == PS::CScanner::eOperator) {
        // Fonts name this procedure in either way, and likewise the two below.
        if (std::strcmp(szText, "RD") == 0 || std::strcmp(szText, "-|") == 0) {
            ReadBinary();
            return true;
        }
        if (std::strcmp(szText, "NP") == 0 || std::strcmp(szText, "|") == 0) {
            // Stores an array element such as a subroutine: container, index and value were pushed
            // in that order and come off in reverse. An index outside the array, or a store that
            // StoreWouldLoop refuses, is dropped without a message.
            CObjectPtr pValue = Pop();
            CObjectPtr pIndex = Pop();
            CObjectPtr pContainer = Pop();
            int const i = pIndex->GetIntegerValue();
            if (pContainer->IsArray() && i >= 0 && i < pContainer->GetSize() && !StoreWouldLoop(pContainer, pValue))
                pContainer->SetAt(i, pValue);
            return true;
        }
        if (std::strcmp(szText, "ND") == 0 || std::strcmp(szText, "|-") == 0) {
            // Defines a key in the current dictionary, which is how glyph programs are entered. A
            // key that yields no name is stored as NONAME.
            CObjectPtr pValue = Pop();
            CObjectPtr pKey = Pop();
            char const* szKey = pKey->GetName();
            if (m_pCurrentDictionary && !StoreWouldLoop(m_pCurrentDictionary, pValue))
                m_pCurrentDictionary->AddEntry(szKey ? szKey : "NONAME", pValue);
            return true;
        }
        // eexec is accepted without doing anything here; other names are reported as not handled.
        return std::strcmp(szText, "eexec") == 0;
    }
    switch (token) {
    case PS::CScanner::eFontDirectory:
        // Created at first use and then shared until Clear, so that entries made in it are found
        // again.
        if (!m_pFontDirectory)
            m_pFontDirectory = new PDF::CDictionaryObject();
        Push(m_pFontDirectory);
        return true;
    case PS::CScanner::eStandardEncoding: {
        // A new array for each use, so a font that changes entries does not alter an encoding
        // handed out earlier.
        CObjectPtr pEncoding = new PDF::CArrayObject();
        for (int code = 0; code < 256; ++code)
            pEncoding->Add(new PDF::CNameObject(PDF::g_szGlyph[PDF::g_iStandardEncoding[code]]));
        Push(pEncoding);
        return true;
    }
    case PS::CScanner::eDefineFont: {
        CObjectPtr pFont = Pop();
        // The key under the font is dropped. The font replaces one defined earlier, and it goes
        // back on the stack as the operator's result.
        Pop();
        m_pDefinedFont = pFont;
        Push(pFont);
        return true;
    }
    case PS::CScanner::eFindFont:
        // The name asked for is ignored: the font last defined is given whatever it is.
        Pop();
        Push(m_pDefinedFont);
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// The font model from the font dictionary

namespace {

int Int(CObjectPtr const& pDictionary, char const* szKey, int nDefault)
{
    // The default applies when the entry is absent; a present one goes through GetIntegerValue
    // whatever its type.
    CObjectPtr p = pDictionary->GetEntry(szKey);
    return p ? p->GetIntegerValue() : nDefault;
}

double Real(CObjectPtr const& pDictionary, char const* szKey, double dDefault)
{
    CObjectPtr p = pDictionary->GetEntry(szKey);
    return p ? p->GetRealValue() : dDefault;
}

bool Bool(CObjectPtr const& pDictionary, char const* szKey, bool bDefault)
{
    CObjectPtr p = pDictionary->GetEntry(szKey);
    return p ? p->GetBooleanValue() : bDefault;
}

// The values of an array entry, at most nMax of them (the rest is cut); count 0 when
// the entry is no array.
void Values(CObjectPtr const& pDictionary, char const* szKey, double* pValues, int32_t& nCount, int nMax)
{
    CObjectPtr p = pDictionary->GetEntry(szKey);
    nCount = 0;
    if (!p->IsArray())
        return;
    int const n = p->GetSize();
    if (n > nMax)
        RUV_LOG_ERROR("{} has {:d} values, {:d} are kept.", szKey, n, nMax);
    nCount = std::min(n, nMax);
    for (int i = 0; i < nCount; ++i)
        pValues[i] = p->GetAt(i)->GetRealValue();
}

// A program from its string: decrypted with the charstring key and without its lead
// bytes, or copied unchanged when lenIV is negative. Null for a string no longer than
// lenIV (and for an empty one when unencrypted and bKeepEmpty is false).
unsigned char* Program(PDF::CString const& s, int32_t nLenIV, bool bKeepEmpty, int64_t& nLength)
{
    int const n = s.GetLength();
    nLength = 0;
    if (nLenIV < 0) {
        if (n == 0 && !bKeepEmpty)
            return nullptr;
        nLength = n;
        return CPFB::NewProgram(s.GetData(), n);
    }
    if (n <= nLenIV)
        return nullptr;
    unsigned char const* p = s.GetData();
    uint16_t r = kCharStringKey;
    // The discarded lead bytes still advance the key. With lenIV 4 and a 10-byte string, four
    // bytes move r on and the remaining six are copied and decrypted.
    for (int32_t i = 0; i < nLenIV; ++i)
        r = AdvanceCipher(r, p[i]);
    nLength = n - nLenIV;
    unsigned char* pProgram = CPFB::NewProgram(p + nLenIV, nLength);
    // Decrypts the copy in place, which leaves the font dictionary's string as it was.
    Decrypt(r, pProgram, static_cast<std::size_t>(nLength));
    return pProgram;
}

} // namespace

void CPFB::Copy(CObjectPtr const& pFont)
{
    // Clearing first keeps entries that the new font lacks from holding values of the previous
    // one.
    Clear();
    if (!pFont)
        return;

    m_szFontName = Dup(pFont->GetEntry("FontName")->GetName());
    CObjectPtr pEncoding = pFont->GetEntry("Encoding");
    if (pEncoding->IsArray()) {
        // Takes at most 256 codes; a shorter array leaves the remaining codes as Clear set them.
        int const n = std::min(pEncoding->GetSize(), 256);
        for (int code = 0; code < n; ++code) {
            char const* sz = Dup(pEncoding->GetAt(code)->GetName());
            m_szEncoding[code] = sz ? sz : kEmpty;
        }
    }
    m_nPaintType = Int(pFont, "PaintType", 0);
    m_nFontType = Int(pFont, "FontType", 1);
    if (CObjectPtr p = pFont->GetEntry("FontMatrix"); p->IsArray()) {
        for (int i = 0; i < 6; ++i)
            m_dFontMatrix[i] = p->GetAt(i)->GetRealValue();
    }
    if (CObjectPtr p = pFont->GetEntry("FontBBox"); p->IsArray()) {
        for (int i = 0; i < 4; ++i)
            m_dFontBBox[i] = p->GetAt(i)->GetRealValue();
    }
    m_nUniqueID = Int(pFont, "UniqueID", 0);
    m_dStrokeWidth = Real(pFont, "StrokeWidth", 0);
    m_nFID = Int(pFont, "FID", 0);

    CObjectPtr pInfo = pFont->GetEntry("FontInfo");
    if (pInfo->IsDictionary()) {
        m_szVersion = Dup(pInfo->GetEntry("version")->GetStringValue());
        m_szNotice = Dup(pInfo->GetEntry("Notice")->GetStringValue());
        m_szCopyright = Dup(pInfo->GetEntry("Copyright")->GetStringValue());
        m_szFullName = Dup(pInfo->GetEntry("FullName")->GetStringValue());
        m_szFamilyName = Dup(pInfo->GetEntry("FamilyName")->GetStringValue());
        m_szWeight = Dup(pInfo->GetEntry("Weight")->GetStringValue());
        m_dItalicAngle = Real(pInfo, "ItalicAngle", 0);
        m_bFixedPitch = Bool(pInfo, "isFixedPitch", false);
        m_dUnderlinePosition = Real(pInfo, "UnderlinePosition", 0);
        m_dUnderlineThickness = Real(pInfo, "UnderlineThickness", 0);
    }

    CObjectPtr pPrivate = pFont->GetEntry("Private");
    if (pPrivate->IsDictionary()) {
        // Read before Subrs and CharStrings, since both are decrypted with it.
        m_nLenIV = Int(pPrivate, "lenIV", 4);
        if (CObjectPtr pSubrs = pPrivate->GetEntry("Subrs"); pSubrs->IsArray()) {
            AllocSubrs(pSubrs->GetSize());
            // A subroutine without a program keeps its slot, so the numbers used by callsubr still
            // match; the charstring parser runs a null program as an empty one.
            for (int32_t i = 0; i < m_nSubrs; ++i)
                m_pSubrs[i] = Program(pSubrs->GetAt(i)->GetStringValue(), m_nLenIV, true, m_pSubrLengths[i]);
        }
        // The value in Private wins over the one at the top level, which remains when Private has
        // none.
        m_nUniqueID = Int(pPrivate, "UniqueID", m_nUniqueID);
        Values(pPrivate, "BlueValues", m_dBlueValues, m_nBlueValues, kMaxBlueValues);
        Values(pPrivate, "OtherBlues", m_dOtherBlues, m_nOtherBlues, kMaxOtherBlues);
        Values(pPrivate, "FamilyBlues", m_dFamilyBlues, m_nFamilyBlues, kMaxBlueValues);
        Values(pPrivate, "FamilyOtherBlues", m_dFamilyOtherBlues, m_nFamilyOtherBlues, kMaxOtherBlues);
        Values(pPrivate, "StemSnapH", m_dStemSnapH, m_nStemSnapH, kMaxStemSnaps);
        Values(pPrivate, "StemSnapV", m_dStemSnapV, m_nStemSnapV, kMaxStemSnaps);
        m_dBlueScale = Real(pPrivate, "BlueScale", 0.039625);
        m_nBlueShift = Int(pPrivate, "BlueShift", 7);
        m_nBlueFuzz = Int(pPrivate, "BlueFuzz", 1);
        // StdHW and StdVW are arrays of one element, hence the GetAt(0).
        m_dStdHW = pPrivate->GetEntry("StdHW")->GetAt(0)->GetRealValue();
        m_dStdVW = pPrivate->GetEntry("StdVW")->GetAt(0)->GetRealValue();
        m_bForceBold = Bool(pPrivate, "ForceBold", false);
        m_nLanguageGroup = Int(pPrivate, "LanguageGroup", 0);
        m_dExpansionFactor = Real(pPrivate, "ExpansionFactor", 0.06);
    }

    if (CObjectPtr pCharStrings = pFont->GetEntry("CharStrings"); pCharStrings->IsDictionary()) {
        // Glyph 0 is reserved for .notdef wherever it stands in the dictionary. With just A and B
        // defined, three slots are asked for and slot 0 gets a program built below.
        bool const bNotdef = static_cast<bool>(pCharStrings->GetEntry(kNotdef));
        AllocGlyphs(pCharStrings->GetSize() + (bNotdef ? 0 : 1));
        m_pGlyphNames[0] = kNotdef;
        int32_t nNext = 1;
        for (int i = pCharStrings->GetBegin(); i != pCharStrings->GetEnd(); i = pCharStrings->GetNext(i)) {
            char const* szName = Dup(pCharStrings->GetKey(i));
            // Compares pointers, not text, so it relies on Dup returning kNotdef itself for that
            // name.
            int32_t const g = szName == kNotdef ? 0 : nNext++;
            // Stops the numbering at the slots allocated, should the iteration yield more names
            // than were counted.
            if (g >= m_nGlyphs)
                break;
            m_pGlyphNames[g] = szName ? szName : kEmpty;
            m_pGlyphs[g] = Program(pCharStrings->GetValue(i)->GetStringValue(), m_nLenIV, false, m_pGlyphLengths[g]);
        }
        if (!bNotdef) {
            // The .notdef made here holds endchar alone: it draws nothing and sets no width.
            static unsigned char const endchar = 14;
            m_pGlyphs[0] = NewProgram(&endchar, 1);
            m_pGlyphLengths[0] = 1;
        }
    }

    // The programs are held plain: a lead count beyond any sense would only make the
    // writer put that many bytes before each of them.
    if (m_nLenIV > kMaxLenIV) {
        RUV_LOG_INFO("lenIV {:d} is written as 4.", m_nLenIV);
        m_nLenIV = 4;
    }

    CObjectPtr pBlend = pFont->GetEntry("Blend");
    if (!pBlend->IsDictionary())
        return;
    CObjectPtr pAxisTypes = pInfo->GetEntry("BlendAxisTypes");
    CObjectPtr pPositions = pInfo->GetEntry("BlendDesignPositions");
    CObjectPtr pMap = pInfo->GetEntry("BlendDesignMap");
    CObjectPtr pDesignVector = pFont->GetEntry("DesignVector");
    CObjectPtr pWeights = pFont->GetEntry("WeightVector");
    m_dForceBoldThreshold = Real(pPrivate, "ForceBoldThreshold", 0);
    int const nAxes = pAxisTypes->GetSize();
    int const nMasters = pPositions->GetSize();
    // Tested before anything is allocated for masters. On refusal m_nMasters is not set, and the
    // font goes on with the values read so far.
    if (nAxes > kMaxAxes || nMasters > kMaxMasters || nMasters < 1) {
        RUV_LOG_ERROR("A multiple-master font with {:d} axes and {:d} masters is read as a single font.", nAxes,
                      nMasters);
        return;
    }
    m_nAxes = nAxes;
    m_nMasters = nMasters;
    m_pMasters = new CPFB[static_cast<std::size_t>(nMasters)];
    m_pWeightVector = new double[static_cast<std::size_t>(nMasters)]();
    // One row of nAxes coordinates per master: with 2 axes, master 1 uses elements 2 and 3. The
    // design map below has four numbers per axis, two pairs of two, so axis 1 starts at element 4.
    m_pDesignPositions = new double[static_cast<std::size_t>(nMasters * std::max(nAxes, 1))]();
    m_pDesignMap = new double[static_cast<std::size_t>(4 * std::max(nAxes, 1))]();
    m_pAxisTypes = new char const*[static_cast<std::size_t>(std::max(nAxes, 1))]();
    // These are the weights that CType1CharStringParser::Blend multiplies by; their sum is not
    // checked.
    for (int m = 0; m < nMasters; ++m)
        m_pWeightVector[m] = pWeights->GetAt(m)->GetRealValue();
    for (int a = 0; a < nAxes; ++a) {
        m_pAxisTypes[a] = Dup(pAxisTypes->GetAt(a)->GetName());
        m_dDesignVector[a] = pDesignVector->GetAt(a)->GetRealValue();
        CObjectPtr pPairs = pMap->GetAt(a);
        for (int k = 0; k < 2; ++k) {
            m_pDesignMap[4 * a + 2 * k] = pPairs->GetAt(k)->GetAt(0)->GetRealValue();
            m_pDesignMap[4 * a + 2 * k + 1] = pPairs->GetAt(k)->GetAt(1)->GetRealValue();
        }
    }

    CObjectPtr pBlendBox = pBlend->GetEntry("FontBBox");
    CObjectPtr pBlendInfo = pBlend->GetEntry("FontInfo");
    CObjectPtr pBlendPrivate = pBlend->GetEntry("Private");
    // Per master: element m of each of the entry's nMax arrays, or the font's values.
    auto masterValues = [&](CObjectPtr const& pEntry, int m, double* pValues, int32_t& nCount, double const* pFont,
                            int32_t nFont, int nMax) {
        // An entry lists its values first and the masters inside each: from [[-10 -12] [0 0]]
        // master 1 takes -12 and 0. The fallback copy fits because the font's own count was cut to
        // the same nMax.
        if (!pEntry->IsArray()) {
            nCount = nFont;
            std::copy(pFont, pFont + nFont, pValues);
            return;
        }
        nCount = std::min(pEntry->GetSize(), nMax);
        for (int i = 0; i < nCount; ++i)
            pValues[i] = pEntry->GetAt(i)->GetAt(m)->GetRealValue();
    };
    for (int m = 0; m < nMasters; ++m) {
        CPFB& master = m_pMasters[m];
        for (int a = 0; a < nAxes; ++a)
            m_pDesignPositions[m * nAxes + a] = pPositions->GetAt(m)->GetAt(a)->GetRealValue();
        for (int i = 0; i < 4; ++i)
            master.m_dFontBBox[i] = pBlendBox->IsArray() ? pBlendBox->GetAt(i)->GetAt(m)->GetRealValue() : m_dFontBBox[i];
        if (pBlendInfo->IsDictionary()) {
            master.m_dItalicAngle = pBlendInfo->GetEntry("ItalicAngle")->GetAt(m)->GetRealValue();
            master.m_dUnderlinePosition = pBlendInfo->GetEntry("UnderlinePosition")->GetAt(m)->GetRealValue();
            master.m_dUnderlineThickness = pBlendInfo->GetEntry("UnderlineThickness")->GetAt(m)->GetRealValue();
        } else {
            master.m_dItalicAngle = m_dItalicAngle;
            master.m_dUnderlinePosition = m_dUnderlinePosition;
            master.m_dUnderlineThickness = m_dUnderlineThickness;
        }
        if (!pBlendPrivate->IsDictionary())
            continue;
        auto const& p = pBlendPrivate;
        masterValues(p->GetEntry("BlueValues"), m, master.m_dBlueValues, master.m_nBlueValues, m_dBlueValues,
                     m_nBlueValues, kMaxBlueValues);
        masterValues(p->GetEntry("OtherBlues"), m, master.m_dOtherBlues, master.m_nOtherBlues, m_dOtherBlues,
                     m_nOtherBlues, kMaxOtherBlues);
        masterValues(p->GetEntry("FamilyBlues"), m, master.m_dFamilyBlues, master.m_nFamilyBlues, m_dFamilyBlues,
                     m_nFamilyBlues, kMaxBlueValues);
        masterValues(p->GetEntry("FamilyOtherBlues"), m, master.m_dFamilyOtherBlues, master.m_nFamilyOtherBlues,
                     m_dFamilyOtherBlues, m_nFamilyOtherBlues, kMaxOtherBlues);
        masterValues(p->GetEntry("StemSnapH"), m, master.m_dStemSnapH, master.m_nStemSnapH, m_dStemSnapH,
                     m_nStemSnapH, kMaxStemSnaps);
        masterValues(p->GetEntry("StemSnapV"), m, master.m_dStemSnapV, master.m_nStemSnapV, m_dStemSnapV,
                     m_nStemSnapV, kMaxStemSnaps);
        // Gives master m's element of an entry; when there is none, the font's own value is used.
        auto element = [&](char const* szKey) { return p->GetEntry(szKey)->GetAt(m); };
        master.m_dBlueScale = element("BlueScale") ? element("BlueScale")->GetRealValue() : m_dBlueScale;
        master.m_nBlueShift = element("BlueShift") ? element("BlueShift")->GetIntegerValue() : m_nBlueShift;
        master.m_nBlueFuzz = element("BlueFuzz") ? element("BlueFuzz")->GetIntegerValue() : m_nBlueFuzz;
        master.m_bForceBold = element("ForceBold") ? element("ForceBold")->GetBooleanValue() : m_bForceBold;
        // The single element of StdHW is itself an array by master: [[50 80]] gives 80 for master
        // 1.
        CObjectPtr pHW = p->GetEntry("StdHW")->GetAt(0)->GetAt(m);
        master.m_dStdHW = pHW ? pHW->GetRealValue() : m_dStdHW;
        CObjectPtr pVW = p->GetEntry("StdVW")->GetAt(0)->GetAt(m);
        master.m_dStdVW = pVW ? pVW->GetRealValue() : m_dStdVW;
    }
}

} // namespace PFB
