// Writing PDF content streams: CContentGenerator writes one content operator per call,
// as text, to a byte stream. It knows nothing about resources or the graphics state; it
// only keeps a small state machine that defers the closing ("h"), the clipping ("W",
// "W*") and the ending ("n") of a path and the end of a text object ("ET"), so that
// callers may issue these in any order and still get a valid operator sequence.
//
// Number form: ordinary numbers with m_iPrecision significant digits (1 to 12; any other
// value gives 12), never an exponent, trailing zeros dropped, magnitudes below 1.175e-38
// written as 0 and beyond 3.403e38 written as 2147483647 (with the sign), the largest
// value every reader takes back alike; colour components in addition with at most
// 7 decimals (the smaller of m_iPrecision and 3 when a precision is set). Separators are
// single spaces; every operator ends with a line feed.
//
// The generator is used once: made over a stream, written, ended with EndStream. After
// EndStream every write is dropped while the state flags still change. One thread.
#pragma once

#include <rudadu/syntax/pdfserializer.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <libdoc/doccolorspace.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace RUV {
template <class T>
class IBasicStream;
} // namespace RUV

namespace PDF {

class CColor;
class CContentOperand;
class CObjectPtr;
class CString;

class CContentGenerator : public CGenerator {
public:
    // Writes through a new buffered stream over pStream (the caller keeps its own
    // reference). A null stream gives a generator that writes nothing.
    explicit CContentGenerator(RUV::IBasicStream<unsigned char>* pStream);
    // Does not write pending operators: callers call EndStream first.
    ~CContentGenerator() override;

    // --- Path construction (virtual, so that a subclass sees path building) ----------

    // Ends text, writes a pending "h" of the previous subpath, "x y m"; opens a path.
    virtual bool Move(double x, double y);
    // "x y l"; false and nothing written when no path is open.
    virtual bool Line(double x, double y);
    // "v" when (x1, y1) is the current point, else "y" when (x2, y2) is (x3, y3), else
    // "c" (exact comparisons); false and nothing written when no path is open.
    virtual bool Curve(double x1, double y1, double x2, double y2, double x3, double y3);
    // Ends text, writes a pending "h", "x y w h re"; opens a path. The current point
    // becomes (x, y), the start of the subpath "re" makes.
    virtual bool Rectangle(double x, double y, double dWidth, double dHeight);
    // Marks the open path to be closed; nothing is written now. False without a path.
    virtual bool CloseSubpath();

    // Marks the open path as a clip (the "W" or "W*" goes right before the painting
    // operator or "n"); the two rule setters write nothing and may be called any time.
    void SetClipPath();
    void SetClipPathFillMode(bool bEvenOdd) noexcept { m_bClipEvenOdd = bEvenOdd; }
    void SetFillMode(bool bEvenOdd) noexcept { m_bFillEvenOdd = bEvenOdd; }

    // --- Path painting: false and nothing written when no path is open --------------

    bool StrokePath();
    bool FillPath();
    bool StrokeAndFillPath();
    bool EndNoPaintPath();

    // --- Graphics state ---------------------------------------------------------------

    // Both finish an open path and end text first.
    bool Save();
    bool Restore();
    // The identity changes nothing at all (an open path stays open).
    void CTM(CTransformMatrix const& m);
    void LineWidth(double dWidth);
    void LineCap(int iCap);
    void LineJoin(int iJoin);
    void MiterLimit(double dLimit);
    void FlatnessTolerance(double dFlatness);
    void DashPattern(double const* pDash, int nCount, double dPhase);
    // A null name writes nothing.
    void RenderingIntent(char const* szIntent);
    void SetGraphicsStateParameters(char const* szName);

    // --- Colour -----------------------------------------------------------------------

    // A null name writes nothing.
    void FillColorSpace(char const* szName);
    void StrokeColorSpace(char const* szName);
    // A null name writes the bare pattern space "/Pattern".
    void SetColorSpace(char const* szName, bool bStroke);
    // The components, then the pattern name when given, then "scn" / "SCN".
    void FillColor(CColor const& color, char const* szPattern);
    void StrokeColor(CColor const& color, char const* szPattern);
    void SetColor(CColor const& color, char const* szPattern, bool bStroke);
    // Gray ("g"/"G"), RGB ("rg"/"RG") or CMYK ("k"/"K") by the type; any other type
    // writes nothing.
    void SetColorSpaceAndColor(DOC::CColorSpace::TType type, double const* pValues, bool bStroke);
    // Finishes the path and ends text; false for a null name.
    bool FillWithShading(char const* szName);

