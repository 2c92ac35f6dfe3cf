// A recognition plug-in over Tesseract (libtesseract's C++ API). The engine recognises
// each posted page image at once: every Tesseract block becomes a text element of one
// page section, every paragraph a paragraph, every word a word holding one text fragment
// with the word's box, baseline and size and the boxes of its characters; characters
// recognised with a confidence below 50 are marked suspicious. Construction parameters
// name the languages ("eng" when none); SetParams takes "name=value" pairs of Tesseract
// variables separated by ';' or newlines. The engine keeps the posted image and makes
// no mask.
#include <libtiff/tifocrengine.h>
#include <libtiff/tifocrstructure.h>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifndef OCR_PLUGIN_VERSION
#error "OCR_PLUGIN_VERSION names the version of the host the plug-in is built for"
#endif

// Wraps one Tesseract API object in an engine that the exported C functions create and destroy for
// a host. Post does the whole job in one call: it checks the image, recognises it and copies the
// outcome into m_result, so Poll and GetResult only compare tokens. An engine holds one page at a
// time, and Clear with that page's token must come before the next Post. Engine failures go into
// m_error of that engine, while failures in the exported functions go into the shared s_error
// under s_errorLock.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Decodes UTF-8 into UTF-16 and puts U+FFFD in place of stray continuation bytes, cut-off
// sequences and values above 0x10FFFF. Null gives an empty string.
std::u16string Utf16(char const* sz)
{
    std::u16string out;
    if (!sz)
        return out;
    auto const* p = reinterpret_cast<unsigned char const*>(sz);
    while (*p) {
        uint32_t c = *p++;
        bool const bStray = c >= 0x80 && c < 0xC0;
        int nMore = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3 continuation
        // bytes. For E2 82 AC, 0xE2 & 0x0F is 2, and the loop below makes 0x82 and then 0x20AC of
        // it.
        if (nMore)
            c &= 0x3F >> nMore;
        // Stops at the first byte that is no continuation byte. The terminating zero is such a
        // byte, so a sequence cut off by the end of the string does not read past it; nMore then
        // stays above 0 and marks the sequence as broken.
        for (; nMore > 0 && (*p & 0xC0) == 0x80; --nMore)
            c = (c << 6) | (*p++ & 0x3F);
        if (bStray || nMore > 0 || c > 0x10FFFF)
            c = 0xFFFD;
        // Values beyond 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Narrows a zero-terminated UTF-16 string to ASCII: each unit from 0x80 up becomes one '?', so a
// surrogate pair gives two. Null gives an empty string.
std::string Utf8(unsigned short const* sz)
{
    std::string out;
    for (; sz && *sz; ++sz)
        out += *sz < 0x80 ? static_cast<char>(*sz) : '?';
    return out;
}

// The library's last error, as PdfOCRGetErrorMessage hands it out.
std::mutex s_errorLock;
// Read and written under s_errorLock, since it is shared by all engines of the process.
std::u16string s_error;

void SetPluginError(std::u16string const& text)
{
    std::lock_guard<std::mutex> lock(s_errorLock);
    s_error = text;
}

// The state of one posted page is m_bPosted, m_token and m_result together: the result is handed
// out only while m_bPosted is set and the caller's token equals m_token. m_bValid follows the last
// Init and decides whether Post accepts pages.
class CTesseractEngine : public TIFF::COCREngine {
public:
    explicit CTesseractEngine(std::string languages)
    {
        // A failed Init does not throw; the object exists with m_bValid false and the reason in
        // m_error, so the creator has to ask IsValid.
        m_bValid = Init(languages.empty() ? std::string("eng") : std::move(languages));
    }
    ~CTesseractEngine() override { m_api.End(); }

    bool IsValid() override { return m_bValid; }
    // Null means that no error is recorded. Otherwise the pointer leads into m_error and holds
    // until a later call changes that string.
    unsigned short const* GetLastErrorDescription() override
    {
        return m_error.empty() ? nullptr : reinterpret_cast<unsigned short const*>(m_error.c_str());
    }
    bool SetLanguages(char const* szLanguages) override
    {
        // Null and empty both select "eng". When loading fails the former languages are gone as
        // well, and Post refuses pages until a later SetLanguages succeeds.
        m_bValid = Init(szLanguages && *szLanguages ? szLanguages : "eng");
        return m_bValid;
    }
    // Applies the pairs one by one and goes on after a bad one, so the good pairs take effect even
    // when false is returned; m_error then names the last bad pair.
    bool SetParams(char const* szParams) override
    {
        std::string const text = szParams ? szParams : "";
        bool bOk = true;
        size_t start = 0;
        // The bound includes text.size() so that the last piece is handled too. For "a=1;b=2" the
        // pieces start at 0 and 4, and the next start, 8, is beyond the size of 7 and ends the
        // loop.
        while (start <= text.size()) {
            size_t end = text.find_first_of(";\n", start);
            if (end == std::string::npos)
                end = text.size();
            std::string const pair = text.substr(start, end - start);
            size_t const eq = pair.find('=');
            // Empty pieces are skipped, which allows a trailing or doubled separator. The split is
            // at the first '=', so a value may contain further ones. The test for npos must come
            // first, as eq + 1 would otherwise wrap to 0.
            if (!pair.empty() && (eq == std::string::npos || !m_api.SetVariable(pair.substr(0, eq).c_str(),
                                                                              pair.substr(eq + 1).c_str()))) {
                m_error = u"Unknown Tesseract parameter '" + Utf16(pair.c_str()) + u"'";
                bOk = false;
            }
            start = end + 1;
        }
        return bOk;
    }
    // Recognises before it returns and gives a positive token, or 0 with the reason in m_error.
    // The second argument is ignored.
    TToken Post(TIFF::COCRImage* pImage, bool) override
    {
        if (!m_bValid) {
            m_error = u"The Tesseract engine is not initialised";
            return 0;
        }
        // There is a single m_result, and a second page would overwrite what the holder of the
        // first token is reading.
        if (m_bPosted) {
            m_error = u"A page is posted already";
            return 0;
        }
        // A row must hold the bits of its pixels rounded up to whole bytes: 10 pixels need 2 bytes
        // at 1 bit and 30 bytes at 24 bits. The product is taken in 64 bits because 24 times a
        // large width would overflow an int.
        if (!pImage || !pImage->m_pSamples || pImage->m_nWidth <= 0 || pImage->m_nHeight <= 0 ||
            (pImage->m_nBitsPerPixel != 1 && pImage->m_nBitsPerPixel != 8 && pImage->m_nBitsPerPixel != 24) ||
            pImage->m_nBytesPerRow < (static_cast<int64_t>(pImage->m_nBitsPerPixel) * pImage->m_nWidth + 7) / 8) {
            m_error = u"Unsupported page image";
            return 0;
        }
        // One bit per pixel is given with 0 bytes per pixel; a set bit is white, as in
        // the page images.
        m_api.SetImage(pImage->m_pSamples, pImage->m_nWidth, pImage->m_nHeight, pImage->m_nBitsPerPixel / 8,
                       pImage->m_nBytesPerRow);
        // Rounds to the nearest whole number, 299.6 to 300. A resolution below 1, from 100000 up
        // or not a number fails the comparisons and counts as 300.
        int const nDpi = pImage->m_dXResolution >= 1 && pImage->m_dXResolution < 100000
                             ? static_cast<int>(pImage->m_dXResolution + 0.5)
                             : 300;
        // Has to follow SetImage. Tesseract works out the point sizes from this resolution, and
        // FillResult reads them as font sizes.
        m_api.SetSourceResolution(nDpi);
        if (m_api.Recognize(nullptr) != 0) {
            m_error = u"Tesseract could not recognise the page";
            m_api.Clear();
            return 0;
        }
        // Must run before m_api.Clear(), which frees the recognition data that the iterator walks
        // over.
        FillResult();
        m_api.Clear();
        m_bPosted = true;
        m_error.clear();
        // Post returns 0 for failure, so tokens of pages start at 1 and stay positive.
        if (++m_token <= 0)
            m_token = 1;
        return m_token;
    }
    // Post has finished the work already, so there is nothing to wait for: the current page gives
    // 0 and any other token 2.
    int32_t Poll(TToken token, bool) override { return m_bPosted && token == m_token ? 0 : 2; }
    // The result stays owned by the engine; its contents last until Clear is called with this
    // token.
    TIFF::COCRResult* GetResult(TToken token) override { return m_bPosted && token == m_token ? &m_result : nullptr; }
    TIFF::COCRImage* GetImage(TToken) override { return nullptr; }
    TIFF::COCRImage* GetMask(TToken) override { return nullptr; }
    void Clear(TToken token) override
    {
        // An outdated token is ignored and cannot drop a newer page. m_token keeps its value, and
        // m_bPosted alone makes the cleared token invalid for Poll and GetResult.
        if (token == m_token) {
            m_result.Clear();
            m_bPosted = false;
        }
    }

private:
    bool Init(std::string const& languages)
    {
        // Ending the API is like building it anew: variables set through SetParams are lost and
        // have to be given again after a change of languages.
        m_api.End();
        // With a null data path Tesseract looks for its language files in its default place or the
        // one named by its environment variable.
        if (m_api.Init(nullptr, languages.c_str()) != 0) {
            m_error = u"Tesseract cannot load the language data '" + Utf16(languages.c_str()) + u"'";
            return false;
        }
        m_error.clear();
        return true;
    }

    // Copies the element's box in pixels of the posted image. If the iterator has no box at this
    // level, the block keeps the values it was constructed with.
    static void SetBox(TIFF::COcrBlock& block, tesseract::ResultIterator const& it, tesseract::PageIteratorLevel level)
    {
        int l = 0, t = 0, r = 0, b = 0;
        if (it.BoundingBox(level, &l, &t, &r, &b)) {
            block.m_nLeft = l;
            block.m_nTop = t;
            block.m_nRight = r;
            block.m_nBottom = b;
        }
    }

    // Walks the page symbol by symbol and opens a new text, paragraph or word whenever the symbol
    // is the first of one. The character boxes gather in three parallel vectors and go into the
    // fragment at the word's last symbol.
    void FillResult()
    {
        using tesseract::RIL_BLOCK;
        using tesseract::RIL_PARA;
        using tesseract::RIL_SYMBOL;
        using tesseract::RIL_WORD;
        m_result.Clear();
        m_result.m_sPluginName = reinterpret_cast<unsigned short const*>(u"Tesseract");
        std::u16string const pluginVersion = Utf16(OCR_PLUGIN_VERSION);
        std::u16string const engineVersion = Utf16(tesseract::TessBaseAPI::Version());
        m_result.m_sPluginVersion = reinterpret_cast<unsigned short const*>(pluginVersion.c_str());
        m_result.m_sEngineVersion = reinterpret_cast<unsigned short const*>(engineVersion.c_str());
        // The caller owns the iterator. When there is none, the result carries just the names and
        // versions and has no section.
        std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
        if (!it)
            return;
        auto* pSection = new TIFF::COcrPageSection;
        m_result.Append(pSection);
        TIFF::COcrText* pText = nullptr;
        TIFF::COcrParagraph* pParagraph = nullptr;
        TIFF::COcrTextFragment* pFragment = nullptr;
        std::vector<int32_t> left, right, flags;
        it->Begin();
        do {
            // In a do-while loop, continue goes to the condition, so Next still moves on and the
            // skipped position cannot loop for ever.
            if (it->Empty(RIL_SYMBOL))
                continue;
            if (!pText || it->IsAtBeginningOf(RIL_BLOCK)) {
                pText = new TIFF::COcrText;
                pSection->Append(pText);
                // Makes the test below open a new paragraph; otherwise the symbols of this block
                // could end up in the previous block's paragraph.
                pParagraph = nullptr;
            }
            if (!pParagraph || it->IsAtBeginningOf(RIL_PARA)) {
                pParagraph = new TIFF::COcrParagraph;
                SetBox(*pParagraph, *it, RIL_PARA);
                pText->Append(pParagraph);
            }
            if (!pFragment || it->IsAtBeginningOf(RIL_WORD)) {
                auto* pWord = new TIFF::COcrWord;
                SetBox(*pWord, *it, RIL_WORD);
                pParagraph->Append(pWord);
                pFragment = new TIFF::COcrTextFragment;
                SetBox(*pFragment, *it, RIL_WORD);
                pWord->Append(pFragment);
                // GetUTF8Text returns a new[] array that the caller has to free, hence the array
                // form of unique_ptr.
                std::unique_ptr<char[]> word(it->GetUTF8Text(RIL_WORD));
                std::u16string const text = Utf16(word.get());
                pFragment->SetText(reinterpret_cast<unsigned short const*>(text.c_str()),
                                   static_cast<int64_t>(text.size()));
                int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                // Tesseract gives the two ends of the baseline and the fragment holds one height,
                // so a slanted line is reduced to its middle: 100 and 103 give 101.
                if (it->Baseline(RIL_WORD, &x1, &y1, &x2, &y2))
                    pFragment->m_nBaseline = (y1 + y2) / 2;
                bool bBold = false, bItalic = false, bUnderlined = false, bMono = false, bSerif = false,
                     bSmallCaps = false;
                int nPointSize = 0, nFontId = 0;
                // The name belongs to Tesseract and must not be freed. It is null when the
                // recogniser has no font information, and the family and styles then keep their
                // initial values.
                char const* szFont = it->WordFontAttributes(&bBold, &bItalic, &bUnderlined, &bMono, &bSerif,
                                                            &bSmallCaps, &nPointSize, &nFontId);
                if (nPointSize > 0)
                    pFragment->m_dFontSize = nPointSize;
                if (szFont) {
                    std::u16string const font = Utf16(szFont);
                    pFragment->SetFontName(reinterpret_cast<unsigned short const*>(font.c_str()));
                    pFragment->m_eFontFamily = bMono    ? TIFF::ePDFOCRFontFamilyMono
                                               : bSerif ? TIFF::ePDFOCRFontFamilySerif
                                                        : TIFF::ePDFOCRFontFamilySans;
                    int const nStyles = (bBold ? TIFF::ePDFOCRFontStyleBold : 0) |
                                        (bItalic ? TIFF::ePDFOCRFontStyleItalic : 0) |
                                        (bUnderlined ? TIFF::ePDFOCRFontStyleUnderline : 0);
                    pFragment->m_eFontStyles = static_cast<TIFF::TPDFOCRFontStyle>(nStyles);
                }
                // The vectors describe the current word only; without this, leftovers of a word
                // would break the size comparison at the end of the next one.
                left.clear();
                right.clear();
                flags.clear();
            }
            // Each character's box, once for every UTF-16 unit it takes.
            std::unique_ptr<char[]> symbol(it->GetUTF8Text(RIL_SYMBOL));
            // Counts UTF-16 units and not symbols, because the arrays run parallel to the
            // fragment's text: a symbol outside the 16-bit range takes two units and gets its box
            // and flag twice.
            size_t const nUnits = Utf16(symbol.get()).size();
            int l = 0, t = 0, r = 0, b = 0;
            it->BoundingBox(RIL_SYMBOL, &l, &t, &r, &b);
            bool const bSuspicious = it->Confidence(RIL_SYMBOL) < 50.0f;
            for (size_t k = 0; k < nUnits; ++k) {
                left.push_back(l);
                right.push_back(r);
                flags.push_back(bSuspicious ? TIFF::COcrTextFragment::kSuspicious : 0);
            }
            // The arrays are filled only if the symbols add up to exactly as many units as the
            // word's text. If they differ, the fragment keeps its text and goes without character
            // positions, since the boxes could not be matched to characters.
            if (it->IsAtFinalElement(RIL_WORD, RIL_SYMBOL) && pFragment &&
                left.size() == static_cast<size_t>(pFragment->m_nCharCount) && pFragment->AllocatePositions(true)) {
                for (size_t k = 0; k < left.size(); ++k) {
                    pFragment->m_pLeft[k] = left[k];
                    pFragment->m_pRight[k] = right[k];
                    pFragment->m_pFlags[k] = flags[k];
                }
            }
        } while (it->Next(RIL_SYMBOL));
    }

    tesseract::TessBaseAPI m_api;
    TIFF::COCRResult m_result;
    std::u16string m_error;
    TToken m_token = 0;
    bool m_bPosted = false;
    bool m_bValid = false;
};

} // namespace

// Has nothing to prepare, as each engine initialises its own Tesseract object. The exported
// functions have C linkage so that a host can find them by their plain names.
PLUGIN_EXPORT void* PdfOCRInitialize()
{
    return nullptr;
}

PLUGIN_EXPORT char const* PdfOCRGetEngineName()
{
    return "Tesseract";
}

// Installed when the English language data loads.
PLUGIN_EXPORT int PdfOCRIsInstalled()
{
    // Uses a temporary API object, apart from any engine, and loads the language data on each
    // call, which makes this a costly question to ask often.
    tesseract::TessBaseAPI api;
    if (api.Init(nullptr, "eng") != 0) {
        SetPluginError(u"Tesseract cannot load the language data 'eng'");
        return 0;
    }
    api.End();
    return 1;
}

PLUGIN_EXPORT char const* PdfOCRGetVersion()
{
    return OCR_PLUGIN_VERSION;
}

// Returns an engine even when its languages fail to load, so the caller has to check IsValid and
// still has to destroy it.
PLUGIN_EXPORT TIFF::COCREngine* PdfOCRCreateEngineWithParams(unsigned short const* szParams)
{
    std::string const languages = Utf8(szParams);
    auto* pEngine = new CTesseractEngine(languages);
    // Copies the engine's message so that PdfOCRGetErrorMessage can give it out. The description
    // is not null here, because a failed Init has set m_error.
    if (!pEngine->IsValid())
        SetPluginError(std::u16string(reinterpret_cast<char16_t const*>(pEngine->GetLastErrorDescription())));
    return pEngine;
}

PLUGIN_EXPORT TIFF::COCREngine* PdfOCRCreateEngine()
{
    // Null becomes an empty list of languages, for which the constructor takes "eng".
    return PdfOCRCreateEngineWithParams(nullptr);
}

PLUGIN_EXPORT void PdfOCRDestroyEngine(TIFF::COCREngine* pEngine)
{
    // The engine holds the result by value, so pointers from GetResult end here too. Null is
    // allowed.
    delete pEngine;
}

// Gives an empty string, not null, as long as no error has been recorded.
PLUGIN_EXPORT unsigned short const* PdfOCRGetErrorMessage()
{
    std::lock_guard<std::mutex> lock(s_errorLock);
    return reinterpret_cast<unsigned short const*>(s_error.c_str());
}
