// The reference over HTTP: the document with its validator, the viewer page and its script, all
// public and served by the server itself; then the whole document swept against the real server.
#include "util/api_reference.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "support/fixtures.hpp"
#include "support/test_env.hpp"
#include "util/json.hpp"

using namespace pos;
using namespace pos::testing;

namespace {

class ApiReferenceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new TestServer({}, "error"); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    inline static TestServer* server_ = nullptr;
    std::unique_ptr<HttpClient> client_ = server_->Client();
};

std::string Sha256Hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string hex;
    for (unsigned char b : digest) hex += fmt::format("{:02x}", b);
    return hex;
}

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

TEST_F(ApiReferenceTest, DocumentIsServedWithAStrongValidator) {
    auto r = client_->Get("/openapi.json");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.body, api_reference::Document().bytes);
    EXPECT_EQ(r.JsonBody().at("openapi").get<std::string>().substr(0, 4), "3.1.");
    const std::string etag = r.Header("ETag");
    // The hash of the bytes sent, as a strong tag.
    EXPECT_EQ(etag, "\"" + Sha256Hex(r.body).substr(0, 32) + "\"");
    EXPECT_EQ(r.Header("Cache-Control"), "no-cache");

    struct Case {
        std::string if_none_match;
        long status;
    } cases[] = {
        {etag, 304}, {"W/" + etag, 304}, {"\"other\", " + etag, 304},
        {"*", 304},  {"\"other\"", 200}, {etag.substr(0, etag.size() - 2) + "\"", 200},
    };
    for (const auto& c : cases) {
        auto again = client_->Get("/openapi.json", {{"If-None-Match", c.if_none_match}});
        EXPECT_EQ(again.status, c.status) << c.if_none_match;
        EXPECT_EQ(again.Header("ETag"), etag) << c.if_none_match;
        if (c.status == 304) {
            EXPECT_EQ(again.body, "") << c.if_none_match;
            EXPECT_EQ(again.Header("Content-Length"), "") << c.if_none_match;
        } else {
            EXPECT_EQ(again.body, r.body) << c.if_none_match;
        }
    }
}

TEST_F(ApiReferenceTest, ViewerPageLoadsOnlyFromThisServer) {
    auto page = client_->Get("/docs", {{"Authorization", "Bearer not-a-token"}});  // public: never checked
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page.Header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    // No absolute URL anywhere in the page: nothing is fetched from elsewhere.
    EXPECT_EQ(page.body.find("//"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find(R"(<div id="reference">)"), std::string::npos) << page.body;

    const std::string open = "<script src=\"";
    const auto at = page.body.find(open);
    ASSERT_NE(at, std::string::npos) << page.body;
    const auto start = at + open.size();
    // Relative to /docs.
    const std::string script = "/" + page.body.substr(start, page.body.find('"', start) - start);
    auto js = client_->Get(script);
    ASSERT_EQ(js.status, 200) << script;
    EXPECT_EQ(js.Header("Content-Type"), "application/javascript; charset=utf-8");
    EXPECT_EQ(js.body, api_reference::Viewer().bytes);
    EXPECT_NE(js.body.find("Redoc"), std::string::npos);
    // The viewer starts on the page's element, with the document next to the page.
    EXPECT_TRUE(js.body.ends_with(R"(;Redoc.init("openapi.json", {}, document.getElementById("reference"));)"
                                  "\n"));
    // The page names the bundle by its hash, so the bundle may be cached for good.
    const std::string tag = js.Header("ETag");
    EXPECT_NE(script.find(tag.substr(1, tag.size() - 2)), std::string::npos) << script << " " << tag;
    EXPECT_NE(js.Header("Cache-Control").find("immutable"), std::string::npos);
    EXPECT_EQ(client_->Get(script, {{"If-None-Match", tag}}).status, 304);
}

struct SweepRun {
    int exit_status = -1;
    std::string output;
};

// tests/api/sweep.mjs against this server, with the document at `document` (a path or URL).
SweepRun Sweep(TestServer& server, const std::string& document) {
    // No endpoint makes a superadmin: the organization administration routes need one seeded.
    auto operators = SeedTenant(server, "superadmin");
    const std::string command = fmt::format(
        "cd {} && POS_SWEEP_SUPERADMIN_EMAIL={} POS_SWEEP_SUPERADMIN_PASSWORD={} node tests/api/sweep.mjs {} "
        "{} 2>&1",
        Quoted(SourceDir()), Quoted(operators.admin.email), Quoted(operators.admin.password),
        Quoted(server.BaseUrl()), Quoted(document));
    SweepRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) run.output.append(buf, n);
    const int status = ::pclose(pipe);
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    return run;
}

// Every documented operation, with valid requests and the usual wrong ones, checked against the
// document the server serves.
TEST_F(ApiReferenceTest, EveryOperationAnswersAsDocumented) {
    const auto started = std::chrono::steady_clock::now();
    auto run = Sweep(*server_, server_->BaseUrl() + "/openapi.json");
    // Its figures, for whoever reads the test log.
    const auto line = run.output.find("sweep: ");
    std::cout << run.output.substr(line == std::string::npos ? 0 : line, run.output.find('\n', line) - line)
              << " in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       started)
                     .count()
              << " ms\n";
    EXPECT_EQ(run.exit_status, 0) << run.output;
}

// The sweep is only worth its pass if it fails on a document that disagrees with the server.
TEST_F(ApiReferenceTest, SweepFailsOnADocumentThatDisagrees) {
    auto doc = Json::parse(api_reference::Document().bytes);
    auto& paths = doc.at("paths");
    paths["/health"]["get"]["responses"]["200"]["content"]["application/json"]["schema"] =
        Json{{"type", "object"}, {"required", {"uptime"}}};
    paths["/api/v1/auth/profile"]["get"]["responses"].erase("401");
    paths["/api/v1/categories/{id}"].erase("put");
    const auto path = std::filesystem::temp_directory_path() / fmt::format("sweep-{}.json", ::getpid());
    {
        std::ofstream out(path);
        out << doc.dump();
    }
    auto run = Sweep(*server_, path.string());
    std::filesystem::remove(path);
    EXPECT_EQ(run.exit_status, 1) << run.output;
    for (const char* line : {"- GET /health [valid]: 200 body does not match the schema",
                             "- GET /api/v1/auth/profile [no token]: status 401 is not documented",
                             "- PUT /api/v1/categories/{id}: called but not in the document"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}
