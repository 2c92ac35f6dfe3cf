// The text and width decoders over fonts of real PDF files, judged by poppler's pdftotext
// and mupdf's mutool. The fonts reach the decoders through a thin test-only adapter from
// PDF::CFont and its font dictionary to the format-neutral font interfaces.
#include <libdoc/doctexthelper.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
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
    // The map is kept as the stream object itself and is decoded again each time OnGetCMap is
    // asked for it.
    explicit CPdfToUnicode(PDF::CObjectPtr const& pStream) : m_pStream(pStream) {}

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    // No base is ever offered, so a decoder walking the chain of maps stops after this one.
    RUV::CObjectPtr<DOC::IToUnicode> OnGetBase() override { return {}; }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetCMap() override
    {
        PDF::CObjectPtr p = m_pStream;
        return p->GetDecodedStream();
    }

private:
    PDF::CObjectPtr m_pStream;
};

// Carries just the tag of a predefined encoding. The table from codes to glyph names is left to
// the decoder that reads the tag through OnGetType.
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

// Gives an empty pointer for every name but the three below, StandardEncoding included. Callers
// may therefore hand on a name unchecked and read an empty result as "no predefined encoding
// named".
RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> Predefined(char const* szName)
{
    // A std::string must not be built from a null pointer, so a missing name becomes the empty
    // string, which matches none of the cases.
    std::string const name = szName ? szName : "";
    if (name == "WinAnsiEncoding")
        return RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding>(new CPdfPredefined(CPdfPredefined::eWinAnsiEncoding));
    if (name == "MacRomanEncoding")
        return RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding>(new CPdfPredefined(CPdfPredefined::eMacRomanEncoding));
    if (name == "MacExpertEncoding")
        return RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding>(new CPdfPredefined(CPdfPredefined::eMacExpertEncoding));
    return {};
}

