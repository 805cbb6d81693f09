// The web application over HTTP: its page and files from the binary under a strict policy; then
// the whole application driven in chromium against this server (tests/web/app.mjs).
#include "util/web_app.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/test_env.hpp"

using namespace pos;
using namespace pos::testing;

namespace {

class WebAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new TestServer({}, "error"); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    inline static TestServer* server_ = nullptr;
    std::unique_ptr<HttpClient> client_ = server_->Client();
};

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The value of `attr="..."` in the first tag that starts with `tag`.
std::string Attribute(const std::string& html, const std::string& tag, const std::string& attr) {
    const auto at = html.find(tag);
    if (at == std::string::npos) return "";
    const auto start = html.find(attr + "=\"", at);
    if (start == std::string::npos) return "";
    const auto from = start + attr.size() + 2;
    return html.substr(from, html.find('"', from) - from);
}

}  // namespace

TEST_F(WebAppTest, PageAndFilesComeFromThisServerOnly) {
    EXPECT_EQ(client_->Get("/app").status, 301);
    auto page = client_->Get("/app/", {{"Authorization", "Bearer not-a-token"}});  // public: never checked
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.Header("Cache-Control"), "no-cache");
    const std::string policy = page.Header("Content-Security-Policy");
    for (const char* directive : {"default-src 'none'", "script-src 'self';", "style-src 'self';",
                                  "connect-src 'self'", "frame-ancestors 'none'"})
        EXPECT_NE(policy.find(directive), std::string::npos) << directive << " in " << policy;
    EXPECT_EQ(policy.find("unsafe"), std::string::npos) << policy;
    // Nothing absolute, nothing inline: every script has a source next to the page.
    EXPECT_EQ(page.body.find("//"), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find("<script>"), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find("<style"), std::string::npos) << page.body;

    struct Case {
        std::string url, type, must_hold;
    } cases[] = {
        {Attribute(page.body, "<script", "src"), "application/javascript; charset=utf-8", "sessionStorage"},
        {Attribute(page.body, "<link rel=\"stylesheet\"", "href"), "text/css; charset=utf-8", "@media print"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.url.empty()) << page.body;
        auto file = client_->Get("/app/" + c.url);
        ASSERT_EQ(file.status, 200) << c.url;
        EXPECT_EQ(file.Header("Content-Type"), c.type) << c.url;
        EXPECT_NE(file.body.find(c.must_hold), std::string::npos) << c.url;
        // Named by its hash in the page, so cached for good.
        const std::string tag = file.Header("ETag");
        EXPECT_NE(c.url.find(tag.substr(1, tag.size() - 2)), std::string::npos) << c.url << " " << tag;
        EXPECT_NE(file.Header("Cache-Control").find("immutable"), std::string::npos) << c.url;
        EXPECT_EQ(client_->Get("/app/" + c.url, {{"If-None-Match", tag}}).status, 304) << c.url;
    }
    for (const char* missing : {"/app/nothing.js", "/app/index.html", "/app/..%2Fopenapi.json"})
        EXPECT_EQ(client_->Get(missing).status, 404) << missing;
}

// The screens in a real browser: sign in, catalog, a sale in two payments, receipt, dashboard,
// orders, an ended session and a refused role; screenshots go to web-screenshots/ in the build folder.
TEST_F(WebAppTest, ScreensWorkInChromium) {
    const std::string command =
        fmt::format("cd {} && node tests/web/app.mjs {} {} 2>&1", Quoted(SourceDir()),
                    Quoted(server_->BaseUrl()), Quoted(std::filesystem::current_path() / "web-screenshots"));
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    if (WEXITSTATUS(status) == 0) std::printf("%s", output.c_str());  // the steps and the first render's time
}
