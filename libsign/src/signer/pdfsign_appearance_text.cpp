// Text blocks of signature appearances: the text variables, the fonts (installed, from a
// file or fetched over HTTP, embedded as Identity-H), measuring and drawing the lines.
#include <libsign/appearance/pdfsign_appearance.h>

#include <libsign/signer/pdfsign_signer.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/toolbox/pdftoolbox.h>
#include <rudadu/toolbox/pdftoolbox_generator.h>

#include <libsig/session/sigsignature.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvuri.h>
#include <duzuru/net/ruvhttpclient.h>
#include <duzuru/net/ruvhttpconnection.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace PDFSIGN {

namespace {

// Turns the text fragments of a signature appearance into drawn text: variables such as
// "[signature:reason]" are replaced, the lines measured, and the fragments shown line by line down
// the block's box. OnCreateAppBlock runs these steps in that order, since widths depend on the
// replaced text and positions on the widths. Fragments keep their drawn text and width between the
// steps; the block keeps the width and font size of each line. A plain fragment draws with the
// font and colour the block set on the generator, while a span uses its own and then restores the
// generator.
constexpr TPDFErrorCode kErrArgument = 0x80300103u;
constexpr TPDFErrorCode kErrUnknownFont = 0x8041050bu;

// Fetched fonts: the client's time-out, the first size of the body buffer, and the size
// above which the body may be served by byte-range requests.
constexpr int kHttpTimeout = 300;
constexpr unsigned long kHttpBuffer = 8192;
constexpr long long kHttpRangeSize = 2097152;

// strftime writes into a buffer of this many bytes (the result at most one less).
constexpr std::size_t kDateBuffer = 256;

unsigned short const* U(char16_t const* sz) noexcept
{
    return reinterpret_cast<unsigned short const*>(sz);
}

constexpr char16_t kDateVariable[] = u"[signature:date";
// The terminating zero is not counted. That leaves 15 units, so a variable found at index 0 has
// its first comma at index 15.
constexpr std::size_t kDateVariableLength = sizeof(kDateVariable) / sizeof(char16_t) - 1;

RUV::IErrorContext* ContextOf(CAppearance const* pAppearance) noexcept
{
    PDF::TBX::COutputDocument* const pOutput = pAppearance ? pAppearance->GetOutputDocument() : nullptr;
    return pOutput ? pOutput->GetErrorContext() : nullptr;
}

void ReportArgument(CAppearance const* pAppearance, unsigned short const* szFirst, unsigned short const* szSecond = nullptr)
{
    RUV::IErrorContext::ReportError(ContextOf(pAppearance), new RUV::CError(kErrArgument, "error", {szFirst, szSecond}));
}

// Tests the prefix only, so "https" matches too, and so does a file or font name that begins with
// "http". The && chain stops at the terminating zero of a shorter name.
bool StartsWithHttp(unsigned short const* sz) noexcept
{
    return sz && sz[0] == 'h' && sz[1] == 't' && sz[2] == 't' && sz[3] == 'p';
}

// A path that names a device, a pipe or a folder: reading it as a font would block or never
// end (/dev/zero, a FIFO without writer), so it is not opened and counts as no file.
bool IsSpecialFile(char const* szPath) noexcept
{
    // stat follows symbolic links, so a link to a device is judged by its target. A path that does
    // not exist makes stat fail and counts as not special.
    struct stat info = {};
    return szPath && *szPath && ::stat(szPath, &info) == 0 && !S_ISREG(info.st_mode);
}

// The installed font of that name. A standard font's name (Arial, Helvetica, Times New
// Roman, Courier New and their styles) that is installed under none of its names is made
// from the first installed font of its substitutes (metric twins: URW's or Liberation's),
// so the default "Arial" draws where only its metric twins are installed.
PDF::CFont* CreateInstalledFont(PDF::TBX::COutputDocument& output, unsigned short const* szName)
{
    PDF::CInstalledFontCollection* const pFonts = PDF::CLibrary::GetInstance()->GetInstalledFontCollection();
    // The lookup key is the name without its blanks: "Times New Roman" becomes "TimesNewRoman". An
    // empty key, like a missing font collection, gives row -1 and leads straight to the last
    // CreateFont call.
    TText key;
    for (unsigned short const* p = szName; *p; ++p)
        if (*p != ' ')
            key += *p;
    int const nRow = pFonts && !key.empty() ? PDF::FindStandardFont(key.data()) : -1;
    if (nRow >= 0 && !pFonts->GetFont(key.data())) {
        // A font installed under another name of the same row wins over a substitute, so the loop
        // looks for one such name and stops there. Only when it finds none is a substitute asked
        // for.
        bool bSynonym = false;
        for (int i = 0; i < PDF::g_nStandardFontSynonyms && !bSynonym; ++i)
            bSynonym = PDF::g_StandardFontSynonym[i].m_nFont == nRow &&
                       pFonts->GetFont(PDF::g_StandardFontSynonym[i].m_szName) != nullptr;
        unsigned short const* szSubstitute = nullptr;
        if (!bSynonym && pFonts->GetStandardSubstitute(nRow, key.data(), &szSubstitute) && szSubstitute)
            return output.CreateFont(szSubstitute, nullptr, true);
    }
    return output.CreateFont(szName, nullptr, true);
}

// The calendar record strftime takes: the date's fields, everything else zero or empty.
std::tm CalendarOf(RUV::CDate const& date) noexcept
{
    // struct tm counts years from 1900 and months from 0: the year 2024 becomes 124 and March,
    // month 3, becomes 2.
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = date.hour;
    tm.tm_min = date.minute;
    tm.tm_sec = date.second;
    tm.tm_wday = 0;
    tm.tm_yday = 0;
    tm.tm_isdst = 0;
    tm.tm_gmtoff = 0;
    tm.tm_zone = "";
    return tm;
}

} // namespace

