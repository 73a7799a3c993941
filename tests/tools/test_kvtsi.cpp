// kvtsi names, for every kernel family, the level whose kernels are in effect:
// checked against the dispatch tables themselves (the level named must hold
// exactly the table in effect, and no lower level does), with the processor's
// own flags and with FW_CPU_MASK forcing the plain kernels.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>

#include "common/cpu/cpu.h"
#include "common/plane/plane_dsp.h"
#include "kvtutil/input/filters/filter_kernels.h"
#include "kvtutil/reader/yuv_row.h"
#include "orvomake/analysis/pattern_kernels.h"
#include "orvomake/analysis/run_kernels.h"
#include "orvomake/analysis/sad.h"
#include "tests/support/tool_run.h"

namespace {

using fwtest::ToolRun;

// An unknown name records a failure and returns mask 0 rather than stopping the test, so the
// comparisons that follow run against the table for no flags.
uint32_t level_mask(const std::string& name) {
    for (const fw::CpuLevel& l : fw::kCpuLevels)
        if (name == l.name) return l.mask;
    ADD_FAILURE() << "no such level: " << name;
    return 0;
}

// The table at `level` is the one in effect for `flags`, and no lower level's is.
template <typename Table>
void expect_level(const char* family, const Table& (*at)(uint32_t), uint32_t flags,
                  const std::string& level) {
    // Tables are compared with memcmp over the whole struct, so two tables count as equal only
    // when every entry is bit-for-bit the same.
    const Table& in_effect = at(flags);
    EXPECT_EQ(std::memcmp(&at(level_mask(level)), &in_effect, sizeof(Table)), 0) << family << " at " << level;
    // Every entry of kCpuLevels before the named level must give a different table, so a named
    // level that holds the right kernels but is not the first level holding them still fails.
    for (const fw::CpuLevel& l : fw::kCpuLevels) {
        if (l.name == level) break;
        EXPECT_NE(std::memcmp(&at(l.mask), &in_effect, sizeof(Table)), 0)
            << family << ": the lower level " << l.name << " has the same kernels";
    }
}

// Collects each "Kernels family: level" pair from the output; a family printed twice keeps the
// level of its last line.
std::map<std::string, std::string> kernel_lines(const std::string& out) {
    std::map<std::string, std::string> found;
    const std::regex re("Kernels (\\w+): (\\w+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
        found[(*it)[1]] = (*it)[2];
    return found;
}

void check_families(const std::map<std::string, std::string>& k, uint32_t flags) {
    // Six distinct families are required. Because the map merges repeats, a duplicated family line
    // makes the size too small, and k.at() below would throw on a missing one.
    ASSERT_EQ(k.size(), 6u);
    expect_level("plane", fw::plane_dsp_at, flags, k.at("plane"));
    expect_level("yuv", fw::yuv_kernels_at, flags, k.at("yuv"));
    expect_level("filters", fw::input::filters::filter_kernels_at, flags, k.at("filters"));
    expect_level("sad", fw::sad_kernels_at, flags, k.at("sad"));
    expect_level("run", fw::run_kernels_at, flags, k.at("run"));
    expect_level("pattern", fw::pattern_kernels_at, flags, k.at("pattern"));
}

TEST(Kvtsi, NamesTheKernelsTheDispatchChose) {
    // FW_CPU_MASK is removed from the environment, so the tool's choice must agree with the tables
    // for the flags this test process detects itself.
    const ToolRun r = fwtest::run_shell("env -u FW_CPU_MASK " + fwtest::tool_command("kvtsi", {"/t0"}));
    ASSERT_EQ(r.status, 0) << r.out;
    check_families(kernel_lines(r.out), fw::cpu_detected_flags());
    for (const char* label :
         {"Processor: ", "SIMD: ", "Cores: ", "Memory: ", "Library SDL2: ", "Library dav1d: "})
        EXPECT_NE(r.out.find(label), std::string::npos) << label << "\n" << r.out;
}

TEST(Kvtsi, AMaskForcingPlainShowsThePlainKernels) {
    // With the mask forcing the plain kernels, every family must print "plain", and the tables in
    // effect must be the ones for flags 0.
    const ToolRun r = fwtest::run_shell("FW_CPU_MASK=plain " + fwtest::tool_command("kvtsi", {"/t0"}));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::map<std::string, std::string> k = kernel_lines(r.out);
    for (const auto& [family, level] : k) EXPECT_EQ(level, "plain") << family;
    check_families(k, 0);
    EXPECT_NE(r.out.find("lowered by FW_CPU_MASK"), std::string::npos) << r.out;
}

TEST(Kvtsi, TheSpeedTestEncodesAndDecodesTheFrames) {
    // The regex requires a byte count that starts with 1 to 9, so an encode producing zero bytes
    // fails.
    const ToolRun r = fwtest::run_shell(fwtest::tool_command("kvtsi", {"/t3"}));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("Encode 320x240: [0-9.]+ frames per second \\(3 frames, [1-9][0-9]* bytes\\)")))
        << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("Decode 320x240: [0-9.]+ frames per second"))) << r.out;
}

TEST(Kvtsi, ReportsToTheFrontEndAndRefusesBadSwitches) {
    // With /#7 and stdin from /dev/null, report lines start with "status" and a tab; the pattern
    // anchors on a line start so the tag can't match mid-line.
    const ToolRun fe = fwtest::run_shell(fwtest::tool_command("kvtsi", {"/t0", "/#7"}), "/dev/null");
    EXPECT_EQ(fe.status, 0) << fe.out;
    EXPECT_TRUE(std::regex_search(fe.out, std::regex("(^|\n)status\tKernels sad: \\w+"))) << fe.out;
    struct Case {
        const char* arg;
        const char* message;
    };
    // A switch value out of range, an unknown switch and a plain argument each exit with status 2;
    // the first two messages name the switch itself.
    for (const Case& c : {Case{"/t251", "/t251"}, Case{"/q", "/q"}, Case{"name", "takes switches only"}}) {
        const ToolRun r = fwtest::run_shell(fwtest::tool_command("kvtsi", {c.arg}));
        EXPECT_EQ(r.status, 2) << c.arg << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
}

}  // namespace
