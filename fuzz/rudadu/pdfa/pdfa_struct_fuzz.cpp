// The validator's structure checks over arbitrary bytes: the input holds, split at each
// "\n%%\n", the body of object 6 (the structure tree root of a PDF/A-2a shell), the body
// of object 7 (an element, a RoleMap, a parent tree or anything the root names) and the
// content of the page and of a form (both marked content with MCIDs and ActualText);
// missing parts take a sound tagged document's. The page has StructParents 0, the form
// StructParents 2, an annotation StructParent 1, and the page's resources name object 7
// as a property list. Whatever the bytes, Validate ends and the verdict agrees with what
// was recorded. The first part is also read as a language tag under both grammars: the
// prefix kept of a tag that does not parse is itself a tag (or empty), and a tag of at
// most 64 subtags is its own prefix.
#include "pdfa_fuzzshell.h"

#include <libxmp/xmplangtag.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace PDF;

std::string Shell(std::vector<std::string> const& parts)
{
    std::string const root =
        parts.size() > 0 ? parts[0]
                         : "<< /Type /StructTreeRoot /K [7 0 R] /ParentTree 10 0 R /RoleMap << /Chapter /Sect >> >>";
    std::string const element = parts.size() > 1 ? parts[1]
                                                 : "<< /Type /StructElem /S /Chapter /P 6 0 R /Pg 3 0 R "
                                                   "/K [0 << /Type /OBJR /Obj 8 0 R >> << /Type /MCR /MCID 0 "
                                                   "/Stm 9 0 R >>] /ActualText (x) >>";
    std::string const content =
        parts.size() > 2 ? parts[2]
                         : "/P <</MCID 0>> BDC /Span <</ActualText (a)>> BDC BT /F1 9 Tf (AB) Tj ET EMC EMC "
                           "/Artifact <</MCID 1>> BDC EMC /X /P7 BDC EMC /X /P7 DP q /Fm Do Q";
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> /Lang (en) >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R /Contents 4 0 R /StructParents 0 "
        "/Annots [8 0 R] >>",
        pdffuzz::Stream("", content),
        "<< /Font << /F1 11 0 R >> /Properties << /P7 7 0 R >> /XObject << /Fm 9 0 R >> >>",
        root,
        element,
        "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /F 4 /StructParent 1 /Contents (l) >>",
        pdffuzz::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /StructParents 2 /Resources 5 0 R",
                        parts.size() > 2 ? parts[2] : "/P <</MCID 0>> BDC EMC"),
        "<< /Nums [0 [7 0 R 7 0 R] 1 7 0 R 2 [7 0 R]] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    return pdfafuzz::MakeShell(objects, "%PDF-1.7\n");
}

void Validate(std::string const& bytes, TPDFCompliance compliance, bool bStrict)
{
    pdfafuzz::ValidateChecked(
        bytes, compliance,
        [&](CValidator& validator) {
            validator.m_bStrictMode = bStrict;
            validator.SetPrepareToConvert(bStrict);
        },
        [](CValidator& validator, bool) {
            // The type map holds verdicts 1 and 2 only.
            RUV::CPtrMap<char*, long> types;
            validator.GetStructTypes(types);
            for (int i = types.GetBegin(); i != types.GetEnd(); i = types.GetNext(i))
                pdffuzz::Check(types.GetValue(i) == 1 || types.GetValue(i) == 2);
        });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::string const input(reinterpret_cast<char const*>(data), size);
    std::vector<std::string> parts;
    for (std::size_t from = 0; parts.size() < 3;) {
        std::size_t const split = input.find("\n%%\n", from);
        parts.push_back(input.substr(from, split == std::string::npos ? std::string::npos : split - from));
        if (split == std::string::npos)
            break;
        from = split + 4;
    }
    if (size == 0)
        parts.clear();
    std::string const tag = parts.empty() ? std::string() : parts[0];
    for (XMP::TLanguageTagRules const rules : {XMP::TLanguageTagRules::eRFC3066, XMP::TLanguageTagRules::eBCP47}) {
        bool const bTag = XMP::IsLanguageTag(tag, rules);
        std::string const prefix = XMP::LanguageTagPrefix(tag, rules);
        pdffuzz::Check(prefix.empty() || XMP::IsLanguageTag(prefix, rules));
        pdffuzz::Check(prefix.size() <= tag.size() && tag.compare(0, prefix.size(), prefix) == 0);
        // A tag of at most 64 subtags is its own prefix.
        if (bTag && !tag.empty() && std::count(tag.begin(), tag.end(), '-') < 64)
            pdffuzz::Check(prefix == tag);
    }
    std::string const bytes = Shell(parts);
    Validate(bytes, ePDFA2a, false);
    Validate(bytes, ePDFA2a, true);
    Validate(bytes, ePDFA1a, true);
    return 0;
}
