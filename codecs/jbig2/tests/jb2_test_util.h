// Helpers of the JBIG2 codec tests: documents over memory, pages as PBM images, the fixture
// writer and the peers.
#pragma once

#include "jbig2/jb2.h"
#include "vorlex_test_tools.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace jb2test {

struct Page {
    uint64_t width = 0, height = 0;
    std::string rows; // packed rows, (width + 7) / 8 bytes each
    bool operator==(Page const& o) const { return width == o.width && height == o.height && rows == o.rows; }
};

struct Messages {
    std::vector<std::pair<uint64_t, std::string>> lines;
    bool Has(std::string const& text) const
    {
        for (auto const& l : lines)
            if (l.second == text)
                return true;
        return false;
    }
};

// Refuses what no test page needs, as a caller's allocator may.
inline void* Alloc(uint64_t n, void*) { return n > (1ull << 30) ? nullptr : std::malloc(n); }
inline JB2_Error Free(void* p, void*)
{
    std::free(p);
    return 0;
}
inline uint64_t ReadMem(unsigned char* b, uint64_t off, uint64_t n, void* p)
{
    auto const* s = static_cast<std::string const*>(p);
    if (off >= s->size())
        return 0;
    if (n > s->size() - off)
        n = s->size() - off;
    std::memcpy(b, s->data() + off, n);
    return n;
}
inline uint64_t WriteMem(unsigned char const* d, uint64_t off, uint64_t n, void* p)
{
    auto* s = static_cast<std::string*>(p);
    if (s->size() < off + n)
        s->resize(off + n);
    std::memcpy(&(*s)[off], d, n);
    return n;
}
inline void Collect(char const* text, uint64_t level, void* p)
{
    static_cast<Messages*>(p)->lines.emplace_back(level, text);
}
inline JB2_Error Row(unsigned char const* row, uint64_t, uint64_t w, uint64_t, void* p)
{
    static_cast<Page*>(p)->rows.append(reinterpret_cast<char const*>(row), (w + 7) / 8);
    return 0;
}

// A document over bytes held by the caller (they must outlive it).
struct Document {
    JB2_Document_Handle* h = nullptr;
    JB2_Error start = 0;
    Messages msg;
    explicit Document(std::string const& bytes) { start = JB2_Document_Start(&h, Alloc, nullptr, Free, nullptr, ReadMem, const_cast<std::string*>(&bytes), Collect, &msg); }
    ~Document()
    {
        if (h)
            JB2_Document_End(&h);
    }
    uint64_t Prop(uint64_t key)
    {
        uint64_t v = 0;
        JB2_Document_Get_Property(h, key, &v);
        return v;
    }
    JB2_Error Decode(uint64_t page, Page* out, uint64_t l = 0, uint64_t r = 0, uint64_t t = 0, uint64_t b = 0)
    {
        *out = Page();
        JB2_Error e = JB2_Document_Set_Page(h, page);
        if (e)
            return e;
        out->width = r ? r - l : Prop(cJB2_Prop_Width);
        out->height = b ? b - t : Prop(cJB2_Prop_Height);
        return JB2_Document_Decompress_Page(h, 1, 1, Row, out, l, r, t, b);
    }
    std::vector<Page> All()
    {
        std::vector<Page> pages;
        for (uint64_t p = 0; p < Prop(cJB2_Prop_Number_Of_Pages); ++p) {
            Page page;
            if (Decode(p, &page))
                break;
            pages.push_back(page);
        }
        return pages;
    }
};

// The PBM images one after another, as jbig2dec writes them.
inline std::vector<Page> ParsePBMs(std::string const& data)
{
    std::vector<Page> out;
    size_t i = 0;
    while (i + 2 < data.size() && data.compare(i, 2, "P4") == 0) {
        i += 2;
        uint64_t v[2];
        for (auto& x : v) {
            while (i < data.size() && std::isspace(static_cast<unsigned char>(data[i])))
                ++i;
            x = 0;
            while (i < data.size() && std::isdigit(static_cast<unsigned char>(data[i])))
                x = x * 10 + static_cast<uint64_t>(data[i++] - '0');
        }
        ++i;
        Page p;
        p.width = v[0];
        p.height = v[1];
        size_t const n = static_cast<size_t>((p.width + 7) / 8 * p.height);
        p.rows = data.substr(i, n);
        // the bits past the width are padding: clear them, as the codec delivers them
        uint64_t const rb = (p.width + 7) / 8;
        if (p.width % 8)
            for (uint64_t y = 0; y < p.height && (y + 1) * rb <= p.rows.size(); ++y)
                p.rows[y * rb + rb - 1] = static_cast<char>(p.rows[y * rb + rb - 1] & (0xFF << (8 - p.width % 8)));
        i += n;
        out.push_back(p);
    }
    return out;
}

inline std::string Fixtures() { return vorlex_test::SourceDir() + "/jbig2_fixtures.py"; }

// Writes a fixture case; empty on failure.
inline std::string Fixture(std::string const& name, std::string const& dir)
{
    std::string const path = dir + "/" + name + ".jb2";
    int status = 0;
    vorlex_test::RunCommand(vorlex_test::Python() + " " + vorlex_test::ShellQuote(Fixtures()) + " " + name + " " +
                                vorlex_test::ShellQuote(path),
                            &status);
    return status == 0 ? vorlex_test::ReadFile(path) : std::string();
}

// jbig2dec's pages of a file (embedded: with the globals first when given).
inline std::vector<Page> Jbig2dec(std::string const& path, std::string const& globals = std::string(), bool embedded = false)
{
    std::string const out = path + ".jbig2dec.pbm";
    std::string cmd = "jbig2dec -t pbm -o " + vorlex_test::ShellQuote(out) + (embedded ? " -e " : " ");
    if (!globals.empty())
        cmd += vorlex_test::ShellQuote(globals) + " ";
    cmd += vorlex_test::ShellQuote(path) + " >/dev/null 2>&1";
    vorlex_test::RunCommand(cmd);
    return ParsePBMs(vorlex_test::ReadFile(out));
}

} // namespace jb2test
