// kelvastats-collect as cron, a script or the Task Scheduler runs it: --once against the simulated
// router, its exit statuses, its refusals, and the logs it writes next to the window program's.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "collector/file_access.h"
#include "collector/mqtt_link.h"
#include "collector/terminal_input.h"
#include "harness/temp_dir.h"
#include "tests/collect/loopback.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_program.h"
#include "tools/router_sim.h"

namespace {

// The first `count` lines of a log with each collection's date and time masked, as the window
// program's end-to-end test keeps them in tests/data.
std::string masked_lines(const std::string& log, int count) {
    static const std::regex stamp("^\\d\\d/\\d\\d/\\d\\d,\\d\\d:\\d\\d,");
    std::string masked;
    std::size_t start = 0;
    for (int k = 0; k < count && start < log.size(); ++k) {
        std::size_t end = log.find('\n', start);
        end = end == std::string::npos ? log.size() : end + 1;
        masked += std::regex_replace(log.substr(start, end - start), stamp, "DATE,TIME,",
                                     std::regex_constants::format_first_only);
        start = end;
    }
    return masked;
}

std::string expected_log(const std::string& name, int lines) {
    return masked_lines(read_file_bytes(std::string(KELVA_TEST_DATA_DIR) + "/" + name), lines);
}

class CollectorCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        write_secret_file(path("password"), "secret\r\n");  // a final CR LF is no part of it
    }
    RouterSim& start_router(RouterSimOptions options = {}) {
        router_ = std::make_unique<RouterSim>(std::move(options));
        EXPECT_TRUE(router_->start()) << router_->error();
        return *router_;
    }
    std::string router_options() const {
        return "--address 127.0.0.1 --port " + std::to_string(router_->port());
    }
    // Runs the collector with the logs in the test's folder; its output and errors land in out
    // and err.
    int run(const std::string& arguments) {
        return run_program(KELVA_COLLECT_PROGRAM, "--directory " + dir_.path() + " " + arguments,
                           path("out"), path("err"));
    }
    std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
    std::string output() const { return read_file_bytes(path("out")); }
    std::string errors() const { return read_file_bytes(path("err")); }

    TempDir dir_{"kelva_collector_command_"};
    std::unique_ptr<RouterSim> router_;
};

TEST_F(CollectorCommand, OnceCollectsTheWindowProgramsLinesAndExitsZero) {
    RouterSim& router = start_router();
    ASSERT_EQ(run(router_options() + " --once --password-file " + path("password")), 0) << errors();
    EXPECT_TRUE(std::regex_match(output(), std::regex("Collection: \\d\\d:\\d\\d   DeltaCRC: 0\n")))
        << output();
    EXPECT_EQ(errors(), "");
    ASSERT_EQ(router.sessions().size(), 1u);
    EXPECT_EQ(router.sessions()[0].received.substr(0, 7), "secret\r");
    EXPECT_EQ(masked_lines(read_file_bytes(path("kelvastats.csv")), 99),
              expected_log("end_to_end_stats.csv", 2));
    EXPECT_EQ(masked_lines(read_file_bytes(path("kelvabins.csv")), 99),
              expected_log("end_to_end_bins.csv", 3));
}

