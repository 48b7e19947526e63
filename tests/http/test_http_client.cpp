// HTTP client against real local servers: answers, limits, files, forms, TLS, proxies, cookies.
#include <gtest/gtest.h>

#include <QByteArray>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "http/http_client.h"
#include "http/http_form.h"
#include "http/http_rate_limit.h"
#include "tests/common/temp_folder.h"
#include "tests/servers/http_test_server.h"

namespace quillmar {
namespace {

using testing::HttpTestServer;
using testing::TempFolder;
using testing::Wide;

// The body bytes of a text answer, one byte per character as the client hands them over.
std::string Bytes(const WideString& text) {
  std::string bytes;
  for (char16_t c : text.view()) bytes.push_back(static_cast<char>(c));
  return bytes;
}

std::string ReadForm(HttpForm& form, std::size_t chunk) {
  std::string bytes;
  std::vector<std::uint8_t> buffer(chunk);
  for (std::int64_t got; (got = form.Read(buffer)) > 0;) bytes.append(buffer.begin(), buffer.begin() + got);
  return bytes;
}

// Records the codes a callback saw and answers with per-code results.
struct Recorder {
  std::vector<int> codes;
  int refuse_code = -1;  // answered with 0
  int append = 0;        // written for download code 2
  int keep_target = 0;   // clears the delete switch on code 3
  long failure_status = 0;
  std::vector<std::int64_t> progress;

  static int Callback(int code, void* data, void* user) {
    auto* self = static_cast<Recorder*>(user);
    self->codes.push_back(code);
    if (code == self->refuse_code) return 0;
    return self->Handle(code, data);
  }
  virtual ~Recorder() = default;
  virtual int Handle(int code, void* data) = 0;
};

struct DownloadRecorder : Recorder {
  int Handle(int code, void* data) override {
    if (code == kDownloadAppend) *static_cast<int*>(data) = append;
    if (code == kDownloadProgressAddress) progress.push_back(*static_cast<const std::int64_t*>(data));
    if (code == kDownloadFailed) {
      auto* failure = static_cast<HttpDownloadFailure*>(data);
      failure_status = failure->status;
      if (keep_target) failure->delete_target = 0;
    }
    return 1;
  }
};

struct PostRecorder : Recorder {
  int to_file = 0;
  std::vector<std::uint8_t>* buffer = nullptr;
  int Handle(int code, void* data) override {
    if (code == kPostAnswerToFile) *static_cast<int*>(data) = to_file;
    if (code == kPostAnswerBuffer) *static_cast<std::vector<std::uint8_t>**>(data) = buffer;
    if (code == kPostSent) progress.push_back(*static_cast<const std::int64_t*>(data));
    return 1;
  }
};

int AcceptAll(int, void*, void*) {
  return 1;
}

class HttpClientTest : public ::testing::Test {
 protected:
  HttpTestServer server_;
  TempFolder folder_;
  HttpClient client_;

