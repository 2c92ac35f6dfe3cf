#include <duzuru/filters/ruvfilterjbig2.h>

#include <gtest/gtest.h>

#include <jbig2/jb2.h>

#include "ruvfiltercodec_testutil.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace codectest;
using vorlex_test::CRecordingHandler;

namespace {

constexpr TPDFErrorCode kError = 0x8A030015u;
constexpr TPDFErrorCode kWarning = 0x0A038014u;

TStreamPtr Memory(TBytes const& data)
{
    return TStreamPtr(new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size())));
}

TBytes Concat(TBytes a, TBytes const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SPage {
    int nWidth = 0, nHeight = 0;
    TBytes rows; // 1 bit per pixel, 0 black, as the filters deliver them
};

// jbig2dec's page of an embedded stream (globals first when given), inverted to 0 = black.
SPage Jbig2dec(TBytes const& stream, TBytes const& globals = TBytes())
{
    static int s_nCall = 0;
    std::string const base = TempPath("jbig2dec" + std::to_string(++s_nCall));
    std::string command = "jbig2dec -e -t pbm -o " + Quote(base + ".pbm") + " ";
    if (!globals.empty()) {
        WriteFile(base + ".glob", globals);
        command += Quote(base + ".glob") + " ";
    }
    WriteFile(base + ".jb2", stream);
    command += Quote(base + ".jb2") + " >/dev/null 2>&1";
    RunShell(command);
    TBytes const pbm = ReadFile(base + ".pbm");
    SPage page;
    std::size_t i = 2;
    auto number = [&] {
        while (i < pbm.size() && std::isspace(pbm[i]))
            ++i;
        int n = 0;
        while (i < pbm.size() && std::isdigit(pbm[i]))
            n = n * 10 + (pbm[i++] - '0');
        return n;
    };
    if (pbm.size() < 2 || pbm[0] != 'P' || pbm[1] != '4')
        return page;
    page.nWidth = number();
    page.nHeight = number();
    ++i;
    page.rows.assign(pbm.begin() + static_cast<std::ptrdiff_t>(i), pbm.end());
    for (auto& b : page.rows)
        b = static_cast<unsigned char>(~b);
    // the padding bits past the width are jbig2dec's 0, so 1 after inversion, as ours
    return page;
}

std::string SharedData()
{
    return vorlex_test::SharedTestData("jbig2");
}

TBytes Shared(std::string const& name)
{
    return ReadFile(SharedData() + "/" + name);
}

#define NEED_JBIG2DEC()                                                                                              \
    do {                                                                                                             \
        if (!HaveProgram("jbig2dec"))                                                                                \
            GTEST_SKIP() << "jbig2dec is not installed";                                                             \
    } while (0)

#define NEED_SHARED()                                                                                                \
    do {                                                                                                             \
        if (SharedData().empty())                                                                                    \
            GTEST_SKIP() << "shared JBIG2 test data not present";                                                    \
    } while (0)

// The embedded stream (format 100) of page 1 of a JBIG2 file, exported by the system's codec.
uint64_t ReadBytes(unsigned char* b, uint64_t off, uint64_t n, void* p)
{
    auto const* s = static_cast<TBytes const*>(p);
    if (off >= s->size())
        return 0;
    n = std::min<uint64_t>(n, s->size() - off);
    std::memcpy(b, s->data() + off, n);
    return n;
}
uint64_t WriteBytes(unsigned char const* d, uint64_t off, uint64_t n, void* p)
{
    auto* s = static_cast<TBytes*>(p);
    if (s->size() < off + n)
        s->resize(off + n);
    std::memcpy(s->data() + off, d, n);
    return n;
}
void* Alloc(uint64_t n, void*) { return std::malloc(n); }
JB2_Error Free(void* p, void*)
{
    std::free(p);
    return 0;
}

// Page 1 of a file as the codec puts it into a PDF (export format 20): the JBIG2Globals
// stream (empty without global segments) and the image stream.
struct SEmbedded {
    TBytes globals, page;
};
SEmbedded EmbeddedPage(TBytes const& file)
{
    JB2_Document_Handle* h = nullptr;
    SEmbedded out;
    if (JB2_Document_Start(&h, Alloc, nullptr, Free, nullptr, ReadBytes, const_cast<TBytes*>(&file), nullptr,
                           nullptr) != 0)
        return out;
    TBytes pdf;
    JB2_Document_Export_Page(h, 0, WriteBytes, &pdf, cJB2_Export_Format_PDF);
    JB2_Document_End(&h);
    std::string const text(pdf.begin(), pdf.end());
    bool const bGlobals = text.find("/JBIG2Globals 3 0 R") != std::string::npos;
    std::vector<TBytes> streams;
    for (std::size_t at = text.find("/Length"); at != std::string::npos && streams.size() < 2;
         at = text.find("/Length", at + 1)) {
        std::size_t const n = std::strtoul(text.c_str() + at + 7, nullptr, 10);
        std::size_t const data = text.find("stream\n", at) + 7;
        streams.emplace_back(pdf.begin() + static_cast<std::ptrdiff_t>(data),
                             pdf.begin() + static_cast<std::ptrdiff_t>(data + n));
    }
    if (bGlobals && streams.size() == 2) {
        out.globals = streams[0];
        out.page = streams[1];
    } else if (!bGlobals && !streams.empty()) {
        out.page = streams[0];
    }
    return out;
}

// ---- decoding -----------------------------------------------------------------------------

TEST(JBIG2DecodeFilter, GlobalsFirstThenThePageInvertedAndWrittenBack)
{
    NEED_SHARED();
    NEED_JBIG2DEC();
    TBytes const page = Shared("21.jb2"), globals = Shared("21.glob");
    SPage const ref = Jbig2dec(page, globals);
    ASSERT_GT(ref.nWidth, 0);
    RUV::CJBIG2Parameters parameters;
    parameters.m_pGlobals = Memory(globals);
    parameters.m_nGlobalsLength = 37;
    parameters.m_dXResolution = 72;
    CRecordingHandler handler;
    TStreamPtr filter(new RUV::CJBIG2DecodeFilter(Source(page), &parameters, &handler));
    ASSERT_TRUE(filter->IsValid());
    EXPECT_TRUE(handler.m_records.empty()) << handler.Dump();
    EXPECT_EQ(parameters.m_nWidth, ref.nWidth);
    EXPECT_EQ(parameters.m_nHeight, ref.nHeight);
    EXPECT_EQ(parameters.m_nGlobalsLength, 37);
    EXPECT_EQ(parameters.m_dXResolution, 72.0);
    EXPECT_NE(parameters.m_pGlobals.get(), nullptr);
    uint64_t const rowBytes = (static_cast<uint64_t>(ref.nWidth) + 7) / 8;
    EXPECT_EQ(filter->GetPreferredBufferSize(), rowBytes * (8192 / rowBytes));
    // in pieces of 7 bytes: exactly the page, then nothing
    TBytes const rows = ReadAll(filter, 7);
    EXPECT_EQ(rows.size(), rowBytes * static_cast<uint64_t>(ref.nHeight));
    EXPECT_TRUE(rows == ref.rows);
    unsigned char one;
    EXPECT_EQ(filter->Read(&one, 1), 0u);
    // reset after the end: the first row again
    ASSERT_TRUE(filter->Reset());
    EXPECT_TRUE(ReadAll(filter, 100000) == ref.rows);
}

TEST(JBIG2DecodeFilter, EmbeddedPagesEqualJbig2dec)
{
    NEED_SHARED();
    NEED_JBIG2DEC();
    int n = 0;
    for (char const* name : {"002", "003", "005", "006", "20123110001", "20123110002", "20123110003", "20123110004",
                             "20123110005"}) {
        SEmbedded const embedded = EmbeddedPage(Shared(std::string(name) + ".jb2"));
        TBytes const& stream = embedded.page;
        ASSERT_FALSE(stream.empty()) << name;
        SPage const ref = Jbig2dec(stream, embedded.globals);
        ASSERT_GT(ref.nWidth, 0) << name;
        RUV::CJBIG2Parameters parameters;
        // without globals every other page gets an empty globals stream, which is as none
        if (!embedded.globals.empty())
            parameters.m_pGlobals = Memory(embedded.globals);
        else if (n++ % 2)
            parameters.m_pGlobals = TStreamPtr(new RUV::CMemoryStream());
        CRecordingHandler handler;
        TStreamPtr filter(new RUV::CJBIG2DecodeFilter(Source(stream, 8192, 1000), &parameters, &handler));
        ASSERT_TRUE(filter->IsValid()) << name << handler.Dump();
        EXPECT_EQ(parameters.m_nWidth, ref.nWidth) << name;
        EXPECT_EQ(parameters.m_nHeight, ref.nHeight) << name;
        EXPECT_TRUE(ReadAll(filter, 4096) == ref.rows) << name;
    }
}

TEST(JBIG2DecodeFilter, DataThatIsNotJbig2IsOneReport)
{
    struct Case {
        char const* name;
        TBytes data;
    } const cases[] = {
        {"random", RandomBytes(3000, 7)},
        {"empty", TBytes()},
        {"text", Words(500, 3)},
    };
    for (auto const& c : cases) {
        RUV::CJBIG2Parameters parameters;
        parameters.m_nWidth = 17;
        CRecordingHandler handler;
        TStreamPtr filter(new RUV::CJBIG2DecodeFilter(Source(c.data), &parameters, &handler));
        EXPECT_FALSE(filter->IsValid()) << c.name;
        ASSERT_EQ(handler.m_records.size(), 1u) << c.name << handler.Dump();
        EXPECT_EQ(handler.m_records[0].code, kError);
        EXPECT_TRUE(handler.m_records[0].Has("msg"));
        EXPECT_NE(handler.m_records[0].Property("msg"), "");
        unsigned char buffer[16];
        EXPECT_EQ(filter->Read(buffer, sizeof(buffer)), 0u);
        // the parameters are written back only after success
        EXPECT_EQ(parameters.m_nWidth, 17);
        // no rows: a plain preferred size instead of a division by zero
        EXPECT_EQ(filter->GetPreferredBufferSize(), 8192u);
    }
}

// A segment header of an embedded stream: number, type, page 1, no referred-to segments.
TBytes Segment(uint32_t number, unsigned type, TBytes const& data)
{
    TBytes s;
    for (int i = 3; i >= 0; --i)
        s.push_back(static_cast<unsigned char>(number >> (8 * i)));
    s.push_back(static_cast<unsigned char>(type));
    s.push_back(0);
    s.push_back(1);
    uint32_t const n = static_cast<uint32_t>(data.size());
    for (int i = 3; i >= 0; --i)
        s.push_back(static_cast<unsigned char>(n >> (8 * i)));
    return Concat(s, data);
}

TBytes PageInfo(uint32_t w, uint32_t h)
{
    TBytes d;
    for (uint32_t v : {w, h, 0u, 0u})
        for (int i = 3; i >= 0; --i)
            d.push_back(static_cast<unsigned char>(v >> (8 * i)));
    d.push_back(0);
    d.push_back(0);
    d.push_back(0);
    return d;
}

TEST(JBIG2DecodeFilter, AFewBytesCannotClaimGigabytes)
{
    // 200000 x 200000 pixels are 5 GB of page: refused by the allocation bound
    TBytes const stream = Concat(Segment(0, 48, PageInfo(200000, 200000)), Segment(1, 49, TBytes()));
    CRecordingHandler handler;
    TStreamPtr filter(new RUV::CJBIG2DecodeFilter(Source(stream), nullptr, &handler));
    EXPECT_FALSE(filter->IsValid());
    ASSERT_EQ(handler.m_records.size(), 1u) << handler.Dump();
    EXPECT_EQ(handler.m_records[0].code, kError);
    // jbig2dec's own fatal text, kept by the callback, is what the report carries
    std::string const msg = handler.m_records[0].Property("msg");
    for (char const* szStep : {"couldn't allocate JBIG2 context", "couldn't process the data input",
                               "couldn't complete the page", "couldn't retrieve the completed image", "fatal error"})
        EXPECT_NE(msg, szStep);
    // a page of ordinary size declared the same way decodes (all white)
    TBytes const small = Concat(Segment(0, 48, PageInfo(1000, 30)), Segment(1, 49, TBytes()));
    CRecordingHandler quiet;
    TStreamPtr ok(new RUV::CJBIG2DecodeFilter(Source(small), nullptr, &quiet));
    ASSERT_TRUE(ok->IsValid()) << quiet.Dump();
    EXPECT_EQ(ok->GetPreferredBufferSize(), 125u * 30u);
    TBytes const rows = ReadAll(ok);
    EXPECT_EQ(rows, TBytes(125 * 30, 0xFF));
}

// A symbol dictionary coded with the arithmetic coder (template 0, nominal AT pixels) with
// the given symbol counts and coded bytes.
TBytes SymbolDictionary(uint32_t nExported, uint32_t nNew, TBytes const& coded)
{
    TBytes d = {0, 0, 3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE};
    for (uint32_t v : {nExported, nNew})
        for (int i = 3; i >= 0; --i)
            d.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return Concat(d, coded);
}

TEST(JBIG2DecodeFilter, SymbolBitmapsAreBoundedByTheCodedBytes)
{
    // A few coded bytes whose heights and widths, read past their end, come to bitmaps of
    // megabytes, which jbig2dec would decode pixel by pixel; without a page or region that
    // declares them, only what the bytes justify may be held.
    struct Case {
        char const* name;
        TBytes stream;
        uint64_t nRefusedBelow; // the bitmap refused, when the ones before it filled the room
    } const cases[] = {
        {"tall", Segment(0, 0,
                         SymbolDictionary(100, 100,
                                          {0x0A, 0x16, 0x08, 0x17, 0x38, 0x90, 0x10, 0x77, 0x7D, 0xD8, 0x30, 0xD9,
                                           0x13, 0x47, 0x3D})),
         uint64_t(512) << 10},
        {"wide", Segment(0, 0,
                         SymbolDictionary(2, 100,
                                          {0x6B, 0x87, 0xAA, 0x76, 0xD2, 0xEA, 0xE8, 0xEA, 0xE2, 0x92, 0x81, 0x4C,
                                           0xE2, 0x97, 0xEA, 0x61})),
         0},
    };
    for (auto const& c : cases) {
        auto const t0 = std::chrono::steady_clock::now();
        CRecordingHandler handler;
        TStreamPtr filter(new RUV::CJBIG2DecodeFilter(Source(c.stream), nullptr, &handler));
        EXPECT_FALSE(filter->IsValid()) << c.name;
        ASSERT_EQ(handler.m_records.size(), 1u) << c.name << handler.Dump();
        EXPECT_EQ(handler.m_records[0].code, kError) << c.name;
        // jbig2dec runs out of the room the bytes justify (about 1.4 MiB here) on a symbol
        // bitmap; with the 8 MiB a stream without declared sizes once had, the collective
        // bitmap grows to 634 KB before it is refused
        std::string const msg = handler.m_records[0].Property("msg");
        unsigned long nStride = 0, nHeight = 0;
        ASSERT_EQ(std::sscanf(msg.c_str(), "failed to allocate image data buffer (stride=%lu, height=%lu)", &nStride,
                              &nHeight),
                  2)
            << c.name << ": " << msg;
        if (c.nRefusedBelow) {
            EXPECT_LT(uint64_t(nStride) * nHeight, c.nRefusedBelow) << c.name;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - t0, vorlex_test::kRunawayBound) << c.name;
    }
    // a page and a region over it declared in the headers keep their room: a region of
    // 4000 x 4000 over a page of that size, more than the page and the reserve hold
    TBytes region = PageInfo(4000, 4000);
    region.resize(17);
    region.push_back(8);
    for (unsigned char b : {3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE, 0x7F, 0xFF, 0xFF, 0xAC})
        region.push_back(b);
    TBytes const page = Concat(Concat(Segment(0, 48, PageInfo(4000, 4000)), Segment(1, 38, region)),
                               Segment(2, 49, TBytes()));
    CRecordingHandler quiet;
    TStreamPtr ok(new RUV::CJBIG2DecodeFilter(Source(page), nullptr, &quiet));
    ASSERT_TRUE(ok->IsValid()) << quiet.Dump();
    EXPECT_EQ(ReadAll(ok).size(), 500u * 4000u);
}

// A text region of the given size referring to segment 1, coded with the arithmetic coder
// (no refinement, transposed, a negative offset), declaring nInstances symbol instances
// over the coded bytes.
TBytes TextRegion(uint32_t number, uint32_t w, uint32_t h, uint32_t nInstances, TBytes const& coded)
{
    TBytes d = PageInfo(w, h);
    d.resize(17);
    d.push_back(0x70);
    d.push_back(0x70);
    for (int i = 3; i >= 0; --i)
        d.push_back(static_cast<unsigned char>(nInstances >> (8 * i)));
    d = Concat(d, coded);
    TBytes s = Segment(number, 6, d);
    // one referred-to segment, number 1
    s[5] = 0x20;
    s.insert(s.begin() + 6, 1);
    return s;
}

TEST(JBIG2DecodeFilter, DeclaredCountsTheCodedBytesCannotHoldAreRefused)
{
    // jbig2dec would decode a few bytes as thousands of millions of symbol instances, one
    // warning each, for minutes; a count far past what the bytes can code is refused at once,
    // while one within the bound is decoded as before (past the end of the bytes, quickly)
    TBytes const coded(8, 0xFF);
    TBytes const symbols = {0x4F, 0xEA, 0x40, 0xB1, 0xAA, 0xEE, 0x0B, 0x53, 0xAA, 0xFA, 0x95,
                            0xEE, 0x35, 0xD7, 0x0B, 0xD4, 0xFF, 0x5C, 0xE7, 0xFF, 0xAC};
    TBytes const page = Segment(0, 48, PageInfo(60, 20));
    TBytes const dictionary = Segment(1, 0, SymbolDictionary(4, 4, symbols));
    auto stream = [&](uint32_t nInstances) {
        return Concat(Concat(page, dictionary), TextRegion(2, 60, 20, nInstances, coded));
    };
    char const* const szInstances = "a text region declares more symbol instances than its data can hold";
    char const* const szSymbols = "a symbol dictionary declares more symbols than its data can hold";
    TBytes const full = stream(0x70707070);
    // the page, the dictionary, the region's header (12 bytes) and fields up to its count
    size_t const nBeforeCount = page.size() + dictionary.size() + 12 + 19;
    // the most the 8 coded bytes may declare: 4096 and 256 a byte
    uint32_t const nMost = 4096 + 256 * 8;
    struct Case {
        char const* name;
        TBytes globals, data;
        char const* szRefused; // null: left to jbig2dec
        bool bPage;            // when left to jbig2dec, whether it gives the page
    } const cases[] = {
        {"instances", {}, full, szInstances, false},
        {"one past the most", {}, stream(nMost + 1), szInstances, false},
        {"the most", {}, stream(nMost), nullptr, true},
        {"symbols", {}, Concat(page, Segment(1, 0, SymbolDictionary(4, 0x10000000, symbols))), szSymbols, false},
        {"symbols in the globals", Segment(1, 0, SymbolDictionary(4, 0x10000000, symbols)),
         Concat(page, Segment(2, 49, TBytes())), szSymbols, false},
        // a header cut short before its count is jbig2dec's to judge
        {"cut short", {}, TBytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(nBeforeCount)), nullptr,
         true},
    };
    for (auto const& c : cases) {
        auto const t0 = std::chrono::steady_clock::now();
        RUV::CJBIG2Parameters parameters;
        if (!c.globals.empty())
            parameters.m_pGlobals = Memory(c.globals);
        CRecordingHandler handler;
        TStreamPtr filter(new RUV::CJBIG2DecodeFilter(Source(c.data), &parameters, &handler));
        if (c.szRefused) {
            EXPECT_FALSE(filter->IsValid()) << c.name;
            ASSERT_EQ(handler.m_records.size(), 1u) << c.name << handler.Dump();
            EXPECT_EQ(handler.m_records[0].code, kError) << c.name;
            EXPECT_EQ(handler.m_records[0].Property("msg"), c.szRefused) << c.name;
            EXPECT_EQ(parameters.m_nWidth, 0) << c.name;
        } else {
            EXPECT_EQ(filter->IsValid(), c.bPage) << c.name << handler.Dump();
            for (auto const& r : handler.m_records)
                EXPECT_TRUE(r.Property("msg") != szInstances && r.Property("msg") != szSymbols) << c.name;
            if (c.bPage) {
                EXPECT_EQ(parameters.m_nWidth, 60) << c.name;
                EXPECT_EQ(ReadAll(filter).size(), 8u * 20u) << c.name;
            }
        }
        EXPECT_LT(std::chrono::steady_clock::now() - t0, vorlex_test::kRunawayBound) << c.name;
    }
}

