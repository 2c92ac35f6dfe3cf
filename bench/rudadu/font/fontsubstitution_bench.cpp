// Font substitution over the installed fonts of the default folders (the font packages of
// scripts/install-deps.sh), with HOME and PDFFONTDIR in a fresh folder below /tmp (or
// FONTSUBST_BENCH_DIR) so that the font caches of the real user stay untouched:
//   - 100,000 searches cycling through mixed names: standard fonts, Windows names, style
//     suffixes on symbolic fonts, CJK orderings and unknown names (the penalty pass);
//     searches per second, and fc-match (one process per search) over the same names as
//     the peer (wall time: the work is in the child processes);
//   - the penalty pass alone over the installed fonts and over four times as many (the
//     same fonts added again): fonts per second stay flat, the pass is linear.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvthread.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;
using namespace PDF;

std::string const& Folder()
{
    static std::string const s_dir = [] {
        std::string const dir = BenchFolder("FONTSUBST_BENCH_DIR", "fontsubst-bench");
        std::ofstream(dir + "/fonts.ini") << "[Replace]\nArial=Liberation Sans\n[Fonts]\nMyAlias=DejaVu Sans\n";
        setenv("HOME", dir.c_str(), 1);
        setenv("PDFFONTDIR", dir.c_str(), 1);
        return dir;
    }();
    return s_dir;
}

CObjectPtr NameObject(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

CObjectPtr IntObject(long long n)
{
    return CObjectPtr(new CIntegerObject(n));
}

CObjectPtr Simple(char const* szBase, int nFlags)
{
    CObjectPtr p(new CDictionaryObject());
    p->AddEntry("Type", NameObject("Font"));
    p->AddEntry("Subtype", NameObject("Type1"));
    p->AddEntry("BaseFont", NameObject(szBase));
    p->AddEntry("Encoding", NameObject("WinAnsiEncoding"));
    CObjectPtr d(new CDictionaryObject());
    d->AddEntry("Type", NameObject("FontDescriptor"));
    d->AddEntry("Flags", IntObject(nFlags));
    p->AddEntry("FontDescriptor", d);
    return p;
}

CObjectPtr Type0(char const* szBase, char const* szEncoding, char const* szOrdering)
{
    CObjectPtr info(new CDictionaryObject());
    info->AddEntry("Registry", CObjectPtr(new CStringObject("Adobe")));
    info->AddEntry("Ordering", CObjectPtr(new CStringObject(szOrdering)));
    info->AddEntry("Supplement", IntObject(2));
    CObjectPtr cid(new CDictionaryObject());
    cid->AddEntry("Type", NameObject("Font"));
    cid->AddEntry("Subtype", NameObject("CIDFontType0"));
    cid->AddEntry("BaseFont", NameObject(szBase));
    cid->AddEntry("CIDSystemInfo", info);
    CObjectPtr p(new CDictionaryObject());
    p->AddEntry("Type", NameObject("Font"));
    p->AddEntry("Subtype", NameObject("Type0"));
    p->AddEntry("BaseFont", NameObject(szBase));
    p->AddEntry("Encoding", NameObject(szEncoding));
    p->AddEntry("DescendantFonts", CObjectPtr(new CArrayObject()));
    p->GetEntry("DescendantFonts")->Add(cid);
    return p;
}

// The mixed names and the fc-match pattern of each.
struct SName {
    char const* szBase;
    int nKind; // 0 simple, 4 simple symbolic, 1 Japan1, 2 Korea1
    char const* szPattern;
};

SName const g_names[] = {
    {"Helvetica", 32, "Helvetica"},
    {"Times-BoldItalic", 32, "Times:bold:italic"},
    {"Courier", 32, "Courier"},
    {"ABCDEF+Arial,Bold", 32, "Arial:bold"},
    {"TimesNewRomanPS-ItalicMT", 32, "Times New Roman:italic"},
    {"Arial,BoldItalic", 4, "Arial:bold:italic"},
    {"DejaVuSans-Bold", 32, "DejaVu Sans:bold"},
    {"MyAlias", 32, "DejaVu Sans"},
    {"NoSuchMincho", 1, ":lang=ja"},
    {"NoSuchBatang", 2, ":lang=ko"},
    {"Foo Unknown", 32, "Foo Unknown"},
    {"FooSerif-Bold", 32 | 2, "Foo Serif:bold"},
};

struct CFonts {
    CQuietHandler handler;
    CDocument document{&handler};
    std::vector<CFont*> fonts;
    CFonts()
    {
        Folder();
        document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0, nullptr,
                        nullptr, PDF::CString(), false);
        for (SName const& n : g_names) {
            CObjectPtr p = n.nKind == 1   ? Type0(n.szBase, "UniJIS-UCS2-H", "Japan1")
                           : n.nKind == 2 ? Type0(n.szBase, "UniKS-UCS2-H", "Korea1")
                                          : Simple(n.szBase, n.nKind);
            fonts.push_back(CFont::Create(&document, p));
        }
    }
};

