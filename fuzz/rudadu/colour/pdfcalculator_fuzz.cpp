// Calculator programs over arbitrary bytes: the first byte gives the number of inputs
// and outputs, the next eight the input values, the rest is the program. Every run ends,
// stays inside the stack and leaves at most the outputs asked for; a second run on the
// same inputs gives the same outputs.
#include <rudadu/colour/pdffunction.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 9 || size > (1u << 16))
        return 0;
    int const nInputs = data[0] & 7;
    int const nOutputs = 1 + (data[0] >> 3) % 8;
    double inputs[8];
    for (int i = 0; i < 8; ++i)
        inputs[i] = (static_cast<int>(data[1 + i]) - 64) / 32.0;
    try {
        PDF::CByteStreamPtr const pProgram(new RUV::CMemoryStream(data + 9, static_cast<unsigned long>(size - 9)));
        PDF::CCalculator calculator(pProgram.get());
        // One slot more than asked for, which no run may write.
        double first[9], second[9];
        for (double* p : {first, second}) {
            for (int k = 0; k < 9; ++k)
                p[k] = 1234.5;
        }
        bool const bFirst = calculator.Calculate(inputs, nInputs, first, nOutputs);
        bool const bSecond = calculator.Calculate(inputs, nInputs, second, nOutputs);
        if (bFirst != bSecond || first[nOutputs] != 1234.5 || second[nOutputs] != 1234.5)
            std::abort();
        if (std::memcmp(first, second, sizeof first) != 0)
            std::abort();
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
