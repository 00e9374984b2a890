/*
 * Checks the client that files bug reports, uploads crash dumps, fetches statuses and sends test
 * answers. ServiceTest goes over real HTTPS to a local server and inspects the raw requests for
 * private text. The ServiceCalls tests put scripted functions into ServiceConfig instead, so
 * replies, call order and pauses can be set and compared exactly. Filing yields a ticket and
 * receipt, which the dump upload then uses through its start, chunk and end calls. The
 * ServiceRules tests cover the decisions beneath: outcomes, the endpoint and the client id.
 */
#include "reports/report_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "reports/report_json.h"
#include "tests/reports/temp_folder.h"
#include "tests/reports/tls_stand_in.h"

namespace mb {
namespace {
namespace fs = std::filesystem;
using test::WriteFile;

// 64 characters long, as the client requires; FilingReplies shows that one of 63 is dropped.
const std::string kReceipt(64, 'c');

// The report service as the client expects it, over the TLS stand-in; the n-th dump chunk
// (1-based, counted over the whole run) is answered 500 when fail_chunk is set.
class ReportServiceStandIn {
   public:
    // The default 0 never matches, because the chunk counter is raised to 1 before the first
    // comparison.
    explicit ReportServiceStandIn(int fail_chunk = 0)
        : fail_chunk_(fail_chunk),
          server_([this](const test::StandInRequest& r) { return Handle(r); }) {}
    std::string Address() const { return server_.Address(); }
    std::vector<test::StandInRequest> Requests() { return server_.Requests(); }
    // The bytes accepted so far. Its size is both the resume point reported by start and the
    // offset the next chunk must carry.
    std::string dump;
    // Taken from the filing request and repeated in the start reply, because the client gives up
    // when the size there differs from its own.
    int64_t expected_bytes = 0;