// An encoding dictionary whose Differences array is unrolled once, in the constructor, into a
// sparse map from code to glyph name. The object keeps its own copies of the names because
// OnGetDifferences hands out plain character pointers.
class CPdfDifferences : public RUV::CObject, public DOC::IDifferenceEncoding {
public:
    explicit CPdfDifferences(PDF::CObjectPtr const& pDictionary)
    {
        PDF::CObjectPtr p = pDictionary;
        m_pBase = Predefined(p->GetEntry("BaseEncoding")->GetName());
        PDF::CObjectPtr pDiff = p->GetEntry("Differences");
        // A number in the array sets the running code and each name takes the next one: [65 /A /B
        // 200 /x] gives 65 to A, 66 to B and 200 to x. An array that opens with a name starts at
        // code 0.
        int nCode = 0;
        for (int i = 0; i < pDiff->GetSize(); ++i) {
            PDF::CObjectPtr e = pDiff->GetAt(i);
            if (e->IsName()) {
                // The receiver of the names indexes an array by code, so codes outside 0 to 255
                // must not enter the map.
                if (nCode >= 0 && nCode < 256)
                    m_Names[nCode] = e->GetName();
                // The code moves on even when the name was dropped: after the number -1, the first
                // name is skipped and the second one lands on code 0.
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
    // Writes only the slots that have a name and leaves the others as the caller set them. The
    // pointers lead into m_Names, which does not change after construction, so they hold as long
    // as this object lives.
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
    // The font is held by a plain pointer and is never deleted here, so it has to outlive the
    // adapter and every decoder call that reaches back into it.
    explicit CPdfSimpleFont(PDF::CFont* pFont) : m_pFont(pFont) {}

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    void OnGetName(RUV::CBasicString<unsigned short>& name) const override { name = m_pFont->GetBaseFont(); }
    void OnGetMetrics(DOC::CFontMetrics&) override {}
    // Starts from a default width of 0 and lays the font's array over codes 0 to 255, so the array
    // must have 256 entries. A font without widths keeps 0 for every code.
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
        // A ToUnicode entry that yields no stream, such as a name, counts as no map at all.
        // Returning an adapter here would make the decoder take an empty map for the font's only
        // text source.
        if (!p->GetDecodedStream())
            return {};
        return RUV::CObjectPtr<DOC::IToUnicode>(new CPdfToUnicode(p));
    }
    // The font counts as embedded when one of the three font file entries is really a stream; the
    // mere presence of a key is not enough.
    bool OnIsEmbedded() const override
    {
        PDF::CObjectPtr d = (*m_pFont)->GetEntry("FontDescriptor");
        return d->GetEntry("FontFile")->GetType() == PDF::CObject::eStream ||
               d->GetEntry("FontFile2")->GetType() == PDF::CObject::eStream ||
               d->GetEntry("FontFile3")->GetType() == PDF::CObject::eStream;
    }
    // 1 stands for a symbolic font and 0 for any other, the same values the fake fonts of the
    // decoder tests use.
    int OnGetType() const override { return m_pFont->OnIsSymbolic() ? 1 : 0; }
    // The entry may be a name or a dictionary with differences; anything else gives no encoding. A
    // name that Predefined does not know also ends as an empty pointer.
    RUV::CObjectPtr<DOC::ISimpleEncoding> OnGetSimpleEncoding() override
    {
        PDF::CObjectPtr p = (*m_pFont)->GetEntry("Encoding");
        if (p->IsName()) {
            RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> q = Predefined(p->GetName());
            // The return type is the more general encoding interface, so the pointer is built anew
            // from the raw one.
            return RUV::CObjectPtr<DOC::ISimpleEncoding>(q.get());
        }
        if (p->GetType() == PDF::CObject::eDictionary)
            return RUV::CObjectPtr<DOC::ISimpleEncoding>(new CPdfDifferences(p));
        return {};
    }
    // The font program is withheld even when OnIsEmbedded answers true, so the decoders work from
    // the maps, the encoding and the font's name alone.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetFontFile() override { return {}; }
    TFormat OnGetFontFileFormat() const override { return eFormatNone; }

private:
    PDF::CFont* m_pFont;
};

// CID system info of a dictionary entry.
void ReadInfo(PDF::CObjectPtr p, DOC::CCidSystemInfo& info)
{
    // A string view need not end in a zero, so it goes through a std::string first. That temporary
    // lives just to the end of the statement, so its pointer must not be kept beyond it.
    info.m_Registry = std::string(p->GetEntry("Registry")->GetStringValue().ToStringView()).c_str();
    info.m_Ordering = std::string(p->GetEntry("Ordering")->GetStringValue().ToStringView()).c_str();
    info.m_iSupplement = p->GetEntry("Supplement")->GetIntegerValue();
}

// A predefined CMap known by name alone. The decoder looks up the code ranges; the system info
// comes from whoever builds the object, since a name does not carry it.
class CPdfStandardCmap : public RUV::CObject, public DOC::IStandardCmapEncoding {
public:
    CPdfStandardCmap(std::string name, DOC::CCidSystemInfo const& info) : m_Name(std::move(name)), m_Info(info) {}

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    void OnGetName(RUV::CBasicString<char>& name) override { name = m_Name.c_str(); }
    void OnGetCidSystemInfo(DOC::CCidSystemInfo& info) override { info = m_Info; }

private:
    std::string m_Name;
    DOC::CCidSystemInfo m_Info;
};

// An embedded CMap: the program of the font's Encoding stream over the predefined CMap
// that the encoding object found for it (usecmap or UseCMap).
class CPdfCustomCmap : public RUV::CObject, public DOC::ICustomCmapEncoding {
public:
    // The info passed in is that of the descendant font and serves as the fallback. pEncoding may
    // be null, in which case there is no base CMap.
    CPdfCustomCmap(PDF::CObjectPtr const& pStream, PDF::CEmbeddedCMapEncoding* pEncoding, DOC::CCidSystemInfo const& info)
        : m_pStream(pStream), m_Info(info)
    {
        if (pEncoding && pEncoding->GetBaseName() && *pEncoding->GetBaseName())
            m_Base = pEncoding->GetBaseName();
        PDF::CObjectPtr p = pStream;
        // The stream's own system info wins over the font's, which lets the decoder notice when
        // the two name different collections.
        if (p->GetEntry("CIDSystemInfo")->GetType() == PDF::CObject::eDictionary)
            ReadInfo(p->GetEntry("CIDSystemInfo"), m_Info);
    }

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    void OnGetName(RUV::CBasicString<char>& name) override { name = "Custom"; }
    void OnGetCidSystemInfo(DOC::CCidSystemInfo& info) override { info = m_Info; }
    // Just the name of the base is known here, so it is given this CMap's system info. An empty
    // name ends the chain.
    RUV::CObjectPtr<DOC::ICmapEncoding> OnGetBase() override
    {
        if (m_Base.empty())
            return {};
        return RUV::CObjectPtr<DOC::ICmapEncoding>(new CPdfStandardCmap(m_Base, m_Info));
    }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetCMap() override
    {
        PDF::CObjectPtr p = m_pStream;
        return p->GetDecodedStream();
    }
    DOC::TWritingMode OnGetWritingMode() override { return DOC::eWritingHorizontal; }

private:
    PDF::CObjectPtr m_pStream;
    DOC::CCidSystemInfo m_Info;
    std::string m_Base;
};

// A Type 0 font with its descendant, seen through the format-neutral interfaces.
class CPdfCidFont : public RUV::CObject, public DOC::ICidKeyedFont {
public:
    // Reads the system info once, up front, because the encoding objects built later are given it
    // too. Without a descendant it stays as default-constructed.
    explicit CPdfCidFont(PDF::CType0Font* pFont) : m_pFont(pFont)
    {
        m_pDescendant = pFont->GetDescendant();
        if (m_pDescendant)
            ReadInfo((*m_pDescendant)->GetEntry("CIDSystemInfo"), m_Info);
    }

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    void OnGetName(RUV::CBasicString<unsigned short>& name) const override { name = m_pFont->GetBaseFont(); }
    void OnGetMetrics(DOC::CFontMetrics&) override {}
    void OnGetGlyphWidths(DOC::CGlyphMetrics<double>& widths) override
    {
        // Called for its side effect, the result is dropped. It has to come before GetWidthTable,
        // which would otherwise be read before it is filled.
        if (m_pDescendant)
            m_pDescendant->GetW0(0); // loads the table
        // Without a descendant every CID gets 1000, which is also the default width that PDF sets
        // for CID fonts.
        widths = DOC::CGlyphMetrics<double>(m_pDescendant ? m_pDescendant->GetDefaultWidth() : 1000.0);
        if (!m_pDescendant)
            return;
        // The table's ranges include their last CID while AddConstantRange takes a count: 10 to 12
        // gives 12 - 10 + 1 = 3. The cast comes first so that the sum is done in 64 bits; a range
        // from 0 to 0xFFFFFFFF would otherwise count as 0.
        for (PDF::CWidthRange const& r : m_pDescendant->GetWidthTable())
            widths.AddConstantRange(r.m_nFirst, uint64_t(r.m_nLast) - r.m_nFirst + 1, r.m_dWidth);
    }
    RUV::CObjectPtr<DOC::IToUnicode> OnGetToUnicode() override
    {
        PDF::CObjectPtr p = (*m_pFont)->GetEntry("ToUnicode");
        if (!p->GetDecodedStream())
            return {};
        return RUV::CObjectPtr<DOC::IToUnicode>(new CPdfToUnicode(p));
    }
    bool OnIsEmbedded() const override { return false; }
    // A name means a predefined CMap, anything else is treated as an embedded stream. The cast
    // gives null when the font's encoding object is of another class, and CPdfCustomCmap accepts
    // that as "no base".
    RUV::CObjectPtr<DOC::ICmapEncoding> OnGetCmapEncoding() override
    {
        PDF::CObjectPtr p = (*m_pFont)->GetEntry("Encoding");
        if (p->IsName())
            return RUV::CObjectPtr<DOC::ICmapEncoding>(new CPdfStandardCmap(p->GetName(), m_Info));
        auto* pEmbedded = dynamic_cast<PDF::CEmbeddedCMapEncoding*>(m_pFont->GetEncoding());
        return RUV::CObjectPtr<DOC::ICmapEncoding>(new CPdfCustomCmap(p, pEmbedded, m_Info));
    }
    void OnGetVerticalGlyphMetrics(DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric>& metrics) override
    {
        // The members are the downward step, then the x and y of the position vector. The x of 0
        // is a placeholder: for CIDs without an entry of their own the decoder puts half the
        // glyph's width there, 500 for a width of 1000.
        metrics = DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric>(DOC::CVerticalGlyphMetric{-1000, 0, 880});
        if (!m_pDescendant)
            return;
        // As with the widths, the call is made for the loading alone and must precede
        // GetVerticalTable.
        m_pDescendant->GetW2(0); // loads the table
        for (PDF::CVerticalMetric const& r : m_pDescendant->GetVerticalTable())
            metrics.AddConstantRange(r.m_nFirst, uint64_t(r.m_nLast) - r.m_nFirst + 1,
                                     DOC::CVerticalGlyphMetric{r.m_dW1y, r.m_dVx, r.m_dVy});
    }
    void OnGetCidSystemInfo(DOC::CCidSystemInfo& info) override { info = m_Info; }
    int64_t OnGetCidToGidMap(RUV::CSlice<unsigned short>) override { return -1; }

private:
    // Both pointers are borrowed. The font and its descendant must stay alive while the adapter is
    // in use.
    PDF::CType0Font* m_pFont;
    PDF::CCIDFont* m_pDescendant = nullptr;
    DOC::CCidSystemInfo m_Info;
};

// ---------------------------------------------------------------------------------------
// Peers

std::vector<std::string> Lines(std::string const& text)
{
    // Brings the output of both tools to the same form: one entry for each line that has text.
    // Blank lines are dropped, so an index in the result counts text lines, not lines of output.
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\f' || line.back() == '\r'))
            line.pop_back();
        // pdftotext closes each page with a form feed, so the first line of the next page begins
        // with one. A line of nothing but form feeds was already emptied by the loop above and is
        // not kept.
        if (!line.empty() && line[0] == '\f')
            line.erase(0, 1);
        if (!line.empty())
            out.push_back(line);
    }
    return out;
}

// Turns the decoder's UTF-16 into the UTF-8 that the tools print. It expects well-formed text: the
// unit after a high surrogate is taken as its partner without a check, and a high surrogate in
// last place is written like an ordinary unit.
std::string Utf8(RUV::CBasicString<unsigned short> const& text)
{
    std::string out;
    for (uint64_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
            // D835 DC00 gives 0x10000 + (0x35 << 10) + 0 = U+1D400. The extra step of the index
            // keeps the second unit from being written again.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // Two bytes: U+00E9 becomes C3 A9.
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // Three bytes: U+3042 becomes E3 81 82.
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // Four bytes: U+1D400 becomes F0 9D 90 80.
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
    // Reads the trace as text, one element to a line, and groups neighbouring glyphs by their y.
    // Shows are told apart by y alone, so two that follow each other on the same baseline would
    // end up in one list.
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
        // The search string, a blank, the letter, the equals sign and the quote, is 4 characters
        // long, so the number starts there. atof stops at the closing quote.
        double const dx = std::atof(line.c_str() + x + 4);
        double const dy = std::atof(line.c_str() + y + 4);
        // Comparing for equality is enough, since glyphs on one baseline have the same number
        // printed.
        if (lines.empty() || dy != lastY)
            lines.emplace_back();
        lastY = dy;
        // The units of one glyph's text (a ligature) share its position.
        if (lines.back().empty() || lines.back().back() != dx)
            lines.back().push_back(dx);
    }
    return lines;
}

// One string shown on the page: the resource name of its font and the raw character codes, before
// any decoding.
struct SShow {
    std::string font;
    std::vector<unsigned char> codes;
};

// Makes the fixture PDFs anew for each test in a scratch folder. Beside each PDF lies a list of
// the strings it shows, which Shows reads, so the tests need not interpret page content
// themselves.
class DecoderPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the tests can
        // rely on both tools and on the files being there.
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

