// Helpers of the painting, transparency and XObject tests of the content rewriter:
// one-page documents written here, converted by the content converter, the page's
// written content and resources read back, the peers' views (mutool trace, pdftoppm,
// our validator) of an output.
#pragma once

#include <rudadu/pdfacontent/pdfconvcontentcopier.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>
#include <rudadu/pdfa/pdfvalidator.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"
#include "pdfaconv/pdfa_peer_testutil.h"
#include "pdfconvcontent_testutil.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace paintstest {

using namespace PDF;
using pdfconvtest::CCodeHandler;
using pdfconvtest::CCodesValidator;
using pdfconvtest::CContentConverter;
using pdfconvtest::Contains;
using pdfconvtest::Findings;
using pdfconvtest::Lines;
using pdfconvtest::OnePage;
using pdfconvtest::ReadAll;
using pdfconvtest::Stream;

struct SRun {
    std::string input;
    std::string pdf;
    std::string content; // page 1's decoded content
    std::vector<std::string> events;
    std::vector<TPDFErrorCode> codes;
    int formStackAfter = -1;
    int Count(TPDFErrorCode code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }
};

// The content converter without device substitutes: device colour spaces stay as they
// are, so that the written operators of these tests do not depend on the colour
// conversion (whose own tests cover the substitutes).
class CPlainColourConverter : public CContentConverter {
public:
    using CContentConverter::CContentConverter;
    CObjectPtr CreateSubstituteForDevCS(int) override { return CObjectPtr(); }
};

template <class TConverter = CPlainColourConverter>
SRun ConvertPage(std::string const& input, TPDFCompliance compliance,
                 std::function<void(CContentConverter&)> const& setup = {})
{
    SRun r;
    r.input = input;
    CCodeHandler handler;
    TConverter converter(&handler);
    if (setup)
        setup(converter);
    r.pdf = converter.Convert(input, compliance);
    r.formStackAfter = converter.m_aFormStack.size();
    r.events = converter.events;
    converter.Close();
    r.codes = handler.codes;
    if (r.pdf.empty())
        return r;
    CCodeHandler h;
    CDocument doc(&h);
    RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(r.pdf.data(), r.pdf.size()));
    if (!doc.Open(pIn.get(), CTextString(), false))
        return r;
    CPage page = doc.GetPage(1);
    CByteStreamPtr const pContent = page.GetContent();
    if (pContent.IsValid())
        r.content = ReadAll(pContent.get());
    return r;
}

inline int CountOp(std::string const& s, std::string const& op)
{
    int n = 0;
    for (std::string const& line : Lines(s))
        if (line == op || (line.size() > op.size() && line.compare(line.size() - op.size() - 1, std::string::npos,
                                                                   " " + op) == 0))
            ++n;
    return n;
}

inline int CountOf(std::vector<std::string> const& v, std::string const& s)
{
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

// A value of the output through qpdf's JSON of one object ("4 0 R" etc.), empty without
// qpdf.
inline std::string QpdfObject(std::string const& pdf, std::string const& objectName, std::string const& tag)
{
    if (!vorlex_test::HaveTool("qpdf"))
        return std::string();
    std::string const path = vorlex_test::ScratchPath("qpdf-" + tag + ".pdf");
    vorlex_test::WriteFile(path, pdf);
    return vorlex_test::RunCommand("qpdf --json --json-object=" + vorlex_test::ShellQuote(objectName) + " " +
                                   vorlex_test::ShellQuote(path) + " 2>/dev/null");
}

// The page's resource dictionary of an output.
inline CObjectPtr PageResources(CDocument& doc, std::string const& pdf)
{
    RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(pdf.data(), pdf.size()));
    if (!doc.Open(pIn.get(), CTextString(), false))
        return CObjectPtr();
    CObjectPtr const pPage = doc.GetPage(1);
    return pPage->GetEntry("Resources");
}