// ---- encoding -----------------------------------------------------------------------------

// Rows of text-like blobs, 0 = black.
TBytes Rows(int w, int h, unsigned seed)
{
    uint64_t const rb = (static_cast<uint64_t>(w) + 7) / 8;
    TBytes rows(rb * static_cast<uint64_t>(h), 0xFF);
    unsigned s = seed;
    for (int y0 = 2; y0 + 10 < h; y0 += 13)
        for (int x0 = 2; x0 + 8 < w; x0 += 10) {
            s = s * 1103515245u + 12345u;
            if ((s >> 16) % 4 == 0)
                continue;
            unsigned const shape = (s >> 20) % 3;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 7; ++x)
                    if (x == 0 || y == 0 || (shape == 1 && x == y % 7) || (shape == 2 && y == 4))
                        rows[static_cast<uint64_t>(y0 + y) * rb + static_cast<uint64_t>(x0 + x) / 8] &=
                            static_cast<unsigned char>(~(0x80 >> ((x0 + x) % 8)));
        }
    // the padding bits past the width come back as 1 (white)
    if (w % 8)
        for (int y = 0; y < h; ++y)
            rows[static_cast<uint64_t>(y) * rb + rb - 1] |= static_cast<unsigned char>(0xFF >> (w % 8));
    return rows;
}