    // --- External objects and inline images -------------------------------------------

    // Finishes the path, ends text and writes "/Name Do"; a null name writes nothing.
    void InvokeXObject(char const* szName);
    // "BI", each entry of the dictionary, "ID", the data and "EI". False without a
    // dictionary or when the data cannot be read.
    bool InlineImage(CObjectPtr const& dictionary, RUV::IBasicStream<unsigned char>* pData);

    // --- Text ---------------------------------------------------------------------------

    // Finishes the path and ends an open text object, then writes "BT".
    void BeginText();
    void EndText();
    void CharacterSpacing(double dSpacing);
    void WordSpacing(double dSpacing);
    // The argument is a fraction (1 means 100 percent).
    void HorizontalScaling(double dScale);
    void TextLeading(double dLeading);
    void TextRenderingMode(int iMode);
    void TextRise(double dRise);
    void Font(char const* szName, double dSize);
    void MoveToNextLine(double tx, double ty);
    void TextMatrix(CTransformMatrix const& m);
    // These three write nothing outside a text object.
    void ShowText(CString const& text);
    void ShowTextQuote(CString const& text);
    void ShowTextDblQuote(double aw, double ac, CString const& text);
    // Building blocks of a caller's own operand lists: the string or number alone.
    void Text(CString const& text);
    void Adjustment(double dValue);
    // "[", the strings and numbers of the operands, "] TJ"; only inside a text object.
    void ShowTextWithAdjustment(CContentOperand const* pElements, int nCount);

    // --- Type 3 glyph procedures --------------------------------------------------------

    void GlyphWidth(double wx, double wy);
    void BoundingBox(double wx, double wy, double llx, double lly, double urx, double ury);

    // --- Marked content -----------------------------------------------------------------

    // "BMC" when nCount is below 1, else the operands by kind and "BDC".
    void BeginMarkedContent(char const* szTag, CContentOperand const* pOperands, int nCount);
    void DesignateMarkedContentPoint(char const* szTag, CContentOperand const* pOperands, int nCount);
    // "BMC" for an empty pointer, else the value (a name or a whole dictionary) and "BDC".
    void BeginMarkedContent(char const* szTag, CObjectPtr const& properties);
    void EndMarkedContent();

    // --- Other ----------------------------------------------------------------------------

    // The text as given and a line feed.
    void Operator(char const* szOperator);
    // Finishes the path, ends text, flushes and detaches the output; the result of the
    // flush, false when no stream is attached.
    bool EndStream();

    bool IsPathOpen() const noexcept { return m_bPathOpen; }
    bool IsInText() const noexcept { return m_bInText; }
    bool IsClosePending() const noexcept { return m_bClosePending; }
    bool IsClipPending() const noexcept { return m_bClipPending; }
    bool IsFillEvenOdd() const noexcept { return m_bFillEvenOdd; }
    bool IsClipEvenOdd() const noexcept { return m_bClipEvenOdd; }
    double GetCurrentX() const noexcept { return m_dCurrentX; }
    double GetCurrentY() const noexcept { return m_dCurrentY; }
    // Whether output still goes to a stream (false after EndStream).
    bool HasStream() const noexcept { return m_pOut != nullptr; }

    // Significant digits of written numbers; -1 (or anything outside 1 to 12) gives 12.
    int32_t m_iPrecision = -1;
    // At most this many digits after the point in every written number (0 to 12); -1
    // leaves the number forms above as they are.
    int32_t m_iDecimals = -1;

protected:
    // The two recurring steps: write what the open path still owes and "n"; "ET".
    void FinishPath();
    void EndTextObject();

