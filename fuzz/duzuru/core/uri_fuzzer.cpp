// Splits, joins, normalises and resolves arbitrary 8-bit texts as URIs. The input is a
// base and a reference separated by the first zero byte.
#include <duzuru/core/ruvuri.h>

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string const input(reinterpret_cast<char const*>(data), size);
    std::string const baseText = input.substr(0, input.find('\0'));
    std::string const refText = baseText.size() < input.size() ? input.substr(baseText.size() + 1) : "";

    RUV::CUri base(baseText.c_str());
    // Parsing keeps every byte in some part, so joining the parts gives the text back.
    base.Generate();
    if (std::strcmp(base.GetText(), baseText.c_str()) != 0)
        __builtin_trap();
    (void)base.ContainsLineBreak();
    (void)base.GetTextWithoutUserInfo();
    if (base.m_authority)
        (void)base.m_authority->GetHostType();

    RUV::CUri ref(refText.c_str());
    ref.ResolveAgainstBase(base);
    RUV::CUri reparsed(ref.GetText());
    reparsed.Normalize(80, true);
    base.Normalize(443, false);
    return 0;
}
