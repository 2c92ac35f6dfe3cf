// Fonts of the document creator.
//
// Many pages: a generated document of 1,000 pages (250 for the memory comparison), each
// with 20 lines of Latin text in DejaVu Sans (WinAnsiEncoding) and 20 lines of Japanese in
// a Noto CJK face (Noto Sans CJK JP cut to kana and U+4E00 to U+5FFF, as TrueType:
// Identity-H), both embedded subsets, shown through ShowTextEx, the fonts finished and
// the file written. Against reportlab writing the same text at the same places with the
// same TrueType programs (TTFont, embedded subsets), in a child process each
// (creator_fonts_bench_peer.py makes the fixtures and runs reportlab). Peak memory is
// reported for both page counts: it follows the fonts, not the pages.
//
// Finishing: a Type 0 font over Noto Sans CJK JP (first member of NotoSansCJK-Regular.ttc,
// 65,535 glyphs), registered as the embedded-font factory leaves it, with 3,000 glyphs
// used; closing the document finishes it (subset name, W, ToUnicode, subset and FlateDecode
// write of the CID-keyed CFF) and writes the file. Against pyftsubset on the same face
// and glyphs writing its OpenType subset. Every run is a child process, so both times
// include reading the collection and their peak memory is comparable.
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "pdfbench_util.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace {

char const* const kNoto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
char const* const kFace = "NotoSansCJKjp-Regular";
int const kGlyphs = 3000;

// Glyph 0, then every k-th glyph up to n glyphs.
std::vector<int> Chosen(int nGlyphs, int n)
{
    std::vector<int> out{0};
    int const step = std::max(1, nGlyphs / n);
    for (int g = step; g < nGlyphs && static_cast<int>(out.size()) < n; g += step)
        out.push_back(g);
    return out;
}

std::string GidList()
{
    std::string s;
    for (int g : Chosen(65535, kGlyphs)) {
        if (!s.empty())
            s += ',';
        s += std::to_string(g);
    }
    return s;
}

long FileSize(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string OutPath(char const* szWho, char const* szExtension)
{
    return std::string("/tmp/creator_fonts_bench_") + szWho + "_" + std::to_string(getpid()) + szExtension;
}

class CBenchCreator : public PDF::CCreator {
public:
    using PDF::CCreator::CCreator;
    void Register(PDF::CFont* pFont) { m_aFontsToFinalize.push_back(pFont); }
};

PDF::CObjectPtr Name(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}

// The registered Type 0 font over the program, as the embedded-font factory leaves it.
PDF::CFont* RegisteredFont(CBenchCreator& creator, PDF::CFontProgram* pProgram, PDF::CFontProgram* pMetrics)
{
    PDF::CFile* pFile = creator.GetFile();
    PDF::CObjectPtr const pFontFile = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pFontFile->SetStreamObject(PDF::CObjectPtr(new PDF::CStreamObject(new RUV::CMemoryStream())));
    PDF::CObjectPtr const pDescriptor = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pDescriptor->AddEntry("Type", Name("FontDescriptor"));
    pDescriptor->AddEntry("FontName", Name("NotoSansCJKjp-Regular"));
    pDescriptor->AddEntry("Flags", PDF::CObjectPtr(new PDF::CIntegerObject(4)));
    pDescriptor->AddEntry("FontFile3", pFontFile);
    PDF::CObjectPtr const pInfo(new PDF::CDictionaryObject());
    pInfo->AddEntry("Registry", PDF::CObjectPtr(new PDF::CStringObject(PDF::CString("Adobe"))));
    pInfo->AddEntry("Ordering", PDF::CObjectPtr(new PDF::CStringObject(PDF::CString("Identity"))));
    pInfo->AddEntry("Supplement", PDF::CObjectPtr(new PDF::CIntegerObject(0)));
    PDF::CObjectPtr const pCIDFont = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pCIDFont->AddEntry("Type", Name("Font"));
    pCIDFont->AddEntry("Subtype", Name("CIDFontType0"));
    pCIDFont->AddEntry("BaseFont", Name("NotoSansCJKjp-Regular"));
    pCIDFont->AddEntry("CIDSystemInfo", pInfo);
    pCIDFont->AddEntry("FontDescriptor", pDescriptor);
    pCIDFont->AddEntry("DW", PDF::CObjectPtr(new PDF::CIntegerObject(1000)));
    pCIDFont->AddEntry("W", PDF::CObjectPtr(new PDF::CArrayObject()));
    PDF::CObjectPtr const pFont = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pFont->AddEntry("Type", Name("Font"));
    pFont->AddEntry("Subtype", Name("Type0"));
    pFont->AddEntry("BaseFont", Name("NotoSansCJKjp-Regular-Identity-H"));
    pFont->AddEntry("Encoding", Name("Identity-H"));
    PDF::CObjectPtr const pDescendants(new PDF::CArrayObject());
    pDescendants->Add(pCIDFont);
    pFont->AddEntry("DescendantFonts", pDescendants);
    PDF::CFont* pResult = PDF::CFont::Create(&creator, pFont);
    if (!pResult)
        return nullptr;
    if (PDF::CToUnicode* pMap = pResult->CreateToUnicode())
        pMap->SetEncoding(pMetrics);
    pResult->GetFontDescriptor()->GetFontFile(pResult)->SetFontProgram(pProgram);
    pFont->Lock();
    creator.Register(pResult);
    return pResult;
}

// Reads the face, registers the font with the chosen glyphs used and closes the
// document, which finishes the font and writes the file; the glyphs kept.
long long FinishOurs(std::string const& out)
{
    RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(kNoto, RUV::CFileStream::eRead));
    std::unique_ptr<PDF::CFontProgram> pOpenType(PDF::CFontProgram::Create(pFile.get(), kFace, true));
    auto* pOTF = dynamic_cast<PDF::CFontProgramOpenType*>(pOpenType.get());
    if (!pOTF)
        return -1;
    pOTF->OnPrepareInstalledFontForPdf();
    PDF::CFontProgram* pProgram = pOTF->ConvertToCFForTTF();
    if (!pProgram)
        return -1;
    CBenchCreator creator(nullptr);
    PDF::CByteStreamPtr pOutput(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
    if (!creator.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                        false)) {
        delete pProgram;
        return -1;
    }
    PDF::CFont* pFont = RegisteredFont(creator, pProgram, pOTF);
    if (!pFont)
        return -1;
    unsigned char* pSet = pProgram->GetGIDSet();
    for (int g : Chosen(pProgram->OnGetGlyphCount(), kGlyphs))
        pSet[g] = 1;
    bool const bClosed = creator.Close();
    return bClosed ? kGlyphs : -1;
}

