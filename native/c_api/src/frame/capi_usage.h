// Usage telemetry: the usage event of one document operation with the values of the
// options it ran with, the builder the operations use, the JSON body of the event
// service, the requests to that service, and the tracker whose one background thread
// sends the events in batches.
//
// Telemetry is off until the caller switches it on, and it sends nothing until the
// caller has also named the event service (address, key and initialisation vector):
// the library has no built-in service and no built-in key.
#pragma once

#include "capi.h"

#include <duzuru/system/ruvdate.h>
#include <duzuru/core/ruvuri.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace RUV {
class CHttpRequest;
class CHttpResponse;
namespace JSON {
class CValue;
} // namespace JSON
} // namespace RUV

namespace Analytics {

enum TEventType : int32_t {
    eEventOptimization = 0,
    eEventPdfToImage = 1,
    eEventImageToPdf = 2,
    eEventPdfA = 3,
    eEventSignature = 4,
    eEventDocumentAssembly = 5,
    eEventUnspecified = 6,
};

// ---------------------------------------------------------------------------
// Option values. An event keeps copies of the option values it reports, taken on the
// caller's thread while the event is built: the caller may change or release its option
// handles as soon as the operation returns. No password, PIN or key is ever kept, only
// whether one was set.

struct TEncryptionValues {
    bool bUserPassword = false;
    bool bOwnerPassword = false;
    // Permission flags of the standard security handler (0x4 print, 0x8 modify, ...).
    int32_t iPermissions = 0;
};

struct TMetadataSettingsValues {
    bool bAuthor = false;
    bool bCreator = false;
    bool bProducer = false;
    bool bSubject = false;
    bool bTitle = false;
    bool bKeywords = false;
    bool bCreationDate = false;
    bool bModificationDate = false;
};

// Output options of a produced document.
struct TOutputOptionsValues {
    std::optional<TEncryptionValues> encryption;
    std::optional<TMetadataSettingsValues> metadataSettings;
};

// Output options of a signed document.
struct TSignOutputOptionsValues : TOutputOptionsValues {
    int32_t iRemoveSignatures = 0;     // 1 none, 2 signed, 3 all
    int32_t iAddValidationInformation = 0; // 1 none, 2 latest, 3 all
};

struct TMdpPermissionOptionsValues {
    int32_t iPermissions = 0; // 1 no changes, 2 form filling, 3 annotate
};

struct TFontOptionsValues {
    bool bMerge = false;
    bool bCompactFonts = false;
    bool bRemoveStandardFonts = false;
    bool bSubsetFonts = false;
};

struct TImageRecompressionOptionsValues {
    bool bForceRecompression = false;
    double dCompressionQuality = 0;
    int32_t iAlgorithmSelection = 0; // 1 preserve quality, 2 balanced, 3 speed
};

struct TRemovalOptionsValues {
    bool bCollapseRedundantObjects = false;
    bool bRemoveAlternateImages = false;
    bool bRemoveArticleThreads = false;
    bool bRemoveMetadata = false;
    bool bRemoveOutputIntents = false;
    bool bRemovePieceInfo = false;
    bool bRemoveStructureTree = false;
    bool bRemoveThumbnails = false;
    bool bRemoveWebCaptures = false;
    int32_t iAnnotations = 0; // 1 copy, 2 flatten
    int32_t iLinks = 0;
    int32_t iFormFields = 0;
    int32_t iSignatureAppearances = 0; // 2 flatten, 3 remove
};

struct TOptimizationProfileValues {
    int32_t iProfileType = 0; // 1 web, 2 print, 3 archive, 4 minimal file size, 5 MRC
    std::optional<TFontOptionsValues> fontOptions;
    std::optional<TImageRecompressionOptionsValues> imageRecompressionOptions;
    std::optional<TRemovalOptionsValues> removalOptions;
};

struct TImage2PdfProfileValues {
    int32_t iType = 0; // 1 default, 2 archive
    std::optional<int32_t> imageMappingType; // 1 auto, 2 shrink to page, 3 shrink to fit, 4 shrink to portrait
};

struct TPdf2ImageProfileValues {
    int32_t iType = 0;             // 1 fax, 2 archive, 3 viewing
    int32_t iImageOptionsType = 0; // 1 fax, 2 TIFF JPEG, 3 TIFF LZW, 4 TIFF Flate, 5 PNG, 6 JPEG
    std::optional<int32_t> contentOptionsAnnotations; // 1 show, 2 show with pop-ups
};

struct TValidationOptionsValues {
    int32_t iConformance = 0;
};

struct TAnalysisOptionsValues {
    int32_t iConformance = 0;
    bool bStrictMode = false;
};

struct TConversionOptionsValues {
    int32_t iConformance = 0;
    bool bCopyMetadata = false;
};

struct TDocumentCopyOptionsValues {
    bool bMetadata = false;
    bool bViewerSettings = false;
    bool bOutputIntent = false;
    bool bEmbeddedFiles = false;
};

struct TPageCopyOptionsValues {
    bool bAssociatedFiles = false;
    bool bLogicalStructure = false;
    bool bOutlineItems = false;
    bool bOptimizeResources = false;
    int32_t iAnnotations = 0; // 1 copy, 2 flatten, 3 remove
    int32_t iFormFields = 0;
    int32_t iLinks = 0;
    int32_t iSignedSignatures = 0;   // 1 flatten, 2 remove
    int32_t iUnsignedSignatures = 0; // 1 copy, 2 flatten, 3 remove
    int32_t iFormFieldConflictResolution = 0; // 1 merge, 2 rename
    int32_t iNamedDestinations = 0;           // 1 copy, 2 resolve
};

// ---------------------------------------------------------------------------
// Events

struct CUsageEvent {
    TEventType eType = eEventUnspecified;
    std::string subfeature;
    int32_t nPages = 0;
    int64_t nFileSize = 0;
    TVorlex_ErrorCode iErrorCode = 0;
    std::string errorMessageA;    // 8-bit text of the process locale
    std::u16string errorMessageW; // UTF-16, kept apart from the 8-bit one
    double dDurationMillis = 0;
    RUV::CDate timestamp;
    std::optional<TOutputOptionsValues> outputOptions;
    std::optional<TSignOutputOptionsValues> signOutputOptions;
    std::optional<TMdpPermissionOptionsValues> mdpPermissionOptions;
    std::optional<TOptimizationProfileValues> optimizationProfile;
    std::optional<TImage2PdfProfileValues> image2PdfProfile;
    std::optional<TPdf2ImageProfileValues> pdf2ImageProfile;
    std::optional<TValidationOptionsValues> validationOptions;
    std::optional<TAnalysisOptionsValues> analysisOptions;
    std::optional<TConversionOptionsValues> conversionOptions;
    std::optional<TDocumentCopyOptionsValues> documentCopyOptions;
    std::optional<TPageCopyOptionsValues> pageCopyOptions;
};

using TUsageEventPtr = std::shared_ptr<CUsageEvent const>;
using TUsageEvents = std::vector<TUsageEventPtr>;

// Builds the event of one operation; the setters chain.
class CUsageEventBuilder {
public:
    // A new event stamped now; the duration starts now.
    CUsageEventBuilder();

