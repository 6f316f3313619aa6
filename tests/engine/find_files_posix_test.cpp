// tarvo-find's --stats and --metrics files reached through symbolic links:
// what the user names is written where the link leads, and nothing else is
// made or removed, not even when the run ends before its search.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/FindOnLoopback.h"

namespace fs = std::filesystem;

namespace {

class LinkedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("tarvo-links-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "real");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Every name in the folder and below it, links as links.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(m_dir)) {
            names.push_back(e.path().lexically_relative(m_dir).string() +
                            (e.is_symlink() ? "@" : ""));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string Text(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_dir;
};

}  // namespace

TEST_F(LinkedFiles, StatsThroughADanglingLinkIsNeitherMadeNorRemovedByAUsageError) {
    const fs::path link = m_dir / "stats.json";
    fs::create_symlink("real/stats.json", link);
    std::ostringstream out;
    const testsupport::FindRun usage =
        testsupport::RunFindOnLoopback({"--stats", link.c_str(), "--interface", "nope0"}, out);
    EXPECT_EQ(usage.status, findcli::kExitUsage) << usage.err;
    EXPECT_EQ(Names(), (std::vector<std::string>{"real", "stats.json@"}));

    // A search that ends writes the figures where the link leads.
    const testsupport::FindRun listed =
        testsupport::RunFindOnLoopback({"--fast", "--stats", link.c_str()}, out);
    EXPECT_EQ(listed.status, findcli::kExitFound) << listed.err;
    EXPECT_EQ(Names(), (std::vector<std::string>{"real", "real/stats.json", "stats.json@"}));
    EXPECT_NE(Text(link).find("\"units\": 1"), std::string::npos);

    // A link into a folder that is not there is found before the search.
    fs::create_symlink("gone/stats.json", m_dir / "nowhere.json");
    const testsupport::FindRun refused =
        testsupport::RunFindOnLoopback({"--stats", (m_dir / "nowhere.json").c_str()}, out);
    EXPECT_EQ(refused.status, findcli::kExitOutputError) << refused.err;
    EXPECT_NE(refused.err.find("No such file or directory"), std::string::npos) << refused.err;
}

TEST_F(LinkedFiles, MetricsReplaceTheFileALinkLeadsTo) {
    const fs::path link = m_dir / "tarvo.prom";
    fs::create_symlink("real/tarvo.prom", link);
    std::ostringstream out;
    const testsupport::FindRun run =
        testsupport::RunFindOnLoopback({"--fast", "--metrics", link.c_str()}, out);
    EXPECT_EQ(run.status, findcli::kExitFound) << run.err;
    EXPECT_EQ(Names(), (std::vector<std::string>{"real", "real/tarvo.prom", "tarvo.prom@"}));
    EXPECT_NE(Text(link).find("\ntarvo_units 1\n"), std::string::npos);
}
