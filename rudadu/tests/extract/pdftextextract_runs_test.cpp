// Text runs read from documents that reportlab writes (Latin in standard Type 1 fonts
// with spacing, scaling and rise, Greek in an embedded TrueType font, Japanese in a CID
// font, text turned by 90 and 30 degrees, a line kerned with TJ), compared with the
// peers: character origins and their extent along the baseline with mutool's stext
// quads, word extents with pdftotext -bbox (within 0.5 points), and glyph widths with
// pdfminer's character advances (within 1e-3).
#include "extract/pdftextextract_testutil.h"

#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vorlex_test::ShellQuote;

std::string Script()
{
    return "/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdftextextract_fixtures.py");
}

bool HavePeers()
{
    return vorlex_test::HaveTool("/usr/bin/python3") && vorlex_test::HaveTool("mutool") &&
           vorlex_test::HaveTool("pdftotext");
}

std::string const& FixtureDir()
{
    static std::string const dir = [] {
        std::string const d = vorlex_test::NewScratchFolder("textruns");
        std::string out;
        int const status = pdfdoctest::Status(Script() + " fixtures " + ShellQuote(d), &out);
        EXPECT_EQ(status, 0) << out;
        return d;
    }();
    return dir;
}

// One character of ours: the code, its origin, its box and its glyph width.
struct COurChar {
    unsigned code;
    double x, y;
    PDF::CRect box;
    double width;
    double rotation;
};

struct CPeers {
    struct CMu {
        unsigned code;
        double x, y, x0, x1;
    };
    struct CWord {
        std::string text;
        double x0, y0, x1, y1;
    };
    struct CMiner {
        unsigned code;
        double adv, x, y;
    };
    std::vector<CMu> mutool;
    std::vector<CWord> words;
    std::vector<CMiner> miner;
};

std::string FromHex(std::string const& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

CPeers ReadPeers(std::string const& path)
{
    std::string out;
    EXPECT_EQ(pdfdoctest::Status(Script() + " peers " + ShellQuote(path), &out), 0) << out;
    CPeers peers;
    std::istringstream in(out);
    std::string kind;
    while (in >> kind) {
        if (kind == "M") {
            CPeers::CMu c;
            in >> c.code >> c.x >> c.y >> c.x0 >> c.x1;
            peers.mutool.push_back(c);
        } else if (kind == "P") {
            CPeers::CWord w;
            std::string hex;
            in >> hex >> w.x0 >> w.y0 >> w.x1 >> w.y1;
            w.text = FromHex(hex);
            peers.words.push_back(w);
        } else if (kind == "F") {
            CPeers::CMiner c;
            in >> c.code >> c.adv >> c.x >> c.y;
            peers.miner.push_back(c);
        } else {
            std::string rest;
            std::getline(in, rest);
        }
    }
    return peers;
}


class CFileFixture {
public:
    explicit CFileFixture(std::string const& path)
    {
        EXPECT_TRUE(pdftreetest::Open(document, path));
        page = document.GetPage(1);
    }

    std::vector<std::unique_ptr<PDF::CText>> Runs(int nJoinOptions)
    {
        PDF::CByteStreamPtr const pContent = page.GetContent();
        PDF::CRect crop;
        page.GetCropBox(crop);
        PDF::CContentParserEx parser(&document, pContent.get(), crop, page.GetRotate());
        PDF::CExtractorContext context(&document, page.GetResources(), page);
        parser.SetContext(&context);
        parser.Reset(true);
        parser.SetJoinOptions(nJoinOptions);
        std::vector<std::unique_ptr<PDF::CText>> runs;
        for (int nGuard = 0; nGuard < 100000; ++nGuard) {
            parser.GetCurrent().Clear();
            parser.SetWanted(true, false, false);
            int const r = parser.GetNextOperator();
            if (parser.GetObject() == 1) {
                runs.emplace_back(parser.GetCurrent().m_pText);
                parser.GetCurrent().m_pText = nullptr;
            }
            if (r == 21 || r == 22)
                break;
        }
        return runs;
    }

    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    PDF::CPage page;
};

std::vector<COurChar> Chars(std::vector<std::unique_ptr<PDF::CText>> const& runs)
{
    std::vector<COurChar> out;
    for (auto const& pRun : runs) {
        PDF::CVector const* p = pRun->GetPosition();
        double const rotation = pRun->GetRotation();
        for (int i = 0; i < pRun->m_nLength; ++i) {
            if (pRun->m_pText[i] == 0x20)
                continue;
            COurChar c{pRun->m_pText[i], p[i].x, p[i].y, {}, pRun->GetCharWidth(i), rotation};
            pRun->GetBoundingBox(c.box, i, 1);
            out.push_back(c);
        }
    }
    return out;
}

TEST(TextRunPeers, OriginsAndExtentsMatchMutool)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with reportlab and pikepdf, mutool and pdftotext";
    std::string const path = FixtureDir() + "/runs.pdf";
    CPeers const peers = ReadPeers(path);
    CFileFixture f(path);
    std::vector<COurChar> const ours = Chars(f.Runs(8));
    ASSERT_GT(peers.mutool.size(), 80u);
    size_t nNonSpace = 0;
    for (CPeers::CMu const& m : peers.mutool) {
        // mutool places the glyphs of a substituted CJK font off their origin.
        if (m.code == 0x20 || m.code >= 0x3000)
            continue;
        ++nNonSpace;
        COurChar const* pFound = nullptr;
        for (COurChar const& c : ours)
            if (c.code == m.code && std::fabs(c.x - m.x) < 0.5 && std::fabs(c.y - m.y) < 0.5) {
                pFound = &c;
                break;
            }
        ASSERT_NE(pFound, nullptr) << "no character U+" << std::hex << m.code << std::dec << " at " << m.x << ","
                                   << m.y;
        // Along a horizontal baseline the box spans the glyph's width, as mutool's quad.
        if (std::fabs(pFound->rotation) < 1e-6) {
            EXPECT_NEAR(pFound->box.left, m.x0, 0.5) << m.code << " at " << m.x << "," << m.y;
            EXPECT_NEAR(pFound->box.right, m.x1, 0.5) << m.code << " at " << m.x << "," << m.y;
        }
    }
    size_t nOurs = 0;
    for (COurChar const& c : ours)
        nOurs += c.code < 0x3000;
    EXPECT_EQ(nOurs, nNonSpace);
    // The CJK line: the same characters, advancing as mutool's do (its quads there are the
    // substituted font's, not the widths of the PDF font).
    std::vector<CPeers::CMu> cjkPeer;
    for (CPeers::CMu const& m : peers.mutool)
        if (m.code >= 0x3000)
            cjkPeer.push_back(m);
    std::vector<COurChar> cjk;
    for (COurChar const& c : ours)
        if (c.code >= 0x3000)
            cjk.push_back(c);
    ASSERT_EQ(cjk.size(), cjkPeer.size());
    ASSERT_EQ(cjk.size(), 8u);
    for (size_t i = 0; i < cjk.size(); ++i) {
        EXPECT_EQ(cjk[i].code, cjkPeer[i].code) << i;
        EXPECT_NEAR(cjk[i].x - cjk[0].x, cjkPeer[i].x - cjkPeer[0].x, 0.5) << i;
    }
}

