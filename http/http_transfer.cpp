// Setting up a libcurl easy handle, running it and collecting the answer's headers.
#include "http/http_transfer.h"

#include <curl/curl.h>

#include <charconv>
#include <mutex>

#include "http/http_form.h"
#include "text/text_encoding.h"

namespace quillmar {

namespace {

// libcurl's global state is set up once for the process, before the first handle, and
// never torn down: handles of several clients in several threads then share nothing else.
void InitialiseLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Narrow(std::u16string_view text) {
  return EncodeLocaleNarrow(text);
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// More header lines than any real answer carries; the rest are not kept.
constexpr std::size_t kMaxAnswerHeaders = 256;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

HttpTransfer::HttpTransfer() {
  InitialiseLibraryOnce();
  handle_ = curl_easy_init();
}

HttpTransfer::~HttpTransfer() {
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
  curl_slist_free_all(headers_);
}

int HttpTransfer::Configure(const HttpTransferSettings& settings) {
  if (handle_ == nullptr) return 0;
  CURL* h = handle_;
  bool ok = true;
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(h, CURLOPT_URL, Narrow(settings.url).c_str()));
  // Only web transfers: no file:// or other schemes, neither asked for nor by a redirect.
  const char* protocols = settings.https_only ? "https" : "http,https";
  set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols));
  set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols));
  cancel_ = settings.cancel;
  set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  if (!settings.agent.empty()) set(curl_easy_setopt(h, CURLOPT_USERAGENT, Narrow(settings.agent).c_str()));
  if (!settings.proxy.empty()) {
    set(curl_easy_setopt(h, CURLOPT_PROXY, Narrow(settings.proxy).c_str()));
    if (!settings.proxy_user_name.empty() || !settings.proxy_password.empty()) {
      set(curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, Narrow(settings.proxy_user_name).c_str()));
      set(curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, Narrow(settings.proxy_password).c_str()));
    }
    // A proxy that answers 407 is asked again once with the credentials, in the best
    // scheme it offers.
    set(curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY));
  }
  set(curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS)));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
  if (!settings.ca_file.empty()) {
    set(curl_easy_setopt(h, CURLOPT_CAINFO, WideString(settings.ca_file).ToUtf8Bytes().c_str()));
    set(curl_easy_setopt(h, CURLOPT_CAPATH, nullptr));
  }
  if (settings.timeout_ms >= 0) {
    set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.timeout_ms)));
    stall_ms_ = settings.timeout_ms;
  }
  if (settings.transfer_limit_ms > 0) {
    set(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.transfer_limit_ms)));
  }
  if (settings.low_speed_bytes > 0 && settings.low_speed_seconds > 0) {
    set(curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(settings.low_speed_bytes)));
    set(curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.low_speed_seconds)));
  }
  if (settings.piece_size > 0) {
    set(curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(settings.piece_size)));
  }
  set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, settings.follow_redirects ? 1L : 0L));
  set(curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L));
  if (settings.decode_compressed) set(curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, ""));
  cookies_ = settings.cookies;
  if (cookies_ != nullptr) {
    set(curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""));  // the cookie engine, with no file
    for (const std::string& line : *cookies_) set(curl_easy_setopt(h, CURLOPT_COOKIELIST, line.c_str()));
  }
  set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader));
  set(curl_easy_setopt(h, CURLOPT_HEADERDATA, this));
  set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody));
  set(curl_easy_setopt(h, CURLOPT_WRITEDATA, this));
  set(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::OnProgress));
  set(curl_easy_setopt(h, CURLOPT_XFERINFODATA, this));
  set(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
  return ok ? 1 : 0;
}

void HttpTransfer::AddHeaderLines(std::u16string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find(u"\r\n");
    const std::u16string_view line = text.substr(0, end);
    if (!line.empty()) AddHeaderLine(Narrow(line));
    if (end == std::u16string_view::npos) break;
    text.remove_prefix(end + 2);
  }
}

void HttpTransfer::AddHeaderLine(std::string line) {
  headers_ = curl_slist_append(headers_, line.c_str());
}

void HttpTransfer::SetPostBody(HttpForm& form, std::uint64_t length, BodySource source) {
  form_ = &form;
  source_ = std::move(source);
  curl_easy_setopt(handle_, CURLOPT_POST, 1L);
  curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
  curl_easy_setopt(handle_, CURLOPT_READFUNCTION, &HttpTransfer::OnUpload);
  curl_easy_setopt(handle_, CURLOPT_READDATA, this);
  curl_easy_setopt(handle_, CURLOPT_SEEKFUNCTION, &HttpTransfer::OnSeek);
  curl_easy_setopt(handle_, CURLOPT_SEEKDATA, this);
}

