// Text blocks of signature appearances: the variable table with first-occurrence-only
// replacement, the date variable against python's time.strftime (TZ, fixed moments) with
// its three error texts, lines laid out from the top of the box with their alignments
// (mutool draw -F stext), fill and stroke, fonts installed, from a file and from a URL
// served on 127.0.0.1 (pdffonts: embedded, CID, Identity-H), fonts that cannot be made,
// and the carriage-return rule of the text builders.
#include <libsign/appearance/pdfsign_appearance.h>
#include <libsign/signer/pdfsign_signer.h>
#include "document/vorlex_c_impl.h"
#include "sign/vorlex_sign_c_appparse.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/toolbox/pdftoolbox.h>
#include <rudadu/toolbox/pdftoolbox_generator.h>

#include <libsig/session/sigsignature.h>
#include <libsig/signed/sigbuiltin.h>

#include <vorlex_test_fonts.h>
#include <vorlex_test_httpserver.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using PDFSIGN::CAppearance;
using PDFSIGN::CAppearanceText;
using PDFSIGN::CAppearanceTextFragment;
using PDFSIGN::CAppearanceTextSpan;
using PDFSIGN::TText;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

using TAppearancePtr = RUV::CObjectPtr<CAppearance>;

constexpr TPDFErrorCode kErrArgument = 0x80300103u;
constexpr TPDFErrorCode kErrUnknownFont = 0x8041050bu;

constexpr char kTypeMessage[] = "Only allowed values for date types are \"utc\" and \"localtime\".";
constexpr char kFormMessage[] = "Date text variable should be of the form \"[signature:date,<type>,<format>]\".";
constexpr char kFormatMessage[] = "Unable to format date ";

std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("appearance-text");
    return dir + "/" + name;
}

std::string Peers()
{
    return vorlex_test::SourceDir() + "/pdfsign_appearance_text_peers.py";
}

bool HavePeers()
{
    return vorlex_test::HaveTool("mutool") && vorlex_test::HaveTool("pdffonts") && vorlex_test::HaveTool("qpdf") &&
           vorlex_test::HaveTool("/usr/bin/python3");
}

#define NEED_PEERS()                                                                                               \
    do {                                                                                                           \
        if (!HavePeers())                                                                                          \
            GTEST_SKIP() << "needs mutool, pdffonts, qpdf and /usr/bin/python3";                                   \
    } while (0)

TText T(std::string const& utf8)
{
    TText text;
    for (unsigned short u : vorlex_test::U8(utf8))
        text += u;
    return text;
}

std::string S(TText const& text)
{
    return vorlex_test::Utf8(text.data());
}

std::string Hex(std::string const& bytes)
{
    static char const digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string Unhex(std::string const& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<std::string> Split(std::string const& text, char c)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, c))
        parts.push_back(part);
    return parts;
}

// A signature configuration with only the texts the variables read.
class CConfiguration : public SIG::CSignatureConfiguration {
public:
    unsigned short const* GetName() const override { return m_name.data(); }
    char const* GetSubFilter() const override { return "adbe.pkcs7.detached"; }
    char const* GetMessageDigestOID() const override { return "2.16.840.1.101.3.4.2.1"; }
    bool HasSHA3() const override { return false; }
    bool HasECDSA() const override { return false; }

private:
    TText m_name = T("Test Signer");
};

TAppearancePtr FromXml(std::string const& xml)
{
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
        new RUV::CMemoryStream(xml.data(), static_cast<unsigned long>(xml.size())));
    APPPARSE::CXmlAppearanceParser parser(pStream.get());
    if (!parser.Parse()) {
        ADD_FAILURE() << "description refused: " << S(parser.GetMessage()) << "\n" << xml;
        return TAppearancePtr();
    }
    return parser.GetAppearance();
}

CAppearanceText* TextBlock(CAppearance& appearance, size_t n = 0)
{
    return n < appearance.GetBlocks().size() ? dynamic_cast<CAppearanceText*>(appearance.GetBlocks()[n].get())
                                             : nullptr;
}

// The signer's view for one drawing.
struct SSetting {
    PDFSIGN::CSigner const* pSigner = nullptr;
    SIG::CSignatureConfiguration* pConfiguration = nullptr;
    PDF::CDate const* pSigningTime = nullptr;
};

// What drawing an appearance into a page of its own size gave.
struct SDrawn {
    bool bResult = false;
    std::string content;
    std::string path;
    vorlex_test::CRecordingHandler handler;
};

// Draws the appearance as the signer does (save, each block laid out and drawn, restore)
// onto the one page of a new output document of the appearance's size, written to path.
void Draw(CAppearance& appearance, std::string const& path, SDrawn& drawn, SSetting const& setting = {})
{
    drawn.path = path;
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(&drawn.handler));
    RUV::CObjectPtr<PDF::TBX::COutputDocument> const pOutput(new PDF::TBX::COutputDocument(pPlug.get(), false));
    PDF::CByteStreamPtr const pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    PDF::CTextString const none;
    ASSERT_TRUE(pOutput->PDF::CDocument::Create(pFile, none, none, -1, 128, nullptr, nullptr, PDF::CString::Null,
                                                false));
    RUV::CSize const size = appearance.GetSize();
    RUV::CObjectPtr<PDF::TBX::CPage> const pPage(pOutput->CreatePage(PDF::CRect(0, 0, size.width, size.height)));
    ASSERT_TRUE(pPage);
    appearance.SetSignerPointers(setting.pConfiguration, setting.pSigningTime, pOutput.get());
    PDF::CColorSpace* const pColorSpace = pOutput->CreateAptDeviceColorSpace(1);
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
    drawn.bResult = true;
    {
        RUV::CObjectPtr<PDF::TBX::CContentGenerator> const pGen(new PDF::TBX::CContentGenerator(
            RUV::CObjectPtr<PDF::TBX::CContent>(pPage.get()), pStream.get(), false));
        pGen->Save();
        for (auto const& pBlock : appearance.GetBlocks()) {
            pBlock->Accommodate(size);
            if (!pBlock->OnCreateAppBlock(pGen.get(), pColorSpace, PDF::CPage(), setting.pSigner)) {
                drawn.bResult = false;
                break;
            }
        }
        pGen->Restore();
        EXPECT_TRUE(pGen->EndStream());
    }
    pPage->GetPage()->Finalize();
    EXPECT_TRUE(pOutput->Close());
    pStream->Seek(0);
    unsigned char buffer[4096];
    for (uint64_t n; (n = pStream->Read(buffer, sizeof(buffer))) > 0;)
        drawn.content.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
}

// One text line as mutool sees it on the page.
struct SLine {
    double y = 0;  // baseline, from the top of the page
    double x0 = 0; // first character's origin
    double x1 = 0; // right edge of the last character
    std::string dir;
    std::string fonts;
    std::string colors;
    std::string text;
};