   private:
    test::StandInReply Handle(const test::StandInRequest& r) {
        if (r.path == "/v1/reports") {
            auto v = json::Parse(r.body);
            // A body that does not parse counts as 0 bytes, which would make the later start reply
            // disagree with the client.
            expected_bytes = v ? v->NumberOr("dump_bytes") : 0;
            return test::JsonReply(201,
                                   "{\"ticket\":\"MB-7\",\"receipt\":\"" + kReceipt +
                                       "\",\"submitted_at\":1700000000000,\"dump\":\"expected\"}");
        }
        if (r.path == "/v1/reports/dump/start")
            return test::JsonReply(
                200, "{\"bytes\":" + std::to_string(expected_bytes) +
                         ",\"complete\":false,\"stored\":" + std::to_string(dump.size()) + "}");
        if (r.path == "/v1/reports/dump/chunk") {
            // Fails before anything is stored, so the next start call still reports the end of the
            // previous chunk.
            if (++chunks_ == fail_chunk_) return test::JsonReply(500, "{}");
            // The offset must match exactly, so a repeated or skipped chunk gets a 400. The header
            // name is looked up in lower case, although the client writes it as X-MB-Dump-Offset.
            if (r.headers.at("x-mb-dump-offset") != std::to_string(dump.size()) ||
                r.body.substr(0, 4) != "DI\x01\x01")
                return test::JsonReply(400, "{}");
            // Drops the four leading bytes checked above, so dump can be compared directly with
            // the file.
            dump += r.body.substr(4);
            return test::JsonReply(200, "{}");
        }
        if (r.path == "/v1/reports/dump/end") return test::JsonReply(200, "{}");
        return test::JsonReply(404, "{}");
    }
    int fail_chunk_;
    int chunks_ = 0;
    // Declared last, so the members that Handle uses exist before the server can call it and
    // outlive it on destruction.
    test::TlsStandIn server_;
};

class ServiceTest : public ::testing::Test {
   protected:
    // The log and wait functions capture this, so the config must not outlive the fixture.
    ServiceConfig Config(const std::string& address) {
        ServiceConfig c;
        c.endpoint.address = address;
        c.post_json = PostJsonOverHttps;
        c.post_binary = PostBinaryOverHttps;
        c.limits.connect_ms = 2000;
        c.limits.total_ms = 5000;
        c.log = [this](const std::string& line) { log_.push_back(line); };
        // Records the pause instead of sleeping, which keeps the test fast and lets it check the
        // exact delay.
        c.wait = [this](std::chrono::milliseconds ms) { waits_.push_back(ms.count()); };
        return c;
    }
    test::TempFolder temp_;
    std::vector<std::string> log_;
    std::vector<long> waits_;
};

TEST_F(ServiceTest, NoPrivateTextLeavesAndTheDumpResumesAfterAFailedChunk) {
    // Zero-filled, and gethostname gets one byte less than the size, so the name is terminated
    // even if it is cut.
    char host[256] = {};
    ::gethostname(host, 255);
    const std::string user = "kestrelfinch";
    const std::string home = "/home/kestrelfinch";
    fs::path install = temp_.path() / "Games" / "Tower Install";
    fs::create_directories(install);
    const std::string token = "sk-live-9f8e7d6c5b4a";
    const std::string mail = "kestrel.finch@example.org";
    const std::string ip = "203.0.113.77";
    // Hides the secrets in different surroundings: in a sentence, as the start of a path, after a
    // Bearer prefix, with a port attached and as a key's value.
    std::string log_text = "game: started by " + user + " on " + host + "\n" + "game: data in " +
                           install.string() + "/DATA/maps.dat\n" + "game: saves in " + home +
                           "/.local/share/mirebrook\n" + "net: Authorization: Bearer " + token +
                           "\n" + "net: contact " + mail + " via " + ip + ":8080\n" +
                           "game: user=" + user + "\n";
    fs::path logs = temp_.path() / "logs";
    fs::create_directories(logs);
    GameLog log;
    log.path = logs / "mirebrook_004.log";
    log.name = "mirebrook_004.log";
    WriteFile(log.path, log_text);
    // The file clock may have its own epoch, so the time is converted to the system clock before
    // it is counted in seconds.
    log.modified =
        std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::file_clock::to_sys(fs::last_write_time(log.path)).time_since_epoch())
            .count();
    std::string dump_bytes = "MDMP";
    // 150000 bytes need three chunks: 65536, 65536 and 18928. Fewer would leave nothing to resume
    // after the second one fails.
    for (int i = 0; dump_bytes.size() < 150000; ++i) dump_bytes += static_cast<char>(i * 31);
    WriteFile(logs / "mirebrook_004.dmp", dump_bytes);
    fs::last_write_time(logs / "mirebrook_004.dmp", fs::last_write_time(log.path));
    log.dump = CrashDump{logs / "mirebrook_004.dmp", "mirebrook_004.dmp", dump_bytes.size()};
    log.dump_check = 0;

