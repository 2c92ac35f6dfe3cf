/*
 * Checks the error classes of the DCT, JBIG2 and JPX codecs: how a codec's result maps to an error
 * code, which level the code has, and what text the error formats. Level 1 marks warnings and
 * level 2 errors. Each class is also cloned, to show that the copy keeps its code or text.
 */
#include <duzuru/filters/ruvcodecerrors.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Narrows each 16-bit unit to a char, which suits only ASCII messages. The loop also stops at a
// zero unit, so it works whether or not the returned count includes the terminator.
std::string Message(RUV::IError& error)
{
    unsigned short buffer[512];
    unsigned long const n = error.FormatMessage(buffer, 512);
    std::string text;
    for (unsigned long i = 0; i < n && buffer[i]; ++i)
        text += static_cast<char>(buffer[i]);
    return text;
}

TEST(CodecErrors, DctCodesAndMessages)
{
    // These four numbers are warnings, coded as 0x03428900 plus the number. The others tested,
    // even 0x78 between them, become 0x8A040000 plus the number.
    EXPECT_EQ(RUV::CDCTError::GetErrorCode(0x76), 0x03428976u);
    EXPECT_EQ(RUV::CDCTError::GetErrorCode(0x77), 0x03428977u);
    EXPECT_EQ(RUV::CDCTError::GetErrorCode(0x79), 0x03428979u);
    EXPECT_EQ(RUV::CDCTError::GetErrorCode(0x7D), 0x0342897Du);
    EXPECT_EQ(RUV::CDCTError::GetErrorCode(0x78), 0x8A040078u);
    EXPECT_EQ(RUV::CDCTError::GetErrorCode(3), 0x8A040003u);

    // Create takes the codec's own number and maps it, while the constructor used below takes the
    // finished code.
    std::unique_ptr<RUV::CDCTError> pError(RUV::CDCTError::Create(0x77, "Corrupt JPEG data: 3 extraneous bytes"));
    EXPECT_EQ(pError->GetLevel(), 1);
    EXPECT_EQ(Message(*pError), "Corrupt JPEG data: 3 extraneous bytes");
    std::unique_ptr<RUV::CDCTError> pClone(pError->Clone());
    EXPECT_EQ(pClone->GetCode(), 0x03428977u);
    EXPECT_EQ(Message(*pClone), "Corrupt JPEG data: 3 extraneous bytes");
    // With a null buffer: the units needed.
    EXPECT_EQ(pError->FormatMessage(nullptr, 0), std::string("Corrupt JPEG data: 3 extraneous bytes").size() + 1);

    // Longer messages are cut to libjpeg's limit.
    std::string const longText(500, 'x');
    RUV::CDCTError cut(0x8A040001u, longText.c_str());
    EXPECT_EQ(std::string(cut.GetMessageText()).size(), RUV::CDCTError::kMessageSize - 1);

    // Without a text the code's template stands in.
    RUV::CDCTError bare(0x8A040003u, nullptr);
    EXPECT_EQ(Message(bare), "Error in DCT stream: Bogus buffer control mode.");
    EXPECT_EQ(bare.GetLevel(), 2);
}

TEST(CodecErrors, Jbig2MessageProperty)
{
    RUV::CJBIG2Error error(RUV::CJBIG2Error::kError, "couldn't complete the page");
    EXPECT_EQ(Message(error), "The JB2 stream caused an error: 'couldn't complete the page'.");
    std::unique_ptr<RUV::CJBIG2Error> pClone(error.Clone());
    EXPECT_EQ(Message(*pClone), "The JB2 stream caused an error: 'couldn't complete the page'.");

    RUV::CJBIG2Error warning(RUV::CJBIG2Error::kWarning, nullptr);
    EXPECT_EQ(warning.GetLevel(), 1);
    // A null text leaves the property unset rather than empty.
    EXPECT_FALSE(warning.GetProperties().Contains("msg"));
}

TEST(CodecErrors, JpxCodesOfCodecResults)
{
    // The low 15 bits of the negative result are added to 0x8A050000: -100 gives 0x8000 - 0x64 =
    // 0x7F9C.
    EXPECT_EQ(RUV::CJPXError::GetErrorCode(-1), 0x8A057FFFu);
    EXPECT_EQ(RUV::CJPXError::GetErrorCode(-3), 0x8A057FFDu);
    EXPECT_EQ(RUV::CJPXError::GetErrorCode(-100), 0x8A057F9Cu);
    RUV::CJPXError error(RUV::CJPXError::GetErrorCode(-1));
    EXPECT_EQ(error.GetLevel(), 2);
    std::unique_ptr<RUV::CJPXError> pClone(error.Clone());
    EXPECT_EQ(pClone->GetCode(), 0x8A057FFFu);
    EXPECT_EQ(pClone->GetProperties().GetCount(), 0);
    EXPECT_EQ(Message(error).rfind("Error in JPX stream: ", 0), 0u) << Message(error);
}

} // namespace
