// The problem report sent to a local HTTPS report service: exactly the form on Send, nothing on
// Don't Send, no dialog without a host.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "http/machine_identifier.h"
#include "report/problem_report.h"
#include "report/problem_report_dialog.h"
#include "report/problem_report_upload.h"
#include "tests/common/temp_folder.h"
#include "tests/servers/http_test_server.h"
#include "text/text_encoding.h"

namespace quillmar {
namespace {

using testing::HttpTestServer;
using testing::TempFolder;

constexpr const char* kReportPath = "/services/velmic/report.php";

class ProblemReportUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.IsRunning());
    server_.Route(kReportPath, {.body = "thanks"});
    request_.dump_path = folder_.WriteFile("quillmar_Debug.dmp", std::string("QMCRASH\0dump", 12)).string();
    request_.text_path =
        folder_.WriteFile("quillmar_Debug.txt", "Access Violation [0xC0000005]\r\n").string();
    request_.report_host = "127.0.0.1:" + std::to_string(server_.port());
    request_.report_path = kReportPath;
    request_.extra = "build 7";
    request_.icon = 101;
  }

  // Runs the report's dialog; `answer` fills it in and ends it from inside its event loop.
  int SendReport(const std::function<void(ProblemReportDialog&)>& answer) {
    QTimer::singleShot(0, [answer] {
      auto* window = QApplication::activeModalWidget();
      ASSERT_NE(window, nullptr);
      answer(*static_cast<ProblemReportDialog*>(ui::Dialog::DialogOf(window)));
    });
    return ProblemReport::SendReport(request_, DecodeUtf8(server_.CertificateFile()));
  }

  static void Type(ProblemReportDialog& dialog, int id, const QString& text) {
    QTest::keyClicks(qobject_cast<QLineEdit*>(dialog.GetItem(id)), text);
  }
  static void Click(ProblemReportDialog& dialog, int id) {
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dialog.GetItem(id)), Qt::LeftButton);
  }

  TempFolder folder_;
  HttpTestServer server_{HttpTestServer::Scheme::kHttps};
  CrashReportRequest request_;
};

// The boundary is random; the tests take it from the request's Content-Type.
std::string boundary;

std::string BoundaryOf(const HttpTestServer::Request& request) {
  const std::string type = request.Header("Content-Type");
  const std::string prefix = "multipart/form-data; boundary=";
  return type.starts_with(prefix) ? type.substr(prefix.size()) : std::string();
}

std::string Field(const char* name, const std::string& value) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + std::string(name) + "\"\r\n\r\n" +
         value + "\r\n";
}

std::string File(const char* name, const char* file_name, const std::string& content) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + std::string(name) +
         "\"; filename=\"" + file_name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content +
         "\r\n";
}

std::string Closing() {
  return "--" + boundary + "--\r\n";
}

TEST_F(ProblemReportUploadTest, SendPostsTheFormOverHttps) {
  const int result = SendReport([](ProblemReportDialog& dialog) {
    Type(dialog, ProblemReportDialog::kDescription, QStringLiteral("Reading class 4"));
    Type(dialog, ProblemReportDialog::kEmail, QStringLiteral("engineer@example.com"));
    Click(dialog, ui::kIdOk);
  });
  EXPECT_EQ(result, CrashReportRequest::kExitDialogShown);

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, kReportPath);
  boundary = BoundaryOf(requests[0]);
  ASSERT_EQ(boundary.size(), 42u);
  const std::string machine = EncodeUtf8(MachineIdentifier::ForThisMachine(2).view());
  EXPECT_EQ(requests[0].body,
            Field("a", "r") + Field("p", "Quillmar") + Field("s", "build 7") + Field("v", "1.01") +
                Field("g", machine) + Field("e", "Reading class 4") + Field("x", "engineer@example.com") +
                File("d", "quillmar_Debug.dmp", std::string("QMCRASH\0dump", 12)) +
                File("t", "quillmar_Debug.txt", "Access Violation [0xC0000005]\r\n") + Closing());
}

TEST_F(ProblemReportUploadTest, AMissingFileIsLeftOutOfTheForm) {
  request_.dump_path.clear();
  request_.product = "Quillmar Field Kit";
  SendReport([](ProblemReportDialog& dialog) { Click(dialog, ui::kIdOk); });
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& body = requests[0].body;
  boundary = BoundaryOf(requests[0]);
  EXPECT_NE(body.find(Field("p", "Quillmar Field Kit")), std::string::npos);
  // Empty fields are still sent; the text report follows them without a dump before it.
  EXPECT_TRUE(body.ends_with(Field("e", "") + Field("x", "") +
                             File("t", "quillmar_Debug.txt", "Access Violation [0xC0000005]\r\n") +
                             Closing()))
      << body;
  EXPECT_EQ(body.find("name=\"d\""), std::string::npos);
}

