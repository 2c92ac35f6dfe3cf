// Helpers of the colour-space tests: a colour space as the format-neutral side sees it,
// written in the one-line form of pdfdoc_colorspace_peer.py, and that peer run on a file.
#pragma once

#include <libdoc/doccolorspace.h>
#include <libdoc/docresource.h>

#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace pdfdoctest_colour {

// Six significant digits with trailing zeros dropped, so 1.0 gives "1" and 0.33333333 gives
// "0.333333". Both sides of a text comparison have to round this way, and differences beyond the
// sixth digit disappear.
inline std::string Num(double d)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%g", d);
    return sz;
}

// Joins with commas and no spaces; n == 0 gives an empty string and p is then not read.
inline std::string Nums(double const* p, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += (i ? "," : "") + Num(p[i]);
    return out;
}

// Checks the address before dynamic_cast, which has to read the object to find its type. A null p
// comes back as null, so callers can test the result directly.
template <class T, class U>
T* As(U* p)
{
    return RUV::IsObjectAddress(p) ? dynamic_cast<T*>(p) : nullptr;
}

// Tries one interface after another and returns at the first match. A null function and one of no
// listed kind both give "none".
inline std::string FunctionKind(DOC::IFunction* p)
{
    if (As<DOC::ISampledFunction>(p))
        return "F0";
    if (As<DOC::IExponentialFunction>(p))
        return "F2";
    if (As<DOC::IStitchingFunction>(p))
        return "F3";
    if (As<DOC::IPostScriptFunction>(p))
        return "F4";
    if (As<DOC::IArrayFunction>(p))
        return "FA";
    return "none";
}

// Adler-32 with the byte count in front, which keeps long lookup tables short in the description.
// The single byte 97 makes a = 98 and b = 98, giving "1:00620062"; no bytes give "0:00000001".
inline std::string Adler(unsigned char const* p, size_t n)
{
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < n; ++i) {
        // Reducing at every byte keeps both sums below 65521, so neither addition can overflow 32
        // bits and b fits the upper half of the result.
        a = (a + p[i]) % 65521;
        b = (b + a) % 65521;
    }
    char sz[32];
    std::snprintf(sz, sizeof sz, "%zu:%08x", n, (b << 16) | a);
    return sz;
}

