// Placeholder until the logger registry lands: nothing is logged.
#include <duzuru/ruvlog.h>

namespace RUV::Logging {
bool ShouldLog(char const*, Level) { return false; }
void LogV(char const*, Level, char const*, int, char const*, fmt::string_view, fmt::format_args) {}
} // namespace RUV::Logging
