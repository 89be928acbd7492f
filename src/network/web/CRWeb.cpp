/*
 * Carries each classroom operation as one JSON POST through a reused libcurl handle. Prepare
 * configures the handle from the settings and refuses any address other than HTTPS or plain HTTP
 * to the loopback host. Request prepares on demand, waits out the back-off, posts, collects the
 * answer through Write and hands it to ParseAnswer; Outcome or TransportFailure then records the
 * result. FErrorCount links these calls: each transport failure raises it and lengthens the next
 * wait, a completed exchange resets it, and the eleventh failure in a row throws.
 * StopWorkerModule, possibly called from another thread, cuts the back-off wait short and lets
 * Progress abort a request that has run for over two seconds.
 */
#include "CRWeb.h"

#include "core/SystemInfo.h"
#include "interfaces/ClassroomProtocol.h"
#include "network/WorkThread.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace cl = kx::classroom;

namespace {
// Makes curl_global_init run once per process, on the first worker built, however many workers are
// built later.
std::once_flag GCurlInit;

std::string UserAgent() {
    std::error_code Ec;
    // The error-code overload keeps read_symlink from throwing where /proc/self/exe cannot be
    // read; the fixed name then fills in.
    std::string Name = std::filesystem::read_symlink("/proc/self/exe", Ec).stem().string();
    if (Name.empty()) Name = "kordavex3";
    std::string Version = TSystemInfo::FileVersion();
    // A version without any dot is kept whole.
    if (const size_t Dot = Version.rfind('.'); Dot != std::string::npos) Version.resize(Dot);
    return Name + " - " + Version;
}

bool StartsWithHttps(const std::string& AUrl) {
    if (AUrl.size() < 5) return false;
    std::string Head = AUrl.substr(0, 5);
    std::transform(Head.begin(), Head.end(), Head.begin(),
                   [](unsigned char C) { return char(std::toupper(C)); });
    return Head == "HTTPS";
}

// Text up to the first newline, or the whole text when it has none (find gives npos, which substr
// takes as "to the end").
std::string FirstLine(const std::string& AText) {
    return AText.substr(0, AText.find('\n'));
}
} // namespace

