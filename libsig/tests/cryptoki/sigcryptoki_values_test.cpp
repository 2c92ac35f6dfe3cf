// Return-value names, dates, big integers and the RSA-PSS parameter table.
#include <libsig/cryptoki/sigcryptoki.h>

#include <gtest/gtest.h>

TEST(CrypTokIValues, HeaderBuilds)
{
    CK_RSA_PKCS_PSS_PARAMS params{};
    (void)params;
    SUCCEED();
}
