/*
 * Runs a Qt file dialog for .pro settings files and returns the chosen path. The open and save
 * entry points share one loop that builds a fresh dialog on each pass. When saving, an existing
 * file that cannot be written brings up a prompt and the dialog opens again.
 */
#include "ui/settingschooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <memory>

#include "ui/prompter.h"

namespace ui {
namespace {

QFileDialog* NewChooser(QWidget* owner, QFileDialog::AcceptMode mode) {
    auto* chooser = new QFileDialog(owner);
    chooser->setAcceptMode(mode);
    chooser->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    chooser->setNameFilter(QStringLiteral("Settings File (*.pro)"));
    chooser->setDefaultSuffix(QStringLiteral("pro"));
    // This puts *.pro in the name field as the starting text.
    chooser->selectFile(QStringLiteral("*.pro"));
    return chooser;
}

bool Choose(QWidget* owner, QFileDialog::AcceptMode mode, std::string& path) {
    for (;;) {
        std::unique_ptr<QFileDialog> chooser(NewChooser(owner, mode));
        // Cancel, or an accept with no file, returns false and leaves path untouched.
        if (chooser->exec() != QDialog::Accepted || chooser->selectedFiles().isEmpty()) return false;
        const QString chosen = chooser->selectedFiles().first();
        const QFileInfo info(chosen);
        // A file that does not exist yet passes; only an existing file that cannot be written is
        // refused.
        if (mode == QFileDialog::AcceptSave && info.exists() && !info.isWritable()) {
            Prompt(owner, chosen.toStdString() + " is read-only. Choose another name.", "Save Settings As",
                   MB_ICONINFORMATION);
            continue;
        }
        path = chosen.toStdString();
        return true;
    }
}

}  // namespace

bool ChooseSettingsToLoad(QWidget* owner, std::string& path) { return Choose(owner, QFileDialog::AcceptOpen, path); }
bool ChooseSettingsToSave(QWidget* owner, std::string& path) { return Choose(owner, QFileDialog::AcceptSave, path); }

}  // namespace ui