// --- Fonts ---------------------------------------------------------------------------

PDF::CFont* CAppearance::CreateEmbeddedFont(unsigned short const* szName)
{
    // A name starting with "http" is fetched, other names are opened as a path, and when that
    // yields no stream the same name is looked up among the installed fonts. A stream that opens
    // but gives no font is not followed by that lookup; the failure is reported with the name.
    // Without an output document null is returned and nothing reported, so callers must test the
    // result.
    PDF::TBX::COutputDocument* const pOutput = m_pOutput;
    if (!pOutput)
        return nullptr;
    RUV::IErrorContext* const pContext = pOutput->GetErrorContext();
    unsigned short const* const szFont = szName ? szName : &TText::m_null;
    RUV::CStringAdapter<unsigned short, char> const name(szFont);

    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pStream;
    if (StartsWithHttp(szFont)) {
        RUV::CHttpPersistentConnection connection(nullptr, kHttpTimeout);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pBuffer(new RUV::CMemoryStream(kHttpBuffer, 0));
        pStream = connection.GET(RUV::CUri(name.data()), nullptr, pBuffer, kHttpRangeSize);
    } else if (!IsSpecialFile(name.data())) {
        pStream = RUV::CURLStream::Create(name.data(), pContext);
    }

    PDF::CFont* const pFont = pStream.IsValid() ? pOutput->CreateFont(pStream.get(), nullptr, true)
                                                : CreateInstalledFont(*pOutput, szFont);
    if (!pFont)
        RUV::IErrorContext::ReportError(pContext, new RUV::CError(kErrUnknownFont, "name", szFont));
    return pFont;
}

// --- Fragments -----------------------------------------------------------------------

CAppearanceTextFragment::CAppearanceTextFragment(unsigned short const* szText, bool bEndsLine,
                                                 CAppearanceText* pOwner)
    : m_text(szText ? szText : &TText::m_null), m_drawnText(m_text), m_bEndsLine(bEndsLine), m_pOwner(pOwner)
{
}
CAppearanceTextFragment::~CAppearanceTextFragment() = default;

// Leaves the font and size set on the generator, so whoever draws after measuring must set its own
// again, as OnCreateAppBlock does. The width is stored to place the next fragment and returned for
// the sum of the line.
double CAppearanceTextFragment::Measure(PDF::TBX::CContentGenerator* pGenerator, PDF::CFont* pFont, double dFontSize)
{
    pGenerator->SetFont(pFont);
    pGenerator->SetFontSize(dFontSize);
    m_dWidth = pGenerator->GetWidthEx(m_drawnText.data(), -1, true);
    return m_dWidth;
}

double CAppearanceTextFragment::CalculateWidth(CSigner const*, PDF::TBX::CContentGenerator* pGenerator,
                                               PDF::CFont* pFont, double dFontSize)
{
    return Measure(pGenerator, pFont, dFontSize);
}