std::vector<SLine> TextLines(std::string const& path)
{
    std::vector<SLine> lines;
    std::string const out =
        RunCommand("/usr/bin/python3 " + ShellQuote(Peers()) + " stext " + ShellQuote(path) + " 2>&1");
    for (std::string const& row : Split(out, '\n')) {
        std::vector<std::string> const f = Split(row, '\t');
        if (f.size() < 7) {
            ADD_FAILURE() << "stext: " << out;
            continue;
        }
        lines.push_back({std::stod(f[0]), std::stod(f[1]), std::stod(f[2]), f[3], f[4], f[5], Unhex(f[6])});
    }
    return lines;
}

std::string Dump(std::vector<SLine> const& lines)
{
    std::ostringstream out;
    for (SLine const& l : lines)
        out << l.y << " " << l.x0 << ".." << l.x1 << " [" << l.dir << "] " << l.fonts << " " << l.colors << " '"
            << l.text << "'\n";
    return out.str();
}

// A fixed moment: 2024-03-05 14:07:09 UTC, as the signer stores it (local time with its
// offset) in the zone of TZ.
struct SZone {
    std::string old;
    bool bHad = false;

    explicit SZone(char const* szZone)
    {
        if (char const* sz = std::getenv("TZ")) {
            old = sz;
            bHad = true;
        }
        setenv("TZ", szZone, 1);
        tzset();
    }
    ~SZone()
    {
        if (bHad)
            setenv("TZ", old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

constexpr int64_t kMoment = 1709647629; // 2024-03-05T14:07:09Z

PDF::CDate LocalDate(int64_t nSeconds)
{
    RUV::CTime const time(nSeconds);
    RUV::CDate date;
    date.SetLocalTime(&time);
    return PDF::CDate(date);
}

// The appearance around one text block for the variable and date tests, reporting to an
// output document whose handler is given.
struct SBlockUnderTest {
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::CErrorContextPlug> pPlug{new RUV::CErrorContextPlug(&handler)};
    RUV::CObjectPtr<PDF::TBX::COutputDocument> pOutput{new PDF::TBX::COutputDocument(pPlug.get(), false)};
    TAppearancePtr pAppearance{new CAppearance()};
    RUV::CObjectPtr<CAppearanceText> pText{new CAppearanceText(pAppearance.get())};
    PDF::CDate time;

    SBlockUnderTest()
    {
        pAppearance->GetBlocks().emplace_back(pText.get());
        pAppearance->SetSignerPointers(nullptr, nullptr, pOutput.get());
    }
    void SetTime(PDF::CDate const& t, SIG::CSignatureConfiguration* pConfiguration = nullptr)
    {
        time = t;
        pAppearance->SetSignerPointers(pConfiguration, &time, pOutput.get());
    }
    // One fragment per text.
    void SetTexts(std::vector<std::string> const& texts)
    {
        pText->GetFragments().clear();
        for (std::string const& t : texts)
            pText->GetFragments().emplace_back(new CAppearanceTextFragment(T(t).data(), false, pText.get()));
    }
    std::string Drawn(size_t n) const { return S(pText->GetFragments()[n]->GetDrawnText()); }
    std::string Error() const
    {
        SRecord const* p = handler.Find(kErrArgument);
        return p ? p->Property("error") : "<none>";
    }
    using SRecord = vorlex_test::SRecord;
};

} // namespace

// --- Variables -------------------------------------------------------------------------

// Every variable of the table, each replaced at its first occurrence only; unknown ones,
// and known ones without a value, drawn unchanged.
TEST(AppearanceTextVariables, TableWithFirstOccurrenceOnly)
{
    vorlex_test::CRecordingHandler signerErrors;
    PDFSIGN::CSigner signer(&signerErrors, {}, {});
    RUV::CObjectPtr<TVorlexPdf_MetadataSettings> const pSettings(new TVorlexPdf_MetadataSettings());
    pSettings->m_title = T("Annual Report");
    pSettings->m_subject = T("Finance");
    signer.SetMetadataSettings(pSettings);

    RUV::CObjectPtr<CConfiguration> const pConfiguration(new CConfiguration());
    pConfiguration->SetReason(T("Approval").data());
    pConfiguration->SetLocation(T("Zurich").data());

    SBlockUnderTest b;
    b.SetTime(LocalDate(kMoment), pConfiguration.get());
    b.pAppearance->GetCustomVariables().AddEntry(T("signer").data(), T("Ann").data());
    b.pAppearance->GetCustomVariables().AddEntry(T("chain").data(), T("[signature:reason] at [custom:place]").data());
    b.pAppearance->GetCustomVariables().AddEntry(T("place").data(), T("home").data());

    struct SCase {
        char const* szText;
        char const* szDrawn;
    };
    SCase const cases[] = {
        {"Signed by [custom:signer]", "Signed by Ann"},
        {"[custom:nobody] stays", "[custom:nobody] stays"},
        {"[custom:signer] and [custom:signer]", "Ann and [custom:signer]"},
        {"[signature:reason], [signature:reason]", "Approval, [signature:reason]"},
        {"at [signature:location]", "at Zurich"},
        // Never set: empty, so the variable disappears.
        {"contact: [signature:contactinfo].", "contact: ."},
        {"[document:title] / [document:subject]", "Annual Report / Finance"},
        // No author in the settings: drawn unchanged.
        {"by [document:author]", "by [document:author]"},
        // A custom value holding later variables has them replaced, in the map's order:
        // "place" comes after "chain", so its variable from the value is replaced too.
        {"[custom:chain]", "Approval at home"},
        // The signer's name, as the configuration answers it.
        {"[unknown:thing] [signature:name]", "[unknown:thing] Test Signer"},
        {"[signature:date,utc,%Y] [signature:date,utc,%Y]", "2024 [signature:date,utc,%Y]"},
        {"", ""},
    };
    std::vector<std::string> texts;
    for (SCase const& c : cases)
        texts.push_back(c.szText);
    b.SetTexts(texts);
    ASSERT_TRUE(b.pText->ReplaceTextVariables(&signer)) << b.handler.Dump();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(b.Drawn(i), cases[i].szDrawn) << cases[i].szText;
        // The declared text stays for the next signature.
        EXPECT_EQ(S(b.pText->GetFragments()[i]->GetText()), cases[i].szText);
    }
    EXPECT_TRUE(b.handler.m_records.empty()) << b.handler.Dump();
}

// A document time-stamp (no signature configuration): document variables are replaced,
// signature variables stay; without metadata settings document variables stay too.
TEST(AppearanceTextVariables, TimestampAndNoSettings)
{
    vorlex_test::CRecordingHandler signerErrors;
    PDFSIGN::CSigner signer(&signerErrors, {}, {});
    RUV::CObjectPtr<TVorlexPdf_MetadataSettings> const pSettings(new TVorlexPdf_MetadataSettings());
    pSettings->m_title = T("Contract");
    pSettings->m_author = T("Bea");
    signer.SetMetadataSettings(pSettings);

    SBlockUnderTest b;
    b.SetTime(LocalDate(kMoment));
    b.SetTexts({"[document:title] by [document:author]", "[signature:location]", "[signature:reason]"});
    ASSERT_TRUE(b.pText->ReplaceTextVariables(&signer)) << b.handler.Dump();
    EXPECT_EQ(b.Drawn(0), "Contract by Bea");
    EXPECT_EQ(b.Drawn(1), "[signature:location]");
    EXPECT_EQ(b.Drawn(2), "[signature:reason]");

    PDFSIGN::CSigner plain(&signerErrors, {}, {});
    ASSERT_TRUE(b.pText->ReplaceTextVariables(&plain));
    EXPECT_EQ(b.Drawn(0), "[document:title] by [document:author]");
    ASSERT_TRUE(b.pText->ReplaceTextVariables(nullptr));
    EXPECT_EQ(b.Drawn(0), "[document:title] by [document:author]");
}

// A span's text takes the variables too; a failing date ends the replacement with false.
TEST(AppearanceTextVariables, SpansAndFailingDate)
{
    SBlockUnderTest b;
    b.SetTime(LocalDate(kMoment));
    b.pAppearance->GetCustomVariables().AddEntry(T("who").data(), T("Cy").data());
    b.pText->GetFragments().emplace_back(
        new CAppearanceTextSpan(T("span [custom:who]").data(), false, b.pText.get(), b.pText->GetParam()));
    ASSERT_TRUE(b.pText->ReplaceTextVariables(nullptr));
    EXPECT_EQ(b.Drawn(0), "span Cy");

    b.pText->GetFragments().emplace_back(
        new CAppearanceTextFragment(T("[signature:date,gmt,%Y]").data(), false, b.pText.get()));
    EXPECT_FALSE(b.pText->ReplaceTextVariables(nullptr));
    EXPECT_EQ(b.Error(), kTypeMessage) << b.handler.Dump();
    ASSERT_EQ(b.handler.Count(kErrArgument), 1);
    EXPECT_EQ(b.handler.Find(kErrArgument)->message, kTypeMessage);
}

// --- Date --------------------------------------------------------------------------------

// The forms of the date variable: type, form and formatting errors with their texts, the
// type compared by its start only, commas inside the format, the 255-byte limit.
TEST(AppearanceTextDate, FormsAndErrors)
{
    SZone const zone("Europe/Zurich"); // 15:07:09 +01:00 at the moment
    struct SCase {
        std::string text;
        char const* szResult; // null: fails
        char const* szError;
    };
    std::string const fill251(251, 'x');
    SCase const cases[] = {
        {"[signature:date,utc,%Y-%m-%d %H:%M]", "2024-03-05 14:07", nullptr},
        {"[signature:date,localtime,%Y-%m-%d %H:%M]", "2024-03-05 15:07", nullptr},
        {"[signature:date,localtime,%d.%m.%Y]", "05.03.2024", nullptr},
        {"on [signature:date,utc,%d,%m] end", "on 05,03 end", nullptr},
        {"[signature:date,utcx,%H]", "14", nullptr},
        {"[signature:date,localtimes,%H]", "15", nullptr},
        {"a [signature:date,utc,%Y] b [signature:date,localtime,%Y]", "a 2024 b [signature:date,localtime,%Y]",
         nullptr},
        {"no date here", "no date here", nullptr},
        {"[signature:date,utc,%Y" + fill251 + "]", nullptr, nullptr}, // 255 bytes: fits
        {"[signature:date,gmt,%Y]", nullptr, kTypeMessage},
        {"[signature:date,,utc,%Y]", nullptr, kTypeMessage},
        {"[signature:date]", nullptr, kTypeMessage},
        {"[signature:date, utc,%Y]", nullptr, kTypeMessage},
        {"[signature:date utc,%Y]", nullptr, kFormMessage},
        {"[signature:date;utc,%Y]", nullptr, kFormMessage},
        {"[signature:date,utc %Y]", nullptr, kFormMessage},
        {"[signature:date,utc,%Y", nullptr, kFormMessage},
        {"[signature:date,localtime,]", nullptr, kFormatMessage},
        {"[signature:date,utc,%Y" + fill251 + "x]", nullptr, kFormatMessage}, // 256 bytes
    };
    for (SCase const& c : cases) {
        SBlockUnderTest b;
        b.SetTime(LocalDate(kMoment));
        TText text = T(c.text);
        bool const bOk = b.pText->ReplaceDate(text);
        if (c.szError) {
            EXPECT_FALSE(bOk) << c.text;
            ASSERT_EQ(b.handler.Count(kErrArgument), 1) << c.text << b.handler.Dump();
            if (std::string(c.szError) == kFormatMessage)
                EXPECT_EQ(b.Error().rfind(kFormatMessage, 0), 0u) << c.text << ": " << b.Error();
            else
                EXPECT_EQ(b.Error(), c.szError) << c.text;
            EXPECT_EQ(S(text), c.text) << "a failed text stays";
        } else if (c.szResult) {
            EXPECT_TRUE(bOk) << c.text << b.handler.Dump();
            EXPECT_EQ(S(text), c.szResult);
            EXPECT_TRUE(b.handler.m_records.empty()) << b.handler.Dump();
        } else {
            EXPECT_TRUE(bOk) << c.text << b.handler.Dump();
            EXPECT_EQ(S(text), "2024" + fill251);
        }
    }
}

// Date formats under several zones against python's time.strftime of the same moment in
// the same zone (localtime) and in UTC, with the same calendar record.
TEST(AppearanceTextDate, AgreesWithPythonStrftime)
{
    NEED_PEERS();
    std::vector<std::string> const formats = {
        "%Y-%m-%d %H:%M:%S", "%d.%m.%Y", "%y%m%d %I%p", "%A %a %B %b %j %e", "%c", "%x %X", "%%literal, [x]",
        "%H:%M on %d/%m", "%D %T %R", "%C %g %G %u %w",
    };
    struct SMoment {
        char const* szZone;
        int64_t nSeconds;
    };
    SMoment const moments[] = {
        {"UTC", kMoment},
        {"Europe/Zurich", kMoment},
        {"America/New_York", 1719849600}, // 2024-07-01T16:00:00Z, daylight-saving time
        {"Asia/Kolkata", 1735689599},     // 2024-12-31T23:59:59Z, the next day there
        {"Pacific/Kiritimati", 951782400},
    };
    std::string hexFormats;
    for (std::string const& f : formats)
        hexFormats += " " + Hex(f);
    for (SMoment const& m : moments) {
        SZone const zone(m.szZone);
        std::string const out = RunCommand("TZ=" + ShellQuote(m.szZone) + " /usr/bin/python3 " + ShellQuote(Peers()) +
                                           " strftime " + std::to_string(m.nSeconds) + hexFormats + " 2>&1");
        std::vector<std::string> const rows = Split(out, '\n');
        ASSERT_EQ(rows.size(), formats.size()) << out;
        for (size_t i = 0; i < formats.size(); ++i) {
            std::vector<std::string> const expected = Split(rows[i], '\t');
            ASSERT_EQ(expected.size(), 2u) << rows[i];
            for (int nType = 0; nType < 2; ++nType) {
                SBlockUnderTest b;
                b.SetTime(LocalDate(m.nSeconds));
                TText text = T(std::string("<[signature:date,") + (nType == 0 ? "localtime" : "utc") + "," +
                               formats[i] + "]>");
                ASSERT_TRUE(b.pText->ReplaceDate(text)) << formats[i] << b.handler.Dump();
                EXPECT_EQ(S(text), "<" + Unhex(expected[static_cast<size_t>(nType)]) + ">")
                    << m.szZone << " " << formats[i] << (nType == 0 ? " localtime" : " utc");
            }
        }
    }
}

// --- Layout ----------------------------------------------------------------------------

// Baselines from the top of the box by the largest size of each line plus 2, lines only at
// line feeds, and the three alignments (mutool's positions on the page).
TEST(AppearanceTextLayout, BaselinesAndAlignments)
{
    NEED_PEERS();
    struct SCase {
        char const* szAlign;
        int nAlign;
    };
    for (SCase const& c : {SCase{"left", 0}, SCase{"center", 1}, SCase{"right", 2}}) {
        // 200 x 60: the block's box is 196 x 56 at (2, 2).
        TAppearancePtr const pAppearance =
            FromXml(std::string("<content size=\"200pt 60pt\"><text font=\"DejaVu Sans\" font-size=\"10\" text-align=\"") +
                    c.szAlign + "\">Hello\nWide world\n\nlast</text></content>");
        ASSERT_TRUE(pAppearance);
        SDrawn drawn;
        Draw(*pAppearance, Out(std::string("align-") + c.szAlign + ".pdf"), drawn);
        ASSERT_TRUE(drawn.bResult) << drawn.handler.Dump();
        CAppearanceText const* pText = TextBlock(*pAppearance);
        ASSERT_EQ(pText->GetLineWidths().size(), 4u);
        EXPECT_EQ(pText->GetLineWidths()[2], 0.0);
        std::vector<SLine> const lines = TextLines(drawn.path);
        ASSERT_EQ(lines.size(), 3u) << Dump(lines);
        char const* const texts[] = {"Hello", "Wide world", "last"};
        // Baselines 46, 34, (22 for the empty line), 10 in page space.
        double const baselines[] = {46, 34, 10};
        size_t const lineOf[] = {0, 1, 3};
        for (size_t i = 0; i < 3; ++i) {
            SLine const& l = lines[i];
            EXPECT_EQ(l.text, texts[i]) << Dump(lines);
            EXPECT_NEAR(60 - l.y, baselines[i], 0.05) << Dump(lines);
            EXPECT_EQ(l.dir, "1 0");
            double const w = pText->GetLineWidths()[lineOf[i]];
            EXPECT_NEAR(l.x1 - l.x0, w, 0.05) << Dump(lines);
            double const x = c.nAlign == 0 ? 2 : c.nAlign == 1 ? 2 + (196 - w) / 2 : 2 + 196 - w;
            EXPECT_NEAR(l.x0, x, 0.05) << c.szAlign << "\n" << Dump(lines);
        }
    }
}

// A span of 20 points in a 12-point block makes its line 22 points high; fragments follow
// one another on the line, each in its own font and size.
TEST(AppearanceTextLayout, SpansSetTheirLineHeight)
{
    NEED_PEERS();
    TAppearancePtr const pAppearance = FromXml(
        "<content size=\"300pt 80pt\"><text font=\"DejaVu Sans\" font-size=\"12\">ab<span font-size=\"20\" "
        "font=\"Liberation Serif\">CD</span><span>ef\nnext</span></text></content>");
    ASSERT_TRUE(pAppearance);
    SDrawn drawn;
    Draw(*pAppearance, Out("spans.pdf"), drawn);
    ASSERT_TRUE(drawn.bResult) << drawn.handler.Dump();
    CAppearanceText const* pText = TextBlock(*pAppearance);
    ASSERT_EQ(pText->GetLineFontSizes().size(), 2u);
    EXPECT_EQ(pText->GetLineFontSizes()[0], 20.0);
    EXPECT_EQ(pText->GetLineFontSizes()[1], 12.0);
    std::vector<SLine> const lines = TextLines(drawn.path);
    ASSERT_EQ(lines.size(), 2u) << Dump(lines);
    // Box 296 x 76 at (2, 2): top at 78.
    EXPECT_EQ(lines[0].text, "abCDef");
    EXPECT_NEAR(80 - lines[0].y, 78 - 22, 0.05) << Dump(lines);
    EXPECT_EQ(lines[1].text, "next");
    EXPECT_NEAR(80 - lines[1].y, 78 - 22 - 14, 0.05) << Dump(lines);
    EXPECT_NE(lines[0].fonts.find("LiberationSerif"), std::string::npos) << Dump(lines);
    EXPECT_NE(lines[0].fonts.find("DejaVuSans"), std::string::npos) << Dump(lines);
    auto const& fragments = pText->GetFragments();
    ASSERT_EQ(fragments.size(), 4u);
    double const wLine = fragments[0]->GetWidth() + fragments[1]->GetWidth() + fragments[2]->GetWidth();
    EXPECT_NEAR(pText->GetLineWidths()[0], wLine, 1e-9);
    EXPECT_NEAR(lines[0].x1 - lines[0].x0, wLine, 0.05) << Dump(lines);
}

// Fill and stroke modes of the block and of spans: rendering mode, colour operators in the
// appearance's RGB space, and the colours mutool sees.
TEST(AppearanceTextLayout, FillAndStrokeModes)
{
    NEED_PEERS();
    TAppearancePtr const pAppearance = FromXml(
        "<content size=\"200pt 60pt\"><text font=\"DejaVu Sans\" color=\"1 0 0\">red <span text-mode=\"stroke\" "
        "color=\"0 0 1\">blue</span></text><text font=\"DejaVu Sans\" text-mode=\"stroke\" color=\"0 0.5 0\" "
        "margin-top=\"30pt\">outline</text></content>");
    ASSERT_TRUE(pAppearance);
    SDrawn drawn;
    Draw(*pAppearance, Out("modes.pdf"), drawn);
    ASSERT_TRUE(drawn.bResult) << drawn.handler.Dump();
    std::string const& c = drawn.content;
    size_t const fill = c.find("1 0 0 rg");
    size_t const stroke = c.find("0 0 1 RG");
    size_t const outline = c.find("0 0.5 0 RG");
    ASSERT_NE(fill, std::string::npos) << c;
    ASSERT_NE(stroke, std::string::npos) << c;
    ASSERT_NE(outline, std::string::npos) << c;
    EXPECT_LT(fill, stroke) << c;
    EXPECT_LT(stroke, outline) << c;
    EXPECT_NE(c.find("1 Tr", fill), std::string::npos) << c;
    // The span's stroke mode ends with its restore: the second block sets its own.
    EXPECT_NE(c.find("Q", stroke), std::string::npos) << c;
    std::vector<SLine> const lines = TextLines(drawn.path);
    ASSERT_EQ(lines.size(), 2u) << Dump(lines);
    EXPECT_EQ(lines[0].text, "red blue");
    EXPECT_EQ(lines[1].text, "outline");
    EXPECT_NE(lines[0].colors.find("#ff0000"), std::string::npos) << Dump(lines);
}

// --- Fonts -----------------------------------------------------------------------------

namespace {

struct SFont {
    std::string name, type, encoding, emb, sub;
};

std::vector<SFont> Fonts(std::string const& path)
{
    std::vector<SFont> fonts;
    std::string const out = RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
    bool bBody = false;
    for (std::string const& line : Split(out, '\n')) {
        if (line.rfind("-----", 0) == 0) {
            bBody = true;
            continue;
        }
        if (!bBody)
            continue;
        std::vector<std::string> words;
        for (std::string const& w : Split(line, ' '))
            if (!w.empty())
                words.push_back(w);
        if (words.size() < 7)
            continue;
        size_t const n = words.size();
        SFont f;
        f.name = words[0].size() > 7 && words[0][6] == '+' ? words[0].substr(7) : words[0];
        size_t const suffix = f.name.find("-Identity-H");
        if (suffix != std::string::npos)
            f.name.resize(suffix);
        f.sub = words[n - 4];
        f.emb = words[n - 5];
        f.encoding = words[n - 6];
        for (size_t k = 1; k < n - 6; ++k)
            f.type += (k > 1 ? " " : "") + words[k];
        fonts.push_back(f);
    }
    return fonts;
}

// A python http.server on 127.0.0.1 over a folder, on the port it picked, stopped at the end.
struct SServer {
    explicit SServer(std::string const& folder) : server(folder) {}
    std::string Url(std::string const& name) const
    {
        return "http://127.0.0.1:" + std::to_string(server.Port()) + "/" + name;
    }