TEST_F(CollectorCommand, PasswordFileThatOthersCanReadIsUsedWithOneWarning) {
    start_router();
    std::filesystem::permissions(path("password"), std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    ASSERT_EQ(run(router_options() + " --once --password-file " + path("password")), 0) << errors();
    const std::string warning = "; make it yours alone: chmod 600 " + path("password") + "\n";
    const bool warned = errors().find(warning) != std::string::npos;
    // Windows keeps who may read a file in its access list: the mode says nothing there.
    EXPECT_EQ(warned, readable_by_others(path("password"))) << errors();
    EXPECT_EQ(errors().find("secret"), std::string::npos);
}

TEST_F(CollectorCommand, OnceWithoutItsCollectionExitsThreeWithTheReason) {
    EXPECT_EQ(run("--address 127.0.0.1 --port " + std::to_string(loopback::unused_port()) +
                  " --once --password-file " + path("password")),
              3);
    EXPECT_NE(errors().find("no collection: the router cannot be reached\n"), std::string::npos)
        << errors();
    EXPECT_EQ(read_file_bytes(path("kelvastats.csv")), "");

    RouterSimOptions closing;
    closing.faults[static_cast<std::size_t>(ReplyPoint::status)].action = ReplyAction::close;
    start_router(closing);
    EXPECT_EQ(run(router_options() + " --once --password-file " + path("password")), 3);
    EXPECT_NE(output().find("router closed the connection\n"), std::string::npos) << output();
    EXPECT_NE(errors().find("no collection: the router closed the connection\n"), std::string::npos)
        << errors();
}

TEST_F(CollectorCommand, RefusedPasswordExitsThreeWithNothingLogged) {
    RouterSim& router = start_router();
    write_secret_file(path("wrong"), "wrong\n");
    EXPECT_EQ(run(router_options() + " --once --password-file " + path("wrong")), 3);
    EXPECT_TRUE(std::regex_search(errors(),
                                  std::regex("^\\d\\d:\\d\\d Login refused: check the password\n")))
        << errors();
    EXPECT_NE(errors().find("no collection: the router refused the user name or password\n"),
              std::string::npos)
        << errors();
    ASSERT_EQ(router.sessions().size(), 1u);
    EXPECT_EQ(router.sessions()[0].received, "wrong\r");
    EXPECT_FALSE(std::filesystem::exists(path("kelvastats.csv")));
    EXPECT_FALSE(std::filesystem::exists(path("kelvabins.csv")));
}

TEST_F(CollectorCommand, LogThatCannotBeCreatedEndsWithOne) {
    RouterSim& router = start_router();
    ASSERT_TRUE(std::filesystem::create_directory(path("kelvastats.csv")));
    EXPECT_EQ(run(router_options() + " --password-file " + path("password")), 1);
    EXPECT_NE(errors().find("can't write logfile"), std::string::npos) << errors();
    EXPECT_EQ(router.collections(), 1);

    EXPECT_EQ(run_program(KELVA_COLLECT_PROGRAM,
                          router_options() + " --directory " + path("missing") +
                              " --password-file " + path("password"),
                          path("out"), path("err")),
              1);
    EXPECT_NE(errors().find("cannot write the logs in " + path("missing")), std::string::npos)
        << errors();
    EXPECT_EQ(router.sessions().size(), 1u);
}

TEST_F(CollectorCommand, RefusedSettingsExitTwoWithOneLineBeforeAnyConnection) {
    RouterSim& router = start_router();
    write_file_bytes(path("empty"), "");
    write_file_bytes(path("two_lines"), "secret\nsecret\n");
    const std::string password = " --password-file " + path("password");
    struct Refusal {
        std::string arguments;
        std::string says;
    };
    std::vector<Refusal> refusals = {
        {"--port 0" + password, "--port takes a whole number from 1 to 65535"},
        {"--port 65536" + password, "--port takes"},
        {"--port 23x" + password, "--port takes"},
        {"--address 0.0.0.0" + password, "is refused"},
        {"--address 0.1.2.3" + password, "is refused"},
        {"--address 255.255.255.255" + password, "is refused"},
        {"--address 1.2.3.400" + password, "--address takes an IPv4 address or a host name"},
        {"--interval 1.5" + password, "--interval takes a whole number of minutes"},
        {"--interval -1" + password, "--interval takes"},
        {"--interval 35792" + password, "--interval takes"},
        {"--alarm 2.5" + password, "--alarm takes a whole number"},
        {"--password secret", "there is no --password"},
        {"--password=secret", "there is no --password"},
        {"--speed 3" + password, "unknown option --speed"},
        {"--router zyxel" + password, "--router takes one of classic, broadcom, draytek"},
        // Taken as "--metrics --once", it would name a file "--once" and collect for ever.
        {"--metrics= --once" + password, "--metrics= has no value"},
        {"--password-file " + path("none"), "cannot read the password file"},
        {"--password-file " + path("empty"), "is empty"},
        {"--password-file " + path("two_lines"), "more than one line"},
        {"", "no password"},  // no file, no credential, no terminal
        {"--report-every 0 --report r.html" + password, "--report-every takes"},
        {"--mqtt mqtt://127.0.0.1 --mqtt-id a/b" + password, "--mqtt"},  // no MQTT on Windows
        {"--mqtt mqtt://kelva:secret@127.0.0.1" + password, "--mqtt"},   // not repeated
    };
    if (MqttLink::available()) {
        refusals.push_back(
            {"--mqtt http://127.0.0.1" + password, "--mqtt http://127.0.0.1 is refused"});
        refusals.push_back(
            {"--mqtt mqtt://127.0.0.1 --mqtt-password-file " + path("none") + password,
             "cannot read the password file"});
        refusals.push_back({"--mqtt mqtt://127.0.0.1 --mqtt-id a/b" + password,
                            "--mqtt-id takes letters, digits, _ and - only"});
    }
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.arguments);
        // Run by hand from a terminal, the program would rightly ask for the password.
        if (refusal.arguments.empty() && input_is_terminal()) continue;
        EXPECT_EQ(run(router_options() + " " + refusal.arguments), 2);
        const std::string said = errors();
        EXPECT_NE(said.find(refusal.says), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        EXPECT_EQ(said.find("secret"), std::string::npos) << "the password was echoed: " << said;
    }
    EXPECT_TRUE(router.sessions().empty());
}

}  // namespace
