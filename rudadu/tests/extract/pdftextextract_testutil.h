// Helpers of the extraction tests: a one-page document with a font of known widths, and
// a pull of every item of a content stream through the extended parser.
#pragma once

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/extract/pdftextextract.h>
#include <rudadu/font/pdftext.h>
#include <rudadu/image/pdfimage.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvtextstream.h>

#include "document/pdfdoc_testutil.h"
#include "document/pdftrees_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace extracttest {

// Our text of every page of the document as UTF-8, through the plain-text traverser; the
// setter adjusts the traverser before the walk.
inline std::string TraverseText(PDF::CDocument& document,
                                std::function<void(PDF::CTextExtractTraverser&)> const& setup = {})
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pTarget(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CTextOutputStream> const pOut(new RUV::CTextOutputStream(
            pTarget.get(), RUV::CTextStream::eEncodingUTF8, false, RUV::CTextStream::eLineEndingLF));
        PDF::CTextExtractTraverser traverser(&document, pOut);
        traverser.SetPageRange(1, 1 << 30);
        if (setup)
            setup(traverser);
        traverser.Traverse();
    }
    return pdfdoctest::Bytes(pTarget.get());
}

// The same of a file, in one of the traverser's modes.
inline std::string ExtractFile(std::string const& path, int nMode)
{
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    EXPECT_TRUE(pdftreetest::Open(document, path)) << path;
    return TraverseText(document, [nMode](PDF::CTextExtractTraverser& t) { t.SetMode(nMode); });
}

// The same of a file's bytes, opened under a name of the stem and a running number.
inline std::string ExtractBytes(std::string const& stem, std::string const& pdf,
                                std::function<void(PDF::CTextExtractTraverser&)> const& setup = {})
{
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    static int n = 0;
    EXPECT_TRUE(pdftreetest::OpenBytes(document, stem + std::to_string(n++) + ".pdf", pdf));
    return TraverseText(document, setup);
}

// A new scratch folder that the fixture script beside the tests fills ("SCRIPT fixtures
// DIR", run by Debian's python3).
inline std::string ScriptFixtures(std::string const& script, std::string const& folder)
{
    std::string const d = vorlex_test::NewScratchFolder(folder);
    std::string out;
    int const status = pdfdoctest::Status("/usr/bin/python3 " +
                                              vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/" + script) +
                                              " fixtures " + vorlex_test::ShellQuote(d),
                                          &out);
    EXPECT_EQ(status, 0) << out;
    return d;
}

// Widths 500 for every code from 33 to 255, 250 for the space: at size 10 a letter
// advances 5 and a space 2.5.
inline std::string SimpleFont(std::string const& extra = "")
{
    std::string widths = "250";
    for (int i = 33; i <= 255; ++i)
        widths += " 500";
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 255 /Widths [" + widths +
           "] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [128 /fi /fl] >> " + extra +
           " >>";
}

// One item as the tests compare it.
struct CItem {
    int nKind = 0;
    std::string text;
    std::unique_ptr<PDF::CText> pText;
    std::string path;
    double dXDPI = 0, dYDPI = 0;
    std::string expression;
    std::optional<int32_t> mcid;
};

struct CExtractFixture {
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    PDF::CPage page;

    // Object 4 is the font F1; the page's resources name it, with the extra entries.
    explicit CExtractFixture(std::string const& resources = "", std::vector<std::string> const& extra = {},
                             std::string const& catalogExtra = "", std::string const& pageExtra = "")
    {
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> " + resources +
                " >> " + pageExtra + " >>",
            SimpleFont(),
        };
        objects.insert(objects.end(), extra.begin(), extra.end());
        static int n = 0;
        EXPECT_TRUE(pdftreetest::OpenBytes(document, "extract" + std::to_string(n++) + ".pdf",
                                           pdfdoctest::MakePdf(objects)));
        page = document.GetPage(1);
    }

    // Every item of the content in order; the setter adjusts the parser before the pull.
    std::vector<CItem> Pull(std::string const& content, int nJoinOptions = 7,
                            std::function<void(PDF::CContentParserEx&)> const& setup = {})
    {
        PDF::CByteStreamPtr const pStream(
            new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
        PDF::CRect crop;
        page.GetCropBox(crop);
        PDF::CContentParserEx parser(&document, pStream.get(), crop, page.GetRotate());
        PDF::CExtractorContext context(&document, page.GetResources(), page);
        parser.SetContext(&context);
        parser.Reset(true);
        parser.SetJoinOptions(nJoinOptions);
        if (setup)
            setup(parser);
        std::vector<CItem> items;
        for (int nGuard = 0; nGuard < 100000; ++nGuard) {
            parser.GetCurrent().Clear();
            parser.SetWanted(true, true, true);
            int const r = parser.GetNextOperator();
            int const kind = parser.GetObject();
            PDF::CContentFifo::CFifoEntry& e = parser.GetCurrent();
            if (kind != 0) {
                CItem item;
                item.nKind = kind;
                item.mcid = e.m_MCID;
                if (kind == 1) {
                    item.text = vorlex_test::Utf8(e.m_pText->m_pText);
                    item.pText.reset(e.m_pText);
                    e.m_pText = nullptr;
                } else if (kind == 2) {
                    item.dXDPI = e.m_pImage->GetXDPI();
                    item.dYDPI = e.m_pImage->GetYDPI();
                } else if (kind == 3) {
                    e.m_pPath->Reset();
                    item.path = pdfdoctest::Bytes(e.m_pPath.get());
                } else if (kind == 6) {
                    item.expression = vorlex_test::Utf8(e.m_OCExpression.GetUnicode());
                }
                items.push_back(std::move(item));
            }
            if (r == 21 || r == 22)
                break;
        }
        return items;
    }

    // The texts of the text items.
    std::vector<std::string> Texts(std::string const& content, int nJoinOptions = 7,
                                   std::function<void(PDF::CContentParserEx&)> const& setup = {})
    {
        std::vector<std::string> out;
        for (CItem const& item : Pull(content, nJoinOptions, setup))
            if (item.nKind == 1)
                out.push_back(item.text);
        return out;
    }
};

} // namespace extracttest