    vorlex_test::CFolderHttpServer server;
};

} // namespace

// Installed fonts by name, a font file by path and a font fetched from a URL: each embedded
// as a CID font with Identity-H.
TEST(AppearanceTextFonts, InstalledFileAndUrlAreEmbeddedIdentityH)
{
    NEED_PEERS();
    std::string const folder = vorlex_test::NewScratchFolder("appearance-fonts");
    RunCommand("cp /usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf " + ShellQuote(folder) +
               "/served.ttf");
    SServer const server(folder);
    ASSERT_GT(server.server.Port(), 0) << server.server.Log();
    std::string const fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    ASSERT_FALSE(vorlex_test::ReadFile(fontFile).empty()) << "needs fonts-dejavu-core";
    TAppearancePtr const pAppearance = FromXml(
        "<content size=\"300pt 100pt\"><text font=\"DejaVu Sans\">installed <span font=\"Liberation Serif\">serif"
        "</span></text><text font=\"" + fontFile + "\" margin-top=\"30pt\">file</text><text font=\"" +
        server.Url("served.ttf") + "\" margin-top=\"60pt\">fetched <span>span</span></text></content>");
    ASSERT_TRUE(pAppearance);
    SDrawn drawn;
    Draw(*pAppearance, Out("fonts.pdf"), drawn);
    ASSERT_TRUE(drawn.bResult) << drawn.handler.Dump();
    EXPECT_FALSE(drawn.handler.Has(kErrUnknownFont)) << drawn.handler.Dump();
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(drawn.path) + " >/dev/null 2>&1; echo $?"), "0\n");

    std::vector<SFont> const fonts = Fonts(drawn.path);
    std::vector<std::string> names;
    for (SFont const& f : fonts) {
        names.push_back(f.name);
        EXPECT_EQ(f.type, "CID TrueType") << f.name;
        EXPECT_EQ(f.encoding, "Identity-H") << f.name;
        EXPECT_EQ(f.emb, "yes") << f.name;
    }
    std::sort(names.begin(), names.end());
    // The fetched font serves the block and its span: one font.
    std::vector<std::string> const expected = {"DejaVuSans", "DejaVuSansMono", "LiberationMono", "LiberationSerif"};
    EXPECT_EQ(names, expected) << RunCommand("pdffonts " + ShellQuote(drawn.path));
    // The installed names are fontconfig's families of those fonts.
    if (vorlex_test::HaveTool("fc-match")) {
        EXPECT_EQ(RunCommand("fc-match -f '%{postscriptname}' 'DejaVu Sans'"), "DejaVuSans");
        EXPECT_EQ(RunCommand("fc-match -f '%{postscriptname}' 'Liberation Serif'"), "LiberationSerif");
    }
    std::vector<SLine> const lines = TextLines(drawn.path);
    ASSERT_EQ(lines.size(), 3u) << Dump(lines);
    EXPECT_EQ(lines[0].text, "installed serif");
    EXPECT_EQ(lines[1].text, "file");
    EXPECT_EQ(lines[2].text, "fetched span");
}

