// Installed font programs for tests that judge our font readers and writers against peers:
// fixed samples of the font packages that scripts/install-deps.sh installs, named so that a
// test's inputs do not depend on what else a machine has in its shared font folders, and
// small enough that the peers' runs over them stay cheap. Every family and the symbol fonts
// of fonts-urw-base35; Latin, Arabic, Indic, South-East Asian, symbol and math programs of
// fonts-noto-core; every Liberation face and the DejaVu styles.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vorlex_test {

// The folders of the font packages that scripts/install-deps.sh installs (fonts-liberation2,
// fonts-dejavu-core and -extra, fonts-noto-core, fonts-noto-cjk, fonts-urw-base35,
// fonts-opensymbol, fonts-ipafont-gothic, fonts-lato): a peer given these folders instead
// of /usr/share/fonts sees the same fonts on any machine, whatever else is installed.
inline constexpr char const* kPackageFontFolders[] = {
    "/usr/share/fonts/truetype/liberation2",     "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/truetype/noto",            "/usr/share/fonts/opentype/noto",
    "/usr/share/fonts/opentype/urw-base35",      "/usr/share/fonts/type1/urw-base35",
    "/usr/share/fonts/truetype/libreoffice",     "/usr/share/fonts/opentype/ipafont-gothic",
    "/usr/share/fonts/truetype/lato",
};

// A fontconfig configuration over the package font folders and the folders given, with
// the system's rules (/etc/fonts/conf.d); its caches go to cacheDir, and those the
// system keeps for the package folders are read. Written at path, for FONTCONFIG_FILE.
inline bool WritePackageFontconfig(std::string const& path, std::vector<std::string> const& extraFolders,
                                   std::string const& cacheDir)
{
    std::string conf = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                       "<fontconfig>\n";
    for (char const* szFolder : kPackageFontFolders)
        conf += std::string("  <dir>") + szFolder + "</dir>\n";
    for (std::string const& folder : extraFolders)
        conf += "  <dir>" + folder + "</dir>\n";
    // The scratch cache first: fontconfig writes what it lacks into the first it may.
    conf += "  <cachedir>" + cacheDir + "</cachedir>\n  <cachedir>/var/cache/fontconfig</cachedir>\n"
            "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile)
        return false;
    bool const bOk = std::fwrite(conf.data(), 1, conf.size(), pFile) == conf.size();
    return std::fclose(pFile) == 0 && bOk;
}

// The sample of the folder, as paths; empty when the folder is not one of the sampled ones
// or when a file of its sample is missing (the caller skips with its own message).
inline std::vector<std::string> FontSample(std::string const& folder, std::string const& extension)
{
    std::vector<char const*> stems;
    if (folder.find("/urw-base35") != std::string::npos)
        stems = {"C059-Roman", "D050000L", "NimbusMonoPS-Regular", "NimbusRoman-Regular", "NimbusSans-BoldItalic",
                 "NimbusSansNarrow-Bold", "P052-Italic", "StandardSymbolsPS", "URWBookman-Light", "URWGothic-Demi",
                 "Z003-MediumItalic"};
    else if (folder == "/usr/share/fonts/truetype/noto")
        stems = {"NotoKufiArabic-Bold", "NotoNaskhArabic-Regular", "NotoSans-BoldItalic", "NotoSans-Regular",
                 "NotoSansArmenian-Regular", "NotoSansCham-Bold", "NotoSansDevanagari-Regular", "NotoSansHebrew-Regular",
                 "NotoSansKannada-Regular", "NotoSansMath-Regular", "NotoSansNushu-Regular", "NotoSansSymbols2-Regular",
                 "NotoSansTagbanwa-Regular", "NotoSansThai-Regular", "NotoSerif-Regular", "NotoSerifDevanagari-Bold",
                 "NotoSerifGeorgian-Regular"};
    else if (folder == "/usr/share/fonts/opentype/noto")
        stems = {"NotoSansCJK-Regular"};
    else if (folder == "/usr/share/fonts/truetype/liberation2")
        stems = {"LiberationMono-Bold", "LiberationMono-BoldItalic", "LiberationMono-Italic", "LiberationMono-Regular",
                 "LiberationSans-Bold", "LiberationSans-BoldItalic", "LiberationSans-Italic", "LiberationSans-Regular",
                 "LiberationSerif-Bold", "LiberationSerif-BoldItalic", "LiberationSerif-Italic", "LiberationSerif-Regular"};
    else if (folder == "/usr/share/fonts/truetype/dejavu")
        stems = {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSansCondensed-Oblique", "DejaVuSansMono", "DejaVuSerif-BoldItalic",
                 "DejaVuSerifCondensed"};
    std::vector<std::string> out;
    for (char const* szStem : stems) {
        std::string path = folder + "/" + szStem + extension;
        if (access(path.c_str(), R_OK) != 0)
            return {};
        out.push_back(std::move(path));
    }
    return out;
}

} // namespace vorlex_test