inline std::string ReadAll(RUV::IBasicStream<unsigned char>* pStream)
{
    std::string out;
    if (!RUV::IsObjectAddress(pStream))
        return out;
    unsigned char buffer[4096];
    // A read may return less than a full buffer; only a count of 0 ends the loop.
    for (uint64_t n; (n = pStream->Read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    return out;
}

// The part that CalGray, CalRGB and Lab descriptions share, placed first inside their brackets.
inline std::string Cie(DOC::ICalibratedColorSpace* p)
{
    DOC::CColor white, black;
    p->GetWhitePoint(white);
    p->GetBlackPoint(black);
    return "w=" + Nums(white.m_aComponents, 3) + ";b=" + Nums(black.m_aComponents, 3);
}

// The description pdfdoc_colorspace_peer.py gives of a completed space.
inline std::string Describe(DOC::IColorSpace* p, int nDepth = 0)
{
    // Alternate, base, process and spot spaces are described by recursion with nDepth + 1. Depths
    // 0 to 40 are written out and depth 41 gives "none", so a space that refers back to itself
    // still ends.
    if (!RUV::IsObjectAddress(p) || nDepth > 40)
        return "none";
    if (auto* d = As<DOC::IDeviceColorSpace>(p)) {
        switch (d->GetDeviceType()) {
        case DOC::IDeviceColorSpace::eDeviceGray:
            return "DeviceGray";
        case DOC::IDeviceColorSpace::eDeviceRGB:
            return "DeviceRGB";
        case DOC::IDeviceColorSpace::eDeviceCMYK:
            return "DeviceCMYK";
        default:
            return "YCbCr";
        }
    }
    if (auto* g = As<DOC::ICalGrayColorSpace>(p)) {
        DOC::CColor gamma;
        g->GetGamma(gamma);
        return "CalGray(" + Cie(g) + ";g=" + Num(gamma.m_aComponents[0]) + ")";
    }
    if (auto* r = As<DOC::ICalRGBColorSpace>(p)) {
        DOC::CColor gamma;
        r->GetGamma(gamma);
        // The slice is laid over this array, which is printed after GetMatrix; entries left
        // unwritten would show as 0.
        double matrix[9] = {};
        RUV::CSlice<double> slice(matrix, 9);
        r->GetMatrix(slice);
        return "CalRGB(" + Cie(r) + ";g=" + Nums(gamma.m_aComponents, 3) + ";m=" + Nums(matrix, 9) + ")";
    }
    if (auto* l = As<DOC::ILabColorSpace>(p)) {
        RUV::CSlice<double const> const range = l->GetRange();
        return "Lab(" + Cie(l) + ";r=" + Nums(range.data(), range.size()) + ")";
    }
    if (auto* i = As<DOC::IICCBasedColorSpace>(p)) {
        std::string const profile = ReadAll(i->GetProfile().get());
        // Bytes 16 to 19 of an ICC header hold the data colour space, padded with spaces: "RGB "
        // becomes "RGB" while "GRAY" stays whole. A profile too short to reach them, or an empty
        // one, gives "none".
        std::string cls = profile.size() >= 20 ? profile.substr(16, 4) : "none";
        while (!cls.empty() && cls.back() == ' ')
            cls.pop_back();
        return "ICCBased(n=" + std::to_string(p->GetComponentsPerPixel()) + ";p=" + cls +
               ";alt=" + Describe(i->GetAlternate().get(), nDepth + 1) + ")";
    }
    if (auto* x = As<DOC::IIndexedColorSpace>(p)) {
        RUV::CSlice<unsigned char const> const lookup = x->GetLookup();
        return "Indexed(base=" + Describe(x->GetBase().get(), nDepth + 1) +
               ";lk=" + Adler(lookup.data(), lookup.size()) + ")";
    }
    if (auto* s = As<DOC::ISeparationColorSpace>(p)) {
        RUV::CBasicString<char> name;
        s->GetName(name);
        return "Separation(" + std::string(name.data(), name.size()) + ";alt=" +
               Describe(s->GetAlternate().get(), nDepth + 1) + ";tint=" + FunctionKind(s->GetTintTransform().get()) +
               ")";
    }
    if (auto* n = As<DOC::INChannelColorSpace>(p)) {
        std::string names;
        for (int c = 0; c < p->GetComponentsPerPixel(); ++c) {
            // A missing name is written as "?" so that the later names keep their component
            // positions.
            char const* sz = n->GetColorantName(c);
            names += (c ? "," : "") + std::string(sz ? sz : "?");
        }
        std::string out = "DeviceN(names=" + names + ";alt=" + Describe(n->GetAlternate().get(), nDepth + 1) +
                          ";tint=" + FunctionKind(n->GetTintTransform().get());
        RUV::CObjectPtr<DOC::IColorSpace> const pProcess = n->GetProcessColorSpace();
        if (pProcess) {
            std::string processNames;
            // As many names as the file gives, which may be fewer than the components.
            for (int c = 0; c < pProcess->GetComponentsPerPixel(); ++c)
                if (char const* sz = n->GetProcessColorantName(c))
                    processNames += (processNames.empty() ? "" : ",") + std::string(sz);
            out += ";proc=" + Describe(pProcess.get(), nDepth + 1) + ";pn=" + processNames;
        }
        std::vector<std::string> spots;
        if (auto pSpots = n->GetSpotColorantExtractor()) {
            // Takes spots until the extractor returns null, and at most 64 of them, so the loop
            // ends whatever the extractor does.
            for (int k = 0; k < 64; ++k) {
                RUV::CObjectPtr<DOC::ISeparationColorSpace> const pSpot = pSpots->GetNext();
                if (!pSpot)
                    break;
                RUV::CBasicString<char> name;
                pSpot->GetName(name);
                spots.push_back(std::string(name.data(), name.size()) + ":" + Describe(pSpot.get(), nDepth + 1));
            }
        }
        // Sorting makes the text independent of the order in which the extractor hands out the
        // spots.
        std::sort(spots.begin(), spots.end());
        std::string joined;
        for (auto const& s : spots)
            joined += (joined.empty() ? "" : ",") + s;
        return out + ";spots=[" + joined + "])";
    }
    // Pattern is recognised by the type value of the CColorSpace class, after the interface casts
    // have failed.
    if (auto* c = As<DOC::CColorSpace>(p); c && c->GetType() == DOC::CColorSpace::ePattern)
        return "Pattern";
    // A live object of no kind tested above, kept distinct from the "none" of an absent space.
    return "unknown";
}

// The result is already quoted for the shell, so callers join it to a command as it stands;
// quoting it again would break the path.
inline std::string PeerScript()
{
    return vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_colorspace_peer.py");
}

inline bool HavePeers()
{
    // The shell echoes the import's exit status. A silent success prints "0" at position 0, while
    // a failed import prints its error text first, so the test is for the position and not merely
    // for a 0 somewhere.
    return vorlex_test::HaveTool("qpdf") &&
           vorlex_test::RunCommand("/usr/bin/python3 -c 'import pikepdf, PIL.ImageCms' 2>&1; echo $?").find('0') == 0;
}

// The peer's description of the /ColorSpace resources of page 1, one "Name=..." per line.
inline std::string PeerDescribe(std::string const& path)
{
    int status = 0;
    std::string const out =
        vorlex_test::RunCommand("/usr/bin/python3 " + PeerScript() + " describe " + vorlex_test::ShellQuote(path) +
                                    " 2>&1",
                                &status);
    // Error output is merged into out, so a failing run shows its message here. EXPECT_EQ does not
    // stop the test, and the caller still receives that text.
    EXPECT_EQ(status, 0) << out;
    return out;
}

// Object n of the file as qpdf --json gives its value (compact, keys sorted).
inline std::string PeerObject(std::string const& path, int n)
{
    std::string out = vorlex_test::RunCommand("/usr/bin/python3 " + PeerScript() + " object " +
                                              vorlex_test::ShellQuote(path) + " " + std::to_string(n) + " 2>&1");
    // Trailing newlines are removed so that the value can be compared directly with a literal.
    // Error output is merged in too, so a failed run returns its message in place of a value.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Returns the path it was given, so the call can stand where a file name is expected. That happens
// even when the peer fails, which is recorded as a test failure without ending the test.
inline std::string MakeFixture(std::string const& path)
{
    int status = 0;
    std::string const out = vorlex_test::RunCommand(
        "/usr/bin/python3 " + PeerScript() + " make " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return path;
}

} // namespace pdfdoctest_colour