TBytes Encode(TBytes const& rows, RUV::CJBIG2Parameters const* pParameters, RUV::IErrorContext* pContext,
              TBytes const& prefix = TBytes())
{
    RUV::CObjectPtr<RUV::CMemoryStream> target(new RUV::CMemoryStream());
    if (!prefix.empty())
        target->Write(prefix.data(), prefix.size());
    {
        TStreamPtr filter(new RUV::CJBIG2EncodeFilter(target.get(), pParameters, pContext));
        if (!rows.empty()) {
            EXPECT_EQ(filter->Write(rows.data(), rows.size()), rows.size());
        }
    }
    target->Seek(0);
    return ReadAll(target.get());
}

TEST(JBIG2EncodeFilter, RowsComeBackExactly)
{
    for (int w : {1000, 1001, 37}) {
        int const h = 60;
        TBytes const rows = Rows(w, h, static_cast<unsigned>(w));
        RUV::CJBIG2Parameters parameters;
        parameters.m_nWidth = w;
        parameters.m_nHeight = h;
        CRecordingHandler handler;
        TBytes const stream = Encode(rows, &parameters, &handler);
        EXPECT_TRUE(handler.m_records.empty()) << handler.Dump();
        ASSERT_FALSE(stream.empty()) << w;
        // the filter's own decoder
        RUV::CJBIG2Parameters back;
        TStreamPtr decoder(new RUV::CJBIG2DecodeFilter(Source(stream), &back, &handler));
        ASSERT_TRUE(decoder->IsValid()) << w;
        EXPECT_EQ(back.m_nWidth, w);
        EXPECT_EQ(back.m_nHeight, h);
        EXPECT_TRUE(ReadAll(decoder) == rows) << w;
        if (HaveProgram("jbig2dec")) {
            SPage const ref = Jbig2dec(stream);
            EXPECT_EQ(ref.nWidth, w);
            EXPECT_TRUE(ref.rows == rows) << w;
        }
        // 300 dpi became 11811 pixels per metre
        JB2_Document_Handle* h2 = nullptr;
        ASSERT_EQ(JB2_Document_Start(&h2, Alloc, nullptr, Free, nullptr, ReadBytes, const_cast<TBytes*>(&stream),
                                     nullptr, nullptr),
                  0);
        uint64_t v = 0;
        EXPECT_EQ(JB2_Document_Get_Property(h2, cJB2_Prop_X_Resolution, &v), 0);
        EXPECT_EQ(v, 11811u);
        EXPECT_EQ(JB2_Document_Get_Property(h2, cJB2_Prop_Y_Resolution, &v), 0);
        EXPECT_EQ(v, 11811u);
        JB2_Document_End(&h2);
    }
}