bool CAppearanceTextFragment::GenerateText(PDF::TBX::CContentGenerator* pGenerator, double x, double y)
{
    pGenerator->SetTextPosition(x, y);
    pGenerator->ShowText(m_drawnText.data(), nullptr, -1, true);
    return true;
}

bool CAppearanceTextFragment::OnGenerateText(PDF::TBX::CContentGenerator* pGenerator, PDF::CColorSpace*, double x,
                                             double y)
{
    return GenerateText(pGenerator, x, y);
}

CAppearanceTextSpan::CAppearanceTextSpan(unsigned short const* szText, bool bEndsLine, CAppearanceText* pOwner,
                                         TAppearanceTextParam const& param)
    : CAppearanceTextFragment(szText, bEndsLine, pOwner), m_param(param)
{
}
CAppearanceTextSpan::~CAppearanceTextSpan() = default;

double CAppearanceTextSpan::CalculateWidth(CSigner const*, PDF::TBX::CContentGenerator* pGenerator, PDF::CFont*,
                                           double)
{
    CAppearanceText* const pOwner = GetOwner();
    PDF::CFont* const pFont = pOwner ? pOwner->GetAppearance()->CreateEmbeddedFont(m_param.font) : nullptr;
    if (!pFont) {
        // Not drawn: the next fragment starts where this one would.
        SetWidth(0.0);
        return -1.0;
    }
    return Measure(pGenerator, pFont, m_param.dFontSize);
}

bool CAppearanceTextSpan::OnGenerateText(PDF::TBX::CContentGenerator* pGenerator, PDF::CColorSpace* pColorSpace,
                                         double x, double y)
{
    CAppearanceText* const pOwner = GetOwner();
    PDF::CFont* const pFont = pOwner ? pOwner->GetAppearance()->CreateEmbeddedFont(m_param.font) : nullptr;
    if (!pFont)
        return false;
    // Save and Restore enclose the span's font, size, colour and rendering mode. Without them the
    // next plain fragment, which sets none of these itself, would be drawn in this span's style.
    pGenerator->Save();
    pGenerator->SetFont(pFont);
    pGenerator->SetFontSize(m_param.dFontSize);
    CAppearanceText::SetTextOptions(pGenerator, m_param.color, pColorSpace, m_param.eTextMode);
    GenerateText(pGenerator, x, y);
    pGenerator->Restore();
    return true;
}

// --- Variables -----------------------------------------------------------------------

void CAppearanceText::ReplacePredefVar(TText& text, unsigned short const* szVariable, unsigned short const* szValue)
{
    if (!szVariable || !*szVariable)
        return;
    uint64_t const nAt = text.Find(szVariable);
    if (nAt == TText::npos)
        return;
    // One occurrence is replaced per call. A null value removes the variable: "At
    // [signature:location]" becomes "At ".
    text.Replace(nAt, ruv_wcslen(szVariable), szValue ? szValue : &TText::m_null);
}

