// The program: the Qt front end hosting the sound test module.
#include <cstdio>

#include "app/cablewizardsheet.h"
#include "app/parametersdialog.h"
#include "harness/cmdline.h"
#include "module/host/sorrel.h"
#include "sys/clock.h"
#include "ui/sorrelmain.h"

namespace {

constexpr const char* kUsage =
    "Usage: sorrel [settings.pro] [/A] [/R] [/C] [/Z] [/L \"destination\"] [/F \"filter\"]\n"
    "              [/P \"text\"] [/V \"name\"]\n"
    "       sorrel --help | --version\n"
    "Tests a sound-card driver: runs test cases in a window, or unattended with /C.\n"
    "\n"
    "  settings.pro   settings file to use instead of the default profile (looked up\n"
    "                 as given, then beside the program)\n"
    "  /A             run every test case as soon as the window is up\n"
    "  /R             run the saved selection as soon as the window is up\n"
    "  /C             run the selection, then quit with the run status\n"
    "  /Z             the exit status is always the run status\n"
    "  /L \"lib,type,level,\\\"name\\\"\"\n"
    "                 load a log destination (\"console\": the log on standard output)\n"
    "  /F \"lib,\\\"name\\\"\"  load a test filter\n"
    "  /P \"text\"      parameter string for the test module\n"
    "  /V \"name\"      the destination of that name decides the exit status\n"
    "  --help         show this text and exit\n"
    "  --version      show the version and exit\n"
    "Options are whole arguments and may also start with '-'; the letter's case does not\n"
    "matter. The argument after /L, /F, /P or /V is its value, whatever it holds.\n"
    "\n"
    "Exit status: 0 PASS, 1 FAIL, 2 ABORTED, 4 PENDING; 8 more when a log type or filter\n"
    "that was asked for could not be loaded; 16 more when no case ran; 255 when start-up\n"
    "fails.\n"
    "Environment: SORREL_TIME_FACTOR (reference device clock: a speed factor, or\n"
    "\"virtual\"), SORREL_HOME (where the default profile and log file live),\n"
    "SORREL_REFERENCE_DEVICES and\n"
    "SORREL_REFERENCE_FAULTS (shape the reference device), QT_QPA_PLATFORM=offscreen\n"
    "(no window; prompts answer themselves).\n"
    "See sorrel(1) for more.\n";

// Standard output may be a closed pipe or a full disk: say so in the exit status.
int Print(const char* text) {
    std::fputs(text, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "sorrel: cannot write to standard output\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so they work without a display.
    const CommandLineOptions options = ParseArgumentList(ProgramArguments(argc, argv));
    if (options.help) return Print(kUsage);
    if (options.version) return Print("sorrel " SORREL_VERSION "\n");
    // A clock setting that is not understood would run every case at another speed
    // than the one asked for.
    if (const std::string error = sys::Clock::SettingError(); !error.empty()) {
        std::fprintf(stderr, "sorrel: %s\n", error.c_str());
        return 255;
    }
    SetParametersDialogHook(&ShowParametersDialog);
    SetWizardPagesHook(&ShowCableWizardPages);
    return ui::SorrelMain(argc, argv, &NewTestModule);
}
