// The text and width decoders over fonts of real PDF files, judged by poppler's pdftotext
// and mupdf's mutool. The fonts reach the decoders through a thin test-only adapter from
// PDF::CFont and its font dictionary to the format-neutral font interfaces.
#include <libdoc/doctexthelper.h>

#include <rudadu/pdfdoc.h>
#include <rudadu/pdffont.h>
#include <rudadu/pdfobject.h>
#include <rudadu/pdfpage.h>

#include <duzuru/ruvstream.h>

#include <gtest/gtest.h>

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vorlex_test;

// ---------------------------------------------------------------------------------------
// Adapter

class CPdfToUnicode : public RUV::CObject, public DOC::IToUnicode {
public:
    explicit CPdfToUnicode(PDF::CObjectPtr const& pStream) : m_pStream(pStream) {}

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    RUV::CObjectPtr<DOC::IToUnicode> OnGetBase() override { return {}; }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetCMap() override
    {
        PDF::CObjectPtr p = m_pStream;
        return p->GetDecodedStream();
    }

private:
    PDF::CObjectPtr m_pStream;
};

class CPdfPredefined : public RUV::CObject, public DOC::IPredefinedSimpleEncoding {
public:
    explicit CPdfPredefined(TType type) : m_eType(type) {}

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    TType OnGetType() const override { return m_eType; }

private:
    TType m_eType;
};

RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> Predefined(char const* szName)
{
    std::string const name = szName ? szName : "";
    if (name == "WinAnsiEncoding")
        return RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding>(new CPdfPredefined(CPdfPredefined::eWinAnsiEncoding));
    if (name == "MacRomanEncoding")
        return RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding>(new CPdfPredefined(CPdfPredefined::eMacRomanEncoding));
    if (name == "MacExpertEncoding")
        return RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding>(new CPdfPredefined(CPdfPredefined::eMacExpertEncoding));
    return {};
}

class CPdfDifferences : public RUV::CObject, public DOC::IDifferenceEncoding {
public:
    explicit CPdfDifferences(PDF::CObjectPtr const& pDictionary)
    {
        PDF::CObjectPtr p = pDictionary;
        m_pBase = Predefined(p->GetEntry("BaseEncoding")->GetName());
        PDF::CObjectPtr pDiff = p->GetEntry("Differences");
        int nCode = 0;
        for (int i = 0; i < pDiff->GetSize(); ++i) {
            PDF::CObjectPtr e = pDiff->GetAt(i);
            if (e->IsName()) {
                if (nCode >= 0 && nCode < 256)
                    m_Names[nCode] = e->GetName();
                ++nCode;
            } else {
                nCode = e->GetIntegerValue();
            }
        }
    }

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> OnGetBase() override { return m_pBase; }
    void OnGetDifferences(char const** ppNames) override
    {
        for (auto const& n : m_Names)
            ppNames[n.first] = n.second.c_str();
    }

private:
    RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> m_pBase;
    std::map<int, std::string> m_Names;
};

// A simple PDF font seen through the format-neutral interfaces.
class CPdfSimpleFont : public RUV::CObject, public DOC::ISimpleStreamFont {
public:
    explicit CPdfSimpleFont(PDF::CFont* pFont) : m_pFont(pFont) {}

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    void OnGetName(RUV::CBasicString<unsigned short>& name) const override { name = m_pFont->GetBaseFont(); }
    void OnGetMetrics(DOC::CFontMetrics&) override {}
    void OnGetGlyphWidths(DOC::CGlyphMetrics<double>& widths) override
    {
        double const* p = m_pFont->GetWidths();
        widths = DOC::CGlyphMetrics<double>(0.0);
        if (p)
            widths.AddExplicitRange(0, 256, p);
    }
    RUV::CObjectPtr<DOC::IToUnicode> OnGetToUnicode() override
    {
        PDF::CObjectPtr p = (*m_pFont)->GetEntry("ToUnicode");
        if (!p->GetDecodedStream())
            return {};
        return RUV::CObjectPtr<DOC::IToUnicode>(new CPdfToUnicode(p));
    }
    bool OnIsEmbedded() const override
    {
        PDF::CObjectPtr d = (*m_pFont)->GetEntry("FontDescriptor");
        return d->GetEntry("FontFile")->GetType() == PDF::CObject::eStream ||
               d->GetEntry("FontFile2")->GetType() == PDF::CObject::eStream ||
               d->GetEntry("FontFile3")->GetType() == PDF::CObject::eStream;
    }
    int OnGetType() const override { return m_pFont->OnIsSymbolic() ? 1 : 0; }
    RUV::CObjectPtr<DOC::ISimpleEncoding> OnGetSimpleEncoding() override
    {
        PDF::CObjectPtr p = (*m_pFont)->GetEntry("Encoding");
        if (p->IsName()) {
            RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> q = Predefined(p->GetName());
            return RUV::CObjectPtr<DOC::ISimpleEncoding>(q.get());
        }
        if (p->GetType() == PDF::CObject::eDictionary)
            return RUV::CObjectPtr<DOC::ISimpleEncoding>(new CPdfDifferences(p));
        return {};
    }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetFontFile() override { return {}; }
    TFormat OnGetFontFileFormat() const override { return eFormatNone; }

private:
    PDF::CFont* m_pFont;
};

// ---------------------------------------------------------------------------------------
// Peers

std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\f' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty() && line[0] == '\f')
            line.erase(0, 1);
        if (!line.empty())
            out.push_back(line);
    }
    return out;
}