// "category:name" of every entry of the page's resources, in order.
inline std::string PageResourceKeys(std::string const& pdf)
{
    CCodeHandler h;
    CDocument doc(&h);
    CObjectPtr const pResources = PageResources(doc, pdf);
    std::string out;
    for (int i = pResources->GetBegin(); i != pResources->GetEnd(); i = pResources->GetNext(i)) {
        CObjectPtr const pCategory = pResources->GetValue(i);
        if (!pCategory->IsDictionary())
            continue;
        for (int j = pCategory->GetBegin(); j != pCategory->GetEnd(); j = pCategory->GetNext(j))
            out += std::string(out.empty() ? "" : " ") + pResources->GetKey(i) + ":" + pCategory->GetKey(j);
    }
    return out;
}

// One resource in short: an array of names and numbers as written, a dictionary or
// stream as its PatternType and PaintType, "Subtype=..." of an XObject, "-" when absent.
inline std::string PageResource(std::string const& pdf, char const* szCategory, char const* szName)
{
    CCodeHandler h;
    CDocument doc(&h);
    CObjectPtr const pResources = PageResources(doc, pdf);
    CObjectPtr const p = pResources->GetEntry(szCategory)->GetEntry(szName);
    if (!RUV::IsObjectAddress(p.get()))
        return "-";
    if (p->IsArray()) {
        std::string out = "[";
        for (int i = 0; i < p->GetSize(); ++i) {
            CObjectPtr const e = p->GetAt(i);
            out += i ? " " : "";
            if (e->IsName())
                out += std::string("/") + e->GetName();
            else if (e->IsNumber())
                out += std::to_string(e->GetIntegerValue());
            else
                out += "?";
        }
        return out + "]";
    }
    if (p->GetEntry("PatternType")->IsInteger())
        return "PatternType=" + std::to_string(p->GetEntry("PatternType")->GetIntegerValue()) +
               " PaintType=" + std::to_string(p->GetEntry("PaintType")->GetIntegerValue());
    if (p->GetEntry("Subtype")->IsName())
        return std::string("Subtype=") + p->GetEntry("Subtype")->GetName();
    if (p->IsName())
        return std::string("/") + p->GetName();
    return "?";
}

// qpdf --check of the bytes: empty when clean (or without qpdf), else its output.
inline std::string QpdfCheck(std::string const& pdf, std::string const& tag)
{
    if (!vorlex_test::HaveTool("qpdf"))
        return std::string();
    std::string const path = vorlex_test::ScratchPath("check-" + tag + ".pdf");
    vorlex_test::WriteFile(path, pdf);
    int status = 0;
    std::string const out = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
    return status == 0 ? std::string() : out;
}

// The operations mutool sees on page 1, one per line: the tag of each painting, clip,
// image and group element of its trace (attributes other than the element kind left
// out), so that two outputs compare as operation sequences.
inline std::string TraceOps(std::string const& pdf, std::string const& tag)
{
    if (!vorlex_test::HaveTool("mutool"))
        return std::string();
    std::string const path = vorlex_test::ScratchPath("trace-" + tag + ".pdf");
    vorlex_test::WriteFile(path, pdf);
    std::string const trace = vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
    std::string out;
    std::stringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        size_t const lt = line.find('<');
        if (lt == std::string::npos || line.compare(lt, 2, "</") == 0)
            continue;
        size_t end = line.find_first_of(" >/", lt + 1);
        std::string const element = line.substr(lt + 1, end - lt - 1);
        for (char const* kind : {"fill_path", "stroke_path", "clip_path", "clip_stroke_path", "fill_image",
                                 "fill_image_mask", "clip_image_mask", "fill_shade", "begin_group", "end_group",
                                 "pop_clip", "fill_text", "begin_tile", "end_tile"})
            if (element == kind) {
                out += element;
                // The colour of a painting, where the trace gives one.
                size_t const c = line.find(" color=\"");
                if (c != std::string::npos && element.rfind("fill", 0) == 0)
                    out += line.substr(c, line.find('"', c + 8) - c + 1);
                size_t const a = line.find(" alpha=\"");
                if (a != std::string::npos)
                    out += line.substr(a, line.find('"', a + 8) - a + 1);
                out += "\n";
            }
    }
    return out;
}