// Standard font names, the block's default "Arial" among them, where none of their own
// names is installed: their metric twins, as fontconfig (fc-match) chooses them too.
TEST(AppearanceTextFonts, StandardNamesTakeTheirInstalledTwins)
{
    NEED_PEERS();
    if (!vorlex_test::HaveTool("fc-match") || !vorlex_test::HaveTool("fc-list"))
        GTEST_SKIP() << "needs fontconfig's fc-match and fc-list";
    if (!RunCommand("fc-list | grep -i -e 'arial' -e 'times new roman' -e 'courier new'").empty())
        GTEST_SKIP() << "the standard fonts' own names are installed";
    // fontconfig over the package fonts only: other metric twins (fonts-croscore's Arimo)
    // would be its choice where the library keeps to its substitute lists.
    std::string const folder = vorlex_test::NewScratchFolder("fontconfig");
    std::string const conf = folder + "/fonts.conf";
    ASSERT_TRUE(vorlex_test::WritePackageFontconfig(conf, {}, folder + "/cache"));
    struct SCase {
        char const* szAttribute; // the text's font attribute, or none for the default
        char const* szFontconfig;
    };
    SCase const cases[] = {
        {"", "Arial"},
        {" font=\"Times New Roman\"", "Times New Roman"},
        {" font=\"Courier New\"", "Courier New"},
        {" font=\"Arial,Bold\"", "Arial:bold"},
        {" font=\"TimesNewRoman,BoldItalic\"", "Times New Roman:bold:italic"},
    };
    for (SCase const& c : cases) {
        TAppearancePtr const pAppearance =
            FromXml(std::string("<content size=\"200pt 60pt\"><text") + c.szAttribute + ">twin</text></content>");
        ASSERT_TRUE(pAppearance);
        SDrawn drawn;
        Draw(*pAppearance, Out("twin.pdf"), drawn);
        ASSERT_TRUE(drawn.bResult) << c.szFontconfig << "\n" << drawn.handler.Dump();
        std::string expected = RunCommand("FONTCONFIG_FILE=" + ShellQuote(conf) + " fc-match -f '%{postscriptname}' " +
                                          ShellQuote(c.szFontconfig));
        std::vector<SFont> const fonts = Fonts(drawn.path);
        ASSERT_EQ(fonts.size(), 1u) << RunCommand("pdffonts " + ShellQuote(drawn.path));
        EXPECT_EQ(fonts[0].name, expected) << c.szFontconfig;
        EXPECT_EQ(fonts[0].encoding, "Identity-H");
        EXPECT_EQ(fonts[0].emb, "yes");
        EXPECT_EQ(TextLines(drawn.path).size(), 1u);
    }
}