    CUsageEventBuilder& WithEventType(TEventType eType);
    // Stamps the event and starts the duration again.
    CUsageEventBuilder& WithCurrentTime();
    CUsageEventBuilder& WithSubfeature(char const* szSubfeature);
    CUsageEventBuilder& WithNumOfPages(int32_t nPages);
    CUsageEventBuilder& WithFileSize(int64_t nBytes);
    CUsageEventBuilder& WithErrorCode(TVorlex_ErrorCode iCode);
    // Messages lose the user information of any URI they quote.
    CUsageEventBuilder& WithErrorMessage(char const* szMessage);
    CUsageEventBuilder& WithErrorMessage(unsigned short const* szMessage);
    CUsageEventBuilder& WithOutputOptions(TOutputOptionsValues const& values);
    CUsageEventBuilder& WithSignOutputOptions(TSignOutputOptionsValues const& values);
    CUsageEventBuilder& WithMdpPermissionOptions(TMdpPermissionOptionsValues const& values);
    CUsageEventBuilder& WithOptimizationProfile(TOptimizationProfileValues const& values);
    CUsageEventBuilder& WithImage2PdfProfile(TImage2PdfProfileValues const& values);
    CUsageEventBuilder& WithPdf2ImageProfile(TPdf2ImageProfileValues const& values);
    CUsageEventBuilder& WithValidationOptions(TValidationOptionsValues const& values);
    CUsageEventBuilder& WithAnalysisOptions(TAnalysisOptionsValues const& values);
    CUsageEventBuilder& WithConverisionOptions(TConversionOptionsValues const& values);
    CUsageEventBuilder& WithDocumentCopyOptions(TDocumentCopyOptionsValues const& values);
    CUsageEventBuilder& WithPageCopyOptions(TPageCopyOptionsValues const& values);

