// The HTTP client: text requests, streamed downloads to a file and multipart form uploads.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_form.h"
#include "text/wide_string.h"

namespace quillmar {

struct HttpTransferSettings;

// Progress callback of every operation: a code (the enums below), the data that goes with
// it and the caller's user value. What a zero result means depends on the code; an absent
// callback is never called. It runs on the thread of the operation.
using HttpProgressCallback = int (*)(int code, void* data, void* user);

// Codes that `Get` sends.
enum HttpGetCode : int {
  kGetCookies = 9,  // data: const WideString* URL; 1 lets cookies be sent and stored
};

// Codes that `Download` sends, in the order they are sent.
enum HttpDownloadCode : int {
  kDownloadCookies = 10,     // data: const WideString* URL; 1 lets cookies be sent and stored
  kDownloadDisposition = 0,  // data: HttpDownloadHeader*; 0 aborts; may change the target path
  kDownloadContentType = 1,  // data: HttpDownloadHeader*; 0 aborts
  kDownloadAppend = 2,       // data: int* preset to 0; set it to 1 to append to the target
  // data: the announced length itself (-1 when unknown), as std::intptr_t; 0 aborts
  kDownloadLength = 4,
  kDownloadLengthAddress = 5,    // data: const std::int64_t* announced length; 0 aborts
  kDownloadDataFile = 6,         // data: const WideString* file the data lands in (the target); 0 aborts
  kDownloadProgress = 7,         // data: bytes written so far, as std::intptr_t; 0 aborts
  kDownloadProgressAddress = 8,  // data: const std::int64_t* bytes written so far; 0 aborts
  // data: const std::int64_t* bytes written in all; 0 turns the result into failure
  kDownloadEnd = 9,
  kDownloadFailed = 3,  // data: HttpDownloadFailure*; may clear its delete switch
};

// Codes that `Post` sends, in the order they are sent where they apply.
enum HttpPostCode : int {
  kPostAnswerToFile = 11,  // data: int* preset to 0; 1 stores the answer in the file named by the output text
  // data: std::vector<std::uint8_t>** preset to null; aim it at a buffer for the raw answer
  kPostAnswerBuffer = 13,
  kPostForgetCookies = 8,  // data: int* preset to 0; 1 forgets this client's cookies first
  kPostParts = 0,          // data: const HttpForm*; 0 aborts
  kPostCookies = 9,        // data: nothing; 0 sends and stores no cookies
  kPostRedirects = 10,     // data: nothing; 0 does not follow redirects
  kPostRequest = 7,        // data: the libcurl easy handle (CURL*); 0 aborts
  kPostSent = 1,           // data: const std::int64_t* body bytes sent so far; 0 aborts
  kPostLength = 2,         // data: the announced answer length (-1 when unknown), as std::intptr_t; 0 aborts
  kPostLengthAddress = 3,  // data: const std::int64_t* announced answer length; 0 aborts
  kPostSetCookie = 4,      // data: const WideString* value of one Set-Cookie header; 0 aborts
  kPostReceived = 5,       // data: const std::int64_t* answer bytes received so far; 0 stops reading
  kPostEnd = 6,            // data: nothing
};

// What codes 0 and 1 of a download show: the target path (which the callback may change)
// and the value of the Content-Disposition or Content-Type header (empty when absent).
struct HttpDownloadHeader {
  WideString* target_path{};
  std::u16string_view header{};
};

// What code 3 of a download shows: the HTTP status, a switch that deletes the target
// (preset to 1) and the result the download is about to report.
struct HttpDownloadFailure {
  long status{};
  int delete_target = 1;
  const int* result{};
};

// Transfer status values besides the HTTP status of the answer.
constexpr long kHttpStatusPreset = 200;
constexpr long kHttpStatusTargetNotCreated = 999;

// Default request header text of `Get` and `Download`.
constexpr std::u16string_view kHttpAcceptAnyHeader = u"Accept: */*\r\n\r\n";

// Bounds that every transfer of a client keeps, so that no server can hold one open or fill
// the memory: a whole-transfer limit per operation, a lowest speed, and the largest answer
// kept in memory when the caller gives no byte limit of its own.
struct HttpLimits {
  std::int64_t get_ms = 120'000;         // a text answer: two minutes
  std::int64_t download_ms = 3'600'000;  // a file: an hour
  std::int64_t post_ms = 600'000;        // a form upload and its answer: ten minutes
  // Slower than 64 bytes per second for 60 seconds in a row ends any transfer.
  std::uint32_t low_speed_bytes = 64;
  std::uint32_t low_speed_seconds = 60;
  std::uint64_t answer_bytes = 16u << 20;  // 16 MiB
};

// Time-outs are in milliseconds; -1 keeps the library's defaults. A time-out bounds the
// connection set-up and every wait for data; `transfer_limit_ms` bounds the whole transfer
// when set, and the client's `HttpLimits` otherwise.
struct HttpGetRequest {
  std::u16string_view url{};
  std::u16string_view agent{};
  std::uint64_t byte_limit = 0;  // 0: the whole body
  std::u16string_view proxy{};  // "host:port" or "scheme://user:password@host:port"; empty: the environment's
  HttpProgressCallback progress = nullptr;
  void* user = nullptr;
};

struct HttpDownloadRequest {
  std::u16string_view url{};
  std::u16string_view agent{};
  std::u16string_view target_path{};
  std::uint64_t byte_limit = 0;  // 0: the whole body
  HttpProgressCallback progress = nullptr;
  void* user = nullptr;
  // Header lines separated by CR LF; an empty line ends them.
  std::u16string_view headers = kHttpAcceptAnyHeader;
  long* status =
      nullptr;  // out: preset to 200, then the answer's status, 999 when the target cannot be created
  std::int64_t timeout_ms = -1;
  std::int64_t transfer_limit_ms = 0;  // 0: no limit on the whole transfer
  std::uint32_t rate_limit_kib = 0;    // KiB per second, 0: none
  std::u16string_view proxy{};
  // A body longer than this fails the download, whether its length is announced (then
  // before anything is written) or not (then as soon as it grows past it); 0: no cap.
  // Unlike `byte_limit`, which keeps the first bytes and reports success.
  std::uint64_t size_cap = 0;
  // The download fails rather than leave less than this free where the target lies: checked
  // against the announced length before the target is opened, and again every MiB; 0: no check.
  std::uint64_t keep_free_bytes = 0;
};

enum HttpService : int {
  kHttpServicePlain = 3,
  kHttpServiceSecure = 1000,  // HTTP over TLS
};

struct HttpPostRequest {
  std::u16string_view host{};
  std::u16string_view object_path{};  // "/services/report.php"; a missing leading "/" is added
  std::u16string_view agent{};
  std::uint64_t byte_limit = 0;  // 0: the whole answer
  // Basic authorization is sent only when both are given.
  std::u16string_view user_name{};
  std::u16string_view password{};
  std::u16string_view proxy_user_name{};
  std::u16string_view proxy_password{};
  std::uint16_t port = 80;  // port 443 also makes the request secure
  int service = kHttpServicePlain;
  std::u16string_view accept = u"*/*";
  HttpProgressCallback progress = nullptr;
  void* user = nullptr;
  long* status = nullptr;  // out: preset to 200, then the answer's status
  std::uint32_t download_rate_limit_kib = 0;
  std::uint32_t upload_rate_limit_kib = 0;
  std::u16string_view proxy{};
  std::int64_t timeout_ms = -1;
  std::int64_t transfer_limit_ms = 0;
  // Further header lines separated by CR LF; one with "Content-Type: " replaces the form's.
  std::u16string_view extra_headers{};
  bool close_body = true;  // append the closing delimiter to the parts
};

// One object serves one transfer at a time; objects in different threads are independent.
// Certificates are always verified against the system's authorities (or the file given to
// `TrustOnly`). Cookies, when a callback allows them, live in this object for its lifetime.
class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The answer's bytes, one character per byte, into `output`. 1 when the answer had
  // status 200 or 206 and its body (an empty one too, or the first `byte_limit` bytes)
  // arrived whole; a transfer cut short reports 0 and keeps what came. Without a byte
  // limit, an answer longer than the client's in-memory limit reports 0 and keeps nothing.
  int Get(const HttpGetRequest& request, WideString& output);

