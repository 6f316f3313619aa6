// tarvo-find's --stats and --metrics files reached through symbolic links:
// what the user names is written where the link leads, and nothing else is
// made or removed, not even when the run ends before its search.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/OutputFile.h"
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

namespace {

// The mode bits of a file itself, not of what a link there leads to.
unsigned ModeOf(const fs::path& p) {
    return static_cast<unsigned>(fs::symlink_status(p).permissions()) & 0777u;
}

// Sets the process's umask for one scope.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};

}  // namespace

TEST_F(LinkedFiles, MetricsNeverFollowALinkPlantedAtTheTemporaryName) {
    // A link at the name a temporary file once had, leading to a file the
    // service must never touch.
    std::ofstream(m_dir / "victim.txt") << "keep me\n";
    fs::create_symlink("victim.txt", m_dir / ".tarvo.prom.tmp");
    const Umask strict(077);
    std::ostringstream out;
    const fs::path metrics = m_dir / "tarvo.prom";
    const testsupport::FindRun run =
        testsupport::RunFindOnLoopback({"--fast", "--metrics", metrics.c_str()}, out);
    EXPECT_EQ(run.status, findcli::kExitFound) << run.err;
    EXPECT_EQ(Text(m_dir / "victim.txt"), "keep me\n");
    EXPECT_EQ(Names(),
              (std::vector<std::string>{".tarvo.prom.tmp@", "real", "tarvo.prom", "victim.txt"}));
    EXPECT_FALSE(fs::is_symlink(metrics));
    // node_exporter runs as a user of its own: the file is readable whatever the umask.
    EXPECT_EQ(ModeOf(metrics), 0644u);
    EXPECT_NE(Text(metrics).find("\ntarvo_units 1\n"), std::string::npos);
}

// Every name the temporary file could take holds a link to a file of its
// own: none is followed, and the write takes the first free name, or fails
// and changes nothing when there is none.
TEST_F(LinkedFiles, ReplaceTakesOnlyANameNothingHolds) {
    const auto names = [](const std::string& file, int attempt) {
        return "." + file + ".try" + std::to_string(attempt);
    };
    const auto write = [](std::ostream& out) { out << "new\n"; };
    const fs::path target = m_dir / "tarvo.prom";
    std::ofstream(target) << "old\n";
    for (int i = 0; i < 16; ++i) {
        std::ofstream(m_dir / ("victim" + std::to_string(i))) << "keep\n";
        fs::create_symlink("victim" + std::to_string(i), m_dir / names("tarvo.prom", i));
    }
    const std::vector<std::string> before = Names();
    std::string reason;
    EXPECT_FALSE(findcli::ReplaceFile(target.string(), write, reason, names));
    EXPECT_NE(reason.find("no free name for a temporary file"), std::string::npos) << reason;
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(Text(target), "old\n");

    // One name free: taken, and renamed over the file; the links stay links.
    fs::remove(m_dir / names("tarvo.prom", 9));
    EXPECT_TRUE(findcli::ReplaceFile(target.string(), write, reason, names)) << reason;
    EXPECT_EQ(Text(target), "new\n");
    EXPECT_FALSE(fs::is_symlink(target));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Text(m_dir / ("victim" + std::to_string(i))), "keep\n") << i;
        EXPECT_EQ(fs::is_symlink(m_dir / names("tarvo.prom", i)), i != 9) << i;
    }
}