    ::setenv("USER", user.c_str(), 1);
    ::setenv("LOGNAME", user.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    // Must come after the environment is set: the arguments name just the two folders, so the user
    // name and home have to be found from there.
    PrivateFacts facts = GatherPrivateFacts({install, logs});
    ReportFacts report_facts;
    report_facts.launcher_version = "0.1.0";
    // The description repeats the user, home and mail address, so the player's own words are
    // checked as well as the log.
    auto package = BuildIncidentPackage(
        "The game froze when " + user + " opened " + home + "/x and mailed " + mail, log,
        report_facts, facts, true);
    ASSERT_TRUE(package);

    // Chunk 1 stores 65536 bytes and chunk 2 gets a 500. The client waits 250 ms, asks start
    // again, learns that 65536 bytes are stored and sends the rest as two more chunks.
    ReportServiceStandIn service(2);
    fs::path user_dir = temp_.path() / "user" / "data";
    IncidentReceipt receipt = FileIncident(Config(service.Address()), user_dir, *package);
    EXPECT_EQ(receipt.outcome, IncidentOutcome::Sent);
    EXPECT_EQ(receipt.ticket, "MB-7");
    EXPECT_EQ(receipt.receipt, kReceipt);
    EXPECT_EQ(receipt.submitted_at, 1700000000000);
    EXPECT_EQ(receipt.dump, DumpUpload::Uploaded);
    // Equal bytes show that the resumed upload neither lost nor repeated a part.
    EXPECT_EQ(service.dump, dump_bytes);
    EXPECT_EQ(waits_, (std::vector<long>{250}));
    EXPECT_EQ(log_.front(), "Bug report: sent as MB-7");
    EXPECT_EQ(log_.back(), "Bug report: crash report mirebrook_004.dmp uploaded for MB-7");

    std::vector<std::string> secrets = {user, home, install.string(), token,
                                        mail, ip,   logs.string()};
    std::string hostname = host;
    // A one-letter name or localhost can appear in a request without giving anything away, so
    // searching for it would fail the test wrongly.
    if (hostname.size() >= 2 && hostname != "localhost") secrets.push_back(hostname);
    auto requests = service.Requests();
    // Guards the loop below against passing on an empty list. The run traced above makes eight
    // calls: one filing, two starts, four chunks and one end.
    ASSERT_GE(requests.size(), 6u);
    for (const auto& r : requests)
        for (const auto& s : secrets)
            EXPECT_EQ(r.raw.find(s), std::string::npos) << s << " in " << r.path;

    // The client id was stored for its owner only, in a folder made for the owner only.
    struct stat st;
    ASSERT_EQ(::stat((user_dir / kClientIdFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(user_dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // No temporary file stays beside the finished one.
    EXPECT_FALSE(fs::exists(user_dir / (std::string(kClientIdFile) + ".new")));
}

TEST(ServiceRules, OutcomesByStatusAndErrorCode) {
    struct Case {
        int status;
        const char* error;
        HttpFailure failure;
        IncidentOutcome outcome;
    };
    // The rows fix an order of precedence. No answer at all means Unreachable, and a 2xx status
    // wins over an error code. Then the limits are decided, so 429 with too_large is still
    // HourlyLimit. After that a known code beats the status: 500 with bad_request is Rejected,
    // while a bare 503 is ServiceFailed.
    const Case cases[] = {
        {0, "", HttpFailure::TimedOut, IncidentOutcome::Unreachable},
        {200, "report_daily_limit", HttpFailure::NoFailure, IncidentOutcome::Sent},
        {201, "", HttpFailure::NoFailure, IncidentOutcome::Sent},
        {400, "report_daily_limit", HttpFailure::NoFailure, IncidentOutcome::DailyLimit},
        {500, "limit", HttpFailure::NoFailure, IncidentOutcome::HourlyLimit},
        {500, "report_hourly_limit", HttpFailure::NoFailure, IncidentOutcome::HourlyLimit},
        {400, "", HttpFailure::NoFailure, IncidentOutcome::Rejected},
        {413, "", HttpFailure::NoFailure, IncidentOutcome::Rejected},
        {429, "too_large", HttpFailure::NoFailure, IncidentOutcome::HourlyLimit},
        {500, "bad_request", HttpFailure::NoFailure, IncidentOutcome::Rejected},
        {503, "", HttpFailure::NoFailure, IncidentOutcome::ServiceFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IncidentOutcomeOf(c.status, c.error, c.failure), c.outcome)
            << c.status << " " << c.error;
    EXPECT_STREQ(IncidentLimitTitle(IncidentOutcome::HourlyLimit),
                 "Too many reports were sent recently");
    EXPECT_STREQ(IncidentLimitTitle(IncidentOutcome::DailyLimit), "Daily report limit reached");
    // Rejected has no limit title, so callers must be ready for a null pointer.
    EXPECT_EQ(IncidentLimitTitle(IncidentOutcome::Rejected), nullptr);
    EXPECT_EQ(FeedbackOutcomeOf(0, "", HttpFailure::TransportError), FeedbackOutcome::Unreachable);
    // Success wins over the error code here too. Otherwise stale_request or a 409 means Refused,
    // and a bare 500 means Failed.
    EXPECT_EQ(FeedbackOutcomeOf(200, "not_found", HttpFailure::NoFailure),
              FeedbackOutcome::Accepted);
    EXPECT_EQ(FeedbackOutcomeOf(400, "stale_request", HttpFailure::NoFailure),
              FeedbackOutcome::Refused);
    EXPECT_EQ(FeedbackOutcomeOf(409, "", HttpFailure::NoFailure), FeedbackOutcome::Refused);
    EXPECT_EQ(FeedbackOutcomeOf(500, "", HttpFailure::NoFailure), FeedbackOutcome::Failed);
}

TEST(ServiceRules, Endpoints) {
    // An override of nothing but blanks switches the service off; it does not fall back to the
    // built-in address as an empty one does.
    EXPECT_EQ(ResolveEndpoint("https://built.in", " \t").error,
              "The bug report service is not configured.");
    // Blanks around the address and trailing slashes are cut, so a path can be appended directly.
    // An address that has a path of its own is refused.
    EXPECT_EQ(ResolveEndpoint("https://built.in", " https://r.example.org// \n").address,
              "https://r.example.org");
    EXPECT_EQ(ResolveEndpoint("https://built.in", "").address, "https://built.in");
    EXPECT_EQ(ResolveEndpoint("https://built.in", "https://r.example.org/api").error,
              "The bug report service address is not valid.");
    EXPECT_EQ(ResolveEndpoint("", "").error, "The bug report service is not configured.");
}

TEST(ServiceRules, ClientIds) {
    test::TempFolder temp;
    // Without a folder there is nowhere to keep an id, so the result is empty.
    EXPECT_EQ(LoadOrCreateClientId({}), "");
    std::string id(64, 'a');
    // A final newline is tolerated, and the file is left as it was, newline included.
    WriteFile(temp.path() / kClientIdFile, id + "\n");
    EXPECT_EQ(LoadOrCreateClientId(temp.path()), id);
    EXPECT_EQ(test::ReadFile(temp.path() / kClientIdFile), id + "\n");
    // Capital letters make the stored id invalid. It is replaced by a new one, not lowered to 64
    // times 'a', and the file then holds the new id without a newline.
    WriteFile(temp.path() / kClientIdFile, std::string(64, 'A'));
    std::string fresh = LoadOrCreateClientId(temp.path());
    EXPECT_EQ(fresh.size(), 64u);
    EXPECT_NE(fresh, std::string(64, 'a'));
    EXPECT_EQ(test::ReadFile(temp.path() / kClientIdFile), fresh);
}

// A scripted transport: answers by path, records every call.
struct FakeService {
    std::vector<std::string> calls;
    std::vector<HttpHeaders> chunk_headers;
    // Must be set before the first call, as calling an empty std::function throws.
    std::function<HttpReply(const std::string& path, const std::string& body)> answer;

    // The functions keep a pointer to this object, so it has to stay alive and in place while the
    // config is in use.
    ServiceConfig Config() {
        ServiceConfig c;
        c.endpoint.address = "https://svc.example";
        c.post_json = [this](const std::string& address, const std::string& body,
                             const HttpLimits&) {
            // Cuts the 19 characters of scheme and host (8 + 11), so the path keeps its leading
            // slash. Changing the address above means changing this number in both functions.
            std::string path = address.substr(19);
            calls.push_back(path);
            return answer(path, body);
        };
        c.post_binary = [this](const std::string& address, const uint8_t* data, size_t size,
                               const HttpHeaders& h, const HttpLimits&) {
            std::string path = address.substr(19);
            calls.push_back(path);
            chunk_headers.push_back(h);
            return answer(path, std::string(reinterpret_cast<const char*>(data), size));
        };
        // Pauses go into the same list as the calls, so a test can check where they fall between
        // attempts.
        c.wait = [this](std::chrono::milliseconds ms) {
            calls.push_back("wait " + std::to_string(ms.count()));
        };
        return c;
    }
};

HttpReply Reply(int status, const std::string& body) {
    HttpReply r;
    r.status_code = status;
    r.body = body;
    return r;
}

TEST(ServiceCalls, FilingReplies) {
    test::TempFolder temp;
    IncidentPackage package = PackageOfValues({{"description", "d"}});
    package.attach_dump = true;
    FakeService fake;
    std::string reply;
    // Reads reply by reference, so assigning a new text below changes the next answer.
    fake.answer = [&](const std::string&, const std::string&) { return Reply(200, reply); };
    // A 200 without a ticket is a service failure, since the report could not be followed up.
    reply = "{\"ticket\":\"\"}";
    EXPECT_EQ(FileIncident(fake.Config(), temp.path(), package).outcome,
              IncidentOutcome::ServiceFailed);
    // A receipt of 63 characters is dropped, but the ticket alone still makes the report Sent. The
    // dump stays behind although the service expects it, because an upload needs a receipt; the
    // single recorded call proves that start was never tried.
    reply = "{\"ticket\":\"T\",\"receipt\":\"" + std::string(63, 'a') + "\",\"dump\":\"expected\"}";
    package.dump = CrashDump{temp.path() / "x.dmp", "x.dmp", 10};
    fake.calls.clear();
    IncidentReceipt r = FileIncident(fake.Config(), temp.path(), package);
    EXPECT_EQ(r.outcome, IncidentOutcome::Sent);
    EXPECT_EQ(r.receipt, "");
    EXPECT_EQ(r.dump, DumpUpload::NotUploaded);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"/v1/reports"}));
    // Has no address and no transport functions, so filing must return before it tries to call
    // one.
    ServiceConfig none;
    EXPECT_EQ(FileIncident(none, temp.path(), package).outcome, IncidentOutcome::NotConfigured);
}

TEST(ServiceCalls, DumpUploads) {
    test::TempFolder temp;
    struct Case {
        size_t size;
        std::string start;               // the start call's reply
        std::vector<std::string> calls;  // expected calls
        DumpUpload result;
    };
    auto start = [](size_t size, const char* rest) {
        return "{\"bytes\":" + std::to_string(size) + "," + rest + "}";
    };
    // A complete dump needs no further call, and one that is fully stored needs just end. A
    // negative stored count is read as 0. 65536 bytes fit in one chunk, while 65537 take a second
    // chunk of a single byte. A different size (99 for 100) or more stored than exists (101) stops
    // after start, without a retry.
    const Case cases[] = {
        {100, start(100, "\"complete\":true"), {"/v1/reports/dump/start"}, DumpUpload::Uploaded},
        {100,
         start(100, "\"stored\":100"),
         {"/v1/reports/dump/start", "/v1/reports/dump/end"},
         DumpUpload::Uploaded},
        {65536,
         start(65536, "\"stored\":-5"),
         {"/v1/reports/dump/start", "/v1/reports/dump/chunk", "/v1/reports/dump/end"},
         DumpUpload::Uploaded},
        {65537,
         start(65537, "\"stored\":0"),
         {"/v1/reports/dump/start", "/v1/reports/dump/chunk", "/v1/reports/dump/chunk",
          "/v1/reports/dump/end"},
         DumpUpload::Uploaded},
        {100, start(99, "\"stored\":0"), {"/v1/reports/dump/start"}, DumpUpload::NotUploaded},
        {100, start(100, "\"stored\":101"), {"/v1/reports/dump/start"}, DumpUpload::NotUploaded},
    };
    for (const auto& c : cases) {
        fs::path file = temp.path() / "d.dmp";
        // Written at the recorded size for each case, because a mismatch would end the upload
        // before the first call.
        WriteFile(file, std::string(c.size, 'm'));
        FakeService fake;
        fake.answer = [&](const std::string& path, const std::string&) {
            return path == "/v1/reports/dump/start" ? Reply(200, c.start) : Reply(200, "{}");
        };
        EXPECT_EQ(UploadCrashDump(fake.Config(), "T", kReceipt, CrashDump{file, "d.dmp", c.size}),
                  c.result)
            << c.start;
        EXPECT_EQ(fake.calls, c.calls) << c.start;
        if (c.size == 65537) {
            ASSERT_EQ(fake.chunk_headers.size(), 2u);
            // The second chunk starts where the first full one ended, and it names the ticket and
            // receipt again.
            EXPECT_EQ(fake.chunk_headers[1], (HttpHeaders{{"X-MB-Ticket", "T"},
                                                          {"X-MB-Receipt", kReceipt},
                                                          {"X-MB-Dump-Offset", "65536"}}));
        }
    }
    // A dump that changed since it was packaged is not sent at all.
    fs::path file = temp.path() / "d.dmp";
    WriteFile(file, std::string(50, 'm'));
    FakeService fake;
    fake.answer = [](const std::string&, const std::string&) { return Reply(200, "{}"); };
    // The file has 50 bytes and the record says 49, so the upload ends before start.
    EXPECT_EQ(UploadCrashDump(fake.Config(), "T", kReceipt, CrashDump{file, "d.dmp", 49}),
              DumpUpload::NotUploaded);
    EXPECT_TRUE(fake.calls.empty());
    // Three failed attempts, with growing pauses between them.
    fake.answer = [](const std::string&, const std::string&) { return Reply(503, ""); };
    // The call list is still empty here, so it needs no clearing. The pause doubles from 250 to
    // 500 ms, and none follows the last attempt.
    EXPECT_EQ(UploadCrashDump(fake.Config(), "T", kReceipt, CrashDump{file, "d.dmp", 50}),
              DumpUpload::NotUploaded);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"/v1/reports/dump/start", "wait 250",
                                                    "/v1/reports/dump/start", "wait 500",
                                                    "/v1/reports/dump/start"}));
}

TEST(ServiceCalls, StatusesAndFeedback) {
    FakeService fake;
    std::string body_seen;
    // The number 7 among the reports is skipped, while B is kept even without a status. The
    // unknown answer "maybe" is read as empty and does not spoil the rest of its entry.
    fake.answer = [&](const std::string&, const std::string& body) {
        body_seen = body;
        return Reply(
            200,
            "{\"reports\":[{\"ticket\":\"A\",\"status\":\"fixed\",\"status_updated_at\":5,"
            "\"test_feedback\":\"maybe\"},7,{\"ticket\":\"B\",\"test_feedback\":\"fixed\"}]}");
    };
    // Ten more than one request carries; the body must list 50.
    std::vector<TrackedReport> reports(60);
    for (size_t i = 0; i < reports.size(); ++i) reports[i].ticket = "t" + std::to_string(i);
    auto statuses = FetchReportStatuses(fake.Config(), reports);
    ASSERT_TRUE(statuses);
    ASSERT_EQ(statuses->size(), 2u);
    EXPECT_EQ((*statuses)[0].status_updated_at, 5);
    EXPECT_EQ((*statuses)[0].test_feedback, "");
    EXPECT_EQ((*statuses)[1].test_feedback, "fixed");
    EXPECT_EQ(json::Parse(body_seen)->Find("reports")->items.size(), 50u);

    TrackedReport report;
    report.ticket = "A";
    // Goes out as the revision, which ties the answer to the status the player saw.
    report.status_updated_at = 9;
    ReportFacts facts;
    facts.launcher_version = "0.1.0";
    // The service confirms "fixed" although "not_fixed" was sent. A 200 is therefore not enough:
    // the answer must match, or the call fails and detail names the field.
    fake.answer = [&](const std::string&, const std::string& body) {
        body_seen = body;
        return Reply(200, "{\"test_feedback\":\"fixed\"}");
    };
    FeedbackAnswer a = SendTestFeedback(fake.Config(), report, "not_fixed", facts);
    EXPECT_EQ(a.outcome, FeedbackOutcome::Failed);
    EXPECT_EQ(a.error, "malformed_reply");
    EXPECT_EQ(a.detail, "test_feedback");
    // The build was not set, and it is sent as an empty string rather than left out.
    EXPECT_EQ(body_seen,
              "{\"ticket\":\"A\",\"receipt\":\"\",\"revision\":9,\"result\":\"not_fixed\","
              "\"launcher_version\":"
              "\"0.1.0\",\"game_build\":\"\"}");
    // The stage tells that the call itself was refused. The detail comes from outside, so its 200
    // characters are cut to 80.
    fake.answer = [&](const std::string&, const std::string&) {
        return Reply(400,
                     "{\"error\":\"stale_request\",\"detail\":\"" + std::string(200, 'x') + "\"}");
    };
    a = SendTestFeedback(fake.Config(), report, "fixed", facts);
    EXPECT_EQ(a.outcome, FeedbackOutcome::Refused);
    EXPECT_EQ(a.stage, "call");
    EXPECT_EQ(a.detail.size(), 80u);
    // The result has the full set of fields even though the reply names three. A value that is not
    // a string, like the 7 for cpu, reads as empty.
    fake.answer = [&](const std::string&, const std::string&) {
        return Reply(200, "{\"report\":{\"description\":\"d\",\"log_text\":\"l\",\"cpu\":7}}");
    };
    auto sent = FetchSentReport(fake.Config(), report);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->fields.size(), kIncidentFieldCount);
    EXPECT_EQ(sent->Value("log_text"), "l");
    EXPECT_EQ(sent->Value("cpu"), "");
    ServiceConfig none;
    EXPECT_EQ(SendTestFeedback(none, report, "fixed", facts).error, "not_configured");
}

}  // namespace
}  // namespace mb
