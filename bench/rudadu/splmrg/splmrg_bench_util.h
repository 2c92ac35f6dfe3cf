// What the split-and-merge benches share: numbered inputs made once by a fixture script,
// our merge of whole inputs into one output file, qpdf's merge of the same inputs, and
// file sizes.
#pragma once

#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace pdfbench {

inline long long FileSize(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// The inputs folder/in-<n>.pdf (n with nDigits digits), made by the bench script with the
// arguments when the last one is missing.
inline std::vector<std::string> NumberedInputs(std::string const& folder, int nCount, int nDigits,
                                               std::string const& script, std::string const& arguments)
{
    std::vector<std::string> inputs;
    for (int i = 0; i < nCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "/in-%0*d.pdf", nDigits, i);
        inputs.push_back(folder + name);
    }
    if (!Exists(inputs.back()))
        Run("/usr/bin/python3 '" + SourceRoot() + "/bench/" + script + "' '" + folder + "' " + arguments);
    return inputs;
}

// Pages in the output, or -1: every page of the first nInputs inputs (all when negative)
// merged into out with the option bits, each input closed before the output as an
// assembler does; beforePages runs on each copier before its pages are copied.
inline long long MergeInputs(std::string const& out, std::vector<std::string> const& inputs, int nOptions,
                             int nInputs = -1,
                             std::function<void(PDF::CSplMrgCopier&)> const& beforePages = {})
{
    CQuietHandler handler;
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(&handler));
    RUV::CObjectPtr<PDF::CSplMrgOutputDocument> const pOutput(new PDF::CSplMrgOutputDocument(pPlug.get()));
    std::remove(out.c_str());
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
    if (!pOutput->PDF::CDocument::Create(pStream, PDF::CTextString(), PDF::CTextString(), -1, 128, nullptr, nullptr,
                                         PDF::CString::Null, false))
        return -1;
    size_t const nUsed = nInputs < 0 ? inputs.size() : std::min(inputs.size(), static_cast<size_t>(nInputs));
    for (size_t i = 0; i < nUsed; ++i) {
        RUV::CObjectPtr<PDF::CSplMrgInputDocument> const pInput(new PDF::CSplMrgInputDocument(pPlug.get()));
        PDF::CByteStreamPtr const pIn(new RUV::CFileStream(inputs[i].c_str(), RUV::CFileStream::eRead));
        if (!pInput->Open(pIn.get(), nullptr, PDF::CTextString(), false, true))
            return -1;
        {
            PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), nOptions);
            if (beforePages)
                beforePages(copier);
            if (!copier.CopyPages(1, 0))
                return -1;
        }
        pInput->Close();
    }
    long long const nPages = pOutput->GetPageCount();
    return pOutput->Close() ? nPages : -1;
}

// qpdf --empty --pages over every page of the inputs into out, timed in a child.
inline void QpdfMerge(benchmark::State& state, std::vector<std::string> const& inputs, std::string const& out)
{
    std::vector<std::string> args = {"qpdf", "--empty", "--pages"};
    for (std::string const& path : inputs) {
        args.push_back(path);
        args.push_back("1-z");
    }
    args.push_back("--");
    args.push_back(out);
    TimedInChild(state, [&] { return Exec(args); }, true);
    state.counters["out_KiB"] = static_cast<double>(FileSize(out)) / 1024.0;
}

} // namespace pdfbench