// A block font that cannot be made fails the block with 0x8041050b and the name: a URL
// nothing answers, a missing file, an unknown installed name, and paths that are no
// regular files.
TEST(AppearanceTextFonts, BlockFontThatCannotBeMade)
{
    NEED_PEERS();
    vorlex_test::CDeadPort const deadPort;
    std::string const dead = "http://127.0.0.1:" + std::to_string(deadPort.Port()) + "/font.ttf";
    // A device, a folder and a pipe without writer are not read (they would never end or block).
    std::string const fifo = Out("fifo");
    ASSERT_TRUE(mkfifo(fifo.c_str(), 0600) == 0 || errno == EEXIST);
    for (std::string const& name : {dead, std::string("/no/such/folder/font.ttf"), std::string("No Such Font"),
                                    std::string("/dev/zero"), std::string("/tmp"), fifo}) {
        TAppearancePtr const pAppearance =
            FromXml("<content size=\"200pt 60pt\"><text font=\"" + name + "\">x</text></content>");
        ASSERT_TRUE(pAppearance);
        SDrawn drawn;
        Draw(*pAppearance, Out("deadfont.pdf"), drawn);
        EXPECT_FALSE(drawn.bResult) << name;
        ASSERT_EQ(drawn.handler.Count(kErrUnknownFont), 1) << name << "\n" << drawn.handler.Dump();
        vorlex_test::SRecord const* p = drawn.handler.Find(kErrUnknownFont);
        EXPECT_EQ(p->Property("name"), name);
        EXPECT_EQ(p->message, "The name " + name + " of a font resource is unknown.");
    }
}

