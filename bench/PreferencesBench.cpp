// Time of the settings' trip through the preferences file: Settings::Save (open, every key, the
// atomic write) and Settings::Load (open, every key), as at every exit and start-up. The file
// lives in a private XDG_CONFIG_HOME. bench/preferences.sh runs this beside Python's plistlib
// reading and writing the same file. Run:
//   cmake --build --preset default --target preferences_bench
//   build/default/bench/preferences_bench
#include "app/Settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// A fresh XDG_CONFIG_HOME, removed afterwards; PREFS_BENCH_FOLDER names one to keep instead
// (bench/preferences.sh hands the file saved there to the peer).
class PrivateConfig {
public:
    PrivateConfig() {
        if (const char* keep = std::getenv("PREFS_BENCH_FOLDER")) {
            setenv("XDG_CONFIG_HOME", keep, 1);
            return;
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "prefs-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            root_ = pattern;
            setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
        }
    }
    ~PrivateConfig() {
        if (!root_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
        }
    }

private:
    std::string root_;
};

void SaveSettings(benchmark::State& state) {
    PrivateConfig config;
    Settings settings;
    for (auto _ : state) {
        benchmark::DoNotOptimize(settings.Save());
    }
}
BENCHMARK(SaveSettings)->Unit(benchmark::kMicrosecond);

void LoadSettings(benchmark::State& state) {
    PrivateConfig config;
    Settings settings;
    settings.Save();
    for (auto _ : state) {
        benchmark::DoNotOptimize(settings.Load());
    }
}
BENCHMARK(LoadSettings)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
