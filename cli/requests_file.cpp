// Reading a poll's per-device requests from JSON, with every fault named by request and field.
#include "cli/requests_file.h"

#include "cli/json_duplicate_keys.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

namespace quillmar::cli {
namespace {

// Line and column (from 1) of a byte offset, for a parse error a person can find.
std::string PlaceOf(const QByteArray& text, qsizetype offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (qsizetype i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A field as the options take it: a text, or a whole number written as its decimal text.
std::optional<std::string> FieldText(const QJsonValue& value) {
  if (value.isString()) return value.toString().toStdString();
  if (value.isDouble()) {
    const double number = value.toDouble();
    // Whole numbers up to 2^53 are exact in a JSON reader; larger ones could name another address.
    if (number >= 0 && number <= 9007199254740992.0 && std::floor(number) == number) {
      return std::to_string(static_cast<std::uint64_t>(number));
    }
  }
  return std::nullopt;
}

std::string ReadRequest(const QJsonValue& value, HostRequest& request) {
  if (!value.isObject()) return "not an object {\"host\": ..., ...}";
  const QJsonObject object = value.toObject();
  const QJsonValue host = object.value(QStringLiteral("host"));
  if (host.isUndefined()) return "no \"host\"";
  if (!host.isString()) return "\"host\" must be text (\"HOST\" or \"HOST:PORT\")";
  // A NUL ends the text where the device is asked: another host or tag than the file names.
  if (host.toString().contains(QChar(u'\0'))) return "\"host\" holds a NUL character";
  if (const std::string error = ParseTarget(host.toString().toStdString(), request); !error.empty()) {
    return "\"host\": " + error;
  }
  const std::pair<const char*, std::optional<std::string> FieldOptions::*> fields[] = {
      {"service", &FieldOptions::service},   {"class", &FieldOptions::class_text},
      {"instance", &FieldOptions::instance}, {"attribute", &FieldOptions::attribute},
      {"tag", &FieldOptions::tag},           {"count", &FieldOptions::count}};
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string key = it.key().toStdString();
    if (key == "host") continue;
    const auto field =
        std::find_if(std::begin(fields), std::end(fields), [&](const auto& f) { return key == f.first; });
    // A misspelt field would otherwise read the device with a request nobody asked for.
    if (field == std::end(fields)) return "unknown field \"" + key + "\"";
    const std::optional<std::string> text = FieldText(it.value());
    if (!text) return "\"" + key + "\" must be text or a whole number";
    if (text->find('\0') != std::string::npos) return "\"" + key + "\" holds a NUL character";
    request.fields.*(field->second) = *text;
  }
  // The fields are named as they are written in the file.
  std::string error = CheckFields(request.fields, "");
  if (!error.empty() && error.rfind("the command needs ", 0) == 0) error = "needs " + error.substr(18);
  return error;
}

}  // namespace

std::string ReadRequestsFile(const std::string& path, std::vector<HostRequest>& hosts) {
  const std::string name = "--requests " + path + ": ";
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return name + "cannot be read (" + error.message() + ")";
  if (size > kMaxRequestsFileBytes) {
    return name + "is " + std::to_string(size) + " bytes, more than the " +
           std::to_string(kMaxRequestsFileBytes) + " a requests file may hold";
  }
  std::ifstream file(path, std::ios::binary);
  QByteArray text(static_cast<qsizetype>(size), '\0');
  // The file may have grown since its size was taken: what is beyond the limit stays unread.
  if (!file || !file.read(text.data(), static_cast<std::streamsize>(size)) || file.peek() != EOF) {
    return name + "cannot be read whole";
  }
  QJsonParseError parse{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
  if (parse.error != QJsonParseError::NoError) {
    return name + "is not JSON: " + parse.errorString().toStdString() + " at " + PlaceOf(text, parse.offset);
  }
  if (!document.isArray()) return name + "must hold an array of requests [{\"host\": ..., ...}, ...]";
  const QJsonArray array = document.array();
  if (array.isEmpty()) return name + "names no device";
  // A reader keeps the last of two values for one key; the request would not be the one written.
  const std::optional<DuplicateKey> duplicate =
      FindDuplicateKey(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  std::vector<HostRequest> read;
  read.reserve(static_cast<std::size_t>(std::min<qsizetype>(array.size(), kMaxHosts + 1)));
  for (qsizetype i = 0; i < array.size() && read.size() <= kMaxHosts; ++i) {
    HostRequest& request = read.emplace_back();
    if (duplicate && duplicate->element == static_cast<std::size_t>(i)) {
      return name + "request " + std::to_string(i + 1) + ": \"" + duplicate->key + "\" is given twice";
    }
    if (const std::string fault = ReadRequest(array[i], request); !fault.empty()) {
      return name + "request " + std::to_string(i + 1) + ": " + fault;
    }
  }
  if (array.size() > static_cast<qsizetype>(kMaxHosts)) {
    return name + std::to_string(array.size()) + " devices: a poll takes at most " +
           std::to_string(kMaxHosts);
  }
  if (const std::string fault = CheckHosts(read); !fault.empty()) return name + fault;
  hosts = std::move(read);
  return {};
}

}  // namespace quillmar::cli