    // Each entry is a font name and its codes in hex, parted by white space: "F1 4142" gives font
    // F1 with the codes 0x41 and 0x42. The order is that of the file, and the tests pair entries
    // with the tools' output by position.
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
    // Fonts are loaded on first use and then shared by all shows that name them, so this also
    // tests decoders that are used more than once.
    std::map<std::string, std::unique_ptr<SFont>> decoders;
    std::vector<std::string> ourLines;
    std::vector<std::vector<double>> ourWidths;
    for (SShow const& show : Shows("simple.txt")) {
        // Looking up a new name inserts an empty pointer, which the next line takes as the sign to
        // load the font.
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
        // Decode moves the slice past the codes it reads, so the width decoder needs a fresh one
        // over the same bytes.
        codes = RUV::CSlice<unsigned char const>(show.codes.data(), show.codes.size());
        p->widths.Decode(w, codes);
        ourWidths.emplace_back(w.begin(), w.end());
    }

    // Text: identical to both peers' lines (mutool spaces its text lines, so spaces are
    // dropped for that comparison).
    std::vector<std::string> const poppler = Lines(RunCommand("pdftotext -raw " + ShellQuote(path) + " -"));
    // This comparison is exact, blanks included, and the lines must also come in the same order;
    // -raw keeps pdftotext to the order of the content stream.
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
    // Fatal, because the loop below indexes both lists with the same counters. The same holds for
    // the glyph counts of each line.
    ASSERT_EQ(xs.size(), ourWidths.size());
    int nCompared = 0;
    for (std::size_t l = 0; l < xs.size(); ++l) {
        ASSERT_EQ(xs[l].size(), ourWidths[l].size()) << l;
        // A width shows as the distance to the next glyph, so the last glyph of a line cannot be
        // checked.
        for (std::size_t i = 0; i + 1 < xs[l].size(); ++i) {
            // A width of 500 moves a 12 pt glyph by 6 pt: 6 / 12 and 500 / 1000 are both 0.5.
            EXPECT_NEAR((xs[l][i + 1] - xs[l][i]) / 12.0, ourWidths[l][i] / 1000.0, 1e-3) << l << " " << i;
            ++nCompared;
        }
    }
    // Lines of a single glyph compare nothing, so this floor keeps the test from passing on an
    // almost empty trace.
    EXPECT_GT(nCompared, 80);
}

