// Starting the test server program, writing its routes and reading what it recorded.
#include "tests/servers/http_test_server.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <fstream>
#include <sstream>

namespace quillmar::testing {

namespace {

// Runs a server program as a child process and exchanges files with it in a temporary folder. The
// constructor starts the child and waits for the port it prints; after that, each route change
// rewrites the whole routes file, and the recorded requests are parsed afresh from a file with one
// JSON object per line. Header texts, targets and inline bodies pass through JSON as Latin-1, so
// each byte becomes one character and returns unchanged. The destructor stops the child before the
// folder goes away.
QString Latin1(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
// The way back. A character above U+00FF has no Latin-1 byte and would be lost, but text made by
// the overload above contains none.
std::string Latin1(const QString& text) {
  return text.toLatin1().toStdString();
}

// Header names in HTTP ignore case. The sizes are passed along because a string_view need not end
// in a NUL.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return QString::fromLatin1(a.data(), static_cast<qsizetype>(a.size()))
             .compare(QString::fromLatin1(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) ==
         0;
}

}  // namespace

// Gives the first match. A missing header and one with an empty value both come back empty; Count
// tells them apart.
std::string HttpTestServer::Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsNoCase(key, name)) return value;
  }
  return {};
}

int HttpTestServer::Request::Count(std::string_view name) const {
  int count = 0;
  for (const auto& header : headers) count += EqualsNoCase(header.first, name) ? 1 : 0;
  return count;
}

// Problems are reported with ADD_FAILURE and an early return, since fatal assertions cannot be
// used in a constructor. The object then exists without a port from the server.
HttpTestServer::HttpTestServer(Scheme scheme) : scheme_(scheme), process_(std::make_unique<QProcess>()) {
  QStringList arguments{QStringLiteral(QUILLMAR_HTTP_TEST_SERVER), QStringLiteral("--folder"),
                        QString::fromStdString(folder_.path().string())};
  if (scheme == Scheme::kHttps)
    arguments << QStringLiteral("--tls") << QStringLiteral("--openssl") << QStringLiteral(QUILLMAR_OPENSSL);
  // Error output goes straight to the console of the test, which keeps standard output free for
  // the port line read below.
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_->start(QStringLiteral(QUILLMAR_PYTHON), arguments);
  if (!process_->waitForStarted(10000)) {
    ADD_FAILURE() << "the test server did not start";
    return;
  }
  // The server prints its port once it listens (after making its certificate).
  while (process_->state() == QProcess::Running && !process_->canReadLine()) process_->waitForReadyRead(200);
  // The wait also ends when the child has exited. The line is then empty or something else, and
  // the prefix check catches it.
  const QString line = QString::fromLatin1(process_->readLine()).trimmed();
  if (!line.startsWith(QStringLiteral("PORT "))) {
    ADD_FAILURE() << "the test server gave no port: " << line.toStdString();
    return;
  }
  // Skips the five characters of "PORT ", so "PORT 8080" gives 8080.
  port_ = static_cast<std::uint16_t>(line.mid(5).toUInt());
  // Loopback only: a proxy from the environment must not take these requests.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  // Set in both spellings because client libraries differ in which one they read. The variables
  // stay set for the rest of the process.
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}

HttpTestServer::~HttpTestServer() {
  // The child is killed and waited for here, before the members, the folder among them, are
  // destroyed.
  if (process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(5000);
  }
}

// The target is appended as it is and must bring its leading slash; a bare "a" would run into the
// port, as in 8080a.
std::string HttpTestServer::Url(std::string_view target) const {
  return std::string(scheme_ == Scheme::kHttps ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         std::string(target);
}

std::string HttpTestServer::CertificateFile() const {
  return (folder_ / "cert.pem").string();
}

void HttpTestServer::Route(const std::string& target, const Answer& answer) {
  // Removing the old entry first keeps one answer per target, so the last call wins.
  std::erase_if(routes_, [&](const auto& route) { return route.first == target; });
  routes_.emplace_back(target, answer);
  WriteRoutes();
}

void HttpTestServer::WriteRoutes() const {
  QJsonObject routes;
  for (const auto& [target, answer] : routes_) {
    QJsonObject route;
    route[QStringLiteral("status")] = answer.status;
    QJsonArray headers;
    // An array of pairs instead of an object, because an object would merge repeated header names
    // and lose their order.
    for (const auto& [name, value] : answer.headers) headers.append(QJsonArray{Latin1(name), Latin1(value)});
    route[QStringLiteral("headers")] = headers;
    // A body file wins over a size, and a size over an inline body. Size 0 counts as given; only a
    // negative one hands over to the inline body.
    if (!answer.body_file.empty()) {
      route[QStringLiteral("body_file")] = QString::fromStdString(answer.body_file);
    } else if (answer.body_size >= 0) {
      route[QStringLiteral("body_size")] = static_cast<qint64>(answer.body_size);
    } else {
      route[QStringLiteral("body")] = Latin1(answer.body);
    }
    route[QStringLiteral("chunked")] = answer.chunked;
    route[QStringLiteral("delay_ms")] = answer.delay_ms;
    route[QStringLiteral("drop_after")] = static_cast<qint64>(answer.drop_after);
    route[QStringLiteral("store_body")] = answer.store_body;
    route[QStringLiteral("trickle_ms")] = answer.trickle_ms;
    if (!answer.require_proxy_auth.empty()) {
      route[QStringLiteral("require_proxy_auth")] = Latin1(answer.require_proxy_auth);
    }
    routes[Latin1(target)] = route;
  }
  // Written beside and renamed, so the server never reads half a file.
  const QByteArray json = QJsonDocument(routes).toJson();
  const auto temporary = folder_ / "routes.json.new";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file. A named stream would have to be closed before the rename.
  std::ofstream(temporary, std::ios::binary).write(json.constData(), json.size());
  std::filesystem::rename(temporary, folder_ / "routes.json");
}

// Reads the whole record on each call. Before the first request there is no file, and the result
// is empty.
std::vector<HttpTestServer::Request> HttpTestServer::Requests() const {
  std::vector<Request> requests;
  std::ifstream in(folder_ / "requests.jsonl", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // A line that does not parse yields an empty object and still counts as a request, with empty
    // fields.
    const QJsonObject entry = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    Request request;
    request.method = Latin1(entry[QStringLiteral("method")].toString());
    request.target = Latin1(entry[QStringLiteral("target")].toString());
    for (const QJsonValue& header : entry[QStringLiteral("headers")].toArray()) {
      request.headers.emplace_back(Latin1(header.toArray().at(0).toString()),
                                   Latin1(header.toArray().at(1).toString()));
    }
    request.body_size = entry[QStringLiteral("body_size")].toInteger();
    const QString body_file = entry[QStringLiteral("body_file")].toString();
    if (!body_file.isEmpty()) request.body = TempFolder::ReadFile(body_file.toStdString());
    requests.push_back(std::move(request));
  }
  return requests;
}

void HttpTestServer::ForgetRequests() {
  // With an error code the removal does not throw, whatever the state of the record.
  std::error_code ignored;
  std::filesystem::remove(folder_ / "requests.jsonl", ignored);
}

std::string HttpTestServer::PatternBytes(std::size_t count) {
  std::string bytes(count, '\0');
  // 251 is prime and does not divide the usual block sizes: byte 256 has the value 5, not 0, so a
  // block that was shifted, repeated or swapped shows in a comparison.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

}  // namespace quillmar::testing