    // Sets the duration (whole milliseconds since its start) and hands the event out;
    // the builder goes on with a fresh event without time stamp.
    TUsageEventPtr Build();
    // Starts a fresh event without time stamp.
    void Reset();

private:
    std::shared_ptr<CUsageEvent> m_pEvent;
    std::chrono::steady_clock::time_point m_start;
};

// The JSON body of a usage request: the event object of a single event, or an array of
// event objects.
class CUsagePostDataCreator {
public:
    explicit CUsagePostDataCreator(TUsageEvents events) : m_events(std::move(events)) {}

    RUV::JSON::CValue CreatePostData() const;
    static RUV::JSON::CValue SingleEvent(CUsageEvent const& event);
    static void WithEvent(RUV::JSON::CValue& array, CUsageEvent const& event);

private:
    TUsageEvents m_events;
};

// The name of an API error code as the telemetry reports it ("Unknown" when none).
char const* ErrorCodeName(TVorlex_ErrorCode iCode);
// The text without the user information of the URIs in it ("scheme://user:pw@host"
// becomes "scheme://host").
std::string StripUriUserInfo(std::string text);
std::u16string StripUriUserInfo(std::u16string text);

// ---------------------------------------------------------------------------
// Requests to the event service

// Where the events go and how the authorization value is encrypted. Empty: nothing is
// sent.
struct TServiceSettings {
    std::optional<RUV::CUri> baseAddress;
    // 32 and 16 ASCII characters, used directly as the bytes of the AES-256 key and of
    // the initialisation vector.
    std::string key;
    std::string iv;

    bool IsComplete() const noexcept { return baseAddress.has_value() && key.size() == 32 && iv.size() == 16; }
};

constexpr int64_t kRequestValidityPeriod = 600;

class CUsageRequest {
public:
    // Keeps the events and makes the request identifier.
    CUsageRequest(TUsageEvents events, std::string version);

    TUsageEvents const& GetEvents() const noexcept { return m_events; }
    std::string const& GetRequestId() const noexcept { return m_requestId; }

    // POST, path, "Authorization" and the JSON body; false with the reason as last error.
    bool ToHttpRequest(RUV::CHttpRequest& request, TServiceSettings const& settings) const;
    bool SetPath(RUV::CHttpRequest& request) const;
    bool SetHeader(RUV::CHttpRequest& request, TServiceSettings const& settings) const;
    bool SetBody(RUV::CHttpRequest& request) const;
    // The plaintext of the authorization value.
    std::string GetAuthString() const;

private:
    TUsageEvents m_events;
    std::string m_version;
    std::string m_requestId;
};

// The client of the event service.
class COnlineApi {
public:
    // Time limits of the sender's requests, in seconds: a service that does not answer
    // must not hold the library's shutdown for long.
    static constexpr int kDefaultConnectTimeout = 10;
    static constexpr int kDefaultReadTimeout = 30;

    COnlineApi() = default;
    virtual ~COnlineApi();
    COnlineApi(COnlineApi const&) = delete;
    COnlineApi& operator=(COnlineApi const&) = delete;

    // Builds and sends the request; true when the service accepted it. Nothing is sent,
    // and the answer is false, while the settings are incomplete.
    virtual bool SendRequest(CUsageRequest const& request);
    // One exchange through the library-wide proxy, with the answer checked.
    bool SendRequest(RUV::CHttpRequest& request, RUV::CHttpResponse& response);
    // Accepts a status from 200 to 299 with a JSON content type that is no problem
    // report; otherwise false with error 0x80301018 as last error.
    static bool VerifyResponse(char const* szUri, RUV::CHttpResponse const& response);

