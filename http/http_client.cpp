// Get, Download and Post over libcurl, with the progress callback codes of each.
#include "http/http_client.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>

#include "http/http_rate_limit.h"
#include "http/http_transfer.h"
#include "storage/file.h"
#include "storage/file_system.h"
#include "text/text_encoding.h"

namespace quillmar {

namespace {

// Bytes per upload chunk: each is followed by the rate limit and progress code 1.
constexpr std::size_t kUploadChunk = 65536;
// The pieces a download's body is written in: progress codes and the rate limit's wait
// follow each one. It is also the smallest buffer libcurl accepts.
constexpr std::size_t kDownloadPiece = 1024;
// The longest header value offered to a download's callback.
constexpr std::size_t kHeaderOfferLimit = 1024;
// The longest Set-Cookie value offered to a post's callback.
constexpr std::size_t kSetCookieOfferLimit = 10000;

bool IsAnswerOk(long status) {
  return status == 200 || status == 206;
}

// Bytes one per character, as every answer is handed to callers.
std::u16string BytesAsText(std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');
  std::transform(bytes.begin(), bytes.end(), text.begin(),
                 [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
  return text;
}

void AppendBytesAsText(std::u16string& text, std::span<const std::uint8_t> bytes) {
  text.append(bytes.begin(), bytes.end());
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      text.push_back(k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=');
    }
  }
  return text;
}

// How often a growing download looks at the free space again.
constexpr std::int64_t kFreeSpaceCheckBytes = 1 << 20;

// The bytes an unprivileged writer may still use in the file system of the path's folder;
// nothing when that cannot be told.
std::optional<std::uint64_t> FreeBytesBeside(std::u16string_view path) {
  std::string folder = WideString(path).ToUtf8Bytes();
  const std::size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
  struct statvfs information {};
  if (::statvfs(folder.c_str(), &information) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(information.f_bavail) * information.f_frsize;
}

void* AsData(std::int64_t value) {
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(value));
}

// Calls the request's callback; an absent callback agrees to everything.
class Progress {
 public:
  Progress(HttpProgressCallback callback, void* user) : callback_(callback), user_(user) {}
  bool IsSet() const { return callback_ != nullptr; }
  int Call(int code, void* data) const { return callback_ ? callback_(code, data, user_) : 1; }
  int Call(int code, const void* data) const { return Call(code, const_cast<void*>(data)); }

 private:
  HttpProgressCallback callback_;
  void* user_;
};

}  // namespace

HttpClient::HttpClient() = default;
HttpClient::~HttpClient() = default;

HttpTransferSettings HttpClient::TransferSettings(const TransferBasics& basics) {
  return {.url = basics.url,
          .agent = basics.agent,
          .proxy = basics.proxy,
          .ca_file = ca_file_.view(),
          .transfer_limit_ms = basics.transfer_limit_ms,
          .low_speed_bytes = limits_.low_speed_bytes,
          .low_speed_seconds = limits_.low_speed_seconds,
          .https_only = https_only_,
          .cancel = cancel_,
          .cookies = basics.cookies ? &cookies_ : nullptr};
}

int HttpClient::Get(const HttpGetRequest& request, WideString& output) {
  output.Clear();
  const Progress progress(request.progress, request.user);
  const WideString url(request.url);
  const bool cookies = progress.IsSet() && progress.Call(kGetCookies, &url) == 1;

  HttpTransfer transfer;
  if (!transfer.Configure(TransferSettings({.url = request.url,
                                            .agent = request.agent,
                                            .proxy = request.proxy,
                                            .transfer_limit_ms = limits_.get_ms,
                                            .cookies = cookies}))) {
    return 0;
  }
  transfer.AddHeaderLines(kHttpAcceptAnyHeader);
  transfer.AddHeaderLine("Pragma: no-cache");

  std::u16string body;
  bool limit_reached = false;
  bool too_long = false;
  transfer.SetBodySink([&](std::span<const std::uint8_t> chunk) {
    if (!IsAnswerOk(transfer.Status())) return false;  // the body of a refusal is not wanted
    if (request.byte_limit != 0) {
      const std::uint64_t room = request.byte_limit - body.size();
      if (chunk.size() >= room) {
        AppendBytesAsText(body, chunk.first(static_cast<std::size_t>(room)));
        limit_reached = true;
        return false;
      }
    } else if (body.size() + chunk.size() > limits_.answer_bytes) {
      too_long = true;
      return false;
    }
    AppendBytesAsText(body, chunk);
    return true;
  });
  const bool ended = transfer.Perform();
  if (too_long || transfer.Threw()) return 0;
  output.Assign(body);
  return IsAnswerOk(transfer.Status()) && (ended || limit_reached) ? 1 : 0;
}

int HttpClient::Download(const HttpDownloadRequest& request) {
  long own_status = 0;
  long& status = request.status != nullptr ? *request.status : own_status;
  status = kHttpStatusPreset;
  const Progress progress(request.progress, request.user);
  const WideString url(request.url);
  const bool cookies = progress.IsSet() && progress.Call(kDownloadCookies, &url) == 1;

  HttpTransferSettings settings = TransferSettings(
      {.url = request.url,
       .agent = request.agent,
       .proxy = request.proxy,
       .transfer_limit_ms = request.transfer_limit_ms > 0 ? request.transfer_limit_ms : limits_.download_ms,
       .cookies = cookies});
  settings.timeout_ms = request.timeout_ms;
  settings.piece_size = kDownloadPiece;
  HttpTransfer transfer;
  if (!transfer.Configure(settings)) return 0;
  transfer.AddHeaderLines(request.headers);
  transfer.AddHeaderLine("Pragma: no-cache");

  WideString target(request.target_path);
  File file;
  bool started = false;   // the final answer's body has begun
  bool accepted = false;  // its status and the callbacks let the body be written
  bool opened = false;
  bool write_failed = false;
  bool limit_reached = false;
  bool presized = false;
  std::int64_t written = 0;
  HttpRateLimit rate(request.rate_limit_kib);
  std::int64_t next_space_check = kFreeSpaceCheckBytes;

  const auto has_room_for = [&](std::uint64_t more) {
    if (request.keep_free_bytes == 0) return true;
    const std::optional<std::uint64_t> free = FreeBytesBeside(target.view());
    return free && *free >= more && *free - more >= request.keep_free_bytes;
  };

  // Runs once, when the body of the final answer begins (or after an empty one).
  const auto begin = [&]() -> bool {
    started = true;
    status = transfer.Status();
    if (!IsAnswerOk(status)) return false;
    const std::u16string disposition = BytesAsText(
        std::string_view(transfer.HeaderValue("Content-Disposition")).substr(0, kHeaderOfferLimit));
    HttpDownloadHeader disposition_offer{&target, disposition};
    if (!progress.Call(kDownloadDisposition, &disposition_offer)) return false;
    const std::u16string type =
        BytesAsText(std::string_view(transfer.HeaderValue("Content-Type")).substr(0, kHeaderOfferLimit));
    HttpDownloadHeader type_offer{&target, type};
    if (!progress.Call(kDownloadContentType, &type_offer)) return false;
    int append = 0;
    progress.Call(kDownloadAppend, &append);

    // Refused before a byte lands: a body announced larger than the cap, or than the room
    // the file system has to spare.
    const std::int64_t announced_length = transfer.ContentLength();
    if (request.size_cap != 0 && announced_length > 0 &&
        static_cast<std::uint64_t>(announced_length) > request.size_cap) {
      return false;
    }
    if (!has_room_for(announced_length > 0 ? static_cast<std::uint64_t>(announced_length) : 0)) return false;

    if (!file.Open(target.view(), append ? File::kWriteAlways : File::kWriteTruncate, File::kSequential)) {
      status = kHttpStatusTargetNotCreated;
      return false;
    }
    opened = true;
    if (append) file.Seek(2, 0);
    std::int64_t announced = announced_length;
    if (!append && announced > 0) {
      // Claim the space before the data arrives.
      presized = file.Seek(0, announced) && file.SetEnd() && file.Seek(0, 0);
    }
    if (!progress.Call(kDownloadLength, AsData(announced)) ||
        !progress.Call(kDownloadLengthAddress, &announced) || !progress.Call(kDownloadDataFile, &target)) {
      return false;
    }
    rate.Start();
    accepted = true;
    return true;
  };

  transfer.SetBodySink([&](std::span<const std::uint8_t> chunk) {
    if (!started && !begin()) return false;
    std::size_t take = chunk.size();
    if (request.byte_limit != 0) {
      take = static_cast<std::size_t>(std::min<std::uint64_t>(take, request.byte_limit - written));
    }
    // A body that outgrows the cap or the free space fails here, whatever it announced.
    if (request.size_cap != 0 && static_cast<std::uint64_t>(written) + take > request.size_cap) {
      accepted = false;
      return false;
    }
    if (written + static_cast<std::int64_t>(take) >= next_space_check) {
      next_space_check += kFreeSpaceCheckBytes;
      const std::int64_t announced = transfer.ContentLength();
      const std::int64_t still_to_come = std::max<std::int64_t>(0, announced - written);
      if (!has_room_for(static_cast<std::uint64_t>(still_to_come))) {
        accepted = false;
        return false;
      }
    }
    if (!file.Write(take, chunk.data())) {
      write_failed = true;
      return false;
    }
    written += static_cast<std::int64_t>(take);
    rate.AfterChunk(take);
    if (!progress.Call(kDownloadProgress, AsData(written)) ||
        !progress.Call(kDownloadProgressAddress, &written)) {
      accepted = false;
      return false;
    }
    if (request.byte_limit != 0 && static_cast<std::uint64_t>(written) >= request.byte_limit) {
      limit_reached = true;
      return false;
    }
    return true;
  });

  const bool ended = transfer.Perform();
  if (!started && ended) begin();
  if (status != kHttpStatusTargetNotCreated && transfer.Status() != 0) status = transfer.Status();

  int result = accepted && !write_failed && (ended || limit_reached) && written > 0 ? 1 : 0;
  if (opened) {
    // A target sized to the announced length that got fewer bytes (a byte limit, or a cut
    // transfer whose partial file the callback keeps) holds only what was written, not a
    // tail of zeros.
    if (presized) file.SetEnd();
    std::int64_t total = written;
    if (!progress.Call(kDownloadEnd, &total)) result = 0;
  }
  file.Close();
  if (opened && !result) {
    HttpDownloadFailure failure{status, 1, &result};
    progress.Call(kDownloadFailed, &failure);
    if (failure.delete_target) DeleteFile(target.view());
  }
  return result;
}

int HttpClient::AddField(std::u16string_view name, std::u16string_view value) {
  return form_.AddField(name, value);
}

int HttpClient::AddFile(std::optional<std::u16string_view> name, std::u16string_view path) {
  return form_.AddFile(name, path);
}

int HttpClient::Post(const HttpPostRequest& request, WideString& output) {
  // The parts are gone after every post, sent or not.
  struct ClearForm {
    HttpForm& form;
    ~ClearForm() { form.Clear(); }
  } clear_form{form_};

  long own_status = 0;
  long& status = request.status != nullptr ? *request.status : own_status;
  status = kHttpStatusPreset;
  const Progress progress(request.progress, request.user);

  if (request.close_body) form_.Close();
  if (!form_.ChooseBoundary()) return 0;
  const std::uint64_t total = form_.TotalLength();

  std::u16string headers;
  if (WideString(request.extra_headers).Find(u"Content-Type: ") < 0)
    headers = BytesAsText(form_.ContentTypeLine());
  if (!request.user_name.empty() && !request.password.empty()) {
    std::u16string credentials(request.user_name);
    credentials += u':';
    credentials += request.password;
    headers += u"\r\nAuthorization: Basic " + BytesAsText(Base64(EncodeLocaleNarrow(credentials)));
  }
  if (!request.extra_headers.empty()) {
    headers += u"\r\n";
    headers += request.extra_headers;
  }

  const bool secure = request.service == kHttpServiceSecure || request.port == 443;
  WideString url;
  url.Format(u"%s://%s:%u%s%s", secure ? u"https" : u"http", request.host,
             static_cast<unsigned>(request.port), request.object_path.starts_with(u'/') ? u"" : u"/",
             request.object_path);

  int to_file = 0;
  progress.Call(kPostAnswerToFile, &to_file);
  std::vector<std::uint8_t>* raw_answer = nullptr;
  progress.Call(kPostAnswerBuffer, &raw_answer);
  int forget_cookies = 0;
  progress.Call(kPostForgetCookies, &forget_cookies);
  if (forget_cookies) cookies_.clear();
  if (!progress.Call(kPostParts, static_cast<const void*>(&form_))) return 0;
  const bool cookies = progress.Call(kPostCookies, static_cast<void*>(nullptr)) != 0;
  const bool redirects = progress.Call(kPostRedirects, static_cast<void*>(nullptr)) != 0;

  HttpTransferSettings settings = TransferSettings(
      {.url = url.view(),
       .agent = request.agent,
       .proxy = request.proxy,
       .transfer_limit_ms = request.transfer_limit_ms > 0 ? request.transfer_limit_ms : limits_.post_ms,
       .cookies = cookies});
  settings.proxy_user_name = request.proxy_user_name;
  settings.proxy_password = request.proxy_password;
  settings.timeout_ms = request.timeout_ms;
  settings.follow_redirects = redirects;
  settings.decode_compressed = true;
  HttpTransfer transfer;
  if (!transfer.Configure(settings)) return 0;
  transfer.AddHeaderLines(headers);
  transfer.AddHeaderLine("Accept: " + EncodeLocaleNarrow(request.accept.empty() ? u"*/*" : request.accept));
  transfer.AddHeaderLine("Pragma: no-cache");
  // The whole body goes at once, without waiting for an interim 100 answer first.
  transfer.AddHeaderLine("Expect:");
  if (!progress.Call(kPostRequest, transfer.handle())) return 0;

  HttpRateLimit upload_rate(request.upload_rate_limit_kib);
  std::int64_t sent = 0;
  transfer.SetPostBody(form_, total, [&](std::span<std::uint8_t> buffer) -> std::int64_t {
    const std::int64_t got = form_.Read(buffer.first(std::min(buffer.size(), kUploadChunk)));
    if (got <= 0) return got;
    sent += got;
    upload_rate.AfterChunk(static_cast<std::uint64_t>(got));
    return progress.Call(kPostSent, &sent) ? got : -1;
  });

  File answer_file;
  std::u16string answer_text;
  bool started = false;
  bool accepted = false;
  bool stopped = false;  // the limit or code 5 ended the reading: a normal end
  bool write_failed = false;
  bool too_long = false;
  std::uint64_t received = 0;
  HttpRateLimit download_rate(request.download_rate_limit_kib);

  const auto begin = [&]() -> bool {
    started = true;
    std::int64_t announced = transfer.ContentLength();
    if (!progress.Call(kPostLength, AsData(announced)) || !progress.Call(kPostLengthAddress, &announced)) {
      return false;
    }
    for (const std::string& cookie : transfer.HeaderValues("Set-Cookie")) {
      const WideString offer(BytesAsText(std::string_view(cookie).substr(0, kSetCookieOfferLimit)));
      if (!progress.Call(kPostSetCookie, &offer)) return false;
    }
    if (to_file && !answer_file.Open(output.view(), File::kWriteTruncate, File::kSequential)) return false;
    if (raw_answer != nullptr) raw_answer->clear();
    download_rate.Start();
    accepted = true;
    return true;
  };

  transfer.SetBodySink([&](std::span<const std::uint8_t> chunk) {
    if (!started && !begin()) return false;
    if (request.byte_limit != 0) {
      chunk = chunk.first(
          static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), request.byte_limit - received)));
    } else if (!to_file && received + chunk.size() > limits_.answer_bytes) {
      too_long = true;
      return false;
    }
    if (to_file) {
      if (!answer_file.Write(chunk.size(), chunk.data())) {
        write_failed = true;
        return false;
      }
    } else if (raw_answer != nullptr) {
      raw_answer->insert(raw_answer->end(), chunk.begin(), chunk.end());
    } else {
      AppendBytesAsText(answer_text, chunk);
    }
    received += chunk.size();
    download_rate.AfterChunk(chunk.size());
    std::int64_t so_far = static_cast<std::int64_t>(received);
    if (!progress.Call(kPostReceived, &so_far) ||
        (request.byte_limit != 0 && received >= request.byte_limit)) {
      stopped = true;
      return false;
    }
    return true;
  });

  const bool ended = transfer.Perform();
  if (transfer.Status() != 0) status = transfer.Status();
  if (!started && ended) begin();
  answer_file.Close();
  if (too_long || transfer.Threw()) {
    accepted = false;
    answer_text.clear();
    if (raw_answer != nullptr) raw_answer->clear();
  }
  if (!to_file && raw_answer == nullptr && accepted) output.Assign(answer_text);
  const int result = accepted && !write_failed && (ended || stopped) ? 1 : 0;
  progress.Call(kPostEnd, static_cast<void*>(nullptr));
  return result;
}

}  // namespace quillmar
