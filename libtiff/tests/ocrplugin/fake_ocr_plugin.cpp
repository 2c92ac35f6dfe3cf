// A recognition plug-in for the plug-in host's tests. Compile definitions choose which
// entry points it exports and how they answer; every call of PdfOCRInitialize appends a
// line to the file named by FAKE_OCR_INIT_LOG, so tests can count them across loads.
// With FAKE_RECOGNIZE the engine accepts page images: its result is one word covering the
// image, its processed image the posted one with every sample inverted and its mask all
// set; it appends "create", "post W H BITS" and "destroy" lines to FAKE_OCR_ENGINE_LOG.
// That variant links the TIFF library's recognition classes into itself.
#include <libtiff/tifocrengine.h>
#ifdef FAKE_RECOGNIZE
#include <libtiff/tifocrstructure.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef FAKE_VERSION
#define FAKE_VERSION "1.14.0.0"
#endif

// C linkage keeps the names unmangled, so a lookup by plain name finds them; default visibility
// keeps them exported even when the rest is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Each variant of the plug-in built from this file uses some of them.
[[maybe_unused]] unsigned short const s_szNoMessage[] = {0};
// Spelled out unit by unit because neither a wide nor a char16_t literal can initialize an
// unsigned short array; the closing 0 has to be written by hand.
[[maybe_unused]] unsigned short const s_szMessage[] = {'f', 'a', 'k', 'e', ' ', 'f', 'a', 'i', 'l', 'u', 'r', 'e', 0};
[[maybe_unused]] unsigned short const s_szInvalid[] = {'e', 'n', 'g', 'i', 'n', 'e', ' ', 'b', 'r', 'o', 'k', 'e', 'n', 0};

// Opens and closes the log for each line, so a line is in the file as soon as the call returns.
// With the variable unset or the file not opening, nothing is written and the engine carries on.
[[maybe_unused]] void LogEngine([[maybe_unused]] char const* szLine)
{
#ifdef FAKE_RECOGNIZE
    if (char const* szLog = std::getenv("FAKE_OCR_ENGINE_LOG")) {
        if (std::FILE* pFile = std::fopen(szLog, "a")) {
            std::fprintf(pFile, "%s\n", szLine);
            std::fclose(pFile);
        }
    }
#endif
}

#ifdef FAKE_RECOGNIZE
unsigned short const s_szWord[] = {'f', 'a', 'k', 'e', 0};

class CFakeEngine : public TIFF::COCREngine {
public:
    // The flag is ignored here; the parameter exists so that MakeEngine compiles against either
    // class.
    explicit CFakeEngine(bool) { LogEngine("create"); }
    ~CFakeEngine() override { LogEngine("destroy"); }
    bool IsValid() override { return true; }
    unsigned short const* GetLastErrorDescription() override { return nullptr; }
    bool SetLanguages(char const*) override { return true; }
    bool SetParams(char const*) override { return true; }
    // Does all the work synchronously and returns a fresh nonzero token, or 0 on refusal. Result,
    // image and mask are single members that the next post overwrites, so only the latest token is
    // honoured.
    TToken Post(TIFF::COCRImage* pImage, bool) override
    {
        if (pImage == nullptr || pImage->m_pSamples == nullptr)
            return 0;
        // Three ints of at most 11 characters each, plus "post ", two spaces and the terminator,
        // need 41 bytes.
        char line[64];
        std::snprintf(line, sizeof line, "post %d %d %d", pImage->m_nWidth, pImage->m_nHeight,
                      pImage->m_nBitsPerPixel);
        LogEngine(line);
        m_result.Clear();
        m_result.m_sPluginName = s_szWord;
        auto* pSection = new TIFF::COcrPageSection;
        auto* pText = new TIFF::COcrText;
        auto* pParagraph = new TIFF::COcrParagraph;
        auto* pWord = new TIFF::COcrWord;
        auto* pFragment = new TIFF::COcrTextFragment;
        pFragment->SetText(s_szWord);
        // The casts give the braced list one element type, which the loop needs to deduce it.
        // Section and text get no box here.
        for (TIFF::COcrBlock* pBlock : {static_cast<TIFF::COcrBlock*>(pParagraph), static_cast<TIFF::COcrBlock*>(pWord),
                                        static_cast<TIFF::COcrBlock*>(pFragment)}) {
            pBlock->m_nRight = pImage->m_nWidth;
            pBlock->m_nBottom = pImage->m_nHeight;
        }
        pWord->Append(pFragment);
        pParagraph->Append(pWord);
        pText->Append(pParagraph);
        pSection->Append(pText);
        m_result.Append(pSection);
        if (!m_image.Allocate(pImage->m_nWidth, pImage->m_nHeight, pImage->m_nBitsPerPixel) ||
            !m_mask.Allocate(pImage->m_nWidth, pImage->m_nHeight, 1))
            return 0;
        // The complement is computed as an int and cut back to a byte: 0x0F becomes 0xF0. The loop
        // is bounded by m_image's size, so the posted buffer must hold at least as many samples.
        for (uint64_t i = 0; i < m_image.GetSampleSize(); ++i)
            m_image.m_pSamples[i] = static_cast<unsigned char>(~pImage->m_pSamples[i]);
        // The mask has one bit per pixel, so each 0xFF sets eight pixels.
        for (uint64_t i = 0; i < m_mask.GetSampleSize(); ++i)
            m_mask.m_pSamples[i] = 0xFF;
        m_image.m_dXResolution = m_mask.m_dXResolution = pImage->m_dXResolution;
        m_image.m_dYResolution = m_mask.m_dYResolution = pImage->m_dYResolution;
        return ++m_token;
    }
    // Post has already finished by the time it returns, so there is no pending state: 0 for the
    // current token, 2 for any other.
    int32_t Poll(TToken token, bool) override { return token == m_token ? 0 : 2; }
    // This and the next two return pointers to the engine's own members; callers must not delete
    // them, and they die with the engine.
    TIFF::COCRResult* GetResult(TToken token) override { return token == m_token ? &m_result : nullptr; }
    TIFF::COCRImage* GetImage(TToken token) override { return token == m_token ? &m_image : nullptr; }
    TIFF::COCRImage* GetMask(TToken token) override { return token == m_token ? &m_mask : nullptr; }
    // Empties the result alone; the token, image and mask stay as they are.
    void Clear(TToken) override { m_result.Clear(); }

private:
    TIFF::COCRResult m_result;
    TIFF::COCRImage m_image;
    TIFF::COCRImage m_mask;
    // Incremented before use, so the first token is 1 and 0 stays free to mean refusal.
    TToken m_token = 0;
};
#else
// Variant without recognition: it refuses every post and has no results; only its validity can be
// chosen.
class CFakeEngine : public TIFF::COCREngine {
public:
    explicit CFakeEngine(bool bValid) : m_bValid(bValid) {}
    bool IsValid() override { return m_bValid; }
    unsigned short const* GetLastErrorDescription() override { return m_bValid ? nullptr : s_szInvalid; }
    bool SetLanguages(char const*) override { return true; }
    bool SetParams(char const*) override { return true; }
    TToken Post(TIFF::COCRImage*, bool) override { return 0; }
    int32_t Poll(TToken, bool) override { return 2; }
    TIFF::COCRResult* GetResult(TToken) override { return nullptr; }
    TIFF::COCRImage* GetImage(TToken) override { return nullptr; }
    TIFF::COCRImage* GetMask(TToken) override { return nullptr; }
    void Clear(TToken) override {}

private:
    bool m_bValid;
};
#endif