  // Streams the answer body into the target file. 1 when the status was 200 or 206, at
  // least one byte was written and the transfer ended normally. On a failure after the
  // target was opened the target is deleted (code 3 may keep it); a failure before that
  // leaves an existing file of that name untouched. Codes 7 and 8 and the rate limit's
  // wait follow every piece of the body, of up to 1024 bytes each.
  int Download(const HttpDownloadRequest& request);

  // Appends a text field to the parts of the next `Post` (texts in the locale's encoding).
  // Names with CR, LF or a double quote are refused (0).
  int AddField(std::u16string_view name, std::u16string_view value);
  // Appends a file field (header, content, end), or only the content when the name is
  // absent. The file is opened now and read in chunks while the form is sent.
  int AddFile(std::optional<std::u16string_view> name, std::u16string_view path);

  // Sends the parts as a multipart form POST. The answer goes one character per byte into
  // `output` (or where codes 11 and 13 send it), decoded when it came compressed. 1 when
  // an answer body was read, whatever its status; the parts are emptied in any case. An
  // answer kept in memory (not in a file) stops at the byte limit, or without one at the
  // client's in-memory limit, which then reports 0. The boundary is random, and chosen so
  // that it occurs in no part.
  int Post(const HttpPostRequest& request, WideString& output);

  // Trusts only the certificate authorities in this PEM file instead of the system's.
  // Verification itself cannot be switched off. Empty: the system's authorities.
  void TrustOnly(std::u16string_view ca_file) { ca_file_ = ca_file; }

  // Fetches nothing but https URLs, and follows no redirect to another scheme: a transfer
  // asked for or sent to plain http fails. Off: http and https.
  void RequireHttps(bool on) { https_only_ = on; }
  void SetLimits(const HttpLimits& limits) { limits_ = limits; }
  const HttpLimits& limits() const { return limits_; }
  // A flag that another thread may set to end the running transfer early (as a failure).
  void CancelWith(const std::atomic<bool>* flag) { cancel_ = flag; }

  const HttpForm& form() const { return form_; }

 private:
  // What every transfer of this client shares: its authorities, limits, scheme rule,
  // cancel flag and (when allowed) its cookies, for one URL and whole-transfer limit.
  struct TransferBasics {
    std::u16string_view url;
    std::u16string_view agent;
    std::u16string_view proxy;
    std::int64_t transfer_limit_ms;
    bool cookies;
  };
  HttpTransferSettings TransferSettings(const TransferBasics& basics);

  HttpForm form_;
  WideString ca_file_;
  bool https_only_ = false;
  HttpLimits limits_;
  const std::atomic<bool>* cancel_ = nullptr;
  std::vector<std::string> cookies_;  // in libcurl's cookie file format, one per line
};

}  // namespace quillmar
