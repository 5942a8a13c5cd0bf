/*
 * Edits a FileLogState through a modal dialog. The constructor copies the file name and the append
 * bit (bit 0 of flags) into the controls. accept writes them back only after the name passes
 * IsValidLogFile. Browse fills the name field from a file chooser. Reset empties the named file at
 * once, whether or not the dialog is later accepted, and Hook is how the file destination opens
 * the dialog.
 */
#include "ui/filelogdialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "harness/filelog.h"
#include "ui/dialogcontrols.h"
#include "ui/prompter.h"

namespace ui {
namespace {

constexpr int kNameChars = 255;

}  // namespace

FileLogDialog::FileLogDialog(QWidget* owner, FileLogState& state)
    : QDialog(owner), m_state(state), m_name(new QLineEdit(this)) {
    setObjectName(QStringLiteral("FILELOGDIALOG"));
    setWindowTitle(QStringLiteral("File Logging Options"));
    SetControlId(m_name, 130);
    // The field caps input at kNameChars, and accept cuts the name to the same length again.
    m_name->setMaxLength(kNameChars);
    m_name->setText(QString::fromStdString(state.fileName));

    auto* mode = new QGroupBox(QStringLiteral("File Mode"), this);
    m_append = new QRadioButton(QStringLiteral("&Append"), mode);
    m_overwrite = new QRadioButton(QStringLiteral("O&verwrite"), mode);
    SetControlId(m_append, 131);
    SetControlId(m_overwrite, 132);
    ((state.flags & 1) ? m_append : m_overwrite)->setChecked(true);
    auto* modeLayout = new QVBoxLayout(mode);
    modeLayout->addWidget(m_append);
    modeLayout->addWidget(m_overwrite);

    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    SetControlId(browse, 133);
    connect(browse, &QPushButton::clicked, this, &FileLogDialog::Browse);
    auto* reset = new QPushButton(QStringLiteral("&Reset"), this);
    SetControlId(reset, 134);
    connect(reset, &QPushButton::clicked, this, &FileLogDialog::Reset);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* label = new QLabel(QStringLiteral("&File Name:"), this);
    label->setBuddy(m_name);
    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0, 1, 2);
    grid->addWidget(m_name, 1, 0, 1, 2);
    grid->addWidget(mode, 2, 0, 2, 1);
    grid->addWidget(browse, 2, 1);
    grid->addWidget(reset, 3, 1);
    grid->addWidget(buttons, 4, 0, 1, 2);
    resize(420, sizeHint().height());
}

void FileLogDialog::accept() {
    const std::string name = m_name->text().toStdString().substr(0, kNameChars);
    // File names keep their case: on this system it tells files apart.
    if (!IsValidLogFile(name.c_str())) {
        // Returning without calling QDialog::accept keeps the dialog open and leaves the state
        // untouched, so the name can be corrected.
        Prompt(this, "File is not valid.", "Idiot!", MB_ICONINFORMATION);
        return;
    }
    m_state.fileName = name;
    // Only bit 0 changes; every other flag bit keeps its value.
    m_state.flags = m_append->isChecked() ? (m_state.flags | 1u) : (m_state.flags & ~1u);
    QDialog::accept();
}

void FileLogDialog::Browse() {
    QFileDialog chooser(this, QStringLiteral("Log File"));
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile accepts names that don't exist yet, and the default suffix adds .log when none is
    // typed. Cancelling leaves the field as it was.
    chooser.setFileMode(QFileDialog::AnyFile);
    chooser.setNameFilters({QStringLiteral("Log File (*.log)"), QStringLiteral("All Files (*.*)")});
    chooser.setDefaultSuffix(QStringLiteral("log"));
    chooser.selectFile(QStringLiteral("*.log"));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
    m_name->setText(chooser.selectedFiles().first());
}

void FileLogDialog::Reset() {
    // A log buffer opened to overwrite the named file and released at once empties it.
    const std::string name = m_name->text().toStdString();
    if (ILogBuffer* buffer = LogBufferCreate(4096)) {
        buffer->Open(name.c_str(), FALSE);
        buffer->Release();
    }
}

// Runs the dialog modally with owner as its parent. state changes only when the user accepts.
void FileLogDialog::Hook(void*, void* owner, FileLogState& state) {
    FileLogDialog dialog(static_cast<QWidget*>(owner), state);
    dialog.exec();
}

}  // namespace ui