// The gray image of page 1 rendered by pdftoppm at the resolution (width, height, bytes);
// empty without pdftoppm.
struct SGray {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

inline SGray Render(std::string const& pdf, std::string const& tag, int dpi = 72)
{
    SGray g;
    if (!vorlex_test::HaveTool("pdftoppm"))
        return g;
    std::string const path = vorlex_test::ScratchPath("render-" + tag + ".pdf");
    vorlex_test::WriteFile(path, pdf);
    vorlex_test::RunCommand("pdftoppm -gray -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile " +
                            vorlex_test::ShellQuote(path) + " " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
    std::string const pgm = vorlex_test::ReadFile(path + ".pgm");
    std::istringstream in(pgm);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> g.width >> g.height >> maxValue) || magic != "P5")
        return SGray();
    in.get();
    size_t const n = static_cast<size_t>(g.width) * static_cast<size_t>(g.height);
    size_t const start = static_cast<size_t>(in.tellg());
    if (pgm.size() < start + n)
        return SGray();
    g.pixels.assign(pgm.begin() + static_cast<std::ptrdiff_t>(start),
                    pgm.begin() + static_cast<std::ptrdiff_t>(start + n));
    return g;
}

inline double Psnr(SGray const& a, SGray const& b)
{
    if (a.pixels.empty() || a.pixels.size() != b.pixels.size())
        return 0;
    return pdfapeer::SamplePsnr(a.pixels, b.pixels);
}

// The painted area (darker than the paper after a box blur of the radius, which turns a
// hatch into an even tone) and its edge map (pixels of the area with a neighbour outside).
inline std::vector<unsigned char> Covered(SGray const& g, int radius)
{
    std::vector<unsigned char> out(g.pixels.size(), 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            int sum = 0, n = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    int const xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= g.width || yy >= g.height)
                        continue;
                    sum += g.pixels[static_cast<size_t>(yy) * g.width + xx];
                    ++n;
                }
            out[static_cast<size_t>(y) * g.width + x] = n > 0 && sum < 245 * n;
        }
    return out;
}

inline std::vector<unsigned char> Edges(std::vector<unsigned char> const& covered, int width, int height)
{
    std::vector<unsigned char> out(covered.size(), 0);
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            size_t const i = static_cast<size_t>(y) * width + x;
            if (covered[i] && (!covered[i - 1] || !covered[i + 1] || !covered[i - width] || !covered[i + width]))
                out[i] = 1;
        }
    return out;
}

// The share of the edge pixels of a that lie within d pixels of an edge pixel of b.
inline double EdgeAgreement(std::vector<unsigned char> const& a, std::vector<unsigned char> const& b, int width,
                            int height, int d)
{
    int nEdges = 0, nMatched = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!a[static_cast<size_t>(y) * width + x])
                continue;
            ++nEdges;
            bool bFound = false;
            for (int dy = -d; dy <= d && !bFound; ++dy)
                for (int dx = -d; dx <= d && !bFound; ++dx) {
                    int const xx = x + dx, yy = y + dy;
                    if (xx >= 0 && yy >= 0 && xx < width && yy < height && b[static_cast<size_t>(yy) * width + xx])
                        bFound = true;
                }
            nMatched += bFound;
        }
    return nEdges == 0 ? 1.0 : static_cast<double>(nMatched) / nEdges;
}

// The messages of our validator's findings on the bytes, one per line.
inline std::string FindingMessages(std::string const& bytes, TPDFCompliance compliance)
{
    CCodeHandler handler;
    CDocument document(&handler);
    CCodesValidator validator(&document);
    CByteStreamPtr const pStream(new RUV::CMemoryStream(bytes.data(), bytes.size()));
    if (!validator.Open(pStream.get(), CTextString(""), compliance))
        return "not opened";
    validator.Validate();
    return validator.Messages();
}

} // namespace paintstest
