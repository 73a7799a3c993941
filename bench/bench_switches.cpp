// Switch-line reading: a list-file line with a dozen switches and a quoted
// name, read the way the frame-source reader does (every switch it knows,
// then the name).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "kvt_strings.h"

static void BM_ReadSwitchLine(benchmark::State& state) {
    const std::string line =
        "\"/media/clips/take 12.y4m\" /w640 /h480 /r30000;1001 /c8,8,624,464 /s2 /f3 /b12 "
        "/g-4 /q /o\"/tmp/out dir/take 12.orv\" /-h /k30 /d300000";
    char work[512];
    char value[512];
    for (auto _ : state) {
        std::memcpy(work, line.c_str(), line.size() + 1);
        RemoveMinusSwitches(work);
        int32_t num;
        uint32_t den;
        GetSwitchFractional(work, 'R', &num, &den, 25, 1);
        int32_t sum = num + static_cast<int32_t>(den);
        for (const char letter : {'W', 'H', 'S', 'F', 'B', 'G', 'K', 'D'})
            sum += GetSwitchNum(work, letter, 0);
        sum += GetSwitch(work, 'Q');
        GetSwitchStr(work, 'C', value, "");
        GetSwitchStr(work, 'O', value, "");
        GetAndRemoveFirstQuoted(value, work);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadSwitchLine);
