// The obfuscating copier's parts that the C API does not show: the private-use character
// of a code, the switches, and the signature mode the profile sets.
#include "obfuscation/vorlex_obfuscation_c.h"

#include <gtest/gtest.h>

namespace {

// The expected values follow U+E000 plus the code modulo 6399. Code 6398 gives the last one,
// U+F8FE, and 6399 wraps to U+E000, so U+F8FF is not reached. Code 65535 leaves 1545 after ten
// full rounds, which is U+E609.
TEST(ObfuscatingCopier, CodesMapIntoThePrivateUseAreaModulo6399)
{
    struct {
        int nCode;
        unsigned short nUnicode;
    } const cases[] = {
        {1, 0xE001},    {65, 0xE041},   {66, 0xE042}, {6398, 0xF8FE},
        {6399, 0xE000}, {6400, 0xE001}, {65535, static_cast<unsigned short>(0xE000 + 65535 % 6399)},
    };
    for (auto const& c : cases)
        EXPECT_EQ(PDF::CObfuscator::PrivateUseOf(c.nCode), c.nUnicode) << c.nCode;
}

TEST(ObfuscatingCopier, SwitchesStartOffAndSignaturesGoWithTheirWidgets)
{
    // No document is opened here: the copier gets a null error context, and the test reads nothing
    // but its switches.
    PDF::CObfuscator copier(static_cast<RUV::IErrorContext*>(nullptr));
    EXPECT_FALSE(copier.GetRemoveUriLinks());
    EXPECT_FALSE(copier.GetObfuscateText());
    EXPECT_FALSE(copier.GetRemoveEmbeddedFiles());
    EXPECT_EQ(copier.GetSignatureRemoval(), PDF::CContextDocumentCopier::eRemoveSignedFields);
    copier.SetRemoveSignatureAppearances(false);
    EXPECT_EQ(copier.GetSignatureRemoval(), PDF::CContextDocumentCopier::eRemoveSignatureValues);

    TVorlexObfuscationProfiles_EBill profile;
    profile.m_bObfuscateText = true;
    profile.m_bRemoveSignatureAppearances = true;
    profile.Apply(copier);
    EXPECT_TRUE(copier.GetObfuscateText());
    EXPECT_FALSE(copier.GetRemoveUriLinks());
    EXPECT_EQ(copier.GetSignatureRemoval(), PDF::CContextDocumentCopier::eRemoveSignedFields);
    // The same copier is used again, so the second Apply has to move the signature mode back to
    // keeping appearances. A profile that wrote just its set switches would leave
    // eRemoveSignedFields from the first Apply and fail here.
    profile.m_bRemoveSignatureAppearances = false;
    profile.m_bRemoveUriLinks = true;
    profile.m_bRemoveEmbeddedFiles = true;
    profile.Apply(copier);
    EXPECT_TRUE(copier.GetRemoveUriLinks());
    EXPECT_TRUE(copier.GetRemoveEmbeddedFiles());
    EXPECT_EQ(copier.GetSignatureRemoval(), PDF::CContextDocumentCopier::eRemoveSignatureValues);
}

} // namespace