TEST(TextRunPeers, WordExtentsMatchPdftotext)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with reportlab and pikepdf, mutool and pdftotext";
    std::string const path = FixtureDir() + "/runs.pdf";
    CPeers const peers = ReadPeers(path);
    CFileFixture f(path);
    auto const runs = f.Runs(8);
    int nCompared = 0;
    for (CPeers::CWord const& w : peers.words) {
        // The whole-word occurrence nearest to the peer's box.
        double dBest = 1e30;
        PDF::CRect best;
        double dRotation = 0;
        for (auto const& pRun : runs) {
            std::string text;
            std::vector<int> charAt;
            for (int i = 0; i < pRun->m_nLength; ++i) {
                unsigned short const one[2] = {pRun->m_pText[i], 0};
                std::string const piece = vorlex_test::Utf8(one);
                for (size_t k = 0; k < piece.size(); ++k)
                    charAt.push_back(i);
                text += piece;
            }
            charAt.push_back(pRun->m_nLength);
            for (size_t at = text.find(w.text); at != std::string::npos; at = text.find(w.text, at + 1)) {
                size_t const end = at + w.text.size();
                if ((at > 0 && text[at - 1] != ' ') || (end < text.size() && text[end] != ' '))
                    continue;
                PDF::CRect box;
                pRun->GetBoundingBox(box, charAt[at], charAt[end] - charAt[at]);
                double const d = std::fabs((box.left + box.right - w.x0 - w.x1) / 2) +
                                 std::fabs((box.bottom + box.top - w.y0 - w.y1) / 2);
                if (d < dBest) {
                    dBest = d;
                    best = box;
                    dRotation = pRun->GetRotation();
                }
            }
        }
        // Leaning text that the peer cuts into pieces is not compared.
        if (dBest > 5)
            continue;
        // The extent along the baseline; across it the peers use the font's ascent.
        if (std::fabs(dRotation) < 1e-6) {
            EXPECT_NEAR(best.left, w.x0, 0.5) << w.text;
            EXPECT_NEAR(best.right, w.x1, 0.5) << w.text;
            ++nCompared;
        } else if (std::fabs(dRotation - 3.141592653589793 / 2) < 1e-6) {
            EXPECT_NEAR(best.bottom, w.y0, 0.5) << w.text;
            EXPECT_NEAR(best.top, w.y1, 0.5) << w.text;
            ++nCompared;
        }
    }
    EXPECT_GT(nCompared, 20);
}

TEST(TextRunPeers, WidthsMatchPdfminer)
{
    if (!HavePeers() || pdfdoctest::Status("/usr/bin/python3 -c 'import pdfminer'") != 0)
        GTEST_SKIP() << "needs python3-pdfminer";
    std::string const path = FixtureDir() + "/runs.pdf";
    CPeers const peers = ReadPeers(path);
    CFileFixture f(path);
    std::vector<COurChar> const ours = Chars(f.Runs(8));
    size_t nCompared = 0;
    for (CPeers::CMiner const& m : peers.miner) {
        if (m.code == 0x20)
            continue;
        // pdfminer's origin leaves the rise out (at most 4 here).
        COurChar const* pFound = nullptr;
        for (COurChar const& c : ours)
            if ((m.code == 0 || c.code == m.code) && std::fabs(c.x - m.x) < 0.01 && std::fabs(c.y - m.y) < 4.01 &&
                (!pFound || std::fabs(c.y - m.y) < std::fabs(pFound->y - m.y)))
                pFound = &c;
        ASSERT_NE(pFound, nullptr) << "no character U+" << std::hex << m.code << std::dec << " at " << m.x << ","
                                   << m.y;
        EXPECT_NEAR(pFound->width, m.adv, 1e-3) << " U+" << std::hex << m.code;
        ++nCompared;
    }
    // pdfminer reads no characters of the CID font without embedded CMap data.
    size_t nOurs = 0;
    for (COurChar const& c : ours)
        nOurs += c.code < 0x3000;
    EXPECT_EQ(nCompared, nOurs);
}

} // namespace