// A span whose font cannot be made is not drawn, is reported when measured and when drawn,
// counts -1 in its line's width and 0 for where the next fragment starts.
TEST(AppearanceTextFonts, SpanFontThatCannotBeMade)
{
    NEED_PEERS();
    vorlex_test::CDeadPort const deadPort;
    std::string const dead = "http://127.0.0.1:" + std::to_string(deadPort.Port()) + "/span.ttf";
    TAppearancePtr const pAppearance =
        FromXml("<content size=\"200pt 60pt\"><text font=\"DejaVu Sans\" text-align=\"right\">ab<span font=\"" + dead +
                "\">XY</span><span font=\"DejaVu Sans\">cd</span></text></content>");
    ASSERT_TRUE(pAppearance);
    SDrawn drawn;
    Draw(*pAppearance, Out("deadspan.pdf"), drawn);
    ASSERT_TRUE(drawn.bResult) << drawn.handler.Dump();
    EXPECT_EQ(drawn.handler.Count(kErrUnknownFont), 2) << drawn.handler.Dump();
    EXPECT_EQ(drawn.handler.Find(kErrUnknownFont)->Property("name"), dead);
    CAppearanceText const* pText = TextBlock(*pAppearance);
    auto const& fragments = pText->GetFragments();
    ASSERT_EQ(fragments.size(), 3u);
    EXPECT_EQ(fragments[1]->GetWidth(), 0.0);
    double const w = fragments[0]->GetWidth() + fragments[2]->GetWidth();
    ASSERT_EQ(pText->GetLineWidths().size(), 1u);
    EXPECT_NEAR(pText->GetLineWidths()[0], w - 1.0, 1e-9);
    std::vector<SLine> const lines = TextLines(drawn.path);
    ASSERT_EQ(lines.size(), 1u) << Dump(lines);
    EXPECT_EQ(lines[0].text, "abcd");
    // Right-aligned by the width with -1: one point to the right of a true right edge.
    EXPECT_NEAR(lines[0].x0, 2 + 196 - (w - 1.0), 0.05) << Dump(lines);
    EXPECT_NEAR(lines[0].x1, 199, 0.05) << Dump(lines);
}

// --- Drawing again and the text builders -------------------------------------------------

// One appearance drawn for two signatures in a row: each drawing replaces the variables
// from the declared texts and measures its own lines.
TEST(AppearanceTextLayout, SecondDrawingStartsFromTheDeclaredText)
{
    NEED_PEERS();
    TAppearancePtr const pAppearance = FromXml(
        "<content size=\"200pt 60pt\"><text font=\"DejaVu Sans\" text-align=\"center\">[signature:date,utc,%d %B %Y]"
        "\nat [custom:where]</text></content>");
    ASSERT_TRUE(pAppearance);
    pAppearance->GetCustomVariables().AddEntry(T("where").data(), T("Bern").data());
    PDF::CDate const first = LocalDate(kMoment);
    PDF::CDate const second = LocalDate(kMoment + 86400 * 200);
    SDrawn a;
    Draw(*pAppearance, Out("again-1.pdf"), a, {.pSigningTime = &first});
    ASSERT_TRUE(a.bResult) << a.handler.Dump();
    pAppearance->GetCustomVariables().AddEntry(T("where").data(), T("Geneva").data());
    SDrawn b;
    Draw(*pAppearance, Out("again-2.pdf"), b, {.pSigningTime = &second});
    ASSERT_TRUE(b.bResult) << b.handler.Dump();
    EXPECT_EQ(TextBlock(*pAppearance)->GetLineWidths().size(), 2u);
    std::vector<SLine> const l1 = TextLines(a.path);
    std::vector<SLine> const l2 = TextLines(b.path);
    ASSERT_EQ(l1.size(), 2u) << Dump(l1);
    ASSERT_EQ(l2.size(), 2u) << Dump(l2);
    EXPECT_EQ(l1[0].text, "05 March 2024");
    EXPECT_EQ(l1[1].text, "at Bern");
    EXPECT_EQ(l2[0].text, "21 September 2024");
    EXPECT_EQ(l2[1].text, "at Geneva");
    EXPECT_NEAR((l2[1].x0 + l2[1].x1) / 2, 100, 0.05) << Dump(l2);
}

