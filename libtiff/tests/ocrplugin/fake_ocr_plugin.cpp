// A recognition plug-in for the plug-in host's tests. Compile definitions choose which
// entry points it exports and how they answer; every call of PdfOCRInitialize appends a
// line to the file named by FAKE_OCR_INIT_LOG, so tests can count them across loads.
#include <libtiff/tifocrengine.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef FAKE_VERSION
#define FAKE_VERSION "1.14.0.0"
#endif

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

unsigned short const s_szNoMessage[] = {0};
unsigned short const s_szMessage[] = {'f', 'a', 'k', 'e', ' ', 'f', 'a', 'i', 'l', 'u', 'r', 'e', 0};
unsigned short const s_szInvalid[] = {'e', 'n', 'g', 'i', 'n', 'e', ' ', 'b', 'r', 'o', 'k', 'e', 'n', 0};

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

std::string const& EngineName()
{
#ifdef FAKE_NAME_LENGTH
    static std::string const name = std::string(FAKE_NAME_LENGTH - 1, 'L') + "X";
#else
    static std::string const name = FAKE_NAME;
#endif
    return name;
}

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
FAKE_EXPORT TIFF::COCREngine* PdfOCRCreateEngineWithParams(unsigned short const*)
{
    return MakeEngine();
}
#endif

#ifndef FAKE_NO_DESTROY
FAKE_EXPORT void PdfOCRDestroyEngine(TIFF::COCREngine* pEngine)
{
    delete pEngine;
}
#endif

#ifndef FAKE_NO_ERRMSG
FAKE_EXPORT unsigned short const* PdfOCRGetErrorMessage()
{
#if defined(FAKE_WITH_MESSAGE)
    return s_szMessage;
#else
    return s_szNoMessage;
#endif
}
#endif