TCRWeb::TCRWeb() {
    std::call_once(GCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    FUserAgent = UserAgent();
}

// CURLOPT_HTTPHEADER only points at the slist, so the list must live as long as the handle; both
// are released together here.
TCRWeb::~TCRWeb() {
    if (FCurl) curl_easy_cleanup(FCurl);
    if (FHeaders) curl_slist_free_all(FHeaders);
}

// libcurl's write callback; AThis is the worker set by CURLOPT_WRITEDATA. It appends each chunk of
// ASize * ACount bytes to FAnswerText until the total would exceed KMaxAnswer, e.g. with 4 MiB
// already held, a further 1-byte chunk is refused.
size_t TCRWeb::Write(char* AData, size_t ASize, size_t ACount, void* AThis) {
    auto* Self = static_cast<TCRWeb*>(AThis);
    const size_t N = ASize * ACount;
    if (Self->FAnswerText.size() + N > KMaxAnswer) {
        // Lets Request report the size limit instead of a bare write error.
        Self->FAnswerTooLarge = true;
        return 0; // ends the transfer with a write error
    }
    Self->FAnswerText.append(AData, N);
    return N;
}

// libcurl's progress callback, called repeatedly during curl_easy_perform; a non-zero return
// aborts the transfer. It returns 1 only once a stop was asked and more than 2,000,000 µs have
// passed since Request stamped FRequestStartedUs.
int TCRWeb::Progress(void* AThis, long long, long long, long long, long long) {
    auto* Self = static_cast<TCRWeb*>(AThis);
    // A worker being stopped still gets a short while for its last requests (unregister, close).
    return Self->FStopping && ClassroomNowMicroseconds() - Self->FRequestStartedUs > 2'000'000 ? 1 : 0;
}

bool TCRWeb::Prepare() {
    const TClassroomSettings S = ClassroomSettings();
    FURL = S.URL;
    while (!FURL.empty() && FURL.back() == '/')
        FURL.pop_back();
    // Cleared first so that every early return below leaves the worker unprepared.
    FPrepared = false;
    if (!FCurl) FCurl = curl_easy_init();
    if (!FCurl) {
        AppendError("Connect: cannot make an HTTP client", "cannot make an HTTP client");
        return false;
    }
    // The reset drops every option set by an earlier Prepare, so a changed address or CA file does
    // not inherit the old protocol or CA settings.
    curl_easy_reset(FCurl);
    // The header list is built once and reused by every later Prepare.
    if (!FHeaders) {
        FHeaders =
            curl_slist_append(FHeaders, "Accept: application/json, text/plain; q=0.9, text/html;q=0.8,");
        FHeaders = curl_slist_append(FHeaders, "Accept-Charset: utf-8, *;q=0.8");
        FHeaders = curl_slist_append(FHeaders, "Content-Type: application/json");
    }
    curl_easy_setopt(FCurl, CURLOPT_HTTPHEADER, FHeaders);
    curl_easy_setopt(FCurl, CURLOPT_USERAGENT, FUserAgent.c_str());
    curl_easy_setopt(FCurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(FCurl, CURLOPT_CONNECTTIMEOUT_MS, KConnectTimeoutMs);
    curl_easy_setopt(FCurl, CURLOPT_TIMEOUT_MS, FRequestTimeoutMs);
    // Lets libcurl refuse an answer whose announced length is over the limit; Write covers answers
    // that arrive without a length.
    curl_easy_setopt(FCurl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(KMaxAnswer));
    curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, &TCRWeb::Write);
    curl_easy_setopt(FCurl, CURLOPT_WRITEDATA, this);
    // Progress is only called while NOPROGRESS is off.
    curl_easy_setopt(FCurl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(FCurl, CURLOPT_XFERINFOFUNCTION, &TCRWeb::Progress);
    curl_easy_setopt(FCurl, CURLOPT_XFERINFODATA, this);
    // Redirects are not followed, so an answer cannot move the request away from the address
    // checked here.
    curl_easy_setopt(FCurl, CURLOPT_FOLLOWLOCATION, 0L);
    if (StartsWithHttps(FURL)) {
        // The certificate and the host name are always checked; TLS 1.2 or newer.
        curl_easy_setopt(FCurl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(FCurl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(FCurl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(FCurl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        if (!S.CAFile.empty()) {
            // A private CA besides the system's: the file, and the system's folder of CAs.
            curl_easy_setopt(FCurl, CURLOPT_CAINFO, S.CAFile.c_str());
            if (std::filesystem::is_directory("/etc/ssl/certs"))
                curl_easy_setopt(FCurl, CURLOPT_CAPATH, "/etc/ssl/certs");
        }
    } else {
        // Plain HTTP would carry the admin key and the session in clear: this machine only.
        const std::string Host = cl::HostOf(FURL);
        if (FURL.rfind("http://", 0) != 0 || (Host != "127.0.0.1" && Host != "::1")) {
            // The user information is removed before the address reaches the log or the error
            // list.
            const std::string E = "Refused address " + cl::WithoutUserInfo(FURL) +
                                  ": only HTTPS, or plain HTTP to 127.0.0.1 or ::1";
            Log(E);
            AppendError("Connect: " + E, E);
            return false;
        }
        // Limits this handle to plain HTTP.
        curl_easy_setopt(FCurl, CURLOPT_PROTOCOLS_STR, "http");
    }
    FPrepared = true;
    return true;
}

// Starts over from the settings: clears errors and counters, lets the role read its own settings,
// prepares the handle and asks for the session state. The result of the session-state request is
// the result of the connection.
bool TCRWeb::Connect() {
    const TClassroomSettings S = ClassroomSettings();
    Log("Connect to " + cl::WithoutUserInfo(S.URL));
    ClearErrors();
    // A fresh start: no remembered failure, read position or session.
    ClearLastError();
    FLastException.clear();
    FCommandsId = 0;
    FSessionActive = false;
    FErrorCount = 0;
    ReadSettings(S);
    FSessionId = S.SessionId;
    if (!Prepare()) return false;
    bool Active = false;
    return RequestSessionState(Active);
}

void TCRWeb::Disconnect() {
    // Only forgets the preparation; the curl handle stays, and the next Request prepares again.
    if (!FPrepared) return;
    Log("Disconnect from " + cl::WithoutUserInfo(FURL));
    FPrepared = false;
}

void TCRWeb::StartWorkerModule() {
    FStopping = false;
}

// FStopping is set under FStopLock so that a WaitBeforeRetry between testing its predicate and
// sleeping cannot miss the wake-up.
void TCRWeb::StopWorkerModule() {
    {
        std::lock_guard Lock(FStopLock);
        FStopping = true;
    }
    FStopWake.notify_all();
}

void TCRWeb::WaitBeforeRetry() {
    // There is no wait after a success (FErrorCount 0), nor when tests set the first wait to 0.
    if (FErrorCount <= 0 || FBackoffFirstMs <= 0) return;
    int64_t Ms = FBackoffFirstMs;
    // Doubles once for each failure beyond the first. With 100 and 4000, three failures wait 400
    // ms; seven failures reach 6400, which is cut to 4000 ms.
    for (int I = 1; I < FErrorCount && Ms < FBackoffMaxMs; ++I)
        Ms *= 2;
    Ms = std::min<int64_t>(Ms, FBackoffMaxMs);
    std::unique_lock Lock(FStopLock);
    // The predicate returns at once when a stop was already asked, and a stop during the wait ends
    // it early.
    FStopWake.wait_for(Lock, std::chrono::milliseconds(Ms), [&] { return FStopping.load(); });
}

bool TCRWeb::RequestSessionState(bool& AActive) {
    const bool Ok = Request("get session state", cl::rsGetState, {{cl::kySessionId, FSessionId}});
    AActive = false;
    // Active only when the answer holds the key as a whole number equal to 1; a missing or
    // unreadable value, or a failed request, gives false.
    if (Ok && FAnswer.contains(std::string(cl::kyActive)))
        AActive = cl::IntegerOf(FAnswer[std::string(cl::kyActive)]).value_or(0) == 1;
    return Ok;
}

std::string TCRWeb::AnswerText(std::string_view AKey) const {
    // Empty when the last answer was not an object, e.g. after a failed exchange left FAnswer
    // null.
    if (!FAnswer.is_object()) return {};
    const auto It = FAnswer.find(std::string(AKey));
    return It == FAnswer.end() ? std::string() : cl::TextOf(*It);
}

bool TCRWeb::Request(std::string_view ATitle, std::string_view AResource, const cl::TJson& ABody) {
    // Cleared first so that a failed exchange never leaves the previous answer readable.
    FAnswer = nullptr;
    // A worker that was disconnected or never prepared prepares again here; a refused address
    // fails without any transfer.
    if (!FPrepared && !Prepare()) {
        FLastResult = cl::wrException;
        return false;
    }
    WaitBeforeRetry();
    Log("Request " + std::string(ATitle) + " - " + cl::JournalBody(ABody), 3);
    const std::string Url = FURL + "/" + std::string(AResource);
    // error_handler_t::replace substitutes invalid UTF-8 in strings instead of throwing.
    const std::string Body = ABody.dump(-1, ' ', false, cl::TJson::error_handler_t::replace);
    curl_easy_setopt(FCurl, CURLOPT_URL, Url.c_str());
    // libcurl does not copy POSTFIELDS, so Body must live until curl_easy_perform returns; being
    // local to this call, it does.
    curl_easy_setopt(FCurl, CURLOPT_POSTFIELDS, Body.c_str());
    curl_easy_setopt(FCurl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Body.size()));
    // Receives libcurl's detailed message. Because the buffer lives on this stack frame, it is
    // unset again right after the transfer.
    char ErrorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(FCurl, CURLOPT_ERRORBUFFER, ErrorText);
    FAnswerText.clear();
    FAnswerTooLarge = false;
    BeginRequest();
    FRequestStartedUs = ClassroomNowMicroseconds();
    const CURLcode Rc = curl_easy_perform(FCurl);
    // Timing counts the failed exchanges too.
    EndRequest();
    curl_easy_setopt(FCurl, CURLOPT_ERRORBUFFER, nullptr);
    if (Rc != CURLE_OK) {
        // Either size check gives the size message, e.g. "Answer larger than 4 MiB". Otherwise
        // libcurl's detailed text is used, or the generic text for the code when the buffer stayed
        // empty.
        std::string Message = FAnswerTooLarge || Rc == CURLE_FILESIZE_EXCEEDED
                                  ? "Answer larger than " + std::to_string(KMaxAnswer / 1024 / 1024) + " MiB"
                                  : std::string(ErrorText[0] ? ErrorText : curl_easy_strerror(Rc));
        TransportFailure(ATitle, Message);
        return false;
    }
    // Any completed exchange counts as transport success, whatever the answer's result, and ends
    // the run of failures.
    FErrorCount = 0;
    cl::TParsedAnswer A = cl::ParseAnswer(FAnswerText);
    // The raw text is not needed once it is parsed.
    FAnswerText.clear();
    FAnswer = std::move(A.Body);
    Outcome(ATitle, A.Result);
    // Every result other than wrOk gives false, including the no-commands and no-trainees results
    // that Outcome does not list.
    return FLastResult == cl::wrOk;
}

// Logs and lists a result only when it is an error that differs from the previous result. The
// result is recorded either way, so the same error recurring after a success is listed again.
void TCRWeb::Outcome(std::string_view ATitle, int AResult) {
    if (AResult != cl::wrOk && AResult != cl::wrNoCommands && AResult != cl::wrNoTrainees &&
        AResult != FLastResult) {
        // A failure that repeats request after request is listed once.
        const std::string Text(cl::WebResultText(AResult));
        Log("TCRWeb.Request: " + Text);
        AppendError(std::string(ATitle) + ": " + Text, Text);
    }
    FLastResult = AResult;
}

void TCRWeb::TransportFailure(std::string_view ATitle, const std::string& AMessage) {
    ++FErrorCount;
    FLastResult = cl::wrException;
    // A message equal to the last one reaches the error list and the error log only once. The full
    // message goes to the error log; only its first line goes to the list.
    if (AMessage != FLastException) {
        FLastException = AMessage;
        const std::string Line = FirstLine(AMessage);
        AppendError(std::string(ATitle) + ": " + Line, Line);
        TKordavexFactory::ErrorLog()->Write(*this, EKordavexError(std::string(ATitle) + ": " + AMessage));
    }
    // Logged on every failure, with the length of the run, even when the message repeats.
    Log(std::string(ATitle) + ": " + FirstLine(AMessage) + " (" + std::to_string(FErrorCount) + " in a row)");
    // The 11th failure in a row ends the session: the classroom thread gets the exception.
    if (FErrorCount > 10) throw EKordavexError(std::string(ATitle) + ": " + FirstLine(AMessage));
}