    // Low-level writers; all drop their output after EndStream.
    void PutChar(char c);
    void PutText(char const* sz);
    // A literal's bytes without the terminating zero, copied as one block of known size.
    template <std::size_t N>
    void PutLiteral(char const (&sz)[N])
    {
        if (m_pOut)
            m_pOut->WriteText(sz, N - 1);
    }
    // The numbers separated by spaces, then the operator text (with its leading space),
    // in the form PutNumber writes them.
    template <std::size_t N>
    void PutOperation(std::initializer_list<double> numbers, char const (&szOperator)[N])
    {
        // The operator, of known size, is copied inline after the operands.
        if (char* const p = PutOperands(numbers.begin(), static_cast<int>(numbers.size()), N - 1)) {
            std::memcpy(p, szOperator, N - 1);
            m_pOut->SetWritePointer(reinterpret_cast<unsigned char*>(p + N - 1));
        } else {
            PutLiteral(szOperator);
        }
    }
    // The operands into the buffer when it has room for them and nOperator more bytes:
    // returns where the operator goes. Otherwise writes them piece by piece and returns
    // null (also without a stream).
    char* PutOperands(double const* pNumbers, int nCount, std::size_t nOperator);
    void PutNumber(double d);
    void PutColorComponent(double d);
    void PutName(char const* szName);
    void PutString(CString const& s);
    void PutOperand(CContentOperand const& operand);

    // Writes a deferred "h" before a segment that continues or starts a subpath.
    void WritePendingClose();

    double m_dCurrentX = 0;
    double m_dCurrentY = 0;
    // Where the open subpath started: a close returns the current point there.
    double m_dSubpathX = 0;
    double m_dSubpathY = 0;
    bool m_bFillEvenOdd = false;
    bool m_bClosePending = false;
    bool m_bClipPending = false;
    bool m_bClipEvenOdd = false;
    bool m_bInText = false;
    bool m_bPathOpen = false;

private:
    void WriteMarkedContent(char const* szTag, CContentOperand const* pOperands, int nCount, char const* szNoProps,
                            char const* szProps);

    // The text of d in the given form into m_szNumber, from the recent ones when it was
    // written lately; returns its length.
    std::size_t FormatCached(double d, int nDigits, int nDecimals);
    // The text of d in the form, from the cache when it holds it (else in m_szNumber).
    char const* NumberText(double d, int nDigits, int nDecimals, std::size_t& nLength);
    // The text into m_szNumber by ruv_ftoa, kept in the cache when it fits; its length.
    [[gnu::noinline]] std::size_t FormatUncached(double d, int nDigits, int nDecimals);
    // The text of d at p, which has room for c_nNumberRoom bytes; returns its end.
    char* PutNumberAt(char* p, double d, int nDigits, int nDecimals);
    void NumberForm(int& nDigits, int& nDecimals) const noexcept;
    void ColorForm(int& nDigits, int& nDecimals) const noexcept;
    std::size_t FormatNumberText(double d);
    std::size_t FormatColorText(double d);
    // Writes the text of m_szNumber, of the length given.
    void PutFormatted(std::size_t nLength);

    // The output while attached; the base keeps the reference.
    RUV::CBufferedOutputStream* m_pOut = nullptr;
    char m_szNumber[256] = {};

    // Recently written reals by bit pattern and form (digits, decimals): a stream repeats
    // its coordinates and colour components, and a repeat is copied, not formatted again.
    // Made at the 32nd real formatted, as a short stream (a page placing one image) would
    // spend more clearing it than it saves; texts longer than an entry holds are not kept.
    struct SNumberText {
        uint64_t nBits = 0;
        uint32_t nForm = 0; // 0: empty
        uint8_t nLength = 0;
        char szText[27] = {};
    };
    // The cache starts with 2^10 texts; a stream that has formatted 2^13 numbers afresh
    // (the pstricks manuals' grids of coordinates) gets 2^13.
    static constexpr int c_nNumberCacheBits = 10;
    static constexpr int c_nLargeNumberCacheBits = 13;
    static constexpr uint32_t c_nMissesBeforeCaching = 32;
    static constexpr uint32_t c_nMissesBeforeGrowing = 8192;
    // More than the longest number text: a clamped 39-digit integer with its sign, or
    // "0.", 37 zeros and 12 digits with a sign (52 bytes).
    static constexpr std::size_t c_nNumberRoom = 64;
    std::unique_ptr<SNumberText[]> m_pNumberCache;
    // 64 less the cache's bits: the hash's top bits index it.
    int m_nNumberCacheShift = 64 - c_nNumberCacheBits;
    uint32_t m_nNumberMisses = 0;
};

} // namespace PDF
