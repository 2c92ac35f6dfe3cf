#include <rudadu/pdffontprogram.h>

namespace PDF {

CFontProgram::~CFontProgram() = default;

// The format readers replace these: until then no data is taken for a program.
CFontProgram* CFontProgram::Create(RUV::IBasicStream<unsigned char>*, char const*, bool)
{
    return nullptr;
}

bool CFontProgramTrueType::CanRead(RUV::IBasicStream<unsigned char>*, int64_t)
{
    return false;
}

bool CFontProgramType1::CanRead(RUV::IBasicStream<unsigned char>*)
{
    return false;
}

bool CFontProgramType1C::CanRead(RUV::IBasicStream<unsigned char>*)
{
    return false;
}

} // namespace PDF