CFonts& Fonts()
{
    static CFonts s_fonts;
    return s_fonts;
}

void BM_SubstitutionSearch(benchmark::State& state)
{
    CFonts& f = Fonts();
    CInstalledFontCollection* pInstalled = CLibrary::GetInstance()->GetInstalledFontCollection();
    pInstalled->Initialize();
    size_t i = 0;
    long long nFound = 0;
    for (auto _ : state) {
        int nFlags = 0;
        CInstalledFont* p = pInstalled->GetNearestFont(f.fonts[i], nullptr, nFlags, nullptr, 0);
        benchmark::DoNotOptimize(p);
        nFound += p ? 1 : 0;
        i = (i + 1) % f.fonts.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["found"] = static_cast<double>(nFound);
    state.counters["installed_fonts"] = static_cast<double>(pInstalled->GetFontCount());
}
BENCHMARK(BM_SubstitutionSearch)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// The peer: fc-match on the same folders, one process per search.
void BM_FcMatch(benchmark::State& state)
{
    std::string const conf = Folder() + "/fc.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>/usr/share/fonts</dir>\n"
                           "<dir>/usr/local/share/fonts</dir>\n<dir>"
                        << Folder() << "</dir>\n<cachedir>" << Folder()
                        << "/fc-cache</cachedir>\n<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n"
                           "</fontconfig>\n";
    std::string const env = "FONTCONFIG_FILE='" + conf + "' ";
    Run(env + "fc-cache >/dev/null 2>&1");
    size_t i = 0;
    for (auto _ : state) {
        Run(env + "fc-match '" + std::string(g_names[i].szPattern) + "' >/dev/null 2>&1");
        i = (i + 1) % (sizeof g_names / sizeof g_names[0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FcMatch)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A collection of the installed fonts, with each font added (nTimes - 1) more times.
CInstalledFontCollection& Collection(int nTimes)
{
    static std::unique_ptr<CInstalledFontCollection> s_collections[8];
    std::unique_ptr<CInstalledFontCollection>& p = s_collections[nTimes];
    if (!p) {
        Folder();
        p = std::make_unique<CInstalledFontCollection>();
        p->Initialize();
        RUV::CWriteLock const lock(g_section);
        size_t const n = p->GetFontCount();
        for (int t = 1; t < nTimes; ++t) {
            for (size_t i = 0; i < n; ++i)
                p->AddFont(std::make_unique<CInstalledFont>(*p->GetFontAt(i)));
        }
    }
    return *p;
}

void BM_PenaltyPass(benchmark::State& state)
{
    CInstalledFontCollection& c = Collection(static_cast<int>(state.range(0)));
    CFontCharacteristics wanted;
    wanted.CodePages = 1;
    wanted.Serif = true;
    wanted.Weight = 700;
    wanted.AvgWidth = 520;
    for (auto _ : state)
        benchmark::DoNotOptimize(c.GetNearestFont(&wanted));
    double const nFonts = static_cast<double>(c.GetFontCount());
    state.counters["fonts"] = nFonts;
    // Flat across the sizes when the pass is linear.
    state.counters["fonts_per_second"] =
        benchmark::Counter(nFonts * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PenaltyPass)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace
