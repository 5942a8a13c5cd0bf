// CBrannock: start-up steps, the first update, commands and dropped files.
#include "harness/brannock.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "harness/paths.h"
#include "sys/library.h"
#include "sys/profile.h"

namespace {

bool FileExists(const std::string& path) { return !path.empty() && ::access(path.c_str(), F_OK) == 0; }

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
    return std::string(cwd) + "/" + path;
}

}  // namespace

CBrannock::CBrannock(IFrontEnd& frontEnd) : CTestShell(frontEnd) {}

CBrannock::~CBrannock() = default;

BOOL CBrannock::Initialize(HINSTANCE instance, const char* commandLine) {
    Randomize();
    m_pWaveServer = std::make_unique<CWaveServer>();
    m_pWaveServer->Initialize(this);
    m_pWaveServer->SetFrontEnd(&m_frontEnd);

    // Paths keep their case: Linux file names are case-sensitive.
    m_szProgramDir = sys::ProgramDirectory();
    m_szSrcPath = m_szProgramDir;
    m_szDstPath = m_szProgramDir;
    m_szDefaultProfile = harness::DefaultProfilePath();

    if (g_pTestModule == nullptr) return FALSE;
    std::string name(g_pTestModule->GetModuleNameLen() + 1, '\0');
    g_pTestModule->GetModuleName(name.data());
    name.resize(std::strlen(name.c_str()));
    m_szModuleName = name;
    m_szSearch.clear();
    m_commandLine = commandLine != nullptr ? commandLine : "";
    m_hInstance = instance;

    m_selection.clear();
    m_selectionCapacity = 200;
    m_selection.reserve(m_selectionCapacity);
    m_dwStatus = 0;
    return TRUE;
}

BOOL CBrannock::OnCreate(HWND) {
    DWORD start = m_arguments ? ParseArguments(*m_arguments) : ParseCmdLine(m_commandLine.c_str());

    std::string missingSettings;
    if (!SettingsFile().empty()) {
        std::string named = SettingsFile();
        std::string found;
        if (FileExists(named)) {
            found = AbsolutePath(named);
        } else if (named[0] != '/' && FileExists(m_szProgramDir + "/" + named)) {
            found = m_szProgramDir + "/" + named;
        }
        if (found.empty()) {
            // Not there: the default profile is used, and said so, or a misspelt name
            // would run other settings without a word.
            missingSettings = named;
            std::fprintf(stderr, "sorrel: the settings file \"%s\" was not found (as given, nor beside the program); "
                                 "the default profile is used\n", named.c_str());
            m_settingsFiles.clear();
        } else {
            SetSettingsFile(found);
        }
    }

    if (!InitLog() || !InitFilter()) return FALSE;
    if (!missingSettings.empty()) {
        Log(1, "Error: the settings file \"%s\" was not found; the default profile is used.", missingSettings.c_str());
    }

    std::string file = SettingsFile().empty() ? m_szDefaultProfile : SettingsFile();
    char current[24];
    std::snprintf(current, sizeof current, "%lu", static_cast<unsigned long>(Flags()));
    char options[21] = {};
    sys::GetPrivateProfileStringA(m_szModuleName.c_str(), "Options", current, options, sizeof options, file.c_str());
    m_dwFlags.store(static_cast<DWORD>(std::strtoul(options, nullptr, 10)) & SF_OPTIONSMASK);

    if (!LoadTestsInfo()) return FALSE;
    RestorePreviousSettings(SettingsFile().empty() ? TRUE : FALSE);

    SetFlags(start);
    if (Flags() & SF_AUTORUN) {
        ClearFlags(SF_AUTORUN);
        m_frontEnd.PostCommand(IDM_RUNTESTS);
    }
    m_dwIDMinor = g_pTestModule->m_dwIDMinor;
    m_dwIDMajor = g_pTestModule->m_dwIDMajor;
    m_frontEnd.AcceptDroppedFiles(true);
    return TRUE;
}

void CBrannock::HandleInitialUpdate() {
    if (m_initialUpdateDone) return;
    m_initialUpdateDone = true;
    DWORD result = g_pTestModule != nullptr ? g_pTestModule->OnInitialUpdate() : 0;
    if (result != 0) {
        m_frontEnd.PostQuit(result);
        return;
    }
    OnInitialUpdate(m_frontEnd.MainWindow());
    m_firstUpdateComplete = true;
    if (m_runAfterFirstUpdate) {
        m_runAfterFirstUpdate = false;
        m_frontEnd.PostCommand(IDM_DORUN);
    }
}

BOOL CBrannock::OnInitialUpdate(HWND) {
    InstallMenuItem("&Help", "&About...", IDM_ABOUT);
    return TRUE;
}

BOOL CBrannock::InstallMenuItem(const char* menu, const char* item, UINT id) {
    const BOOL installed = CTestShell::InstallMenuItem(menu, item, id);
    const char* text = item != nullptr ? item : menu;
    if (installed && text != nullptr && strcasecmp(text, "separator") != 0) {
        std::string name;
        for (const char* c = text; *c != '\0' && *c != '\t'; ++c)
            if (*c != '&') name += *c;
        m_commandNames[id] = name;
    }
    return installed;
}

bool CBrannock::RefusedDuringRun(const std::string& what) {
    if (!RunInProgress()) return false;
    m_frontEnd.SetStatusText(0, "Refused while a run is in progress: " + what);
    return true;
}

