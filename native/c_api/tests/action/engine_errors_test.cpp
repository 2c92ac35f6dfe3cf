// What every engine says when it fails on a hostile file: a code that is not success,
// and a message that is never the text of success and names the cause. The files are
// made here, small, one fault each.
#include "vorlex_sdk.h"

#include "engines_testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "vorlex_test_pdf.h"

namespace {

using capi_engines::SMemory;

// A file of the numbered objects (object 1 the catalog) with a classic xref table.
std::string MakePdf(std::vector<std::string> const& objects, std::string const& trailer = std::string())
{
    return vorlex_test::PdfOfObjects(objects, trailer);
}

std::string Page(int nParent)
{
    return "<< /Type /Page /Parent " + std::to_string(nParent) +
           " 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>";
}

std::string const kContent = "<< /Length 36 >>\nstream\nBT /F1 12 Tf 20 100 Td (Hello) Tj ET\nendstream";
std::string const kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

std::string LastMessage()
{
    size_t const n = Vorlex_GetLastErrorMessageA(nullptr, 0);
    std::string text(n, '\0');
    if (n > 0)
        Vorlex_GetLastErrorMessageA(text.data(), n);
    return std::string(text.c_str());
}

std::string SuccessText()
{
    Vorlex_SetLastErrorA(0, nullptr);
    TVorlex_StringList* const pList = Vorlex_StringList_New();
    Vorlex_Release(pList);
    return LastMessage();
}

} // namespace

// Page-tree cycles (a node among its own kids, a kid listing its parent, a loop three
// nodes deep, a loop met only past page 1): the tree is cut where a node repeats, so
// the page the count promises past the cut is missing, and every engine that fails
// says that the page tree has a cycle, at which object.
TEST(EngineErrors, PageTreeCyclesAreNamed)
{
    std::string const success = SuccessText();
    ASSERT_EQ(success, "The operation was completed successfully.");
    struct SCase {
        char const* szName;
        std::string pdf;
        int nCycle;
        // The page the count promises and the cut takes away.
        int nMissing;
    } const cases[] = {
        {"own-kid",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>", Page(2),
                  kContent, kFont}),
         2,
         2},
        {"kid-lists-parent",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [6 0 R] /Count 2 >>", Page(6),
                  kContent, kFont, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 2 0 R] /Count 2 >>"}),
         2,
         2},
        {"deep-loop",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [6 0 R] /Count 2 >>", Page(8),
                  kContent, kFont, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 2 >>",
                  "<< /Type /Pages /Parent 6 0 R /Kids [8 0 R] /Count 2 >>",
                  "<< /Type /Pages /Parent 7 0 R /Kids [3 0 R 6 0 R] /Count 2 >>"}),
         6,
         2},
        {"loop-past-page-1",
         MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>", Page(2),
                  kContent, kFont, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 2 0 R] /Count 2 >>", Page(6)}),
         2,
         3},
    };
    for (SCase const& c : cases) {
        std::string const cycle = "the page tree has a cycle at object " + std::to_string(c.nCycle);
        int nFailed = 0;
        for (auto const& engine : capi_engines::MakeEngines(0, c.nMissing)) {
            SMemory file(c.pdf);
            TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&file.desc, nullptr);
            ASSERT_NE(pDocument, nullptr) << c.szName;
            Vorlex_SetLastErrorA(0, nullptr);
            bool const bDone = engine.second(pDocument);
            int const nCode = Vorlex_GetLastError();
            std::string const message = LastMessage();
            VorlexPdf_Document_Close(pDocument);
            if (bDone)
                continue;
            ++nFailed;
            EXPECT_NE(nCode, 0) << c.szName << " " << engine.first << ": " << message;
            EXPECT_NE(message, success) << c.szName << " " << engine.first << " (code " << nCode << ")";
            std::string lower = message;
            for (char& ch : lower)
                ch = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
            EXPECT_NE(lower.find(cycle), std::string::npos) << c.szName << " " << engine.first << ": " << message;
        }
        // Render, optimize, assemble and sign need the page past the cut.
        EXPECT_GE(nFailed, 4) << c.szName;
    }
}