// The static string is built on first use and then stays put, so the c_str() pointer given to the
// host remains valid while the plug-in is loaded. A FAKE_NAME_LENGTH of 5 yields "LLLLX": the
// final X shows whether the end of a long name survived. The length must be at least 1.
std::string const& EngineName()
{
#ifdef FAKE_NAME_LENGTH
    static std::string const name = std::string(FAKE_NAME_LENGTH - 1, 'L') + "X";
#else
    static std::string const name = FAKE_NAME;
#endif
    return name;
}

// Shared by both create entry points. FAKE_CREATE_NULL takes precedence over FAKE_ENGINE_INVALID.
[[maybe_unused]] TIFF::COCREngine* MakeEngine()
{
#if defined(FAKE_CREATE_NULL)
    return nullptr;
#elif defined(FAKE_ENGINE_INVALID)
    return new CFakeEngine(false);
#else
    return new CFakeEngine(true);
#endif
}

} // namespace

FAKE_EXPORT void* PdfOCRInitialize()
{
    if (char const* szLog = std::getenv("FAKE_OCR_INIT_LOG")) {
        if (std::FILE* pFile = std::fopen(szLog, "a")) {
            std::fprintf(pFile, "%s\n", EngineName().c_str());
            std::fclose(pFile);
        }
    }
    return nullptr;
}

#ifndef FAKE_NO_GETNAME
FAKE_EXPORT char const* PdfOCRGetEngineName()
{
    return EngineName().c_str();
}
#endif

#ifdef FAKE_NOT_INSTALLED
// Exported only in the variant that reports itself as not installed; elsewhere the symbol is
// absent.
FAKE_EXPORT int PdfOCRIsInstalled()
{
    return 0;
}
#endif

#ifndef FAKE_NO_VERSION
FAKE_EXPORT char const* PdfOCRGetVersion()
{
    return FAKE_VERSION;
}
#endif

#ifndef FAKE_NO_CREATE
FAKE_EXPORT TIFF::COCREngine* PdfOCRCreateEngine()
{
    return MakeEngine();
}
#endif

#if !defined(FAKE_NO_CREATE) && !defined(FAKE_NO_PARAMS)
// Ignores its parameters. FAKE_NO_CREATE removes this entry point too, while FAKE_NO_PARAMS
// removes it alone.
FAKE_EXPORT TIFF::COCREngine* PdfOCRCreateEngineWithParams(unsigned short const*)
{
    return MakeEngine();
}
#endif

#ifndef FAKE_NO_DESTROY
// Deleting here pairs the new in MakeEngine with the same module's allocator. The destructor is
// virtual, so CFakeEngine's own runs, and a null pointer is harmless.
FAKE_EXPORT void PdfOCRDestroyEngine(TIFF::COCREngine* pEngine)
{
    delete pEngine;
}
#endif

#ifndef FAKE_NO_ERRMSG
// Returns a static array that the caller must not free; without FAKE_WITH_MESSAGE it is an empty
// string, not null.
FAKE_EXPORT unsigned short const* PdfOCRGetErrorMessage()
{
#if defined(FAKE_WITH_MESSAGE)
    return s_szMessage;
#else
    return s_szNoMessage;
#endif
}
#endif