std::string Utf8(RUV::CBasicString<unsigned short> const& text)
{
    std::string out;
    for (uint64_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The x positions of the glyphs of each line of mutool trace.
std::vector<std::vector<double>> TraceXs(std::string const& trace)
{
    std::vector<std::vector<double>> lines;
    std::istringstream in(trace);
    std::string line;
    double lastY = -1e9;
    while (std::getline(in, line)) {
        std::size_t const g = line.find("<g ");
        if (g == std::string::npos)
            continue;
        std::size_t const x = line.find(" x=\"", g);
        std::size_t const y = line.find(" y=\"", g);
        if (x == std::string::npos || y == std::string::npos)
            continue;
        double const dx = std::atof(line.c_str() + x + 4);
        double const dy = std::atof(line.c_str() + y + 4);
        if (lines.empty() || dy != lastY)
            lines.emplace_back();
        lastY = dy;
        // The units of one glyph's text (a ligature) share its position.
        if (lines.back().empty() || lines.back().back() != dx)
            lines.back().push_back(dx);
    }
    return lines;
}

struct SShow {
    std::string font;
    std::vector<unsigned char> codes;
};

class DecoderPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (char const* szTool : {"pdftotext", "mutool"}) {
            if (!HaveTool(szTool))
                GTEST_SKIP() << szTool << " is not installed";
        }
        m_dir = NewScratchFolder("texthelper");
        int status = 0;
        RunCommand(Python() + " " + ShellQuote(SourceDir() + "/doctexthelper_fixtures.py") + " " + ShellQuote(m_dir),
                   &status);
        ASSERT_EQ(status, 0);
    }

    std::vector<SShow> Shows(std::string const& name)
    {
        std::vector<SShow> shows;
        std::istringstream in(ReadFile(m_dir + "/" + name));
        std::string font, hex;
        while (in >> font >> hex) {
            SShow s{font, {}};
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                s.codes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            shows.push_back(s);
        }
        return shows;
    }

    std::string m_dir;
};

TEST_F(DecoderPeers, SimpleFontsTextAndAdvances)
{
    std::string const path = m_dir + "/simple.pdf";
    std::string const bytes = ReadFile(path);
    CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(document.Open(PDF::CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), bytes.size())).get(),
                              PDF::CTextString(), false));
    PDF::CPage page = document.GetPage(1);
    PDF::CObjectPtr fonts = page.GetResources()->GetEntry("Font");

    struct SFont {
        RUV::CObjectPtr<CPdfSimpleFont> adapter;
        DOC::CToUnicodeDecoder text;
        DOC::CWidthsDecoder widths;
    };
    std::map<std::string, std::unique_ptr<SFont>> decoders;
    std::vector<std::string> ourLines;
    std::vector<std::vector<double>> ourWidths;
    for (SShow const& show : Shows("simple.txt")) {
        auto& p = decoders[show.font];
        if (!p) {
            p = std::make_unique<SFont>();
            PDF::CFont* pFont = PDF::CFont::Create(&document, fonts->GetEntry(show.font.c_str()));
            ASSERT_NE(pFont, nullptr) << show.font;
            p->adapter = new CPdfSimpleFont(pFont);
            p->text.LoadFont(p->adapter.get(), DOC::CToUnicodeDecoder::eKeepKnownDifferences, &handler);
            p->widths.LoadFont(p->adapter.get(), &handler);
        }
        RUV::CSlice<unsigned char const> codes(show.codes.data(), show.codes.size());
        RUV::CBasicString<unsigned short> text;
        p->text.Decode(text, codes);
        ourLines.push_back(Utf8(text));
        RUV::CBuffer<double> w;
        codes = RUV::CSlice<unsigned char const>(show.codes.data(), show.codes.size());
        p->widths.Decode(w, codes);
        ourWidths.emplace_back(w.begin(), w.end());
    }

    // Text: identical to both peers' lines (mutool spaces its text lines, so spaces are
    // dropped for that comparison).
    std::vector<std::string> const poppler = Lines(RunCommand("pdftotext -raw " + ShellQuote(path) + " -"));
    EXPECT_EQ(ourLines, poppler);
    std::vector<std::string> mupdf = Lines(RunCommand("mutool draw -q -F txt -o - " + ShellQuote(path) + " 2>/dev/null"));
    auto squeeze = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s;
    };
    std::vector<std::string> ours, theirs;
    for (auto const& l : ourLines)
        ours.push_back(squeeze(l));
    for (auto const& l : mupdf)
        theirs.push_back(squeeze(l));
    EXPECT_EQ(ours, theirs);

    // Advances: mutool's glyph positions step by the widths (12 pt text, no spacing).
    auto const xs = TraceXs(RunCommand("mutool trace " + ShellQuote(path) + " 2>/dev/null"));
    ASSERT_EQ(xs.size(), ourWidths.size());
    int nCompared = 0;
    for (std::size_t l = 0; l < xs.size(); ++l) {
        ASSERT_EQ(xs[l].size(), ourWidths[l].size()) << l;
        for (std::size_t i = 0; i + 1 < xs[l].size(); ++i) {
            EXPECT_NEAR((xs[l][i + 1] - xs[l][i]) / 12.0, ourWidths[l][i] / 1000.0, 1e-3) << l << " " << i;
            ++nCompared;
        }
    }
    EXPECT_GT(nCompared, 80);
}

} // namespace