// A carriage return restarts the current line of a text or span: what came before it on
// that line is dropped.
TEST(AppearanceTextBuilders, CarriageReturnRestartsTheLine)
{
    struct SCase {
        char const* szText;
        std::vector<std::string> fragments; // "+" marks ends-line
    };
    SCase const cases[] = {
        {"a\r\nb", {"+", "b"}},
        {"a\rb", {"b"}},
        {"x\ny\rz", {"x+", "z"}},
        {"one\ntwo\n", {"one+", "two+", ""}},
        {"\r", {""}},
    };
    auto describe = [](CAppearanceText const& text) {
        std::vector<std::string> out;
        for (auto const& p : text.GetFragments())
            out.push_back(S(p->GetText()) + (p->EndsLine() ? "+" : ""));
        return out;
    };
    for (SCase const& c : cases) {
        TAppearancePtr const pAppearance(new CAppearance());
        RUV::CObjectPtr<CAppearanceText> const pText(new CAppearanceText(pAppearance.get()));
        ASSERT_TRUE(APPPARSE::CAppearanceParser::OnTextFragment(T(c.szText).data(), pText.get()));
        EXPECT_EQ(describe(*pText), c.fragments) << "text " << c.szText;

        RUV::CObjectPtr<CAppearanceText> const pSpans(new CAppearanceText(pAppearance.get()));
        pSpans->GetFragments().emplace_back(
            new CAppearanceTextSpan(T("").data(), false, pSpans.get(), pSpans->GetParam()));
        ASSERT_TRUE(APPPARSE::CAppearanceParser::OnTextSpan(T(c.szText).data(), pSpans.get()));
        EXPECT_EQ(describe(*pSpans), c.fragments) << "span " << c.szText;
    }
}

// --- Signed documents ------------------------------------------------------------------