// The fonts of a fixture file's page, opened once.
struct SFile {
    // The order of the members matters: the document is given the handler's address, and since
    // members are destroyed in reverse, the handler outlives the document and the font dictionary
    // goes first.
    CRecordingHandler handler;
    PDF::CDocument document{&handler};
    PDF::CObjectPtr fonts;

    explicit SFile(std::string const& path)
    {
        std::string const bytes = ReadFile(path);
        // ASSERT_TRUE returns from the function and cannot be used in a constructor, so a failed
        // open is recorded and the constructor goes on.
        EXPECT_TRUE(document.Open(PDF::CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), bytes.size())).get(),
                                  PDF::CTextString(), false));
        PDF::CPage page = document.GetPage(1);
        fonts = page.GetResources()->GetEntry("Font");
    }
    // Gives null when the font is not a Type 0 font. Each call asks for a new font object, nothing
    // is cached here.
    PDF::CType0Font* Font(std::string const& name)
    {
        return dynamic_cast<PDF::CType0Font*>(PDF::CFont::Create(&document, fonts->GetEntry(name.c_str())));
    }
};

// Without white space: blanks, U+00A0 and U+2002.
std::string Squeeze(std::string s)
{
    for (char const* szSpace : {"\xC2\xA0", "\xE2\x80\x82", " "}) {
        // Works on UTF-8 bytes, so a blank may be one, two or three bytes long and is erased at
        // its full length.
        for (std::size_t at = s.find(szSpace); at != std::string::npos; at = s.find(szSpace))
            s.erase(at, std::strlen(szSpace));
    }
    return s;
}