TEST(JBIG2EncodeFilter, WholeRowsOnlyAndOutputAtTheTargetPosition)
{
    int const w = 100, h = 4;
    TBytes const rows = Rows(w, h, 5);
    RUV::CJBIG2Parameters parameters;
    parameters.m_nWidth = w;
    parameters.m_nHeight = h;
    RUV::CObjectPtr<RUV::CMemoryStream> target(new RUV::CMemoryStream());
    TBytes const prefix = {'a', 'b', 'c'};
    target->Write(prefix.data(), prefix.size());
    CRecordingHandler handler;
    {
        TStreamPtr filter(new RUV::CJBIG2EncodeFilter(target.get(), &parameters, &handler));
        ASSERT_TRUE(filter->IsValid());
        EXPECT_EQ(filter->GetPreferredBufferSize(), 13u * 4u);
        // 2.5 rows: two taken
        EXPECT_EQ(filter->Write(rows.data(), 13 * 2 + 6), 26u);
        EXPECT_EQ(filter->Write(rows.data() + 26, 26), 26u);
        // nothing reaches the target before the filter goes
        EXPECT_EQ(target->GetLength(), 3);
    }
    target->Seek(0);
    TBytes const all = ReadAll(target.get());
    ASSERT_GT(all.size(), 3u);
    EXPECT_TRUE(TBytes(all.begin(), all.begin() + 3) == prefix);
    TBytes const stream(all.begin() + 3, all.end());
    TStreamPtr decoder(new RUV::CJBIG2DecodeFilter(Source(stream), nullptr, &handler));
    EXPECT_TRUE(ReadAll(decoder) == rows);
    EXPECT_TRUE(handler.m_records.empty()) << handler.Dump();
}

