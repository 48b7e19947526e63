// One libcurl transfer: the settings every operation shares, the answer's headers and status.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/wide_string.h"

typedef void CURL;
struct curl_slist;

namespace quillmar {

class HttpForm;

struct HttpTransferSettings {
  std::u16string_view url{};
  std::u16string_view agent{};
  std::u16string_view proxy{};  // empty: libcurl's environment variables decide
  std::u16string_view proxy_user_name{};
  std::u16string_view proxy_password{};
  std::u16string_view ca_file{};       // empty: the system's authorities
  std::int64_t timeout_ms = -1;        // connection set-up and each wait for data
  std::int64_t transfer_limit_ms = 0;  // the whole transfer; 0: none
  // A transfer slower than this many bytes per second for this many seconds is ended, so a
  // peer that trickles cannot hold it open; 0: no such limit.
  std::uint32_t low_speed_bytes = 0;
  std::uint32_t low_speed_seconds = 0;
  // The largest piece of the body handed to the sink at once; 0: libcurl's own size.
  std::size_t piece_size = 0;
  bool follow_redirects = true;
  bool decode_compressed = false;
  // Only https, for the request and for every redirect it follows.
  bool https_only = false;
  // Set from another thread to end the transfer at its next progress report.
  const std::atomic<bool>* cancel = nullptr;
  // Cookies are sent from and stored back into this jar; null: no cookies at all.
  std::vector<std::string>* cookies = nullptr;
};

class HttpTransfer {
 public:
  // Receives each piece of the answer body; returning false ends the transfer.
  using BodySink = std::function<bool(std::span<const std::uint8_t>)>;
  // Supplies upload bytes into the buffer: the count, 0 at the end, -1 to abort.
  using BodySource = std::function<std::int64_t(std::span<std::uint8_t>)>;

  HttpTransfer();
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // 0 when libcurl refused the handle or a setting (an unusable proxy text, for example).
  int Configure(const HttpTransferSettings& settings);
  // Header lines separated by CR LF (empty lines are skipped), in the locale's encoding.
  void AddHeaderLines(std::u16string_view text);
  void AddHeaderLine(std::string line);
  void SetBodySink(BodySink sink) { sink_ = std::move(sink); }
  // A POST whose body is the form's `length` bytes, handed over by `source` (which reads
  // the form); the form's read position is moved when libcurl has to send it again.
  void SetPostBody(HttpForm& form, std::uint64_t length, BodySource source);

  // Runs the transfer. True when it ended normally (a sink that stopped it counts as an
  // error here; the caller knows why it stopped). An exception thrown by a sink or source
  // never crosses libcurl: it ends the transfer as a failure and `Threw` tells.
  bool Perform();
  bool Threw() const { return threw_; }

  // The status of the last answer, 0 when none came.
  long Status() const;
  // Values of a header of the last answer, compared without regard to case.
  std::vector<std::string> HeaderValues(std::string_view name) const;
  std::string HeaderValue(std::string_view name) const;
  // The announced Content-Length of the last answer, -1 when it gave none or an unreadable one.
  std::int64_t ContentLength() const;
  CURL* handle() const { return handle_; }

 private:
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static std::size_t OnUpload(char* buffer, std::size_t size, std::size_t count, void* self) noexcept;
  static int OnSeek(void* self, std::int64_t offset, int origin) noexcept;
  static int OnProgress(void* self, std::int64_t, std::int64_t downloaded, std::int64_t,
                        std::int64_t uploaded) noexcept;

  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::vector<std::pair<std::string, std::string>> answer_headers_;
  BodySink sink_;
  BodySource source_;
  HttpForm* form_ = nullptr;
  std::vector<std::string>* cookies_ = nullptr;
  bool threw_ = false;
  // Stall detection: the transfer ends when no byte moved for this long.
  const std::atomic<bool>* cancel_ = nullptr;
  std::int64_t stall_ms_ = -1;
  std::int64_t last_moved_ = -1;
  std::chrono::steady_clock::time_point last_move_time_;
};

}  // namespace quillmar
