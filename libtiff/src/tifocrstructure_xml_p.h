// Helpers shared by the writer and the readers of the recognition result's XML form.
#pragma once

#include <cstddef>
#include <string>

namespace TIFF {
namespace ocrxml {

// A UTF-16 literal as the unit type of the XML and base libraries.
inline unsigned short const* W(char16_t const* szText) noexcept
{
    return reinterpret_cast<unsigned short const*>(szText);
}

// The number form of "%lg": plain decimal, at most 12 significant digits.
std::u16string Number(double dValue);
std::u16string Integer(long nValue);
// UTF-8 text of a UTF-16 text (for messages); empty for null.
std::string Narrow(unsigned short const* szText);
size_t Length(unsigned short const* szText);
bool Equals(unsigned short const* szText, char16_t const* szLiteral);
// Numbers separated by white space, each read as "%lf" reads it; the count read.
int ReadNumbers(unsigned short const* szText, double* pValues, int nMax);

} // namespace ocrxml
} // namespace TIFF