  std::u16string WideUrl(const std::string& target) const { return Wide(server_.Url(target)); }
};

TEST(HttpRateLimitTest, WaitIsTheChunkTimeAtTheLimitLessTheTimeItTook) {
  struct Case {
    std::uint64_t bytes;
    std::uint32_t kib_per_second;
    double elapsed_ms;
    double wait_ms;
  } cases[] = {
      {1024, 10, 0, 100},   {1024, 10, 30, 70}, {1024, 10, 100, 0}, {1024, 10, 250, 0},
      {65536, 1000, 4, 60}, {512, 1, 0, 500},   {1024, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(HttpRateLimit::WaitMilliseconds(c.bytes, c.kib_per_second, c.elapsed_ms), c.wait_ms)
        << c.bytes << " bytes at " << c.kib_per_second << " KiB/s after " << c.elapsed_ms << " ms";
  }
}

TEST(HttpFormTest, PartsAreLaidOutByteForByte) {
  TempFolder folder;
  const auto file = folder.WriteFile("dump.bin", std::string("\x00\x01\r\n", 4));
  HttpForm form;
  ASSERT_EQ(form.AddField(u"a", u"r"), 1);
  ASSERT_EQ(form.AddField(u"p", u"x"), 1);
  ASSERT_EQ(form.AddFile(u"d", Wide(file)), 1);
  ASSERT_EQ(form.AddFile(std::nullopt, Wide(file)), 1);
  form.Close();
  const std::string delimiter = "--" + std::string(form.boundary()) + "\r\n";
  const std::string expected = delimiter + "Content-Disposition: form-data; name=\"a\"\r\n\r\nr\r\n" +
                               delimiter + "Content-Disposition: form-data; name=\"p\"\r\n\r\nx\r\n" +
                               delimiter +
                               "Content-Disposition: form-data; name=\"d\"; filename=\"dump.bin\"\r\n"
                               "Content-Type: application/octet-stream\r\n\r\n" +
                               std::string("\x00\x01\r\n\r\n", 6) + std::string("\x00\x01\r\n", 4) + "--" +
                               std::string(form.boundary()) + "--\r\n";
  EXPECT_EQ(form.TotalLength(), expected.size());
  // Chunk sizes that fall inside parts and across their borders read the same bytes.
  for (std::size_t chunk : {1u, 7u, 65536u}) {
    ASSERT_EQ(form.Seek(0), 1);
    EXPECT_EQ(ReadForm(form, chunk), expected) << chunk;
  }
  EXPECT_EQ(form.AddFile(u"t", Wide(folder / "absent.txt")), 0);
}

TEST(HttpFormTest, NamesThatWouldEndTheirHeaderAreRefused) {
  TempFolder folder;
  const auto file = folder.WriteFile("dump.bin", "x");
  const auto quoted = folder.WriteFile("a\"b.txt", "x");
  HttpForm form;
  for (const char16_t* name : {u"a\r\nX-Injected: 1", u"a\nb", u"a\"; filename=\"evil", u"a\r"}) {
    EXPECT_EQ(form.AddField(name, u"value"), 0);
    EXPECT_EQ(form.AddFile(std::u16string_view(name), Wide(file)), 0);
  }
  EXPECT_EQ(form.AddFile(u"t", Wide(quoted)), 0);  // the file's own name goes into the header too
  EXPECT_TRUE(form.IsEmpty());
  EXPECT_EQ(form.AddField(u"e", u"a value may hold \r\n and \" freely"), 1);
}

TEST(HttpFormTest, BoundaryIsRandomAndNeverInTheContent) {
  HttpForm first;
  HttpForm second;
  EXPECT_NE(first.boundary(), second.boundary());
  EXPECT_EQ(first.boundary().size(), HttpForm::kBoundaryLength);
  // A file that holds the boundary the form started with (its content known in advance)
  // makes the form choose another one; the body lengths stay the same.
  TempFolder folder;
  const std::string taken(first.boundary());
  const auto file = folder.WriteFile("holds.bin", std::string(70000, 'x') + taken + "tail");
  ASSERT_EQ(first.AddField(u"a", u"r"), 1);
  ASSERT_EQ(first.AddFile(u"d", Wide(file)), 1);
  first.Close();
  const std::uint64_t length = first.TotalLength();
  ASSERT_EQ(first.ChooseBoundary(), 1);
  EXPECT_NE(first.boundary(), taken);
  EXPECT_EQ(first.TotalLength(), length);
  const std::string body = ReadForm(first, 4096);
  EXPECT_EQ(body.size(), length);
  EXPECT_EQ(body.find(std::string(first.boundary()) + "tail"), std::string::npos);
  // Each delimiter line and the closing one, and nothing else, carry the boundary.
  std::size_t count = 0;
  for (std::size_t at = body.find(first.boundary()); at != std::string::npos;
       at = body.find(first.boundary(), at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u);
}

TEST_F(HttpClientTest, GetAnswers) {
  struct Case {
    const char* name;
    HttpTestServer::Answer answer;
    std::uint64_t limit;
    int result;
    std::string body;
  } cases[] = {
      {"empty body", {.status = 200}, 0, 1, ""},
      {"limit 100 of 1000", {.body_size = 1000}, 100, 1, HttpTestServer::PatternBytes(100)},
      {"limit above the length", {.body_size = 1000}, 5000, 1, HttpTestServer::PatternBytes(1000)},
      {"chunked", {.body_size = 200000, .chunked = true}, 0, 1, HttpTestServer::PatternBytes(200000)},
      {"partial content", {.status = 206, .body = "part"}, 0, 1, "part"},
      {"not found", {.status = 404, .body = "missing"}, 0, 0, ""},
      {"dropped mid-body", {.body_size = 100000, .drop_after = 5000}, 0, 0, ""},
  };
  for (const auto& c : cases) {
    server_.Route("/text", c.answer);
    WideString output(u"old");
    const int result =
        client_.Get({.url = WideUrl("/text"), .agent = u"AutoUpdate", .byte_limit = c.limit}, output);
    EXPECT_EQ(result, c.result) << c.name;
    if (c.result) {
      EXPECT_EQ(Bytes(output), c.body) << c.name;
    }
  }
  const auto requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].Header("User-Agent"), "AutoUpdate");
  EXPECT_EQ(requests[0].Header("Accept"), "*/*");
  EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
}

TEST_F(HttpClientTest, ClientsInSeveralThreadsWorkSideBySide) {
  server_.Route("/t", {.body_size = 100000, .chunked = true});
  std::vector<int> results(4, 0);
  std::vector<std::thread> threads;
  for (int& result : results) {
    threads.emplace_back([&] {
      HttpClient client;
      WideString output;
      result = client.Get({.url = WideUrl("/t"), .agent = u"A"}, output) && Bytes(output).size() == 100000;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(results, (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(HttpClientTest, CookiesOnlyWhenTheCallbackAllowsThem) {
  server_.Route("/c", {.headers = {{"Set-Cookie", "session=42; Path=/"}}, .body = "x"});
  WideString output;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(client_.Get({.url = WideUrl("/c"), .agent = u"A"}, output), 1);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(client_.Get({.url = WideUrl("/c"), .agent = u"A", .progress = AcceptAll}, output), 1);
  }
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1].Count("Cookie"), 0);
  EXPECT_EQ(requests[2].Count("Cookie"), 0);  // nothing was stored while cookies were off
  EXPECT_EQ(requests[3].Header("Cookie"), "session=42");
}

TEST_F(HttpClientTest, DownloadStreamsIntoTheTargetWithCodesInOrder) {
  server_.Route("/file.zip", {.headers = {{"Content-Disposition", "attachment; filename=\"file.zip\""},
                                          {"Content-Type", "application/zip"}},
                              .body_size = 300000});
  const auto target = folder_.WriteFile("file.zip_new", std::string(500000, 'z'));
  DownloadRecorder recorder;
  long status = 0;
  ASSERT_EQ(client_.Download({.url = WideUrl("/file.zip"),
                              .agent = u"AutoUpdate",
                              .target_path = Wide(target),
                              .progress = Recorder::Callback,
                              .user = &recorder,
                              .status = &status}),
            1);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(TempFolder::ReadFile(target),
            HttpTestServer::PatternBytes(300000));  // recreated, not overwritten in place
  const std::vector<int> head(recorder.codes.begin(), recorder.codes.begin() + 7);
  EXPECT_EQ(head, (std::vector<int>{10, 0, 1, 2, 4, 5, 6}));
  EXPECT_EQ(recorder.codes.back(), kDownloadEnd);
  ASSERT_FALSE(recorder.progress.empty());
  EXPECT_EQ(recorder.progress.back(), 300000);
  EXPECT_TRUE(std::is_sorted(recorder.progress.begin(), recorder.progress.end()));
  // The body comes in pieces of at most 1024 bytes, each followed by its progress codes.
  EXPECT_GE(recorder.progress.size(), 300000u / 1024);
  for (std::size_t i = 1; i < recorder.progress.size(); ++i) {
    ASSERT_LE(recorder.progress[i] - recorder.progress[i - 1], 1024) << i;
  }
}

TEST_F(HttpClientTest, DownloadAppendsOrRecreatesAndKeepsOnlyWhatItWrote) {
  server_.Route("/list", {.body_size = 1000});
  struct Case {
    const char* name;
    int append;
    std::uint64_t limit;
    std::string expected;
  } cases[] = {
      {"append", 1, 0, "old" + HttpTestServer::PatternBytes(1000)},
      {"recreate", 0, 0, HttpTestServer::PatternBytes(1000)},
      // Sized to the announced 1000 bytes first, then cut back to the 100 written.
      {"recreate with a limit", 0, 100, HttpTestServer::PatternBytes(100)},
  };
  for (const auto& c : cases) {
    const auto target = folder_.WriteFile("list.csv", "old");
    DownloadRecorder recorder;
    recorder.append = c.append;
    EXPECT_EQ(client_.Download({.url = WideUrl("/list"),
                                .agent = u"EthernetIP",
                                .target_path = Wide(target),
                                .byte_limit = c.limit,
                                .progress = Recorder::Callback,
                                .user = &recorder}),
              1)
        << c.name;
    EXPECT_EQ(TempFolder::ReadFile(target), c.expected) << c.name;
  }
}

TEST_F(HttpClientTest, FailedDownloadsLeaveNoPartialTarget) {
  struct Case {
    const char* name;
    HttpTestServer::Answer answer;
    int keep_target;
    int refuse_code;
    bool existed_before;  // an existing target...
    bool exists_after;    // ...is there afterwards
    long status;
  } cases[] = {
      {"404 before the file is opened", {.status = 404, .body = "gone"}, 0, -1, true, true, 404},
      {"dropped mid-body", {.body_size = 100000, .drop_after = 40000}, 0, -1, true, false, 200},
      {"dropped, the callback keeps it", {.body_size = 100000, .drop_after = 40000}, 1, -1, false, true, 200},
      {"empty body", {.status = 200}, 0, -1, true, false, 200},
      {"callback stops the transfer", {.body_size = 100000}, 0, kDownloadProgress, true, false, 200},
      {"callback refuses the end", {.body_size = 10}, 0, kDownloadEnd, true, false, 200},
  };
  for (const auto& c : cases) {
    server_.Route("/f", c.answer);
    const auto target = folder_ / "target.bin";
    std::filesystem::remove(target);
    if (c.existed_before) folder_.WriteFile("target.bin", "previous");
    DownloadRecorder recorder;
    recorder.keep_target = c.keep_target;
    recorder.refuse_code = c.refuse_code;
    long status = 0;
    EXPECT_EQ(client_.Download({.url = WideUrl("/f"),
                                .agent = u"A",
                                .target_path = Wide(target),
                                .progress = Recorder::Callback,
                                .user = &recorder,
                                .status = &status}),
              0)
        << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(std::filesystem::exists(target), c.exists_after) << c.name;
    if (c.existed_before && c.exists_after) {
      EXPECT_EQ(TempFolder::ReadFile(target), "previous") << c.name;
    }
    if (c.keep_target) {
      // Cut back from the announced length to the bytes that came.
      EXPECT_TRUE(TempFolder::ReadFile(target) == HttpTestServer::PatternBytes(40000)) << c.name;
    }
  }
}

TEST_F(HttpClientTest, DownloadTargetThatCannotBeCreatedGives999) {
  server_.Route("/f", {.body = "data"});
  long status = 0;
  EXPECT_EQ(client_.Download({.url = WideUrl("/f"),
                              .agent = u"A",
                              .target_path = Wide(folder_ / "no-such-folder" / "target.bin"),
                              .status = &status}),
            0);
  EXPECT_EQ(status, kHttpStatusTargetNotCreated);
}

TEST_F(HttpClientTest, DownloadTimeOutEndsAWaitForAnAnswer) {
  server_.Route("/slow", {.body = "late", .delay_ms = 4000});
  const auto target = folder_ / "slow.bin";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client_.Download(
                {.url = WideUrl("/slow"), .agent = u"A", .target_path = Wide(target), .timeout_ms = 300}),
            0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A server that streams without end, one that trickles, one that stalls: every kind of
// transfer ends by itself within its bounds, fails, and keeps no answer and no file.
TEST_F(HttpClientTest, EveryTransferIsBoundedInMemoryAndTime) {
  constexpr std::int64_t kEndless = std::int64_t{1} << 40;
  server_.Route("/endless", {.body_size = kEndless});
  server_.Route("/endless-chunked", {.body_size = kEndless, .chunked = true});
  server_.Route("/trickle", {.body = std::string(100000, 't'), .trickle_ms = 200});
  server_.Route("/steady", {.body = std::string(100000, 's'), .trickle_ms = 2});
  HttpLimits limits;
  limits.answer_bytes = 1 << 20;
  limits.low_speed_bytes = 100;
  limits.low_speed_seconds = 2;
  limits.get_ms = 3000;
  limits.download_ms = 3000;
  limits.post_ms = 3000;
  client_.SetLimits(limits);
  enum Kind { kGet, kDownload, kPost };
  const struct {
    const char* what;
    Kind kind;
    const char* target;
  } cases[] = {
      {"get, endless", kGet, "/endless"},
      {"get, endless and chunked", kGet, "/endless-chunked"},
      {"get, trickling below the lowest speed", kGet, "/trickle"},
      {"get, steady but longer than the whole limit", kGet, "/steady"},
      {"download, trickling", kDownload, "/trickle"},
      {"download, steady but too long", kDownload, "/steady"},
      {"post, endless answer", kPost, "/endless"},
      {"post, trickling answer", kPost, "/trickle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::now();
    const auto target = folder_ / "download.bin";
    // A post's output names the answer file when there is one, so a failed post leaves it
    // alone; the others empty it.
    WideString output(c.kind == kGet ? u"before" : u"");
    int result = -1;
    switch (c.kind) {
      case kGet:
        result = client_.Get({.url = WideUrl(c.target), .agent = u"A"}, output);
        break;
      case kDownload:
        result = client_.Download({.url = WideUrl(c.target), .agent = u"A", .target_path = Wide(target)});
        EXPECT_FALSE(std::filesystem::exists(target));
        output.Clear();
        break;
      case kPost:
        client_.AddField(u"a", u"r");
        result = client_.Post({.host = u"127.0.0.1", .object_path = Wide(c.target), .port = server_.port()},
                              output);
        break;
    }
    EXPECT_EQ(result, 0);
    // An answer over the in-memory limit is not kept at all; one cut short in time keeps
    // what came, as any cut transfer does.
    if (std::string_view(c.target).starts_with("/endless")) {
      EXPECT_TRUE(output.IsEmpty()) << output.TextLength();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  }
  // Within the bounds the same client still works, and a caller's own byte limit may go
  // beyond the in-memory default.
  server_.Route("/large", {.body_size = 3 << 20});
  WideString output;
  EXPECT_EQ(client_.Get({.url = WideUrl("/large"), .agent = u"A", .byte_limit = 2 << 20}, output), 1);
  EXPECT_EQ(output.TextLength(), 2u << 20);
  EXPECT_EQ(client_.Get({.url = WideUrl("/large"), .agent = u"A"}, output), 0);
}

// A callback that throws (as an allocation may, anywhere) ends the transfer as a failure;
// the exception never passes through libcurl, so the program goes on.
TEST_F(HttpClientTest, AnExceptionInACallbackFailsTheTransferOnly) {
  server_.Route("/file", {.body_size = 10000});
  const auto target = folder_ / "file.bin";
  const auto throwing = [](int code, void*, void*) -> int {
    if (code == kDownloadProgress) throw std::bad_alloc();
    return 1;
  };
  EXPECT_EQ(client_.Download(
                {.url = WideUrl("/file"), .agent = u"A", .target_path = Wide(target), .progress = throwing}),
            0);
  EXPECT_FALSE(std::filesystem::exists(target));
  const auto throwing_post = [](int code, void*, void*) -> int {
    if (code == kPostReceived || code == kPostSent) throw std::bad_alloc();
    return 1;
  };
  client_.AddField(u"a", u"r");
  WideString output;
  EXPECT_EQ(
      client_.Post(
          {.host = u"127.0.0.1", .object_path = u"/file", .port = server_.port(), .progress = throwing_post},
          output),
      0);
  EXPECT_EQ(client_.Download({.url = WideUrl("/file"), .agent = u"A", .target_path = Wide(target)}), 1);
}

TEST_F(HttpClientTest, DownloadFollowsRedirects) {
  server_.Route("/old", {.status = 302, .headers = {{"Location", server_.Url("/new")}}, .body = "moved"});
  server_.Route("/new", {.body = "here"});
  const auto target = folder_ / "r.bin";
  ASSERT_EQ(client_.Download({.url = WideUrl("/old"), .agent = u"A", .target_path = Wide(target)}), 1);
  EXPECT_EQ(TempFolder::ReadFile(target), "here");
}

TEST(HttpClientTls, CertificatesAreVerified) {
  HttpTestServer server(HttpTestServer::Scheme::kHttps);
  server.Route("/q", {.body = "secure"});
  WideString output;
  HttpClient untrusting;
  EXPECT_EQ(untrusting.Get({.url = Wide(server.Url("/q")), .agent = u"A"}, output), 0);
  EXPECT_TRUE(server.Requests().empty());

  HttpClient trusting;
  trusting.TrustOnly(Wide(server.CertificateFile()));
  ASSERT_EQ(trusting.Get({.url = Wide(server.Url("/q")), .agent = u"A"}, output), 1);
  EXPECT_EQ(Bytes(output), "secure");
  // The name in the certificate must match the host: "localhost" is in it, another name is not.
  EXPECT_EQ(
      trusting.Get({.url = Wide("https://localhost:" + std::to_string(server.port()) + "/q"), .agent = u"A"},
                   output),
      1);
}

TEST_F(HttpClientTest, PostSendsTheFormAndAuthorizationOnlyWithBothCredentials) {
  server_.Route("/report", {.body = "thanks"});
  struct Case {
    std::u16string user, password;
    bool authorized;
  } cases[] = {{u"user", u"pass", true}, {u"user", u"", false}, {u"", u"pass", false}};
  for (const auto& c : cases) {
    ASSERT_EQ(client_.AddField(u"a", u"r"), 1);
    ASSERT_EQ(client_.AddField(u"p", u"x"), 1);
    WideString output;
    long status = 0;
    EXPECT_EQ(client_.Post({.host = u"127.0.0.1",
                            .object_path = u"/report",
                            .agent = u"",
                            .user_name = c.user,
                            .password = c.password,
                            .port = server_.port(),
                            .status = &status},
                           output),
              1);
    EXPECT_EQ(Bytes(output), "thanks");
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(client_.form().IsEmpty());
  }
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto& request = requests[i];
    EXPECT_EQ(request.method, "POST");
    const std::string content_type = request.Header("Content-Type");
    ASSERT_TRUE(content_type.starts_with("multipart/form-data; boundary=")) << content_type;
    const std::string boundary = content_type.substr(content_type.find('=') + 1);
    EXPECT_EQ(boundary.size(), HttpForm::kBoundaryLength);
    EXPECT_EQ(request.body, "--" + boundary +
                                "\r\n"
                                "Content-Disposition: form-data; name=\"a\"\r\n\r\nr\r\n--" +
                                boundary +
                                "\r\n"
                                "Content-Disposition: form-data; name=\"p\"\r\n\r\nx\r\n--" +
                                boundary + "--\r\n");
    EXPECT_EQ(request.Count("Authorization"), cases[i].authorized ? 1 : 0);
  }
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic dXNlcjpwYXNz");
  // The Authorization line follows the Content-Type line.
  const auto& headers = requests[0].headers;
  const auto position = [&](const char* name) {
    return std::find_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; }) -
           headers.begin();
  };
  EXPECT_EQ(position("Authorization"), position("Content-Type") + 1);
}

TEST_F(HttpClientTest, PostOfAFileReportsProgressAndReadsAnyAnswer) {
  const std::string content = HttpTestServer::PatternBytes(300000);
  const auto file = folder_.WriteFile("crash.dmp", content);
  server_.Route("/upload", {.status = 500, .body = "server trouble"});
  ASSERT_EQ(client_.AddFile(u"d", Wide(file)), 1);
  PostRecorder recorder;
  long status = 0;
  WideString output;
  EXPECT_EQ(client_.Post({.host = u"127.0.0.1",
                          .object_path = u"upload",
                          .port = server_.port(),
                          .progress = Recorder::Callback,
                          .user = &recorder,
                          .status = &status,
                          .extra_headers = u"X-Report: 1"},
                         output),
            1);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(Bytes(output), "server trouble");
  const std::vector<int> head(recorder.codes.begin(), recorder.codes.begin() + 7);
  EXPECT_EQ(head, (std::vector<int>{11, 13, 8, 0, 9, 10, 7}));
  EXPECT_EQ(recorder.codes.back(), kPostEnd);
  ASSERT_FALSE(recorder.progress.empty());
  EXPECT_EQ(static_cast<std::uint64_t>(recorder.progress.back()), server_.Requests().at(0).body.size());
  const auto request = server_.Requests().at(0);
  EXPECT_EQ(request.Header("X-Report"), "1");
  EXPECT_NE(request.body.find(content), std::string::npos);
}

TEST_F(HttpClientTest, PostAnswerGoesToAFileOrABufferAndIsDecompressed) {
  const QByteArray plain = QByteArray("decoded answer ").repeated(50);
  const QByteArray deflated = qCompress(plain).mid(4);  // a zlib stream without Qt's length prefix
  server_.Route("/z", {.headers = {{"Content-Encoding", "deflate"}}, .body = deflated.toStdString()});
  const HttpPostRequest request{.host = u"127.0.0.1", .object_path = u"/z", .port = server_.port()};

  WideString output;
  ASSERT_EQ(client_.Post(request, output), 1);
  EXPECT_EQ(Bytes(output), plain.toStdString());

  PostRecorder to_file;
  to_file.to_file = 1;
  WideString file_name(Wide(folder_ / "answer.txt"));
  HttpPostRequest with_callback = request;
  with_callback.progress = Recorder::Callback;
  with_callback.user = &to_file;
  ASSERT_EQ(client_.Post(with_callback, file_name), 1);
  EXPECT_EQ(TempFolder::ReadFile(folder_ / "answer.txt"), plain.toStdString());

  std::vector<std::uint8_t> buffer;
  PostRecorder to_buffer;
  to_buffer.buffer = &buffer;
  with_callback.user = &to_buffer;
  ASSERT_EQ(client_.Post(with_callback, output), 1);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), plain.toStdString());
}

TEST_F(HttpClientTest, PostRedirectsAreFollowedUnlessTheCallbackSaysNo) {
  server_.Route("/old", {.status = 302, .headers = {{"Location", "/new"}}, .body = "moved"});
  server_.Route("/new", {.body = "arrived"});
  WideString output;
  long status = 0;
  ASSERT_EQ(
      client_.Post({.host = u"127.0.0.1", .object_path = u"/old", .port = server_.port(), .status = &status},
                   output),
      1);
  EXPECT_EQ(Bytes(output), "arrived");
  PostRecorder no_redirects;
  no_redirects.refuse_code = kPostRedirects;
  ASSERT_EQ(client_.Post({.host = u"127.0.0.1",
                          .object_path = u"/old",
                          .port = server_.port(),
                          .progress = Recorder::Callback,
                          .user = &no_redirects,
                          .status = &status},
                         output),
            1);
  EXPECT_EQ(status, 302);
  EXPECT_EQ(Bytes(output), "moved");
}

TEST_F(HttpClientTest, ProxyIsUsedAndAskedAgainWithCredentialsAfter407) {
  // The test server stands in for the proxy: it receives the absolute URL and answers it.
  // The host name is never looked up; only the proxy on loopback is contacted.
  const std::string target = "http://updates.invalid/file.txt";
  server_.Route(target, {.body = "via proxy", .require_proxy_auth = "proxy:secret"});
  const std::u16string proxy = Wide("127.0.0.1:" + std::to_string(server_.port()));
  WideString output;
  EXPECT_EQ(client_.Get({.url = Wide(target), .agent = u"A", .proxy = proxy}, output), 0);

  const std::u16string proxy_with_login =
      Wide("http://proxy:secret@127.0.0.1:" + std::to_string(server_.port()));
  ASSERT_EQ(client_.Get({.url = Wide(target), .agent = u"A", .proxy = proxy_with_login}, output), 1);
  EXPECT_EQ(Bytes(output), "via proxy");

  server_.Route("http://reports.invalid/r", {.body = "posted", .require_proxy_auth = "proxy:secret"});
  ASSERT_EQ(client_.Post({.host = u"reports.invalid",
                          .object_path = u"/r",
                          .proxy_user_name = u"proxy",
                          .proxy_password = u"secret",
                          .proxy = proxy},
                         output),
            1);
  EXPECT_EQ(Bytes(output), "posted");
}

}  // namespace
}  // namespace quillmar