bool HttpTransfer::Perform() {
  if (handle_ == nullptr) return false;
  curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
  last_moved_ = -1;
  threw_ = false;
  last_move_time_ = std::chrono::steady_clock::now();
  const CURLcode result = curl_easy_perform(handle_);
  if (cookies_ != nullptr) {
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(handle_, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
      cookies_->clear();
      for (curl_slist* item = list; item != nullptr; item = item->next) cookies_->emplace_back(item->data);
      curl_slist_free_all(list);
    }
  }
  return result == CURLE_OK;
}

long HttpTransfer::Status() const {
  long status = 0;
  if (handle_ != nullptr) curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::vector<std::string> HttpTransfer::HeaderValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : answer_headers_) {
    if (EqualsNoCaseAscii(key, name)) values.push_back(value);
  }
  return values;
}

std::string HttpTransfer::HeaderValue(std::string_view name) const {
  for (const auto& [key, value] : answer_headers_) {
    if (EqualsNoCaseAscii(key, name)) return value;
  }
  return {};
}

std::int64_t HttpTransfer::ContentLength() const {
  const std::string text = HeaderValue("Content-Length");
  std::int64_t length = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error != std::errc() || end != text.data() + text.size() || length < 0) return -1;
  return length;
}

std::size_t HttpTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) noexcept {
  auto* transfer = static_cast<HttpTransfer*>(self);
  const std::string_view line(data, size * count);
  try {
    // Each answer (a redirect, a 407 before the retry, the final one) starts with its status
    // line; only the headers of the last one are kept.
    if (line.starts_with("HTTP/")) {
      transfer->answer_headers_.clear();
    } else if (const std::size_t colon = line.find(':');
               colon != std::string_view::npos && transfer->answer_headers_.size() < kMaxAnswerHeaders) {
      // A server may send header lines without end; only as many as a real answer has are kept.
      transfer->answer_headers_.emplace_back(std::string(Trim(line.substr(0, colon))),
                                             std::string(Trim(line.substr(colon + 1))));
    }
  } catch (...) {
    transfer->threw_ = true;
    return 0;
  }
  return size * count;
}

std::size_t HttpTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) noexcept {
  auto* transfer = static_cast<HttpTransfer*>(self);
  const std::size_t bytes = size * count;
  if (!transfer->sink_) return bytes;
  try {
    const bool go_on = transfer->sink_(std::span(reinterpret_cast<const std::uint8_t*>(data), bytes));
    return go_on ? bytes : 0;
  } catch (...) {
    // Out of memory while keeping the answer, most likely: the transfer fails, the program goes on.
    transfer->threw_ = true;
    return 0;
  }
}

std::size_t HttpTransfer::OnUpload(char* buffer, std::size_t size, std::size_t count, void* self) noexcept {
  auto* transfer = static_cast<HttpTransfer*>(self);
  try {
    const std::int64_t got =
        transfer->source_(std::span(reinterpret_cast<std::uint8_t*>(buffer), size * count));
    return got < 0 ? CURL_READFUNC_ABORT : static_cast<std::size_t>(got);
  } catch (...) {
    transfer->threw_ = true;
    return CURL_READFUNC_ABORT;
  }
}

int HttpTransfer::OnSeek(void* self, std::int64_t offset, int origin) noexcept {
  auto* transfer = static_cast<HttpTransfer*>(self);
  if (origin != SEEK_SET || offset < 0 || transfer->form_ == nullptr) return CURL_SEEKFUNC_CANTSEEK;
  return transfer->form_->Seek(static_cast<std::uint64_t>(offset)) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

int HttpTransfer::OnProgress(void* self, std::int64_t, std::int64_t downloaded, std::int64_t,
                             std::int64_t uploaded) noexcept {
  auto* transfer = static_cast<HttpTransfer*>(self);
  if (transfer->cancel_ != nullptr && transfer->cancel_->load()) return 1;
  if (transfer->stall_ms_ < 0) return 0;
  // libcurl's own time-outs cover the connection and the whole transfer; a receive
  // time-out is a wait for data that lasts too long, which this measures.
  const std::int64_t moved = downloaded + uploaded;
  const auto now = std::chrono::steady_clock::now();
  if (moved != transfer->last_moved_) {
    transfer->last_moved_ = moved;
    transfer->last_move_time_ = now;
    return 0;
  }
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - transfer->last_move_time_).count();
  return waited > transfer->stall_ms_ ? 1 : 0;
}

}  // namespace quillmar
