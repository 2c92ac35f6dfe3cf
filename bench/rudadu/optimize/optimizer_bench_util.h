// What the optimizer benchmarks share: the real documents they read, our optimizer and the
// peers run once per input into numbered outputs of the bench folder, and the total size
// of those outputs.
#pragma once

#include <rudadu/optimize/pdfoptimizer.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "pdfbench_util.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace pdfbench {

// The pgf manual and 19 texlive-latex-base-doc files, those present.
inline std::vector<std::string> TexliveDocuments()
{
    std::vector<std::string> files;
    if (Exists("/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf"))
        files.push_back("/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf");
    std::string const list = Run("dpkg -L texlive-latex-base-doc 2>/dev/null | grep '\\.pdf$' | sort | head -19");
    size_t nStart = 0;
    while (nStart < list.size()) {
        size_t const nEnd = list.find('\n', nStart);
        std::string const line = list.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
        if (!line.empty() && Exists(line))
            files.push_back(line);
        if (nEnd == std::string::npos)
            break;
        nStart = nEnd + 1;
    }
    return files;
}

inline long long SizeOf(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

inline std::string OutputOf(std::string const& folder, char const* szTool, size_t i)
{
    return folder + "/" + szTool + "-" + std::to_string(i) + ".pdf";
}

// Our optimizer once per input with the settings; the total output size, -1 when one fails.
inline long long RunOptimizer(std::string const& folder, std::vector<std::string> const& inputs, char const* szTool,
                              std::function<void(PDF::COptimizer&)> const& configure)
{
    long long nBytes = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        CQuietHandler handler;
        PDF::COptimizer optimizer(&handler);
        RUV::CObjectPtr<RUV::CFileStream> const pInput(
            new RUV::CFileStream(inputs[i].c_str(), RUV::CFileStream::eRead));
        if (!optimizer.Open(pInput.get(), PDF::CTextString()))
            return -1LL;
        configure(optimizer);
        std::string const out = OutputOf(folder, szTool, i);
        {
            PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
            if (!optimizer.SaveAs(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, PDF::CString(),
                                  PDF::CString()))
                return -1LL;
        }
        optimizer.Close();
        nBytes += SizeOf(out);
    }
    return nBytes;
}

using TPeerCommand = std::function<std::vector<std::string>(std::string const& input, std::string const& output)>;

// A peer once per input, one process after the other, inside the measured child; an exit
// status above nMaxStatus fails the run (-1).
inline long long RunPeerEach(std::string const& folder, std::vector<std::string> const& inputs, char const* szTool,
                             TPeerCommand const& command, int nMaxStatus)
{
    long long nBytes = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string const out = OutputOf(folder, szTool, i);
        std::vector<std::string> const args = command(inputs[i], out);
        pid_t const pid = fork();
        if (pid == 0) {
            Exec(args);
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) > nMaxStatus)
            return -1;
        nBytes += SizeOf(out);
    }
    return nBytes;
}

// A peer taking the input and then the output after its arguments; exit statuses up to 3
// are warnings, not failures.
inline long long RunPeer(std::string const& folder, std::vector<std::string> const& inputs,
                         std::vector<std::string> const& prefix, char const* szTool)
{
    return RunPeerEach(
        folder, inputs, szTool,
        [&prefix](std::string const& input, std::string const& output) {
            std::vector<std::string> args = prefix;
            args.push_back(input);
            args.push_back(output);
            return args;
        },
        3);
}

} // namespace pdfbench
