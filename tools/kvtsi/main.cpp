// kvtsi [/tN] [/#N]: the machine the suite runs on: the processor, its SIMD
// levels and the kernels chosen for it, cores, memory, the versions of the
// outside libraries, and a short encode and decode speed test.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "arg_line.h"
#include "common/cpu/cpu.h"
#include "handles.h"
#include "kernel_choice.h"
#include "kvt_status.h"
#include "library_versions.h"
#include "machine.h"
#include "speed_test.h"
#include "switch_values.h"

namespace {

using namespace fw::kvtsi;

constexpr int kExitOk = 0, kExitFailure = 1, kExitUsage = 2;
constexpr char kCaption[] = "KVT System Information";

const char kHelp[] = R"(Usage: kvtsi [/tN]

Shows the processor (its model and SIMD levels), the kernel level each of the
suite's kernel families runs at (FW_CPU_MASK lowers it: plain, sse41, avx2),
the cores and memory, the versions of the outside libraries the suite uses,
and a short speed test: N frames (default 8) of generated 320 x 240 video
through the Orvo encoder and decoder, in frames per second.

Switches:
  /tN    frames of the speed test, 0 to 250 (0: no speed test)
  /#N    started by the front end N

Exit codes: 0 done, 1 the speed test failed, 2 bad arguments.
)";

// The report: on standard output, or for the front end one status record per
// line and the whole report as a message at the end.
std::string g_report;

// In front-end mode each line goes to the status line and is collected in g_report, which the
// front end receives whole at the end; otherwise it is printed at once.
void line_out(bool front_end, const std::string& text) {
    if (front_end) {
        StatusSet(text.c_str());
        g_report += text + '\n';
    } else {
        std::printf("%s\n", text.c_str());
    }
}

// Whole mebibytes, rounded down: 1,572,864 bytes gives "1 MiB".
std::string mib(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string fps_text(double fps) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", fps);
    return text;
}

std::string temp_dir() {
    const char* t = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return t && *t ? t : "/tmp";
}

}  // namespace

int main(int argc, char** argv) {
    // Help is looked for before any parsing, so it wins even next to switches that would be
    // rejected.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?")) {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
    }
    fw::tools::ArgLine line;
    std::string error;
    if (!fw::tools::read_arg_line(argc, argv, line, error)) {
        std::fprintf(stderr, "kvtsi: %s\n", error.c_str());
        return kExitUsage;
    }
    std::optional<int64_t> frames;
    // A /t outside 0 to 250 is a usage error; without /t, frames stays empty and the test runs 8
    // frames.
    if (!fw::tools::read_number(line, 'T', 0, 250, "frames of the speed test", frames, error)) {
        std::fprintf(stderr, "kvtsi: %s\n", error.c_str());
        return kExitUsage;
    }
    // Any switch other than T still left on the line is refused.
    if (const std::string rest = fw::tools::leftover_switch(line.view()); !rest.empty()) {
        std::fprintf(stderr, "kvtsi: %s\n", fw::tools::leftover_message(rest, "T").c_str());
        return kExitUsage;
    }
    // A remaining name is a non-switch argument.
    if (const std::string extra = line.next_name(); !extra.empty()) {
        std::fprintf(stderr, "kvtsi: Unexpected argument: %s (kvtsi takes switches only).\n", extra.c_str());
        return kExitUsage;
    }
    // A nonzero owner, given by /#N, marks a start by the front end.
    const bool front_end = line.owner != 0;
    fw::tools::StatusWindow status(kCaption, "", nullptr);

    const Machine m = read_machine();
    line_out(front_end, "Processor: " + m.model);
    line_out(front_end,
             "SIMD: " + flag_names(m.detected) + " (level " + fw::cpu_level_name(m.detected) + ")");
    // The FW_CPU_MASK note appears whenever the mask differs from all flags.
    line_out(front_end, "SIMD in use: " + flag_names(m.in_effect) + " (level " +
                            fw::cpu_level_name(m.in_effect) +
                            (fw::cpu_mask() != fw::kCpuAllFlags ? ", lowered by FW_CPU_MASK)" : ")"));
    for (const KernelChoice& k : kernel_choices())
        line_out(front_end, std::string("Kernels ") + k.family + ": " + k.level);
    line_out(front_end, "Cores: " + std::to_string(m.logical_cores) + " (" + std::to_string(m.usable_cores) +
                            " usable by this process)");
    line_out(front_end, "Memory: " + mib(m.memory_bytes) + " (" + mib(m.available_bytes) + " available)");
    for (const LibraryVersion& l : library_versions())
        line_out(front_end, std::string("Library ") + l.name + ": " + l.version);

    // A count of 0 skips the test.
    if (const int64_t count = frames.value_or(8); count > 0) {
        SpeedResult r;
        if (std::string e = run_speed_test(temp_dir(), static_cast<uint32_t>(count), r); !e.empty()) {
            // The failure is shown with the error flag and the program exits with 1; lines already
            // reported stay, but the front end gets no collected report.
            StatusMessageTitle(("The speed test failed: " + e).c_str(), kCaption, 1);
            return kExitFailure;
        }
        line_out(front_end, "Encode 320x240: " + fps_text(r.encode_fps) + " frames per second (" +
                                std::to_string(r.frames) + " frames, " + std::to_string(r.bytes) + " bytes)");
        line_out(front_end, "Decode 320x240: " + fps_text(r.decode_fps) + " frames per second");
    }
    // Only the front end receives the whole report as a final message; on standard output it was
    // already printed line by line.
    if (front_end) StatusMessageTitle(g_report.c_str(), kCaption, 0);
    return kExitOk;
}