std::string CBrannock::RunBlockedCommand(int command) const {
    switch (command) {
    case IDM_RUNTESTS:
    case IDM_DORUN: return "Run Tests";
    case IDM_MINIMIZEANDRUN: return "Minimize and Run Tests";
    case IDM_RUNALL: return "Run All Tests";
    case IDM_LOADSETTINGS: return "Load Settings";
    case IDM_LOADDROPPED: return "dropped settings files";
    default: break;
    }
    // The module's own commands may change what its cases use: Parameters! moves them
    // to another device.
    if (command >= IDM_FIRSTMODULECOMMAND) {
        auto named = m_commandNames.find(static_cast<UINT>(command));
        return named != m_commandNames.end() ? named->second : std::string("the module's command");
    }
    return {};
}

void CBrannock::OnCommand(HWND window, int command, HWND control, UINT notification) {
    if (m_frontEnd.IsQuitPending()) return;
    // The run engine dispatches window events while a case runs, and the menus stay
    // enabled then. A command that would start a run, or change the settings or devices
    // the run under way uses, is refused with a status line, not held for later: what
    // follows a run is then only what the user asks for after it.
    if (const std::string blocked = RunBlockedCommand(command); !blocked.empty() && RefusedDuringRun(blocked)) {
        if (command == IDM_LOADDROPPED) m_droppedFiles.clear();
        return;
    }
    switch (command) {
    case IDM_LOADSETTINGS: LoadSettings(window); break;
    case IDM_SAVESETTINGS: SaveSettings(window, FALSE); break;
    case IDM_SAVESETTINGSAS: SaveSettings(window, TRUE); break;
    case IDM_EXIT: m_frontEnd.PostClose(); break;
    case IDM_COPY:
    case IDM_CLEAR:
    case IDM_FIND:
    case IDM_FINDNEXT: m_frontEnd.TextPaneCommand(command); break;
    case IDM_RUNTESTS: m_frontEnd.PostCommand(IDM_DORUN); break;
    case IDM_DORUN:
        // A run asked for before the first update (the command line's, when the
        // window's first paint comes late) starts once the module has its devices.
        if (!m_firstUpdateComplete) {
            m_runAfterFirstUpdate = true;
            break;
        }
        RunTests(0);
        break;
    case IDM_MINIMIZEANDRUN:
        m_frontEnd.Minimize();
        m_frontEnd.PostCommand(IDM_DORUN);
        break;
    case IDM_RUNALL:
        SetFlags(SF_RUNALL);
        RunTests(0);
        ClearFlags(SF_RUNALL);
        break;
    case IDM_SELECTTESTS: SelectTestsDialog(); break;
    case IDM_LOGGING: LoggingDialog(); break;
    case IDM_FONT: ChangeFont(window); break;
    case IDM_TOOLBAR:
    case IDM_STATUSBAR: {
        DWORD bit = command == IDM_TOOLBAR ? SF_TOOLBAR : SF_STATUSBAR;
        bool show = (Flags() & bit) == 0;
        show ? SetFlags(bit) : ClearFlags(bit);
        m_frontEnd.CheckMenuItem(command, show);
        command == IDM_TOOLBAR ? m_frontEnd.ShowToolbar(show) : m_frontEnd.ShowStatusBar(show);
        break;
    }
    case IDM_RUNOPTIONS: OptionsDialog(); break;
    case IDM_LOADDROPPED:
        // A new drop replaces the files of an earlier one still to run; without one,
        // the next of those files.
        if (!m_droppedFiles.empty()) SetDroppedFiles(std::exchange(m_droppedFiles, {}));
        RestorePreviousSettings(FALSE);
        m_frontEnd.Repaint();
        if (Flags() & SF_RUNONDROP) m_frontEnd.PostCommand(IDM_DORUN);
        break;
    case IDM_ABOUT: AboutDialog(); break;
    case IDM_FILTERS: FilterDialog(); break;
    default:
        if (command >= IDM_FIRSTMODULECOMMAND && g_pTestModule != nullptr)
            g_pTestModule->ProcessMenuItem(static_cast<DWORD>(command), control, notification);
        break;
    }
}

void CBrannock::OnDropFiles(std::vector<std::string> files) {
    // Loading them would change the run's settings and module devices under it.
    if (files.empty() || RefusedDuringRun("dropped settings files")) return;
    // They become the settings files when they are loaded, so that a drop refused then
    // (a run started first) leaves the settings file as it was.
    m_droppedFiles = std::move(files);
    m_frontEnd.PostCommand(IDM_LOADDROPPED);
}

void CBrannock::RunNextDrop() {
    if ((Flags() & SF_RUNONDROP) && m_settingsFiles.size() >= 2) {
        m_settingsFiles.erase(m_settingsFiles.begin());
        m_frontEnd.PostCommand(IDM_LOADDROPPED);
    }
}

// The dialogs and the window layout are the front end's.
void CBrannock::AboutDialog() { m_frontEnd.ShowDialog(IDM_ABOUT); }
void CBrannock::ChangeFont(HWND) { m_frontEnd.ShowDialog(IDM_FONT); }
void CBrannock::FilterDialog() { m_frontEnd.ShowDialog(IDM_FILTERS); }
void CBrannock::LoggingDialog() { m_frontEnd.ShowDialog(IDM_LOGGING); }
void CBrannock::OptionsDialog() { m_frontEnd.ShowDialog(IDM_RUNOPTIONS); }
BOOL CBrannock::SearchDialog() { return m_frontEnd.ShowDialog(IDM_FIND) ? TRUE : FALSE; }
void CBrannock::SelectTestsDialog() { m_frontEnd.ShowDialog(IDM_SELECTTESTS); }
void CBrannock::GetTextWindowSize(WindowRect*) {}
void CBrannock::OnSize(HWND, UINT, int, int) {}
void CBrannock::OnNotify(HWND, UINT, void*) {}
