// One-page documents that show TeX's sized math glyphs (integraldisplay, integraltext,
// summationdisplay, parenleftBig, radicalbig, ...) in a math extension font: named by a
// Differences array without a font program (CMEX10), named over Latin Modern's embedded
// program (lmex10.pfb of the Debian package lmodern), or by that program's own codes.
#pragma once

#include "document/pdfdoc_testutil.h"

#include <cstdio>
#include <string>
#include <vector>

namespace texmathtest {

inline constexpr char const* c_szLmex10 = "/usr/share/texmf/fonts/type1/public/lm/lmex10.pfb";

// The segments of a PFB file (clear text, binary, trailer) joined, with their lengths;
// empty when the file cannot be read.
inline std::string ReadPfb(char const* szPath, size_t lengths[3])
{
    std::string data;
    if (FILE* f = std::fopen(szPath, "rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            data.append(buffer, n);
        std::fclose(f);
    }
    std::string out;
    size_t i = 0;
    for (int k = 0; k < 3 && i + 6 <= data.size() && static_cast<unsigned char>(data[i]) == 0x80; ++k) {
        size_t const n = static_cast<size_t>(static_cast<unsigned char>(data[i + 2])) |
                         static_cast<size_t>(static_cast<unsigned char>(data[i + 3])) << 8 |
                         static_cast<size_t>(static_cast<unsigned char>(data[i + 4])) << 16 |
                         static_cast<size_t>(static_cast<unsigned char>(data[i + 5])) << 24;
        if (i + 6 + n > data.size())
            return std::string();
        out.append(data, i + 6, n);
        lengths[k] = n;
        i += 6 + n;
    }
    return out;
}

enum EKind {
    eNamedNotEmbedded, // CMEX10 by name: TeX's codes, a Differences array, no program
    eNamedEmbedded,    // TeX's codes named over Latin Modern's program
    eOwnCodesEmbedded, // Latin Modern's own codes (integraldisplay at 218), no Encoding
};

struct CTeXMathDocument {
    std::string pdf;      // empty when the program is needed and missing
    std::string expected; // the page's text, UTF-8
};

inline std::string TeXMathStream(std::string const& dict, std::string const& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Objects: 1 catalog, 2 pages, 3 page, 4 the font F1, 5 the content, 6 the descriptor and 7
// the program (when embedded).
inline CTeXMathDocument TeXMathDocument(EKind kind)
{
    std::string widths;
    for (int i = 0; i < 256; ++i)
        widths += " 500";
    std::string const head = "<< /Type /Font /Subtype /Type1 /FirstChar 0 /LastChar 255 /Widths [" + widths + "] ";
    // TeX's codes as pdfTeX writes them: integraldisplay, integraltext, summationdisplay,
    // parenleftBig, radicalbig, contintegraltext, vextendsingle, bracehtipdownleft.
    std::string const differences = "/Encoding << /Type /Encoding /Differences [12 /vextendsingle 16 /parenleftBig "
                                    "73 /contintegraltext 82 /integraltext 88 /summationdisplay 90 /integraldisplay "
                                    "112 /radicalbig 122 /bracehtipdownleft] >> ";
    std::string const texCodes = "BT /F1 12 Tf 72 700 Td (ZRX\\020pI\\014z) Tj ET";
    CTeXMathDocument out;
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
    };
    if (kind == eNamedNotEmbedded) {
        objects.push_back(head + "/BaseFont /CMEX10 " + differences + ">>");
        objects.push_back(TeXMathStream("", texCodes));
        out.expected = "\u222B\u222B\u2211(\u221A\u222E\u2223\u256D";
        out.pdf = pdfdoctest::MakePdf(objects);
        return out;
    }
    size_t lengths[3] = {};
    std::string const program = ReadPfb(c_szLmex10, lengths);
    if (program.empty())
        return out;
    if (kind == eNamedEmbedded) {
        objects.push_back(head + "/BaseFont /LMMathExtension10-Regular " + differences + "/FontDescriptor 6 0 R >>");
        objects.push_back(TeXMathStream("", texCodes));
        out.expected = "\u222B\u222B\u2211(\u221A\u222E\u2223\u256D";
    } else {
        objects.push_back(head + "/BaseFont /LMMathExtension10-Regular /FontDescriptor 6 0 R >>");
        objects.push_back(TeXMathStream("", "BT /F1 12 Tf 72 700 Td (\\332s\\3301\\360) Tj ET"));
        out.expected = "\u222B\u222B\u2211(\u221A";
    }
    objects.push_back("<< /Type /FontDescriptor /FontName /LMMathExtension10-Regular /Flags 4 "
                      "/FontBBox [-24 -2960 1454 772] /ItalicAngle 0 /Ascent 40 /Descent -600 /CapHeight 40 "
                      "/StemV 40 /FontFile 7 0 R >>");
    objects.push_back(TeXMathStream("/Length1 " + std::to_string(lengths[0]) + " /Length2 " +
                                        std::to_string(lengths[1]) + " /Length3 " + std::to_string(lengths[2]),
                                    program));
    out.pdf = pdfdoctest::MakePdf(objects);
    return out;
}

} // namespace texmathtest
