// The resource rows on real files, against the peers: the images that poppler's
// `pdfimages -list` finds are typed as images, stencil masks and soft masks, and the
// XObjects that qpdf shows are typed by the XObject rule as forms and images (and every
// object the walk types as an XObject is one). Fixtures are made at test time by img2pdf,
// reportlab, pikepdf and ghostscript (pdfcontext_resources_fixtures.py); the PDFs of the
// LaTeX base documentation, where installed, add files without a single XObject.
#include "vorlex_test_texlive.h"
#include "schema/pdfcontext_walk_testutil.h"

#include <gtest/gtest.h>

#include "vorlex_test_tools.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vorlex_test::HaveTool;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

std::string Script(char const* szName)
{
    return vorlex_test::SourceRoot() + "/rudadu/tests/schema/" + szName;
}

bool HavePython()
{
    return vorlex_test::Python() == "/usr/bin/python3";
}

// Lines of words.
std::vector<std::vector<std::string>> Lines(std::string const& text)
{
    std::vector<std::vector<std::string>> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;)
            row.push_back(word);
        if (!row.empty())
            out.push_back(std::move(row));
    }
    return out;
}

// The LaTeX base documentation's sample, when every file of it is there.
std::vector<std::string> DocumentationFiles()
{
    std::vector<std::string> const files = vorlex_test::LatexBaseManuals();
    return vorlex_test::FirstMissing(files).empty() ? files : std::vector<std::string>();
}

class SchemaResourcesPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!HavePython())
            return;
        s_dir = vorlex_test::NewScratchFolder("schema-resources");
        // The suite may be set up again in the process (--gtest_repeat).
        s_skipped.clear();
        s_files.clear();
        std::string const out = RunCommand("/usr/bin/python3 " + ShellQuote(Script("pdfcontext_resources_fixtures.py")) +
                                           " images " + ShellQuote(s_dir) + " 2>&1");
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            auto const words = Lines(line);
            if (words.empty())
                continue;
            auto const& row = words[0];
            if (row[0] == "skip")
                s_skipped.push_back(line);
            else if (row.size() == 1)
                s_files.push_back(s_dir + "/" + row[0]);
        }
    }

    void SetUp() override
    {
        if (!HavePython())
            GTEST_SKIP() << "the peers' fixtures need /usr/bin/python3";
        for (auto const& line : s_skipped)
            std::printf("fixture left out: %s\n", line.c_str());
    }

    static std::string Peer(char const* szWhat, std::string const& path)
    {
        return RunCommand("/usr/bin/python3 " + ShellQuote(Script("pdfcontext_resources_peer.py")) + " " + szWhat + " " +
                          ShellQuote(path) + " 2>/dev/null");
    }

    static inline std::string s_dir;
    static inline std::vector<std::string> s_files;
    static inline std::vector<std::string> s_skipped;
};

// The object of an image's Mask or SMask entry, 0 when it is not an indirect object.
int MaskObject(schemawalk::CWalkFile& file, int nImage, char const* szKey)
{
    PDF::CObjectPtr const pImage = file.File().GetObject(nImage, 0);
    PDF::CObjectPtr const pMask = pImage->GetEntry(szKey);
    return pMask->GetObjNumber();
}

