// The sample project's site as a browser shows it: headless Chromium renders the index and a
// page that links to its neighbours, takes a screenshot of each into the tests' output folder,
// and the text of its DOM must carry the Cyrillic section titles, so a page whose bytes and
// declared charset disagree fails here.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/CliRunner.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

constexpr auto kBrowserTimeout = std::chrono::seconds(90);

// Runs the program with its standard output in `outFile`; -1 when it cannot start or takes
// longer than `timeout`, which kills it.
int Spawn(std::vector<std::string> args, const fs::path& outFile,
    std::chrono::seconds timeout = kBrowserTimeout)
{
    const pid_t pid = StartProcess(std::move(args), outFile, "/dev/null");
    if (pid < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int wait = 0;
        if (waitpid(pid, &wait, WNOHANG) == pid)
            return WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wait, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

fs::path FindChromium()
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        for (const char* name : { "chromium", "chromium-browser" }) {
            const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

class Browser {
public:
    Browser(fs::path program, fs::path profile)
        : m_program(std::move(program))
        , m_profile(std::move(profile))
    { }

    // The DOM as the browser built it, UTF-8.
    std::string DumpDom(const fs::path& page, const fs::path& scratch) const
    {
        const fs::path out = scratch / (page.filename().string() + ".dom");
        EXPECT_EQ(Spawn(Args({ "--dump-dom", Url(page) }), out), 0) << page;
        return ReadFileBytes(out);
    }

    void Screenshot(const fs::path& page, const fs::path& png, const fs::path& scratch) const
    {
        const fs::path out = scratch / (page.filename().string() + ".log");
        EXPECT_EQ(
            Spawn(
                Args({ "--window-size=1024,768", "--screenshot=" + png.string(), Url(page) }), out),
            0)
            << page;
        EXPECT_TRUE(fs::is_regular_file(png) && fs::file_size(png) > 0) << png;
    }

private:
    static std::string Url(const fs::path& page) { return "file://" + page.string(); }

    std::vector<std::string> Args(std::vector<std::string> more) const
    {
        std::vector<std::string> args = { m_program.string(), "--headless", "--disable-gpu",
            "--no-first-run", "--hide-scrollbars", "--user-data-dir=" + m_profile.string() };
        if (::geteuid() == 0) // the sandbox refuses to run as root; nobody else loses it
            args.push_back("--no-sandbox");
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    fs::path m_program;
    fs::path m_profile;
};

TEST(SiteInBrowser, ShowsCyrillicTitlesOfIndexAndLinkedPage)
{
    const fs::path chromium = FindChromium();
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed (Debian: apt-get install chromium); the "
                        "sample site is not looked at in a browser";
    const char* source = std::getenv("QUILLMERE_SOURCE");
    ASSERT_NE(source, nullptr);
    TempDir dir;
    const fs::path site = dir.path() / "site";
    fs::create_directory(site);
    // Given from elsewhere: the sample's paths are taken from its own folder.
    const fs::path sample = fs::path(source) / "examples" / "PriceList.ini";
    ASSERT_EQ(Spawn({ QUILLMERE_CLI, "--out", site.string(), sample.string() },
                  dir.path() / "written.txt", std::chrono::seconds(60)),
        0);

    const fs::path shots = fs::path(QUILLMERE_TEST_OUTPUT) / "site";
    fs::create_directories(shots);
    const Browser browser(chromium, dir.path() / "profile");
    const fs::path index = site / "index.html";
    const fs::path page = site / "kancelyarskie_tovarii_2.html";
    const std::string indexDom = browser.DumpDom(index, dir.path());
    for (const char* title : { "Офисная мебель", "Компьютерная техника", "Канцелярские товары" })
        EXPECT_NE(indexDom.find(title), std::string::npos) << title << "\n" << indexDom;
    const std::string pageDom = browser.DumpDom(page, dir.path());
    for (const char* text : { "Канцелярские товары", "Предыдущая", "Вернуться к оглавлению" })
        EXPECT_NE(pageDom.find(text), std::string::npos) << text << "\n" << pageDom;
    browser.Screenshot(index, shots / "index.png", dir.path());
    browser.Screenshot(page, shots / "kancelyarskie_tovarii_2.png", dir.path());
}

} // namespace
} // namespace quillmere
