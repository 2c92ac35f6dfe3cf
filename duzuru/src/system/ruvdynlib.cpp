#include <duzuru/system/ruvdynlib.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cerrno>
#include <dlfcn.h>

namespace RUV {

namespace {

// The system's text of one error is cut to this many UTF-16 units.
constexpr unsigned long kMaxReasonUnits = 256;

void AppendAscii(CBasicString<unsigned short>& text, char const* szAscii)
{
    for (; *szAscii; ++szAscii)
        text += static_cast<unsigned short>(static_cast<unsigned char>(*szAscii));
}

} // namespace

CDynamicLibrary::CDynamicLibrary(char const* szFileName) : m_hLibrary(nullptr)
{
    // A stale number from earlier calls must not pass for the loader's reason.
    errno = 0;
    m_hLibrary = szFileName ? dlopen(szFileName, RTLD_LAZY | RTLD_LOCAL) : nullptr;
    if (m_hLibrary)
        return;
    int const nErrno = szFileName ? errno : EINVAL;
    char const* szLoaderText = szFileName ? dlerror() : nullptr;

    AppendAscii(m_errorText, "Error loading \"");
    m_errorText += CStringAdapter<char, unsigned short>(szFileName);
    AppendAscii(m_errorText, "\": ");

    unsigned short szReason[kMaxReasonUnits];
    szReason[0] = 0;
    if (nErrno != 0) {
        CErrnoError error(static_cast<TPDFErrorCode>(nErrno));
        error.FormatMessage(szReason, kMaxReasonUnits);
        szReason[kMaxReasonUnits - 1] = 0;
        m_errorText += szReason;
    } else if (szLoaderText) {
        // The loader failed without a system error (a bad file format, a missing
        // dependency or symbol): its own text is the only reason there is.
        CStringAdapter<char, unsigned short> reason(szLoaderText);
        m_errorText.Append(reason.data(), reason.size() < kMaxReasonUnits ? reason.size() : kMaxReasonUnits - 1);
    }

    CStringAdapter<unsigned short, char> text(m_errorText);
    RUV_LOG_ERROR("{}", text.data());
}

CDynamicLibrary::~CDynamicLibrary()
{
    Unload();
}

void* CDynamicLibrary::GetSymbolAddress(char const* szName) const
{
    // Without a library the loader would search the whole process; nobody wants that.
    if (!m_hLibrary || !szName)
        return nullptr;
    return dlsym(m_hLibrary, szName);
}

void CDynamicLibrary::Unload()
{
    if (m_hLibrary) {
        void* hLibrary = m_hLibrary;
        m_hLibrary = nullptr;
        dlclose(hLibrary);
    }
}

bool CDynamicLibrary::OnIsValid() const
{
    return m_hLibrary != nullptr;
}

} // namespace RUV
