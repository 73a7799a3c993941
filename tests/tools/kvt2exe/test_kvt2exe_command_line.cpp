// kvt2exe's two command-line forms: its own (output, movie, switches, more
// movies) and the front end's (player, output, switches, movies), with the
// player switches written as one argument or several.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/kvt2exe/command_line.h"

namespace {

using fw::kvt2exe::Job;

// Each case must parse and yield the expected output, switches, movies and overwrite flag; the
// front-end cases expect a player path first (OrvoPlay.exe accepted as well as orvoplay.exe) and
// /#n owner switches dropped wherever they stand.
TEST(Kvt2exeCommandLine, BothFormsGiveTheSameJob) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* output;
        const char* switches;
        std::vector<std::string> movies;
        bool overwrite;
    };
    // In the front-end form the switches argument is taken as given, so /o there is a player
    // switch (Zembra case), while a separate /o sets overwrite; /./l2 is expected to come out as
    // /l2, and a |99 suffix stays on the movie name.
    const std::vector<Case> cases = {
        {"own form", {"out.exe", "a.orv"}, "out.exe", "", {"a.orv"}, false},
        {"switches as one argument",
         {"out.exe", "a.orv", "/l2 /s", "b.orv"},
         "out.exe",
         "/l2 /s",
         {"a.orv", "b.orv"},
         false},
        {"switches as several",
         {"out.exe", "a.orv", "/l2", "/s", "/o"},
         "out.exe",
         "/l2 /s",
         {"a.orv"},
         true},
        {"guarded switch name", {"out.exe", "a.orv", "/./l2"}, "out.exe", "/l2", {"a.orv"}, false},
        {"owner anywhere", {"/#12", "out.exe", "a.orv|99"}, "out.exe", "", {"a.orv|99"}, false},
        {"front end",
         {"/opt/fw/orvoplay.exe", "out.exe", "/f /x", "/o", "/#4", "a.orv", "b.zmb"},
         "out.exe",
         "/f /x",
         {"a.orv", "b.zmb"},
         true},
        {"front end, no switches",
         {"/opt/fw/OrvoPlay.exe", "out.exe", "", "/#4", "a.orv"},
         "out.exe",
         "",
         {"a.orv"},
         false},
        {"front end, Zembra player",
         {"/opt/fw/zembplw.exe", "out.exe", "/o", "a.zmb"},
         "out.exe",
         "/o",
         {"a.zmb"},
         false},
        {"a movie named like a player", {"out.exe", "orvoplay.exe"}, "out.exe", "", {"orvoplay.exe"}, false},
    };
    // ASSERT stops at the first case that fails to parse; the case name tags every message.
    for (const Case& c : cases) {
        Job job;
        std::string error;
        ASSERT_TRUE(fw::kvt2exe::read_job(c.args, job, error)) << c.name << ": " << error;
        EXPECT_EQ(job.output, c.output) << c.name;
        EXPECT_EQ(job.switches, c.switches) << c.name;
        EXPECT_EQ(job.movies, c.movies) << c.name;
        EXPECT_EQ(job.overwrite, c.overwrite) << c.name;
    }
}

// Each case must be refused with an error containing its text; own-form switches before the movie
// and extra switches after a front-end switches argument are expected to be named in the error.
TEST(Kvt2exeCommandLine, JobsWithoutOutputOrMovieAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{}, "No input video filename and/or output EXE filename chosen."},
        {{"out.exe"}, "No input video filename and/or output EXE filename chosen."},
        {{"/o", "/#3"}, "No input video filename and/or output EXE filename chosen."},
        {{"orvoplay", "out.exe", "/s"}, "No input video filename and/or output EXE filename chosen."},
        {{"out.exe", "/s", "a.orv"}, "Unexpected switch /s"},
        {{"zembply.exe", "out.exe", "", "a.zmb"}, "Windows 3.1 or MS-DOS"},
        {{"orvoplay", "out.exe", "/s", "/n", "a.orv"}, "Unexpected switch /n"},
    };
    // EXPECT rather than ASSERT, so every case runs even after one fails.
    for (const Case& c : cases) {
        Job job;
        std::string error;
        EXPECT_FALSE(fw::kvt2exe::read_job(c.args, job, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// The cases expect /i up to 199 and refuse 200, and refuse /v3, /t70000, a repeated /s and
// trailing words.
TEST(Kvt2exeCommandLine, PlayerSwitchesAreCheckedAsThePlayerReadsThem) {
    struct Case {
        const char* switches;
        bool ok;
    };
    // No movie file exists, so the Orvo meanings apply.
    const std::vector<Case> cases = {
        {"", true},     {"/l2 /f /s", true}, {"/f29.97", true},  {"/i199", true},     {"/i200", false},
        {"/v3", false}, {"/s /s", false},    {"/t70000", false}, {"/l2 junk", false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(fw::kvt2exe::check_player_switches(c.switches, {"a.orv"}, error), c.ok)
            << c.switches << ": " << error;
    }
    std::string error;
    // Valid switches padded with spaces past 1030 characters must still be refused.
    EXPECT_FALSE(fw::kvt2exe::check_player_switches("/s" + std::string(1030, ' '), {"a.orv"}, error));
}

}  // namespace