namespace {

std::string const& SignFixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("appearance-text-fixtures");
        int status = 0;
        std::string const out = RunCommand("/usr/bin/python3 " + ShellQuote(Peers()) + " fixtures " +
                                               ShellQuote(folder) + " 2>&1",
                                           &status);
        if (status != 0)
            std::fprintf(stderr, "fixtures failed: %s\n", out.c_str());
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

#define NEED_SIGNING_PEERS()                                                                                      \
    do {                                                                                                          \
        if (!HavePeers() || !vorlex_test::HaveTool("pdfsig") || !vorlex_test::HaveTool("certutil") ||             \
            SignFixtures().empty())                                                                               \
            GTEST_SKIP() << "needs mutool, pdffonts, pdfsig, certutil, pk12util, openssl and /usr/bin/python3 "   \
                            "with pikepdf";                                                                       \
    } while (0)

struct SSigned {
    bool bSaved = false;
    vorlex_test::CRecordingHandler handler;
};

// Signs the input with the test key, the reason "Approval" and the appearance.
void SignWith(std::string const& input, std::string const& output, TAppearancePtr const& pAppearance,
              SSigned& run, RUV::CObjectPtr<TVorlexPdf_MetadataSettings> const& pSettings = {})
{
    RUV::CObjectPtr<SIG::BuiltIn::CSession> const pSession(new SIG::BuiltIn::CSession());
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pP12(
        new RUV::CFileStream((SignFixtures() + "/signer.p12").c_str(), RUV::CFileStream::eRead));
    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfig =
        pSession->CreateSignatureFromCertificate(pP12, T("secret").data());
    ASSERT_TRUE(pConfig);
    pConfig->SetReason(T("Approval").data());
    PDFSIGN::CSigner signer(&run.handler, {}, {});
    if (pSettings)
        signer.SetMetadataSettings(pSettings);
    signer.AddSignature(RUV::CObjectPtr<SIG::CSession>(pSession.get()), pConfig, T(""), pAppearance);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    PDF::CTextString password;
    ASSERT_TRUE(signer.Open(pIn.get(), password));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pOut(
        new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    run.bSaved = signer.SaveAs(pOut, RUV::CObjectPtr<TVorlexPdf_Encryption>(), password);
    signer.Close();
}

std::string PdfSig(std::string const& path)
{
    return RunCommand("pdfsig -nssdir " + ShellQuote("sql:" + SignFixtures() + "/nss") + " " + ShellQuote(path) +
                      " 2>&1");
}

} // namespace

// Signed documents with a text block and spans on pages of every rotation, with and
// without crop boxes: the text stands upright on the displayed page, its baselines and
// centre where the layout puts them in the widget at the default place (12 points from the
// right and bottom edges); the fonts are embedded; pdfsig finds the signature valid.
TEST(AppearanceTextSigned, UprightOnRotatedPages)
{
    NEED_SIGNING_PEERS();
    struct SPage {
        char const* szName;
        int nRotate;
    };
    SPage const pages[] = {{"rot0", 0}, {"rot90", 90}, {"rot180", 180}, {"rot270", 270}, {"rotm90", 270}, {"rot45", 45}};
    for (SPage const& page : pages) {
        for (bool bCrop : {false, true}) {
            std::string const name = std::string(page.szName) + (bCrop ? "-crop" : "");
            TAppearancePtr const pAppearance = FromXml(
                "<content size=\"200pt 60pt\"><text font=\"DejaVu Sans\" font-size=\"12\" text-align=\"center\">"
                "Signed by [custom:signer]\n<span font-size=\"16\" font=\"Liberation Serif\" color=\"0 0 1\">"
                "[signature:reason]</span> ok</text></content>");
            ASSERT_TRUE(pAppearance);
            pAppearance->GetCustomVariables().AddEntry(T("signer").data(), T("Ann").data());
            SSigned run;
            std::string const output = Out("signed-" + name + ".pdf");
            SignWith(SignFixtures() + "/" + name + ".pdf", output, pAppearance, run);
            ASSERT_TRUE(run.bSaved) << name << "\n" << run.handler.Dump();
            std::string const report = PdfSig(output);
            EXPECT_NE(report.find("Signature Validation: Signature is Valid."), std::string::npos) << name << report;

            for (std::string const& f : {std::string("DejaVuSans"), std::string("LiberationSerif")})
                EXPECT_NE(RunCommand("pdffonts " + ShellQuote(output)).find(f), std::string::npos) << name << f;
            std::vector<SLine> const lines = TextLines(output);
            if (page.nRotate % 90 != 0) {
                // Turned about the page origin, not upright by design: the text is all there
                // (with the crop box, part of the widget lies outside the displayed page).
                std::string all;
                for (SLine const& l : lines)
                    all += l.text;
                if (!bCrop) {
                    EXPECT_EQ(all, "Signed by AnnApproval ok") << name << "\n" << Dump(lines);
                }
                continue;
            }
            ASSERT_EQ(lines.size(), 2u) << name << "\n" << Dump(lines);
            EXPECT_EQ(lines[0].text, "Signed by Ann") << name;
            EXPECT_EQ(lines[1].text, "Approval ok") << name;
            // The displayed page: the crop box, its sides swapped for 90 and 270.
            double dW = bCrop ? 450 : 612;
            double dH = bCrop ? 640 : 792;
            if (page.nRotate == 90 || page.nRotate == 270)
                std::swap(dW, dH);
            double const top = dH - 12 - 60; // the widget's top, from the top of the displayed page
            double const centre = dW - 12 - 100;
            for (SLine const& l : lines) {
                EXPECT_EQ(l.dir, "1 0") << name << "\n" << Dump(lines);
                EXPECT_NEAR((l.x0 + l.x1) / 2, centre, 0.1) << name << "\n" << Dump(lines);
            }
            EXPECT_NEAR(lines[0].y, top + 2 + 14, 0.1) << name << "\n" << Dump(lines);
            EXPECT_NEAR(lines[1].y, top + 2 + 14 + 18, 0.1) << name << "\n" << Dump(lines);
        }
    }
}

// The metadata settings of the signer give the document variables of a signed appearance;
// a block that fails (a malformed date) fails the signature with its error.
TEST(AppearanceTextSigned, DocumentVariablesAndFailingBlock)
{
    NEED_SIGNING_PEERS();
    RUV::CObjectPtr<TVorlexPdf_MetadataSettings> const pSettings(new TVorlexPdf_MetadataSettings());
    pSettings->m_title = T("Lease");
    pSettings->m_author = T("Dana");
    TAppearancePtr const pAppearance = FromXml(
        "<content size=\"200pt 40pt\"><text font=\"DejaVu Sans\">[document:title] by [document:author]"
        "</text></content>");
    ASSERT_TRUE(pAppearance);
    SSigned run;
    std::string const output = Out("signed-document.pdf");
    SignWith(SignFixtures() + "/rot0.pdf", output, pAppearance, run, pSettings);
    ASSERT_TRUE(run.bSaved) << run.handler.Dump();
    std::vector<SLine> const lines = TextLines(output);
    ASSERT_EQ(lines.size(), 1u) << Dump(lines);
    EXPECT_EQ(lines[0].text, "Lease by Dana");

    TAppearancePtr const pBad =
        FromXml("<content size=\"200pt 40pt\"><text font=\"DejaVu Sans\">[signature:date utc,%Y]</text></content>");
    ASSERT_TRUE(pBad);
    SSigned failed;
    SignWith(SignFixtures() + "/rot0.pdf", Out("signed-bad.pdf"), pBad, failed);
    EXPECT_FALSE(failed.bSaved);
    ASSERT_TRUE(failed.handler.Has(kErrArgument)) << failed.handler.Dump();
    EXPECT_EQ(failed.handler.Find(kErrArgument)->message, kFormMessage);
}

// The signer's own clock in a child process under a time zone: the date variables give the
// signing time the signature dictionary records, formatted as python's time.strftime formats it,
// in local time and in UTC. The clock is the real one (a preloaded clock faker deadlocks against
// the sanitizer runtime on some machines); the zones make the local and the UTC date differ
// whatever the hour: at UTC+14 from 10:00 UTC on, at UTC-11 before 11:00 UTC.
TEST(AppearanceTextSigned, DateVariablesInTimeZones)
{
    if (char const* szOut = std::getenv("VORLEX_APPEARANCE_CLOCK_OUT")) {
        // The child: sign in the zone its environment sets.
        TAppearancePtr const pAppearance = FromXml(
            "<content size=\"300pt 60pt\"><text font=\"DejaVu Sans\">[signature:date,localtime,%Y-%m-%d %H:%M:%S]"
            "\n[signature:date,utc,%Y-%m-%d %H:%M:%S]</text></content>");
        ASSERT_TRUE(pAppearance);
        SSigned run;
        SignWith(SignFixtures() + "/rot0.pdf", szOut, pAppearance, run);
        ASSERT_TRUE(run.bSaved) << run.handler.Dump();
        return;
    }
    NEED_SIGNING_PEERS();
    char const* const zones[] = {"Europe/Zurich", "Asia/Kathmandu" /* +05:45 */, "Pacific/Kiritimati" /* +14 */,
                                 "Pacific/Pago_Pago" /* -11 */};
    int nOtherDay = 0;
    for (char const* szZone : zones) {
        std::string const output = Out(std::string("clock-") + szZone[0] + szZone[1] + ".pdf");
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
        int status = 0;
        std::string const out = RunCommand("TZ=" + ShellQuote(szZone) + " VORLEX_APPEARANCE_CLOCK_OUT=" +
                                               ShellQuote(output) + " " + ShellQuote(self) +
                                               " --gtest_filter=AppearanceTextSigned.DateVariablesInTimeZones 2>&1",
                                           &status);
        ASSERT_EQ(status, 0) << out;
        // When the signer took its time (M), in local time with its offset.
        std::vector<std::string> m;
        for (std::string const& w : Split(RunCommand("/usr/bin/python3 " + ShellQuote(Peers()) + " sigtime " +
                                                     ShellQuote(output) + " 2>&1"),
                                          ' '))
            m.push_back(w);
        ASSERT_EQ(m.size(), 7u);
        struct std::tm tm = {};
        tm.tm_year = std::stoi(m[0]) - 1900;
        tm.tm_mon = std::stoi(m[1]) - 1;
        tm.tm_mday = std::stoi(m[2]);
        tm.tm_hour = std::stoi(m[3]);
        tm.tm_min = std::stoi(m[4]);
        tm.tm_sec = std::stoi(m[5]);
        int64_t const epoch = static_cast<int64_t>(timegm(&tm)) - std::stoi(m[6]) * 60;
        std::string const expected =
            RunCommand("TZ=" + ShellQuote(szZone) + " /usr/bin/python3 " + ShellQuote(Peers()) + " strftime " +
                       std::to_string(epoch) + " " + Hex("%Y-%m-%d %H:%M:%S") + " 2>&1");
        std::vector<std::string> const pair = Split(Split(expected, '\n')[0], '\t');
        ASSERT_EQ(pair.size(), 2u) << expected;
        std::vector<SLine> const lines = TextLines(output);
        ASSERT_EQ(lines.size(), 2u) << Dump(lines);
        EXPECT_EQ(lines[0].text, Unhex(pair[0])) << szZone;
        EXPECT_EQ(lines[1].text, Unhex(pair[1])) << szZone;
        if (Unhex(pair[0]).substr(0, 10) != Unhex(pair[1]).substr(0, 10))
            ++nOtherDay;
        EXPECT_NE(PdfSig(output).find("Signature Validation: Signature is Valid."), std::string::npos);
    }
    EXPECT_GE(nOtherDay, 1);
}

// The rule through the descriptions: XML's character reference and JSON's escape.
TEST(AppearanceTextBuilders, CarriageReturnInDescriptions)
{
    auto fragments = [](TAppearancePtr const& pAppearance) {
        std::vector<std::string> out;
        if (CAppearanceText const* pText = pAppearance ? TextBlock(*pAppearance) : nullptr)
            for (auto const& p : pText->GetFragments())
                out.push_back(S(p->GetText()) + (p->EndsLine() ? "+" : ""));
        return out;
    };
    std::vector<std::string> const expected = {"+", "b", "c"};
    EXPECT_EQ(fragments(FromXml("<content><text>a&#13;\nb<span>x&#13;c</span></text></content>")), expected);
    std::string const json = R"({"content": [{"text": ["a\r\nb", {"text": "x\rc"}]}]})";
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
        new RUV::CMemoryStream(json.data(), static_cast<unsigned long>(json.size())));
    APPPARSE::CJsonAppearanceParser parser(pStream.get());
    ASSERT_TRUE(parser.Parse()) << S(parser.GetMessage());
    EXPECT_EQ(fragments(parser.GetAppearance()), expected);
}