    void SetService(TServiceSettings settings);
    TServiceSettings GetService() const;
    void SetTimeouts(int nConnectSeconds, int nReadSeconds);

private:
    mutable std::mutex m_mutex;
    TServiceSettings m_settings;
    int m_nConnectTimeout = kDefaultConnectTimeout;
    int m_nReadTimeout = kDefaultReadTimeout;
};

// ---------------------------------------------------------------------------
// Tracker and sender

struct CTrackingConfig {
    uint64_t nBatchSize = 8;
    int64_t nWaitSeconds = 3600;
    // After the stop, queued batches are still tried for this long; what is left then,
    // or after a batch failed, is dropped.
    int64_t nDrainSeconds = 10;
    // Events beyond this many waiting ones are dropped.
    uint64_t nMaxQueued = 4096;
    std::shared_ptr<COnlineApi> pOnlineApi;
};

class CAsyncEventSender {
public:
    // Starts the sender thread.
    explicit CAsyncEventSender(CTrackingConfig const& config);
    // Stops the thread as FinishProcessing does; what is left in the queue is dropped.
    ~CAsyncEventSender();
    CAsyncEventSender(CAsyncEventSender const&) = delete;
    CAsyncEventSender& operator=(CAsyncEventSender const&) = delete;

    // Queues the event and wakes the thread once a batch is full. Events that arrive
    // after the stop are dropped.
    void SendAsync(TUsageEventPtr pEvent);
    // Sets the stop flag, wakes the thread and waits until it has sent what was queued
    // and ended. The thread is never started again.
    void FinishProcessing();

    size_t GetQueueSize() const;
    bool IsStopped() const;

private:
    void Run();
    bool ReadyToSend() const;
    bool ShouldTerminate() const;
    TUsageEvents RemoveFirstNEvents(size_t n);
    bool SendUsageRequest(TUsageEvents events);

    std::deque<TUsageEventPtr> m_queue;
    std::string m_version;
    uint64_t m_nBatchSize;
    std::chrono::seconds m_wait;
    std::chrono::seconds m_drain;
    uint64_t m_nMaxQueued;
    std::shared_ptr<COnlineApi> m_pOnlineApi;
    bool m_bStop = false;
    bool m_bOverflowLogged = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::mutex m_joinMutex;
    std::thread m_thread;
};

class CUsageTracker {
public:
    // The process-wide tracker: switched off, batches of 8, a round at least every 3600
    // seconds; made on the first call (which starts its sender thread).
    static CUsageTracker& Instance();
    // Stops the process-wide tracker for good (FinishProcessing). One never made is not
    // made for it (that would start a thread in every process that ends the library):
    // it is made stopped, should it ever be asked for.
    static void FinishInstance();
    // Switches the process-wide tracker on or off. OpenSSL, which only sending needs, is
    // set up the first time it is switched on, not when the tracker is made: every job
    // makes it, and a job that sends nothing must not load libcrypto. Its stop is then
    // registered to run at exit before OpenSSL's own clean-up, so that what is still
    // queued is sent while OpenSSL is there.
    static void SwitchInstance(bool bOn);

    CUsageTracker(CTrackingConfig const& config, bool bOn);
    ~CUsageTracker();
    CUsageTracker(CUsageTracker const&) = delete;
    CUsageTracker& operator=(CUsageTracker const&) = delete;

    void SetUsageTracking(bool bOn) noexcept { m_bOn.store(bOn, std::memory_order_release); }
    bool IsUsageTrackingAllowed() const noexcept { return m_bOn.load(std::memory_order_acquire); }

    // Queues the event while the switch is on; drops it otherwise.
    void Submit(TUsageEventPtr pEvent);
    void FinishProcessing();

    COnlineApi& GetOnlineApi() const noexcept { return *m_config.pOnlineApi; }
    CAsyncEventSender& GetSender() noexcept { return *m_pSender; }

private:
    CTrackingConfig m_config;
    std::atomic<bool> m_bOn;
    std::unique_ptr<CAsyncEventSender> m_pSender;
};

} // namespace Analytics

namespace Utils {

RUV::CDate GetCurrentTimestamp();
// Now plus the difference, in UTC.
RUV::CDate ComputeValidityDate(RUV::CTimeDiff const& difference);
// 2026-12-14T21:05:00Z.
std::string ToString(RUV::CDate const& date);
// "Basic " and the Base64 of the plaintext encrypted with AES-256-CBC under the key and
// initialisation vector; false with the reason as last error.
bool EncodeAuthHeader(std::string const& plaintext, std::string const& key, std::string const& iv,
                      std::string& result);

} // namespace Utils