TEST_F(SchemaResourcesPeers, ImagesOfPdfimagesAreTypedImagesAndMasks)
{
    if (!HaveTool("pdfimages"))
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    ASSERT_FALSE(s_files.empty());
    std::map<std::string, int> rows;
    for (auto const& path : s_files) {
        SCOPED_TRACE(path);
        schemawalk::CWalkFile opened;
        ASSERT_TRUE(opened.Open(path));
        auto const result = opened.WalkTyped();
        EXPECT_FALSE(result.m_bDepthCut);
        for (auto const& row : Lines(Peer("images", path))) {
            ASSERT_EQ(row.size(), 3u);
            std::string const& type = row[0];
            int const nObj = std::stoi(row[1]);
            ++rows[type];
            SCOPED_TRACE(type + " row of object " + row[1]);
            if (type == "image") {
                EXPECT_TRUE(result.HasExactly<CTX::CImage>(nObj));
            } else if (type == "stencil") {
                EXPECT_TRUE(result.HasExactly<CTX::CMaskImage>(nObj));
                EXPECT_FALSE(result.HasExactly<CTX::CImage>(nObj));
            } else if (type == "mask") {
                // The row names the image; its Mask stream is the stencil.
                int const nMask = MaskObject(opened, nObj, "Mask");
                ASSERT_GT(nMask, 0);
                EXPECT_TRUE(result.HasExactly<CTX::CImage>(nObj));
                EXPECT_TRUE(result.HasExactly<CTX::CMaskImage>(nMask));
            } else if (type == "smask") {
                int const nMask = MaskObject(opened, nObj, "SMask");
                ASSERT_GT(nMask, 0);
                EXPECT_TRUE(result.HasExactly<CTX::CImage>(nObj));
                EXPECT_TRUE(result.HasExactly<CTX::CSMaskImage>(nMask));
            } else {
                ADD_FAILURE() << "unknown row type " << type;
            }
        }
    }
    // Every kind of row came up in the fixtures that were made.
    if (s_skipped.empty()) {
        for (char const* szType : {"image", "stencil", "mask", "smask"})
            EXPECT_GT(rows[szType], 0) << szType;
    }
}

TEST_F(SchemaResourcesPeers, XObjectRuleAgreesWithQpdf)
{
    if (!HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    ASSERT_FALSE(s_files.empty());
    std::vector<std::string> files = s_files;
    size_t const nFixtures = files.size();
    for (auto const& path : DocumentationFiles())
        files.push_back(path);
    std::map<std::string, int> kinds;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string const& path = files[i];
        SCOPED_TRACE(path);
        schemawalk::CWalkFile file;
        ASSERT_TRUE(file.Open(path));
        auto const result = file.WalkTyped();
        std::map<int, std::string> peer;
        for (auto const& row : Lines(Peer("xobjects", path))) {
            ASSERT_EQ(row.size(), 3u);
            peer[std::stoi(row[0])] = row[2];
        }
        for (auto const& [nObj, kind] : peer) {
            SCOPED_TRACE(kind + " object " + std::to_string(nObj));
            if (!result.Reached(nObj)) {
                // Every XObject of the fixtures is used by a page.
                EXPECT_GE(i, nFixtures);
                continue;
            }
            ++kinds[kind];
            if (kind == "form") {
                EXPECT_TRUE(result.Has<CTX::CForm>(nObj));
                EXPECT_FALSE(result.Has<CTX::CImageBase>(nObj));
            } else if (kind == "image" || kind == "stencil") {
                EXPECT_TRUE(result.Has<CTX::CImageBase>(nObj));
                EXPECT_FALSE(result.Has<CTX::CForm>(nObj));
                if (kind == "stencil") {
                    EXPECT_FALSE(result.HasExactly<CTX::CImage>(nObj));
                }
            } else {
                EXPECT_FALSE(result.Has<CTX::CXObject>(nObj));
            }
        }
        // And every object typed as an XObject is one of the peer's.
        for (int nObj : result.ObjectsOf<CTX::CXObject>()) {
            SCOPED_TRACE("typed object " + std::to_string(nObj));
            auto const it = peer.find(nObj);
            ASSERT_NE(it, peer.end());
            if (result.Has<CTX::CForm>(nObj)) {
                EXPECT_EQ(it->second, "form");
            } else {
                EXPECT_NE(it->second, "form");
            }
        }
        // A typed walk reaches what the untyped walk reaches.
        EXPECT_EQ(file.WalkUntyped().Objects(), result.Objects());
    }
    if (s_skipped.empty()) {
        for (char const* szKind : {"form", "image", "stencil"})
            EXPECT_GT(kinds[szKind], 0) << szKind;
    }
}

} // namespace
