// Uploads a problem report's form to the report service over HTTPS.
#include "report/problem_report_upload.h"

#include <charconv>

#include "http/http_client.h"
#include "text/text_encoding.h"

namespace quillmar {
namespace {

// Long enough for a slow link, short enough that a dead service does not keep a crashed
// program's report process around for long.
constexpr std::int64_t kTimeoutMs = 30'000;

// The report carries the user's description and e-mail address: a redirect could send
// them to another host or in the clear, and the service has no reason to send one, so
// none is followed. Everything else is agreed to.
int RefuseRedirects(int code, void*, void*) {
  return code == kPostRedirects ? 0 : 1;
}

}  // namespace

ProblemReportUpload::Target ProblemReportUpload::TargetOf(std::string_view host_setting,
                                                          std::string_view path) {
  Target target;
  target.path = DecodeUtf8(path);
  const std::size_t colon = host_setting.rfind(':');
  unsigned port = 0;
  if (colon != std::string_view::npos && host_setting.find(':') == colon) {
    const std::string_view digits = host_setting.substr(colon + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error == std::errc() && end == digits.data() + digits.size() && port > 0 && port <= 65535) {
      target.port = static_cast<std::uint16_t>(port);
      host_setting = host_setting.substr(0, colon);
    }
  }
  target.host = DecodeUtf8(host_setting);
  return target;
}

int ProblemReportUpload::Send(const ProblemReportForm& form, const Target& target) {
  HttpClient client;
  client.RequireHttps(true);
  if (!target.trusted_ca_file.empty()) client.TrustOnly(target.trusted_ca_file);
  for (const auto& field : form.fields) client.AddField(DecodeUtf8(field.name), DecodeUtf8(field.value));
  for (const auto& file : form.files) client.AddFile(DecodeUtf8(file.name), DecodeUtf8(file.value));
  HttpPostRequest request;
  request.host = target.host;
  request.object_path = target.path;
  request.port = target.port;
  // The report carries the user's description and e-mail address: never in the clear.
  request.service = kHttpServiceSecure;
  request.timeout_ms = kTimeoutMs;
  request.progress = &RefuseRedirects;
  request.close_body = true;
  WideString answer;
  return client.Post(request, answer);
}

}  // namespace quillmar
