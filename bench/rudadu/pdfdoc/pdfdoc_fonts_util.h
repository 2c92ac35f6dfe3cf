// What pdfdoc_fonts_bench and pdfdocfontscheck share: all text of a file decoded through
// the content extractor's text fragments, their font wrappers and libdoc's
// CToUnicodeDecoder (one decoder per wrapper), and the copy of a file with its text
// through DOC::CDriver into a new document.
#pragma once

#include <rudadu/pdfdoc/pdfdocdocument.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <libdoc/doccontent.h>
#include <libdoc/docdriver.h>
#include <libdoc/docgraphics.h>
#include <libdoc/doctexthelper.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>

namespace pdfdocbench {

// Running totals that DecodeAllText adds to as it walks pages, fragments and strings. The zero
// defaults matter because the walk only increments these fields and never resets them, so a reused
// object carries on from its old totals; nWrappers alone is assigned, at the end.
struct STextCounts {
    long long nPages = 0;
    long long nFragments = 0;
    long long nCodes = 0;
    // UTF-16 units decoded.
    long long nUnits = 0;
    // Distinct font wrappers the fragments carried.
    long long nWrappers = 0;
};

// Appends the units as UTF-8.
inline void AppendUtf8(std::string& out, RUV::CBasicString<unsigned short> const& text)
{
    for (uint64_t i = 0; i < text.size(); ++i) {
        unsigned c = text[i];
        // A high surrogate is combined with the unit after it, and the length test keeps that read
        // inside the text. For D83D DE00 the sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and
        // the extra increment stops the second unit from being encoded again.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        // The code point's size picks one to four bytes, with six bits in each byte after the
        // first. 0xE9 becomes C3 A9, 0x20AC becomes E2 82 AC and 0x1F600 becomes F0 9F 98 80.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

// Decodes every text fragment of every page; with pText, the text of each page after a
// line "page N". False when the file does not open.
inline bool DecodeAllText(RUV::IErrorContext* pContext, char const* szPath, STextCounts& counts,
                          std::string* pText = nullptr)
{
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pInput(
        new RUV::CFileStream(szPath, RUV::CFileStream::eRead));
    // Declared outside the try block because the document is used long after it. Open can report
    // failure by throwing or by returning null, and both end in false with the counts untouched.
    RUV::CObjectPtr<PDFDOC::CDocument> pDocument;
    try {
        pDocument = PDFDOC::CDocument::Open(pInput.get(), PDF::CTextString(), pContext, false);
    } catch (RUV::CError const&) {
        return false;
    }
    if (!pDocument)
        return false;
    // Keyed by the wrapper, which the decoder's entry keeps alive.
    std::unordered_map<DOC::IFont*, std::pair<RUV::CObjectPtr<DOC::IFont>, std::unique_ptr<DOC::CToUnicodeDecoder>>>
        decoders;
    RUV::CBasicString<unsigned short> text;
    DOC::IDocument& document = *pDocument;
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IPage>>> const pPages = document.GetPageExtractor(pContext);
    for (RUV::CObjectPtr<DOC::IPage> pPage = pPages->GetNext(); pPage; pPage = pPages->GetNext()) {
        ++counts.nPages;
        if (pText)
            *pText += "page " + std::to_string(counts.nPages) + "\n";
        RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> const pContent = pPage->GetContentExtractor(pContext);
        if (!pContent)
            continue;
        // An operator of type eNone marks the end of the page's content.
        for (DOC::COperator op = pContent->GetNext(); op.m_iType != DOC::COperator::eNone; op = pContent->GetNext()) {
            DOC::CPaintTextParams const* pParams = op.GetTextParams();
            if (!pParams)
                continue;
            for (DOC::CTextFragmentParams const* pFragment : pParams->m_Fragments) {
                ++counts.nFragments;
                DOC::IFont* const pFont = pFragment->m_pFont.get();
                // One decoder serves a wrapper across all pages, so its font is loaded once. The
                // raw pointer is a reliable key only while the entry holds its reference: a freed
                // wrapper's address could be reused by another font, which would then get the
                // wrong decoder and be missed in the count.
                auto it = decoders.find(pFont);
                if (it == decoders.end()) {
                    auto pDecoder = std::make_unique<DOC::CToUnicodeDecoder>();
                    // Fragments without a font share the entry under the null key, whose decoder
                    // has no font loaded.
                    if (pFont)
                        pDecoder->LoadFont(pFont, 0, pContext);
                    it = decoders
                             .emplace(pFont, std::make_pair(RUV::CObjectPtr<DOC::IFont>(pFont), std::move(pDecoder)))
                             .first;
                }
                DOC::CText const& t = pFragment->m_Text;
                for (int i = 0; i < t.GetCount(); ++i) {
                    DOC::CToUnicodeDecoder::TSlice codes(t.m_Strings[i], t.m_Lengths[i]);
                    counts.nCodes += static_cast<long long>(t.m_Lengths[i]);
                    // The buffer is shared by all strings and emptied before each one, so nUnits
                    // grows by this string's units only.
                    text.Clear();
                    it->second.second->Decode(text, codes);
                    counts.nUnits += static_cast<long long>(text.size());
                    if (pText)
                        AppendUtf8(*pText, text);
                }
                if (pText)
                    *pText += "\n";
            }
        }
    }
    // The map has one entry per distinct pointer met, the null key included if it occurred.
    counts.nWrappers = static_cast<long long>(decoders.size());
    return true;
}

// Pages copied, or -1 when a document cannot be opened or written.
inline long long CopyWithText(RUV::IErrorContext* pContext, std::string const& path, std::string const& out)
{
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pInput(
        new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    RUV::CObjectPtr<PDFDOC::CDocument> const pSource =
        PDFDOC::CDocument::Open(pInput.get(), PDF::CTextString(), pContext, false);
    // Removed before the stream opens the path for writing. The result is ignored, since on a
    // first run there is nothing to remove.
    std::remove(out.c_str());
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pOutput(
        new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
    RUV::CObjectPtr<PDFDOC::CDocument> const pTarget = PDFDOC::CDocument::Create(pOutput, pContext);
    // Checked only after the output has been replaced, so a source that yields null still costs
    // the previous copy.
    if (!pSource || !pTarget)
        return -1;
    {
        // The inner scope destroys the driver before the target is counted and closed.
        DOC::CDriver driver(pContext);
        driver.CopyDocument(*pSource, *pTarget);
    }
    // Read while the target is still open; the number is returned only if Close then succeeds.
    long long const nPages = pTarget->GetPageCount();
    if (!pTarget->Close())
        return -1;
    return nPages;
}

} // namespace pdfdocbench