void Report(benchmark::State& state, long nPeak, std::string const& out)
{
    state.counters["peak_MiB"] = static_cast<double>(nPeak) / 1024.0;
    state.counters["bytes"] = static_cast<double>(FileSize(out));
    // CREATOR_FONTS_BENCH_KEEP=1 keeps the outputs for the peers to look at.
    if (!std::getenv("CREATOR_FONTS_BENCH_KEEP"))
        std::remove(out.c_str());
}

void BM_FinishNotoCJK3000_Ours(benchmark::State& state)
{
    if (!pdfbench::Exists(kNoto)) {
        state.SkipWithError("fonts-noto-cjk not installed");
        return;
    }
    std::string const out = OutPath("ours", ".pdf");
    long nPeak = 0;
    long long nKept = 0;
    for (auto _ : state)
        nPeak = pdfbench::ChildPeak([&out] { return FinishOurs(out); }, &nKept);
    if (nKept <= 0)
        state.SkipWithError("finishing failed");
    Report(state, nPeak, out);
}

void BM_FinishNotoCJK3000_Pyftsubset(benchmark::State& state)
{
    if (!pdfbench::Exists(kNoto) || pdfbench::Run("command -v pyftsubset").empty()) {
        state.SkipWithError("needs fonts-noto-cjk and fonttools");
        return;
    }
    std::string const out = OutPath("ft", ".otf");
    std::vector<std::string> const args = {"pyftsubset", kNoto, "--font-number=0", "--gids=" + GidList(),
                                           "--notdef-outline", "--output-file=" + out};
    long nPeak = 0;
    for (auto _ : state)
        nPeak = pdfbench::ChildPeak([&args] { return pdfbench::Exec(args); }, nullptr);
    if (FileSize(out) <= 0)
        state.SkipWithError("pyftsubset wrote nothing");
    Report(state, nPeak, out);
}

char const* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string FixtureFolder()
{
    static std::string const folder = pdfbench::BenchFolder("CREATOR_FONTS_BENCH_DIR", "creator_fonts_bench");
    return folder;
}

std::string PeerScript()
{
    return pdfbench::SourceRoot() + "/bench/rudadu/font/creator_fonts_bench_peer.py";
}

// The fixtures for the page count, made once per folder and count.
bool MakeFixtures(int nPages)
{
    std::string const folder = FixtureFolder() + "/p" + std::to_string(nPages);
    if (pdfbench::Exists(folder + "/text.txt") && pdfbench::Exists(folder + "/noto-jp.ttf"))
        return true;
    pdfbench::Run("/usr/bin/python3 '" + PeerScript() + "' fixture '" + folder + "' " + std::to_string(nPages));
    return pdfbench::Exists(folder + "/text.txt") && pdfbench::Exists(folder + "/noto-jp.ttf");
}

std::vector<unsigned short> UTF16(std::string const& utf8)
{
    std::vector<unsigned short> out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char const c = static_cast<unsigned char>(utf8[i]);
        unsigned u = c;
        size_t n = 1;
        if (c >= 0xE0 && i + 2 < utf8.size()) {
            u = ((c & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu);
            n = 3;
        } else if (c >= 0xC0 && i + 1 < utf8.size()) {
            u = ((c & 0x1Fu) << 6) | (utf8[i + 1] & 0x3Fu);
            n = 2;
        }
        out.push_back(static_cast<unsigned short>(u));
        i += n;
    }
    out.push_back(0);
    return out;
}

