// Usage telemetry: the JSON body as python reads it, the authorization value as the
// openssl tool decrypts it, the check of the service's answers, and the sender thread
// against a python3 stand-in of the event service.
#include "capi_usage_testutil.h"

#include <duzuru/net/ruvhttp.h>
#include <duzuru/system/ruvlibrary.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace Analytics;
using namespace usagetest;

// The body a request would carry, as "path=value" lines read by python.
std::vector<std::string> BodyLines(TUsageEvents const& events)
{
    CUsageRequest usage(events, "1.14.0.0");
    RUV::CHttpRequest request;
    EXPECT_TRUE(usage.SetBody(request));
    EXPECT_STREQ(request.GetHeaderField("Content-Type"), "application/json;charset=utf-8");
    RUV::IBasicStream<unsigned char>* pBody = request.GetBody();
    std::string body(static_cast<size_t>(pBody->GetLength()), '\0');
    pBody->ReadAll(reinterpret_cast<unsigned char*>(body.data()), body.size());
    std::string const path = TempPath("body.json");
    std::ofstream(path, std::ios::binary) << body;
    std::string const out =
        RunCommand(Python() + " '" + vorlex_test::SourceDir() + "/capi_usage_json.py' < '" + path + "'");
    std::remove(path.c_str());
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> BodyLines(TUsageEventPtr const& pEvent)
{
    return BodyLines(TUsageEvents{pEvent});
}

// The lines that start with the prefix, the prefix taken off.
std::vector<std::string> Under(std::vector<std::string> const& lines, std::string const& prefix)
{
    std::vector<std::string> out;
    for (std::string const& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line.substr(prefix.size()));
    }
    return out;
}

// The text with every digit written as 9 and every other hexadecimal digit (upper
// case) as X, to compare it with the form it must have.
std::string Shape(std::string text)
{
    for (char& c : text) {
        if (c >= '0' && c <= '9')
            c = '9';
        else if (c >= 'A' && c <= 'F')
            c = 'X';
    }
    return text;
}

bool IsUuidShape(std::string const& text)
{
    std::string shape = Shape(text);
    for (char& c : shape)
        c = c == '9' ? 'X' : c;
    return shape == "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
}

bool HasKey(std::vector<std::string> const& lines, std::string const& key)
{
    return std::any_of(lines.begin(), lines.end(), [&](std::string const& line) {
        return line.compare(0, key.size() + 1, key + "=") == 0 || line.compare(0, key.size() + 1, key + ".") == 0;
    });
}

class UsageTest : public testing::Test {
protected:
    void SetUp() override
    {
        unsigned short const szVersion[] = {'1', '.', '1', '4', '.', '0', '.', '0', 0};
        RUV::CLibrary::GetInstance()->SetVersion(szVersion);
        RUV::CLibrary::GetInstance()->SetProxy(nullptr);
    }
};

// ---------------------------------------------------------------------------
// The JSON body

TEST_F(UsageTest, OptimizationEventObject)
{
    TOptimizationProfileValues profile;
    profile.iProfileType = 1;
    TUsageEventPtr pEvent = CUsageEventBuilder()
                                .WithEventType(eEventOptimization)
                                .WithSubfeature("Optimize")
                                .WithNumOfPages(12)
                                .WithFileSize(34567)
                                .WithOptimizationProfile(profile)
                                .Build();
    std::vector<std::string> const lines = BodyLines(pEvent);
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[0], "type=\"VorlexSdk.Optimization\"");
    ASSERT_EQ(lines[1].size(), 43u);
    EXPECT_EQ(lines[1].substr(0, 6), "uuid=\"");
    EXPECT_TRUE(IsUuidShape(lines[1].substr(6, 36))) << lines[1];
    EXPECT_EQ(lines[1][20], '4') << "a random (version 4) UUID";
    EXPECT_EQ(Shape(lines[2]), "timestamp=\"9999-99-99T99:99:99Z\"");
    EXPECT_EQ(lines[3], "version=\"1.0\"");
    std::vector<std::string> const payload = Under(lines, "payload.");
    std::vector<std::string> const expected = {
        "subfeature=\"Optimize\"", "product=\"VorlexSdk\"", "version=\"1.14.0.0\"", "os=\"Linux\"",
        "arch=\"64-bit\"",         "pages=12",              "fileSizeInBytes=34567",
    };
    ASSERT_GE(payload.size(), expected.size() + 2);
    EXPECT_EQ(std::vector<std::string>(payload.begin(), payload.begin() + 7), expected);
    EXPECT_EQ(payload[7].substr(0, 17), "durationInMillis=");
    EXPECT_EQ(payload[7].find_first_not_of("0123456789", 17), std::string::npos) << payload[7];
    EXPECT_EQ(payload[8], "profile.type=\"Web\"");
    EXPECT_FALSE(HasKey(payload, "error"));
    EXPECT_FALSE(HasKey(payload, "errorMessage"));
}