TEST_F(ProblemReportUploadTest, DontSendAndTheCloseBoxPostNothing) {
  EXPECT_EQ(SendReport([](ProblemReportDialog& dialog) {
              Type(dialog, ProblemReportDialog::kDescription, QStringLiteral("typed, then not sent"));
              Click(dialog, ui::kIdCancel);
            }),
            CrashReportRequest::kExitDialogShown);
  EXPECT_EQ(SendReport([](ProblemReportDialog& dialog) { dialog.window()->close(); }),
            CrashReportRequest::kExitDialogShown);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(ProblemReportUploadTest, NoHostShowsNoDialog) {
  request_.report_host.clear();
  // A dialog would wait for an answer that never comes; this ends it and marks the failure.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (auto* window = QApplication::activeModalWidget()) {
      ADD_FAILURE() << "a dialog was shown";
      window->close();
    }
  });
  guard.start(0);
  EXPECT_EQ(ProblemReport::SendReport(request_), CrashReportRequest::kExitNoDialog);
  EXPECT_TRUE(server_.Requests().empty());
}

// The report holds the user's description and e-mail address: it goes over https with a
// verified certificate or not at all, and a redirect (to http, or to another host) is not
// followed, so nothing is sent anywhere but the report host.
TEST_F(ProblemReportUploadTest, ReportGoesOnlyToTheReportHostOverHttps) {
  HttpTestServer plain;
  HttpTestServer other{HttpTestServer::Scheme::kHttps};
  ASSERT_TRUE(plain.IsRunning());
  ASSERT_TRUE(other.IsRunning());
  plain.Route(kReportPath, {.body = "thanks"});
  other.Route(kReportPath, {.body = "thanks"});
  ProblemReportForm form;
  form.fields = {{"e", "the user's description"}, {"x", "engineer@example.com"}};
  const auto target = [&](const HttpTestServer& server) {
    ProblemReportUpload::Target t =
        ProblemReportUpload::TargetOf("127.0.0.1:" + std::to_string(server.port()), kReportPath);
    t.trusted_ca_file = DecodeUtf8(server_.CertificateFile());
    return t;
  };
  const struct {
    const char* what;
    int status;
    std::string location;
  } redirects[] = {
      {"307 to http", 307, plain.Url(kReportPath)},
      {"307 to another host", 307, other.Url(kReportPath)},
      {"302 to http", 302, plain.Url(kReportPath)},
  };
  for (const auto& c : redirects) {
    SCOPED_TRACE(c.what);
    server_.ForgetRequests();
    server_.Route(kReportPath, {.status = c.status, .headers = {{"Location", c.location}}, .body = "moved"});
    ProblemReportUpload::Send(form, target(server_));
    EXPECT_EQ(server_.Requests().size(), 1u);
  }
  // A report host that speaks plain http, or one whose certificate is not trusted, gets nothing.
  EXPECT_EQ(ProblemReportUpload::Send(form, target(plain)), 0);
  EXPECT_EQ(ProblemReportUpload::Send(form, target(other)), 0);
  EXPECT_TRUE(plain.Requests().empty());
  EXPECT_TRUE(other.Requests().empty());
}

TEST(ProblemReportUploadTarget, HostWithAndWithoutPort) {
  const struct {
    const char* setting;
    const char16_t* host;
    std::uint16_t port;
  } cases[] = {
      {"reports.example", u"reports.example", 443},
      {"reports.example:8443", u"reports.example", 8443},
      {"127.0.0.1:70000", u"127.0.0.1:70000", 443},  // no such port: taken as a name, which fails
      {"[::1]:8443", u"[::1]:8443", 443},            // numeric IPv6 is not taken apart
  };
  for (const auto& c : cases) {
    const auto target = ProblemReportUpload::TargetOf(c.setting, "/p");
    EXPECT_EQ(target.host, c.host) << c.setting;
    EXPECT_EQ(target.port, c.port) << c.setting;
    EXPECT_EQ(target.path, u"/p");
  }
}

}  // namespace
}  // namespace quillmar