TEST_F(DecoderPeers, CidFontsTextAndAdvances)
{
    std::string const path = m_dir + "/cjk.pdf";
    SFile file(path);
    std::vector<std::string> ourLines;
    std::vector<std::vector<double>> ourWidths;
    // Unlike the test of the simple fonts, this one builds adapter and decoders anew for each
    // show.
    for (SShow const& show : Shows("cjk.txt")) {
        PDF::CType0Font* pFont = file.Font(show.font);
        ASSERT_NE(pFont, nullptr) << show.font;
        RUV::CObjectPtr<CPdfCidFont> pAdapter(new CPdfCidFont(pFont));
        DOC::CToUnicodeDecoder text;
        text.LoadFont(pAdapter.get(), DOC::CToUnicodeDecoder::eKeepKnownDifferences, &file.handler);
        DOC::CWidthsDecoder widths;
        widths.LoadFont(pAdapter.get(), &file.handler);
        RUV::CSlice<unsigned char const> codes(show.codes.data(), show.codes.size());
        RUV::CBasicString<unsigned short> t;
        text.Decode(t, codes);
        ourLines.push_back(Utf8(t));
        RUV::CBuffer<double> w;
        codes = RUV::CSlice<unsigned char const>(show.codes.data(), show.codes.size());
        widths.Decode(w, codes);
        ourWidths.emplace_back(w.begin(), w.end());
    }
    // Text: every line as mupdf gives it (its lines space the glyphs, so white space is
    // dropped for the comparison), and as pdftotext gives it but for two lines where
    // poppler's own CID-to-Unicode files differ from the Adobe UCS2 CMaps that the built-in
    // collections are made from: Japan1 CID 231 (U+2002 there, U+00A0 in poppler, which
    // prints a space) and the GBK-EUC-H ASCII codes (GB1 CIDs 814 on, U+0020 to U+007E
    // there, full-width forms in poppler; mupdf agrees with the UCS2 CMaps).
    std::vector<std::string> const poppler = Lines(RunCommand("pdftotext -raw " + ShellQuote(path) + " -"));
    std::vector<std::string> const mupdf =
        Lines(RunCommand("mutool draw -q -F txt -o - " + ShellQuote(path) + " 2>/dev/null"));
    ASSERT_EQ(mupdf.size(), ourLines.size());
    ASSERT_EQ(poppler.size(), ourLines.size());
    // Holds the lines that differ from pdftotext with blanks left in. The list must match exactly,
    // so a new difference fails the test and so does one of the two known ones going away.
    std::vector<std::size_t> differing;
    for (std::size_t i = 0; i < ourLines.size(); ++i) {
        EXPECT_EQ(Squeeze(ourLines[i]), Squeeze(mupdf[i])) << i;
        if (ourLines[i] != poppler[i])
            differing.push_back(i);
    }
    EXPECT_EQ(differing, (std::vector<std::size_t>{0, 3}));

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
    EXPECT_GT(nCompared, 25);
}