TEST(JBIG2EncodeFilter, NoWidthIsAnInvalidFilter)
{
    for (int w : {0, -5}) {
        RUV::CJBIG2Parameters parameters;
        parameters.m_nWidth = w;
        parameters.m_nHeight = 10;
        CRecordingHandler handler;
        RUV::CObjectPtr<RUV::CMemoryStream> target(new RUV::CMemoryStream());
        {
            TStreamPtr filter(new RUV::CJBIG2EncodeFilter(target.get(), &parameters, &handler));
            EXPECT_FALSE(filter->IsValid());
            EXPECT_EQ(filter->GetPreferredBufferSize(), 8192u);
            unsigned char row[4] = {};
            EXPECT_EQ(filter->Write(row, 4), 0u);
        }
        EXPECT_EQ(target->GetLength(), 0);
    }
    // without parameters too
    RUV::CObjectPtr<RUV::CMemoryStream> target(new RUV::CMemoryStream());
    TStreamPtr filter(new RUV::CJBIG2EncodeFilter(target.get(), nullptr, nullptr));
    EXPECT_FALSE(filter->IsValid());
}

TEST(JBIG2EncodeFilter, CodecLinesBecomeReportsOneEach)
{
    // no rows: the codec reports that compression did not finish, in two lines, and writes
    // nothing
    RUV::CJBIG2Parameters parameters;
    parameters.m_nWidth = 20;
    parameters.m_nHeight = 10;
    CRecordingHandler handler;
    TBytes const out = Encode(TBytes(), &parameters, &handler);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(handler.m_records.size(), 2u) << handler.Dump();
    std::string text;
    for (auto const& r : handler.m_records) {
        EXPECT_EQ(r.code, kError);
        text += r.Property("msg") + " ";
    }
    EXPECT_EQ(text, "Unable to create document handle : Compression has not yet finished! ");
    // a negative height is refused by the codec, which says so, and nothing is written
    RUV::CJBIG2Parameters negative;
    negative.m_nWidth = 8;
    negative.m_nHeight = -3;
    CRecordingHandler refused;
    RUV::CObjectPtr<RUV::CMemoryStream> target(new RUV::CMemoryStream());
    {
        TStreamPtr filter(new RUV::CJBIG2EncodeFilter(target.get(), &negative, &refused));
        unsigned char const row = 0x0F;
        EXPECT_EQ(filter->Write(&row, 1), 0u);
    }
    EXPECT_EQ(target->GetLength(), 0);
    ASSERT_FALSE(refused.m_records.empty());
    EXPECT_EQ(refused.m_records[0].Property("msg"), "Height must be larger than 0!");
    // a resolution of 0 draws warnings
    RUV::CJBIG2Parameters zero;
    zero.m_nWidth = 8;
    zero.m_nHeight = 1;
    zero.m_dXResolution = 0;
    CRecordingHandler warned;
    TBytes const one = Encode(TBytes{0x0F}, &zero, &warned);
    EXPECT_FALSE(one.empty());
    // the setter refuses 0, so the first row warns
    ASSERT_EQ(warned.m_records.size(), 2u) << warned.Dump();
    EXPECT_EQ(warned.m_records[0].code, kError);
    EXPECT_EQ(warned.m_records[0].Property("msg"), "X Resolution must be larger than 0!");
    EXPECT_EQ(warned.m_records[1].code, kWarning);
    EXPECT_EQ(warned.m_records[1].Property("msg"), "X Resolution is set to 0 dpm!");
}

} // namespace