// Text without a date variable is a success and stays as it is. A wrong type, a missing part or a
// format without a result is reported and gives false, with the text unchanged.
bool CAppearanceText::ReplaceDate(TText& text)
{
    uint64_t const nStart = text.Find(U(kDateVariable));
    if (nStart == TText::npos)
        return true;
    // Example: in "[signature:date,utc,%Y]" nStart is 0, k is 15, nSecond 19 and nEnd 22. The
    // format is the 2 units from index 20 on, and 23 units are replaced.
    uint64_t const k = nStart + kDateVariableLength;

    // Only the start of the type is compared: "utcx" counts as "utc".
    bool bUtc = false;
    // The type must begin right behind the unit at k, hence the comparison with k + 1; a "utc"
    // further on in the text does not count.
    if (text.Find(U(u"utc"), k) == k + 1) {
        bUtc = true;
    } else if (text.Find(U(u"localtime"), k) != k + 1) {
        ReportArgument(GetAppearance(), U(u"Only allowed values for date types are \"utc\" and \"localtime\"."));
        return false;
    }
    // text[k] is read only after a type matched at k + 1, so the index lies within the text. The
    // format ends at the first ']' behind the second comma: it may hold commas, but no ']'.
    uint64_t const nSecond = text[k] == ',' ? text.Find(static_cast<unsigned short>(','), k + 1) : TText::npos;
    uint64_t const nEnd = nSecond == TText::npos ? TText::npos : text.Find(static_cast<unsigned short>(']'), nSecond + 1);
    if (nEnd == TText::npos) {
        ReportArgument(GetAppearance(), U(u"Date text variable should be of the form \"[signature:date,<type>,<format>]\"."));
        return false;
    }

    // Working on a copy keeps the appearance's signing time unchanged when ToUTC converts it.
    // Without a signing time the current local time is taken.
    RUV::CDate date;
    if (PDF::CDate const* pTime = GetAppearance() ? GetAppearance()->GetSigningTime() : nullptr)
        date = *pTime;
    else
        date.SetLocalTime();
    if (bUtc)
        date.ToUTC();
    std::tm const tm = CalendarOf(date);

    TText const format(text.data() + nSecond + 1, nEnd - nSecond - 1);
    RUV::CStringAdapter<unsigned short, char> const format8(format.data());
    char buffer[kDateBuffer] = {};
    std::size_t const nLength = std::strftime(buffer, sizeof(buffer), format8.data(), &tm);
    // When strftime returns 0, the content of the buffer is unspecified, so the last byte is set
    // to end the text before it is converted for the message.
    buffer[kDateBuffer - 1] = 0;
    RUV::CStringAdapter<char, unsigned short> const result(buffer);
    // 0 means that the result did not fit or is empty, so an empty format, as in
    // "[signature:date,utc,]", is an error too.
    if (nLength == 0) {
        ReportArgument(GetAppearance(), U(u"Unable to format date "), result.data());
        return false;
    }
    text.Replace(nStart, nEnd + 1 - nStart, result.data());
    return true;
}

bool CAppearanceText::ReplaceTextVariables(CSigner const* pSigner)
{
    CAppearance const* const pAppearance = GetAppearance();
    IOutputMetadata const* const pMetadata = pSigner ? pSigner->GetMetadataSettings() : nullptr;
    SIG::CSignatureConfiguration const* const pConfiguration =
        pAppearance ? pAppearance->GetConfiguration() : nullptr;
    for (RUV::CObjectPtr<CAppearanceTextFragment> const& pFragment : m_fragments) {
        TText& text = pFragment->GetDrawnText();
        // Starting again from the original text lets a second drawing put in its own values, where
        // the first one would otherwise have used up the variables.
        text = pFragment->GetText();

        // Custom values first: they may hold the variables of the later steps.
        if (pAppearance) {
            auto const& custom = pAppearance->GetCustomVariables();
            for (int i = custom.GetBegin(); i != custom.GetEnd(); i = custom.GetNext(i)) {
                TText variable(U(u"[custom:"));
                variable += custom.GetKey(i);
                variable += static_cast<unsigned short>(']');
                ReplacePredefVar(text, variable.data(), custom.GetValue(i));
            }
        }
        if (pMetadata) {
            // A null author, title or subject leaves its variable standing in the text. The values
            // of the signature configuration below are passed on even when null, which removes the
            // variable.
            if (unsigned short const* const szAuthor = pMetadata->GetAuthor())
                ReplacePredefVar(text, U(u"[document:author]"), szAuthor);
            if (unsigned short const* const szTitle = pMetadata->GetTitle())
                ReplacePredefVar(text, U(u"[document:title]"), szTitle);
            if (unsigned short const* const szSubject = pMetadata->GetSubject())
                ReplacePredefVar(text, U(u"[document:subject]"), szSubject);
        }
        if (pConfiguration) {
            ReplacePredefVar(text, U(u"[signature:contactinfo]"), pConfiguration->GetContactInfo());
            ReplacePredefVar(text, U(u"[signature:location]"), pConfiguration->GetLocation());
            ReplacePredefVar(text, U(u"[signature:reason]"), pConfiguration->GetReason());
            // The signer's name, as the signature dictionary's "Name" carries it.
            ReplacePredefVar(text, U(u"[signature:name]"), pConfiguration->GetName());
        }
        // The date comes last, so a date variable brought in by a custom value is still replaced.
        // A failure here ends the whole block.
        if (!ReplaceDate(text))
            return false;
    }
    return true;
}

// --- Measuring and drawing -----------------------------------------------------------