TEST_F(UsageTest, ErrorsAndMessages)
{
    unsigned short const szWide[] = {'F', 'e', 'h', 'l', 'e', 'r', ' ', 0xE4, 0};
    struct TCase {
        char const* name;
        TVorlex_ErrorCode code;
        char const* szMessage;
        unsigned short const* wszMessage;
        char const* error;   // null: no key
        char const* message; // null: no key
    } const cases[] = {
        {"success", 0, nullptr, nullptr, nullptr, nullptr},
        {"8-bit message", 3, "Argument x must not be null.", nullptr, "\"eVorlex_Error_IllegalArgument\"",
         "\"Argument x must not be null.\""},
        {"UTF-16 message", 24, nullptr, szWide, "\"eVorlex_Error_Http\"", "\"Fehler \xC3\xA4\""},
        {"8-bit first", 4, "narrow", szWide, "\"eVorlex_Error_IO\"", "\"narrow\""},
        {"no name", 12345, "odd", nullptr, "\"Unknown\"", "\"odd\""},
        {"credentials", 24, "Server returned HTTP status code 401 for URL https://joe:secret@example.com/x.", nullptr,
         "\"eVorlex_Error_Http\"", "\"Server returned HTTP status code 401 for URL https://example.com/x.\""},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CUsageEventBuilder builder;
        builder.WithEventType(eEventPdfA).WithErrorCode(c.code);
        if (c.szMessage)
            builder.WithErrorMessage(c.szMessage);
        if (c.wszMessage)
            builder.WithErrorMessage(c.wszMessage);
        std::vector<std::string> const payload = Under(BodyLines(builder.Build()), "payload.");
        std::vector<std::string> const error = Under(payload, "error=");
        std::vector<std::string> const message = Under(payload, "errorMessage=");
        EXPECT_EQ(error, c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
        EXPECT_EQ(message, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

TEST_F(UsageTest, EncryptionAndMetadataSettings)
{
    struct TCase {
        char const* name;
        TEncryptionValues encryption;
        std::vector<std::string> expected;
    } const cases[] = {
        {"owner with print and copy",
         {false, true, 0x4 | 0x10},
         {"ownerPassword=true", "permissions[0]=\"Print\"", "permissions[1]=\"Copy\"", "permissions[2]=\"All\""}},
        {"user only", {true, false, 0x4}, {"userPassword=true"}},
        {"both, no permissions", {true, true, 0}, {"userPassword=true", "ownerPassword=true", "permissions=[]"}},
        {"every permission in order",
         {false, true, 0xF3C},
         {"ownerPassword=true", "permissions[0]=\"Print\"", "permissions[1]=\"Modify\"", "permissions[2]=\"Copy\"",
          "permissions[3]=\"Annotate\"", "permissions[4]=\"Assemble\"", "permissions[5]=\"FillForms\"",
          "permissions[6]=\"DigitalPrint\"", "permissions[7]=\"SupportDisabilities\"", "permissions[8]=\"All\""}},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        TOutputOptionsValues options;
        options.encryption = c.encryption;
        std::vector<std::string> const lines =
            BodyLines(CUsageEventBuilder().WithEventType(eEventDocumentAssembly).WithOutputOptions(options).Build());
        EXPECT_EQ(Under(lines, "payload.outputOptions.encryption."), c.expected);
        EXPECT_FALSE(HasKey(lines, "payload.outputOptions.metadataSettings"));
    }

    TOutputOptionsValues options;
    options.metadataSettings = TMetadataSettingsValues{};
    options.metadataSettings->bTitle = true;
    options.metadataSettings->bAuthor = true;
    options.metadataSettings->bModificationDate = true;
    std::vector<std::string> const lines = BodyLines(CUsageEventBuilder().WithOutputOptions(options).Build());
    EXPECT_EQ(Under(lines, "payload.outputOptions."),
              (std::vector<std::string>{"metadataSettings.author=true", "metadataSettings.title=true",
                                        "metadataSettings.modificationDate=true"}));
}

TEST_F(UsageTest, OptionFamilies)
{
    TSignOutputOptionsValues sign;
    sign.iRemoveSignatures = 2;
    sign.iAddValidationInformation = 7;
    sign.encryption = TEncryptionValues{true, false, 0};
    TMdpPermissionOptionsValues mdp{2};
    TOptimizationProfileValues optimization;
    optimization.iProfileType = 5;
    optimization.fontOptions = TFontOptionsValues{true, false, true, false};
    optimization.imageRecompressionOptions = TImageRecompressionOptionsValues{true, 0.75, 2};
    TRemovalOptionsValues removal;
    removal.bRemoveMetadata = true;
    removal.iAnnotations = 2;
    removal.iLinks = 1;
    removal.iSignatureAppearances = 3;
    optimization.removalOptions = removal;
    TImage2PdfProfileValues image2pdf{2, 3};
    TPdf2ImageProfileValues pdf2image{1, 5, 2};
    TPageCopyOptionsValues page;
    page.bOutlineItems = true;
    page.iAnnotations = 3;
    page.iSignedSignatures = 1;
    page.iUnsignedSignatures = 9;
    page.iFormFieldConflictResolution = 2;
    page.iNamedDestinations = 2;

    struct TCase {
        char const* name;
        TUsageEventPtr pEvent;
        char const* prefix;
        std::vector<std::string> expected;
    } const cases[] = {
        {"signing output options", CUsageEventBuilder().WithSignOutputOptions(sign).Build(), "payload.outputOptions.",
         {"removeSignatures=\"Signed\"", "addValidationInfo=\"Unknown\"", "encryption.userPassword=true"}},
        {"MDP permissions", CUsageEventBuilder().WithMdpPermissionOptions(mdp).Build(), "payload.mdpPermissionOptions.",
         {"permissions=\"FormFilling\""}},
        {"optimization profile", CUsageEventBuilder().WithOptimizationProfile(optimization).Build(), "payload.profile.",
         {"type=\"Unknown\"", "fontOptions.merge=true", "fontOptions.compactFont=false",
          "fontOptions.removeStandardFonts=true", "fontOptions.subsetEmbeddedFontPrograms=false",
          "imageRecompressionOptions.forceRecompression=true", "imageRecompressionOptions.compressionQuality=0.75",
          "imageRecompressionOptions.algorithmSelection=\"Balanced\"", "removalOptions.collapseRedundantObjects=false",
          "removalOptions.removeAlternateImages=false", "removalOptions.removeArticleThreads=false",
          "removalOptions.removeMetadata=true", "removalOptions.removeOutputIntents=false",
          "removalOptions.removePieceInfo=false", "removalOptions.removeStructureTree=false",
          "removalOptions.removeThumbnails=false", "removalOptions.removeWebCaptures=false",
          "removalOptions.annotations=\"Flatten\"", "removalOptions.links=\"Copy\"",
          "removalOptions.formFields=\"Unknown\"", "removalOptions.signatureAppearances=\"Remove\""}},
        {"image to PDF profile", CUsageEventBuilder().WithImage2PdfProfile(image2pdf).Build(), "payload.profile.",
         {"type=\"Archive\"", "imageOptions.imageMappings.type=\"ShrinkToFit\""}},
        {"PDF to image profile", CUsageEventBuilder().WithPdf2ImageProfile(pdf2image).Build(), "payload.profile.",
         {"type=\"Fax\"", "imageOptions=\"Png\"", "contentOptions.annotations=\"ShowAnnotationsAndPopups\""}},
        {"validation options", CUsageEventBuilder().WithValidationOptions({0x1701}).Build(), "payload.validationOptions.",
         {"conformance=\"PDF/A-2b\""}},
        {"analysis options", CUsageEventBuilder().WithAnalysisOptions({0x1007, true}).Build(), "payload.analysisOptions.",
         {"conformance=\"Unknown\"", "strictMode=true"}},
        {"conversion options", CUsageEventBuilder().WithConverisionOptions({0x1713, false}).Build(),
         "payload.conversionOptions.", {"conformance=\"PDF/A-3a\"", "copyMetadata=false"}},
        {"document copy options",
         CUsageEventBuilder().WithDocumentCopyOptions({true, false, true, false}).Build(), "payload.documentCopyOptions.",
         {"metadata=true", "viewerSettings=false", "outputIntent=true", "embeddedFiles=false"}},
        {"page copy options", CUsageEventBuilder().WithPageCopyOptions(page).Build(), "payload.pageCopyOptions.",
         {"associatedFiles=false", "logicalStructure=false", "outlineItems=true", "optimizeResources=false",
          "annotations=\"Remove\"", "formFields=\"Unknown\"", "links=\"Unknown\"", "signedSignatures=\"Flatten\"",
          "unsignedSignatures=\"Unknown\"", "formFieldConflictResolution=\"Rename\"",
          "namedDestinations=\"Resolve\""}},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Under(BodyLines(c.pEvent), c.prefix), c.expected);
    }
}

TEST_F(UsageTest, BatchesAreArraysWithOwnUuids)
{
    TUsageEvents events;
    for (int i = 0; i < 3; ++i)
        events.push_back(CUsageEventBuilder().WithEventType(static_cast<TEventType>(i * 3)).Build());
    std::vector<std::string> const lines = BodyLines(events);
    std::set<std::string> uuids;
    for (std::string const& line : lines) {
        if (line.find("].uuid=") != std::string::npos)
            uuids.insert(line.substr(line.find('=')));
    }
    EXPECT_EQ(uuids.size(), 3u);
    EXPECT_EQ(Under(lines, "[0].type="), std::vector<std::string>{"\"VorlexSdk.Optimization\""});
    EXPECT_EQ(Under(lines, "[1].type="), std::vector<std::string>{"\"VorlexSdk.PdfA\""});
    EXPECT_EQ(Under(lines, "[2].type="), std::vector<std::string>{"\"VorlexSdk.Unspecified\""});
    // An empty sub-feature has no key.
    EXPECT_FALSE(HasKey(lines, "[0].payload.subfeature"));

    // A single event is the bare object, and the same event gets a new uuid each time.
    TUsageEventPtr pEvent = CUsageEventBuilder().WithEventType(eEventSignature).WithSubfeature("Sign").Build();
    std::vector<std::string> const first = BodyLines(pEvent);
    std::vector<std::string> const second = BodyLines(pEvent);
    EXPECT_EQ(Under(first, "type="), std::vector<std::string>{"\"VorlexSdk.Signature\""});
    EXPECT_EQ(Under(first, "payload.subfeature="), std::vector<std::string>{"\"Sign\""});
    EXPECT_NE(Under(first, "uuid="), Under(second, "uuid="));
}

TEST_F(UsageTest, BuilderCopiesValuesAndStartsAfresh)
{
    // The event keeps the values of the time it was built, whatever the caller does
    // with its options afterwards.
    TDocumentCopyOptionsValues options{true, true, true, true};
    CUsageEventBuilder builder;
    builder.WithDocumentCopyOptions(options).WithSubfeature("Append");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    TUsageEventPtr pEvent = builder.Build();
    options.bMetadata = false;
    EXPECT_EQ(Under(BodyLines(pEvent), "payload.documentCopyOptions.metadata="), std::vector<std::string>{"true"});
    EXPECT_GE(pEvent->dDurationMillis, 30.0);
    EXPECT_EQ(pEvent->dDurationMillis, static_cast<double>(static_cast<int64_t>(pEvent->dDurationMillis)));
    EXPECT_TRUE(pEvent->timestamp.IsValid());

    // The builder goes on with an empty event without time stamp.
    TUsageEventPtr pNext = builder.Build();
    EXPECT_EQ(pNext->eType, eEventUnspecified);
    EXPECT_TRUE(pNext->subfeature.empty());
    EXPECT_FALSE(pNext->documentCopyOptions.has_value());
    EXPECT_FALSE(pNext->timestamp.IsValid());

    EXPECT_EQ(StripUriUserInfo(std::string("a http://u:p@h:1/x?y b ftp://@h c mail@x.org https://h/p@q")),
              "a http://h:1/x?y b ftp://h c mail@x.org https://h/p@q");
}

// ---------------------------------------------------------------------------
// The request

TEST_F(UsageTest, AuthorizationDecryptsWithTheKey)
{
    int64_t const nBefore = RUV::CTime::Now().GetSeconds();
    CUsageRequest request(TUsageEvents{NumberedEvent(1)}, "1.14.0.0");
    std::string const plaintext = request.GetAuthString();
    int64_t const nAfter = RUV::CTime::Now().GetSeconds();
    EXPECT_TRUE(IsUuidShape(request.GetRequestId()));
    std::string const prefix = "<VorlexSdk,1.14.0.0," + request.GetRequestId() + ",";
    EXPECT_EQ(plaintext.substr(0, prefix.size()), prefix);
    EXPECT_EQ(Shape(plaintext.substr(prefix.size())), "9999-99-99T99:99:99Z>");

    std::string value;
    ASSERT_TRUE(Utils::EncodeAuthHeader(plaintext, kKey, kIV, value));
    ASSERT_EQ(value.compare(0, 6, "Basic "), 0);
    std::string const token = value.substr(6);
    EXPECT_EQ(token.find_first_of(" \t\r\n"), std::string::npos);

    // The openssl tool with the key's and vector's characters as bytes gets it back.
    std::string hexKey, hexIV;
    char sz[3];
    for (char c : std::string(kKey)) {
        std::snprintf(sz, sizeof sz, "%02x", static_cast<unsigned char>(c));
        hexKey += sz;
    }
    for (char c : std::string(kIV)) {
        std::snprintf(sz, sizeof sz, "%02x", static_cast<unsigned char>(c));
        hexIV += sz;
    }
    std::string const path = TempPath("auth.b64");
    std::ofstream(path) << token << "\n";
    EXPECT_EQ(RunCommand("openssl enc -d -aes-256-cbc -base64 -A -K " + hexKey + " -iv " + hexIV + " -in '" + path + "'"),
              plaintext);
    std::string const length = RunCommand("openssl base64 -d -A -in '" + path + "' | wc -c");
    EXPECT_EQ(std::atoi(length.c_str()) % 16, 0);
    std::remove(path.c_str());

    // The validity time is 600 seconds after the request was made (bounded by the clock read
    // before and after it, not by the time the checks above took).
    RUV::CDate validity;
    std::string const stamp = plaintext.substr(plaintext.rfind(',') + 1, 20);
    ASSERT_TRUE(validity.Set(stamp.c_str(), RUV::CDate::eDateISO8601));
    int64_t const nValidity = validity.GetTime().GetSeconds();
    EXPECT_GE(nValidity - nBefore, 599);
    EXPECT_LE(nValidity - nAfter, 601);
}

TEST_F(UsageTest, EncryptionFailureIsReported)
{
    std::string value;
    EXPECT_FALSE(Utils::EncodeAuthHeader("<x>", "short", kIV, value));
    EXPECT_EQ(RUV::IError::s_lastError->GetCode(), 0x80301018u);
    unsigned short sz[128];
    RUV::IError::s_lastError->FormatMessage(sz, 128);
    std::string text;
    for (unsigned short* p = sz; *p; ++p)
        text += static_cast<char>(*p);
    EXPECT_EQ(text, "Authorization string encryption failed.");
    EXPECT_FALSE(Utils::EncodeAuthHeader(std::string(600, 'x'), kKey, kIV, value));

    CUsageRequest request(TUsageEvents{NumberedEvent(1)}, "1.14.0.0");
    Analytics::TServiceSettings bad;
    bad.key = "short";
    bad.iv = kIV;
    RUV::CHttpRequest http(RUV::CHttpRequest::ePost, RUV::CUri("http://127.0.0.1:1"));
    EXPECT_FALSE(request.ToHttpRequest(http, bad));
}

TEST_F(UsageTest, PathByBatchSize)
{
    struct TCase {
        size_t nEvents;
        char const* base;
        char const* expected;
    } const cases[] = {
        {1, "https://events.example:8443", "https://events.example:8443/ingest/single/event/v1"},
        {2, "https://events.example/", "https://events.example/ingest/batch/event/v1"},
        {8, "http://h/old/path?q=1#f", "http://h/ingest/batch/event/v1?q=1#f"},
    };
    for (TCase const& c : cases) {
        TUsageEvents events;
        for (size_t i = 0; i < c.nEvents; ++i)
            events.push_back(NumberedEvent(static_cast<int>(i)));
        CUsageRequest request(events, "1.14.0.0");
        RUV::CHttpRequest http(RUV::CHttpRequest::ePost, RUV::CUri(c.base));
        ASSERT_TRUE(request.SetPath(http));
        EXPECT_STREQ(http.GetTarget().GetText(), c.expected);
    }
}

TEST_F(UsageTest, AnswerCheck)
{
    char const* szUri = "https://events.example/ingest/single/event/v1";
    struct TCase {
        RUV::CHttpResponse::TStatus status;
        char const* contentType; // null: none
        char const* reason;      // null: the default
        char const* expected;    // null: accepted
    } const cases[] = {
        {200, "application/json", nullptr, nullptr},
        {201, "application/json; charset=utf-8", nullptr, nullptr},
        {299, "Application/JSON", "Odd", "Invalid content type 'Application/JSON' returned by server."},
        {200, "text/html", nullptr, "Invalid content type 'text/html' returned by server."},
        {204, nullptr, nullptr, "Invalid content type '' returned by server."},
        {200, "application/problem+json", nullptr,
         "Error returned for the request: https://events.example/ingest/single/event/v1"},
        {400, "application/problem+json", nullptr,
         "Error returned for the request: https://events.example/ingest/single/event/v1"},
        {503, nullptr, "Service Unavailable",
         "Server returned HTTP error 503 for request 'https://events.example/ingest/single/event/v1': Service "
         "Unavailable"},
        {401, "application/json", "Nope",
         "Server returned HTTP error 401 for request 'https://events.example/ingest/single/event/v1': Nope"},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.status);
        RUV::CHttpResponse response;
        ASSERT_TRUE(response.SetStatus(c.status, c.reason));
        if (c.contentType)
            response.SetHeaderField("content-type", c.contentType);
        bool const bOk = COnlineApi::VerifyResponse(szUri, response);
        EXPECT_EQ(bOk, c.expected == nullptr);
        RUV::IError* pError = RUV::IError::s_lastError;
        if (!c.expected) {
            EXPECT_EQ(pError->GetCode(), 0u);
            continue;
        }
        EXPECT_EQ(pError->GetCode(), 0x80301018u);
        unsigned short sz[512];
        pError->FormatMessage(sz, 512);
        std::string text;
        for (unsigned short* p = sz; *p; ++p)
            text += static_cast<char>(*p);
        EXPECT_EQ(text, c.expected);
    }
}

// ---------------------------------------------------------------------------
// The sender against the stand-in service

CTrackingConfig Config(CService const& service, int64_t nWaitSeconds = 3600)
{
    CTrackingConfig config;
    config.nWaitSeconds = nWaitSeconds;
    config.pOnlineApi = std::make_shared<COnlineApi>();
    config.pOnlineApi->SetService(service.Settings());
    config.pOnlineApi->SetTimeouts(2, 5);
    return config;
}

TEST_F(UsageTest, EightEventsMakeOneBatchAtOnce)
{
    CService service;
    ASSERT_NE(service.Port(), 0);
    CUsageTracker tracker(Config(service), true);
    for (int i = 0; i < 8; ++i)
        tracker.Submit(NumberedEvent(i));
    std::vector<std::string> const log = service.WaitFor(1);
    ASSERT_EQ(log.size(), 1u);
    RUV::JSON::CValue const entry = ParseAscii(log[0]);
    EXPECT_EQ(Text(entry["method"]), "POST");
    EXPECT_EQ(Text(entry["target"]), "/ingest/batch/event/v1");
    EXPECT_EQ(Text(entry["headers"]["content-type"]), "application/json;charset=utf-8");
    EXPECT_EQ(entry["body"].GetCount(), 8u);
    // Queue order is kept.
    for (uint64_t i = 0; i < 8; ++i)
        EXPECT_EQ(entry["body"].GetAt(i)["payload"]["pages"].GetNumber(), static_cast<double>(i));
    std::string const auth = Text(entry["auth"]);
    ASSERT_EQ(auth.size(), 20u + 36u + 22u) << auth;
    EXPECT_EQ(auth.substr(0, 20), "<VorlexSdk,1.14.0.0,");
    EXPECT_TRUE(IsUuidShape(auth.substr(20, 36))) << auth;
    EXPECT_EQ(Shape(auth.substr(56)), ",9999-99-99T99:99:99Z>");
    EXPECT_EQ(tracker.GetSender().GetQueueSize(), 0u);
}

TEST_F(UsageTest, FewEventsWaitForTheRoundOrTheStop)
{
    CService service;
    {
        // A round every 2 seconds takes what is there.
        CUsageTracker tracker(Config(service, 2), true);
        auto const start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i)
            tracker.Submit(NumberedEvent(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(service.Log().empty());
        // Generous upper wait: a loaded machine slows the round, only its lower bound is exact.
        std::vector<std::string> const log = service.WaitFor(1, std::chrono::milliseconds(20000));
        ASSERT_EQ(log.size(), 1u);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
        EXPECT_EQ(EventCount(log[0]), 3u);
    }
    {
        // A single event waits for the stop and goes to the single-event path.
        CService single;
        CUsageTracker tracker(Config(single), true);
        tracker.Submit(NumberedEvent(7));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(single.Log().empty());
        tracker.FinishProcessing();
        std::vector<std::string> const log = single.Log();
        ASSERT_EQ(log.size(), 1u);
        RUV::JSON::CValue const entry = ParseAscii(log[0]);
        EXPECT_EQ(Text(entry["target"]), "/ingest/single/event/v1");
        EXPECT_EQ(entry["body"].GetType(), RUV::JSON::eObject);
        EXPECT_EQ(entry["body"]["payload"]["pages"].GetNumber(), 7.0);
    }
}

TEST_F(UsageTest, StopSendsWhatIsQueuedInBatches)
{
    CService service;
    CUsageTracker tracker(Config(service), true);
    for (int i = 0; i < 20; ++i)
        tracker.Submit(NumberedEvent(i));
    tracker.FinishProcessing();
    std::vector<std::string> const log = service.Log();
    ASSERT_EQ(log.size(), 3u);
    std::vector<size_t> counts;
    for (std::string const& line : log)
        counts.push_back(EventCount(line));
    EXPECT_EQ(counts, (std::vector<size_t>{8, 8, 4}));
    EXPECT_TRUE(tracker.GetSender().IsStopped());

    // Events after the stop are dropped, not kept forever.
    tracker.Submit(NumberedEvent(99));
    EXPECT_EQ(tracker.GetSender().GetQueueSize(), 0u);
    tracker.FinishProcessing();
    EXPECT_EQ(service.Log().size(), 3u);
}

TEST_F(UsageTest, TheSwitchDecidesWhatIsQueued)
{
    CService service;
    CUsageTracker tracker(Config(service), false);
    EXPECT_FALSE(tracker.IsUsageTrackingAllowed());
    for (int i = 0; i < 10; ++i)
        tracker.Submit(NumberedEvent(i));
    EXPECT_EQ(tracker.GetSender().GetQueueSize(), 0u);

    tracker.SetUsageTracking(true);
    for (int i = 0; i < 3; ++i)
        tracker.Submit(NumberedEvent(i));
    // Switching off keeps what is queued; it is still sent.
    tracker.SetUsageTracking(false);
    tracker.Submit(NumberedEvent(50));
    EXPECT_EQ(tracker.GetSender().GetQueueSize(), 3u);
    tracker.FinishProcessing();
    std::vector<std::string> const log = service.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(EventCount(log[0]), 3u);
}

TEST_F(UsageTest, FailedBatchesAreLoggedAndDropped)
{
    struct TCase {
        char const* status;
        char const* contentType;
    } const cases[] = {
        {"500", "-"},
        {"400", "application/problem+json"},
        {"200", "text/html"},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.status);
        CService service(c.status, c.contentType);
        CLogCapture capture;
        // The caller's last error is its own.
        Vorlex_SetLastErrorA(eVorlex_Error_Retry, "mine");
        CUsageTracker tracker(Config(service), true);
        for (int i = 0; i < 16; ++i)
            tracker.Submit(NumberedEvent(i));
        ASSERT_EQ(service.WaitFor(2).size(), 2u);
        tracker.FinishProcessing();
        EXPECT_EQ(service.Log().size(), 2u);
        EXPECT_EQ(capture.Count("Usage request failed."), 2);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Retry);
    }
}

TEST_F(UsageTest, ADeadServiceDoesNotHoldTheStop)
{
    CService service("200", "application/json", "dead");
    ASSERT_NE(service.Port(), 0);
    CLogCapture capture;
    CTrackingConfig config = Config(service);
    config.pOnlineApi->SetTimeouts(1, 1);
    CUsageTracker tracker(config, true);
    for (int i = 0; i < 20; ++i)
        tracker.Submit(NumberedEvent(i));
    auto const start = std::chrono::steady_clock::now();
    tracker.FinishProcessing();
    auto const elapsed = std::chrono::steady_clock::now() - start;
    // Two batches may try (one in flight, one after the stop); the rest is dropped. Two
    // one-second time-outs, with room for a loaded machine: what matters is that it ends.
    EXPECT_LT(elapsed, std::chrono::seconds(15));
    EXPECT_GE(capture.Count("Usage request failed."), 1);
    EXPECT_LE(capture.Count("Usage request failed."), 2);
    EXPECT_EQ(capture.Count("usage events dropped at shutdown."), 1);
}

TEST_F(UsageTest, NothingIsSentWithoutAService)
{
    CService service;
    CLogCapture capture;
    CTrackingConfig config;
    config.pOnlineApi = std::make_shared<COnlineApi>();
    CUsageTracker tracker(config, true);
    for (int i = 0; i < 9; ++i)
        tracker.Submit(NumberedEvent(i));
    tracker.FinishProcessing();
    EXPECT_TRUE(service.Log().empty());
    EXPECT_EQ(capture.Count("Usage request failed."), 0);
    EXPECT_EQ(capture.Count("No event service is set"), 2);
}

TEST_F(UsageTest, RequestsGoThroughTheLibraryProxy)
{
    // The stand-in answers as a plain proxy would forward: it sees the absolute form.
    CService proxy;
    RUV::CUri proxyUri(proxy.Url().c_str());
    RUV::CLibrary::GetInstance()->SetProxy(&proxyUri);
    CTrackingConfig config;
    config.pOnlineApi = std::make_shared<COnlineApi>();
    TServiceSettings settings;
    settings.baseAddress = RUV::CUri("http://events.invalid:8080");
    settings.key = kKey;
    settings.iv = kIV;
    config.pOnlineApi->SetService(settings);
    config.pOnlineApi->SetTimeouts(2, 5);
    {
        CUsageTracker tracker(config, true);
        tracker.Submit(NumberedEvent(1));
        tracker.Submit(NumberedEvent(2));
        tracker.FinishProcessing();
    }
    RUV::CLibrary::GetInstance()->SetProxy(nullptr);
    std::vector<std::string> const log = proxy.Log();
    ASSERT_EQ(log.size(), 1u);
    RUV::JSON::CValue const entry = ParseAscii(log[0]);
    EXPECT_EQ(Text(entry["target"]), "http://events.invalid:8080/ingest/batch/event/v1");
    EXPECT_EQ(Text(entry["headers"]["host"]), "events.invalid:8080");
}

TEST_F(UsageTest, TlsSettingsOfTheDefaultHandlerApply)
{
    // A server certificate for 127.0.0.1 that nothing trusts yet.
    std::string const dir = TempPath("usage-tls");
    std::string const make = "mkdir -p '" + dir + "' && cd '" + dir +
                             "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                             "-keyout key.pem -out cert.pem -days 2 -subj /CN=127.0.0.1 "
                             "-addext subjectAltName=IP:127.0.0.1 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    CService service("200", "application/json", "tls:" + dir + "/cert.pem:" + dir + "/key.pem");
    ASSERT_NE(service.Port(), 0);
    CTrackingConfig config = Config(service);
    TServiceSettings settings = service.Settings();
    settings.baseAddress = RUV::CUri(("https://127.0.0.1:" + std::to_string(service.Port())).c_str());
    config.pOnlineApi->SetService(settings);
    CLogCapture capture;
    CUsageTracker tracker(config, true);

    // The server's certificate is not trusted: the batch fails.
    for (int i = 0; i < 8; ++i)
        tracker.Submit(NumberedEvent(i));
    for (int i = 0; i < 500 && capture.Count("Usage request failed.") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(capture.Count("Usage request failed."), 1);
    EXPECT_TRUE(service.Log().empty());

    // Trusted through the library's HTTP client handler, the next batch goes through.
    TVorlex_HttpClientHandler* pHandler = Vorlex_Sdk_GetHttpClientHandler();
    ASSERT_NE(pHandler, nullptr);
    TVorlexSys_StreamDescriptor certificate;
    ASSERT_EQ(VorlexSys_PathStreamDescriptor_CreateA(&certificate, (dir + "/cert.pem").c_str(), 1), 1);
    EXPECT_EQ(Vorlex_HttpClientHandler_AddTrustedCertificate(pHandler, &certificate), 1);
    VorlexSys_PathStreamDescriptor_Close(&certificate);
    Vorlex_Release(pHandler);
    for (int i = 0; i < 8; ++i)
        tracker.Submit(NumberedEvent(i));
    std::vector<std::string> const log = service.WaitFor(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(EventCount(log[0]), 8u);
    tracker.FinishProcessing();
    EXPECT_EQ(capture.Count("Usage request failed."), 1);
}

// ---------------------------------------------------------------------------
// The process-wide tracker through the C API

TEST_F(UsageTest, LastUninitializeSendsTheQueueAndStopsForGood)
{
    CService service;
    Vorlex_Initialize();
    Vorlex_Initialize();
    ASSERT_EQ(Vorlex_Sdk_SetUsageTrackingServiceA(service.Url().c_str(), kKey, kIV), 1);
    ASSERT_EQ(Vorlex_Sdk_SetUsageTracking(1), 1);
    EXPECT_EQ(Vorlex_Sdk_GetUsageTracking(), 1);
    CUsageTracker& tracker = CUsageTracker::Instance();
    for (int i = 0; i < 20; ++i)
        tracker.Submit(NumberedEvent(i));
    // The inner uninitialisation does not stop the sender.
    Vorlex_Uninitialize();
    EXPECT_FALSE(tracker.GetSender().IsStopped());
    Vorlex_Uninitialize();
    EXPECT_TRUE(tracker.GetSender().IsStopped());
    std::vector<std::string> const log = service.Log();
    std::vector<size_t> counts;
    for (std::string const& line : log)
        counts.push_back(EventCount(line));
    EXPECT_EQ(counts, (std::vector<size_t>{8, 8, 4}));

    // Initialised again, the sender stays stopped and new events are dropped.
    Vorlex_Initialize();
    tracker.Submit(NumberedEvent(100));
    EXPECT_EQ(tracker.GetSender().GetQueueSize(), 0u);
    Vorlex_Uninitialize();
    EXPECT_EQ(service.Log().size(), 3u);
    Vorlex_Sdk_SetUsageTracking(0);
    Vorlex_Sdk_SetUsageTrackingServiceA(nullptr, nullptr, nullptr);
}

// A process that never used the tracker does not make it to end the library; made later,
// it is stopped as if it had been.
TEST_F(UsageTest, TrackerFirstAskedForAfterTheLastUninitializeIsStopped)
{
    Vorlex_Initialize();
    Vorlex_Uninitialize();
    CUsageTracker& tracker = CUsageTracker::Instance();
    EXPECT_TRUE(tracker.GetSender().IsStopped());
    tracker.SetUsageTracking(true);
    tracker.Submit(NumberedEvent(1));
    EXPECT_EQ(tracker.GetSender().GetQueueSize(), 0u);
    tracker.SetUsageTracking(false);
}

} // namespace
