/*
 * Shows a spectrum snapshot in the spectrum window when the process can show one, and otherwise
 * writes it as a 960 x 540 PNG in the resolved picture directory. On failure these functions
 * record a detail with SetFailureDetail and return a status code. The picture path is empty unless
 * a file was written.
 */
#include "lumet/src/display/show_data.h"

#include "lumet/lumet.h"
#include "lumet/src/display/environment.h"
#include "lumet/src/display/plot_picture.h"
#include "lumet/src/display/plot_window.h"
#include "lumet/src/display/png_file.h"
#include "lumet/src/errors.h"

#include <QApplication>
#include <QGuiApplication>

#include <unistd.h>

#include <atomic>
#include <ctime>
#include <memory>

namespace lumet {
namespace {

bool CanShowWindow() {
    if (IsHeadless(DisplayEnvironment::FromProcess())) return false;
    // Widgets need a QApplication, which only the host program can make (on its main thread).
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
    // The platform name can still be offscreen or minimal even when the environment variables name
    // a display.
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

std::string PictureName() {
    static std::atomic<unsigned> sequence{0};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // A timestamp to the second, the process id and a process-wide counter keep names apart when
    // several pictures are written in the same second.
    return "spectrum-" + std::string(stamp) + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(++sequence) + ".png";
}

}  // namespace

int WriteSpectrumPicture(const SpectrumSnapshot& snapshot, std::string* picturePath) {
    // Cleared first, so any failure leaves the path empty.
    picturePath->clear();
    std::string directory;
    if (int rc = ResolveLogDirectory(&directory); rc != LUMET_OK) return rc;
    const std::string path = directory + "/" + PictureName();
    if (int rc = SaveSpectrumPicture(snapshot, path); rc != LUMET_OK) return rc;
    *picturePath = path;
    return LUMET_OK;
}

int SaveSpectrumPicture(const SpectrumSnapshot& snapshot, const std::string& path) {
    const QImage image = RenderSpectrum(snapshot, QSize(960, 540), UsableTextStyle());
    if (image.isNull() || !WritePng(image, path)) {
        SetFailureDetail(LUMET_E_PICTURE, path);
        return LUMET_E_PICTURE;
    }
    return LUMET_OK;
}

int ShowSpectrum(const SpectrumSnapshot& snapshot, std::string* picturePath) {
    if (!CanShowWindow()) return WriteSpectrumPicture(snapshot, picturePath);
    picturePath->clear();
    // The snapshot is copied into shared ownership because the window uses it after this call
    // returns.
    PostToSpectrumWindow(std::make_shared<const SpectrumSnapshot>(snapshot));
    return LUMET_OK;
}

}  // namespace lumet
