// Decoding all text of a generated 2,000-page CJK file (bench/libdoc/doctexthelper_bench_fixtures.py,
// made on first use in DOCTEXT_BENCH_DIR or a new folder below /tmp): three Type 0 fonts
// over Adobe-Japan1 (Identity-H with a ToUnicode CMap, UniJIS-UCS2-H, an embedded CMap),
// one ToUnicode decoder built per font, every string shown with Tj decoded; against
// pdftotext -raw of the same file in the same run.
//
// The fonts reach the decoder through a small adapter over their dictionaries that stands
// in for the PDF document layer's font interfaces.
#include <libdoc/doctexthelper.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/fontfile/psscanner.h>

#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <map>
#include <memory>
#include <string>

namespace {

using namespace pdfbench;

// An existing file is used as it is, so a new value here takes effect only with another folder or
// after the old file is removed; the "pages" counter reports this constant, not a count taken from
// the file.
constexpr int c_nPages = 2000;

std::string const& File()
{
    // Built on the first call and kept for the process, so both benchmarks read the same path and
    // the generator runs at most once in a run.
    static std::string const s_file = [] {
        std::string const dir = BenchFolder("DOCTEXT_BENCH_DIR", "doctext-bench");
        std::string const file = dir + "/cjk2000.pdf";
        // DOCTEXT_FIXTURES has to be a string literal, as it is joined to its neighbours by
        // adjacency. The single quotes keep a path with spaces one argument.
        if (!Exists(file))
            Run("/usr/bin/python3 '" DOCTEXT_FIXTURES "' '" + file + "' " + std::to_string(c_nPages));
        return file;
    }();
    return s_file;
}

void Info(PDF::CObjectPtr p, DOC::CCidSystemInfo& info)
{
    PDF::CObjectPtr r = p->GetEntry("Registry");
    PDF::CObjectPtr o = p->GetEntry("Ordering");
    auto text = [](PDF::CObjectPtr q) {
        std::string s;
        // The characters are copied into s within the statement that calls GetStringValue, so a
        // view into its temporary result is still valid while it is read.
        s = q->GetStringValue().ToStringView();
        return s;
    };
    info.m_Registry = text(r).c_str();
    info.m_Ordering = text(o).c_str();
    info.m_iSupplement = p->GetEntry("Supplement")->GetIntegerValue();
}

// A CMap known by name alone: it carries no stream, and its system info is whatever its creator
// passes in, the descendant font's or that of the embedded CMap built on it.
class CStandardCmap : public RUV::CObject, public DOC::IStandardCmapEncoding {
public:
    CStandardCmap(char const* szName, DOC::CCidSystemInfo const& info) : m_Name(szName), m_Info(info) {}

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    void OnGetName(RUV::CBasicString<char>& name) override { name = m_Name.c_str(); }
    void OnGetCidSystemInfo(DOC::CCidSystemInfo& info) override { info = m_Info; }

private:
    std::string m_Name;
    DOC::CCidSystemInfo m_Info;
};

// A CMap embedded in the file. Its system info is read once, in the constructor, while the stream
// is decoded on each OnGetCMap call.
class CCustomCmap : public RUV::CObject, public DOC::ICustomCmapEncoding {
public:
    explicit CCustomCmap(PDF::CObjectPtr const& pStream) : m_pStream(pStream)
    {
        Info(m_pStream->GetEntry("CIDSystemInfo"), m_Info);
    }

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    void OnGetName(RUV::CBasicString<char>& name) override { name = "Custom"; }
    void OnGetCidSystemInfo(DOC::CCidSystemInfo& info) override { info = m_Info; }
    RUV::CObjectPtr<DOC::ICmapEncoding> OnGetBase() override
    {
        PDF::CObjectPtr p = m_pStream->GetEntry("UseCMap");
        // Only a name gives a base: /UseCMap /H yields a CStandardCmap called "H" with this CMap's
        // own system info. Anything else, a missing entry included, yields a null pointer.
        if (p->IsName())
            return RUV::CObjectPtr<DOC::ICmapEncoding>(new CStandardCmap(p->GetName(), m_Info));
        return {};
    }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetCMap() override { return m_pStream->GetDecodedStream(); }
    DOC::TWritingMode OnGetWritingMode() override { return DOC::eWritingHorizontal; }

private:
    PDF::CObjectPtr m_pStream;
    DOC::CCidSystemInfo m_Info;
};

class CToUnicode : public RUV::CObject, public DOC::IToUnicode {
public:
    explicit CToUnicode(PDF::CObjectPtr const& pStream) : m_pStream(pStream) {}

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    RUV::CObjectPtr<DOC::IToUnicode> OnGetBase() override { return {}; }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetCMap() override { return m_pStream->GetDecodedStream(); }

private:
    PDF::CObjectPtr m_pStream;
};

// Presents a Type 0 font dictionary as a CID-keyed font. Encoding and ToUnicode come from the Type
// 0 dictionary itself, the system info from its descendant. Widths are one constant and the name
// and metrics are left untouched, as text decoding is all the adapter is built for.
class CType0Font : public RUV::CObject, public DOC::ICidKeyedFont {
public:
    explicit CType0Font(PDF::CObjectPtr const& pFont) : m_pFont(pFont)
    {
        m_pDescendant = m_pFont->GetEntry("DescendantFonts")->GetAt(0);
        Info(m_pDescendant->GetEntry("CIDSystemInfo"), m_Info);
    }

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    void OnGetName(RUV::CBasicString<unsigned short>&) const override {}
    void OnGetMetrics(DOC::CFontMetrics&) override {}
    void OnGetGlyphWidths(DOC::CGlyphMetrics<double>& widths) override { widths = DOC::CGlyphMetrics<double>(1000.0); }
    RUV::CObjectPtr<DOC::IToUnicode> OnGetToUnicode() override
    {
        PDF::CObjectPtr p = m_pFont->GetEntry("ToUnicode");
        // A font without a ToUnicode stream reports null here, not a CToUnicode with nothing to
        // read.
        if (!p->GetDecodedStream())
            return {};
        return RUV::CObjectPtr<DOC::IToUnicode>(new CToUnicode(p));
    }
    bool OnIsEmbedded() const override { return false; }
    RUV::CObjectPtr<DOC::ICmapEncoding> OnGetCmapEncoding() override
    {
        PDF::CObjectPtr p = m_pFont->GetEntry("Encoding");
        // /Encoding /UniJIS-UCS2-H takes this branch and is passed on by name; an entry that is
        // not a name is taken to be an embedded CMap stream.
        if (p->IsName())
            return RUV::CObjectPtr<DOC::ICmapEncoding>(new CStandardCmap(p->GetName(), m_Info));
        return RUV::CObjectPtr<DOC::ICmapEncoding>(new CCustomCmap(p));
    }
    void OnGetVerticalGlyphMetrics(DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric>&) override {}
    void OnGetCidSystemInfo(DOC::CCidSystemInfo& info) override { info = m_Info; }
    int64_t OnGetCidToGidMap(RUV::CSlice<unsigned short>) override { return -1; }

private:
    PDF::CObjectPtr m_pFont;
    PDF::CObjectPtr m_pDescendant;
    DOC::CCidSystemInfo m_Info;
};

class CQuiet : public RUV::IErrorContext {
protected:
    RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    // The error object belongs to the receiver, so it is deleted here even though nothing is
    // printed.
    void OnReportError(RUV::CContextError* pError) override { delete pError; }
    void OnReport(TPDFErrorCode, va_list) override {}
    void OnAddContextInfo(RUV::CContextError*) override {}
};

// Opens the file, decodes every Tj string of every page; the number of UTF-16 units.
long long DecodeAll(std::string const& path)
{
    // Declared first so that it is destroyed last: the document and the decoders are both given
    // its address.
    CQuiet quiet;
    PDF::CDocument document(&quiet);
    RUV::CObjectPtr<RUV::CMemoryStream> pBytes;
    {
        // The block ends the life of this string before the document is opened. A file that cannot
        // be read leaves it empty.
        std::string const bytes = [&] {
            std::string s;
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                char buf[1 << 16];
                std::size_t n;
                while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                    s.append(buf, n);
                std::fclose(f);
            }
            return s;
        }();
        pBytes = new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size()));
    }
    if (!document.Open(pBytes.get(), PDF::CTextString(), false))
        return -1;
    std::map<std::string, std::unique_ptr<DOC::CToUnicodeDecoder>> decoders;
    // Borrowed pointers into decoders, keyed by the font object's address. A font shared by many
    // pages is thus loaded at its first Tf and found by lookup afterwards.
    std::map<void const*, DOC::CToUnicodeDecoder*> byObject;
    long long nUnits = 0;
    RUV::CBasicString<unsigned short> text;
    int const nPages = document.GetPageCount();
    for (int i = 1; i <= nPages; ++i) {
        PDF::CPage page = document.GetPage(i);
        PDF::CObjectPtr fonts = page.GetResources()->GetEntry("Font");
        PDF::CObjectPtr contents = page->GetEntry("Contents");
        PS::CScanner scanner(contents->GetDecodedStream().get());
        std::string lastName;
        std::string string;
        // Starts empty on each page, so a Tj before the page's first Tf is skipped and no font
        // carries over from the page before.
        DOC::CToUnicodeDecoder* pDecoder = nullptr;
        // Operands precede their operator, so the last name and string are kept until one arrives.
        // In "/F1 12 Tf <0041> Tj", F1 is stored, 12 falls to the default case, Tf picks the
        // decoder, then the string is stored and Tj decodes it.
        while (scanner.GetToken()) {
            switch (scanner.GetTokenKind()) {
            case PS::CScanner::eName:
                lastName = scanner.GetText();
                break;
            case PS::CScanner::eString:
                // Copied by length, not up to a terminator: two-byte codes such as 00 41 contain
                // zero bytes.
                string.assign(reinterpret_cast<char const*>(scanner.GetString()),
                              static_cast<std::size_t>(scanner.GetStringLength()));
                break;
            case PS::CScanner::eOperator: {
                char const* szOp = scanner.GetText();
                // The test of the third character makes the match exact; other text operators,
                // such as TJ, pass by uncounted.
                if (szOp[0] == 'T' && szOp[1] == 'f' && !szOp[2]) {
                    PDF::CObjectPtr pFont = fonts->GetEntry(lastName.c_str());
                    // A reference to the map's slot, created null on first sight of the font; the
                    // assignment to p below fills it for later lookups.
                    auto& p = byObject[pFont.get()];
                    if (!p) {
                        // The size is read before the insertion and grows with it, so two font
                        // objects both named F1 get separate entries, for instance "F10" and then
                        // "F11".
                        auto& owned = decoders[lastName + std::to_string(decoders.size())];
                        owned = std::make_unique<DOC::CToUnicodeDecoder>();
                        RUV::CObjectPtr<CType0Font> pAdapter(new CType0Font(pFont));
                        owned->LoadFont(pAdapter.get(), DOC::CToUnicodeDecoder::eKeepKnownDifferences, &quiet);
                        p = owned.get();
                    }
                    pDecoder = p;
                } else if (szOp[0] == 'T' && szOp[1] == 'j' && !szOp[2] && pDecoder) {
                    // Emptied before each call so that the size added below is that of this string
                    // alone, whether Decode appends or replaces.
                    text.Set(nullptr, 0);
                    RUV::CSlice<unsigned char const> codes(reinterpret_cast<unsigned char const*>(string.data()),
                                                           string.size());
                    pDecoder->Decode(text, codes);
                    nUnits += static_cast<long long>(text.size());
                }
                break;
            }
            default:
                break;
            }
        }
    }
    return nUnits;
}

void DecodeAllText(benchmark::State& state)
{
    // Fetched before the loop, which keeps generating the file out of the timing. Opening the
    // document and loading the fonts are repeated, and timed, in each iteration.
    std::string const& file = File();
    long long nUnits = 0;
    for (auto _ : state) {
        nUnits = DecodeAll(file);
        benchmark::DoNotOptimize(nUnits);
    }
    state.counters["units"] = static_cast<double>(nUnits);
    state.counters["pages"] = c_nPages;
}

void PdftotextRaw(benchmark::State& state)
{
    std::string const& file = File();
    for (auto _ : state) {
        int status = 0;
        Run("pdftotext -raw '" + file + "' /dev/null", &status);
        benchmark::DoNotOptimize(status);
    }
    state.counters["pages"] = c_nPages;
}

} // namespace

// Wall-clock time is used for both, because the processor time of pdftotext is spent in another
// process and would not show in this one's.
BENCHMARK(DecodeAllText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PdftotextRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