TEST_F(DecoderPeers, VerticalMetrics)
{
    std::string const path = m_dir + "/vertical.pdf";
    SFile file(path);
    std::string const trace = RunCommand("mutool trace " + ShellQuote(path) + " 2>/dev/null");
    // Glyph origins of mutool: the pen minus the position vector, the pen moving down by
    // the vertical displacement.
    std::vector<std::pair<double, double>> theirs;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t const g = line.find("<g ");
        if (g == std::string::npos)
            continue;
        // Every glyph element gives one entry, with no merging of equal positions, because the
        // loop below counts glyphs one by one.
        theirs.emplace_back(std::atof(line.c_str() + line.find(" x=\"", g) + 4),
                            std::atof(line.c_str() + line.find(" y=\"", g) + 4));
    }
    std::size_t k = 0;
    // Each show is a column of its own: the first at x 40, the next ones 60 further right, all
    // starting at y 750. These numbers have to agree with the page that the fixture script draws.
    double x0 = 40;
    for (SShow const& show : Shows("vertical.txt")) {
        PDF::CType0Font* pFont = file.Font(show.font);
        ASSERT_NE(pFont, nullptr) << show.font;
        RUV::CObjectPtr<CPdfCidFont> pAdapter(new CPdfCidFont(pFont));
        DOC::CVerticalMetricsDecoder decoder;
        decoder.LoadFont(pAdapter.get(), &file.handler);
        RUV::CBuffer<DOC::CVerticalGlyphMetric> metrics;
        RUV::CSlice<unsigned char const> codes(show.codes.data(), show.codes.size());
        decoder.Decode(metrics, codes);
        double y = 750;
        for (DOC::CVerticalGlyphMetric const& m : metrics) {
            ASSERT_LT(k, theirs.size());
            // The position vector leads from the glyph's horizontal origin to the pen, so it is
            // subtracted: with an x part of 500 at 12 pt the glyph sits 6 pt left of the column.
            EXPECT_NEAR(theirs[k].first, x0 - m.m_dVx * 12 / 1000, 1e-3) << show.font << " " << k;
            EXPECT_NEAR(theirs[k].second, y - m.m_dVy * 12 / 1000, 1e-3) << show.font << " " << k;
            // The displacement is negative for text that runs down: -1000 takes the pen from 750
            // to 738.
            y += m.m_dW1y * 12 / 1000;
            ++k;
        }
        x0 += 60;
    }
    // The bound checked in the loop catches too few traced glyphs, this one catches too many.
    EXPECT_EQ(k, theirs.size());
    EXPECT_GE(k, 9u);
}

} // namespace