// Writes the pages of the fixture text into out; the number of pages.
long long WritePagesOurs(int nPages, std::string const& out)
{
    RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
    std::string const folder = FixtureFolder() + "/p" + std::to_string(nPages);
    std::ifstream in(folder + "/text.txt", std::ios::binary);
    if (!in)
        return -1;
    CBenchCreator creator(nullptr);
    PDF::CByteStreamPtr pOutput(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
    if (!creator.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                        false))
        return -1;
    RUV::CObjectPtr<RUV::CFileStream> pLatinFile(new RUV::CFileStream(kDejaVu, RUV::CFileStream::eRead));
    std::string const noto = folder + "/noto-jp.ttf";
    RUV::CObjectPtr<RUV::CFileStream> pCJKFile(new RUV::CFileStream(noto.c_str(), RUV::CFileStream::eRead));
    PDF::CFont* const pLatin = creator.CreateEmbeddedFont(pLatinFile.get(), nullptr, "WinAnsiEncoding", true, true);
    PDF::CFont* const pCJK = creator.CreateEmbeddedFont(pCJKFile.get(), nullptr, "Identity-H", true, true);
    if (!pLatin || !pCJK)
        return -1;
    long long nWritten = 0;
    std::string line;
    std::vector<std::string> lines;
    auto const writePage = [&]() {
        PDF::CPage page = creator.CreatePage();
        page.SetMediaBox(PDF::CRect(0, 0, 612, 792));
        PDF::CObjectPtr const pResources(new PDF::CDictionaryObject());
        RUV::CObjectPtr<RUV::CMemoryStream> const pContent(new RUV::CMemoryStream());
        {
            PDF::CContentGeneratorEx gen(&creator, pResources, pContent.get());
            gen.BeginText();
            double y = 770;
            for (size_t i = 0; i < lines.size(); ++i) {
                gen.SetFont(i < 20 ? pLatin : pCJK);
                gen.SetFontSize(9);
                gen.SetTextPosition(30, y);
                std::vector<unsigned short> const text = UTF16(lines[i]);
                gen.ShowTextEx(text.data(), nullptr, -1, true);
                y -= 18.5;
            }
            gen.EndText();
            gen.EndStream();
        }
        pContent->Seek(0);
        PDF::CObjectPtr const pContents = creator.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        pContents->Encode(pContent.get(), "FlateDecode", PDF::CObjectPtr());
        page.SetResources(pResources);
        page->AddEntry("Contents", pContents);
        if (!creator.AddPage(page))
            return false;
        // Written now: the pages do not stay in memory.
        pContents->Store(true);
        page.Unload();
        ++nWritten;
        lines.clear();
        return true;
    };
    while (std::getline(in, line)) {
        if (line == "\f") {
            if (!writePage())
                return -1;
            continue;
        }
        lines.push_back(line);
    }
    if (!lines.empty() && !writePage())
        return -1;
    return creator.Close() ? nWritten : -1;
}

void BM_Pages_Ours(benchmark::State& state)
{
    int const nPages = static_cast<int>(state.range(0));
    if (!pdfbench::Exists(kNoto) || !pdfbench::Exists(kDejaVu) || !MakeFixtures(nPages)) {
        state.SkipWithError("needs DejaVu, fonts-noto-cjk and fonttools for the fixtures");
        return;
    }
    std::string const out = OutPath("pages_ours", ".pdf");
    long nPeak = 0;
    long long nWritten = 0;
    for (auto _ : state)
        nPeak = pdfbench::ChildPeak([&] { return WritePagesOurs(nPages, out); }, &nWritten);
    if (nWritten != nPages)
        state.SkipWithError("writing the pages failed");
    state.counters["pages"] = static_cast<double>(nWritten);
    Report(state, nPeak, out);
}

void BM_Pages_Reportlab(benchmark::State& state)
{
    int const nPages = static_cast<int>(state.range(0));
    if (pdfbench::Run("/usr/bin/python3 -c 'import reportlab' 2>/dev/null && echo ok").rfind("ok", 0) != 0 ||
        !MakeFixtures(nPages)) {
        state.SkipWithError("needs python3-reportlab and the fixtures");
        return;
    }
    std::string const folder = FixtureFolder() + "/p" + std::to_string(nPages);
    std::string const out = OutPath("pages_reportlab", ".pdf");
    std::vector<std::string> const args = {"/usr/bin/python3", PeerScript(), "reportlab", folder, out};
    long nPeak = 0;
    for (auto _ : state)
        nPeak = pdfbench::ChildPeak([&args] { return pdfbench::Exec(args); }, nullptr);
    if (FileSize(out) <= 0)
        state.SkipWithError("reportlab wrote nothing");
    state.counters["pages"] = nPages;
    Report(state, nPeak, out);
}

} // namespace

BENCHMARK(BM_Pages_Ours)->Arg(1000)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Pages_Reportlab)->Arg(1000)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FinishNotoCJK3000_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FinishNotoCJK3000_Pyftsubset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