void CAppearanceText::CalculateWidths(CSigner const* pSigner, PDF::TBX::CContentGenerator* pGenerator,
                                      PDF::CFont* pFont)
{
    // Measured anew for each drawing, so that a block drawn again (the same appearance for
    // another signature) lays out its own texts.
    m_lineWidths.clear();
    m_lineFontSizes.clear();
    // Widths add up until a fragment ends its line; the last fragment closes the line even without
    // that mark. The largest font size sets the line's height. Example: a fragment 30 wide at size
    // 10, then one 20 wide at size 12 that ends the line, give one entry of width 50 and size 12.
    double dLineWidth = 0.0;
    double dLineFontSize = 0.0;
    for (std::size_t i = 0; i < m_fragments.size(); ++i) {
        CAppearanceTextFragment& fragment = *m_fragments[i];
        dLineFontSize = std::max(dLineFontSize, fragment.GetFontSize(m_param.dFontSize));
        dLineWidth += fragment.CalculateWidth(pSigner, pGenerator, pFont, m_param.dFontSize);
        if (fragment.EndsLine() || i + 1 == m_fragments.size()) {
            m_lineWidths.push_back(dLineWidth);
            m_lineFontSizes.push_back(dLineFontSize);
            dLineWidth = 0.0;
            dLineFontSize = 0.0;
        }
    }
}

bool CAppearanceText::SetTextOptions(PDF::TBX::CContentGenerator* pGenerator, PDF::CColor& color,
                                     PDF::CColorSpace* pColorSpace, TTextMode eMode)
{
    if (eMode == eTextModeStroke) {
        pGenerator->TextRenderingMode(1);
        // The colour space goes first, because choosing one resets the current colour to that
        // space's initial value and a colour set earlier would be lost.
        pGenerator->SetStrokeColorSpace(pColorSpace);
        pGenerator->SetStrokeColor(color);
    } else {
        pGenerator->TextRenderingMode(0);
        pGenerator->SetFillColorSpace(pColorSpace);
        pGenerator->SetFillColor(color);
    }
    return true;
}

bool CAppearanceText::OnCreateAppBlock(PDF::TBX::CContentGenerator* pGenerator, PDF::CColorSpace* pColorSpace,
                                       PDF::CPage, CSigner const* pSigner)
{
    if (!pGenerator || !GetAppearance())
        return false;
    if (!ReplaceTextVariables(pSigner))
        return false;
    PDF::CFont* const pFont = GetAppearance()->CreateEmbeddedFont(m_param.font);
    if (!pFont)
        return false;
    // Measuring changes the generator's font, so the block's font and size are set only after it.
    // Plain fragments are drawn with what is set here.
    CalculateWidths(pSigner, pGenerator, pFont);
    SetTextOptions(pGenerator, m_param.color, pColorSpace, m_param.eTextMode);
    pGenerator->SetFont(pFont);
    pGenerator->SetFontSize(m_param.dFontSize);

    SBlockBox const& box = GetBox();
    double const dLeft = box.marginLeft.value_or(0.0);
    double const dWidth = box.width.value_or(0.0);
    // y starts at the top edge of the box; margins and sizes that are not set count as 0. With
    // bottom 0, height 50 and two lines of size 12, the baselines lie at 36 and 22.
    double y = box.marginBottom.value_or(0.0) + box.height.value_or(0.0);
    double x = dLeft;
    std::size_t nLine = 0;
    bool bLineStart = true;
    for (RUV::CObjectPtr<CAppearanceTextFragment> const& pFragment : m_fragments) {
        if (bLineStart && nLine < m_lineWidths.size()) {
            y -= m_lineFontSizes[nLine] + 2.0;
            // In a box 200 wide, a line of 50 moves by 75 when centred and by 150 when
            // right-aligned. A line wider than the box gets a negative offset and begins left of
            // the margin.
            double dOffset = 0.0;
            if (m_eAlign == eTextAlignCenter)
                dOffset = (dWidth - m_lineWidths[nLine]) / 2.0;
            else if (m_eAlign == eTextAlignRight)
                dOffset = dWidth - m_lineWidths[nLine];
            x = dLeft + dOffset;
            bLineStart = false;
        }
        // A span without a font returns false, which does not end the block: nothing is drawn for
        // it and its width is 0.
        pFragment->OnGenerateText(pGenerator, pColorSpace, x, y);
        x += pFragment->GetWidth();
        if (pFragment->EndsLine()) {
            ++nLine;
            bLineStart = true;
        }
    }
    return true;
}

CAppearanceText::~CAppearanceText() = default;

} // namespace PDFSIGN
