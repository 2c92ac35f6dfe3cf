// Writes the default colour profiles under the names the PDF library looks for into a
// folder: the built-in sRGB profile as "sRGB Color Space Profile.icm" and the built-in
// CMYK output profile as "USWebCoatedSWOP.icc". Point PDF_ICC_PATH at that folder.
//
// Usage: write_icc_profiles FOLDER
#include <libdoc/doccms.h>

#include <duzuru/system/ruvfile.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

bool Write(DOC::ClcmsProfile* pCreated, std::string const& path)
{
    std::unique_ptr<DOC::ClcmsProfile> pProfile(pCreated);
    return pProfile && pProfile->IsValid() && pProfile->SaveToFile(path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    RUV::CFile folder(argv[1]);
    if (!folder.CreateDirectory(true)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    std::string const base = std::string(argv[1]) + "/";
    if (!Write(DOC::ClcmsProfile::CreatesRGBProfile(), base + "sRGB Color Space Profile.icm") ||
        !Write(DOC::ClcmsProfile::CreateCMYKProfile(), base + "USWebCoatedSWOP.icc")) {
        std::fprintf(stderr, "cannot write the profiles into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
