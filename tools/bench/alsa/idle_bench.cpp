// What the ALSA backend costs while one looping 44.1 kHz buffer plays on the
// private sound server's `pulse` PCM (goal: the render thread under 1 % of a core).
// Reports the render thread's CPU (its /proc/self/task/<tid>/stat utime + stime)
// and the whole process's (which adds the PCM plug-in's own thread), each as a
// share of one core, and how fast the buffer's cursor moved (it must be playing).
//
// Starts the server with scripts/pulse-test-server.sh unless PULSE_SERVER is set.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kavra/alsa/backend.h"
#include "kavra/alsa/enumerate.h"
#include "kavra/core/format.h"
#include "kavra/kavra.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The task of this process whose name is `comm`; 0 when there is none.
pid_t TaskNamed(const std::string& comm) {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return 0;
    pid_t found = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream file(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(file, name);
        if (name == comm) found = static_cast<pid_t>(std::atoi(entry->d_name));
    }
    closedir(dir);
    return found;
}

// Every task of this process: its id and name.
std::vector<std::pair<pid_t, std::string>> Tasks() {
    std::vector<std::pair<pid_t, std::string>> tasks;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return tasks;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream file(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(file, name);
        tasks.emplace_back(static_cast<pid_t>(std::atoi(entry->d_name)), name);
    }
    closedir(dir);
    return tasks;
}

// utime + stime of a task of this process, in seconds; negative when unreadable.
double TaskCpuSeconds(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');  // the name may hold blanks
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class Server {
public:
    Server() {
        if (std::getenv("PULSE_SERVER") != nullptr) return;
        const std::string dir = SORREL_BENCH_DIR;
        if (std::system(("'" SORREL_SOURCE_DIR "/scripts/pulse-test-server.sh' start '" + dir + "' >/dev/null").c_str()) !=
            0) {
            return;
        }
        started_ = true;
        setenv("PULSE_SERVER", ("unix:" + dir + "/runtime/native").c_str(), 1);
        setenv("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str(), 1);
    }
    ~Server() {
        if (started_) {
            std::system("'" SORREL_SOURCE_DIR "/scripts/pulse-test-server.sh' stop '" SORREL_BENCH_DIR "' >/dev/null");
        }
    }
    bool Up() const { return started_ || std::getenv("PULSE_SERVER") != nullptr; }

private:
    bool started_ = false;
};

void BM_LoopingBufferOnPulse(benchmark::State& state) {
    Server server;
    if (!server.Up()) {
        state.SkipWithError("no sound server (scripts/pulse-test-server.sh did not start one)");
        return;
    }
    setenv("SORREL_TIME_FACTOR", "1", 1);
    setenv(kavra::alsa::kPcmsVariable, "pulse", 1);
    IKavra* device = nullptr;
    if (kavra::alsa::CreateBackend()->CreateDevice(
            kavra::alsa::DeviceGuid(KAVRADEVICE_DATAFLOW_RENDER, "pcm:pulse"), &device) < 0) {
        state.SkipWithError("the pulse PCM does not open");
        return;
    }
    tWAVEFORMATEX format = kavra::MakePcmFormat(2, 44100, 16);
    KAVRABUFFERDESC desc{};
    desc.dwSize = KAVRABUFFERDESC_SIZE;
    desc.dwFlags = KAVRABCAPS_CTRLVOLUME | KAVRABCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = format.nAvgBytesPerSec;  // one second, looping
    desc.lpwfxFormat = &format;
    IKavraBuffer* buffer = nullptr;
    void* data = nullptr;
    DWORD bytes = 0;
    if (device->CreateSoundBuffer(&desc, &buffer, nullptr) < 0 ||
        buffer->Lock(0, 0, &data, &bytes, nullptr, nullptr, KAVRABLOCK_ENTIREBUFFER) < 0) {
        state.SkipWithError("cannot make the buffer");
        if (buffer != nullptr) buffer->Release();
        device->Release();
        return;
    }
    auto* samples = static_cast<std::int16_t*>(data);
    for (DWORD i = 0; i < bytes / 4; ++i) {
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<std::int16_t>(std::lround(3000 * std::sin(2 * 3.14159265358979 * 441 * i / 44100)));
    }
    buffer->Unlock(data, bytes, nullptr, 0);
    buffer->Play(0, 0, KAVRABPLAY_LOOPING);
    // Bounded: past the stream's start (a server starts a stream after its own latency).
    for (int waited = 0; waited < 5000; waited += 20) {
        DWORD play = 0;
        buffer->GetCurrentPosition(&play, nullptr);
        if (play / 4 > 4410) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const pid_t render = TaskNamed("sorrel-pcm");
    const auto tasks = Tasks();
    std::vector<double> taskCpu;
    for (const auto& task : tasks) taskCpu.push_back(TaskCpuSeconds(task.first));
    double threadCpu = 0, processCpu = 0, wall = 0, frames = 0;
    for (auto _ : state) {
        const double thread0 = render != 0 ? TaskCpuSeconds(render) : -1;
        const double process0 = ProcessCpuSeconds();
        const auto start = Clock::now();
        // Counted in whole seconds so the cursor's laps can be told from its place.
        for (int second = 0; second < 10; ++second) {
            DWORD before = 0;
            buffer->GetCurrentPosition(&before, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            DWORD after = 0;
            buffer->GetCurrentPosition(&after, nullptr);
            frames += ((after + bytes - before) % bytes) / 4.0;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            buffer->GetCurrentPosition(&before, nullptr);
            frames += ((before + bytes - after) % bytes) / 4.0;
        }
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        processCpu += ProcessCpuSeconds() - process0;
        if (render != 0) threadCpu += TaskCpuSeconds(render) - thread0;
        for (std::size_t i = 0; i < tasks.size(); ++i) taskCpu[i] = TaskCpuSeconds(tasks[i].first) - taskCpu[i];
    }
    // Where the rest goes: every thread's share (the process's own CPU clock counts
    // finer than these ticks).
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        std::fprintf(stderr, "thread %d %-16s %.2f %% of a core\n", static_cast<int>(tasks[i].first),
                     tasks[i].second.c_str(), 100.0 * taskCpu[i] / wall);
    }
    state.counters["render_thread_cpu_percent"] = render != 0 ? 100.0 * threadCpu / wall : -1;
    state.counters["process_cpu_percent"] = 100.0 * processCpu / wall;
    state.counters["cursor_frames_per_s"] = frames / wall;
    buffer->Stop();
    buffer->Release();
    device->Release();
}
BENCHMARK(BM_LoopingBufferOnPulse)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
