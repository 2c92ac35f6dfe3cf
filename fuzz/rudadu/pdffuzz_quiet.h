// The error handler of the PDF fuzz targets: it takes every report and keeps none, since
// errors are what hostile input is expected to cause.
#pragma once

#include <duzuru/core/ruverror.h>

#include <cstdarg>

namespace pdffuzz {

class CQuietHandler : public RUV::CErrorHandler {
public:
    CQuietHandler() { SetReportingLevel(eReportAll); }

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
};

} // namespace pdffuzz
