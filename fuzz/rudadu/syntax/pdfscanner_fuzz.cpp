// The PDF scanner on arbitrary bytes: every token consumes input, texts stay terminated
// and bounded, the stream and inline-image searches end inside the input, and a saved
// token comes back unchanged, and a scan without position recording in a large window
// (which reads short tokens on its direct path) gives the same tokens as the first.
//
// The first byte chooses the buffer size and the compliance; the rest is the input.
#include <rudadu/syntax/pdfscanner.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using PDF::CScanner;

// Names the failed check's line, as the abort's stack shows only the inlined harness.
void CheckAt(bool bCondition, int nLine)
{
    if (!bCondition) {
        std::fprintf(stderr, "pdfscanner_fuzz: check failed at line %d\n", nLine);
        std::abort();
    }
}
#define Check(condition) CheckAt((condition), __LINE__)

struct SStep {
    int32_t nKind;
    int64_t nInteger;
    uint64_t nRealBits;
    int32_t nTextLength;
    int64_t nAfter;
    bool bSpace, bEOL, bEndsWithEOL;
    bool operator==(SStep const&) const = default;
};

// Every token of the input with its values and the position after it; stream data and
// inline images are skipped as the parser skips them.
std::vector<SStep> Steps(uint8_t const* data, size_t size, TPDFCompliance compliance, uint64_t nBuffer,
                         bool bRecord)
{
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> source = new RUV::CMemoryStream(data, size);
    RUV::CObjectPtr<RUV::CBufferedInputStream> pStream = new RUV::CBufferedInputStream(source, false, nBuffer);
    CScanner scanner(pStream, nullptr, compliance);
    scanner.SetRecordPosition(bRecord);
    std::vector<SStep> steps;
    while (scanner.GetToken() && steps.size() <= size) {
        SStep step{};
        step.nKind = scanner.GetTokenKind();
        step.nInteger = scanner.GetIntegerValue();
        double const dReal = scanner.GetRealValue();
        std::memcpy(&step.nRealBits, &dReal, sizeof dReal);
        step.nTextLength = scanner.GetTextLength();
        step.bSpace = scanner.IsSingleSpaceBefore();
        step.bEOL = scanner.IsSingleEOLBefore();
        step.bEndsWithEOL = scanner.IsEOLBefore();
        if (step.nKind == CScanner::eTokenStream) {
            scanner.ScanToStartOfStream();
            scanner.ScanToEndOfStream();
        } else if (step.nKind == CScanner::eTokenFirstOperator + 19) { // ID
            scanner.ScanToStartOfImage();
            scanner.ScanToEndOfImage();
        }
        step.nAfter = pStream->Tell();
        steps.push_back(step);
    }
    return steps;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    uint8_t const options = data[0];
    ++data;
    --size;
    static TPDFCompliance const compliances[] = {0, ePDF14, ePDF17, ePDFA1b, ePDFA2u, ePDFA3a, ePDF20, ePDF16};
    uint64_t const nBuffer = (options & 0x80) ? 8192 : 1 + (options & 0x0F);
    TPDFCompliance const compliance = compliances[(options >> 4) & 0x07];

    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> source = new RUV::CMemoryStream(data, size);
    RUV::CObjectPtr<RUV::CBufferedInputStream> pStream = new RUV::CBufferedInputStream(source, false, nBuffer);
    CScanner scanner(pStream, nullptr, compliance);
    scanner.SetRecordPosition(true);

    auto const nSize = static_cast<int64_t>(size);
    int64_t nLast = pStream->Tell();
    uint64_t nTokens = 0;
    while (scanner.GetToken()) {
        int64_t const nNow = pStream->Tell();
        Check(nNow > nLast && nNow <= nSize);
        Check(scanner.GetTokenPosition() >= nLast && scanner.GetTokenPosition() < nNow);
        Check(++nTokens <= size);
        Check(scanner.GetTextLength() >= 0 &&
              static_cast<uint64_t>(scanner.GetTextLength()) <= CScanner::kMaxTextLength);
        Check(scanner.GetText()[scanner.GetTextLength()] == '\0');
        int32_t const kind = scanner.GetTokenKind();
        Check(kind >= CScanner::eTokenNull && kind <= CScanner::eTokenLastOperator && kind != CScanner::eTokenEOF);

        if (kind == CScanner::eTokenStream) {
            int64_t const nStart = scanner.ScanToStartOfStream();
            Check(nStart >= nNow && nStart <= nSize);
            int64_t const nEnd = scanner.ScanToEndOfStream();
            Check(nEnd >= nStart && nEnd <= nSize && pStream->Tell() == nEnd);
        } else if (kind == CScanner::eTokenFirstOperator + 19) { // ID
            int64_t const nStart = scanner.ScanToStartOfImage();
            Check(nStart >= nNow && nStart <= nNow + 1);
            int64_t const nEnd = scanner.ScanToEndOfImage();
            Check(nEnd >= nStart && nEnd <= nSize);
        } else if (nTokens % 8 == 0) {
            // A look-ahead leaves everything as it was.
            CScanner::CScannerState state;
            scanner.Save(state);
            int32_t const nLength = scanner.GetTextLength();
            int64_t const nInteger = scanner.GetIntegerValue();
            scanner.GetToken();
            Check(scanner.Restore(state));
            Check(scanner.GetTokenKind() == kind && scanner.GetIntegerValue() == nInteger);
            Check(pStream->Tell() == nNow);
            if (kind == CScanner::eTokenString || kind == CScanner::eTokenName)
                Check(scanner.GetTextLength() == nLength);
        }
        nLast = pStream->Tell();
    }
    Check(scanner.GetTokenKind() == CScanner::eTokenEOF);
    // Values of other token kinds are left from earlier tokens, which both scans share.
    Check(Steps(data, size, compliance, nBuffer, true) == Steps(data, size, compliance, 8192, false));

    // The searches of the file structure.
    Check(scanner.SetEnd());
    int64_t const nEOF = scanner.ReverseScanTo("%%EOF");
    Check(nEOF >= -1 && nEOF < nSize);
    Check(scanner.SetEnd());
    int64_t const nStartXRef = scanner.ReverseScanTo("startxref");
    Check(nStartXRef >= -1 && nStartXRef < nSize);
    Check(scanner.SetBegin());
    int64_t const nHeader = scanner.ForwardScanTo("%PDF-");
    Check(nHeader >= -1 && nHeader < nSize);
    if (nHeader >= 0)
        Check(std::memcmp(data + nHeader, "%PDF-", 5) == 0);
    Check(scanner.SetBegin());
    char line[32];
    int nLines = 0;
    while (scanner.ScanLine(line, sizeof line)) {
        Check(std::strlen(line) < sizeof line);
        Check(++nLines <= static_cast<int>(size));
    }
    return 0;
}
